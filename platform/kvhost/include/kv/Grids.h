#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kv/KvHostExport.h"
#include "vorn/Geometry.h"
#include "vorn/Math.h"
#include "vorn/OwnerPtr.h"

namespace vorn {
class IDocument;
class IElement;
} // namespace vorn

namespace kv {

// What a grid is made from. Owns its curves: moved, never copied.
struct KVHOST_API GridNewInput
{
    GridNewInput();
    ~GridNewInput();
    GridNewInput(GridNewInput&&) noexcept;
    GridNewInput& operator=(GridNewInput&&) noexcept;

    vorn::IDocument* Document = nullptr;
    // Millimetres: the heights the grid lines span.
    vorn::Intervald VerticalExtents;
    std::vector<vorn::OwnerPtr<vorn::ICurve2d>> Curves;
    // The host's line style of the grid.
    uint32_t LineStyle = 1;
    // How the grid is labelled; -1 leaves it to the document.
    int32_t LabelStyle = -1;
    std::wstring Name;
    bool StartBubbleVisible = false;
    bool EndBubbleVisible = false;
};

class KVHOST_API GridNewUtils
{
public:
    // True when a grid of the document already has that name.
    static bool IsNameDuplicated(vorn::IDocument* document, const std::wstring& name);
    // The heights new grids span in the document (docs/levels-and-grids.md).
    static vorn::Intervald GetGridDefaultVerticalExtents(vorn::IDocument* document, const vorn::IPlane* plane,
                                                         int32_t options);
    // Fills both flags with the document's presets; false, flags untouched,
    // when there is no document.
    static bool setGridNewPresetParameter(vorn::IDocument* document, bool& startBubbleVisible,
                                          bool& endBubbleVisible);
};

class KVHOST_API IGridNew
{
public:
    virtual ~IGridNew() = default;

    // The new grid, owned by the document, or null when the host refuses.
    static IGridNew* Create(const GridNewInput* input);

    // Null when the grid is no longer in its document.
    virtual vorn::IElement* GetOwnerElement() const = 0;
    virtual std::wstring GetName() const = 0;
};

} // namespace kv
