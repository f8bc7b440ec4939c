#pragma once

#include <string>

#include "vorn/OwnerPtr.h"
#include "vorn/VornExport.h"

namespace vorn {

// Reports the progress of a long step. Reporters nest: a child's 0-100 maps
// onto the sub-range its parent has open, or onto the whole of the parent.
class VORN_API IProgressReporter
{
public:
    virtual ~IProgressReporter() = default;

    // A child of the innermost reporter open on this thread, or a top
    // reporter when none is open; empty when the host cannot make one.
    static OwnerPtr<IProgressReporter> CreateChildProgressReporter(const std::wstring& description, bool cancellable);
    // A top reporter of its own.
    static OwnerPtr<IProgressReporter> CreateProgressReporter(const std::wstring& name, bool cancellable);

    virtual void SetDescription(const std::wstring& description) = 0;
    // Percent, 0 to 100, of this reporter's own range.
    virtual void SetProgress(double percent) = 0;
    // The part of this reporter's range its next child covers.
    virtual void BeginSubRange(double fromPercent, double toPercent) = 0;
    virtual void EndSubRange() = 0;
    // A complete run: the reporter stands at 100.
    virtual void Finish() = 0;
    // The overall percentage of the top reporter this one belongs to.
    virtual double GetProgress() const = 0;
};

class VORN_API IProgressObserver
{
public:
    // Called for every change of a top reporter, from any thread.
    virtual void ProgressChanged(IProgressReporter* pTopReporter) = 0;
    virtual ~IProgressObserver() = default;
};

class VORN_API IProgressReporterManager
{
public:
    virtual ~IProgressReporterManager() = default;
    static IProgressReporterManager* Get();
    virtual void AddObserver(IProgressObserver* observer) = 0;
    // No call reaches the observer once this has returned.
    virtual void RemoveObserver(IProgressObserver* observer) = 0;
};

} // namespace vorn
