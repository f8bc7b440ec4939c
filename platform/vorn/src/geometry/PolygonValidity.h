#pragma once

#include <vector>

#include "vorn/Math.h"

namespace vorn::detail {

// The checks of IPolygon::IsValid (docs/geometry-text-form.md, "Valid polygons").
bool IsValidPolygon(const std::vector<std::vector<Vector2d>>& loops);

} // namespace vorn::detail
