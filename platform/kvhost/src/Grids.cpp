#include "kv/Grids.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "kv/sim/LevelsAndGrids.h"
#include "vorn/Element.h"
#include "vorn/sim/Model.h"

namespace kv {

namespace sim {

// Lets the grid half reach the shared refusal record.
struct LevelsAndGridsAccess
{
    static void Refuse(const vorn::IDocument* document, std::string reason)
    {
        LevelsAndGrids::RecordRefusal(LevelsAndGridsRefusal{"grid", document, std::move(reason)});
    }
};

} // namespace sim

namespace {

using vorn::ElementId;
using vorn::IDocument;
using vorn::IElement;
using vorn::sim::ElementKind;
using vorn::sim::Model;

// How far grids reach below the lowest and above the highest level.
constexpr double kExtentsMargin = 1000.0;

// The grid object that an owner element carries. Owner is filled in only after the document has
// made that element, and Copy is this file's own copy of the input, so it does not depend on the
// caller's record living on.
class GridImpl final : public IGridNew
{
public:
    IElement* GetOwnerElement() const override;
    std::wstring GetName() const override { return Name; }

    IDocument* Document = nullptr;
    ElementId Owner;
    std::wstring Name;
    bool Created = false;
    std::shared_ptr<const GridNewInput> Copy;
};

struct State
{
    // Keeps every grid alive until Reset (see the level half).
    std::vector<std::shared_ptr<GridImpl>> Grids;
    // Keyed by the address of the grid's IGridNew part. The pointers are weak, so the map itself
    // keeps no grid alive.
    std::map<const void*, std::weak_ptr<GridImpl>> GridByObject;
    bool Refuse = false;
    bool OwnerMissing = false;
};

State& TheState()
{
    // Never destroyed: documents may outlive static destruction.
    static State* const state = new State;
    return *state;
}

// Finds the grid by looking up the address of the element's external object instead of casting it,
// because a generic element may carry an object of another type. Gives null for a null element,
// for one that is not generic and for an object that is not in the map.
GridImpl* GridOf(const IElement* element)
{
    if (!element)
        return nullptr;
    auto* generic = static_cast<vorn::IGenericElement*>(element->QueryObject(vorn::IGenericElement::ClassType));
    const void* object = generic ? generic->GetExternalObject() : nullptr;
    const auto it = object ? TheState().GridByObject.find(object) : TheState().GridByObject.end();
    return it == TheState().GridByObject.end() ? nullptr : it->second.lock().get();
}

bool IsPresent(const GridImpl& grid)
{
    // The document is checked first because the stored pointer may outlive it. Comparing the grid
    // found with this one also rejects an id that no longer leads to this grid.
    return Model::IsDocument(grid.Document) && GridOf(grid.Document->GetElement(grid.Owner)) == &grid;
}

std::vector<GridImpl*> GridsIn(const IDocument* document)
{
    std::vector<GridImpl*> grids;
    if (Model::IsDocument(document))
        for (IElement* element : document->GetAllElements())
            if (GridImpl* grid = GridOf(element))
                grids.push_back(grid);
    return grids;
}

// Compares names exactly, among the grids the document holds now, so a name is free again once its
// grid has left the document.
bool NameTaken(const IDocument* document, const std::wstring& name)
{
    for (const GridImpl* grid : GridsIn(document))
        if (grid->Name == name)
            return true;
    return false;
}

IElement* GridImpl::GetOwnerElement() const
{
    if (TheState().OwnerMissing || !IsPresent(*this))
        return nullptr;
    return Document->GetElement(Owner);
}

bool Finite(const vorn::Vector2d& p) { return std::isfinite(p.X()) && std::isfinite(p.Y()); }

vorn::OwnerPtr<vorn::ICurve2d> CopyOf(const vorn::ICurve2d& curve)
{
    return vorn::TransferOwnershipCast<vorn::ICurve2d>(curve.Clone());
}

// Returns the reason for a refusal, or an empty string when the record is acceptable. The first
// failed test decides, so the order matters: the test switch wins even over a null record, and the
// document is proven known before its grids are searched for the name.
std::string Check(const GridNewInput* input)
{
    if (TheState().Refuse)
        return "refused by test switch";
    if (!input)
        return "no record";
    if (!input->Document)
        return "no document";
    if (!Model::IsDocument(input->Document))
        return "not a document of the host";
    if (input->Curves.empty())
        return "no curve";
    for (const auto& curve : input->Curves)
    {
        if (!curve)
            return "null curve";
        // Curves of another implementation could hold what vorn's refuse.
        if (!Finite(curve->GetStartPoint()) || !Finite(curve->GetEndPoint()))
            return "non-finite curve";
        // A trial copy, thrown away at once. It refuses the record here, so that the later copy
        // does not end up holding a null curve.
        if (!CopyOf(*curve))
            return "curve cannot be copied";
    }
    if (input->Name.empty())
        return "empty name";
    if (NameTaken(input->Document, input->Name))
        return "name taken by a grid of the document";
    const vorn::Intervald& extents = input->VerticalExtents;
    if (!std::isfinite(extents.GetMin()) || !std::isfinite(extents.GetMax()))
        return "non-finite extents";
    // Equal ends pass: extents from 500 to 500 are accepted, from 500 to 400 refused.
    if (extents.GetMin() > extents.GetMax())
        return "extents upside down";
    return std::string();
}

std::shared_ptr<const GridNewInput> Copy(const GridNewInput& input)
{
    auto copy = std::make_shared<GridNewInput>();
    copy->Document = input.Document;
    copy->VerticalExtents = input.VerticalExtents;
    for (const auto& curve : input.Curves)
        copy->Curves.push_back(curve ? CopyOf(*curve) : nullptr);
    copy->LineStyle = input.LineStyle;
    copy->LabelStyle = input.LabelStyle;
    copy->Name = input.Name;
    copy->StartBubbleVisible = input.StartBubbleVisible;
    copy->EndBubbleVisible = input.EndBubbleVisible;
    return copy;
}

// The owner element is made as a host change (Create) or as setup (AddGrid).
GridImpl* MakeGrid(const GridNewInput& input, bool created)
{
    auto grid = std::make_shared<GridImpl>();
    grid->Document = input.Document;
    grid->Name = input.Name;
    grid->Created = created;
    grid->Copy = Copy(input);

    vorn::sim::ElementSpec spec;
    spec.Kind = ElementKind::Generic;
    spec.Category = sim::LevelsAndGrids::GridCategory();
    spec.Name = input.Name;
    // Converted to IGridNew first, so that the address the element hands back is the one used as
    // the map key below.
    spec.ExternalObject = std::shared_ptr<IGridNew>(grid);
    IElement* element = created ? Model::CreateElement(input.Document, spec) : Model::AddElement(input.Document, spec);
    // Nothing has been registered yet, so a failure leaves no trace in the state.
    if (!element)
        return nullptr;
    grid->Owner = element->GetElementId();
    State& state = TheState();
    auto& byObject = state.GridByObject;
    // Drops entries whose grid has been destroyed, which keeps the map from growing with dead
    // addresses. A new grid at a reused address simply replaces the old entry.
    for (auto it = byObject.begin(); it != byObject.end();)
        it = it->second.expired() ? byObject.erase(it) : std::next(it);
    byObject[static_cast<const IGridNew*>(grid.get())] = grid;
    state.Grids.push_back(grid);
    return grid.get();
}

} // namespace

// Out of line: the host makes and releases the record.
GridNewInput::GridNewInput() = default;
GridNewInput::~GridNewInput() = default;
GridNewInput::GridNewInput(GridNewInput&&) noexcept = default;
GridNewInput& GridNewInput::operator=(GridNewInput&&) noexcept = default;

bool GridNewUtils::IsNameDuplicated(vorn::IDocument* document, const std::wstring& name)
{
    return NameTaken(document, name);
}

vorn::Intervald GridNewUtils::GetGridDefaultVerticalExtents(vorn::IDocument* document, const vorn::IPlane*,
                                                            int32_t)
{
    // Without levels, as if there were one at 0.
    double lowest = 0.0;
    double highest = 0.0;
    const std::vector<sim::LevelRecord> levels = sim::LevelsAndGrids::Levels(document);
    for (std::size_t i = 0; i < levels.size(); ++i)
    {
        // The first level replaces the starting zeros instead of being compared with them. Levels
        // at 3000 and 6000 thus give 2000 to 7000; without that the lower end would be -1000. With
        // no levels the result is -1000 to 1000.
        lowest = i == 0 ? levels[i].Elevation : std::min(lowest, levels[i].Elevation);
        highest = i == 0 ? levels[i].Elevation : std::max(highest, levels[i].Elevation);
    }
    return vorn::Intervald(lowest - kExtentsMargin, highest + kExtentsMargin);
}

// Presets a bubble at the start only. For an unknown document it answers false and leaves both
// flags as they were.
bool GridNewUtils::setGridNewPresetParameter(vorn::IDocument* document, bool& startBubbleVisible,
                                             bool& endBubbleVisible)
{
    if (!Model::IsDocument(document))
        return false;
    startBubbleVisible = true;
    endBubbleVisible = false;
    return true;
}

IGridNew* IGridNew::Create(const GridNewInput* input)
{
    std::string reason = Check(input);
    if (reason.empty())
    {
        if (GridImpl* grid = MakeGrid(*input, true))
            return grid;
        reason = "the document made no element";
    }
    // Both a failed check and a document that made no element end here, so each null answer leaves
    // one refusal. The document pointer is only stored, which is why an unknown one can be
    // recorded too.
    sim::LevelsAndGridsAccess::Refuse(input ? input->Document : nullptr, std::move(reason));
    return nullptr;
}

namespace sim {

void LevelsAndGrids::ResetGrids()
{
    // The address map is left alone, because grids that documents still hold must stay findable.
    // The swapped-out list is released on return, after the state is already empty and the
    // switches are off.
    State& state = TheState();
    std::vector<std::shared_ptr<GridImpl>> grids;
    grids.swap(state.Grids);
    state.Refuse = false;
    state.OwnerMissing = false;
}

void LevelsAndGrids::SetGridsRefused(bool refuse) { TheState().Refuse = refuse; }

void LevelsAndGrids::SetGridOwnerMissing(bool missing) { TheState().OwnerMissing = missing; }

IGridNew* LevelsAndGrids::AddGrid(vorn::IDocument* document, const std::wstring& name, const vorn::ICurve2d* curve)
{
    // Tests only what setup can get wrong. The refusal switch has no effect here, and a failure is
    // reported by null alone.
    if (!Model::IsDocument(document) || name.empty() || NameTaken(document, name))
        return nullptr;
    GridNewInput input;
    input.Document = document;
    input.Name = name;
    input.VerticalExtents = GridNewUtils::GetGridDefaultVerticalExtents(document, nullptr, 0);
    GridNewUtils::setGridNewPresetParameter(document, input.StartBubbleVisible, input.EndBubbleVisible);
    input.Curves.push_back(curve ? CopyOf(*curve) : vorn::ILine2d::Create({0.0, 0.0}, {10000.0, 0.0}));
    if (!input.Curves.back())
        return nullptr;
    return MakeGrid(input, false);
}

std::vector<GridRecord> LevelsAndGrids::Grids(const vorn::IDocument* document)
{
    std::vector<GridRecord> records;
    for (const GridImpl* grid : GridsIn(document))
    {
        GridRecord record;
        record.Element = grid->Owner;
        record.Name = grid->Name;
        // Curves, extents and styles come from the copy taken at creation, and the record shares
        // that same copy as its Input.
        const GridNewInput& input = *grid->Copy;
        for (const auto& curve : input.Curves)
            record.Curves.push_back(curve ? curve->ToString() : std::wstring());
        record.VerticalExtents = input.VerticalExtents;
        record.LineStyle = input.LineStyle;
        record.LabelStyle = input.LabelStyle;
        record.StartBubbleVisible = input.StartBubbleVisible;
        record.EndBubbleVisible = input.EndBubbleVisible;
        record.Created = grid->Created;
        record.Input = grid->Copy;
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace sim

} // namespace kv
