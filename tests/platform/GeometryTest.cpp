/*
 * Checks the geometry classes through their text form, their Create functions, casts, clones and
 * polygon validity. Most tests turn text into an owned geometry with Parse, where an empty owner
 * means refusal, then compare values or write the text again. Creation and validity are separate:
 * a polygon with a faulty outline can still be made, and IsValid then says no. For validity and
 * area signs, random integer loops are also judged by exact integer code in this file, and the
 * library must agree on each one.
 */
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ExactPredicates.h"
#include "vorn/Geometry.h"
#include "vorn/StringUtil.h"

namespace {

using vorn::IGeometry;
using vorn::OwnerPtr;
using vorn::TransferOwnershipCast;
using vorn::Vector2d;
using vorn::Vector3d;

// Used both as refused coordinates and, for the infinity, as the expected open ends of a plane's
// ranges.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Documented bounds of the text form.
constexpr std::size_t kMaxTextLength = 1u << 20;
// Counts the points of all loops together: the largest polygon below spreads them as 1000 loops of
// 10.
constexpr std::size_t kMaxPoints = 10000;
constexpr std::size_t kMaxLoops = 1000;

// Gives an empty owner when the text is refused, which the tests check as a boolean.
OwnerPtr<IGeometry> Parse(const std::wstring& text)
{
    return IGeometry::CreateFromString(text);
}

// Narrow text is easier to read in failure messages than the wide strings the library works with.
std::string Narrow(const std::wstring& text)
{
    return vorn::StringUtil::ToString(text);
}

// Compares the stored bytes because == takes 0.0 and -0.0 as equal, and the sign of zero has to
// survive too.
bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Empty text means that Create refused the loops.
std::wstring PolygonText(const std::vector<std::vector<Vector2d>>& loops)
{
    OwnerPtr<vorn::IPolygon> polygon = vorn::IPolygon::Create(loops);
    return polygon ? polygon->ToString() : std::wstring();
}

// ---------------------------------------------------------------------------
// Reading and writing

struct CanonicalCase
{
    const wchar_t* input;
    // What ToString must give for the input, and must give again after that text is parsed.
    const wchar_t* canonical;
};

TEST(GeometryTextTest, EveryKindReadsAndWritesItsCanonicalText)
{
    // The rows fix how numbers are written: the shorter of the plain and exponent forms that still
    // reads back. 1e5 becomes 1e+05, five characters against six, while 1e3 becomes 1000, four
    // against five. A negative zero keeps its sign, and a plus sign before a number or inf is
    // dropped.
    const CanonicalCase cases[] = {
        {L"Point3d((1,2,3))", L"Point3d((1,2,3))"},
        {L"Line2d((0,0),(6000,0))", L"Line2d((0,0),(6000,0))"},
        {L"Arc2d((0,0),(6000,0),(3000,1500))", L"Arc2d((0,0),(6000,0),(3000,1500))"},
        {L"Line3d((0,0,0),(6000,0,300))", L"Line3d((0,0,0),(6000,0,300))"},
        {L"Polygon([(0,0),(6000,0),(6000,4000),(0,4000)],[(1000,1000),(2000,1000),(2000,2000)])",
         L"Polygon([(0,0),(6000,0),(6000,4000),(0,4000)],[(1000,1000),(2000,1000),(2000,2000)])"},
        {L"Plane((0,0,0),(0,0,1),[-inf,inf],[-inf,inf])", L"Plane((0,0,0),(0,0,1),[-inf,inf],[-inf,inf])"},
        {L"Plane((1,2,3),(0,0,2),[-inf,+inf],[0,1])", L"Plane((1,2,3),(0,0,2),[-inf,inf],[0,1])"},
        {L"Plane((1,2,3),(0,-1,0),[0,100.5],[-inf,+0])", L"Plane((1,2,3),(0,-1,0),[0,100.5],[-inf,0])"},
        // White space between any two tokens, of the four ASCII kinds.
        {L" \t\r\n Line2d \n( ( 0 ,\t0 ) , (1 , 1 ) ) \r\n", L"Line2d((0,0),(1,1))"},
        {L"Polygon ( [ (0,0) , (1,0) , (0,1) ] )", L"Polygon([(0,0),(1,0),(0,1)])"},
        // Number spellings: sign, missing integer or fraction part, exponent.
        {L"Line2d((+1.50,-.5),(1e3,2E-2))", L"Line2d((1.5,-0.5),(1000,0.02))"},
        {L"Point3d((-0,0.,00012))", L"Point3d((-0,0,12))"},
        {L"Point3d((1e+22,0.1,123456789012345678))", L"Point3d((1e+22,0.1,123456789012345680))"},
        {L"Point3d((5e-324,-1.7976931348623157e308,0.30000000000000004))",
         L"Point3d((5e-324,-1.7976931348623157e+308,0.30000000000000004))"},
        {L"Point3d((1e0000000000000000000005,0.000000000000000000000000000000001,0e999))",
         L"Point3d((1e+05,1e-33,0))"},
        // Numbers of 64 characters and longer.
        {L"Point3d((1.00000000000000000000000000000000000000000000000000000000000000,"
         L"-00000000000000000000000000000000000000000000000000000000000000000000000002.5,"
         L"+0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000012e+87))",
         L"Point3d((1,-2.5,1.2))"},
    };
    for (const CanonicalCase& c : cases)
    {
        SCOPED_TRACE(Narrow(c.input));
        OwnerPtr<IGeometry> geometry = Parse(c.input);
        ASSERT_TRUE(geometry);
        EXPECT_EQ(Narrow(geometry->ToString()), Narrow(c.canonical));
        // Canonical text must be stable: reading and writing it once more may not change it.
        OwnerPtr<IGeometry> again = Parse(geometry->ToString());
        ASSERT_TRUE(again);
        EXPECT_EQ(Narrow(again->ToString()), Narrow(c.canonical));
    }
}

TEST(GeometryTextTest, ParsedGeometriesCarryTheWrittenValues)
{
    // The cast gives an empty owner for any other kind, so each assertion also checks which kind
    // was made.
    auto point = TransferOwnershipCast<vorn::IPoint3d>(Parse(L"Point3d((1.5,-2,3e3))"));
    ASSERT_TRUE(point);
    EXPECT_EQ(point->GetPoint(), Vector3d(1.5, -2, 3000));

    auto line = TransferOwnershipCast<vorn::ILine2d>(Parse(L"Line2d((10,20),(-30,40.25))"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->GetStartPoint(), Vector2d(10, 20));
    EXPECT_EQ(line->GetEndPoint(), Vector2d(-30, 40.25));

    // The last pair is a point on the arc and not its end: the arc runs from (0,0) to (6000,0)
    // through (3000,1500).
    auto arc = TransferOwnershipCast<vorn::IArc2d>(Parse(L"Arc2d((0,0),(6000,0),(3000,1500))"));
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->GetStartPoint(), Vector2d(0, 0));
    EXPECT_EQ(arc->GetEndPoint(), Vector2d(6000, 0));
    EXPECT_EQ(arc->GetThirdPoint(), Vector2d(3000, 1500));

    auto line3d = TransferOwnershipCast<vorn::ILine3d>(Parse(L"Line3d((0,0,0),(6000,0,300))"));
    ASSERT_TRUE(line3d);
    EXPECT_EQ(line3d->GetStartPoint(), Vector3d(0, 0, 0));
    EXPECT_EQ(line3d->GetEndPoint(), Vector3d(6000, 0, 300));

    auto polygon = TransferOwnershipCast<vorn::IPolygon>(
        Parse(L"Polygon([(0,0),(10,0),(10,10),(0,10)],[(2,2),(4,2),(4,4)],[(6,6),(8,6),(8,8)])"));
    ASSERT_TRUE(polygon);
    // Checked with ASSERT because the loops are compared by index afterwards.
    ASSERT_EQ(polygon->GetLoopCount(), 3);
    EXPECT_EQ(polygon->GetLoop(0), (std::vector<Vector2d>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    EXPECT_EQ(polygon->GetLoop(2), (std::vector<Vector2d>{{6, 6}, {8, 6}, {8, 8}}));
    // An index past the end or below zero gives an empty loop, so callers need no range check of
    // their own.
    EXPECT_TRUE(polygon->GetLoop(3).empty());
    EXPECT_TRUE(polygon->GetLoop(-1).empty());
    EXPECT_TRUE(polygon->IsValid());

    auto plane = TransferOwnershipCast<vorn::IPlane>(Parse(L"Plane((1,2,3),(0,0,5),[-inf,inf],[-1,2])"));
    ASSERT_TRUE(plane);
    EXPECT_EQ(plane->GetOrigin(), Vector3d(1, 2, 3));
    // Kept as given, not normalised, so the text reads back exactly.
    EXPECT_EQ(plane->GetNormal(), Vector3d(0, 0, 5));
    EXPECT_EQ(plane->GetURange().GetMin(), -kInf);
    EXPECT_EQ(plane->GetURange().GetMax(), kInf);
    EXPECT_EQ(plane->GetVRange().GetMin(), -1);
    EXPECT_EQ(plane->GetVRange().GetMax(), 2);
}

struct RejectCase
{
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    const wchar_t* text;
};

void PrintTo(const RejectCase& c, std::ostream* os)
{
    *os << c.name;
}

class GeometryRejectTest : public ::testing::TestWithParam<RejectCase>
{
};

// A refusal is an empty owner; a row that throws or crashes fails as well.
TEST_P(GeometryRejectTest, TextGivesNoGeometry)
{
    EXPECT_FALSE(Parse(GetParam().text)) << Narrow(GetParam().text);
}

// Each row departs from accepted text in one way. FourCoordinates is 1.5 written with a decimal
// comma, Overflow is past the largest double of about 1.8e308, and UnderflowToZero is refused
// because nonzero digits would turn into 0, while 0e999 is accepted as a true zero. Infinity is
// allowed in plane ranges but not in coordinates. In rows with a hex escape, the character after
// the code must not be a hex digit, or the escape would take it in.
const RejectCase kRejected[] = {
    {"Empty", L""},
    {"OnlySpace", L"  \t\n"},
    {"UnknownKind", L"Circle2d((0,0),(1,1))"},
    {"KindIsCaseSensitive", L"line2d((0,0),(1,1))"},
    {"KindAlone", L"Line2d"},
    {"KindRunsIntoJunk", L"Line2dx((0,0),(1,1))"},
    {"NoArguments", L"Line2d()"},
    {"UnclosedKind", L"Line2d((0,0),(1,1)"},
    {"TrailingJunk", L"Line2d((0,0),(1,1))x"},
    {"TrailingComma", L"Line2d((0,0),(1,1)),"},
    {"TwoGeometries", L"Point3d((1,2,3))Point3d((1,2,3))"},
    {"PointWithoutParentheses", L"Line2d(0,0,1,1)"},
    {"MissingCoordinate", L"Line2d((0,0),(1))"},
    {"EmptyPoint", L"Line2d((0,0),())"},
    {"TooManyCoordinates", L"Line2d((0,0),(1,1,1))"},
    {"TwoDPointForThreeD", L"Point3d((1,2))"},
    {"FourCoordinates", L"Point3d((1,5,2,3))"},
    {"MissingPoint", L"Line2d((0,0))"},
    {"ExtraPoint", L"Line2d((0,0),(1,1),(2,2))"},
    {"ArcWithTwoPoints", L"Arc2d((0,0),(2,0))"},
    {"MissingSeparator", L"Line2d((0,0)(1,1))"},
    {"SpaceInsideNumber", L"Line2d((0,0),(1 000,1))"},
    {"SemicolonSeparator", L"Line2d((0,0);(1,1))"},
    {"UnderscoreDigitGroups", L"Line2d((0,0),(1_000,1))"},
    {"QuoteDigitGroups", L"Line2d((0,0),(1'000,1))"},
    {"Hex", L"Line2d((0,0),(0x10,1))"},
    {"HexFloat", L"Line2d((0,0),(0x1p3,1))"},
    {"Infinity", L"Line2d((0,0),(inf,1))"},
    {"NegativeInfinity", L"Point3d((-inf,0,0))"},
    {"NaN", L"Line2d((0,0),(nan,1))"},
    {"Overflow", L"Line2d((0,0),(1e309,1))"},
    {"UnderflowToZero", L"Line2d((0,0),(1e-400,1))"},
    {"LoneSign", L"Line2d((0,0),(-,1))"},
    {"LoneDot", L"Line2d((0,0),(.,1))"},
    {"DoubleSign", L"Line2d((0,0),(--1,1))"},
    {"MixedSigns", L"Line2d((0,0),(+-1,1))"},
    {"SignThenSpace", L"Line2d((0,0),(- 1,1))"},
    {"ExponentWithoutDigits", L"Line2d((0,0),(1e,1))"},
    {"ExponentSignWithoutDigits", L"Line2d((0,0),(1e+,1))"},
    {"ExponentAlone", L"Line2d((0,0),(e5,1))"},
    {"TwoDots", L"Line2d((0,0),(1.2.3,1))"},
    {"FullWidthDigit", L"Line2d((0,0),(\xFF11,1))"},
    {"ArabicIndicDigit", L"Line2d((0,0),(\x0661,1))"},
    {"NoBreakSpace", L"Line2d((0,0),\x00A0(1,1))"},
    {"IdeographicSpace", L"\x3000Line2d((0,0),(1,1))"},
    {"VerticalTab", L"\vLine2d((0,0),(1,1))"},
    {"NoLoops", L"Polygon()"},
    {"EmptyLoop", L"Polygon([])"},
    {"EmptyLoopAfterLoop", L"Polygon([(0,0),(1,0),(0,1)],[])"},
    {"LoopWithoutBrackets", L"Polygon((0,0),(1,0),(0,1))"},
    {"UnclosedLoop", L"Polygon([(0,0),(1,0),(0,1))"},
    {"TrailingCommaInLoop", L"Polygon([(0,0),(1,0),(0,1),])"},
    {"TrailingCommaAfterLoop", L"Polygon([(0,0),(1,0),(0,1)],)"},
    {"ThreeDPointInLoop", L"Polygon([(0,0,0),(1,0,0),(0,1,0)])"},
    {"PlaneIntervalWithOneEnd", L"Plane((0,0,0),(0,0,1),[0],[0,1])"},
    {"PlaneWithoutIntervals", L"Plane((0,0,0),(0,0,1))"},
    {"PlaneSpaceInsideInf", L"Plane((0,0,0),(0,0,1),[- inf,inf],[0,1])"},
    {"PlaneInfinitySpelledOut", L"Plane((0,0,0),(0,0,1),[-infinity,inf],[0,1])"},
    {"PlaneNaNEnd", L"Plane((0,0,0),(0,0,1),[nan,1],[0,1])"},
    {"PlaneInfiniteOrigin", L"Plane((inf,0,0),(0,0,1),[0,1],[0,1])"},
    // Well formed, but not a geometry the platform makes.
    {"ZeroLengthLine2d", L"Line2d((1,1),(1,1))"},
    {"ZeroLengthLineWithNegativeZero", L"Line2d((0,0),(-0,0))"},
    {"ZeroLengthLine3d", L"Line3d((1,2,3),(1,2,3))"},
    {"ArcStartIsEnd", L"Arc2d((0,0),(0,0),(1,1))"},
    {"ArcThirdIsStart", L"Arc2d((0,0),(2,0),(0,0))"},
    {"ArcCollinear", L"Arc2d((0,0),(2,0),(1,0))"},
    {"PlaneZeroNormal", L"Plane((0,0,0),(0,0,0),[0,1],[0,1])"},
    {"PlaneEmptyInterval", L"Plane((0,0,0),(0,0,1),[1,1],[0,1])"},
    {"PlaneReversedInterval", L"Plane((0,0,0),(0,0,1),[0,1],[2,1])"},
    {"PlaneBothEndsInfinite", L"Plane((0,0,0),(0,0,1),[inf,inf],[0,1])"},
};

INSTANTIATE_TEST_SUITE_P(Malformed, GeometryRejectTest, ::testing::ValuesIn(kRejected),
                         [](const ::testing::TestParamInfo<RejectCase>& info) { return info.param.name; });

TEST(GeometryTextTest, TextWithAnEmbeddedNulIsRejected)
{
    std::wstring text = L"Line2d((0,0),(1,1))";
    EXPECT_TRUE(Parse(text));
    // Lengthens the text from 19 to 20 characters. A reader that stopped at the first NUL would
    // still see a good line, so the parser must go by the string's length.
    text.push_back(L'\0');
    EXPECT_FALSE(Parse(text));
    text.insert(7, 1, L'\0');
    EXPECT_FALSE(Parse(text));
}

TEST(GeometryTextTest, EveryFiniteDoubleReadsBackBitForBit)
{
    // The limits and odd values come first: both zeros, the smallest and largest magnitudes, and
    // fractions with no exact binary form.
    std::vector<double> values = {
        0.0,
        -0.0,
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::epsilon(),
        1.0 / 3.0,
        0.1,
        9007199254740993.0,
    };
    // A fixed seed gives the same values in each run, so a failure can be repeated.
    std::mt19937_64 random(20240611);
    while (values.size() < 20000)
    {
        // Random bit patterns reach all exponents evenly, tiny and huge numbers alike, where a
        // uniform range would give almost nothing but large ones. Patterns that mean infinity or
        // NaN are thrown away.
        const std::uint64_t bits = random();
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value))
            values.push_back(value);
    }
    // Takes three values for each point; the condition on i + 2 stops before an incomplete triple.
    for (std::size_t i = 0; i + 2 < values.size(); i += 3)
    {
        const Vector3d written(values[i], values[i + 1], values[i + 2]);
        OwnerPtr<vorn::IPoint3d> point = vorn::IPoint3d::Create(written);
        ASSERT_TRUE(point);
        const std::wstring text = point->ToString();
        auto read = TransferOwnershipCast<vorn::IPoint3d>(Parse(text));
        ASSERT_TRUE(read) << Narrow(text);
        // Compared by bits, because the values include -0.0.
        EXPECT_TRUE(SameBits(read->GetPoint().X(), written.X()) && SameBits(read->GetPoint().Y(), written.Y()) &&
                    SameBits(read->GetPoint().Z(), written.Z()))
            << Narrow(text);
    }
}

TEST(GeometryTextTest, WholeNumbersReadAsFromCharsReadsThem)
{
    // Signs, -0, leading zeros, and digit counts on both sides of what a
    // double holds exactly.
    const char* const texts[] = {"0",
                                 "-0",
                                 "+0",
                                 "7",
                                 "+7",
                                 "-6000",
                                 "000000000000042",
                                 "0000000000000042",
                                 "999999999999999",
                                 "-999999999999999",
                                 "9007199254740993",
                                 "18446744073709551617",
                                 "123456789012345678901234567890"};
    // The harder rows go past what a quick integer path can hold: 9007199254740993 is 2^53 + 1,
    // which no double represents, and 18446744073709551617 is 2^64 + 1, which overflows a 64-bit
    // integer. The double must still be rounded as from_chars rounds it.
    for (const char* text : texts)
    {
        // from_chars does not accept a leading plus sign, so it is removed for the reference value
        // and put back for the geometry text.
        const std::string digits = text[0] == '+' ? text + 1 : text;
        double expected = 0.0;
        ASSERT_EQ(std::from_chars(digits.data(), digits.data() + digits.size(), expected).ec, std::errc()) << text;
        const std::wstring number(digits.begin(), digits.end());
        const std::wstring signedNumber = text[0] == '+' ? L"+" + number : number;
        auto point = TransferOwnershipCast<vorn::IPoint3d>(Parse(L"Point3d((" + signedNumber + L",1,2))"));
        ASSERT_TRUE(point) << text;
        EXPECT_TRUE(SameBits(point->GetPoint().X(), expected)) << text;
    }
}

// A comma-decimal C++ global locale, and a comma-decimal C locale where the
// system has one, must change neither reading nor writing.
class CommaDecimal : public std::numpunct<char>
{
protected:
    // With these three overrides, a stream using the global locale would write 1234.25 as
    // 1.234,25.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character with value 3 means groups of three digits.
    std::string do_grouping() const override { return "\3"; }
};

TEST(GeometryTextTest, ProcessLocaleChangesNeitherReadingNorWriting)
{
    // The locale takes ownership of the new facet and deletes it with its last user. The combined
    // locale has no name, so installing it leaves the C locale alone, and that one is changed
    // separately below.
    const std::locale previousGlobal = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    // Copied into a string because the pointer from setlocale may be overwritten by the next call.
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    // Stops at the first name the system knows. If it knows none, the C++ locale is still in force
    // and the test goes on with that.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
    {
        if (std::setlocale(LC_ALL, name))
            break;
    }

    // Both reading and writing take place here, between setting and restoring the locales.
    auto line = TransferOwnershipCast<vorn::ILine2d>(Parse(L"Line2d((0.5,1234.25),(-2.75,3e-1))"));
    const std::wstring written = line ? line->ToString() : std::wstring();

    // Restored before any assertion, since a failing ASSERT would leave the function and pass the
    // changed locales on to later tests.
    std::setlocale(LC_ALL, previousC.c_str());
    std::locale::global(previousGlobal);

    ASSERT_TRUE(line);
    EXPECT_EQ(line->GetStartPoint(), Vector2d(0.5, 1234.25));
    EXPECT_EQ(line->GetEndPoint(), Vector2d(-2.75, 0.3));
    EXPECT_EQ(Narrow(written), "Line2d((0.5,1234.25),(-2.75,0.3))");
}

// ---------------------------------------------------------------------------
// Bounds

TEST(GeometryBoundsTest, TextLongerThanTheLimitIsRejectedEvenWhenWellFormed)
{
    const std::wstring line = L"Line2d((0,0),(1,1))";
    // Trailing spaces are allowed, so the text is well formed at exactly 1048576 characters, and
    // one space more is refused for its length alone.
    std::wstring atLimit = line + std::wstring(kMaxTextLength - line.size(), L' ');
    EXPECT_TRUE(Parse(atLimit));
    atLimit.push_back(L' ');
    EXPECT_FALSE(Parse(atLimit));
}

TEST(GeometryBoundsTest, PointAndLoopCountsAreBoundedAlikeInTextAndCreate)
{
    auto square = [](double offset) {
        return std::vector<Vector2d>{{offset, 0}, {offset + 1, 0}, {offset + 1, 1}, {offset, 1}};
    };
    std::vector<std::vector<Vector2d>> loops(1);
    // Places 10000 points around a unit circle, an outline that is valid as well as full.
    for (std::size_t i = 0; i < kMaxPoints; ++i)
        loops[0].push_back(Vector2d(std::cos(i * 2 * M_PI / kMaxPoints), std::sin(i * 2 * M_PI / kMaxPoints)));
    const std::wstring text = PolygonText(loops);
    ASSERT_FALSE(text.empty());
    auto polygon = TransferOwnershipCast<vorn::IPolygon>(Parse(text));
    ASSERT_TRUE(polygon);
    EXPECT_TRUE(polygon->IsValid());

    // Point 10001 must be refused by Create and, in the text below, by the parser.
    loops[0].push_back(Vector2d(2, 2));
    EXPECT_FALSE(vorn::IPolygon::Create(loops));
    std::wstring tooMany = text;
    // The text ends in "])", so two characters from the end is still inside the loop.
    tooMany.insert(tooMany.size() - 2, L",(2,2)");
    EXPECT_FALSE(Parse(tooMany));

    std::vector<std::vector<Vector2d>> manyLoops;
    // The triangles lie on top of each other, which is no valid polygon but still may be created;
    // here just the number of loops matters.
    for (std::size_t i = 0; i < kMaxLoops; ++i)
        manyLoops.push_back({{0, 0}, {1, 0}, {0, 1}});
    const std::wstring loopsText = PolygonText(manyLoops);
    ASSERT_FALSE(loopsText.empty());
    EXPECT_TRUE(Parse(loopsText));
    // The 1001st loop brings the total to 3004 points, far below the point limit, so the loop
    // count is what gets refused.
    manyLoops.push_back(square(0));
    EXPECT_FALSE(vorn::IPolygon::Create(manyLoops));
    std::wstring tooManyLoops = loopsText;
    // One character from the end is after the last loop and before the closing parenthesis.
    tooManyLoops.insert(tooManyLoops.size() - 1, L",[(0,0),(1,0),(0,1)]");
    EXPECT_FALSE(Parse(tooManyLoops));
}

TEST(GeometryBoundsTest, LargestPolygonWithLongestNumbersStillReadsBack)
{
    // Every number written at its longest, 24 characters.
    double value = std::numeric_limits<double>::lowest();
    std::vector<std::vector<Vector2d>> loops(kMaxLoops);
    for (std::vector<Vector2d>& loop : loops)
    {
        // 10 points in each of 1000 loops, so the polygon reaches both limits at once.
        for (std::size_t i = 0; i < kMaxPoints / kMaxLoops; ++i)
        {
            const double x = value;
            // Moves to the neighbouring double, so all 20000 numbers differ and need nearly all
            // their digits. A loop takes at most about 522 characters, the whole text about
            // 522,000, roughly half of the length limit: a polygon that can be created can also be
            // read back.
            value = std::nextafter(value, 0.0);
            loop.push_back(Vector2d(x, value));
            value = std::nextafter(value, 0.0);
        }
    }
    const std::wstring text = PolygonText(loops);
    ASSERT_FALSE(text.empty());
    auto read = TransferOwnershipCast<vorn::IPolygon>(Parse(text));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->GetLoopCount(), static_cast<int>(kMaxLoops));
    EXPECT_EQ(read->GetLoop(0), loops[0]);
    EXPECT_EQ(read->GetLoop(static_cast<int>(kMaxLoops) - 1), loops.back());
}

// ---------------------------------------------------------------------------
// Kinds, down-casts and copies

struct KindCase
{
    const wchar_t* text;
    // The flags name the interfaces that a cast or dynamic_cast must find; a point and a plane
    // have none of the three.
    bool curve2d;
    bool curve3d;
    bool polygon;
};

const KindCase kKinds[] = {
    {L"Point3d((1,2,3))", false, false, false},
    {L"Line2d((0,0),(6000,0))", true, false, false},
    {L"Arc2d((0,0),(6000,0),(3000,1500))", true, false, false},
    {L"Line3d((0,0,0),(6000,0,300))", false, true, false},
    {L"Polygon([(0,0),(6000,0),(6000,4000),(0,4000)])", false, false, true},
    {L"Plane((0,0,0),(0,0,1),[-inf,inf],[-inf,inf])", false, false, false},
};

TEST(GeometryCastTest, OnlyTheMatchingKindIsTakenOver)
{
    for (const KindCase& kind : kKinds)
    {
        SCOPED_TRACE(Narrow(kind.text));
        OwnerPtr<IGeometry> source = Parse(kind.text);
        ASSERT_TRUE(source);
        // The cast takes over its argument whether or not the kind matches, so source must be
        // empty afterwards even when curve is too.
        OwnerPtr<vorn::ICurve2d> curve = TransferOwnershipCast<vorn::ICurve2d>(std::move(source));
        EXPECT_FALSE(source);
        EXPECT_EQ(static_cast<bool>(curve), kind.curve2d);
        // Parsed anew for each target, because a cast uses up the geometry it is given.
        EXPECT_EQ(static_cast<bool>(TransferOwnershipCast<vorn::ICurve3d>(Parse(kind.text))), kind.curve3d);
        EXPECT_EQ(static_cast<bool>(TransferOwnershipCast<vorn::IPolygon>(Parse(kind.text))), kind.polygon);
    }
}

TEST(GeometryCastTest, ArcGivesItsChordEnds)
{
    // Seen as a plain curve, the arc offers its two ends; the third point (400,500) is not among
    // them.
    auto curve = TransferOwnershipCast<vorn::ICurve2d>(Parse(L"Arc2d((100,200),(700,200),(400,500))"));
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->GetStartPoint(), Vector2d(100, 200));
    EXPECT_EQ(curve->GetEndPoint(), Vector2d(700, 200));
}

TEST(GeometryCloneTest, CloneIsAnIndependentCopyOfTheSameKind)
{
    for (const KindCase& kind : kKinds)
    {
        SCOPED_TRACE(Narrow(kind.text));
        OwnerPtr<IGeometry> original = Parse(kind.text);
        ASSERT_TRUE(original);
        OwnerPtr<IGeometry> copy = original->Clone();
        ASSERT_TRUE(copy);
        EXPECT_NE(copy.get(), original.get());
        // Taken now, because the original is destroyed on the next line. A copy that still leaned
        // on the original's data would then show it.
        const std::wstring text = original->ToString();
        original.reset();
        EXPECT_EQ(Narrow(copy->ToString()), Narrow(text));
        // dynamic_cast looks at the kind and leaves the ownership with copy.
        EXPECT_EQ(dynamic_cast<vorn::ICurve2d*>(copy.get()) != nullptr, kind.curve2d);
        EXPECT_EQ(dynamic_cast<vorn::ICurve3d*>(copy.get()) != nullptr, kind.curve3d);
        EXPECT_EQ(dynamic_cast<vorn::IPolygon*>(copy.get()) != nullptr, kind.polygon);
    }
}

TEST(GeometryCloneTest, CurvesBuiltForAxisGridsCloneAsCurves)
{
    // Held as the base interface, so the clone has to keep the real kind without help from the
    // static type.
    OwnerPtr<vorn::ICurve2d> line = vorn::ILine2d::Create({0, 0}, {0, 8000});
    OwnerPtr<vorn::ICurve2d> arc = vorn::IArc2d::Create({0, 0}, {8000, 0}, {4000, 4000});
    // The list holds addresses, so line and arc stay the owners, and arc is used again after the
    // loop.
    for (const OwnerPtr<vorn::ICurve2d>* curve : {&line, &arc})
    {
        ASSERT_TRUE(*curve);
        OwnerPtr<vorn::ICurve2d> copy = TransferOwnershipCast<vorn::ICurve2d>((*curve)->Clone());
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->GetStartPoint(), (*curve)->GetStartPoint());
        EXPECT_EQ(copy->GetEndPoint(), (*curve)->GetEndPoint());
    }
    // The third point cannot be seen through ICurve2d, so the arc is cloned once more and cast to
    // its own kind.
    auto arcCopy = TransferOwnershipCast<vorn::IArc2d>(arc->Clone());
    ASSERT_TRUE(arcCopy);
    EXPECT_EQ(arcCopy->GetThirdPoint(), Vector2d(4000, 4000));
}

TEST(GeometryCloneTest, PolygonCloneKeepsLoopsAndValidity)
{
    // The second outline crosses itself. A clone must carry over an invalid polygon as it is,
    // without repairing or refusing it.
    for (const wchar_t* text : {L"Polygon([(0,0),(4,0),(4,4),(0,4)],[(1,1),(2,1),(2,2)])",
                                L"Polygon([(0,0),(2,2),(2,0),(0,1)])"})
    {
        SCOPED_TRACE(Narrow(text));
        auto polygon = TransferOwnershipCast<vorn::IPolygon>(Parse(text));
        ASSERT_TRUE(polygon);
        auto copy = TransferOwnershipCast<vorn::IPolygon>(polygon->Clone());
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->IsValid(), polygon->IsValid());
        ASSERT_EQ(copy->GetLoopCount(), polygon->GetLoopCount());
        for (int i = 0; i < copy->GetLoopCount(); ++i)
            EXPECT_EQ(copy->GetLoop(i), polygon->GetLoop(i));
    }
}

// ---------------------------------------------------------------------------
// Creation

TEST(GeometryCreateTest, RefusesNonFiniteAndDegenerateInput)
{
    const Vector2d nan2(kNaN, 0);
    const Vector2d inf2(0, kInf);
    EXPECT_TRUE(vorn::ILine2d::Create({0, 0}, {1, 0}));
    // A line needs two different points; the accepted line above shows that the refusals come from
    // the input.
    EXPECT_FALSE(vorn::ILine2d::Create({3, 4}, {3, 4}));
    EXPECT_FALSE(vorn::ILine2d::Create(nan2, {1, 0}));
    EXPECT_FALSE(vorn::ILine2d::Create({1, 0}, inf2));

    EXPECT_TRUE(vorn::ILine3d::Create({0, 0, 0}, {0, 0, 1}));
    EXPECT_FALSE(vorn::ILine3d::Create({1, 2, 3}, {1, 2, 3}));
    EXPECT_FALSE(vorn::ILine3d::Create({0, 0, kNaN}, {0, 0, 1}));

    EXPECT_TRUE(vorn::IPoint3d::Create({0, 0, 0}));
    EXPECT_FALSE(vorn::IPoint3d::Create({0, -kInf, 0}));

    EXPECT_FALSE(vorn::IArc2d::Create({0, 0}, {0, 0}, {1, 1}));
    EXPECT_FALSE(vorn::IArc2d::Create({0, 0}, {1, 1}, {0, 0}));
    EXPECT_FALSE(vorn::IArc2d::Create({0, 0}, {1, 1}, {1, 1}));
    // The third point lies on the chord here and beyond its end in the next line; neither gives an
    // arc, as all three points are on one line.
    EXPECT_FALSE(vorn::IArc2d::Create({0, 0}, {2, 0}, {1, 0}));
    EXPECT_FALSE(vorn::IArc2d::Create({0, 0}, {2, 0}, {3, 0}));
    EXPECT_FALSE(vorn::IArc2d::Create({0, 0}, {2, 0}, nan2));

    const vorn::Intervald all(vorn::Constants::MATH_NEGINFINITY, vorn::Constants::MATH_INFINITY);
    EXPECT_TRUE(vorn::IPlane::Create(Vector3d::Zero, Vector3d::UnitZ, all, all));
    EXPECT_FALSE(vorn::IPlane::Create(Vector3d::Zero, Vector3d::Zero, all, all));
    EXPECT_FALSE(vorn::IPlane::Create(Vector3d::Zero, Vector3d(0, 0, kInf), all, all));
    EXPECT_FALSE(vorn::IPlane::Create(Vector3d(kNaN, 0, 0), Vector3d::UnitZ, all, all));
    EXPECT_FALSE(vorn::IPlane::Create(Vector3d::Zero, Vector3d::UnitZ, {kNaN, 1}, all));
    // A range must have some length, so equal ends are refused like reversed ones.
    EXPECT_FALSE(vorn::IPlane::Create(Vector3d::Zero, Vector3d::UnitZ, all, {3, 3}));

    EXPECT_FALSE(vorn::IPolygon::Create({}));
    // An empty loop is refused even beside a good one, while a loop of one or two points is
    // created and merely not valid.
    EXPECT_FALSE(vorn::IPolygon::Create({{{0, 0}, {1, 0}, {0, 1}}, {}}));
    EXPECT_FALSE(vorn::IPolygon::Create({{{0, 0}, {1, 0}, {0, kNaN}}}));
}

TEST(GeometryCreateTest, PlanPlaneOfTheAxisGridsIsUnboundedAndReadsBack)
{
    // The platform's own constants must come out as inf in the text and be equal again after
    // reading.
    const vorn::Intervald all(vorn::Constants::MATH_NEGINFINITY, vorn::Constants::MATH_INFINITY);
    OwnerPtr<vorn::IPlane> plane = vorn::IPlane::Create(Vector3d::Zero, Vector3d::UnitZ, all, all);
    ASSERT_TRUE(plane);
    EXPECT_EQ(Narrow(plane->ToString()), "Plane((0,0,0),(0,0,1),[-inf,inf],[-inf,inf])");
    auto read = TransferOwnershipCast<vorn::IPlane>(Parse(plane->ToString()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetNormal(), Vector3d::UnitZ);
    EXPECT_EQ(read->GetVRange().GetMin(), vorn::Constants::MATH_NEGINFINITY);
}

struct ArcCase
{
    const char* name;
    Vector2d start;
    Vector2d end;
    // The point the arc passes through, the last argument of Create.
    Vector2d onArc;
    // False when the three points lie exactly on one line, in which case Create must give an empty
    // owner.
    bool isArc;
};

// Near-collinear points where rounded arithmetic gives the wrong answer.
TEST(GeometryCreateTest, ArcCollinearityIsDecidedExactly)
{
    // In the second row 12 - 0.5000000000000001 rounds to 11.5, so a rounded cross product is 0
    // although the exact one is not. With ends at 1e300 the products overflow to infinity. At 1e15
    // neighbouring doubles are 0.125 apart, so that triangle is a single step wide and still
    // counts.
    const ArcCase cases[] = {
        {"on the diagonal", {0.5, 0.5}, {12, 12}, {24, 24}, false},
        {"one ulp off the diagonal", {0.5, 0.5000000000000001}, {12, 12}, {24, 24}, true},
        {"huge ends, origin", {-1e300, -1e300}, {1e300, 1e300}, {0, 0}, false},
        {"huge ends, tiny point on the line", {-1e300, -1e300}, {1e300, 1e300}, {1e-300, 1e-300}, false},
        {"huge ends, smallest step off the line", {-1e300, -1e300}, {1e300, 1e300}, {5e-324, 0}, true},
        {"tiny triangle far out", {1e15, 1e15}, {1e15 + 0.125, 1e15}, {1e15, 1e15 + 0.125}, true},
        {"far out on one line", {1e15, 1e15}, {1e15 + 0.125, 1e15 + 0.125}, {1e15 + 0.25, 1e15 + 0.25}, false},
        {"extreme magnitudes", {-1.7976931348623157e308, 0}, {1.7976931348623157e308, 0}, {0, 5e-324}, true},
    };
    for (const ArcCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<bool>(vorn::IArc2d::Create(c.start, c.end, c.onArc)), c.isArc);
    }
}

// ---------------------------------------------------------------------------
// Polygon validity

struct ValidityCase
{
    const char* name;
    const wchar_t* text;
    // The expected IsValid, which is separate from whether the polygon can be created.
    bool valid;
};

void PrintTo(const ValidityCase& c, std::ostream* os)
{
    *os << c.name;
}

class PolygonValidityTest : public ::testing::TestWithParam<ValidityCase>
{
};

TEST_P(PolygonValidityTest, IsValidSaysWhetherTheOutlineIsUsable)
{
    auto polygon = TransferOwnershipCast<vorn::IPolygon>(Parse(GetParam().text));
    // ASSERT because the next line uses the polygon; an invalid outline must fail in IsValid and
    // not already in Parse.
    ASSERT_TRUE(polygon) << "degenerate loops must still be representable";
    EXPECT_EQ(polygon->IsValid(), GetParam().valid);
}

// Direction does not matter, and a corner may lie on a straight run. BowTieSymmetric has a signed
// area of 0, but BowTie does not, so the area alone cannot find a crossing. Inner loops may not
// touch the outline even in one point, and the hole in the notch lies inside the bounding box yet
// outside the shape.
const ValidityCase kValidity[] = {
    {"SquareCounterClockwise", L"Polygon([(0,0),(4,0),(4,4),(0,4)])", true},
    {"SquareClockwise", L"Polygon([(0,0),(0,4),(4,4),(4,0)])", true},
    {"Triangle", L"Polygon([(0,0),(6000,0),(0,4000)])", true},
    {"ConcaveL", L"Polygon([(0,0),(6,0),(6,2),(2,2),(2,6),(0,6)])", true},
    {"StraightThroughVertex", L"Polygon([(0,0),(1,0),(2,0),(2,2)])", true},
    {"HugeCoordinates", L"Polygon([(-1e300,-1e300),(1e300,-1e300),(1e300,1e300),(-1e300,1e300)])", true},
    {"TinyCoordinates", L"Polygon([(0,0),(5e-324,0),(5e-324,5e-324),(0,5e-324)])", true},
    {"SliverOffAHugeLine", L"Polygon([(-1e300,-1e300),(1e300,1e300),(5e-324,0)])", true},
    {"HoleInside", L"Polygon([(0,0),(10,0),(10,10),(0,10)],[(2,2),(4,2),(4,4),(2,4)])", true},
    {"TwoHolesApart", L"Polygon([(0,0),(10,0),(10,10),(0,10)],[(1,1),(3,1),(3,3)],[(6,6),(8,6),(8,8)])", true},
    {"HoleInAConcaveOutline", L"Polygon([(0,0),(6,0),(6,2),(2,2),(2,6),(0,6)],[(0.5,3),(1.5,3),(1,4)])", true},
    // Degenerate loops.
    {"OnePoint", L"Polygon([(1,1)])", false},
    {"TwoPoints", L"Polygon([(0,0),(1,1)])", false},
    {"ThreeCollinear", L"Polygon([(0,0),(1,0),(2,0)])", false},
    {"AllOnOneLineFarOut", L"Polygon([(-1e300,-1e300),(1e300,1e300),(1e-300,1e-300)])", false},
    {"RepeatedPoint", L"Polygon([(0,0),(1,0),(1,0),(0,1)])", false},
    {"ClosingPointRepeated", L"Polygon([(0,0),(1,0),(0,1),(0,0)])", false},
    {"ThreeDistinctOfFour", L"Polygon([(0,0),(1,0),(0,0),(0,1)])", false},
    {"DegenerateHole", L"Polygon([(0,0),(10,0),(10,10),(0,10)],[(2,2),(4,4)])", false},
    // Edges that meet.
    {"BowTieSymmetric", L"Polygon([(0,0),(1,1),(1,0),(0,1)])", false},
    {"BowTie", L"Polygon([(0,0),(2,2),(2,0),(0,1)])", false},
    {"Pentagram", L"Polygon([(0,10),(6,-8),(-9.5,3),(9.5,3),(-6,-8)])", false},
    {"SpikeFoldsBack", L"Polygon([(0,0),(4,0),(2,0),(2,3)])", false},
    {"SpikeFoldsBackPastTheStart", L"Polygon([(1,0),(4,0),(0,0),(2,3)])", false},
    {"VerticalSpike", L"Polygon([(0,0),(4,0),(4,4),(2,4),(2,6),(2,5),(0,4)])", false},
    {"VertexOnAnotherEdge", L"Polygon([(0,0),(6,0),(6,6),(4,6),(6,3)])", false},
    {"TwoVerticesTouch", L"Polygon([(0,0),(6,0),(3,3),(6,6),(0,6),(3,3)])", false},
    {"CollinearEdgesOverlap", L"Polygon([(0,0),(2,0),(2,-1),(5,-1),(5,0),(1,0),(1,3),(0,3)])", false},
    {"CrossingByOneUlp", L"Polygon([(0,0),(4,0),(4,4),(2,-0.0000000000000001),(0,4)])", false},
    // Inner loops.
    {"HoleOutside", L"Polygon([(0,0),(10,0),(10,10),(0,10)],[(20,20),(22,20),(22,22)])", false},
    {"HoleCrossesOutline", L"Polygon([(0,0),(10,0),(10,10),(0,10)],[(8,8),(12,8),(12,12)])", false},
    {"HoleTouchesOutline", L"Polygon([(0,0),(10,0),(10,10),(0,10)],[(10,5),(8,4),(8,6)])", false},
    {"HoleSameAsOutline", L"Polygon([(0,0),(10,0),(10,10),(0,10)],[(0,0),(10,0),(10,10),(0,10)])", false},
    {"HoleInsideHole", L"Polygon([(0,0),(10,0),(10,10),(0,10)],[(1,1),(9,1),(9,9),(1,9)],[(4,4),(5,4),(5,5)])",
     false},
    {"HolesOverlap", L"Polygon([(0,0),(10,0),(10,10),(0,10)],[(1,1),(5,1),(5,5)],[(4,1),(8,1),(8,5)])", false},
    {"OutlineInsideHole", L"Polygon([(4,4),(5,4),(5,5)],[(0,0),(10,0),(10,10),(0,10)])", false},
    {"HoleInTheNotchOfAConcaveOutline", L"Polygon([(0,0),(6,0),(6,2),(2,2),(2,6),(0,6)],[(3,3),(5,3),(4,5)])",
     false},
};

INSTANTIATE_TEST_SUITE_P(Outlines, PolygonValidityTest, ::testing::ValuesIn(kValidity),
                         [](const ::testing::TestParamInfo<ValidityCase>& info) { return info.param.name; });

TEST(PolygonValidityLargeTest, ManyPointOutlinesAreCheckedThroughout)
{
    // A comb whose teeth are only detectable edge against edge, with the
    // fault placed at either end of the loop.
    std::vector<Vector2d> comb;
    // Four points a tooth and two to close the loop make 8002, below the limit of 10000.
    const int teeth = 2000;
    for (int i = 0; i < teeth; ++i)
    {
        // Each tooth goes along the bottom, up, along the top, and the next one starts back down,
        // so the outline is a square wave.
        comb.push_back(Vector2d(2.0 * i, 0));
        comb.push_back(Vector2d(2.0 * i + 1, 0));
        comb.push_back(Vector2d(2.0 * i + 1, 10));
        comb.push_back(Vector2d(2.0 * i + 2, 10));
    }
    // These two corners close the loop below the teeth at y = -5, clear of all other edges.
    comb.push_back(Vector2d(2.0 * teeth, -5));
    comb.push_back(Vector2d(0, -5));
    auto valid = vorn::IPolygon::Create({comb});
    ASSERT_TRUE(valid);
    EXPECT_TRUE(valid->IsValid());

    std::vector<Vector2d> crossedLate = comb;
    // Moves the top corner (4000,10) of the last tooth to (3997.5,-1). The edge coming from
    // (3999,10) then cuts the upright at x = 3998 at a height of about 2.7.
    crossedLate[crossedLate.size() - 3] = Vector2d(2.0 * teeth - 2.5, -1);
    auto late = vorn::IPolygon::Create({crossedLate});
    ASSERT_TRUE(late);
    EXPECT_FALSE(late->IsValid());

    std::vector<Vector2d> crossedEarly = comb;
    // Moves the top corner (1,10) of the first tooth to (2.5,10), so the edge from (1,0) cuts the
    // upright at x = 2.
    crossedEarly[2] = Vector2d(2.5, 10);
    auto early = vorn::IPolygon::Create({crossedEarly});
    ASSERT_TRUE(early);
    EXPECT_FALSE(early->IsValid());
}

} // namespace

namespace {

// The rules of a valid polygon checked pair by pair, in integers: the
// reference the polygon's sweep must agree with.
using Point = std::pair<long long, long long>;
using Loop = std::vector<Point>;

// Twice the signed area of the triangle: positive when c lies to the left of the way from a to b,
// 0 when the three are on one line. Exact as long as the products fit in long long; the grid
// coordinates used here stay at 72 or below.
long long Cross(const Point& a, const Point& b, const Point& c)
{
    return (b.first - a.first) * (c.second - a.second) - (b.second - a.second) * (c.first - a.first);
}

int Sign(long long v) { return (v > 0) - (v < 0); }

// A zero cross product puts p on the line, and the box limits it to the stretch between a and b.
// Both ends count as on it.
bool OnSegment(const Point& a, const Point& b, const Point& p)
{
    return Cross(a, b, p) == 0 && std::min(a.first, b.first) <= p.first && p.first <= std::max(a.first, b.first) &&
           std::min(a.second, b.second) <= p.second && p.second <= std::max(a.second, b.second);
}

// Two segments cross properly when each has its ends on opposite sides of the other. If an end
// lies on the other line a product is 0, and the OnSegment tests then find touching and
// overlapping segments.
bool Meet(const Point& a, const Point& b, const Point& c, const Point& d)
{
    const int o1 = Sign(Cross(a, b, c)), o2 = Sign(Cross(a, b, d)), o3 = Sign(Cross(c, d, a)), o4 = Sign(Cross(c, d, b));
    return (o1 * o2 < 0 && o3 * o4 < 0) || OnSegment(a, b, c) || OnSegment(a, b, d) || OnSegment(c, d, a) ||
           OnSegment(c, d, b);
}

// Counts the edges to the right of p: an odd number means inside. p must not lie on the loop
// itself, where the answer would depend on the edge's direction; ReferenceValid rules that out
// beforehand by its pairwise test.
bool Inside(const Loop& loop, const Point& p)
{
    bool inside = false;
    // j trails i by one and begins at the last corner, so the closing edge is included. Using >
    // for both ends makes a corner at p's height belong to one side, so a ray through it is not
    // counted twice.
    for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++)
        if ((loop[i].second > p.second) != (loop[j].second > p.second))
        {
            const long long side = Cross(loop[j], loop[i], p);
            // An upward edge with p on its left lies to the right of p, and so does a downward
            // edge with p on its right.
            if ((loop[i].second > loop[j].second) == (side > 0))
                inside = !inside;
        }
    return inside;
}

// Collects all edges while checking each loop alone, then compares every pair of edges, and tests
// last where the loops lie. The order matters: the placement test relies on no two loops touching.
bool ReferenceValid(const std::vector<Loop>& loops)
{
    struct E
    {
        std::size_t loop, index;
        Point a, b;
    };
    std::vector<E> edges;
    for (std::size_t l = 0; l < loops.size(); ++l)
    {
        const Loop& loop = loops[l];
        if (loop.size() < 3)
            return false;
        long long area = 0;
        for (std::size_t i = 0; i < loop.size(); ++i)
        {
            const Point& a = loop[i];
            const Point& b = loop[(i + 1) % loop.size()];
            // Covers the closing edge too, so a first point repeated at the end is refused.
            if (a == b)
                return false;
            area += a.first * b.second - b.first * a.second;
            edges.push_back(E{l, i, a, b});
        }
        // Catches loops that lie on one line, and also loops whose parts cancel out, such as a
        // symmetric bow tie.
        if (area == 0)
            return false;
    }
    for (std::size_t i = 0; i < edges.size(); ++i)
        for (std::size_t j = i + 1; j < edges.size(); ++j)
        {
            const E& e = edges[i];
            const E& f = edges[j];
            const std::size_t n = loops[e.loop].size();
            // Neighbours share a corner, which Meet would report as a fault. The remainder makes
            // the last edge a neighbour of the first: with n = 4, edge 3 is followed by edge 0.
            const bool next = e.loop == f.loop && (e.index + 1) % n == f.index;
            const bool previous = e.loop == f.loop && (f.index + 1) % n == e.index;
            if (next || previous)
            {
                // Consecutive: only a spike back along the first is a fault.
                const E& first = next ? e : f;
                const E& second = next ? f : e;
                // The second edge turns back and ends on the first, as in (0,0), (4,0), (2,0).
                if (Cross(first.a, first.b, second.b) == 0 && OnSegment(first.a, first.b, second.b))
                    return false;
                // The second edge turns back beyond the start of the first, as in (1,0), (4,0),
                // (0,0). Going straight on meets neither condition.
                if (Cross(first.a, first.b, second.b) == 0 && OnSegment(second.a, second.b, first.a))
                    return false;
                continue;
            }
            if (Meet(e.a, e.b, f.a, f.b))
                return false;
        }
    // No edges meet at this point, so a loop lies wholly inside or wholly outside another and its
    // first corner decides for all.
    for (std::size_t l = 1; l < loops.size(); ++l)
    {
        if (!Inside(loops[0], loops[l].front()))
            return false;
        // Each pair of inner loops is looked at in both orders, so it does not matter which of the
        // two holds the other.
        for (std::size_t other = 1; other < loops.size(); ++other)
            if (other != l && Inside(loops[other], loops[l].front()))
                return false;
    }
    return true;
}

} // namespace

// Every edge cut into `pieces` straight pieces, the coordinates scaled so
// the cuts stay whole numbers.
std::vector<Loop> CutEdges(const std::vector<Loop>& loops, long long pieces)
{
    std::vector<Loop> cut;
    for (const Loop& loop : loops)
    {
        cut.emplace_back();
        for (std::size_t i = 0; i < loop.size(); ++i)
        {
            const Point& a = loop[i];
            const Point& b = loop[(i + 1) % loop.size()];
            // Stops before k reaches pieces, because the end of this edge is the start of the
            // next. With six pieces, the edge from (1,0) to (4,0) gives x = 6, 9, 12, 15, 18 and
            // 21, and 24 opens the next edge.
            for (long long k = 0; k < pieces; ++k)
                cut.back().emplace_back(a.first * pieces + (b.first - a.first) * k,
                                        a.second * pieces + (b.second - a.second) * k);
        }
    }
    return cut;
}

// The whole numbers used here are small enough for a double to hold exactly, so both sides judge
// the same outline.
std::vector<std::vector<Vector2d>> ToPoints(const std::vector<Loop>& loops)
{
    std::vector<std::vector<Vector2d>> points;
    for (const Loop& loop : loops)
    {
        points.emplace_back();
        for (const Point& p : loop)
            points.back().emplace_back(static_cast<double>(p.first), static_cast<double>(p.second));
    }
    return points;
}

TEST(PolygonValidityReferenceTest, SweepAgreesWithCheckingEveryPairOnCrowdedOutlines)
{
    // Corners on a small grid: crossings, touching, collinear runs and
    // spikes come up all the time. Small outlines are checked pair by pair
    // and large ones by the sweep: each outline is checked again with every
    // edge cut into six, which puts it past the pairwise limit.
    std::mt19937 random(20261227);
    std::uniform_int_distribution<int> coordinate(0, 4);
    std::uniform_int_distribution<int> corners(3, 9);
    int valid = 0;
    for (int n = 0; n < 20000; ++n)
    {
        // Every third case gets an inner loop.
        std::vector<Loop> loops(n % 3 == 0 ? 2 : 1);
        // Outlines are stretched by 3 to the range 0 to 12, while an inner loop stays within 0 to
        // 4, so it has a fair chance to fit inside.
        for (Loop& loop : loops)
            for (int k = corners(random); k > 0; --k)
                loop.emplace_back(coordinate(random) * (loops.size() == 2 && &loop != &loops[0] ? 1 : 3),
                                  coordinate(random) * (loops.size() == 2 && &loop != &loops[0] ? 1 : 3));
        auto polygon = vorn::IPolygon::Create(ToPoints(loops));
        ASSERT_TRUE(polygon);
        const bool expected = ReferenceValid(loops);
        valid += expected ? 1 : 0;
        ASSERT_EQ(polygon->IsValid(), expected) << "case " << n;

        const std::vector<Loop> cut = CutEdges(loops, 6);
        // The cut outline has at least 18 points, and the reference is run on the cut loops
        // themselves.
        auto cutPolygon = vorn::IPolygon::Create(ToPoints(cut));
        ASSERT_TRUE(cutPolygon);
        ASSERT_EQ(cutPolygon->IsValid(), ReferenceValid(cut)) << "case " << n << " cut";
    }
    // Random outlines are mostly faulty; without this count the test could pass with an IsValid
    // that says no to everything.
    EXPECT_GT(valid, 500) << "the cases must hold valid outlines too";
}

// Twice the signed area of a loop, exactly, for whole coordinates below 2^57.
int ExactAreaSign(const Loop& loop)
{
    // With coordinates below 2^57 the differences are below 2^58 and each term below 2^117, so the
    // sum over a short loop fits easily.
    __int128 twice = 0;
    // Splits the loop into a fan of triangles from its first corner. With fewer than three corners
    // there is no triangle and the sign is 0.
    for (std::size_t i = 1; i + 1 < loop.size(); ++i)
    {
        const __int128 ax = loop[i].first - loop[0].first;
        const __int128 ay = loop[i].second - loop[0].second;
        const __int128 bx = loop[i + 1].first - loop[0].first;
        const __int128 by = loop[i + 1].second - loop[0].second;
        twice += ax * by - ay * bx;
    }
    return (twice > 0) - (twice < 0);
}

TEST(ExactPredicatesTest, LoopAreaSignIsExactOnNearlyFlatLoops)
{
    // Corners far out along a line through the origin and corners near it,
    // a step off the line or on it: the rounded sum of the fan's products is
    // far from the true area, often of the wrong sign, and the area is often
    // zero. Powers of two scale the loops without changing the sign.
    std::mt19937_64 random(20261228);
    std::uniform_int_distribution<int> slope(-7, 7);
    std::uniform_int_distribution<int> step(-1, 1);
    std::uniform_int_distribution<int> near(-8, 8);
    std::uniform_int_distribution<int> odd(0, 31);
    std::uniform_int_distribution<int> exponent(40, 48);
    std::uniform_int_distribution<int> corners(3, 8);
    int signs[3] = {0, 0, 0};
    for (int n = 0; n < 20000; ++n)
    {
        // The direction (p, q) of the line; (0, 0) would put all far corners on the origin, so it
        // is replaced.
        long long p = slope(random);
        const long long q = slope(random);
        if (p == 0 && q == 0)
            p = 1;
        Loop loop;
        for (int k = corners(random); k > 0; --k)
        {
            if (random() % 2 == 0)
            {
                // An odd number up to 63, shifted by up to 48 bits and multiplied by a slope of up
                // to 7, is at most 441 * 2^48. That stays below 2^57, and with so few significant
                // bits it is an exact double.
                const long long t = ((2LL * odd(random) + 1) << exponent(random)) * (random() % 2 == 0 ? 1 : -1);
                loop.emplace_back(t * p, t * q);
            }
            else
            {
                const long long along = near(random);
                // Within one step of the line, so near corners decide the sign while the far ones
                // dominate the rounding.
                loop.emplace_back(along * p + step(random), along * q + step(random));
            }
        }
        const int expected = ExactAreaSign(loop);
        // Shifts the signs -1, 0 and 1 to the indexes 0, 1 and 2.
        ++signs[expected + 1];
        // At 2^-1000 the coordinates are still exact but their plain products vanish to 0, and at
        // 2^900 the products of far corners overflow, so LoopAreaSign has to cope with both.
        for (const double scale : {1.0, std::ldexp(1.0, -1000), std::ldexp(1.0, 900)})
        {
            std::vector<Vector2d> points;
            for (const Point& c : loop)
                points.emplace_back(static_cast<double>(c.first) * scale, static_cast<double>(c.second) * scale);
            ASSERT_EQ(vorn::detail::LoopAreaSign(points), expected) << "case " << n << " scale " << scale;
        }
    }
    // Guards the test itself: if the generator hardly gave one of the signs, agreement on it would
    // mean little.
    for (const int count : signs)
        EXPECT_GT(count, 1000) << "every sign must come up often";
}
