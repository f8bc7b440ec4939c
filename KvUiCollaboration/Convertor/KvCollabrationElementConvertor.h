#pragma once

#include <map>
#include <string>
#include <vector>

#include "KvUiCollaborationCommon.h"
#include "kv/StructureCategories.h"
#include "vorn/ElementId.h"
#include "vorn/Math.h"
#include "vorn/OwnerPtr.h"
#include "vorn/UniIdentity.h"

namespace vorn {
class IDocument;
class IElement;
class IElementParameters;
class IFamily;
class IInstance;
class IParameter;
class IParameterDefinitionLibrary;
} // namespace vorn

namespace kv {

// What every converter needs before it can create its host element. The
// converters preset all three to -1.
struct CommonParameterIds
{
    vorn::ElementId FamilyId = vorn::ElementId::Create(-1);
    vorn::ElementId InstanceTypeId = vorn::ElementId::Create(-1);
    vorn::ElementId StoreyId = vorn::ElementId::Create(-1);
};

// Parameter definition -> value as decimal text, written into a new family type.
using TypeParameterMap = std::map<vorn::UniIdentity, std::wstring>;

// Base of the converters that turn one collaboration element into a host
// structural element.
class KvCollabrationElementConvertor
{
public:
    KvCollabrationElementConvertor(vorn::IDocument* pDocument, vorn::IParameterDefinitionLibrary* pLibrary);
    virtual ~KvCollabrationElementConvertor();

    // The created host element, or null.
    virtual vorn::IInstance* ConvertFromCollabration(vorn::IElement* pElement) = 0;

    vorn::OwnerPtr<vorn::IParameter> GetParameterByStandCode(const std::wstring& standardCode) const;
    vorn::ElementId GetAssociatedLevelId(vorn::IElement* pElement, const std::wstring& standardCode) const;
    // Leaves the grade alone when the element names none.
    void GetConcreteType(ConcreteStrengthGradeType& grade) const;
    bool GetPositionCurve(std::vector<vorn::Vector3d>& points) const;
    bool GetPositionPoint(vorn::Vector3d& point) const;

    void GetCommonParameters(CommonParameterIds& ids, const TypeParameterMap& typeParameters) const;
    // The name of the family type to use, or empty. The name is taken by
    // value: the caller's own goes back to it.
    std::wstring CompareFamilyType(vorn::IFamily* pFamily, std::wstring typeName,
                                   const TypeParameterMap& typeParameters) const;
    void SetTypeParameters(vorn::IElement* pElement, const vorn::UniIdentity& parameterUid, double value) const;
    void InitFamilyCreators();

protected:
    // A parameter the converter cannot go on without: false, after the
    // warning `missingMessage` raised at `place`, when the element lacks it.
    bool ReadRequiredNumber(const std::wstring& standardCode, const wchar_t* missingMessage, const KvSourcePlace& place,
                            double& value) const;
    bool ReadRequiredText(const std::wstring& standardCode, const wchar_t* missingMessage, const KvSourcePlace& place,
                          std::wstring& text) const;
    // The type parameters of a rectangular section, and writing them onto the
    // type of a created element.
    static TypeParameterMap RectSectionTypeParameters(double width, double height);
    static TypeParameterMap OneTypeParameter(const vorn::UniIdentity& parameterUid, double value);
    void SetRectSectionTypeParameters(vorn::IElement* pElement, double width, double height) const;
    // The target document's element of that id as an instance, or null.
    vorn::IInstance* QueryInstance(const vorn::ElementId& id) const;
    // Binds the element's parameters for the steps, and with
    // `useElementLibrary` the library of the element's own document.
    void BindElement(vorn::IElement* pElement, bool useElementLibrary);

    vorn::IDocument* m_pDocument;
    vorn::IElementParameters* m_pParams;
    vorn::IParameterDefinitionLibrary* m_pParameterDefinitionLibrary;
};

} // namespace kv
