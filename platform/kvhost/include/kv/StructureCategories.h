/*
 * Supplies the concrete grades and category identities that the structure inputs refer to. The
 * beam, column, wall and floor inputs keep a grade as a plain int32_t that starts at CSG_C30,
 * while StructureInstanceInput::Category has the type of the identities below.
 */
#pragma once

#include <cstdint>

#include "kv/KvHostExport.h"
#include "vorn/UniIdentity.h"

namespace kv {

// Concrete strength grades C15 ... C80 in steps of 5.
enum ConcreteStrengthGradeType : int32_t
{
    // The value is a position, not the strength: strength is 10 + 5 * value, so 4 gives C30 and 14
    // gives C80. Zero is no grade.
    CSG_C15 = 1,
    CSG_C20 = 2,
    CSG_C25 = 3,
    CSG_C30 = 4,
    CSG_C35 = 5,
    CSG_C40 = 6,
    CSG_C45 = 7,
    CSG_C50 = 8,
    CSG_C55 = 9,
    CSG_C60 = 10,
    CSG_C65 = 11,
    CSG_C70 = 12,
    CSG_C75 = 13,
    CSG_C80 = 14,
};

class KVHOST_API KavelinCategoryUniIdentities
{
public:
    static const vorn::UniIdentity BICU_FRAMED_BEAM;
    static const vorn::UniIdentity BICU_RING_BEAM;
    static const vorn::UniIdentity BICU_LINTEL_BEAM;
    static const vorn::UniIdentity BICU_LINK_BEAM;
    static const vorn::UniIdentity BICU_BEAM_UNCATEGORY;
    static const vorn::UniIdentity BICU_FRAMED_COLUMN;
    static const vorn::UniIdentity BICU_CONTRSTUCTIONAL_COLUMN;
    static const vorn::UniIdentity BICU_COLUMN_UNCATEGORY;
    static const vorn::UniIdentity BICU_SHEAR_WALL;
    static const vorn::UniIdentity BICU_MASONRY_WALL;
    static const vorn::UniIdentity BICU_WALL_UNCATEGORY;
    static const vorn::UniIdentity BICU_STRUCTURE_FLOOR;
    static const vorn::UniIdentity BICU_STRUCTURE_PLATE_HOLE;
};

} // namespace kv
