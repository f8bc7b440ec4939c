/*
 * Keeps the state of a simulated user interface in memory: which documents are shown, which one is
 * current, the current view id, active edit modes and the strategies consulted on closing. One
 * shared State object holds all of it, and the interface entry points and the sim control
 * functions reach it under the same mutex. Show makes a document current; Close asks the
 * registered strategies and, if they agree, removes it. Pointers handed out are borrowed from this
 * state.
 */
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "vorn/sim/Model.h"
#include "vorn/sim/UiDocuments.h"

namespace vorn {

namespace {

class UiDocument final : public IUiDocument
{
public:
    explicit UiDocument(IDocument* document) : m_document(document) {}
    // The model is asked on each call, so once it no longer knows the document the answer turns to
    // null.
    IDocument* GetDocument() const override { return sim::Model::IsDocument(m_document) ? m_document : nullptr; }
    bool Refresh(int mode) override
    {
        Refreshes.push_back(mode);
        return true;
    }
    std::vector<int> Refreshes;

private:
    IDocument* m_document;
};

class ModelView final : public IModelView
{
public:
    ElementId GetViewId() const override { return Id; }
    ElementId Id;
};

class EditMode final : public IEditMode
{
};

struct State
{
    // Recursive because CurrentModelView calls CurrentUiDocument with the lock held, and Close
    // runs strategies under it, which may call back in on the same thread.
    std::recursive_mutex Mutex;
    // Held by pointer so that a UiDocument keeps its address when the vector grows; Current and
    // callers point at these objects.
    std::vector<std::unique_ptr<UiDocument>> Shown;
    UiDocument* Current = nullptr;
    std::optional<ElementId> ViewId = ElementId::Create(1);
    ModelView View;
    // Pointers serve only as lookup keys here and are not followed.
    std::set<const IDocument*> EditModes;
    EditMode TheEditMode;
    std::vector<OwnerPtr<IUiDocumentCloseStrategy>> Strategies;
    std::vector<sim::CloseAttempt> Attempts;
    bool ManagerAvailable = true;
    bool StrategiesRefused = false;
};

State& TheState()
{
    static State state;
    return state;
}

class ViewManager final : public IUiDocumentViewManager
{
public:
    bool SetUiDocumentCloseStrategy(OwnerPtr<IUiDocumentCloseStrategy> strategy) override
    {
        State& s = TheState();
        std::lock_guard<std::recursive_mutex> lock(s.Mutex);
        if (!strategy || s.StrategiesRefused)
            return false;
        s.Strategies.push_back(std::move(strategy));
        return true;
    }
};

// The caller must hold the mutex. An entry whose document has left the model reports null, so it
// is no longer found by its old pointer.
UiDocument* Find(State& s, const IDocument* document)
{
    for (const auto& ui : s.Shown)
        if (ui->GetDocument() == document)
            return ui.get();
    return nullptr;
}

} // namespace

IUiDocumentViewManager* IUiDocumentViewManager::Get()
{
    static ViewManager manager;
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    // Only this call looks at the flag; a manager pointer fetched earlier still accepts strategies
    // unless those are refused separately.
    return s.ManagerAvailable ? &manager : nullptr;
}

IDocument* UiDocumentViewUtils::GetCurrentDocument()
{
    return sim::UiDocuments::CurrentDocument();
}

IEditMode* IEditMode::GetTopActiveEditMode(IDocument* pDocument)
{
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    // One EditMode object stands for the active mode of whichever document is asked about.
    return pDocument && s.EditModes.count(pDocument) ? &s.TheEditMode : nullptr;
}

namespace sim {

void UiDocuments::Reset()
{
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    s.Shown.clear();
    s.Current = nullptr;
    s.ViewId = ElementId::Create(1);
    s.EditModes.clear();
    s.Strategies.clear();
    s.Attempts.clear();
    s.ManagerAvailable = true;
    s.StrategiesRefused = false;
}

IUiDocument* UiDocuments::Show(IDocument* document)
{
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    UiDocument* ui = Find(s, document);
    // Showing a document again reuses its entry, so its refresh record survives and only Current
    // changes.
    if (!ui)
    {
        s.Shown.push_back(std::make_unique<UiDocument>(document));
        ui = s.Shown.back().get();
    }
    s.Current = ui;
    return ui;
}

IUiDocument* UiDocuments::CurrentUiDocument()
{
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    // Current may outlive its document in the model; that case also counts as having no current
    // document.
    return s.Current && s.Current->GetDocument() ? s.Current : nullptr;
}

IDocument* UiDocuments::CurrentDocument()
{
    IUiDocument* ui = CurrentUiDocument();
    return ui ? ui->GetDocument() : nullptr;
}

void UiDocuments::SetCurrentViewId(std::optional<ElementId> viewId)
{
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    s.ViewId = viewId;
}

IModelView* UiDocuments::CurrentModelView()
{
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    if (!s.ViewId || !CurrentUiDocument())
        return nullptr;
    // The single view object is overwritten on each call, so a pointer from an earlier call shows
    // the new id as well.
    s.View.Id = *s.ViewId;
    return &s.View;
}

void UiDocuments::SetEditModeActive(const IDocument* document, bool active)
{
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    if (active)
        s.EditModes.insert(document);
    else
        s.EditModes.erase(document);
}

bool UiDocuments::Close(IDocument* document)
{
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    UiDocument* ui = Find(s, document);
    // Starts as closed with nobody asked, which is also the result for a document that is not
    // shown or for which no strategy is enabled.
    CloseAttempt attempt{document, true, 0};
    if (ui)
    {
        // The first strategy that decides for the document has the say;
        // later ones are asked only when it lets them.
        for (const auto& strategy : s.Strategies)
        {
            if (!strategy->IsEnabled(ui))
                continue;
            // Only enabled strategies count. With A disabled, B closing and letting others
            // continue, and C refusing, the attempt ends with two asked and Closed false, so the
            // document stays shown.
            ++attempt.StrategiesAsked;
            attempt.Closed = strategy->Close(ui);
            if (!attempt.Closed || !strategy->ShouldContinueSubsequentStrategy())
                break;
        }
        if (attempt.Closed)
        {
            // Cleared before the erase below destroys the object. No other shown document takes
            // its place; there is no current one until the next Show.
            if (s.Current == ui)
                s.Current = nullptr;
            s.Shown.erase(std::find_if(s.Shown.begin(), s.Shown.end(), [ui](const auto& p) { return p.get() == ui; }));
        }
    }
    // Refused attempts and those for documents not shown are recorded too.
    s.Attempts.push_back(attempt);
    return attempt.Closed;
}

std::vector<CloseAttempt> UiDocuments::CloseAttempts()
{
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    return s.Attempts;
}

size_t UiDocuments::StrategyCount()
{
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    return s.Strategies.size();
}

void UiDocuments::SetViewManagerAvailable(bool available)
{
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    s.ManagerAvailable = available;
}

void UiDocuments::SetStrategiesRefused(bool refused)
{
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    s.StrategiesRefused = refused;
}

std::vector<int> UiDocuments::Refreshes(const IDocument* document)
{
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    UiDocument* ui = Find(s, document);
    // Empty both for a document never refreshed and for one not shown; closing a document discards
    // its record with its entry.
    return ui ? ui->Refreshes : std::vector<int>();
}

} // namespace sim

} // namespace vorn
