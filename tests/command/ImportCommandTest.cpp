// The import command from the project dialog to the import-log dialog, on a
// small collaboration project served by the stand-ins.

#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "CollabFixture.h"
#include "CollaborationLoginManager.h"
#include "KvCollabrationDocConvertorMapDatas.h"
#include "ModalWatcher.h"
#include "StoreDatasets.h"
#include "kv/sim/ImportLogDialogs.h"
#include "kv/sim/LevelsAndGrids.h"
#include "kv/sim/Structures.h"
#include "vorn/ICommand.h"
#include "vorn/sim/Datasets.h"
#include "vorn/sim/Model.h"
#include "vorn/sim/UiDocuments.h"
#include "wyd/sim/Platform.h"

namespace {

std::string Params(const std::string& body) { return "{" + body + "}"; }

const std::string Common = R"js("43311511": "F1", "18500000": "18503000")js";

const std::string Wall = Params(
    R"js("43111117": "31211300", "43111131": "剪力墙", "43111133": "200", "43511315": "4351131501",
       "43231321": "Line2d((0,0),(6000,0))", "4323231501": "F1", "4323231502": 0, "4323231901": "F2",
       "4323231902": 0, "4323231503": 3600, "43232320": 200, "43231717": 200, "43231715": 3600, "43231711": 6000, )js" +
    Common);
const std::string WallHole = Params(
    R"js("43111117": "31212810", "43111131": "矩形洞口", "43111133": "1000x2100", "43511311": "4351131101",
       "4323192101": 2100, "4323192102": 1000, "43231355": "4323135502", "4323231501": "F1", "4323231502": 900,
       "43312519": "11", )js" +
    Common);
const std::string Slab = Params(R"js("43111117": "31212200", "43111131": "楼板", "43111133": "120",
       "43231323": "Polygon([(0,0),(6000,0),(6000,6000),(0,6000)])", "4323231901": "F2", "4323231902": 0,
       "43231717": 120, )js" +
                                Common);
const std::string SlabHole = Params(R"js("43111117": "31212820", "43111131": "板洞", "43111133": "600x600",
       "43312519": "13", "43231323": "Polygon([(1000,1000),(1600,1000),(1600,1600),(1000,1600)])",
       "4323231901": "F2", )js" +
                                    Common);

class ImportCommandTest : public kvtest::CollabFixture
{
protected:
    void SetUp() override
    {
        CollabFixture::SetUp();
        kv::sim::Structures::Reset();
        kv::sim::ImportLogDialogs::Reset();
        const std::string store = R"js({"accounts": [{"user": "u", "password": )js" +
                                  wyd::sim::Platform::MakePasswordEntry(L"pw", 1000) +
                                  R"js(, "projects": [{"project": "P1"}]}],
  "projects": [{"id": "P1", "name": "示例工程",
    "packages": [{"property": {"id": "PK-1", "name": "一层"}, "units": [{"datasets": ["ds-1"]}]}],
    "items": [{"id": "I-1", "datasets": [{"id": "ds-1", "name": "一层", "status": "已提交"}]}],
    "spaces": [{"kind": 0, "id": "s", "name": "场地", "children": [{"kind": 1, "id": "b", "name": "楼", "children": [
      {"kind": 2, "id": "r", "name": "区", "children": [
        {"kind": 3, "id": "F1", "name": "1F", "elevation": "0"}, {"kind": 3, "id": "F2", "name": "2F", "elevation": "3.6"}]}]}]}],
    "axisGrid": {"curves": [{"kind": 1, "name": "1", "start": [0, 0], "end": [0, 6000]},
                            {"kind": 1, "name": "A", "start": [0, 0], "end": [6000, 0]}]}}],
  "datasets": [{"id": "ds-1", "name": "一层", "elements": [
    {"id": 11, "parameters": )js" + Wall +
                                  R"js(}, {"id": 12, "parameters": )js" + WallHole + R"js(},
    {"id": 14, "parameters": )js" + SlabHole +
                                  R"js(}, {"id": 13, "parameters": )js" + Slab + R"js(}]}]})js";
        std::string error;
        ASSERT_TRUE(wyd::sim::Platform::LoadStoreText(store, "import.json", error)) << error;
        ASSERT_TRUE(kvhost::LoadStoreDatasets(error)) << error;
        // Logged in before, so the command asks for no login.
        std::wstring loginError;
        ASSERT_TRUE(kv::CollaborationLoginManager::Get()->Login(L"u", L"pw", loginError));

        m_target = vorn::sim::Model::CreateDocument(L"模型");
        kv::sim::LevelsAndGrids::AddLevelType(m_target, L"标高");
        kv::sim::LevelsAndGrids::AddBuilding(m_target, L"主楼");
        vorn::sim::UiDocuments::Show(m_target);
        kv::KvCollabrationDocConvertorMapDatas::GetInstance().GetParentElementIds().clear();
    }

    // Runs the import, the user answering its dialogs with `answer`.
    void Import(std::function<void(QWidget*)> answer)
    {
        kvtest::ModalWatcher watcher([&](QWidget* dialog) {
            m_dialogs.push_back(dialog->objectName().isEmpty() ? QString::fromLatin1(dialog->metaObject()->className())
                                                               : dialog->objectName());
            answer(dialog);
        });
        vorn::ICommandManager::Get()->GetCommand(L"kvCollabrationRvoCmd")->ExecuteCommand(vorn::CommandParameters());
    }

    static void Press(QWidget* dialog, const char* button)
    {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    }

    // Accepts the project dialog as it opens (first project, first package,
    // all categories) and closes the import log.
    static void AcceptAll(QWidget* dialog)
    {
        if (dialog->objectName() == QStringLiteral("KvCollabrationProjectSelDlg"))
            Press(dialog, "okButton");
        else if (dialog->objectName() == QStringLiteral("KvImportLogDialog"))
            Press(dialog, "pushButton_ok");
    }

    std::vector<std::string> Kinds() const
    {
        std::vector<std::string> kinds;
        for (const auto& created : kv::sim::Structures::Created(m_target))
            kinds.push_back(created.Kind);
        return kinds;
    }

    vorn::IDocument* m_target = nullptr;
    QStringList m_dialogs;
};

TEST_F(ImportCommandTest, AProjectIsImportedInOneTransactionAndItsLogShown)
{
    vorn::sim::Host::SetTranslationMarker(L"@");
    Import(&ImportCommandTest::AcceptAll);

    EXPECT_EQ(Kinds(), (std::vector<std::string>{"wall", "wall-hole", "floor"}));
    EXPECT_EQ(kv::sim::LevelsAndGrids::Levels(m_target).size(), 2u);
    EXPECT_EQ(kv::sim::LevelsAndGrids::Grids(m_target).size(), 2u);

    const auto transactions = vorn::sim::Model::Transactions();
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_EQ(transactions[0].Name, L"@协同转换");
    EXPECT_EQ(transactions[0].State, vorn::sim::TransactionRecord::Outcome::Committed);
    EXPECT_TRUE(vorn::sim::Model::UntransactedChanges().empty());

    const auto logs = kv::sim::ImportLogDialogs::Shown();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].Title, L"@导入协同数据");
    EXPECT_EQ(logs[0].FileName, L"P1");
    EXPECT_TRUE(logs[0].HasBeginTime);
    EXPECT_TRUE(logs[0].EndNotBeforeBegin);
    // The slab opening came before its slab.
    ASSERT_EQ(logs[0].Entries.size(), 1u);
    EXPECT_EQ(logs[0].Entries[0].Reason, L"板洞主体不存在");

    EXPECT_TRUE(kv::KvCollabrationDocConvertorMapDatas::GetInstance().GetParentElementIds().empty());
    EXPECT_EQ(kv::KvCollabrationDocConvertorMapDatas::GetInstance().GetProjectName(), L"示例工程");
    EXPECT_TRUE(m_dialogs.contains(QStringLiteral("QProgressDialog")));
}

TEST_F(ImportCommandTest, ACancelAtTheStartStillCommitsLevelsAndGridsAndShowsTheLog)
{
    Import([](QWidget* dialog) {
        if (auto* progress = qobject_cast<QProgressDialog*>(dialog))
            progress->cancel();
        else
            AcceptAll(dialog);
    });
    EXPECT_TRUE(Kinds().empty());
    EXPECT_TRUE(vorn::sim::Datasets::Loads().empty());
    EXPECT_EQ(kv::sim::LevelsAndGrids::Levels(m_target).size(), 2u);
    EXPECT_EQ(kv::sim::LevelsAndGrids::Grids(m_target).size(), 2u);
    EXPECT_EQ(vorn::sim::Model::Transactions().at(0).State, vorn::sim::TransactionRecord::Outcome::Committed);
    EXPECT_EQ(kv::sim::ImportLogDialogs::Shown().size(), 1u);
}

TEST_F(ImportCommandTest, ACancelledProjectDialogChangesNothing)
{
    auto& log = kv::KvCollabrationDocConvertorMapDatas::GetInstance().GetRVOImportLog();
    log.SetImportFileName(L"earlier");
    Import([](QWidget* dialog) { dialog->close(); });
    EXPECT_EQ(log.GetImportFileName(), L"earlier");
    EXPECT_TRUE(vorn::sim::Model::Transactions().empty());
    EXPECT_TRUE(kv::sim::ImportLogDialogs::Shown().empty());
}

TEST_F(ImportCommandTest, WithoutADocumentTheLogIsResetButNothingImported)
{
    vorn::sim::UiDocuments::Reset();
    Import(&ImportCommandTest::AcceptAll);
    EXPECT_EQ(kv::KvCollabrationDocConvertorMapDatas::GetInstance().GetRVOImportLog().GetImportFileName(), L"P1");
    ASSERT_EQ(vorn::sim::Host::DebugWarnings().size(), 1u);
    EXPECT_EQ(vorn::sim::Host::DebugWarnings()[0].Message, L"pDoc为空");
    EXPECT_TRUE(vorn::sim::Model::Transactions().empty());
}

TEST_F(ImportCommandTest, WithoutATransactionTheProgressDialogNeverShows)
{
    vorn::sim::Model::SetTransactionsRefused(true);
    Import(&ImportCommandTest::AcceptAll);
    EXPECT_FALSE(m_dialogs.contains(QStringLiteral("QProgressDialog")));
    ASSERT_EQ(vorn::sim::Host::DebugWarnings().size(), 1u);
    EXPECT_EQ(vorn::sim::Host::DebugWarnings()[0].Message, L"opUt为空");
    EXPECT_TRUE(kv::sim::ImportLogDialogs::Shown().empty());
}

} // namespace
