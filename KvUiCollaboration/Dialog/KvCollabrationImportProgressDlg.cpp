#include "Dialog/KvCollabrationImportProgressDlg.h"

#include <map>

#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QShowEvent>

#include "KvUiCollaborationCommon.h"
// The form's texts go through the host translator (uic -tr kv::KvUiTr).
#include "ui_KvCollabrationImportProgressDlg.h"

namespace kv {

int RegisterCustomEventType(const std::string& name)
{
    // Names are registered while the library loads, on one thread.
    static std::map<std::string, int> types;
    const auto found = types.find(name);
    if (found != types.end())
        return found->second;
    const int type = QEvent::registerEventType(-1);
    types.emplace(name, type);
    return type;
}

namespace {
const int ImportCollabrationProgressEventType = RegisterCustomEventType("ImportCollabrationProgress");
} // namespace

KvCollabrationImportProgressDlg::KvCollabrationImportProgressDlg(QWidget* parent)
    : QDialog(parent),
      m_ui(new Ui::KvCollabrationImportProgressDlg()),
      m_observer(new KvCollabrationProgressObserver()),
      m_firstPaint(true)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);

    m_ui->finishedBtn->setEnabled(false);
    // Before the bar's signal is connected, so the label keeps the form's text.
    m_ui->progressBar->setValue(10);

    connect(m_ui->finishedBtn, &QPushButton::clicked, this, &QDialog::accept, Qt::AutoConnection);
    connect(m_ui->progressBar, &QProgressBar::valueChanged, this,
            &KvCollabrationImportProgressDlg::OnProgressValueLabelChange, Qt::AutoConnection);
    // Automatic: a report from another thread is queued to this dialog's thread.
    connect(m_observer.get(), &KvCollabrationProgressObserver::progressChanged, this,
            &KvCollabrationImportProgressDlg::OnProgressBarChange, Qt::AutoConnection);
}

KvCollabrationImportProgressDlg::~KvCollabrationImportProgressDlg()
{
    // First, while the form still stands: once this returns no report arrives.
    m_observer.reset();
    m_ui.reset();
}

void KvCollabrationImportProgressDlg::SetProgressValue(int /*value*/) {}

bool KvCollabrationImportProgressDlg::event(QEvent* e)
{
    if (e && e->type() == ImportCollabrationProgressEventType)
        return true;
    return QDialog::event(e);
}

void KvCollabrationImportProgressDlg::paintEvent(QPaintEvent* e)
{
    QDialog::paintEvent(e);
    if (m_firstPaint)
    {
        QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(ImportCollabrationProgressEventType)),
                                    Qt::NormalEventPriority);
        m_firstPaint = false;
    }
}

void KvCollabrationImportProgressDlg::showEvent(QShowEvent* /*e*/)
{
    // Left empty on purpose: the dialog is not placed over its parent.
}

void KvCollabrationImportProgressDlg::OnProgressBarChange(int value)
{
    if (!m_ui || !m_ui->progressBar)
    {
        KV_DEBUG_WARN(L"m_ui->progressBar为空");
        return;
    }
    m_ui->progressBar->setValue(value);
}

void KvCollabrationImportProgressDlg::OnProgressValueLabelChange(int value)
{
    if (!m_ui)
        return;
    // Shown as written, not translated.
    m_ui->progressValueLabel->setText(QStringLiteral("%1%").arg(value));
    if (value >= 50)
        m_ui->progressDescriptionLable->setText(QStringLiteral("正在创建模型......"));
    if (value == 100)
    {
        m_ui->progressDescriptionLable->setText(QStringLiteral("协同导入完成"));
        m_ui->finishedBtn->setEnabled(true);
        m_ui->cancelBtn->setEnabled(false);
    }
}

} // namespace kv
