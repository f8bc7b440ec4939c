/*
 * Turns filled input records into beams, columns, walls, floors and holes of a document. Each kind
 * has a static Create that takes its own record from StructureInput.h, and the returned interface
 * gives the new element's id. Check the result for null before asking for that id, and do not
 * delete it, since the document owns it.
 */
#pragma once

#include "kv/KvHostExport.h"
#include "kv/StructureInput.h"

namespace kv {

// The host's structure creation services. Each Create reads its record
// during the call and returns the new structure, owned by the document, or
// null when the host refuses the record.

class KVHOST_API IStructureBasicBeam
{
public:
    virtual ~IStructureBasicBeam() = default;
    static IStructureBasicBeam* Create(const StructureBeamInput* input);
    virtual vorn::ElementId GetElementId() const = 0;
};

class KVHOST_API IStructureColumn
{
public:
    virtual ~IStructureColumn() = default;
    virtual vorn::ElementId GetElementId() const = 0;
};

class KVHOST_API IStructureVerticalColumn : public IStructureColumn
{
public:
    // Takes the same record type as IStructureSlantedColumn::Create, so the compiler cannot catch
    // a record sent to the wrong one. A fresh record has IsVertical true and TiltAngle 0.
    static IStructureVerticalColumn* Create(const StructureColumnInput* input);
};

class KVHOST_API IStructureSlantedColumn : public IStructureColumn
{
public:
    static IStructureSlantedColumn* Create(const StructureColumnInput* input);
};

class KVHOST_API IStructureBasicWall
{
public:
    virtual ~IStructureBasicWall() = default;
    static IStructureBasicWall* Create(const StructureWallInput* input);
    virtual vorn::ElementId GetElementId() const = 0;
};

class KVHOST_API IStructureFloor
{
public:
    virtual ~IStructureFloor() = default;
    static IStructureFloor* Create(const StructureProfileInstanceGeometryInput* input);
    virtual vorn::ElementId GetElementId() const = 0;
};

class KVHOST_API IStructurePlateHole
{
public:
    virtual ~IStructurePlateHole() = default;
    static IStructurePlateHole* Create(const StructurePlateHoleGeometryInput* input);
    virtual vorn::ElementId GetElementId() const = 0;
};

class KVHOST_API IStructureWallHole
{
public:
    virtual ~IStructureWallHole() = default;
    // The record names its wall by HostWallId, so the wall has to exist first;
    // IStructureBasicWall::GetElementId supplies the id.
    static IStructureWallHole* Create(const StructureWallHoleInput* input);
    virtual vorn::ElementId GetElementId() const = 0;
};

} // namespace kv
