/*
 * Creates, changes and reports on the in-memory documents held by the single ModelState. Document
 * and element pointers from callers are looked up among the live documents first, and an unknown
 * one gives null, false or an empty result. Creating an element or a family resolves its
 * parameters against the document's library before anything is inserted, so a bad parameter leaves
 * no half-made element. AddElement, SetParameter and AddFamily work inside a SetupScope and leave
 * no change records, while CreateElement runs the same steps as AddElement without one. Queries
 * copy what they find into records, which stay readable after the element is gone.
 */
#include <algorithm>
#include <set>

#include "ModelImpl.h"

namespace vorn::sim {

using model::DocumentImpl;
using model::ElementBase;
using model::ModelState;

ParameterSpec ParameterSpec::ByCode(std::wstring code, ParameterValue value, bool valid)
{
    ParameterSpec spec;
    spec.Code = std::move(code);
    spec.Value = std::move(value);
    spec.Valid = valid;
    return spec;
}

// Shares the text instead of copying it. Value keeps its default, and Text looks at SharedText
// first.
ParameterSpec ParameterSpec::ByCode(std::wstring code, std::shared_ptr<const std::wstring> text)
{
    ParameterSpec spec;
    spec.Code = std::move(code);
    spec.SharedText = std::move(text);
    return spec;
}

// Null when the spec holds a number. The pointer is good only while the spec keeps that text.
const std::wstring* ParameterSpec::Text() const
{
    if (SharedText)
        return SharedText.get();
    return std::get_if<std::wstring>(&Value);
}

ParameterSpec ParameterSpec::ByUid(UniIdentity uid, ParameterValue value, bool valid)
{
    ParameterSpec spec;
    spec.Uid = std::move(uid);
    spec.Value = std::move(value);
    spec.Valid = valid;
    return spec;
}

// A text passes its shared pointer on to the spec, so its characters are not copied.
ParameterSpec ParameterSource::SpecAt(std::size_t index) const
{
    Value value = ValueAt(index);
    if (auto* text = std::get_if<std::shared_ptr<const std::wstring>>(&value))
        return ParameterSpec::ByCode(CodeAt(index), std::move(*text));
    return ParameterSpec::ByCode(CodeAt(index), std::get<double>(value));
}

// The source's parameters come first, in the source's order, followed by the spec's own. Repeats
// are not removed here.
std::vector<ParameterSpec> ElementSpec::AllParameters() const
{
    std::vector<ParameterSpec> all;
    if (SharedParameters)
        for (std::size_t i = 0; i < SharedParameters->Size(); ++i)
            all.push_back(SharedParameters->SpecAt(i));
    all.insert(all.end(), Parameters.begin(), Parameters.end());
    return all;
}

// An empty code finds nothing; otherwise it would match the first parameter that has no code. The
// pointer goes into this record and lasts no longer than its Parameters.
const ParameterRecord* ElementRecord::Find(const std::wstring& code) const
{
    for (const ParameterRecord& p : Parameters)
        if (!code.empty() && p.Code == code)
            return &p;
    return nullptr;
}

// An invalid identity finds nothing, as an empty code does above.
const ParameterRecord* ElementRecord::Find(const UniIdentity& uid) const
{
    for (const ParameterRecord& p : Parameters)
        if (uid.IsValid() && p.Uid == uid)
            return &p;
    return nullptr;
}

namespace {

// Asks each live document whether it holds the element, so a pointer to an element since removed
// gives null.
ElementBase* LiveElement(const IElement* element)
{
    if (!element)
        return nullptr;
    for (const auto& document : ModelState::Get().Documents)
        if (ElementBase* held = document->Holding(element))
            return held;
    return nullptr;
}

// All or nothing: one bad spec gives an empty list. An empty list is also the right answer for no
// specs, so callers must look at ok.
std::vector<std::unique_ptr<model::ParameterImpl>> Resolve(DocumentImpl& document,
                                                           const std::vector<ParameterSpec>& specs, bool& ok)
{
    std::vector<std::unique_ptr<model::ParameterImpl>> resolved;
    std::set<UniIdentity> seen;
    ok = true;
    for (const ParameterSpec& spec : specs)
    {
        std::unique_ptr<model::ParameterImpl> parameter = model::ResolveParameter(document, spec);
        // Repeats are found by the resolved identity, so one spec naming a definition by code and
        // another naming the same one by identity count as a repeat.
        if (!parameter || !seen.insert(parameter->GetParameterDefinitionUid()).second)
        {
            ok = false;
            return {};
        }
        resolved.push_back(std::move(parameter));
    }
    return resolved;
}

// The library ids of a source's parameters, registering their codes; false
// when a code is empty.
bool ResolveShared(DocumentImpl& document, const ParameterSource& source, std::vector<int>& ids)
{
    model::ParameterLibraryImpl& library = document.Library();
    const std::size_t size = source.Size();
    ids.reserve(size);
    for (std::size_t i = 0; i < size; ++i)
    {
        const std::wstring& code = source.CodeAt(i);
        // Whether the value is a text matters only when the library has no definition for the code
        // yet and registers one.
        const bool text = std::holds_alternative<std::shared_ptr<const std::wstring>>(source.ValueAt(i));
        const int id = code.empty() ? -1 : library.EnsureCode(code, text);
        if (id < 0)
            return false;
        // Ids are kept in the source's order, because a set that shares the source finds a value
        // by the index of its id. After a failure the list is partly filled and must not be used.
        ids.push_back(id);
    }
    return true;
}

// Whether a parameter is named twice among a source's and the others. Ids
// and identities of one library match one to one.
bool Repeats(const std::vector<int>& shared, const std::vector<std::unique_ptr<model::ParameterImpl>>& others)
{
    const std::size_t size = shared.size() + others.size();
    // One run of indexes over both lists: with three shared ids, index 3 is the first of the
    // others.
    auto idAt = [&](std::size_t i) {
        return i < shared.size() ? shared[i] : others[i - shared.size()]->GetParameterDefinitionId();
    };
    // An element has a few dozen parameters at most, but a source may be anyone's.
    constexpr std::size_t kPairwise = 64;
    // Comparing pairs needs no extra memory and takes at most 2016 comparisons for 64 parameters.
    // Longer lists are copied and sorted instead, which puts equal ids side by side.
    if (size <= kPairwise)
    {
        for (std::size_t i = 0; i < size; ++i)
            for (std::size_t j = i + 1; j < size; ++j)
                if (idAt(i) == idAt(j))
                    return true;
        return false;
    }
    std::vector<int> all(size);
    for (std::size_t i = 0; i < size; ++i)
        all[i] = idAt(i);
    std::sort(all.begin(), all.end());
    return std::adjacent_find(all.begin(), all.end()) != all.end();
}

// Shared by AddElement and CreateElement. Null means the spec was refused and no element was
// inserted, though codes registered in the library on the way are not taken back here.
IElement* MakeElement(IDocument* document, const ElementSpec& spec)
{
    DocumentImpl* live = ModelState::Get().Live(document);
    // These two kinds need more than an ElementSpec: families are made by MakeFamily, and instance
    // types through their family's CreateInstanceType.
    if (!live || spec.Kind == ElementKind::Family || spec.Kind == ElementKind::InstanceType)
        return nullptr;
    // A chosen id has to be usable and free; a taken one is refused, not replaced by another.
    if (spec.Id && (*spec.Id == -1 || !ElementId::Create(*spec.Id).IsValid() || live->Find(ElementId::Create(*spec.Id))))
        return nullptr;
    std::vector<int> sharedIds;
    if (spec.SharedParameters && !ResolveShared(*live, *spec.SharedParameters, sharedIds))
        return nullptr;
    bool ok = false;
    std::vector<std::unique_ptr<model::ParameterImpl>> parameters = Resolve(*live, spec.Parameters, ok);
    // Resolve has found repeats among the spec's own parameters; this also finds one that the
    // source names as well.
    if (!ok || Repeats(sharedIds, parameters))
        return nullptr;
    // Taken only after the parameters have passed, so a spec refused for them uses up no id.
    const std::optional<ElementId> id = live->TakeId(spec.Id);
    if (!id)
        return nullptr;

    std::unique_ptr<ElementBase> element;
    switch (spec.Kind)
    {
    case ElementKind::Instance:
        element = std::make_unique<model::InstanceElement>(*live, *id, spec.Kind, spec);
        break;
    case ElementKind::Type:
        element = std::make_unique<model::TypeElement>(*live, *id, spec.Kind, spec);
        break;
    case ElementKind::Generic:
        element = std::make_unique<model::GenericElement>(*live, *id, spec.Kind, spec);
        break;
    case ElementKind::LinkDocument:
        element = std::make_unique<model::LinkElement>(*live, *id, spec.Kind, spec);
        break;
    default:
        // Any kind not listed above becomes a plain element.
        element = std::make_unique<ElementBase>(*live, *id, ElementKind::Plain, spec);
        break;
    }
    // Has to come before the Put calls, since Share needs an empty set. The ids are moved into the
    // library here, so the check for repeats cannot be put off until later.
    if (spec.SharedParameters)
        element->OwnParameters().Share(spec.SharedParameters, live->Library().KeepIds(std::move(sharedIds)));
    for (auto& parameter : parameters)
        element->OwnParameters().Put(std::move(parameter));
    // Setup records nothing: no text to make then.
    std::string what;
    if (live->Recording())
        what = "element " + std::to_string(id->AsInt64()) + " created";
    return live->InsertUtf8(std::move(element), ChangeKind::ElementCreated, what);
}

ElementRecord RecordOf(const ElementBase& element)
{
    ElementRecord record;
    record.Id = element.GetElementId();
    record.Kind = element.Kind();
    record.Category = element.GetCategory();
    record.Name = element.Name();
    record.TypeId = element.TypeId();
    record.Visible = element.Visible();
    // The cast relies on every element handing out a ParameterSet. For an instance type it is the
    // set of its family type, not the element's own. Null means that the element shows no
    // parameters, which the record keeps apart from an empty set.
    const auto* parameters = static_cast<const model::ParameterSet*>(element.GetElementParameters());
    record.HasParameterSet = parameters != nullptr;
    if (!parameters)
        return record;
    record.Parameters.reserve(parameters->Size());
    const model::ParameterLibraryImpl& library = element.Document().Library();
    // Visit reads shared parameters where they are; going through the entries would make the set
    // copy them first.
    parameters->Visit([&](int id, const UniIdentity& uid, const model::HeldValue& value, bool valid) {
        record.Parameters.push_back(
            ParameterRecord{id, uid, library.CodeOf(id, uid), model::ValueOfHeld(value), valid});
    });
    return record;
}

} // namespace

void Model::Reset()
{
    ModelState& state = ModelState::Get();
    // A document's destruction abandons its open transaction.
    std::vector<std::unique_ptr<DocumentImpl>> documents = std::move(state.Documents);
    // The documents are out of the state before they are destroyed, so a lookup made meanwhile
    // finds none of them.
    state.Documents.clear();
    state.Current = nullptr;
    // Destroyed before the records are cleared, so that anything recorded on the way goes too.
    documents.clear();
    state.Transactions.clear();
    state.Untransacted.clear();
    state.Loads.clear();
    state.RefuseTransactions = false;
    // NextSerial is left alone: if two documents took serials 1 and 2, the first one created after
    // a reset gets 3.
    state.NextLoadError.reset();
}

// The state owns the document. The pointer stays good when others are added, until DestroyDocument
// or Reset.
IDocument* Model::CreateDocument(const std::wstring& name)
{
    ModelState& state = ModelState::Get();
    state.Documents.push_back(std::make_unique<DocumentImpl>(name, state.NextSerial++));
    return state.Documents.back().get();
}

// The pointer is only compared, so passing one that is already destroyed gives false.
bool Model::DestroyDocument(IDocument* document)
{
    ModelState& state = ModelState::Get();
    for (auto it = state.Documents.begin(); it != state.Documents.end(); ++it)
    {
        if (it->get() != document)
            continue;
        if (state.Current == document)
            state.Current = nullptr;
        // Held here so that the document leaves the list first and is destroyed on return.
        std::unique_ptr<DocumentImpl> gone = std::move(*it);
        state.Documents.erase(it);
        return true;
    }
    return false;
}

std::vector<IDocument*> Model::Documents()
{
    std::vector<IDocument*> all;
    for (const auto& document : ModelState::Get().Documents)
        all.push_back(document.get());
    return all;
}

bool Model::IsDocument(const IDocument* document) { return ModelState::Get().Live(document) != nullptr; }

void Model::SetCurrentDocument(IDocument* document)
{
    ModelState& state = ModelState::Get();
    // A pointer to no live document leaves none current, rather than keeping the earlier one.
    state.Current = state.Live(document);
}

IDocument* Model::CurrentDocument() { return ModelState::Get().Current; }

// Setup: the element appears without a change record or an undo step.
IElement* Model::AddElement(IDocument* document, const ElementSpec& spec)
{
    model::SetupScope setup;
    return MakeElement(document, spec);
}

bool Model::SetParameter(IElement* element, const ParameterSpec& parameter)
{
    model::SetupScope setup;
    ElementBase* live = LiveElement(element);
    // An instance type shows its family type's parameters, so a value put into its own set would
    // not be seen.
    if (!live || live->Kind() == ElementKind::InstanceType)
        return false;
    std::unique_ptr<model::ParameterImpl> resolved = model::ResolveParameter(live->Document(), parameter);
    if (!resolved)
        return false;
    // Replaces the value when the set already has that definition, and adds it otherwise.
    live->OwnParameters().Put(std::move(resolved));
    return true;
}

// The parameters of all types are resolved before the family is made, so one bad type means no
// family. Null also stands for a name that MakeFamily refuses.
IFamily* Model::AddFamily(IDocument* document, const FamilySpec& spec)
{
    model::SetupScope setup;
    DocumentImpl* live = ModelState::Get().Live(document);
    if (!live)
        return nullptr;
    std::vector<std::pair<std::wstring, std::vector<std::unique_ptr<model::ParameterImpl>>>> types;
    for (const FamilyTypeSpec& type : spec.Types)
    {
        bool ok = false;
        auto parameters = Resolve(*live, type.Parameters, ok);
        if (!ok)
            return nullptr;
        types.emplace_back(type.Name, std::move(parameters));
    }
    return model::MakeFamily(*live, spec.Name, std::move(types), ChangeKind::ElementCreated);
}

// Without a SetupScope of its own, so the creation counts as a change, unlike in AddElement.
IElement* Model::CreateElement(IDocument* document, const ElementSpec& spec) { return MakeElement(document, spec); }

bool Model::DeleteElement(IDocument* document, ElementId id)
{
    DocumentImpl* live = ModelState::Get().Live(document);
    return live && live->Remove(id);
}

// For an unknown document nothing is recorded, and the undo step is dropped without being run.
void Model::RecordChange(IDocument* document, ChangeKind kind, ElementId element, const std::wstring& what,
                         std::function<void()> undo)
{
    if (DocumentImpl* live = ModelState::Get().Live(document))
        live->Change(kind, element, what, std::move(undo));
}

// An unknown document and one without elements both give an empty list.
std::vector<ElementRecord> Model::Elements(const IDocument* document)
{
    std::vector<ElementRecord> records;
    if (const DocumentImpl* live = ModelState::Get().Live(document))
        for (const auto& element : live->Elements())
            records.push_back(RecordOf(*element));
    return records;
}

// No value when either the document or the id is unknown.
std::optional<ElementRecord> Model::Element(const IDocument* document, ElementId id)
{
    const DocumentImpl* live = ModelState::Get().Live(document);
    const ElementBase* element = live ? live->Find(id) : nullptr;
    if (!element)
        return std::nullopt;
    return RecordOf(*element);
}

// The caller shares ownership, so the object may outlive its element.
std::shared_ptr<void> Model::ExternalObjectOf(const IElement* element)
{
    const ElementBase* live = LiveElement(element);
    return live ? live->External() : std::shared_ptr<void>();
}

bool Model::HasOpenTransaction(const IDocument* document)
{
    const DocumentImpl* live = ModelState::Get().Live(document);
    return live && live->OpenTransaction;
}

// Whole makes the change texts at this point, so each call pays for them again.
std::vector<TransactionRecord> Model::Transactions()
{
    std::vector<TransactionRecord> records;
    for (const auto& record : ModelState::Get().Transactions)
        records.push_back(record->Whole());
    return records;
}

std::vector<ChangeRecord> Model::UntransactedChanges() { return ModelState::Get().Untransacted; }

std::vector<FamilyLoadRecord> Model::FamilyLoads() { return ModelState::Get().Loads; }

// Clears what was recorded and leaves the documents, the refusal flag and a waiting load error as
// they are. A transaction still open shares ownership of its record and can go on writing to it,
// but the record is no longer listed.
void Model::ClearRecords()
{
    ModelState& state = ModelState::Get();
    state.Transactions.clear();
    state.Untransacted.clear();
    state.Loads.clear();
}

// Stays in force until it is set again or Reset clears it.
void Model::SetTransactionsRefused(bool refused) { ModelState::Get().RefuseTransactions = refused; }

// Holds one error only: a second call before the next load replaces the first.
void Model::FailNextFamilyLoad(const std::wstring& error) { ModelState::Get().NextLoadError = error; }

} // namespace vorn::sim
