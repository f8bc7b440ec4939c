// Loading family documents (format: docs/family-document.md).

#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "ModelImpl.h"
#include "vorn/StringUtil.h"
#include "vorn/sim/Host.h"

namespace vorn {

namespace model {

namespace {

using Json = nlohmann::json;

constexpr const char* kFormat = "vorn-family-document";
// A file of exactly 65536 bytes is still accepted; ReadBounded refuses the next byte.
constexpr std::size_t kMaxFileBytes = 64 * 1024;
constexpr std::size_t kMaxDepth = 16;
constexpr std::size_t kMaxTypes = 256;
constexpr std::size_t kMaxParameters = 256;

// Thrown by the helpers below and caught only in LoadFamily, which puts "family document <path> "
// before the message. That is why messages about the whole file begin with a verb, as in "is not a
// regular file".
struct Refusal : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Refuse(const std::string& why) { throw Refusal(why); }

std::wstring Wide(const std::string& utf8) { return StringUtil::ToWString(utf8); }

// Reads at most the bound, so a growing or huge file is never read whole.
std::string ReadBounded(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Refuse(std::string("cannot be opened: ") + std::strerror(errno));
    // Closes the descriptor on every way out, the throws from Refuse included.
    struct Closer
    {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    // Asks about the open descriptor rather than the path, so the file checked is the one read
    // below, even if the path is replaced meanwhile.
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        Refuse("is not a regular file");
    // Turns away a large file before the buffer is made. The file may still grow after this, so
    // the bytes actually read are counted again below.
    if (st.st_size > static_cast<off_t>(kMaxFileBytes))
        Refuse("is larger than " + std::to_string(kMaxFileBytes) + " bytes");
    // One byte more than allowed tells a full file from one that is too long: 65536 bytes end with
    // got at 65536 and pass, while 65537 fill the buffer and are refused.
    std::string text(kMaxFileBytes + 1, '\0');
    std::size_t got = 0;
    // A read may give fewer bytes than asked for, so this goes on until the end of the file or a
    // full buffer. A read interrupted by a signal is tried again.
    while (got < text.size())
    {
        const ssize_t n = read(fd, &text[got], text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Refuse(std::string("cannot be read: ") + std::strerror(errno));
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got > kMaxFileBytes)
        Refuse("is larger than " + std::to_string(kMaxFileBytes) + " bytes");
    text.resize(got);
    return text;
}

// Strict JSON: repeated keys and deep nesting are refused, not guessed at.
Json Parse(const std::string& text)
{
    // One set of keys for each object still open, the innermost last. Two entries of "types" may
    // thus each have a "name", while a second "name" within one entry is refused.
    std::vector<std::set<std::string>> keys;
    const Json::parser_callback_t check = [&keys](int depth, Json::parse_event_t event, Json& parsed) {
        // The depth counts the containers around the current element, so the outermost object
        // starts at 0 and a value inside seventeen containers is refused. The Refusal passes
        // through the catch below, which takes only the library's parse errors.
        if (static_cast<std::size_t>(depth) > kMaxDepth)
            Refuse("is nested too deeply");
        if (event == Json::parse_event_t::object_start)
            keys.emplace_back();
        else if (event == Json::parse_event_t::object_end && !keys.empty())
            keys.pop_back();
        else if (event == Json::parse_event_t::key && !keys.empty() &&
                 !keys.back().insert(parsed.get<std::string>()).second)
            Refuse("gives the field \"" + parsed.get<std::string>() + "\" twice");
        // True keeps the element; false would silently drop it from the result.
        return true;
    };
    try
    {
        return Json::parse(text, check);
    }
    catch (const Json::parse_error& e)
    {
        Refuse(std::string("is not JSON text: ") + e.what());
    }
}

// Only the listed fields; "_" fields are notes.
void OnlyFields(const Json& object, const std::set<std::string>& allowed, const std::string& where)
{
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!allowed.count(it.key()) && (it.key().empty() || it.key()[0] != '_'))
            Refuse(where + " has the unknown field \"" + it.key() + "\"");
}

// The reference points into the object, which must outlive it.
const Json& Field(const Json& object, const char* name, const std::string& where)
{
    const auto it = object.find(name);
    if (it == object.end())
        Refuse(where + " lacks the field \"" + name + "\"");
    return *it;
}

// The name is checked after widening, so the limits of IsUsableName apply to the wide text that is
// stored.
std::wstring Name(const Json& value, const std::string& where)
{
    if (!value.is_string())
        Refuse(where + " is not a text");
    const std::wstring name = Wide(value.get<std::string>());
    if (!IsUsableName(name))
        Refuse(where + " is empty, too long or holds control characters");
    return name;
}

struct LoadedType
{
    std::wstring Name;
    std::vector<std::unique_ptr<ParameterImpl>> Parameters;
};

struct LoadedFamily
{
    std::wstring Name;
    std::vector<LoadedType> Types;
};

// Checks the whole document and gathers it into plain data, without touching the document it is
// meant for. The library is const here: a definition it does not know is refused, not registered.
LoadedFamily Read(const Json& root, const ParameterLibraryImpl& library)
{
    // The order matters: looking up a missing key with [] in a const object is undefined, so find
    // has to come first.
    if (!root.is_object() || root.find("format") == root.end() || root["format"] != kFormat)
        Refuse("is not a family document");
    OnlyFields(root, {"format", "version", "name", "kind", "types"}, "the document");
    const Json& version = Field(root, "version", "the document");
    // Only an integer will do: 1.0 is parsed as a floating-point number and refused.
    if (!version.is_number_integer() || version.get<int64_t>() != 1)
        Refuse("has a version other than 1");
    // The kind may be left out, and its text is not carried into the loaded family.
    if (root.contains("kind") && !root["kind"].is_string())
        Refuse("has a kind that is not a text");

    LoadedFamily family;
    family.Name = Name(Field(root, "name", "the document"), "the family name");
    const Json& types = Field(root, "types", "the document");
    if (!types.is_array() || types.empty())
        Refuse("lists no family type");
    if (types.size() > kMaxTypes)
        Refuse("lists more than " + std::to_string(kMaxTypes) + " family types");

    // Names are compared exactly, so "A" and "a" are two types.
    std::set<std::wstring> typeNames;
    for (std::size_t t = 0; t < types.size(); ++t)
    {
        // Messages count from one: the second parameter of types[0] is reported as "type 1,
        // parameter 2".
        const std::string where = "type " + std::to_string(t + 1);
        const Json& type = types[t];
        if (!type.is_object())
            Refuse(where + " is not an object");
        OnlyFields(type, {"name", "parameters"}, where);
        LoadedType loaded;
        loaded.Name = Name(Field(type, "name", where), where + "'s name");
        if (!typeNames.insert(loaded.Name).second)
            Refuse(where + " repeats a type name");
        // A type without this field is loaded with no parameters.
        const auto parameters = type.find("parameters");
        if (parameters != type.end())
        {
            if (!parameters->is_array())
                Refuse(where + "'s parameters are not a list");
            if (parameters->size() > kMaxParameters)
                Refuse(where + " has more than " + std::to_string(kMaxParameters) + " parameters");
            for (std::size_t p = 0; p < parameters->size(); ++p)
            {
                const std::string at = where + ", parameter " + std::to_string(p + 1);
                const Json& parameter = (*parameters)[p];
                if (!parameter.is_object())
                    Refuse(at + " is not an object");
                OnlyFields(parameter, {"definition", "value"}, at);
                const Json& definition = Field(parameter, "definition", at);
                if (!definition.is_string())
                    Refuse(at + " names its definition with no text");
                const UniIdentity uid = UniIdentity::Create(Wide(definition.get<std::string>()));
                const int id = library.GetParameterDefinitionIdByUid(uid);
                if (id < 0)
                    Refuse(at + " has the unknown definition \"" + definition.get<std::string>() + "\"");
                // Compares resolved identities, not the texts in the document. The scan is
                // quadratic, but kMaxParameters holds it to 32640 comparisons for a type.
                for (const auto& earlier : loaded.Parameters)
                    if (earlier->GetParameterDefinitionUid() == uid)
                        Refuse(at + " repeats its definition");
                const Json& value = Field(parameter, "value", at);
                ParameterValue held;
                // Whole numbers are held as doubles too.
                if (value.is_number())
                {
                    const double number = value.get<double>();
                    if (!std::isfinite(number))
                        Refuse(at + " has a number out of range");
                    held = number;
                }
                else if (value.is_string())
                {
                    held = Wide(value.get<std::string>());
                }
                else
                {
                    // Booleans, null, lists and objects end here.
                    Refuse(at + " has a value that is neither a number nor a text");
                }
                loaded.Parameters.push_back(std::make_unique<ParameterImpl>(id, uid, Hold(held), true));
            }
        }
        family.Types.push_back(std::move(loaded));
    }
    return family;
}

} // namespace

} // namespace model

// Reads and checks the file completely before the document is changed, so a refused file leaves no
// partial family behind. Each return goes through finish, which keeps the caller's error text, the
// load record and the emitted line in step.
IFamily* FamilyUtils::LoadFamily(IDocument* document, const std::wstring& path, std::wstring& error,
                                 const FamilyLoadOptions*)
{
    using namespace model;
    ModelState& state = ModelState::Get();
    sim::FamilyLoadRecord record;
    record.Document = document;
    record.Path = path;
    // Adds one load record per call, for failures as well as successes. On success the reason is
    // empty, which also clears whatever the caller's error text held before.
    const auto finish = [&](IFamily* family, const std::wstring& why) {
        record.Loaded = family != nullptr;
        record.FamilyName = family ? family->GetName() : std::wstring();
        record.Error = why;
        error = why;
        state.Loads.push_back(record);
        Emit(family ? "family [" + sim::Utf8(record.FamilyName) + "] loaded from " + sim::Utf8(path)
                    : "family load from " + sim::Utf8(path) + " failed: " + sim::Utf8(why));
        return family;
    };

    // The caller's pointer is looked up among the live documents, and only the result is used from
    // here on.
    DocumentImpl* live = state.Live(document);
    if (!live)
        return finish(nullptr, L"no document to load the family into");
    // Set by Model::FailNextFamilyLoad and cleared here, so it fails a single load. A call without
    // a live document returns earlier and leaves it waiting; a call with an empty path uses it up.
    if (state.NextLoadError)
    {
        const std::wstring why = *state.NextLoadError;
        state.NextLoadError.reset();
        return finish(nullptr, why);
    }
    if (path.empty())
        return finish(nullptr, L"no family document path");

    const std::wstring prefix = L"family document " + path + L" ";
    LoadedFamily loaded;
    try
    {
        loaded = Read(Parse(ReadBounded(StringUtil::ToString(path))), live->Library());
    }
    catch (const Refusal& refusal)
    {
        return finish(nullptr, prefix + StringUtil::ToWString(std::string(refusal.what())));
    }
    // Checked ahead of MakeFamily, which gives only null for a taken name, so that the caller
    // learns the actual reason.
    if (IFamily::GetFamilyByName(live, loaded.Name))
        return finish(nullptr, L"a family named " + loaded.Name + L" is already in the document");

    // MakeFamily takes pairs of name and parameters. The parameters have a single owner and must
    // be moved; loaded.Name is left whole for the call below.
    std::vector<std::pair<std::wstring, std::vector<std::unique_ptr<ParameterImpl>>>> types;
    for (LoadedType& type : loaded.Types)
        types.emplace_back(std::move(type.Name), std::move(type.Parameters));
    // Unlike Model::AddFamily, this opens no SetupScope, so the new family counts as a change to
    // the document.
    FamilyElement* family = MakeFamily(*live, loaded.Name, std::move(types), ChangeKind::FamilyLoaded);
    if (!family)
        return finish(nullptr, prefix + L"gives a family the document cannot take");
    return finish(family, std::wstring());
}

} // namespace vorn
