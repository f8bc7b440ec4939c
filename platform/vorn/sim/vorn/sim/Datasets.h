#pragma once

// Control side of the dataset stand-in (docs/datasets.md): the datasets the
// host can serve, the filters registered with it, what the add-in loaded,
// opened and published, and faults.
//
// Datasets are used from the user-interface thread; publishing outcomes may
// be settled from any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vorn/Dataset.h"
#include "vorn/VornExport.h"
#include "vorn/sim/Model.h"

namespace vorn::sim {

struct VORN_API DatasetSpec
{
    std::wstring Id;
    std::wstring Name;
    // The documents' name; empty: the dataset's name, or else its id.
    std::wstring DocumentName;
    // In document order; chosen ids are kept. The filters read the
    // parameters given by standard code.
    std::vector<ElementSpec> Elements;
    // Set: gives the elements in place of Elements, one at a time to the
    // sink, each time a document is built, so a large dataset is held once
    // by whoever serves it. Registered() lists them in Elements.
    using ElementSink = std::function<void(const ElementSpec&)>;
    std::function<void(const ElementSink&)> ElementSource = nullptr;

    // Each element, from the source when there is one.
    void ForEachElement(const ElementSink& sink) const;
};

struct VORN_API DatasetLoadRecord
{
    std::wstring DatasetId;
    int Version = 0;
    bool ReadOnly = false;
    std::wstring FilterKey;
    bool Loaded = false;
    std::wstring Error; // why it was not loaded
    // For comparison only: both may be gone.
    const IDataset* Dataset = nullptr;
    const IDocument* Document = nullptr;
    std::vector<int64_t> ElementIds; // the elements the document got, in order
};

struct VORN_API DatasetOpenRecord
{
    std::wstring DatasetId;
    bool Opened = false;
    std::wstring Error;
    bool HadInitializer = false;
    bool Initialized = false; // what the initializer answered
    const IDataset* Dataset = nullptr;
    const IDocument* Document = nullptr;
};

enum class PublishOutcome
{
    Version,     // ready with a version
    NullVersion, // ready with null: the submission failed
    Throws,      // ready with an exception (std::runtime_error)
    Pending,     // not ready until the test settles it (SettlePending)
    Deferred,    // std::launch::deferred; gives a version when asked
    CallThrows,  // PublishAsync itself throws std::runtime_error
    NoState,     // a future without a shared state (valid() is false)
};

struct VORN_API PublishScript
{
    PublishOutcome Outcome = PublishOutcome::Version;
    std::wstring VersionName = L"1";
    std::string Error = "publish failed";
};

struct VORN_API PublishRecord
{
    std::wstring DatasetId;
    const IDataset* Dataset = nullptr;
    const IDatasetPublisher* Publisher = nullptr;
    PublishOutcome Outcome = PublishOutcome::Version;
};

struct VORN_API FilterRecord
{
    enum class Kind
    {
        LogicalOr,
        Action,
    };

    Kind What = Kind::LogicalOr;
    std::wstring Key;       // the filter's GetId
    std::wstring DatasetId; // as set on it
    // Action filters.
    std::wstring Code;
    std::wstring Value;
    int ActionType = 0;
    std::vector<FilterRecord> Children; // OR filters
};

class VORN_API Datasets
{
public:
    // Forgets registrations, datasets (destroying their documents that still
    // exist), filters, the pending initializer, records, scripts and faults.
    // Pending publications are dropped: their futures hold broken_promise.
    static void Reset();

    // Replaces a dataset of the same id. False for an empty id, an element
    // kind the documents cannot hold, or a chosen element id that is -1,
    // InvalidID or repeated.
    static bool Register(DatasetSpec dataset);
    static void ClearRegistered();
    static std::vector<DatasetSpec> Registered();

    // Records, in call order.
    static std::vector<DatasetLoadRecord> Loads();
    static std::vector<DatasetOpenRecord> Opens();
    static std::vector<PublishRecord> Publishes();
    static void ClearRecords();

    // Registered filters in registration order (a replaced key keeps its
    // place), as the registry holds its copies.
    static std::vector<FilterRecord> Filters();
    static std::size_t FilterCount();

    static bool HasPendingInitializer();

    // Publishing: the outcome every PublishAsync of that dataset gets until
    // changed; without a script, a version named "1".
    static void SetPublishOutcome(const std::wstring& datasetId, PublishScript script);
    static std::size_t PendingPublishCount(const std::wstring& datasetId);
    // Makes the oldest pending publication of the dataset ready: with a
    // version of that name, or with null. False when none is pending.
    static bool SettlePending(const std::wstring& datasetId, std::optional<std::wstring> versionName);

    // Faults.
    static void SetManagerAvailable(bool available);
    static void SetFilterManagerAvailable(bool available);
    // Loads and opens of this id answer null.
    static void SetDatasetFailing(const std::wstring& datasetId, bool failing);
    static void SetOrFilterCreationRefused(bool refused);
    static void SetActionFilterCreationRefused(bool refused);
};

} // namespace vorn::sim
