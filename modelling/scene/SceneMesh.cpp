// Ear clipping of a polygon with holes: each hole is joined to the outer outline by a bridge (two
// coincident edges) from its rightmost point to the nearest outer or already joined point that the
// bridge can reach without crossing an edge, and the resulting single outline is clipped ear by ear.

#include "SceneMesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace scene {

namespace {

// A polygon point that keeps the index of the point it came from. Reversing a ring or repeating a
// point for a bridge leaves Index unchanged, so the triangles refer to the caller's points and
// need no extra vertices.
struct TIndexed
{
    TPoint2 P;
    int Index; // into the concatenated outlines
};

// Twice the signed area of the triangle o, a, b: positive when b lies to the left of the line from
// o to a, zero when the three are in line. For (0, 0), (2, 0), (0, 1) it is 2.
double Cross(const TPoint2& o, const TPoint2& a, const TPoint2& b)
{
    return (a.X - o.X) * (b.Y - o.Y) - (a.Y - o.Y) * (b.X - o.X);
}

// Shoelace sum, positive for a counter-clockwise outline. The modulo closes the outline, and a
// repeated start point at the end adds a zero term, so open and closed forms give the same area.
double SignedArea(const TOutline& o)
{
    double a = 0;
    for (std::size_t i = 0; i < o.size(); ++i) {
        const TPoint2& p = o[i];
        const TPoint2& q = o[(i + 1) % o.size()];
        a += p.X * q.Y - q.X * p.Y;
    }
    return a / 2;
}

// Exact comparison is enough here because a bridge copies its end points bit for bit.
bool Same(const TPoint2& a, const TPoint2& b)
{
    return a.X == b.X && a.Y == b.Y;
}

// Proper crossing of the open segments ab and cd (touching at an end does not count).
bool SegmentsCross(const TPoint2& a, const TPoint2& b, const TPoint2& c, const TPoint2& d)
{
    // A candidate bridge ends on ring vertices, so the edges that meet there share an end with it;
    // without this exit they would be weighed as obstacles.
    if (Same(a, c) || Same(a, d) || Same(b, c) || Same(b, d))
        return false;
    // The segments cross when c and d lie strictly on opposite sides of ab, and a and b strictly
    // on opposite sides of cd. A zero, from a point in line with the other segment, is no
    // crossing.
    const double d1 = Cross(a, b, c), d2 = Cross(a, b, d), d3 = Cross(c, d, a), d4 = Cross(c, d, b);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Needs a, b, c counter-clockwise. Points on the border count as inside, so a vertex lying on the
// cut edge also prevents an ear.
bool InsideTriangle(const TPoint2& p, const TPoint2& a, const TPoint2& b, const TPoint2& c)
{
    return Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0;
}

// Numbers the points from first in their given order and only then turns the ring, so Index stays
// valid whichever way the outline ran. An outline of zero area counts as clockwise.
std::vector<TIndexed> Ring(const TOutline& o, int first, bool counterClockwise)
{
    std::vector<TIndexed> ring;
    for (std::size_t i = 0; i < o.size(); ++i)
        ring.push_back({o[i], first + static_cast<int>(i)});
    if ((SignedArea(o) > 0) != counterClockwise)
        std::reverse(ring.begin(), ring.end());
    return ring;
}

bool CrossesAny(const TPoint2& a, const TPoint2& b, const std::vector<std::vector<TIndexed>>& rings)
{
    for (const auto& ring : rings)
        for (std::size_t i = 0; i < ring.size(); ++i)
            if (SegmentsCross(a, b, ring[i].P, ring[(i + 1) % ring.size()].P))
                return true;
    return false;
}

// Joins the hole into the polygon; false when no bridge is found.
bool Bridge(std::vector<TIndexed>& polygon, const std::vector<TIndexed>& hole,
            const std::vector<std::vector<TIndexed>>& allRings)
{
    // Start from the hole's rightmost point; among equals the first is kept.
    std::size_t h = 0;
    for (std::size_t i = 1; i < hole.size(); ++i)
        if (hole[i].P.X > hole[h].P.X)
            h = i;
    const TPoint2& from = hole[h].P;
    // The value polygon.size() stands for "no point found yet".
    std::size_t best = polygon.size();
    double bestDistance = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const double d = std::hypot(polygon[i].P.X - from.X, polygon[i].P.Y - from.Y);
        // The cheap distance test comes first, so the edge test runs only for points that would
        // improve the result. At equal distance the earlier point stays.
        if (best != polygon.size() && d >= bestDistance)
            continue;
        if (CrossesAny(from, polygon[i].P, allRings))
            continue;
        best = i;
        bestDistance = d;
    }
    if (best == polygon.size())
        return false;
    std::vector<TIndexed> joined(polygon.begin(), polygon.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    // The loop runs one step past the hole's size to repeat its starting point, and the polygon
    // point is then repeated too. These two extra points form the way back over the bridge: a
    // square with a square hole becomes 4 + 4 + 2 = 10 points.
    for (std::size_t k = 0; k <= hole.size(); ++k)
        joined.push_back(hole[(h + k) % hole.size()]);
    joined.push_back(polygon[best]);
    joined.insert(joined.end(), polygon.begin() + static_cast<std::ptrdiff_t>(best) + 1, polygon.end());
    polygon = std::move(joined);
    return true;
}

// Expects a counter-clockwise polygon, with holes already bridged in. It cuts off one convex
// corner at a time while no other vertex lies in that corner's triangle.
std::vector<std::array<int, 3>> ClipEars(std::vector<TIndexed> polygon)
{
    std::vector<std::array<int, 3>> triangles;
    // Bounds the number of corners tested, so the loop also ends when a polygon has no ear left to
    // clip.
    std::size_t guard = polygon.size() * polygon.size() + 10;
    std::size_t i = 0;
    while (polygon.size() > 3 && guard-- > 0) {
        const std::size_t n = polygon.size();
        const TIndexed& a = polygon[(i + n - 1) % n];
        const TIndexed& b = polygon[i % n];
        const TIndexed& c = polygon[(i + 1) % n];
        bool ear = Cross(a.P, b.P, c.P) > 0;
        for (std::size_t k = 0; ear && k < n; ++k) {
            const TPoint2& p = polygon[k].P;
            // Compare by position, not by slot: a bridge puts a second vertex at the same place as
            // a corner, and since the border counts as inside, that twin would block the ear.
            if (Same(p, a.P) || Same(p, b.P) || Same(p, c.P))
                continue;
            if (InsideTriangle(p, a.P, b.P, c.P))
                ear = false;
        }
        if (ear) {
            triangles.push_back({a.Index, b.Index, c.Index});
            polygon.erase(polygon.begin() + static_cast<std::ptrdiff_t>(i % n));
            // The slot now holds the next vertex, so i stays; the modulo wraps it to 0 when the
            // last slot was removed.
            i = i % polygon.size();
        } else if (Cross(a.P, b.P, c.P) == 0) {
            // A straight or doubled-back vertex adds no area.
            polygon.erase(polygon.begin() + static_cast<std::ptrdiff_t>(i % n));
            i = i % polygon.size();
        } else {
            i = (i + 1) % n;
        }
    }
    if (polygon.size() == 3 && Cross(polygon[0].P, polygon[1].P, polygon[2].P) > 0)
        triangles.push_back({polygon[0].Index, polygon[1].Index, polygon[2].Index});
    return triangles;
}

// Writes six floats, the stride by which TMesh::VertexCount divides.
void AddVertex(TMesh& m, double x, double y, double z, double nx, double ny, double nz)
{
    for (double v : {x, y, z, nx, ny, nz})
        m.Vertices.push_back(static_cast<float>(v));
}

// The corners must follow each other around the quad; both triangles share the diagonal a-c and
// keep the turning direction of a, b, c, d.
void AddQuad(TMesh& m, unsigned a, unsigned b, unsigned c, unsigned d)
{
    m.Indices.insert(m.Indices.end(), {a, b, c, a, c, d});
}

} // namespace

std::vector<std::array<int, 3>> TriangulateOutlines(const std::vector<TOutline>& outlines)
{
    if (outlines.empty() || outlines[0].size() < 3)
        return {};
    std::vector<std::vector<TIndexed>> rings;
    int first = 0;
    for (std::size_t k = 0; k < outlines.size(); ++k) {
        if (outlines[k].size() >= 3)
            rings.push_back(Ring(outlines[k], first, k == 0));
        // Advance past skipped outlines as well, or later indices would no longer match the
        // concatenated points. After outlines of 4 and 2 points, the third still starts at 6.
        first += static_cast<int>(outlines[k].size());
    }
    // A copy, because bridging rewrites the polygon while the rings must keep their original edges
    // for the crossing tests.
    std::vector<TIndexed> polygon = rings[0];
    // Holes from the rightmost inwards, so earlier bridges do not block later ones.
    std::vector<std::size_t> order;
    for (std::size_t k = 1; k < rings.size(); ++k)
        order.push_back(k);
    auto rightmost = [&](std::size_t k) {
        double x = rings[k][0].P.X;
        for (const TIndexed& p : rings[k])
            x = std::max(x, p.P.X);
        return x;
    };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rightmost(a) > rightmost(b); });
    for (std::size_t k : order)
        if (!Bridge(polygon, rings[k], rings))
            return {};
    return ClipEars(std::move(polygon));
}

TMesh TubeMesh(double radius, double innerRadius, double height, int slices)
{
    TMesh m;
    // Fewer than three slices enclose no volume; a node's 0 must be replaced by the view's default
    // before this call, or it becomes 3.
    slices = std::max(slices, 3);
    const double z0 = -height / 2, z1 = height / 2;
    // Four rings of vertices per wall or face, each with its own normals.
    auto ring = [&](double r, double z, double nr, double nz) {
        const unsigned start = static_cast<unsigned>(m.VertexCount());
        // One vertex more than slices: the last repeats the position of the first, so a band can
        // use i + 1 without wrapping around.
        for (int i = 0; i <= slices; ++i) {
            const double a = 2 * std::numbers::pi * i / slices;
            AddVertex(m, r * std::cos(a), r * std::sin(a), z, nr * std::cos(a), nr * std::sin(a), nz);
        }
        return start;
    };
    auto band = [&](unsigned lower, unsigned upper) {
        for (unsigned i = 0; i < static_cast<unsigned>(slices); ++i)
            AddQuad(m, lower + i, lower + i + 1, upper + i + 1, upper + i);
    };
    // Each band gets two rings of its own, so the rims have separate vertices with different
    // normals and look sharp. With 24 slices that makes 8 x 25 = 200 vertices and 4 x 24 x 2 = 192
    // triangles. C++ leaves open which ring call runs first, but the returned starts fit either
    // way.
    band(ring(radius, z0, 1, 0), ring(radius, z1, 1, 0));               // outside
    band(ring(innerRadius, z1, -1, 0), ring(innerRadius, z0, -1, 0));   // inside
    band(ring(innerRadius, z1, 0, 1), ring(radius, z1, 0, 1));          // top
    band(ring(radius, z0, 0, -1), ring(innerRadius, z0, 0, -1));        // bottom
    return m;
}

TMesh PrismMesh(const std::vector<TOutline>& outlines, double height)
{
    TMesh m;
    const std::vector<std::array<int, 3>> caps = TriangulateOutlines(outlines);
    if (caps.empty())
        return m;
    // Must be concatenated exactly as TriangulateOutlines counts them, short outlines included,
    // because the cap triangles index into this list.
    std::vector<TPoint2> points;
    for (const TOutline& o : outlines)
        points.insert(points.end(), o.begin(), o.end());
    // Caps: the bottom (z = 0) faces down, the top faces up.
    const unsigned bottom = 0;
    for (const TPoint2& p : points)
        AddVertex(m, p.X, p.Y, 0, 0, 0, -1);
    const unsigned top = static_cast<unsigned>(m.VertexCount());
    for (const TPoint2& p : points)
        AddVertex(m, p.X, p.Y, height, 0, 0, 1);
    for (const auto& t : caps) {
        // The triangles run counter-clockwise seen from above, so the bottom swaps two corners to
        // face down.
        m.Indices.insert(m.Indices.end(), {bottom + static_cast<unsigned>(t[0]), bottom + static_cast<unsigned>(t[2]),
                                           bottom + static_cast<unsigned>(t[1])});
        m.Indices.insert(m.Indices.end(), {top + static_cast<unsigned>(t[0]), top + static_cast<unsigned>(t[1]),
                                           top + static_cast<unsigned>(t[2])});
    }
    // Walls: one quad per edge with the normal pointing away from the solid (outer outline turned
    // counter-clockwise, holes clockwise).
    for (std::size_t k = 0; k < outlines.size(); ++k) {
        const TOutline& o = outlines[k];
        if (o.size() < 3)
            continue;
        const bool ccw = SignedArea(o) > 0;
        const bool wantCcw = k == 0;
        for (std::size_t i = 0; i < o.size(); ++i) {
            TPoint2 p = o[i], q = o[(i + 1) % o.size()];
            // Swapping the ends of an edge has the effect of walking the outline the other way,
            // which puts the solid on the left of p to q.
            if (ccw != wantCcw)
                std::swap(p, q);
            const double dx = q.X - p.X, dy = q.Y - p.Y, len = std::hypot(dx, dy);
            // A closed outline that repeats its start has an edge of zero length; dividing by it
            // would give an undefined normal.
            if (len == 0)
                continue;
            // The edge direction turned a quarter clockwise, away from the solid on its left: the
            // edge from (0, 0) to (4, 0) gets the normal (0, -1).
            const double nx = dy / len, ny = -dx / len;
            const unsigned s = static_cast<unsigned>(m.VertexCount());
            AddVertex(m, p.X, p.Y, 0, nx, ny, 0);
            AddVertex(m, q.X, q.Y, 0, nx, ny, 0);
            AddVertex(m, q.X, q.Y, height, nx, ny, 0);
            AddVertex(m, p.X, p.Y, height, nx, ny, 0);
            AddQuad(m, s, s + 1, s + 2, s + 3);
        }
    }
    return m;
}

} // namespace scene
