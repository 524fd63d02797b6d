// Response against independent calculations where the physics is simple enough for one: vacuum
// around and inside the detector, and the escape of germanium's K X-rays from a thick crystal.
#include "ResponseLibrary.h"

#include "ResponseTestSupport.h"

#include <gtest/gtest.h>
#include <xraylib/xraylib.h>

#include <cmath>
#include <string>
#include <vector>

namespace response {
namespace {

// A window count's efficiency among N histories into a cone of cosine C: its standard error.
double Sigma(double efficiency, double N, double C)
{
    const double cone = (1.0 - C) / 2.0;
    const double p = efficiency / cone;
    return cone * std::sqrt(p * (1.0 - p) / N);
}

// Vacuum (a material of no elements) lets photons fly on to the next boundary: between source and
// crystal it gives what a gas of negligible density gives.
TEST(ResponsePhysics, VacuumBetweenSourceAndCrystalChangesNothing)
{
    struct Case
    {
        const char* Name;
        std::vector<int> VacuumBlocks;
    };
    const Case cases[] = {
        {"environment", {BlockEnvironment}},
        {"inside the cap", {BlockCoaxialInsideCap}},
        {"everywhere but the crystal",
         {BlockEnvironment, BlockCoaxialInsideCap, BlockCoaxialCap, BlockCoaxialCladding, BlockCoaxialMounting}},
    };
    const GeometrySettings g = ExampleCoaxialGeometry(10.0);
    const double N = 20000, E = 0.6617;
    for (const Case& c : cases) {
        MaterialSettings thin = ExampleCoaxialMaterials(), empty = ExampleCoaxialMaterials();
        for (int block : c.VacuumBlocks) {
            thin.Blocks[block] = ExampleAir(1e-9);
            empty.Blocks[block] = MaterialBlock{};
        }
        ResponseLibrary reference(test::Options(11, 4)), vacuum(test::Options(12, 4));
        ASSERT_EQ(reference.Prepare(g, thin, test::Thresholds()), ResponseReady) << c.Name;
        ASSERT_EQ(vacuum.Prepare(g, empty, test::Thresholds()), ResponseReady) << vacuum.Message();
        const double expected = reference.Calculate(static_cast<int>(N), E, 0.001)->Point.FepEfficiency;
        const double got = vacuum.Calculate(static_cast<int>(N), E, 0.001)->Point.FepEfficiency;
        const double C = reference.Geometry()->ConeCosine();
        EXPECT_GT(expected, 0.0) << c.Name;
        EXPECT_NEAR(got, expected, 4.0 * std::sqrt(2.0) * Sigma(expected, N, C)) << c.Name;
    }
}

// Germanium K X-rays escaping from a thick crystal, against the closed form for a half-space. A
// photon entering at cosine c to the normal is absorbed at depth z with density (mu/c) exp(-mu z/c);
// it leaves a K vacancy with the K shell's share 1 - 1/J of the absorption, which emits line j with
// probability omega_K R_j; the X-ray (attenuation mu_j) leaves through the face with probability
// (1/2) int_0^1 exp(-mu_j z/t) dt. Over z: (1/2) [1 - a ln(1 + 1/a)], a = mu_j c / mu. The crystal
// only absorbs (its scattering is removed from the photon data), vacuum surrounds it, and it is wide
// and thick enough that X-rays leaving by its side or back are negligible. The atomic data are
// xraylib's; the transport's come from its own data files.
TEST(ResponsePhysics, GermaniumXRayEscapeFractionAgreesWithTheHalfSpaceFormula)
{
    transport::test::TempFolder folder;
    test::WriteAbsorbingOnlyData(folder.Path(), 32);
    GeometrySettings g{};
    g.DetectorType = DetectorScintillation;
    g.DS_CrystalDiameter = 20.0;
    g.DS_CrystalHeight = 10.0;
    g.SourceDistance = 30.0;
    MaterialSettings m{};
    constexpr double Density = 5.323;
    m.Blocks[BlockScintillationCrystal] = MaterialOf({{32, 1.0}}, Density);
    ResponseLibrary library(test::Options(2718, 4, transport::PhotonDataFolders::UnderRoot(folder.Path())));
    ASSERT_EQ(library.Prepare(g, m, test::Thresholds(0.0, 1.022, 0.2)), ResponseReady) << library.Message();
    const double C = library.Geometry()->ConeCosine();

    const int lines[] = {KL1_LINE, KL2_LINE, KL3_LINE, KM2_LINE, KM3_LINE, KM4_LINE,
                         KM5_LINE, KN2_LINE, KN3_LINE, KN4_LINE, KN5_LINE};
    const double omega = FluorYield(32, K_SHELL, nullptr);
    const double share = 1.0 - 1.0 / JumpFactor(32, K_SHELL, nullptr);
    const auto escape = [&](double E, double c) {
        const double mu = CS_Photo(32, E * 1000.0, nullptr);
        double p = 0.0;
        for (int line : lines) {
            const double rate = RadRate(32, line, nullptr);
            if (rate <= 0.0)
                continue;
            const double a = CS_Photo(32, LineEnergy(32, line, nullptr), nullptr) * c / mu;
            p += omega * rate * 0.5 * (1.0 - a * std::log1p(1.0 / a));
        }
        return share * p;
    };

    const double N = 200000;
    for (double E : {0.015, 0.03, 0.06}) {
        const ResponseResult& r = *library.Calculate(static_cast<int>(N), E, 0.001);
        // Per photon into the cone: the cone holds (1 - C)/2 of all directions.
        const double measured = r.Point.XepTotalEfficiency * 2.0 / (1.0 - C);
        // The closed form averaged over the cone's cosines (Simpson's rule).
        const int steps = 200;
        double expected = 0.0;
        for (int i = 0; i <= steps; ++i) {
            const double c = C + (1.0 - C) * i / steps;
            expected += (i == 0 || i == steps ? 1.0 : i % 2 ? 4.0 : 2.0) * escape(E, c);
        }
        expected *= 1.0 / steps / 3.0;
        const double sigma = std::sqrt(expected * (1.0 - expected) / N);
        // xraylib's photoabsorption and jump against the transport's tables: about 2 % apart.
        EXPECT_NEAR(measured, expected, 4.0 * sigma + 0.03 * expected) << E * 1000.0 << " keV";
    }
}

// The full-energy-peak fraction is a smooth function of energy, also where the continuum fit starts
// (ContinuumEmin): just below and just above it the fractions agree within their errors.
TEST(ResponsePhysics, FullEnergyPeakFractionIsContinuousAcrossContinuumEmin)
{
    const double N = 100000;
    const auto fraction = [&](double E, std::uint64_t seed) {
        ResponseLibrary library(test::Options(seed, 4));
        EXPECT_EQ(library.Prepare(ExampleCoaxialGeometry(10.0, 0.005), ExampleCoaxialMaterials(),
                                  test::Thresholds(0.1, 1.3, 0.2)),
                  ResponseReady);
        const ResponseResult& r = *library.Calculate(static_cast<int>(N), E, 0.001);
        const double f = r.Point.FepFraction;
        const double S = r.Point.FepEfficiency * 2.0 / (1.0 - library.Geometry()->ConeCosine()) * N / f;
        return std::pair{f, std::sqrt(f * (1.0 - f) / S)};
    };
    const auto [below, belowError] = fraction(0.0995, 41);
    const auto [above, aboveError] = fraction(0.1005, 42);
    EXPECT_GT(below, 0.5);
    EXPECT_LT(below, 1.0);
    EXPECT_NEAR(below, above, 4.0 * std::hypot(belowError, aboveError));
}

} // namespace
} // namespace response
