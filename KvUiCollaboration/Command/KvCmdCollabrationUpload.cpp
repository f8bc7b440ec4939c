#include "Command/KvCmdCollabrationUpload.h"

#include <algorithm>
#include <exception>
#include <future>
#include <optional>
#include <system_error>
#include <thread>

#include <QString>

#include "Command/DatasetSaveTimer.h"
#include "Command/KvCollabrationCommandFrame.h"
#include "Command/UploadState.h"
#include "KvUiCollaborationCommon.h"
#include "kv/ElementCloudStandardContentPublisher.h"
#include "vorn/Dataset.h"
#include "vorn/UiDocument.h"
#include "vorn/UiServices.h"

namespace kv {

std::atomic<std::int32_t> UploadStatus{UploadStatusIdle};

namespace {

using VersionFuture = std::future<vorn::OwnerPtr<vorn::IDatasetVersion>>;
using Milliseconds = std::chrono::milliseconds;

constexpr Milliseconds DefaultWaitLimit = std::chrono::seconds(1800);
constexpr Milliseconds DefaultPollInterval = Milliseconds(3000);
constexpr Milliseconds DefaultReplayStep = Milliseconds(1000);

std::atomic<Milliseconds::rep> WaitLimitMs{DefaultWaitLimit.count()};
std::atomic<Milliseconds::rep> PollIntervalMs{DefaultPollInterval.count()};
std::atomic<Milliseconds::rep> ReplayStepMs{DefaultReplayStep.count()};

std::atomic<int> RunningWaits{0};
std::atomic<bool> RefuseWaitingThreads{false};

std::wstring CurrentExceptionText()
{
    try
    {
        throw;
    }
    catch (const std::exception& e)
    {
        return QString::fromLocal8Bit(e.what()).toStdWString();
    }
    catch (...)
    {
        return L"未知异常";
    }
}

// How often a waiting thread looks whether the add-in is being unloaded.
constexpr Milliseconds StopCheckInterval(50);

// The outcome of the submission, or none when the wait was stopped first.
std::optional<std::int32_t> WaitForUploadResult(VersionFuture future, Milliseconds limit, const std::atomic<bool>& stop)
{
    try
    {
        // Waiting on a future without a state is undefined: a failed upload.
        if (!future.valid())
            return UploadStatusFailed;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!stop.load())
        {
            const auto sliceEnd = std::min(deadline, std::chrono::steady_clock::now() + StopCheckInterval);
            switch (future.wait_until(sliceEnd))
            {
            case std::future_status::ready:
                // The version is released at once.
                return future.get() ? UploadStatusSucceeded : UploadStatusFailed;
            case std::future_status::deferred:
                return UploadStatusFailed;
            case std::future_status::timeout:
                if (sliceEnd == deadline)
                    return UploadStatusFailed;
                break;
            }
        }
    }
    catch (...)
    {
        // A submission that ended in an error is a failed upload, not the host's end.
        return UploadStatusFailed;
    }
    return std::nullopt;
}

// The waiting thread of the running upload. It belongs to the add-in: the
// one object below is destroyed when the library is unloaded, and its
// destructor stops the wait and joins the thread, so the unload goes ahead at
// once and no code of the add-in runs on that thread afterwards. An upload
// cut short this way has no outcome.
class UploadWaiter
{
public:
    UploadWaiter() = default;
    UploadWaiter(const UploadWaiter&) = delete;
    UploadWaiter& operator=(const UploadWaiter&) = delete;

    ~UploadWaiter()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }

    // Throws what starting a thread throws; nothing is waited for then.
    void Start(VersionFuture future, Milliseconds limit)
    {
        // Uploads are refused while one runs, so the last thread has written
        // its status and is ending: joining it does not wait.
        if (m_thread.joinable())
            m_thread.join();
        if (RefuseWaitingThreads.load())
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        RunningWaits.fetch_add(1);
        try
        {
            m_thread = std::thread(&UploadWaiter::Run, this, std::move(future), limit);
        }
        catch (...)
        {
            RunningWaits.fetch_sub(1);
            throw;
        }
    }

private:
    void Run(VersionFuture future, Milliseconds limit)
    {
        if (const std::optional<std::int32_t> outcome = WaitForUploadResult(std::move(future), limit, m_stop))
            UploadStatus.store(*outcome);
        RunningWaits.fetch_sub(1);
    }

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

UploadWaiter& Waiter()
{
    static UploadWaiter waiter;
    return waiter;
}

// Asks for the save-and-submit and hands its future to the waiting thread.
// Whatever goes wrong on the way leaves the upload failed: a status left
// running would refuse every later upload.
void StartUpload(vorn::IDataset* pDataset)
{
    VersionFuture future;
    try
    {
        future = pDataset->PublishAsync(ElementCloudStandardContentPublisher::Get());
    }
    catch (...)
    {
        UploadStatus.store(UploadStatusFailed);
        KV_DEBUG_WARN(L"PublishAsync异常：" + CurrentExceptionText());
        return;
    }

    try
    {
        Waiter().Start(std::move(future), Milliseconds(WaitLimitMs.load()));
    }
    catch (...)
    {
        UploadStatus.store(UploadStatusFailed);
        KV_DEBUG_WARN(L"等待线程启动失败：" + CurrentExceptionText());
    }
}

} // namespace

namespace detail {

UploadTimings DefaultUploadTimings() { return UploadTimings{DefaultWaitLimit, DefaultPollInterval, DefaultReplayStep}; }

UploadTimings CurrentUploadTimings()
{
    return UploadTimings{Milliseconds(WaitLimitMs.load()), Milliseconds(PollIntervalMs.load()),
                         Milliseconds(ReplayStepMs.load())};
}

void SetUploadTimings(const UploadTimings& timings)
{
    WaitLimitMs.store(timings.WaitLimit.count());
    PollIntervalMs.store(timings.PollInterval.count());
    ReplayStepMs.store(timings.ReplayStep.count());
}

int RunningUploadWaits() { return RunningWaits.load(); }

void SetWaitingThreadsRefused(bool refused) { RefuseWaitingThreads.store(refused); }

} // namespace detail

KvCmdCollabrationUpload::KvCmdCollabrationUpload() : FenqCommandBase(CommandId, false) {}

KvCmdCollabrationUpload::~KvCmdCollabrationUpload() { ReleaseCollabrationApplication(); }

bool KvCmdCollabrationUpload::IsEnabled() const { return true; }

bool KvCmdCollabrationUpload::IsVisible() const { return true; }

vorn::OwnerPtr<vorn::IAction> KvCmdCollabrationUpload::ExecuteCommand(const vorn::CommandParameters& /*parameters*/)
{
    vorn::IDocument* pDoc = vorn::UiDocumentViewUtils::GetCurrentDocument();
    if (!pDoc)
    {
        KV_DEBUG_WARN(L"当前文档为空");
        return nullptr;
    }
    if (!RunCollabrationPrologue())
        return nullptr;

    vorn::IDatasetManager* pDatasetManager = vorn::IDatasetManager::Get();
    if (!pDatasetManager)
    {
        KV_DEBUG_WARN(L"pDatasetManager为空");
        return nullptr;
    }
    vorn::IDataset* pDataSet = pDatasetManager->GetDatasetByDocument(pDoc);
    if (!pDataSet)
    {
        KV_DEBUG_WARN(L"pdataSet 为空");
        return nullptr;
    }

    if (vorn::IEditMode::GetTopActiveEditMode(pDoc))
    {
        vorn::UiCommonDialog::ShowMessageBox(
            KvTr(L"警告"),
            KvTr(L"无法保存！\n原因：检测到目前正处于编辑模式下，请退出编辑模式后再执行保存/提交工作单元的操作"),
            vorn::UiCommonDialog::Ok);
        return nullptr;
    }

    if (UploadStatus.load() < 0)
    {
        vorn::NotificationUtils::PostNotification(2, L"有上传任务正在运行...", {});
        return nullptr;
    }

    UploadStatus.store(UploadStatusRunning);
    StartUpload(pDataSet);

    DatasetSaveTimer* pDatasetSaveTimer = DatasetSaveTimer::Get();
    if (!pDatasetSaveTimer)
    {
        KV_DEBUG_WARN(L"pDatasetSaveTimer无效");
        return nullptr;
    }
    pDatasetSaveTimer->SetDatasetName(pDataSet->GetName());
    pDatasetSaveTimer->Start(L"保存并提交成功！", L"保存并提交失败！");
    return nullptr;
}

} // namespace kv
