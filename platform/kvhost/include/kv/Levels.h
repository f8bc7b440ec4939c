#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kv/KvHostExport.h"
#include "vorn/ElementId.h"
#include "vorn/Math.h"
#include "vorn/UniIdentity.h"

namespace vorn {
class IDocument;
class IElement;
} // namespace vorn

namespace kv {

// A level of a host document. It hangs off its owner element, a
// vorn::IGenericElement whose external object is the level; the document owns
// both.
class KVHOST_API ILevel
{
public:
    virtual ~ILevel() = default;

    // The new level, or null when the host refuses (docs/levels-and-grids.md).
    // The level is the line from start to end at the start's height.
    static ILevel* Create(vorn::IDocument* document, const vorn::ElementId& levelTypeId, const std::wstring& name,
                          const vorn::Vector3d& start, const vorn::Vector3d& end, const vorn::Vector3d& direction,
                          const vorn::ElementId& buildingId, int32_t options);

    // The external object of a generic element as a level: null when it is
    // not a level this library made. A plain static_cast of a level's external
    // object gives the same pointer.
    static ILevel* FromExternalObject(void* externalObject);

    // Null when the level is no longer in its document.
    virtual vorn::IElement* GetOwnerElement() const = 0;
    virtual std::wstring GetName() const = 0;
    // Millimetres.
    virtual double GetElevation() const = 0;
    virtual void SetElevation(double elevation) = 0;
};

class KVHOST_API LevelUtils
{
public:
    // The owner element's id of the document's level of that name, or InvalidID.
    static vorn::ElementId GetLevelIdByName(vorn::IDocument* document, const std::wstring& name);
};

// How a floor compares with the levels of a document.
enum LevelCompareType : int32_t
{
    // A level of that name lies at that elevation.
    LCT_SAME = 0,
    // A level of that name lies at another elevation.
    LCT_NAME_AT_OTHER_ELEVATION = 1,
    // No level has that name.
    LCT_NEW = 2,
    // Another level lies at that elevation; the name becomes that level's.
    LCT_SAME_ELEVATION = 3,
};

class KVHOST_API IncrementImportUtil
{
public:
    // May change `name`; the caller goes on with the name as left.
    static LevelCompareType CompareLevel(vorn::IDocument* document, std::wstring& name, double elevation);
};

class KVHOST_API FenqDocUtils
{
public:
    // The document's elements of that category, in the document's order.
    static std::vector<vorn::IElement*> GetElementsByCategory(vorn::IDocument* document,
                                                              const vorn::UniIdentity& category);
};

// What a model view is made from.
class KVHOST_API FenqModelViewInput
{
public:
    FenqModelViewInput();
    virtual ~FenqModelViewInput();

    vorn::IDocument* Document = nullptr;
    std::wstring Name;
    std::wstring ViewType;
    vorn::Vector3d ViewDirection = vorn::Vector3d::NegaUnitZ;
    vorn::Vector3d Origin;
    vorn::Vector3d RightDirection = vorn::Vector3d::UnitX;
    vorn::Vector3d UpDirection = vorn::Vector3d::UnitY;
    bool UseCropRegion = false;
    double CropRegionWidth = 0.0;
    double CropRegionHeight = 0.0;
    bool CropRegionVisible = false;
    // Degrees.
    double FieldOfView = 45.0;
    bool Perspective = false;
    int32_t DetailLevel = 10;
    bool IsTemplate = false;
    bool Locked = false;
};

class KVHOST_API FenqPlanViewInput : public FenqModelViewInput
{
public:
    FenqPlanViewInput();
    ~FenqPlanViewInput() override;

    ILevel* Level = nullptr;
    // View range, millimetres from the level.
    double TopOffset = 2300.0;
    double CutPlaneOffset = 1200.0;
    double BottomOffset = -150.0;
    double ViewDepthOffset = -150.0;
};

class KVHOST_API IFenqPlanView
{
public:
    virtual ~IFenqPlanView() = default;

    // The new plan view, owned by the document, or null when the host refuses.
    static IFenqPlanView* Create(const FenqPlanViewInput* input);

    // Null when the view is no longer in its document.
    virtual vorn::IElement* GetOwnerElement() const = 0;
    virtual std::wstring GetName() const = 0;
};

} // namespace kv
