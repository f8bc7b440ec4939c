#pragma once

// Control side of the user-interface documents: which document is shown,
// the current view, edit modes, and closing a document as the user would.

#include <optional>
#include <vector>

#include "vorn/UiDocument.h"

namespace vorn::sim {

struct VORN_API CloseAttempt
{
    const IDocument* Document = nullptr;
    bool Closed = false;
    int StrategiesAsked = 0;
};

class VORN_API UiDocuments
{
public:
    // No UI documents, no strategies, no edit modes, no faults.
    static void Reset();
    // Shows the document; the shown document becomes the current one.
    static IUiDocument* Show(IDocument* document);
    static IUiDocument* CurrentUiDocument();
    static IDocument* CurrentDocument();
    // The current model view's id; nullopt: there is no current view.
    static void SetCurrentViewId(std::optional<ElementId> viewId);
    static IModelView* CurrentModelView();
    static void SetEditModeActive(const IDocument* document, bool active);
    // The user closes the document's windows: the strategies decide.
    static bool Close(IDocument* document);
    static std::vector<CloseAttempt> CloseAttempts();
    static size_t StrategyCount();
    static void SetViewManagerAvailable(bool available);
    static void SetStrategiesRefused(bool refused);
    static std::vector<int> Refreshes(const IDocument* document);
};

} // namespace vorn::sim
