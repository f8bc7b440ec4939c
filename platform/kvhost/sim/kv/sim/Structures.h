#pragma once

// Control side of the structure creation services: what each service made,
// with a copy of the record it read, what it refused and why, and the faults
// tests inject. Kinds: "beam", "vertical-column", "slanted-column", "wall",
// "floor", "plate-hole", "wall-hole".

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kv/KvHostExport.h"
#include "kv/StructureInput.h"
#include "vorn/ElementId.h"

namespace vorn {
class IDocument;
}

namespace kv::sim {

struct KVHOST_API CreatedStructure
{
    std::string Kind;
    vorn::ElementId Element;
    // The slab or wall an opening cuts; InvalidID for the other kinds.
    vorn::ElementId Host = vorn::ElementId::InvalidID;

    // The record as the service read it; only the one of Kind is set (both
    // column kinds use Column). The polygon is a copy, never the caller's.
    std::shared_ptr<const StructureBeamInput> Beam;
    std::shared_ptr<const StructureColumnInput> Column;
    std::shared_ptr<const StructureWallInput> Wall;
    std::shared_ptr<const StructureProfileInstanceGeometryInput> Floor;
    std::shared_ptr<const StructurePlateHoleGeometryInput> PlateHole;
    std::shared_ptr<const StructureWallHoleInput> WallHole;

    // The common fields of whichever record is set.
    const StructureInstanceInput& Input() const;
};

struct KVHOST_API StructureRefusal
{
    std::string Kind;
    const vorn::IDocument* Document = nullptr; // for comparison only; may be gone
    std::string Reason; // docs/structure-services.md lists them
};

class KVHOST_API Structures
{
public:
    // Forgets what was made and refused and clears both switches. Structures
    // already made stay in their documents, and their objects with them.
    static void Reset();

    // The structures made in the document that it still holds (those undone
    // with a discarded transaction or deleted are left out), in order.
    static std::vector<CreatedStructure> Created(const vorn::IDocument* document);
    static std::optional<CreatedStructure> Find(const vorn::IDocument* document, vorn::ElementId element);
    // Every refusal, in order.
    static std::vector<StructureRefusal> Refusals();

    // While set, the service of that kind refuses every record. False for a
    // kind name that is not one of the above.
    static bool SetRefuseAll(const std::string& kind, bool refuse);
    // The next structure any service makes is a plain element that offers no
    // vorn::IInstance; the switch clears itself once used.
    static void SetNextNotInstance(bool notInstance);
};

} // namespace kv::sim
