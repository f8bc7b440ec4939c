/*
 * Keeps the lookup tables that the steps of an import write and read through one process-wide
 * object. The grade table is filled once by the constructor; the others start empty and grow as
 * steps record levels, converted elements and datasets. A step that records must therefore run
 * before the step that looks up, or the lookup yields its fallback value. Nothing is reset between
 * imports on its own, and access is not locked.
 */
#include "KvCollabrationDocConvertorMapDatas.h"

#include "KvUiCollaborationCommon.h"
#include "vorn/StringUtil.h"
#include "wyd/CollaborationProject.h"

namespace kv {

// Created on the first call and kept until the process ends, so the reference may be held.
KvCollabrationDocConvertorMapDatas& KvCollabrationDocConvertorMapDatas::GetInstance()
{
    static KvCollabrationDocConvertorMapDatas instance;
    return instance;
}

KvCollabrationDocConvertorMapDatas::KvCollabrationDocConvertorMapDatas() { InitConcreteMap(); }

KvCollabrationDocConvertorMapDatas::~KvCollabrationDocConvertorMapDatas() = default;

// The pairs follow a pattern, the fifth and sixth digits giving the grade: 18503500 stands beside
// CSG_C35. The lookup does not use it, so a new grade needs its own pair here.
void KvCollabrationDocConvertorMapDatas::InitConcreteMap()
{
    static const std::pair<const wchar_t*, ConcreteStrengthGradeType> grades[] = {
        {L"18501500", CSG_C15}, {L"18502000", CSG_C20}, {L"18502500", CSG_C25}, {L"18503000", CSG_C30},
        {L"18503500", CSG_C35}, {L"18504000", CSG_C40}, {L"18504500", CSG_C45}, {L"18505000", CSG_C50},
        {L"18505500", CSG_C55}, {L"18506000", CSG_C60}, {L"18506500", CSG_C65}, {L"18507000", CSG_C70},
        {L"18507500", CSG_C75}, {L"18508000", CSG_C80},
    };
    for (const auto& [code, grade] : grades)
        m_concreteGradeMap.emplace(code, grade);
}

// Compares the whole text: 18504000 gives CSG_C40, while 18504200 is not listed and gives CSG_C30.
// The result does not tell a fallback from a real C30.
ConcreteStrengthGradeType KvCollabrationDocConvertorMapDatas::GetConcreteGradeByCollabrationString(
    const std::wstring& code) const
{
    auto it = m_concreteGradeMap.find(code);
    return it == m_concreteGradeMap.end() ? CSG_C30 : it->second;
}

// Keys are matched by TextLess, so two texts it ranks as equal share one level.
void KvCollabrationDocConvertorMapDatas::MarkCollabrationLevelToCurLevel(const std::wstring& floorKey,
                                                                         const vorn::ElementId& levelId)
{
    // Since an empty key is never stored, looking one up always ends in the -1 fallback.
    if (floorKey.empty())
        return;
    m_levelIdMap[floorKey] = levelId;
}

vorn::ElementId KvCollabrationDocConvertorMapDatas::GetElementIdByCollabrationLevel(const std::wstring& floorKey) const
{
    auto it = m_levelIdMap.find(floorKey);
    return it == m_levelIdMap.end() ? vorn::ElementId::Create(-1) : it->second;
}

void KvCollabrationDocConvertorMapDatas::SetParentElementIds(vorn::ElementId collaborationId, vorn::ElementId hostId)
{
    m_parentElementIds[collaborationId] = hostId;
}

// A host element must be recorded with SetParentElementIds before its openings are handled,
// otherwise they find no parent.
vorn::ElementId KvCollabrationDocConvertorMapDatas::GetHoleParentElementId(vorn::ElementId collaborationId) const
{
    auto it = m_parentElementIds.find(collaborationId);
    return it == m_parentElementIds.end() ? vorn::ElementId::InvalidID : it->second;
}

// Gives the live map, so changes made by the caller affect later parent lookups.
std::map<vorn::ElementId, vorn::ElementId>& KvCollabrationDocConvertorMapDatas::GetParentElementIds()
{
    return m_parentElementIds;
}

ImportLog& KvCollabrationDocConvertorMapDatas::GetRVOImportLog() { return m_rvoImportLog; }

// Loads the project just to copy its name, so GetProjectName needs no project afterwards.
void KvCollabrationDocConvertorMapDatas::SetProjectName(const std::wstring& projectId)
{
    std::shared_ptr<wyd::ICollaborationProject> pProject = wyd::ICollaborationProject::Load(projectId);
    if (!pProject)
    {
        KV_DEBUG_WARN(L"pProject为空");
        return;
    }
    m_projectName = pProject->GetName();
}

const std::wstring& KvCollabrationDocConvertorMapDatas::GetProjectName() const { return m_projectName; }

void KvCollabrationDocConvertorMapDatas::AddDatasetInfoToMap(std::shared_ptr<wyd::DatasetInfo> datasetInfo)
{
    if (!datasetInfo)
    {
        KV_DEBUG_WARN(L"datasetInfo为空");
        return;
    }
    // A record with the same id replaces the earlier one. Reading Id beside std::move works
    // because the move itself happens inside the assignment, after the key has been built.
    m_datasetInfoMap[vorn::StringUtil::ToWString(datasetInfo->Id)] = std::move(datasetInfo);
}

// Returns null for an unknown id. The caller shares ownership, so a record it holds outlives
// ClearDatasetInfoMap.
std::shared_ptr<wyd::DatasetInfo> KvCollabrationDocConvertorMapDatas::FindDatasetInfo(
    const std::wstring& datasetId) const
{
    auto it = m_datasetInfoMap.find(datasetId);
    return it == m_datasetInfoMap.end() ? nullptr : it->second;
}

std::unordered_map<std::wstring, std::shared_ptr<wyd::DatasetInfo>>& KvCollabrationDocConvertorMapDatas::
    GetDatasetInfoMap()
{
    return m_datasetInfoMap;
}

void KvCollabrationDocConvertorMapDatas::ClearDatasetInfoMap() { m_datasetInfoMap.clear(); }

} // namespace kv
