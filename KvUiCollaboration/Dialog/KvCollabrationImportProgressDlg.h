#pragma once

#include <string>

#include <QDialog>

#include "Dialog/KvCollabrationProgressObserver.h"
#include "KvUiCollaborationExport.h"
#include "vorn/OwnerPtr.h"

class QEvent;
class QPaintEvent;
class QShowEvent;

namespace Ui {
class KvCollabrationImportProgressDlg;
}

namespace kv {

// Shows the progress of the host's progress reporters, as its own observer
// receives it, with Cancel and, once at 100, Finish.
class KV_UICOLLABORATION_API KvCollabrationImportProgressDlg : public QDialog
{
    Q_OBJECT

public:
    explicit KvCollabrationImportProgressDlg(QWidget* parent = nullptr);
    // Unregisters the observer before the form goes.
    ~KvCollabrationImportProgressDlg() override;

    // Does nothing: progress arrives only through the observer.
    void SetProgressValue(int value);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;

private slots:
    void OnProgressValueLabelChange(int value);
    void OnProgressBarChange(int value);

private:
    vorn::OwnerPtr<Ui::KvCollabrationImportProgressDlg> m_ui;
    vorn::OwnerPtr<KvCollabrationProgressObserver> m_observer;
    // Until the first paint has posted the progress event.
    bool m_firstPaint;
};

// Library-internal: the Qt event type of a name, the same for the whole run.
int RegisterCustomEventType(const std::string& name);

} // namespace kv
