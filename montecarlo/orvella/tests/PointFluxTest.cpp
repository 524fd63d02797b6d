// Statistical tests of whole calculations: the uncollided flux of a point source against a closed
// form, the exponential transform against the analogue game, threads against one thread, the
// annihilation line. Fixed seeds; tolerances in multiples of the quoted standard errors.

#include "OrvellaTestSupport.h"

#include "Matter.h"
#include "PhotonLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace orvella::test {
namespace {

using transport::Vec3;

LibraryOptions Options(int threads, double seed = 4711.0)
{
    LibraryOptions o;
    o.Threads = threads;
    o.Seed = seed;
    o.Folders = Folders();
    return o;
}

// The probability that a photon leaving a point on the axis of the coaxial detector of Measurement in a
// random direction interacts in the active crystal without interacting before: the integral over the
// solid angle of (1 - exp(-mu L)) exp(-tau) / (4 pi), L the path in the active volume and tau the
// optical thickness of the cap and the dead layers before it. The rays are followed through an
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

    // Source at distance (cm) from the crystal's centre on the axis, in front of the detector.
    double Probability(double E, double distance) const
    {
        const double zs = centre + distance;
        const double muGe = FGe.TotalNoCoherent(E), muAl = FAl.TotalNoCoherent(E);
        const double uMin = std::cos(std::atan(Rcap / (zs - F)));
        constexpr int steps = 40000;
        double sum = 0.0;
        for (int i = 0; i < steps; ++i) {
            const double u = uMin + (1.0 - uMin) * (i + 0.5) / steps; // cosine with the axis
            sum += Ray(zs, u, muGe, muAl);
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

    // (1 - exp(-Q)) exp(-tau) along the ray from (0, zs) going down with direction cosine u.
    double Ray(double zs, double u, double muGe, double muAl) const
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
                Q += muGe * length;
                reached = true;
                break;
            case Dead:
                if (!reached)
                    tau += muGe * length;
                break;
            case Cap:
                if (!reached)
                    tau += muAl * length;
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

} // namespace
} // namespace orvella::test
