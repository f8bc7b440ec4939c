/*
 * Tracks nested progress reporters and tells observers when a top reporter's percentage moves.
 * Each thread has a stack of open reporters, and a child created on it covers a slice of the
 * innermost one's range. A change is applied to one node, carried up through its ancestors,
 * recorded, and announced if the root's value differs. One mutex guards the shared state but is
 * released around observer calls, so calls in progress are listed in State::Calls. Destroying a
 * reporter or removing an observer first takes it out of reach, then waits for other threads'
 * listed calls to end.
 */
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "vorn/Progress.h"
#include "vorn/sim/Progress.h"

namespace vorn {

namespace {

using sim::ProgressCall;
using sim::ReporterRecord;

// A reporter's record as kept: its calls compactly, since an import reports
// once per element, and a description given again right after itself once.
struct KeptRecord
{
    struct Call
    {
        double Value = 0.0;
        double To = 0.0;
        double Own = 0.0;
        double Overall = 0.0;
        uint64_t Seq = 0;
        uint32_t Text = 0; // 1 + its index among Texts; 0 for none
        ProgressCall::Kind What = ProgressCall::Kind::SetProgress;
    };

    ReporterRecord Info; // without its calls
    std::deque<Call> Calls;
    std::vector<std::wstring> Texts;

    // Only the latest text is compared: A, A, B, A stores three texts and numbers the calls 1, 1,
    // 2, 3.
    void Describe(Call& call, const std::wstring& text)
    {
        if (Texts.empty() || Texts.back() != text)
            Texts.push_back(text);
        call.Text = static_cast<uint32_t>(Texts.size());
    }

    ReporterRecord Whole() const
    {
        ReporterRecord whole = Info;
        whole.Calls.reserve(Calls.size());
        for (const Call& c : Calls)
        {
            ProgressCall call;
            call.What = c.What;
            if (c.Text)
                call.Text = Texts[c.Text - 1];
            call.Value = c.Value;
            call.To = c.To;
            call.Own = c.Own;
            call.Overall = c.Overall;
            call.Seq = c.Seq;
            whole.Calls.push_back(std::move(call));
        }
        return whole;
    }
};

struct Node
{
    // Shared, so an ancestor's values stay readable after its reporter is destroyed.
    std::shared_ptr<Node> Parent;
    // Where this reporter's 0-100 lands in its parent's own range.
    double From = 0.0;
    double To = 100.0;
    // Progress in this reporter's own 0-100; an advancing child overwrites its parent's.
    double Own = 0.0;
    // The slice given to children created while it is set. Existing children keep the From and To
    // they started with.
    std::optional<std::pair<double, double>> SubRange;
    IProgressReporter* Object = nullptr; // null once destroyed
    // The creating thread. The destructor finds the right stack by it, even when it runs on
    // another thread.
    std::thread::id Thread;
    std::shared_ptr<KeptRecord> Record;
};

// One observer call that is running while the lock is released.
struct InFlight
{
    IProgressObserver* Observer;
    const Node* Top;
    std::thread::id Thread;
};

struct State
{
    std::mutex Mutex;
    std::condition_variable Idle;

    // Per thread, the reporters open on it, innermost last.
    std::map<std::thread::id, std::vector<Node*>> Open;
    // Shared with the nodes, so clearing this list still leaves live reporters a record to write
    // to.
    std::vector<std::shared_ptr<KeptRecord>> Records;
    // Starts at 1, which leaves 0 free for IdOf to mean "not found".
    int NextId = 1;
    // One counter for the creations and calls of all reporters, so entries from different records
    // can be put in order.
    uint64_t NextSeq = 1;
    std::size_t Live = 0;

    int RefuseNext = 0;
    bool RefuseAll = false;
    bool ManagerAvailable = true;

    std::vector<IProgressObserver*> Observers;
    // A list, because Notify keeps an iterator to its entry while other threads add and remove
    // theirs.
    std::list<InFlight> Calls;

    static State& Get()
    {
        // Never destroyed: reporters and waiting threads may outlive static
        // destruction at exit.
        static State* const state = new State;
        return *state;
    }

    // Waits until no other thread is inside a call matching `busy`.
    template <typename Busy>
    void WaitIdle(std::unique_lock<std::mutex>& lock, Busy busy)
    {
        // Calls on this thread are left out: they are further up its own call stack and cannot end
        // before this wait returns, so waiting for them would hang.
        const std::thread::id me = std::this_thread::get_id();
        Idle.wait(lock, [&] {
            return std::none_of(Calls.begin(), Calls.end(),
                                [&](const InFlight& c) { return c.Thread != me && busy(c); });
        });
    }
};

double Clamp(double value) { return std::min(100.0, std::max(0.0, value)); }

Node* Root(Node* node)
{
    while (node->Parent)
        node = node->Parent.get();
    return node;
}

// Calls the observers about `top` (null allowed). Enters and leaves with the
// lock held; never holds it during a call.
void Notify(State& s, std::unique_lock<std::mutex>& lock, IProgressReporter* topObject, const Node* topNode)
{
    // Copied, since the list can change while the lock is released. An observer added meanwhile is
    // not called in this round, and one removed is caught by the check below.
    const std::vector<IProgressObserver*> observers = s.Observers;
    for (IProgressObserver* observer : observers)
    {
        if (std::find(s.Observers.begin(), s.Observers.end(), observer) == s.Observers.end())
            continue;
        if (topNode && !topNode->Object)
            return; // the top reporter was destroyed meanwhile
        // Listed before the lock is released, so that a destructor or RemoveObserver on another
        // thread sees the call and waits for it.
        auto call = s.Calls.insert(s.Calls.end(), InFlight{observer, topNode, std::this_thread::get_id()});
        lock.unlock();
        observer->ProgressChanged(topObject);
        lock.lock();
        s.Calls.erase(call);
        s.Idle.notify_all();
    }
}

class ReporterImpl final : public IProgressReporter
{
public:
    // Create runs this with the lock held, so other threads do not find the node on the stack with
    // a null Object.
    explicit ReporterImpl(std::shared_ptr<Node> node) : m_node(std::move(node)) { m_node->Object = this; }

    ~ReporterImpl() override
    {
        State& s = State::Get();
        std::unique_lock<std::mutex> lock(s.Mutex);
        Record(s, ProgressCall::Kind::Destroyed);
        m_node->Record->Info.Destroyed = true;
        // Must come before the wait below: from here on Notify starts no call about this node, and
        // its descendants stop passing progress through it.
        m_node->Object = nullptr;
        auto open = s.Open.find(m_node->Thread);
        if (open != s.Open.end())
        {
            auto& stack = open->second;
            // Removed from wherever it sits, since reporters need not be destroyed innermost
            // first.
            stack.erase(std::remove(stack.begin(), stack.end(), m_node.get()), stack.end());
            if (stack.empty())
                s.Open.erase(open);
        }
        --s.Live;
        // Another thread may be telling an observer about this reporter.
        const Node* node = m_node.get();
        s.WaitIdle(lock, [node](const InFlight& c) { return c.Top == node; });
    }

    void SetDescription(const std::wstring& description) override
    {
        State& s = State::Get();
        std::lock_guard<std::mutex> lock(s.Mutex);
        m_node->Record->Describe(Record(s, ProgressCall::Kind::SetDescription), description);
    }

    // Clamps to 0-100, so 130 becomes 100; NaN and infinity leave Own as it was. The record keeps
    // the value as passed in either case.
    void SetProgress(double percent) override
    {
        Change(ProgressCall::Kind::SetProgress, percent, 0.0, [percent](Node& n) {
            if (std::isfinite(percent))
                n.Own = Clamp(percent);
        });
    }

    // Reversed bounds are swapped: (60, 20) gives 20 to 60. Ranges do not nest, as a new one
    // replaces the last, and Own does not move until a child reports or the range ends.
    void BeginSubRange(double fromPercent, double toPercent) override
    {
        Change(ProgressCall::Kind::BeginSubRange, fromPercent, toPercent, [fromPercent, toPercent](Node& n) {
            if (!std::isfinite(fromPercent) || !std::isfinite(toPercent))
                return;
            const double from = Clamp(fromPercent);
            const double to = Clamp(toPercent);
            n.SubRange = std::make_pair(std::min(from, to), std::max(from, to));
        });
    }

    // Jumps to the upper end even if the children fell short: at 40 in a range of 20 to 60, Own
    // becomes 60. Without a range Own stays put.
    void EndSubRange() override
    {
        Change(ProgressCall::Kind::EndSubRange, 0.0, 0.0, [](Node& n) {
            if (n.SubRange)
                n.Own = n.SubRange->second;
            n.SubRange.reset();
        });
    }

    void Finish() override
    {
        Change(ProgressCall::Kind::Finish, 0.0, 0.0, [](Node& n) {
            n.SubRange.reset();
            n.Own = 100.0;
        });
    }

    // Gives the top reporter's value, not this one's.
    double GetProgress() const override
    {
        State& s = State::Get();
        std::lock_guard<std::mutex> lock(s.Mutex);
        return Root(m_node.get())->Own;
    }

    const std::shared_ptr<Node>& GetNode() const { return m_node; }

private:
    // Needs the lock held, and the change already applied, because it stores the resulting values.
    // The reference survives later calls, as appending to a deque does not move its elements.
    KeptRecord::Call& Record(State& s, ProgressCall::Kind kind)
    {
        KeptRecord::Call call;
        call.What = kind;
        call.Own = m_node->Own;
        call.Overall = Root(m_node.get())->Own;
        call.Seq = s.NextSeq++;
        m_node->Record->Calls.push_back(call);
        return m_node->Record->Calls.back();
    }

    template <typename Apply>
    void Change(ProgressCall::Kind kind, double value, double to, Apply apply)
    {
        State& s = State::Get();
        std::unique_lock<std::mutex> lock(s.Mutex);
        Node* root = Root(m_node.get());
        const double before = root->Own;
        apply(*m_node);
        // Up the chain; a destroyed ancestor no longer takes its child's progress.
        Node* child = m_node.get();
        while (child->Parent && child->Parent->Object)
        {
            Node* parent = child->Parent.get();
            // Sets the parent's value outright instead of adding to it. A child at 50 in a slice
            // of 20 to 60 puts its parent at 20 + 50 * 40 / 100 = 40.
            parent->Own = child->From + child->Own * (child->To - child->From) / 100.0;
            child = parent;
        }
        // Completed before Notify, which releases the lock and so lets Reporters() copy the entry.
        KeptRecord::Call& call = Record(s, kind);
        call.Value = value;
        call.To = to;
        if (root->Own != before && child == root && root->Object)
            Notify(s, lock, root->Object, root);
    }

    std::shared_ptr<Node> m_node;
};

OwnerPtr<IProgressReporter> Create(const std::wstring& name, bool cancellable, bool asChild)
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    const std::thread::id me = std::this_thread::get_id();

    auto kept = std::make_shared<KeptRecord>();
    ReporterRecord* record = &kept->Info;
    record->Id = s.NextId++;
    record->Name = name;
    record->MadeAsChild = asChild;
    record->Cancellable = cancellable;
    record->Thread = me;
    record->CreatedSeq = s.NextSeq++;
    s.Records.push_back(kept);

    // Refused creations still use up an id and leave a record. While RefuseAll is set the count is
    // left alone, so a pending RefuseNext of 2 still applies afterwards.
    if (s.RefuseAll || s.RefuseNext > 0)
    {
        if (!s.RefuseAll)
            --s.RefuseNext;
        record->Refused = true;
        return OwnerPtr<IProgressReporter>();
    }

    auto node = std::make_shared<Node>();
    node->Thread = me;
    node->Record = kept;
    // A child asked for on a thread with no open reporter becomes a top reporter; MadeAsChild
    // still shows what was asked.
    auto open = s.Open.find(me);
    if (asChild && open != s.Open.end() && !open->second.empty())
    {
        Node* parent = open->second.back();
        // The stack holds raw pointers, so the shared one comes from the reporter. Object is set
        // here, because the destructor clears it and takes the node off the stack under the same
        // lock.
        node->Parent = static_cast<ReporterImpl*>(parent->Object)->GetNode();
        if (parent->SubRange)
        {
            node->From = parent->SubRange->first;
            node->To = parent->SubRange->second;
        }
        else
        {
            // Without a sub-range the child gets all that is left. With the parent at 30 it covers
            // 30 to 100, and its 50 puts the parent at 65. Once it finishes, the parent is at 100
            // and a next child would cover 100 to 100.
            node->From = parent->Own;
            node->To = 100.0;
        }
        record->Parent = parent->Record->Info.Id;
        record->Depth = parent->Record->Info.Depth + 1;
    }
    record->From = node->From;
    record->To = node->To;
    // Reporters not made as children go on the stack too, so the thread's next child lands under
    // this one.
    s.Open[me].push_back(node.get());
    ++s.Live;
    return std::make_unique<ReporterImpl>(std::move(node));
}

class ManagerImpl final : public IProgressReporterManager
{
public:
    // Null and already registered observers are ignored, so one removal is enough to undo repeated
    // adds.
    void AddObserver(IProgressObserver* observer) override
    {
        if (!observer)
            return;
        State& s = State::Get();
        std::lock_guard<std::mutex> lock(s.Mutex);
        if (std::find(s.Observers.begin(), s.Observers.end(), observer) == s.Observers.end())
            s.Observers.push_back(observer);
    }

    // Erased first so that no new call starts, then waited for. On return no other thread is still
    // inside this observer, and the caller may destroy it.
    void RemoveObserver(IProgressObserver* observer) override
    {
        State& s = State::Get();
        std::unique_lock<std::mutex> lock(s.Mutex);
        s.Observers.erase(std::remove(s.Observers.begin(), s.Observers.end(), observer), s.Observers.end());
        // A call on this thread (the observer removing itself) is not waited for.
        s.WaitIdle(lock, [observer](const InFlight& c) { return c.Observer == observer; });
    }
};

} // namespace

OwnerPtr<IProgressReporter> IProgressReporter::CreateChildProgressReporter(const std::wstring& description,
                                                                           bool cancellable)
{
    return Create(description, cancellable, true);
}

OwnerPtr<IProgressReporter> IProgressReporter::CreateProgressReporter(const std::wstring& name, bool cancellable)
{
    return Create(name, cancellable, false);
}

// Null while the manager is set unavailable. A pointer fetched earlier keeps working, since the
// object is never destroyed.
IProgressReporterManager* IProgressReporterManager::Get()
{
    static ManagerImpl* const manager = new ManagerImpl;
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    return s.ManagerAvailable ? manager : nullptr;
}

namespace sim {

// Open reporters, the live count and both counters are left alone: reporters made earlier go on
// working, and their ids are not given out again.
void Progress::Reset()
{
    State& s = State::Get();
    std::unique_lock<std::mutex> lock(s.Mutex);
    s.Records.clear();
    s.RefuseNext = 0;
    s.RefuseAll = false;
    s.ManagerAvailable = true;
    s.Observers.clear();
    // Matches every call in progress, as AddObserver lets no null in. On return no other thread is
    // inside an observer.
    s.WaitIdle(lock, [](const InFlight& c) { return c.Observer != nullptr; });
}

// Full copies in order of creation, taken under the lock, so later calls do not change them.
std::vector<ReporterRecord> Progress::Reporters()
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    std::vector<ReporterRecord> records;
    for (const auto& record : s.Records)
        records.push_back(record->Whole());
    return records;
}

// Compares the pointer without following it, so a reporter already destroyed simply gives 0, as
// null does.
int Progress::IdOf(const IProgressReporter* reporter)
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    for (const auto& [thread, stack] : s.Open)
        for (const Node* node : stack)
            if (reporter && node->Object == reporter)
                return node->Record->Info.Id;
    return 0;
}

std::size_t Progress::LiveReporterCount()
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    return s.Live;
}

void Progress::ClearRecords()
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    s.Records.clear();
}

// Replaces any count still pending; a negative one means none.
void Progress::RefuseNextCreations(int count)
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    s.RefuseNext = std::max(0, count);
}

void Progress::SetCreationsRefused(bool refused)
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    s.RefuseAll = refused;
}

void Progress::SetManagerAvailable(bool available)
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    s.ManagerAvailable = available;
}

std::size_t Progress::ObserverCount()
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    return s.Observers.size();
}

// Calls the observers whether or not progress has moved. A pointer that matches no open reporter,
// null included, is passed on with a null node, and then the destruction check in Notify does not
// apply.
void Progress::NotifyObservers(IProgressReporter* topReporter)
{
    State& s = State::Get();
    std::unique_lock<std::mutex> lock(s.Mutex);
    // A reporter of ours is guarded against its destruction like any report.
    const Node* node = nullptr;
    for (const auto& [thread, stack] : s.Open)
        for (const Node* n : stack)
            if (topReporter && n->Object == topReporter)
                node = n;
    Notify(s, lock, topReporter, node);
}

} // namespace sim

} // namespace vorn
