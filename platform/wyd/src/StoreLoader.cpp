/*
 * Turns the JSON text of a store into a Store, or into one error line with the name, the place and
 * the reason. During the parse, DomBuilder assembles a DOM, enforces the limits and passes dataset
 * elements to Builder::TakeElement as they complete; Builder::Build then walks the rest. Datasets
 * are read before projects and projects before accounts, because references are checked against
 * the ids gathered so far. The readers throw LoadError, which ParseStore turns into text, while
 * DomBuilder records its fault and stops the parse by returning false. A Builder collects ids and
 * texts as it goes, so it serves one document.
 */
#include "StoreLoader.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include "Password.h"

namespace wyd::sim::detail {

namespace {

using Json = nlohmann::ordered_json;

// Not derived from std::exception, so a handler for that type does not catch it; ParseStore has a
// clause of its own for it.
struct LoadError
{
    std::string Where; // JSON pointer; empty for the top level
    std::string What;
};

[[noreturn]] void Fail(std::string where, std::string what)
{
    throw LoadError{std::move(where), std::move(what)};
}

// Escapes as JSON Pointer requires: the key "a/b" becomes "a~1b" and cannot be read as two levels.
// Going through the key once, character by character, keeps the "~" of a new "~1" from being
// escaped again.
std::string EscapeKey(const std::string& key)
{
    std::string out;
    out.reserve(key.size());
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

// Extends a pointer by one step: "/datasets" and index 2 give "/datasets/2". Keys are escaped,
// while an index is only digits and needs no escaping.
std::string Child(const std::string& path, const std::string& key) { return path + "/" + EscapeKey(key); }
std::string Child(const std::string& path, std::size_t index) { return path + "/" + std::to_string(index); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// ---------------------------------------------------------------------------
// Text to DOM, with what nlohmann does not check on its own: keys given twice,
// nesting depth, number of values and length of texts. Each element of a
// dataset (/datasets/N/elements/K) is handed over as soon as it is read and
// then dropped, so the DOM never holds more than one of them.

struct SyntaxError
{
    std::size_t Byte = 0;
    std::string What;
};

// Dataset index, element index, the element.
using ElementTaker = std::function<void(std::size_t, std::size_t, const Json&)>;

// Receives the parser's events and grows the DOM through a stack of open containers, the innermost
// last. A handler that returns false ends the parse, and Error or Syntax then tells why. The order
// within the handlers matters: a container is stored in its parent before its own frame is pushed,
// and its frame is popped before the parent is examined.
class DomBuilder : public nlohmann::json_sax<Json>
{
public:
    DomBuilder(Json& root, ElementTaker takeElement) : m_root(root), m_takeElement(std::move(takeElement)) {}

    // Error is a broken rule or limit, placed by JSON pointer; Syntax is malformed text, placed by
    // byte. The parse ends at the first fault, so at most one of them is set.
    std::optional<LoadError> Error;
    std::optional<SyntaxError> Syntax;

    bool null() override { return Scalar(Json(nullptr)); }
    bool boolean(bool value) override { return Scalar(Json(value)); }
    bool number_integer(number_integer_t value) override { return Scalar(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return Scalar(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return Scalar(Json(value)); }
    bool binary(binary_t&) override { return Stop(PathOfNext(), "binary values are not JSON"); }

    bool string(string_t& value) override
    {
        if (value.size() > kMaxStoreTextBytes)
            return Stop(PathOfNext(), "text longer than " + std::to_string(kMaxStoreTextBytes) + " bytes");
        return Scalar(Json(std::move(value)));
    }

    bool start_object(std::size_t) override { return Open(Json::object()); }
    bool start_array(std::size_t) override { return Open(Json::array()); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }

    bool key(string_t& key) override
    {
        Frame& top = m_frames.back();
        // Reported at the enclosing object, which keeps the overlong name itself out of the
        // message.
        if (key.size() > kMaxStoreTextBytes)
            return Stop(top.Path, "field name longer than " + std::to_string(kMaxStoreTextBytes) + " bytes");
        // Without this set, a repeated key would silently overwrite the earlier value in Add.
        if (!top.Keys.insert(key).second)
            return Stop(Child(top.Path, key), "field given twice");
        // Add stores the next value under this name, and PathOfNext uses it to name that value in
        // errors.
        top.PendingKey = key;
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override
    {
        // Keep only the reason: the place is written by the caller.
        std::string what = ex.what();
        const std::string::size_type bracket = what.find("] ");
        if (what.rfind("[json.exception.", 0) == 0 && bracket != std::string::npos)
            what.erase(0, bracket + 2);
        const std::string::size_type colon = what.find(": ");
        if (what.rfind("parse error", 0) == 0 && colon != std::string::npos)
            what.erase(0, colon + 2);
        // The last-read part may hold a broken UTF-8 sequence.
        Syntax = SyntaxError{position, QString::fromUtf8(what.data(), static_cast<int>(what.size())).toStdString()};
        return false;
    }

private:
    // Where an open container stands among the dataset elements.
    enum class Role { Other, Datasets, Dataset, Elements };

    struct Frame
    {
        // Points at the container inside its parent's storage, or at the root.
        Json* Node = nullptr;
        std::string Path;
        std::string PendingKey;
        std::unordered_set<std::string> Keys;
        std::size_t Count = 0; // values a list has been given, taken ones too
        Role Kind = Role::Other;
        std::size_t Dataset = 0; // Dataset and Elements: index in /datasets
    };

    // Names the value that is about to be stored. For a list it uses Count, not the size: after
    // two elements of /datasets/0/elements have been handed over the list is empty, yet the next
    // one must be called /datasets/0/elements/2.
    std::string PathOfNext() const
    {
        if (m_frames.empty())
            return std::string();
        const Frame& top = m_frames.back();
        if (top.Node->is_object())
            return Child(top.Path, top.PendingKey);
        return Child(top.Path, top.Count);
    }

    // Returns false so that a handler can record the fault and end the parse in one statement.
    bool Stop(std::string where, std::string what)
    {
        Error = LoadError{std::move(where), std::move(what)};
        return false;
    }

    // Pointers to open containers stay valid: a container only grows while it
    // is the innermost open one.
    Json* Add(Json&& value)
    {
        // Counts over the whole text, containers as well as scalars, and elements that were
        // dropped still count. Exactly kMaxStoreValues values pass; the next one fails before it
        // is stored.
        if (++m_values > kMaxStoreValues) {
            Stop(PathOfNext(), "more than " + std::to_string(kMaxStoreValues) + " values");
            return nullptr;
        }
        // With no container open this is the top-level value itself.
        if (m_frames.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Frame& top = m_frames.back();
        if (top.Node->is_object())
            return &((*top.Node)[top.PendingKey] = std::move(value));
        top.Node->push_back(std::move(value));
        ++top.Count;
        return &top.Node->back();
    }

    bool Scalar(Json&& value)
    {
        if (!Add(std::move(value)))
            return false;
        // A scalar placed directly in an elements list is handed over like an object, so that
        // ReadElement can refuse it by its index.
        TakeElement();
        return true;
    }

    bool Open(Json&& container)
    {
        // The frames are the containers already open, so kMaxStoreDepth levels pass and one more
        // fails. This also bounds the recursion in Builder::SpaceItems, which has no limit of its
        // own.
        if (m_frames.size() >= kMaxStoreDepth)
            return Stop(PathOfNext(), "nested deeper than " + std::to_string(kMaxStoreDepth) + " levels");
        Frame frame;
        // Path and dataset index must be taken before Add, which raises the parent's Count: the
        // first entry of /datasets is /datasets/0 here but would be called /datasets/1 afterwards.
        frame.Path = PathOfNext();
        if (!m_frames.empty()) {
            const Frame& top = m_frames.back();
            // Each role depends on that of the parent, so only lists at /datasets/N/elements get
            // Role::Elements. A list named "elements" elsewhere stays Other and is kept in the
            // DOM. A value of the wrong type gets no role either and is left for Builder to
            // refuse.
            if (m_frames.size() == 1 && top.Node->is_object() && top.PendingKey == "datasets" && container.is_array()) {
                frame.Kind = Role::Datasets;
            } else if (top.Kind == Role::Datasets && container.is_object()) {
                frame.Kind = Role::Dataset;
                frame.Dataset = top.Count;
            } else if (top.Kind == Role::Dataset && top.PendingKey == "elements" && container.is_array()) {
                frame.Kind = Role::Elements;
                frame.Dataset = top.Dataset;
            }
        }
        // Add stores into the innermost open container, so it has to run while the parent is still
        // on top of the stack.
        frame.Node = Add(std::move(container));
        if (!frame.Node)
            return false;
        m_frames.push_back(std::move(frame));
        return true;
    }

    bool Close()
    {
        // Popping first makes the parent the innermost container, which is what TakeElement looks
        // at. When an elements list itself closes, the parent is a dataset and nothing is handed
        // over.
        m_frames.pop_back();
        TakeElement();
        return true;
    }

    // A value just completed inside a dataset's elements is one element.
    void TakeElement()
    {
        if (m_frames.empty() || m_frames.back().Kind != Role::Elements)
            return;
        Frame& elements = m_frames.back();
        // Add has already counted this element, hence the minus one. Earlier elements are gone, so
        // back() is the one just completed.
        m_takeElement(elements.Dataset, elements.Count - 1, elements.Node->back());
        // basic_json has no pop_back of its own, so the underlying array is used. The list is
        // empty again after this, while Count keeps the position.
        elements.Node->get_ref<Json::array_t&>().pop_back();
    }

    Json& m_root;
    ElementTaker m_takeElement;
    std::vector<Frame> m_frames;
    std::size_t m_values = 0;
};

// ---------------------------------------------------------------------------
// Readers of single values.

std::string TypeName(const Json& j)
{
    switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "true/false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    case Json::value_t::string: return "text";
    case Json::value_t::array: return "a list";
    case Json::value_t::object: return "an object";
    default: return "an unknown value";
    }
}

// Produces messages such as "expected text, found a number". Being [[noreturn]], it lets Int64 end
// on this call without a return value.
[[noreturn]] void WrongType(const Json& j, const std::string& where, const std::string& expected)
{
    Fail(where, "expected " + expected + ", found " + TypeName(j));
}

std::wstring Wide(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())).toStdWString();
}

// Empty text is accepted; values that must not be empty go through IdUtf8 instead.
std::wstring Text(const Json& j, const std::string& where)
{
    if (!j.is_string())
        WrongType(j, where, "text");
    return Wide(j.get_ref<const std::string&>());
}

// Ids: non-empty, bounded, no control characters.
std::string IdUtf8(const Json& j, const std::string& where)
{
    if (!j.is_string())
        WrongType(j, where, "an id (text)");
    const std::string& id = j.get_ref<const std::string&>();
    if (id.empty())
        Fail(where, "id is empty");
    if (id.size() > kMaxIdBytes)
        Fail(where, "id longer than " + std::to_string(kMaxIdBytes) + " bytes");
    // The bytes have to be unsigned: as signed char, the bytes of non-ASCII characters would be
    // negative and would count as control characters.
    for (unsigned char c : id)
        if (c < 0x20 || c == 0x7f)
            Fail(where, "id holds a control character");
    return id;
}

std::wstring Id(const Json& j, const std::string& where) { return Wide(IdUtf8(j, where)); }

bool Bool(const Json& j, const std::string& where)
{
    if (!j.is_boolean())
        WrongType(j, where, "true or false");
    return j.get<bool>();
}

// The parser delivers whole numbers without a minus sign as unsigned and those with one as signed,
// so only the first branch can exceed the upper end: 9223372036854775808 fails there. A number
// written as 1.0 is a float and is refused as not whole.
int64_t Int64(const Json& j, const std::string& where)
{
    if (j.is_number_unsigned()) {
        if (j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            Fail(where, "number out of the signed 64-bit range");
        return static_cast<int64_t>(j.get<uint64_t>());
    }
    if (j.is_number_integer())
        return j.get<int64_t>();
    WrongType(j, where, "a whole number");
}

// Both ends are allowed. Callers pass the range of their target type or a narrower one, so their
// casts lose nothing.
int64_t IntIn(const Json& j, const std::string& where, int64_t low, int64_t high)
{
    const int64_t value = Int64(j, where);
    if (value < low || value > high)
        Fail(where, "number out of range " + std::to_string(low) + ".." + std::to_string(high));
    return value;
}

double Number(const Json& j, const std::string& where)
{
    if (!j.is_number())
        WrongType(j, where, "a number");
    return j.get<double>();
}

// A value that is no list and a list of the wrong length get the same message. A bad coordinate is
// placed by its index, so a fault in y ends in "/1".
Point2d Point(const Json& j, const std::string& where)
{
    if (!j.is_array() || j.size() != 2)
        Fail(where, "expected a point [x, y]");
    return Point2d{Number(j[0], Child(where, 0)), Number(j[1], Child(where, 1))};
}

// Returns its argument, so a caller can check the type and name the list in one statement. The
// result is a reference into the DOM, not a copy.
const Json& List(const Json& j, const std::string& where)
{
    if (!j.is_array())
        WrongType(j, where, "a list");
    return j;
}

std::vector<unsigned char> Base64(const Json& j, const std::string& where)
{
    if (!j.is_string())
        WrongType(j, where, "Base64 text");
    const std::string& text = j.get_ref<const std::string&>();
    const auto result = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    // The length test insists on complete groups of four: "QUI=" passes and decodes to two bytes,
    // "QUI" does not. Empty text is ruled out separately, since its length 0 would pass that test.
    if (text.empty() || text.size() % 4 != 0 || result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        Fail(where, "not Base64 text");
    return std::vector<unsigned char>(result.decoded.begin(), result.decoded.end());
}

// The members of one object: lets only the known keys through (keys that
// start with "_" are notes and are passed over).
class Fields
{
public:
    Fields(const Json& j, std::string path, std::initializer_list<const char*> known) : m_j(j), m_path(std::move(path))
    {
        if (!j.is_object())
            WrongType(j, m_path, "an object");
        // Refusing unknown names turns a misspelt optional field, such as "item" for "items", into
        // a fault instead of a value that is silently missing.
        for (const auto& member : j.items()) {
            const std::string& key = member.key();
            if (!key.empty() && key[0] == '_')
                continue;
            bool ok = false;
            for (const char* k : known)
                ok = ok || key == k;
            if (!ok)
                Fail(Child(m_path, key), "unknown field");
        }
    }

    // Distinguishes absent from null: "name": null yields a pointer to a null value, so OptText
    // fails with "expected text, found null", while an absent name gives empty text.
    const Json* Get(const char* key) const
    {
        const auto it = m_j.find(key);
        return it == m_j.end() ? nullptr : &*it;
    }

    // Absent and null alike.
    const Json* GetNonNull(const char* key) const
    {
        const Json* value = Get(key);
        return value && !value->is_null() ? value : nullptr;
    }

    // The fault is placed at the enclosing object, because a missing field has no place of its
    // own. A field that is present but null passes here and is left to the caller's type check.
    const Json& Need(const char* key) const
    {
        const Json* value = Get(key);
        if (!value)
            Fail(m_path, "missing field " + Quoted(key));
        return *value;
    }

    std::string At(const char* key) const { return Child(m_path, key); }
    const std::string& Path() const { return m_path; }

    std::wstring OptText(const char* key) const
    {
        const Json* value = Get(key);
        return value ? Text(*value, At(key)) : std::wstring();
    }

private:
    // Only a reference: a Fields must not outlive the value it was made from.
    const Json& m_j;
    std::string m_path;
};

// ---------------------------------------------------------------------------
// The parts of the store.

class Builder
{
public:
    // Runs after the parse, when the elements have already gone through TakeElement. It moves
    // collected data out of the builder, so it can be called only once.
    std::shared_ptr<Store> Build(const Json& root)
    {
        auto store = std::make_shared<Store>();
        const Fields top(root, "", {"version", "blockingMessage", "statuses", "accounts", "projects", "datasets"});

        // A store without a version is accepted; one that gives a version must give the whole
        // number 1.
        if (const Json* version = top.Get("version"); version && Int64(*version, top.At("version")) != 1)
            Fail(top.At("version"), "unsupported version (only 1 exists)");

        if (const Json* message = top.GetNonNull("blockingMessage"))
            store->BlockingMessage = Text(*message, top.At("blockingMessage"));

        // The defaults apply only when the field is absent. An empty list is taken at its word and
        // leaves the store without statuses.
        if (const Json* statuses = top.Get("statuses"))
            store->Statuses = Statuses(*statuses, top.At("statuses"));
        else
            store->Statuses = DefaultStatuses();

        // Contents first, then what refers to them.
        if (const Json* datasets = top.Get("datasets"))
            ReadDatasets(*datasets, top.At("datasets"), *store);
        if (const Json* projects = top.Get("projects"))
            ReadProjects(*projects, top.At("projects"), *store);
        if (const Json* accounts = top.Get("accounts"))
            ReadAccounts(*accounts, top.At("accounts"), *store);
        // Parameters hold plain pointers to these texts, so the store has to take ownership before
        // the builder goes away. Moving the shared pointers leaves the texts at their addresses,
        // and the pointers stay good.
        for (auto& [utf8, code] : m_codes)
            store->Codes.push_back(std::move(code));
        return store;
    }

    // Takes the elements as the parser reads them; the first fault of a
    // dataset's elements is raised when the dataset is read, so faults come
    // in the same order as from a walk of the whole document.
    void TakeElement(std::size_t dataset, std::size_t index, const Json& j)
    {
        // Created on the first element of a dataset, so a dataset whose list is empty has no entry
        // here.
        ReadElements& read = m_elements[dataset];
        if (read.Fault)
            return;
        try {
            const std::string path = Child(Child(Child("", "datasets"), dataset), "elements");
            read.Elements.push_back(ReadElement(j, path, index, read.Seen));
        } catch (...) {
            // Keeps the exception with its own type, so rethrowing it later reaches the same catch
            // clause as a fault thrown directly. If the text turns out to be malformed further on,
            // Build never runs and the syntax error is reported instead.
            read.Fault = std::current_exception();
        }
    }

private:
    std::map<std::string, std::string> m_datasetPlaces; // id -> where first given
    std::unordered_map<std::string, SharedText> m_texts; // by UTF-8
    std::unordered_map<std::string, SharedText> m_codes; // by UTF-8
    // Filled by ReadProjects and consulted by ReadAccounts.
    std::set<std::wstring> m_projectIds;

    struct ReadElements
    {
        std::vector<Element> Elements;
        std::unordered_map<int64_t, std::size_t> Seen; // id -> index first given at
        std::exception_ptr Fault;
    };
    std::map<std::size_t, ReadElements> m_elements; // by index in /datasets

    static std::vector<StatusEntry> DefaultStatuses()
    {
        return {{L"未提交", 0}, {L"编辑中", 1}, {L"已提交", 2}, {L"已归档", 3}};
    }

    static std::vector<StatusEntry> Statuses(const Json& j, const std::string& path)
    {
        std::vector<StatusEntry> out;
        std::map<std::wstring, std::string> seen;
        const Json& list = List(j, path);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Fields f(list[i], Child(path, i), {"text", "value"});
            StatusEntry entry;
            entry.Text = Text(f.Need("text"), f.At("text"));
            entry.Value = static_cast<int32_t>(
                IntIn(f.Need("value"), f.At("value"), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
            // emplace leaves an existing entry untouched, so after a repeat it->second is still
            // the place of the first one. Datasets, elements and accounts are checked the same
            // way. Only the text must be unique; two texts may share a value.
            if (const auto [it, fresh] = seen.emplace(entry.Text, f.Path()); !fresh)
                Fail(f.At("text"), "status text given twice (first at " + it->second + ")");
            out.push_back(std::move(entry));
        }
        return out;
    }

    // Relies on ReadDatasets having run. If the document has no "datasets", any reference to one
    // fails here.
    std::string KnownDataset(const Json& j, const std::string& where) const
    {
        std::string id = IdUtf8(j, where);
        if (!m_datasetPlaces.count(id))
            Fail(where, "no dataset " + Quoted(id) + " in /datasets");
        return id;
    }

    void ReadDatasets(const Json& j, const std::string& path, Store& store)
    {
        const Json& list = List(j, path);
        for (std::size_t i = 0; i < list.size(); ++i) {
            // A null entry is refused here because it is no object; unlike items or packages,
            // datasets cannot be null.
            const Fields f(list[i], Child(path, i), {"id", "name", "elements"});
            Dataset dataset;
            dataset.Id = IdUtf8(f.Need("id"), f.At("id"));
            if (const auto [it, fresh] = m_datasetPlaces.emplace(dataset.Id, f.Path()); !fresh)
                Fail(f.At("id"), "dataset " + Quoted(dataset.Id) + " given twice (first at " + it->second + ")");
            dataset.Name = f.OptText("name");
            // The index i is the one under which DomBuilder handed over this dataset's elements,
            // and it is the only link between the two.
            if (const Json* elements = f.Get("elements"))
                dataset.Elements = Elements(*elements, f.At("elements"), i);
            store.Datasets.push_back(std::move(dataset));
        }
    }

    // The list itself holds no element any more: they were taken while parsing.
    std::vector<Element> Elements(const Json& j, const std::string& path, std::size_t dataset)
    {
        // Called for its type check alone. An "elements" field that is an object, for example, was
        // never handed over and is refused here.
        List(j, path);
        const auto it = m_elements.find(dataset);
        // No entry means that the list was empty, which is allowed.
        if (it == m_elements.end())
            return {};
        if (it->second.Fault)
            std::rethrow_exception(it->second.Fault);
        // Each dataset is read once, so its elements can be moved out rather than copied.
        return std::move(it->second.Elements);
    }

    // path is that of the whole list and the index is added here. seen belongs to one dataset, so
    // the same element id may occur again in another.
    Element ReadElement(const Json& j, const std::string& path, std::size_t index,
                        std::unordered_map<int64_t, std::size_t>& seen)
    {
        const Fields f(j, Child(path, index), {"id", "type", "name", "parameters"});
        Element element;
        element.Id = Int64(f.Need("id"), f.At("id"));
        if (const auto [it, fresh] = seen.emplace(element.Id, index); !fresh)
            Fail(f.At("id"), "element id " + std::to_string(element.Id) + " given twice (first at " +
                                 Child(path, it->second) + ")");
        // An absent type leaves the default of Element in place.
        if (const Json* type = f.Get("type"))
            element.IsType = Bool(*type, f.At("type"));
        element.Name = f.OptText("name");
        if (const Json* parameters = f.Get("parameters"))
            element.Parameters = Parameters(*parameters, f.At("parameters"));
        return element;
    }

    // A code as the store keeps it, for as long as the store lives.
    const std::wstring* Code(const std::string& utf8)
    {
        // operator[] makes an empty slot for a new code, and the test below fills it. Equal codes
        // thus share one text, and the returned pointer survives a rehash because the map holds
        // only the shared_ptr.
        SharedText& code = m_codes[utf8];
        if (!code)
            code = std::make_shared<const std::wstring>(Wide(utf8));
        return code.get();
    }

    // Short texts repeat across elements: each is held once.
    SharedText Shared(const std::string& utf8)
    {
        constexpr std::size_t kMaxSharedBytes = 64;
        // Text of 64 bytes is still looked up and shared; from 65 on each occurrence gets its own
        // copy and the map does not grow.
        if (utf8.size() > kMaxSharedBytes)
            return std::make_shared<const std::wstring>(Wide(utf8));
        SharedText& text = m_texts[utf8];
        if (!text)
            text = std::make_shared<const std::wstring>(Wide(utf8));
        return text;
    }

    std::vector<Parameter> Parameters(const Json& j, const std::string& path)
    {
        // Parameters are an object keyed by code, so Fields with its fixed list of names cannot be
        // used here.
        if (!j.is_object())
            WrongType(j, path, "an object of parameters by code");
        std::vector<Parameter> out;
        out.reserve(j.size());
        for (const auto& member : j.items()) {
            const std::string& code = member.key();
            const std::string where = Child(path, code);
            // Codes stay text and are not converted to numbers, so "7" and "007" are two different
            // codes. The same code given twice never gets this far, since DomBuilder refuses
            // repeated keys.
            if (code.empty() || code.size() > 32 || code.find_first_not_of("0123456789") != std::string::npos)
                Fail(where, "parameter code must be 1 to 32 digits");
            const Json& value = member.value();
            Parameter parameter;
            parameter.Code = Code(code);
            // The JSON type decides what is stored: "5" in quotes stays text, while 5 becomes the
            // double 5.0.
            if (value.is_string())
                parameter.Value = Shared(value.get_ref<const std::string&>());
            else if (value.is_number())
                parameter.Value = value.get<double>();
            else
                WrongType(value, where, "text or a number");
            out.push_back(std::move(parameter));
        }
        return out;
    }

    void ReadProjects(const Json& j, const std::string& path, Store& store)
    {
        const Json& list = List(j, path);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Fields f(list[i], Child(path, i), {"id", "name", "items", "packages", "spaces", "axisGrid"});
            Project project;
            project.Id = Id(f.Need("id"), f.At("id"));
            project.Name = f.OptText("name");
            if (const Json* items = f.Get("items"))
                project.Items = Items(*items, f.At("items"));
            if (const Json* packages = f.Get("packages"))
                project.Packages = Packages(*packages, f.At("packages"));
            // Null means the same as absence here, and the project then has no spaces. The axis
            // grid below follows the same rule.
            if (const Json* spaces = f.GetNonNull("spaces")) {
                auto config = std::make_shared<SpaceConfig>();
                config->Items = SpaceItems(*spaces, f.At("spaces"));
                project.Spaces = std::move(config);
            }
            if (const Json* grid = f.GetNonNull("axisGrid"))
                project.Grid = Grid(*grid, f.At("axisGrid"));
            // Serves only the look-up in ReadAccounts, and it comes after the project has been
            // read without a fault.
            m_projectIds.insert(project.Id);
            store.Projects.push_back(std::move(project));
        }
    }

    std::vector<std::shared_ptr<const ProjectItem>> Items(const Json& j, const std::string& path) const
    {
        std::vector<std::shared_ptr<const ProjectItem>> out;
        const Json& list = List(j, path);
        for (std::size_t i = 0; i < list.size(); ++i) {
            // A null entry is valid and is kept as a null pointer, so the entries after it keep
            // their positions. Records, packages, units, space items and curves follow the same
            // rule.
            if (list[i].is_null()) {
                out.push_back(nullptr);
                continue;
            }
            const Fields f(list[i], Child(path, i), {"id", "datasets"});
            auto item = std::make_shared<ProjectItem>();
            item->Id = Id(f.Need("id"), f.At("id"));
            if (const Json* records = f.Get("datasets"))
                item->Datasets = Records(*records, f.At("datasets"));
            out.push_back(std::move(item));
        }
        return out;
    }

    std::vector<std::shared_ptr<const DatasetRecord>> Records(const Json& j, const std::string& path) const
    {
        std::vector<std::shared_ptr<const DatasetRecord>> out;
        const Json& list = List(j, path);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].is_null()) {
                out.push_back(nullptr);
                continue;
            }
            const Fields f(list[i], Child(path, i),
                           {"id", "name", "version", "creator", "created", "status", "modifier", "modified"});
            auto record = std::make_shared<DatasetRecord>();
            // A project's record may only describe a dataset that exists in /datasets. Its name is
            // stored separately and need not match the dataset's own.
            record->Id = KnownDataset(f.Need("id"), f.At("id"));
            record->Name = f.OptText("name");
            if (const Json* version = f.Get("version"))
                record->Version = Int64(*version, f.At("version"));
            record->Creator = f.OptText("creator");
            record->Created = f.OptText("created");
            record->Status = f.OptText("status");
            record->Modifier = f.OptText("modifier");
            record->Modified = f.OptText("modified");
            out.push_back(std::move(record));
        }
        return out;
    }

    std::vector<std::shared_ptr<const ArchivePackage>> Packages(const Json& j, const std::string& path) const
    {
        std::vector<std::shared_ptr<const ArchivePackage>> out;
        const Json& list = List(j, path);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].is_null()) {
                out.push_back(nullptr);
                continue;
            }
            const Fields f(list[i], Child(path, i), {"property", "units"});
            auto package = std::make_shared<ArchivePackage>();
            // The field has to be there but may be null: leaving it out is a fault, while null
            // makes a package without a property.
            if (const Json& property = f.Need("property"); !property.is_null()) {
                const Fields p(property, f.At("property"), {"id", "name", "responsible", "date"});
                auto made = std::make_shared<PackageProperty>();
                made->Id = Id(p.Need("id"), p.At("id"));
                made->Name = p.OptText("name");
                made->ResponsiblePerson = p.OptText("responsible");
                made->Date = p.OptText("date");
                package->Property = std::move(made);
            }
            if (const Json* units = f.Get("units"))
                package->Units = Units(*units, f.At("units"));
            out.push_back(std::move(package));
        }
        return out;
    }

    std::vector<std::shared_ptr<const ArchiveUnit>> Units(const Json& j, const std::string& path) const
    {
        std::vector<std::shared_ptr<const ArchiveUnit>> out;
        const Json& list = List(j, path);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].is_null()) {
                out.push_back(nullptr);
                continue;
            }
            const Fields f(list[i], Child(path, i), {"name", "datasets"});
            auto unit = std::make_shared<ArchiveUnit>();
            unit->Name = f.OptText("name");
            if (const Json* datasets = f.Get("datasets")) {
                const Json& ids = List(*datasets, f.At("datasets"));
                // Each id is placed by its own index, so a fault in the third one of a unit ends
                // in "/datasets/2".
                for (std::size_t k = 0; k < ids.size(); ++k)
                    unit->Datasets.push_back(KnownDataset(ids[k], Child(f.At("datasets"), k)));
            }
            out.push_back(std::move(unit));
        }
        return out;
    }

    // Calls itself for the children, and the path grows along, so a fault deep in the tree is
    // reported with its full place.
    static std::vector<std::shared_ptr<const SpaceItem>> SpaceItems(const Json& j, const std::string& path)
    {
        std::vector<std::shared_ptr<const SpaceItem>> out;
        const Json& list = List(j, path);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].is_null()) {
                out.push_back(nullptr);
                continue;
            }
            const Fields f(list[i], Child(path, i), {"kind", "id", "name", "elevation", "children"});
            auto item = std::make_shared<SpaceItem>();
            item->Kind = static_cast<int32_t>(IntIn(f.Need("kind"), f.At("kind"), std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
            item->Id = f.OptText("id");
            item->Name = f.OptText("name");
            item->Elevation = f.OptText("elevation");
            if (const Json* children = f.Get("children"))
                item->Children = SpaceItems(*children, f.At("children"));
            out.push_back(std::move(item));
        }
        return out;
    }

    // Without "curves" the result is an empty grid, which is not the same as a project without a
    // grid.
    static std::shared_ptr<const AxisGrid> Grid(const Json& j, const std::string& path)
    {
        const Fields f(j, path, {"curves"});
        auto grid = std::make_shared<AxisGrid>();
        if (const Json* curves = f.Get("curves")) {
            const Json& list = List(*curves, f.At("curves"));
            for (std::size_t i = 0; i < list.size(); ++i)
                grid->Curves.push_back(list[i].is_null() ? nullptr : Curve(list[i], Child(f.At("curves"), i)));
        }
        return grid;
    }

    static std::shared_ptr<const AxisCurve> Curve(const Json& j, const std::string& path)
    {
        const Fields f(j, path, {"kind", "name", "shape", "start", "end", "third"});
        auto curve = std::make_shared<AxisCurve>();
        curve->Kind = static_cast<uint8_t>(IntIn(f.Need("kind"), f.At("kind"), 0, 255));
        curve->Name = f.OptText("name");
        // The kind only supplies the default shape, and an explicit "shape" overrides it. Kind 1
        // alone is a line and needs start and end; kind 1 with shape "none" keeps its kind but may
        // have no points; kind 7 with shape "arc" needs all three.
        curve->Shape = curve->Kind == 1 ? AxisShape::Line : curve->Kind == 2 ? AxisShape::Arc : AxisShape::None;
        if (const Json* shape = f.Get("shape")) {
            const std::wstring text = Text(*shape, f.At("shape"));
            if (text == L"line")
                curve->Shape = AxisShape::Line;
            else if (text == L"arc")
                curve->Shape = AxisShape::Arc;
            else if (text == L"none")
                curve->Shape = AxisShape::None;
            else
                Fail(f.At("shape"), "shape must be \"line\", \"arc\" or \"none\"");
        }
        const bool hasPoints = curve->Shape != AxisShape::None;
        const bool hasThird = curve->Shape == AxisShape::Arc;
        // Requires the points that the shape needs and refuses the others: a line with "third" is
        // a fault, and so is an arc without it. A point that does not apply keeps the default of
        // Point2d.
        const auto point = [&](const char* key, bool wanted, Point2d& out) {
            const Json* value = f.Get(key);
            if (wanted && !value)
                Fail(path, "missing field " + Quoted(key));
            if (!wanted && value)
                Fail(f.At(key), "a curve of this shape has no such point");
            if (value)
                out = Point(*value, f.At(key));
        };
        point("start", hasPoints, curve->Start);
        point("end", hasPoints, curve->End);
        point("third", hasThird, curve->Third);
        return curve;
    }

    void ReadAccounts(const Json& j, const std::string& path, Store& store) const
    {
        std::map<std::wstring, std::string> seen;
        const Json& list = List(j, path);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Fields f(list[i], Child(path, i), {"user", "password", "projects"});
            Account account;
            account.UserName = Id(f.Need("user"), f.At("user"));
            // User names are compared exactly, so names that differ only in case are separate
            // accounts.
            if (const auto [it, fresh] = seen.emplace(account.UserName, f.Path()); !fresh)
                Fail(f.At("user"), "account given twice (first at " + it->second + ")");
            account.Password = Password(f.Need("password"), f.At("password"));
            if (const Json* projects = f.Get("projects")) {
                const Json& entries = List(*projects, f.At("projects"));
                for (std::size_t k = 0; k < entries.size(); ++k) {
                    // A null entry is kept in its place; GetAllProjects returns it as a null
                    // project.
                    if (entries[k].is_null()) {
                        account.Projects.push_back(nullptr);
                        continue;
                    }
                    const Fields e(entries[k], Child(f.At("projects"), k), {"project", "open"});
                    auto access = std::make_shared<ProjectAccess>();
                    access->ProjectId = Id(e.Need("project"), e.At("project"));
                    // Needs the ids gathered by ReadProjects. The same project may appear in
                    // several entries of one account, since no repeat is checked here.
                    if (!m_projectIds.count(access->ProjectId))
                        Fail(e.At("project"), "no project of this id in /projects");
                    // Without "open" the default of ProjectAccess applies.
                    if (const Json* open = e.Get("open"))
                        access->CanOpen = Bool(*open, e.At("open"));
                    account.Projects.push_back(std::move(access));
                }
            }
            store.Accounts.push_back(std::move(account));
        }
    }

    static PasswordEntry Password(const Json& j, const std::string& path)
    {
        const Fields f(j, path, {"algorithm", "iterations", "salt", "hash"});
        if (Text(f.Need("algorithm"), f.At("algorithm")) != Wide(kPasswordAlgorithm))
            Fail(f.At("algorithm"), std::string("algorithm must be ") + Quoted(kPasswordAlgorithm));
        PasswordEntry entry;
        // The range keeps the cast to int exact and limits how many derivation rounds an entry can
        // demand at login.
        entry.Iterations =
            static_cast<int>(IntIn(f.Need("iterations"), f.At("iterations"), kMinPasswordIterations, kMaxPasswordIterations));
        entry.Salt = Base64(f.Need("salt"), f.At("salt"));
        // The limits apply to the decoded bytes, not to the text: 24 characters ending in "==" are
        // 16 bytes.
        if (entry.Salt.size() < kMinSaltBytes || entry.Salt.size() > kMaxSaltBytes)
            Fail(f.At("salt"), "salt must be " + std::to_string(kMinSaltBytes) + " to " + std::to_string(kMaxSaltBytes) +
                                   " bytes");
        entry.Hash = Base64(f.Need("hash"), f.At("hash"));
        if (entry.Hash.size() != kPasswordHashBytes)
            Fail(f.At("hash"), "hash must be " + std::to_string(kPasswordHashBytes) + " bytes");
        return entry;
    }
};

std::string LineAndColumn(std::string_view text, std::size_t byte)
{
    // nlohmann counts the offending byte as read.
    const std::size_t end = byte > 0 ? std::min(byte - 1, text.size()) : 0;
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < end; ++i)
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    return "line " + std::to_string(line) + ", column " + std::to_string(end - lineStart + 1) + " (byte " +
           std::to_string(end) + ")";
}

std::string Place(const std::string& where) { return where.empty() ? std::string("top level") : where; }

} // namespace

// Returns null and sets error on failure; on success error is left untouched. A typical line with
// the name a.json is: a.json: /datasets/0: missing field "id".
std::shared_ptr<const Store> ParseStore(std::string_view text, const std::string& name, std::string& error)
{
    if (text.size() > kMaxStoreBytes) {
        error = name + ": larger than " + std::to_string(kMaxStoreBytes) + " bytes";
        return nullptr;
    }
    // The builder and root must outlive dom, which holds references to both, so they are declared
    // before it.
    Builder builder;
    Json root;
    DomBuilder dom(root, [&builder](std::size_t dataset, std::size_t index, const Json& element) {
        builder.TakeElement(dataset, index, element);
    });
    // TakeElement runs many times inside this call. Faults it finds in elements do not stop the
    // parse; they wait in the builder until Build.
    const bool parsed = Json::sax_parse(text.begin(), text.end(), &dom);
    if (!parsed || dom.Error || dom.Syntax) {
        if (dom.Error)
            error = name + ": " + Place(dom.Error->Where) + ": " + dom.Error->What;
        else if (dom.Syntax)
            error = name + ": " + LineAndColumn(text, dom.Syntax->Byte) + ": " + dom.Syntax->What;
        else
            error = name + ": not JSON";
        return nullptr;
    }
    // The parser takes a NUL byte for the end of the text; nothing may
    // follow the top-level value, so what comes after one is refused.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        // LineAndColumn expects a count that includes the byte in question, hence the plus one.
        error = name + ": " + LineAndColumn(text, nul + 1) + ": unexpected NUL byte; expected end of input";
        return nullptr;
    }
    try {
        std::shared_ptr<Store> store = builder.Build(root);
        // Set while the store is still mutable; the caller gets it as const.
        store->Name = name;
        return store;
    } catch (const LoadError& e) {
        error = name + ": " + Place(e.Where) + ": " + e.What;
    } catch (const std::exception& e) {
        // Covers what the libraries throw, for example std::bad_alloc, so that it too becomes an
        // error text rather than leaving the function.
        error = name + ": " + e.what();
    }
    return nullptr;
}

std::shared_ptr<const Store> LoadStoreFile(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened";
        return nullptr;
    }
    std::string text;
    char chunk[64 * 1024];
    // Stops soon after the limit instead of reading a huge file to its end: the text can exceed
    // kMaxStoreBytes by at most one chunk, and ParseStore then refuses it by its size.
    while (in && text.size() <= kMaxStoreBytes) {
        in.read(chunk, sizeof chunk);
        // The last read usually comes up short and fails, but gcount still tells how many bytes
        // arrived.
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    // Reaching the end sets the eof and fail bits but not the bad bit, so this catches only real
    // read errors.
    if (in.bad()) {
        error = path + ": cannot be read";
        return nullptr;
    }
    // The path serves as the store's name and so also starts each error line.
    return ParseStore(text, path, error);
}

} // namespace wyd::sim::detail
