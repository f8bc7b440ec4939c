#pragma once

// The in-memory documents behind vorn::IDocument and vorn::sim::Model.
//
// Every change to a document goes through DocumentImpl::Change, which hands
// the change's undo step to the open transaction, records it as a change
// made outside a transaction, or (during setup and undo) drops it.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vorn/Element.h"
#include "vorn/Family.h"
#include "vorn/Parameter.h"
#include "vorn/Transaction.h"
#include "vorn/sim/Model.h"

namespace vorn::model {

using sim::ChangeKind;
using sim::ElementKind;
using sim::ParameterValue;

class DocumentImpl;
class ParameterSet;
class TransactionImpl;

// Text that reads back as exactly the same number: whole numbers in digits.
std::wstring NumberText(double value);

// A value as a parameter holds it: a text is shared by the copies a
// parameter hands out and by the ParameterSpec it came from.
using HeldValue = std::variant<double, std::shared_ptr<const std::wstring>>;
HeldValue Hold(const ParameterValue& value);
ParameterValue ValueOfHeld(const HeldValue& value);

// Change texts are kept in UTF-8 and made straight into their buffer, a few
// per element: these append without a wide copy in between.
void AppendUtf8(std::string& out, std::wstring_view text);
std::string Utf8Of(std::wstring_view text);

// A write to a parameter or its addition to a set, in parts: a transaction
// keeps these and makes the text only when its record is read.
struct ParameterChange
{
    std::string_view Label; // the definition's, in UTF-8
    bool Added = false;     // added to the set rather than written
    // The set's owner in words; null for an element, named by its id.
    const std::shared_ptr<const std::wstring>* Owner = nullptr;
    const HeldValue* Value = nullptr;
};

// "parameter <label> of|added to <owner> = <value>"
std::wstring ParameterChangeText(std::string_view label, bool added, const std::wstring* owner, ElementId element,
                                 const HeldValue& value);

class ParameterImpl final : public IParameter
{
public:
    // Every read makes one: inline.
    ParameterImpl(int definitionId, UniIdentity uid, HeldValue value, bool valid)
        : m_id(definitionId), m_valid(valid), m_uid(uid), m_value(std::move(value))
    {
    }

    // Every read hands out a new one, which the reader drops at once: their
    // blocks are kept for the next ones instead of going through the heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

    int GetParameterDefinitionId() const override { return m_id; }
    UniIdentity GetParameterDefinitionUid() const override { return m_uid; }
    bool IsNumber() const override;
    std::wstring GetValueAsString() const override;
    double GetValueAsDouble() const override;
    void SetValueAsString(const std::wstring& value) override;
    void SetValueAsDouble(double value) override;
    bool IsValid() const override { return m_valid; }
    OwnerPtr<IParameter> Clone() const override;

    ParameterValue Value() const;
    const HeldValue& Held() const { return m_value; }
    const UniIdentity& Uid() const { return m_uid; }
    // Raw assignment: no record, no undo.
    void Assign(HeldValue value, bool valid);
    std::unique_ptr<ParameterImpl> Copy() const;

    // The set that holds this parameter, so that writes through a borrowed
    // pointer are document changes too; null for a handed-out copy.
    ParameterSet* Owner = nullptr;

private:
    void Set(HeldValue value);

    // Packed: a dataset document holds one per element and code.
    int m_id;
    bool m_valid;
    UniIdentity m_uid;
    HeldValue m_value;
};

// How a change is undone: a parameter write, most of an import's changes,
// keeps what it overwrote; any other change a closure.
struct UndoStep
{
    ParameterImpl* Target = nullptr;
    HeldValue Old;
    bool OldValid = true;
    std::function<void()> Closure;

    static UndoStep Of(std::function<void()> closure);
};

// The stand-in's own parameter behind the pointer, or null for another
// implementation's.
const ParameterImpl* OwnParameter(const IParameter* parameter);
HeldValue ValueOf(const IParameter& parameter);

// The library ids of a source's parameters, by the source's index, and the
// index of each id. The elements of one dataset have a handful of these
// between them: their document's library keeps each once.
class SharedIds
{
public:
    explicit SharedIds(std::vector<int> ids);

    const std::vector<int>& Ids() const { return m_ids; }
    // The index of that id; negative when the source has none.
    std::ptrdiff_t IndexOf(int id) const
    {
        if (!m_index.empty())
        {
            // A negative id or one below the lowest wraps to past the end.
            const std::size_t at = static_cast<unsigned>(id) - static_cast<unsigned>(m_lowest);
            return at < m_index.size() ? m_index[at] : -1;
        }
        for (std::size_t i = 0; i < m_ids.size(); ++i)
            if (m_ids[i] == id)
                return static_cast<std::ptrdiff_t>(i);
        return -1;
    }

private:
    std::vector<int> m_ids;
    int m_lowest = 0;
    // By id less the lowest, -1 for none; empty when the ids are too far
    // apart for a table, and then scanned.
    std::vector<int32_t> m_index;
};

class ParameterSet final : public IElementParameters
{
public:
    // A set with a null document lies outside any document (a family type not
    // yet added to a family): its writes are no document changes. An empty
    // owner text names the owner as the element of its id.
    ParameterSet(DocumentImpl* document, ElementId owner, ChangeKind writeKind, std::wstring ownerText);

    OwnerPtr<IParameter> GetParameterById(int definitionId) const override;
    OwnerPtr<IParameter> GetParameterByUid(const UniIdentity& definitionUid) const override;
    bool SetParameter(const IParameter* parameter, bool addIfMissing) override;

    // The set's own entry, for reading or writing through: a set that reads
    // a source makes its entries its own first.
    ParameterImpl* FindById(int definitionId) const;
    ParameterImpl* FindByUid(const UniIdentity& uid) const;
    void Write(ParameterImpl& entry, HeldValue value, bool valid);
    // Setup: adds, or replaces the value of the parameter of that identity.
    ParameterImpl* Put(std::unique_ptr<ParameterImpl> parameter);
    const std::vector<std::unique_ptr<ParameterImpl>>& Entries() const;
    std::unique_ptr<ParameterSet> CopyInto(DocumentImpl* document, ElementId owner, ChangeKind writeKind,
                                           std::wstring ownerText) const;
    DocumentImpl* Document() const { return m_document; }

    // Setup, on an empty set of a document: its parameters are the source's,
    // of these library ids, read there until something writes to the set.
    void Share(std::shared_ptr<const sim::ParameterSource> source, const SharedIds& ids);
    std::size_t Size() const { return m_sharedIds ? m_sharedIds->Ids().size() : m_entries.size(); }
    // The set is handed to a reader.
    void Reached() const
    {
        if (m_source)
            m_source->Reached();
    }
    // Each parameter in order, without making the source's its own.
    void Visit(
        const std::function<void(int id, const UniIdentity& uid, const HeldValue& value, bool valid)>& visit) const;

private:
    // The write or addition of that entry, recorded.
    void RecordChange(const ParameterImpl& entry, bool added, UndoStep&& undo) const;
    // Copies the source's parameters into entries of the set's own, once.
    void Own() const;
    const UniIdentity& SharedUid(std::size_t index) const;
    std::unique_ptr<ParameterImpl> SharedCopy(std::size_t index) const;

    DocumentImpl* m_document;
    ElementId m_owner;
    ChangeKind m_writeKind;
    // Null for an element's own set, which every element has; shared with
    // the records of its writes.
    std::shared_ptr<const std::wstring> m_ownerText;
    // Made their own lazily, so reads do not change what a set holds, only
    // how: mutable.
    mutable std::vector<std::unique_ptr<ParameterImpl>> m_entries;
    // Set while the set reads a source: its ids are kept by the document's
    // library, which outlives every set of the document.
    mutable std::shared_ptr<const sim::ParameterSource> m_source;
    mutable const SharedIds* m_sharedIds = nullptr;
};

class ParameterDefinitionImpl final : public IParameterDefinition
{
public:
    ParameterDefinitionImpl(UniIdentity uid, std::wstring code, std::wstring name, ParameterStorageType storage,
                            UniIdentity unit, UniIdentity parameterType);

    UniIdentity GetUid() const override { return m_uid; }
    std::wstring GetStandardCode() const override { return m_code; }
    std::wstring GetName() const override { return m_name; }
    ParameterStorageType GetStorageType() const override { return m_storage; }
    UniIdentity GetUnitUid() const override { return m_unit; }
    UniIdentity GetParameterTypeUid() const override { return m_type; }

private:
    UniIdentity m_uid;
    std::wstring m_code;
    std::wstring m_name;
    ParameterStorageType m_storage;
    UniIdentity m_unit;
    UniIdentity m_type;
};

class ParameterLibraryImpl final : public IParameterDefinitionLibrary
{
public:
    ParameterLibraryImpl(DocumentImpl& document, int firstId);

    int GetParameterDefinitionIdByCode(const std::wstring& standardCode) const override;
    int GetParameterDefinitionIdByUid(const UniIdentity& uid) const override;
    UniIdentity GetParameterDefinitionUidById(int definitionId) const override;
    const IParameterDefinition* GetParameterDefinitionByUid(const UniIdentity& uid) const override;
    bool AddParameterDefinition(OwnerPtr<IParameterDefinition> definition) override;

    // The id of the code or identity, registering a definition when the
    // library has none; negative when it cannot.
    int EnsureCode(const std::wstring& code, bool text);
    int EnsureUid(const UniIdentity& uid, bool text);
    // The kept ids equal to these, kept now when there are none yet.
    const SharedIds& KeepIds(std::vector<int> ids);
    std::wstring CodeOf(const UniIdentity& uid) const;
    // The same for a parameter of that id, found by it when it can be.
    std::wstring CodeOf(int definitionId, const UniIdentity& uid) const;
    // How change texts name the definition of that id and identity, in
    // UTF-8: its code, or without one its identity; null when the id is not
    // this library's for the identity.
    const std::string* LabelUtf8(int definitionId, const UniIdentity& uid) const;
    // The identity of that id; null when the library has none. Once per
    // parameter read from a source: inline.
    const UniIdentity* UidOf(int definitionId) const
    {
        const Labelled* labelled = LabelledAs(definitionId);
        return labelled ? &labelled->Uid : nullptr;
    }

private:
    struct Labelled
    {
        UniIdentity Uid;
        std::string Label;
    };
    void KeepLabel(int id, const UniIdentity& uid, const std::wstring& code);
    // The code lookups change with the codes: forgets every remembered one.
    void ForgetCodeLookups();
    const Labelled* LabelledAs(int definitionId) const
    {
        if (definitionId < m_firstId)
            return nullptr;
        const auto at = static_cast<std::size_t>(definitionId - m_firstId);
        return at < m_labels.size() && m_labels[at].Uid.IsValid() ? &m_labels[at] : nullptr;
    }

    DocumentImpl& m_document;
    const int m_firstId;
    int m_nextId;
    // Each parameter read from a source and each write names its definition:
    // by id less the first, none with an empty identity.
    std::vector<Labelled> m_labels;
    // Looked up several times per element an import reads or writes.
    std::unordered_map<int, std::unique_ptr<IParameterDefinition>> m_byId;
    std::unordered_map<std::wstring, int> m_idByUid; // by the identity's text
    std::unordered_map<std::wstring, int> m_idByCode;
    // A reader asks for the same few codes a score of times per element,
    // mostly from the same texts: the last answer per text address, checked
    // against a copy of the code asked for, so another text at that address
    // is looked up again. Forgotten whenever m_idByCode changes.
    struct CodeLookup
    {
        const std::wstring* Address = nullptr;
        std::wstring Code;
        int Id = -1;
    };
    static constexpr std::size_t kCodeLookups = 64;
    mutable std::array<CodeLookup, kCodeLookups> m_codeLookups;
    // The lookup itself, remembered in `last`: apart, so that the answer
    // remembered costs no more than its check.
    __attribute__((noinline)) int LookUpCode(const std::wstring& standardCode, CodeLookup& last) const;
    // By a hash of the ids; kept until the document goes, as the sets
    // that read them (undone ones included) may be reattached.
    std::unordered_multimap<std::size_t, std::unique_ptr<const SharedIds>> m_sharedIds;
};

class ElementBase : public IElement
{
public:
    ElementBase(DocumentImpl& document, ElementId id, ElementKind kind, const sim::ElementSpec& spec);
    ~ElementBase() override;

    ElementId GetElementId() const override { return m_id; }
    IDocument* GetDocument() const override;
    UniIdentity GetCategory() const override { return m_category; }
    IElementParameters* GetElementParameters() const override;
    IElementBasicInformation* GetBasicInformation() const override;
    IElementStatus* GetStatus() const override;
    void* QueryObject(const ClassTypeId& classType) const override;

    ElementKind Kind() const { return m_kind; }
    const std::wstring& Name() const { return m_name; }
    ElementId TypeId() const { return m_typeId; }
    bool Visible() const { return m_visible; }
    bool HasOwnParameters() const { return m_hasParameters; }
    ParameterSet& OwnParameters() const { return m_parameters; }
    const std::shared_ptr<void>& External() const { return m_external; }
    DocumentImpl& Document() const { return m_document; }

protected:
    void* Offer(const ClassTypeId& asked, const ClassTypeId& offered, void* object) const
    {
        return asked == offered ? object : nullptr;
    }

private:
    class Information final : public IElementBasicInformation
    {
    public:
        explicit Information(ElementBase& element) : m_element(element) {}
        IElement* GetType() const override;
        std::wstring GetName() const override { return m_element.m_name; }

    private:
        ElementBase& m_element;
    };

    class Status final : public IElementStatus
    {
    public:
        explicit Status(ElementBase& element) : m_element(element) {}
        bool IsVisible() const override { return m_element.m_visible; }
        void SetIsVisible(bool visible) override;

    private:
        ElementBase& m_element;
    };

    DocumentImpl& m_document;
    ElementId m_id;
    ElementKind m_kind;
    UniIdentity m_category;
    std::wstring m_name;
    ElementId m_typeId;
    bool m_hasParameters;
    bool m_hasInformation;
    bool m_hasStatus;
    bool m_visible;
    std::shared_ptr<void> m_external;
    // Every element has one: held in place, not in an allocation of its own.
    mutable ParameterSet m_parameters;
    mutable Information m_information;
    mutable Status m_status;
};

class InstanceElement final : public ElementBase, public IInstance
{
public:
    using ElementBase::ElementBase;
    IElement* GetOwnerElement() const override { return const_cast<InstanceElement*>(this); }
    void* QueryObject(const ClassTypeId& classType) const override;
};

class TypeElement final : public ElementBase, public IGenericType
{
public:
    using ElementBase::ElementBase;
    IElement* GetOwnerElement() const override { return const_cast<TypeElement*>(this); }
    void* QueryObject(const ClassTypeId& classType) const override;
};

class GenericElement final : public ElementBase, public IGenericElement
{
public:
    using ElementBase::ElementBase;
    IElement* GetOwnerElement() const override { return const_cast<GenericElement*>(this); }
    void* GetExternalObject() const override { return External().get(); }
    void* QueryObject(const ClassTypeId& classType) const override;
};

class LinkElement final : public ElementBase, public ILinkDocumentElement
{
public:
    LinkElement(DocumentImpl& document, ElementId id, ElementKind kind, const sim::ElementSpec& spec);
    IElementStatus* GetStatus() const override { return ElementBase::GetStatus(); }
    std::vector<ElementId> GetLinkedElementIds() const override { return m_linked; }
    void* QueryObject(const ClassTypeId& classType) const override;

private:
    std::vector<ElementId> m_linked;
};

class FamilyTypeImpl final : public IFamilyType
{
public:
    FamilyTypeImpl(std::wstring name, std::unique_ptr<ParameterSet> parameters);

    std::wstring GetName() const override { return m_name; }
    IParameter* GetParameterById(int definitionId) const override;
    bool SetParameter(IDocument* document, const IParameter* parameter) override;

    ParameterSet& Parameters() const { return *m_parameters; }

private:
    std::wstring m_name;
    std::unique_ptr<ParameterSet> m_parameters;
};

class FamilyElement final : public ElementBase, public IFamily
{
public:
    FamilyElement(DocumentImpl& document, ElementId id, const std::wstring& name);

    ElementId GetElementId() const override { return ElementBase::GetElementId(); }
    std::wstring GetName() const override { return Name(); }
    std::vector<IFamilyType*> GetFamilyTypes() const override;
    IFamilyType* GetFamilyTypeByName(const std::wstring& name) const override;
    bool AddFamilyType(const IFamilyType* familyType) override;
    IElement* GetInstanceTypeByName(const std::wstring& name) const override;
    IElement* CreateInstanceType(const std::wstring& name) override;

    FamilyTypeImpl* FindType(const std::wstring& name) const;
    // Changes whenever the family's types do; no two families, nor two
    // states of one, share a version.
    uint64_t TypesVersion() const { return m_typesVersion; }
    // A parameter set for a type of this family.
    std::unique_ptr<ParameterSet> NewTypeParameters(const std::wstring& typeName);
    // Setup and loading: no record.
    void PutType(std::unique_ptr<FamilyTypeImpl> type);

private:
    std::vector<std::unique_ptr<FamilyTypeImpl>> m_types;
    // Type names are unique within a family.
    std::unordered_map<std::wstring, FamilyTypeImpl*> m_typeByName;
    std::map<std::wstring, ElementId> m_instanceTypes;
    uint64_t m_typesVersion;
};

// The type element of a family type: its parameter set is the family type's.
class InstanceTypeElement final : public ElementBase, public IGenericType
{
public:
    InstanceTypeElement(DocumentImpl& document, ElementId id, const std::wstring& name, ElementId family);

    IElement* GetOwnerElement() const override { return const_cast<InstanceTypeElement*>(this); }
    IElementParameters* GetElementParameters() const override;
    void* QueryObject(const ClassTypeId& classType) const override;

    // The family type it stands for, looked up each time, so a family type or
    // family that is gone gives none.
    FamilyTypeImpl* FamilyType() const;

private:
    ElementId m_family;
    // The last answer, kept while its family and the family's types are the
    // same: a write to a type after each element's creation asks twice.
    mutable const FamilyElement* m_foundIn = nullptr;
    mutable uint64_t m_foundAtVersion = 0;
    mutable FamilyTypeImpl* m_found = nullptr;
};

// A document's elements by id. Ids are handed out one after another, so
// most are found by their position; a chosen id far beyond the others is
// kept on its own.
class ElementIndex
{
public:
    ElementBase* Find(int64_t id) const
    {
        const uint64_t at = PositionOf(id);
        if (at < m_dense.size() && m_dense[at])
            return m_dense[at];
        if (m_sparse.empty())
            return nullptr;
        const auto it = m_sparse.find(id);
        return it == m_sparse.end() ? nullptr : it->second;
    }
    // The id must be free.
    void Put(int64_t id, ElementBase* element);
    void Erase(int64_t id);

private:
    // Id 1 at 0; an id below 1 lies past any table.
    static uint64_t PositionOf(int64_t id)
    {
        return id >= 1 ? static_cast<uint64_t>(id - 1) : std::numeric_limits<uint64_t>::max();
    }

    std::vector<ElementBase*> m_dense;
    std::unordered_map<int64_t, ElementBase*> m_sparse;
};

class DocumentImpl final : public IDocument
{
public:
    DocumentImpl(std::wstring name, int serial);
    ~DocumentImpl() override;

    std::wstring GetName() const override { return m_name; }
    IElement* GetElement(const ElementId& id) const override;
    std::vector<IElement*> GetAllElements() const override;

    ParameterLibraryImpl& Library() { return m_library; }
    const ParameterLibraryImpl& Library() const { return m_library; }
    ElementBase* Find(ElementId id) const;
    // The element behind the pointer while the document holds it, or null.
    ElementBase* Holding(const IElement* element) const;
    FamilyElement* FamilyNamed(const std::wstring& name) const;
    const std::vector<std::unique_ptr<ElementBase>>& Elements() const { return m_elements; }

    // A chosen id when it is free and usable, else the next free one.
    std::optional<ElementId> TakeId(const std::optional<int64_t>& chosen);
    ElementBase* Insert(std::unique_ptr<ElementBase> element, ChangeKind kind, const std::wstring& what,
                        std::function<void()> alsoUndo = {});
    // The same with an ASCII or UTF-8 text; an element's own creation.
    ElementBase* InsertUtf8(std::unique_ptr<ElementBase> element, ChangeKind kind, std::string_view what);
    bool Remove(ElementId id);

    // One change: kept with the open transaction's undo step, or recorded.
    void Change(ChangeKind kind, ElementId element, const std::wstring& what, std::function<void()> undo);
    // The same with its text in UTF-8, as a transaction keeps it.
    void ChangeUtf8(ChangeKind kind, ElementId element, std::string_view what, UndoStep&& undo);
    // The same for a parameter's write or addition, in parts.
    void ChangeParameter(ChangeKind kind, ElementId element, const ParameterChange& change, UndoStep&& undo);
    // Whether a change made now is recorded at all.
    bool Recording() const;

    TransactionImpl* OpenTransaction = nullptr;
    bool Undoing = false;

private:
    ElementBase* Attach(std::unique_ptr<ElementBase> element);
    std::function<void()> UndoInsert(ElementId id, std::function<void()> alsoUndo);
    std::unique_ptr<ElementBase> Detach(ElementId id, std::size_t* index);
    void Reattach(std::unique_ptr<ElementBase> element, std::size_t index);
    void Index(ElementBase* element);
    void Unindex(ElementBase* element);

    std::wstring m_name;
    ParameterLibraryImpl m_library;
    std::vector<std::unique_ptr<ElementBase>> m_elements;
    ElementIndex m_byId;
    std::unordered_set<const IElement*> m_held;
    // Family names are unique within a document.
    std::unordered_map<std::wstring, FamilyElement*> m_families;
    int64_t m_nextId = 1;
};

// A transaction as the model keeps its record: each change's document is the
// transaction's, and a large import makes a few changes per element, so a
// change's text is kept in UTF-8 in blocks of the transaction's, and a
// parameter's write, most of them, in parts that make its text when read.
struct KeptChange
{
    enum class Form : uint8_t
    {
        Text,
        ParameterWritten,
        ParameterAdded,
    };

    // The whole text; for a parameter's change the definition's label.
    std::string_view What;
    ElementId Element;
    // A parameter's change: the value, a number or 1 + its index among the
    // transaction's texts, and 1 + the index of its owner's words among the
    // transaction's owners, 0 for an element.
    double Number = 0.0;
    uint32_t Text = 0;
    uint32_t Owner = 0;
    ChangeKind Kind = ChangeKind::Other;
    Form As = Form::Text;
};

class KeptTransaction
{
public:
    sim::TransactionRecord Record; // without its changes

    void Keep(ChangeKind kind, ElementId element, std::string_view what);
    void Keep(ChangeKind kind, ElementId element, const ParameterChange& change);
    std::size_t Size() const { return m_changes.size(); }
    sim::TransactionRecord Whole() const;

private:
    std::string_view Copy(std::string_view text);
    // A few labels serve most writes: each kept once.
    std::string_view Label(std::string_view label);

    // Texts are only ever added, and go with the record.
    std::pmr::monotonic_buffer_resource m_texts;
    // Grows without moving what it holds.
    std::deque<KeptChange> m_changes;
    // Shared with the sets and values written, which never change them.
    std::vector<std::shared_ptr<const std::wstring>> m_owners;
    std::vector<std::shared_ptr<const std::wstring>> m_values;
    static constexpr std::size_t kLabels = 8;
    std::array<std::string_view, kLabels> m_labels;
    std::size_t m_nextLabel = 0;
};

// A change's text as it reads.
std::wstring ChangeText(std::string_view what);

class TransactionImpl final : public IUserTransaction
{
public:
    TransactionImpl(DocumentImpl& document, std::wstring name, std::shared_ptr<KeptTransaction> record);
    ~TransactionImpl() override;

    std::wstring GetName() const override { return m_name; }
    bool Commit() override;

    void Add(ChangeKind kind, ElementId element, std::string_view what, UndoStep&& undo);
    void Add(ChangeKind kind, ElementId element, const ParameterChange& change, UndoStep&& undo);
    // Its document is going away: nothing left to keep or undo.
    void Abandon();

private:
    struct Write
    {
        ParameterImpl* Target;
        HeldValue Old;
        bool OldValid;
    };
    void Undoes(UndoStep&& undo);
    void Forget();

    DocumentImpl* m_document;
    std::wstring m_name;
    std::shared_ptr<KeptTransaction> m_record;
    // The undo steps in order: each a write's or a closure, as marked.
    std::deque<Write> m_writes;
    std::deque<std::function<void()>> m_closures;
    std::vector<bool> m_stepIsWrite;
    bool m_open = true;
};

struct ModelState
{
    std::vector<std::unique_ptr<DocumentImpl>> Documents;
    DocumentImpl* Current = nullptr;
    std::vector<std::shared_ptr<KeptTransaction>> Transactions;
    std::vector<sim::ChangeRecord> Untransacted;
    std::vector<sim::FamilyLoadRecord> Loads;
    bool RefuseTransactions = false;
    std::optional<std::wstring> NextLoadError;
    int SetupDepth = 0;
    int NextSerial = 1;

    static ModelState& Get();
    // The stand-in's document behind the pointer, or null.
    DocumentImpl* Live(const IDocument* document) const;
};

// Changes made while one lives are setup: neither recorded nor undone.
class SetupScope
{
public:
    SetupScope() { ++ModelState::Get().SetupDepth; }
    ~SetupScope() { --ModelState::Get().SetupDepth; }
    SetupScope(const SetupScope&) = delete;
    SetupScope& operator=(const SetupScope&) = delete;
};

// A parameter of a spec resolved against a document's library; null when
// it names neither a code nor an identity.
std::unique_ptr<ParameterImpl> ResolveParameter(DocumentImpl& document, const sim::ParameterSpec& spec);

// A family with the given types; null when the name is empty or taken, or a
// type name is empty or repeated.
FamilyElement* MakeFamily(DocumentImpl& document, const std::wstring& name,
                          std::vector<std::pair<std::wstring, std::vector<std::unique_ptr<ParameterImpl>>>> types,
                          ChangeKind kind);

// A text usable as a name: not empty, bounded, no control characters.
bool IsUsableName(const std::wstring& name);

void Emit(const std::string& line);

} // namespace vorn::model
