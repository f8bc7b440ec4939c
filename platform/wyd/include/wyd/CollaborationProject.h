#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wyd/WydExport.h"

namespace wyd {

// A platform record of one dataset of a project item.
struct WYD_API DatasetInfo
{
    std::string Id; // narrow text
    std::wstring Name;
    int64_t Version = 0;
    std::wstring Creator;
    std::wstring Created;
    std::wstring Status;
    std::wstring Modifier;
    std::wstring Modified;
};

// One dataset entry of an archive unit.
struct WYD_API ArchiveUnitDataset
{
    std::wstring DatasetId;
    std::wstring Name;
};

class WYD_API IProjectItem
{
public:
    virtual ~IProjectItem() = default;
    virtual std::wstring GetId() const = 0;
};

class WYD_API IArchivePackageProperty
{
public:
    virtual ~IArchivePackageProperty() = default;
    virtual const std::wstring& GetId() const = 0;
    virtual const std::wstring& GetName() const = 0;
    virtual const std::wstring& GetResponsiblePerson() const = 0;
    virtual const std::wstring& GetDate() const = 0;
};

class WYD_API IArchiveUnit
{
public:
    virtual ~IArchiveUnit() = default;
    virtual void GetDatasets(std::vector<ArchiveUnitDataset>& datasets) const = 0;
};

class WYD_API IArchivePackage
{
public:
    virtual ~IArchivePackage() = default;
    virtual std::shared_ptr<IArchivePackageProperty> GetProperty() const = 0;
    virtual std::vector<std::shared_ptr<IArchiveUnit>> GetArchiveUnits() const = 0;
};

// Kinds of space items.
enum SpaceItemType : int32_t
{
    SpaceSite = 0,
    SpaceBuilding = 1,
    SpaceRegion = 2,
    SpaceFloor = 3,
};

class WYD_API ISpaceItem
{
public:
    virtual ~ISpaceItem() = default;
    virtual int32_t GetType() const = 0;
    virtual std::wstring GetId() const = 0;
    virtual std::wstring GetName() const = 0;
    // Metres, as text.
    virtual std::wstring GetElevation() const = 0;
    virtual std::vector<std::shared_ptr<ISpaceItem>> GetChildren() const = 0;
};

class WYD_API ISpaceConfig
{
public:
    virtual ~ISpaceConfig() = default;
    virtual std::vector<std::shared_ptr<ISpaceItem>> GetSpaceItems() const = 0;
};

// Kinds of axis curves.
enum AxisCurveType : uint8_t
{
    AxisLineCurve = 1,
    AxisArcCurve = 2,
};

class WYD_API IAxisCurve
{
public:
    virtual ~IAxisCurve() = default;
    virtual uint8_t GetCurveType() const = 0;
    virtual std::wstring GetName() const = 0;
};

class WYD_API IAxisLine : public IAxisCurve
{
public:
    // Two doubles, x then y.
    virtual const double* GetStartPoint() const = 0;
    virtual const double* GetEndPoint() const = 0;
};

class WYD_API IAxisArc : public IAxisLine
{
public:
    // A point on the arc between its ends.
    virtual const double* GetThirdPoint() const = 0;
};

class WYD_API IAxisGrid
{
public:
    virtual ~IAxisGrid() = default;
    // Borrowed; entries may be null.
    virtual std::vector<IAxisCurve*> GetAxisCurves() const = 0;
};

class WYD_API ICollaborationProject
{
public:
    virtual ~ICollaborationProject() = default;

    // Empty when the project cannot be loaded or the user may not reach it.
    static std::shared_ptr<ICollaborationProject> Load(const std::wstring& projectId);

    virtual std::wstring GetId() const = 0;
    virtual std::wstring GetName() const = 0;
    virtual std::vector<std::shared_ptr<IProjectItem>> GetProjectItems() const = 0;
    virtual void GetArchivePackages(std::vector<std::shared_ptr<IArchivePackage>>& packages) const = 0;
    // `version` -1: the newest.
    virtual std::shared_ptr<ISpaceConfig> GetSpaceConfig(int version) const = 0;
    // Borrowed from the project; null when it has none.
    virtual IAxisGrid* GetAxisGrid(int version) const = 0;
};

class WYD_API ICollaborationProjectManager
{
public:
    virtual ~ICollaborationProjectManager() = default;

    static ICollaborationProjectManager* Get();

    // The logged-in user's projects, in the order to show; entries may be null.
    virtual std::vector<std::shared_ptr<ICollaborationProject>> GetAllProjects() const = 0;
    virtual std::vector<std::shared_ptr<DatasetInfo>> GetDatasetInfos(const std::wstring& projectItemId) const = 0;
    // An empty record when the dataset is unknown.
    virtual DatasetInfo GetDatasetInfo(const std::string& datasetId) const = 0;
    virtual int32_t GetDatasetStatus(const std::wstring& statusText) const = 0;
    virtual std::shared_ptr<ICollaborationProject> GetProjectByDatasetId(const std::string& datasetId) const = 0;
};

} // namespace wyd
