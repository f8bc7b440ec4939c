/*
 * Makes sure that the items of four standard-code tables have parameter definitions in a
 * document's library. The items are first gathered by code, then handled one at a time: the data
 * type selects storage and parameter type, a missing definition is added, and value lists are also
 * registered for display. Existing definitions are found by code and reused, so a second run does
 * not add them again.
 */
#include <unordered_map>

#include "KvCollabrationUtil.h"
#include "KvUiCollaborationCommon.h"
#include "kv/ParameterDisplay.h"
#include "vorn/Parameter.h"
#include "vorn/StandardCode.h"

namespace kv {

namespace {

// The two types that a new definition is created with; they are chosen together so that they
// always match.
struct DataKind
{
    vorn::ParameterStorageType Storage;
    vorn::UniIdentity ParameterType;
};

// The storage and parameter type of a data kind; false for a kind left alone.
bool DataKindOf(int dataType, DataKind& kind)
{
    // Kinds 5 and 6 share the Custom storage and differ only in the parameter type, which is why
    // the later value-list test looks at that type and not at the storage.
    switch (dataType)
    {
    case 1:
        kind = {vorn::ParameterStorageType::Bool, vorn::GetParameterTypeId_YesNo()};
        return true;
    case 2:
        kind = {vorn::ParameterStorageType::Int, vorn::GetParameterTypeId_Number()};
        return true;
    case 3:
        kind = {vorn::ParameterStorageType::Double, vorn::GetParameterTypeId_Float()};
        return true;
    case 4:
        kind = {vorn::ParameterStorageType::String, vorn::GetParameterTypeId_Text()};
        return true;
    case 5:
        kind = {vorn::ParameterStorageType::Custom, vorn::GetParameterTypeId_ValueList()};
        return true;
    case 6:
        kind = {vorn::ParameterStorageType::Custom, vorn::GetParameterTypeId_StandardCodeReference()};
        return true;
    default:
        return false;
    }
}

// Each failure ends the work for this item only; the caller goes on with the next one.
void InitializeStandardCodeItem(vorn::IDocument* pDocument, vorn::IParameterDefinitionLibrary* pLibrary,
                                vorn::IStandardCodeItem* pItem)
{
    DataKind kind;
    if (!DataKindOf(pItem->GetDataType(), kind))
        return;
    const std::wstring code = pItem->GetCode();
    int defId = pLibrary->GetParameterDefinitionIdByCode(code);
    if (defId < 0)
    {
        pLibrary->AddParameterDefinition(vorn::IParameterDefinition::CreateStandardCodeParameterDefinition(
            code, std::wstring(), kind.Storage, vorn::GetUnitUid_None(), kind.ParameterType));
        // The id is looked up again by code, since the add call's result is not used; a negative
        // id at this point means that the definition did not get into the library.
        defId = pLibrary->GetParameterDefinitionIdByCode(code);
        if (defId < 0)
        {
            KV_DEBUG_WARN(L"defId not exist");
            return;
        }
    }
    const vorn::IParameterDefinition* pDef =
        pLibrary->GetParameterDefinitionByUid(pLibrary->GetParameterDefinitionUidById(defId));
    if (!pDef)
    {
        KV_DEBUG_WARN(L"pDef not exist");
        return;
    }
    // Value lists are also shown with their values.
    if (kind.ParameterType == vorn::GetParameterTypeId_ValueList())
    {
        // Reached for definitions that were already there as well, so a value list defined earlier
        // still gets its display entry.
        IParameterDisplayManager* pDisplayManager = IParameterDisplayManager::Get(pDocument);
        if (!pDisplayManager)
        {
            KV_DEBUG_WARN(L"IParameterDisplayManager not exist");
            return;
        }
        pDisplayManager->AddParameterDisplay(pDef->GetUid());
    }
}

} // namespace

void KvCollabrationUtil::InitializeStandardCode(vorn::IDocument* pDocument)
{
    vorn::IParameterDefinitionLibrary* pLibrary = vorn::IParameterDefinitionLibrary::Get(pDocument);
    if (!pLibrary)
    {
        KV_DEBUG_WARN(L"pParameterDefinitionLibrary not exist");
        return;
    }
    vorn::IStandardCodeSystemProxy* pStandardCodeSystemProxy = vorn::IStandardCodeSystemProxy::Get();
    if (!pStandardCodeSystemProxy)
    {
        KV_DEBUG_WARN(L"pStandardCodeSystemProxy not exist");
        return;
    }
    // An item of an earlier table wins over one of the same code later.
    std::unordered_map<std::wstring, vorn::IStandardCodeItem*> items;
    // The order of the tables sets their precedence, because emplace leaves an existing entry
    // alone: a code in both "41" and "18" keeps the item from "41".
    for (const wchar_t* tableId : {L"41", L"42", L"43", L"18"})
        for (const auto& [code, pItem] : pStandardCodeSystemProxy->GetStandardCodeItems(tableId))
            items.emplace(code, pItem);
    // The map has no defined order, so definitions are not added in table order.
    for (const auto& [code, pItem] : items)
        if (pItem)
            InitializeStandardCodeItem(pDocument, pLibrary, pItem);
}

} // namespace kv
