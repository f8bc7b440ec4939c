/*
 * Hands out one parameter display manager per document and records the definition ids announced to
 * it. Managers live in one mutex-guarded state; Get creates them on first request, and the sim
 * functions read them, clear them or make Get return null.
 */
#include <map>
#include <memory>
#include <mutex>

#include "kv/sim/ParameterDisplays.h"

namespace kv {

namespace {

class DisplayManager final : public IParameterDisplayManager
{
public:
    bool AddParameterDisplay(const vorn::UniIdentity& definitionUid) override;
    std::vector<vorn::UniIdentity> Announced;
};

struct State
{
    std::mutex Mutex;
    bool Available = true;
    std::map<const vorn::IDocument*, std::unique_ptr<DisplayManager>> Managers;
};

State& TheState()
{
    static State state;
    return state;
}

bool DisplayManager::AddParameterDisplay(const vorn::UniIdentity& definitionUid)
{
    std::lock_guard<std::mutex> lock(TheState().Mutex);
    // An invalid id is recorded too; only the return value tells it apart.
    Announced.push_back(definitionUid);
    return definitionUid.IsValid();
}

} // namespace

IParameterDisplayManager* IParameterDisplayManager::Get(const vorn::IDocument* document)
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    if (!state.Available || !document)
        return nullptr;
    std::unique_ptr<DisplayManager>& manager = state.Managers[document];
    if (!manager)
        manager = std::make_unique<DisplayManager>();
    return manager.get();
}

namespace sim {

void ParameterDisplays::Reset()
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    state.Available = true;
    // Destroys the managers, so a pointer obtained from Get must not be used after this.
    state.Managers.clear();
}

void ParameterDisplays::SetAvailable(bool available)
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    state.Available = available;
}

std::vector<vorn::UniIdentity> ParameterDisplays::Announced(const vorn::IDocument* document)
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    auto it = state.Managers.find(document);
    // Asking about a document without a manager gives an empty list and creates none.
    return it == state.Managers.end() ? std::vector<vorn::UniIdentity>() : it->second->Announced;
}

} // namespace sim

} // namespace kv
