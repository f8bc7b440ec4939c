/*
 * Reads the floors of a collaboration project and turns them into levels of a host document. A
 * recursive walk over the project's space tree collects floors as neutral records, which the
 * import and the utilities copy into their own record types. Conversion sorts the import's records
 * by elevation, finds, moves or creates a level for them, and stores the resulting ids under the
 * floor keys in the shared tables. The document is looked up by level name, so the name decides
 * whether a floor meets an existing level. Failures are reported as debug warnings and come back
 * as an empty list or InvalidID.
 */
#include "KvCollabrationLevels.h"

#include <algorithm>

#include "Convertor/KvCollabrationStringUtils.h"
#include "KvCollabrationDocConvertorMapDatas.h"
#include "KvCollabrationImport.h"
#include "KvCollabrationUtil.h"
#include "kv/Levels.h"
#include "vorn/BuiltInCategories.h"
#include "vorn/Element.h"
#include "wyd/CollaborationProject.h"

namespace kv {

namespace levels {

namespace {

// What the walk expects at one depth of the space tree: the item type, and the warnings for a null
// item and for one of another type.
struct Depth
{
    int32_t Kind;
    const wchar_t* Missing;
    const wchar_t* WrongKind;
};

// Depth-first walk, so floors come out grouped by their region, building and site. A null item or
// one of the wrong kind is skipped with everything below it, while its siblings are still visited.
// Floors are appended, and what the vector already holds stays.
void Walk(const std::vector<std::shared_ptr<wyd::ISpaceItem>>& items, size_t depth, const Depth (&depths)[4],
          const KvSourcePlace& place, std::vector<Floor>& floors)
{
    for (const std::shared_ptr<wyd::ISpaceItem>& item : items)
    {
        if (!item)
        {
            ShowDebugWarn(place, depths[depth].Missing);
            continue;
        }
        if (item->GetType() != depths[depth].Kind)
        {
            ShowDebugWarn(place, depths[depth].WrongKind);
            continue;
        }
        // Depths 0 to 2 only lead further down; depth 3 is the floor itself and its children are
        // not looked at. The elevation text is scaled by 1000, so "3.6" becomes 3600.0.
        if (depth + 1 < 4)
            Walk(item->GetChildren(), depth + 1, depths, place, floors);
        else
            floors.push_back(Floor{item->GetId(), StringToDouble(item->GetElevation()) * 1000.0, item->GetName()});
    }
}

} // namespace

// An empty result can mean a missing service, project or space configuration as well as a project
// without floors; only the warnings tell these apart.
std::vector<Floor> CollectFloors(const std::wstring& projectId, const WalkTexts& texts, const KvSourcePlace& place)
{
    wyd::ICollaborationProjectManager* pProjectManager = wyd::ICollaborationProjectManager::Get();
    if (!pProjectManager)
    {
        ShowDebugWarn(place, L"pProjectManager为空");
        return {};
    }
    std::shared_ptr<wyd::ICollaborationProject> opProject =
        KvCollabrationUtil::GetProjectById(pProjectManager, projectId);
    if (!opProject)
    {
        ShowDebugWarn(place, L"opProject为空");
        return {};
    }
    std::shared_ptr<wyd::ISpaceConfig> pSpaceConfig = opProject->GetSpaceConfig(-1);
    if (!pSpaceConfig)
    {
        ShowDebugWarn(place, texts.SpaceConfigMissing);
        return {};
    }
    // The row index is the depth in the tree, so the rows must stay in the order site, building,
    // region, floor.
    const Depth depths[4] = {{wyd::SpaceSite, texts.SiteMissing, L"第一级应该是Site类型"},
                             {wyd::SpaceBuilding, texts.BuildingMissing, L"第二级应该是Building类型"},
                             {wyd::SpaceRegion, texts.RegionMissing, L"第三级应该是region类型"},
                             {wyd::SpaceFloor, texts.FloorMissing, L"第四级应该是floor类型"}};
    std::vector<Floor> floors;
    Walk(pSpaceConfig->GetSpaceItems(), 0, depths, place, floors);
    return floors;
}

// Only the first building found counts: if that entry is null the result is InvalidID, even when
// others follow.
vorn::ElementId DefaultBuildingId(vorn::IDocument* pDocument, const KvSourcePlace& place)
{
    const std::vector<vorn::IElement*> buildings =
        FenqDocUtils::GetElementsByCategory(pDocument, vorn::BuiltInCategoryUniIdentities::BICU_BUILDING);
    if (buildings.empty())
    {
        ShowDebugWarn(place, L"一个Building也没有");
        return vorn::ElementId::InvalidID;
    }
    if (!buildings.front())
    {
        ShowDebugWarn(place, L"pElement为空");
        return vorn::ElementId::InvalidID;
    }
    return buildings.front()->GetElementId();
}

// Needs a non-null document. A level that already has this name is moved to the elevation and
// keeps its plan views untouched here; otherwise a level is created together with a plan view. The
// id returned belongs to the level's owner element, not to the level object.
vorn::ElementId CreateLevel(vorn::IDocument* pDocument, const std::wstring& name, double elevation,
                            const KvSourcePlace& place)
{
    const std::vector<vorn::IElement*> levelTypes =
        FenqDocUtils::GetElementsByCategory(pDocument, vorn::BuiltInCategoryUniIdentities::BICU_NEW_LEVEL_TYPE);
    // Checked before the name lookup, so a document without a level type fails even where an
    // existing level would only have to be moved.
    if (levelTypes.empty() || !levelTypes.front())
    {
        ShowDebugWarn(place, L"一个LevelType也没有");
        return vorn::ElementId::InvalidID;
    }
    const vorn::ElementId levelTypeId = levelTypes.front()->GetElementId();
    const vorn::ElementId existing = LevelUtils::GetLevelIdByName(pDocument, name);

    ILevel* pLevel = nullptr;
    if (existing == vorn::ElementId::InvalidID)
    {
        const vorn::ElementId buildingId = DefaultBuildingId(pDocument, place);
        // The level line runs along x from -20000 to 20000 at y 0, with the elevation as z at both
        // ends; an elevation of 3600 gives (-20000, 0, 3600) to (20000, 0, 3600).
        pLevel = ILevel::Create(pDocument, levelTypeId, name, vorn::Vector3d(-20000.0, 0, elevation),
                                vorn::Vector3d(20000.0, 0, elevation), vorn::Vector3d::UnitY, buildingId, 0);
        if (!pLevel)
        {
            ShowDebugWarn(place, L"pLevel为空");
            return vorn::ElementId::InvalidID;
        }
        FenqPlanViewInput planView;
        planView.Document = pDocument;
        planView.Name = name;
        planView.Level = pLevel;
        if (!IFenqPlanView::Create(&planView))
        {
            ShowDebugWarn(place, L"pPlanView为空");
            return vorn::ElementId::InvalidID;
        }
    }
    else
    {
        vorn::IElement* pElement = pDocument->GetElement(existing);
        if (!pElement)
        {
            ShowDebugWarn(place, L"pLevel为空");
            return vorn::ElementId::InvalidID;
        }
        // The level is not the element itself but the external object held by a generic element,
        // so it is reached in two steps, each of which can fail. The static_cast relies on the
        // class type asked for in the query.
        auto* pGenericElement =
            static_cast<vorn::IGenericElement*>(pElement->QueryObject(vorn::IGenericElement::ClassType));
        if (!pGenericElement)
        {
            ShowDebugWarn(place, L"pGenericElement为空");
            return vorn::ElementId::InvalidID;
        }
        pLevel = ILevel::FromExternalObject(pGenericElement->GetExternalObject());
        if (!pLevel)
        {
            ShowDebugWarn(place, L"pLevel为空");
            return vorn::ElementId::InvalidID;
        }
        pLevel->SetElevation(elevation);
    }
    vorn::IElement* pOwnerElement = pLevel->GetOwnerElement();
    if (!pOwnerElement)
    {
        ShowDebugWarn(place, L"pOwnerElement为空");
        return vorn::ElementId::InvalidID;
    }
    return pOwnerElement->GetElementId();
}

} // namespace levels

namespace {

// The texts are matched to the fields of WalkTexts by position, so both lists must follow the
// order space configuration, site, building, region, floor.
const levels::WalkTexts ImportTexts = {L"pSpaceConfig为空", L"siteItem为空", L"buildingItem为空", L"regionItem为空",
                                       L"floorItem为空"};
const levels::WalkTexts UtilTexts = {L"pSpaceConfig指针为空", L"siteItem指针为空", L"buildingItem指针为空",
                                     L"regionItem指针为空", L"floorItem指针为空"};

} // namespace

std::vector<RvoLevelNew> KvCollabrationImport::GetAllRvoLevels()
{
    std::vector<RvoLevelNew> records;
    for (const levels::Floor& floor : levels::CollectFloors(m_projectId, ImportTexts, KV_HERE))
        records.push_back(RvoLevelNew{floor.Key, floor.Elevation, floor.Name});
    return records;
}

vorn::ElementId KvCollabrationImport::CreateLevel(const RvoLevelNew& level)
{
    return levels::CreateLevel(m_pMyDocument, level.name, level.elevation, KV_HERE);
}

vorn::ElementId KvCollabrationImport::GetDefaultBuildingId(vorn::IDocument* pDocument)
{
    return levels::DefaultBuildingId(pDocument, KV_HERE);
}

bool KvCollabrationImport::ConvertLevels()
{
    std::vector<RvoLevelNew> floors = GetAllRvoLevels();
    // Highest first: 0, 3600, 7200 become 7200, 3600, 0. The stable sort keeps floors of equal
    // elevation in walk order, which makes the order of creation repeatable.
    std::stable_sort(floors.begin(), floors.end(),
                     [](const RvoLevelNew& a, const RvoLevelNew& b) { return a.elevation > b.elevation; });
    KvCollabrationDocConvertorMapDatas& tables = KvCollabrationDocConvertorMapDatas::GetInstance();
    for (RvoLevelNew& floor : floors)
    {
        vorn::ElementId levelId;
        // Results 0 and 3 take over the level of that name without moving it; the others go
        // through CreateLevel, which moves or creates.
        switch (static_cast<int32_t>(IncrementImportUtil::CompareLevel(m_pMyDocument, floor.name, floor.elevation)))
        {
        case 0:
        case 3:
            levelId = LevelUtils::GetLevelIdByName(m_pMyDocument, floor.name);
            break;
        // The floor gets a level beside the one of the same name: "F1" becomes "F1_1". If "F1_1"
        // exists too, CreateLevel moves that one. The key stays unchanged, so elements still find
        // their level by it.
        case 1:
            floor.name += L"_1";
            levelId = CreateLevel(floor);
            break;
        default:
            levelId = CreateLevel(floor);
            break;
        }
        // Also a floor without level is recorded: its elements find none.
        tables.MarkCollabrationLevelToCurLevel(floor.key, levelId);
    }
    return true;
}

// The floors stay in walk order here; sorting by elevation is done in ConvertLevels alone.
std::vector<RvoLevel> KvCollabrationUtil::GetAllRvoLevels(const std::wstring& projectId)
{
    std::vector<RvoLevel> records;
    for (const levels::Floor& floor : levels::CollectFloors(projectId, UtilTexts, KV_HERE))
        records.push_back(RvoLevel{floor.Key, floor.Elevation, floor.Name});
    return records;
}

vorn::ElementId KvCollabrationUtil::CreateLevel(vorn::IDocument* pDoc, const RvoLevel& level)
{
    // The shared step dereferences the document for an existing level, so null has to be stopped
    // here.
    if (!pDoc)
    {
        KV_DEBUG_WARN(L"pDoc指针为空");
        return vorn::ElementId::InvalidID;
    }
    return levels::CreateLevel(pDoc, level.name, level.elevation, KV_HERE);
}

vorn::ElementId KvCollabrationUtil::GetDefaultBuildingId(vorn::IDocument* pDoc)
{
    return levels::DefaultBuildingId(pDoc, KV_HERE);
}

} // namespace kv
