#pragma once

// Control side of the host's building libraries, for tests and the stand-in host.

#include <string>

#include "kv/KvHostExport.h"

namespace kv::sim {

class KVHOST_API HostStatus
{
public:
    static void Reset();
    static void SetInDocumentEnvironment(bool value);
    static void SetInEditMode(bool value);
    // Where the credential key lives; empty means the user's default place.
    static void SetCredentialKeyFile(const std::string& path);
    static std::string CredentialKeyFile();
};

} // namespace kv::sim
