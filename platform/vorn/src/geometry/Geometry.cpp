/*
 * Makes immutable geometry objects and guards what may go into them. Each Create function checks
 * its arguments and returns null for those it refuses; the classes behind the interfaces store
 * what they get without refusing anything, so they must be built through Create. ToString and
 * CreateFromString go through the text code, whose parser ends in the same Create functions, so
 * parsed input meets the same checks. A polygon alone can exist while invalid, and reports that
 * through IsValid.
 */
#include "vorn/Geometry.h"

#include <cmath>
#include <utility>

#include "ExactPredicates.h"
#include "GeometryText.h"
#include "PolygonValidity.h"

namespace vorn {

namespace {

// False for NaN as well as for both infinities. The number parser refuses these too, so text and
// direct calls accept the same coordinates.
bool IsFinite(const Vector2d& p)
{
    return std::isfinite(p.X()) && std::isfinite(p.Y());
}

bool IsFinite(const Vector3d& p)
{
    return std::isfinite(p.X()) && std::isfinite(p.Y()) && std::isfinite(p.Z());
}

class Point3d final : public IPoint3d
{
public:
    explicit Point3d(const Vector3d& point) : m_point(point) {}

    std::wstring ToString() const override { return detail::TextWriter("Point3d").Point(m_point).Finish(); }
    OwnerPtr<IGeometry> Clone() const override { return OwnerPtr<IGeometry>(new Point3d(*this)); }
    Vector3d GetPoint() const override { return m_point; }

private:
    Vector3d m_point;
};

class Line2d final : public ILine2d
{
public:
    Line2d(const Vector2d& start, const Vector2d& end) : m_start(start), m_end(end) {}

    std::wstring ToString() const override
    {
        return detail::TextWriter("Line2d").Point(m_start).Point(m_end).Finish();
    }
    OwnerPtr<IGeometry> Clone() const override { return OwnerPtr<IGeometry>(new Line2d(*this)); }
    Vector2d GetStartPoint() const override { return m_start; }
    Vector2d GetEndPoint() const override { return m_end; }

private:
    Vector2d m_start;
    Vector2d m_end;
};

// Keeps the three defining points as given; no centre or radius is derived. ToString writes start,
// end, then the point on the arc, and ParseBody reads them in that order.
class Arc2d final : public IArc2d
{
public:
    Arc2d(const Vector2d& start, const Vector2d& end, const Vector2d& onArc)
        : m_start(start), m_end(end), m_onArc(onArc)
    {
    }

    std::wstring ToString() const override
    {
        return detail::TextWriter("Arc2d").Point(m_start).Point(m_end).Point(m_onArc).Finish();
    }
    OwnerPtr<IGeometry> Clone() const override { return OwnerPtr<IGeometry>(new Arc2d(*this)); }
    Vector2d GetStartPoint() const override { return m_start; }
    Vector2d GetEndPoint() const override { return m_end; }
    Vector2d GetThirdPoint() const override { return m_onArc; }

private:
    Vector2d m_start;
    Vector2d m_end;
    Vector2d m_onArc;
};

class Line3d final : public ILine3d
{
public:
    Line3d(const Vector3d& start, const Vector3d& end) : m_start(start), m_end(end) {}

    std::wstring ToString() const override
    {
        return detail::TextWriter("Line3d").Point(m_start).Point(m_end).Finish();
    }
    OwnerPtr<IGeometry> Clone() const override { return OwnerPtr<IGeometry>(new Line3d(*this)); }
    Vector3d GetStartPoint() const override { return m_start; }
    Vector3d GetEndPoint() const override { return m_end; }

private:
    Vector3d m_start;
    Vector3d m_end;
};

class Polygon final : public IPolygon
{
public:
    // Members are initialised in the order they are declared, so m_loops is filled before the
    // check reads it. Declaring m_valid first would run the check on a vector not yet constructed.
    explicit Polygon(std::vector<std::vector<Vector2d>> loops)
        : m_loops(std::move(loops)), m_valid(detail::IsValidPolygon(m_loops))
    {
    }

    std::wstring ToString() const override
    {
        detail::TextWriter text("Polygon");
        for (const std::vector<Vector2d>& loop : m_loops)
            text.Loop(loop);
        return text.Finish();
    }
    OwnerPtr<IGeometry> Clone() const override { return OwnerPtr<IGeometry>(new Polygon(*this)); }
    bool IsValid() const override { return m_valid; }
    int GetLoopCount() const override { return static_cast<int>(m_loops.size()); }
    std::vector<Vector2d> GetLoop(int index) const override
    {
        // An empty result can only mean a bad index, because Create refuses empty loops.
        if (index < 0 || index >= GetLoopCount())
            return {};
        return m_loops[static_cast<std::size_t>(index)];
    }

private:
    std::vector<std::vector<Vector2d>> m_loops;
    // Immutable, so checked once.
    bool m_valid;
};

// The normal is stored at the length given: (0,0,2) comes back as (0,0,2), not as a unit vector.
class Plane final : public IPlane
{
public:
    Plane(const Vector3d& origin, const Vector3d& normal, const Intervald& u, const Intervald& v)
        : m_origin(origin), m_normal(normal), m_u(u), m_v(v)
    {
    }

    std::wstring ToString() const override
    {
        return detail::TextWriter("Plane").Point(m_origin).Point(m_normal).Interval(m_u).Interval(m_v).Finish();
    }
    OwnerPtr<IGeometry> Clone() const override { return OwnerPtr<IGeometry>(new Plane(*this)); }
    Vector3d GetOrigin() const override { return m_origin; }
    Vector3d GetNormal() const override { return m_normal; }
    Intervald GetURange() const override { return m_u; }
    Intervald GetVRange() const override { return m_v; }

private:
    Vector3d m_origin;
    Vector3d m_normal;
    Intervald m_u;
    Intervald m_v;
};

// Ends may be infinite; a NaN fails the comparison.
bool IsUsableRange(const Intervald& range)
{
    // The comparison is strict, so a range with equal ends, such as 3 to 3, is refused.
    return range.GetMin() < range.GetMax();
}

} // namespace

// Null when the text does not parse or when the matching Create refuses the values.
OwnerPtr<IGeometry> IGeometry::CreateFromString(const std::wstring& text)
{
    return detail::ParseGeometry(text);
}

OwnerPtr<IPoint3d> IPoint3d::Create(const Vector3d& point)
{
    if (!IsFinite(point))
        return nullptr;
    return OwnerPtr<IPoint3d>(new Point3d(point));
}

OwnerPtr<ILine2d> ILine2d::Create(const Vector2d& start, const Vector2d& end)
{
    if (!IsFinite(start) || !IsFinite(end) || start == end)
        return nullptr;
    return OwnerPtr<ILine2d>(new Line2d(start, end));
}

OwnerPtr<IArc2d> IArc2d::Create(const Vector2d& start, const Vector2d& end, const Vector2d& pointOnArc)
{
    // Must come before the orientation test, which is exact only for finite coordinates.
    if (!IsFinite(start) || !IsFinite(end) || !IsFinite(pointOnArc))
        return nullptr;
    // Coincident points are collinear too.
    if (detail::Orientation(start, end, pointOnArc) == 0)
        return nullptr;
    return OwnerPtr<IArc2d>(new Arc2d(start, end, pointOnArc));
}

OwnerPtr<ILine3d> ILine3d::Create(const Vector3d& start, const Vector3d& end)
{
    if (!IsFinite(start) || !IsFinite(end) || start == end)
        return nullptr;
    return OwnerPtr<ILine3d>(new Line3d(start, end));
}

// Checks only size and finiteness. The outcome of IsValidPolygon does not stop creation, so
// callers must ask IsValid before relying on the shape.
OwnerPtr<IPolygon> IPolygon::Create(std::vector<std::vector<Vector2d>> loops)
{
    if (loops.empty() || loops.size() > detail::kMaxPolygonLoops)
        return nullptr;
    // Counted over all loops together, since the limit is for the whole polygon and not for one
    // loop.
    std::size_t points = 0;
    for (const std::vector<Vector2d>& loop : loops)
    {
        if (loop.empty())
            return nullptr;
        points += loop.size();
        for (const Vector2d& p : loop)
        {
            if (!IsFinite(p))
                return nullptr;
        }
    }
    if (points > detail::kMaxPolygonPoints)
        return nullptr;
    // Moved, so a large outline is not copied on its way into the object.
    return OwnerPtr<IPolygon>(new Polygon(std::move(loops)));
}

OwnerPtr<IPlane> IPlane::Create(const Vector3d& origin, const Vector3d& normal, const Intervald& uRange,
                                const Intervald& vRange)
{
    // A zero normal gives no direction and is refused; any other finite length is accepted. The
    // ranges may be unbounded, but origin and normal must be finite.
    if (!IsFinite(origin) || !IsFinite(normal) || normal == Vector3d::Zero || !IsUsableRange(uRange) ||
        !IsUsableRange(vRange))
        return nullptr;
    return OwnerPtr<IPlane>(new Plane(origin, normal, uRange, vRange));
}

} // namespace vorn
