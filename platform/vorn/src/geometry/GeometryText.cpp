/*
 * Turns geometry into text such as Line2d((0,0),(3,4)) and back. For reading, ParseGeometry takes
 * the kind name, ParseBody reads the parts for that kind and calls its Create function, and
 * ParseGeometry then insists on the closing bracket and the end of the text. For writing,
 * TextWriter opens with the kind, each part adds its own separating comma, and Finish closes the
 * bracket. A failure comes back as false or null without a position, and the reader may then stand
 * partway through, so the whole parse is given up.
 */
#include "GeometryText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>
#include <utility>

namespace vorn::detail {

namespace {

// ASCII only, which Number relies on when it subtracts L'0' and narrows the token to char.
bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

bool IsNameChar(wchar_t c)
{
    return IsDigit(c) || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

// Only ASCII white space: wider classes depend on the locale.
bool IsSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r';
}

// Walks the text by pointer: every point of an outline passes here, so a
// character costs a compare or two, and a number is narrowed as it is
// scanned.
class Reader
{
public:
    // Holds pointers into the caller's text, as do the names it returns, so that text must outlive
    // both.
    explicit Reader(std::wstring_view text) : m_p(text.data()), m_end(text.data() + text.size()) {}

    // On a mismatch only white space is consumed. The caller can therefore try another character,
    // which is how the loops below end on a missing comma and then ask for the bracket.
    bool Accept(wchar_t c)
    {
        SkipSpace();
        if (m_p == m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }

    bool AtEnd()
    {
        SkipSpace();
        return m_p == m_end;
    }

    bool Name(std::wstring_view& name)
    {
        SkipSpace();
        const wchar_t* start = m_p;
        while (m_p != m_end && IsNameChar(*m_p))
            ++m_p;
        name = std::wstring_view(start, static_cast<std::size_t>(m_p - start));
        return !name.empty();
    }

    // [+-] (digits [. digits*] | . digits) [(e|E) [+-] digits], finite.
    bool Number(double& value)
    {
        SkipSpace();
        // A scout pointer: m_p moves past the number only on success, and value is left alone on
        // failure.
        const wchar_t* p = m_p;
        // One sign at most; from_chars takes no plus sign.
        if (Is(p, L'+'))
            ++p;
        const wchar_t* start = p;
        // True only if no plus was taken, so "+-5" finds no digit after the plus and fails.
        if (p == m_p && Is(p, L'-'))
            ++p;
        const bool negative = p != start;
        const wchar_t* digits = p;
        // May wrap on a long run of digits, which does no harm: the value is used only for 15
        // digits or fewer.
        uint64_t whole = 0;
        for (; p != m_end && IsDigit(*p); ++p)
            whole = whole * 10 + static_cast<uint64_t>(*p - L'0');
        const auto wholeDigits = static_cast<std::size_t>(p - digits);
        bool plainWhole = true;
        if (Is(p, L'.'))
        {
            plainWhole = false;
            // One side of the point may be empty, so "5." and ".5" pass, but "." alone does not.
            const wchar_t* fraction = ++p;
            p = SkipDigits(p);
            if (wholeDigits == 0 && p == fraction)
                return false;
        }
        else if (wholeDigits == 0)
        {
            return false;
        }
        if (Is(p, L'e') || Is(p, L'E'))
        {
            plainWhole = false;
            ++p;
            if (Is(p, L'+') || Is(p, L'-'))
                ++p;
            const wchar_t* exponent = p;
            p = SkipDigits(p);
            // "1e" and "1e+" are refused as a whole, not read as 1 with something left over.
            if (p == exponent)
                return false;
        }
        // Coordinates are mostly whole numbers: one of at most 15 digits is
        // below 2^53, so the double holding it is exact, as from_chars
        // would read it (a minus sign kept, -0 included).
        if (plainWhole && wholeDigits <= 15)
        {
            const auto magnitude = static_cast<double>(whole);
            // The sign is applied to the double because an integer zero could not carry it.
            value = negative ? -magnitude : magnitude;
            m_p = p;
            return true;
        }
        // The token is ASCII: narrowed as it is, a usual one on the stack.
        const auto length = static_cast<std::size_t>(p - start);
        char usual[64];
        std::string longToken;
        char* token = usual;
        // No terminator is needed, since from_chars is given the end; a token of exactly 64
        // characters still fits.
        if (length > sizeof usual)
        {
            longToken.resize(length);
            token = longToken.data();
        }
        for (std::size_t i = 0; i < length; ++i)
            token[i] = static_cast<char>(start[i]);
        // from_chars never looks at the locale; it reports overflow and
        // underflow to zero as out of range.
        double parsed = 0.0;
        const char* end = token + length;
        const auto [ptr, ec] = std::from_chars(token, end, parsed);
        // A well-formed token can still fail here: "1e999" is out of range for a double.
        if (ec != std::errc() || ptr != end || !std::isfinite(parsed))
            return false;
        value = parsed;
        m_p = p;
        return true;
    }

    // A number or an infinite interval end.
    bool Bound(double& value)
    {
        SkipSpace();
        // Looks ahead without moving m_p, so that Number can read the sign again if this is not an
        // infinity.
        const wchar_t* p = m_p;
        bool negative = false;
        if (Is(p, L'+') || Is(p, L'-'))
            negative = *p++ == L'-';
        // The word must end after three letters: "-inf]" gives minus infinity, while "info" goes
        // on to Number and fails there. Upper case is not recognised.
        if (m_end - p >= 3 && std::wstring_view(p, 3) == L"inf" && !(m_end - p > 3 && IsNameChar(p[3])))
        {
            m_p = p + 3;
            value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
            return true;
        }
        return Number(value);
    }

    bool Point(Vector2d& point)
    {
        double c[2] = {};
        if (!Coordinates(c, 2))
            return false;
        point = Vector2d(c[0], c[1]);
        return true;
    }

    bool Point(Vector3d& point)
    {
        double c[3] = {};
        if (!Coordinates(c, 3))
            return false;
        point = Vector3d(c[0], c[1], c[2]);
        return true;
    }

    // Checks the form only. Whether the lower end is below the upper one is left to
    // IPlane::Create.
    bool Interval(Intervald& interval)
    {
        double min = 0.0;
        double max = 0.0;
        if (!Accept(L'[') || !Bound(min) || !Accept(L',') || !Bound(max) || !Accept(L']'))
            return false;
        interval = Intervald(min, max);
        return true;
    }

    bool Loops(std::vector<std::vector<Vector2d>>& loops)
    {
        // Runs across all loops, so many small loops meet the same limit as one big loop. The
        // vector passed in must be empty, as its size is taken as the number of loops read.
        std::size_t points = 0;
        do
        {
            // Tested before another loop is read, so text that is too large stops here and not
            // after everything has been stored.
            if (loops.size() == kMaxPolygonLoops || !Accept(L'['))
                return false;
            std::vector<Vector2d> loop;
            // Most outlines are rectangles: room for four from the start.
            loop.reserve(4);
            do
            {
                Vector2d point;
                // A point is required before any comma or bracket, so "[]" and a trailing comma
                // are both refused.
                if (points == kMaxPolygonPoints || !Point(point))
                    return false;
                ++points;
                loop.push_back(point);
            } while (Accept(L','));
            if (!Accept(L']'))
                return false;
            loops.push_back(std::move(loop));
        } while (Accept(L','));
        return true;
    }

private:
    bool Is(const wchar_t* p, wchar_t c) const { return p != m_end && *p == c; }

    void SkipSpace()
    {
        while (m_p != m_end && IsSpace(*m_p))
            ++m_p;
    }

    const wchar_t* SkipDigits(const wchar_t* p) const
    {
        while (p != m_end && IsDigit(*p))
            ++p;
        return p;
    }

    // Reads a bracketed list of exactly count numbers. On failure values may be partly filled,
    // which is why the Point methods read into a local array and set their result only at the end.
    bool Coordinates(double* values, int count)
    {
        if (!Accept(L'('))
            return false;
        for (int i = 0; i < count; ++i)
        {
            if ((i > 0 && !Accept(L',')) || !Number(values[i]))
                return false;
        }
        return Accept(L')');
    }

    const wchar_t* m_p;
    const wchar_t* m_end;
};

// Leaves the outer closing bracket to the caller. Null stands for an unknown kind, a part that
// does not match and values that Create refuses alike.
OwnerPtr<IGeometry> ParseBody(std::wstring_view kind, Reader& in)
{
    if (kind == L"Point3d")
    {
        Vector3d p;
        if (in.Point(p))
            return IPoint3d::Create(p);
    }
    else if (kind == L"Line2d")
    {
        Vector2d start;
        Vector2d end;
        // The operands run left to right and stop at the first failure, so the condition is the
        // grammar itself: for "(0,0),(3,4)" it reads a point, a comma and a point. The other kinds
        // work the same way.
        if (in.Point(start) && in.Accept(L',') && in.Point(end))
            return ILine2d::Create(start, end);
    }
    else if (kind == L"Arc2d")
    {
        Vector2d start;
        Vector2d end;
        Vector2d onArc;
        if (in.Point(start) && in.Accept(L',') && in.Point(end) && in.Accept(L',') && in.Point(onArc))
            return IArc2d::Create(start, end, onArc);
    }
    else if (kind == L"Line3d")
    {
        Vector3d start;
        Vector3d end;
        if (in.Point(start) && in.Accept(L',') && in.Point(end))
            return ILine3d::Create(start, end);
    }
    else if (kind == L"Polygon")
    {
        std::vector<std::vector<Vector2d>> loops;
        if (in.Loops(loops))
            return IPolygon::Create(std::move(loops));
    }
    else if (kind == L"Plane")
    {
        Vector3d origin;
        Vector3d normal;
        Intervald u;
        Intervald v;
        if (in.Point(origin) && in.Accept(L',') && in.Point(normal) && in.Accept(L',') && in.Interval(u) &&
            in.Accept(L',') && in.Interval(v))
            return IPlane::Create(origin, normal, u, v);
    }
    return nullptr;
}

} // namespace

OwnerPtr<IGeometry> ParseGeometry(std::wstring_view text)
{
    // Checked first, so the work and memory spent on one text are bounded.
    if (text.size() > kMaxTextLength)
        return nullptr;
    Reader in(text);
    std::wstring_view kind;
    if (!in.Name(kind) || !in.Accept(L'('))
        return nullptr;
    OwnerPtr<IGeometry> geometry = ParseBody(kind, in);
    // The object already exists by now and is dropped if the tail is wrong: "Point3d((1,2,3)) "
    // passes with its trailing space, "Point3d((1,2,3))x" does not.
    if (!geometry || !in.Accept(L')') || !in.AtEnd())
        return nullptr;
    return geometry;
}

TextWriter::TextWriter(const char* kind) : m_text(kind)
{
    m_text.push_back('(');
}

TextWriter& TextWriter::Point(const Vector2d& p)
{
    Separate();
    m_text.push_back('(');
    Number(p.X());
    m_text.push_back(',');
    Number(p.Y());
    m_text.push_back(')');
    return *this;
}

TextWriter& TextWriter::Point(const Vector3d& p)
{
    Separate();
    m_text.push_back('(');
    Number(p.X());
    m_text.push_back(',');
    Number(p.Y());
    m_text.push_back(',');
    Number(p.Z());
    m_text.push_back(')');
    return *this;
}

TextWriter& TextWriter::Loop(const std::vector<Vector2d>& loop)
{
    Separate();
    m_text.push_back('[');
    // Cleared so that the first point gets no comma after the bracket. Without this a loop would
    // start "[,(0,0)", which Loops cannot read.
    m_needComma = false;
    for (const Vector2d& p : loop)
        Point(p);
    m_text.push_back(']');
    // Set again so that the next loop is separated, even if this one had no points.
    m_needComma = true;
    return *this;
}

TextWriter& TextWriter::Interval(const Intervald& interval)
{
    Separate();
    m_text.push_back('[');
    Bound(interval.GetMin());
    m_text.push_back(',');
    Bound(interval.GetMax());
    m_text.push_back(']');
    return *this;
}

// Call it once, as the last step: each call adds another bracket. Widening char by char is enough
// because the numbers and punctuation are ASCII.
std::wstring TextWriter::Finish()
{
    m_text.push_back(')');
    return std::wstring(m_text.begin(), m_text.end());
}

void TextWriter::Number(double value)
{
    // Shortest text that reads back as exactly this double.
    char buffer[32];
    // The longest shortest form, such as -2.2250738585072014e-308, takes 24 characters, so the
    // buffer suffices. No locale is involved, so the decimal point cannot turn into a comma.
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec == std::errc())
        m_text.append(buffer, ptr);
}

// Writes the very words that Reader::Bound looks for; Reader::Number would refuse an infinity.
void TextWriter::Bound(double value)
{
    if (std::isinf(value))
        m_text.append(value < 0 ? "-inf" : "inf");
    else
        Number(value);
}

// Called at the start of each part, so a comma stands between parts and never after the last one.
void TextWriter::Separate()
{
    if (m_needComma)
        m_text.push_back(',');
    m_needComma = true;
}

} // namespace vorn::detail
