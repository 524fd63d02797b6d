// Statistical tests of whole calculations: the uncollided flux of a point source against a closed
// form, the exponential transform against the analogue game, threads against one thread, the
// annihilation line. Fixed seeds; tolerances in multiples of the quoted standard errors.

#include "OrvellaTestSupport.h"

#include "Matter.h"
#include "PhotonLibrary.h"

#include <xraylib/xraylib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <tuple>
#include <vector>

namespace orvella::test {
namespace {

using transport::Vec3;

LibraryOptions Options(int threads, std::uint64_t seed = 4711)
{
    LibraryOptions o;
    o.Threads = threads;
    o.Seed = seed;
    o.Folders = Folders();
    o.FollowLoad = false; // every thread asked for runs histories, however busy the machine
    return o;
}

// The probability that a photon leaving a point on the axis of the coaxial detector of Measurement in a
// random direction interacts in the active crystal without interacting before: the integral over the
// solid angle of (1 - exp(-mu L)) exp(-tau) / (4 pi), L the path in the active volume (mu without
// coherent scattering) and tau the narrow-beam optical thickness (with it) of the cap and the dead
// layers before it. The rays are followed through an
// (r, z) description of the detector written out here, independently of the library's cells.
class OnAxisReference
{
public:
    OnAxisReference(const GeometrySettings& g, const transport::PhotonLibrary& library)
        : FGe(Describe(Germanium()), library, transport::CoherentScattering::Ignored),
          FAl(Describe(Aluminium()), library, transport::CoherentScattering::Ignored)
    {
        b = g.DC_DetectorCapBackThickness + g.DC_DetectorMountingThickness;
        H = g.DC_CrystalHeight;
        F = b + H + g.DC_CapToCrystalDistance + g.DC_DetectorCapFrontThickness;
        capBack = g.DC_DetectorCapBackThickness;
        capFront = g.DC_DetectorCapFrontThickness;
        capSide = g.DC_DetectorCapSideThickness;
        Rcap = g.DC_DetectorCapDiameter / 2.0;
        Rcrystal = g.DC_CrystalDiameter / 2.0;
        Rhole = g.DC_CrystalHoleDiameter / 2.0;
        holeDepth = g.DC_CrystalHoleHeight;
        front = g.DC_CrystalFrontDeadLayer;
        side = g.DC_CrystalSideDeadLayer;
        back = g.DC_CrystalBackDeadLayer;
        holeBottom = g.DC_CrystalHoleBottomDeadLayer;
        holeSide = g.DC_CrystalHoleSideDeadLayer;
        centre = b + H / 2.0;
    }

    // The cosine with the axis of the widest ray that can reach the detector from distance.
    double WidestCosine(double distance) const
    {
        return std::cos(std::atan(Rcap / (centre + distance - F)));
    }

    // Source at distance (cm) from the crystal's centre on the axis, in front of the detector.
    double Probability(double E, double distance) const
    {
        return Probability(E, distance, [](double) { return 1.0; });
    }
    // The same with each ray weighted by a function of its cosine with the axis.
    template <typename Weight> double Probability(double E, double distance, const Weight& weight) const
    {
        const double zs = centre + distance;
        // Narrow-beam attenuation on the way (coherent scattering included), interactions in the
        // active crystal without it.
        const Coefficients mu{FGe.TotalNoCoherent(E), FGe.Total(E), FAl.Total(E)};
        const double uMin = std::cos(std::atan(Rcap / (zs - F)));
        constexpr int steps = 40000;
        double sum = 0.0;
        for (int i = 0; i < steps; ++i) {
            const double u = uMin + (1.0 - uMin) * (i + 0.5) / steps; // cosine with the axis
            sum += Ray(zs, u, mu) * weight(u);
        }
        return sum * (1.0 - uMin) / steps / 2.0;
    }

private:
    enum Region
    {
        Empty,
        Cap,
        Dead,
        Active
    };

    static transport::MaterialDescription Describe(const MaterialBlock& b)
    {
        static std::vector<MaterialBlock> keep;
        keep.reserve(8);
        keep.push_back(b);
        const MaterialBlock& k = keep.back();
        return {std::span<const int>(k.Z, static_cast<std::size_t>(k.ElementCount)),
                std::span<const double>(k.Fraction, static_cast<std::size_t>(k.ElementCount)), 0, k.Density};
    }

    Region Classify(double r, double z) const
    {
        if (!(z > 0.0 && z < F && r < Rcap))
            return Empty;
        if (z < capBack || r > Rcap - capSide || z > F - capFront)
            return Cap;
        if (!(z > b && z < b + H && r < Rcrystal))
            return Empty;
        const bool inHoleDead = z < b + holeDepth + holeBottom && r < Rhole + holeSide;
        if (z > b + back && z < b + H - front && r < Rcrystal - side && !inHoleDead)
            return Active;
        if (z < b + holeDepth && r < Rhole)
            return Empty;
        return Dead;
    }

    struct Coefficients
    {
        double Active, Dead, Cap; // 1/cm
    };

    // (1 - exp(-Q)) exp(-tau) along the ray from (0, zs) going down with direction cosine u.
    double Ray(double zs, double u, const Coefficients& mu) const
    {
        const double s = std::sqrt(1.0 - u * u);
        std::vector<double> t;
        for (double z : {0.0, capBack, b, b + back, b + holeDepth, b + holeDepth + holeBottom, b + H - front,
                         b + H, F - capFront, F})
            if (z < zs)
                t.push_back((zs - z) / u);
        if (s > 0.0)
            for (double r : {Rhole, Rhole + holeSide, Rcrystal - side, Rcrystal, Rcap - capSide, Rcap})
                t.push_back(r / s);
        t.push_back(0.0);
        std::sort(t.begin(), t.end());
        double tau = 0.0, Q = 0.0;
        bool reached = false;
        for (std::size_t i = 0; i + 1 < t.size(); ++i) {
            const double length = t[i + 1] - t[i], mid = 0.5 * (t[i] + t[i + 1]);
            switch (Classify(mid * s, zs - mid * u)) {
            case Active:
                Q += mu.Active * length;
                reached = true;
                break;
            case Dead:
                if (!reached)
                    tau += mu.Dead * length;
                break;
            case Cap:
                if (!reached)
                    tau += mu.Cap * length;
                break;
            case Empty:
                break;
            }
        }
        return reached ? (1.0 - std::exp(-Q)) * std::exp(-tau) : 0.0;
    }

    transport::matter FGe, FAl;
    double b, H, F, capBack, capFront, capSide, Rcap, Rcrystal, Rhole, holeDepth, front, side, back,
        holeBottom, holeSide, centre;
};

// The photon data of the elements of the test materials, loaded once.
const transport::PhotonLibrary& TestData()
{
    static const auto library = transport::PhotonLibrary::Load(Folders(), std::vector<int>{1, 8, 13, 32, 82});
    return *library;
}

// A point source in vacuum on the detector axis, far and close: every line's flux is its intensity
// times the closed-form probability; the annihilation line stays empty.
TEST(PointFlux, PointSourceInVacuumMatchesSolidAngleAndAttenuation)
{
    struct Case
    {
        const char* Name;
        double GapToCap; // cm from the source to the cap's front face
        int Histories;
    };
    for (const Case& c : {Case{"far", 10.0, 200000}, Case{"close", 1.5, 300000}}) {
        SCOPED_TRACE(c.Name);
        Measurement s;
        s.CoaxialDetector();
        const double distance = s.CoaxialCentreToFront() + c.GapToCap;
        s.PlaceOnAxis(distance);
        s.AddPoint({0.0, 0.0, 0.0}, {{0.06, 0.3, 0.662, 1.332}, {1.0, 2.0, 3.0, 1.5}});
        OrvellaLibrary library(Options(4));
        ASSERT_EQ(library.Prepare(s.Geometry, s.Materials, s.Parameters), OrvellaReady) << library.Message();
        const FluxSpectrumResult* r = library.Calculate(c.Histories, true);
        ASSERT_NE(r, nullptr);

        const OnAxisReference reference(s.Geometry, TestData());
        ASSERT_EQ(r->LineCount, 5);
        EXPECT_DOUBLE_EQ(r->LineEnergy[2], 0.511);
        EXPECT_EQ(r->LineFlux[2], 0.0);
        EXPECT_EQ(r->CollidedFlux, 0.0);
        for (int i : {0, 1, 3, 4}) {
            const double expected = r->LineIntensity[i] * reference.Probability(r->LineEnergy[i], distance);
            SCOPED_TRACE(r->LineEnergy[i]);
            EXPECT_GT(r->LineFluxError[i], 0.0);
            EXPECT_LT(r->LineFluxError[i], 0.03 * expected);
            EXPECT_NEAR(r->LineFlux[i], expected, 3.0 * r->LineFluxError[i] + 1e-3 * expected);
        }
    }
}

// A litre of water in front of the detector: the exponential transform changes the game, not the
// expected fluxes.
TEST(PointFlux, ExponentialTransformKeepsTheFluxes)
{
    const auto run = [](bool transform, const char* name) {
        SCOPED_TRACE(name);
        Measurement s;
        s.CoaxialDetector();
        s.AddWaterCylinder(5.42, 10.84, {{0.122, 0.662, 1.332}, {1.0, 1.0, 1.0}});
        s.PlaceOnAxis(10.84 / 2.0 + 1.0 + s.CoaxialCentreToFront());
        s.Parameters.ExpTransform = transform ? 1 : 0;
        s.Parameters.ExpTransformP = 0.5;
        OrvellaLibrary library(Options(4, transform ? 21u : 22u));
        EXPECT_EQ(library.Prepare(s.Geometry, s.Materials, s.Parameters), OrvellaReady) << library.Message();
        const FluxSpectrumResult* r = library.Calculate(40000, true);
        EXPECT_NE(r, nullptr);
        std::vector<double> values, errors;
        for (int i = 0; i < r->LineCount; ++i) {
            values.push_back(r->LineFlux[i]);
            errors.push_back(r->LineFluxError[i]);
        }
        values.push_back(r->CollidedFlux);
        errors.push_back(r->CollidedFlux * r->CollidedError / 100.0);
        values.push_back(r->UncollidedFlux);
        errors.push_back(r->UncollidedFlux * r->UncollidedError / 100.0);
        return std::pair(values, errors);
    };
    const auto [analogue, analogueErrors] = run(false, "analogue");
    const auto [transformed, transformedErrors] = run(true, "transformed");
    ASSERT_EQ(analogue.size(), transformed.size());
    for (std::size_t i = 0; i < analogue.size(); ++i) {
        SCOPED_TRACE(i);
        const double sigma = std::hypot(analogueErrors[i], transformedErrors[i]);
        // Every value but the annihilation line (index 1: pair production by 1.332 MeV photons in
        // water is rare) is known to a few per cent.
        if (i != 1) {
            EXPECT_LT(sigma, 0.05 * analogue[i]);
        }
        EXPECT_NEAR(transformed[i], analogue[i], 3.0 * sigma);
    }
}

// Whatever threads run the histories and whatever batches they come in, a seed gives the same numbers:
// history i is one of stream i mod StreamCount, the seed's generator jumped that many times, and
// the streams' tallies add up in their order. Calls run ahead between calls (a next call of other
// histories, a finish, a pause long enough for the workers to sleep) change nothing either, nor a
// caller that runs again at once every stream still running when it runs out (rerun after 0 microseconds):
// the first copy of a stream's histories to finish counts, the other is dropped.
TEST(PointFlux, ThreadsAndBatchesLeaveTheResultsAsTheyAre)
{
    Measurement s;
    s.CoaxialDetector();
    s.AddWaterCylinder(3.0, 4.0, {{0.662, 1.332}, {1.0, 1.0}});
    s.PlaceOnAxis(2.0 + 1.0 + s.CoaxialCentreToFront());
    // batches: histories of a call, negative for a call that finishes the result, 0 for a pause
    const auto run = [&](int threads, std::vector<int> batches, int rerunAfter = -1) {
        LibraryOptions options = Options(threads, 31);
        options.RerunAfterMicroseconds = rerunAfter;
        OrvellaLibrary library(options);
        EXPECT_EQ(library.Prepare(s.Geometry, s.Materials, s.Parameters), OrvellaReady);
        for (int n : batches)
            if (n == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            else
                EXPECT_NE(library.Calculate(std::abs(n), n < 0), nullptr);
        const FluxSpectrumResult* r = library.Calculate(0, true);
        std::vector<double> out = {r->UncollidedFlux, r->UncollidedError, r->CollidedFlux, r->CollidedError};
        for (int i = 0; i < r->LineCount; ++i)
            out.push_back(r->LineFlux[i]);
        for (int k = 0; k < r->ChannelCount; ++k)
            out.push_back(r->CollidedSpectrum[k]);
        return out;
    };
    const std::vector<double> one = run(1, {30000});
    EXPECT_GT(one[0], 0.0);
    EXPECT_GT(one[2], 0.0);
    const struct
    {
        int threads;
        std::vector<int> batches;
        int rerunAfter = -1;
    } cases[] = {
        {4, {30000}},
        {3, {10000, 5000, 15000}},
        {1, {7, 9993, 20000}},
        {4, {1000, 1000, -1000, 1000, 0, 1000, 500, -1500, 4000, 1000, 0, 1000, 17000}},
        {3, {-2000, 2000, 2000, -2000, 2000, 2000, 2000, -2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000}},
        {4, {1000, 1000, -1000, 1000, 0, 1000, 500, -1500, 4000, 1000, 0, 1000, 17000}, 0},
        {8, {3000, 3000, 3000, -3000, 3000, 3000, 3000, 3000, 3000, 3000}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.threads, c.batches, c.rerunAfter), one)
            << c.threads << " threads, " << c.batches.size() << " calls, rerun after " << c.rerunAfter;

    // The library's streams against a hand-run loop over the same generators.
    OrvellaLibrary library(Options(1, 31));
    ASSERT_EQ(library.Prepare(s.Geometry, s.Materials, s.Parameters), OrvellaReady);
    std::vector<std::unique_ptr<HistoryStream>> streams;
    for (const transport::RandomStream& rng : transport::RandomStream::Streams(31, OrvellaLibrary::StreamCount))
        streams.push_back(std::make_unique<HistoryStream>(*library.Model(), rng));
    for (int h = 0; h < 30000; ++h)
        streams[static_cast<std::size_t>(h % OrvellaLibrary::StreamCount)]->RunHistory();
    FluxTally merged(library.Model()->Lines->Count(), library.Model()->Channels->Reported());
    for (const auto& stream : streams)
        merged.Add(stream->Tally());
    const double I = library.Model()->Lines->TotalIntensity();
    EXPECT_EQ(one[4 + 1], I * merged.LineSum(1) / 30000.0);
    EXPECT_EQ(one[2], I * merged.ChannelsTotal() / 30000.0);
}

// Pair production in a lead source scores the 0.511 MeV line; above a threshold of 0.511 MeV the
// same annihilation photons fall into the continuum channel that holds 0.511 MeV.
TEST(PointFlux, AnnihilationLine)
{
    const auto run = [](double threshold, std::vector<double> energies, std::vector<double> intensities) {
        Measurement s;
        s.ScintillationDetector();
        s.AddCell(ShapeCylinder, {0.0, 0.0, 0.0}, 2.0, 1.0, 0.0, {energies, intensities}, Lead());
        s.PlaceOnAxis(1.0 + 0.5 + 7.62 / 2.0 + 0.3);
        s.Parameters.EnergyThreshold = threshold;
        s.Parameters.MaxLineEnergy = 2.5;
        OrvellaLibrary library(Options(2, 5));
        EXPECT_EQ(library.Prepare(s.Geometry, s.Materials, s.Parameters), OrvellaReady);
        library.Calculate(20000, true);
        const FluxSpectrumResult& r = library.Result();
        std::vector<double> lines(r.LineEnergy, r.LineEnergy + r.LineCount);
        std::vector<double> flux(r.LineFlux, r.LineFlux + r.LineCount);
        std::vector<double> intensity(r.LineIntensity, r.LineIntensity + r.LineCount);
        return std::tuple(lines, flux, intensity, r.CollidedSpectrum[51], r.LineFluxError[0]);
    };
    const auto [lines, flux, intensity, channel, error] = run(0.02, {2.5}, {1.0});
    ASSERT_EQ(lines, (std::vector<double>{0.511, 2.5}));
    EXPECT_EQ(intensity[0], 0.0);
    EXPECT_GT(flux[0], 5.0 * error);
    const auto [above, aboveFlux, aboveIntensity, aboveChannel, aboveError] = run(0.6, {2.5}, {1.0});
    ASSERT_EQ(above, (std::vector<double>{2.5}));
    EXPECT_EQ(aboveFlux[0], flux[1]); // the same histories
    const double w = 0.01;
    EXPECT_NEAR(aboveChannel * w, channel * w + flux[0], 1e-9 * flux[0]);

    // A source line at exactly 0.511 MeV merges into the annihilation line.
    const auto [merged, mergedFlux, mergedIntensity, c2, e2] = run(0.02, {0.511, 2.5}, {3.0, 1.0});
    ASSERT_EQ(merged, (std::vector<double>{0.511, 2.5}));
    EXPECT_EQ(mergedIntensity[0], 3.0);
}

} // namespace
} // namespace orvella::test

namespace orvella::test {
namespace {

// A vacuum gap inside the object lets photons fly on across it: the source in a water core, a vacuum
// shell around it and a water shell outside give the fluxes of a gap of negligible density.
TEST(PointFlux, VacuumInsideTheObjectChangesNothing)
{
    const auto run = [](const MaterialBlock& gap, std::uint64_t seed) {
        Measurement s;
        s.CoaxialDetector();
        s.AddCell(ShapeCylinder, {0.0, 0.0, 0.0}, 10.0, 5.0, 0.0, {}, Water(), {1});
        s.AddCell(ShapeCylinder, {0.0, 0.0, 0.0}, 6.0, 3.0, 0.0, {}, gap, {2});
        s.AddCell(ShapeCylinder, {0.0, 0.0, 0.0}, 4.0, 2.0, 0.0, {{0.662}, {1.0}}, Water());
        s.PlaceOnAxis(5.0 + 2.0 + s.CoaxialCentreToFront());
        OrvellaLibrary library(Options(4, seed));
        EXPECT_EQ(library.Prepare(s.Geometry, s.Materials, s.Parameters), OrvellaReady) << library.Message();
        const FluxSpectrumResult* r = library.Calculate(40000, true);
        return std::pair{r->CollidedFlux, r->CollidedFlux * r->CollidedError / 100.0};
    };
    MaterialBlock thinWater = Water();
    thinWater.Density = 1e-9;
    const auto [thin, thinError] = run(thinWater, 21);
    const auto [vacuum, vacuumError] = run(Vacuum(), 22);
    EXPECT_GT(thin, 0.0);
    EXPECT_NEAR(vacuum, thin, 4.0 * std::hypot(thinError, vacuumError));
}

} // namespace
} // namespace orvella::test

namespace orvella::test {
namespace {

// Coherent scattering seen alone: a point source beside a sphere on the detector axis, its direct
// line to the detector closed by a lead block, so that every photon of the line's energy that reaches
// the detector was scattered coherently in the sphere. Computed apart from the library, once
// scattered: a photon from the source reaches the point r of the sphere unscattered with the density
// exp(-mu l1) / (4 pi |r - source|^2) per unit volume and scatters there coherently with mu_coh; the
// scattered photon goes toward the detector with the density p(cos)/(2 pi) per unit solid angle of
// the angle between the two directions, p proportional to the sum over the elements of atoms x
// (1 + cos^2) F(x, Z)^2 (xraylib's form factors, x = sin(theta/2) E / hc), leaves the sphere after l2
// and interacts in the crystal as OnAxisReference says for each ray from a point on the axis. p is
// averaged over the azimuth of each ray; the point's height moves the detector's solid angle.
class CoherentInScatterReference
{
public:
    CoherentInScatterReference(const MaterialBlock& block, double radius, transport::Vec3 source,
                               const OnAxisReference& detector, double E, double distance)
        : FBlock(block), FMaterial(Describe(FBlock), TestData(), transport::CoherentScattering::Sampled),
          FRadius(radius), FSource(source), FE(E), FDistance(distance)
    {
        FMu = FMaterial.Total(E);
        FCoherent = FMaterial.CoherentCoefficient(E);
        // The detector seen from the sphere's centre with each ray weighted by the scattering density
        // toward it, for incoming directions at cosine w with the axis (the density depends on no
        // other angle of the incoming direction after the average over the azimuth).
        const double uMin = detector.WidestCosine(distance);
        for (int k = 0; k <= Nodes; ++k) {
            const double w = -1.0 + 2.0 * k / Nodes;
            std::vector<double> averaged(RayNodes + 1);
            for (int j = 0; j <= RayNodes; ++j)
                averaged[j] = AzimuthalAverage(w, uMin + (1.0 - uMin) * j / RayNodes);
            FWeighted[k] = detector.Probability(E, distance, [&](double u) {
                const double at = (u - uMin) / (1.0 - uMin) * RayNodes;
                const int j = std::clamp(static_cast<int>(at), 0, RayNodes - 1);
                return averaged[j] + (at - j) * (averaged[j + 1] - averaged[j]);
            });
        }
        const double base = detector.Probability(E, distance);
        for (int k = 0; k <= Nodes; ++k)
            FHeight[k] = detector.Probability(E, distance - radius + 2.0 * radius * k / Nodes) / base;
    }

    // Single coherent scatterings, per photon emitted.
    double Flux() const
    {
        constexpr int n = 36;
        const double h = 2.0 * FRadius / n;
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < n; ++k) {
                    const transport::Vec3 r{-FRadius + (i + 0.5) * h, -FRadius + (j + 0.5) * h, -FRadius + (k + 0.5) * h};
                    const double across2 = FRadius * FRadius - r.y * r.y;
                    if (r.x * r.x + r.z * r.z >= across2)
                        continue;
                    const transport::Vec3 d = r - FSource;
                    const double d2 = Dot(d, d);
                    const transport::Vec3 in = (1.0 / std::sqrt(d2)) * d;
                    // Back along the incoming direction to the sphere's surface; out toward the
                    // crystal's centre, which the point sees along its own axis at its own distance.
                    const double along = Dot(r, in);
                    const double l1 = along + std::sqrt(along * along + FRadius * FRadius - Dot(r, r));
                    const transport::Vec3 toCentre = transport::Vec3{0.0, 0.0, FDistance} - r;
                    const double seen = std::sqrt(Dot(toCentre, toCentre));
                    const transport::Vec3 axis = (1.0 / seen) * toCentre;
                    const double out = Dot(r, axis);
                    const double l2 = std::sqrt(out * out + FRadius * FRadius - Dot(r, r)) - out;
                    sum += std::exp(-FMu * (l1 + l2)) / (4.0 * std::numbers::pi * d2) * Weighted(Dot(in, axis)) *
                           Height(FDistance - seen);
                }
        // Twice the weighted probability: the density per solid angle is p / (2 pi), the rays' weight
        // 1 / (4 pi).
        return 2.0 * FCoherent * sum * h * h * h;
    }

private:
    static constexpr int Nodes = 40, RayNodes = 200, Azimuths = 64;

    static transport::MaterialDescription Describe(const MaterialBlock& b)
    {
        return {std::span<const int>(b.Z, static_cast<std::size_t>(b.ElementCount)),
                std::span<const double>(b.Fraction, static_cast<std::size_t>(b.ElementCount)), 0, b.Density};
    }

    // The normalised scattering density at cosine c.
    double Density(double c) const
    {
        const double x = std::sqrt(0.5 * (1.0 - c)) * FE * 1000.0 / 12.39842;
        double v = 0.0;
        for (int i = 0; i < FBlock.ElementCount; ++i) {
            const double f = FF_Rayl(FBlock.Z[i], x, nullptr);
            v += FBlock.Fraction[i] / AtomicWeight(FBlock.Z[i], nullptr) * f * f;
        }
        return (1.0 + c * c) * v / Norm();
    }
    double Norm() const
    {
        if (FNorm == 0.0) {
            constexpr int steps = 20000;
            double sum = 0.0;
            FNorm = 1.0;
            for (int i = 0; i < steps; ++i)
                sum += Density(-1.0 + (i + 0.5) * 2.0 / steps) * 2.0 / steps;
            FNorm = sum;
        }
        return FNorm;
    }
    // The density toward a ray at cosine u with the axis, over its azimuth, for an incoming direction
    // at cosine w.
    double AzimuthalAverage(double w, double u) const
    {
        const double sw = std::sqrt(std::max(0.0, 1.0 - w * w)), su = std::sqrt(std::max(0.0, 1.0 - u * u));
        double sum = 0.0;
        for (int a = 0; a < Azimuths; ++a)
            sum += Density(w * u + sw * su * std::cos((a + 0.5) * 2.0 * std::numbers::pi / Azimuths));
        return sum / Azimuths;
    }
    double Weighted(double w) const { return Interpolate(FWeighted, (w + 1.0) / 2.0 * Nodes); }
    double Height(double z) const { return Interpolate(FHeight, (z + FRadius) / (2.0 * FRadius) * Nodes); }
    static double Interpolate(const double (&table)[Nodes + 1], double at)
    {
        const int k = std::clamp(static_cast<int>(at), 0, Nodes - 1);
        return table[k] + (at - k) * (table[k + 1] - table[k]);
    }

    MaterialBlock FBlock;
    transport::matter FMaterial;
    double FRadius;
    transport::Vec3 FSource;
    double FE, FDistance, FMu = 0.0, FCoherent = 0.0;
    mutable double FNorm = 0.0;
    double FWeighted[Nodes + 1] = {}, FHeight[Nodes + 1] = {};
};

// Coherent scattering in the object is transported and scored with its angular density (taking it
// as straight on, as if it did not happen, leaves this line empty). At 26 keV water scatters
// coherently at wide angles; at higher energies the lead block's own scattering would enter the line.
TEST(PointFlux, CoherentScatteringInTheObjectFollowsTheFormFactors)
{
    constexpr double Radius = 1.0, E = 0.0263;
    const transport::Vec3 source{2.0, 0.0, 0.0};
    Measurement s;
    s.CoaxialDetector();
    s.Geometry.DC_CrystalFrontDeadLayer = 0.0005; // thin enough for 26 keV photons
    const double distance = s.CoaxialCentreToFront() + 15.0;
    s.PlaceOnAxis(distance);
    // A vacuum box holding the water sphere, the lead block over the source and the source.
    s.AddCell(ShapeBox, {1.0, 0.0, 0.0}, 8.0, 10.0, 10.0, {}, Vacuum(), {1, 2, 3});
    s.AddCell(ShapeSphere, {0.0, 0.0, 0.0}, Radius, 0.0, 0.0, {}, Water());
    s.AddCell(ShapeBox, {2.2, 0.0, 1.0}, 1.0, 1.6, 2.0, {}, Lead());
    s.AddPoint(source, {{E}, {1.0}});
    OrvellaLibrary library(Options(4, 61));
    ASSERT_EQ(library.Prepare(s.Geometry, s.Materials, s.Parameters), OrvellaReady) << library.Message();
    const FluxSpectrumResult* r = library.Calculate(1000000, true);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->LineCount, 2); // the annihilation line and the source's
    const double flux = r->LineFlux[0], sigma = r->LineFluxError[0];

    const OnAxisReference detector(s.Geometry, TestData());
    const double single = CoherentInScatterReference(Water(), Radius, source, detector, E, distance).Flux();
    EXPECT_LT(sigma, 0.05 * single);
    // Photons scattered twice come on top: two scatterings at moderate angles often reach the detector
    // where one at a right angle seldom does (about a tenth more here).
    EXPECT_GT(flux, single - 3.0 * sigma);
    EXPECT_LT(flux, 1.2 * single + 3.0 * sigma);
}

} // namespace
} // namespace orvella::test

namespace orvella::test {
namespace {

// The score of a Compton scattering is the expectation of the scattering the transport samples. A
// photon at rest in a speck of material in front of the detector: the mean point-flux score of its
// Compton scattering against the analogue game, which samples the scattering (bound electrons,
// Doppler broadening) and follows the scattered photon's own line into the detector assembly, where
// it interacts in the active crystal with probability (1 - exp(-Q)) exp(-tau). At low energies the
// bound electrons' scattering lacks much of the free electrons' forward part: free electrons'
// Klein-Nishina scores a photon flying at the detector 12 % too high in water and 60 % in lead at
// 60 keV (120 % at 26 keV), one flying away 3 % and 13 % too low; and the energy of a free electron
// at rest, without the Doppler broadening and binding, attenuates the score wrongly in the cap
// (2 to 4 % in lead).
TEST(PointFlux, ComptonScoresAreTheExpectationOfTheSampledScattering)
{
    struct Case
    {
        const char* Name;
        MaterialBlock Material;
        double Energy;     // MeV
        double DirectionZ; // +1 toward the detector, -1 away from it
    } cases[] = {
        {"water, toward", Water(), 0.06, 1.0},
        {"water, away", Water(), 0.06, -1.0},
        {"lead, toward", Lead(), 0.06, 1.0},
        {"lead, away", Lead(), 0.06, -1.0},
        {"lead at 26 keV, toward", Lead(), 0.0263, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Measurement s;
        s.CoaxialDetector();
        s.Geometry.DC_CrystalFrontDeadLayer = 0.0005; // thin enough for 26 keV photons
        s.PlaceOnAxis(s.CoaxialCentreToFront() + 3.0);
        s.AddCell(ShapeBox, {0.0, 0.0, 0.0}, 2.0, 2.0, 2.0, {}, Vacuum(), {1, 2});
        s.AddCell(ShapeSphere, {0.0, 0.0, 0.0}, 0.001, 0.0, 0.0, {}, c.Material);
        s.AddPoint({0.5, 0.5, -0.5}, {{c.Energy}, {1.0}});
        OrvellaLibrary library(Options(1, 3));
        ASSERT_EQ(library.Prepare(s.Geometry, s.Materials, s.Parameters), OrvellaReady) << library.Message();
        const OrvellaModel& model = *library.Model();

        transport::Photon photon;
        photon.Position = {0.0, 0.0, 0.0};
        photon.Direction = {0.0, 0.0, c.DirectionZ};
        photon.Energy = c.Energy;
        photon.Weight = 1.0;
        photon.Cell = model.Object->Locate(photon.Position);
        photon.Kind = transport::KindPhoton;

        constexpr int scores = 100000;
        HistoryStream stream(model, transport::RandomStream(11));
        double sum = 0.0, sum2 = 0.0;
        for (int i = 0; i < scores; ++i) {
            const double u = stream.Score(photon, EventCompton);
            sum += u;
            sum2 += u * u;
        }
        const double pointFlux = sum / scores;
        const double pointFluxError = std::sqrt((sum2 / scores - pointFlux * pointFlux) / scores);

        constexpr int samples = 1000000;
        const transport::GLECS_MATERIAL& scattering = *model.Object->Material(photon.Cell).Scattering();
        transport::RandomStream rng(12);
        transport::ParticleStack stack;
        AttenuationMemo objectMemo(model.Object->CellCount());
        AttenuationMemo detectorMemo =
            AttenuationMemo::NarrowBeam(model.Detector->CellCount(), DetectorGeometry::ActiveCell);
        double hits = 0.0, hits2 = 0.0;
        for (int i = 0; i < samples; ++i) {
            stack.Clear();
            scattering.Compton(photon, rng, stack);
            stack.Pop(); // the recoil electron
            const transport::Photon out = stack.Pop();
            const CrystalTrack track =
                model.Detector->Track(out.Energy, model.Placement->PointToDetector(out.Position),
                                      model.Placement->DirectionToDetector(out.Direction), detectorMemo);
            if (track.Passes == 0)
                continue;
            const double tau =
                model.Object->OpticalThickness(out.Energy, out.Position, out.Cell, out.Direction, objectMemo);
            const double v = (1.0 - std::exp(-track.Q)) * std::exp(-(tau + track.Tau));
            hits += v;
            hits2 += v * v;
        }
        const double analogue = hits / samples;
        const double analogueError = std::sqrt((hits2 / samples - analogue * analogue) / samples);
        const double sigma = std::hypot(pointFluxError, analogueError);
        EXPECT_LT(sigma, 0.02 * analogue);
        EXPECT_NEAR(pointFlux, analogue, 4.0 * sigma) << "point flux " << pointFlux << " +- " << pointFluxError
                                                      << ", analogue " << analogue << " +- " << analogueError;
    }
}

} // namespace
} // namespace orvella::test
