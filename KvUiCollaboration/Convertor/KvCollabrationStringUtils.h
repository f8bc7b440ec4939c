#pragma once

#include <cstdint>
#include <string>

#include "KvUiCollaborationExport.h"
#include "vorn/Math.h"

namespace kv {

// The number at the start of the trimmed text, read in the "C" locale
// whatever the process locale; 0 when the text does not start with one.
KV_UICOLLABORATION_API double StringToDouble(const std::wstring& text);
KV_UICOLLABORATION_API int64_t StringToInt64(const std::wstring& text);

// The origin of a placement text
// "Origin{X=.. Y=.. Z=..},X{X=1 Y=0 Z=0},Y{X=0 Y=1 Z=0},Z{X=0 Y=0 Z=1}",
// scanned in the "C" locale; a coordinate the text does not give is 0.
vorn::Vector3d ScanPlacementOrigin(const std::string& placement);
vorn::Vector3d ScanPlacementOrigin(const std::wstring& placement);

} // namespace kv
