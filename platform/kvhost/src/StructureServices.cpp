/*
 * Checks structure records, turns each accepted one into a document element, and lets callers
 * query what was made. The Create functions go through Make, which picks the Check and Keep
 * overloads by record type, creates the element and registers the stored object; a refusal is
 * logged and gives null. Queries look the element up in its document, so a structure whose element
 * was undone drops out of the results though its object is still held. One non-recursive mutex
 * guards the shared state: Make and the Structures functions take it, and the helpers they call
 * rely on it being held.
 */
#include "kv/StructureServices.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "kv/sim/Structures.h"
#include "vorn/BuiltInCategories.h"
#include "vorn/Element.h"
#include "vorn/Family.h"
#include "vorn/sim/Model.h"

namespace kv {

namespace {

using vorn::ElementId;
using vorn::IDocument;
using vorn::sim::ElementKind;
using vorn::sim::Model;

// The values index kKindNames and RefuseAll, so a new kind goes before KindCount and needs a name
// at the same position: Floor is 4 and kKindNames[4] is "floor".
enum Kind : std::size_t
{
    Beam,
    VerticalColumn,
    SlantedColumn,
    Wall,
    Floor,
    PlateHole,
    WallHole,
    KindCount,
};

const char* const kKindNames[KindCount] = {"beam", "vertical-column", "slanted-column", "wall",
                                           "floor", "plate-hole",      "wall-hole"};

// Gives the category used when a record brings no valid one; both column kinds share one, and the
// default branch serves wall holes.
vorn::UniIdentity OwnCategory(Kind kind)
{
    switch (kind)
    {
    case Beam:
        return KavelinCategoryUniIdentities::BICU_BEAM_UNCATEGORY;
    case VerticalColumn:
    case SlantedColumn:
        return KavelinCategoryUniIdentities::BICU_COLUMN_UNCATEGORY;
    case Wall:
        return KavelinCategoryUniIdentities::BICU_WALL_UNCATEGORY;
    case Floor:
        return KavelinCategoryUniIdentities::BICU_STRUCTURE_FLOOR;
    case PlateHole:
        return KavelinCategoryUniIdentities::BICU_STRUCTURE_PLATE_HOLE;
    default:
        return vorn::BuiltInCategoryUniIdentities::BICU_STRUCTURE_WALL_HOLE;
    }
}

// What a created element carries: the record copy, and the object the
// service hands out. The element holds it, so it lives as long as the element.
class Stored
{
public:
    virtual ~Stored() = default;
    sim::CreatedStructure Copy;
    const IDocument* Document = nullptr;
};

// Joins the stored record and the public interface in one object, so the caller's pointer and the
// element's shared pointer refer to the same allocation. The two bases may sit at different
// addresses, which is why lookups use the Stored address.
template <typename Interface>
class StoredAs final : public Stored, public Interface
{
public:
    ElementId GetElementId() const override { return Copy.Element; }
};

struct State
{
    std::mutex Mutex;
    // Also keeps each object alive after its element was undone, so a pointer
    // a caller still holds stays usable until Reset.
    std::vector<std::shared_ptr<Stored>> Made;
    // What Made holds, by the address its element carries as external object.
    std::unordered_map<const void*, const Stored*> ByObject;
    std::vector<sim::StructureRefusal> Refusals;
    bool RefuseAll[KindCount] = {};
    // One-shot: the next element that gets made is of kind Plain instead of Instance. Refused
    // calls leave it set.
    bool NextNotInstance = false;
};

State& TheState()
{
    // Never destroyed: documents may outlive static destruction.
    static State* const state = new State;
    return *state;
}

// The structure the element of that id carries, while the document holds it.
const Stored* StoredAt(const State& state, const IDocument* document, ElementId id)
{
    if (!Model::IsDocument(document))
        return nullptr;
    const vorn::IElement* element = document->GetElement(id);
    if (!element)
        return nullptr;
    // The lookup compares addresses only, so an external object of some other type is simply not
    // found and never dereferenced.
    const auto it = state.ByObject.find(Model::ExternalObjectOf(element).get());
    // An element that carries a known object, but in another document or under another id, does
    // not count as that structure.
    if (it == state.ByObject.end() || it->second->Document != document || it->second->Copy.Element != id)
        return nullptr;
    return it->second;
}

// Goes from the stored object to its document and back, so it is true only while the element
// exists and still carries this very object.
bool IsPresent(const State& state, const Stored& stored)
{
    return StoredAt(state, stored.Document, stored.Copy.Element) == &stored;
}

// Lets a hole demand a host of the right kind: the id of a present beam fails when Floor is asked
// for.
bool IsPresentOf(const State& state, Kind kind, const IDocument* document, ElementId id)
{
    const Stored* stored = StoredAt(state, document, id);
    return stored && stored->Copy.Kind == kKindNames[kind];
}

bool Finite(double value) { return std::isfinite(value); }
bool Finite(const vorn::Vector2d& p) { return Finite(p.X()) && Finite(p.Y()); }
bool Finite(const vorn::Vector3d& p) { return Finite(p.X()) && Finite(p.Y()) && Finite(p.Z()); }

bool Finite(const std::vector<vorn::Vector3d>& points)
{
    for (const vorn::Vector3d& p : points)
        if (!Finite(p))
            return false;
    return true;
}

// A polygon of another implementation could hold what vorn's refuses.
bool Finite(const vorn::IPolygon* polygon)
{
    // A missing polygon counts as finite, so Check can report it later as a missing outline.
    if (!polygon)
        return true;
    for (int i = 0; i < polygon->GetLoopCount(); ++i)
        for (const vorn::Vector2d& p : polygon->GetLoop(i))
            if (!Finite(p))
                return false;
    return true;
}

// Gives a copy the caller owns, or null for null. If Clone yields no polygon, the copy goes
// through the text form instead.
vorn::OwnerPtr<vorn::IPolygon> CopyOf(const vorn::IPolygon* polygon)
{
    if (!polygon)
        return nullptr;
    vorn::OwnerPtr<vorn::IPolygon> copy = vorn::TransferOwnershipCast<vorn::IPolygon>(polygon->Clone());
    if (!copy)
        copy = vorn::TransferOwnershipCast<vorn::IPolygon>(vorn::IGeometry::CreateFromString(polygon->ToString()));
    return copy;
}

bool IsElementOf(IDocument* document, ElementId id) { return document->GetElement(id) != nullptr; }

// The document, family, instance type and level every record names.
std::string CheckCommon(const StructureInstanceInput& input)
{
    IDocument* document = input.Document;
    if (!document)
        return "no document";
    if (!Model::IsDocument(document))
        return "not a document of the host";

    const std::optional<vorn::sim::ElementRecord> family = Model::Element(document, input.FamilyId);
    if (!family || family->Kind != ElementKind::Family)
        return "FamilyId names no family of the document";
    const std::optional<vorn::sim::ElementRecord> type = Model::Element(document, input.InstanceTypeId);
    // Both lookups go by name, so the ids are compared afterwards; a name that leads to a
    // different family or type than the record's id is refused.
    vorn::IFamily* owner = vorn::IFamily::GetFamilyByName(document, family->Name);
    const vorn::IElement* ownType =
        type && type->Kind == ElementKind::InstanceType && owner && owner->GetElementId() == input.FamilyId
            ? owner->GetInstanceTypeByName(type->Name)
            : nullptr;
    if (!ownType || ownType->GetElementId() != input.InstanceTypeId)
        return "InstanceTypeId names no instance type of the family";

    if (!IsElementOf(document, input.LevelId))
        return "LevelId names no element of the document";
    return std::string();
}

// InvalidID means no top level and passes; any other id must name an element.
std::string CheckTopLevel(const StructureInstanceInput& input, ElementId topLevel)
{
    if (topLevel != ElementId::InvalidID && !IsElementOf(input.Document, topLevel))
        return "TopLevelId names no element of the document";
    return std::string();
}

std::string CheckTwoPlanPoints(const std::vector<vorn::Vector3d>& points)
{
    if (points.size() != 2)
        return "needs two position points";
    // Height does not count here: (0,0,0) and (0,0,3) share a plan position and are refused, while
    // (0,0,0) and (1,0,0) pass.
    if (points[0].Vec2d() == points[1].Vec2d())
        return "position points at one plan position";
    return std::string();
}

std::string Check(Kind, const StructureBeamInput& in)
{
    // Numbers are checked first, so a record with a NaN is refused as non-finite even if its
    // document is missing too. Every Check returns an empty string for an accepted record.
    if (!Finite(in.PositionPoints) || !Finite(in.StartOffset) || !Finite(in.EndOffset) || !Finite(in.TopLevelOffset))
        return "non-finite number";
    std::string reason = CheckCommon(in);
    if (reason.empty())
        reason = CheckTwoPlanPoints(in.PositionPoints);
    return reason;
}

std::string Check(Kind kind, const StructureColumnInput& in)
{
    // This has to precede the height test below: a NaN height would get past it, because NaN <=
    // 0.0 is false.
    if (!Finite(in.TiltAngle) || !Finite(in.BottomOffset) || !Finite(in.TopOffset) || !Finite(in.PositionPoints) ||
        !Finite(in.Height))
        return "non-finite number";
    std::string reason = CheckCommon(in);
    if (reason.empty())
        reason = CheckTopLevel(in, in.TopLevelId);
    if (!reason.empty())
        return reason;
    if (kind == VerticalColumn && in.PositionPoints.size() != 1)
        return "needs one position point";
    if (kind == SlantedColumn)
    {
        if (in.PositionPoints.size() != 2)
            return "needs two position points";
        // Unlike for beams and walls, the points are compared in full, so (0,0,0) and (0,0,3) are
        // accepted here.
        if (in.PositionPoints[0] == in.PositionPoints[1])
            return "position points coincide";
    }
    if (in.Height <= 0.0)
        return "Height is not positive";
    return std::string();
}

std::string Check(Kind, const StructureWallInput& in)
{
    if (!Finite(in.PositionPoints) || !Finite(in.BottomOffset) || !Finite(in.TopOffset) || !Finite(in.Height))
        return "non-finite number";
    std::string reason = CheckCommon(in);
    if (reason.empty())
        reason = CheckTopLevel(in, in.TopLevelId);
    // Each step runs only while reason is empty, so the first failed check is the one reported.
    if (reason.empty())
        reason = CheckTwoPlanPoints(in.PositionPoints);
    if (reason.empty() && in.Height <= 0.0)
        reason = "Height is not positive";
    return reason;
}

std::string Check(Kind, const StructureProfileInstanceGeometryInput& in)
{
    // The slope line is optional; its numbers are tested only when it is present.
    const StructureFloorSlopeLineInput* slope = in.SlopeLine.get();
    if (!Finite(in.Outline.get()) || !Finite(in.LevelOffset) ||
        (slope && (!Finite(slope->StartPoint) || !Finite(slope->EndPoint) || !Finite(slope->SlopeValue) ||
                   !Finite(slope->HeightDifference) || !Finite(slope->SlopeAngle))))
        return "non-finite number";
    std::string reason = CheckCommon(in);
    if (!reason.empty())
        return reason;
    if (!in.Outline)
        return "no outline";
    if (!in.Outline->IsValid())
        return "outline is not valid";
    if (in.Outline->GetLoopCount() != 1)
        return "outline has more than one loop";
    if (slope && slope->StartPoint == slope->EndPoint)
        return "slope line starts where it ends";
    return std::string();
}

std::string Check(Kind, const StructurePlateHoleGeometryInput& in)
{
    if (!Finite(in.Outline.get()))
        return "non-finite number";
    std::string reason = CheckCommon(in);
    if (!reason.empty())
        return reason;
    if (!in.Outline)
        return "no outline";
    if (!in.Outline->IsValid())
        return "outline is not valid";
    // Reads the shared state without locking, because Make already holds the mutex; locking it
    // again here would deadlock. The host must be a floor made by this service and still present
    // in the same document.
    if (!IsPresentOf(TheState(), Floor, in.Document, in.HostElementId))
        return "HostElementId names no slab of the document";
    return std::string();
}

std::string Check(Kind, const StructureWallHoleInput& in)
{
    if (!Finite(in.BottomOffset) || !Finite(in.Origin) || !Finite(in.Rotation))
        return "non-finite number";
    std::string reason = CheckCommon(in);
    if (!reason.empty())
        return reason;
    if (!IsPresentOf(TheState(), Wall, in.Document, in.HostWallId))
        return "HostWallId names no wall of the document";
    return std::string();
}

// Records are polymorphic and may own geometry, so each is copied field by field
// where a plain copy cannot be made.
void Keep(sim::CreatedStructure& copy, Kind, const StructureBeamInput& in)
{
    copy.Beam = std::make_shared<const StructureBeamInput>(in);
}

void Keep(sim::CreatedStructure& copy, Kind, const StructureColumnInput& in)
{
    copy.Column = std::make_shared<const StructureColumnInput>(in);
}

void Keep(sim::CreatedStructure& copy, Kind, const StructureWallInput& in)
{
    copy.Wall = std::make_shared<const StructureWallInput>(in);
}

void Keep(sim::CreatedStructure& copy, Kind, const StructureProfileInstanceGeometryInput& in)
{
    // The outline and slope line are owned through pointers, so the base part is assigned first
    // and the other fields one by one. A field added to the record must be added here as well, or
    // the kept copy loses it.
    auto floor = std::make_shared<StructureProfileInstanceGeometryInput>();
    static_cast<StructureInstanceInput&>(*floor) = in;
    floor->Outline = CopyOf(in.Outline.get());
    if (in.SlopeLine)
        floor->SlopeLine = std::make_unique<StructureFloorSlopeLineInput>(*in.SlopeLine);
    floor->LevelOffset = in.LevelOffset;
    floor->ConcreteGrade = in.ConcreteGrade;
    copy.Floor = std::move(floor);
}

void Keep(sim::CreatedStructure& copy, Kind, const StructurePlateHoleGeometryInput& in)
{
    auto hole = std::make_shared<StructurePlateHoleGeometryInput>();
    static_cast<StructureInstanceInput&>(*hole) = in;
    hole->Outline = CopyOf(in.Outline.get());
    hole->HostElementId = in.HostElementId;
    copy.PlateHole = std::move(hole);
    // Repeated outside the record, so both hole kinds give their host in the same place.
    copy.Host = in.HostElementId;
}

void Keep(sim::CreatedStructure& copy, Kind, const StructureWallHoleInput& in)
{
    copy.WallHole = std::make_shared<const StructureWallHoleInput>(in);
    copy.Host = in.HostWallId;
}

// Returns an object the caller does not own, or null with one entry added to Refusals. The lock is
// held for the whole call, so checking a host and registering the hole are one step for other
// threads using this service.
template <typename Interface, typename Record>
Interface* Make(Kind kind, const Record* input)
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);

    std::string reason;
    if (state.RefuseAll[kind])
        reason = "refused by test switch";
    else if (!input)
        reason = "no record";
    else
        reason = Check(kind, *input);

    // Made even for a refusal; it is then released on return, as it never reaches Made.
    auto stored = std::make_shared<StoredAs<Interface>>();
    vorn::IElement* element = nullptr;
    if (reason.empty())
    {
        stored->Copy.Kind = kKindNames[kind];
        stored->Document = input->Document;
        // Copied before creation, so the external object already holds the record when the
        // document receives it; only the element id is filled in later.
        Keep(stored->Copy, kind, *input);

        vorn::sim::ElementSpec spec;
        spec.Kind = state.NextNotInstance ? ElementKind::Plain : ElementKind::Instance;
        spec.TypeId = input->InstanceTypeId;
        spec.Category = input->Category.IsValid() ? input->Category : OwnCategory(kind);
        // The cast makes the element carry the address of the Stored base, the same one used as
        // key in ByObject. The derived pointer could give a different address, and StoredAt would
        // not find it.
        spec.ExternalObject = std::static_pointer_cast<Stored>(stored);
        element = Model::CreateElement(input->Document, spec);
        if (!element)
            reason = "the document made no element";
    }
    if (!element)
    {
        state.Refusals.push_back(sim::StructureRefusal{kKindNames[kind], input ? input->Document : nullptr, reason});
        return nullptr;
    }
    state.NextNotInstance = false;
    stored->Copy.Element = element->GetElementId();
    // Because Made keeps the object alive, no other object can take its address, and the raw
    // pointer in ByObject stays valid until Reset clears both.
    state.Made.push_back(stored);
    state.ByObject.emplace(static_cast<const void*>(static_cast<const Stored*>(stored.get())), stored.get());
    return stored.get();
}

} // namespace

IStructureBasicBeam* IStructureBasicBeam::Create(const StructureBeamInput* input)
{
    return Make<IStructureBasicBeam>(Beam, input);
}

IStructureVerticalColumn* IStructureVerticalColumn::Create(const StructureColumnInput* input)
{
    return Make<IStructureVerticalColumn>(VerticalColumn, input);
}

IStructureSlantedColumn* IStructureSlantedColumn::Create(const StructureColumnInput* input)
{
    return Make<IStructureSlantedColumn>(SlantedColumn, input);
}

IStructureBasicWall* IStructureBasicWall::Create(const StructureWallInput* input)
{
    return Make<IStructureBasicWall>(Wall, input);
}

IStructureFloor* IStructureFloor::Create(const StructureProfileInstanceGeometryInput* input)
{
    return Make<IStructureFloor>(Floor, input);
}

IStructurePlateHole* IStructurePlateHole::Create(const StructurePlateHoleGeometryInput* input)
{
    return Make<IStructurePlateHole>(PlateHole, input);
}

IStructureWallHole* IStructureWallHole::Create(const StructureWallHoleInput* input)
{
    return Make<IStructureWallHole>(WallHole, input);
}

namespace sim {

// Returns the common part of the first record pointer that is set, or a shared empty record when
// none is. A reference into a record lasts only while some copy of the structure still holds that
// record.
const StructureInstanceInput& CreatedStructure::Input() const
{
    static const StructureInstanceInput none;
    const StructureInstanceInput* set[] = {Beam.get(), Column.get(), Wall.get(), Floor.get(), PlateHole.get(),
                                           WallHole.get()};
    for (const StructureInstanceInput* input : set)
        if (input)
            return *input;
    return none;
}

void Structures::Reset()
{
    State& state = TheState();
    // Declared outside the locked block so that the objects are released after the mutex is free.
    // Objects still held by an element live on, but queries no longer find them.
    std::vector<std::shared_ptr<Stored>> made;
    {
        std::lock_guard<std::mutex> lock(state.Mutex);
        made.swap(state.Made);
        state.ByObject.clear();
        state.Refusals.clear();
        for (bool& refuse : state.RefuseAll)
            refuse = false;
        state.NextNotInstance = false;
    }
}

std::vector<CreatedStructure> Structures::Created(const vorn::IDocument* document)
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    std::vector<CreatedStructure> created;
    if (!document)
        return created;
    // Counted first: a large import's copies are made once, not grown into.
    std::size_t count = 0;
    for (const auto& stored : state.Made)
        if (stored->Document == document && IsPresent(state, *stored))
            ++count;
    created.reserve(count);
    // The lock is still held from the count, so both passes see the same list; the copies come out
    // in order of creation.
    for (const auto& stored : state.Made)
        if (stored->Document == document && IsPresent(state, *stored))
            created.push_back(stored->Copy);
    return created;
}

std::optional<CreatedStructure> Structures::Find(const vorn::IDocument* document, vorn::ElementId element)
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    if (!document)
        return std::nullopt;
    if (const Stored* stored = StoredAt(state, document, element))
        return stored->Copy;
    return std::nullopt;
}

std::vector<StructureRefusal> Structures::Refusals()
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    return state.Refusals;
}

// Matches the text against kKindNames: "wall" sets RefuseAll[3] and gives true, while an unknown
// name changes nothing and gives false.
bool Structures::SetRefuseAll(const std::string& kind, bool refuse)
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    for (std::size_t i = 0; i < KindCount; ++i)
        if (kind == kKindNames[i])
        {
            state.RefuseAll[i] = refuse;
            return true;
        }
    return false;
}

void Structures::SetNextNotInstance(bool notInstance)
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    state.NextNotInstance = notInstance;
}

} // namespace sim

} // namespace kv
