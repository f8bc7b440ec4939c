#include "PolygonValidity.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <set>

#include "ExactPredicates.h"

namespace vorn::detail {

namespace {

struct Edge
{
    Vector2d a;
    Vector2d b;
    std::size_t loop;
    std::size_t index; // from point index to index + 1 (wrapping)
    // The ends in sweep order: x first, then y.
    Vector2d left;
    Vector2d right;
};

bool SweepsBefore(const Vector2d& p, const Vector2d& q) { return p.X() < q.X() || (p.X() == q.X() && p.Y() < q.Y()); }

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

// Whether any two edges meet where they may not, by a sweep over the plane
// in x, then y (Shamos and Hoey): edges in the order they cross the sweep
// line, each checked against its neighbours as it comes and goes. All
// decisions use the exact predicates, so the answer is that of checking
// every pair, in O(E log E).
bool NoEdgesMeet(const std::vector<Edge>& edges, const std::vector<std::vector<Vector2d>>& loops)
{
    // Two corners at one place always make edges meet that may not; after
    // this, the edges that end or start at an event point are one corner's.
    std::vector<Vector2d> corners;
    for (const Edge& e : edges)
        corners.push_back(e.a);
    std::sort(corners.begin(), corners.end(), SweepsBefore);
    for (std::size_t i = 1; i < corners.size(); ++i)
        if (corners[i] == corners[i - 1])
            return false;

    struct Event
    {
        Vector2d at;
        bool starts;
        std::size_t edge;
    };
    std::vector<Event> events;
    events.reserve(2 * edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i)
    {
        events.push_back(Event{edges[i].left, true, i});
        events.push_back(Event{edges[i].right, false, i});
    }
    // At one point, edges leave before others come: those are the two edges
    // of that corner, which may meet there.
    std::sort(events.begin(), events.end(), [](const Event& x, const Event& y) {
        if (SweepsBefore(x.at, y.at))
            return true;
        if (SweepsBefore(y.at, x.at))
            return false;
        return !x.starts && y.starts;
    });

    // Compares the edge being placed with one on the line: whether it lies
    // below it just after its left end. An edge on the line ends after that
    // point, so when the point is on its line it is on the edge itself, and
    // the right ends decide (a tie is an overlap, which a neighbour check
    // then finds).
    std::size_t placing = edges.size();
    const auto below = [&](std::size_t s, std::size_t e) {
        const Edge& x = edges[s];
        const Edge& y = edges[e];
        int side = Orientation(y.left, y.right, x.left);
        if (side == 0)
            side = Orientation(y.left, y.right, x.right);
        if (side == 0)
            return s < e;
        return side < 0;
    };
    const auto order = [&](std::size_t i, std::size_t j) {
        if (i == j)
            return false;
        return i == placing ? below(i, j) : !below(j, i);
    };
    std::set<std::size_t, decltype(order)> line(order);
    std::vector<std::set<std::size_t, decltype(order)>::iterator> where(edges.size(), line.end());
    const auto conflict = [&](std::size_t i, std::size_t j) { return EdgesConflict(edges[i], edges[j], loops); };

    for (const Event& event : events)
    {
        if (event.starts)
        {
            placing = event.edge;
            const auto it = line.insert(event.edge).first;
            placing = edges.size();
            where[event.edge] = it;
            if (it != line.begin() && conflict(*std::prev(it), event.edge))
                return false;
            if (std::next(it) != line.end() && conflict(*std::next(it), event.edge))
                return false;
        }
        else
        {
            const auto it = where[event.edge];
            if (it != line.begin() && std::next(it) != line.end() && conflict(*std::prev(it), *std::next(it)))
                return false;
            line.erase(it);
        }
    }
    return true;
}

// The same rules pair by pair, for outlines too small to repay the sweep's
// sorting and tree (a slab's rectangle, say).
bool NoEdgesMeetPairwise(const Edge* edges, std::size_t count, const std::vector<std::vector<Vector2d>>& loops)
{
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = i + 1; j < count; ++j)
            if (edges[i].a == edges[j].a || EdgesConflict(edges[i], edges[j], loops))
                return false;
    return true;
}

// Up to this many edges in all, every pair is checked.
constexpr std::size_t kPairwiseEdges = 16;

} // namespace

bool IsValidPolygon(const std::vector<std::vector<Vector2d>>& loops)
{
    if (loops.empty())
        return false;

    std::size_t count = 0;
    for (const std::vector<Vector2d>& loop : loops)
    {
        if (!LoopIsWellFormed(loop))
            return false;
        count += loop.size();
    }
    const bool pairwise = count <= kPairwiseEdges;
    Edge few[kPairwiseEdges];
    std::vector<Edge> many;
    if (!pairwise)
        many.reserve(count);
    std::size_t made = 0;
    for (std::size_t l = 0; l < loops.size(); ++l)
    {
        const std::vector<Vector2d>& loop = loops[l];
        for (std::size_t i = 0; i < loop.size(); ++i)
        {
            const Vector2d& a = loop[i];
            const Vector2d& b = loop[(i + 1) % loop.size()];
            const bool forward = SweepsBefore(a, b);
            const Edge edge{a, b, l, i, forward ? a : b, forward ? b : a};
            if (pairwise)
                few[made++] = edge;
            else
                many.push_back(edge);
        }
    }

    if (pairwise ? !NoEdgesMeetPairwise(few, count, loops) : !NoEdgesMeet(many, loops))
        return false;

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
