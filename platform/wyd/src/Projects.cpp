/*
 * Serves projects, archive packages, spaces and axis grids as read-only interface objects over the
 * loaded store. A query first takes a View, a snapshot of the store and the logged-in account, and
 * then works without the lock. Access comes from the account's entries: GetAllProjects and
 * GetDatasetInfos need a project only to be listed, while Load and GetProjectByDatasetId need an
 * open entry. Wrapper objects are made anew for a call and share ownership of the data they read,
 * and null entries in the lists they hand out are passed on as null pointers.
 */
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QString>

#include "PlatformState.h"
#include "wyd/CollaborationProject.h"

// Every object handed out holds the store it was made from, so a later load
// or Reset never pulls data from under it. The store is immutable: only the
// look-up of the store and the session needs the lock.

namespace wyd {

namespace {

using sim::detail::State;
using StorePtr = std::shared_ptr<const sim::Store>;

// toStdWString fits the platform's wchar_t: UTF-16 where it has two bytes, UCS-4 where it has
// four.
std::wstring Wide(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())).toStdWString();
}

// What one call sees: the store in effect and the logged-in account.
struct View
{
    // Owns what Account points into, so an Account must not be kept longer than this share.
    StorePtr Store;
    const sim::Account* Account = nullptr; // null: nobody logged in, or the store has no such account
};

// Copies the session under the lock but looks the account up after releasing it, which works
// because view.Store pins a store that no longer changes. The name is resolved against the store
// in effect now: a user who logged in before another store was loaded has a null Account if the
// new one lacks that name.
View TakeView()
{
    View view;
    std::wstring user;
    bool loggedIn = false;
    {
        // One lock covers all three copies, so the store, the flag and the name belong to the same
        // moment.
        State& s = State::Get();
        std::lock_guard<std::mutex> lock(s.Mutex);
        view.Store = s.CurrentStore;
        loggedIn = s.LoggedIn;
        user = s.LoggedInUser;
    }
    if (view.Store && loggedIn)
        view.Account = view.Store->FindAccount(user);
    return view;
}

// Listed for the account, open or not.
bool Lists(const sim::Account& account, const std::wstring& projectId)
{
    for (const auto& access : account.Projects)
        if (access && access->ProjectId == projectId)
            return true;
    return false;
}

// One open entry is enough, whatever other entries of the id say.
bool Opens(const sim::Account* account, const std::wstring& projectId)
{
    // Lets callers pass View.Account unchecked, as Load does.
    if (!account)
        return false;
    for (const auto& access : account->Projects)
        if (access && access->ProjectId == projectId && access->CanOpen)
            return true;
    return false;
}

// Searches two places: the records of the project's items, then the id lists of its archive units.
// A dataset that appears only in an archive package therefore still counts as held.
bool Holds(const sim::Project& project, const std::string& datasetId)
{
    for (const auto& item : project.Items)
        if (item)
            for (const auto& record : item->Datasets)
                if (record && record->Id == datasetId)
                    return true;
    for (const auto& package : project.Packages)
        if (package)
            for (const auto& unit : package->Units)
                if (unit)
                    for (const std::string& id : unit->Datasets)
                        if (id == datasetId)
                            return true;
    return false;
}

// The values are matched by position, so their order must follow the members of DatasetInfo. The
// last five are all texts, and two of them swapped would still compile.
DatasetInfo ToInfo(const sim::DatasetRecord& r)
{
    return DatasetInfo{r.Id, r.Name, r.Version, r.Creator, r.Created, r.Status, r.Modifier, r.Modified};
}

// Holds a share of its own record, not of the store. That is enough for wrappers that look nothing
// up elsewhere, and it lets them outlive the project they came from.
class ProjectItem final : public IProjectItem
{
public:
    explicit ProjectItem(std::shared_ptr<const sim::ProjectItem> item) : m_item(std::move(item)) {}
    std::wstring GetId() const override { return m_item->Id; }

private:
    std::shared_ptr<const sim::ProjectItem> m_item;
};

class PackageProperty final : public IArchivePackageProperty
{
public:
    explicit PackageProperty(std::shared_ptr<const sim::PackageProperty> property) : m_property(std::move(property)) {}
    // These references lead into the shared record and are good at least as long as this object; a
    // caller that drops the property first should copy the text.
    const std::wstring& GetId() const override { return m_property->Id; }
    const std::wstring& GetName() const override { return m_property->Name; }
    const std::wstring& GetResponsiblePerson() const override { return m_property->ResponsiblePerson; }
    const std::wstring& GetDate() const override { return m_property->Date; }

private:
    std::shared_ptr<const sim::PackageProperty> m_property;
};

class ArchiveUnit final : public IArchiveUnit
{
public:
    ArchiveUnit(StorePtr store, std::shared_ptr<const sim::ArchiveUnit> unit)
        : m_store(std::move(store)), m_unit(std::move(unit))
    {
    }

    // Replaces the caller's list. It gets one entry for each stored id, in order and with repeats
    // kept. The name comes from the store's dataset, not from a project's record of it, and is
    // empty when the look-up finds nothing.
    void GetDatasets(std::vector<ArchiveUnitDataset>& datasets) const override
    {
        datasets.clear();
        for (const std::string& id : m_unit->Datasets) {
            const sim::Dataset* dataset = m_store->FindDataset(id);
            datasets.push_back(ArchiveUnitDataset{Wide(id), dataset ? dataset->Name : std::wstring()});
        }
    }

private:
    StorePtr m_store; // the dataset names
    std::shared_ptr<const sim::ArchiveUnit> m_unit;
};

class ArchivePackage final : public IArchivePackage
{
public:
    ArchivePackage(StorePtr store, std::shared_ptr<const sim::ArchivePackage> package)
        : m_store(std::move(store)), m_package(std::move(package))
    {
    }

    // Null when the package has no property; otherwise a new wrapper for each call, so two results
    // for the same package differ as pointers.
    std::shared_ptr<IArchivePackageProperty> GetProperty() const override
    {
        if (!m_package->Property)
            return nullptr;
        return std::make_shared<PackageProperty>(m_package->Property);
    }

    std::vector<std::shared_ptr<IArchiveUnit>> GetArchiveUnits() const override
    {
        std::vector<std::shared_ptr<IArchiveUnit>> units;
        // A null unit keeps its place, so positions match those in the store.
        for (const auto& unit : m_package->Units)
            units.push_back(unit ? std::make_shared<ArchiveUnit>(m_store, unit) : nullptr);
        return units;
    }

private:
    StorePtr m_store;
    std::shared_ptr<const sim::ArchivePackage> m_package;
};

// Declared ahead because SpaceItem and this function need each other. One call wraps one level;
// children are wrapped when GetChildren is called, so a deep tree costs nothing until it is
// walked.
std::vector<std::shared_ptr<ISpaceItem>> SpaceItems(const std::vector<std::shared_ptr<const sim::SpaceItem>>& items);

class SpaceItem final : public ISpaceItem
{
public:
    explicit SpaceItem(std::shared_ptr<const sim::SpaceItem> item) : m_item(std::move(item)) {}
    int32_t GetType() const override { return m_item->Kind; }
    std::wstring GetId() const override { return m_item->Id; }
    std::wstring GetName() const override { return m_item->Name; }
    std::wstring GetElevation() const override { return m_item->Elevation; }
    std::vector<std::shared_ptr<ISpaceItem>> GetChildren() const override { return SpaceItems(m_item->Children); }

private:
    std::shared_ptr<const sim::SpaceItem> m_item;
};

std::vector<std::shared_ptr<ISpaceItem>> SpaceItems(const std::vector<std::shared_ptr<const sim::SpaceItem>>& items)
{
    std::vector<std::shared_ptr<ISpaceItem>> result;
    for (const auto& item : items)
        result.push_back(item ? std::make_shared<SpaceItem>(item) : nullptr);
    return result;
}

class SpaceConfig final : public ISpaceConfig
{
public:
    explicit SpaceConfig(std::shared_ptr<const sim::SpaceConfig> config) : m_config(std::move(config)) {}
    std::vector<std::shared_ptr<ISpaceItem>> GetSpaceItems() const override { return SpaceItems(m_config->Items); }

private:
    std::shared_ptr<const sim::SpaceConfig> m_config;
};

// The kind reported and the class of the object are independent, so a test
// can give a kind-1 curve that is no IAxisLine.
template <class Base>
class Curve : public Base
{
public:
    // Copies the values, so a curve needs no share of the store. The derived classes lend out
    // pointers to these copies.
    explicit Curve(const sim::AxisCurve& curve)
        : m_kind(curve.Kind), m_name(curve.Name), m_start(curve.Start), m_end(curve.End), m_third(curve.Third)
    {
    }
    uint8_t GetCurveType() const override { return m_kind; }
    std::wstring GetName() const override { return m_name; }

protected:
    uint8_t m_kind;
    std::wstring m_name;
    sim::Point2d m_start;
    sim::Point2d m_end;
    sim::Point2d m_third;
};

// Has a kind and a name but no points. A dynamic_cast to IAxisLine or IAxisArc gives null for it.
class ShapelessCurve final : public Curve<IAxisCurve>
{
public:
    using Curve::Curve;
};

class AxisLine final : public Curve<IAxisLine>
{
public:
    using Curve::Curve;
    // Points at an x, y pair inside this curve and is good only while the curve lives.
    const double* GetStartPoint() const override { return m_start.data(); }
    const double* GetEndPoint() const override { return m_end.data(); }
};

class AxisArc final : public Curve<IAxisArc>
{
public:
    using Curve::Curve;
    const double* GetStartPoint() const override { return m_start.data(); }
    const double* GetEndPoint() const override { return m_end.data(); }
    const double* GetThirdPoint() const override { return m_third.data(); }
};

std::unique_ptr<IAxisCurve> MakeCurve(const sim::AxisCurve& curve)
{
    switch (curve.Shape) {
    case sim::AxisShape::Line: return std::make_unique<AxisLine>(curve);
    case sim::AxisShape::Arc: return std::make_unique<AxisArc>(curve);
    // Leaves the switch instead of returning, so a value outside the enumeration would end up
    // shapeless as well.
    case sim::AxisShape::None: break;
    }
    return std::make_unique<ShapelessCurve>(curve);
}

// Owns its curves and lends them as plain pointers, which must not be deleted by the caller and
// end with the grid.
class AxisGrid final : public IAxisGrid
{
public:
    explicit AxisGrid(const sim::AxisGrid& grid)
    {
        for (const auto& curve : grid.Curves)
            m_curves.push_back(curve ? MakeCurve(*curve) : nullptr);
    }

    std::vector<IAxisCurve*> GetAxisCurves() const override
    {
        std::vector<IAxisCurve*> curves;
        for (const auto& curve : m_curves)
            curves.push_back(curve.get());
        return curves;
    }

private:
    std::vector<std::unique_ptr<IAxisCurve>> m_curves;
};

class Project final : public ICollaborationProject
{
public:
    // project must be a part of *store, since only a reference to it is kept. The grid is built
    // once here rather than on request, because GetAxisGrid returns a raw pointer that has to stay
    // good between calls.
    Project(StorePtr store, const sim::Project& project)
        : m_store(std::move(store)), m_project(project),
          m_grid(project.Grid ? std::make_unique<AxisGrid>(*project.Grid) : nullptr)
    {
    }

    std::wstring GetId() const override { return m_project.Id; }
    std::wstring GetName() const override { return m_project.Name; }

    std::vector<std::shared_ptr<IProjectItem>> GetProjectItems() const override
    {
        std::vector<std::shared_ptr<IProjectItem>> items;
        for (const auto& item : m_project.Items)
            items.push_back(item ? std::make_shared<ProjectItem>(item) : nullptr);
        return items;
    }

    void GetArchivePackages(std::vector<std::shared_ptr<IArchivePackage>>& packages) const override
    {
        packages.clear();
        // The store goes along because the package's units look up dataset names in it.
        for (const auto& package : m_project.Packages)
            packages.push_back(package ? std::make_shared<ArchivePackage>(m_store, package) : nullptr);
    }

    // One configuration and one grid per project, whatever version is asked.
    std::shared_ptr<ISpaceConfig> GetSpaceConfig(int) const override
    {
        // Null means that the project has no spaces at all; an empty list in the store gives a
        // configuration without items instead.
        if (!m_project.Spaces)
            return nullptr;
        return std::make_shared<SpaceConfig>(m_project.Spaces);
    }

    // The pointer ends with this project, so a caller must keep the project's shared_ptr while it
    // uses the grid or its curves. Null when the project has no grid.
    IAxisGrid* GetAxisGrid(int) const override { return m_grid.get(); }

private:
    StorePtr m_store; // keeps m_project alive
    const sim::Project& m_project;
    std::unique_ptr<AxisGrid> m_grid; // lent out by GetAxisGrid
};

std::shared_ptr<ICollaborationProject> MakeProject(const StorePtr& store, const sim::Project& project)
{
    return std::make_shared<Project>(store, project);
}

class ProjectManager final : public ICollaborationProjectManager
{
public:
    // Follows the order of the account's entries, not of the store, and includes projects that are
    // listed but not open. Entries B, null, A give B, null, A. An entry repeated in the account
    // comes out twice, and an id shared by several projects of the store yields each of them.
    std::vector<std::shared_ptr<ICollaborationProject>> GetAllProjects() const override
    {
        const View view = TakeView();
        std::vector<std::shared_ptr<ICollaborationProject>> projects;
        if (!view.Account)
            return projects;
        for (const auto& access : view.Account->Projects) {
            if (!access) {
                projects.push_back(nullptr);
                continue;
            }
            for (const sim::Project& project : view.Store->Projects)
                if (project.Id == access->ProjectId)
                    projects.push_back(MakeProject(view.Store, project));
        }
        return projects;
    }

    // The first item with this id in a listed project decides: its records are returned, even if
    // there are none, and the search ends. If two listed projects use the same item id, the one
    // earlier in the store wins.
    std::vector<std::shared_ptr<DatasetInfo>> GetDatasetInfos(const std::wstring& projectItemId) const override
    {
        const View view = TakeView();
        std::vector<std::shared_ptr<DatasetInfo>> infos;
        if (!view.Account)
            return infos;
        for (const sim::Project& project : view.Store->Projects) {
            // Listing is enough here, so the records of a project can be read although Load
            // refuses to open it.
            if (!Lists(*view.Account, project.Id))
                continue;
            for (const auto& item : project.Items) {
                if (!item || item->Id != projectItemId)
                    continue;
                for (const auto& record : item->Datasets)
                    infos.push_back(record ? std::make_shared<DatasetInfo>(ToInfo(*record)) : nullptr);
                return infos;
            }
        }
        return infos;
    }

    // Needs a store but neither a login nor access to a project. An unknown id gives a default
    // DatasetInfo, not an error.
    DatasetInfo GetDatasetInfo(const std::string& datasetId) const override
    {
        const View view = TakeView();
        const sim::DatasetRecord* record = view.Store ? view.Store->FindDatasetRecord(datasetId) : nullptr;
        return record ? ToInfo(*record) : DatasetInfo{};
    }

    // Without a store the answer is -1; with one, StatusOf decides, also for texts it does not
    // know.
    int32_t GetDatasetStatus(const std::wstring& statusText) const override
    {
        const View view = TakeView();
        return view.Store ? view.Store->StatusOf(statusText) : -1;
    }

    // Projects are tried in store order, and one that is not open is passed over instead of ending
    // the search: a dataset held by closed A and open B gives B.
    std::shared_ptr<ICollaborationProject> GetProjectByDatasetId(const std::string& datasetId) const override
    {
        const View view = TakeView();
        if (!view.Account)
            return nullptr;
        for (const sim::Project& project : view.Store->Projects)
            if (Opens(view.Account, project.Id) && Holds(project, datasetId))
                return MakeProject(view.Store, project);
        return nullptr;
    }
};

// The manager has no state of its own, so one object can serve all threads; what differs between
// calls comes from TakeView.
ProjectManager& TheManager()
{
    static ProjectManager* const manager = new ProjectManager;
    return *manager;
}

} // namespace

std::shared_ptr<ICollaborationProject> ICollaborationProject::Load(const std::wstring& projectId)
{
    const View view = TakeView();
    // True only with an account, and an account only comes with a store, so view.Store needs no
    // check below.
    if (!Opens(view.Account, projectId))
        return nullptr;
    const sim::Project* project = view.Store->FindProject(projectId);
    return project ? MakeProject(view.Store, *project) : nullptr;
}

// Needs no login: without one the manager is still returned, and its GetAllProjects gives an empty
// list.
ICollaborationProjectManager* ICollaborationProjectManager::Get()
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    return s.ProjectManagerAvailable ? &TheManager() : nullptr;
}

} // namespace wyd
