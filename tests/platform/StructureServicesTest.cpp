/*
 * Exercises the seven services that create beams, columns, walls, slabs and openings, run against
 * a simulated document host. A test fills an input record, hands it to a service's Create, then
 * compares two things: the element in the document, and the copy or refusal logged by
 * kv::sim::Structures. The refusal tables start from valid records and spoil one thing per row,
 * while the creation tests set telling values and read them back from the logged copy. Openings
 * need a slab or wall made earlier in the same document, so their tests create hosts first. The
 * last tests cover rollback, creation outside a transaction, and the switches that make a service
 * misbehave on request.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kv/StructureServices.h"
#include "kv/sim/Structures.h"
#include "vorn/BuiltInCategories.h"
#include "vorn/Element.h"
#include "vorn/Family.h"
#include "vorn/Geometry.h"
#include "vorn/Parameter.h"
#include "vorn/Transaction.h"
#include "vorn/sim/Model.h"

namespace {

using kv::StructureBeamInput;
using kv::StructureColumnInput;
using kv::StructureInstanceInput;
using kv::StructurePlateHoleGeometryInput;
using kv::StructureProfileInstanceGeometryInput;
using kv::StructureWallHoleInput;
using kv::StructureWallInput;
using kv::sim::CreatedStructure;
using kv::sim::Structures;
using vorn::ElementId;
using vorn::IDocument;
using vorn::IElement;
using vorn::OwnerPtr;
using vorn::UniIdentity;
using vorn::Vector2d;
using vorn::Vector3d;
using vorn::sim::ElementKind;
using vorn::sim::ElementSpec;
using vorn::sim::Model;
using vorn::sim::ParameterSpec;
using Cat = kv::KavelinCategoryUniIdentities;

// NaN compares false with everything, so a check such as "Height <= 0" alone would let it through.
// The tables therefore expect the non-finite reason for it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Infinity passes a plain "greater than zero" test, so an infinite wall height is caught only by a
// separate check for finite numbers. Its negative is used too, for a beam offset.
constexpr double kInf = std::numeric_limits<double>::infinity();

// A plain rectangle of 6000 by 4000 with one loop.
const wchar_t* const kSlabOutline = L"Polygon([(0,0),(6000,0),(6000,4000),(0,4000)])";
// A 1000 by 1000 square that lies wholly inside kSlabOutline.
const wchar_t* const kHoleOutline = L"Polygon([(1000,1000),(2000,1000),(2000,2000),(1000,2000)])";
// The edge from (0,0) to (1000,1000) crosses the edge from (1000,0) to (0,1000) at (500,500),
// which makes the loop cross itself.
const wchar_t* const kBowTie = L"Polygon([(0,0),(1000,1000),(1000,0),(0,1000)])";
// The slab rectangle with the hole square as a second loop. A floor must refuse it, a plate hole
// must accept it.
const wchar_t* const kTwoLoops =
    L"Polygon([(0,0),(6000,0),(6000,4000),(0,4000)],[(1000,1000),(2000,1000),(2000,2000),(1000,2000)])";

// Parses the text afresh on each call and passes ownership to the caller, so two records built
// from the same constant hold separate outlines. The parser returns general geometry, hence the
// cast to the polygon interface.
OwnerPtr<vorn::IPolygon> Polygon(const wchar_t* text)
{
    return vorn::TransferOwnershipCast<vorn::IPolygon>(vorn::IGeometry::CreateFromString(text));
}

// Identity of the one parameter that AddFamily gives its type. The parameter test later looks the
// same value up again through this identity.
UniIdentity WidthUid() { return vorn::GetParamDef_RectSectionWidthBuiltInParameter()->GetUid(); }

// A document of another implementation: no host would take it for its own.
class ForeignDocument final : public IDocument
{
public:
    std::wstring GetName() const override { return L"foreign"; }
    // Returns null for any id. If a service looked up the family before checking the document, the
    // logged reason would be about FamilyId and not the expected "not a document of the host".
    IElement* GetElement(const ElementId&) const override { return nullptr; }
    std::vector<IElement*> GetAllElements() const override { return {}; }
};

// One record of every service, each accepted as it stands.
struct Records
{
    StructureBeamInput Beam;
    // Both column kinds use the same input type. The IsVertical flag and the number of points tell
    // the two records apart: one point for vertical, two for slanted.
    StructureColumnInput Vertical;
    StructureColumnInput Slanted;
    StructureWallInput Wall;
    StructureProfileInstanceGeometryInput Floor;
    StructurePlateHoleGeometryInput PlateHole;
    StructureWallHoleInput WallHole;

    // Returns the part shared by all input types, so one function can spoil a common field of
    // whichever kind is under test. The kind must be one of kKinds, because an unknown string
    // falls through to the wall hole.
    StructureInstanceInput& Of(const std::string& kind)
    {
        if (kind == "beam")
            return Beam;
        if (kind == "vertical-column")
            return Vertical;
        if (kind == "slanted-column")
            return Slanted;
        if (kind == "wall")
            return Wall;
        if (kind == "floor")
            return Floor;
        if (kind == "plate-hole")
            return PlateHole;
        return WallHole;
    }
};

// These strings choose the record in Of and the service in Submit, and are also compared with the
// Kind that Structures logs. Changing a spelling here means changing it in all three places.
const std::vector<std::string> kKinds = {"beam",  "vertical-column", "slanted-column", "wall",
                                         "floor", "plate-hole",      "wall-hole"};

// The id of what the service made, InvalidID when it refused.
ElementId Submit(const std::string& kind, const Records& r, bool nullRecord = false)
{
    // The services return pointers to different interfaces, so the lambda is generic. It turns a
    // null result into InvalidID, which lets callers test success with IsValid alone.
    auto id = [](const auto* made) { return made ? made->GetElementId() : ElementId::InvalidID; };
    // With nullRecord set the service gets a null pointer in place of the record, and the contents
    // of r play no part in the call.
    if (kind == "beam")
        return id(kv::IStructureBasicBeam::Create(nullRecord ? nullptr : &r.Beam));
    if (kind == "vertical-column")
        return id(kv::IStructureVerticalColumn::Create(nullRecord ? nullptr : &r.Vertical));
    if (kind == "slanted-column")
        return id(kv::IStructureSlantedColumn::Create(nullRecord ? nullptr : &r.Slanted));
    if (kind == "wall")
        return id(kv::IStructureBasicWall::Create(nullRecord ? nullptr : &r.Wall));
    if (kind == "floor")
        return id(kv::IStructureFloor::Create(nullRecord ? nullptr : &r.Floor));
    if (kind == "plate-hole")
        return id(kv::IStructurePlateHole::Create(nullRecord ? nullptr : &r.PlateHole));
    // The last kind is reached by falling through, as in Records::Of, so a misspelt kind would
    // quietly test wall holes.
    return id(kv::IStructureWallHole::Create(nullRecord ? nullptr : &r.WallHole));
}

// Compares the eight fields shared by all kinds and leaves geometry and kind-specific fields to
// the caller. A test may therefore change those other fields of its input after Create and still
// pass it here as the wanted value.
void ExpectSameCommon(const StructureInstanceInput& got, const StructureInstanceInput& want)
{
    EXPECT_EQ(got.Document, want.Document);
    EXPECT_EQ(got.FamilyId, want.FamilyId);
    EXPECT_EQ(got.InstanceTypeId, want.InstanceTypeId);
    EXPECT_EQ(got.LevelId, want.LevelId);
    EXPECT_EQ(got.StoreyId, want.StoreyId);
    EXPECT_EQ(got.LevelAttachment, want.LevelAttachment);
    EXPECT_EQ(got.AutoJoin, want.AutoJoin);
    EXPECT_EQ(got.Category, want.Category);
}

// Gives a test a new document with two families, two levels, a type outside any family, and an
// open transaction. The simulation keeps its state behind static functions, so it is reset on both
// sides of a test.
class StructureServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears what an earlier test in the same process may have left behind, including switches
        // and logged refusals. Several tests count log entries from zero.
        Model::Reset();
        Structures::Reset();
        m_doc = Model::CreateDocument(L"target");
        m_family = AddFamily(m_doc, L"矩形梁");
        m_otherFamily = AddFamily(m_doc, L"矩形柱");
        m_level = AddLevel(m_doc, L"1F");
        m_topLevel = AddLevel(m_doc, L"2F");
        // A type element that belongs to no family. It serves the refusal row where InstanceTypeId
        // names a real type, but not one of the given family.
        ElementSpec plainType;
        plainType.Kind = ElementKind::Type;
        m_plainType = Model::AddElement(m_doc, plainType)->GetElementId();

        // Opened once the families, levels and plain type are in place, so the instance types
        // below and whatever the test body creates belong to this transaction.
        m_transaction = vorn::IUserTransaction::Create(m_doc, L"协同转换", true);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // transaction without checking it again.
        ASSERT_TRUE(m_transaction);
        m_type = m_family->CreateInstanceType(L"300x600")->GetElementId();
        // Both families have a type with the same name, so the two instance types differ by id and
        // family but not by name. A service that matched types by name would miss the "type of
        // another family" row.
        m_otherType = m_otherFamily->CreateInstanceType(L"300x600")->GetElementId();
    }

    void TearDown() override
    {
        // The transaction was opened on m_doc, so it has to end before Model::Reset clears the
        // model that owns the document. If it is still uncommitted, its changes are discarded
        // here.
        m_transaction.reset();
        Structures::Reset();
        Model::Reset();
    }

    // Takes the document as an argument because one test needs the same kind of family in a second
    // document. The family has a single type, 300x600, whose width starts at 300.
    // CreateInstanceType must be called with that same type name.
    static vorn::IFamily* AddFamily(IDocument* document, const std::wstring& name)
    {
        vorn::sim::FamilySpec spec;
        spec.Name = name;
        spec.Types.push_back({L"300x600", {ParameterSpec::ByUid(WidthUid(), 300.0)}});
        return Model::AddFamily(document, spec);
    }

    // A level is just a named generic element here. That is enough because the services' refusal
    // speaks only of LevelId naming no element of the document.
    static ElementId AddLevel(IDocument* document, const std::wstring& name)
    {
        ElementSpec spec;
        spec.Kind = ElementKind::Generic;
        spec.Name = name;
        return Model::AddElement(document, spec)->GetElementId();
    }

    // Sets the four fields without which a service refuses the record. Category, StoreyId and the
    // rest keep their defaults, and the empty-category test relies on that.
    void FillCommon(StructureInstanceInput& input) const
    {
        input.Document = m_doc;
        input.FamilyId = m_family->GetElementId();
        input.InstanceTypeId = m_type;
        input.LevelId = m_level;
    }

    // Builds a new set on each call, so a row of a table can spoil its copy without touching the
    // next one. The two opening records take their hosts from m_slab and m_wall and are acceptable
    // only after MakeHosts has run; until then both ids are InvalidID.
    Records Valid() const
    {
        Records r;
        for (const std::string& kind : kKinds)
            FillCommon(r.Of(kind));
        r.Beam.PositionPoints = {{0, 0, 0}, {6000, 0, 0}};
        r.Vertical.PositionPoints = {{0, 0, 0}};
        r.Slanted.IsVertical = false;
        // The end lies 500 to the side and 3000 above the start. The service needs two points that
        // do not coincide.
        r.Slanted.PositionPoints = {{0, 0, 0}, {500, 0, 3000}};
        r.Wall.PositionPoints = {{0, 0, 0}, {0, 6000, 0}};
        r.Floor.Outline = Polygon(kSlabOutline);
        r.PlateHole.Outline = Polygon(kHoleOutline);
        r.PlateHole.HostElementId = m_slab;
        r.WallHole.HostWallId = m_wall;
        return r;
    }

    // A slab and a wall for the openings to cut.
    void MakeHosts()
    {
        // The opening records in r still name InvalidID as their host at this moment. That does no
        // harm, since only the floor and wall records are submitted.
        const Records r = Valid();
        m_slab = Submit("floor", r);
        m_wall = Submit("wall", r);
        // ASSERT leaves only this helper and not the test that called it. On failure the test goes
        // on with an invalid host, and its later checks fail as well.
        ASSERT_TRUE(m_slab.IsValid());
        ASSERT_TRUE(m_wall.IsValid());
    }

    // Returns null for an id whose element is gone, which the rollback test uses as its proof.
    IElement* ElementOf(ElementId id) const { return m_doc->GetElement(id); }

    // The element the service made is an instance of the record's type.
    void ExpectInstanceOfType(const CreatedStructure& made, const UniIdentity& category) const
    {
        // Compares with m_type, so it fits only elements whose record went through FillCommon. The
        // ASSERT lines guard the pointers used below them but end only this helper, not the test.
        IElement* element = ElementOf(made.Element);
        ASSERT_NE(element, nullptr);
        // Being an instance is a matter of answering to this interface. An element made under the
        // not-instance switch has the same type but returns null here.
        EXPECT_NE(element->QueryObject(vorn::IInstance::ClassType), nullptr);
        EXPECT_EQ(element->GetCategory(), category);
        ASSERT_NE(element->GetBasicInformation(), nullptr);
        ASSERT_NE(element->GetBasicInformation()->GetType(), nullptr);
        EXPECT_EQ(element->GetBasicInformation()->GetType()->GetElementId(), m_type);
    }

    // Raw pointers to objects owned by the model. They are valid until Model::Reset, and the
    // fixture must not free them.
    IDocument* m_doc = nullptr;
    vorn::IFamily* m_family = nullptr;
    vorn::IFamily* m_otherFamily = nullptr;
    ElementId m_level;
    ElementId m_topLevel;
    ElementId m_plainType;
    ElementId m_type;
    ElementId m_otherType;
    // Both hosts stay InvalidID until MakeHosts fills them in.
    ElementId m_slab = ElementId::InvalidID;
    ElementId m_wall = ElementId::InvalidID;
    // Resetting this pointer without Commit rolls back what was done since it was opened.
    OwnerPtr<vorn::IUserTransaction> m_transaction;
};

// ---------------------------------------------------------------- refusals

struct RefusalCase
{
    const char* Name;
    std::function<void(StructureInstanceInput&)> Spoil; // none: a null record
    // Compared as a whole string with the logged reason, so rewording a message in the simulation
    // breaks these rows.
    std::string Reason;
};

// Every service refuses these, whatever its record.
TEST_F(StructureServicesTest, EveryServiceRefusesABadDocumentFamilyTypeOrLevel)
{
    // Without hosts the opening records would be faulty from the start, and a row would no longer
    // have exactly one thing wrong.
    MakeHosts();
    ForeignDocument foreign;
    // Once the document is destroyed the pointer serves as a bare value. It is put in a record and
    // compared with the logged one, but the test does not call through it.
    IDocument* gone = Model::CreateDocument(L"gone");
    ASSERT_TRUE(Model::DestroyDocument(gone));
    const ElementId familyId = m_family->GetElementId();
    const ElementId minusOne = ElementId::Create(-1);
    // Far above the ids that this small document hands out, so it stands for a well-formed id with
    // no element behind it.
    const ElementId unused = ElementId::Create(999999);
    const std::string family = "FamilyId names no family of the document";
    const std::string type = "InstanceTypeId names no instance type of the family";
    const std::string level = "LevelId names no element of the document";

    // The reasons also pin the order of the checks. With FamilyId set to a level, m_type is not a
    // type of that family either, yet the family reason is expected, so the family is checked
    // before the type. In "family of another type" the family itself is sound and only the pairing
    // fails, so the type reason is expected.
    const std::vector<RefusalCase> cases = {
        {"null record", nullptr, "no record"},
        {"no document", [](StructureInstanceInput& r) { r.Document = nullptr; }, "no document"},
        {"destroyed document", [&](StructureInstanceInput& r) { r.Document = gone; }, "not a document of the host"},
        {"foreign document", [&](StructureInstanceInput& r) { r.Document = &foreign; }, "not a document of the host"},
        {"family -1", [&](StructureInstanceInput& r) { r.FamilyId = minusOne; }, family},
        {"family InvalidID", [](StructureInstanceInput& r) { r.FamilyId = ElementId::InvalidID; }, family},
        {"family without element", [&](StructureInstanceInput& r) { r.FamilyId = unused; }, family},
        {"family is a level", [&](StructureInstanceInput& r) { r.FamilyId = m_level; }, family},
        {"family is an instance type", [&](StructureInstanceInput& r) { r.FamilyId = m_type; }, family},
        {"type -1", [&](StructureInstanceInput& r) { r.InstanceTypeId = minusOne; }, type},
        {"type InvalidID", [](StructureInstanceInput& r) { r.InstanceTypeId = ElementId::InvalidID; }, type},
        {"type is the family", [&](StructureInstanceInput& r) { r.InstanceTypeId = familyId; }, type},
        {"type is a plain type element", [&](StructureInstanceInput& r) { r.InstanceTypeId = m_plainType; }, type},
        {"type of another family", [&](StructureInstanceInput& r) { r.InstanceTypeId = m_otherType; }, type},
        {"family of another type", [&](StructureInstanceInput& r) { r.FamilyId = m_otherFamily->GetElementId(); },
         type},
        {"level -1", [&](StructureInstanceInput& r) { r.LevelId = minusOne; }, level},
        {"level InvalidID", [](StructureInstanceInput& r) { r.LevelId = ElementId::InvalidID; }, level},
        {"level without element", [&](StructureInstanceInput& r) { r.LevelId = unused; }, level},
    };

    // Runs 18 rows for 7 kinds, 126 submissions in all. The trace names kind and row, as a failing
    // line alone would not tell which of them it was.
    for (const std::string& kind : kKinds)
        for (const RefusalCase& c : cases)
        {
            SCOPED_TRACE(kind + ": " + c.Name);
            Records r = Valid();
            // An empty std::function tests false. It marks the null-record row, and the same test
            // below tells Submit to pass a null pointer.
            if (c.Spoil)
                c.Spoil(r.Of(kind));
            // Both counts are taken just before the call because the document and the refusal log
            // are shared by all rows. What matters is the change: no new element and exactly one
            // new refusal.
            const std::size_t elements = m_doc->GetAllElements().size();
            const std::size_t refusals = Structures::Refusals().size();

            EXPECT_FALSE(Submit(kind, r, !c.Spoil).IsValid());

            // A refusal must leave nothing behind, not even an element that was created and then
            // abandoned.
            EXPECT_EQ(m_doc->GetAllElements().size(), elements);
            const std::vector<kv::sim::StructureRefusal> now = Structures::Refusals();
            ASSERT_EQ(now.size(), refusals + 1);
            EXPECT_EQ(now.back().Kind, kind);
            // With a null record the service has no document to log, so null is expected. In the
            // other rows the log must hold the pointer as given, even when it is foreign,
            // destroyed or null.
            EXPECT_EQ(now.back().Document, c.Spoil ? r.Of(kind).Document : nullptr);
            EXPECT_EQ(now.back().Reason, c.Reason);
        }
}

struct KindRefusalCase
{
    std::string Kind;
    const char* Name;
    // Takes the whole set of records, because the points, outlines and hosts spoiled here live in
    // the separate input types and cannot be reached through the common part.
    std::function<void(Records&)> Spoil;
    // Left empty in the acceptance test, which does not read it.
    std::string Reason;
};

TEST_F(StructureServicesTest, EachServiceRefusesWhatItsGeometryAndNumbersForbid)
{
    // The hosts are needed twice: to keep the opening records valid, and to serve as hosts of the
    // wrong kind, a wall for a plate hole and a slab for a wall hole.
    MakeHosts();
    const ElementId minusOne = ElementId::Create(-1);
    const ElementId unused = ElementId::Create(999999);
    const std::string nonFinite = "non-finite number";
    const std::string two = "needs two position points";
    const std::string samePlan = "position points at one plan position";
    const std::string height = "Height is not positive";
    const std::string top = "TopLevelId names no element of the document";

    // Some rows differ only in which rule they trip. A NaN or infinite height must give the
    // non-finite reason and not the height one, so finiteness is checked first. Beams and walls
    // compare points in plan, so (5,5,0) and (5,5,300) are refused for a beam. A slanted column
    // compares all three coordinates, so only identical points such as (7,8,9) twice are refused.
    const std::vector<KindRefusalCase> cases = {
        {"beam", "no points", [](Records& r) { r.Beam.PositionPoints.clear(); }, two},
        {"beam", "one point", [](Records& r) { r.Beam.PositionPoints.pop_back(); }, two},
        {"beam", "three points", [](Records& r) { r.Beam.PositionPoints.push_back({1, 1, 0}); }, two},
        {"beam", "same plan position at two heights",
         [](Records& r) { r.Beam.PositionPoints = {{5, 5, 0}, {5, 5, 300}}; }, samePlan},
        {"beam", "NaN coordinate", [](Records& r) { r.Beam.PositionPoints[1] = {kNaN, 0, 0}; }, nonFinite},
        {"beam", "infinite start offset", [](Records& r) { r.Beam.StartOffset = kInf; }, nonFinite},
        {"beam", "NaN end offset", [](Records& r) { r.Beam.EndOffset = kNaN; }, nonFinite},
        {"beam", "infinite top level offset", [](Records& r) { r.Beam.TopLevelOffset = -kInf; }, nonFinite},

        {"vertical-column", "no points", [](Records& r) { r.Vertical.PositionPoints.clear(); },
         "needs one position point"},
        {"vertical-column", "two points", [](Records& r) { r.Vertical.PositionPoints.push_back({0, 0, 3000}); },
         "needs one position point"},
        {"vertical-column", "zero height", [](Records& r) { r.Vertical.Height = 0.0; }, height},
        {"vertical-column", "negative height", [](Records& r) { r.Vertical.Height = -3000.0; }, height},
        {"vertical-column", "NaN height", [](Records& r) { r.Vertical.Height = kNaN; }, nonFinite},
        {"vertical-column", "infinite tilt", [](Records& r) { r.Vertical.TiltAngle = kInf; }, nonFinite},
        {"vertical-column", "NaN bottom offset", [](Records& r) { r.Vertical.BottomOffset = kNaN; }, nonFinite},
        {"vertical-column", "infinite top offset", [](Records& r) { r.Vertical.TopOffset = kInf; }, nonFinite},
        {"vertical-column", "NaN point", [](Records& r) { r.Vertical.PositionPoints[0] = {0, kNaN, 0}; }, nonFinite},
        {"vertical-column", "top level -1", [&](Records& r) { r.Vertical.TopLevelId = minusOne; }, top},
        {"vertical-column", "top level without element", [&](Records& r) { r.Vertical.TopLevelId = unused; }, top},

        {"slanted-column", "one point", [](Records& r) { r.Slanted.PositionPoints.pop_back(); }, two},
        {"slanted-column", "three points", [](Records& r) { r.Slanted.PositionPoints.push_back({1, 1, 1}); }, two},
        {"slanted-column", "coinciding points",
         [](Records& r) { r.Slanted.PositionPoints = {{7, 8, 9}, {7, 8, 9}}; }, "position points coincide"},
        {"slanted-column", "zero height", [](Records& r) { r.Slanted.Height = 0.0; }, height},
        {"slanted-column", "infinite point", [](Records& r) { r.Slanted.PositionPoints[1] = {0, 0, kInf}; },
         nonFinite},
        {"slanted-column", "top level -1", [&](Records& r) { r.Slanted.TopLevelId = minusOne; }, top},
        {"slanted-column", "top level without element", [&](Records& r) { r.Slanted.TopLevelId = unused; }, top},

        {"wall", "one point", [](Records& r) { r.Wall.PositionPoints.pop_back(); }, two},
        {"wall", "three points", [](Records& r) { r.Wall.PositionPoints.push_back({9, 9, 0}); }, two},
        {"wall", "same plan position at two heights",
         [](Records& r) { r.Wall.PositionPoints = {{0, 0, 0}, {0, 0, 3000}}; }, samePlan},
        {"wall", "zero height", [](Records& r) { r.Wall.Height = 0.0; }, height},
        {"wall", "negative height", [](Records& r) { r.Wall.Height = -1.0; }, height},
        {"wall", "infinite height", [](Records& r) { r.Wall.Height = kInf; }, nonFinite},
        {"wall", "NaN bottom offset", [](Records& r) { r.Wall.BottomOffset = kNaN; }, nonFinite},
        {"wall", "NaN top offset", [](Records& r) { r.Wall.TopOffset = kNaN; }, nonFinite},
        {"wall", "NaN point", [](Records& r) { r.Wall.PositionPoints[0] = {kNaN, 0, 0}; }, nonFinite},
        {"wall", "top level -1", [&](Records& r) { r.Wall.TopLevelId = minusOne; }, top},
        {"wall", "top level without element", [&](Records& r) { r.Wall.TopLevelId = unused; }, top},

        {"floor", "no outline", [](Records& r) { r.Floor.Outline.reset(); }, "no outline"},
        {"floor", "self-crossing outline", [](Records& r) { r.Floor.Outline = Polygon(kBowTie); },
         "outline is not valid"},
        {"floor", "outline with a hole", [](Records& r) { r.Floor.Outline = Polygon(kTwoLoops); },
         "outline has more than one loop"},
        {"floor", "slope line of no length",
         [](Records& r) {
             r.Floor.SlopeLine = std::make_unique<kv::StructureFloorSlopeLineInput>();
             // Finite but equal points: the line has no length and so gives no direction for a
             // slope.
             r.Floor.SlopeLine->StartPoint = {10, 20};
             r.Floor.SlopeLine->EndPoint = {10, 20};
         },
         "slope line starts where it ends"},
        {"floor", "NaN slope angle",
         [](Records& r) {
             r.Floor.SlopeLine = std::make_unique<kv::StructureFloorSlopeLineInput>();
             // The end is moved away so that the line has a length. Otherwise the rule about a
             // line starting where it ends could refuse the record first and hide the number under
             // test.
             r.Floor.SlopeLine->EndPoint = {6000, 0};
             r.Floor.SlopeLine->SlopeAngle = kNaN;
         },
         nonFinite},
        {"floor", "infinite slope value",
         [](Records& r) {
             r.Floor.SlopeLine = std::make_unique<kv::StructureFloorSlopeLineInput>();
             r.Floor.SlopeLine->EndPoint = {6000, 0};
             r.Floor.SlopeLine->SlopeValue = kInf;
         },
         nonFinite},
        {"floor", "NaN height difference",
         [](Records& r) {
             r.Floor.SlopeLine = std::make_unique<kv::StructureFloorSlopeLineInput>();
             r.Floor.SlopeLine->EndPoint = {6000, 0};
             r.Floor.SlopeLine->HeightDifference = kNaN;
         },
         nonFinite},
        {"floor", "infinite slope start",
         [](Records& r) {
             r.Floor.SlopeLine = std::make_unique<kv::StructureFloorSlopeLineInput>();
             // The end stays at its default here. The infinite start must be reported as a
             // non-finite number and not as a line of no length.
             r.Floor.SlopeLine->StartPoint = {kInf, 0};
         },
         nonFinite},
        {"floor", "infinite level offset", [](Records& r) { r.Floor.LevelOffset = kInf; }, nonFinite},

        {"plate-hole", "no outline", [](Records& r) { r.PlateHole.Outline.reset(); }, "no outline"},
        {"plate-hole", "self-crossing outline", [](Records& r) { r.PlateHole.Outline = Polygon(kBowTie); },
         "outline is not valid"},
        {"plate-hole", "host InvalidID", [](Records& r) { r.PlateHole.HostElementId = ElementId::InvalidID; },
         "HostElementId names no slab of the document"},
        {"plate-hole", "host -1", [&](Records& r) { r.PlateHole.HostElementId = minusOne; },
         "HostElementId names no slab of the document"},
        {"plate-hole", "host is a wall", [&](Records& r) { r.PlateHole.HostElementId = m_wall; },
         "HostElementId names no slab of the document"},
        {"plate-hole", "host is a level", [&](Records& r) { r.PlateHole.HostElementId = m_level; },
         "HostElementId names no slab of the document"},

        {"wall-hole", "host InvalidID", [](Records& r) { r.WallHole.HostWallId = ElementId::InvalidID; },
         "HostWallId names no wall of the document"},
        {"wall-hole", "host -1", [&](Records& r) { r.WallHole.HostWallId = minusOne; },
         "HostWallId names no wall of the document"},
        {"wall-hole", "host is a slab", [&](Records& r) { r.WallHole.HostWallId = m_slab; },
         "HostWallId names no wall of the document"},
        {"wall-hole", "host is a level", [&](Records& r) { r.WallHole.HostWallId = m_level; },
         "HostWallId names no wall of the document"},
        {"wall-hole", "NaN origin", [](Records& r) { r.WallHole.Origin = {0, kNaN, 0}; }, nonFinite},
        {"wall-hole", "infinite rotation", [](Records& r) { r.WallHole.Rotation = kInf; }, nonFinite},
        {"wall-hole", "NaN bottom offset", [](Records& r) { r.WallHole.BottomOffset = kNaN; }, nonFinite},
    };

    for (const KindRefusalCase& c : cases)
    {
        SCOPED_TRACE(c.Kind + ": " + c.Name);
        Records r = Valid();
        // Called without a check, so a row in this table must have a function, unlike the
        // null-record row of the common table.
        c.Spoil(r);
        const std::size_t elements = m_doc->GetAllElements().size();

        EXPECT_FALSE(Submit(c.Kind, r).IsValid());

        EXPECT_EQ(m_doc->GetAllElements().size(), elements);
        const std::vector<kv::sim::StructureRefusal> refusals = Structures::Refusals();
        // Stops before back() is called on an empty vector, which would be undefined behaviour.
        ASSERT_FALSE(refusals.empty());
        EXPECT_EQ(refusals.back().Kind, c.Kind);
        // These rows leave the common fields alone, so the logged document is the fixture's own.
        EXPECT_EQ(refusals.back().Document, m_doc);
        EXPECT_EQ(refusals.back().Reason, c.Reason);
    }
}

// The records the refusal tables start from, and the edges just inside the rules.
TEST_F(StructureServicesTest, RecordsJustInsideTheRulesAreAccepted)
{
    MakeHosts();
    // Several rows mirror a refused one from the other side. (1,1,0) and (1,1,3000) share a plan
    // position, which a beam may not do but a slanted column may. A height of 1e-9 is still
    // positive. Two loops are fine for a plate hole though not for a floor. A TopLevelId of
    // InvalidID means no top level is given, while -1 is refused.
    const std::vector<KindRefusalCase> cases = {
        {"beam", "as it stands", [](Records&) {}, ""},
        {"vertical-column", "as it stands", [](Records&) {}, ""},
        {"slanted-column", "points differing only in height",
         [](Records& r) { r.Slanted.PositionPoints = {{1, 1, 0}, {1, 1, 3000}}; }, ""},
        {"vertical-column", "top level InvalidID", [](Records& r) { r.Vertical.TopLevelId = ElementId::InvalidID; },
         ""},
        {"wall", "a top level", [&](Records& r) { r.Wall.TopLevelId = m_topLevel; }, ""},
        {"wall", "tiny positive height", [](Records& r) { r.Wall.Height = 1e-9; }, ""},
        {"floor", "a sloped slab",
         [](Records& r) {
             r.Floor.SlopeLine = std::make_unique<kv::StructureFloorSlopeLineInput>();
             // One unit of length is enough for a slope line. The slope numbers stay at their
             // defaults, which the service must accept.
             r.Floor.SlopeLine->EndPoint = {0, 1};
         },
         ""},
        {"plate-hole", "an outline with two loops", [](Records& r) { r.PlateHole.Outline = Polygon(kTwoLoops); }, ""},
        {"wall-hole", "as it stands", [](Records&) {}, ""},
    };
    for (const KindRefusalCase& c : cases)
    {
        SCOPED_TRACE(c.Kind + ": " + c.Name);
        Records r = Valid();
        c.Spoil(r);
        EXPECT_TRUE(Submit(c.Kind, r).IsValid());
    }
    // Holds for the whole test, the two hosts included. The log starts empty after SetUp, so even
    // one refusal would show.
    EXPECT_TRUE(Structures::Refusals().empty());
}

// ---------------------------------------------------------------- creations

TEST_F(StructureServicesTest, BeamKeepsEveryFieldOfItsRecord)
{
    StructureBeamInput in;
    FillCommon(in);
    in.StoreyId = ElementId::Create(4242);
    in.LevelAttachment = 2;
    in.AutoJoin = true;
    in.Category = Cat::BICU_RING_BEAM;
    in.PositionPoints = {{100, 200, 0}, {6100, 200, 0}};
    in.ChainPredecessor = 77;
    // The three offsets have different values and signs, so a copy that swapped two of them would
    // fail below.
    in.StartOffset = 12.5;
    in.EndOffset = -7.25;
    in.TopLevelOffset = -50.0;
    in.Mirrored = true;
    in.ZPositionType = 1;
    in.SectionAnchor = 3;
    in.ConcreteGrade = kv::CSG_C45;

    kv::IStructureBasicBeam* beam = kv::IStructureBasicBeam::Create(&in);
    ASSERT_NE(beam, nullptr);
    // Spoils the caller's record after the call. The checks below still expect two points and a
    // start offset of 12.5, which holds only if the service stored a copy of its own.
    in.PositionPoints.clear();
    in.StartOffset = 0.0;

    const std::vector<CreatedStructure> made = Structures::Created(m_doc);
    // An exact count, since the beam is the only thing this test creates through a service.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].Kind, "beam");
    EXPECT_EQ(made[0].Element, beam->GetElementId());
    // Only openings have a host; for a beam the field must stay invalid.
    EXPECT_FALSE(made[0].Host.IsValid());
    ExpectInstanceOfType(made[0], Cat::BICU_RING_BEAM);
    ASSERT_TRUE(made[0].Beam);
    const StructureBeamInput& got = *made[0].Beam;
    ExpectSameCommon(got, in);
    // Compared with literal points because the input's own list was cleared above. The extra
    // parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(got.PositionPoints, (std::vector<Vector3d>{{100, 200, 0}, {6100, 200, 0}}));
    EXPECT_EQ(got.ChainPredecessor, 77);
    // Exact comparison of doubles is right here, as the value is copied and not computed.
    EXPECT_EQ(got.StartOffset, 12.5);
    EXPECT_EQ(got.EndOffset, -7.25);
    EXPECT_EQ(got.TopLevelOffset, -50.0);
    EXPECT_TRUE(got.Mirrored);
    EXPECT_EQ(got.ZPositionType, 1);
    EXPECT_EQ(got.SectionAnchor, 3);
    EXPECT_EQ(got.ConcreteGrade, kv::CSG_C45);
    // Input() must refer to the common part of the stored beam itself. Comparing addresses rules
    // out a second copy that could drift from the first.
    EXPECT_EQ(&made[0].Input(), &got);
}

TEST_F(StructureServicesTest, ColumnsKeepEveryFieldOfTheirRecord)
{
    struct Case
    {
        std::string Kind;
        bool Vertical;
        std::vector<Vector3d> Points;
        // One row has a real level and the other InvalidID, so both a given and an absent top
        // level must come back unchanged.
        ElementId TopLevel;
    };
    const std::vector<Case> cases = {
        {"vertical-column", true, {{1, 2, 3}}, m_topLevel},
        {"slanted-column", false, {{0, 0, 0}, {300, 400, 3000}}, ElementId::InvalidID},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Kind);
        StructureColumnInput in;
        FillCommon(in);
        // An id of -1 is refused as family, type or level, yet accepted as storey. The service
        // stores StoreyId without looking it up.
        in.StoreyId = ElementId::Create(-1);
        in.LevelAttachment = 0;
        in.AutoJoin = true;
        in.Category = Cat::BICU_FRAMED_COLUMN;
        in.IsVertical = c.Vertical;
        in.TiltAngle = 0.25;
        in.TopLevelId = c.TopLevel;
        in.BottomOffset = 10.0;
        in.TopOffset = -20.0;
        in.SectionAnchor = 5;
        in.TopAttachment = 2;
        in.BottomAttachment = 0;
        in.ConcreteGrade = kv::CSG_C60;
        in.PositionPoints = c.Points;
        // The record is kept as given, not reconciled. The slanted points rise 3000 and shift 500
        // in plan (300 and 400 at right angles), while Height says 3300 and TiltAngle 0.25, and
        // neither value follows from the points.
        in.Height = 3300.0;
        in.Mirrored = true;
        in.ChainPredecessor = 9;
        in.SectionShape = UniIdentity::Create(L"Rect");

        // The two services return different pointer types, and a conditional expression needs one
        // common type. Casting one branch to the shared column interface lets the other convert by
        // itself.
        kv::IStructureColumn* column = c.Vertical
                                           ? static_cast<kv::IStructureColumn*>(kv::IStructureVerticalColumn::Create(&in))
                                           : kv::IStructureSlantedColumn::Create(&in);
        ASSERT_NE(column, nullptr);

        // Looked up by id and not by position, because on the second pass the log already holds
        // the column from the first.
        const std::optional<CreatedStructure> made = Structures::Find(m_doc, column->GetElementId());
        ASSERT_TRUE(made);
        EXPECT_EQ(made->Kind, c.Kind);
        ExpectInstanceOfType(*made, Cat::BICU_FRAMED_COLUMN);
        ASSERT_TRUE(made->Column);
        const StructureColumnInput& got = *made->Column;
        ExpectSameCommon(got, in);
        EXPECT_EQ(got.IsVertical, c.Vertical);
        EXPECT_EQ(got.TiltAngle, 0.25);
        EXPECT_EQ(got.TopLevelId, c.TopLevel);
        EXPECT_EQ(got.BottomOffset, 10.0);
        EXPECT_EQ(got.TopOffset, -20.0);
        EXPECT_EQ(got.SectionAnchor, 5);
        EXPECT_EQ(got.TopAttachment, 2);
        EXPECT_EQ(got.BottomAttachment, 0);
        EXPECT_EQ(got.ConcreteGrade, kv::CSG_C60);
        EXPECT_EQ(got.PositionPoints, c.Points);
        EXPECT_EQ(got.Height, 3300.0);
        EXPECT_TRUE(got.Mirrored);
        EXPECT_EQ(got.ChainPredecessor, 9);
        EXPECT_EQ(got.SectionShape, UniIdentity::Create(L"Rect"));
    }
}

TEST_F(StructureServicesTest, WallKeepsEveryFieldOfItsRecord)
{
    StructureWallInput in;
    FillCommon(in);
    in.StoreyId = m_topLevel;
    in.LevelAttachment = 1;
    in.Category = Cat::BICU_SHEAR_WALL;
    in.PositionPoints = {{0, 0, 0}, {0, 4500, 0}};
    // A negative predecessor is neither refused nor normalised; it must come back as -3.
    in.ChainPredecessor = -3;
    in.BottomOffset = 15.0;
    in.TopOffset = -100.0;
    // Height and TopLevelId are both set. The service must keep the two as they are and not let
    // one replace the other.
    in.Height = 2800.0;
    in.TopLevelId = m_topLevel;
    in.LocationLine = 2;
    in.ConcreteGrade = kv::CSG_C15;

    kv::IStructureBasicWall* wall = kv::IStructureBasicWall::Create(&in);
    ASSERT_NE(wall, nullptr);

    const std::optional<CreatedStructure> made = Structures::Find(m_doc, wall->GetElementId());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Kind, "wall");
    ExpectInstanceOfType(*made, Cat::BICU_SHEAR_WALL);
    ASSERT_TRUE(made->Wall);
    const StructureWallInput& got = *made->Wall;
    ExpectSameCommon(got, in);
    // Comparing with the input itself works here because, unlike in the beam test, it is not
    // changed after the call.
    EXPECT_EQ(got.PositionPoints, in.PositionPoints);
    EXPECT_EQ(got.ChainPredecessor, -3);
    EXPECT_EQ(got.BottomOffset, 15.0);
    EXPECT_EQ(got.TopOffset, -100.0);
    EXPECT_EQ(got.Height, 2800.0);
    EXPECT_EQ(got.TopLevelId, m_topLevel);
    EXPECT_EQ(got.LocationLine, 2);
    EXPECT_EQ(got.ConcreteGrade, kv::CSG_C15);
}

TEST_F(StructureServicesTest, SlabKeepsACopyOfItsOutlineAndSlopeLine)
{
    StructureProfileInstanceGeometryInput in;
    FillCommon(in);
    in.StoreyId = ElementId::Create(12);
    in.Outline = Polygon(kSlabOutline);
    in.SlopeLine = std::make_unique<kv::StructureFloorSlopeLineInput>();
    in.SlopeLine->Kind = 1;
    in.SlopeLine->StartPoint = {0, 0};
    in.SlopeLine->EndPoint = {6000, 0};
    // The slope numbers are stored side by side without being made to agree. The line is 6000 long
    // and 6000 times 0.05 is 300, but the angle is not derived from either and must still come
    // back unchanged.
    in.SlopeLine->SlopeValue = 0.05;
    in.SlopeLine->HeightDifference = 300.0;
    in.SlopeLine->SlopeAngle = 0.5235987755982988;
    in.LevelOffset = -30.0;
    in.ConcreteGrade = kv::CSG_C35;

    kv::IStructureFloor* slab = kv::IStructureFloor::Create(&in);
    ASSERT_NE(slab, nullptr);
    // Kept for its address only, as the outline is freed just below. The service made its copy
    // while this one was alive, so the two addresses cannot coincide through reused memory.
    const vorn::IPolygon* callersOutline = in.Outline.get();
    // The service reads the record during the call only.
    in.Outline.reset();
    // The logged copy must still show the angle set before the call. A service that shared the
    // slope line would show 9.0.
    in.SlopeLine->SlopeAngle = 9.0;

    const std::optional<CreatedStructure> made = Structures::Find(m_doc, slab->GetElementId());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Kind, "floor");
    // No category was set in this record, so the element must carry the one that slabs have by
    // default.
    ExpectInstanceOfType(*made, Cat::BICU_STRUCTURE_FLOOR);
    ASSERT_TRUE(made->Floor);
    const StructureProfileInstanceGeometryInput& got = *made->Floor;
    ExpectSameCommon(got, in);
    ASSERT_TRUE(got.Outline);
    EXPECT_NE(got.Outline.get(), callersOutline);
    // The caller's outline is gone by now, so the text is compared with that of a polygon parsed
    // anew from the same constant. Going through ToString on both sides avoids depending on how
    // the text is laid out.
    EXPECT_EQ(got.Outline->ToString(), Polygon(kSlabOutline)->ToString());
    ASSERT_TRUE(got.SlopeLine);
    EXPECT_EQ(got.SlopeLine->Kind, 1);
    EXPECT_EQ(got.SlopeLine->StartPoint, Vector2d(0, 0));
    EXPECT_EQ(got.SlopeLine->EndPoint, Vector2d(6000, 0));
    EXPECT_EQ(got.SlopeLine->SlopeValue, 0.05);
    EXPECT_EQ(got.SlopeLine->HeightDifference, 300.0);
    EXPECT_EQ(got.SlopeLine->SlopeAngle, 0.5235987755982988);
    EXPECT_EQ(got.LevelOffset, -30.0);
    EXPECT_EQ(got.ConcreteGrade, kv::CSG_C35);

    // The opposite case: without a slope line the copy must hold none either, not one filled with
    // defaults.
    Records flat = Valid();
    const ElementId flatId = Submit("floor", flat);
    const std::optional<CreatedStructure> flatMade = Structures::Find(m_doc, flatId);
    ASSERT_TRUE(flatMade);
    EXPECT_FALSE(flatMade->Floor->SlopeLine);
}

TEST_F(StructureServicesTest, OpeningsKeepTheirRecordAndCutTheHostTheyName)
{
    // Makes its own hosts instead of calling MakeHosts, because two of each are needed to tell
    // which one an opening was given.
    const Records hosts = Valid();
    const ElementId firstSlab = Submit("floor", hosts);
    const ElementId secondSlab = Submit("floor", hosts);
    const ElementId firstWall = Submit("wall", hosts);
    const ElementId secondWall = Submit("wall", hosts);

    StructurePlateHoleGeometryInput plate;
    FillCommon(plate);
    plate.StoreyId = ElementId::Create(5);
    plate.Outline = Polygon(kHoleOutline);
    // The plate hole names the second slab and the wall hole further down names the first wall. A
    // service that simply took the first host, or the latest one, would get one of the two wrong.
    plate.HostElementId = secondSlab;
    kv::IStructurePlateHole* plateHole = kv::IStructurePlateHole::Create(&plate);
    ASSERT_NE(plateHole, nullptr);

    StructureWallHoleInput wall;
    FillCommon(wall);
    wall.Category = vorn::BuiltInCategoryUniIdentities::BICU_STRUCTURE_WALL_HOLE;
    wall.BottomOffset = 900.0;
    wall.Origin = {1500, 0, 900};
    wall.Rotation = 1.5;
    wall.ZPositionType = 1;
    wall.HostWallId = firstWall;
    kv::IStructureWallHole* wallHole = kv::IStructureWallHole::Create(&wall);
    ASSERT_NE(wallHole, nullptr);

    const std::optional<CreatedStructure> p = Structures::Find(m_doc, plateHole->GetElementId());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Kind, "plate-hole");
    // The host is logged in two places, in Host and in the copied record, and both must name the
    // same element.
    EXPECT_EQ(p->Host, secondSlab);
    ExpectInstanceOfType(*p, Cat::BICU_STRUCTURE_PLATE_HOLE);
    ASSERT_TRUE(p->PlateHole);
    ExpectSameCommon(*p->PlateHole, plate);
    EXPECT_EQ(p->PlateHole->HostElementId, secondSlab);
    ASSERT_TRUE(p->PlateHole->Outline);
    EXPECT_EQ(p->PlateHole->Outline->ToString(), plate.Outline->ToString());

    const std::optional<CreatedStructure> w = Structures::Find(m_doc, wallHole->GetElementId());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Kind, "wall-hole");
    EXPECT_EQ(w->Host, firstWall);
    ExpectInstanceOfType(*w, vorn::BuiltInCategoryUniIdentities::BICU_STRUCTURE_WALL_HOLE);
    ASSERT_TRUE(w->WallHole);
    ExpectSameCommon(*w->WallHole, wall);
    EXPECT_EQ(w->WallHole->BottomOffset, 900.0);
    EXPECT_EQ(w->WallHole->Origin, Vector3d(1500, 0, 900));
    EXPECT_EQ(w->WallHole->Rotation, 1.5);
    EXPECT_EQ(w->WallHole->ZPositionType, 1u);
    EXPECT_EQ(w->WallHole->HostWallId, firstWall);

    const std::vector<CreatedStructure> made = Structures::Created(m_doc);
    std::vector<std::string> kinds;
    for (const CreatedStructure& s : made)
        kinds.push_back(s.Kind);
    // The log keeps the order of creation across kinds and does not group them.
    EXPECT_EQ(kinds, (std::vector<std::string>{"floor", "floor", "wall", "wall", "plate-hole", "wall-hole"}));
    // Two slabs made from one record must still be two elements. If the ids were equal, the host
    // checks above would prove nothing.
    EXPECT_NE(secondSlab, firstSlab);
    EXPECT_NE(secondWall, firstWall);
}

// A host known in one document is no host in another.
TEST_F(StructureServicesTest, AnOpeningFindsNoHostInAnotherDocument)
{
    MakeHosts();
    IDocument* other = Model::CreateDocument(L"other");
    vorn::IFamily* family = AddFamily(other, L"洞口");
    ElementId level;
    for (int i = 0; i < 30; ++i) // ids as high as those of the first document's hosts
        level = AddLevel(other, L"1F");
    // Guards the premise of the test. The wall's number must fall within the range already used in
    // the other document, or the refusal would show only that the number is unknown there, not
    // that hosts are kept apart by document.
    ASSERT_LT(m_wall.AsInt64(), level.AsInt64());

    StructureWallHoleInput wall;
    wall.Document = other;
    wall.FamilyId = family->GetElementId();
    wall.InstanceTypeId = family->CreateInstanceType(L"300x600")->GetElementId();
    wall.LevelId = level;
    wall.HostWallId = m_wall;
    EXPECT_EQ(kv::IStructureWallHole::Create(&wall), nullptr);

    StructurePlateHoleGeometryInput plate;
    // Assigns just the common part, so the plate record takes over document, family, type and
    // level from the wall-hole record while its outline and host are set separately.
    static_cast<StructureInstanceInput&>(plate) = wall;
    plate.Outline = Polygon(kHoleOutline);
    plate.HostElementId = m_slab;
    EXPECT_EQ(kv::IStructurePlateHole::Create(&plate), nullptr);

    const std::vector<kv::sim::StructureRefusal> refusals = Structures::Refusals();
    // An exact count also shows that making the hosts caused no refusal.
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_EQ(refusals[0].Reason, "HostWallId names no wall of the document");
    EXPECT_EQ(refusals[1].Reason, "HostElementId names no slab of the document");
    EXPECT_EQ(refusals[1].Document, other);
}

TEST_F(StructureServicesTest, AnEmptyCategoryGivesTheKindsOwnAndTheCopyKeepsItEmpty)
{
    MakeHosts();
    // The two column kinds share one default category, so there are seven rows but only six
    // categories.
    const std::vector<std::pair<std::string, UniIdentity>> cases = {
        {"beam", Cat::BICU_BEAM_UNCATEGORY},
        {"vertical-column", Cat::BICU_COLUMN_UNCATEGORY},
        {"slanted-column", Cat::BICU_COLUMN_UNCATEGORY},
        {"wall", Cat::BICU_WALL_UNCATEGORY},
        {"floor", Cat::BICU_STRUCTURE_FLOOR},
        {"plate-hole", Cat::BICU_STRUCTURE_PLATE_HOLE},
        {"wall-hole", vorn::BuiltInCategoryUniIdentities::BICU_STRUCTURE_WALL_HOLE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        const ElementId id = Submit(c.first, Valid());
        ASSERT_TRUE(id.IsValid());
        EXPECT_EQ(ElementOf(id)->GetCategory(), c.second);
        const std::optional<CreatedStructure> made = Structures::Find(m_doc, id);
        ASSERT_TRUE(made);
        // The default goes to the element alone. The logged copy must still show the empty
        // category the caller passed, so a test can tell a default from an explicit choice.
        EXPECT_FALSE(made->Input().Category.IsValid());
    }
}

TEST_F(StructureServicesTest, TypeParametersWrittenThroughTheInstanceReachTheFamilyType)
{
    const Records r = Valid();
    // A beam and a wall made from the same instance type, so a change made through one can be
    // looked for through the other.
    IElement* first = ElementOf(Submit("beam", r));
    IElement* second = ElementOf(Submit("wall", r));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    vorn::IElementParameters* typeParameters = first->GetBasicInformation()->GetType()->GetElementParameters();
    ASSERT_NE(typeParameters, nullptr);
    OwnerPtr<vorn::IParameter> width = typeParameters->GetParameterByUid(WidthUid());
    ASSERT_TRUE(width);
    // Changing the parameter object is only half of the write. SetParameter then hands it back to
    // the type, and the checks on the family come after that.
    width->SetValueAsDouble(450.0);
    ASSERT_TRUE(typeParameters->SetParameter(width.get(), false));

    // The family type finds parameters by number and not by identity, so the document's definition
    // library translates one into the other first.
    const int id = vorn::IParameterDefinitionLibrary::Get(m_doc)->GetParameterDefinitionIdByUid(WidthUid());
    vorn::IParameter* inFamily = m_family->GetFamilyTypeByName(L"300x600")->GetParameterById(id);
    ASSERT_NE(inFamily, nullptr);
    // The width started at 300 in AddFamily, so 450 can only have come from the write through the
    // beam's type.
    EXPECT_EQ(inFamily->GetValueAsDouble(), 450.0);
    // Two instances of one type share it.
    EXPECT_EQ(second->GetBasicInformation()->GetType()->GetElementParameters()->GetParameterByUid(WidthUid())
                  ->GetValueAsDouble(),
              450.0);
}

// ---------------------------------------------------------------- transactions

TEST_F(StructureServicesTest, StructuresOfADiscardedTransactionAreGoneAndHostNothing)
{
    const Records r = Valid();
    const ElementId kept = Submit("beam", r);
    // Makes the beam permanent, along with the instance types created in SetUp. The records used
    // later still name m_type, so it has to survive the rollback below.
    ASSERT_TRUE(m_transaction->Commit());
    m_transaction.reset();

    m_transaction = vorn::IUserTransaction::Create(m_doc, L"second", true);
    kv::IStructureFloor* slab = kv::IStructureFloor::Create(&r.Floor);
    ASSERT_NE(slab, nullptr);
    const ElementId slabId = slab->GetElementId();
    const ElementId wallId = Submit("wall", r);
    Records openings = Valid();
    // Only the plate hole gets a host for now. The wall hole's is set in the third transaction,
    // when that wall no longer exists.
    openings.PlateHole.HostElementId = slabId;
    ASSERT_TRUE(Submit("plate-hole", openings).IsValid());
    // Deletes the committed beam inside the second transaction, so that the rollback has a
    // deletion to undo as well as creations.
    ASSERT_TRUE(Model::DeleteElement(m_doc, kept));
    // The slab, the wall and the plate hole. The deleted beam has already dropped out of the list,
    // though its deletion is not committed.
    EXPECT_EQ(Structures::Created(m_doc).size(), 3u);
    // No Commit came before this, so the three creations and the deletion are all undone.
    m_transaction.reset();

    const std::vector<CreatedStructure> made = Structures::Created(m_doc);
    // The beam is listed again and the other three are gone, so the list follows the document's
    // state and is not a plain history of calls.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].Element, kept);
    EXPECT_EQ(ElementOf(slabId), nullptr);
    EXPECT_FALSE(Structures::Find(m_doc, slabId));
    // The caller's pointer outlives the undone element.
    EXPECT_EQ(slab->GetElementId(), slabId);

    m_transaction = vorn::IUserTransaction::Create(m_doc, L"third", true);
    openings.WallHole.HostWallId = wallId;
    // Still names the slab that was rolled back. Its id was valid when handed out, but the service
    // must judge it by the document as it is now.
    EXPECT_FALSE(Submit("plate-hole", openings).IsValid());
    EXPECT_FALSE(Submit("wall-hole", openings).IsValid());
    const std::vector<kv::sim::StructureRefusal> refusals = Structures::Refusals();
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_EQ(refusals[0].Reason, "HostElementId names no slab of the document");
    EXPECT_EQ(refusals[1].Reason, "HostWallId names no wall of the document");
}

TEST_F(StructureServicesTest, ACreationOutsideATransactionIsRecordedAsSuch)
{
    ASSERT_TRUE(m_transaction->Commit());
    m_transaction.reset();
    // Drops the changes recorded during SetUp, so the count below covers the beam alone.
    Model::ClearRecords();

    const ElementId id = Submit("beam", Valid());
    ASSERT_TRUE(id.IsValid());
    const std::vector<vorn::sim::ChangeRecord> changes = Model::UntransactedChanges();
    // The creation goes through without a transaction, but the model notes it. Exactly one entry
    // is expected, so a single service call must not show up as several changes.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].Kind, vorn::sim::ChangeKind::ElementCreated);
    EXPECT_EQ(changes[0].Element, id);
    EXPECT_EQ(Structures::Created(m_doc).size(), 1u);
}

// ---------------------------------------------------------------- faults

TEST_F(StructureServicesTest, RefuseAllSwitchStopsOnlyTheChosenService)
{
    MakeHosts();
    // The slab service goes by "floor", so "slab" is an unknown name. The call must report that
    // with false and switch nothing off.
    EXPECT_FALSE(Structures::SetRefuseAll("slab", true));
    for (const std::string& kind : kKinds)
    {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(Structures::SetRefuseAll(kind, true));
        // Submits all seven kinds while one is switched off, 49 calls over the outer loop. In a
        // pass only the call for the switched kind may fail.
        for (const std::string& other : kKinds)
            EXPECT_EQ(Submit(other, Valid()).IsValid(), other != kind) << other;
        const std::vector<kv::sim::StructureRefusal> refusals = Structures::Refusals();
        ASSERT_FALSE(refusals.empty());
        EXPECT_EQ(refusals.back().Kind, kind);
        EXPECT_EQ(refusals.back().Reason, "refused by test switch");
        // Has to be undone before the next pass, which expects all other services to work. The
        // line after it shows that the service recovers.
        ASSERT_TRUE(Structures::SetRefuseAll(kind, false));
        EXPECT_TRUE(Submit(kind, Valid()).IsValid());
    }
}

TEST_F(StructureServicesTest, NotInstanceSwitchAffectsTheNextCreatedElementOnly)
{
    // Works once: the next element created is a plain one, after which the switch is off again.
    Structures::SetNextNotInstance(true);
    Records bad = Valid();
    bad.Beam.LevelId = ElementId::Create(-1);
    EXPECT_FALSE(Submit("beam", bad).IsValid()); // a refusal does not use it up

    // The earlier refusal was for a beam and this is a wall, so the pending switch is tied to no
    // kind.
    const ElementId plain = Submit("wall", Valid());
    const ElementId instance = Submit("wall", Valid());
    ASSERT_TRUE(plain.IsValid());
    ASSERT_TRUE(instance.IsValid());

    EXPECT_EQ(ElementOf(plain)->QueryObject(vorn::IInstance::ClassType), nullptr);
    EXPECT_EQ(Model::Element(m_doc, plain)->Kind, ElementKind::Plain);
    // A plain element still knows its type and is still logged. It lacks only the instance
    // interface and has another kind in the model.
    EXPECT_EQ(ElementOf(plain)->GetBasicInformation()->GetType()->GetElementId(), m_type);
    EXPECT_TRUE(Structures::Find(m_doc, plain));
    EXPECT_NE(ElementOf(instance)->QueryObject(vorn::IInstance::ClassType), nullptr);
}

TEST_F(StructureServicesTest, ResetForgetsRecordsAndSwitchesButNotTheDocument)
{
    const Records r = Valid();
    kv::IStructureBasicBeam* beam = kv::IStructureBasicBeam::Create(&r.Beam);
    ASSERT_NE(beam, nullptr);
    const ElementId beamId = beam->GetElementId();
    // A record with nothing filled in names no usable family, so it is refused and gives Reset a
    // log entry to clear.
    Submit("wall", Records{});
    // Both switches are left on, so that the checks after Reset can tell whether it turned them
    // off.
    ASSERT_TRUE(Structures::SetRefuseAll("beam", true));
    Structures::SetNextNotInstance(true);

    Structures::Reset();

    EXPECT_TRUE(Structures::Created(m_doc).empty());
    EXPECT_TRUE(Structures::Refusals().empty());
    // Reset clears what Structures has logged but removes nothing from the model. The family, type
    // and level stay too, which is why Valid() still works below.
    EXPECT_NE(ElementOf(beamId), nullptr);
    // The document still holds the object the service handed out.
    EXPECT_EQ(beam->GetElementId(), beamId);
    // Success here shows the refuse-all switch for beams is off, and the interface check that
    // follows shows the not-instance switch is cleared as well.
    const ElementId again = Submit("beam", Valid());
    ASSERT_TRUE(again.IsValid());
    EXPECT_NE(ElementOf(again)->QueryObject(vorn::IInstance::ClassType), nullptr);
}

} // namespace
