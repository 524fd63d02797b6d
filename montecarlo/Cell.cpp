/*
 * Turns a cell's text into tests for whether a point lies inside it and how far a flight goes to
 * its boundary. The constructor parses the text once into literals and tokens, then compiles a
 * postfix program that the membership test runs. The geometry class owns the surface table the
 * cells point into, so surfaces come first and cells after. The surface index found with a
 * distance can be handed to LocateAcross, which tries the cells on that surface first.
 */
#include "Cell.h"

#include "Matter.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace transport {

namespace {

bool SamePlace(const surface& a, const surface& b)
{
    return a.Kind == b.Kind && a.Sheet == b.Sheet && a.X0 == b.X0 && a.Y0 == b.Y0 && a.Z0 == b.Z0 &&
           a.D == b.D && a.R == b.R && a.T == b.T;
}

} // namespace

cell::cell(std::string_view expression, std::span<const surface> surfaces)
    : FExpression(expression), FSurfaces(surfaces)
{
    // Both flags wait for the next index and are cleared only there, so a sign before a bracket
    // reaches the group's first literal alone: "1 -(2 3)" means 1 AND (NOT 2 AND 3).
    bool negated = false, orConnector = false;
    int opens = 0, closes = 0, depth = 0;
    std::size_t i = 0;
    while (i < expression.size()) {
        const char c = expression[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            long index = 0;
            while (i < expression.size() && std::isdigit(static_cast<unsigned char>(expression[i]))) {
                index = std::min(index * 10 + (expression[i] - '0'), 1000000000L);
                ++i;
            }
            if (index >= static_cast<long>(surfaces.size()))
                throw ECellExpression("Cell expression \"" + FExpression + "\" names surface " +
                                      std::to_string(index) + " of a table of " +
                                      std::to_string(surfaces.size()));
            FLiterals.push_back({static_cast<int>(index), negated, orConnector, opens, closes});
            FTokens.push_back({TokenLiteral, static_cast<int>(FLiterals.size()) - 1});
            negated = orConnector = false;
            continue;
        }
        if (c == '-') {
            negated = true;
        } else if (c == ':') {
            orConnector = true;
        } else if (c == '(') {
            ++opens;
            ++depth;
            FTokens.push_back({TokenOpen, -1});
        } else if (c == ')') {
            ++closes;
            if (--depth < 0)
                throw ECellExpression("Cell expression \"" + FExpression + "\" closes a group never opened");
            // The group being closed still has its open token in the list, so back() exists.
            // Popping also clears nested empties: in "(())" the inner pair goes first and leaves
            // the outer bracket last.
            if (FTokens.back().Kind == TokenOpen)
                FTokens.pop_back(); // an empty group holds no literal
            else
                FTokens.push_back({TokenClose, -1});
        }
        ++i;
    }
    if (depth != 0)
        throw ECellExpression("Cell expression \"" + FExpression + "\" leaves a group open");
    FLevels = 1 + opens;
    for (const Literal& l : FLiterals) {
        if (std::find(FBoundary.begin(), FBoundary.end(), l.Surface) == FBoundary.end())
            FBoundary.push_back(l.Surface);
        FLiteralShapes.push_back(ShapeOf(surfaces[static_cast<std::size_t>(l.Surface)], l.Surface));
        FLiteralShapes.back().Negated = l.Negated;
    }
    // Twins stay in FBoundary but are measured once. If surfaces 3 and 5 coincide and the text
    // names 3 first, only 3 is measured and reported.
    for (std::size_t i = 0; i < FBoundary.size(); ++i) {
        const surface& named = surfaces[static_cast<std::size_t>(FBoundary[i])];
        const auto twin = [&](int before) { return SamePlace(surfaces[static_cast<std::size_t>(before)], named); };
        if (std::any_of(FBoundary.begin(), FBoundary.begin() + static_cast<std::ptrdiff_t>(i), twin))
            continue;
        const Shape shape = ShapeOf(named, FBoundary[i]);
        if (shape.Kind == ShapePlaneZ)
            FBoundaryPlanes.push_back({shape.A, shape.Surface});
        else if (shape.Kind == ShapeCylinderZ)
            FBoundaryCylinders.push_back({shape.X0, shape.Y0, shape.A, shape.Surface});
        else
            FBoundaryOthers.push_back(shape);
    }
    std::size_t pos = 0;
    CompileSequence(pos, 0);
    FAllAnd = std::none_of(FProgram.begin(), FProgram.end(), [](const Step& s) { return s.Literal == StepOr; });
}

// Emits the steps of one bracket level and returns its first member's connector, with which the
// caller joins the whole group. depth counts the values already on the stack when the level
// starts. For "1 (2 : 3)" the steps are 1, 2, 3, OR, AND; the group starts at depth 1, so literal
// 3 brings FDepth to 3.
bool cell::CompileSequence(std::size_t& pos, int depth)
{
    // The same fold as Fold: the first member, then each further member joined by its connector.
    bool first = true, firstOr = false;
    while (pos < FTokens.size() && FTokens[pos].Kind != TokenClose) {
        bool memberOr;
        if (FTokens[pos].Kind == TokenOpen) {
            ++pos;
            memberOr = CompileSequence(pos, depth + (first ? 0 : 1));
            ++pos; // the closing bracket
        } else {
            const int l = FTokens[pos].Literal;
            FProgram.push_back({l});
            FDepth = std::max(FDepth, depth + (first ? 1 : 2));
            memberOr = FLiterals[static_cast<std::size_t>(l)].Or;
            ++pos;
        }
        if (first) {
            firstOr = memberOr;
            first = false;
        } else {
            FProgram.push_back({memberOr ? StepOr : StepAnd});
        }
    }
    return firstOr;
}

// Recursive counterpart of the compiled program, for expressions too deep for the fixed stack.
// Only a first member sets orConnector, so memberOr is never read unset because empty groups were
// removed.
bool cell::Fold(const Vec3& p, std::size_t& pos, bool& orConnector) const
{
    bool value = false, first = true;
    while (pos < FTokens.size() && FTokens[pos].Kind != TokenClose) {
        bool member, memberOr;
        if (FTokens[pos].Kind == TokenOpen) {
            ++pos;
            member = Fold(p, pos, memberOr);
            ++pos; // the closing bracket
        } else {
            const Literal& l = FLiterals[static_cast<std::size_t>(FTokens[pos].Literal)];
            member = FSurfaces[static_cast<std::size_t>(l.Surface)].Side(p) != l.Negated;
            memberOr = l.Or;
            ++pos;
        }
        if (first) {
            value = member;
            orConnector = memberOr;
            first = false;
        } else {
            value = memberOr ? (value || member) : (value && member);
        }
    }
    return value;
}

bool cell::Contains(const Vec3& p) const
{
    // Without this test an empty expression would pass the all-AND loop and hold every point.
    if (FLiterals.empty())
        return false;
    if (FAllAnd) {
        for (const Shape& l : FLiteralShapes)
            if (SideOf(l, p) == l.Negated)
                return false;
        return true;
    }
    if (FDepth > MaxStackDepth) {
        std::size_t pos = 0;
        bool orConnector = false;
        return Fold(p, pos, orConnector);
    }
    bool stack[MaxStackDepth];
    int top = 0;
    for (const Step& step : FProgram) {
        if (step.Literal >= 0) {
            const Shape& l = FLiteralShapes[static_cast<std::size_t>(step.Literal)];
            stack[top++] = SideOf(l, p) != l.Negated;
        } else {
            --top;
            stack[top - 1] = step.Literal == StepOr ? (stack[top - 1] || stack[top]) : (stack[top - 1] && stack[top]);
        }
    }
    return stack[0];
}

cell::Shape cell::ShapeOf(const surface& s, int index)
{
    Shape shape;
    shape.Surface = index;
    if (s.Kind == PlaneZ) {
        shape.Kind = ShapePlaneZ;
        shape.A = s.D;
    } else if (s.Kind == CylinderZ) {
        shape.Kind = ShapeCylinderZ;
        shape.A = s.R;
        shape.X0 = s.X0;
        shape.Y0 = s.Y0;
    } else if (s.Kind == Sphere) {
        shape.Kind = ShapeSphere;
        shape.A = s.R;
        shape.X0 = s.X0;
        shape.Y0 = s.Y0;
        shape.Z0 = s.Z0;
    }
    return shape;
}

double cell::DistanceToBoundary(const Vec3& p, const Vec3& direction) const
{
    int surface;
    return DistanceToBoundary(p, direction, surface);
}

double cell::DistanceToBoundary(const Vec3& p, const Vec3& dir, int& surface) const
{
    // The same formulas as the surfaces' own Distance, with the divisions by the direction's z and by
    // 1 - z^2 done once for all the planes and all the cylinders.
    double nearest = NoCrossing;
    surface = -1;
    if (!FBoundaryPlanes.empty() && dir.z != 0.0) {
        const double perZ = 1.0 / dir.z;
        for (const PlaneShape& plane : FBoundaryPlanes) {
            // The target lies Nudge past the plane as seen from p, so that the flight ends on the
            // other side. With p.z = 0, a plane at 5 and dir.z = 0.5, d is 10 plus twice Nudge;
            // with dir.z = -0.5 it is negative and dropped.
            const double target = plane.Z > p.z ? plane.Z + surface::Nudge : plane.Z - surface::Nudge;
            const double d = (target - p.z) * perZ;
            if (d >= 0.0 && d < nearest) {
                nearest = d;
                surface = plane.Surface;
            }
        }
    }
    // Along the axis k would be 0, and the side wall is never met. k stands for x^2 + y^2, so the
    // direction must have unit length.
    if (!FBoundaryCylinders.empty() && dir.z != 1.0 && dir.z != -1.0) {
        const double k = 1.0 - dir.z * dir.z;
        const double perK = 1.0 / k, across = dir.x * dir.x + dir.y * dir.y;
        for (const CylinderShape& cylinder : FBoundaryCylinders) {
            const double a = p.x - cylinder.X0, b = p.y - cylinder.Y0;
            const double R = cylinder.R;
            const double along = dir.x * a + dir.y * b;
            const bool inside = R * R > a * a + b * b;
            // Outside and moving away: both roots lie behind (their margin, about 2 R 1e-8 relative to
            // R^2, is far above rounding).
            if (!inside && along >= 0.0)
                continue;
            const double r = std::max(0.0, inside ? R + surface::Nudge : R - surface::Nudge);
            const double cross = dir.y * a - dir.x * b;
            // D2 is the discriminant of the crossing quadratic, rewritten with cross; negative
            // means the line misses. With the axis at 0, R = 5, p on the x axis, direction +x and
            // Nudge ignored, p.x = 3 gives root 5, along 3 and d = 2; p.x = -8 gives along -8 and
            // d = 3.
            const double D2 = r * r * across - cross * cross;
            if (D2 < 0.0)
                continue;
            // From inside, the nearer root lies behind (root > |along|) and the farther one ahead; from
            // outside moving in, the nearer one is the crossing.
            const double root = std::sqrt(D2);
            const double d = (inside ? root - along : -(root + along)) * perK;
            if (d > 0.0 && d < nearest) {
                nearest = d;
                surface = cylinder.Surface;
            }
        }
    }
    for (const Shape& shape : FBoundaryOthers) {
        const double d = FSurfaces[static_cast<std::size_t>(shape.Surface)].Distance(p, dir);
        // Strictly smaller, so at equal distances a plane wins over a cylinder and both win over
        // the rest.
        if (d < nearest) {
            nearest = d;
            surface = shape.Surface;
        }
    }
    return nearest;
}

int CellGeometry::AddSurface(const surface& s)
{
    // Cells hold a span over this vector's buffer, and a push_back that reallocates would leave
    // them pointing at freed memory.
    if (!FCells.empty())
        throw std::logic_error("Surfaces must be added before the first cell");
    FSurfaces.push_back(s);
    return SurfaceCount() - 1;
}

int CellGeometry::AddCell(std::string_view expression)
{
    FCells.emplace_back(expression, std::span<const surface>(FSurfaces));
    const int index = CellCount() - 1;
    FAcross.resize(FSurfaces.size());
    // Twins of a named surface list the cell too, since a neighbouring cell may report either one.
    // Indices only grow, so checking back() is enough to keep a cell bounded by two twins from
    // entering a list twice.
    for (int named : FCells.back().Boundary())
        for (std::size_t s = 0; s < FSurfaces.size(); ++s)
            if (SamePlace(FSurfaces[s], FSurfaces[static_cast<std::size_t>(named)]) &&
                (FAcross[s].empty() || FAcross[s].back() != index))
                FAcross[s].push_back(index);
    return index;
}

int CellGeometry::LocateAcross(int surface, const Vec3& p) const
{
    if (surface >= 0 && static_cast<std::size_t>(surface) < FAcross.size())
        for (int c : FAcross[static_cast<std::size_t>(surface)])
            if (FCells[static_cast<std::size_t>(c)].Contains(p))
                return c;
    return Locate(p);
}

int CellGeometry::Locate(const Vec3& p) const
{
    for (int i = 0; i < CellCount(); ++i)
        if (FCells[static_cast<std::size_t>(i)].Contains(p))
            return i;
    return CellCount();
}

} // namespace transport
