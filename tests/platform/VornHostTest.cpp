/*
 * Checks the small host services that other code leans on: element ids, message boxes, the
 * translator and the text conversions. The host's scripts and records are static, so the tests
 * that use them reset the host first, set up answers or translations, make the calls and then read
 * back what was recorded. The number tests compare exact values and exact text, because a lost
 * digit would change a stored parameter.
 */
#include <cstdio>

#include <gtest/gtest.h>

#include "vorn/ElementId.h"
#include "vorn/StringUtil.h"
#include "vorn/sim/Host.h"

namespace {

TEST(ElementIdTest, InvalidIdIsNeitherMinusOneNorAnIdTheHostHandsOut)
{
    EXPECT_NE(vorn::ElementId::InvalidID, vorn::ElementId::Create(-1));
    EXPECT_FALSE(vorn::ElementId().IsValid());
    // Valid means different from the reserved invalid value, so -1 counts as valid although no
    // element carries it.
    EXPECT_TRUE(vorn::ElementId::Create(-1).IsValid());
    EXPECT_EQ(vorn::ElementId(), vorn::ElementId::InvalidID);
}

TEST(HostMessageBoxTest, ScriptedAnswersComeFirstThenTheFirstButton)
{
    vorn::sim::Host::Reset();
    // One answer for three boxes: the first box uses it up, and the others fall back to their own
    // first button, 2 for YesNo and 1 for Ok.
    vorn::sim::Host::ScriptMessageBoxAnswers({4});
    EXPECT_EQ(vorn::UiCommonDialog::ShowMessageBox(L"t", L"x", vorn::UiCommonDialog::YesNo), 4);
    EXPECT_EQ(vorn::UiCommonDialog::ShowMessageBox(L"t", L"y", vorn::UiCommonDialog::YesNo), 2);
    EXPECT_EQ(vorn::UiCommonDialog::ShowMessageBox(L"t", L"z", vorn::UiCommonDialog::Ok), 1);
    const auto boxes = vorn::sim::Host::MessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].Answer, 4);
    EXPECT_EQ(boxes[2].Text, L"z");
}

TEST(HostTranslatorTest, ReturnsTheSourceUnlessATableOrMarkerIsSet)
{
    vorn::sim::Host::Reset();
    vorn::TranslatorManager* translator = vorn::TranslatorManager::Get();
    // With neither table nor marker the source text comes back unchanged.
    EXPECT_EQ(translator->Translate(L"KvUiCollaboration", L"云协同"), L"云协同");
    vorn::sim::Host::SetTranslations({{L"云协同", L"Cloud collaboration"}});
    vorn::sim::Host::SetTranslationMarker(L"@");
    EXPECT_EQ(translator->Translate(L"KvUiCollaboration", L"云协同"), L"@Cloud collaboration");
    // The marker also goes on text the table lacks, which shows that the text did pass through the
    // translator.
    EXPECT_EQ(translator->Translate(L"KvUiCollaboration", L"其他"), L"@其他");
    // The call made before the table was set is recorded as well.
    ASSERT_EQ(vorn::sim::Host::Translations().size(), 3u);
    EXPECT_EQ(vorn::sim::Host::Translations()[0].Context, L"KvUiCollaboration");
}


class StringUtilNumberTest : public ::testing::TestWithParam<double>
{
};

TEST_P(StringUtilNumberTest, TextReadsBackAsTheSameNumber)
{
    // A double needs at most 17 significant digits to read back exactly, so 20 lose nothing.
    const std::wstring text = vorn::StringUtil::ToWString(GetParam(), 20);
    EXPECT_EQ(std::stod(vorn::StringUtil::ToString(text)), GetParam()) << vorn::StringUtil::ToString(text);
}

INSTANTIATE_TEST_SUITE_P(Values, StringUtilNumberTest,
                         ::testing::Values(0.0, 200.5, -12.25, 0.1, 1e-9, 123456789012.0, 1.0 / 3.0));

// The text is printf's "%.*g" in the "C" locale, whole numbers included.
TEST(StringUtilTest, NumberTextIsPrintfsGeneralForm)
{
    // The list has values on both sides of the switch to exponent form: 100000 gives "100000" with
    // 6 digits but "1e+05" with 5, and 500 with 2 digits gives "5e+02".
    const double values[] = {0.0,    -0.0,   1.0,    -7.0,    500.0,   600.0,   99999.0, 100000.0,
                             1e6,    -1e6,   123456789.0,    999999999999999.0, 1e15,    1e16,
                             1e20,   0.5,    -2.25,  1e-5,    4294967296.0,      -9007199254740992.0};
    for (const double value : values)
        for (const int digits : {1, 2, 3, 5, 6, 9, 15, 16, 17, 20})
        {
            char expected[64];
            std::snprintf(expected, sizeof expected, "%.*g", digits, value);
            EXPECT_EQ(vorn::StringUtil::ToString(vorn::StringUtil::ToWString(value, digits)), expected)
                << value << " with " << digits << " digits";
        }
}

TEST(StringUtilTest, TrimSpaceAndConversions)
{
    EXPECT_EQ(vorn::StringUtil::TrimSpace(L"  12 \t"), L"12");
    // Text of blanks alone trims to the empty string.
    EXPECT_EQ(vorn::StringUtil::TrimSpace(L"   "), L"");
    EXPECT_EQ(vorn::StringUtil::ToWString(std::string("数据集-1")), L"数据集-1");
    EXPECT_EQ(vorn::StringUtil::ToString(L"数据集-1"), std::string("数据集-1"));
}

} // namespace
