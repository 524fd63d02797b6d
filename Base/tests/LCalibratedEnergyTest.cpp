#include "LCalibrated.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A slightly non-linear detector: energy (keV) of a channel.
double TrueEnergy(double ch)
{
    return 0.5 + 0.25 * ch + 2e-6 * ch * ch;
}

// Points every 150 channels from 100 to 3900, energies from TrueEnergy with a small wobble so that
// the fit has residuals, uncertainty 0.05 keV.
void AddZonedPoints(TClEnergy& cal)
{
    int i = 0;
    for (double ch = 100; ch <= 3900; ch += 150, ++i) {
        const double wobble = (i % 3 - 1) * 0.01;
        cal.AddEnPoint(TrueEnergy(ch), 0.05, TrueEnergy(ch) + wobble, ch, QStringLiteral("a.spe"),
                       QStringLiteral("Eu152"), true);
    }
}

// Two overlapping zones of quadratic polynomials over channels 50..4000.
void MakeZonedCalibration(TClEnergy& cal)
{
    cal.SetOrtogonalPol(true);
    AddZonedPoints(cal);
    cal.ZoneDataList().AddData(std::make_unique<TZoneData>(&cal.ZoneDataList(), 3, 50, 2300));
    cal.ZoneDataList().AddData(std::make_unique<TZoneData>(&cal.ZoneDataList(), 3, 1700, 4000));
}

// EnergyToChannel inverts ChannelToEnergy to 1e-3 channel over [lo, hi].
void ExpectInverts(const TClEnergy& cal, double lo, double hi)
{
    for (double ch = lo; ch <= hi; ch += (hi - lo) / 97) {
        const double e = ChannelToEnergy(&cal, ch);
        EXPECT_NEAR(EnergyToChannel(&cal, e), ch, 1e-3) << "channel " << ch;
    }
}

TEST(EnergyCalibration, ClassicLineThroughTwoPoints)
{
    TClEnergy cal;
    cal.SetClEnRec(TClEnRec{1, 0, 0, {}, {}});
    cal.Data().Add(Point3(100, 200, 1));
    cal.Data().Add(Point3(200, 400, 1));
    ASSERT_TRUE(cal.CalibrateV1());
    EXPECT_NEAR(cal.ClEnRec().LowCoeff[0], 0, 1e-9);
    EXPECT_NEAR(cal.ClEnRec().LowCoeff[1], 2, 1e-12);
    EXPECT_DOUBLE_EQ(EnergyToChannel(&cal, 300), 150); // the linear shortcut
    EXPECT_DOUBLE_EQ(cal.keVChannel(), 2);
    EXPECT_FALSE(cal.OldStyle());
}

TEST(EnergyCalibration, ClassicFitThatCannotBeSolvedReportsFailureAndKeepsCoefficients)
{
    TClEnergy cal;
    TClEnRec rec;
    rec.LowPow = 1;
    rec.LowCoeff[0] = 3;
    rec.LowCoeff[1] = 0.5;
    cal.SetClEnRec(rec);
    cal.SetChanged(false);
    // No points at all, and points of weight 0: the normal matrix is not positive definite.
    EXPECT_FALSE(cal.Calibrate());
    cal.Data().Add(Point3(100, 50, 0));
    cal.Data().Add(Point3(200, 100, 0));
    EXPECT_FALSE(cal.CalibrateV1());
    EXPECT_EQ(cal.ClEnRec().LowCoeff[0], 3);
    EXPECT_EQ(cal.ClEnRec().LowCoeff[1], 0.5);
    EXPECT_FALSE(cal.Changed());
}

TEST(EnergyCalibration, ClassicQuadraticInvertsOverItsRange)
{
    TClEnergy cal;
    cal.SetClEnRec(TClEnRec{2, 0, 0, {}, {}});
    for (double ch = 50; ch < 4096; ch += 200)
        cal.Data().Add(Point3(ch, TrueEnergy(ch), 1 / (0.05 * 0.05)));
    ASSERT_TRUE(cal.Calibrate());
    EXPECT_NEAR(cal.ClEnRec().LowCoeff[2], 2e-6, 1e-12);
    cal.SetClBeg(1);
    cal.SetClEnd(4095);
    ExpectInverts(cal, 1, 4095);
}

TEST(EnergyCalibration, TwoClassicPolynomialsJoinWithValueAndSlopeAtTheEdge)
{
    TClEnergy cal;
    TClEnRec rec;
    rec.LowPow = 2;
    rec.HighPow = 2;
    rec.Edge = 1000;
    cal.SetClEnRec(rec);
    int changes = 0;
    cal.SetOnChange([&](TCalibration&) { ++changes; });
    // Below the edge a steeper curve than above it.
    for (double ch = 100; ch <= 1900; ch += 100) {
        const double e = ch < 1000 ? 1 + 0.3 * ch + 1e-5 * ch * ch : TrueEnergy(ch);
        cal.Data().Add(Point3(ch, e, 1));
    }
    ASSERT_TRUE(cal.CalibrateV1());
    EXPECT_EQ(changes, 1);
    const TClEnRec& r = cal.ClEnRec();
    EXPECT_EQ(r.LowCoeff[0], r.HighCoeff[0]);
    EXPECT_EQ(r.LowCoeff[1], r.HighCoeff[1]);
    // Channel 999 uses the second polynomial, channel 1000 the main one; both meet at the edge.
    const double t = -1;
    double below = 0;
    for (int k = 2; k >= 0; --k)
        below = below * t + r.HighCoeff[k];
    EXPECT_DOUBLE_EQ(cal.EvalClassic(999), below);
    EXPECT_DOUBLE_EQ(cal.EvalClassic(1000), r.LowCoeff[0]);
    const double h = 1e-4;
    const double slopeBelow = (cal.EvalClassic(1000 - h) - cal.EvalClassic(1000 - 2 * h)) / h;
    const double slopeAbove = (cal.EvalClassic(1000 + 2 * h) - cal.EvalClassic(1000 + h)) / h;
    EXPECT_NEAR(slopeBelow, slopeAbove, 1e-3);
    cal.SetClBeg(100);
    cal.SetClEnd(1900);
    ExpectInverts(cal, 100, 1900);
}

TEST(EnergyCalibration, ZonedFitJoinsOverlappingZonesAndInverts)
{
    TClEnergy cal;
    MakeZonedCalibration(cal);
    ASSERT_TRUE(cal.CalibrateV2());
    const TZoneData& a = *cal.ZoneDataList().GetZoneData(0);
    const TZoneData& b = *cal.ZoneDataList().GetZoneData(1);
    // Value and slope agree at the middle of the overlap.
    const double xs = (b.LeftBound() + a.RightBound()) / 2;
    EXPECT_NEAR(a.ValueAt(xs), b.ValueAt(xs), 1e-9);
    const double h = 1e-3;
    EXPECT_NEAR((a.ValueAt(xs + h) - a.ValueAt(xs - h)) / (2 * h),
                (b.ValueAt(xs + h) - b.ValueAt(xs - h)) / (2 * h), 1e-7);
    // The blended curve is continuous across the overlap.
    for (double ch = 1600; ch < 2400; ch += 0.5)
        EXPECT_NEAR(ChannelToEnergy(&cal, ch + 0.5) - ChannelToEnergy(&cal, ch), 0.125, 0.01) << ch;
    // The calibration follows the points within their uncertainty.
    for (const TEnPoint& p : cal.EnPointList())
        EXPECT_NEAR(p.ECl, p.ELib(), 3 * 0.05) << p.Ch;
    EXPECT_GT(cal.Xi2(), 0);
    ExpectInverts(cal, cal.ZoneDataList().MinBound(), cal.ZoneDataList().MaxBound());
    EXPECT_NEAR(cal.keVChannel(), (TrueEnergy(4000) - TrueEnergy(50)) / 3950, 1e-3);
}

TEST(EnergyCalibration, ZoneWithoutUsablePointsStopsTheFit)
{
    TClEnergy cal;
    cal.SetOrtogonalPol(true);
    AddZonedPoints(cal);
    cal.ZoneDataList().AddData(std::make_unique<TZoneData>(&cal.ZoneDataList(), 2, 50, 2000));
    cal.ZoneDataList().AddData(std::make_unique<TZoneData>(&cal.ZoneDataList(), 2, 5000, 6000));
    cal.ZoneDataList().AddData(std::make_unique<TZoneData>(&cal.ZoneDataList(), 2, 7000, 8000));
    EXPECT_FALSE(cal.CalibrateV2());
    EXPECT_NE(cal.ZoneDataList().GetZoneData(0)->Vector().GetValue(1), 0); // fitted
    EXPECT_EQ(cal.ZoneDataList().GetZoneData(2)->Vector().GetValue(1), 0); // left untouched

    // A zone whose points cannot carry its power (two points for a quadratic) fails too.
    TClEnergy few;
    few.SetOrtogonalPol(true);
    few.AddEnPoint(100, 0.1, 100, 400, {}, {}, true);
    few.AddEnPoint(200, 0.1, 200, 800, {}, {}, true);
    few.ZoneDataList().AddData(std::make_unique<TZoneData>(&few.ZoneDataList(), 3, 0, 1000));
    EXPECT_FALSE(few.CalibrateV2());
}

TEST(EnergyCalibration, ZeroUncertaintyIsRejectedWithAClearError)
{
    TClEnergy classic;
    EXPECT_THROW(classic.AddEnPoint(100, 0, 100, 400, {}, {}, true), ECalibrationError);
    EXPECT_EQ(classic.Data().Count(), 0);
    classic.AddEnPoint(100, 0.1, 100, 400, {}, {}, true);
    EXPECT_THROW(classic.ReWritePoint(0, pcdEnergy, 0.0), ECalibrationError);

    TClEnergy zoned;
    zoned.SetOrtogonalPol(true);
    EXPECT_THROW(zoned.AddEnPoint(100, 0, 400, {}, {}, true), ECalibrationError);
    EXPECT_EQ(zoned.EnPointList().Count(), 0);
    // A point that arrives with a zero uncertainty is refused by the fit that would divide by it.
    TEnPoint p;
    p.Ch = 400;
    p.ESpe = 100;
    p.DefineELib(100);
    p.Enable = true;
    zoned.AddEnPoint(p);
    zoned.AddEnPoint(200, 0.1, 200, 800, {}, {}, true);
    zoned.ZoneDataList().AddData(std::make_unique<TZoneData>(&zoned.ZoneDataList(), 2, 0, 1000));
    try {
        zoned.CalibrateV2();
        FAIL() << "a zero uncertainty was accepted";
    } catch (const ECalibrationError& e) {
        EXPECT_NE(std::string(e.what()).find("uncertainty"), std::string::npos) << e.what();
    }
}

TEST(EnergyCalibration, ZoneListKeepsOrderAndBounds)
{
    TClEnergy cal;
    cal.SetOrtogonalPol(true);
    TZoneDataList& zones = cal.ZoneDataList();
    EXPECT_EQ(zones.Count(), 0);
    zones.AddData(std::make_unique<TZoneData>(&zones, 2, 500, 900));
    zones.AddData(std::make_unique<TZoneData>(&zones, 2, 10.6, 1000));
    zones.AddData(std::make_unique<TZoneData>(&zones, 2, 300, 800));
    EXPECT_EQ(zones.GetZoneData(0)->LeftBound(), 10.6);
    EXPECT_EQ(zones.MinBound(), 10.6);
    EXPECT_EQ(zones.MaxBound(), 900); // the last zone's right bound, not the largest
    EXPECT_EQ(cal.ClBeg(), 11);
    cal.SetClBeg(12);
    EXPECT_EQ(zones.GetZoneData(0)->LeftBound(), 12);
    EXPECT_EQ(zones.MinBound(), 12);
    zones.Clear();
    EXPECT_EQ(zones.MinBound(), 12); // kept until the next change
    EXPECT_EQ(zones.MaxBound(), 900);
    EXPECT_EQ(zones.GetZoneData(0), nullptr);
    EXPECT_THROW(zones.DeleteData(0), EListError);
}

TEST(EnergyCalibration, BlendedErrorMovesToTheAgreedEdgeError)
{
    TZoneData z(nullptr, 2, 0, 100);
    z.Matrix().SetValue(0, 0, 1);
    z.Matrix().SetValue(0, 1, 0.01);
    z.Matrix().SetValue(1, 1, -0.5);
    z.SetQuality(0.2);
    z.SetLeftdEnergy(0.7);
    EXPECT_DOUBLE_EQ(z.BlendedError(50), z.ErrorAt(50));
    EXPECT_DOUBLE_EQ(z.BlendedError(0), 0.7);
    EXPECT_DOUBLE_EQ(z.BlendedError(100), z.ErrorAt(100)); // a free right end
}

TEST(EnergyCalibration, OverlapBlendingHandsOverBetweenZones)
{
    TClEnergy cal;
    cal.SetOrtogonalPol(true);
    TZoneDataList& zones = cal.ZoneDataList();
    // Two constants: 1 over [0, 60], 3 over [40, 100].
    for (auto [lo, hi, v] : {std::tuple{0.0, 60.0, 1.0}, std::tuple{40.0, 100.0, 3.0}}) {
        auto z = std::make_unique<TZoneData>(&zones, 1, lo, hi);
        z->Matrix().SetValue(0, 0, 1);
        z->Vector().SetValue(0, v);
        zones.AddData(std::move(z));
    }
    double e = 0;
    double de = 0;
    cal.EvalEn(40, e, de);
    EXPECT_DOUBLE_EQ(e, 1); // the later zone's left end: the earlier zone alone
    cal.EvalEn(60, e, de);
    EXPECT_DOUBLE_EQ(e, 3); // the earlier zone's right end: the later zone alone
    cal.EvalEn(50, e, de);
    EXPECT_DOUBLE_EQ(e, 2);
    cal.EvalEn(-10, e, de);
    EXPECT_DOUBLE_EQ(e, 1); // extrapolation by the end zones
    cal.EvalEn(150, e, de);
    EXPECT_DOUBLE_EQ(e, 3);
}

TEST(EnergyCalibration, CalibratedRangeEndsWhereEnergyStopsRising)
{
    // Negative below channel 5, rising up to channel 900, falling after it.
    TClEnergy cal;
    TClEnRec rec;
    rec.LowPow = 2;
    rec.LowCoeff = {-8.975, 1.8, -0.001}; // -(ch - 5)(ch - 1795) / 1000
    cal.SetClEnRec(rec);
    int b = -1;
    int e = -1;
    ASSERT_EQ(GetCalibratedChannelRange(0, 1500, b, e, &cal, nullptr), clsOk);
    EXPECT_EQ(b, 5);
    EXPECT_EQ(e, 900);

    TClEnergy flat;
    rec = TClEnRec{};
    rec.LowPow = 1;
    rec.LowCoeff[0] = 10;
    flat.SetClEnRec(rec);
    EXPECT_EQ(GetCalibratedChannelRange(0, 100, b, e, &flat, nullptr), clsEnergy);
    EXPECT_EQ(b, 5); // unchanged

    TClEnergy linear;
    rec = TClEnRec{};
    rec.LowPow = 1;
    rec.LowCoeff[1] = 0.5;
    linear.SetClEnRec(rec);
    TClFw narrow;
    narrow.SetPower(0);
    narrow.SetCoeff(TClArray{0.05});
    EXPECT_EQ(GetCalibratedChannelRange(0, 100, b, e, &linear, &narrow), clsFW);
    EXPECT_EQ(GetCalibratedChannelRange(0, 100, b, e, &linear, nullptr), clsOk);
    EXPECT_EQ(b, 1); // channel 0 is never part of the range
    EXPECT_EQ(e, 100);
}

TEST(EnergyCalibration, PointsNuclidesAndIndexes)
{
    TClEnergy cal;
    cal.SetOrtogonalPol(true);
    cal.AddEnPoint(1173.2, 0.1, 1173.228, 4690, QStringLiteral("co.spe"), QStringLiteral("Co60"), true);
    cal.AddEnPoint(661.6, 0.1, 661.657, 2645, QStringLiteral("cs.spe"), QStringLiteral("Cs137"), true);
    cal.AddEnPoint(1332.5, 0.1, 1332.492, 5327, QStringLiteral("co.spe"), QStringLiteral("Co60"), true);
    EXPECT_EQ(cal.EnPointList().EnPoint(0)->NuclName, QStringLiteral("Cs137")); // sorted by channel
    EXPECT_EQ(cal.NuclideNames(), (QStringList{QStringLiteral("Co60"), QStringLiteral("Cs137")}));
    EXPECT_EQ(cal.IndexByChannel(4690.3, 0.5), 1);
    EXPECT_EQ(cal.IndexByChannel(100, 0.5), -1);
    EXPECT_EQ(cal.EnablePointsCount(), 3);
    cal.UndefineLibEnergy(0);
    EXPECT_EQ(cal.EnablePointsCount(), 2);
    cal.DeleteEnPoint(1); // one of two Co60 points: the name stays
    EXPECT_TRUE(cal.NuclideNames().contains(QStringLiteral("Co60")));
    cal.DeleteEnPoint(1); // the last Co60 point
    EXPECT_FALSE(cal.NuclideNames().contains(QStringLiteral("Co60")));
    EXPECT_THROW(cal.DeleteEnPoint(5), EListError);
}

TEST(EnergyCalibration, NonLinearityOfStraightCalibrationsIsZero)
{
    TClEnergy cal;
    cal.SetClEnRec(TClEnRec{1, 0, 0, {0.5, 0.25}, {}});
    for (double ch : {100.0, 200.0, 300.0})
        cal.Data().Add(Point3(ch, 0.5 + 0.25 * ch, 1));
    EXPECT_NEAR(cal.INL(), 0, 1e-9);
    cal.SetClBeg(0);
    cal.SetClEnd(4000);
    EXPECT_NEAR(cal.NL(0, 0), 0, 1e-9);
    EXPECT_NEAR(cal.NL(500, 100), 0, 1e-9);

    TClEnergy bent;
    bent.SetClEnRec(TClEnRec{2, 0, 0, {0.5, 0.25, 2e-6}, {}});
    bent.SetClBeg(0);
    bent.SetClEnd(4000);
    EXPECT_GT(bent.NL(0, 0), 0.01);
}

// The non-linearity figures of a zoned calibration against the straight line through its points:
// INL is the largest distance of a point's library energy from that line over the energy of the
// highest point; NL samples the calibration over its range against the line fitted over that range
// and divides by the upper channel (the calibration's own uncertainty adds a little).
TEST(EnergyCalibration, NonLinearityOfAZonedCalibration)
{
    TClEnergy cal;
    MakeZonedCalibration(cal);
    ASSERT_TRUE(cal.CalibrateV2());
    cal.SetClBeg(50);
    cal.SetClEnd(4000);

    // The unweighted least-squares line through (Ch, ELib) of the points.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, highCh = -1, highE = 0;
    for (const TEnPoint& p : cal.EnPointList()) {
        n += 1;
        sx += p.Ch;
        sy += p.ELib();
        sxx += p.Ch * p.Ch;
        sxy += p.Ch * p.ELib();
        if (p.Ch > highCh) {
            highCh = p.Ch;
            highE = p.ELib();
        }
    }
    const double b = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double a = (sy - b * sx) / n;
    double worst = 0;
    for (const TEnPoint& p : cal.EnPointList())
        worst = std::max(worst, std::fabs(p.ELib() - (a + b * p.Ch)));
    EXPECT_NEAR(cal.INL(), worst / highE * 100, 1e-6);

    // Over the points' range the curvature of 2e-6 keV per channel squared leaves about 0.09 %.
    double curvature = 0;
    for (double x = 100; x < 3900; x += 3800.0 / 50)
        curvature = std::max(curvature, std::fabs(TrueEnergy(x) - (a + b * x)));
    const double nl = cal.NL(100, 3900);
    EXPECT_GT(nl, curvature / 3900 * 100 - 0.002);
    EXPECT_LT(nl, curvature / 3900 * 100 + 0.005);
    EXPECT_GT(cal.NL(0, 0), 0.05); // the calibration's own range
}

TEST(EnergyCalibration, LinearCorrectionShiftsEveryZone)
{
    TClEnergy cal;
    MakeZonedCalibration(cal);
    ASSERT_TRUE(cal.CalibrateV2());
    // Reference points whose library energies lie 0.3 keV above the calibration.
    TEnPointList refs;
    for (const TEnPoint& p : cal.EnPointList()) {
        TEnPoint r = TEnPoint::Copy(p);
        r.DefineELib(p.ECl + 0.3);
        refs.AddEnPoint(r);
    }
    const double before = ChannelToEnergy(&cal, 1000);
    cal.SubCalibration(refs);
    EXPECT_NEAR(ChannelToEnergy(&cal, 1000) - before, 0.3, 1e-6);
    EXPECT_NEAR(ChannelToEnergy(&cal, 3500), TrueEnergy(3500) + 0.3, 0.05);
}

TEST(EnergyCalibration, JointCalibrationOfOneSpectrumChangesNothingAndUndoes)
{
    TClEnergy cal;
    MakeZonedCalibration(cal);
    std::vector<double> libs;
    for (const TEnPoint& p : cal.EnPointList())
        libs.push_back(p.ELib());
    ASSERT_TRUE(cal.SewCalibration(QStringLiteral("A.SPE"), 2)); // names compare ignoring case
    int i = 0;
    for (const TEnPoint& p : cal.EnPointList()) {
        EXPECT_DOUBLE_EQ(p.ELib(), libs[i++]);
        EXPECT_EQ(p.JointCorrectionCoeff, 0);
    }
    cal.SkipSewCalibration();
    EXPECT_DOUBLE_EQ(cal.EnPointList().EnPoint(0)->ELib(), libs[0]);

    TClEnergy classic;
    EXPECT_FALSE(classic.SewCalibration(QStringLiteral("a.spe"), 2));
}

TEST(EnergyCalibration, AssignCopiesTheCalibrationExactly)
{
    TClEnergy src;
    MakeZonedCalibration(src);
    ASSERT_TRUE(src.CalibrateV2());
    src.ZoneDataList().GetZoneData(0)->SetLeftBound(50.6);
    TClEnergy dst;
    int changes = 0;
    dst.SetOnChange([&](TCalibration&) { ++changes; });
    dst.Assign(src);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(dst.Version(), 2);
    EXPECT_EQ(dst.ZoneDataList().GetZoneData(0)->LeftBound(), 50.6); // not rounded
    EXPECT_EQ(dst.EnPointList().Count(), src.EnPointList().Count());
    for (double ch = 100; ch < 4000; ch += 333)
        EXPECT_DOUBLE_EQ(ChannelToEnergy(&dst, ch), ChannelToEnergy(&src, ch));
    TClFw width;
    EXPECT_THROW(dst.Assign(width), ECalibrationError);
}

TEST(EnergyCalibration, TextOfCoefficients)
{
    TClEnergy cal;
    cal.SetClEnRec(TClEnRec{2, 0, 0, {0.5, 0.25, 2e-6}, {}});
    EXPECT_EQ(cal.AsString(), QStringLiteral("E = 0.5 + 0.25*N + 2E-6*N^2"));
    EXPECT_EQ(cal.CoeffToString(), QStringLiteral("0.5 0.25 2E-6 "));
    EXPECT_TRUE(cal.IsEqual(cal));
    TClEnergy other;
    other.SetClEnRec(TClEnRec{2, 0, 0, {0.500005, 0.25, 2e-6}, {}});
    EXPECT_TRUE(cal.IsEqual(other));
    EXPECT_EQ(cal.GetSaveName(), QStringLiteral("Noname"));
    cal.AddSpectra(QStringLiteral("C:\\a\\Co60.spe"));
    cal.AddSpectra(QStringLiteral("Eu152.x.spe"));
    EXPECT_EQ(cal.GetSaveName(), QStringLiteral("Co60+Eu152"));
}

TEST(EnergyCalibration, ConversionRoutinesRefuseTheWrongKind)
{
    TClFw width;
    width.SetPower(0);
    width.SetCoeff(TClArray{2.0});
    TClEnergy energy;
    energy.SetClEnRec(TClEnRec{1, 0, 0, {0, 0.5}, {}});
    EXPECT_EQ(ChannelToEnergy(&width, 10), 0);
    EXPECT_EQ(EnergyToChannel(&width, 10), 0);
    EXPECT_EQ(EnergyToFWHM(&energy, 10), 0);
    EXPECT_EQ(ChannelToEnergy(nullptr, 10), 0);
    EXPECT_EQ(FWHMInChannels(&energy, nullptr, 10), 0);
    EXPECT_DOUBLE_EQ(FWHMInChannels(&energy, &width, 100), 4);
    EXPECT_DOUBLE_EQ(ChannelWidthToEnergy(&energy, 4), 2);
}

} // namespace
