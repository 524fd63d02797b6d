/*
 * Checks a peak-width calibration, either a polynomial in sqrt(E) or a set of overlapping energy
 * zones, and its conversion from keV to channels. A smooth curve supplies synthetic points with a
 * small alternating error; the tests load them into a TClFw, run the fit and compare the widths
 * read back with the points. Fit settings, points and zones have to be in place before the fit
 * runs. Other tests set coefficients by hand or pass bad input, after which the object must keep
 * its former state.
 */
#include "LCalibrated.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A germanium detector's FWHM (keV) at an energy (keV); not a polynomial in sqrt(E).
double TrueWidth(double e)
{
    return std::sqrt(1.1 + 0.0022 * e);
}

struct TWidthPoint
{
    double Energy;
    double Width;
};

std::vector<TWidthPoint> WidthPoints()
{
    std::vector<TWidthPoint> points;
    int i = 0;
    // Energies run 60, 180, ... 2580 keV, which makes 22 points; even indices get -0.004 and odd
    // ones +0.004, so the errors cancel on average.
    for (double e = 60; e <= 2600; e += 120, ++i)
        points.push_back({e, TrueWidth(e) + (i % 2 ? 0.004 : -0.004)});
    return points;
}

TClEnergy LinearEnergy(double keVPerChannel)
{
    TClEnergy en;
    // Power 1 with coefficients 0 and k means energy = k * channel: at 0.5 keV per channel, 1000
    // keV lies at channel 2000.
    en.SetClEnRec(TClEnRec{1, 0, 0, {0, keVPerChannel}, {}});
    return en;
}

TEST(WidthCalibration, ClassicWidthAndItsOldDefinition)
{
    TClFw fw;
    fw.SetPower(1);
    fw.SetCoeff(TClArray{1.0, 0.03});
    EXPECT_NEAR(EnergyToFWHM(&fw, 1000), 1 + 0.03 * std::sqrt(1000.0), 1e-12);
    fw.SetOldStyle(true);
    // The old definition is the square root of sqrt(E) times the classic width: sqrt(31.6228 *
    // 1.94868) is about 7.85 keV.
    EXPECT_NEAR(EnergyToFWHM(&fw, 1000), std::sqrt(std::sqrt(1000.0) * 1.9486832980505138), 1e-9);
    EXPECT_EQ(fw.GetCalibrationCount(), 1);
    EXPECT_EQ(fw.AsString(), QStringLiteral("FWHM = 1 + 0.03*E"));
}

// Both forms agree with the points they were fitted to, in keV and, through a linear energy
// calibration, in channels.
TEST(WidthCalibration, FittedWidthsAgreeWithTheirPointsInKeVAndChannels)
{
    const TClEnergy en = LinearEnergy(0.5);
    for (const bool zoned : {false, true}) {
        SCOPED_TRACE(zoned ? "zoned" : "classic");
        TClFw fw;
        fw.SetOrtogonalPol(zoned);
        fw.SetPower(2);
        fw.SetClBeg(0);
        fw.SetClEnd(3000);
        for (const TWidthPoint& p : WidthPoints())
            fw.AddFwPoint(p.Energy / 0.5, p.Energy, p.Width, 0.01, QStringLiteral("eu.spe"), true);
        if (zoned) {
            fw.ZoneDataList().AddData(std::make_unique<TZoneData>(&fw.ZoneDataList(), 3, 50, 1300));
            // Overlaps the first zone from 1200 to 1300 keV, so no energy between the two is left
            // uncovered.
            fw.ZoneDataList().AddData(std::make_unique<TZoneData>(&fw.ZoneDataList(), 3, 1200, 2700));
        }
        ASSERT_TRUE(fw.Calibrate());
        const double n = static_cast<double>(WidthPoints().size());
        // Largest residual the fit's goodness allows for one point of weight 1/0.01^2.
        const double allowed = zoned ? 0.03 : std::sqrt(n * fw.Xi2()) * 0.01 + 1e-9;
        for (const TWidthPoint& p : WidthPoints()) {
            const double w = EnergyToFWHM(&fw, p.Energy);
            EXPECT_NEAR(w, p.Width, allowed) << p.Energy;
            EXPECT_NEAR(FWHMInChannels(&en, &fw, p.Energy / 0.5), w / 0.5, 1e-2) << p.Energy;
        }
        for (const TFWPoint& p : fw.FWPointList()) {
            // The strict limits leave out the end points, 60 and 2580 keV.
            if (p.ESpe > 60 && p.ESpe < 2580) {
                EXPECT_NEAR(p.FWCl, p.FW, allowed) << p.ESpe;
            }
        }
    }
}

TEST(WidthCalibration, ZonedWidthAtANegativeEnergyIsTheWidthAtZero)
{
    TClFw fw;
    fw.SetOrtogonalPol(true);
    for (const TWidthPoint& p : WidthPoints())
        fw.AddFwPoint(0, p.Energy, p.Width, 0.01, {}, true);
    fw.ZoneDataList().AddData(std::make_unique<TZoneData>(&fw.ZoneDataList(), 2, 50, 2700));
    ASSERT_TRUE(fw.CalibrateV2());
    EXPECT_DOUBLE_EQ(EnergyToFWHM(&fw, -20), EnergyToFWHM(&fw, 0));
    // Zone 0 spans 50 to 2700 keV and so holds all 22 points.
    EXPECT_EQ(fw.PointsInZone(0, true), static_cast<int>(WidthPoints().size()));
    EXPECT_EQ(fw.PointsInZone(100.0, 1000.0, false), 7); // 180..900 keV strictly inside
}

TEST(WidthCalibration, ChannelWidthFallsBackToTheLinearCoefficient)
{
    const TClEnergy en = LinearEnergy(0.5);
    TClFw fw;
    fw.SetPower(0);
    fw.SetCoeff(TClArray{0.2}); // 0.4 channel: less than one channel
    EXPECT_DOUBLE_EQ(FWHMInChannels(&en, &fw, 100), 0.2 / 0.5);
}

TEST(WidthCalibration, ZeroUncertaintyIsRejectedAndPointsStayAligned)
{
    TClFw fw;
    // A zero uncertainty has no finite weight 1/d^2, so the call must throw before either the
    // point list or the fit data grows.
    EXPECT_THROW(fw.AddFwPoint(100, 50, 1.0, 0, {}, true), ECalibrationError);
    EXPECT_EQ(fw.FWPointList().Count(), 0);
    EXPECT_EQ(fw.Data().Count(), 0);
    fw.AddFwPoint(100, 50, 1.0, 0.1, {}, true);
    EXPECT_THROW(fw.ReWritePoint(0, pcdFW, 0.0), ECalibrationError);
    EXPECT_THROW(fw.DeleteFWPoint(3), EListError);
    EXPECT_EQ(fw.FWPointList().Count(), 1);
    fw.DeleteFWPoint(0);
    EXPECT_EQ(fw.FWPointList().Count(), 0);
    EXPECT_EQ(fw.Data().Count(), 0);
}

TEST(WidthCalibration, ClassicFitThatCannotBeSolvedChangesNothing)
{
    TClFw fw;
    fw.SetPower(1);
    fw.SetCoeff(TClArray{1.5, 0.02});
    fw.Data().Add(Point3(-1, 1, 1)); // marked points take no part
    // Without the marked point nothing is left to determine two coefficients from, so the fit
    // reports failure and the old ones stay.
    EXPECT_FALSE(fw.Calibrate());
    EXPECT_EQ(fw.Coeff()[0], 1.5);
}

} // namespace
