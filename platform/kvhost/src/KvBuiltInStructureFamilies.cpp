/*
 * Writes small JSON documents that describe built-in structure families into a folder of the user
 * and returns the path of each, or an empty string on failure. The public creators differ only in
 * kind and template values; Create does the checking, naming, writing and recording for them. The
 * functions in sim choose the folder, force failures and read back what was written. Both sides
 * share one State behind a mutex, which is not held while files are written.
 */
#include "kv/KvBuiltInStructureFamilies.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <openssl/evp.h>

#include "kv/sim/FamilyDocuments.h"
#include "vorn/Parameter.h"

namespace kv {

namespace {

// Family names come from collaboration data; they never reach a path.
constexpr std::size_t kMaxNameLength = 256;

// Mutex guards the other fields; they are read and changed only with it held.
struct State
{
    std::mutex Mutex;
    // Empty stands for DefaultFolder, which is worked out again at each use and so follows the
    // environment.
    std::string Folder;
    bool Fail = false;
    // One entry for each successful creation, so writing the same name and kind twice leaves two
    // entries with one path.
    std::vector<sim::WrittenFamilyDocument> Written;
};

// Allocated once and never destroyed, so creators can still be called while static objects are
// being torn down.
State& TheState()
{
    static State* const state = new State;
    return *state;
}

// The length counts wchar_t units: 256 pass, 257 do not. Control characters are refused, and so
// are surrogates and values above 0x10FFFF, which have no UTF-8 form and could make different
// names hash alike.
bool IsUsableName(const std::wstring& name)
{
    if (name.empty() || name.size() > kMaxNameLength)
        return false;
    for (const wchar_t c : name)
    {
        const auto u = static_cast<uint32_t>(c);
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF)
            return false;
    }
    return true;
}

// Takes XDG_CACHE_HOME, then HOME, then the password database, and accepts only absolute paths.
// When none serves, the result is empty and PrepareFolder refuses it.
std::string DefaultFolder()
{
    std::string base;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
    {
        base = cache;
    }
    else
    {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/')
        {
            const passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || home[0] != '/')
            return std::string();
        base = std::string(home) + "/.cache";
    }
    return base + "/kvhost/families";
}

// Makes missing parents first by recursion: with only /a present, /a/b/c leads down to /a, then
// makes /a/b and /a/b/c. An existing entry counts only if it is a directory or a link to one.
bool MakeDirectories(const std::string& dir)
{
    if (dir.empty())
        return false;
    struct stat st{};
    if (stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const std::string::size_type slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirectories(dir.substr(0, slash)))
        return false;
    // EEXIST is success because another process may have made the directory since the stat;
    // PrepareFolder examines the final folder again.
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// The folder must be a real directory of this user, closed to others.
bool PrepareFolder(const std::string& folder)
{
    if (folder.empty() || !MakeDirectories(folder))
        return false;
    struct stat st{};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    // A folder open to others, such as 0755 (0755 & 077 = 055), is tightened to 0700 and refused
    // only if that fails.
    return (st.st_mode & 077) == 0 || chmod(folder.c_str(), 0700) == 0;
}

// Gives 64 lowercase digits for the 32 digest bytes, or an empty string when the digest fails.
std::string Sha256Hex(const QByteArray& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), static_cast<std::size_t>(bytes.size()), digest, &length, EVP_sha256(),
                   nullptr) != 1)
        return std::string();
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i)
    {
        // High half first: the byte 0xA7 becomes "a7".
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0xF];
    }
    return text;
}

// Writes beside the final name and renames, so a reader never sees half a
// document and a planted link at the final name is replaced, not followed.
bool WriteFile(const std::string& folder, const std::string& fileName, const QByteArray& content)
{
    // The temporary file lies in the same folder because rename cannot cross file systems.
    // mkostemp replaces the X's in this string, so it holds the real name afterwards.
    std::string temporary = folder + "/.writing-XXXXXX";
    const int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    qint64 done = 0;
    while (ok && done < content.size())
    {
        const ssize_t n = write(fd, content.constData() + done, static_cast<std::size_t>(content.size() - done));
        // An interrupted write has stored nothing and is repeated; a short write advances done,
        // and the loop sends the rest.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += n;
    }
    // close stands before ok so that it runs even after a failed write; its own failure also
    // prevents the rename.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), (folder + "/" + fileName).c_str()) == 0;
    if (!ok)
        unlink(temporary.c_str());
    return ok;
}

using TemplateParameters = std::vector<std::pair<const vorn::IParameterDefinition*, double>>;

// Common path of all creators. An empty return means that nothing was recorded; any other return
// is the path of a complete document.
std::wstring Create(const char* kind, const std::wstring& familyName, const TemplateParameters& parameters)
{
    State& state = TheState();
    std::string folder;
    {
        // The settings are copied under the lock and the disk work runs without it, so a later
        // SetFolder does not affect a call under way.
        std::lock_guard<std::mutex> lock(state.Mutex);
        if (state.Fail)
            return std::wstring();
        folder = state.Folder.empty() ? DefaultFolder() : state.Folder;
    }
    if (!IsUsableName(familyName) || !PrepareFolder(folder))
        return std::wstring();

    const QString name = QString::fromStdWString(familyName);
    // Hashing gives a file name of fixed length whatever the name holds. The readable name is kept
    // inside the document.
    const std::string hash = Sha256Hex(name.toUtf8());
    if (hash.empty())
        return std::wstring();

    QJsonArray values;
    for (const auto& parameter : parameters)
        values.append(QJsonObject{
            {QStringLiteral("definition"), QString::fromStdWString(parameter.first->GetUid().GetName())},
            {QStringLiteral("value"), parameter.second},
        });
    const QJsonObject templateType{
        {QStringLiteral("name"), QStringLiteral("Default")},
        {QStringLiteral("parameters"), values},
    };
    const QJsonObject document{
        {QStringLiteral("format"), QStringLiteral("vorn-family-document")},
        {QStringLiteral("version"), 1},
        {QStringLiteral("name"), name},
        {QStringLiteral("kind"), QString::fromLatin1(kind)},
        {QStringLiteral("types"), QJsonArray{templateType}},
    };

    // The kind is part of the file name, so a beam and a wall of the same name do not replace each
    // other; the same name and kind replace the earlier file.
    const std::string fileName = hash + "." + kind + ".family.json";
    if (!WriteFile(folder, fileName, QJsonDocument(document).toJson()))
        return std::wstring();
    const std::wstring path = QString::fromStdString(folder + "/" + fileName).toStdWString();
    {
        std::lock_guard<std::mutex> lock(state.Mutex);
        // Recorded only after the rename has succeeded.
        state.Written.push_back(sim::WrittenFamilyDocument{kind, familyName, path});
    }
    return path;
}

} // namespace

std::wstring KvBuiltInStructureFamilies::CreateBuildInRectangleColumnFamilyDocument(const std::wstring& familyName)
{
    return Create("column", familyName,
                  {{vorn::GetParamDef_RectSectionWidthBuiltInParameter(), 400.0},
                   {vorn::GetParamDef_RectSectionHeightBuiltInParameter(), 400.0}});
}

std::wstring KvBuiltInStructureFamilies::CreateBuiltInWallFamilyDocument(const std::wstring& familyName)
{
    return Create("wall", familyName, {{vorn::GetParamDef_CoreThicknessBuiltInParameter(), 200.0}});
}

std::wstring KvBuiltInStructureFamilies::CreateBuiltInRectBeamFamilyDocument(const std::wstring& familyName)
{
    return Create("beam", familyName,
                  {{vorn::GetParamDef_RectSectionWidthBuiltInParameter(), 300.0},
                   {vorn::GetParamDef_RectSectionHeightBuiltInParameter(), 600.0}});
}

std::wstring KvBuiltInStructureFamilies::CreateBuiltInFloorFamilyDocument(const std::wstring& familyName)
{
    return Create("floor", familyName, {{vorn::GetParamDef_FloorCoreThicknessBuiltInParameter(), 120.0}});
}

std::wstring KvBuiltInStructureFamilies::CreateBuiltInRectWallHoleFamilyDocument(const std::wstring& familyName)
{
    return Create("wall-hole", familyName,
                  {{vorn::GetParamDef_RectSectionWidthBuiltInParameter(), 1000.0},
                   {vorn::GetParamDef_RectSectionHeightBuiltInParameter(), 2100.0}});
}

// Has no template values, so its single type is written with an empty parameters array.
std::wstring KvBuiltInStructureFamilies::CreateBuiltInPlateHoleFamilyDocument(const std::wstring& familyName)
{
    return Create("plate-hole", familyName, {});
}

namespace sim {

// Forgets the records and settings but leaves the files on disk.
void FamilyDocuments::Reset()
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    state.Folder.clear();
    state.Fail = false;
    state.Written.clear();
}

// The folder is not checked here; PrepareFolder judges it at the next creation. An empty string
// brings back the default.
void FamilyDocuments::SetFolder(const std::string& folder)
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    state.Folder = folder;
}

std::string FamilyDocuments::Folder()
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    return state.Folder.empty() ? DefaultFolder() : state.Folder;
}

// Create tests this before it looks at the name or the disk, so a forced failure leaves no file
// and no record.
void FamilyDocuments::SetCreatorsFail(bool fail)
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    state.Fail = fail;
}

std::vector<WrittenFamilyDocument> FamilyDocuments::Written()
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    return state.Written;
}

} // namespace sim

} // namespace kv
