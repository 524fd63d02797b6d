// Surfaces (sides, distances, normals) and cells (expressions, location, boundary distances).
#include "Cell.h"
#include "Matter.h"
#include "Surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace transport {
namespace {

constexpr double Nudge = surface::Nudge;

TEST(Surface, DistancesFromInsideOutsideAndTangent)
{
    const double r2 = std::sqrt(0.5);
    struct Case
    {
        const char* Name;
        surface S;
        Vec3 From, Direction;
        double Expected; // NoCrossing for none
    };
    const Case cases[] = {
        {"plane ahead", surface::Make(PlaneZ, 2.0), {0, 0, 0}, {0, 0, 1}, 2.0 + Nudge},
        {"plane behind", surface::Make(PlaneZ, 2.0), {0, 0, 3}, {0, 0, 1}, NoCrossing},
        {"plane from above, moving down", surface::Make(PlaneZ, 2.0), {0, 0, 3}, {0, 0, -1}, 1.0 + Nudge},
        {"plane parallel", surface::Make(PlaneX, 1.0), {0, 0, 0}, {0, 1, 0}, NoCrossing},
        {"plane slanted",
         surface::Make(PlaneY, 1.0),
         {0, 0, 0},
         {0, 0.5, std::sqrt(0.75)},
         2.0 * (1.0 + Nudge)},
        {"on a plane toward its positive side", surface::Make(PlaneZ, 2.0), {0, 0, 2}, {0, 0, 1}, NoCrossing},
        {"on a plane toward its negative side", surface::Make(PlaneZ, 2.0), {0, 0, 2}, {0, 0, -1}, Nudge},
        {"cylinder from inside", surface::Make(CylinderZ, 2.0, 1.0, 1.0), {1, 1, 0}, {1, 0, 0}, 2.0 + Nudge},
        {"cylinder from outside",
         surface::Make(CylinderZ, 2.0, 1.0, 1.0),
         {-5, 1, 0},
         {1, 0, 0},
         4.0 + Nudge},
        {"cylinder from outside, moving away",
         surface::Make(CylinderZ, 2.0, 1.0, 1.0),
         {-5, 1, 0},
         {-1, 0, 0},
         NoCrossing},
        {"cylinder tangent", surface::Make(CylinderZ, 2.0, 1.0, 1.0), {-5, 3, 0}, {1, 0, 0}, NoCrossing},
        {"cylinder missed", surface::Make(CylinderZ, 2.0, 1.0, 1.0), {-5, 4, 0}, {1, 0, 0}, NoCrossing},
        {"cylinder along its axis",
         surface::Make(CylinderZ, 2.0, 1.0, 1.0),
         {1, 1, 0},
         {0, 0, -1},
         NoCrossing},
        {"cylinder slanted from inside",
         surface::Make(CylinderZ, 1.0),
         {0, 0, 0},
         {r2, 0, r2},
         (1.0 + Nudge) / r2},
        {"cylinder about x", surface::Make(CylinderX, 1.0, 2.0, 0.0), {7, 2, 0}, {0, 0, 1}, 1.0 + Nudge},
        {"cylinder about y", surface::Make(CylinderY, 1.0, 0.0, 3.0), {0, 9, 6}, {0, 0, -1}, 2.0 + Nudge},
        {"sphere from its centre", surface::Make(Sphere, 1.0, 0, 0, 5), {0, 0, 5}, {0, 1, 0}, 1.0 + Nudge},
        {"sphere from outside", surface::Make(Sphere, 1.0, 0, 0, 5), {0, 0, 0}, {0, 0, 1}, 4.0 + Nudge},
        {"sphere from outside, moving away",
         surface::Make(Sphere, 1.0, 0, 0, 5),
         {0, 0, 0},
         {0, 0, -1},
         NoCrossing},
        {"sphere tangent", surface::Make(Sphere, 1.0, 0, 0, 5), {1, 0, 0}, {0, 0, 1}, NoCrossing},
        {"cone from inside",
         surface::Make(ConeZ, 0.0, 1.0, 1.0),
         {0, 0, 5},
         {1, 0, 0},
         5.0 + std::sqrt(2.0) * Nudge},
        {"cone from outside",
         surface::Make(ConeZ, 0.0, 1.0, 1.0),
         {10, 0, 5},
         {-1, 0, 0},
         5.0 + std::sqrt(2.0) * Nudge},
        {"cone through the other nappe", surface::Make(ConeZ, 0.0, 1.0, 1.0), {1, 0, -5}, {0, 0, 1}, 6.0},
        {"cone of the negative nappe", surface::Make(ConeZ, 0.0, 1.0, -1.0), {1, 0, 5}, {0, 0, -1}, 6.0},
        {"cone about x", surface::Make(ConeX, 2.0, 0.25, 1.0), {6, 0, 0}, {0, 1, 0}, 2.0},
        {"cone about y", surface::Make(ConeY, -1.0, 4.0, -1.0), {0, -2, 5}, {0, 0, -1}, 3.0},
        // Parallel to a generator (t = 3, cos = 1/2): one root of the linear equation.
        {"cone along a generator",
         surface::Make(ConeZ, 0.0, 3.0, 1.0),
         {-2, 0, 0},
         {std::sqrt(0.75), 0, 0.5},
         4.0 / std::sqrt(12.0)},
        {"cone along a generator, moving away",
         surface::Make(ConeZ, 0.0, 3.0, 1.0),
         {-2, 0, 0},
         {-std::sqrt(0.75), 0, -0.5},
         NoCrossing},
    };
    for (const Case& c : cases) {
        const double d = c.S.Distance(c.From, c.Direction);
        if (c.Expected == NoCrossing)
            EXPECT_EQ(d, NoCrossing) << c.Name;
        else
            EXPECT_NEAR(d, c.Expected, 1e-7) << c.Name;
        if (c.Expected != NoCrossing) {
            // The crossing lands just beyond the surface: the side has changed.
            const Vec3 at = c.From + d * c.Direction;
            EXPECT_NE(c.S.Side(at), c.S.Side(c.From)) << c.Name;
        }
    }
}

TEST(Surface, SidesAndNormals)
{
    const surface plane = surface::Make(PlaneZ, 1.0), cylinder = surface::Make(CylinderZ, 2.0, 0.0, 0.0);
    const surface sphere = surface::Make(Sphere, 2.0, 0, 0, 0), cone = surface::Make(ConeZ, 0.0, 1.0, 1.0);
    EXPECT_TRUE(plane.Side({0, 0, 1})); // on the surface counts as positive
    EXPECT_FALSE(plane.Side({0, 0, 0.999}));
    EXPECT_TRUE(cylinder.Side({2, 0, 7}));
    EXPECT_FALSE(cylinder.Side({1.9, 0, 7}));
    EXPECT_TRUE(sphere.Side({0, 2, 0}));
    EXPECT_FALSE(sphere.Side({0, 1.9, 0}));
    EXPECT_FALSE(cone.Side({0.5, 0, 1})); // inside the positive nappe
    EXPECT_TRUE(cone.Side({0.5, 0, -1})); // inside the other nappe: not this surface's inside
    EXPECT_TRUE(cone.Side({2, 0, 1}));

    const double r2 = std::sqrt(0.5);
    EXPECT_DOUBLE_EQ(plane.CosineToNormal({5, 5, 1}, {0.6, 0, -0.8}), 0.8);
    EXPECT_DOUBLE_EQ(cylinder.CosineToNormal({0, 2, 0}, {0, 1, 0}), 1.0);
    EXPECT_DOUBLE_EQ(cylinder.CosineToNormal({0, 2, 0}, {1, 0, 0}), 0.0);
    EXPECT_NEAR(sphere.CosineToNormal({0, 0, 2}, {r2, 0, r2}), r2, 1e-15);
    EXPECT_NEAR(cone.CosineToNormal({1, 0, 1}, {r2, 0, -r2}), 1.0, 1e-12); // along the normal
    EXPECT_NEAR(cone.CosineToNormal({1, 0, 1}, {r2, 0, r2}), 0.0, 1e-12);  // along the generator
    EXPECT_THROW(surface::Make(11, 1.0), std::invalid_argument);
}

TEST(Cell, ExpressionsFoldLeftToRightWithoutPrecedence)
{
    // Surfaces 1, 2, 3 are the planes x = 0, y = 0, z = 0: the literals A, B, C can be set freely.
    // Surface 0 (x = 100) is never on its positive side here.
    const surface table[] = {surface::Make(PlaneX, 100.0), surface::Make(PlaneX, 0.0),
                             surface::Make(PlaneY, 0.0), surface::Make(PlaneZ, 0.0)};
    using F = std::function<bool(bool, bool, bool)>;
    const std::pair<const char*, F> cases[] = {
        {" 1 2 : 3 ", [](bool a, bool b, bool c) { return (a && b) || c; }},
        {" 1 : 2 3 ", [](bool a, bool b, bool c) { return (a || b) && c; }},
        {" 1 : ( 2 3 ) ", [](bool a, bool b, bool c) { return a || (b && c); }},
        {" -1 ( 2 : 3 ) ", [](bool a, bool b, bool c) { return !a && (b || c); }},
        {" ( 1 : 2 ) ( -3 ) ", [](bool a, bool b, bool c) { return (a || b) && !c; }},
        {" ( ( 1 ) : ( 2 ) ) -3 ", [](bool a, bool b, bool c) { return (a || b) && !c; }},
        {" 1 ( 2 : ( -3 1 ) ) ", [](bool a, bool b, bool c) { return a && (b || (!c && a)); }},
        {" 1 : 2 : 3 ", [](bool a, bool b, bool c) { return a || b || c; }},
        {" 1 ( ) 2 ", [](bool a, bool b, bool) { return a && b; }}, // an empty group is nothing
        {" 1 : ( ) ", [](bool a, bool, bool) { return a; }},
        {" -( 1 ) : 2 ", [](bool a, bool b, bool) { return !a || b; }}, // '-' negates the next literal
        {" 3 -0 ", [](bool, bool, bool c) { return c; }},               // surface 0, negated
        {"3:-2", [](bool, bool b, bool c) { return c || !b; }},
        {"", [](bool, bool, bool) { return false; }},
        {" ( ) ", [](bool, bool, bool) { return false; }},
    };
    for (const auto& [text, expected] : cases) {
        const cell c(text, table);
        // The same expression joined 100 groups deep to an always true literal (-0, x < 100): too
        // deep for the compiled program, it is evaluated group by group, with the same values.
        std::string nested = text;
        for (int level = 0; level < 100; ++level)
            nested = " -0 ( " + nested + " ) ";
        const cell deep(nested, table);
        for (int bits = 0; bits < 8; ++bits) {
            const bool a = bits & 1, b = bits & 2, z = bits & 4;
            const Vec3 p{a ? 1.0 : -1.0, b ? 1.0 : -1.0, z ? 1.0 : -1.0};
            EXPECT_EQ(c.Contains(p), expected(a, b, z))
                << "\"" << text << "\" A=" << a << " B=" << b << " C=" << z;
            if (!c.Literals().empty()) { // with nothing inside, the nesting is the literal alone
                EXPECT_EQ(deep.Contains(p), expected(a, b, z)) << "deep \"" << text << "\"";
            }
        }
    }
    const cell parsed(" 17 -0 -16 ", std::vector<surface>(18));
    ASSERT_EQ(parsed.Literals().size(), 3u);
    EXPECT_EQ(parsed.Literals()[1].Surface, 0);
    EXPECT_TRUE(parsed.Literals()[1].Negated);
    EXPECT_EQ(cell(" 2 ( 3 ( 1 ) ) ", table).Levels(), 3);

    EXPECT_THROW(cell(" ( 1 ", table), ECellExpression);
    EXPECT_THROW(cell(" 1 ) ", table), ECellExpression);
    EXPECT_THROW(cell(" 1 4 ", table), ECellExpression);
}

// The coaxial detector with a cylindrical collimator: surfaces and cells of the detector geometry.
class CoaxialDetector : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (double z : {0.0, 0.2, 0.5, 0.57, 4.5, 4.53, 6.45, 6.5, 7.0, 7.1})
            G.AddSurface(surface::Make(PlaneZ, z));
        for (double r : {0.5, 0.53, 2.93, 3.0, 3.1, 3.9, 4.0})
            G.AddSurface(surface::Make(CylinderZ, r));
        G.AddSurface(surface::Make(PlaneZ, -1.9));      // 17: back of the collimator
        G.AddSurface(surface::Make(PlaneZ, 8.1));       // 18: its front
        G.AddSurface(surface::Make(CylinderZ, 1.9999)); // 19: its opening
        G.AddSurface(surface::Make(CylinderZ, 6.0));    // 20: its outside
        for (const char* e : {" 3 -6 -12 ( 5 : 11 ) ", " 2 -7 -13 ( 12 : 6 : ( -3 11 ) ) ",
                              " -11 -5  2 ( 10 : 4 ) ", " 13 -14 -7  2 ", " -4 -10  2 ",
                              " 1 -8 -15 ( 14 : 7 ) ", " 1 -2 -14 ", " 0 -16 -9 ( -1 : 15 : 8 ) ",
                              " 17 -0 -16 ", " 9 -18 -19 ", " 17 -18 -20 19 ( 16 : 9 ) ", " -17 : 18 : 20 "})
            G.AddCell(e);
    }
    CellGeometry G;
};

TEST_F(CoaxialDetector, EveryRegionIsLocatedInItsCell)
{
    const std::pair<Vec3, int> cases[] = {
        {{2, 0, 3}, 0},     {{0, 0, 5}, 0},      {{0, 1, 6.4}, 0},  // active crystal, also above the hole
        {{2, 0, 6.47}, 1},  {{2.95, 0, 3}, 1},   {{2, 0, 0.52}, 1}, // front, side and back dead layers
        {{0.515, 0, 3}, 2}, {{0, 0, 4.51}, 2},                      // dead layers of the hole
        {{0, 3.05, 3}, 3},                                          // cladding
        {{0, 0, 3}, 4},     {{0.2, 0, 0.52}, 4},                    // the hole, open at the back
        {{3.5, 0, 3}, 5},   {{0, 0, 6.8}, 5},                       // inside the cap
        {{1, 0, 0.3}, 6},                                           // mounting
        {{3.95, 0, 3}, 7},  {{0, 0, 7.05}, 7},   {{0, 0, 0.1}, 7},  // cap walls
        {{1, 0, -1}, 8},                                            // behind the detector
        {{0, 0, 7.5}, 9},                                           // collimator opening
        {{3, 0, 7.5}, 10},  {{5, 0, 3}, 10},     {{5, 0, -1}, 10},  // collimator body
        {{0, 0, 20}, 11},   {{7, 0, 0}, 11},     {{0, 0, -3}, 11},  // outside
    };
    for (const auto& [p, expected] : cases)
        EXPECT_EQ(G.Locate(p), expected) << p.x << " " << p.y << " " << p.z;
}

TEST_F(CoaxialDetector, BoundaryDistancesAndCrossings)
{
    // From the crystal upward: every surface the expression names counts, so the plane of the hole's
    // bottom dead layer (z = 4.53) comes first, though the cell goes on above it.
    EXPECT_NEAR(G.DistanceToBoundary(0, {2, 0, 3}, {0, 0, 1}), 1.53 + Nudge, 1e-12);
    EXPECT_NEAR(G.DistanceToBoundary(0, {2, 0, 5}, {0, 0, 1}), 1.45 + Nudge, 1e-12);
    EXPECT_NEAR(G.DistanceToBoundary(0, {2, 0, 3}, {1, 0, 0}), 0.93 + Nudge, 1e-12);
    // From the hole upward: its bottom at z = 4.5; then through the dead layer into the crystal.
    Vec3 p{0, 0, 3};
    const Vec3 up{0, 0, 1};
    int cellIndex = G.Locate(p);
    std::vector<int> path = {cellIndex};
    while (cellIndex != G.CellCount() - 1) {
        const double d = G.DistanceToBoundary(cellIndex, p, up);
        ASSERT_LT(d, NoCrossing);
        p = p + d * up;
        cellIndex = G.Locate(p);
        path.push_back(cellIndex);
    }
    EXPECT_EQ(path, (std::vector<int>{4, 2, 0, 1, 5, 7, 9, 11}));
    // A region the table does not cover: location gives the cell count.
    CellGeometry ball;
    ball.AddSurface(surface::Make(Sphere, 1.0));
    ball.AddCell(" -0 ");
    EXPECT_EQ(ball.Locate({0, 0, 0}), 0);
    EXPECT_EQ(ball.Locate({0, 0, 2}), 1);
    EXPECT_EQ(ball.DistanceToBoundary(0, {0, 0, 0}, {1, 0, 0}), 1.0 + Nudge);
    EXPECT_THROW(ball.AddSurface(surface::Make(PlaneZ, 0.0)), std::logic_error);
}

} // namespace
} // namespace transport
