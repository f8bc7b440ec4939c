/*
 * Checks how documents close while the collaboration close strategy is installed: one opened from
 * a dataset makes the strategy ask the user first, an ordinary one closes without a question. The
 * fixture shows one document of each kind and hands the strategy to the view manager, so a close
 * through UiDocuments reaches it, while some tests call a strategy object of their own. Results
 * are read back from the simulated host's message boxes and warnings and from the usage log.
 */
#include <gtest/gtest.h>

#include "CollabFixture.h"
#include "CollaborationUiDocumentCloseStrategy.h"
#include "pym/sim/UsageLog.h"
#include "vorn/Dataset.h"
#include "vorn/sim/Datasets.h"
#include "vorn/sim/Model.h"
#include "vorn/sim/UiDocuments.h"

namespace {

using Usage = std::vector<std::pair<std::wstring, std::wstring>>;

const std::wstring Question = L"关闭工作单元后，您修改的内容将丢失，同时缓存将被删除，是否继续关闭此工作单元？";

class CloseStrategyTest : public kvtest::CollabFixture
{
protected:
    void SetUp() override
    {
        CollabFixture::SetUp();
        // The marker makes translated text visible: expected titles, questions and recorded
        // answers start with "@", while the usage key does not.
        vorn::sim::Host::SetTranslationMarker(L"@");
        ASSERT_TRUE(vorn::sim::Datasets::Register(vorn::sim::DatasetSpec{L"ds-1", L"一层结构", L"", {}}));
        vorn::IDataset* dataset = vorn::IDatasetManager::Get()->OpenDataset(L"ds-1");
        ASSERT_NE(dataset, nullptr);
        m_workUnit = vorn::sim::UiDocuments::Show(dataset->GetDocument());
        // This document is created directly in the model and belongs to no dataset, which is what
        // sets it apart from m_workUnit.
        m_ordinary = vorn::sim::UiDocuments::Show(vorn::sim::Model::CreateDocument(L"普通文档"));
        ASSERT_TRUE(vorn::IUiDocumentViewManager::Get()->SetUiDocumentCloseStrategy(
            std::make_unique<kv::CollaborationUiDocumentCloseStrategy>()));
    }

    vorn::IUiDocument* m_workUnit = nullptr;
    vorn::IUiDocument* m_ordinary = nullptr;
};

TEST_F(CloseStrategyTest, AnOrdinaryDocumentClosesWithoutAQuestion)
{
    EXPECT_FALSE(kv::CollaborationUiDocumentCloseStrategy().IsEnabled(m_ordinary));
    EXPECT_TRUE(vorn::sim::UiDocuments::Close(m_ordinary->GetDocument()));
    EXPECT_TRUE(vorn::sim::Host::MessageBoxes().empty());
    EXPECT_TRUE(pym::sim::UsageLog::Records().empty());
}

struct AnswerCase
{
    const char* Name;
    int Answer;
    bool Closes;
    Usage Recorded;
};

class CloseAnswerTest : public CloseStrategyTest, public ::testing::WithParamInterface<AnswerCase>
{
};

TEST_P(CloseAnswerTest, TheAnswerDecidesAndIsRecorded)
{
    // The answer must be scripted before Close, which shows the box and needs the reply while it
    // runs.
    vorn::sim::Host::ScriptMessageBoxAnswers({GetParam().Answer});
    vorn::IDocument* document = m_workUnit->GetDocument();
    EXPECT_EQ(vorn::sim::UiDocuments::Close(document), GetParam().Closes);
    const auto boxes = vorn::sim::Host::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Title, L"@提示");
    EXPECT_EQ(boxes[0].Text, L"@" + Question);
    EXPECT_EQ(boxes[0].Buttons, 6);
    EXPECT_EQ(pym::sim::UsageLog::Records(), GetParam().Recorded);
    EXPECT_FALSE(kv::CollaborationUiDocumentCloseStrategy().ShouldContinueSubsequentStrategy());
}

// Answer 2 closes and records the choice, 4 keeps the document open and records the cancel, and 0
// keeps it open and records nothing. Name becomes part of the test name, so it must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(Answers, CloseAnswerTest,
                         ::testing::Values(AnswerCase{"CloseAnyway", 2, true, {{L"选择", L"@仍然关闭"}}},
                                           AnswerCase{"Cancel", 4, false, {{L"选择", L"@取消"}}},
                                           AnswerCase{"ClosedOtherwise", 0, false, {}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CloseStrategyTest, MissingDocumentsAreWarnedAndDeclined)
{
    kv::CollaborationUiDocumentCloseStrategy strategy;
    EXPECT_FALSE(strategy.IsEnabled(nullptr));
    EXPECT_FALSE(strategy.Close(nullptr));
    // The UI document outlives its document here, so the next two calls get past the first null
    // check and each warn about pDoc instead.
    vorn::sim::Model::DestroyDocument(m_ordinary->GetDocument());
    EXPECT_FALSE(strategy.IsEnabled(m_ordinary));
    EXPECT_FALSE(strategy.Close(m_ordinary));
    std::vector<std::wstring> messages;
    for (const auto& warning : vorn::sim::Host::DebugWarnings())
        messages.push_back(warning.Message);
    EXPECT_EQ(messages, (std::vector<std::wstring>{L"pUiDocument为空", L"pUIDoc为空", L"pDoc为空", L"pDoc为空"}));
    EXPECT_TRUE(vorn::sim::Host::MessageBoxes().empty());
}

// Uses the dataset's own document, so only the absent manager can explain the refusal, which also
// leaves one warning.
TEST_F(CloseStrategyTest, WithoutADatasetManagerNoDocumentIsAWorkUnit)
{
    vorn::sim::Datasets::SetManagerAvailable(false);
    EXPECT_FALSE(kv::CollaborationUiDocumentCloseStrategy().IsEnabled(m_workUnit));
    EXPECT_EQ(vorn::sim::Host::DebugWarnings().size(), 1u);
}

} // namespace
