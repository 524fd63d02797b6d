// The detector geometries: cells that cover space without overlapping, the regions where they should
// be, the cone of the source and the crystal's X-ray lines.
#include "ResponseGeometry.h"

#include "ResponseTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace response {
namespace {

std::unique_ptr<MeasurementGeometry> Build(const GeometrySettings& g, const MaterialSettings& m)
{
    ValidateSettings(g, m);
    auto library = transport::PhotonLibrary::Load(transport::test::Folders(), ElementsInUse(g, m));
    return std::make_unique<MeasurementGeometry>(g, m, std::move(library));
}

// Every point of a box around the detector lies in exactly one cell.
void ExpectCellsPartitionSpace(const MeasurementGeometry& geometry, double halfWidth, double top)
{
    transport::RandomStream rng(4711);
    for (int i = 0; i < 20000; ++i) {
        const transport::Vec3 p{halfWidth * (2.0 * rng.Next() - 1.0), halfWidth * (2.0 * rng.Next() - 1.0),
                                -5.0 + (top + 5.0) * rng.Next()};
        int inside = 0;
        for (int c = 0; c < geometry.CellCount(); ++c)
            inside += geometry.Cells().Cell(c).Contains(p) ? 1 : 0;
        ASSERT_EQ(inside, 1) << p.x << " " << p.y << " " << p.z;
    }
}

// A flight's next cell is found among the cells of the surface it crosses, also where layers of
// zero thickness put several surfaces in one place.
TEST(ResponseGeometry, CellsAcrossACrossedSurfaceAreTheCellsFoundBySearch)
{
    GeometrySettings bare{};
    bare.DetectorType = DetectorScintillation;
    bare.DS_CrystalDiameter = 6.0;
    bare.DS_CrystalHeight = 6.0;
    bare.SourceDistance = 10.0;
    MaterialSettings vacuum{};
    vacuum.Blocks[BlockScintillationCrystal] = ExampleGermanium();
    const struct
    {
        GeometrySettings g;
        MaterialSettings m;
    } cases[] = {{ExampleCoaxialGeometry(5.0), ExampleCoaxialMaterials()},
                 {ExampleScintillationGeometry(5.0), ExampleScintillationMaterials()},
                 {bare, vacuum}};
    for (const auto& c : cases) {
        const auto geometry = Build(c.g, c.m);
        transport::test::ExpectLocateAcrossAgreesWithLocate(geometry->Cells(), 6.0, -1.0, 12.0);
    }
}

TEST(ResponseGeometry, CoaxialCellsLieWhereTheirLayersAre)
{
    const GeometrySettings g = ExampleCoaxialGeometry(25.0);
    const auto geometry = Build(g, ExampleCoaxialMaterials());
    ASSERT_EQ(geometry->CellCount(), 10);
    ASSERT_EQ(geometry->SurfaceCount(), 18);
    // b = 0.15 + 0.5: the crystal spans z 0.65..5.95, the cap's front face is at 6.45.
    EXPECT_DOUBLE_EQ(geometry->FrontFaceZ(), 0.65 + 5.3 + 0.35 + 0.15);
    EXPECT_DOUBLE_EQ(geometry->SourceZ(), geometry->FrontFaceZ() + 25.0);
    EXPECT_DOUBLE_EQ(geometry->ConeCosine(), 25.0 / std::sqrt(25.0 * 25.0 + 4.5 * 4.5));
    const struct
    {
        transport::Vec3 p;
        int cell;
    } points[] = {
        {{2.0, 0.0, 3.0}, 0},    // active volume beside the hole
        {{0.0, 0.0, 5.5}, 0},    // active volume above the hole
        {{3.68, 0.0, 3.0}, 1},   // side dead layer
        {{0.0, 0.0, 5.92}, 1},   // front dead layer
        {{2.0, 0.0, 0.68}, 1},   // back dead layer
        {{0.0, 0.0, 4.6502}, 2}, // bottom of the hole's dead layer
        {{3.75, 0.0, 3.0}, 3},   // side cladding
        {{0.0, 0.0, 2.0}, 4},    // the hole
        {{0.0, 0.0, 6.1}, 5},    // gap in front of the crystal
        {{4.0, 0.0, 3.0}, 5},    // beside the cladding
        {{1.0, 0.0, 0.3}, 6},    // mounting
        {{0.0, 0.0, 6.4}, 7},    // front wall of the cap
        {{4.4, 0.0, 3.0}, 7},    // side wall
        {{1.0, 0.0, 0.05}, 7},   // back wall
        {{0.0, 0.0, 20.0}, 8},   // air in front
        {{0.0, 0.0, -3.0}, 8},   // air behind
        {{0.0, 0.0, 150.0}, 9},  // beyond the sphere
    };
    for (const auto& point : points)
        EXPECT_EQ(geometry->Locate(point.p), point.cell) << point.p.x << " " << point.p.z;
    ExpectCellsPartitionSpace(*geometry, 5.0, 8.0);
}

TEST(ResponseGeometry, ScintillationCellsLieWhereTheirLayersAre)
{
    const auto geometry = Build(ExampleScintillationGeometry(10.0), ExampleScintillationMaterials());
    ASSERT_EQ(geometry->CellCount(), 7);
    ASSERT_EQ(geometry->SurfaceCount(), 13);
    // Crystal z 1..8.62, then reflector 0.1, cladding 0.05, packaging 0.05, cap 0.05; radius 3.81 + 0.25.
    EXPECT_DOUBLE_EQ(geometry->FrontFaceZ(), 1.0 + 7.62 + 0.25);
    EXPECT_DOUBLE_EQ(geometry->CapRadius(), 3.81 + 0.25);
    const struct
    {
        transport::Vec3 p;
        int cell;
    } points[] = {
        {{0.0, 0.0, 5.0}, 0},  {{0.0, 0.0, 8.7}, 1},  {{3.85, 0.0, 5.0}, 1}, {{0.0, 0.0, 8.75}, 2},
        {{3.95, 0.0, 5.0}, 2}, {{0.0, 0.0, 8.8}, 3},  {{4.0, 0.0, 5.0}, 3},  {{0.0, 0.0, 8.85}, 4},
        {{1.0, 0.0, 0.5}, 4},  {{4.05, 0.0, 5.0}, 4}, {{0.0, 0.0, 30.0}, 5}, {{0.0, 120.0, 0.0}, 6},
    };
    for (const auto& point : points)
        EXPECT_EQ(geometry->Locate(point.p), point.cell) << point.p.x << " " << point.p.z;
    ExpectCellsPartitionSpace(*geometry, 4.5, 10.0);
}

TEST(ResponseGeometry, SourcePhotonsFlyInsideTheCone)
{
    const auto geometry = Build(ExampleCoaxialGeometry(10.0), ExampleCoaxialMaterials());
    transport::RandomStream rng(99);
    const double C = geometry->ConeCosine();
    double sum = 0.0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const transport::Photon p = geometry->EmitSourcePhoton(0.6617, rng);
        ASSERT_LE(-p.Direction.z, 1.0);
        ASSERT_GE(-p.Direction.z, C);
        ASSERT_NEAR(std::hypot(p.Direction.x, p.Direction.y, p.Direction.z), 1.0, 1e-12);
        ASSERT_EQ(p.Energy, 0.6617);
        ASSERT_EQ(p.Cell, 8);
        sum += -p.Direction.z;
    }
    // -w uniform on [C, 1]: mean (1 + C)/2, standard deviation (1 - C)/sqrt(12).
    EXPECT_NEAR(sum / n, (1.0 + C) / 2.0, 4.0 * (1.0 - C) / std::sqrt(12.0 * n));
}

TEST(ResponseGeometry, CrystalXRayLinesDescendOverItsElements)
{
    // Sodium iodide: iodine's lines (28.6 .. 33.2 keV) before sodium's (1.04 keV and its missing lines).
    const auto geometry = Build(ExampleScintillationGeometry(10.0), ExampleScintillationMaterials());
    const std::vector<double> lines = geometry->CrystalKLines();
    ASSERT_EQ(lines.size(), 16u);
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_GE(lines[i - 1], lines[i]);
    EXPECT_NEAR(lines[0], 0.0332, 0.0005);
    EXPECT_NEAR(lines.back(), 0.0, 1e-12);
    const auto ge = Build(ExampleCoaxialGeometry(10.0), ExampleCoaxialMaterials())->CrystalKLines();
    ASSERT_EQ(ge.size(), 8u);
    EXPECT_NEAR(ge[0], 0.01110, 0.00005);  // K-N2N3
    EXPECT_NEAR(ge[4], 0.009886, 0.00001); // K-L3 (Ka1)
    EXPECT_NEAR(ge[5], 0.009855, 0.00001); // K-L2 (Ka2)
    EXPECT_EQ(ge[7], 0.0);                 // germanium has no N4/N5 electrons
}

} // namespace
} // namespace response
