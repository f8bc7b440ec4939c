/*
 * Provides levels and plan views as generic elements of a simulated document, compares imported
 * levels with those present, and offers switches and records for tests. A creation checks its
 * input, hands a new object to the Model as the external object of an element, and registers its
 * address, by which an element is later traced back to the object. Searches walk the document's
 * elements and not the kept objects, so an object whose element is gone is not found. Failed
 * creations through the public Create functions and refused elevation changes are recorded as
 * refusals. All of it shares one State without a lock, so calls from several threads need outside
 * ordering.
 */
#include "kv/Levels.h"

#include <cmath>
#include <deque>
#include <iterator>
#include <locale>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <utility>

#include "kv/sim/LevelsAndGrids.h"
#include "vorn/BuiltInCategories.h"
#include "vorn/Element.h"
#include "vorn/sim/Model.h"

namespace kv {

namespace {

using vorn::ElementId;
using vorn::IDocument;
using vorn::IElement;
using vorn::Vector3d;
using vorn::sim::ElementKind;
using vorn::sim::Model;

// Elevations closer than this are one elevation to CompareLevel.
constexpr double kElevationTolerance = 0.01;

// Start and End share one height, and the elevation is simply the Z of Start. The class must be
// owned by a shared_ptr, because SetElevation takes a weak pointer to itself.
class LevelImpl final : public ILevel, public std::enable_shared_from_this<LevelImpl>
{
public:
    IElement* GetOwnerElement() const override;
    std::wstring GetName() const override { return Name; }
    double GetElevation() const override { return Start.Z(); }
    void SetElevation(double elevation) override;

    IDocument* Document = nullptr;
    // Known only once the document has made the element; MakeLevel fills it in afterwards.
    ElementId Owner;
    std::wstring Name;
    Vector3d Start;
    Vector3d End;
    Vector3d Direction;
    ElementId LevelType;
    ElementId Building;
    // Only stored and reported in LevelRecord; nothing here acts on it.
    int32_t Options = 0;
    // True for a level from ILevel::Create, false for one set up through AddLevel.
    bool Created = false;
};

class PlanViewImpl final : public IFenqPlanView
{
public:
    IElement* GetOwnerElement() const override;
    std::wstring GetName() const override { return Name; }

    IDocument* Document = nullptr;
    ElementId Owner;
    std::wstring Name;
    // The id of the level's owner element, not a pointer, so the view does not depend on the
    // lifetime of the level object.
    ElementId Level;
    // Taken at creation, so a later change to the caller's record does not show. PlanViews hands
    // out this same copy.
    std::shared_ptr<const FenqPlanViewInput> Copy;
};

// Answers one CompareLevel call. Without RenameTo the caller's name stays as it is, whatever the
// answer.
struct ScriptedAnswer
{
    int32_t Answer = 0;
    std::optional<std::wstring> RenameTo;
};

struct State
{
    // Keeps every object alive until Reset, so a pointer a caller still
    // holds after its element was undone stays usable.
    std::vector<std::shared_ptr<LevelImpl>> Levels;
    std::vector<std::shared_ptr<PlanViewImpl>> PlanViews;
    // What a generic element's external object is, by its address. Weak, so
    // that identification outlasts Reset but not the object.
    std::map<const void*, std::weak_ptr<LevelImpl>> LevelByObject;
    std::map<const void*, std::weak_ptr<PlanViewImpl>> PlanViewByObject;

    std::vector<sim::LevelsAndGridsRefusal> Refusals;
    std::vector<sim::ElevationChange> ElevationChanges;
    std::vector<sim::CompareLevelCall> CompareCalls;
    // Used up from the front, one entry for each CompareLevel call; when empty, real comparison
    // resumes.
    std::deque<ScriptedAnswer> Script;
    // Preset answers of GetLevelIdByName, which go before a search of the document.
    std::map<std::pair<const IDocument*, std::wstring>, ElementId> IdByName;
    // Categories for which GetElementsByCategory puts a null pointer before the real elements.
    std::set<vorn::UniIdentity> NullFirst;
    bool RefuseLevels = false;
    bool RefusePlanViews = false;
    // Makes every level report a null owner, though the elements themselves stay in place.
    bool LevelOwnerMissing = false;
};

State& TheState()
{
    // Never destroyed: documents may outlive static destruction.
    static State* const state = new State;
    return *state;
}

// The temporary shared_ptr ends with the return, so the raw pointer lasts only as long as another
// owner, such as the State or the element, keeps the object.
template <typename Impl>
Impl* Lookup(std::map<const void*, std::weak_ptr<Impl>>& byObject, const void* object)
{
    if (!object)
        return nullptr;
    const auto it = byObject.find(object);
    if (it == byObject.end())
        return nullptr;
    // Expired: the address may since belong to something else.
    return it->second.lock().get();
}

// Drops expired entries on every registration, which keeps the map from growing with dead objects.
// The assignment then replaces whatever an address stood for before.
template <typename Impl>
void Register(std::map<const void*, std::weak_ptr<Impl>>& byObject, const void* object,
              const std::shared_ptr<Impl>& impl)
{
    for (auto it = byObject.begin(); it != byObject.end();)
        it = it->second.expired() ? byObject.erase(it) : std::next(it);
    byObject[object] = impl;
}

// Converts to the interface before dropping the type. The element holds its object as ILevel, and
// the address of the LevelImpl could differ from that of its base; mixing the two would make
// lookups miss.
const void* ObjectOf(const ILevel* level) { return level; }
const void* ObjectOf(const IFenqPlanView* view) { return view; }

// Null for a null element and for one that is not generic.
void* ExternalObjectOf(const IElement* element)
{
    if (!element)
        return nullptr;
    auto* generic = static_cast<vorn::IGenericElement*>(element->QueryObject(vorn::IGenericElement::ClassType));
    return generic ? generic->GetExternalObject() : nullptr;
}

// An external object of another kind is not cast but looked up by address, so it simply gives
// null.
LevelImpl* LevelOf(const IElement* element) { return Lookup(TheState().LevelByObject, ExternalObjectOf(element)); }

PlanViewImpl* PlanViewOf(const IElement* element)
{
    return Lookup(TheState().PlanViewByObject, ExternalObjectOf(element));
}

// Still in its document: the element of its id is the one that carries it.
template <typename Impl>
bool IsPresent(const Impl& impl, Impl* (*of)(const IElement*))
{
    // IsDocument comes first, as the stored document pointer may have outlived its document and
    // must not be followed before that test.
    return Model::IsDocument(impl.Document) && of(impl.Document->GetElement(impl.Owner)) == &impl;
}

// Keeps the order of GetAllElements, which decides the first match in LevelNamed and CompareLevel.
// Anything that is not a live document gives an empty list.
std::vector<LevelImpl*> LevelsIn(const IDocument* document)
{
    std::vector<LevelImpl*> levels;
    if (Model::IsDocument(document))
        for (IElement* element : document->GetAllElements())
            if (LevelImpl* level = LevelOf(element))
                levels.push_back(level);
    return levels;
}

LevelImpl* LevelNamed(const IDocument* document, const std::wstring& name)
{
    for (LevelImpl* level : LevelsIn(document))
        if (level->Name == name)
            return level;
    return nullptr;
}

bool Finite(const Vector3d& p) { return std::isfinite(p.X()) && std::isfinite(p.Y()) && std::isfinite(p.Z()); }

// Shortest "C" text that reads back as the same number.
std::wstring NumberText(double value)
{
    // Seventeen digits bring back every finite double, so the loop ends with an exact text at the
    // latest there. 3000 stops at one digit as "3e+03"; 3250 needs three and becomes "3.25e+03".
    std::wstring text;
    for (int precision = 1; precision <= 17; ++precision)
    {
        std::wostringstream out;
        // Without the classic locale the decimal mark and digit grouping would follow the global
        // locale.
        out.imbue(std::locale::classic());
        out.precision(precision);
        out << value;
        text = out.str();
        std::wistringstream in(text);
        in.imbue(std::locale::classic());
        double back = 0.0;
        if ((in >> back) && back == value)
            break;
    }
    return text;
}

void Refuse(const char* kind, const IDocument* document, std::string reason)
{
    TheState().Refusals.push_back(sim::LevelsAndGridsRefusal{kind, document, std::move(reason)});
}

// Returns the first reason against the level, or an empty string when it may be made, and changes
// nothing. The document tests stand first because the later ones look things up in it.
std::string CheckLevel(IDocument* document, const ElementId& levelTypeId, const std::wstring& name,
                       const Vector3d& start, const Vector3d& end, const Vector3d& direction,
                       const ElementId& buildingId)
{
    if (TheState().RefuseLevels)
        return "refused by test switch";
    if (!document)
        return "no document";
    if (!Model::IsDocument(document))
        return "not a document of the host";
    const std::optional<vorn::sim::ElementRecord> type = Model::Element(document, levelTypeId);
    if (!type || type->Kind != ElementKind::Type ||
        type->Category != vorn::BuiltInCategoryUniIdentities::BICU_NEW_LEVEL_TYPE)
        return "level type id names no level type of the document";
    // InvalidID means a level without a building; any other id must name one.
    if (buildingId != ElementId::InvalidID)
    {
        const std::optional<vorn::sim::ElementRecord> building = Model::Element(document, buildingId);
        if (!building || building->Category != vorn::BuiltInCategoryUniIdentities::BICU_BUILDING)
            return "building id names no building of the document";
    }
    if (name.empty())
        return "empty name";
    // Names stay unique within a document, since LevelNamed returns only the first match.
    if (LevelNamed(document, name))
        return "name taken by a level of the document";
    if (!Finite(start) || !Finite(end) || !Finite(direction))
        return "non-finite point";
    if (start == end)
        return "start and end coincide";
    // Compared exactly: GetElevation reads Start alone, so End must lie at the same height.
    if (start.Z() != end.Z())
        return "start and end at different heights";
    return std::string();
}

// The owner element is made as a host change (Create) or as setup (AddLevel).
LevelImpl* MakeLevel(IDocument* document, const ElementId& levelTypeId, const std::wstring& name,
                     const Vector3d& start, const Vector3d& end, const Vector3d& direction,
                     const ElementId& buildingId, int32_t options, bool created)
{
    auto level = std::make_shared<LevelImpl>();
    level->Document = document;
    level->Name = name;
    level->Start = start;
    level->End = end;
    level->Direction = direction;
    level->LevelType = levelTypeId;
    level->Building = buildingId;
    level->Options = options;
    level->Created = created;

    vorn::sim::ElementSpec spec;
    spec.Kind = ElementKind::Generic;
    spec.Category = sim::LevelsAndGrids::LevelCategory();
    spec.Name = name;
    spec.TypeId = levelTypeId;
    // Shared as ILevel, so the element co-owns the object and carries the address that ObjectOf
    // yields.
    spec.ExternalObject = std::shared_ptr<ILevel>(level);
    // On a null return the new level is discarded with the local pointer, and neither the registry
    // nor Levels has seen it.
    IElement* element = created ? Model::CreateElement(document, spec) : Model::AddElement(document, spec);
    if (!element)
        return nullptr;
    level->Owner = element->GetElementId();
    State& state = TheState();
    Register(state.LevelByObject, ObjectOf(level.get()), level);
    state.Levels.push_back(level);
    return level.get();
}

IElement* LevelImpl::GetOwnerElement() const
{
    if (TheState().LevelOwnerMissing || !IsPresent(*this, &LevelOf))
        return nullptr;
    return Document->GetElement(Owner);
}

// Refusals leave the level untouched. A valid change moves both ends in Z only, logs it, and gives
// the Model a step that takes it back. Setting the current elevation again is logged as a change
// too.
void LevelImpl::SetElevation(double elevation)
{
    if (!std::isfinite(elevation))
        return Refuse("level-elevation", Document, "non-finite elevation");
    if (!IsPresent(*this, &LevelOf))
        return Refuse("level-elevation", Document, "level is not in its document");

    // Copied before the change, since the undo step below needs the former points.
    const Vector3d oldStart = Start;
    const Vector3d oldEnd = End;
    Start.Set(Start.X(), Start.Y(), elevation);
    End.Set(End.X(), End.Y(), elevation);
    TheState().ElevationChanges.push_back(sim::ElevationChange{Document, Owner, Name, oldStart.Z(), elevation});

    // Weak, so a recorded change does not keep a level alive after Reset; undoing it then does
    // nothing.
    std::weak_ptr<LevelImpl> self = weak_from_this();
    // A level L1 raised from 0 to 3000 is described as "level L1 elevation 0 -> 3e+03". The undo
    // step restores the points but leaves the entry in ElevationChanges.
    Model::RecordChange(Document, vorn::sim::ChangeKind::Other, Owner,
                        L"level " + Name + L" elevation " + NumberText(oldStart.Z()) + L" -> " +
                            NumberText(elevation),
                        [self, oldStart, oldEnd]() {
                            if (const std::shared_ptr<LevelImpl> level = self.lock())
                            {
                                level->Start = oldStart;
                                level->End = oldEnd;
                            }
                        });
}

IElement* PlanViewImpl::GetOwnerElement() const
{
    return IsPresent(*this, &PlanViewOf) ? Document->GetElement(Owner) : nullptr;
}

// Like CheckLevel, gives the first reason or an empty string. Names of plan views need not be
// unique.
std::string CheckPlanView(const FenqPlanViewInput* input)
{
    if (TheState().RefusePlanViews)
        return "refused by test switch";
    if (!input)
        return "no record";
    if (!input->Document)
        return "no document";
    if (!Model::IsDocument(input->Document))
        return "not a document of the host";
    if (!input->Level)
        return "no level";
    // The level pointer is used only as an address to look up and is not followed itself, so one
    // to a destroyed level is not read through.
    LevelImpl* level = Lookup(TheState().LevelByObject, ObjectOf(input->Level));
    if (!level || level->Document != input->Document || !IsPresent(*level, &LevelOf))
        return "Level is no level of the document";
    if (input->Name.empty())
        return "empty name";
    return std::string();
}

// The values are a snapshot, but Level points to the live object. The const_cast lets a holder of
// the record change the level through it.
sim::LevelRecord RecordOf(const LevelImpl& level)
{
    sim::LevelRecord record;
    record.Element = level.Owner;
    record.Name = level.Name;
    record.Elevation = level.Start.Z();
    record.Start = level.Start;
    record.End = level.End;
    record.Direction = level.Direction;
    record.LevelType = level.LevelType;
    record.Building = level.Building;
    record.Options = level.Options;
    record.Created = level.Created;
    record.Level = const_cast<LevelImpl*>(&level);
    return record;
}

} // namespace

// Returns null after recording the reason. The pointer returned belongs to the State and the
// element, so the caller must not delete it.
ILevel* ILevel::Create(vorn::IDocument* document, const vorn::ElementId& levelTypeId, const std::wstring& name,
                       const vorn::Vector3d& start, const vorn::Vector3d& end, const vorn::Vector3d& direction,
                       const vorn::ElementId& buildingId, int32_t options)
{
    std::string reason = CheckLevel(document, levelTypeId, name, start, end, direction, buildingId);
    LevelImpl* level = nullptr;
    if (reason.empty())
    {
        level = MakeLevel(document, levelTypeId, name, start, end, direction, buildingId, options, true);
        if (!level)
            reason = "the document made no element";
    }
    if (!level)
        Refuse("level", document, reason);
    return level;
}

// Takes the address held by a generic element. An unknown, expired or null address gives null.
ILevel* ILevel::FromExternalObject(void* externalObject)
{
    return Lookup(TheState().LevelByObject, externalObject);
}

// A preset id wins even when the document has a level of that name. Without either, the answer is
// InvalidID.
vorn::ElementId LevelUtils::GetLevelIdByName(vorn::IDocument* document, const std::wstring& name)
{
    const State& state = TheState();
    const auto it = state.IdByName.find({document, name});
    if (it != state.IdByName.end())
        return it->second;
    const LevelImpl* level = LevelNamed(document, name);
    return level ? level->Owner : ElementId::InvalidID;
}

// A name match goes before a height match. With L1 at 3000, "L1" at 3000.005 is LCT_SAME and at
// 3300 LCT_NAME_AT_OTHER_ELEVATION; "X" at 3000 is LCT_SAME_ELEVATION and name becomes "L1"; "X"
// at 3300 is LCT_NEW. Every call is recorded, scripted or not.
LevelCompareType IncrementImportUtil::CompareLevel(vorn::IDocument* document, std::wstring& name, double elevation)
{
    State& state = TheState();
    sim::CompareLevelCall call;
    call.Document = document;
    call.NameIn = name;
    call.Elevation = elevation;
    if (!state.Script.empty())
    {
        // Copied, because pop_front destroys the entry.
        const ScriptedAnswer scripted = state.Script.front();
        state.Script.pop_front();
        call.Answer = scripted.Answer;
        call.Scripted = true;
        if (scripted.RenameTo)
            name = *scripted.RenameTo;
    }
    else if (const LevelImpl* named = LevelNamed(document, name))
    {
        call.Answer = std::fabs(named->Start.Z() - elevation) <= kElevationTolerance ? LCT_SAME
                                                                                     : LCT_NAME_AT_OTHER_ELEVATION;
    }
    else
    {
        call.Answer = LCT_NEW;
        // Takes the first level within the tolerance in document order, not the nearest one.
        for (const LevelImpl* level : LevelsIn(document))
            if (std::fabs(level->Start.Z() - elevation) <= kElevationTolerance)
            {
                call.Answer = LCT_SAME_ELEVATION;
                name = level->Name;
                break;
            }
    }
    // Read after any renaming, so NameIn and NameOut together show whether the name was replaced.
    call.NameOut = name;
    state.CompareCalls.push_back(call);
    return static_cast<LevelCompareType>(call.Answer);
}

std::vector<vorn::IElement*> FenqDocUtils::GetElementsByCategory(vorn::IDocument* document,
                                                                 const vorn::UniIdentity& category)
{
    std::vector<IElement*> elements;
    // Inserted even when document is not a live one, so the result can be a single null.
    if (TheState().NullFirst.count(category))
        elements.push_back(nullptr);
    if (Model::IsDocument(document))
        for (IElement* element : document->GetAllElements())
            if (element->GetCategory() == category)
                elements.push_back(element);
    return elements;
}

// Out of line, so the records' type information lives in this library.
FenqModelViewInput::FenqModelViewInput() = default;
FenqModelViewInput::~FenqModelViewInput() = default;

// A new record describes a cropped view of 30000 by 24000. Name, Level and Document are left to
// the caller, and CheckPlanView refuses a record without them.
FenqPlanViewInput::FenqPlanViewInput()
{
    ViewType = L"PlanViewType";
    UseCropRegion = true;
    CropRegionWidth = 30000.0;
    CropRegionHeight = 24000.0;
}

FenqPlanViewInput::~FenqPlanViewInput() = default;

IFenqPlanView* IFenqPlanView::Create(const FenqPlanViewInput* input)
{
    std::string reason = CheckPlanView(input);
    // input may be null here, and the refusal below still needs a document to name.
    IDocument* document = input ? input->Document : nullptr;
    if (reason.empty())
    {
        auto view = std::make_shared<PlanViewImpl>();
        view->Document = document;
        view->Name = input->Name;
        // CheckPlanView has just found this level, so the lookup needs no test for null.
        view->Level = Lookup(TheState().LevelByObject, ObjectOf(input->Level))->Owner;
        view->Copy = std::make_shared<const FenqPlanViewInput>(*input);

        vorn::sim::ElementSpec spec;
        spec.Kind = ElementKind::Generic;
        spec.Category = sim::LevelsAndGrids::PlanViewCategory();
        spec.Name = input->Name;
        spec.ExternalObject = std::shared_ptr<IFenqPlanView>(view);
        if (IElement* element = Model::CreateElement(document, spec))
        {
            // As for levels, the id and the registration follow only once the element exists.
            view->Owner = element->GetElementId();
            State& state = TheState();
            Register(state.PlanViewByObject, ObjectOf(view.get()), view);
            state.PlanViews.push_back(view);
            return view.get();
        }
        reason = "the document made no element";
    }
    Refuse("plan-view", document, reason);
    return nullptr;
}

namespace sim {

// Clears records, scripts and switches, and gives up the State's share of the objects. The address
// maps stay, so an object still held by its element is recognized afterwards.
void LevelsAndGrids::Reset()
{
    State& state = TheState();
    // Swapped out first: an object's destruction must not find the state half cleared.
    std::vector<std::shared_ptr<LevelImpl>> levels;
    std::vector<std::shared_ptr<PlanViewImpl>> views;
    // The swapped objects are released when the function returns, after the grids have been reset
    // as well.
    levels.swap(state.Levels);
    views.swap(state.PlanViews);
    state.Refusals.clear();
    state.ElevationChanges.clear();
    state.CompareCalls.clear();
    state.Script.clear();
    state.IdByName.clear();
    state.NullFirst.clear();
    state.RefuseLevels = false;
    state.RefusePlanViews = false;
    state.LevelOwnerMissing = false;
    ResetGrids();
}

vorn::UniIdentity LevelsAndGrids::LevelCategory() { return vorn::UniIdentity::Create(L"KvHostCategory:Level"); }

vorn::UniIdentity LevelsAndGrids::PlanViewCategory()
{
    return vorn::UniIdentity::Create(L"KvHostCategory:PlanView");
}

vorn::UniIdentity LevelsAndGrids::GridCategory() { return vorn::UniIdentity::Create(L"KvHostCategory:Grid"); }

// Makes an element of the kind and category that CheckLevel demands of a level type. AddElement is
// used because this is setup, not a host change.
vorn::IElement* LevelsAndGrids::AddLevelType(vorn::IDocument* document, const std::wstring& name)
{
    vorn::sim::ElementSpec spec;
    spec.Kind = ElementKind::Type;
    spec.Category = vorn::BuiltInCategoryUniIdentities::BICU_NEW_LEVEL_TYPE;
    spec.Name = name;
    return Model::AddElement(document, spec);
}

vorn::IElement* LevelsAndGrids::AddBuilding(vorn::IDocument* document, const std::wstring& name)
{
    vorn::sim::ElementSpec spec;
    spec.Kind = ElementKind::Plain;
    spec.Category = vorn::BuiltInCategoryUniIdentities::BICU_BUILDING;
    spec.Name = name;
    return Model::AddElement(document, spec);
}

// Less strict than ILevel::Create: the type and building ids are not checked, the refusal switch
// does not apply, and a null return leaves no refusal.
ILevel* LevelsAndGrids::AddLevel(vorn::IDocument* document, const std::wstring& name, double elevation,
                                 vorn::ElementId levelType, vorn::ElementId building)
{
    if (!Model::IsDocument(document) || name.empty() || LevelNamed(document, name) || !std::isfinite(elevation))
        return nullptr;
    return MakeLevel(document, levelType, name, Vector3d(-20000.0, 0.0, elevation), Vector3d(20000.0, 0.0, elevation),
                     Vector3d::UnitY, building, 0, false);
}

std::vector<LevelRecord> LevelsAndGrids::Levels(const vorn::IDocument* document)
{
    std::vector<LevelRecord> records;
    for (const LevelImpl* level : LevelsIn(document))
        records.push_back(RecordOf(*level));
    return records;
}

std::optional<LevelRecord> LevelsAndGrids::FindLevel(const vorn::IDocument* document, vorn::ElementId element)
{
    // Levels returns a fresh vector that lives as long as the loop, so the match can be moved out
    // of it.
    for (LevelRecord& record : Levels(document))
        if (record.Element == element)
            return std::move(record);
    return std::nullopt;
}

std::vector<PlanViewRecord> LevelsAndGrids::PlanViews(const vorn::IDocument* document)
{
    std::vector<PlanViewRecord> records;
    if (Model::IsDocument(document))
        for (IElement* element : document->GetAllElements())
            if (const PlanViewImpl* view = PlanViewOf(element))
                records.push_back(PlanViewRecord{view->Owner, view->Name, view->Level, view->Copy});
    return records;
}

std::vector<ElevationChange> LevelsAndGrids::ElevationChanges() { return TheState().ElevationChanges; }

std::vector<LevelsAndGridsRefusal> LevelsAndGrids::Refusals() { return TheState().Refusals; }

std::vector<CompareLevelCall> LevelsAndGrids::CompareLevelCalls() { return TheState().CompareCalls; }

// Adds to the end, so answers are given in the order they were scripted.
void LevelsAndGrids::ScriptCompareLevel(int32_t answer, std::optional<std::wstring> renameTo)
{
    TheState().Script.push_back(ScriptedAnswer{answer, std::move(renameTo)});
}

// Each kind has its own switch; an unknown kind changes nothing and returns false.
bool LevelsAndGrids::SetRefuseAll(const std::string& kind, bool refuse)
{
    State& state = TheState();
    if (kind == "level")
        state.RefuseLevels = refuse;
    else if (kind == "plan-view")
        state.RefusePlanViews = refuse;
    else if (kind == "grid")
        SetGridsRefused(refuse);
    else
        return false;
    return true;
}

void LevelsAndGrids::SetNullEntryFirst(const vorn::UniIdentity& category, bool inject)
{
    if (inject)
        TheState().NullFirst.insert(category);
    else
        TheState().NullFirst.erase(category);
}

// The document serves only as a key and is not checked. Setting InvalidID makes an existing level
// seem absent; presets last until Reset.
void LevelsAndGrids::SetLevelIdByName(const vorn::IDocument* document, const std::wstring& name, vorn::ElementId id)
{
    TheState().IdByName[{document, name}] = id;
}

void LevelsAndGrids::SetLevelOwnerMissing(bool missing) { TheState().LevelOwnerMissing = missing; }

// Puts a refusal decided by the caller into the same list as those of levels and plan views, which
// keeps them in one order.
void LevelsAndGrids::RecordRefusal(LevelsAndGridsRefusal refusal) { TheState().Refusals.push_back(std::move(refusal)); }

} // namespace sim

} // namespace kv
