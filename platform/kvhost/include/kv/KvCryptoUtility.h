#pragma once

#include <string>

#include "kv/KvHostExport.h"

namespace kv {

// Encrypts short secrets for the user's settings store. The key is the
// user's own, kept by the host outside any settings file.
class KVHOST_API KvCryptoUtility
{
public:
    // Printable text; empty for empty input, and empty when no key can be had.
    static std::string AesEncryption(const std::string& plain);
    // Undoes AesEncryption; empty for empty input and for any text that does
    // not decrypt with the user's key (altered, foreign or garbage).
    static std::string AesDecryption(const std::string& encrypted);
};

} // namespace kv
