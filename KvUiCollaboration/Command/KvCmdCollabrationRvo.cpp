/*
 * Converts the chosen datasets of a project into the current document and then shows the log of
 * what happened. ExecuteCommand asks for the scope, resets the shared log, and runs the import
 * steps inside one transaction under a progress dialog. The import reports back through a
 * callback, which also tells it when the user has cancelled. The log lives in tables reached
 * through GetInstance, so it outlasts the command and has to be reset before each run.
 */
#include "Command/KvCmdCollabrationRvo.h"

#include <chrono>

#include <QCoreApplication>
#include <QProgressBar>
#include <QProgressDialog>

#include "Command/KvCollabrationCommandFrame.h"
#include "Dialog/KvCollabrationProjectSelDlg.h"
#include "KvCollabrationDocConvertorMapDatas.h"
#include "KvCollabrationImport.h"
#include "KvUiCollaborationCommon.h"
#include "kv/ImportZufMessageDialog.h"
#include "vorn/Transaction.h"
#include "vorn/UiServices.h"

namespace kv {

namespace {

const QString ProgressBarStyle = QStringLiteral("QProgressBar{border:1px solid grey; border-radius:6px;}") +
                                 QString(57, QLatin1Char(' ')) +
                                 QStringLiteral("QProgressBar::chunk{background-color:#6cb1f1;}");

// The import's window-modal progress dialog; its texts are shown as written.
void SetUpProgressDialog(QProgressDialog& dialog)
{
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(QStringLiteral("同步中"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setFixedSize(400, 100);
    // Created without a parent because setBar hands the ownership to the dialog.
    auto* bar = new QProgressBar();
    bar->setStyleSheet(ProgressBarStyle);
    bar->setFixedSize(340, 15);
    bar->setTextVisible(true);
    bar->setAlignment(Qt::AlignCenter);
    dialog.setBar(bar);
    // Set after the bar is exchanged, so that the new bar takes the range.
    dialog.setRange(0, 100);
}

} // namespace

KvCmdCollabrationRvo::KvCmdCollabrationRvo() : FenqCommandBase(CommandId, false) {}

KvCmdCollabrationRvo::~KvCmdCollabrationRvo()
{
    ReleaseCollabrationApplication();
}

bool KvCmdCollabrationRvo::IsEnabled() const
{
    return FenqCommandBase::IsEnabled() && CmdStatusUtils::IsInDocumentEnvironment() && !CmdStatusUtils::IsInEditMode();
}

bool KvCmdCollabrationRvo::IsVisible() const { return true; }

vorn::OwnerPtr<vorn::IAction> KvCmdCollabrationRvo::ExecuteCommand(const vorn::CommandParameters& parameters)
{
    if (!RunCollabrationPrologue())
        return nullptr;

    std::vector<std::wstring> dataSetIds;
    std::vector<std::wstring> categoryCodes;
    // Leaving here, before ResetImportLog, keeps the log of the previous import as it was.
    if (!SelectProjectScope(dataSetIds, categoryCodes))
        return nullptr;
    ResetImportLog();

    vorn::IDocument* pDoc = GetCurDocument();
    if (!pDoc)
    {
        KV_DEBUG_WARN(L"pDoc为空");
        return nullptr;
    }
    KvCollabrationImport import;
    import.SetMyDocument(pDoc);
    import.SetCategoryCodes(categoryCodes);
    import.SetDataSetIds(dataSetIds);
    import.SetProjectId(m_projectId);

    // The host's main window comes as an interface of its own, so the cast has to find the widget
    // behind it; it gives null both for no window and for one that is not a widget.
    QWidget* pMainWindow = dynamic_cast<QWidget*>(vorn::IMainWindow::GetMainWindow());
    if (!pMainWindow)
    {
        KV_DEBUG_WARN(L"pMainWindow为空");
        return nullptr;
    }
    QProgressDialog progressDialog(QStringLiteral("协同数据导入"), QStringLiteral("取消"), 0, 100, pMainWindow);
    SetUpProgressDialog(progressDialog);

    // Keeps the interface alive while a step works; false once cancelled.
    auto UpdateImportProgress = [&progressDialog](int percent) {
        progressDialog.setValue(percent);
        // The import runs on this same thread, so a click on the cancel button is only noticed
        // when events are handled here.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (progressDialog.wasCanceled())
        {
            progressDialog.hide();
            return false;
        }
        return true;
    };
    import.SetProgressDialogCallback(UpdateImportProgress);

    // One transaction spans levels, grids and model, so they reach the document with a single
    // commit.
    vorn::OwnerPtr<vorn::IUserTransaction> opUt = vorn::IUserTransaction::Create(pDoc, KvTr(L"协同转换"), true);
    if (!opUt)
    {
        KV_DEBUG_WARN(L"opUt为空");
        return nullptr;
    }
    // Shown explicitly, since a QProgressDialog otherwise waits for its minimum duration before it
    // appears.
    progressDialog.show();
    progressDialog.setLabelText(QStringLiteral("正在加载数据集..."));
    // The returned flag matters to the import, which gets the same function as its callback; here
    // the calls just move the bar to 10 and 24.
    UpdateImportProgress(10);
    import.ConvertLevels();
    UpdateImportProgress(24);
    import.ConverGrid();
    import.LoadDataSet();
    progressDialog.setLabelText(QStringLiteral("正在创建模型..."));
    import.ConvertDataSet();
    // Reaching the maximum makes the dialog reset and hide itself, which is Qt's default, so it is
    // gone before the log dialog opens.
    progressDialog.setValue(100);
    opUt->Commit();

    KvCollabrationDocConvertorMapDatas& tables = KvCollabrationDocConvertorMapDatas::GetInstance();
    // Taken before the log dialog runs, so the time the user spends reading does not count as
    // import time.
    tables.GetRVOImportLog().SetImportEndTime(std::chrono::system_clock::now());
    ImportZufMessageDialog logDialog(parameters);
    logDialog.SetTitle(KvTr(L"导入协同数据"));
    logDialog.SetImportLog(tables.GetRVOImportLog());
    logDialog.exec();
    // The tables live on after the command; without this the next import would start with the
    // parent ids of this one.
    tables.GetParentElementIds().clear();
    return nullptr;
}

bool KvCmdCollabrationRvo::SelectProjectScope(std::vector<std::wstring>& dataSetIds,
                                              std::vector<std::wstring>& categoryCodes)
{
    KvCollabrationProjectSelDlg dialog;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dataSetIds = dialog.GetSelDatasetIds();
    m_projectId = dialog.GetSelProjectId();
    categoryCodes = dialog.GetSelCategoryCodes();
    // Both lists must have entries: three datasets with no category still give false, and the
    // command ends before touching the log.
    return !dataSetIds.empty() && !categoryCodes.empty();
}

void KvCmdCollabrationRvo::ResetImportLog()
{
    KvCollabrationDocConvertorMapDatas& tables = KvCollabrationDocConvertorMapDatas::GetInstance();
    ImportLog& log = tables.GetRVOImportLog();
    // An import from a project has no file, so the project id fills the log's file name and serves
    // as the project name too.
    log.SetImportFileName(m_projectId);
    tables.SetProjectName(m_projectId);
    log.SetImportBeginTime(std::chrono::system_clock::now());
    // The log object is reused, so entries of the last run would otherwise appear again in the new
    // report.
    log.GetUnimportedInstanceFW().clear();
}

} // namespace kv
