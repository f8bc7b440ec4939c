#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/Geometry.h"
#include "vorn/Math.h"

namespace vorn::detail {

// Text comes from the collaboration platform: bound what one text may cost.
// A polygon at the limits still writes well under kMaxTextLength, so every
// geometry that Create accepts reads back.
constexpr std::size_t kMaxTextLength = 1u << 20;
constexpr std::size_t kMaxPolygonPoints = 10000;
constexpr std::size_t kMaxPolygonLoops = 1000;

OwnerPtr<IGeometry> ParseGeometry(std::wstring_view text);

// Builds the text form; numbers are written shortest-exact in the "C" form.
class TextWriter
{
public:
    explicit TextWriter(const char* kind);

    TextWriter& Point(const Vector2d& p);
    TextWriter& Point(const Vector3d& p);
    TextWriter& Loop(const std::vector<Vector2d>& loop);
    TextWriter& Interval(const Intervald& interval);
    std::wstring Finish();

private:
    void Number(double value);
    void Bound(double value);
    void Separate();

    std::string m_text;
    bool m_needComma = false;
};

} // namespace vorn::detail
