/*
 * Helpers around the collaboration platform: finding projects, picking the archive packages and
 * datasets that are submitted, filling the shared dataset records, splitting text and logging in.
 * Package filtering and dataset collection rest on the same scan of a package's units, which asks
 * the platform for the status of one dataset after another. Missing services or objects mostly
 * lead to a warning and an empty result, so callers cannot tell them from a project without data.
 */
#include "KvCollabrationUtil.h"

#include <algorithm>
#include <regex>

#include <QWidget>

#include "CollaborationLoginManager.h"
#include "Dialog/CollaborationLoginDialog.h"
#include "KvCollabrationDocConvertorMapDatas.h"
#include "KvUiCollaborationCommon.h"
#include "vorn/StringUtil.h"
#include "vorn/UiServices.h"
#include "wyd/CollaborationProject.h"

namespace kv {

namespace {

// Whether the platform offers the dataset: its record's status is 2.
bool IsSubmitted(const std::wstring& dataSetId)
{
    wyd::ICollaborationProjectManager* pManager = wyd::ICollaborationProjectManager::Get();
    if (!pManager)
    {
        KV_DEBUG_WARN(L"pProjectManager为空");
        return false;
    }
    const wyd::DatasetInfo info = pManager->GetDatasetInfo(vorn::StringUtil::ToString(dataSetId));
    // The manager is fetched and tested anew, so the status call does not depend on the pointer
    // obtained before the dataset query.
    pManager = wyd::ICollaborationProjectManager::Get();
    return pManager && pManager->GetDatasetStatus(info.Status) == 2;
}

// The dataset ids of the package's units that the platform offers, in order.
std::vector<std::wstring> SubmittedDataSets(const wyd::IArchivePackage& package, bool firstOnly)
{
    std::vector<std::wstring> ids;
    for (const std::shared_ptr<wyd::IArchiveUnit>& unit : package.GetArchiveUnits())
    {
        if (!unit)
            continue;
        std::vector<wyd::ArchiveUnitDataset> datasets;
        unit->GetDatasets(datasets);
        for (const wyd::ArchiveUnitDataset& dataset : datasets)
        {
            if (!IsSubmitted(dataset.DatasetId))
                continue;
            ids.push_back(dataset.DatasetId);
            // One hit is enough to know that a package has something to offer; stopping here saves
            // the platform queries for the remaining datasets.
            if (firstOnly)
                return ids;
        }
    }
    return ids;
}

} // namespace

// An empty id matches nothing and gives null without a warning, as does an id that no project has.
std::shared_ptr<wyd::ICollaborationProject> KvCollabrationUtil::GetProjectById(
    wyd::ICollaborationProjectManager* pProjectManager, const std::wstring& projectId)
{
    if (!pProjectManager)
    {
        KV_DEBUG_WARN(L"pProjectManager为空");
        return nullptr;
    }
    if (projectId.empty())
        return nullptr;
    for (const std::shared_ptr<wyd::ICollaborationProject>& project : pProjectManager->GetAllProjects())
        if (project && project->GetId() == projectId)
            return project;
    return nullptr;
}

// With a null project the vector is left as it was passed in. Otherwise it is filled first and
// then thinned in place, which keeps the remaining packages in order.
void KvCollabrationUtil::GetAllPackages(std::shared_ptr<wyd::ICollaborationProject> project,
                                        std::vector<std::shared_ptr<wyd::IArchivePackage>>& packages)
{
    if (!project)
    {
        KV_DEBUG_WARN(L"project为空");
        return;
    }
    project->GetArchivePackages(packages);
    // Null entries stay where the platform put them.
    packages.erase(std::remove_if(packages.begin(), packages.end(),
                                  [](const std::shared_ptr<wyd::IArchivePackage>& package) {
                                      // For a null entry the condition is false, so it is not
                                      // removed; callers must test the entries before using them.
                                      return package && SubmittedDataSets(*package, true).empty();
                                  }),
                   packages.end());
}

// Loads the project by its id directly instead of searching the user's projects as GetProjectById
// does. The set drops repeated dataset ids and orders them by text.
std::set<std::wstring> KvCollabrationUtil::GetArchiveUnitDataSets(const std::wstring& packageId,
                                                                  const std::wstring& projectId)
{
    if (packageId.empty() || projectId.empty())
        return {};
    std::shared_ptr<wyd::ICollaborationProject> proj = wyd::ICollaborationProject::Load(projectId);
    if (!proj)
    {
        KV_DEBUG_WARN(L"proj为空");
        return {};
    }
    std::vector<std::shared_ptr<wyd::IArchivePackage>> packages;
    proj->GetArchivePackages(packages);
    for (const std::shared_ptr<wyd::IArchivePackage>& package : packages)
    {
        if (!package)
            continue;
        // The package id is kept in the property object, so a package without one cannot match and
        // is passed over.
        std::shared_ptr<wyd::IArchivePackageProperty> property = package->GetProperty();
        if (!property || property->GetId() != packageId)
            continue;
        // The first package with the id settles the result: if none of its datasets is submitted,
        // the set is empty and no later package is tried.
        const std::vector<std::wstring> ids = SubmittedDataSets(*package, false);
        return std::set<std::wstring>(ids.begin(), ids.end());
    }
    return {};
}

void KvCollabrationUtil::InitDataSetInfoMap(wyd::ICollaborationProjectManager* pProjectManager,
                                            std::shared_ptr<wyd::ICollaborationProject> project)
{
    KvCollabrationDocConvertorMapDatas& tables = KvCollabrationDocConvertorMapDatas::GetInstance();
    // Cleared before the arguments are tested, so after a failed call the table is empty rather
    // than still holding the records of an earlier project.
    tables.ClearDatasetInfoMap();
    if (!pProjectManager || !project)
    {
        KV_DEBUG_WARN(L"pProjectManager或project为空");
        return;
    }
    for (const std::shared_ptr<wyd::IProjectItem>& item : project->GetProjectItems())
    {
        if (!item)
            continue;
        for (const std::shared_ptr<wyd::DatasetInfo>& info : pProjectManager->GetDatasetInfos(item->GetId()))
            if (info)
                tables.AddDatasetInfoToMap(info);
    }
}

std::vector<std::wstring> KvCollabrationUtil::SplitString(const std::wstring& text, const std::wstring& pattern)
{
    const std::wregex expression(pattern, std::regex_constants::ECMAScript);
    // Submatch -1 selects the text between the matches. Splitting "a,,b," at "," gives "a", "" and
    // "b": an empty piece in the middle is kept, one at the end is dropped. Text without a match,
    // even empty text, comes back as a single piece.
    std::vector<std::wstring> pieces(std::wsregex_token_iterator(text.begin(), text.end(), expression, -1),
                                     std::wsregex_token_iterator());
    return pieces;
}

// Works as a small state machine driven by the dialog: the loop reads its state, performs the step
// asked for and reads the state again, until the login has succeeded or is given up.
bool KvCollabrationUtil::CollabrationLogin()
{
    if (CollaborationLoginManager::Get()->GetIsLogged())
        return true;

    vorn::IMainWindow* pMainWindow = vorn::IMainWindow::GetMainWindow();
    if (!pMainWindow)
    {
        KV_DEBUG_WARN(L"pMainWindow为空！");
        return false;
    }

    // Created only when a login is needed. Should the main window not be a QWidget, the cast gives
    // null and the dialog has no parent.
    CollaborationLoginDialog dialog(dynamic_cast<QWidget*>(pMainWindow));
    while (true)
    {
        switch (dialog.GetLoginProcessState())
        {
        case LoginProcessState::LoggedIn:
            vorn::NotificationUtils::PostNotification(1, KvTr(L"登录协同平台成功!"), {});
            return true;
        case LoginProcessState::ShowDialog:
            // The result of exec is not used; whether the user logged in or cancelled shows in the
            // state read on the next pass.
            dialog.exec();
            break;
        case LoginProcessState::AutoLoginPending:
            dialog.AutoLogin();
            break;
        default: // Cancelled, or a refused automatic login
            return false;
        }
    }
}

} // namespace kv
