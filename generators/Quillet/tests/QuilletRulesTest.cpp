// Quillet's keys, the bounds of a run, the energy grid and the precision rules that end a point.

#include "GeneratorKeys.h"
#include "QuilletRun.h"
#include "QuilletStart.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TQuilletStart StartOf(const char* arguments)
{
    return ReadQuilletStart(
        TCommandLineKeys(QStringLiteral("/opt/suite/bin/Quillet ") + QString::fromLatin1(arguments)));
}

TEST(QuilletStart, KeysSetTheEditsBoxesAndThresholds)
{
    // As the modelling program starts it: the detector, an empty name, shown, no calculation.
    TQuilletStart geodraft = StartOf("DN=2 DT=\"\" VI=1 CALC=0");
    EXPECT_EQ(geodraft.DetectorNumber, 2);
    EXPECT_TRUE(geodraft.DetectorName.isEmpty());
    EXPECT_TRUE(geodraft.Visible);
    EXPECT_TRUE(geodraft.KeysGiven);
    EXPECT_FALSE(geodraft.AutoCalculate);
    EXPECT_EQ(geodraft.Texts.Emin, "40");
    EXPECT_EQ(geodraft.Texts.Points, "20");
    EXPECT_FALSE(geodraft.ContinuumEmin.has_value());

    TQuilletStart none = StartOf("");
    EXPECT_FALSE(none.KeysGiven);
    EXPECT_EQ(none.DetectorNumber, -1);

    TQuilletStart s = StartOf("DN=1 DT=\"HPGe coaxial\" EMIN=50.5 EMAX=2e3 NP=7 LG=0 NMIN=5 NMAX=12 PPREC=2 "
                              "CPREC=7.25 PALL=0 CALL=0 CALC=1 EMINC=99.9 EMINA=-1300 EMAXX=150");
    EXPECT_EQ(s.DetectorName, "HPGe coaxial");
    EXPECT_EQ(s.Texts.Emin, "50.5");
    EXPECT_EQ(s.Texts.Emax, "2000");
    EXPECT_EQ(s.Texts.Points, "7");
    EXPECT_EQ(s.Texts.Nmin, "5");
    EXPECT_EQ(s.Texts.Nmax, "12");
    EXPECT_EQ(s.Texts.PeakPrecision, "2");
    EXPECT_EQ(s.Texts.ContinuumPrecision, "7.25");
    EXPECT_FALSE(s.Texts.Logarithmic);
    EXPECT_FALSE(s.Texts.AllPeaks);
    EXPECT_FALSE(s.Texts.AllRegions);
    EXPECT_TRUE(s.AutoCalculate);
    // Thresholds: whole keV, without sign, in MeV.
    const response::CalculationParameters p = s.Parameters({0.1, 1.3, 0.2});
    EXPECT_DOUBLE_EQ(p.ContinuumEmin, 0.099);
    EXPECT_DOUBLE_EQ(p.AnnihilationEscapeEmin, 1.3);
    EXPECT_DOUBLE_EQ(p.XRayEscapeEmax, 0.15);
}

TEST(QuilletStart, ARunHoldsKeyValuesToTheEditBounds)
{
    struct
    {
        const char* Keys;
        int Points;
        double Emin;
        int Nmin, Nmax;
        double Peak;
        int Adjusted;
    } cases[] = {
        {"", 20, 40, 100, 10000, 1, 0},
        {"NP=1", 2, 40, 100, 10000, 1, 1}, // a grid of one point has no step
        {"NP=0 EMIN=0.5 PPREC=0", 2, 1, 100, 10000, 0.01, 3},
        {"NP=20000 NMAX=2000000 EMIN=-40", 10000, 1, 100, 1000000, 1, 3},
        // Nmin above Nmax stays: every point then runs Nmin histories.
        {"NMIN=50 NMAX=10", 20, 40, 50, 10, 1, 0},
    };
    for (const auto& c : cases) {
        QStringList adjusted;
        const TRunSettings s = ReadRunSettings(StartOf(c.Keys).Texts, &adjusted);
        EXPECT_EQ(s.Points, c.Points) << c.Keys;
        EXPECT_DOUBLE_EQ(s.EminKeV, c.Emin) << c.Keys;
        EXPECT_EQ(s.Nmin, c.Nmin) << c.Keys;
        EXPECT_EQ(s.Nmax, c.Nmax) << c.Keys;
        EXPECT_DOUBLE_EQ(s.PeakPrecision, c.Peak) << c.Keys;
        EXPECT_EQ(adjusted.size(), c.Adjusted) << c.Keys << ": " << adjusted.join(u'|').toStdString();
    }
}

TEST(QuilletRun, GridRunsFromEminToEmaxInEitherMode)
{
    EXPECT_DOUBLE_EQ(GridEnergy(0.04, 3.0, 20, 1, true), 0.04 * std::pow(75.0, 1.0 / 19));
    EXPECT_DOUBLE_EQ(GridEnergy(0.04, 3.0, 20, 1, false), 0.04 + 2.96 / 19);
    for (bool logarithmic : {true, false})
        for (int n : {2, 20}) {
            EXPECT_DOUBLE_EQ(GridEnergy(0.04, 3.0, n, 0, logarithmic), 0.04);
            EXPECT_NEAR(GridEnergy(0.04, 3.0, n, n - 1, logarithmic), 3.0, 1e-12);
        }
    EXPECT_DOUBLE_EQ(GridEnergy(0.04, 3.0, 1, 0, true), 0.04);
}

TEST(QuilletRun, PrecisionRulesInTheirAllAndAnyForms)
{
    struct
    {
        const char* Name;
        std::vector<double> Precisions;
        double Limit;
        bool All, Any;
    } cases[] = {
        {"nothing tallied", {0, 0, 0, 0, 0, 0}, 1, true, true},
        {"exactly at the limit", {1, 1, 0, 0, 0, 0}, 1, true, false},
        {"one far above", {0.5, 30, 0, 0, 0, 0}, 1, false, true},
        {"all below, empty regions too", {0.2, 0.9, 0, 0.4, 0.1, 0}, 1, true, true},
        {"all above", {3, 4, 5, 6, 7, 8}, 1, false, false},
    };
    for (const auto& c : cases) {
        const int n = static_cast<int>(c.Precisions.size());
        EXPECT_EQ(PrecisionRuleHolds(c.Precisions.data(), n, c.Limit, true), c.All) << c.Name;
        EXPECT_EQ(PrecisionRuleHolds(c.Precisions.data(), n, c.Limit, false), c.Any) << c.Name;
    }

    // The peak rule reads the five peak precisions of the block: a single escape peak below the
    // limit is enough for the "any" form even when the full-energy peak is far above it.
    response::ResponsePointBlock b{};
    b.FepPrecision = 40;
    b.SepPrecision = 0.5;
    EXPECT_TRUE(PeakRuleHolds(b, 1, false));
    EXPECT_FALSE(PeakRuleHolds(b, 1, true));
    // The full-energy peak is tallied at every energy: without a full-energy event the peak rule
    // holds in neither form, whatever the other peaks say (nothing counted is not a precision met).
    struct
    {
        const char* Name;
        double Fep, Sep;
        bool All, Any;
        long long Events;
    } peaks[] = {
        {"no event at all", 0, 0, false, false, 0},
        {"an escape peak but no full-energy event", 0, 0.5, false, false, 0},
        {"four events", 50, 0, false, false, 4},
        {"forty thousand events", 0.5, 0, true, true, 40000},
    };
    for (const auto& c : peaks) {
        response::ResponsePointBlock p{};
        p.FepPrecision = c.Fep;
        p.SepPrecision = c.Sep;
        EXPECT_EQ(PeakRuleHolds(p, 1, true), c.All) << c.Name;
        EXPECT_EQ(PeakRuleHolds(p, 1, false), c.Any) << c.Name;
        EXPECT_EQ(FullEnergyEvents(p), c.Events) << c.Name;
        EXPECT_EQ(TooFewFullEnergyEvents(p), c.Events < MinFullEnergyEvents) << c.Name;
    }

    response::ResponseResult r{};
    r.RegionPrecision[2] = 9;
    EXPECT_TRUE(ContinuumRuleHolds(r, 10, true));
    EXPECT_FALSE(ContinuumRuleHolds(r, 9, false));
}

TEST(QuilletRun, PassesFollowUntilTheLimitsAndRulesAreMet)
{
    const TPointLimits limits{200000, 500000, 1, 10, true, true};
    EXPECT_TRUE(AnotherPass(100000, limits, true, true));    // below Nmin
    EXPECT_FALSE(AnotherPass(200000, limits, true, true));   // both rules hold
    EXPECT_TRUE(AnotherPass(200000, limits, true, false));   // the peak rule does not
    EXPECT_FALSE(AnotherPass(500000, limits, false, false)); // Nmax reached
    const TPointLimits minAboveMax{300000, 100000, 1, 10, true, true};
    EXPECT_TRUE(AnotherPass(200000, minAboveMax, true, true));
    EXPECT_FALSE(AnotherPass(300000, minAboveMax, false, false));
}

} // namespace
