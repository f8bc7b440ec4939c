#pragma once

#include "KvUiCollaborationExport.h"

namespace kv {

// Collaboration utilities shared by the commands and the import.
class KV_UICOLLABORATION_API KvCollabrationUtil
{
public:
    // True when the user is logged in to the collaboration platform when it
    // returns; asks for a login only when needed.
    static bool CollabrationLogin();
};

} // namespace kv
