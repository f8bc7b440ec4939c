#pragma once

#include <string>
#include <vector>

#include "vorn/ElementId.h"
#include "vorn/OwnerPtr.h"
#include "vorn/VornExport.h"

namespace vorn {

class IDocument;
class IElement;
class IParameter;

// A named set of type parameters of a family.
class VORN_API IFamilyType
{
public:
    virtual ~IFamilyType() = default;

    // A new type of that name with the template's parameters and values;
    // empty without a template or a name.
    static OwnerPtr<IFamilyType> Create(const std::wstring& name, const IFamilyType* templateType);

    virtual std::wstring GetName() const = 0;
    // Borrowed; null when the type has no parameter of that definition id.
    virtual IParameter* GetParameterById(int definitionId) const = 0;
    // Writes the parameter's value into the type; false when the type has no
    // parameter of its definition.
    virtual bool SetParameter(IDocument* document, const IParameter* parameter) = 0;
};

class VORN_API IFamily
{
public:
    virtual ~IFamily() = default;

    // Null when the document holds no family of that name.
    static IFamily* GetFamilyByName(IDocument* document, const std::wstring& name);

    virtual ElementId GetElementId() const = 0;
    virtual std::wstring GetName() const = 0;
    // In the family's order; the first is the template of new types.
    virtual std::vector<IFamilyType*> GetFamilyTypes() const = 0;
    virtual IFamilyType* GetFamilyTypeByName(const std::wstring& name) const = 0;
    // The family keeps a copy; false when a type of that name is there.
    virtual bool AddFamilyType(const IFamilyType* familyType) = 0;
    // Instance types are the type elements that instances are placed with;
    // one carries the parameters of the family type of the same name.
    virtual IElement* GetInstanceTypeByName(const std::wstring& name) const = 0;
    // Null when the family has no family type of that name.
    virtual IElement* CreateInstanceType(const std::wstring& name) = 0;
};

class VORN_API FamilyLoadOptions
{
public:
    virtual ~FamilyLoadOptions() = default;
};

class VORN_API FamilyUtils
{
public:
    // Loads a family document into the document; null with the reason in
    // `error` when it cannot.
    static IFamily* LoadFamily(IDocument* document, const std::wstring& path, std::wstring& error,
                               const FamilyLoadOptions* options);
};

} // namespace vorn
