#pragma once

#include <future>
#include <string>
#include <vector>

#include "vorn/OwnerPtr.h"
#include "vorn/VornExport.h"

namespace vorn {

class IDocument;

// One submitted version of a dataset.
class VORN_API IDatasetVersion
{
public:
    virtual ~IDatasetVersion() = default;
    virtual std::wstring GetVersionName() const = 0;
};

// Something that contributes to a dataset's publication.
class VORN_API IDatasetPublisher
{
public:
    virtual ~IDatasetPublisher() = default;
};

// A collaboration dataset (work unit) as the host holds it.
class VORN_API IDataset
{
public:
    virtual ~IDataset() = default;
    virtual std::wstring GetId() const = 0;
    virtual std::wstring GetName() const = 0;
    // Null when the dataset has no document.
    virtual IDocument* GetDocument() const = 0;
    // Saves and submits in the background; the version, or null when the
    // submission failed.
    virtual std::future<OwnerPtr<IDatasetVersion>> PublishAsync(IDatasetPublisher* publisher) = 0;
};

// Prepares the document of the dataset opened next.
class VORN_API IDocumentInitializer
{
public:
    virtual ~IDocumentInitializer() = default;
    virtual bool InitializeDocument(IDocument* document) = 0;
};

class VORN_API IDatasetManager
{
public:
    virtual ~IDatasetManager() = default;
    static IDatasetManager* Get();

    // Loads the dataset's elements that the filter registered under
    // `filterKey` keeps (an empty key: every element). `version` -1 is the
    // newest. The manager keeps the dataset; null when it cannot be loaded.
    virtual IDataset* LoadDataset(const std::wstring& datasetId, int version, bool readOnly,
                                  const std::wstring& filterKey) = 0;
    // Opens the dataset as a work-unit document; null when it cannot.
    virtual IDataset* OpenDataset(const std::wstring& datasetId) = 0;
    // The dataset whose document this is, or null for an ordinary document.
    virtual IDataset* GetDatasetByDocument(const IDocument* document) const = 0;
    virtual void SetDocumentInitializer(OwnerPtr<IDocumentInitializer> initializer) = 0;
};

class VORN_API IDatasetFilter
{
public:
    virtual ~IDatasetFilter() = default;
    virtual void SetDatasetId(const std::wstring& datasetId) = 0;
    // The key the filter manager knows the filter by.
    virtual std::wstring GetId() const = 0;
};

// Keeps an element a child filter keeps; with no children, keeps nothing.
class VORN_API IDatasetLogicalOrFilter : public IDatasetFilter
{
public:
    static OwnerPtr<IDatasetLogicalOrFilter> Create();
    virtual void SetFilters(std::vector<OwnerPtr<IDatasetFilter>> filters) = 0;
};

// Keeps (action type 1) the elements whose parameter of a standard code
// holds a value.
class VORN_API IDatasetActionFilter : public IDatasetFilter
{
public:
    static OwnerPtr<IDatasetActionFilter> Create();
    virtual void SetParameterCode(const std::wstring& standardCode) = 0;
    virtual void SetParameterValue(const std::wstring& value) = 0;
    virtual void SetActionType(int actionType) = 0;
};

class VORN_API IDatasetFilterManager
{
public:
    virtual ~IDatasetFilterManager() = default;
    static IDatasetFilterManager* Get();
    // Keeps a copy of the filter under its key.
    virtual bool AddFilter(const IDatasetFilter* filter) = 0;
};

} // namespace vorn
