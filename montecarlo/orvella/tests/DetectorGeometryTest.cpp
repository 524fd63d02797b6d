// The detector and collimator geometry: cells of the assemblies, the active crystal's surface, optical
// thicknesses along lines, and the placement in the object frame.

#include "OrvellaTestSupport.h"

#include "../../tests/TestSupport.h"

#include "DetectorGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace orvella::test {
namespace {

using transport::Vec3;

const transport::PhotonLibrary& TestData()
{
    static const auto library =
        transport::PhotonLibrary::Load(Folders(), std::vector<int>{7, 8, 11, 12, 13, 18, 29, 32, 53, 82});
    return *library;
}

std::unique_ptr<DetectorGeometry> Build(const Measurement& s)
{
    return std::make_unique<DetectorGeometry>(s.Geometry, s.Materials, TestData());
}

// Outer front face of the coaxial detector's cap and its radius, cm.
double CoaxialFront(const GeometrySettings& g)
{
    return g.DC_DetectorCapBackThickness + g.DC_DetectorMountingThickness + g.DC_CrystalHeight +
           g.DC_CapToCrystalDistance + g.DC_DetectorCapFrontThickness;
}

TEST(DetectorGeometry, WithoutCollimatorTheOutsideSurroundsTheCap)
{
    Measurement s;
    s.CoaxialDetector();
    const auto d = Build(s);
    ASSERT_EQ(d->CellCount(), 12);
    const double F = CoaxialFront(s.Geometry), Rcap = s.Geometry.DC_DetectorCapDiameter / 2.0;
    // Points on a grid over and around the assembly: none lies in the collimator's cells 8 to 10, and
    // every point beyond the cap is outside.
    for (double z = -2.0; z <= F + 2.0; z += 0.0625)
        for (double r = 0.03125; r <= Rcap + 2.0; r += 0.0625) {
            const int cell = d->Cells().Locate({r * 0.6, r * 0.8, z});
            EXPECT_TRUE(cell < 8 || cell == 11) << "r " << r << " z " << z << " cell " << cell;
            if (z < 0.0 || z > F || r > Rcap) {
                EXPECT_EQ(cell, 11) << "r " << r << " z " << z;
            }
        }
}

TEST(DetectorGeometry, CylindricalCollimatorOpeningAndLength)
{
    Measurement s;
    s.CoaxialDetector();
    s.CylindricalCollimator(20.0);  // an opening wider than the cap
    s.Geometry.T1_CollHeight = 3.0; // shorter than the detector
    const auto d = Build(s);
    const double F = CoaxialFront(s.Geometry), Rcap = s.Geometry.DC_DetectorCapDiameter / 2.0;
    EXPECT_DOUBLE_EQ(d->Cells().Surface(17).D, 0.0); // reaches back to z = 0 at least
    EXPECT_DOUBLE_EQ(d->Cells().Surface(18).D, F + 1.0);
    EXPECT_DOUBLE_EQ(d->Cells().Surface(19).R, Rcap - 0.0001);
    EXPECT_DOUBLE_EQ(d->Cells().Surface(20).R, Rcap + 2.0);
    EXPECT_EQ(d->Cells().Locate({0.0, 0.0, F + 0.5}), 9);         // the opening
    EXPECT_EQ(d->Cells().Locate({Rcap + 1.0, 0.0, F / 2.0}), 10); // the wall
    EXPECT_EQ(d->Cells().Locate({0.0, 0.0, -0.5}), 11);           // nothing behind z = 0
}

// The tracks toward the crystal find each next cell among the cells of the crossed surface: the same
// cells a full search finds, for both detectors with each kind of collimator.
TEST(DetectorGeometry, CellsAcrossACrossedSurfaceAreTheCellsFoundBySearch)
{
    for (bool coaxial : {true, false})
        for (int collimator : {CollimatorNone, CollimatorCylindrical, CollimatorConical}) {
            Measurement s;
            if (coaxial)
                s.CoaxialDetector();
            else
                s.ScintillationDetector();
            if (collimator == CollimatorCylindrical)
                s.CylindricalCollimator(3.0);
            if (collimator == CollimatorConical) {
                s.Geometry.CollimatorType = CollimatorConical;
                s.Geometry.T2_CollHeight = 14.0;
                s.Geometry.T2_Y_CollSideThickness = 2.0;
                s.Geometry.T2_CollFrontThickness = 2.0;
                s.Geometry.T2_X_CollSideThickness = 1.5;
                s.Geometry.T2_CollFilterThickness = 0.1;
                s.Materials.Blocks[BlockCollimatorType2] = Lead();
                s.Materials.Blocks[BlockFilterType2] = Copper();
            }
            const auto d = Build(s);
            SCOPED_TRACE(std::to_string(coaxial) + " " + std::to_string(collimator));
            transport::test::ExpectLocateAcrossAgreesWithLocate(d->Cells(), 8.0, -2.0, 16.0);
        }
}

TEST(DetectorGeometry, ConicalCollimatorWithoutWideningIsANearCylinder)
{
    Measurement s;
    s.CoaxialDetector();
    s.Geometry.CollimatorType = CollimatorConical;
    s.Geometry.T2_CollHeight = 12.0;
    s.Geometry.T2_Y_CollSideThickness = 2.0;
    s.Geometry.T2_CollFrontThickness = 2.0;
    s.Geometry.T2_X_CollSideThickness = 0.0; // taken as 0.0001 cm
    s.Geometry.T2_CollFilterThickness = 0.1;
    s.Materials.Blocks[BlockCollimatorType2] = Lead();
    s.Materials.Blocks[BlockFilterType2] = Copper();
    const auto d = Build(s);
    ASSERT_EQ(d->CellCount(), 13);
    const double F = CoaxialFront(s.Geometry), Rcap = s.Geometry.DC_DetectorCapDiameter / 2.0;
    const double mid = F + 0.1 + 1.0; // half way through the front part
    EXPECT_EQ(d->Cells().Locate({0.0, 0.0, mid}), 9);
    EXPECT_EQ(d->Cells().Locate({Rcap - 0.001, 0.0, mid}), 9);
    EXPECT_EQ(d->Cells().Locate({Rcap + 0.001, 0.0, mid}), 10);
    EXPECT_EQ(d->Cells().Locate({1.0, 1.0, F + 0.05}), 11); // the filter
    EXPECT_EQ(d->Cells().Locate({0.0, 0.0, F + 2.2}), 12);
    EXPECT_EQ(d->Cells().Locate({Rcap + 1.0, 0.0, -1.0}), 10); // the body reaches back beyond the detector
}

// Every drawn point lies on the active crystal: just inside along the face's inward normal it is in
// cell 0, just outside it is not; the faces are drawn in proportion to their areas.
TEST(DetectorGeometry, CrystalSurfacePointsLieOnTheActiveVolumeByArea)
{
    for (bool coaxial : {true, false}) {
        SCOPED_TRACE(coaxial ? "coaxial" : "scintillator");
        Measurement s;
        if (coaxial)
            s.CoaxialDetector();
        else
            s.ScintillationDetector();
        const auto d = Build(s);
        const ActiveCrystal& c = d->Crystal();
        const double pi = ActiveCrystal::Pi;
        const std::vector<std::pair<int, double>> faces =
            coaxial ? std::vector<std::pair<int, double>>{{12, 2 * pi * c.R * c.H},
                                                          {6, pi * c.R * c.R},
                                                          {3, pi * (c.R * c.R - c.r * c.r)},
                                                          {11, 2 * pi * c.r * c.h},
                                                          {5, pi * c.r * c.r}}
                    : std::vector<std::pair<int, double>>{
                          {7, 2 * pi * c.R * c.H}, {2, pi * c.R * c.R}, {1, pi * c.R * c.R}};
        std::map<int, int> counts;
        transport::RandomStream rng(99);
        const int n = 20000;
        for (int i = 0; i < n; ++i) {
            const CrystalPoint p = d->SamplePoint(rng);
            ++counts[p.Surface];
            const Vec3 at = p.Position + Vec3{0.0, 0.0, c.Centre};
            const double radius = std::hypot(at.x, at.y);
            const Vec3 radial = {at.x / radius, at.y / radius, 0.0};
            Vec3 inward;
            switch (p.Surface) {
            case 12:
            case 7:
                inward = -1.0 * radial;
                break;
            case 6:
            case 2:
                inward = {0.0, 0.0, -1.0};
                break;
            case 3:
            case 1:
            case 5:
                inward = {0.0, 0.0, 1.0};
                break;
            case 11:
                inward = radial;
                break;
            default:
                FAIL() << "surface " << p.Surface;
            }
            ASSERT_EQ(d->Cells().Locate(at + 1e-6 * inward), 0) << "surface " << p.Surface;
            ASSERT_NE(d->Cells().Locate(at - 1e-6 * inward), 0) << "surface " << p.Surface;
        }
        double area = 0.0;
        for (const auto& [surface, a] : faces)
            area += a;
        EXPECT_NEAR(c.Area, area, 1e-9 * area);
        for (const auto& [surface, a] : faces) {
            const double expected = n * a / area;
            EXPECT_NEAR(counts[surface], expected, 4.0 * std::sqrt(expected) + 1.0) << "surface " << surface;
        }
        EXPECT_EQ(counts.size(), faces.size());
    }
}

TEST(DetectorGeometry, OpticalThicknessAlongLinesThroughTheCrystal)
{
    Measurement s;
    s.CoaxialDetector();
    const GeometrySettings& g = s.Geometry;
    const auto d = Build(s);
    // Narrow-beam attenuation before the active crystal, coherent scattering left out inside it.
    AttenuationMemo memo = AttenuationMemo::NarrowBeam(d->CellCount(), DetectorGeometry::ActiveCell);
    const double E = 0.2;
    const double active = d->Material(0).TotalNoCoherent(E), ge = d->Material(0).Total(E),
                 al = d->Material(7).Total(E);
    const ActiveCrystal& c = d->Crystal();

    // Down the axis from the front: cap, front dead layer, active germanium down to the hole's dead layer.
    CrystalTrack axis = d->Track(E, {0.0, 0.0, 20.0}, {0.0, 0.0, -1.0}, memo);
    EXPECT_EQ(axis.Passes, 1);
    EXPECT_NEAR(axis.Tau, al * g.DC_DetectorCapFrontThickness + ge * g.DC_CrystalFrontDeadLayer, 1e-6);
    EXPECT_NEAR(axis.Q, active * (c.H - c.h), 1e-6);

    // Across the crystal through its hole: two passes, each through the active annulus.
    const double z = c.Bottom + c.h / 2.0 - c.Centre;
    CrystalTrack across = d->Track(E, {-20.0, 0.0, z}, {1.0, 0.0, 0.0}, memo);
    EXPECT_EQ(across.Passes, 2);
    EXPECT_NEAR(across.Tau, al * g.DC_DetectorCapSideThickness + ge * g.DC_CrystalSideDeadLayer, 1e-6);
    EXPECT_NEAR(across.Q, 2.0 * active * (c.R - c.r), 1e-6);

    // From inside a collimator's opening: the opening, then as along the axis.
    Measurement collimated;
    collimated.CoaxialDetector();
    collimated.CylindricalCollimator(3.0);
    const auto withCollimator = Build(collimated);
    const double front = CoaxialFront(g) - c.Centre;
    ASSERT_EQ(withCollimator->Cells().Locate({0.0, 0.0, front + c.Centre + 0.5}), 9);
    AttenuationMemo collimatedMemo =
        AttenuationMemo::NarrowBeam(withCollimator->CellCount(), DetectorGeometry::ActiveCell);
    const CrystalTrack opening =
        withCollimator->Track(E, {0.0, 0.0, front + 0.5}, {0.0, 0.0, -1.0}, collimatedMemo);
    EXPECT_EQ(opening.Passes, 1);
    EXPECT_NEAR(opening.Tau, axis.Tau, 1e-6);
    EXPECT_NEAR(opening.Q, axis.Q, 1e-6);

    // A line that passes beside the assembly, and one pointing away from it.
    EXPECT_EQ(d->Track(E, {-20.0, 10.0, 0.0}, {1.0, 0.0, 0.0}, memo).Passes, 0);
    EXPECT_EQ(d->Track(E, {0.0, 0.0, 20.0}, {0.0, 0.0, 1.0}, memo).Q, 0.0);
}

TEST(DetectorGeometry, PlacementPointsTheAxisAtTheOriginThenTilts)
{
    GeometrySettings g{};
    g.X = 3.0;
    g.Y = -4.0;
    g.Z = 12.0;
    const DetectorPlacement straight(g);
    const Vec3 axis = straight.ToObject({0.0, 0.0, 1.0}) - straight.Position();
    EXPECT_NEAR(axis.x, -3.0 / 13.0, 1e-12);
    EXPECT_NEAR(axis.y, 4.0 / 13.0, 1e-12);
    EXPECT_NEAR(axis.z, -12.0 / 13.0, 1e-12);

    g.theta = 0.3;
    g.phi = 1.1;
    const DetectorPlacement tilted(g);
    const Vec3 tiltedAxis = tilted.ToObject({0.0, 0.0, 1.0}) - tilted.Position();
    EXPECT_NEAR(Dot(tiltedAxis, axis), std::cos(0.3), 1e-12);
    const Vec3 p{0.7, -1.3, 2.9};
    const Vec3 back = tilted.PointToDetector(tilted.ToObject(p));
    EXPECT_NEAR(back.x, p.x, 1e-12);
    EXPECT_NEAR(back.y, p.y, 1e-12);
    EXPECT_NEAR(back.z, p.z, 1e-12);

    GeometrySettings onAxis{};
    onAxis.Z = -5.0; // below the origin: the axis points up
    const DetectorPlacement below(onAxis);
    EXPECT_NEAR((below.ToObject({0.0, 0.0, 1.0}) - below.Position()).z, 1.0, 1e-12);
}

TEST(DetectorGeometry, UnknownKindsAreRefused)
{
    Measurement s;
    s.CoaxialDetector();
    s.Geometry.DetectorType = 2;
    EXPECT_THROW(Build(s), EOrvellaSettings);
    s.Geometry.DetectorType = DetectorCoaxial;
    s.Geometry.CollimatorType = 3;
    EXPECT_THROW(Build(s), EOrvellaSettings);
}

} // namespace
} // namespace orvella::test
