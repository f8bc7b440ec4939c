#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "KvCollabrationTextLess.h"
#include "KvUiCollaborationExport.h"
#include "kv/ImportLog.h"
#include "kv/StructureCategories.h"
#include "vorn/ElementId.h"

namespace wyd {
struct DatasetInfo;
}

namespace kv {

// The tables an import's steps share: grade codes, floor keys to host
// levels, converted hosts for openings, the import log, dataset records and
// the project name. One per process.
class KV_UICOLLABORATION_API KvCollabrationDocConvertorMapDatas
{
public:
    static KvCollabrationDocConvertorMapDatas& GetInstance();
    ~KvCollabrationDocConvertorMapDatas();

    KvCollabrationDocConvertorMapDatas(const KvCollabrationDocConvertorMapDatas&) = delete;
    KvCollabrationDocConvertorMapDatas& operator=(const KvCollabrationDocConvertorMapDatas&) = delete;

    // The grade of exactly this code; C30 for any other text.
    ConcreteStrengthGradeType GetConcreteGradeByCollabrationString(const std::wstring& code) const;

    // An empty key is ignored; a key marked again takes the new level.
    void MarkCollabrationLevelToCurLevel(const std::wstring& floorKey, const vorn::ElementId& levelId);
    // An id of value -1 (not InvalidID) when the key is empty or unknown.
    vorn::ElementId GetElementIdByCollabrationLevel(const std::wstring& floorKey) const;

    // The last record for a collaboration id wins.
    void SetParentElementIds(vorn::ElementId collaborationId, vorn::ElementId hostId);
    // InvalidID when the collaboration element was not converted.
    vorn::ElementId GetHoleParentElementId(vorn::ElementId collaborationId) const;
    std::map<vorn::ElementId, vorn::ElementId>& GetParentElementIds();

    ImportLog& GetRVOImportLog();

    // Keeps the previous name when the project cannot be loaded.
    void SetProjectName(const std::wstring& projectId);
    const std::wstring& GetProjectName() const;

    void AddDatasetInfoToMap(std::shared_ptr<wyd::DatasetInfo> datasetInfo);
    std::shared_ptr<wyd::DatasetInfo> FindDatasetInfo(const std::wstring& datasetId) const;
    std::unordered_map<std::wstring, std::shared_ptr<wyd::DatasetInfo>>& GetDatasetInfoMap();
    void ClearDatasetInfoMap();

private:
    KvCollabrationDocConvertorMapDatas();
    void InitConcreteMap();

    std::map<std::wstring, ConcreteStrengthGradeType> m_concreteGradeMap;
    std::map<std::wstring, vorn::ElementId, TextLess> m_levelIdMap;
    std::map<vorn::ElementId, vorn::ElementId> m_parentElementIds;
    ImportLog m_rvoImportLog;
    std::unordered_map<std::wstring, std::shared_ptr<wyd::DatasetInfo>> m_datasetInfoMap;
    std::wstring m_projectName;
};

} // namespace kv
