#pragma once

// Control side of the level, plan-view and grid services: setup of level
// types, buildings, levels and grids; what the services made (with copies of
// the records they read), what they refused and why; the CompareLevel script
// and its calls; the faults tests inject. docs/levels-and-grids.md has the
// rules. Refusal kinds: "level", "level-elevation", "plan-view", "grid".
//
// Like the documents, used from the user-interface thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kv/Grids.h"
#include "kv/KvHostExport.h"
#include "kv/Levels.h"
#include "vorn/ElementId.h"
#include "vorn/Math.h"
#include "vorn/UniIdentity.h"

namespace vorn {
class ICurve2d;
class IDocument;
class IElement;
} // namespace vorn

namespace kv::sim {

struct KVHOST_API LevelRecord
{
    vorn::ElementId Element; // the owner element
    std::wstring Name;
    double Elevation = 0.0;
    // As created, with the z of both ends following SetElevation.
    vorn::Vector3d Start;
    vorn::Vector3d End;
    vorn::Vector3d Direction;
    vorn::ElementId LevelType;
    vorn::ElementId Building;
    int32_t Options = 0;
    // Made by ILevel::Create; false for a level added for setup.
    bool Created = false;
    ILevel* Level = nullptr;
};

struct KVHOST_API ElevationChange
{
    const vorn::IDocument* Document = nullptr; // for comparison only; may be gone
    vorn::ElementId Element;
    std::wstring Name;
    double From = 0.0;
    double To = 0.0;
};

struct KVHOST_API PlanViewRecord
{
    vorn::ElementId Element;
    std::wstring Name;
    // The owner element of the record's level.
    vorn::ElementId Level;
    // The record as the service read it.
    std::shared_ptr<const FenqPlanViewInput> Input;
};

struct KVHOST_API GridRecord
{
    vorn::ElementId Element;
    std::wstring Name;
    // The curves in the geometry text form.
    std::vector<std::wstring> Curves;
    vorn::Intervald VerticalExtents;
    uint32_t LineStyle = 0;
    int32_t LabelStyle = 0;
    bool StartBubbleVisible = false;
    bool EndBubbleVisible = false;
    // Made by IGridNew::Create; false for a grid added for setup.
    bool Created = false;
    // The record as the service read it, its curves cloned.
    std::shared_ptr<const GridNewInput> Input;
};

struct KVHOST_API LevelsAndGridsRefusal
{
    std::string Kind;
    const vorn::IDocument* Document = nullptr; // for comparison only; may be gone
    std::string Reason; // docs/levels-and-grids.md lists them
};

struct KVHOST_API CompareLevelCall
{
    const vorn::IDocument* Document = nullptr; // for comparison only; may be gone
    std::wstring NameIn;
    double Elevation = 0.0;
    int32_t Answer = 0;
    std::wstring NameOut;
    // From the script rather than the default rule.
    bool Scripted = false;
};

class KVHOST_API LevelsAndGrids
{
public:
    // Forgets records, script, overrides and switches. What was made stays in
    // its document and is still found there.
    static void Reset();

    static vorn::UniIdentity LevelCategory();
    static vorn::UniIdentity PlanViewCategory();
    static vorn::UniIdentity GridCategory();

    // Setup: neither recorded nor undone. Null when the document is not one
    // of the stand-in's.
    static vorn::IElement* AddLevelType(vorn::IDocument* document, const std::wstring& name);
    static vorn::IElement* AddBuilding(vorn::IDocument* document, const std::wstring& name);
    // Null also for an empty or taken name.
    static ILevel* AddLevel(vorn::IDocument* document, const std::wstring& name, double elevation,
                            vorn::ElementId levelType = vorn::ElementId::InvalidID,
                            vorn::ElementId building = vorn::ElementId::InvalidID);
    // A null curve gives the line (0,0)-(10000,0). Null also for an empty or
    // taken name.
    static IGridNew* AddGrid(vorn::IDocument* document, const std::wstring& name,
                             const vorn::ICurve2d* curve = nullptr);

    // Reading back, in document order; only what the document still holds.
    static std::vector<LevelRecord> Levels(const vorn::IDocument* document);
    static std::optional<LevelRecord> FindLevel(const vorn::IDocument* document, vorn::ElementId element);
    static std::vector<PlanViewRecord> PlanViews(const vorn::IDocument* document);
    static std::vector<GridRecord> Grids(const vorn::IDocument* document);
    // Every applied SetElevation, in order (also those undone since).
    static std::vector<ElevationChange> ElevationChanges();
    // Every refusal of every service, in order.
    static std::vector<LevelsAndGridsRefusal> Refusals();
    static std::vector<CompareLevelCall> CompareLevelCalls();

    // The next CompareLevel call not yet answered by the script answers
    // `answer` (any integer) and, when given, leaves `renameTo` in its name.
    static void ScriptCompareLevel(int32_t answer, std::optional<std::wstring> renameTo = std::nullopt);

    // Faults.
    // While set, the service of that kind ("level", "plan-view", "grid")
    // refuses every call. False for another kind name.
    static bool SetRefuseAll(const std::string& kind, bool refuse);
    // While set, GetElementsByCategory of that category answers a null entry
    // before the elements.
    static void SetNullEntryFirst(const vorn::UniIdentity& category, bool inject);
    // GetLevelIdByName of that document and name answers `id`, whatever the
    // document holds (an id without element, or of an element that is no level).
    static void SetLevelIdByName(const vorn::IDocument* document, const std::wstring& name, vorn::ElementId id);
    // While set, GetOwnerElement of every level (or grid) answers null.
    static void SetLevelOwnerMissing(bool missing);
    static void SetGridOwnerMissing(bool missing);

private:
    // The grid half lives in its own source; these join the two.
    friend struct LevelsAndGridsAccess;
    static void ResetGrids();
    static void SetGridsRefused(bool refuse);
    static void RecordRefusal(LevelsAndGridsRefusal refusal);
};

} // namespace kv::sim
