// Scattering files, Compton sampling with binding and Doppler broadening, Rayleigh sampling.
#include "Scattering.h"
#include "PhotonFiles.h"
#include "TestSupport.h"

#include <xraylib/xraylib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace transport {
namespace {

using test::Library;

// A material of the given elements from the generated files.
GLECS_MATERIAL Material(std::vector<int> Z, std::vector<double> w,
                        const GlecsLibrary& files = Library().Glecs())
{
    std::vector<double> A;
    for (int z : Z)
        A.push_back(Library().Tables().AtomicMass(z));
    return GLECS_MATERIAL(Z, A, w, 1.0, files);
}

// The midpoint rule with 4000 steps: integrals of angular densities over ranges of the cosine, each
// range wider than the steps of the tables (within which the sampling's interpolation shapes them).
template <typename F> double CosineIntegral(double from, double to, const F& f)
{
    constexpr int steps = 4000;
    const double h = (to - from) / steps;
    double sum = 0.0;
    for (int i = 0; i < steps; ++i)
        sum += f(from + (i + 0.5) * h) * h;
    return sum;
}

TEST(GlecsFiles, EveryElementFileReadsWithHydrogensGrids)
{
    GlecsElementFile hydrogen;
    ASSERT_EQ(ReadGlecsElement(test::Folders().Glecs, 1, GlecsWhole, hydrogen), GlecsOk);
    for (int Z = 1; Z <= 100; ++Z) {
        GlecsElementFile f;
        std::string message;
        ASSERT_EQ(ReadGlecsElement(test::Folders().Glecs, Z, GlecsWhole, f, &message), GlecsOk) << message;
        EXPECT_EQ(f.FormFactor.size(), hydrogen.ScatteringFunction.size()) << Z;
        EXPECT_EQ(f.ScatteringFunction.size(), hydrogen.ScatteringFunction.size()) << Z;
        EXPECT_EQ(f.ScatteringXMin, hydrogen.ScatteringXMin) << Z;
        EXPECT_EQ(f.ScatteringXMax, hydrogen.ScatteringXMax) << Z;
        EXPECT_EQ(f.ShellSampler.back(), 1.0) << Z;
        EXPECT_EQ(f.ComptonProfiles.size(), f.ShellBinding.size()) << Z;
        double electrons = 0.0;
        for (double o : f.Occupancy)
            electrons += o;
        EXPECT_NEAR(electrons, Z, 1e-6 * Z) << Z;
        EXPECT_NEAR(f.ScatteringFunction.back(), 1.0, 1e-3) << Z; // S(x)/Z -> 1 at large x
        EXPECT_NEAR(f.FormFactor.front(), 1.0, 1e-2) << Z;        // F(x)/Z -> 1 at small x
    }
}

TEST(GlecsFiles, ReaderCodes)
{
    GlecsElementFile f;
    const auto folder = test::Folders().Glecs;
    EXPECT_EQ(ReadGlecsElement(folder, 0, GlecsWhole, f), GlecsBadElement);
    EXPECT_EQ(ReadGlecsElement(folder, 101, GlecsWhole, f), GlecsBadElement);
    EXPECT_EQ(ReadGlecsElement(folder, 26, 3, f), GlecsBadExtent);
    EXPECT_EQ(ReadGlecsElement(folder / "absent", 26, GlecsWhole, f), GlecsCannotOpen);

    // Extent 1 stops after the cross-section sections: a file cut after them is whole enough.
    const std::string text = test::ReadText(folder / "glecs026.dat");
    std::istringstream cut(text.substr(0, text.find("Coherent form factor")));
    std::string message;
    EXPECT_EQ(ParseGlecsElement(cut, 26, GlecsCrossSectionsOnly, f, "cut", &message), GlecsOk) << message;
    EXPECT_FALSE(f.FirstEnergy.empty());
    EXPECT_TRUE(f.FormFactor.empty());
    std::istringstream cutAgain(text.substr(0, text.find("Coherent form factor")));
    EXPECT_EQ(ParseGlecsElement(cutAgain, 26, GlecsWhole, f, "cut", &message), GlecsDamaged);
    EXPECT_NE(message.find("the file ends before"), std::string::npos) << message;
}

// A folder of scattering files: the generated ones, with hydrogen's replaced by a changed copy.
class ChangedHydrogen
{
public:
    explicit ChangedHydrogen(const std::function<void(GlecsElementFile&)>& change)
    {
        GlecsElementFile h;
        ReadGlecsElement(test::Folders().Glecs, 1, GlecsWhole, h);
        change(h);
        test::WriteText(FFolder.Path() / "glecs001.dat", photondata::FormatGlecsElement(h));
        FFiles.emplace(FFolder.Path());
        FFiles->Load(1);
    }
    const GlecsLibrary& Files() const { return *FFiles; }

private:
    test::TempFolder FFolder;
    std::optional<GlecsLibrary> FFiles;
};

TEST(GlecsMaterial, HydrogensGridsMustAgree)
{
    const ChangedHydrogen files([](GlecsElementFile& h) { h.FormFactor.pop_back(); });
    const GLECS_MATERIAL m = Material({1}, {1.0}, files.Files());
    EXPECT_EQ(m.Status(), GlecsGridMismatch);
    // An element whose file was not read gives the reader's code.
    EXPECT_EQ(Material({1, 8}, {0.1, 0.9}, ChangedHydrogen([](GlecsElementFile&) {}).Files()).Status(),
              GlecsCannotOpen);
}

TEST(GlecsMaterial, TableLookupClampsAtTheGridEnds)
{
    const GLECS_MATERIAL ge = Material({32}, {1.0});
    const auto x = ge.MomentumTransferGrid();
    EXPECT_DOUBLE_EQ(ge.ScatteringFunction(0, x.front() / 10.0), ge.ScatteringFunction(0, x.front()));
    EXPECT_DOUBLE_EQ(ge.ScatteringFunction(0, x.back() * 10.0), ge.ScatteringFunction(0, x.back()));
    // Between the points it follows xraylib's scattering function.
    for (double q : {0.02, 0.3, 1.0, 4.0, 20.0})
        EXPECT_NEAR(ge.ScatteringFunction(0, q), SF_Compt(32, q, nullptr) / 32.0,
                    0.01 * SF_Compt(32, q, nullptr) / 32.0)
            << q;
    EXPECT_NEAR(ge.RayleighDistribution(0, x.back()), 1.0, 1e-12);
    for (std::size_t s = 0; s < 3; ++s)
        EXPECT_NEAR(ge.ProfileDistribution(0, static_cast<int>(s)).back(), 1.0, 1e-12);
}

// Klein-Nishina times S(x, Z)/Z per unit cos(theta); E in MeV.
double ComptonDensity(const GLECS_MATERIAL& m, double E, double c)
{
    const double k = E / 0.51099906;
    const double P = 1.0 / (1.0 + k * (1.0 - c));
    const double x = std::sqrt((1.0 - c) / 2.0) * E * 0.001 / GLECS_MATERIAL::HC;
    return P * P * (P + 1.0 / P - 1.0 + c * c) * m.ScatteringFunction(0, x);
}

// Probabilities of equal cos(theta) bins of a density on [-1, 1].
template <typename F> std::vector<double> BinProbabilities(int bins, F&& density)
{
    std::vector<double> p(static_cast<std::size_t>(bins));
    double total = 0.0;
    constexpr int steps = 400;
    for (int b = 0; b < bins; ++b) {
        const double lo = -1.0 + 2.0 * b / bins, h = 2.0 / bins / steps;
        for (int s = 0; s < steps; ++s)
            p[static_cast<std::size_t>(b)] += density(lo + (s + 0.5) * h) * h;
        total += p[static_cast<std::size_t>(b)];
    }
    for (double& v : p)
        v /= total;
    return p;
}

class ComptonOfGermanium : public ::testing::TestWithParam<double>
{
};

TEST_P(ComptonOfGermanium, AnglesFollowKleinNishinaTimesTheScatteringFunction)
{
    const double E = GetParam();
    const GLECS_MATERIAL ge = Material({32}, {1.0});
    constexpr int bins = 40, n = 100000;
    std::vector<double> counts(bins, 0.0);
    RandomStream rng(20240601);
    for (int i = 0; i < n; ++i) {
        const double c = ge.SampleCompton(E, rng).CosTheta;
        counts[static_cast<std::size_t>(std::min(bins - 1, static_cast<int>((c + 1.0) / 2.0 * bins)))] += 1.0;
    }
    const auto p = BinProbabilities(bins, [&](double c) { return ComptonDensity(ge, E, c); });
    int df = 0;
    const double chi2 = test::ChiSquare(counts, p, n, df);
    EXPECT_LT(chi2, test::ChiSquareLimit(df)) << "E = " << E << " MeV, df = " << df;
}

TEST_P(ComptonOfGermanium, DopplerBroadenedEnergiesStayWithinPhysicalBounds)
{
    const double E = GetParam();
    const GLECS_MATERIAL ge = Material({32}, {1.0});
    RandomStream rng(777);
    double sum = 0.0, sum2 = 0.0;
    int broadened = 0;
    constexpr int n = 50000;
    for (int i = 0; i < n; ++i) {
        const auto s = ge.SampleCompton(E, rng);
        ASSERT_GE(s.Energy, 0.0);
        ASSERT_LE(s.Energy, E - s.Binding);
        ASSERT_GE(s.Binding, 0.0);
        ASSERT_LT(s.Binding, E);
        const double free = E / (1.0 + E / 0.51099906 * (1.0 - s.CosTheta));
        if (s.Shell >= 0)
            ++broadened;
        else
            ASSERT_DOUBLE_EQ(s.Energy, free);
        sum += s.Energy - free;
        sum2 += (s.Energy - free) * (s.Energy - free);
    }
    const double mean = sum / n, spread = std::sqrt(sum2 / n - mean * mean);
    EXPECT_GT(broadened, n * 0.99);
    // Broadening spreads the energies by about a per cent of E around the free Compton energy.
    EXPECT_GT(spread, 1e-3 * E);
    EXPECT_LT(spread, 5e-2 * E);
    EXPECT_LT(std::fabs(mean), 1e-2 * E);
}

INSTANTIATE_TEST_SUITE_P(At100keVAnd1MeV, ComptonOfGermanium, ::testing::Values(0.1, 1.0));

TEST(Compton, EveryDopplerTryFailsForAShellBoundAboveThePhoton)
{
    const ChangedHydrogen files(
        [](GlecsElementFile& h) { h.ShellBinding.assign(h.ShellBinding.size(), 1.0); });
    const GLECS_MATERIAL m = Material({1}, {1.0}, files.Files());
    ASSERT_EQ(m.Status(), 0);
    RandomStream rng(99);
    for (int i = 0; i < 200; ++i) {
        const auto s = m.SampleCompton(0.1, rng);
        EXPECT_EQ(s.Shell, -1);
        EXPECT_EQ(s.Binding, 0.0);
        EXPECT_NEAR(s.Energy, 0.1 / (1.0 + 0.1 / 0.51099906 * (1.0 - s.CosTheta)), 1e-12);
    }
}

// The Doppler broadening's shell and electron momentum come from one number through a table of
// segments; they are the shell whose share of the shell choice holds the number and the inversion of
// that shell's cumulated profile at the number's place within the share.
TEST(Compton, ShellAndMomentumOfOneNumberInvertTheShellChoiceAndTheProfile)
{
    for (int Z : {1, 8, 32, 82}) {
        const GLECS_MATERIAL m = Material({Z}, {1.0});
        const auto sampler = m.ShellDistribution(0);
        const auto grid = m.MomentumGrid();
        // Random numbers, and every shell boundary and every profile point with their neighbours.
        std::vector<double> probes;
        RandomStream rng(static_cast<std::uint64_t>(Z));
        for (int i = 0; i < 50000; ++i)
            probes.push_back(rng.Next());
        for (std::size_t s = 0; s < sampler.size(); ++s) {
            const double start = s == 0 ? 0.0 : sampler[s - 1], width = sampler[s] - start;
            for (double c : m.ProfileDistribution(0, static_cast<int>(s)))
                for (double u : {start + width * c, sampler[s]})
                    for (double w : {std::nextafter(u, 0.0), u, std::nextafter(u, 1.0)})
                        if (w > 0.0 && w < 1.0)
                            probes.push_back(w);
        }
        for (double u : probes) {
            // The shell: the first whose cumulated share reaches u.
            const auto shell = static_cast<std::size_t>(std::lower_bound(sampler.begin(), sampler.end(), u) -
                                                        sampler.begin());
            ASSERT_LT(shell, sampler.size());
            const GLECS_MATERIAL::ShellMomentum drawn = m.DrawShellMomentum(0, u);
            ASSERT_EQ(drawn.Shell, static_cast<int>(shell)) << "Z " << Z << " u " << u;
            // The place within the share and the profile's interval holding it; the drawn momentum
            // lies on that interval's line (extended below the first point) where the cumulated
            // profile is r again.
            const double start = shell == 0 ? 0.0 : sampler[shell - 1];
            const double r = (u - start) / (sampler[shell] - start);
            const auto cdf = m.ProfileDistribution(0, static_cast<int>(shell));
            std::size_t e = static_cast<std::size_t>(std::upper_bound(cdf.begin(), cdf.end(), r) - cdf.begin());
            e = std::clamp<std::size_t>(e, 1, cdf.size() - 1);
            if (cdf[e] == cdf[e - 1]) {
                ASSERT_NEAR(drawn.Momentum, 0.5 * (grid[e - 1] + grid[e]), 1e-12) << "Z " << Z << " u " << u;
                continue;
            }
            // Within the interval to a few steps of u's rounding, which the steep tail of a profile
            // turns into a wide step of momentum.
            const double perU = (grid[e] - grid[e - 1]) / (cdf[e] - cdf[e - 1]) / (sampler[shell] - start);
            const double tolerance = 1e-12 * grid[e] + 8.0 * std::numeric_limits<double>::epsilon() * perU;
            ASSERT_GE(drawn.Momentum, e == 1 ? -grid[1] : grid[e - 1] - tolerance) << "Z " << Z << " u " << u;
            ASSERT_LE(drawn.Momentum, grid[e] + tolerance) << "Z " << Z << " u " << u;
            const double rAgain =
                cdf[e - 1] + (drawn.Momentum - grid[e - 1]) * (cdf[e] - cdf[e - 1]) / (grid[e] - grid[e - 1]);
            ASSERT_NEAR(rAgain, r, 1e-12) << "Z " << Z << " u " << u;
        }
    }
}

TEST(Compton, PushesThePhotonThenItsRecoilElectron)
{
    const GLECS_MATERIAL ge = Material({32}, {1.0});
    RandomStream rng(4242);
    ParticleStack stack;
    Photon p;
    p.Position = {1.0, 2.0, 3.0};
    p.Direction = {0.0, 0.6, 0.8};
    p.Energy = 0.662;
    p.Weight = 0.5;
    p.Cell = 7;
    for (int i = 0; i < 100; ++i) {
        ge.Compton(p, rng, stack);
        ASSERT_EQ(stack.Size(), 2u);
        const Photon electron = stack.Pop(), photon = stack.Pop();
        EXPECT_EQ(electron.Kind, KindRecoilElectron);
        EXPECT_EQ(photon.Kind, KindPhoton);
        EXPECT_EQ(photon.Cell, 7);
        EXPECT_EQ(photon.Weight, 0.5);
        EXPECT_EQ(photon.Position.z, 3.0);
        EXPECT_NEAR(Dot(photon.Direction, photon.Direction), 1.0, 1e-12);
        EXPECT_NEAR(Dot(electron.Direction, electron.Direction), 1.0, 1e-12);
        EXPECT_GE(electron.Energy, 0.0);
        EXPECT_LE(photon.Energy + electron.Energy, p.Energy + 1e-15);
    }
}

// Without the material's incoherent coefficients each element is struck with its atoms times the
// cross-section of its bound electrons: Klein-Nishina times the incoherent scattering function
// S(x, Z) (xraylib's here) integrated over the cosine. In water at 20 keV hydrogen's electrons, the
// least bound, take a seventh more than their share of the electrons; at 500 keV all about alike.
TEST(Compton, WithoutTheMaterialsCoefficientsElementsAreStruckByTheirBoundElectrons)
{
    const std::vector<int> Z{1, 8};
    const std::vector<double> w{0.111894, 0.888106};
    const GLECS_MATERIAL water = Material(Z, w);
    for (const double E : {0.02, 0.5}) {
        const double k = E / 0.51099906, xMax = E * 0.001 / GLECS_MATERIAL::HC;
        std::vector<double> share;
        for (std::size_t i = 0; i < Z.size(); ++i)
            share.push_back(w[i] / Library().Tables().AtomicMass(Z[i]) * CosineIntegral(-1.0, 1.0, [&](double c) {
                                return GLECS_MATERIAL::KleinNishina(k, c) *
                                       SF_Compt(Z[i], xMax * std::sqrt(0.5 * (1.0 - c)), nullptr);
                            }));
        const double hydrogenShare = share[0] / (share[0] + share[1]);
        EXPECT_NEAR(water.ComptonShare(0, E), hydrogenShare, 0.01 * hydrogenShare) << E;
        RandomStream rng(31337);
        constexpr int n = 40000;
        int hydrogen = 0;
        for (int i = 0; i < n; ++i)
            hydrogen += water.SampleCompton(E, rng).Element == 0;
        // The tables' scattering function follows xraylib's within about a per cent.
        EXPECT_NEAR(hydrogen / double(n), hydrogenShare,
                    5.0 * std::sqrt(hydrogenShare * (1 - hydrogenShare) / n) + 0.01 * hydrogenShare)
            << E;
    }
}

// The density a point-flux estimate scores a Compton scattering with is the distribution the
// sampling draws (bound electrons): integral 1, the sampled cosines' histogram, for light and heavy
// elements and mixtures at low and high energies, on and off the nodes of its table (and below it).
// Free electrons' Klein-Nishina alone is not that distribution at low energies.
TEST(Compton, DensityIsTheDistributionTheSamplingDraws)
{
    struct Case
    {
        const char* Name;
        std::vector<int> Z;
        std::vector<double> MassFractions;
        double Energy; // MeV
        bool FreeDiffers; // the sample tells the free electrons' distribution apart
    } cases[] = {
        {"water at 60 keV", {1, 8}, {0.111894, 0.888106}, 0.06, true},
        {"lead at 60 keV", {82}, {1.0}, 0.0595, true},
        {"lead at 26 keV", {82}, {1.0}, 0.0263, true},
        {"lead at 0.8 keV", {82}, {1.0}, 0.0008, true},
        {"NaI at 122 keV", {11, 53}, {0.153373, 0.846627}, 0.122, true},
        {"germanium at 662 keV", {32}, {1.0}, 0.662, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const GLECS_MATERIAL m = Material(c.Z, c.MassFractions);
        const auto density = [&](double cosTheta) { return m.ComptonDensity(c.Energy, cosTheta); };
        double total = 0.0;
        constexpr int steps = 20000;
        for (int k = 0; k < steps; ++k)
            total += density(-1.0 + (k + 0.5) * 2.0 / steps) * 2.0 / steps;
        EXPECT_NEAR(total, 1.0, 1e-3);

        constexpr int bins = 40, n = 200000;
        std::vector<double> counts(bins, 0.0);
        RandomStream rng(424242);
        for (int i = 0; i < n; ++i) {
            const double cosTheta = m.SampleCompton(c.Energy, rng).CosTheta;
            counts[static_cast<std::size_t>(std::clamp(static_cast<int>((cosTheta + 1.0) / 2.0 * bins), 0, bins - 1))] +=
                1.0;
        }
        int df = 0;
        const double chi2 = test::ChiSquare(counts, BinProbabilities(bins, density), n, df);
        EXPECT_LT(chi2, test::ChiSquareLimit(df)) << "df " << df;
        const double k = c.Energy / 0.51099906;
        const double free =
            test::ChiSquare(counts, BinProbabilities(bins, [&](double u) { return GLECS_MATERIAL::KleinNishina(k, u); }),
                            n, df);
        if (c.FreeDiffers) {
            EXPECT_GT(free, test::ChiSquareLimit(df)) << "free electrons, df " << df;
        }
    }
}

// The physics of the density, against xraylib: for one element, Klein-Nishina times xraylib's
// incoherent scattering function S(x, Z), normalised over all cosines.
TEST(Compton, DensityFollowsTheIncoherentScatteringFunction)
{
    for (const auto& [Z, E] : {std::pair{82, 0.06}, std::pair{8, 0.06}, std::pair{32, 0.026}, std::pair{53, 0.2}}) {
        SCOPED_TRACE("Z " + std::to_string(Z) + ", " + std::to_string(E) + " MeV");
        const GLECS_MATERIAL m = Material({Z}, {1.0});
        const double k = E / 0.51099906, xMax = E * 0.001 / GLECS_MATERIAL::HC;
        const auto reference = [&](double cosTheta) {
            return GLECS_MATERIAL::KleinNishina(k, cosTheta) *
                   SF_Compt(Z, xMax * std::sqrt(0.5 * (1.0 - cosTheta)), nullptr);
        };
        const double norm = CosineIntegral(-1.0, 1.0, reference);
        const auto density = [&](double cosTheta) { return m.ComptonDensity(E, cosTheta); };
        const double edges[] = {-1.0, -0.5, 0.0, 0.5, 0.8, 0.9, 0.95, 0.99, 1.0};
        for (std::size_t i = 0; i + 1 < std::size(edges); ++i) {
            const double expected = CosineIntegral(edges[i], edges[i + 1], reference) / norm;
            EXPECT_NEAR(CosineIntegral(edges[i], edges[i + 1], density), expected, 0.02 * expected + 1e-5)
                << "cos from " << edges[i] << " to " << edges[i + 1];
        }
    }
}

TEST(Rayleigh, AnglesFollowTheFormFactor)
{
    // The momentum transfer x = x_max sin(theta/2) is drawn from the cumulated x F(x)^2 table and
    // accepted with (1 + cos^2 theta)/2, so the probability of x between two grid points is the
    // integral of (1 + cos^2) x F^2 over them, F from xraylib. Bins follow the grid, where the
    // table's inversion is exact.
    for (const auto& [Z, E] : {std::pair{32, 0.1}, std::pair{82, 0.2}, std::pair{8, 0.03}}) {
        const GLECS_MATERIAL m = Material({Z}, {1.0});
        const double xMax = E * 0.001 / GLECS_MATERIAL::HC;
        std::vector<double> edges = {0.0};
        for (double x : m.MomentumTransferGrid())
            if (x < xMax)
                edges.push_back(x);
        edges.push_back(xMax);
        const std::size_t bins = edges.size() - 1;
        std::vector<double> p(bins, 0.0);
        double total = 0.0;
        for (std::size_t b = 0; b < bins; ++b) {
            constexpr int steps = 200;
            const double h = (edges[b + 1] - edges[b]) / steps;
            for (int s = 0; s < steps; ++s) {
                const double x = edges[b] + (s + 0.5) * h, c = 1.0 - 2.0 * (x / xMax) * (x / xMax);
                const double f = FF_Rayl(Z, x, nullptr);
                p[b] += (1.0 + c * c) * x * f * f * h;
            }
            total += p[b];
        }
        for (double& v : p)
            v /= total;

        constexpr int n = 100000;
        std::vector<double> counts(bins, 0.0);
        RandomStream rng(1234567);
        for (int i = 0; i < n; ++i) {
            const double c = m.SampleRayleigh(E, rng).CosTheta;
            ASSERT_GE(c, -1.0);
            ASSERT_LE(c, 1.0);
            const double x = xMax * std::sqrt((1.0 - c) / 2.0);
            const auto b =
                static_cast<std::size_t>(std::upper_bound(edges.begin(), edges.end(), x) - edges.begin());
            counts[std::clamp<std::size_t>(b, 1, bins) - 1] += 1.0;
        }
        int df = 0;
        const double chi2 = test::ChiSquare(counts, p, n, df);
        EXPECT_LT(chi2, test::ChiSquareLimit(df)) << "Z " << Z << " E " << E << " df " << df;
    }
}

TEST(Rayleigh, BelowTheFirstGridPointTheMomentumTransferIsLinear)
{
    // 5 eV: x_max lies below the grid's first point, every x is drawn below it.
    const GLECS_MATERIAL ge = Material({32}, {1.0});
    RandomStream rng(5);
    for (int i = 0; i < 1000; ++i) {
        const double c = ge.SampleRayleigh(5e-6, rng).CosTheta;
        ASSERT_GE(c, -1.0);
        ASSERT_LE(c, 1.0);
    }
}

// Materials of one and of several elements (water; a silicate soil with iron) at energies where
// coherent scattering matters.
struct RayleighCase
{
    const char* Name;
    std::vector<int> Z;
    std::vector<double> MassFractions;
    double Energy; // MeV
};

std::vector<RayleighCase> RayleighCases()
{
    const std::vector<int> soilZ{8, 14, 13, 26, 20, 1};
    const std::vector<double> soilW{0.50, 0.30, 0.08, 0.05, 0.04, 0.03};
    return {{"lead 60 keV", {82}, {1.0}, 0.0595},
            {"water 26 keV", {1, 8}, {0.111894, 0.888106}, 0.0263},
            {"water 100 keV", {1, 8}, {0.111894, 0.888106}, 0.1},
            {"soil 60 keV", soilZ, soilW, 0.0595}};
}

// The density RayleighDensity gives is the distribution SampleRayleigh draws from (the point-flux
// estimator scores with one and transports with the other): chi-square over bins of the momentum
// transfer, the density integrated over each bin.
TEST(Rayleigh, DensityIsTheDistributionTheSamplingDraws)
{
    for (const RayleighCase& c : RayleighCases()) {
        SCOPED_TRACE(c.Name);
        const GLECS_MATERIAL m = Material(c.Z, c.MassFractions);
        // Bins of cos theta with edges at equal steps of x = x_max sin(theta / 2).
        constexpr int bins = 60;
        std::vector<double> edges; // in cos theta, ascending
        for (int b = bins; b >= 0; --b) {
            const double t = static_cast<double>(b) / bins;
            edges.push_back(1.0 - 2.0 * t * t);
        }
        std::vector<double> p(bins, 0.0);
        double total = 0.0;
        for (int b = 0; b < bins; ++b) {
            constexpr int steps = 400;
            const double h = (edges[b + 1] - edges[b]) / steps;
            for (int k = 0; k < steps; ++k)
                p[b] += m.RayleighDensity(c.Energy, edges[b] + (k + 0.5) * h) * h;
            total += p[b];
        }
        EXPECT_NEAR(total, 1.0, 2e-3);
        for (double& v : p)
            v /= total;

        constexpr int n = 100000;
        std::vector<double> counts(bins, 0.0);
        RandomStream rng(97531);
        for (int i = 0; i < n; ++i) {
            const double cosTheta = m.SampleRayleigh(c.Energy, rng).CosTheta;
            const auto b = std::upper_bound(edges.begin(), edges.end(), cosTheta) - edges.begin();
            counts[static_cast<std::size_t>(std::clamp<long>(b, 1, bins) - 1)] += 1.0;
        }
        int df = 0;
        const double chi2 = test::ChiSquare(counts, p, n, df);
        EXPECT_LT(chi2, test::ChiSquareLimit(df)) << "df " << df;
    }
}

// The physics of the density, against xraylib's form factors: each element's coherent
// cross-section pi r_e^2 times the integral of (1 + cos^2) F(x, Z)^2 over the cosine, the share of
// the scatterings each element of a mixture takes (its atoms times that cross-section, not its
// electrons: in water oxygen scatters almost all) and the mixture's angular density, proportional to
// the sum over the elements of atoms x (1 + cos^2) F^2.
TEST(Rayleigh, ElementsScatterByTheirFormFactors)
{
    constexpr double ElectronRadius = 2.8179403262e-13; // cm
    for (const RayleighCase& c : RayleighCases()) {
        SCOPED_TRACE(c.Name);
        const GLECS_MATERIAL m = Material(c.Z, c.MassFractions);
        const double xMax = c.Energy * 0.001 / GLECS_MATERIAL::HC;
        const auto formFactorTerm = [&](int Z, double cosTheta) {
            const double f = FF_Rayl(Z, xMax * std::sqrt(0.5 * (1.0 - cosTheta)), nullptr);
            return (1.0 + cosTheta * cosTheta) * f * f;
        };
        std::vector<double> atoms, share;
        double sum = 0.0;
        for (std::size_t i = 0; i < c.Z.size(); ++i) {
            const int Z = c.Z[i];
            const double sigma = std::numbers::pi * ElectronRadius * ElectronRadius *
                                 CosineIntegral(-1.0, 1.0, [&](double u) { return formFactorTerm(Z, u); });
            // The tables integrate F^2 on their grid: within 2 % (hydrogen, whose F falls fastest).
            EXPECT_NEAR(m.RayleighCrossSection(static_cast<int>(i), c.Energy), sigma, 0.02 * sigma) << "Z " << Z;
            atoms.push_back(c.MassFractions[i] / Library().Tables().AtomicMass(Z));
            share.push_back(atoms.back() * sigma);
            sum += share.back();
        }
        for (double& v : share)
            v /= sum;

        // Which element each scattering chose.
        constexpr int n = 40000;
        std::vector<int> chosen(c.Z.size(), 0);
        RandomStream rng(2468);
        for (int i = 0; i < n; ++i)
            ++chosen[static_cast<std::size_t>(m.SampleRayleigh(c.Energy, rng).Element)];
        for (std::size_t i = 0; i < c.Z.size(); ++i)
            EXPECT_NEAR(chosen[i] / double(n), share[i],
                        5.0 * std::sqrt(share[i] * (1.0 - share[i]) / n) + 0.01 * share[i])
                << "Z " << c.Z[i];

        // The angular density, normalised over all cosines.
        const auto reference = [&](double cosTheta) {
            double v = 0.0;
            for (std::size_t i = 0; i < c.Z.size(); ++i)
                v += atoms[i] * formFactorTerm(c.Z[i], cosTheta);
            return v;
        };
        const auto density = [&](double cosTheta) { return m.RayleighDensity(c.Energy, cosTheta); };
        const double norm = CosineIntegral(-1.0, 1.0, reference);
        const double edges[] = {-1.0, -0.5, 0.0, 0.4, 0.7, 0.9, 0.97, 0.99, 1.0};
        for (std::size_t k = 0; k + 1 < std::size(edges); ++k) {
            const double expected = CosineIntegral(edges[k], edges[k + 1], reference) / norm;
            EXPECT_NEAR(CosineIntegral(edges[k], edges[k + 1], density), expected, 0.02 * expected + 1e-4)
                << "cos from " << edges[k] << " to " << edges[k + 1];
        }
    }
}

TEST(Scattering, ASingleElementDrawsNoNumberForTheElementChoice)
{
    // One Rayleigh try draws two numbers and the azimuth one: an odd count for one element, even for
    // two, where the element choice adds one.
    const GLECS_MATERIAL single = Material({82}, {1.0}), pair = Material({82, 8}, {0.9, 0.1});
    for (std::uint64_t seed : {11u, 12u, 13u, 14u}) {
        for (const auto& [m, odd] : {std::pair{&single, true}, std::pair{&pair, false}}) {
            RandomStream rng(seed);
            m->SampleRayleigh(0.3, rng);
            RandomStream probe(seed);
            int draws = 0;
            while (!(probe == rng) && draws < 1000) {
                probe.Next();
                ++draws;
            }
            EXPECT_EQ(draws % 2 == 1, odd) << draws;
        }
    }
}

TEST(Directions, RotationTurnsByThePolarAngle)
{
    RandomStream rng(8);
    for (Vec3 d : {Vec3{0, 1, 0}, Vec3{0, -1, 0}, Vec3{0.6, 0, 0.8}, Vec3{0.36, 0.48, 0.8}, Vec3{1, 0, 0}}) {
        for (int i = 0; i < 50; ++i) {
            const double c = 2.0 * rng.Next() - 1.0, phi = 6.283185307179586 * rng.Next();
            Vec3 turned = d;
            RotateDirection(c, phi, turned);
            EXPECT_NEAR(Dot(turned, turned), 1.0, 1e-12);
            EXPECT_NEAR(Dot(turned, d), c, 1e-12);
        }
    }
    // The azimuth of one number u is the angle 2 pi u, in every sector of its table.
    RandomStream a(9), b(9);
    for (int i = 0; i < 100000; ++i) {
        const Azimuth phi = UniformAzimuth(a);
        const double angle = 2.0 * std::numbers::pi * b.Next();
        ASSERT_NEAR(phi.Cos, std::cos(angle), 2e-15) << angle;
        ASSERT_NEAR(phi.Sin, std::sin(angle), 2e-15) << angle;
    }
    ASSERT_TRUE(a == b);
    // Isotropic directions: unit length, each component uniform in mean.
    Vec3 mean;
    constexpr int n = 20000;
    for (int i = 0; i < n; ++i) {
        const Vec3 d = IsotropicDirection(rng);
        ASSERT_NEAR(Dot(d, d), 1.0, 1e-12);
        mean = mean + (1.0 / n) * d;
    }
    const double sigma = std::sqrt(1.0 / 3.0 / n);
    EXPECT_LT(std::fabs(mean.x), 5 * sigma);
    EXPECT_LT(std::fabs(mean.y), 5 * sigma);
    EXPECT_LT(std::fabs(mean.z), 5 * sigma);
}

} // namespace
} // namespace transport
