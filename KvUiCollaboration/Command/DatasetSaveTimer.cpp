/*
 * Polls the shared UploadStatus with a Qt timer until the upload has ended, then posts the
 * matching notification. Start keeps the two texts and chooses between polling and, in a replay,
 * blocking; both ways end in ReportOutcome. The status is written by the upload's waiting thread
 * and only read here.
 */
#include "Command/DatasetSaveTimer.h"

#include <thread>

#include "Command/UploadState.h"
#include "KvUiCollaborationCommon.h"
#include "vorn/OwnerPtr.h"
#include "vorn/UiServices.h"

namespace kv {

DatasetSaveTimer::DatasetSaveTimer() : QObject(nullptr), m_timer(nullptr)
{
    m_timer.setInterval(static_cast<int>(detail::CurrentUploadTimings().PollInterval.count()));
    const QMetaObject::Connection connection = connect(&m_timer, &QTimer::timeout, this, &DatasetSaveTimer::OnTimeOut);
    if (!connection)
        KV_DEBUG_WARN(L"信号连接失败");
}

DatasetSaveTimer::~DatasetSaveTimer() = default;

DatasetSaveTimer* DatasetSaveTimer::Get()
{
    static vorn::OwnerPtr<DatasetSaveTimer> timer;
    if (!timer)
        timer.reset(new DatasetSaveTimer());
    return timer.get();
}

void DatasetSaveTimer::SetDatasetName(const std::wstring& datasetName) { m_datasetName = datasetName; }

void DatasetSaveTimer::Start(const std::wstring& successText, const std::wstring& failureText)
{
    // The texts come first because the replay branch reports before this method returns.
    m_successText = successText;
    m_failureText = failureText;
    const detail::UploadTimings timings = detail::CurrentUploadTimings();
    if (vorn::JournalUtils::IsInReplay())
    {
        // A replay runs no event loop for the timer: wait here instead.
        std::int32_t status = UploadStatus.load();
        // A negative status means the upload is still running, the same test by which the upload
        // command refuses a second one.
        while (status < 0)
        {
            std::this_thread::sleep_for(timings.ReplayStep);
            status = UploadStatus.load();
        }
        ReportOutcome(status);
        return;
    }
    // Read again at each start, so timings changed since construction take effect. At the default
    // of 3000 ms the user hears of the end up to about three seconds late.
    m_timer.setInterval(static_cast<int>(timings.PollInterval.count()));
    m_timer.start();
}

void DatasetSaveTimer::OnTimeOut() { ReportOutcome(UploadStatus.load()); }

void DatasetSaveTimer::ReportOutcome(int status)
{
    if (status == UploadStatusSucceeded)
        vorn::NotificationUtils::PostNotification(0, m_successText, {});
    else if (status == UploadStatusFailed)
        vorn::NotificationUtils::PostNotification(2, m_failureText, {});
    else
        return;
    // Reached only for an ended upload, which is what keeps the notification to one; any other
    // status returned above and leaves the timer running.
    m_timer.stop();
}

namespace detail {

bool IsDatasetSaveTimerPolling() { return DatasetSaveTimer::Get()->m_timer.isActive(); }

} // namespace detail

} // namespace kv
