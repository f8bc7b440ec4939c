/*
 * Keeps the model in memory: a DocumentImpl owns its elements in one ordered list, and Index and
 * Unindex keep the lookups by id, by pointer and by family name in step with it. Insert,
 * InsertUtf8 and Remove alter the list first, then report the change along with a closure that
 * reverses it. The Change functions pass both to the open transaction or, with none open, log the
 * change and drop the closure. Nothing is reported while setup or an undo is running.
 */
#include <algorithm>
#include <limits>

#include "../HostState.h"
#include "ModelImpl.h"
#include "vorn/BuiltInCategories.h"
#include "vorn/StringUtil.h"

namespace vorn {

const ClassTypeId IInstance::ClassType{"vorn::IInstance"};
// Both TypeElement and InstanceTypeElement offer this interface, so a successful query for it does
// not tell which of the two classes is behind it.
const ClassTypeId IGenericType::ClassType{"vorn::IGenericType"};
const ClassTypeId IGenericElement::ClassType{"vorn::IGenericElement"};
const ClassTypeId ILinkDocumentElement::ClassType{"vorn::ILinkDocumentElement"};

const UniIdentity BuiltInCategoryUniIdentities::BICU_NEW_LEVEL_TYPE =
    UniIdentity::Create(L"BuiltInCategory:NewLevelType");
const UniIdentity BuiltInCategoryUniIdentities::BICU_BUILDING = UniIdentity::Create(L"BuiltInCategory:Building");
const UniIdentity BuiltInCategoryUniIdentities::BICU_LINK_DOCUMENT_ELEMENT =
    UniIdentity::Create(L"BuiltInCategory:LinkDocumentElement");
const UniIdentity BuiltInCategoryUniIdentities::BICU_STRUCTURE_WALL_HOLE =
    UniIdentity::Create(L"BuiltInCategory:StructureWallHole");
const UniIdentity BuiltInCategoryUniIdentities::BICU_FAMILY = UniIdentity::Create(L"BuiltInCategory:Family");
const UniIdentity BuiltInCategoryUniIdentities::BICU_INSTANCE_TYPE =
    UniIdentity::Create(L"BuiltInCategory:InstanceType");
const UniIdentity BuiltInCategoryUniIdentities::BICU_COLLABORATION_ELEMENT =
    UniIdentity::Create(L"BuiltInCategory:CollaborationElement");

namespace model {

void Emit(const std::string& line) { sim::detail::HostState::Get().Emit(line); }

ModelState& ModelState::Get()
{
    // Never destroyed: elements may hold objects of libraries that are gone
    // by the time static objects are destroyed.
    static ModelState* const state = new ModelState;
    return *state;
}

// Compares addresses only and never reads through the argument, so a pointer to a document that is
// already gone just gives nullptr.
DocumentImpl* ModelState::Live(const IDocument* document) const
{
    if (!document)
        return nullptr;
    for (const auto& d : Documents)
        if (d.get() == document)
            return d.get();
    return nullptr;
}

// Lengths 1 to 256 pass, counted in wchar_t units.
bool IsUsableName(const std::wstring& name)
{
    constexpr std::size_t kMaxNameLength = 256;
    if (name.empty() || name.size() > kMaxNameLength)
        return false;
    for (const wchar_t c : name)
    {
        const auto u = static_cast<uint32_t>(c);
        // Turns away control characters (below 0x20, and 0x7F to 0x9F), surrogate code units and
        // values past the end of Unicode. Where wchar_t is signed, a negative value becomes a huge
        // unsigned one and fails the last test.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF)
            return false;
    }
    return true;
}

// The parameter set gets the document and id so that it can report its own writes. The information
// and status objects refer back to this element, so they live exactly as long as it does.
ElementBase::ElementBase(DocumentImpl& document, ElementId id, ElementKind kind, const sim::ElementSpec& spec)
    : m_document(document), m_id(id), m_kind(kind), m_category(spec.Category), m_name(spec.Name),
      m_typeId(spec.TypeId), m_hasParameters(spec.HasParameterSet), m_hasInformation(spec.HasBasicInformation),
      m_hasStatus(spec.HasStatus), m_visible(spec.Visible), m_external(spec.ExternalObject),
      m_parameters(&document, id, ChangeKind::ParameterWritten, std::wstring()),
      m_information(*this), m_status(*this)
{
}

ElementBase::~ElementBase() = default;

IDocument* ElementBase::GetDocument() const { return &m_document; }

IElementParameters* ElementBase::GetElementParameters() const
{
    if (!m_hasParameters)
        return nullptr;
    m_parameters.Reached();
    return &m_parameters;
}

IElementBasicInformation* ElementBase::GetBasicInformation() const
{
    return m_hasInformation ? &m_information : nullptr;
}

IElementStatus* ElementBase::GetStatus() const { return m_hasStatus ? &m_status : nullptr; }

void* ElementBase::QueryObject(const ClassTypeId&) const { return nullptr; }

// The type is stored as an id and looked up on every call, so a type that has since been removed
// gives nullptr, not a dangling pointer.
IElement* ElementBase::Information::GetType() const
{
    return m_element.m_document.GetElement(m_element.m_typeId);
}

// Records a change even when the value stays the same. The undo closure holds a raw element
// pointer; that works because Remove keeps a deleted element alive for the open transaction and
// puts the same object back.
void ElementBase::Status::SetIsVisible(bool visible)
{
    const bool old = m_element.m_visible;
    m_element.m_visible = visible;
    ElementBase* element = &m_element;
    m_element.m_document.Change(ChangeKind::VisibilityChanged, m_element.m_id,
                                L"element " + std::to_wstring(m_element.m_id.AsInt64()) +
                                    (visible ? L" shown" : L" hidden"),
                                [element, old]() { element->m_visible = old; });
}

void* InstanceElement::QueryObject(const ClassTypeId& classType) const
{
    // The cast to the interface comes before the pointer turns into void*. With several base
    // classes the interface may sit at another address than the element, and a caller can only
    // cast the void* back to the interface type.
    return Offer(classType, IInstance::ClassType, static_cast<IInstance*>(const_cast<InstanceElement*>(this)));
}

void* TypeElement::QueryObject(const ClassTypeId& classType) const
{
    return Offer(classType, IGenericType::ClassType, static_cast<IGenericType*>(const_cast<TypeElement*>(this)));
}

void* GenericElement::QueryObject(const ClassTypeId& classType) const
{
    return Offer(classType, IGenericElement::ClassType,
                 static_cast<IGenericElement*>(const_cast<GenericElement*>(this)));
}

LinkElement::LinkElement(DocumentImpl& document, ElementId id, ElementKind kind, const sim::ElementSpec& spec)
    : ElementBase(document, id, kind, spec), m_linked(spec.LinkedElementIds)
{
}

void* LinkElement::QueryObject(const ClassTypeId& classType) const
{
    return Offer(classType, ILinkDocumentElement::ClassType,
                 static_cast<ILinkDocumentElement*>(const_cast<LinkElement*>(this)));
}

// Serial 0 gets base 100000 and serial 19999 gets 2000000000, which still fits a 32-bit int; the
// remainder keeps larger serials from going beyond that.
DocumentImpl::DocumentImpl(std::wstring name, int serial)
    // Each document numbers its definitions from its own base, so an id used
    // with another document's library finds nothing there.
    : m_name(std::move(name)), m_library(*this, (serial % 20000 + 1) * 100000)
{
}

// Runs before any member is destroyed, so the transaction is told while the elements and lookups
// still exist.
DocumentImpl::~DocumentImpl()
{
    if (OpenTransaction)
        OpenTransaction->Abandon();
}

void ElementIndex::Put(int64_t id, ElementBase* element)
{
    // The table grows while at most half of it would stand empty.
    const uint64_t at = PositionOf(id);
    // From an empty table, position 10 makes 11 slots; position 11 then doubles them to 22, since
    // 11 is below 2 * 11 + 64. Position 100 would be too far for 11 slots (the bound is 86) and
    // goes to the sparse map. Doubling keeps a run of consecutive ids from resizing on each one.
    if (at >= m_dense.size() && at < 2 * m_dense.size() + 64)
        m_dense.resize(std::max<std::size_t>(static_cast<std::size_t>(at) + 1, 2 * m_dense.size()));
    if (at < m_dense.size())
        m_dense[at] = element;
    else
        m_sparse[id] = element;
}

void ElementIndex::Erase(int64_t id)
{
    const uint64_t at = PositionOf(id);
    // An id stored in the sparse map stays there even if the table later grows past its position.
    // An empty slot therefore does not mean the id is unknown, and the sparse map has to be tried
    // too.
    if (at < m_dense.size() && m_dense[at])
        m_dense[at] = nullptr;
    else
        m_sparse.erase(id);
}

IElement* DocumentImpl::GetElement(const ElementId& id) const { return Find(id); }

ElementBase* DocumentImpl::Find(ElementId id) const
{
    // The id -1 is refused on its own, in addition to the validity test; TakeId refuses it in the
    // same way.
    if (!id.IsValid() || id.AsInt64() == -1)
        return nullptr;
    return m_byId.Find(id.AsInt64());
}

ElementBase* DocumentImpl::Holding(const IElement* element) const
{
    // The pointer is compared only: it may be one of an element long gone.
    return m_held.count(element) ? static_cast<ElementBase*>(const_cast<IElement*>(element)) : nullptr;
}

FamilyElement* DocumentImpl::FamilyNamed(const std::wstring& name) const
{
    const auto it = m_families.find(name);
    return it == m_families.end() ? nullptr : it->second;
}

// Must be paired with Unindex whenever an element enters or leaves the list. A family whose name
// is already present does not replace the earlier entry, because emplace leaves it alone.
void DocumentImpl::Index(ElementBase* element)
{
    m_byId.Put(element->GetElementId().AsInt64(), element);
    m_held.insert(element);
    if (element->Kind() == ElementKind::Family)
        m_families.emplace(element->Name(), static_cast<FamilyElement*>(element));
}

void DocumentImpl::Unindex(ElementBase* element)
{
    m_byId.Erase(element->GetElementId().AsInt64());
    m_held.erase(element);
    if (element->Kind() == ElementKind::Family)
    {
        const auto it = m_families.find(element->Name());
        // The entry may belong to another family of the same name, which has to stay findable when
        // this one goes.
        if (it != m_families.end() && it->second == element)
            m_families.erase(it);
    }
}

std::vector<IElement*> DocumentImpl::GetAllElements() const
{
    std::vector<IElement*> all;
    all.reserve(m_elements.size());
    for (const auto& element : m_elements)
        all.push_back(element.get());
    return all;
}

// Gives an id but reserves nothing in the index: a chosen id counts as taken only once its element
// is attached. An automatic id moves the counter on at once, so a creation given up afterwards
// leaves a gap. Nullopt means the chosen id is unusable or the numbers have run out.
std::optional<ElementId> DocumentImpl::TakeId(const std::optional<int64_t>& chosen)
{
    if (chosen)
    {
        const ElementId id = ElementId::Create(*chosen);
        if (!id.IsValid() || *chosen == -1 || m_byId.Find(*chosen))
            return std::nullopt;
        return id;
    }
    // Ids are never handed out twice, not even those of undone elements.
    while (m_byId.Find(m_nextId))
    {
        // Chosen ids do not move the counter, so it steps over them here: with 5 and 6 in use and
        // the counter at 5, the result is 7 and the next try starts at 8. Stopping at the maximum
        // avoids signed overflow.
        if (m_nextId == std::numeric_limits<int64_t>::max())
            return std::nullopt;
        ++m_nextId;
    }
    const ElementId id = ElementId::Create(m_nextId);
    if (m_nextId < std::numeric_limits<int64_t>::max())
        ++m_nextId;
    return id;
}

// Only stores and indexes; reporting the change is left to the caller. The raw pointer stays valid
// when the vector grows, since only the owning pointers move.
ElementBase* DocumentImpl::Attach(std::unique_ptr<ElementBase> element)
{
    ElementBase* raw = element.get();
    Index(raw);
    m_elements.push_back(std::move(element));
    return raw;
}

std::function<void()> DocumentImpl::UndoInsert(ElementId id, std::function<void()> alsoUndo)
{
    // Most creations have nothing else to undo: a closure that small needs
    // no allocation of its own.
    if (!alsoUndo)
        return [this, id]() { Detach(id, nullptr); };
    return [this, id, alsoUndo = std::move(alsoUndo)]() {
        // Runs while the element still exists and can be found, so the extra step may still refer
        // to it. Detach's result is then discarded, which destroys the element.
        alsoUndo();
        Detach(id, nullptr);
    };
}

// The undo step finds the element by id and does not hold its address. It is dropped when no
// transaction is open or changes are not being recorded, and the element then simply stays.
ElementBase* DocumentImpl::Insert(std::unique_ptr<ElementBase> element, ChangeKind kind, const std::wstring& what,
                                  std::function<void()> alsoUndo)
{
    ElementBase* raw = Attach(std::move(element));
    Change(kind, raw->GetElementId(), what, UndoInsert(raw->GetElementId(), std::move(alsoUndo)));
    return raw;
}

ElementBase* DocumentImpl::InsertUtf8(std::unique_ptr<ElementBase> element, ChangeKind kind, std::string_view what)
{
    ElementBase* raw = Attach(std::move(element));
    ChangeUtf8(kind, raw->GetElementId(), what, UndoStep::Of(UndoInsert(raw->GetElementId(), nullptr)));
    return raw;
}

bool DocumentImpl::Remove(ElementId id)
{
    std::size_t index = 0;
    std::unique_ptr<ElementBase> element = Detach(id, &index);
    if (!element)
        return false;
    // Kept alive until the transaction ends, so that a discard brings the
    // very same element back; without a transaction it goes at once.
    auto kept = std::make_shared<std::unique_ptr<ElementBase>>(std::move(element));
    Change(ChangeKind::ElementDeleted, id, L"element " + std::to_wstring(id.AsInt64()) + L" deleted",
           [this, kept, index]() { Reattach(std::move(*kept), index); });
    return true;
}

// Hands ownership to the caller and reports no change. The position is written only when the
// element is found, and it is the one the element had before the later ones moved up.
std::unique_ptr<ElementBase> DocumentImpl::Detach(ElementId id, std::size_t* index)
{
    ElementBase* held = Find(id);
    if (!held)
        return nullptr;
    // Undo goes newest first, so the element is looked for from the end:
    // discarding a transaction of many creations takes linear time.
    for (std::size_t i = m_elements.size(); i-- > 0;)
    {
        if (m_elements[i].get() != held)
            continue;
        if (index)
            *index = i;
        // Ownership moves out before the erase, which would otherwise destroy the element that
        // Unindex still has to read for its id, kind and name.
        std::unique_ptr<ElementBase> element = std::move(m_elements[i]);
        m_elements.erase(m_elements.begin() + static_cast<std::ptrdiff_t>(i));
        Unindex(element.get());
        return element;
    }
    return nullptr;
}

// Puts the element back at its old place so that GetAllElements keeps its order. The position is
// capped at the current size, as the list may have become shorter. An empty pointer does nothing.
void DocumentImpl::Reattach(std::unique_ptr<ElementBase> element, std::size_t index)
{
    if (!element)
        return;
    Index(element.get());
    m_elements.insert(m_elements.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_elements.size())),
                      std::move(element));
}

// Undo closures alter the model too; without the Undoing test those alterations could be recorded
// as fresh changes.
bool DocumentImpl::Recording() const { return ModelState::Get().SetupDepth == 0 && !Undoing; }

// Call after the model has been altered, with a closure that restores the former state. Outside a
// transaction the change is logged and emitted but can't be taken back.
void DocumentImpl::Change(ChangeKind kind, ElementId element, const std::wstring& what, std::function<void()> undo)
{
    if (!Recording())
        return;
    if (OpenTransaction)
    {
        OpenTransaction->Add(kind, element, Utf8Of(what), UndoStep::Of(std::move(undo)));
        return;
    }
    ModelState& state = ModelState::Get();
    state.Untransacted.push_back(sim::ChangeRecord{this, m_name, kind, element, what});
    Emit("change outside a transaction in [" + sim::Utf8(m_name) + "]: " + sim::Utf8(what));
}

void DocumentImpl::ChangeUtf8(ChangeKind kind, ElementId element, std::string_view what, UndoStep&& undo)
{
    if (!Recording())
        return;
    if (OpenTransaction)
    {
        OpenTransaction->Add(kind, element, what, std::move(undo));
        return;
    }
    // Recording is on and no transaction is open at this point, so Change takes its logging
    // branch, which has no use for an undo step.
    Change(kind, element, ChangeText(what), nullptr);
}

void DocumentImpl::ChangeParameter(ChangeKind kind, ElementId element, const ParameterChange& change,
                                   UndoStep&& undo)
{
    if (!Recording())
        return;
    if (OpenTransaction)
    {
        // The transaction gets the parts of the change, not a sentence; the text is put together
        // here only when there is no transaction.
        OpenTransaction->Add(kind, element, change, std::move(undo));
        return;
    }
    Change(kind, element,
           ParameterChangeText(change.Label, change.Added, change.Owner ? change.Owner->get() : nullptr, element,
                               *change.Value),
           nullptr);
}

} // namespace model

} // namespace vorn
