#pragma once

#include <memory>
#include <string>

#include "kv/ImportLog.h"
#include "kv/KvHostExport.h"

namespace vorn {
class CommandParameters;
}

namespace kv {

// The host's import-log dialog: what an import left out, shown modally.
class KVHOST_API ImportZufMessageDialog
{
public:
    explicit ImportZufMessageDialog(const vorn::CommandParameters& parameters);
    ~ImportZufMessageDialog();

    void SetTitle(const std::wstring& title);
    void SetImportLog(const ImportLog& log);
    // Modal; the dialog's result.
    int exec();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kv
