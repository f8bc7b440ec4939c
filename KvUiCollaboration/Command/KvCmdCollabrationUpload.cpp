#include "Command/KvCmdCollabrationUpload.h"

#include <dlfcn.h>

#include <exception>
#include <future>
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

// A new reference to the add-in's own file, so that it stays mapped while a
// waiting thread runs its code even when the host unloads the add-in; null
// when the code does not lie in a file that can be unloaded.
void* PinOwnFile()
{
    Dl_info info{};
    if (!dladdr(&UploadStatus, &info) || !info.dli_fname)
        return nullptr;
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

// The end of a waiting thread, run among its thread-local destructors: the C
// library runs those after every frame of the add-in on the thread has
// returned, and keeps a library with pending ones mapped, so the pin can be
// dropped here without code of an unmapped file running afterwards.
class WaitEnd
{
public:
    void Arm(void* pin)
    {
        m_pin = pin;
        m_armed = true;
    }

    ~WaitEnd()
    {
        if (!m_armed)
            return;
        RunningWaits.fetch_sub(1);
        if (m_pin)
            dlclose(m_pin);
    }

private:
    void* m_pin = nullptr;
    bool m_armed = false;
};

void WaitForUploadResult(VersionFuture future, Milliseconds limit)
{
    std::int32_t outcome = UploadStatusFailed;
    try
    {
        // Waiting on a future without a state is undefined: a failed upload.
        if (future.valid())
        {
            switch (future.wait_for(limit))
            {
            case std::future_status::ready:
                // The version is released at once.
                outcome = future.get() ? UploadStatusSucceeded : UploadStatusFailed;
                break;
            case std::future_status::timeout:
            case std::future_status::deferred:
                outcome = UploadStatusFailed;
                break;
            }
        }
    }
    catch (...)
    {
        // A submission that ended in an error is a failed upload, not the host's end.
        outcome = UploadStatusFailed;
    }
    UploadStatus.store(outcome);
}

void RunWaitingThread(VersionFuture future, Milliseconds limit, void* pin)
{
    thread_local WaitEnd end;
    end.Arm(pin);
    WaitForUploadResult(std::move(future), limit);
}

// Asks for the save-and-submit and hands its future to a detached waiting
// thread. Whatever goes wrong on the way leaves the upload failed: a status
// left running would refuse every later upload.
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

    void* pin = PinOwnFile();
    RunningWaits.fetch_add(1);
    try
    {
        std::thread(RunWaitingThread, std::move(future), Milliseconds(WaitLimitMs.load()), pin).detach();
    }
    catch (...)
    {
        RunningWaits.fetch_sub(1);
        if (pin)
            dlclose(pin);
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
