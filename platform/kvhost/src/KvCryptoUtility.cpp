/*
 * Encrypts and decrypts short texts with a key kept in a file of the user. Both directions get the
 * key from UserKey, which looks in a cache, then reads the file, and makes one only when none
 * exists. A failure in either direction is an empty string; the reason for an unusable key file
 * goes to a sink instead. The functions in sim choose the file and the sink. All of this shares
 * one KeyState, whose mutex is held while a key is read or made but not while the sink runs.
 */
#include "kv/KvCryptoUtility.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "kv/sim/HostStatus.h"

namespace kv {

namespace {

// AES-256-GCM, the text is "kv1:" + Base64(nonce | ciphertext | tag).
constexpr char kPrefix[] = "kv1:";
// sizeof counts the closing zero, so the prefix size is 5 - 1 = 4.
constexpr std::size_t kPrefixSize = sizeof kPrefix - 1;
constexpr std::size_t kKeyBytes = 32;
// Twelve bytes is the default nonce length of GCM in OpenSSL, so no call has to set it.
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
// Settings-store secrets are short; the bound keeps every length an int.
constexpr std::size_t kMaxPlainBytes = 1024 * 1024;

using Key = std::vector<unsigned char>;

// Mutex guards all the other fields, and is also held over the file work in UserKey.
struct KeyState
{
    std::mutex Mutex;
    std::string Override;
    // Entries are not dropped, so a file changed on disk after its first use goes unnoticed by
    // this process.
    std::map<std::string, Key> Cache; // path -> key
    sim::HostStatus::CredentialKeyProblemSink Sink;
    std::set<std::string> Told; // files whose problem the sink has heard
};

// Never destroyed: settings may still be written while static objects go.
KeyState& TheKeyState()
{
    static KeyState* const state = new KeyState;
    return *state;
}

// XDG_DATA_HOME counts only when absolute; then come HOME and the password database. With no home
// at all the result is empty, and UserKey gives up without telling the sink.
std::string DefaultKeyFile()
{
    std::string base;
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !home[0]) {
            const passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || !home[0])
            return std::string();
        base = std::string(home) + "/.local/share";
    }
    return base + "/kvhost/credential.key";
}

// The caller must hold s.Mutex.
std::string KeyFileLocked(const KeyState& s) { return s.Override.empty() ? DefaultKeyFile() : s.Override; }

// An empty dir succeeds: CreateKey passes it for a bare file name, which lies in the current
// directory, and for a file directly under the root.
bool MakeDirectories(const std::string& dir)
{
    if (dir.empty())
        return true;
    struct stat st{};
    if (stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const std::string::size_type slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirectories(dir.substr(0, slash)))
        return false;
    // EEXIST is success because another process may have made the directory since the stat.
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// Missing lets UserKey make a new key; Unusable does not, so an existing file is not replaced.
enum class ReadResult { Ok, Missing, Unusable };

std::string ModeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why the file opened as fd cannot be the key; empty when it can.
std::string Unfit(int fd)
{
    // Examines the open descriptor rather than the path, so the file judged here is the one
    // ReadKey goes on to read.
    struct stat st{};
    if (fstat(fd, &st) != 0)
        return "it cannot be examined (" + std::string(std::strerror(errno)) + ")";
    if (S_ISDIR(st.st_mode))
        return "it is a folder";
    if (!S_ISREG(st.st_mode))
        return "it is not a regular file";
    if (st.st_uid != geteuid())
        return "it belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    if ((st.st_mode & 077) != 0)
        return "others may use it (mode " + ModeText(st.st_mode) + "; a key is closed to all but its owner, 0600)";
    if (st.st_size != static_cast<off_t>(kKeyBytes))
        return "it is " + std::to_string(st.st_size) + " bytes long; a key is " + std::to_string(kKeyBytes);
    return std::string();
}

// A key file must be a regular file of the user's, closed to everybody else,
// and exactly one key long; why says what else it is.
ReadResult ReadKey(const std::string& path, Key& key, std::string& why)
{
    // Never follows a link, and never waits for the writer of a FIFO.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        // Also the answer when a folder on the way is missing; CreateKey then makes it.
        if (errno == ENOENT)
            return ReadResult::Missing;
        why = errno == ELOOP ? std::string("it is a symbolic link")
                             : "it cannot be opened (" + std::string(std::strerror(errno)) + ")";
        return ReadResult::Unusable;
    }
    ReadResult result = ReadResult::Unusable;
    why = Unfit(fd);
    if (why.empty()) {
        // One byte more than a key, so a file that has grown since the size check yields 33 bytes
        // and is refused instead of being cut to 32.
        Key bytes(kKeyBytes + 1);
        std::size_t got = 0;
        for (;;) {
            const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            // End of file and a read error both end the loop; the count in got then decides.
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
            if (got == bytes.size())
                break;
        }
        if (got == kKeyBytes) {
            bytes.resize(kKeyBytes);
            // key is set only on success. The shrink does not reallocate and the move hands over
            // the buffer, so no stray copy of the key stays behind here.
            key = std::move(bytes);
            result = ReadResult::Ok;
        } else {
            OPENSSL_cleanse(bytes.data(), bytes.size());
            why = "it cannot be read whole";
        }
    }
    close(fd);
    return result;
}

// Repeats interrupted writes and continues after short ones; false means that only part may have
// been written.
bool WriteAll(int fd, const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes a fresh key beside the final name and links it into place, so the
// file appears complete or not at all; when another process got there first
// its key is the one read back.
bool CreateKey(const std::string& path, Key& key, std::string& why)
{
    const std::string::size_type slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
    if (!MakeDirectories(dir)) {
        why = "its folder cannot be made";
        return false;
    }

    Key fresh(kKeyBytes);
    if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1) {
        why = "no random key can be made";
        return false;
    }

    // Beside the final name, since link and rename work only within one file system. mkostemp puts
    // the real name into this string.
    std::string temp = path + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC); // 0600
    if (fd < 0) {
        why = std::string("no key can be written beside it: ") + std::strerror(errno);
        OPENSSL_cleanse(fresh.data(), fresh.size());
        return false;
    }
    // fsync comes before the link, so that the final name does not appear for bytes a crash could
    // still lose.
    const bool written = WriteAll(fd, fresh.data(), fresh.size()) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    // This copy is no longer needed, as the key is read back from the file below.
    OPENSSL_cleanse(fresh.data(), fresh.size());
    // Without hard links (some file systems), a rename that never replaces.
    if (written && closed && link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST)
        renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    // After a link this removes the second name, after a failure the leftover; after a rename
    // there is nothing left to remove.
    unlink(temp.c_str());
    // Winner or loser, the file now in place is the key.
    const ReadResult read = ReadKey(path, key, why);
    // ReadKey leaves why empty for a missing file, so the reason is supplied here; for an unusable
    // one it has already been given.
    if (read == ReadResult::Missing)
        why = written && closed ? "the key written did not take its place" : "no key can be written there";
    return read == ReadResult::Ok;
}

// Gives the caller its own copy of the key, which the caller wipes after use. The lock stays held
// from the cache lookup to the insertion, so two threads do not both read or make the key.
std::optional<Key> UserKey()
{
    KeyState& s = TheKeyState();
    std::string path;
    std::string why;
    sim::HostStatus::CredentialKeyProblemSink tell;
    {
        std::lock_guard<std::mutex> lock(s.Mutex);
        path = KeyFileLocked(s);
        if (path.empty())
            return std::nullopt;
        if (const auto it = s.Cache.find(path); it != s.Cache.end())
            return it->second;
        Key key;
        const ReadResult read = ReadKey(path, key, why);
        // An unusable file is left alone: it may hold the key of other programs.
        if (read == ReadResult::Ok || (read == ReadResult::Missing && CreateKey(path, key, why))) {
            s.Cache.emplace(path, key);
            return key;
        }
        // insert reports true only the first time, so the sink hears of a path once until one of
        // the setters clears Told. Without a sink the path is not marked.
        if (s.Sink && s.Told.insert(path).second)
            tell = s.Sink;
    }
    // Told outside the lock: the sink may encrypt or decrypt in turn.
    if (tell)
        tell(path, why);
    return std::nullopt;
}

std::string Base64Encode(const std::vector<unsigned char>& bytes)
{
    // Four characters for every started group of three bytes, plus the closing zero that
    // EVP_EncodeBlock writes: 33 bytes need 44 + 1. The resize below drops the zero.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

// Strict: whole quads of the standard alphabet, padding only at the end,
// canonical.
bool Base64Decode(const std::string& text, std::vector<unsigned char>& bytes)
{
    if (text.empty() || text.size() % 4 != 0)
        return false;
    // The text has at least four characters here, so looking at the last two is valid.
    std::size_t padding = 0;
    if (text[text.size() - 1] == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    // EVP_DecodeBlock by itself tolerates white space around the text, so each character is
    // checked first; this also refuses '=' before the end.
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        const char c = text[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!ok)
            return false;
    }
    bytes.assign(text.size() / 4 * 3, 0);
    const int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0 || static_cast<std::size_t>(n) != bytes.size())
        return false;
    // EVP_DecodeBlock counts padding as zero bytes: "QQ==" gives three bytes, of which one is
    // kept. "QR==" gives the same byte but encodes back to "QQ==", so the comparison below refuses
    // it.
    bytes.resize(bytes.size() - padding);
    // Unused low bits must be zero, so one message has exactly one text.
    return Base64Encode(bytes) == text;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

} // namespace

// An empty input gives the same empty result as a failure. Five bytes of text become 12 + 5 + 16 =
// 33 bytes, 44 Base64 characters and 48 with the prefix.
std::string KvCryptoUtility::AesEncryption(const std::string& plain)
{
    if (plain.empty() || plain.size() > kMaxPlainBytes)
        return std::string();
    std::optional<Key> key = UserKey();
    if (!key)
        return std::string();

    std::vector<unsigned char> blob(kNonceBytes + plain.size() + kTagBytes);
    // The nonce is drawn anew for every call, since GCM loses its protection when one repeats
    // under the same key. Equal texts therefore give different results.
    unsigned char* nonce = blob.data();
    unsigned char* cipher = nonce + kNonceBytes;
    unsigned char* tag = cipher + plain.size();
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // The update with a null output only feeds in the prefix; the next update overwrites n, so n +
    // tail counts ciphertext alone.
    int n = 0;
    int tail = 0;
    // The prefix is authenticated too, so a text of another version never
    // decrypts as this one.
    const bool ok = ctx && RAND_bytes(nonce, static_cast<int>(kNonceBytes)) == 1 &&
                    EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) == 1 &&
                    EVP_EncryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(kPrefix),
                                      static_cast<int>(kPrefixSize)) == 1 &&
                    EVP_EncryptUpdate(ctx.get(), cipher, &n, reinterpret_cast<const unsigned char*>(plain.data()),
                                      static_cast<int>(plain.size())) == 1 &&
                    EVP_EncryptFinal_ex(ctx.get(), cipher + n, &tail) == 1 &&
                    static_cast<std::size_t>(n + tail) == plain.size() &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes), tag) == 1;
    // Wiped before the result is looked at, so both outcomes pass here.
    OPENSSL_cleanse(key->data(), key->size());
    if (!ok)
        return std::string();
    return kPrefix + Base64Encode(blob);
}

// Reverses AesEncryption and returns an empty string for a wrong form, a missing key or a failed
// tag.
std::string KvCryptoUtility::AesDecryption(const std::string& encrypted)
{
    // The upper limit is the length of the longest text AesEncryption can produce, which keeps the
    // lengths below within an int.
    if (encrypted.empty() || encrypted.compare(0, kPrefixSize, kPrefix) != 0 ||
        encrypted.size() > kPrefixSize + 4 * ((kNonceBytes + kMaxPlainBytes + kTagBytes + 2) / 3))
        return std::string();
    std::vector<unsigned char> blob;
    // Exactly 28 bytes would be nonce and tag without any ciphertext, which AesEncryption does not
    // produce. The form is checked before UserKey, so a malformed text does not cause a key file
    // to be made.
    if (!Base64Decode(encrypted.substr(kPrefixSize), blob) || blob.size() <= kNonceBytes + kTagBytes)
        return std::string();
    std::optional<Key> key = UserKey();
    if (!key)
        return std::string();

    // For the 33 bytes of a five-byte text this is 33 - 12 - 16 = 5.
    const std::size_t size = blob.size() - kNonceBytes - kTagBytes;
    const unsigned char* nonce = blob.data();
    const unsigned char* cipher = nonce + kNonceBytes;
    unsigned char* tag = blob.data() + kNonceBytes + size;
    std::string plain(size, '\0');
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int n = 0;
    int tail = 0;
    // The tag has to be set before the final call, which checks it. Until that succeeds the bytes
    // in plain are unproven, so a failure wipes them instead of returning them.
    const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(kPrefix),
                                      static_cast<int>(kPrefixSize)) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &n, cipher,
                                      static_cast<int>(size)) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag) == 1 &&
                    EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + n, &tail) == 1;
    OPENSSL_cleanse(key->data(), key->size());
    if (!ok) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::string();
    }
    return plain;
}

namespace sim {

// Keys already cached stay, each under its own path, so returning to an earlier file needs no new
// read. Clearing Told lets a problem with a file be reported again.
void HostStatus::SetCredentialKeyFile(const std::string& path)
{
    KeyState& s = TheKeyState();
    std::lock_guard<std::mutex> lock(s.Mutex);
    s.Override = path;
    s.Told.clear();
}

// A new sink also hears of problems the former one was told about, at the next use of the key. An
// empty sink turns reporting off.
void HostStatus::SetCredentialKeyProblemSink(CredentialKeyProblemSink sink)
{
    KeyState& s = TheKeyState();
    std::lock_guard<std::mutex> lock(s.Mutex);
    s.Sink = std::move(sink);
    s.Told.clear();
}

// The file in use: the one set, or the user's default place.
std::string HostStatus::CredentialKeyFile()
{
    KeyState& s = TheKeyState();
    std::lock_guard<std::mutex> lock(s.Mutex);
    return KeyFileLocked(s);
}

} // namespace sim

} // namespace kv
