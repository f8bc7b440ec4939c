#include "GeometryText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

namespace vorn::detail {

namespace {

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

class Reader
{
public:
    explicit Reader(std::wstring_view text) : m_text(text) {}

    bool Accept(wchar_t c)
    {
        SkipSpace();
        if (At(m_pos) != c)
            return false;
        ++m_pos;
        return true;
    }

    bool AtEnd()
    {
        SkipSpace();
        return m_pos == m_text.size();
    }

    bool Name(std::wstring_view& name)
    {
        SkipSpace();
        const std::size_t start = m_pos;
        while (IsNameChar(At(m_pos)))
            ++m_pos;
        name = m_text.substr(start, m_pos - start);
        return !name.empty();
    }

    // [+-] (digits [. digits*] | . digits) [(e|E) [+-] digits], finite.
    bool Number(double& value)
    {
        SkipSpace();
        std::size_t p = m_pos;
        // One sign at most; from_chars takes no plus sign.
        if (At(p) == L'+')
            ++p;
        const std::size_t start = p;
        if (p == m_pos && At(p) == L'-')
            ++p;
        std::size_t mantissaDigits = Digits(p);
        if (At(p) == L'.')
        {
            ++p;
            mantissaDigits += Digits(p);
        }
        if (mantissaDigits == 0)
            return false;
        if (At(p) == L'e' || At(p) == L'E')
        {
            ++p;
            if (At(p) == L'+' || At(p) == L'-')
                ++p;
            if (Digits(p) == 0)
                return false;
        }
        // The token is ASCII: narrowed as it is, a usual one on the stack.
        const std::size_t length = p - start;
        char usual[64];
        std::string longToken;
        char* token = usual;
        if (length > sizeof usual)
        {
            longToken.resize(length);
            token = longToken.data();
        }
        for (std::size_t i = 0; i < length; ++i)
            token[i] = static_cast<char>(m_text[start + i]);
        // from_chars never looks at the locale; it reports overflow and
        // underflow to zero as out of range.
        double parsed = 0.0;
        const char* end = token + length;
        const auto [ptr, ec] = std::from_chars(token, end, parsed);
        if (ec != std::errc() || ptr != end || !std::isfinite(parsed))
            return false;
        value = parsed;
        m_pos = p;
        return true;
    }

    // A number or an infinite interval end.
    bool Bound(double& value)
    {
        SkipSpace();
        std::size_t p = m_pos;
        bool negative = false;
        if (At(p) == L'+' || At(p) == L'-')
            negative = At(p++) == L'-';
        if (m_text.substr(p, 3) == L"inf" && !IsNameChar(At(p + 3)))
        {
            m_pos = p + 3;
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
        std::size_t points = 0;
        do
        {
            if (loops.size() == kMaxPolygonLoops || !Accept(L'['))
                return false;
            std::vector<Vector2d> loop;
            do
            {
                Vector2d point;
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
    wchar_t At(std::size_t pos) const { return pos < m_text.size() ? m_text[pos] : L'\0'; }

    void SkipSpace()
    {
        while (m_pos < m_text.size() && IsSpace(m_text[m_pos]))
            ++m_pos;
    }

    std::size_t Digits(std::size_t& p) const
    {
        std::size_t count = 0;
        for (; IsDigit(At(p)); ++p, ++count)
        {
        }
        return count;
    }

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

    std::wstring_view m_text;
    std::size_t m_pos = 0;
};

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
    if (text.size() > kMaxTextLength)
        return nullptr;
    Reader in(text);
    std::wstring_view kind;
    if (!in.Name(kind) || !in.Accept(L'('))
        return nullptr;
    OwnerPtr<IGeometry> geometry = ParseBody(kind, in);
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
    m_needComma = false;
    for (const Vector2d& p : loop)
        Point(p);
    m_text.push_back(']');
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

std::wstring TextWriter::Finish()
{
    m_text.push_back(')');
    return std::wstring(m_text.begin(), m_text.end());
}

void TextWriter::Number(double value)
{
    // Shortest text that reads back as exactly this double.
    char buffer[32];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec == std::errc())
        m_text.append(buffer, ptr);
}

void TextWriter::Bound(double value)
{
    if (std::isinf(value))
        m_text.append(value < 0 ? "-inf" : "inf");
    else
        Number(value);
}

void TextWriter::Separate()
{
    if (m_needComma)
        m_text.push_back(',');
    m_needComma = true;
}

} // namespace vorn::detail
