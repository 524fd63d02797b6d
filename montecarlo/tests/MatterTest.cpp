// Materials: fractions, coefficients, free paths, the choice of interaction and K fluorescence.
#include "Matter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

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

// Compounds whose elements' bound electrons scatter unlike per electron at low energies: light and
// heavy elements, two and three of them.
struct Compound
{
    const char* Name;
    std::vector<int> Z;
    std::vector<double> MassFractions;
};

std::vector<Compound> ScatteringCompounds()
{
    return {{"water", {1, 8}, {0.111894, 0.888106}},
            {"germanium oxide", {32, 8}, {0.694, 0.306}},
            {"lead-loaded polyethylene", {1, 6, 82}, {0.0715, 0.4285, 0.5}}};
}

// Each element's part n_i sigma_i of a material's incoherent coefficient at E (MeV), normalised:
// its mass fraction times the incoherent coefficient of the element alone, the coefficients that
// choose the interaction.
std::vector<double> IncoherentShares(const matter& m, double E)
{
    std::vector<double> share;
    double sum = 0.0;
    for (int i = 0; i < m.ElementCount(); ++i) {
        const matter alone = Make({m.Z(i)}, {1.0}, 0, 1.0);
        share.push_back(m.MassFraction(i) * alone.Incoherent(E));
        sum += share.back();
    }
    for (double& v : share)
        v /= sum;
    return share;
}

// Each element's share of the material's electrons, w Z / A.
std::vector<double> ElectronShares(const matter& m)
{
    std::vector<double> share;
    double sum = 0.0;
    for (int i = 0; i < m.ElementCount(); ++i) {
        share.push_back(m.MassFraction(i) * m.Z(i) / Library().Tables().AtomicMass(m.Z(i)));
        sum += share.back();
    }
    for (double& v : share)
        v /= sum;
    return share;
}

// A Compton scattering strikes each element with its share n_i sigma_i of the incoherent
// coefficient that chose the interaction (binding included), not with its share of the electrons:
// at 20 and 60 keV the bound electrons of oxygen, germanium and lead scatter less each than
// hydrogen's and carbon's, at 1 MeV all alike.
TEST(Matter, ComptonStrikesEachElementWithItsShareOfTheIncoherentCoefficient)
{
    for (const Compound& compound : ScatteringCompounds()) {
        const matter m = Make(compound.Z, compound.MassFractions, 0, 1.0, CoherentScattering::Sampled);
        const GLECS_MATERIAL& scattering = *m.Scattering();
        const std::vector<double> electrons = ElectronShares(m);
        for (const double E : {0.02, 0.06, 1.0}) {
            SCOPED_TRACE(std::string(compound.Name) + " at " + std::to_string(E) + " MeV");
            const std::vector<double> expected = IncoherentShares(m, E);
            // The shares the sampling and the point-flux density use: the table's interpolation.
            for (int i = 0; i < m.ElementCount(); ++i)
                EXPECT_NEAR(scattering.ComptonShare(i, E), expected[static_cast<std::size_t>(i)],
                            1e-4 * expected[static_cast<std::size_t>(i)])
                    << "Z " << m.Z(i);

            constexpr int n = 200000;
            std::vector<int> struck(electrons.size(), 0);
            RandomStream rng(8642);
            for (int k = 0; k < n; ++k)
                ++struck[static_cast<std::size_t>(scattering.SampleCompton(E, rng).Element)];
            for (std::size_t i = 0; i < electrons.size(); ++i) {
                const double p = expected[i], sigma = std::sqrt(p * (1.0 - p) / n);
                EXPECT_NEAR(struck[i] / double(n), p, 4.0 * sigma) << "Z " << compound.Z[i];
                // Binding sets the electrons' shares apart at low energies, beyond what the sample
                // resolves; at 1 MeV they are the same within the sample's error.
                if (E < 0.1)
                    EXPECT_GT(std::fabs(electrons[i] - p), 6.0 * sigma) << "Z " << compound.Z[i];
                else
                    EXPECT_NEAR(struck[i] / double(n), electrons[i], 4.0 * sigma) << "Z " << compound.Z[i];
            }
        }
    }
}

// The point-flux estimator scores a Compton scattering with ComptonDensity (and ComptonToward) and
// transports with SampleCompton: with the same element shares the density is the distribution of
// the sampled cosines, and the energies ComptonToward gives at an angle are those of the scatterings
// sampled there (the element struck in proportion to its part of the density, then its Doppler
// broadening, narrow on hydrogen, wide on lead). With the electrons' shares neither holds, for a
// compound of light and heavy elements at 20 keV, whose scattering functions and Compton profiles
// differ most.
TEST(Matter, ComptonPointFluxWeighsTheElementsAsTheSamplingDoes)
{
    const Compound compound = ScatteringCompounds().back();
    const matter m = Make(compound.Z, compound.MassFractions, 0, 1.0, CoherentScattering::Sampled);
    const GLECS_MATERIAL& scattering = *m.Scattering();
    const std::vector<double> electrons = ElectronShares(m);
    std::vector<double> masses;
    for (int z : compound.Z)
        masses.push_back(Library().Tables().AtomicMass(z));
    const GLECS_MATERIAL byElectrons(compound.Z, masses, compound.MassFractions, 1.0, Library().Glecs(),
                                     [&](int i, double) { return electrons[static_cast<std::size_t>(i)]; });
    ASSERT_EQ(byElectrons.Status(), 0);

    constexpr double E = 0.02, k = E / 0.51099906;
    RandomStream toward(77);
    for (double c = -0.99; c < 1.0; c += 0.07) {
        const double density = scattering.ComptonDensity(E, c);
        EXPECT_NEAR(scattering.ComptonToward(E, c, toward).Density, density, 1e-12 * density) << c;
    }

    // Scattered backward (cosine below -0.5), the energy is more than 0.2 keV off the free
    // electron's line with a share that depends on the element struck.
    constexpr double BackwardBelow = -0.5, Off = 2e-4;
    const auto isOff = [&](double cosTheta, double energy) {
        return std::fabs(energy - E / (1.0 + k * (1.0 - cosTheta))) > Off;
    };
    constexpr int bins = 40, n = 200000;
    std::vector<double> counts(bins, 0.0);
    int backward = 0, backwardOff = 0;
    RandomStream rng(13579);
    for (int i = 0; i < n; ++i) {
        const GLECS_MATERIAL::ComptonSample s = scattering.SampleCompton(E, rng);
        const double c = s.CosTheta;
        counts[static_cast<std::size_t>(std::clamp(static_cast<int>((c + 1.0) / 2.0 * bins), 0, bins - 1))] += 1.0;
        if (c < BackwardBelow) {
            ++backward;
            backwardOff += isOff(c, s.Energy);
        }
    }
    // Bin probabilities: the density integrated by the midpoint rule over each bin.
    const auto binned = [&](const GLECS_MATERIAL& g) {
        std::vector<double> p(bins, 0.0);
        constexpr int steps = 200;
        for (int b = 0; b < bins; ++b)
            for (int s = 0; s < steps; ++s)
                p[static_cast<std::size_t>(b)] +=
                    g.ComptonDensity(E, -1.0 + (b + (s + 0.5) / steps) * 2.0 / bins) * 2.0 / bins / steps;
        return p;
    };
    int df = 0;
    const double chi2 = test::ChiSquare(counts, binned(scattering), n, df);
    EXPECT_LT(chi2, test::ChiSquareLimit(df)) << "df " << df;
    const double chi2Electrons = test::ChiSquare(counts, binned(byElectrons), n, df);
    EXPECT_GT(chi2Electrons, test::ChiSquareLimit(df)) << "electrons' shares, df " << df;

    // The share off the line among ComptonToward's energies at cosines spread evenly over the
    // backward range, each weighed by its density: the share among the scatterings sampled there.
    const double sampled = backwardOff / double(backward);
    const double sampledVariance = sampled * (1.0 - sampled) / backward;
    struct Estimate
    {
        double Share, Variance;
    };
    const auto offShare = [&](const GLECS_MATERIAL& g) {
        constexpr int points = 100000;
        std::vector<double> density(points), off(points);
        double sum = 0.0, sumOff = 0.0;
        for (int i = 0; i < points; ++i) {
            const double c = -1.0 + (BackwardBelow + 1.0) * toward.Next();
            const GLECS_MATERIAL::ComptonDirection d = g.ComptonToward(E, c, toward);
            density[static_cast<std::size_t>(i)] = d.Density;
            off[static_cast<std::size_t>(i)] = isOff(c, d.Energy) ? 1.0 : 0.0;
            sum += d.Density;
            sumOff += d.Density * off[static_cast<std::size_t>(i)];
        }
        // The ratio's variance to first order.
        const double share = sumOff / sum;
        double variance = 0.0;
        for (int i = 0; i < points; ++i) {
            const double deviation = density[static_cast<std::size_t>(i)] * (off[static_cast<std::size_t>(i)] - share);
            variance += deviation * deviation;
        }
        return Estimate{share, variance / (sum * sum)};
    };
    const Estimate same = offShare(scattering), wrong = offShare(byElectrons);
    EXPECT_NEAR(same.Share, sampled, 4.0 * std::sqrt(same.Variance + sampledVariance)) << "sampled " << backward;
    EXPECT_GT(std::fabs(wrong.Share - sampled), 8.0 * std::sqrt(wrong.Variance + sampledVariance))
        << "electrons' shares";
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
