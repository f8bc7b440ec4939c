// libFuzzer target: any text either gives no geometry or one whose written
// form reads back to the same geometry.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vorn/Geometry.h"
#include "vorn/StringUtil.h"

namespace {

// Ends the process with abort, which libFuzzer takes as a crash and so keeps the input. The code
// after a failed check therefore needs no return of its own.
void Fail(const char* what, const std::wstring& text)
{
    std::fprintf(stderr, "geometry_fuzz: %s\n%s\n", what, vorn::StringUtil::ToString(text).c_str());
    std::abort();
}

void CheckPolygon(const vorn::IPolygon& polygon, const vorn::IPolygon& reread, const std::wstring& written)
{
    const int loops = polygon.GetLoopCount();
    // Text that parsed to a polygon must have at least one loop. The counts are compared first
    // because the walk below uses one count for both polygons.
    if (loops < 1 || loops != reread.GetLoopCount())
        Fail("loop count", written);
    // Starts one before and ends one past the valid indexes. With 2 loops it asks for -1, 0, 1 and
    // 2; -1 and 2 must give an empty loop, 0 and 1 a filled one.
    for (int i = -1; i <= loops; ++i)
    {
        const std::vector<vorn::Vector2d> loop = polygon.GetLoop(i);
        if ((i < 0 || i == loops) != loop.empty())
            Fail("loop index", written);
        if (loop != reread.GetLoop(i))
            Fail("loop differs after reading back", written);
    }
    if (polygon.IsValid() != reread.IsValid())
        Fail("validity differs after reading back", written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring text = vorn::StringUtil::ToWString(std::string(reinterpret_cast<const char*>(data), size));
    vorn::OwnerPtr<vorn::IGeometry> geometry = vorn::IGeometry::CreateFromString(text);
    // Refusing the text is a valid outcome, so the input ends here without an error.
    if (!geometry)
        return 0;

    // The writer is exact and injective, so equal texts mean equal geometries.
    const std::wstring written = geometry->ToString();
    vorn::OwnerPtr<vorn::IGeometry> reread = vorn::IGeometry::CreateFromString(written);
    if (!reread)
        Fail("written text does not read back", written);
    if (reread->ToString() != written)
        Fail("written text reads back as another geometry", written);

    vorn::OwnerPtr<vorn::IGeometry> copy = geometry->Clone();
    if (!copy || copy->ToString() != written)
        Fail("clone differs", written);

    // Other kinds of geometry are checked by their text and clone alone.
    if (const auto* polygon = dynamic_cast<const vorn::IPolygon*>(geometry.get()))
    {
        const auto* rereadPolygon = dynamic_cast<const vorn::IPolygon*>(reread.get());
        if (!rereadPolygon)
            Fail("polygon reads back as another kind", written);
        CheckPolygon(*polygon, *rereadPolygon, written);
    }
    return 0;
}
