#include "LPeakFilter.h"
#include "LSpectrum.h"

#include "SyntheticSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

// A spectrum of the counts at 1 keV per channel number with a constant FWHM of fw keV.
std::unique_ptr<TSpectrum> Plain(const std::vector<std::uint32_t>& counts, double fw)
{
    TConfig config;
    synthetic::Configure(config);
    config.SetSpectrumLeft(0);
    config.SetSpectrumRight(static_cast<int>(counts.size()) - 1);
    auto s = std::make_unique<TSpectrum>(counts.data(), static_cast<int>(counts.size()), &config);
    TClEnRec r;
    r.LowPow = 1;
    r.LowCoeff[1] = 1;
    s->EnCLbr().SetClEnRec(r);
    s->EnCLbr().SetClBeg(1);
    s->EnCLbr().SetClEnd(static_cast<int>(counts.size()) - 1);
    s->FWClbr().SetPower(0);
    TClArray c{};
    c[0] = fw;
    s->FWClbr().SetCoeff(c);
    s->CheckCalibrations();
    return s;
}

// Counts of a flat base with a Gaussian peak of the area at a channel number (no noise).
std::vector<std::uint32_t> WithPeak(int n, double base, double centre, double area, double fw)
{
    std::vector<std::uint32_t> c(static_cast<std::size_t>(n));
    const double sigma = fw / 2.3548;
    for (int i = 0; i < n; ++i) {
        const double g =
            area / (sigma * std::sqrt(2 * M_PI)) * std::exp(-0.5 * std::pow((i + 1 - centre) / sigma, 2));
        c[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(std::lround(base + g));
    }
    return c;
}

} // namespace

TEST(PeakFilter, ZeroMeanUnitLengthOrNothing)
{
    TDoubleArray F;
    int m = 0;
    ASSERT_TRUE(FilterProc(3.0, F, m));
    EXPECT_EQ(m, 14); // round(4.6 x 3) = round(13.8)
    ASSERT_EQ(F.size(), 29u);
    EXPECT_NEAR(std::accumulate(F.begin(), F.end(), 0.0), 0, 1e-12);
    EXPECT_NEAR(std::inner_product(F.begin(), F.end(), F.begin(), 0.0), 1, 1e-12);
    EXPECT_GT(F[14], 0);
    EXPECT_LT(F[14 + 5], 0);
    EXPECT_DOUBLE_EQ(F[10], F[18]);
    // round(4.6 x 0.1) = 0: no filter.
    EXPECT_FALSE(FilterProc(0.1, F, m));
    EXPECT_TRUE(F.empty());
}

// The filter's Gaussian comes from a recurrence: it must be the closed form to rounding.
TEST(PeakFilter, RecurrenceMatchesTheClosedForm)
{
    for (double dsp : {0.25, 0.5, 1.7, 3.0, 12.5, 40.0}) {
        TDoubleArray F;
        int m = 0;
        ASSERT_TRUE(GaussFilter(dsp, F, m)) << dsp;
        const int n = 2 * m + 1;
        std::vector<double> g(static_cast<std::size_t>(n));
        double mean = 0;
        for (int j = 0; j < n; ++j) {
            const double t = (j - m) / dsp;
            g[static_cast<std::size_t>(j)] = std::exp(-t * t / 2) * (1 - t * t);
            mean += g[static_cast<std::size_t>(j)] / n;
        }
        double norm = 0;
        for (double& v : g) {
            v -= mean;
            norm += v * v;
        }
        for (int j = 0; j < n; ++j)
            ASSERT_NEAR(F[static_cast<std::size_t>(j)], g[static_cast<std::size_t>(j)] / std::sqrt(norm), 1e-12)
                << dsp << " at " << j;
    }
}

// The search takes the widths of its range in one pass; with a quadratic energy calibration (an
// iterative inversion per channel otherwise) the correlation at the peaks, where it depends on the
// filter's width, is still the one the filter of GetFWN at that channel gives (GetFWN's own
// inversion stops within a thousandth of a channel).
TEST(PeakSearch, WidthsOfTheRangeAreTheSpectrumsWidths)
{
    auto s = synthetic::MakeSpectrum();
    TClEnRec r = s->EnCLbr().ClEnRec();
    r.LowPow = 2;
    r.LowCoeff[0] = -3;
    r.LowCoeff[2] = 2e-6;
    s->EnCLbr().SetClEnRec(r);
    s->CheckCalibrations();
    s->SearchPeaksInZone(s->Config().SearchSens(), 100, 15000);
    for (int i : {594, 6615, 6616, 8999, 11731, 13323}) {
        TDoubleArray F;
        int m = 0;
        ASSERT_TRUE(FilterProc(s->GetFWN(i) / 2.3 * 0.8, F, m));
        double c = 0;
        for (int j = 0; j <= 2 * m; ++j)
            c += s->GetChannel(i - m + j) * F[static_cast<std::size_t>(j)];
        ASSERT_GT(c, 300) << i; // a peak's top
        EXPECT_NEAR(s->Convol(i), c, 2e-4 * c) << i;
    }
}

// Without a width or an energy calibration the search cannot know what to look for: it refuses
// with a message that says so, and the spectrum keeps its peaks.
TEST(PeakSearch, SpectrumWithoutCalibrationIsRefused)
{
    for (const bool widthMissing : {true, false}) {
        auto s = synthetic::MakeSpectrum();
        TPeak kept;
        kept.Channel = 5000;
        s->AddPeak(kept);
        if (widthMissing)
            s->FWClbr().EmptyCalibration();
        else
            s->EnCLbr().EmptyCalibration();
        const std::string what = widthMissing ? "width" : "energy";
        try {
            s->SimpleSearchAndFit(s->Config().SearchSens());
            ADD_FAILURE() << "no " << what << " calibration: the search went on";
        } catch (const ESpectrumDomainError& e) {
            EXPECT_NE(std::string(e.what()).find(what), std::string::npos) << e.what();
        }
        EXPECT_THROW(s->Search(s->Config().SearchSens()), ESpectrumDomainError) << what;
        ASSERT_EQ(s->PeakCount(), 1) << what;
        EXPECT_EQ(s->GetPeak(0)->Channel, 5000) << what;
    }
}

// A flat spectrum gives no correlation and no peak; the channels closer to the start than the
// filter's half width are skipped.
TEST(PeakSearch, FlatSpectrumHasNoPeak)
{
    auto s = Plain(std::vector<std::uint32_t>(500, 100), 4);
    s->SearchPeaksInZone(2, 0, 499);
    EXPECT_EQ(s->PeakCount(), 0);
    for (int i = 0; i < 500; ++i) {
        ASSERT_NEAR(s->Convol(i), 0, 1e-9) << i;
        ASSERT_EQ(s->ConvolEx(i), 0) << i; // a mean count of 3 or more leaves E untouched
    }
    // sigma = 4 / 2.3 x 0.8, half width round(4.6 sigma) = 6: channel 5 is skipped, 6 is not.
    EXPECT_EQ(s->dConvol(5), 0);
    EXPECT_GT(s->dConvol(6), 0);
}

TEST(PeakSearch, PeakIsPlacedWithAreaAndBounds)
{
    auto s = Plain(WithPeak(600, 50, 300.3, 5000, 5), 5);
    s->SearchPeaksInZone(2, 0, 599);
    ASSERT_EQ(s->PeakCount(), 1);
    const TPeak& p = *s->GetPeak(0);
    EXPECT_NEAR(p.Channel, 300.3, 0.3);
    EXPECT_NEAR(p.Energy, p.Channel, 1e-9);
    EXPECT_NEAR(p.FWHM, 5, 1e-9);
    EXPECT_NEAR(p.FWHMChannel, 5, 1e-9);
    EXPECT_NEAR(p.Area, 5000, 1000);
    EXPECT_GT(p.dArea, 0);
    // The bounds are channel indices, one below the channel numbers: 1.5 widths either side of the
    // peak's own index.
    EXPECT_EQ(p.LeftBound, std::lround(p.Channel - 1 - 7.5));
    EXPECT_EQ(p.RightBound, std::lround(p.Channel - 1 + 7.5));
    std::uint32_t gross = 0;
    for (int i = p.LeftBound; i <= p.RightBound; ++i)
        gross += s->GetChannel(i);
    EXPECT_EQ(p.GrossArea, gross);
    EXPECT_EQ(p.OrgChannel, p.Channel);
    EXPECT_EQ(p.OrgFWHM, p.FWHM);
    EXPECT_EQ(p.PeakState, psValid);
}

// A repeated search clears the work buffers of its range first: it accepts exactly what the first
// search accepted, not also the weaker maxima that doubled sums would let through.
// A peak under two channels wide has a correlation as narrow as the filter: centred on a channel
// its neighbours hold nearly nothing. It is found when its own channel is significant at the
// sensitivity, wherever it lies in the channel, and not below that.
TEST(PeakSearch, PeakOfTwoChannelsIsFoundWhereverItLies)
{
    struct TCase
    {
        const char* Name;
        double Centre, Area;
        int Found;
    };
    const TCase cases[] = {
        {"centred on a channel", 300.0, 300, 1},
        {"a third off the centre", 300.33, 300, 1},
        {"near a channel edge", 300.45, 300, 1},
        {"too weak", 300.0, 60, 0},
    };
    for (const TCase& c : cases) {
        auto s = Plain(WithPeak(600, 20, c.Centre, c.Area, 1.9), 1.9);
        s->SearchPeaksInZone(3, 0, 599);
        ASSERT_EQ(s->PeakCount(), c.Found) << c.Name;
        if (c.Found) {
            EXPECT_NEAR(s->GetPeak(0)->Channel, c.Centre, 0.3) << c.Name;
        }
    }
}

TEST(PeakSearch, RepeatedSearchFindsTheSamePeaks)
{
    auto s = synthetic::MakeSpectrum();
    const double sens = s->Config().SearchSens();
    s->SearchPeaksInZone(sens, s->ChBegin(), s->ChEnd());
    std::vector<double> first;
    for (const auto& p : s->Peaks())
        first.push_back(p->Channel);
    ASSERT_FALSE(first.empty());
    const double c = s->Convol(6617);
    s->Peaks().Clear();
    s->SearchPeaksInZone(sens, s->ChBegin(), s->ChEnd());
    std::vector<double> second;
    for (const auto& p : s->Peaks())
        second.push_back(p->Channel);
    EXPECT_EQ(second, first);
    EXPECT_DOUBLE_EQ(s->Convol(6617), c);
}

TEST(PeakSearch, RoughArea)
{
    std::vector<std::uint32_t> counts(40, 0);
    counts[10] = 5;
    counts[20] = 5;
    counts[15] = 145;
    auto s = Plain(counts, 3);
    TPeak p;
    p.LeftBound = 10;
    p.RightBound = 20;
    s->RoughArea(p);
    EXPECT_EQ(p.GrossArea, 155u);
    EXPECT_DOUBLE_EQ(p.Area, 105);
    EXPECT_DOUBLE_EQ(p.dArea, std::sqrt(155.0) + std::sqrt(50.0));
    // Bounds that do not span two channels of the counts leave the peak as it was.
    for (const auto& [l, r] : {std::pair{-1, 5}, std::pair{5, 0}, std::pair{7, 7}, std::pair{10, MaxChannels}}) {
        TPeak q;
        q.LeftBound = l;
        q.RightBound = r;
        q.Area = 7;
        s->RoughArea(q);
        EXPECT_EQ(q.Area, 7) << l << " " << r;
    }
}
