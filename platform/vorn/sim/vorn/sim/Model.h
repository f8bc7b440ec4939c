#pragma once

// Control side of the document stand-in: documents, their elements,
// parameters, families and transactions. Tests set documents up and read
// them back; other stand-in services make their changes through the host
// change entry points so that those follow the transaction rule.
//
// Documents are used from the user-interface thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vorn/Element.h"
#include "vorn/ElementId.h"
#include "vorn/Family.h"
#include "vorn/Parameter.h"
#include "vorn/UniIdentity.h"
#include "vorn/VornExport.h"

namespace vorn::sim {

using ParameterValue = std::variant<double, std::wstring>;

// A parameter to put on an element or a family type. Addressed by standard
// code; with an empty code, by definition identity. A code or identity the
// document's library does not know yet is registered in it.
struct VORN_API ParameterSpec
{
    std::wstring Code;
    UniIdentity Uid;
    ParameterValue Value = 0.0;
    bool Valid = true;
    // Set: the value is this text, which the element shares with whoever
    // made this ParameterSpec instead of holding a copy; Value is not read.
    std::shared_ptr<const std::wstring> SharedText;

    // The value as text when it is one, else null.
    const std::wstring* Text() const;

    static ParameterSpec ByCode(std::wstring code, ParameterValue value, bool valid = true);
    static ParameterSpec ByCode(std::wstring code, std::shared_ptr<const std::wstring> text);
    static ParameterSpec ByUid(UniIdentity uid, ParameterValue value, bool valid = true);
};

// Parameters an element reads where whoever made its spec keeps them, in
// place of copies of its own, until one of them is written: the documents
// of a large dataset share them with the store that serves it. In order,
// each by standard code (not empty, unique within the source) and valid.
class VORN_API ParameterSource
{
public:
    // A number, or a text shared with whoever keeps it.
    using Value = std::variant<double, std::shared_ptr<const std::wstring>>;

    virtual ~ParameterSource() = default;
    virtual std::size_t Size() const = 0;
    virtual const std::wstring& CodeAt(std::size_t index) const = 0;
    virtual Value ValueAt(std::size_t index) const = 0;
    // The element that reads this source is about to be read: a source may
    // fetch ahead what the element after it reads, as readers go in order.
    virtual void Reached() const {}

    // The parameter as a spec by code.
    ParameterSpec SpecAt(std::size_t index) const;
};

enum class ElementKind
{
    Plain,        // offers none of the interfaces below
    Instance,     // IInstance
    Type,         // IGenericType
    Generic,      // IGenericElement, carrying ExternalObject
    LinkDocument, // ILinkDocumentElement
    Family,       // IFamily; made by AddFamily or LoadFamily only
    InstanceType, // IGenericType of a family; made by IFamily::CreateInstanceType only
};

struct VORN_API ElementSpec
{
    // Plain, Instance, Type, Generic or LinkDocument.
    ElementKind Kind = ElementKind::Plain;
    // A chosen id (collaboration data brings its own); otherwise the
    // document's next one. Never -1 or InvalidID, never one in use.
    std::optional<int64_t> Id;
    UniIdentity Category;
    std::wstring Name;
    // The basic information's type element, resolved when asked for.
    ElementId TypeId;
    std::vector<ParameterSpec> Parameters;
    // Set: the element's first parameters, kept by the source (which lives
    // as long as an element reads it); Parameters come after them.
    std::shared_ptr<const ParameterSource> SharedParameters;
    bool HasParameterSet = true;
    bool HasBasicInformation = true;
    bool HasStatus = true;
    bool Visible = true;
    // Kept on the element for any kind (read back with ExternalObjectOf);
    // a Generic element also hands it out as its external object.
    std::shared_ptr<void> ExternalObject;
    // LinkDocument only.
    std::vector<ElementId> LinkedElementIds;

    // SharedParameters' and Parameters, in the element's order.
    std::vector<ParameterSpec> AllParameters() const;
};

struct VORN_API ParameterRecord
{
    int DefinitionId = -1;
    UniIdentity Uid;
    std::wstring Code; // empty for a definition without standard code
    ParameterValue Value = 0.0;
    bool Valid = true;
};

struct VORN_API ElementRecord
{
    ElementId Id;
    ElementKind Kind = ElementKind::Plain;
    UniIdentity Category;
    std::wstring Name;
    ElementId TypeId;
    bool Visible = true;
    bool HasParameterSet = true;
    std::vector<ParameterRecord> Parameters;

    const ParameterRecord* Find(const std::wstring& code) const;
    const ParameterRecord* Find(const UniIdentity& uid) const;
};

struct VORN_API FamilyTypeSpec
{
    std::wstring Name;
    std::vector<ParameterSpec> Parameters;
};

struct VORN_API FamilySpec
{
    std::wstring Name;
    std::vector<FamilyTypeSpec> Types; // may be empty
};

enum class ChangeKind
{
    ElementCreated,
    ElementDeleted,
    ParameterWritten,
    VisibilityChanged,
    FamilyLoaded,
    FamilyTypeAdded,
    FamilyTypeParameterWritten,
    InstanceTypeCreated,
    ParameterDefinitionAdded,
    Other,
};

struct VORN_API ChangeRecord
{
    // For comparison only: the document may be gone.
    const IDocument* Document = nullptr;
    std::wstring DocumentName;
    ChangeKind Kind = ChangeKind::Other;
    ElementId Element; // the element changed, or the family of a family type
    std::wstring What;
};

struct VORN_API TransactionRecord
{
    enum class Outcome
    {
        Refused,   // Create answered empty
        Open,
        Committed,
        Discarded, // destroyed without commit: its changes were undone
        Abandoned, // its document was destroyed while it was open
    };

    const IDocument* Document = nullptr; // for comparison only
    std::wstring DocumentName;
    std::wstring Name;
    bool RecordUndo = false;
    Outcome State = Outcome::Open;
    std::vector<ChangeRecord> Changes;
};

struct VORN_API FamilyLoadRecord
{
    const IDocument* Document = nullptr; // for comparison only
    std::wstring Path;
    bool Loaded = false;
    std::wstring FamilyName; // of the loaded family
    std::wstring Error;      // why it was not loaded
};

class VORN_API Model
{
public:
    // Destroys every document and forgets records and faults.
    static void Reset();

    // Documents are owned by the stand-in.
    static IDocument* CreateDocument(const std::wstring& name);
    // False for a document that is not (or no longer) one of the stand-in's.
    static bool DestroyDocument(IDocument* document);
    static std::vector<IDocument*> Documents();
    static bool IsDocument(const IDocument* document);
    // Null clears it; a destroyed document stops being current.
    static void SetCurrentDocument(IDocument* document);
    static IDocument* CurrentDocument();

    // Setup: changes a test or the stand-in makes to arrange a document. They
    // are neither recorded nor undone by a transaction.
    static IElement* AddElement(IDocument* document, const ElementSpec& spec);
    // Adds the parameter to the element's own set, or replaces its value.
    // False for an instance type, whose parameters are its family type's.
    static bool SetParameter(IElement* element, const ParameterSpec& parameter);
    static IFamily* AddFamily(IDocument* document, const FamilySpec& spec);

    // Host changes made on the add-in's behalf (creation services): kept or
    // undone with the open transaction, recorded when none is open.
    static IElement* CreateElement(IDocument* document, const ElementSpec& spec);
    static bool DeleteElement(IDocument* document, ElementId id);
    // For changes other stand-ins keep themselves: `undo` runs when the open
    // transaction is discarded; with none open the change is recorded.
    static void RecordChange(IDocument* document, ChangeKind kind, ElementId element, const std::wstring& what,
                             std::function<void()> undo);

    // Reading back.
    static std::vector<ElementRecord> Elements(const IDocument* document);
    static std::optional<ElementRecord> Element(const IDocument* document, ElementId id);
    static std::shared_ptr<void> ExternalObjectOf(const IElement* element);
    static bool HasOpenTransaction(const IDocument* document);
    static std::vector<TransactionRecord> Transactions();
    static std::vector<ChangeRecord> UntransactedChanges();
    static std::vector<FamilyLoadRecord> FamilyLoads();
    static void ClearRecords();

    // Faults.
    static void SetTransactionsRefused(bool refused);
    // The next LoadFamily fails with this error text.
    static void FailNextFamilyLoad(const std::wstring& error);
};

} // namespace vorn::sim
