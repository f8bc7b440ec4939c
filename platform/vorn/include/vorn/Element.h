#pragma once

#include <string>
#include <vector>

#include "vorn/ElementId.h"
#include "vorn/OwnerPtr.h"
#include "vorn/UniIdentity.h"
#include "vorn/VornExport.h"

namespace vorn {

class IDocument;
class IElement;
class IElementParameters;

// Names an interface an element may offer, for IElement::QueryObject.
class VORN_API ClassTypeId
{
public:
    constexpr explicit ClassTypeId(const char* name) : m_name(name) {}
    constexpr const char* GetName() const { return m_name; }
    friend bool operator==(const ClassTypeId& a, const ClassTypeId& b) { return a.m_name == b.m_name; }

private:
    const char* m_name;
};

class VORN_API IElementBasicInformation
{
public:
    virtual ~IElementBasicInformation() = default;
    // The element's type element, or null.
    virtual IElement* GetType() const = 0;
    virtual std::wstring GetName() const = 0;
};

class VORN_API IElementStatus
{
public:
    virtual ~IElementStatus() = default;
    virtual bool IsVisible() const = 0;
    virtual void SetIsVisible(bool visible) = 0;
};

class VORN_API IElement
{
public:
    virtual ~IElement() = default;

    virtual ElementId GetElementId() const = 0;
    virtual IDocument* GetDocument() const = 0;
    // The element's category (its built-in category identity).
    virtual UniIdentity GetCategory() const = 0;
    // Null when the element has no parameter set.
    virtual IElementParameters* GetElementParameters() const = 0;
    virtual IElementBasicInformation* GetBasicInformation() const = 0;
    virtual IElementStatus* GetStatus() const = 0;
    // The interface named by the class type, or null when the element does
    // not offer it.
    virtual void* QueryObject(const ClassTypeId& classType) const = 0;
};

// An instance placed in the model.
class VORN_API IInstance
{
public:
    static const ClassTypeId ClassType;
    virtual ~IInstance() = default;
    virtual IElement* GetOwnerElement() const = 0;
};

// A type element (family type, level type ...).
class VORN_API IGenericType
{
public:
    static const ClassTypeId ClassType;
    virtual ~IGenericType() = default;
    virtual IElement* GetOwnerElement() const = 0;
};

// An element that carries an object of a host library (a level, a grid ...).
class VORN_API IGenericElement
{
public:
    static const ClassTypeId ClassType;
    virtual ~IGenericElement() = default;
    virtual IElement* GetOwnerElement() const = 0;
    virtual void* GetExternalObject() const = 0;
};

// The element of a linked document inside a work unit.
class VORN_API ILinkDocumentElement
{
public:
    static const ClassTypeId ClassType;
    virtual ~ILinkDocumentElement() = default;
    virtual IElementStatus* GetStatus() const = 0;
    virtual std::vector<ElementId> GetLinkedElementIds() const = 0;
};

class VORN_API IDocument
{
public:
    virtual ~IDocument() = default;
    virtual std::wstring GetName() const = 0;
    // Null when the document has no element of that id.
    virtual IElement* GetElement(const ElementId& id) const = 0;
    // Every element, type elements included, in the document's order.
    virtual std::vector<IElement*> GetAllElements() const = 0;
};

} // namespace vorn
