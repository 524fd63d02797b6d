/*
 * Checks the in-memory model of an efficiency calibration: measured points, fitted zones and the
 * ordered zone list. Two helpers build the points, one with a constant efficiency and one lying on
 * a known parabola, so fit results can be compared with closed formulas. Zone bounds and
 * evaluation arguments are lg of the energy in keV, while points store the plain energy. The
 * stream tests write to memory, rewind and read into an object that already holds other data,
 * which shows whether a load replaces it and whether a failed load leaves it alone.
 */
#include "LEfficiencyData.h"

#include "BinaryStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

TEffPoints PointsAt(std::initializer_list<double> energies, double deff = 2)
{
    TEffPoints points;
    for (double e : energies)
        points.AddPoint(e, 0.01, deff, QStringLiteral("Eu-152"), 1000, 2, 50);
    return points;
}

TEST(EffPoints, DeletePointRemovesTheFirstPointWithinTheEnergyTolerance)
{
    // The first point in tolerance goes, not the nearest. In the second case 661.659995 is 5e-6
    // off and is removed, although an exact 661.66 is stored behind it.
    struct Case {
        std::initializer_list<double> stored;
        double remaining; // energy of the point that must stay
    };
    const Case cases[] = {
        {{661.660004, 661.657}, 661.657},
        {{661.659995, 661.66}, 661.66},
    };
    for (const Case& c : cases) {
        TEffPoints points = PointsAt(c.stored);
        points.DeletePoint(661.66);
        ASSERT_EQ(points.Count(), 1);
        EXPECT_DOUBLE_EQ(points.GetEffPoint(0)->Energy(), c.remaining);
    }
}

TEST(EffPoints, SliceAndPointsBetweenShareTheLgScaleOfTheZones)
{
    const TEffPoints points = PointsAt({10, 59.5, 100, 661.66, 1000, 1332.5});
    // Both bounds are inclusive: 100 and 1000 keV sit exactly on them and are kept, giving 100,
    // 661.66 and 1000.
    const auto slice = points.SlicePoints(std::log10(100.0), std::log10(1000.0));
    ASSERT_TRUE(slice);
    ASSERT_EQ(slice->Count(), 3);
    EXPECT_DOUBLE_EQ(slice->GetEffPoint(0)->Energy(), 100);
    EXPECT_DOUBLE_EQ(slice->GetEffPoint(2)->Energy(), 1000);
    EXPECT_EQ(points.PointsBetween(std::log10(100.0), std::log10(1000.0)), 3);
    // Zone bounds are lg(E/keV): [2, 3] is 100 .. 1000 keV, not e^2 .. e^3 keV.
    EXPECT_EQ(points.PointsBetween(2, 3), 3);
    // lg 3.5 is about 3162 keV, above the last point. An empty slice is a null pointer rather than
    // an empty collection, so callers must test it.
    EXPECT_EQ(points.SlicePoints(3.5, 4), nullptr);
    EXPECT_EQ(points.GetEffPoint(-1), nullptr);
    EXPECT_EQ(points.GetEffPoint(6), nullptr);
}

TEST(EffPoints, StreamRoundTripAndTruncatedStreamChangesNothing)
{
    TEffPoints points = PointsAt({59.5, 1332.5});
    points.GetEffPoint(1)->SetNuclide(QStringLiteral("Co-60"));
    TMemoryStream stream;
    points.SaveToStream(stream);
    stream.Seek(0);
    // Starts with three points, so a count of 2 after loading proves that the load replaces the
    // contents instead of appending.
    TEffPoints read = PointsAt({1, 2, 3});
    read.LoadFromStream(stream);
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(*read.GetEffPoint(1), *points.GetEffPoint(1));

    std::vector<std::byte> bytes = stream.Data();
    // Cutting three bytes leaves the data incomplete at its end. The load must throw and still
    // keep the two points read before.
    bytes.resize(bytes.size() - 3);
    TMemoryStream truncated(bytes);
    EXPECT_THROW(read.LoadFromStream(truncated), EStreamError);
    EXPECT_EQ(read.Count(), 2);
}

// Five points exactly on lg Eff = a + b x + c x^2 with x = lg E.
TEffPoints QuadraticPoints(double deff)
{
    TEffPoints points;
    for (double e : {80.0, 160.0, 350.0, 700.0, 1400.0}) {
        const double x = std::log10(e);
        // For 80 keV x is 1.903, the exponent -0.835 and the efficiency about 0.146.
        points.AddPoint(e, std::pow(10.0, -0.5 + 0.3 * x - 0.25 * x * x), deff, {}, 0, 0, 0);
    }
    return points;
}

TEST(EffData, RecalibrateFitsAQuadraticInAnOrthonormalBasis)
{
    const double deff = 1.5;
    const TEffPoints points = QuadraticPoints(deff);
    // Power 3 means three coefficients, enough to reproduce the parabola exactly, and the bounds
    // enclose all five energies.
    TEffData zone(3, std::log10(50.0), std::log10(2000.0), 0, nullptr, nullptr);
    ASSERT_EQ(zone.Recalibrate(points), 0);

    for (int i = 0; i < points.Count(); ++i) {
        const TEffPoint& p = *points.GetEffPoint(i);
        EXPECT_NEAR(zone.ValueAt(std::log10(p.Energy())), std::log10(p.Eff()), 1e-12);
    }
    // Equal weights 1/5: the basis is orthonormal under them.
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b) {
            double sum = 0;
            for (int i = 0; i < points.Count(); ++i) {
                const double x = std::log10(points.GetEffPoint(i)->Energy());
                sum += zone.BasisAt(a, x) * zone.BasisAt(b, x) / 5;
            }
            EXPECT_NEAR(sum, a == b ? 1 : 0, 1e-12) << a << "," << b;
        }
    // An exact fit leaves only the floor of the quality: the sigma of the weighted mean.
    EXPECT_NEAR(zone.Quality(), deff / 230 / std::sqrt(5.0), 1e-15);
    // The deviation is the quality times the root of the summed squared basis values. The leading
    // 1 is the first polynomial, which is constant.
    EXPECT_NEAR(zone.StdDevAt(2.5), zone.Quality() * std::sqrt(1 + std::pow(zone.BasisAt(2, 2.5), 2) +
                                                                 std::pow(zone.BasisAt(3, 2.5), 2)),
                1e-15);
}

TEST(EffData, RecalibrateThatCannotFitReportsFailureAndKeepsTheZone)
{
    // Each set fails for its own reason: an uncertainty of zero, two distinct energies for three
    // coefficients, an efficiency without a logarithm, and no points at all.
    TEffPoints zeroUncertainty = QuadraticPoints(1.5);
    zeroUncertainty.GetEffPoint(2)->SetdEff(0);
    TEffPoints twoEnergies = PointsAt({100, 100, 200});
    TEffPoints negativeEff = QuadraticPoints(1.5);
    negativeEff.GetEffPoint(0)->SetEff(-1);
    TEffPoints empty;

    TEffData zone(3, 1.7, 3.3, 0);
    // The zone needs a good fit first, otherwise there would be nothing to preserve. The later
    // comparisons are exact because a failed fit must not touch the zone.
    ASSERT_EQ(zone.Recalibrate(QuadraticPoints(1.5)), 0);
    const double before = zone.ValueAt(2.5);
    const double quality = zone.Quality();
    for (const TEffPoints* bad : {&zeroUncertainty, &twoEnergies, &negativeEff, &empty}) {
        EXPECT_EQ(zone.Recalibrate(*bad), -1);
        EXPECT_EQ(zone.ValueAt(2.5), before);
        EXPECT_EQ(zone.Quality(), quality);
    }
}

TEST(EffDataList, GetDataIdxPicksTheGoverningZone)
{
    struct Case {
        double l0, r0, l1, r1, x;
        int expected;
    };
    // In an overlap the middle of zone 0 decides: for [2.0, 2.6] it is 2.3, so 2.55 goes to zone
    // 1. In a gap the nearer bound decides: 2.375 is 0.125 from zone 0 and 0.375 from zone 1.
    // Outside both zones the nearest end zone is used.
    const Case cases[] = {
        {2.0, 2.6, 2.5, 3.2, 2.55, 1},   // overlap, upper half of zone 0
        {2.0, 3.0, 2.2, 3.2, 2.3, 0},    // overlap, lower half of zone 0
        {2.0, 2.25, 2.75, 3.0, 2.5, 1},  // gap, exact tie goes to the later zone
        {2.0, 2.25, 2.75, 3.0, 2.375, 0},
        {2.0, 2.25, 2.75, 3.0, 1.5, 0},
        {2.0, 2.25, 2.75, 3.0, 3.5, 1},
    };
    for (const Case& c : cases) {
        TEffDataList list;
        // The upper zone is added first on purpose: the expected indices hold only if zones are
        // ordered by left bound, not by insertion.
        list.AddData(std::make_unique<TEffData>(1, c.l1, c.r1, 0));
        list.AddData(std::make_unique<TEffData>(1, c.l0, c.r0, 0));
        EXPECT_EQ(list.GetDataIdx(c.x), c.expected) << c.x;
    }
    EXPECT_EQ(TEffDataList().GetDataIdx(2), -1);
}

TEST(EffDataList, StreamRoundTripSortsZonesByLeftBound)
{
    TEffDataList list;
    TEffData upper(3, 2.5, 3.3, 0);
    ASSERT_EQ(upper.Recalibrate(QuadraticPoints(2)), 0);
    TEffData lower(3, 1.7, 2.6, 0);
    ASSERT_EQ(lower.Recalibrate(QuadraticPoints(1)), 0);
    // Copies go into the list, so upper and lower remain available as references after the round
    // trip.
    list.AddData(std::make_unique<TEffData>(upper));
    list.AddData(std::make_unique<TEffData>(lower));
    EXPECT_DOUBLE_EQ(list.XEMin(), 1.7);
    EXPECT_DOUBLE_EQ(list.XEMax(), 3.3);

    TMemoryStream stream;
    list.SaveToStream(stream);
    stream.Seek(0);
    TEffDataList read;
    read.LoadFromStream(stream);
    ASSERT_EQ(read.Count(), 2);
    EXPECT_DOUBLE_EQ(read.GetEffData(0)->LeftBound(), 1.7);
    EXPECT_EQ(read.GetEffData(1)->ValueAt(2.9), upper.ValueAt(2.9));
    EXPECT_EQ(read.GetEffData(0)->Quality(), lower.Quality());
    EXPECT_DOUBLE_EQ(read.XEMax(), 3.3);
}

TEST(EffData, StreamOfAZoneWithFewerBasisPolynomialsOrCoefficientsThanItsPowerIsRefused)
{
    // Larger matrices and vectors than the power needs are accepted, as in 3 with 4x4. Too few
    // rows, columns or coefficients are refused, because evaluation would index past them.
    const struct {
        int Power, Rows, Cols, Coefficients;
        bool Read;
    } cases[] = {
        {3, 3, 3, 3, true},  {0, 0, 0, 0, true},  {3, 4, 4, 4, true}, {2, 1, 1, 2, false},
        {2, 2, 1, 2, false}, {2, 2, 2, 1, false}, {2, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        TMatrix m(c.Rows, c.Cols);
        for (int i = 0; i < std::min(c.Rows, c.Cols); ++i)
            m.SetValue(i, i, 1);
        TVector v(c.Coefficients);
        const TEffData zone(c.Power, 2, 3, 0.01, &m, &v);
        TMemoryStream stream;
        // Saving does not reject an undersized zone; the check happens on reading.
        zone.SaveToStream(stream);
        stream.Seek(0);
        TEffData read(1, 0, 1, 0.5);
        if (c.Read) {
            read.LoadFromStream(stream);
            EXPECT_EQ(read.StdDevAt(2.5), zone.StdDevAt(2.5)) << c.Power << " " << c.Rows << "x" << c.Cols;
        } else {
            EXPECT_THROW(read.LoadFromStream(stream), EStreamError) << c.Power << " " << c.Rows << "x" << c.Cols;
            EXPECT_EQ(read.Power(), 1); // the zone keeps what it held
        }
    }
}

} // namespace
