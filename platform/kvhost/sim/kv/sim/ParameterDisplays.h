#pragma once

// Control side of the parameter display managers.

#include <vector>

#include "kv/ParameterDisplay.h"

namespace kv::sim {

class KVHOST_API ParameterDisplays
{
public:
    static void Reset();
    // Off: IParameterDisplayManager::Get answers null for every document.
    static void SetAvailable(bool available);
    // Every announcement for the document, in order, repeats included.
    static std::vector<vorn::UniIdentity> Announced(const vorn::IDocument* document);
};

} // namespace kv::sim
