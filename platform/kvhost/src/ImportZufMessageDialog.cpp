/*
 * Shows an import log as a modal table and remembers each showing for tests. The caller sets title
 * and log first; exec then stores a snapshot, reports the entries as host effects and only
 * afterwards opens the dialog. ImportLogDialogs reads and clears the snapshots, which all dialogs
 * share behind one mutex.
 */
#include "kv/ImportZufMessageDialog.h"

#include <mutex>

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "kv/sim/ImportLogDialogs.h"
#include "vorn/UiServices.h"
#include "vorn/sim/Host.h"

namespace kv {

namespace {

struct State
{
    std::mutex Mutex;
    std::vector<sim::ShownImportLog> Shown;
};

State& TheState()
{
    static State state;
    return state;
}

} // namespace

struct ImportZufMessageDialog::Impl
{
    std::wstring Title;
    ImportLog Log;
};

ImportZufMessageDialog::ImportZufMessageDialog(const vorn::CommandParameters&) : m_impl(std::make_unique<Impl>()) {}

ImportZufMessageDialog::~ImportZufMessageDialog() = default;

void ImportZufMessageDialog::SetTitle(const std::wstring& title)
{
    m_impl->Title = title;
}

void ImportZufMessageDialog::SetImportLog(const ImportLog& log)
{
    m_impl->Log = log;
}

// Blocks until the dialog is closed and returns its result code: accepted for the OK button,
// rejected when it is dismissed otherwise.
int ImportZufMessageDialog::exec()
{
    const ImportLog& log = m_impl->Log;
    {
        State& state = TheState();
        // The lock ends with this block, before the dialog opens. Held any longer, it would block
        // a call to Shown or Reset made while the dialog is up.
        std::lock_guard<std::mutex> lock(state.Mutex);
        // A default time point stands for a begin time that was not set.
        const bool hasBegin = log.GetImportBeginTime() != ImportLog::TimePoint{};
        // Equal times count as not before the beginning, so an import that starts and ends at the
        // same instant gives true.
        state.Shown.push_back(sim::ShownImportLog{m_impl->Title, log.GetImportFileName(), log.GetUnimportedInstances(),
                                                  hasBegin, log.GetImportEndTime() >= log.GetImportBeginTime()});
    }

    vorn::sim::Host::ReportEffect("import log [" + vorn::sim::Utf8(m_impl->Title) + "] " +
                                  std::to_string(log.GetUnimportedInstances().size()) + " left out");
    for (const UnimportedInstance& entry : log.GetUnimportedInstances())
        vorn::sim::Host::ReportEffect("import log: " + vorn::sim::Utf8(entry.Kind) + " " + vorn::sim::Utf8(entry.Name) +
                                      " " + vorn::sim::Utf8(entry.Identifier) + " " + vorn::sim::Utf8(entry.Reason) +
                                      " " + vorn::sim::Utf8(entry.Detail));

    vorn::IMainWindow* window = vorn::IMainWindow::GetMainWindow();
    // Without a main window, or with one that is not a widget, the cast gives null and the dialog
    // opens without a parent.
    QDialog dialog(dynamic_cast<QWidget*>(window));
    dialog.setObjectName(QStringLiteral("KvImportLogDialog"));
    dialog.setWindowTitle(QString::fromStdWString(m_impl->Title));
    auto* layout = new QVBoxLayout(&dialog);
    auto* table = new QTableWidget(static_cast<int>(log.GetUnimportedInstances().size()), 5, &dialog);
    table->setObjectName(QStringLiteral("tableWidget_log"));
    table->setHorizontalHeaderLabels({QStringLiteral("类型"), QStringLiteral("名称"), QStringLiteral("标识"),
                                      QStringLiteral("原因"), QStringLiteral("说明")});
    table->horizontalHeader()->setStretchLastSection(true);
    int row = 0;
    for (const UnimportedInstance& entry : log.GetUnimportedInstances())
    {
        // The order must match the header labels above and the column count of 5.
        const std::wstring texts[] = {entry.Kind, entry.Name, entry.Identifier, entry.Reason, entry.Detail};
        for (int column = 0; column < 5; ++column)
            table->setItem(row, column, new QTableWidgetItem(QString::fromStdWString(texts[column])));
        ++row;
    }
    layout->addWidget(table);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    // Object names let a test find the button and the table among the dialog's children.
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("pushButton_ok"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.resize(640, 320);
    return dialog.exec();
}

namespace sim {

void ImportLogDialogs::Reset()
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    state.Shown.clear();
}

std::vector<ShownImportLog> ImportLogDialogs::Shown()
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    // The copy is made while the lock is held, so the caller's list is unaffected by later dialogs
    // or a Reset.
    return state.Shown;
}

} // namespace sim

} // namespace kv
