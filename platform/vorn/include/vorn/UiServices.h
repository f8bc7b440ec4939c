#pragma once

#include <string>
#include <vector>

#include "vorn/VornExport.h"

namespace vorn {

class VORN_API TranslatorManager
{
public:
    static TranslatorManager* Get();
    // The text to show for a source text in a translation context.
    std::wstring Translate(const std::wstring& context, const std::wstring& sourceText) const;
};

class VORN_API UiCommonDialog
{
public:
    enum ButtonType : int
    {
        Ok = 1,
        Yes = 2,
        No = 4,
        YesNo = 6,
    };
    // Modal host message box; returns the button the user chose.
    static int ShowMessageBox(const std::wstring& title, const std::wstring& text, int buttons);
};

class VORN_API NotificationUtils
{
public:
    // type: 0 success, 1 information, 2 failure.
    static void PostNotification(int type, const std::wstring& text, const std::vector<std::wstring>& details);
};

class VORN_API DebugMessageMgr
{
public:
    static DebugMessageMgr* GetDebugMessageMgr();
    // A warning for developers; never shown to the user as a dialog.
    void ShowDebugWarn(const std::string& file, int line, const std::string& function,
                       const std::wstring& message, const std::wstring& owner, const std::wstring& date);
};

class VORN_API JournalUtils
{
public:
    static bool IsInReplay();
};

// The host main window; the host's implementation is a QWidget.
class VORN_API IMainWindow
{
public:
    virtual ~IMainWindow() = default;
    static IMainWindow* GetMainWindow();
};

} // namespace vorn
