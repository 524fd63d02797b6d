// Materials: fractions, coefficients, free paths, the choice of interaction and K fluorescence.
#include "Matter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace transport {
namespace {

using test::Library;

matter Make(std::vector<int> Z, std::vector<double> f, int kind, double density,
            CoherentScattering coherent = CoherentScattering::Ignored,
            const PhotonLibrary& library = Library())
{
    return matter({Z, f, kind, density}, library, coherent);
}

TEST(Matter, MassAndAtomFractionsDescribeTheSameCompound)
{
    // Sodium iodide by mass, and by the atom fractions that masses.bin gives for those masses.
    const std::vector<double> mass = {0.153373, 0.846627};
    const double ANa = Library().Tables().AtomicMass(11), AI = Library().Tables().AtomicMass(53);
    const matter byMass = Make({11, 53}, mass, 0, 3.67);
    const matter byAtoms = Make({11, 53}, {mass[0] / ANa * 7.0, mass[1] / AI * 7.0}, 1, 3.67);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(byMass.MassFraction(i), byAtoms.MassFraction(i), 1e-14);
        EXPECT_NEAR(byMass.AtomFraction(i), byAtoms.AtomFraction(i), 1e-14);
    }
    EXPECT_NEAR(byMass.MassFraction(0) + byMass.MassFraction(1), 1.0, 1e-15);
    EXPECT_NEAR(byMass.AtomFraction(0), 0.5, 2e-4); // NaI: one atom each
    EXPECT_NEAR(byMass.Total(0.662), byAtoms.Total(0.662), 1e-14 * byMass.Total(0.662));
}

TEST(Matter, CoefficientsOfOnePassEqualTheSingleOnes)
{
    const matter water = Make({1, 8}, {2.0, 1.0}, 1, 1.0);
    for (double E : {0.005, 0.06, 0.662, 1.5, 3.0, 12.0}) {
        const MacroscopicCrossSections xs = water.CrossSections(E);
        EXPECT_DOUBLE_EQ(xs.Photoelectric, water.Photoelectric(E)) << E;
        EXPECT_DOUBLE_EQ(xs.Incoherent, water.Incoherent(E)) << E;
        EXPECT_DOUBLE_EQ(xs.Coherent, water.CoherentCoefficient(E)) << E;
        EXPECT_DOUBLE_EQ(xs.NuclearPair, water.NuclearPair(E)) << E;
        EXPECT_DOUBLE_EQ(xs.ElectronPair, water.ElectronPair(E)) << E;
        EXPECT_DOUBLE_EQ(xs.Total, water.Total(E)) << E;
        EXPECT_NEAR(xs.TotalNoCoherent, water.TotalNoCoherent(E), 1e-15 * xs.Total) << E;
        EXPECT_NEAR(xs.TotalNoCoherent, xs.Total - xs.Coherent, 1e-15 * xs.Total) << E;
        // The partial coefficients add up to the total within the interpolation.
        const double sum = xs.Photoelectric + xs.Coherent + xs.Incoherent + xs.NuclearPair + xs.ElectronPair;
        EXPECT_NEAR(sum, xs.Total, 0.01 * xs.Total) << E;
    }
    // Water at 662 keV: XCOM's 0.0857 cm2/g (without coherent scattering, 0.0853).
    EXPECT_NEAR(water.Total(0.662), 0.0857, 0.001);
}

// The table on the log-energy grid follows the splines everywhere: between grid points, across the
// absorption edges of every element and the pair thresholds, and outside its range.
TEST(Matter, TabulatedCoefficientsFollowTheSplines)
{
    const matter mixed = Make({1, 8, 32, 53, 82}, {0.1, 0.3, 0.2, 0.2, 0.2}, 0, 3.0, CoherentScattering::Sampled);
    const auto check = [&](double E) {
        const MacroscopicCrossSections t = mixed.Tabulated(E), x = mixed.CrossSections(E);
        const double fields[][2] = {{t.Photoelectric, x.Photoelectric}, {t.Coherent, x.Coherent},
                                    {t.Incoherent, x.Incoherent},       {t.NuclearPair, x.NuclearPair},
                                    {t.ElectronPair, x.ElectronPair},   {t.Total, x.Total},
                                    {t.TotalNoCoherent, x.TotalNoCoherent}};
        for (const auto& f : fields)
            ASSERT_NEAR(f[0], f[1], 1e-5 * x.Total) << E;
    };
    for (double lnE = std::log(0.0005); lnE < std::log(50.0); lnE += 0.000731)
        check(std::exp(lnE));
    // Just below and just above each edge and threshold.
    for (double edge : {0.0110, 0.0331, 0.0880, 0.01304, 1.022, 2.044})
        for (double side : {1.0 - 1e-9, 1.0, 1.0 + 1e-9})
            check(edge * side);
    const auto& grid = Library().Tables().ElementGrid(82);
    for (std::size_t i = 0; i + 1 < grid.size(); ++i)
        if (grid[i] == grid[i + 1])
            for (double side : {1.0 - 1e-12, 1.0, 1.0 + 1e-12})
                check(std::pow(10.0, grid[i]) * side);
}

TEST(Matter, PairProductionOpensAtItsThresholds)
{
    const matter lead = Make({82}, {1.0}, 0, 11.35);
    for (double E : {0.5, 1.0, 1.022}) {
        EXPECT_EQ(lead.CrossSections(E).NuclearPair, 0.0) << E;
        EXPECT_EQ(lead.CrossSections(E).ElectronPair, 0.0) << E;
    }
    for (double E : {1.03, 1.5, 2.044}) {
        EXPECT_GT(lead.CrossSections(E).NuclearPair, 0.0) << E;
        EXPECT_EQ(lead.CrossSections(E).ElectronPair, 0.0) << E;
    }
    EXPECT_GT(lead.CrossSections(2.1).ElectronPair, 0.0);
}

// Counts of the interaction kinds over n draws at E.
std::array<double, 6> Choices(const matter& m, double E, int n, std::uint64_t seed)
{
    std::array<double, 6> counts{};
    RandomStream rng(seed);
    for (int i = 0; i < n; ++i)
        counts[static_cast<std::size_t>(m.ChooseInteraction(E, rng))] += 1.0;
    return counts;
}

TEST(Matter, InteractionsAreChosenByTheirShares)
{
    for (const CoherentScattering coherent : {CoherentScattering::Ignored, CoherentScattering::Sampled}) {
        const matter lead = Make({82}, {1.0}, 0, 11.35, coherent);
        for (double E : {0.03, 0.2, 1.5, 6.0}) {
            constexpr int n = 50000;
            const auto counts = Choices(lead, E, n, 271828);
            const MacroscopicCrossSections xs = lead.CrossSections(E);
            std::vector<double> p = {xs.Photoelectric,
                                     coherent == CoherentScattering::Sampled ? xs.Coherent : 0.0,
                                     xs.Incoherent, xs.NuclearPair, xs.ElectronPair};
            double sum = 0.0;
            for (double v : p)
                sum += v;
            std::vector<double> observed, expected;
            for (std::size_t k = 0; k < p.size(); ++k) {
                if (p[k] == 0.0) {
                    EXPECT_EQ(counts[k], 0.0) << "kind " << k << " at " << E; // never coherent in Orvella
                    continue;
                }
                observed.push_back(counts[k]);
                expected.push_back(p[k] / sum);
            }
            int df = 0;
            const double chi2 = test::ChiSquare(observed, expected, n, df);
            if (df > 0) {
                EXPECT_LT(chi2, test::ChiSquareLimit(df)) << E;
            }
            EXPECT_EQ(counts[InteractionNone], 0.0);
        }
    }
}

TEST(Matter, MeanFreePathIsTheInverseCoefficient)
{
    const matter water = Make({1, 8}, {2.0, 1.0}, 1, 1.0, CoherentScattering::Ignored);
    const matter waterWithCoherent = Make({1, 8}, {2.0, 1.0}, 1, 1.0, CoherentScattering::Sampled);
    const Vec3 up{0.0, 0.0, 1.0}, down{0.0, 0.0, -1.0};
    ExponentialTransform stretch;
    stretch.Enabled = true;
    stretch.P = 0.5;
    const double E = 0.1;
    struct Case
    {
        const matter* Material;
        Vec3 Direction;
        const ExponentialTransform* Transform;
        double Mu;
    };
    const double mu = water.TotalNoCoherent(E);
    const Case cases[] = {
        {&water, up, nullptr, mu},
        {&waterWithCoherent, up, nullptr, water.Total(E)},
        {&water, up, &stretch, mu * 0.5},   // along the preferred direction: mu (1 - p)
        {&water, down, &stretch, mu * 1.5}, // against it: mu (1 + p)
    };
    for (const Case& c : cases) {
        RandomStream rng(161803);
        constexpr int n = 40000;
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += c.Material->DistanceToInteraction(E, c.Direction, rng, c.Transform);
        const double mean = sum / n, expected = 1.0 / c.Mu;
        EXPECT_NEAR(mean, expected, 5.0 * expected / std::sqrt(n)) << c.Mu;
    }
    EXPECT_TRUE(ExponentialTransform::ValidParameter(0.0));
    EXPECT_TRUE(ExponentialTransform::ValidParameter(0.99));
    EXPECT_FALSE(ExponentialTransform::ValidParameter(1.0));
    EXPECT_FALSE(ExponentialTransform::ValidParameter(-0.1));
}

TEST(Matter, EmptyMaterialsNeverInteract)
{
    RandomStream rng(3);
    const matter vacuum = Make({}, {}, 0, 1.0);
    const matter weightless = Make({7, 8}, {0.8, 0.2}, 0, 0.0);
    for (const matter* m : {&vacuum, &weightless}) {
        EXPECT_EQ(m->Total(0.5), 0.0);
        const RandomStream before = rng;
        EXPECT_EQ(m->DistanceToInteraction(0.5, Vec3{0, 0, 1}, rng), NoCrossing);
        EXPECT_EQ(rng, before); // nothing drawn
        EXPECT_EQ(m->ChooseInteraction(0.5, rng), InteractionNone);
    }
    EXPECT_THROW(Make({0}, {1.0}, 0, 1.0), std::invalid_argument);
    EXPECT_THROW(Make({101}, {1.0}, 0, 1.0), std::invalid_argument);
    EXPECT_THROW(Make({8, 1}, {1.0}, 0, 1.0), std::invalid_argument);
}

TEST(Matter, WithoutItsScatteringFileAMaterialKeepsOnlyItsAttenuation)
{
    const auto oxygenOnly = PhotonLibrary::Load(test::Folders(), std::vector<int>{8});
    const matter germanium = Make({32}, {1.0}, 0, 5.32, CoherentScattering::Ignored, *oxygenOnly);
    EXPECT_EQ(germanium.ScatteringStatus(), GlecsCannotOpen);
    EXPECT_EQ(germanium.Scattering(), nullptr);
    EXPECT_FALSE(germanium.HasKTables());
    EXPECT_GT(germanium.Total(0.1), 0.0);
    const matter oxygen = Make({8}, {1.0}, 0, 0.001, CoherentScattering::Ignored, *oxygenOnly);
    EXPECT_EQ(oxygen.ScatteringStatus(), 0);
    EXPECT_TRUE(oxygen.HasKTables());
}

TEST(Matter, KFluorescenceEmitsGermaniumKLinesAboveTheEdge)
{
    const matter ge = Make({32}, {1.0}, 0, 5.32, CoherentScattering::Sampled);
    const KShellTables& k = ge.KTables(0);
    RandomStream rng(2718);
    EXPECT_EQ(ge.SampleKFluorescence(0.0110, rng), 0.0); // below the K edge (11.103 keV)
    constexpr int n = 20000;
    int emitted = 0;
    for (int i = 0; i < n; ++i) {
        const double x = ge.SampleKFluorescence(0.05, rng);
        if (x == 0.0)
            continue;
        ++emitted;
        ASSERT_NE(std::find(k.LineEnergy.begin(), k.LineEnergy.end(), x), k.LineEnergy.end()) << x;
    }
    // An absorption above the edge makes a K vacancy with the K shell's share 1 - 1/J (J = 7.5 for
    // germanium), followed by one of the eight lines with their summed probability (the K
    // fluorescence yield, 0.54).
    EXPECT_NEAR(ge.KShellShare(0), 1.0 - 1.0 / 7.5, 0.01);
    const double p = ge.KShellShare(0) * k.Cumulated[7];
    EXPECT_NEAR(emitted, p * n, 5.0 * std::sqrt(n * p * (1.0 - p)));

    ParticleStack stack;
    Photon absorbed;
    absorbed.Position = {1.0, 1.0, 1.0};
    absorbed.Energy = 0.3;
    int pushed = 0;
    for (int i = 0; i < 100; ++i)
        pushed += ge.KFluorescence(absorbed, rng, stack);
    ASSERT_EQ(stack.Size(), static_cast<std::size_t>(pushed));
    EXPECT_GT(pushed, 0);
    const Photon xray = stack.Pop();
    EXPECT_LT(xray.Energy, 0.0111);
    EXPECT_EQ(xray.Position.x, 1.0);
    EXPECT_NEAR(Dot(xray.Direction, xray.Direction), 1.0, 1e-12);
}

} // namespace
} // namespace transport
