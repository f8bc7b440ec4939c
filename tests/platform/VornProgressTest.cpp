/*
 * Checks the simulated progress reporters: how a child's percent maps onto its parent, which
 * reporter a new child hangs under, what gets recorded and when observers are called. Each test
 * creates reporters through IProgressReporter, drives them, and reads the outcome from the top's
 * percent, from an observer or from the records Progress keeps after a reporter is destroyed. That
 * state is reached through static functions, so the fixture calls Reset around each test. Nesting
 * follows object lifetime on the current thread, which makes the order of declaring and resetting
 * the OwnerPtr variables part of each test.
 */
#include <atomic>
#include <cmath>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/Progress.h"
#include "vorn/sim/Progress.h"

namespace {

using vorn::IProgressObserver;
using vorn::IProgressReporter;
using vorn::IProgressReporterManager;
using vorn::OwnerPtr;
using vorn::sim::Progress;
using vorn::sim::ProgressCall;
using vorn::sim::ReporterRecord;
using Kind = ProgressCall::Kind;

// Base of the tests below. Records are found by id and outlive their reporters, so a test can take
// the id first, destroy the reporter and then look at the finished record.
class ProgressTest : public ::testing::Test
{
protected:
    // Reset runs on both sides of a test, so that refusals, observers and records neither come in
    // from earlier code nor pass on to the next test, even when this one ends early.
    void SetUp() override { Progress::Reset(); }
    void TearDown() override { Progress::Reset(); }

    // Returns a copy, which is a snapshot: calls made on the reporter afterwards do not show in
    // it, and the record has to be fetched again to see them.
    static ReporterRecord RecordOf(int id)
    {
        for (const ReporterRecord& r : Progress::Reporters())
            if (r.Id == id)
                return r;
        // An ASSERT macro cannot be used in a function that returns a value, so a missing record
        // is a non-fatal failure and the caller goes on with a default record.
        ADD_FAILURE() << "no record of reporter " << id;
        return {};
    }
};

// Counts the calls it gets and remembers the last reporter and thread.
class CountingObserver : public IProgressObserver
{
public:
    void ProgressChanged(IProgressReporter* top) override
    {
        // Notifications arrive on whichever thread reports, while the getters are called from the
        // test's thread, so both sides take the lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_calls;
        m_last = top;
        m_thread = std::this_thread::get_id();
        // A null top counts as a call but has no percent to store, so Values can hold fewer
        // entries than Calls tells.
        if (top)
            m_values.push_back(top->GetProgress());
    }
    int Calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    // The pointer is kept without ownership and is meant for comparison; the reporter may already
    // be destroyed when a test reads it.
    IProgressReporter* Last()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_last;
    }
    std::thread::id Thread()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_thread;
    }
    std::vector<double> Values()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values;
    }

private:
    // Guards the four members below.
    std::mutex m_mutex;
    int m_calls = 0;
    IProgressReporter* m_last = nullptr;
    std::thread::id m_thread;
    std::vector<double> m_values;
};

// ---------------------------------------------------------------- mapping

struct MappingCase
{
    // Goes into the failure trace, since all cases share one loop body.
    const char* Name;
    double ParentBefore;                         // the parent's own percent when the child is made
    std::optional<std::pair<double, double>> Sub; // the sub-range open then
    double ChildValue;
    double ExpectedOverall;
};

// The child's percent is clamped to 0-100 and then spread over its span: overall = from + (to -
// from) * child / 100. Without a sub-range the span runs from the parent's percent to 100, so a
// parent at 40 and a child at 50 give 40 + 60 * 0.5 = 70. A sub-range given as 60-20 is taken as
// 20-60, so a child at 25 gives 20 + 40 * 0.25 = 30.
TEST_F(ProgressTest, AChildMapsOntoTheOpenSubRangeOrTheRestOfItsParent)
{
    const MappingCase cases[] = {
        {"rest of an untouched parent", 0, std::nullopt, 50, 50},
        {"rest of a parent at 40", 40, std::nullopt, 50, 70},
        {"rest of a parent at 40, child done", 40, std::nullopt, 100, 100},
        {"sub-range 20-60, half way", 0, std::make_pair(20.0, 60.0), 50, 40},
        {"sub-range 20-60, child at 0", 0, std::make_pair(20.0, 60.0), 0, 20},
        {"sub-range given backwards", 0, std::make_pair(60.0, 20.0), 25, 30},
        {"sub-range 0-90, child done", 0, std::make_pair(0.0, 90.0), 100, 90},
        {"sub-range wins over the parent's percent", 70, std::make_pair(10.0, 20.0), 50, 15},
        {"child above 100 is clamped", 0, std::make_pair(20.0, 60.0), 150, 60},
        {"child below 0 is clamped", 30, std::nullopt, -20, 30},
    };
    for (const MappingCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // Both reporters are new in each pass. The child is declared after its parent and so is
        // destroyed first, which leaves none open for the next case.
        OwnerPtr<IProgressReporter> top = IProgressReporter::CreateProgressReporter(L"top", true);
        ASSERT_TRUE(top);
        // The parent's percent and sub-range must be in place before the child is created, because
        // the child takes its span from them at that moment.
        top->SetProgress(c.ParentBefore);
        if (c.Sub)
            top->BeginSubRange(c.Sub->first, c.Sub->second);
        OwnerPtr<IProgressReporter> child = IProgressReporter::CreateChildProgressReporter(L"child", true);
        ASSERT_TRUE(child);
        child->SetProgress(c.ChildValue);
        EXPECT_DOUBLE_EQ(top->GetProgress(), c.ExpectedOverall);
        EXPECT_DOUBLE_EQ(child->GetProgress(), c.ExpectedOverall) << "a child reports its top's percent";
    }
}

TEST_F(ProgressTest, ProgressRunsUpThroughEveryLevelAndSubRangesEndAtTheirEnd)
{
    OwnerPtr<IProgressReporter> top = IProgressReporter::CreateProgressReporter(L"OpenDataset", true);
    top->BeginSubRange(0, 40);
    {
        // This block ends the grandchild and then the child before the top's sub-range is closed,
        // as nested work would.
        OwnerPtr<IProgressReporter> child = IProgressReporter::CreateChildProgressReporter(L"load", true);
        child->BeginSubRange(50, 100);
        OwnerPtr<IProgressReporter> grandchild = IProgressReporter::CreateChildProgressReporter(L"convert", true);
        grandchild->SetProgress(50); // child 75 -> top 30
        EXPECT_DOUBLE_EQ(top->GetProgress(), 30.0);
        grandchild->Finish(); // child 100 -> top 40
        EXPECT_DOUBLE_EQ(top->GetProgress(), 40.0);
    }
    top->EndSubRange();
    EXPECT_DOUBLE_EQ(top->GetProgress(), 40.0);

    // A sub-range with no child in it still counts as done when it ends.
    top->BeginSubRange(40, 80);
    // Ending the range moves the top to its upper end, from 40 to 80, although no child reported
    // anything.
    top->EndSubRange();
    EXPECT_DOUBLE_EQ(top->GetProgress(), 80.0);
    top->EndSubRange(); // none open: nothing moves
    EXPECT_DOUBLE_EQ(top->GetProgress(), 80.0);
    // NaN compares false with both 0 and 100, so a clamp built on comparisons does not reliably
    // stop it; the call has to leave the percent as it was.
    top->SetProgress(std::nan(""));
    EXPECT_DOUBLE_EQ(top->GetProgress(), 80.0);
    top->Finish();
    EXPECT_DOUBLE_EQ(top->GetProgress(), 100.0);
}

TEST_F(ProgressTest, AChildOfADestroyedParentNoLongerMovesTheTop)
{
    OwnerPtr<IProgressReporter> top = IProgressReporter::CreateProgressReporter(L"top", true);
    OwnerPtr<IProgressReporter> middle = IProgressReporter::CreateChildProgressReporter(L"middle", true);
    OwnerPtr<IProgressReporter> leaf = IProgressReporter::CreateChildProgressReporter(L"leaf", true);
    leaf->SetProgress(50);
    EXPECT_DOUBLE_EQ(top->GetProgress(), 50.0);
    // Destroyed out of order, while its child is still alive. This cuts the leaf's path upwards,
    // so its later 90 has nowhere to go and the top keeps the 50 it had already received.
    middle.reset();
    leaf->SetProgress(90);
    EXPECT_DOUBLE_EQ(top->GetProgress(), 50.0);
}

// ---------------------------------------------------------------- nesting

TEST_F(ProgressTest, AChildBelongsToTheInnermostReporterOpenOnItsThread)
{
    // Created as a child although nothing is open on this thread. It must still work, and it then
    // reports its own percent, being its own top.
    OwnerPtr<IProgressReporter> lone = IProgressReporter::CreateChildProgressReporter(L"no parent", true);
    ASSERT_TRUE(lone);
    const ReporterRecord loneRecord = RecordOf(Progress::IdOf(lone.get()));
    EXPECT_TRUE(loneRecord.MadeAsChild);
    EXPECT_EQ(loneRecord.Parent, 0) << "with none open, a child is a top reporter";
    EXPECT_EQ(loneRecord.Depth, 0);
    lone->SetProgress(30);
    EXPECT_DOUBLE_EQ(lone->GetProgress(), 30.0);
    // Closed so that the checks below start with no reporter open on this thread.
    lone.reset();

    OwnerPtr<IProgressReporter> top = IProgressReporter::CreateProgressReporter(L"top", false);
    const int topId = Progress::IdOf(top.get());
    {
        OwnerPtr<IProgressReporter> a = IProgressReporter::CreateChildProgressReporter(L"a", true);
        // Created while a is open, so it nests under a and not directly under the top: depth 0 for
        // the top, 1 for a, 2 for b.
        OwnerPtr<IProgressReporter> b = IProgressReporter::CreateChildProgressReporter(L"b", true);
        EXPECT_EQ(RecordOf(Progress::IdOf(a.get())).Parent, topId);
        EXPECT_EQ(RecordOf(Progress::IdOf(b.get())).Parent, Progress::IdOf(a.get()));
        EXPECT_EQ(RecordOf(Progress::IdOf(b.get())).Depth, 2);
    }
    // Both closed: the top is innermost again.
    OwnerPtr<IProgressReporter> c = IProgressReporter::CreateChildProgressReporter(L"c", true);
    EXPECT_EQ(RecordOf(Progress::IdOf(c.get())).Parent, topId);

    // Another thread has none open, whatever this one has.
    int workerParent = -1;
    // The worker writes workerParent through the captured reference and the test reads it after
    // the join, so no lock is needed. The start value -1 tells a worker that stored nothing from
    // the expected 0.
    std::thread worker([&] {
        OwnerPtr<IProgressReporter> w = IProgressReporter::CreateChildProgressReporter(L"worker", true);
        workerParent = RecordOf(Progress::IdOf(w.get())).Parent;
    });
    worker.join();
    EXPECT_EQ(workerParent, 0);

    // A second top reporter is a top, even with others open.
    OwnerPtr<IProgressReporter> other = IProgressReporter::CreateProgressReporter(L"other", true);
    EXPECT_EQ(RecordOf(Progress::IdOf(other.get())).Parent, 0);
    EXPECT_FALSE(RecordOf(Progress::IdOf(other.get())).MadeAsChild);
}

// ---------------------------------------------------------------- records

TEST_F(ProgressTest, RecordsEveryCallInOrderWithTheReporterTree)
{
    OwnerPtr<IProgressReporter> top = IProgressReporter::CreateProgressReporter(L"OpenDataset", true);
    const int topId = Progress::IdOf(top.get());
    top->SetDescription(L"打开工作单元");
    top->SetProgress(10);
    top->BeginSubRange(80, 90);
    OwnerPtr<IProgressReporter> child = IProgressReporter::CreateChildProgressReporter(L"协同构件转换", false);
    // The id is taken while the reporter is alive, since the pointer is of no use after the reset
    // and the record is looked up at the end.
    const int childId = Progress::IdOf(child.get());
    child->SetProgress(45);
    child->Finish();
    // Destroyed before the sub-range ends, because the sequence checks at the end expect the
    // child's last call to come before the top's EndSubRange.
    child.reset();
    top->EndSubRange();
    top->Finish();
    top.reset();

    const ReporterRecord t = RecordOf(topId);
    EXPECT_EQ(t.Name, L"OpenDataset");
    EXPECT_FALSE(t.MadeAsChild);
    EXPECT_TRUE(t.Cancellable);
    EXPECT_TRUE(t.Destroyed);
    EXPECT_EQ(t.Thread, std::this_thread::get_id());
    // Creating the child adds no call to its parent's record, and the top's own destruction does
    // count, which makes six. The assertion also keeps the fixed indexes below in range.
    ASSERT_EQ(t.Calls.size(), 6u);
    const Kind topKinds[] = {Kind::SetDescription, Kind::SetProgress, Kind::BeginSubRange,
                             Kind::EndSubRange,    Kind::Finish,      Kind::Destroyed};
    for (std::size_t i = 0; i < t.Calls.size(); ++i)
        EXPECT_EQ(t.Calls[i].What, topKinds[i]) << i;
    EXPECT_EQ(t.Calls[0].Text, L"打开工作单元");
    EXPECT_DOUBLE_EQ(t.Calls[1].Value, 10.0);
    EXPECT_DOUBLE_EQ(t.Calls[2].Value, 80.0);
    EXPECT_DOUBLE_EQ(t.Calls[2].To, 90.0);
    // The recorded overall percent is the one after the call: the range's upper end here, and 100
    // after Finish.
    EXPECT_DOUBLE_EQ(t.Calls[3].Overall, 90.0);
    EXPECT_DOUBLE_EQ(t.Calls[4].Overall, 100.0);

    const ReporterRecord c = RecordOf(childId);
    EXPECT_EQ(c.Name, L"协同构件转换");
    EXPECT_TRUE(c.MadeAsChild);
    EXPECT_FALSE(c.Cancellable);
    EXPECT_EQ(c.Parent, topId);
    EXPECT_EQ(c.Depth, 1);
    EXPECT_DOUBLE_EQ(c.From, 80.0);
    EXPECT_DOUBLE_EQ(c.To, 90.0);
    ASSERT_EQ(c.Calls.size(), 3u);
    EXPECT_EQ(c.Calls[0].What, Kind::SetProgress);
    EXPECT_DOUBLE_EQ(c.Calls[0].Own, 45.0);
    // The child at 45 in the span 80-90 gives 80 + 10 * 0.45 = 84.5, while Own keeps the value as
    // it was passed.
    EXPECT_DOUBLE_EQ(c.Calls[0].Overall, 84.5);
    EXPECT_EQ(c.Calls[1].What, Kind::Finish);
    EXPECT_EQ(c.Calls[2].What, Kind::Destroyed);

    // One order across reporters: the child lives inside the sub-range.
    EXPECT_LT(t.Calls[2].Seq, c.CreatedSeq);
    EXPECT_LT(c.Calls[2].Seq, t.Calls[3].Seq);
    EXPECT_EQ(Progress::LiveReporterCount(), 0u);
    // Zero is also what Parent holds for a top reporter, so it stands for no reporter in both
    // places.
    EXPECT_EQ(Progress::IdOf(nullptr), 0);
}

TEST_F(ProgressTest, DescriptionsReadBackAsGivenWhetherRepeatedOrNot)
{
    OwnerPtr<IProgressReporter> top = IProgressReporter::CreateProgressReporter(L"导入", true);
    const int topId = Progress::IdOf(top.get());
    // Holds neighbouring repeats, texts that return later and an empty one, so dropping repeats or
    // mixing up stored texts would change the list read back.
    const std::vector<std::wstring> given = {L"加载", L"加载", L"转换", L"", L"转换", L"加载", L"加载"};
    for (std::size_t i = 0; i < given.size(); ++i)
    {
        top->SetDescription(given[i]);
        top->SetProgress(static_cast<double>(i));
    }
    top.reset();
    std::vector<std::wstring> seen;
    // The loop binds to a member of the temporary record, which keeps the whole record alive until
    // the loop ends.
    for (const auto& call : RecordOf(topId).Calls)
        if (call.What == Kind::SetDescription)
            seen.push_back(call.Text);
        else
            EXPECT_EQ(call.Text, L"") << "only descriptions carry a text";
    EXPECT_EQ(seen, given);
}

// ---------------------------------------------------------------- faults

TEST_F(ProgressTest, RefusedCreationsAnswerEmptyAndAreRecorded)
{
    // The count covers both ways of creating a reporter: the first two attempts use it up and the
    // third succeeds.
    Progress::RefuseNextCreations(2);
    EXPECT_FALSE(IProgressReporter::CreateProgressReporter(L"one", true));
    EXPECT_FALSE(IProgressReporter::CreateChildProgressReporter(L"two", true));
    OwnerPtr<IProgressReporter> three = IProgressReporter::CreateChildProgressReporter(L"three", true);
    EXPECT_TRUE(three);
    three.reset();

    // Unlike the count above, this switch refuses creations until it is turned off again.
    Progress::SetCreationsRefused(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(IProgressReporter::CreateChildProgressReporter(L"refused", true));
    Progress::SetCreationsRefused(false);
    // The reporter lives to the end of this statement, but its record stays and is the last one in
    // the list below.
    EXPECT_TRUE(IProgressReporter::CreateProgressReporter(L"back", true));

    std::vector<bool> refused;
    for (const ReporterRecord& r : Progress::Reporters())
        refused.push_back(r.Refused);
    // Seven attempts in order: one and two refused, three made, three more refused, back made.
    // Refused attempts take a place in the list too.
    EXPECT_EQ(refused, (std::vector<bool>{true, true, false, true, true, true, false}));
    EXPECT_EQ(Progress::Reporters()[1].Name, L"two");

    Progress::SetManagerAvailable(false);
    EXPECT_EQ(IProgressReporterManager::Get(), nullptr);
    Progress::SetManagerAvailable(true);
    EXPECT_NE(IProgressReporterManager::Get(), nullptr);
}

// ---------------------------------------------------------------- observers

TEST_F(ProgressTest, ObserversHearEveryChangeOfATopReporterWithThatTop)
{
    CountingObserver observer;
    IProgressReporterManager::Get()->AddObserver(&observer);
    IProgressReporterManager::Get()->AddObserver(&observer); // once is enough
    EXPECT_EQ(Progress::ObserverCount(), 1u);

    OwnerPtr<IProgressReporter> top = IProgressReporter::CreateProgressReporter(L"top", true);
    top->SetProgress(10);
    top->SetProgress(10); // no change
    top->SetDescription(L"text only");
    top->BeginSubRange(10, 50);
    // Only the first SetProgress changed the percent. The sub-range starts at 10, where the top
    // already stands, so opening it moves nothing.
    EXPECT_EQ(observer.Calls(), 1);
    {
        OwnerPtr<IProgressReporter> child = IProgressReporter::CreateChildProgressReporter(L"child", true);
        child->SetProgress(50);
        EXPECT_EQ(observer.Last(), top.get()) << "the top reporter, not the child";
        child->Finish();
    }
    top->EndSubRange(); // already at 50: no change
    top->Finish();
    // The child at 50 in the span 10-50 gives 30 and its Finish gives 50; the last value comes
    // from the top's own Finish.
    EXPECT_EQ(observer.Values(), (std::vector<double>{10, 30, 50, 100}));

    IProgressReporterManager::Get()->RemoveObserver(&observer);
    // A real change, from 100 to 20, so the unchanged count below shows the removal and not a
    // skipped notification.
    top->SetProgress(20);
    EXPECT_EQ(observer.Calls(), 4);
    EXPECT_EQ(Progress::ObserverCount(), 0u);
}

TEST_F(ProgressTest, ObserversAreCalledOnTheReportingThreadAlsoWithNull)
{
    CountingObserver observer;
    IProgressReporterManager::Get()->AddObserver(&observer);

    std::thread::id reportingThread;
    std::thread worker([&] {
        reportingThread = std::this_thread::get_id();
        OwnerPtr<IProgressReporter> top = IProgressReporter::CreateProgressReporter(L"worker", true);
        top->SetProgress(42);
    });
    worker.join();
    // One call in all: neither the creation at 0 nor the destruction at the end of the worker
    // notifies.
    EXPECT_EQ(observer.Calls(), 1);
    EXPECT_EQ(observer.Thread(), reportingThread);
    EXPECT_EQ(observer.Values(), std::vector<double>{42});

    std::thread nullReporter([] { Progress::NotifyObservers(nullptr); });
    nullReporter.join();
    EXPECT_EQ(observer.Calls(), 2);
    EXPECT_EQ(observer.Last(), nullptr);
    IProgressReporterManager::Get()->RemoveObserver(&observer);
}

// Slow to answer, so a removal is likely to meet a call in flight.
class SlowObserver : public IProgressObserver
{
public:
    void ProgressChanged(IProgressReporter*) override
    {
        // InCall is raised first and lowered last, so it covers the whole call, and the sleep
        // keeps it up long enough for a removal to fall inside.
        InCall = true;
        ++Calls;
        if (Removed)
            CallsAfterRemoval++;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        InCall = false;
    }
    // Atomic because the test thread reads and sets these while the worker is inside a call.
    std::atomic<bool> InCall{false};
    std::atomic<bool> Removed{false};
    std::atomic<int> Calls{0};
    std::atomic<int> CallsAfterRemoval{0};
};

TEST_F(ProgressTest, NoCallReachesAnObserverOnceRemoveObserverHasReturned)
{
    SlowObserver observer;
    IProgressReporterManager::Get()->AddObserver(&observer);
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        OwnerPtr<IProgressReporter> top = IProgressReporter::CreateProgressReporter(L"worker", true);
        // Alternates between 20 and 10 so that each step is a change and notifies; a repeated
        // value would be silent.
        for (int i = 0; !stop; ++i)
            top->SetProgress(i % 2 ? 10 : 20);
    });
    // Waits until the worker is notifying steadily, so the removal runs against live calls and not
    // before the first one.
    while (observer.Calls < 3)
        std::this_thread::yield();

    IProgressReporterManager::Get()->RemoveObserver(&observer);
    EXPECT_FALSE(observer.InCall) << "RemoveObserver returned while a call was in flight";
    // Set after the removal has returned, so a call that starts from here on is counted as one too
    // many.
    observer.Removed = true;
    // Leaves the worker time for several more changes; with calls of 2 ms each, a late one would
    // show up in the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    // The worker must be finished before the counter is checked and before the observer goes out
    // of scope.
    worker.join();
    EXPECT_EQ(observer.CallsAfterRemoval, 0);
}

// Removes itself from inside its own call, as an observer being torn down may.
class SelfRemovingObserver : public IProgressObserver
{
public:
    void ProgressChanged(IProgressReporter*) override
    {
        ++Calls;
        IProgressReporterManager::Get()->RemoveObserver(this);
    }
    // A plain int is enough, as the reporter is driven on the test's own thread.
    int Calls = 0;
};

TEST_F(ProgressTest, AnObserverMayRemoveItselfDuringItsCall)
{
    SelfRemovingObserver observer;
    IProgressReporterManager::Get()->AddObserver(&observer);
    OwnerPtr<IProgressReporter> top = IProgressReporter::CreateProgressReporter(L"top", true);
    top->SetProgress(10); // would hang here if the removal waited for its own call
    // A further change that finds no observer, so the count stays at 1.
    top->SetProgress(20);
    EXPECT_EQ(observer.Calls, 1);
}

} // namespace
