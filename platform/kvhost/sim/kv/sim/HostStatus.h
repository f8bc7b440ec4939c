#pragma once

// Control side of the host's building libraries, for tests and the stand-in host.

#include <functional>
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
    // Told once per key file (until the file or the sink is set again) when
    // the file in place cannot be the key, or no key can be made there:
    // remembered credentials are then neither written nor read. The reason
    // reads "it is a folder", "it is a symbolic link", ...
    using CredentialKeyProblemSink = std::function<void(const std::string& file, const std::string& reason)>;
    static void SetCredentialKeyProblemSink(CredentialKeyProblemSink sink);
};

} // namespace kv::sim
