#pragma once

#include <QObject>

#include "KvUiCollaborationExport.h"
#include "vorn/Progress.h"

namespace kv {

// Hands every progress report of the host's reporters on as a Qt signal, on
// the thread that reports; receivers connect automatically, so a report from
// another thread reaches them queued on their own thread.
class KV_UICOLLABORATION_API KvCollabrationProgressObserver : public QObject, public vorn::IProgressObserver
{
    Q_OBJECT

public:
    // Registers with the host's progress-reporter manager.
    KvCollabrationProgressObserver();
    // Unregisters; the manager calls no more once this has returned.
    ~KvCollabrationProgressObserver() override;

    void ProgressChanged(vorn::IProgressReporter* topReporter) override;

signals:
    // The top reporter's overall percentage, truncated toward zero.
    void progressChanged(int);
};

} // namespace kv
