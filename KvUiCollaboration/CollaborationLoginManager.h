#pragma once

#include <string>

#include "KvUiCollaborationExport.h"

namespace kv {

// Logs the user in to the collaboration platform and remembers, for as long
// as the library stays loaded, that a login succeeded.
class KV_UICOLLABORATION_API CollaborationLoginManager
{
public:
    static CollaborationLoginManager* Get();

    CollaborationLoginManager& operator=(const CollaborationLoginManager&) { return *this; }

    // True when a login succeeded and the platform session still reports
    // itself logged in.
    bool GetIsLogged();
    // On failure `errorText` receives the reason; on success it is left alone.
    bool Login(const std::wstring& userName, const std::wstring& password, std::wstring& errorText);

private:
    CollaborationLoginManager();
    ~CollaborationLoginManager();
};

} // namespace kv
