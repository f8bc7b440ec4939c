#pragma once

// The level steps that the import and the utilities share; warnings name
// the public function they were called from.

#include <string>
#include <vector>

#include "KvUiCollaborationCommon.h"
#include "vorn/ElementId.h"

namespace vorn {
class IDocument;
}

namespace kv::levels {

struct Floor
{
    std::wstring Key;
    double Elevation = 0.0;
    std::wstring Name;
};

// The warnings of a walk that differ between its callers.
struct WalkTexts
{
    const wchar_t* SpaceConfigMissing;
    const wchar_t* SiteMissing;
    const wchar_t* BuildingMissing;
    const wchar_t* RegionMissing;
    const wchar_t* FloorMissing;
};

std::vector<Floor> CollectFloors(const std::wstring& projectId, const WalkTexts& texts, const KvSourcePlace& place);
vorn::ElementId CreateLevel(vorn::IDocument* pDocument, const std::wstring& name, double elevation,
                            const KvSourcePlace& place);
vorn::ElementId DefaultBuildingId(vorn::IDocument* pDocument, const KvSourcePlace& place);

} // namespace kv::levels
