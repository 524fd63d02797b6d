// The source object: cell expressions of the shapes, nesting, emission positions and optical
// thicknesses through the object.

#include "OrvellaTestSupport.h"

#include "ContainerGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace orvella::test {
namespace {

using transport::Vec3;

const transport::PhotonLibrary& TestData()
{
    static const auto library = transport::PhotonLibrary::Load(Folders(), std::vector<int>{1, 7, 8, 18, 82});
    return *library;
}

std::vector<ObjectCellData> Cells(Measurement& s)
{
    return CopyObjectCells(s.Geometry);
}

TEST(SourceObject, ExpressionsOfTheShapes)
{
    struct Case
    {
        int Shape, First;
        const char *Inside, *Outside;
    };
    for (const Case& c :
         {Case{ShapeCylinder, 3, " -3 4 -5 ", " 3 : -4 : 5 "}, Case{ShapeSphere, 12, " -12 ", " 12 "},
          Case{ShapeBox, 0, " -0 1 -2 3 -4 5 ", " 0 : -1 : 2 : -3 : 4 : -5 "}, Case{ShapePoint, 7, "", ""},
          Case{6, 7, "", ""}}) {
        EXPECT_EQ(ContainerGeometry::InsideExpression(c.Shape, c.First), c.Inside);
        EXPECT_EQ(ContainerGeometry::OutsideExpression(c.Shape, c.First), c.Outside);
    }
}

// A box holding a cylinder that holds a sphere and a point: each cell is its shape less its inner
// shapes; the point cell contains nothing, so a point source starts in the cell around it.
TEST(SourceObject, NestedCellsAndTheirMaterials)
{
    Measurement s;
    s.AddCell(ShapeBox, {0.0, 0.0, 0.0}, 20.0, 30.0, 40.0, {}, Air(), {1});
    s.AddCell(ShapeCylinder, {1.0, 2.0, 0.0}, 10.0, 5.0, 0.0, {}, Water(), {2, 3});
    s.AddCell(ShapeSphere, {1.0, 2.0, 2.0}, 1.5, 0.0, 0.0, {}, Lead());
    s.AddPoint({1.0, 2.0, -3.0}, {{0.662}, {1.0}});
    const ContainerGeometry object(Cells(s), Vacuum(), TestData());
    ASSERT_EQ(object.CellCount(), 5);
    EXPECT_EQ(object.Cells().Cell(0).Expression(), " -0 1 -2 3 -4 5  ( 6 : -7 : 8 ) ");
    EXPECT_EQ(object.Cells().Cell(1).Expression(), " -6 7 -8  ( 9 )  () ");
    EXPECT_EQ(object.Locate({10.0, 0.0, 0.0}), 0);
    EXPECT_EQ(object.Locate({1.0, 2.0, 0.0}), 1);
    EXPECT_EQ(object.Locate({1.0, 2.0, 2.5}), 2);
    EXPECT_EQ(object.Locate({1.0, 2.0, -3.0}), 1);
    EXPECT_EQ(object.Locate({0.0, 0.0, 30.0}), 4);
    int cell = -1;
    transport::RandomStream rng(5);
    const Vec3 p = object.EmissionPosition(3, rng, cell);
    EXPECT_EQ(cell, 1);
    EXPECT_NEAR(p.z, -3.0, 1e-7);
    EXPECT_NEAR(object.Material(2).Density(), 11.35, 1e-12);
    EXPECT_EQ(object.Material(4).ElementCount(), 0); // the environment of the test: vacuum

    // Optical thickness from the cylinder's centre upward: water to the sphere, lead through it,
    // water to the top, air to the box's top face; coherent scattering attenuates too (the object
    // transports it).
    AttenuationMemo memo(object.CellCount());
    const double E = 0.662;
    const double water = object.Material(1).Total(E), lead = object.Material(2).Total(E),
                 air = object.Material(0).Total(E);
    const double expected = water * (0.5 + 1.5) + lead * 3.0 + air * 5.0;
    EXPECT_NEAR(object.OpticalThickness(E, {1.0, 2.0, 0.0}, 1, {0.0, 0.0, 1.0}, memo), expected,
                1e-6 * expected);
    EXPECT_EQ(object.OpticalThickness(E, {0.0, 0.0, 30.0}, 4, {0.0, 0.0, -1.0}, memo), 0.0);
}

// Emission positions fill each shape uniformly and avoid its inner cells.
TEST(SourceObject, EmissionPositionsAreUniformInTheCell)
{
    Measurement s;
    s.AddCell(ShapeCylinder, {0.0, 0.0, 1.0}, 4.0, 2.0, 0.0, {{0.1}, {1.0}}, Water(), {1});
    s.AddCell(ShapeSphere, {0.0, 0.0, 2.0}, 0.5, 0.0, 0.0, {}, Water());
    s.AddCell(ShapeSphere, {10.0, 0.0, 0.0}, 3.0, 0.0, 0.0, {{0.1}, {1.0}}, Water());
    s.AddCell(ShapeBox, {0.0, 10.0, 0.0}, 1.0, 2.0, 3.0, {{0.1}, {1.0}}, Water());
    const ContainerGeometry object(Cells(s), Vacuum(), TestData());
    transport::RandomStream rng(17);
    const int n = 20000;
    // Fraction of positions in the lower half, within half the volume about the centre, and mean z.
    struct Moments
    {
        double Lower = 0.0, Inner = 0.0;
    };
    const auto sample = [&](int cellIndex, auto&& inner, double centreZ) {
        Moments m;
        for (int i = 0; i < n; ++i) {
            int cell = -1;
            const Vec3 p = object.EmissionPosition(cellIndex, rng, cell);
            EXPECT_EQ(cell, cellIndex);
            EXPECT_EQ(object.Locate(p), cellIndex);
            m.Lower += p.z < centreZ ? 1.0 : 0.0;
            m.Inner += inner(p) ? 1.0 : 0.0;
        }
        m.Lower /= n;
        m.Inner /= n;
        return m;
    };
    const double sigma = 0.5 / std::sqrt(n), pi = std::numbers::pi;
    // Cylinder minus a sphere in its upper half: of the volume 16 pi - pi/6, the lower half holds 8 pi.
    const double volume = 16.0 * pi - 4.0 / 3.0 * pi * 0.125;
    const Moments cylinder = sample(
        0, [](const Vec3& p) { return p.x * p.x + p.y * p.y < 2.0; }, 1.0);
    EXPECT_NEAR(cylinder.Lower, 8.0 * pi / volume, 4.0 * sigma);
    EXPECT_NEAR(cylinder.Inner, (8.0 * pi - 4.0 / 3.0 * pi * 0.125) / volume, 4.0 * sigma);
    const Moments sphere = sample(
        2, [](const Vec3& p) { return std::hypot(p.x - 10.0, p.y, p.z) < 3.0 / std::cbrt(2.0); }, 0.0);
    EXPECT_NEAR(sphere.Lower, 0.5, 4.0 * sigma);
    EXPECT_NEAR(sphere.Inner, 0.5, 4.0 * sigma);
    const Moments box = sample(
        3, [](const Vec3& p) { return std::fabs(p.x) < 0.5; }, 0.0);
    EXPECT_NEAR(box.Lower, 0.5, 4.0 * sigma);
    EXPECT_NEAR(box.Inner, 0.5, 4.0 * sigma);
}

// A cell its inner cell fills yields no emission position: the bounded draw reports it.
TEST(SourceObject, EmissionFromAFilledCellFailsCleanly)
{
    Measurement s;
    s.AddCell(ShapeSphere, {0.0, 0.0, 0.0}, 2.0, 0.0, 0.0, {{0.662}, {1.0}}, Water(), {1});
    s.AddCell(ShapeSphere, {0.0, 0.0, 0.0}, 2.0, 0.0, 0.0, {}, Water());
    const ContainerGeometry object(Cells(s), Vacuum(), TestData());
    transport::RandomStream rng(3);
    EXPECT_FALSE(object.CanEmit(0, rng, 1000));
    int cell = -1;
    EXPECT_THROW(object.EmissionPosition(0, rng, cell), EOrvellaHistory);
}

} // namespace
} // namespace orvella::test
