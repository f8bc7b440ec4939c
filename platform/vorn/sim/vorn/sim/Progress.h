#pragma once

// Control side of the progress-reporter stand-in: records of every reporter
// and every call made on it, faults, and a way to call the observers.
//
// Mapping: a reporter's own percent runs 0-100. A child covers a part of its
// parent's own range, fixed when the child is made: the sub-range the parent
// has open then, or else the rest of the parent's range, from the parent's
// percent at that moment to 100. Each call on a child moves its parent to
// From + own * (To - From) / 100, and so on up to the top reporter, whose own
// percent is the overall percent. EndSubRange moves a reporter to the end of
// the sub-range it closes; Finish moves it to 100. Values are clamped to
// 0-100; a value that is no number is recorded and otherwise ignored.
//
// Reporters may be made and used on any thread; each thread has its own
// stack of open reporters.

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "vorn/Progress.h"
#include "vorn/VornExport.h"

namespace vorn::sim {

struct VORN_API ProgressCall
{
    enum class Kind
    {
        SetDescription,
        SetProgress,
        BeginSubRange,
        EndSubRange,
        Finish,
        Destroyed,
    };

    Kind What = Kind::SetProgress;
    std::wstring Text;    // SetDescription
    double Value = 0.0;   // SetProgress: the value given; BeginSubRange: from
    double To = 0.0;      // BeginSubRange
    double Own = 0.0;     // the reporter's own percent after the call
    double Overall = 0.0; // its top reporter's percent after the call
    uint64_t Seq = 0;     // one count across all reporters and creations
};

struct VORN_API ReporterRecord
{
    int Id = 0;          // unique for the process, never reused
    std::wstring Name;   // a child's description, a top reporter's name
    bool MadeAsChild = false; // by CreateChildProgressReporter (a top one when none was open)
    bool Cancellable = false;
    bool Refused = false; // the creation answered empty; no calls follow
    int Parent = 0;       // the parent's Id; 0 for a top reporter
    int Depth = 0;        // 0 for a top reporter
    // The part of the parent's own range it covers.
    double From = 0.0;
    double To = 100.0;
    std::thread::id Thread; // where it was made
    uint64_t CreatedSeq = 0;
    bool Destroyed = false;
    std::vector<ProgressCall> Calls;
};

class VORN_API Progress
{
public:
    // Forgets records and faults and removes every observer (waiting for
    // calls in flight on other threads). Live reporters keep working.
    static void Reset();

    // In creation order, refused creations included.
    static std::vector<ReporterRecord> Reporters();
    // The Id of a live reporter, 0 for anything else.
    static int IdOf(const IProgressReporter* reporter);
    static std::size_t LiveReporterCount();
    static void ClearRecords();

    // Faults: the next `count` creations (of either kind) answer empty; or
    // every creation does until switched off.
    static void RefuseNextCreations(int count);
    static void SetCreationsRefused(bool refused);
    // Off: IProgressReporterManager::Get answers null.
    static void SetManagerAvailable(bool available);

    static std::size_t ObserverCount();
    // Calls every observer's ProgressChanged with this reporter (null too),
    // on the calling thread, as a report from that thread would.
    static void NotifyObservers(IProgressReporter* topReporter);
};

} // namespace vorn::sim
