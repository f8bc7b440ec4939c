#pragma once

#include <vector>

#include "vorn/Math.h"

namespace vorn::detail {

// Sign (-1, 0, +1) of the cross product (b - a) x (c - a), exact for every
// pair of finite doubles: +1 when a, b, c turn counter-clockwise.
int Orientation(const Vector2d& a, const Vector2d& b, const Vector2d& c);

// Sign of the signed area of a closed loop (shoelace sum), exact.
int LoopAreaSign(const std::vector<Vector2d>& loop);

} // namespace vorn::detail
