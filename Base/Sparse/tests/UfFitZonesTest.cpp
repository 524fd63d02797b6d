// The zone-fit engine on synthetic fit data: known activities recovered within their
// uncertainties, degenerate pairs reported with their ranges, analytic gradients against finite
// differences, repeatable results, and refused or reported failures.
#include "UfFitZonesEngine.h"
#include "UfSyntheticSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace uf_engine;
using uf_test::TSyntheticSpectrum;

namespace {

constexpr TMinimizeOptionBits kPosFw = fit_bits::Position | fit_bits::FWHM;

double SmoothBackground(int c)
{
    return 300 * std::exp(-c / 2000.0) + 20;
}

struct TFitOutput
{
    TUfFitReport report;
    TPeaksData peaks, degPeaks;
    TNucData nucs, degNucs;
    TZoneArr zones;
    TLibNucs libNucs;
};

TFitOutput Fit(const TSyntheticSpectrum& sp, bool separate = false, bool useIntRatio = true,
               const TBriefNucs& apriori = {}, const TNucRatios& ratios = {})
{
    TFitOutput out;
    out.peaks = sp.peaks;
    out.zones = sp.zones;
    out.report = UfFitZones(true, separate, useIntRatio, out.peaks, out.nucs, out.zones, apriori, ratios,
                            sp.options, out.libNucs, out.degPeaks, out.degNucs);
    return out;
}

const TNucDatum* Named(const TNucData& list, const std::u16string& name)
{
    for (const TNucDatum& n : list)
        if (n.Name == name)
            return &n;
    return nullptr;
}

// Five sewn zones of 100 channels: a nuclide whose line is shared with a second nuclide, two
// nuclides tied by an activity ratio, two nuclides with one line each at the same channel (a
// degenerate pair) and an unidentified peak; positions and widths are fitted from a start that is
// off by 0.3 channel and 5 % in width. Positions are channel numbers: the lines sit at the channel
// indices 130, 170, 240, ...
TSyntheticSpectrum FiveZoneSpectrum()
{
    TSyntheticSpectrum sp;
    for (int z = 0; z < 5; ++z)
        sp.AddZone(100 + 100 * z, 200 + 100 * z, 2, kPosFw);
    const double fw = 4;
    sp.AddPeak(u"Aa", 131, fw, 10000 * 0.8, 0.8, 0, 0.3, 1.05);
    sp.AddPeak(u"Unidentified", 171, fw, 3000, 1, 0, 0.3, 1.05);
    sp.AddPeak(u"Aa", 241, fw, 10000 * 0.3, 0.3, 0, 0.3, 1.05);
    sp.AddPeak(u"Bb", 241, fw, 6000 * 0.5, 0.5, 0, 0.3, 1.05);
    sp.AddPeak(u"Bb", 281, fw, 6000 * 0.9, 0.9, 0, 0.3, 1.05);
    sp.AddPeak(u"Cc", 331, fw, 8000 * 0.6, 0.6, 0, 0.3, 1.05);
    sp.AddPeak(u"Dd", 371, fw, 4000 * 0.7, 0.7, 0, 0.3, 1.05);
    sp.AddPeak(u"Ee", 451, fw, 3000, 1, 0, 0.3, 1.05);
    sp.AddPeak(u"Ff", 451, fw, 2000, 1, 0, 0.3, 1.05);
    sp.AddPeak(u"Aa", 551, fw, 10000 * 0.5, 0.5, 0, 0.3, 1.05);
    sp.Generate(SmoothBackground, 12345);
    return sp;
}

} // namespace

TEST(UfFitZones, MultiZoneActivitiesWithinUncertainties)
{
    const TSyntheticSpectrum sp = FiveZoneSpectrum();
    const TNucRatios ratios = {{u"Cc", u"Dd", 2.0, 0.05}};
    const TFitOutput out = Fit(sp, false, true, {}, ratios);
    ASSERT_TRUE(out.report.Done) << out.report.Message;
    for (TZoneFitStatus st : out.report.ZoneStatus)
        EXPECT_EQ(st, TZoneFitStatus::zfsOk);

    struct TExpected
    {
        std::u16string name;
        double act;
    };
    for (const TExpected& e : {TExpected{u"Aa", 10000}, {u"Bb", 6000}, {u"Cc", 8000}, {u"Dd", 4000}}) {
        SCOPED_TRACE(std::string(e.name.begin(), e.name.end()));
        const TNucDatum* n = Named(out.nucs, e.name);
        ASSERT_NE(n, nullptr);
        EXPECT_GT(n->dAct, 0);
        EXPECT_LT(n->dAct, 0.1 * e.act);
        EXPECT_NEAR(n->act, e.act, 3 * n->dAct);
    }
    // The ratio holds the two tied nuclides near 2 : 1.
    EXPECT_NEAR(Named(out.nucs, u"Cc")->act / Named(out.nucs, u"Dd")->act, 2.0, 0.15);

    // Positions and widths found again.
    for (const TPeakDatum& p : out.peaks) {
        const TPeakDatum* truth = nullptr;
        for (const TPeakDatum& t : sp.truePeaks)
            if (t.peakId == p.peakId)
                truth = &t;
        ASSERT_NE(truth, nullptr);
        EXPECT_NEAR(p.P, truth->P, 0.15) << "peak " << p.peakId;
        EXPECT_NEAR(p.FW, truth->FW, 0.3) << "peak " << p.peakId;
        EXPECT_GT(p.dP, 0);
    }
    // The background is handed back as a power series in channel - zBeg.
    for (const TZoneUf& z : out.zones) {
        double v = 0;
        for (std::size_t k = 0; k < z.backgrCoeff.size(); ++k)
            v += static_cast<double>(z.backgrCoeff[k]) * std::pow(10.0, static_cast<double>(k));
        EXPECT_NEAR(v, SmoothBackground(z.zBeg + 10), 6) << "zone " << z.zBeg;
        EXPECT_GT(z.zChi2, 0.3);
        EXPECT_LT(z.zChi2, 3);
    }
}

TEST(UfFitZones, DegeneratePairReportedWithRange)
{
    const TSyntheticSpectrum sp = FiveZoneSpectrum();
    const TFitOutput out = Fit(sp);
    ASSERT_TRUE(out.report.Done);
    // One line list for the pair: the kept member's line with the removed member's line attached.
    ASSERT_EQ(out.libNucs.size(), 1u);
    ASSERT_EQ(out.libNucs[0].Lines.size(), 2u);
    std::vector<std::u16string> names = {out.libNucs[0].Lines[0].NuclName, out.libNucs[0].Lines[1].NuclName};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Ee", u"Ff"}));
    // Each member of the pair gets the range [0, U] that holds its true activity.
    for (const auto& [name, truth] : {std::pair<std::u16string, double>{u"Ee", 3000}, {u"Ff", 2000}}) {
        const TNucDatum* n = Named(out.degNucs, name);
        ASSERT_NE(n, nullptr);
        const double upper = n->act + 1.96 * n->dAct;
        EXPECT_NEAR(n->act - 1.96 * n->dAct, 0, 1e-6 * upper);
        EXPECT_GE(upper, truth);
        EXPECT_LT(upper, 2 * 5000);
    }
    // The pair's combined line is fitted once: its area is the sum of both.
    double pairArea = 0;
    for (const TPeakDatum& p : out.peaks)
        if (p.NuclName == u"Ee" || p.NuclName == u"Ff")
            pairArea += p.S;
    EXPECT_NEAR(pairArea, 5000, 400);
}

TEST(UfFitZones, RepeatedFitsGiveIdenticalResults)
{
    const TSyntheticSpectrum sp = FiveZoneSpectrum();
    const TNucRatios ratios = {{u"Cc", u"Dd", 2.0, 0.05}};
    const TFitOutput first = Fit(sp, false, true, {}, ratios);
    // Another fit in between must leave nothing behind that changes the next one.
    TSyntheticSpectrum other;
    other.AddZone(10, 60, 3, kPosFw);
    other.AddPeak(u"Unidentified", 30, 3, 2000, 1, 0, 0.5);
    other.Generate([](int) { return 50.0; }, 7);
    Fit(other, true, false);
    const TFitOutput second = Fit(sp, false, true, {}, ratios);

    ASSERT_EQ(first.peaks.size(), second.peaks.size());
    for (std::size_t i = 0; i < first.peaks.size(); ++i) {
        const TPeakDatum &a = first.peaks[i], &b = second.peaks[i];
        for (auto [x, y] : {std::pair{a.P, b.P},
                            {a.dP, b.dP},
                            {a.FW, b.FW},
                            {a.dFw, b.dFw},
                            {a.S, b.S},
                            {a.dS, b.dS},
                            {a.A, b.A},
                            {a.dA, b.dA},
                            {a.E, b.E},
                            {a.dE, b.dE}})
            EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << "peak " << i;
        EXPECT_EQ(a.NuclName, b.NuclName);
    }
    ASSERT_EQ(first.nucs.size(), second.nucs.size());
    for (std::size_t i = 0; i < first.nucs.size(); ++i) {
        EXPECT_EQ(first.nucs[i].act, second.nucs[i].act);
        EXPECT_EQ(first.nucs[i].dAct, second.nucs[i].dAct);
    }
    for (std::size_t z = 0; z < first.zones.size(); ++z) {
        EXPECT_EQ(first.zones[z].backgrCoeff, second.zones[z].backgrCoeff);
        EXPECT_EQ(first.zones[z].zChi2, second.zones[z].zChi2);
    }
}

// Separate fits and per-line nuclides mark the names while they fit; the names handed back are
// the nuclides' own, even when they look like such marks.
TEST(UfFitZones, NamesComeBackUnchangedAndMerged)
{
    TSyntheticSpectrum sp;
    sp.AddZone(100, 200, 2, kPosFw);
    sp.AddZone(200, 300, 2, kPosFw);
    const std::u16string odd = u"Co_E60_z1";
    sp.AddPeak(odd, 140, 4, 5000 * 0.6, 0.6);
    sp.AddPeak(odd, 170, 4, 5000 * 0.4, 0.4);
    sp.AddPeak(odd, 250, 4, 5000 * 1.0, 1.0);
    sp.Generate(SmoothBackground, 99);
    for (bool separate : {false, true})
        for (bool useIntRatio : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "separate " << separate << " ratio " << useIntRatio);
            const TFitOutput out = Fit(sp, separate, useIntRatio);
            ASSERT_TRUE(out.report.Done);
            ASSERT_EQ(out.nucs.size(), 1u);
            EXPECT_EQ(out.nucs[0].Name, odd);
            EXPECT_NEAR(out.nucs[0].act, 5000, 3 * out.nucs[0].dAct);
            for (const TPeakDatum& p : out.peaks)
                EXPECT_EQ(p.NuclName, odd);
        }
}

TEST(UfFitZones, OverlappingZonesChangeNothing)
{
    TSyntheticSpectrum sp = FiveZoneSpectrum();
    sp.zones[2].zBeg -= 5; // zone 2 now starts inside zone 1
    sp.zones[2].zLength += 5;
    sp.zones[2].zData.insert(sp.zones[2].zData.begin(), 5, 100.0);
    sp.zones[2].zWeights.insert(sp.zones[2].zWeights.begin(), 5, 0.01);
    TFitOutput out = Fit(sp);
    EXPECT_FALSE(out.report.Done);
    EXPECT_EQ(out.report.Message, kZoneIntersectionMessage);
    for (std::size_t z = 0; z < sp.zones.size(); ++z) {
        EXPECT_EQ(out.zones[z].backgrCoeff, sp.zones[z].backgrCoeff);
        EXPECT_EQ(out.zones[z].zChi2, sp.zones[z].zChi2);
    }
    for (std::size_t i = 0; i < sp.peaks.size(); ++i) {
        EXPECT_EQ(out.peaks[i].S, sp.peaks[i].S);
        EXPECT_EQ(out.peaks[i].P, sp.peaks[i].P);
    }
    EXPECT_TRUE(out.nucs.empty());
}

TEST(UfFitZones, BadInputIsRefusedBeforeAnyChange)
{
    struct TCase
    {
        const char* what;
        void (*spoil)(TSyntheticSpectrum&, TNucRatios&);
        const char* message;
    };
    const TCase cases[] = {
        {"one-channel zone",
         [](TSyntheticSpectrum& sp, TNucRatios&) {
             sp.zones[0].zEnd = sp.zones[0].zBeg;
             sp.zones[0].zLength = 1;
             sp.zones[0].zData.resize(1);
             sp.zones[0].zWeights.resize(1);
         },
         "at least 2 channels"},
        {"zone shorter than its background",
         [](TSyntheticSpectrum& sp, TNucRatios&) { sp.zones[0].backgrCoeff.resize(500); },
         "background coefficients"},
        {"zero ratio",
         [](TSyntheticSpectrum&, TNucRatios& r) {
             r = {{u"Aa", u"Bb", 0.0, 0.1}};
         },
         "activity ratio Aa/Bb"},
        {"negative ratio uncertainty",
         [](TSyntheticSpectrum&, TNucRatios& r) {
             r = {{u"Aa", u"Bb", 2.0, -0.1}};
         },
         "activity ratio Aa/Bb"},
        {"peak without width", [](TSyntheticSpectrum& sp, TNucRatios&) { sp.peaks[1].FW = 0; },
         "positive width"},
        {"negative weight", [](TSyntheticSpectrum& sp, TNucRatios&) { sp.zones[1].zWeights[3] = -1; },
         "non-negative weight"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TSyntheticSpectrum sp = FiveZoneSpectrum();
        TNucRatios ratios;
        c.spoil(sp, ratios);
        TPeaksData peaks = sp.peaks;
        TZoneArr zones = sp.zones;
        TNucData nucs, degNucs;
        TLibNucs lib;
        TPeaksData degPeaks;
        try {
            UfFitZones(true, false, true, peaks, nucs, zones, {}, ratios, sp.options, lib, degPeaks, degNucs);
            ADD_FAILURE() << "no error";
        } catch (const EUfFitError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(peaks[1].P, sp.peaks[1].P);
        EXPECT_EQ(zones[0].backgrCoeff, sp.zones[0].backgrCoeff);
    }
}

// A nuclide whose lines have no yield, an a-priori activity without uncertainty and a line yield
// without uncertainty give finite results instead of divisions by zero.
TEST(UfFitZones, ZeroYieldsAndZeroSigmasStayFinite)
{
    TSyntheticSpectrum sp;
    sp.AddZone(100, 220, 3, kPosFw);
    sp.AddPeak(u"Zero", 130, 4, 3000, 0.0);
    sp.AddPeak(u"Zero", 160, 4, 2000, 0.0);
    sp.AddPeak(u"Gg", 190, 4, 4000 * 0.5, 0.5, 0.0);
    sp.AddPeak(u"Gg", 205, 4, 4000 * 0.2, 0.2, 0.0);
    sp.Generate(SmoothBackground, 5);
    const TBriefNucs apriori = {{u"Gg", 4000, 0.0}};
    const TFitOutput out = Fit(sp, false, true, apriori);
    ASSERT_TRUE(out.report.Done);
    ASSERT_FALSE(out.report.Warnings.empty());
    EXPECT_NE(out.report.Warnings.front().find("Zero"), std::string::npos);
    EXPECT_EQ(Named(out.nucs, u"Zero"), nullptr);
    const TNucDatum* g = Named(out.nucs, u"Gg");
    ASSERT_NE(g, nullptr);
    EXPECT_NEAR(g->act, 4000, 20); // held at the prior
    for (const TPeakDatum& p : out.peaks) {
        EXPECT_TRUE(std::isfinite(p.S) && std::isfinite(p.dS) && std::isfinite(p.A) && std::isfinite(p.dA));
        if (p.NuclName == u"Zero") {
            EXPECT_NEAR(p.S, p.peakId == 100 ? 3000 : 2000, 300);
        }
    }
}

TEST(UfFitZones, SingularFinalSolveIsReported)
{
    TSyntheticSpectrum sp;
    sp.AddZone(100, 200, 2, 0);
    sp.AddPeak(u"Unidentified", 150, 4, 3000);
    sp.Generate(SmoothBackground, 3);
    sp.peaks[0].P = sp.peaks[0].P0 = 5000; // its shape is zero over the whole zone
    const TFitOutput out = Fit(sp);
    ASSERT_TRUE(out.report.Done);
    ASSERT_EQ(out.report.ZoneStatus.size(), 1u);
    EXPECT_EQ(out.report.ZoneStatus[0], TZoneFitStatus::zfsSingular);
    EXPECT_FALSE(out.report.Warnings.empty());
}

TEST(UfFitZones, ChebyshevToPowerSeriesMatchesTheSeries)
{
    const std::vector<double> c = {1.5, -0.7, 0.3, 0.11, -0.05};
    for (auto [lo, hi] : {std::pair{0.0, 99.0}, {-40.0, 0.0}, {3.0, 7.0}}) {
        std::vector<double> power;
        ChebyshevToPowerSeries(c, 4, power, lo, hi);
        ASSERT_EQ(power.size(), 5u);
        for (double x = lo; x <= hi; x += (hi - lo) / 7) {
            const double y = (2 * x - (hi + lo)) / (hi - lo);
            double t0 = 1, t1 = y, series = c[0] + c[1] * y;
            for (std::size_t k = 2; k < c.size(); ++k) {
                const double t = 2 * y * t1 - t0;
                series += c[k] * t;
                t0 = t1;
                t1 = t;
            }
            double poly = 0;
            for (std::size_t k = 0; k < power.size(); ++k)
                poly += power[k] * std::pow(x, static_cast<double>(k));
            EXPECT_NEAR(poly, series, 1e-9 * (1 + std::abs(series)));
        }
    }
}

// A strong line (10^5 counts, five channels wide) with a satellite of 4 % on its low-energy tail,
// both positions and their common width fitted from noiseless counts, the satellite starting half
// a channel to a channel and a half off. Its position is known far less well than the line's, so
// the engine first fits the line with the satellite held, then the satellite with the line held:
// by turns they moved only part of the way, and each pass stopped on its step test with the
// satellite's gradient still large (the satellite ended up to a channel short with a quarter to
// half of its area given to the line, the line 1 to 2 % wide). Both end where the counts put them.
TEST(UfFitZones, LooseSatelliteAndItsLineEndAtTheirJointMinimum)
{
    struct TCase
    {
        double Separation, Start; // of the satellite: channels below the line, start off its place
    };
    for (const TCase c : {TCase{5, -0.6}, TCase{4, -1.5}, TCase{3.5, -1}}) {
        TSyntheticSpectrum sp;
        sp.AddZone(480, 530, 2, kPosFw);
        const double line = 506, satellite = line - c.Separation, fw = 5, area = 4000;
        sp.AddPeak(u"Unidentified", line, fw, 1e5, 1, 0, 0.1, 1.03);
        sp.AddPeak(u"Unidentified", satellite, fw, area, 1, 0, c.Start, 1.03);
        sp.Generate([](int) { return 60.0; }, 0);
        const TFitOutput out = Fit(sp);
        ASSERT_EQ(out.peaks.size(), 2u);
        const std::string what =
            "satellite " + std::to_string(c.Separation) + " below, starting " + std::to_string(c.Start) + " off";
        EXPECT_NEAR(out.peaks[0].P, line, 0.02) << what;
        EXPECT_NEAR(out.peaks[0].FW, fw, 0.005 * fw) << what;
        EXPECT_NEAR(out.peaks[1].P, satellite, 0.15) << what;
        EXPECT_NEAR(out.peaks[1].S, area, 0.08 * area) << what;
    }
}
