#include "PolygonValidity.h"

#include <algorithm>
#include <cstddef>

#include "ExactPredicates.h"

namespace vorn::detail {

namespace {

struct Edge
{
    Vector2d a;
    Vector2d b;
    double minX;
    double maxX;
    double minY;
    double maxY;
    std::size_t loop;
    std::size_t index; // from point index to index + 1 (wrapping)
};

// p is known to be on the line through a and b.
bool WithinSegment(const Vector2d& a, const Vector2d& b, const Vector2d& p)
{
    return std::min(a.X(), b.X()) <= p.X() && p.X() <= std::max(a.X(), b.X()) && std::min(a.Y(), b.Y()) <= p.Y() &&
           p.Y() <= std::max(a.Y(), b.Y());
}

// Any common point: a crossing, a touching end or a collinear overlap.
bool SegmentsMeet(const Edge& e, const Edge& f)
{
    const int o1 = Orientation(e.a, e.b, f.a);
    const int o2 = Orientation(e.a, e.b, f.b);
    const int o3 = Orientation(f.a, f.b, e.a);
    const int o4 = Orientation(f.a, f.b, e.b);
    if (o1 * o2 < 0 && o3 * o4 < 0)
        return true;
    return (o1 == 0 && WithinSegment(e.a, e.b, f.a)) || (o2 == 0 && WithinSegment(e.a, e.b, f.b)) ||
           (o3 == 0 && WithinSegment(f.a, f.b, e.a)) || (o4 == 0 && WithinSegment(f.a, f.b, e.b));
}

// Consecutive edges before->shared->after meet in more than their shared
// vertex only when the second turns straight back along the first.
bool FoldsBack(const Vector2d& before, const Vector2d& shared, const Vector2d& after)
{
    if (Orientation(before, shared, after) != 0)
        return false;
    // Collinear and neither end equals the shared vertex: compare sides along
    // whichever axis the line is not parallel to.
    if (before.X() != shared.X())
        return (before.X() < shared.X()) == (after.X() < shared.X());
    return (before.Y() < shared.Y()) == (after.Y() < shared.Y());
}

bool EdgesConflict(const Edge& e, const Edge& f, const std::vector<std::vector<Vector2d>>& loops)
{
    if (e.loop == f.loop)
    {
        const std::size_t n = loops[e.loop].size();
        if ((e.index + 1) % n == f.index)
            return FoldsBack(e.a, e.b, f.b);
        if ((f.index + 1) % n == e.index)
            return FoldsBack(f.a, f.b, e.b);
    }
    return SegmentsMeet(e, f);
}

// Winding number of a loop around a point that is not on it.
int Winding(const std::vector<Vector2d>& loop, const Vector2d& p)
{
    int winding = 0;
    for (std::size_t i = 0; i < loop.size(); ++i)
    {
        const Vector2d& a = loop[i];
        const Vector2d& b = loop[(i + 1) % loop.size()];
        if (a.Y() <= p.Y())
        {
            if (b.Y() > p.Y() && Orientation(a, b, p) > 0)
                ++winding;
        }
        else if (b.Y() <= p.Y() && Orientation(a, b, p) < 0)
        {
            --winding;
        }
    }
    return winding;
}

bool LoopIsWellFormed(const std::vector<Vector2d>& loop)
{
    if (loop.size() < 3)
        return false;
    for (std::size_t i = 0; i < loop.size(); ++i)
    {
        if (loop[i] == loop[(i + 1) % loop.size()])
            return false;
    }
    return LoopAreaSign(loop) != 0;
}

} // namespace

bool IsValidPolygon(const std::vector<std::vector<Vector2d>>& loops)
{
    if (loops.empty())
        return false;

    std::vector<Edge> edges;
    for (std::size_t l = 0; l < loops.size(); ++l)
    {
        const std::vector<Vector2d>& loop = loops[l];
        if (!LoopIsWellFormed(loop))
            return false;
        for (std::size_t i = 0; i < loop.size(); ++i)
        {
            const Vector2d& a = loop[i];
            const Vector2d& b = loop[(i + 1) % loop.size()];
            edges.push_back(Edge{a, b, std::min(a.X(), b.X()), std::max(a.X(), b.X()), std::min(a.Y(), b.Y()),
                                 std::max(a.Y(), b.Y()), l, i});
        }
    }

    // Only edges whose x ranges overlap can meet: sweep them in order of
    // their left end.
    std::sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) { return x.minX < y.minX; });
    for (std::size_t i = 0; i < edges.size(); ++i)
    {
        for (std::size_t j = i + 1; j < edges.size() && edges[j].minX <= edges[i].maxX; ++j)
        {
            if (edges[j].maxY < edges[i].minY || edges[i].maxY < edges[j].minY)
                continue;
            if (EdgesConflict(edges[i], edges[j], loops))
                return false;
        }
    }

    // No two loops meet, so one vertex tells where a whole inner loop lies:
    // inside the outer loop and outside every other inner loop.
    for (std::size_t l = 1; l < loops.size(); ++l)
    {
        const Vector2d& probe = loops[l].front();
        if (Winding(loops[0], probe) == 0)
            return false;
        for (std::size_t other = 1; other < loops.size(); ++other)
        {
            if (other != l && Winding(loops[other], probe) != 0)
                return false;
        }
    }
    return true;
}

} // namespace vorn::detail
