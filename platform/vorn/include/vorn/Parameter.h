#pragma once

#include <string>

#include "vorn/OwnerPtr.h"
#include "vorn/UniIdentity.h"
#include "vorn/VornExport.h"

namespace vorn {

class IDocument;

// How a parameter definition stores its value.
enum class ParameterStorageType : int
{
    None = 0,
    Bool = 3,
    Int = 4,
    Double = 5,
    String = 6,
    ElementId = 7,
    Guid = 8,
    Coordinates = 9,
    Geometry = 10,
    Custom = 11,
};

class VORN_API IParameter
{
public:
    virtual ~IParameter() = default;

    // The definition the parameter belongs to.
    virtual int GetParameterDefinitionId() const = 0;
    virtual UniIdentity GetParameterDefinitionUid() const = 0;

    virtual bool IsNumber() const = 0;
    // A number as its shortest exact text; a text as it is.
    virtual std::wstring GetValueAsString() const = 0;
    // A number as held; 0 for a text value, which the host does not convert.
    virtual double GetValueAsDouble() const = 0;
    virtual void SetValueAsString(const std::wstring& value) = 0;
    virtual void SetValueAsDouble(double value) = 0;

    // A present parameter may still hold no usable value.
    virtual bool IsValid() const = 0;
    virtual OwnerPtr<IParameter> Clone() const = 0;

    // False for an empty pointer and for a parameter that is not valid.
    static bool IsValidParameter(const OwnerPtr<IParameter>& parameter);
};

// An element's parameters. Getters hand out copies: a change reaches the
// element only through SetParameter.
class VORN_API IElementParameters
{
public:
    virtual ~IElementParameters() = default;
    // Empty when the element has no parameter of that definition id
    // (negative ids included).
    virtual OwnerPtr<IParameter> GetParameterById(int definitionId) const = 0;
    virtual OwnerPtr<IParameter> GetParameterByUid(const UniIdentity& definitionUid) const = 0;
    // Writes the parameter's value into the element; false when the element
    // has no parameter of its definition and `addIfMissing` is false.
    virtual bool SetParameter(const IParameter* parameter, bool addIfMissing) = 0;
};

class VORN_API IParameterDefinition
{
public:
    virtual ~IParameterDefinition() = default;

    static OwnerPtr<IParameterDefinition> CreateStandardCodeParameterDefinition(
        const std::wstring& standardCode, const std::wstring& name, ParameterStorageType storageType,
        const UniIdentity& unitUid, const UniIdentity& parameterTypeUid);

    virtual UniIdentity GetUid() const = 0;
    virtual std::wstring GetStandardCode() const = 0;
    virtual std::wstring GetName() const = 0;
    virtual ParameterStorageType GetStorageType() const = 0;
    virtual UniIdentity GetUnitUid() const = 0;
    virtual UniIdentity GetParameterTypeUid() const = 0;
};

// One per document: standard codes and identities to definition ids.
class VORN_API IParameterDefinitionLibrary
{
public:
    virtual ~IParameterDefinitionLibrary() = default;

    static IParameterDefinitionLibrary* Get(const IDocument* document);

    // Negative when the library has no definition for it.
    virtual int GetParameterDefinitionIdByCode(const std::wstring& standardCode) const = 0;
    virtual int GetParameterDefinitionIdByUid(const UniIdentity& uid) const = 0;
    // The empty identity for an unknown id.
    virtual UniIdentity GetParameterDefinitionUidById(int definitionId) const = 0;
    virtual const IParameterDefinition* GetParameterDefinitionByUid(const UniIdentity& uid) const = 0;
    // Takes the definition; its code and identity are found afterwards.
    // False when a definition of that identity or code is already there.
    virtual bool AddParameterDefinition(OwnerPtr<IParameterDefinition> definition) = 0;
};

// Built-in parameter definitions of every document.
VORN_API const IParameterDefinition* GetParamDef_RectSectionWidthBuiltInParameter();
VORN_API const IParameterDefinition* GetParamDef_RectSectionHeightBuiltInParameter();
VORN_API const IParameterDefinition* GetParamDef_CoreThicknessBuiltInParameter();
VORN_API const IParameterDefinition* GetParamDef_FloorCoreThicknessBuiltInParameter();

// Parameter types and units.
VORN_API UniIdentity GetParameterTypeId_YesNo();
VORN_API UniIdentity GetParameterTypeId_Number();
VORN_API UniIdentity GetParameterTypeId_Float();
VORN_API UniIdentity GetParameterTypeId_Text();
VORN_API UniIdentity GetParameterTypeId_ValueList();
VORN_API UniIdentity GetParameterTypeId_StandardCodeReference();
VORN_API UniIdentity GetUnitUid_None();

} // namespace vorn
