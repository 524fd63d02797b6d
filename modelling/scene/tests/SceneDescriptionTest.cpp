// The scene description: its text form (what tests of every builder compare), world frames of
// nested nodes, the bounding radius views fit to, the orbit camera, and the meshes of the
// primitives the graphics library lacks.

#include "OrbitCamera.h"
#include "SceneDescription.h"
#include "SceneMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace scene;

namespace {

// Half opaque, which shows as the last number of rgba in the expected lines.
const TColor Grey{0.75, 0.85, 0.85, 0.5};

} // namespace

// Nodes are added in the order of the expected lines, since the description keeps that order.
// Optional parts appear only where a node sets them: slices, turned, axes, hidden and the parent.
TEST(SceneDescription, DescribesEveryShapeWithItsSizesPlacementColourAndParent)
{
    TSceneDescription d;
    const int group = d.Add(Group(QStringLiteral("ADummy")));
    TSceneNode barrel = Cylinder(QStringLiteral("Barrel"), 10, 70, Grey);
    // A slice count other than 0 is part of the text; the other round solids here leave it at 0
    // and their lines do not mention it.
    barrel.Slices = 36;
    d.Add(barrel, group);
    TSceneNode box = Box(QStringLiteral("Source"), 0.2, 0.2, 0.2, {0, 1, 0.3, 1});
    box.Position = {1, -2, 3.5};
    box.ShowAxes = true;
    d.Add(box, group);
    TSceneNode content = Cone(QStringLiteral("Cone"), 30, 20, 70, {0.2, 0.6, 0.8, 1});
    content.Visible = false;
    content.Rotation = {0, 90, 0};
    d.Add(content);
    d.Add(Tube(QStringLiteral("Pipe"), 10, 8, 70, {0.75, 0.85, 0.85, 1}));
    // An empty name must still print as a pair of quotes, so the line keeps its form.
    d.Add(Sphere(QString(), 35, Grey));
    // The braces nest as list of outlines, outline, point: this is one triangular outline without
    // holes.
    d.Add(Prism(QStringLiteral("Cont0"), {{{0, 0}, {2, 0}, {0, 1}}}, 5, Grey));

    const QStringList expected = {
        "\"ADummy\" Group at (0, 0, 0)",
        "\"Barrel\" Cylinder r 10 h 70 slices 36 at (0, 0, 0) rgba(0.75, 0.85, 0.85, 0.5) in 0",
        "\"Source\" Box 0.2 x 0.2 x 0.2 at (1, -2, 3.5) rgba(0, 1, 0.3, 1) axes in 0",
        "\"Cone\" Cone r 30 top 20 h 70 at (0, 0, 0) turned (0, 90, 0) rgba(0.2, 0.6, 0.8, 1) hidden",
        "\"Pipe\" Tube r 10 inner 8 h 70 at (0, 0, 0) rgba(0.75, 0.85, 0.85, 1)",
        "\"\" Sphere r 35 at (0, 0, 0) rgba(0.75, 0.85, 0.85, 0.5)",
        "\"Cont0\" Prism h 5 [(0, 0) (2, 0) (0, 1)] at (0, 0, 0) rgba(0.75, 0.85, 0.85, 0.5)",
    };
    EXPECT_EQ(d.Describe(), expected);
    // Source was added third, after the group and the barrel, so its index is 2.
    EXPECT_EQ(d.Find(QStringLiteral("Source")), 2);
    EXPECT_EQ(d.Find(QStringLiteral("nothing")), -1);
}

// The group's turn carries the child's position (1, 2, 3) to (3, 1, 2), and the group's own
// position then adds 10 along x, which gives (13, 1, 2). Turning in another order, or moving
// before turning, would give a different origin.
TEST(SceneDescription, WorldFramesComposeParentPlacementsAndTurns)
{
    TSceneDescription d;
    TSceneNode group = Group(QStringLiteral("Lying"));
    group.Position = {10, 0, 0};
    group.Rotation = {90, 0, 90}; // local x -> world y, local y -> world z, local z -> world x
    const int g = d.Add(group);
    TSceneNode child = Box(QStringLiteral("Child"), 1, 1, 1, Grey);
    child.Position = {1, 2, 3};
    const int c = d.Add(child, g);

    const TFrame f = d.WorldFrame(c);
    const TVec3 origin = f.Origin;
    EXPECT_NEAR(origin.X, 13, 1e-12);
    EXPECT_NEAR(origin.Y, 1, 1e-12);
    EXPECT_NEAR(origin.Z, 2, 1e-12);
    // Apply yields a point that includes the frame's origin, so the origin is subtracted below to
    // compare the bare direction. The child has no turn of its own, so its local z follows the
    // group's to world x.
    const TVec3 localZ = f.Apply({0, 0, 1});
    EXPECT_NEAR(localZ.X - origin.X, 1, 1e-12);
    EXPECT_NEAR(localZ.Y - origin.Y, 0, 1e-12);
    EXPECT_NEAR(localZ.Z - origin.Z, 0, 1e-12);
}

// Covers the empty scene, a moved box, a hidden solid and a turned prism, whose solid starts at
// its origin instead of being centred on it.
TEST(SceneDescription, BoundingRadiusHoldsVisibleSolidsOnly)
{
    TSceneDescription d;
    EXPECT_EQ(d.BoundingRadius(), 0);
    TSceneNode box = Box(QStringLiteral("B"), 6, 8, 0, Grey);
    box.Position = {0, 0, 10};
    d.Add(box);
    // Half sizes 3 and 4 at height 10 give a radius of about 11.18.
    EXPECT_DOUBLE_EQ(d.BoundingRadius(), std::hypot(3, 4, 10)); // the far corners of the box
    TSceneNode far = Sphere(QStringLiteral("Far"), 1, Grey);
    far.Position = {100, 0, 0};
    // If hidden nodes counted, this sphere would push the radius beyond 100.
    far.Visible = false;
    d.Add(far);
    EXPECT_DOUBLE_EQ(d.BoundingRadius(), std::hypot(3, 4, 10));

    // A prism lying along x, centred by its placement: its far corners, not its outline's
    // distance from its origin plus its length.
    TSceneDescription bar;
    TSceneNode prism = Prism(QStringLiteral("Bar"), {{{0, 0}, {4, 0}, {4, 2}, {0, 2}}}, 70, Grey);
    prism.Rotation = {90, 0, 90};
    // After the turn the bar spans 0 to 70 in x, 0 to 4 in y and 0 to 2 in z. This position
    // centres it, so its corners lie at 35, 2 and 1 from the origin along the axes.
    prism.Position = {-35, -2, -1};
    bar.Add(prism);
    EXPECT_NEAR(bar.BoundingRadius(), std::hypot(35, 2, 1), 1e-9);
}

// The steps build on one camera, so each expectation depends on the moves before it. The first
// argument of MoveAroundTarget raises the camera and the second turns it about the vertical, both
// in degrees.
TEST(OrbitCamera, MovesOnItsSphereStopsShortOfThePolesAndZooms)
{
    TOrbitCamera c;
    EXPECT_EQ(c.Position().X, 500);
    const double r = c.Distance();
    // A quarter turn about z takes (x, y) to (-y, x), so x = 500 becomes y = 500, while the
    // distance must not change.
    c.MoveAroundTarget(0, 90);
    EXPECT_NEAR(c.Position().X, -500, 1e-9);
    EXPECT_NEAR(c.Position().Y, 500, 1e-9);
    EXPECT_NEAR(c.Distance(), r, 1e-9);

    c.MoveAroundTarget(200, 0); // beyond straight above
    // The climb ends at 89 degrees instead of passing over the pole, so the height is the sine of
    // that angle times the distance.
    EXPECT_NEAR(c.Position().Z, r * std::sin(89 * std::numbers::pi / 180), 1e-9);
    EXPECT_NEAR(c.Distance(), r, 1e-9);

    c.AdjustDistance(1 / 1.1);
    EXPECT_NEAR(c.Distance(), r / 1.1, 1e-9);
    // Factors of zero, below zero or not a number must leave the distance as it was.
    for (double bad : {0.0, -1.0, std::nan("")})
        c.AdjustDistance(bad);
    EXPECT_NEAR(c.Distance(), r / 1.1, 1e-9);

    c.SetPosition({0, 0, 0}); // on the target
    // A camera put on its target ends up at distance 1, not 0.
    EXPECT_EQ(c.Distance(), 1);
}

namespace {

// Sums the triangle areas, looking up corners in the same concatenated order that
// TriangulateOutlines uses. As each triangle is also expected to be positive, a gap or an overlap
// cannot be cancelled by a triangle turned the other way. No triangles give 0.
double CapArea(const std::vector<TOutline>& outlines)
{
    std::vector<TPoint2> points;
    for (const TOutline& o : outlines)
        points.insert(points.end(), o.begin(), o.end());
    double area = 0;
    for (const auto& t : TriangulateOutlines(outlines)) {
        const TPoint2 &a = points[static_cast<std::size_t>(t[0])], &b = points[static_cast<std::size_t>(t[1])],
                      &c = points[static_cast<std::size_t>(t[2])];
        const double signedArea = ((b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X)) / 2;
        EXPECT_GT(signedArea, 0) << "every triangle turns the same way";
        area += signedArea;
    }
    return area;
}

} // namespace

// The expected areas follow from rectangles: the L is 40 x 10 + 10 x 30 = 700, the duct 16 - 4 =
// 12, and the square with two unit holes 16 - 2 = 14. The clockwise cases check that the direction
// of the input does not matter.
TEST(SceneMesh, CapsCoverTheOutlineLessItsHoles)
{
    struct TCase
    {
        const char* What;
        std::vector<TOutline> Outlines;
        double Area;
    };
    const TOutline square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    const TCase cases[] = {
        {"triangle", {{{0, 0}, {2, 0}, {0, 1}}}, 1},
        {"clockwise square", {{{0, 0}, {0, 4}, {4, 4}, {4, 0}}}, 16},
        {"L-shaped bar", {{{0, 0}, {40, 0}, {40, 10}, {10, 10}, {10, 40}, {0, 40}}}, 700},
        {"I-beam",
         {{{0, 0}, {50, 0}, {50, 20}, {35, 20}, {35, 90}, {60, 90}, {60, 95}, {-10, 95}, {-10, 90}, {15, 90},
           {15, 20}, {0, 20}}},
         50 * 20 + 20 * 70 + 70 * 5},
        {"duct", {square, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}}, 12},
        {"duct, hole clockwise", {square, {{1, 1}, {1, 3}, {3, 3}, {3, 1}}}, 12},
        {"two holes", {square, {{0.5, 0.5}, {1.5, 0.5}, {1.5, 1.5}, {0.5, 1.5}}, {{2.5, 2.5}, {3.5, 2.5}, {3.5, 3.5}, {2.5, 3.5}}}, 14},
        {"too few points", {{{0, 0}, {1, 0}}}, 0},
    };
    for (const TCase& c : cases)
        EXPECT_NEAR(CapArea(c.Outlines), c.Area, 1e-9) << c.What;
}

TEST(SceneMesh, PrismAndTubeHaveUnitNormalsAndIndicesInRange)
{
    const TMesh prism = PrismMesh({{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}}, 10);
    const TMesh tube = TubeMesh(10, 8, 70, 24);
    for (const TMesh* m : {&prism, &tube}) {
        // Without this, an empty mesh would pass the loops below unnoticed.
        ASSERT_GT(m->TriangleCount(), 0);
        for (unsigned i : m->Indices)
            EXPECT_LT(i, static_cast<unsigned>(m->VertexCount()));
        for (int v = 0; v < m->VertexCount(); ++v) {
            // Six floats per vertex, with the normal after the three of the position.
            const float* n = &m->Vertices[static_cast<std::size_t>(v) * 6 + 3];
            EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1, 1e-5);
        }
    }
    // 8 walls (4 outer, 4 hole) of 2 triangles each, plus the two caps.
    EXPECT_EQ(prism.TriangleCount(), 16 + 2 * static_cast<int>(TriangulateOutlines(
                                              {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}})
                                              .size()));
    // A hole's walls face into the hole: at its corner (1, 1) the wall along y = 1 faces +y and the
    // wall along x = 1 faces +x.
    int walls = 0;
    for (int v = 0; v < prism.VertexCount(); ++v) {
        const float* p = &prism.Vertices[static_cast<std::size_t>(v) * 6];
        // A zero z in the normal picks wall vertices and leaves out those of the caps. Comparing
        // floats with == works because small whole numbers are stored exactly.
        if (p[0] == 1 && p[1] == 1 && p[5] == 0) {
            ++walls;
            // Together with the two checks below and the unit length checked above, a sum of 1
            // leaves only (1, 0) or (0, 1).
            EXPECT_EQ(p[3] + p[4], 1) << "normal (" << p[3] << ", " << p[4] << ")";
            EXPECT_GE(p[3], 0);
            EXPECT_GE(p[4], 0);
        }
    }
    EXPECT_EQ(walls, 4); // two walls, bottom and top vertex each
}
