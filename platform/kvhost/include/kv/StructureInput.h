#pragma once

#include <cstdint>
#include <vector>

#include "kv/KvHostExport.h"
#include "kv/StructureCategories.h"
#include "vorn/ElementId.h"
#include "vorn/Geometry.h"
#include "vorn/Math.h"
#include "vorn/OwnerPtr.h"
#include "vorn/UniIdentity.h"

namespace vorn {
class IDocument;
}

namespace kv {

// What every structure creation service reads.
class KVHOST_API StructureInstanceInput
{
public:
    virtual ~StructureInstanceInput();

    vorn::IDocument* Document = nullptr;
    vorn::ElementId FamilyId;
    vorn::ElementId InstanceTypeId;
    vorn::ElementId LevelId;
    vorn::ElementId StoreyId;
    // How the instance is tied to its level (0: by its bottom).
    int32_t LevelAttachment = 0;
    // Whether the host joins the new instance with its neighbours.
    bool AutoJoin = false;
    vorn::UniIdentity Category;
};

class KVHOST_API StructureLinearInstanceInput : public StructureInstanceInput
{
public:
    std::vector<vorn::Vector3d> PositionPoints;
    // The element the new one continues, when it is drawn in a chain.
    int64_t ChainPredecessor = 0;
};

class KVHOST_API StructureBeamInput : public StructureLinearInstanceInput
{
public:
    double StartOffset = 0.0;
    double EndOffset = 0.0;
    double TopLevelOffset = 0.0;
    bool Mirrored = false;
    // 0: the beam's top at the level offset; 1: its centre.
    int32_t ZPositionType = 0;
    int32_t SectionAnchor = 2;
    int32_t ConcreteGrade = CSG_C30;
};

class KVHOST_API StructureColumnInput : public StructureInstanceInput
{
public:
    bool IsVertical = true;
    double TiltAngle = 0.0;
    vorn::ElementId TopLevelId;
    double BottomOffset = 0.0;
    double TopOffset = 0.0;
    int32_t SectionAnchor = 4;
    int32_t TopAttachment = 1;
    int32_t BottomAttachment = 1;
    int32_t ConcreteGrade = CSG_C30;
    std::vector<vorn::Vector3d> PositionPoints;
    double Height = 3000.0;
    bool Mirrored = false;
    int64_t ChainPredecessor = 0;
    vorn::UniIdentity SectionShape;
};

class KVHOST_API StructureWallInput : public StructureLinearInstanceInput
{
public:
    double BottomOffset = 0.0;
    double TopOffset = 0.0;
    double Height = 3000.0;
    vorn::ElementId TopLevelId;
    // 1: the wall's centre line on its position line.
    int32_t LocationLine = 1;
    int32_t ConcreteGrade = CSG_C30;
};

// A slope line of a sloped slab.
struct KVHOST_API StructureFloorSlopeLineInput
{
    int32_t Kind = 0;
    vorn::Vector2d StartPoint;
    vorn::Vector2d EndPoint;
    double SlopeValue = 0.0;
    double HeightDifference = 0.0;
    double SlopeAngle = 0.0; // radians
};

class KVHOST_API StructureProfileInstanceGeometryInput : public StructureInstanceInput
{
public:
    vorn::OwnerPtr<vorn::IPolygon> Outline;
    // Empty for a flat slab.
    vorn::OwnerPtr<StructureFloorSlopeLineInput> SlopeLine;
    double LevelOffset = 0.0;
    int32_t ConcreteGrade = CSG_C30;
};

class KVHOST_API StructurePlateHoleGeometryInput : public StructureInstanceInput
{
public:
    vorn::OwnerPtr<vorn::IPolygon> Outline;
    vorn::ElementId HostElementId;
};

class KVHOST_API StructureWallHoleInput : public StructureInstanceInput
{
public:
    double BottomOffset = 0.0;
    vorn::Vector3d Origin;
    double Rotation = 0.0;
    // 0: measured from the bottom of the opening; 1: from its centre.
    uint32_t ZPositionType = 0;
    vorn::ElementId HostWallId;
};

} // namespace kv
