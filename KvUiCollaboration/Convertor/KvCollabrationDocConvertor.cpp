/*
 * Walks the elements of the collaboration document and lets a fresh converter, chosen by category
 * code, build each host element. The choice goes through one shared static map, which every
 * KvCollabrationDocConvertor fills with its six codes on construction, so the map is ready before
 * ConvertFromCollabration runs. An element without a code or a converter is passed over, and a
 * converter's own failure is not reported back: the walk continues and still returns true.
 */
#include "Convertor/KvCollabrationDocConvertor.h"

#include "Convertor/KvCollabrationBeamConvertor.h"
#include "Convertor/KvCollabrationColumnConvertor.h"
#include "Convertor/KvCollabrationParameterCodes.h"
#include "Convertor/KvCollabrationSlabConvertor.h"
#include "Convertor/KvCollabrationSlabHoleConvertor.h"
#include "Convertor/KvCollabrationWallConvertor.h"
#include "Convertor/KvCollabrationWallHoleConvertor.h"
#include "KvUiCollaborationCommon.h"
#include "vorn/Element.h"
#include "vorn/Parameter.h"
#include "vorn/Progress.h"

namespace kv {

namespace {

// Built on the first call, so a registration made during static initialisation elsewhere finds the
// map ready. The map itself has no lock.
std::map<std::wstring, ConvertorCreator>& Registry()
{
    static std::map<std::wstring, ConvertorCreator> registry;
    return registry;
}

} // namespace

void ConvertorFactory::RegisterConvertor(const std::wstring& categoryCode, ConvertorCreator creator)
{
    Registry()[categoryCode] = std::move(creator);
}

vorn::OwnerPtr<KvCollabrationElementConvertor> ConvertorFactory::CreateConvertor(
    const std::wstring& categoryCode, vorn::IDocument* pTargetDocument, vorn::IParameterDefinitionLibrary* pLibrary)
{
    auto it = Registry().find(categoryCode);
    if (it == Registry().end())
        return nullptr;
    // The creator must be callable; an empty std::function throws here.
    return it->second(pTargetDocument, pLibrary);
}

const std::map<std::wstring, ConvertorCreator>& ConvertorFactory::Registered()
{
    return Registry();
}

KvCollabrationDocConvertor::KvCollabrationDocConvertor(vorn::IDocument* pCollabrationDoc, vorn::IDocument* pTargetDoc)
    : m_pCollabrationDoc(pCollabrationDoc), m_pTargetDoc(pTargetDoc),
      m_pParameterDefinitionLibrary(vorn::IParameterDefinitionLibrary::Get(pCollabrationDoc))
{
    // Repeated for each document converter; the assignments replace, so a different creator
    // registered earlier for one of these six codes is lost.
    InitConvertorFactory();
}

KvCollabrationDocConvertor::~KvCollabrationDocConvertor() = default;

bool KvCollabrationDocConvertor::ConvertFromCollabration()
{
    if (!m_pCollabrationDoc)
    {
        KV_DEBUG_WARN(L"m_pCollabrationDoc为空");
        return false;
    }
    vorn::OwnerPtr<vorn::IProgressReporter> opReporter =
        vorn::IProgressReporter::CreateChildProgressReporter(KvTr(L"协同构件转换"), true);
    if (!opReporter)
    {
        KV_DEBUG_WARN(L"opReporter为空");
        return false;
    }

    const std::vector<vorn::IElement*> elements = m_pCollabrationDoc->GetAllElements();
    const int32_t count = static_cast<int32_t>(elements.size());
    int32_t index = 0;
    for (vorn::IElement* pElement : elements)
    {
        // Type elements are not converted and do not count.
        if (pElement && pElement->QueryObject(vorn::IGenericType::ClassType))
            continue;
        ++index;
        // Reaches at most 90 and leaves the rest to Finish. The divisor is the whole list, types
        // included: with 50 elements of which 10 are types, the last step is 90.0 / 50 * 40 = 72.
        opReporter->SetProgress(90.0 / count * index);

        // A null element gets past the type test above and ends here with an empty code.
        const std::wstring code = GetCategoryCode(pElement);
        if (code.empty())
            continue;
        vorn::OwnerPtr<KvCollabrationElementConvertor> convertor =
            ConvertorFactory::CreateConvertor(code, m_pTargetDoc, m_pParameterDefinitionLibrary);
        // The returned instance is not kept here; null only means this element gave none.
        if (convertor)
            convertor->ConvertFromCollabration(pElement);
    }
    opReporter->Finish();
    return true;
}

std::wstring KvCollabrationDocConvertor::GetCategoryCode(vorn::IElement* pElement) const
{
    if (!pElement)
    {
        KV_DEBUG_WARN(L"pElement为空");
        return std::wstring();
    }
    if (!m_pParameterDefinitionLibrary)
    {
        KV_DEBUG_WARN(L"m_pParameterDefinitionLibrary为空");
        return std::wstring();
    }
    // The library was fetched from the collaboration document, where the element also comes from,
    // so the id fits the element's parameters.
    const int id = m_pParameterDefinitionLibrary->GetParameterDefinitionIdByCode(ParameterCodes::Category);
    vorn::IElementParameters* pParams = pElement->GetElementParameters();
    if (!pParams)
    {
        KV_DEBUG_WARN(L"pParams为空");
        return std::wstring();
    }
    vorn::OwnerPtr<vorn::IParameter> opParam = pParams->GetParameterById(id);
    return opParam ? opParam->GetValueAsString() : std::wstring();
}

void KvCollabrationDocConvertor::InitConvertorFactory()
{
    ConvertorFactory::RegisterConvertor(L"31211000", &KvCollabrationColumnConvertor::Create);
    ConvertorFactory::RegisterConvertor(L"31211900", &KvCollabrationBeamConvertor::Create);
    ConvertorFactory::RegisterConvertor(L"31211300", &KvCollabrationWallConvertor::Create);
    ConvertorFactory::RegisterConvertor(L"31212810", &KvCollabrationWallHoleConvertor::Create);
    ConvertorFactory::RegisterConvertor(L"31212200", &KvCollabrationSlabConvertor::Create);
    ConvertorFactory::RegisterConvertor(L"31212820", &KvCollabrationSlabHoleConvertor::Create);
}

} // namespace kv
