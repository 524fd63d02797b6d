// Orvella's line flux against the Response library's normalising count: the efficiency of a source
// computed as the flux of a line into the active crystal times Response's full-energy-peak fraction
// equals Response's own full-energy-peak efficiency only where the flux counts the photons Response's
// fraction is normalised by (photons of the line's energy that enter the active crystal and leave
// energy there, coherently scattered ones included).

#include "OrvellaTestSupport.h"

#include "ResponseLibrary.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvella::test {
namespace {

// The coaxial detector of Measurement as Response's records, a point source gap cm in front of the
// cap, everything else vacuum.
response::GeometrySettings ResponseGeometry(const GeometrySettings& o, double gap)
{
    response::GeometrySettings g{};
    g.DetectorType = response::DetectorCoaxial;
    g.DC_CrystalDiameter = o.DC_CrystalDiameter;
    g.DC_CrystalHeight = o.DC_CrystalHeight;
    g.DC_CrystalHoleDiameter = o.DC_CrystalHoleDiameter;
    g.DC_CrystalHoleHeight = o.DC_CrystalHoleHeight;
    g.DC_CrystalFrontDeadLayer = o.DC_CrystalFrontDeadLayer;
    g.DC_CrystalSideDeadLayer = o.DC_CrystalSideDeadLayer;
    g.DC_CrystalBackDeadLayer = o.DC_CrystalBackDeadLayer;
    g.DC_CrystalHoleBottomDeadLayer = o.DC_CrystalHoleBottomDeadLayer;
    g.DC_CrystalHoleSideDeadLayer = o.DC_CrystalHoleSideDeadLayer;
    g.DC_CrystalSideCladdingThickness = o.DC_CrystalSideCladdingThickness;
    g.DC_CapToCrystalDistance = o.DC_CapToCrystalDistance;
    g.DC_DetectorCapDiameter = o.DC_DetectorCapDiameter;
    g.DC_DetectorCapFrontThickness = o.DC_DetectorCapFrontThickness;
    g.DC_DetectorCapSideThickness = o.DC_DetectorCapSideThickness;
    g.DC_DetectorCapBackThickness = o.DC_DetectorCapBackThickness;
    g.DC_DetectorMountingThickness = o.DC_DetectorMountingThickness;
    g.SourceDistance = gap;
    return g;
}

response::MaterialBlock ResponseBlock(const MaterialBlock& b)
{
    response::MaterialBlock r{};
    r.ElementCount = b.ElementCount;
    for (int i = 0; i < b.ElementCount; ++i) {
        r.Z[i] = b.Z[i];
        r.Fraction[i] = b.Fraction[i];
    }
    r.FractionType = b.FractionType;
    r.Density = b.Density;
    return r;
}

TEST(ResponseAgreement, LineFluxIsResponsesNormalisingCount)
{
    constexpr double Gap = 5.0; // cm from the source to the cap
    Measurement s;
    s.CoaxialDetector();
    s.Geometry.DC_CrystalFrontDeadLayer = 0.0005; // thin enough for 26 keV photons
    s.PlaceOnAxis(s.CoaxialCentreToFront() + Gap);
    const std::vector<double> energies{0.0263, 0.0595, 0.1};
    s.AddPoint({0.0, 0.0, 0.0}, {energies, {1.0, 1.0, 1.0}});
    s.Parameters.EnergyThreshold = 0.02;
    LibraryOptions options;
    options.Threads = 4;
    options.Seed = 7;
    options.Folders = Folders();
    OrvellaLibrary orvella(options);
    ASSERT_EQ(orvella.Prepare(s.Geometry, s.Materials, s.Parameters), OrvellaReady) << orvella.Message();
    const FluxSpectrumResult* flux = orvella.Calculate(1500000, true);
    ASSERT_NE(flux, nullptr);

    response::MaterialSettings m{};
    m.Blocks[response::BlockCoaxialCrystal] = ResponseBlock(s.Materials.Blocks[BlockCoaxialCrystal]);
    m.Blocks[response::BlockCoaxialCladding] = ResponseBlock(s.Materials.Blocks[BlockCoaxialCladding]);
    m.Blocks[response::BlockCoaxialMounting] = ResponseBlock(s.Materials.Blocks[BlockCoaxialMounting]);
    m.Blocks[response::BlockCoaxialCap] = ResponseBlock(s.Materials.Blocks[BlockCoaxialCap]);
    response::LibraryOptions ro;
    ro.Folders = Folders();
    ro.Seed = 17;
    ro.Threads = 4;
    response::ResponseLibrary library(ro);
    ASSERT_EQ(library.Prepare(ResponseGeometry(s.Geometry, Gap), m, {0.1, 1.3, 0.2}), response::ResponseReady)
        << library.Message();
    for (double E : energies) {
        SCOPED_TRACE(E);
        int line = -1;
        for (int i = 0; i < flux->LineCount; ++i)
            if (std::fabs(flux->LineEnergy[i] - E) < 1e-9)
                line = i;
        ASSERT_GE(line, 0);
        const double phi = flux->LineFlux[line] / flux->LineIntensity[line];
        const double phiError = flux->LineFluxError[line] / flux->LineIntensity[line];
        const response::ResponseResult& r = *library.Calculate(1500000, E, 0.0005);
        ASSERT_GT(r.Point.FepFraction, 0.0);
        const double normalising = r.Point.FepEfficiency / r.Point.FepFraction;
        // The normalising count is about as many events as the peak's over its fraction.
        const double normalisingError = normalising * r.Point.FepPrecision / 100.0 * std::sqrt(r.Point.FepFraction);
        EXPECT_NEAR(phi / normalising, 1.0, 3.0 * std::hypot(phiError / phi, normalisingError / normalising) + 0.003)
            << "flux " << phi << " +- " << phiError << ", normalising count " << normalising << " +- "
            << normalisingError;
    }
}

} // namespace
} // namespace orvella::test
