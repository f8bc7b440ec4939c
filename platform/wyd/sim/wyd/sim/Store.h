#pragma once

// The collaboration store as loaded from its file (docs/collaboration-store.md).
// Plain, immutable data: the platform stand-in serves its interfaces from it,
// and tests read it back through Platform::CurrentStore().
//
// A null shared pointer inside a list stands for a null entry that the
// platform hands out (the file writes it as JSON null).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace wyd::sim {

struct PasswordEntry
{
    int Iterations = 0;
    std::vector<unsigned char> Salt;
    std::vector<unsigned char> Hash; // PBKDF2-HMAC-SHA256 of the UTF-8 password
};

struct ProjectAccess
{
    std::wstring ProjectId;
    bool CanOpen = true;
};

struct Account
{
    std::wstring UserName;
    PasswordEntry Password;
    std::vector<std::shared_ptr<const ProjectAccess>> Projects;
};

// One record of a project item. The five texts come in this order after the
// version; Status is the third of them.
struct DatasetRecord
{
    std::string Id; // UTF-8
    std::wstring Name;
    int64_t Version = 0;
    std::wstring Creator;
    std::wstring Created;
    std::wstring Status;
    std::wstring Modifier;
    std::wstring Modified;
};

struct ProjectItem
{
    std::wstring Id;
    std::vector<std::shared_ptr<const DatasetRecord>> Datasets;
};

struct PackageProperty
{
    std::wstring Id;
    std::wstring Name;
    std::wstring ResponsiblePerson;
    std::wstring Date;
};

struct ArchiveUnit
{
    std::wstring Name;
    std::vector<std::string> Datasets; // UTF-8 dataset ids, repeats allowed
};

struct ArchivePackage
{
    std::shared_ptr<const PackageProperty> Property; // null: the package has none
    std::vector<std::shared_ptr<const ArchiveUnit>> Units;
};

enum class SpaceKind : int32_t { Site = 0, Building = 1, Region = 2, Floor = 3 };

struct SpaceItem
{
    int32_t Kind = 0; // any value: wrong kinds are part of the data
    std::wstring Id;
    std::wstring Name;
    std::wstring Elevation; // metres, as text; need not be a number
    std::vector<std::shared_ptr<const SpaceItem>> Children;
};

struct SpaceConfig
{
    std::vector<std::shared_ptr<const SpaceItem>> Items;
};

// What object a curve is, independent of the kind it reports.
enum class AxisShape { Line, Arc, None };

using Point2d = std::array<double, 2>;

struct AxisCurve
{
    uint8_t Kind = 0;
    AxisShape Shape = AxisShape::None;
    std::wstring Name;
    Point2d Start{};
    Point2d End{};
    Point2d Third{}; // arcs only
};

struct AxisGrid
{
    std::vector<std::shared_ptr<const AxisCurve>> Curves;
};

struct Project
{
    std::wstring Id;
    std::wstring Name;
    std::vector<std::shared_ptr<const ProjectItem>> Items;
    std::vector<std::shared_ptr<const ArchivePackage>> Packages;
    std::shared_ptr<const SpaceConfig> Spaces; // null: no space configuration
    std::shared_ptr<const AxisGrid> Grid;      // null: no axis grid
};

// A text the store holds once, however many elements carry it (codes,
// categories, floor keys); never null.
using SharedText = std::shared_ptr<const std::wstring>;
using ParameterValue = std::variant<SharedText, double>;

struct Parameter
{
    // Standard code, digits only: one of the store's Codes, never null.
    const std::wstring* Code = nullptr;
    ParameterValue Value;
};

struct Element
{
    int64_t Id = 0;
    bool IsType = false;
    std::wstring Name;
    std::vector<Parameter> Parameters; // in file order, codes unique

    const ParameterValue* Find(const std::wstring& code) const
    {
        for (const Parameter& p : Parameters)
            if (*p.Code == code)
                return &p.Value;
        return nullptr;
    }
};

struct Dataset
{
    std::string Id; // UTF-8
    std::wstring Name;
    std::vector<Element> Elements;
};

struct StatusEntry
{
    std::wstring Text;
    int32_t Value = 0;
};

struct Store
{
    std::string Name; // the file or name it was loaded from
    std::optional<std::wstring> BlockingMessage;
    std::vector<StatusEntry> Statuses;
    std::vector<Account> Accounts;
    std::vector<Project> Projects;
    std::vector<Dataset> Datasets;
    // The standard codes the parameters name, each once.
    std::vector<SharedText> Codes;

    // Status of a dataset whose record has this status text; -1 when unknown.
    int32_t StatusOf(const std::wstring& text) const
    {
        for (const StatusEntry& s : Statuses)
            if (s.Text == text)
                return s.Value;
        return -1;
    }

    const Account* FindAccount(const std::wstring& userName) const
    {
        for (const Account& a : Accounts)
            if (a.UserName == userName)
                return &a;
        return nullptr;
    }

    // Project ids may repeat; the first in file order.
    const Project* FindProject(const std::wstring& id) const
    {
        for (const Project& p : Projects)
            if (p.Id == id)
                return &p;
        return nullptr;
    }

    const Dataset* FindDataset(const std::string& id) const
    {
        for (const Dataset& d : Datasets)
            if (d.Id == id)
                return &d;
        return nullptr;
    }

    // A dataset may be recorded by several items; the first in file order
    // (projects, then items, then records).
    const DatasetRecord* FindDatasetRecord(const std::string& id) const
    {
        for (const Project& p : Projects)
            for (const auto& item : p.Items)
                if (item)
                    for (const auto& record : item->Datasets)
                        if (record && record->Id == id)
                            return record.get();
        return nullptr;
    }
};

// Bounds on outside input, set for a project of a few hundred thousand
// elements (some 20 values and up to 1 KiB of text each).
constexpr std::size_t kMaxStoreBytes = 256u * 1024u * 1024u;
constexpr std::size_t kMaxStoreValues = 20'000'000;
constexpr std::size_t kMaxStoreDepth = 64;
constexpr std::size_t kMaxStoreTextBytes = 1024u * 1024u;
constexpr std::size_t kMaxIdBytes = 256;
constexpr int kMinPasswordIterations = 1;
constexpr int kMaxPasswordIterations = 10'000'000;
constexpr std::size_t kMinSaltBytes = 8;
constexpr std::size_t kMaxSaltBytes = 256;
constexpr std::size_t kPasswordHashBytes = 32;

} // namespace wyd::sim
