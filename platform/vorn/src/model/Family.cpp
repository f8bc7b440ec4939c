/*
 * Implements families, their types and the instance type elements made from them. A FamilyElement
 * owns its types and finds them by name, while an InstanceTypeElement stores only the family's id
 * and looks up the type that shares its own name. Each alteration of a family's type list takes a
 * new version number, which tells instance types that their remembered lookup is stale. MakeFamily
 * builds a complete family before inserting it, whereas AddFamilyType and CreateInstanceType
 * extend an existing one with undoable changes.
 */
#include <iterator>
#include <set>

#include "ModelImpl.h"
#include "vorn/BuiltInCategories.h"

namespace vorn {

namespace model {

namespace {

sim::ElementSpec FamilySpecOf(const std::wstring& name)
{
    sim::ElementSpec spec;
    spec.Category = BuiltInCategoryUniIdentities::BICU_FAMILY;
    spec.Name = name;
    return spec;
}

sim::ElementSpec InstanceTypeSpecOf(const std::wstring& name)
{
    sim::ElementSpec spec;
    spec.Category = BuiltInCategoryUniIdentities::BICU_INSTANCE_TYPE;
    spec.Name = name;
    return spec;
}

std::wstring Quoted(const std::wstring& text) { return L"'" + text + L"'"; }

// One counter serves all families, so two families never share a version. A remembered lookup
// therefore can't match a new family that happens to occupy the address of an old one. The first
// value is 1.
uint64_t NextTypesVersion()
{
    static uint64_t last = 0;
    return ++last;
}

} // namespace

FamilyTypeImpl::FamilyTypeImpl(std::wstring name, std::unique_ptr<ParameterSet> parameters)
    : m_name(std::move(name)), m_parameters(std::move(parameters))
{
}

IParameter* FamilyTypeImpl::GetParameterById(int definitionId) const { return m_parameters->FindById(definitionId); }

bool FamilyTypeImpl::SetParameter(IDocument*, const IParameter* parameter)
{
    // The type belongs to one document; the argument cannot move it.
    return m_parameters->SetParameter(parameter, false);
}

FamilyElement::FamilyElement(DocumentImpl& document, ElementId id, const std::wstring& name)
    : ElementBase(document, id, ElementKind::Family, FamilySpecOf(name)), m_typesVersion(NextTypesVersion())
{
}

// The pointers are in the order the types were added and remain owned by the family; undoing an
// AddFamilyType destroys the type behind its pointer.
std::vector<IFamilyType*> FamilyElement::GetFamilyTypes() const
{
    std::vector<IFamilyType*> types;
    types.reserve(m_types.size());
    for (const auto& type : m_types)
        types.push_back(type.get());
    return types;
}

FamilyTypeImpl* FamilyElement::FindType(const std::wstring& name) const
{
    const auto it = m_typeByName.find(name);
    return it == m_typeByName.end() ? nullptr : it->second;
}

IFamilyType* FamilyElement::GetFamilyTypeByName(const std::wstring& name) const { return FindType(name); }

// Ties the set to the family's element id, so writes to a type's parameters are reported against
// the family. The label reads like: type 'A' of family 'B'.
std::unique_ptr<ParameterSet> FamilyElement::NewTypeParameters(const std::wstring& typeName)
{
    return std::make_unique<ParameterSet>(&Document(), GetElementId(), ChangeKind::FamilyTypeParameterWritten,
                                          L"type " + Quoted(typeName) + L" of family " + Quoted(Name()));
}

// Reports no change and does not check the name; callers make sure it is new. A duplicate would
// join the list while the name kept leading to the earlier type. The name is entered first because
// the next line gives the pointer away.
void FamilyElement::PutType(std::unique_ptr<FamilyTypeImpl> type)
{
    m_typeByName.emplace(type->GetName(), type.get());
    m_types.push_back(std::move(type));
    m_typesVersion = NextTypesVersion();
}

// Adds a copy and leaves the argument with its owner. Null, a foreign implementation of the
// interface, an empty name and a name this family already has are all refused before anything is
// altered.
bool FamilyElement::AddFamilyType(const IFamilyType* familyType)
{
    const auto* source = dynamic_cast<const FamilyTypeImpl*>(familyType);
    if (!source || source->GetName().empty() || FindType(source->GetName()))
        return false;
    const std::wstring name = source->GetName();
    const ParameterSet& from = source->Parameters();
    std::unique_ptr<ParameterSet> parameters = NewTypeParameters(name);
    // Entries are copied into a set made for this family, because the source's set may belong to
    // another family or to no document.
    for (const auto& entry : from.Entries())
        parameters->Put(entry->Copy());
    auto copy = std::make_unique<FamilyTypeImpl>(name, std::move(parameters));
    FamilyTypeImpl* raw = copy.get();
    PutType(std::move(copy));
    Document().Change(ChangeKind::FamilyTypeAdded, GetElementId(),
                      L"family type " + Quoted(name) + L" added to family " + Quoted(Name()), [this, raw]() {
                          // The name is read from the type itself, so this has to come before the
                          // type is erased below. The new version makes instance types look again
                          // and not use the pointer about to go.
                          m_typeByName.erase(raw->GetName());
                          m_typesVersion = NextTypesVersion();
                          // Newest first, as undo goes.
                          for (auto it = m_types.rbegin(); it != m_types.rend(); ++it)
                              if (it->get() == raw)
                              {
                                  // A reverse iterator's base is one place past the element it
                                  // stands for, so stepping on by one first gives the forward
                                  // iterator to that element. For the last of three types, base()
                                  // alone would be the end.
                                  m_types.erase(std::next(it).base());
                                  break;
                              }
                      });
    return true;
}

// The family remembers ids, not pointers. After an instance type is removed its name may still be
// listed, but the document no longer finds the id and the result is nullptr.
IElement* FamilyElement::GetInstanceTypeByName(const std::wstring& name) const
{
    const auto it = m_instanceTypes.find(name);
    return it == m_instanceTypes.end() ? nullptr : Document().GetElement(it->second);
}

IElement* FamilyElement::CreateInstanceType(const std::wstring& name)
{
    // One instance type per family type; a name that is taken makes none.
    if (!FindType(name) || GetInstanceTypeByName(name))
        return nullptr;
    const std::optional<ElementId> id = Document().TakeId(std::nullopt);
    if (!id)
        return nullptr;
    // Assignment, not emplace: the name may still be listed with the id of a removed element, and
    // that id has to be replaced.
    m_instanceTypes[name] = *id;
    return Document().Insert(std::make_unique<InstanceTypeElement>(Document(), *id, name, GetElementId()),
                             ChangeKind::InstanceTypeCreated,
                             L"instance type " + Quoted(name) + L" of family " + Quoted(Name()) + L" created as element " +
                                 std::to_wstring(id->AsInt64()),
                             [this, name]() { m_instanceTypes.erase(name); });
}

InstanceTypeElement::InstanceTypeElement(DocumentImpl& document, ElementId id, const std::wstring& name,
                                         ElementId family)
    : ElementBase(document, id, ElementKind::InstanceType, InstanceTypeSpecOf(name)), m_family(family)
{
}

// Gives nullptr when the family is gone or has no type of this name. The kind is tested before the
// static_cast, which checks nothing itself.
FamilyTypeImpl* InstanceTypeElement::FamilyType() const
{
    ElementBase* owner = Document().Find(m_family);
    if (!owner || owner->Kind() != ElementKind::Family)
        return nullptr;
    const auto* family = static_cast<FamilyElement*>(owner);
    // The remembered result, nullptr included, is used again only while both the family object and
    // its version are unchanged; this saves a lookup by name on each access.
    if (family != m_foundIn || family->TypesVersion() != m_foundAtVersion)
    {
        m_found = family->FindType(Name());
        m_foundIn = family;
        m_foundAtVersion = family->TypesVersion();
    }
    return m_found;
}

// Replaces the element's own parameter set with that of the family type, so a write made through
// the instance type lands in the family type itself.
IElementParameters* InstanceTypeElement::GetElementParameters() const
{
    FamilyTypeImpl* type = FamilyType();
    return type ? &type->Parameters() : nullptr;
}

void* InstanceTypeElement::QueryObject(const ClassTypeId& classType) const
{
    return Offer(classType, IGenericType::ClassType,
                 static_cast<IGenericType*>(const_cast<InstanceTypeElement*>(this)));
}

// All names are checked before an id is taken, so a refused call leaves the document untouched.
// The name lookup goes through ModelState, so the document has to be registered there already.
FamilyElement* MakeFamily(DocumentImpl& document, const std::wstring& name,
                          std::vector<std::pair<std::wstring, std::vector<std::unique_ptr<ParameterImpl>>>> types,
                          ChangeKind kind)
{
    if (name.empty() || IFamily::GetFamilyByName(&document, name))
        return nullptr;
    std::set<std::wstring> names;
    for (const auto& type : types)
        if (type.first.empty() || !names.insert(type.first).second)
            return nullptr;
    const std::optional<ElementId> id = document.TakeId(std::nullopt);
    if (!id)
        return nullptr;
    auto family = std::make_unique<FamilyElement>(document, *id, name);
    for (auto& type : types)
    {
        std::unique_ptr<ParameterSet> parameters = family->NewTypeParameters(type.first);
        for (auto& parameter : type.second)
            parameters->Put(std::move(parameter));
        // PutType reports nothing, so the whole family appears as the single change made by
        // Insert, and one undo step removes it with its types.
        family->PutType(std::make_unique<FamilyTypeImpl>(type.first, std::move(parameters)));
    }
    const std::wstring what = L"family " + Quoted(name) + L" with " + std::to_wstring(types.size()) +
                              L" types created as element " + std::to_wstring(id->AsInt64());
    return static_cast<FamilyElement*>(document.Insert(std::move(family), kind, what));
}

} // namespace model

// A template is required: null or a foreign implementation gives an empty pointer, as does an
// empty name. The caller owns the result, and AddFamilyType later copies from it.
OwnerPtr<IFamilyType> IFamilyType::Create(const std::wstring& name, const IFamilyType* templateType)
{
    const auto* source = dynamic_cast<const model::FamilyTypeImpl*>(templateType);
    if (name.empty() || !source)
        return OwnerPtr<IFamilyType>();
    // Outside any document until a family adds its copy.
    return std::make_unique<model::FamilyTypeImpl>(
        name, source->Parameters().CopyInto(nullptr, ElementId::InvalidID, model::ChangeKind::FamilyTypeParameterWritten,
                                            L"type '" + name + L"'"));
}

// A document that ModelState does not hold gives nullptr, the same answer as for an unknown name.
IFamily* IFamily::GetFamilyByName(IDocument* document, const std::wstring& name)
{
    model::DocumentImpl* live = model::ModelState::Get().Live(document);
    return live ? live->FamilyNamed(name) : nullptr;
}

} // namespace vorn
