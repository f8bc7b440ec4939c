/*
 * Defines the category identities of the structural elements: beams, columns, walls, floors and
 * plate holes. They are set during static initialization, so an initializer in another source file
 * that reads one may run before it is set.
 */
#include "kv/StructureCategories.h"

namespace kv {

namespace {
// The shared prefix keeps these texts apart from other categories: L"RingBeam" gives
// "KavelinCategory:RingBeam".
vorn::UniIdentity Category(const wchar_t* name) { return vorn::UniIdentity::Create(std::wstring(L"KavelinCategory:") + name); }
} // namespace

const vorn::UniIdentity KavelinCategoryUniIdentities::BICU_FRAMED_BEAM = Category(L"FramedBeam");
const vorn::UniIdentity KavelinCategoryUniIdentities::BICU_RING_BEAM = Category(L"RingBeam");
const vorn::UniIdentity KavelinCategoryUniIdentities::BICU_LINTEL_BEAM = Category(L"LintelBeam");
const vorn::UniIdentity KavelinCategoryUniIdentities::BICU_LINK_BEAM = Category(L"LinkBeam");
const vorn::UniIdentity KavelinCategoryUniIdentities::BICU_BEAM_UNCATEGORY = Category(L"BeamUncategory");
const vorn::UniIdentity KavelinCategoryUniIdentities::BICU_FRAMED_COLUMN = Category(L"FramedColumn");
// Only the text goes into the identity, so it need not match the member name; changing the text
// changes the identity.
const vorn::UniIdentity KavelinCategoryUniIdentities::BICU_CONTRSTUCTIONAL_COLUMN = Category(L"ConstructionalColumn");
const vorn::UniIdentity KavelinCategoryUniIdentities::BICU_COLUMN_UNCATEGORY = Category(L"ColumnUncategory");
const vorn::UniIdentity KavelinCategoryUniIdentities::BICU_SHEAR_WALL = Category(L"ShearWall");
const vorn::UniIdentity KavelinCategoryUniIdentities::BICU_MASONRY_WALL = Category(L"MasonryWall");
const vorn::UniIdentity KavelinCategoryUniIdentities::BICU_WALL_UNCATEGORY = Category(L"WallUncategory");
const vorn::UniIdentity KavelinCategoryUniIdentities::BICU_STRUCTURE_FLOOR = Category(L"StructureFloor");
const vorn::UniIdentity KavelinCategoryUniIdentities::BICU_STRUCTURE_PLATE_HOLE = Category(L"StructurePlateHole");

} // namespace kv
