/*
 * Creates and checks salted password hashes with OpenSSL. Both directions share one derivation, so
 * a check repeats the salt and iteration count stored in the entry and compares the results.
 */
#include "Password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QString>

namespace wyd::sim::detail {

const char* const kPasswordAlgorithm = "PBKDF2-HMAC-SHA256";

namespace {

constexpr std::size_t kNewSaltBytes = 16;

bool Derive(const std::wstring& password, const std::vector<unsigned char>& salt, int iterations,
            std::vector<unsigned char>& out)
{
    // Both bounds are allowed: 1 passes, 0 is refused before any hashing.
    if (iterations < kMinPasswordIterations || iterations > kMaxPasswordIterations)
        return false;
    QByteArray utf8 = QString::fromStdWString(password).toUtf8();
    out.assign(kPasswordHashBytes, 0);
    const int ok = PKCS5_PBKDF2_HMAC(utf8.constData(), utf8.size(), salt.data(), static_cast<int>(salt.size()),
                                     iterations, EVP_sha256(), static_cast<int>(out.size()), out.data());
    // Wipes the plain UTF-8 copy whether or not the derivation succeeded.
    OPENSSL_cleanse(utf8.data(), static_cast<std::size_t>(utf8.size()));
    return ok == 1;
}

} // namespace

bool MakePassword(const std::wstring& password, int iterations, PasswordEntry& entry)
{
    PasswordEntry made;
    made.Iterations = iterations;
    made.Salt.assign(kNewSaltBytes, 0);
    if (RAND_bytes(made.Salt.data(), static_cast<int>(made.Salt.size())) != 1)
        return false;
    if (!Derive(password, made.Salt, iterations, made.Hash))
        return false;
    // Assigned only after every step succeeded, so a failure leaves the caller's entry untouched.
    entry = std::move(made);
    return true;
}

bool CheckPassword(const std::wstring& password, const PasswordEntry& entry)
{
    std::vector<unsigned char> derived;
    if (!Derive(password, entry.Salt, entry.Iterations, derived))
        return false;
    // The comparison below reads the same number of bytes from both buffers, so the lengths must
    // match first.
    if (derived.size() != entry.Hash.size())
        return false;
    // Takes the same time wherever the first difference lies, unlike a plain memcmp.
    const bool same = CRYPTO_memcmp(derived.data(), entry.Hash.data(), derived.size()) == 0;
    OPENSSL_cleanse(derived.data(), derived.size());
    return same;
}

} // namespace wyd::sim::detail
