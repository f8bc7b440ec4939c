#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "KvUiCollaborationExport.h"
#include "vorn/ElementId.h"

namespace vorn {
class IDocument;
}

namespace wyd {
class IArchivePackage;
class ICollaborationProject;
class ICollaborationProjectManager;
} // namespace wyd

namespace kv {

// One collaboration floor, as the utilities give it.
struct KV_UICOLLABORATION_API RvoLevel
{
    std::wstring key;
    double elevation = 0.0;
    std::wstring name;
};

// Collaboration utilities shared by the commands and the import.
class KV_UICOLLABORATION_API KvCollabrationUtil
{
public:
    KvCollabrationUtil& operator=(const KvCollabrationUtil&) { return *this; }
    KvCollabrationUtil& operator=(KvCollabrationUtil&&) { return *this; }

    // The first of the user's projects with that id, or empty.
    static std::shared_ptr<wyd::ICollaborationProject> GetProjectById(
        wyd::ICollaborationProjectManager* pProjectManager, const std::wstring& projectId);
    // The project's archive packages that hold a submitted (status 2)
    // dataset, in the platform's order; null entries stay.
    static void GetAllPackages(std::shared_ptr<wyd::ICollaborationProject> project,
                               std::vector<std::shared_ptr<wyd::IArchivePackage>>& packages);
    // The submitted datasets of the project's first package of that id.
    static std::set<std::wstring> GetArchiveUnitDataSets(const std::wstring& packageId, const std::wstring& projectId);
    // Fills the shared tables' dataset records from the project's items.
    static void InitDataSetInfoMap(wyd::ICollaborationProjectManager* pProjectManager,
                                   std::shared_ptr<wyd::ICollaborationProject> project);
    // The floors of the project's space configuration, in walk order.
    static std::vector<RvoLevel> GetAllRvoLevels(const std::wstring& projectId);
    // Finds and moves, or creates with its plan view, the level of the floor;
    // the id of its owner element, or InvalidID.
    static vorn::ElementId CreateLevel(vorn::IDocument* pDoc, const RvoLevel& level);
    static vorn::ElementId GetDefaultBuildingId(vorn::IDocument* pDoc);
    // Gives the document's parameter-definition library a definition for
    // every item of the standard-code tables.
    static void InitializeStandardCode(vorn::IDocument* pDocument);
    // The pieces of the text around the matches of an ECMAScript pattern; an
    // invalid pattern throws std::regex_error.
    static std::vector<std::wstring> SplitString(const std::wstring& text, const std::wstring& pattern);

    // True when the user is logged in to the collaboration platform when it
    // returns; asks for a login only when needed.
    static bool CollabrationLogin();
};

} // namespace kv
