#pragma once

// Control side of the host's import-log dialog.

#include <string>
#include <vector>

#include "kv/ImportLog.h"
#include "kv/KvHostExport.h"

namespace kv::sim {

struct KVHOST_API ShownImportLog
{
    std::wstring Title;
    std::wstring FileName;
    std::vector<UnimportedInstance> Entries;
    bool HasBeginTime = false;
    bool EndNotBeforeBegin = false;
};

class KVHOST_API ImportLogDialogs
{
public:
    static void Reset();
    // Every dialog shown, with the log as it was when shown.
    static std::vector<ShownImportLog> Shown();
};

} // namespace kv::sim
