#include "Dialog/KvCollabrationProgressObserver.h"

#include <cmath>
#include <limits>

#include "KvUiCollaborationCommon.h"

namespace kv {

KvCollabrationProgressObserver::KvCollabrationProgressObserver() : QObject(nullptr)
{
    vorn::IProgressReporterManager* pProgressReporterManager = vorn::IProgressReporterManager::Get();
    if (!pProgressReporterManager)
    {
        KV_DEBUG_WARN(L"pProgressReporterManager为空");
        return;
    }
    pProgressReporterManager->AddObserver(this);
}

KvCollabrationProgressObserver::~KvCollabrationProgressObserver()
{
    // Before the QObject part goes: a report in flight on another thread
    // still emits on this object until RemoveObserver returns.
    vorn::IProgressReporterManager* pProgressReporterManager = vorn::IProgressReporterManager::Get();
    if (!pProgressReporterManager)
    {
        KV_DEBUG_WARN(L"pProgressReporterManager为空");
        return;
    }
    pProgressReporterManager->RemoveObserver(this);
}

void KvCollabrationProgressObserver::ProgressChanged(vorn::IProgressReporter* topReporter)
{
    if (!topReporter)
    {
        KV_DEBUG_WARN(L"pTopReporter为空");
        return;
    }
    // Converting a double outside the int range is undefined: such values
    // stand at the range's ends; a value that is no number is not reported.
    const double progress = topReporter->GetProgress();
    if (std::isnan(progress))
        return;
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    const double truncated = std::trunc(progress);
    const int value = truncated <= lowest ? std::numeric_limits<int>::min()
                      : truncated >= highest ? std::numeric_limits<int>::max()
                                             : static_cast<int>(truncated);
    emit progressChanged(value);
}

} // namespace kv
