#pragma once

#include <string>

#include <QObject>
#include <QTimer>

namespace kv {

namespace detail {
bool IsDatasetSaveTimerPolling();
}

// Watches the upload status on the user-interface thread and tells the user,
// once, how the upload ended.
class DatasetSaveTimer : public QObject
{
    Q_OBJECT

public:
    ~DatasetSaveTimer() override;

    // The one timer, made on first use; lives until the library is unloaded.
    // User-interface thread only.
    static DatasetSaveTimer* Get();

    void SetDatasetName(const std::wstring& datasetName);
    // Reports through the texts when the running upload has ended. During a
    // journal replay it waits for that itself and reports before it returns.
    void Start(const std::wstring& successText, const std::wstring& failureText);

public slots:
    void OnTimeOut();

private:
    DatasetSaveTimer();

    // For an ended upload: posts its notification and stops polling.
    void ReportOutcome(int status);

    friend bool detail::IsDatasetSaveTimerPolling();

    std::wstring m_successText;
    std::wstring m_failureText;
    QTimer m_timer;
    std::wstring m_datasetName;
};

} // namespace kv
