/*
 * Keeps an element's parameter values and the table of parameter definitions each document has. A
 * set starts either with entries of its own or reading a shared source by position; lookups that
 * return a bare entry, and writes, first turn the shared form into entries. A value set on an
 * entry goes through its set, which saves the old value and hands the document an undoable change,
 * while a copy given to a reader changes alone until it is passed back to the set. The library
 * numbers definitions in order and finds them by identity or code, and resolving a spec adds a
 * definition that is not there yet. Dropped parameter blocks are kept per thread, because these
 * copies come and go often.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <typeinfo>

#include "ModelImpl.h"
#include "vorn/StringUtil.h"

namespace vorn {

namespace model {

namespace {

// A whole number is written out in digits (700000, never 7e+05), so that
// text which reads numbers as integers reads the same number; any other
// number in the shortest text that reads back exactly. std::to_chars ignores
// the process locale. The largest double has 309 digits.
struct NumberChars
{
    explicit NumberChars(double value)
    {
        // Infinity equals its own trunc, so isfinite must keep it out of the whole branches; it
        // and NaN take the last one. The 9.0e18 bound lies below 2^63, about 9.22e18, so the cast
        // to long long cannot overflow. Thus 700000.0 is written as an integer, 1e20 in fixed
        // digits and 0.5 in the shortest form.
        const bool whole = std::isfinite(value) && std::trunc(value) == value;
        // Most values a change record writes are whole and small: as an
        // integer they are the same digits, made without the double's work.
        if (whole && std::fabs(value) < 9.0e18)
            End = std::to_chars(Buffer, Buffer + sizeof Buffer, static_cast<long long>(value)).ptr;
        else if (whole)
            End = std::to_chars(Buffer, Buffer + sizeof Buffer, value, std::chars_format::fixed).ptr;
        else
            End = std::to_chars(Buffer, Buffer + sizeof Buffer, value).ptr;
    }
    // Holds the 309 digits and a sign with room to spare, so the result's error code is not looked
    // at. There is no terminating null; End marks where the text stops.
    char Buffer[400];
    // Points into this object's own Buffer, so a copied NumberChars would still refer to the first
    // one's characters.
    const char* End;
};

// The blocks of parameters dropped on a thread, up to a bound, for that
// thread's next ones. Under AddressSanitizer each parameter is an allocation
// of its own, so that a use after it is dropped is still caught.
struct FreeBlock
{
    // Stored in the dropped block itself, so the list needs no memory of its own.
    FreeBlock* Next;
};
// The link is written over the memory of a former parameter, so it must fit there in size and
// alignment.
static_assert(sizeof(FreeBlock) <= sizeof(ParameterImpl) && alignof(FreeBlock) <= alignof(ParameterImpl));

// Trivial, so that it is reachable without a guard and still readable while
// the thread or the process ends.
struct KeptBlocks
{
    // Last in, first out: the block dropped latest is the next one handed out.
    FreeBlock* Free;
    std::size_t Count;
    bool Reaped; // the thread is ending: dropped parameters go to the heap
    bool Armed;  // the reaper below is made
};
// The library is loaded with the programs that use it, so its few bytes of
// thread storage are reached directly, not through a call each time.
[[gnu::tls_model("initial-exec")]] thread_local KeptBlocks t_kept;

// Gives the thread's blocks back to the heap when the thread ends.
struct BlocksReaper
{
    // Nothing reads this. Writing it is a use of t_reaper, which makes the thread construct it and
    // register its destructor.
    bool Armed = false;
    ~BlocksReaper()
    {
        // Set before the list is emptied, so that a parameter dropped later in the thread's end
        // goes to the heap and not onto a list nobody will empty again.
        t_kept.Reaped = true;
        while (FreeBlock* block = t_kept.Free)
        {
            // The link lies inside the block, so it is read before the block is freed.
            t_kept.Free = block->Next;
            ::operator delete(block, sizeof(ParameterImpl));
        }
        t_kept.Count = 0;
    }
};
thread_local BlocksReaper t_reaper;

// Enough for the copies a reader holds at once, few next to a document's.
constexpr std::size_t kKeptBlocks = 4096;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepBlocks = false;
#else
constexpr bool kKeepBlocks = true;
#endif

} // namespace

// Takes a block from this thread's list if there is one, else from the heap. Kept blocks first
// came from the heap with the same size, so both kinds can later be dropped in the same way.
void* ParameterImpl::operator new(std::size_t size)
{
    if (kKeepBlocks && size == sizeof(ParameterImpl))
    {
        KeptBlocks& kept = t_kept;
        if (FreeBlock* block = kept.Free)
        {
            // Unlinked before it is returned, because the constructor that runs next overwrites
            // the link.
            kept.Free = block->Next;
            --kept.Count;
            return block;
        }
    }
    return ::operator new(size);
}

// A block joins the list of the thread that drops it, whichever thread allocated it. With an empty
// list, 5000 drops in a row keep 4096 blocks and give 904 back to the heap.
void ParameterImpl::operator delete(void* block, std::size_t size) noexcept
{
    if (kKeepBlocks && size == sizeof(ParameterImpl))
    {
        KeptBlocks& kept = t_kept;
        if (!kept.Reaped && kept.Count < kKeptBlocks)
        {
            // Done at the first kept block, so a thread that keeps none never registers the
            // reaper. The plain flag in t_kept spares later drops from touching t_reaper.
            if (!kept.Armed)
            {
                t_reaper.Armed = true;
                kept.Armed = true;
            }
            // The old head is read into the new link before Free is moved to this block.
            kept.Free = new (block) FreeBlock{kept.Free};
            ++kept.Count;
            return;
        }
    }
    ::operator delete(block, size);
}

std::wstring NumberText(double value)
{
    const NumberChars chars(value);
    // Widens char by char, which is enough because to_chars writes only ASCII.
    return std::wstring(chars.Buffer, chars.End);
}

// Text is copied once into an immutable shared string; copies of the held value then share it and
// do not copy the characters.
HeldValue Hold(const ParameterValue& value)
{
    if (const double* number = std::get_if<double>(&value))
        return *number;
    return std::make_shared<const std::wstring>(std::get<std::wstring>(value));
}

// With label W, not added, no owner text, element 12 and the number 3 this gives: parameter W of
// element 12 = 3. An owner text replaces the words "element 12", and a text value stands in
// quotes.
std::wstring ParameterChangeText(std::string_view label, bool added, const std::wstring* owner, ElementId element,
                                 const HeldValue& value)
{
    std::wstring text = L"parameter ";
    text += StringUtil::ToWString(std::string(label));
    text += added ? L" added to " : L" of ";
    if (owner)
        text += *owner;
    else
        text += L"element " + std::to_wstring(element.AsInt64());
    text += L" = ";
    if (const double* number = std::get_if<double>(&value))
        return text += NumberText(*number);
    // Read back as UTF-8 would give it: a code point that is none is U+FFFD.
    text += L'"';
    text += StringUtil::ToWString(Utf8Of(*std::get<std::shared_ptr<const std::wstring>>(value)));
    return text += L'"';
}

bool ParameterImpl::IsNumber() const { return std::holds_alternative<double>(m_value); }

std::wstring ParameterImpl::GetValueAsString() const
{
    if (const double* number = std::get_if<double>(&m_value))
        return NumberText(*number);
    return *std::get<std::shared_ptr<const std::wstring>>(m_value);
}

// Gives the caller a text of its own, the reverse of Hold.
ParameterValue ValueOfHeld(const HeldValue& value)
{
    if (const double* number = std::get_if<double>(&value))
        return *number;
    return *std::get<std::shared_ptr<const std::wstring>>(value);
}

ParameterValue ParameterImpl::Value() const { return ValueOfHeld(m_value); }

double ParameterImpl::GetValueAsDouble() const
{
    // A typed host gives no number for a text value.
    if (const double* number = std::get_if<double>(&m_value))
        return *number;
    return 0.0;
}

// The held kind follows the last setter: a text set over a number makes IsNumber false. The
// definition's storage type is not consulted here.
void ParameterImpl::SetValueAsString(const std::wstring& value)
{
    Set(std::make_shared<const std::wstring>(value));
}

void ParameterImpl::SetValueAsDouble(double value) { Set(value); }

// An entry of a set is written through the set, so that the document can record the change. A
// parameter without an owner, such as a copy, only changes itself and reaches a set through
// SetParameter. Either way the value becomes valid.
void ParameterImpl::Set(HeldValue value)
{
    if (Owner)
        Owner->Write(*this, std::move(value), true);
    else
        Assign(std::move(value), true);
}

// Changes the value without telling the document. Callers that need an undo step must save the old
// value first, as ParameterSet::Write does.
void ParameterImpl::Assign(HeldValue value, bool valid)
{
    m_value = std::move(value);
    m_valid = valid;
}

// The owner is not handed on, so changes to the copy do not reach the set. A text value is shared
// between both, which is fine because it is const.
std::unique_ptr<ParameterImpl> ParameterImpl::Copy() const
{
    return std::make_unique<ParameterImpl>(m_id, m_uid, m_value, m_valid);
}

OwnerPtr<IParameter> ParameterImpl::Clone() const { return Copy(); }

// Gives null for a null pointer and for another implementation of IParameter. The null test must
// come first, since typeid of a dereferenced null pointer throws.
const ParameterImpl* OwnParameter(const IParameter* parameter)
{
    // The class is final: the same as a dynamic_cast, without its search.
    return parameter && typeid(*parameter) == typeid(ParameterImpl) ? static_cast<const ParameterImpl*>(parameter)
                                                                     : nullptr;
}

// One of our own parameters shares its held text. Any other implementation is read through the
// interface, and its text is copied into a new shared string.
HeldValue ValueOf(const IParameter& parameter)
{
    if (const ParameterImpl* own = OwnParameter(&parameter))
        return own->Held();
    if (parameter.IsNumber())
        return parameter.GetValueAsDouble();
    return std::make_shared<const std::wstring>(parameter.GetValueAsString());
}

// An empty owner text is kept as null, which RecordChange passes on as no owner.
ParameterSet::ParameterSet(DocumentImpl* document, ElementId owner, ChangeKind writeKind, std::wstring ownerText)
    : m_document(document), m_owner(owner), m_writeKind(writeKind),
      m_ownerText(ownerText.empty() ? nullptr : std::make_shared<const std::wstring>(std::move(ownerText)))
{
}

// Builds a table from id minus lowest id to position. Ids 10, 12, 11 give lowest 10, a span of 3
// and the table 0, 2, 1. If the ids are empty or spread too wide, m_index stays empty.
SharedIds::SharedIds(std::vector<int> ids) : m_ids(std::move(ids))
{
    if (m_ids.empty())
        return;
    const auto [lowest, highest] = std::minmax_element(m_ids.begin(), m_ids.end());
    m_lowest = *lowest;
    // Subtracted as unsigned, because the distance between a very low and a very high int can
    // overflow int. The limit below lets three ids span up to 4 * 3 + 64 = 76 places.
    const auto span = static_cast<std::size_t>(static_cast<unsigned>(*highest) - static_cast<unsigned>(*lowest)) + 1;
    // A source's codes are mostly registered together, so their ids lie
    // close; a table for ids spread wide would be mostly empty.
    if (span > 4 * m_ids.size() + 64)
        return;
    // -1 marks an id inside the span that is not in the list.
    m_index.assign(span, -1);
    // Runs backwards so that the first position of a repeated id is written last and wins, the
    // same entry a search from the front would find.
    for (std::size_t i = m_ids.size(); i-- > 0;)
        m_index[static_cast<std::size_t>(m_ids[i] - m_lowest)] = static_cast<int32_t>(i);
}

// The value at position i of the source belongs to id i of the list. Only the address of ids is
// kept, so they must outlive the sharing, as those from KeepIds do. The set needs a document,
// since identities are looked up in its library.
void ParameterSet::Share(std::shared_ptr<const sim::ParameterSource> source, const SharedIds& ids)
{
    m_source = std::move(source);
    m_sharedIds = &ids;
}

const UniIdentity& ParameterSet::SharedUid(std::size_t index) const
{
    // Gives the reference something lasting to refer to when the library does not know the id.
    static const UniIdentity none;
    const UniIdentity* uid = m_document->Library().UidOf(m_sharedIds->Ids()[index]);
    return uid ? *uid : none;
}

std::unique_ptr<ParameterImpl> ParameterSet::SharedCopy(std::size_t index) const
{
    const int id = m_sharedIds->Ids()[index];
    const UniIdentity* uid = m_document->Library().UidOf(id);
    return std::make_unique<ParameterImpl>(id, uid ? *uid : UniIdentity(), m_source->ValueAt(index), true);
}

// Turns the shared form into entries in the same order, and does nothing if that is already done.
// It is const because lookups need it too, so a const call may change how the set is stored, but
// not its values.
void ParameterSet::Own() const
{
    if (!m_sharedIds)
        return;
    // A set that reads a source has no entries of its own yet.
    const std::size_t size = m_sharedIds->Ids().size();
    m_entries.reserve(size);
    for (std::size_t i = 0; i < size; ++i)
    {
        m_entries.push_back(SharedCopy(i));
        // A caller may later write through the entry, and that write has to come back to this set.
        m_entries.back()->Owner = const_cast<ParameterSet*>(this);
    }
    // Released only after the loop, as SharedCopy reads both. A null m_sharedIds is what tells the
    // other methods that the entries now count.
    m_source.reset();
    m_sharedIds = nullptr;
}

// The first call on a shared set creates a parameter for each id. Visit reads the same values
// without that cost.
const std::vector<std::unique_ptr<ParameterImpl>>& ParameterSet::Entries() const
{
    Own();
    return m_entries;
}

// Leaves a shared set shared and reports its values as valid. The visitor must not change the set
// or call FindById or Entries on it: those clear m_sharedIds and m_source, which the loop still
// reads.
void ParameterSet::Visit(
    const std::function<void(int id, const UniIdentity& uid, const HeldValue& value, bool valid)>& visit) const
{
    if (m_sharedIds)
    {
        const std::vector<int>& ids = m_sharedIds->Ids();
        for (std::size_t i = 0; i < ids.size(); ++i)
            visit(ids[i], SharedUid(i), m_source->ValueAt(i), true);
        return;
    }
    for (const auto& entry : m_entries)
        visit(entry->GetParameterDefinitionId(), entry->GetParameterDefinitionUid(), entry->Held(), entry->IsValid());
}

// Returns the set's own entry, not a copy, so a shared set is turned into entries first. A
// negative id means no definition, and returns before that work is done.
ParameterImpl* ParameterSet::FindById(int definitionId) const
{
    if (definitionId < 0)
        return nullptr;
    Own();
    for (const auto& entry : m_entries)
        if (entry->GetParameterDefinitionId() == definitionId)
            return entry.get();
    return nullptr;
}

// An invalid identity matches nothing, even if an entry has one too.
ParameterImpl* ParameterSet::FindByUid(const UniIdentity& uid) const
{
    if (!uid.IsValid())
        return nullptr;
    Own();
    for (const auto& entry : m_entries)
        if (entry->GetParameterDefinitionUid() == uid)
            return entry.get();
    return nullptr;
}

// The caller gets a copy and hands it back through SetParameter to change the set. A shared set
// creates just the one parameter asked for and stays shared.
OwnerPtr<IParameter> ParameterSet::GetParameterById(int definitionId) const
{
    if (const SharedIds* shared = m_sharedIds)
    {
        const std::ptrdiff_t index = shared->IndexOf(definitionId);
        return index < 0 ? OwnerPtr<IParameter>() : SharedCopy(static_cast<std::size_t>(index));
    }
    const ParameterImpl* entry = FindById(definitionId);
    return entry ? entry->Clone() : OwnerPtr<IParameter>();
}

OwnerPtr<IParameter> ParameterSet::GetParameterByUid(const UniIdentity& definitionUid) const
{
    // For an invalid identity the call falls through to FindByUid, which returns null before it
    // would create entries.
    if (m_sharedIds && definitionUid.IsValid())
    {
        // Ids and identities of the library match one to one.
        const int id = m_document->Library().GetParameterDefinitionIdByUid(definitionUid);
        if (id >= 0)
            return GetParameterById(id);
        return OwnerPtr<IParameter>();
    }
    const ParameterImpl* entry = FindByUid(definitionUid);
    return entry ? entry->Clone() : OwnerPtr<IParameter>();
}

void ParameterSet::RecordChange(const ParameterImpl& entry, bool added, UndoStep&& undo) const
{
    ParameterChange change;
    change.Added = added;
    change.Owner = m_ownerText ? &m_ownerText : nullptr;
    change.Value = &entry.Held();
    // Named by the library's label when the entry's id is the library's
    // for its identity, else by the identity.
    std::string fallback;
    if (const std::string* label = m_document->Library().LabelUtf8(entry.GetParameterDefinitionId(), entry.Uid()))
        change.Label = *label;
    else
        change.Label = fallback = Utf8Of(entry.Uid().GetName());
    m_document->ChangeParameter(m_writeKind, m_owner, change, std::move(undo));
}

// Without a document, or while it is not recording, the value is simply replaced and no undo step
// is made.
void ParameterSet::Write(ParameterImpl& entry, HeldValue value, bool valid)
{
    if (!m_document || !m_document->Recording())
    {
        entry.Assign(std::move(value), valid);
        return;
    }
    UndoStep undo;
    // A plain pointer: entries are held by unique_ptr, so they stay in place when m_entries grows.
    undo.Target = &entry;
    // Saved before Assign replaces it. The text is shared, so keeping the old value copies no
    // characters.
    undo.Old = entry.Held();
    undo.OldValid = entry.IsValid();
    entry.Assign(std::move(value), valid);
    RecordChange(entry, false, std::move(undo));
}

// Writes the parameter's value into the entry of the same identity, or adds an entry if asked to.
// False means that nothing was changed: the parameter is null, its id does not fit, or it is
// missing and may not be added.
bool ParameterSet::SetParameter(const IParameter* parameter, bool addIfMissing)
{
    if (!parameter)
        return false;
    // Most writes hand back a copy this stand-in made: its identity is read
    // in place.
    const ParameterImpl* own = OwnParameter(parameter);
    UniIdentity otherUid;
    if (!own)
        otherUid = parameter->GetParameterDefinitionUid();
    const UniIdentity& uid = own ? own->Uid() : otherUid;
    const int id = parameter->GetParameterDefinitionId();
    if (ParameterImpl* entry = FindByUid(uid))
    {
        // A parameter whose id does not match comes from another document's
        // library.
        if (entry->GetParameterDefinitionId() != id)
            return false;
        // If the caller passes the entry itself, it already holds the value, and writing would
        // only record a change that changes nothing.
        if (entry != parameter)
            Write(*entry, own ? own->Held() : ValueOf(*parameter), parameter->IsValid());
        return true;
    }
    if (!addIfMissing || !uid.IsValid() || id < 0)
        return false;
    // Also refuses an identity the library does not know: the lookup gives -1, while id is at
    // least 0 here.
    if (m_document && m_document->Library().GetParameterDefinitionIdByUid(uid) != id)
        return false;

    // FindByUid has already turned a shared set into entries, so the new one joins the full list.
    auto added = std::make_unique<ParameterImpl>(id, uid, ValueOf(*parameter), parameter->IsValid());
    added->Owner = this;
    // Undo finds the entry by address, since its position may have shifted by then. Erasing it
    // destroys the parameter, and the step also holds this set's address, so the set must still
    // exist when the step runs.
    ParameterImpl* raw = added.get();
    m_entries.push_back(std::move(added));
    if (m_document && m_document->Recording())
        RecordChange(*raw, true, UndoStep::Of([this, raw]() {
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
                if (it->get() == raw)
                {
                    m_entries.erase(it);
                    break;
                }
        }));
    return true;
}

// Fills a set without recording a change. If the id is already there, the entry takes the value
// and the parameter passed in is destroyed, so go on with the returned pointer, which the set
// owns. The parameter must not be null.
ParameterImpl* ParameterSet::Put(std::unique_ptr<ParameterImpl> parameter)
{
    // Ids and identities of one library match one to one.
    if (ParameterImpl* entry = FindById(parameter->GetParameterDefinitionId()))
    {
        entry->Assign(parameter->Held(), parameter->IsValid());
        return entry;
    }
    parameter->Owner = this;
    m_entries.push_back(std::move(parameter));
    return m_entries.back().get();
}

// Ids are copied as they stand and not looked up in the target's library, so they must mean the
// same there. Going through Put, the copy records no change. Entries turns this set into its
// unshared form.
std::unique_ptr<ParameterSet> ParameterSet::CopyInto(DocumentImpl* document, ElementId owner, ChangeKind writeKind,
                                                     std::wstring ownerText) const
{
    auto copy = std::make_unique<ParameterSet>(document, owner, writeKind, std::move(ownerText));
    for (const auto& entry : Entries())
        copy->Put(entry->Copy());
    return copy;
}

ParameterDefinitionImpl::ParameterDefinitionImpl(UniIdentity uid, std::wstring code, std::wstring name,
                                                 ParameterStorageType storage, UniIdentity unit,
                                                 UniIdentity parameterType)
    : m_uid(std::move(uid)), m_code(std::move(code)), m_name(std::move(name)), m_storage(storage),
      m_unit(std::move(unit)), m_type(std::move(parameterType))
{
}

namespace {

// Lets each library own its definitions, while the process-wide built-in ones stay untouched.
std::unique_ptr<ParameterDefinitionImpl> CopyDefinition(const IParameterDefinition& d)
{
    return std::make_unique<ParameterDefinitionImpl>(d.GetUid(), d.GetStandardCode(), d.GetName(), d.GetStorageType(),
                                                     d.GetUnitUid(), d.GetParameterTypeUid());
}

// Leaked on purpose: handed out as plain pointers for the whole process.
const IParameterDefinition* MakeBuiltIn(const wchar_t* key, const wchar_t* name)
{
    // The standard code is empty, so a library finds a built-in definition by its identity and not
    // by code.
    return new ParameterDefinitionImpl(UniIdentity::Create(std::wstring(L"BuiltInParameter:") + key), L"", name,
                                       ParameterStorageType::Double, GetUnitUid_None(), GetParameterTypeId_Float());
}

const IParameterDefinition* const* BuiltIns()
{
    // Ends with null, which stops the loop in the library's constructor. The order decides the ids
    // there, so a new entry in the middle would shift those after it.
    static const IParameterDefinition* const all[] = {
        GetParamDef_RectSectionWidthBuiltInParameter(),
        GetParamDef_RectSectionHeightBuiltInParameter(),
        GetParamDef_CoreThicknessBuiltInParameter(),
        GetParamDef_FloorCoreThicknessBuiltInParameter(),
        nullptr,
    };
    return all;
}

} // namespace

// Built-in definitions get the first ids without a recorded change, so undo cannot remove them.
// With firstId 100 the four take 100 to 103, and the next definition gets 104. firstId must not be
// negative, as negative ids mean "none" everywhere else.
ParameterLibraryImpl::ParameterLibraryImpl(DocumentImpl& document, int firstId)
    : m_document(document), m_firstId(firstId), m_nextId(firstId)
{
    for (const IParameterDefinition* const* d = BuiltIns(); *d; ++d)
    {
        const int id = m_nextId++;
        m_idByUid[(*d)->GetUid().GetName()] = id;
        m_byId[id] = CopyDefinition(**d);
        KeepLabel(id, (*d)->GetUid(), (*d)->GetStandardCode());
    }
}

// Labels are found by id minus m_firstId, so the label for id 102 with first id 100 is at place 2.
// A definition without a code is labelled with its identity's name.
void ParameterLibraryImpl::KeepLabel(int id, const UniIdentity& uid, const std::wstring& code)
{
    const auto at = static_cast<std::size_t>(id - m_firstId);
    if (at >= m_labels.size())
        m_labels.resize(at + 1);
    m_labels[at] = Labelled{uid, Utf8Of(code.empty() ? uid.GetName() : code)};
}

// The identity is compared as well, because another document's library may use the same number for
// something else. Use the pointer before another definition is added, as that may resize the
// labels.
const std::string* ParameterLibraryImpl::LabelUtf8(int definitionId, const UniIdentity& uid) const
{
    const Labelled* labelled = LabelledAs(definitionId);
    return labelled && labelled->Uid == uid ? &labelled->Label : nullptr;
}

int ParameterLibraryImpl::GetParameterDefinitionIdByCode(const std::wstring& standardCode) const
{
    // Callers often ask with the same string object, so its address picks the slot. Dividing by
    // the object's size puts neighbours in an array into neighbouring slots.
    CodeLookup& last =
        m_codeLookups[(reinterpret_cast<std::uintptr_t>(&standardCode) / sizeof(std::wstring)) % kCodeLookups];
    const std::size_t size = standardCode.size();
    // The address alone proves nothing, as the string may have changed or another may now live
    // there; so the characters are compared too, sizes first to keep memcmp within both.
    if (last.Address == &standardCode && last.Code.size() == size &&
        std::memcmp(last.Code.data(), standardCode.data(), size * sizeof(wchar_t)) == 0)
        return last.Id;
    return LookUpCode(standardCode, last);
}

// Unknown codes are remembered too, as -1, which is why adding or removing a code must call
// ForgetCodeLookups.
int ParameterLibraryImpl::LookUpCode(const std::wstring& standardCode, CodeLookup& last) const
{
    const auto it = m_idByCode.find(standardCode);
    last.Address = &standardCode;
    last.Code = standardCode;
    last.Id = it == m_idByCode.end() ? -1 : it->second;
    return last.Id;
}

void ParameterLibraryImpl::ForgetCodeLookups()
{
    for (CodeLookup& lookup : m_codeLookups)
        lookup.Address = nullptr;
}

int ParameterLibraryImpl::GetParameterDefinitionIdByUid(const UniIdentity& uid) const
{
    const auto it = m_idByUid.find(uid.GetName());
    return it == m_idByUid.end() ? -1 : it->second;
}

UniIdentity ParameterLibraryImpl::GetParameterDefinitionUidById(int definitionId) const
{
    const auto it = m_byId.find(definitionId);
    return it == m_byId.end() ? UniIdentity() : it->second->GetUid();
}

const IParameterDefinition* ParameterLibraryImpl::GetParameterDefinitionByUid(const UniIdentity& uid) const
{
    const int id = GetParameterDefinitionIdByUid(uid);
    const auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second.get();
}

std::wstring ParameterLibraryImpl::CodeOf(const UniIdentity& uid) const
{
    const IParameterDefinition* definition = GetParameterDefinitionByUid(uid);
    return definition ? definition->GetStandardCode() : std::wstring();
}

// Saves the search by identity name when the id is known to fit. Otherwise, as with an id from
// another library, the identity decides.
std::wstring ParameterLibraryImpl::CodeOf(int definitionId, const UniIdentity& uid) const
{
    // The id names the definition when it is this library's for the identity.
    const Labelled* labelled = LabelledAs(definitionId);
    if (labelled && labelled->Uid == uid)
        if (const auto it = m_byId.find(definitionId); it != m_byId.end())
            return it->second->GetStandardCode();
    return CodeOf(uid);
}

// Takes the definition over, or returns false and drops it if it is null, its identity is invalid,
// or its identity or code is taken. An empty code is no clash, so many definitions may have none.
bool ParameterLibraryImpl::AddParameterDefinition(OwnerPtr<IParameterDefinition> definition)
{
    if (!definition)
        return false;
    // Copied out because the definition is moved away below, and the undo step needs both.
    const UniIdentity uid = definition->GetUid();
    const std::wstring code = definition->GetStandardCode();
    if (!uid.IsValid() || m_idByUid.count(uid.GetName()) || (!code.empty() && m_idByCode.count(code)))
        return false;
    const int id = m_nextId++;
    m_idByUid[uid.GetName()] = id;
    if (!code.empty())
    {
        m_idByCode[code] = id;
        ForgetCodeLookups();
    }
    KeepLabel(id, uid, code);
    m_byId[id] = std::move(definition);
    m_document.Change(ChangeKind::ParameterDefinitionAdded, ElementId::InvalidID,
                      L"parameter definition " + (code.empty() ? uid.GetName() : code) + L" added",
                      [this, id, uid, code]() {
                          // Undo clears the maps and the label but leaves m_nextId alone, so a
                          // removed id is not given to another definition.
                          m_byId.erase(id);
                          m_labels[static_cast<std::size_t>(id - m_firstId)] = Labelled{};
                          m_idByUid.erase(uid.GetName());
                          if (!code.empty())
                          {
                              m_idByCode.erase(code);
                              ForgetCodeLookups();
                          }
                      });
    return true;
}

// The text flag only shapes a definition created here; one already known keeps its storage type.
// Gives -1 for an empty code, or if the identity made from the code is already taken by a
// definition without that code.
int ParameterLibraryImpl::EnsureCode(const std::wstring& code, bool text)
{
    const int known = GetParameterDefinitionIdByCode(code);
    if (known >= 0)
        return known;
    OwnerPtr<IParameterDefinition> definition = IParameterDefinition::CreateStandardCodeParameterDefinition(
        code, L"", text ? ParameterStorageType::String : ParameterStorageType::Double, GetUnitUid_None(),
        text ? GetParameterTypeId_Text() : GetParameterTypeId_Float());
    if (!definition || !AddParameterDefinition(std::move(definition)))
        return -1;
    // The first lookup stored -1 for this code. Adding the definition cleared that, so this one
    // finds the new id.
    return GetParameterDefinitionIdByCode(code);
}

// Like EnsureCode, but the new definition has no code and is named after its identity. An invalid
// identity is never added and gives -1.
int ParameterLibraryImpl::EnsureUid(const UniIdentity& uid, bool text)
{
    const int known = GetParameterDefinitionIdByUid(uid);
    if (known >= 0 || !uid.IsValid())
        return known;
    auto definition = std::make_unique<ParameterDefinitionImpl>(
        uid, L"", uid.GetName(), text ? ParameterStorageType::String : ParameterStorageType::Double,
        GetUnitUid_None(), text ? GetParameterTypeId_Text() : GetParameterTypeId_Float());
    if (!AddParameterDefinition(std::move(definition)))
        return -1;
    return GetParameterDefinitionIdByUid(uid);
}

// Lists with the same ids in the same order share one SharedIds. The hash only narrows the search,
// and the lists themselves are compared. Each is held by pointer, so the returned reference stays
// good when the map grows.
const SharedIds& ParameterLibraryImpl::KeepIds(std::vector<int> ids)
{
    std::size_t hash = ids.size();
    for (const int id : ids)
        hash = hash * 1000003u ^ static_cast<std::size_t>(static_cast<unsigned>(id));
    const auto [first, last] = m_sharedIds.equal_range(hash);
    for (auto it = first; it != last; ++it)
        if (it->second->Ids() == ids)
            return *it->second;
    return *m_sharedIds.emplace(hash, std::make_unique<const SharedIds>(std::move(ids)))->second;
}

// The code wins if the spec has both a code and an identity. Looking it up may add a definition,
// which is a change to the document. Returns null if the spec has neither or the definition is
// refused.
std::unique_ptr<ParameterImpl> ResolveParameter(DocumentImpl& document, const sim::ParameterSpec& spec)
{
    const bool text = spec.Text() != nullptr;
    ParameterLibraryImpl& library = document.Library();
    int id = -1;
    if (!spec.Code.empty())
        id = library.EnsureCode(spec.Code, text);
    else if (spec.Uid.IsValid())
        id = library.EnsureUid(spec.Uid, text);
    if (id < 0)
        return nullptr;
    // Text the spec already shares is taken as it is, without another copy.
    HeldValue value = spec.SharedText ? HeldValue(spec.SharedText) : Hold(spec.Value);
    // The identity comes from the library and not from the spec, so id and identity fit together
    // even when the spec gave only a code.
    return std::make_unique<ParameterImpl>(id, library.GetParameterDefinitionUidById(id), std::move(value),
                                           spec.Valid);
}

} // namespace model

bool IParameter::IsValidParameter(const OwnerPtr<IParameter>& parameter)
{
    return parameter && parameter->IsValid();
}

OwnerPtr<IParameterDefinition> IParameterDefinition::CreateStandardCodeParameterDefinition(
    const std::wstring& standardCode, const std::wstring& name, ParameterStorageType storageType,
    const UniIdentity& unitUid, const UniIdentity& parameterTypeUid)
{
    // Without a code there is nothing to make an identity from, so the caller gets null and must
    // check for it.
    if (standardCode.empty())
        return OwnerPtr<IParameterDefinition>();
    // The identity follows from the code, so two definitions of one code are
    // one definition to every library.
    return std::make_unique<model::ParameterDefinitionImpl>(UniIdentity::Create(L"StandardCode:" + standardCode),
                                                            standardCode, name, storageType, unitUid,
                                                            parameterTypeUid);
}

// The library belongs to the document, so the caller must not delete it. The result is null if the
// document is not a live one.
IParameterDefinitionLibrary* IParameterDefinitionLibrary::Get(const IDocument* document)
{
    model::DocumentImpl* live = model::ModelState::Get().Live(document);
    return live ? &live->Library() : nullptr;
}

const IParameterDefinition* GetParamDef_RectSectionWidthBuiltInParameter()
{
    // Made at the first call and the same pointer afterwards. Libraries hold copies, so compare
    // with their definitions by identity, not by address.
    static const IParameterDefinition* const definition = model::MakeBuiltIn(L"RectSectionWidth", L"截面宽度");
    return definition;
}

const IParameterDefinition* GetParamDef_RectSectionHeightBuiltInParameter()
{
    static const IParameterDefinition* const definition = model::MakeBuiltIn(L"RectSectionHeight", L"截面高度");
    return definition;
}

const IParameterDefinition* GetParamDef_CoreThicknessBuiltInParameter()
{
    static const IParameterDefinition* const definition = model::MakeBuiltIn(L"CoreThickness", L"核心层厚度");
    return definition;
}

const IParameterDefinition* GetParamDef_FloorCoreThicknessBuiltInParameter()
{
    static const IParameterDefinition* const definition = model::MakeBuiltIn(L"FloorCoreThickness", L"楼板核心层厚度");
    return definition;
}

// These build the identity anew from fixed text at each call, so they are compared by value.
// Changing a text would give a different identity.
UniIdentity GetParameterTypeId_YesNo() { return UniIdentity::Create(L"ParameterType:YesNo"); }
UniIdentity GetParameterTypeId_Number() { return UniIdentity::Create(L"ParameterType:Number"); }
UniIdentity GetParameterTypeId_Float() { return UniIdentity::Create(L"ParameterType:Float"); }
UniIdentity GetParameterTypeId_Text() { return UniIdentity::Create(L"ParameterType:Text"); }
UniIdentity GetParameterTypeId_ValueList() { return UniIdentity::Create(L"ParameterType:ValueList"); }
UniIdentity GetParameterTypeId_StandardCodeReference()
{
    return UniIdentity::Create(L"ParameterType:StandardCodeReference");
}
UniIdentity GetUnitUid_None() { return UniIdentity::Create(L"Unit:None"); }

} // namespace vorn
