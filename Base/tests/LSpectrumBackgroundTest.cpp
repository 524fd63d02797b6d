#include "LPattern.h"
#include "LSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A spectrum of n channels with E = 1 + 0.5 ch keV over channels 1..n-1 and the given live time.
std::unique_ptr<TSpectrum> Linear(const std::vector<std::uint32_t>& counts, double liveTime)
{
    const int n = static_cast<int>(counts.size());
    auto s = std::make_unique<TSpectrum>(counts.data(), n);
    TClEnRec r;
    r.LowPow = 1;
    r.LowCoeff[0] = 1;
    r.LowCoeff[1] = 0.5;
    s->EnCLbr().SetClEnRec(r);
    s->EnCLbr().SetClBeg(1);
    s->EnCLbr().SetClEnd(n - 1);
    s->SetLiveTime(liveTime);
    s->Config().DropChanges();
    return s;
}

std::vector<std::uint32_t> Ramp(int n, int base, int step)
{
    std::vector<std::uint32_t> c(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        c[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(base + step * (i % 17));
    return c;
}

std::unique_ptr<TPeak> PeakAt(double energy, double area, double dArea)
{
    auto p = std::make_unique<TPeak>();
    p->Energy = energy;
    p->Area = area;
    p->dArea = dArea;
    return p;
}

} // namespace

TEST(SpectrumBackground, IdenticalScalesSubtractChannelByChannel)
{
    const auto a = Ramp(300, 500, 7);
    const auto b = Ramp(300, 40, 3);
    auto s = Linear(a, 100);
    auto other = Linear(b, 100);
    s->SubtractSpectrum(*other, false);
    EXPECT_EQ(s->BackgrSubType(), bstCounts);
    for (int j = 1; j < 298; ++j) {
        ASSERT_NEAR(s->GetSubData(j), double(a[j]) - double(b[j]), 1e-9) << j;
        ASSERT_GT(s->GetSubWeights(j), 0) << j;
    }
    // The other spectrum twice as long: half of it is taken.
    auto longer = Linear(b, 200);
    s->SubtractSpectrum(*longer, false);
    EXPECT_NEAR(s->GetSubData(100), a[100] - 0.5 * b[100], 1e-9);
    // The other spectrum without live time is refused.
    auto noTime = Linear(b, 0);
    EXPECT_THROW(s->SubtractSpectrum(*noTime, false), ESpectrumDomainError);
}

TEST(SpectrumBackground, SuppressNegativeAndChannelZero)
{
    const auto a = Ramp(50, 10, 1);
    const auto b = Ramp(50, 30, 1);
    auto s = Linear(a, 10);
    auto other = Linear(b, 10);
    s->SubtractSpectrum2(*other, false);
    EXPECT_DOUBLE_EQ(s->GetSubData(0), a[0]);
    EXPECT_DOUBLE_EQ(s->GetSubData(5), double(a[5]) - double(b[5]));
    s->SubtractSpectrum2(*other, true);
    EXPECT_DOUBLE_EQ(s->GetSubData(5), 0);
    s->SubtractSpectrum(*other, true);
    EXPECT_DOUBLE_EQ(s->GetSubData(5), 0);
}

TEST(SpectrumBackground, ResetMakesTheMaximumReadTheCounts)
{
    auto a = Ramp(64, 100, 2);
    a[30] = 5000;
    auto b = a;
    b[30] = 4990;
    auto s = Linear(a, 10);
    auto other = Linear(b, 10);
    s->SubtractSpectrum2(*other, false);
    EXPECT_DOUBLE_EQ(s->GetMaxCount(2, 64, true), 10); // channel 1 (index 0) is never subtracted
    s->ResetSubtraction();
    EXPECT_EQ(s->BackgrSubType(), bstNone);
    EXPECT_DOUBLE_EQ(s->GetMaxCount(1, 64, true), 5000);
}

TEST(SpectrumBackground, PeaksWithinTheIdentificationWindowAreSubtracted)
{
    auto s = Linear(Ramp(64, 10, 1), 100);
    s->Config().SetIdWindow(0.5);
    s->Peaks().Add(PeakAt(100, 1000, 30));
    s->Peaks().Add(PeakAt(200, 800, 40));
    auto bg = Linear(Ramp(64, 1, 1), 50);
    bg->Peaks().Add(PeakAt(100.375, 100, 10)); // 0.375 keV away: subtracted
    bg->Peaks().Add(PeakAt(200.5, 100, 10));   // 0.5 keV away: not
    s->SetBackgroundSpectrum(std::move(bg));
    s->SubtractBackground(bstPeaks);
    EXPECT_EQ(s->BackgrSubType(), bstPeaks);
    ASSERT_EQ(s->SubPeaks().Count(), 2);
    EXPECT_DOUBLE_EQ(s->SubPeaks().Peak(0)->Area, 1000 - 2 * 100);
    EXPECT_DOUBLE_EQ(s->SubPeaks().Peak(0)->dArea, std::sqrt(20.0 * 20 + 30 * 30));
    EXPECT_DOUBLE_EQ(s->SubPeaks().Peak(1)->Area, 800);
    EXPECT_DOUBLE_EQ(s->Peaks().Peak(0)->Area, 1000); // the spectrum's own peaks stay
}

TEST(SpectrumBackground, ChannelSubtractionRunsOnceUntilTheBackgroundChanges)
{
    const auto a = Ramp(200, 300, 5);
    auto s = Linear(a, 100);
    s->SubtractBackground(bstCounts); // no background: nothing
    EXPECT_EQ(s->BackgrSubType(), bstNone);
    s->SetBackgroundSpectrum(Linear(Ramp(200, 20, 1), 100));
    s->SubtractBackground(bstCounts);
    ASSERT_EQ(s->BackgrSubType(), bstCounts);
    const double first = s->GetSubData(50);
    s->BgSpectrum()->SetChannel(50, 0);
    s->SubtractBackground(bstCounts);
    EXPECT_DOUBLE_EQ(s->GetSubData(50), first);
    s->Config().SetBackgrSpectrumFile(QStringLiteral("other.spe"));
    s->SubtractBackground(bstCounts);
    EXPECT_DOUBLE_EQ(s->GetSubData(50), a[50]);
}

// The other spectrum ends before this one: the last channel formed takes the other's counts up to
// its end and nothing beyond; channels past it keep their own counts.
TEST(SpectrumBackground, ShorterOtherSpectrumEndsAtItsLastChannel)
{
    const auto a = Ramp(300, 500, 7);
    auto b = Ramp(200, 40, 3);
    b[0] = 100000; // never part of a subtraction
    auto s = Linear(a, 100);
    auto other = Linear(b, 100);
    s->SubtractSpectrum(*other, false);
    for (int j = 1; j < 200; ++j)
        ASSERT_NEAR(s->GetSubData(j), double(a[j]) - double(b[j]), 1e-9) << j;
    for (int j = 200; j < 300; ++j)
        ASSERT_DOUBLE_EQ(s->GetSubData(j), a[j]) << j;
}

namespace {

// 1 keV per channel, a constant FWHM of 3 keV, a Gaussian pattern, ChBegin..ChEnd = 51..450.
std::unique_ptr<TSpectrum> Modelled(const std::vector<std::uint32_t>& counts, double liveTime,
                                    double keVPerChannel)
{
    auto s = Linear(counts, liveTime);
    TClEnRec r;
    r.LowPow = 1;
    r.LowCoeff[1] = keVPerChannel;
    s->EnCLbr().SetClEnRec(r);
    s->FWClbr().SetPower(0);
    TClArray fw{};
    fw[0] = 3;
    s->FWClbr().SetCoeff(fw);
    TPeakPattern pattern(ctPPD);
    pattern.AddGaussSection(300, 20);
    s->SetPeakPattern(&pattern);
    s->SetChBegin(51);
    s->SetChEnd(450);
    return s;
}

} // namespace

// A flat spectrum of 200 counts plus the background's two peaks (areas 1500 and 600 in half the
// live time, at 150 and 300.4 keV) drawn with this spectrum's pattern: the model of the
// background peaks takes them away again, on this spectrum's energy scale, and leaves the
// channels outside ChBegin..ChEnd as they were.
TEST(SpectrumBackground, PeakModelOfTheBackgroundIsSubtracted)
{
    const struct
    {
        double Energy, Area;
    } lines[] = {{150, 1500}, {300.4, 600}};
    std::vector<double> expected(500, 200.0);
    auto s = Modelled(std::vector<std::uint32_t>(500, 0), 200, 1);
    for (const auto& l : lines)
        for (int i = 0; i < 500; ++i)
            expected[static_cast<std::size_t>(i)] +=
                2 * l.Area * s->PeakPattern()->Pattern(i, l.Energy, 3, l.Energy, lnGamma);
    std::vector<std::uint32_t> counts(500);
    for (int i = 0; i < 500; ++i)
        counts[static_cast<std::size_t>(i)] =
            static_cast<std::uint32_t>(std::lround(expected[static_cast<std::size_t>(i)]));
    s->SetSpeData(counts.data(), 500);

    // The background's scale is 0.5 keV per channel: its peaks sit at other channels.
    auto bg = Modelled(std::vector<std::uint32_t>(1000, 1), 100, 0.5);
    for (const auto& l : lines)
        bg->Peaks().Add(PeakAt(l.Energy, l.Area, 10));
    bg->GetPeak(0)->Channel = 300;
    bg->GetPeak(1)->Channel = 600.8;
    s->SetBackgroundSpectrum(std::move(bg));
    s->SubBackgrPeaksModel();
    EXPECT_EQ(s->BackgrSubType(), bstCounts);
    double removed = 0;
    for (int i = 50; i < 450; ++i) {
        ASSERT_NEAR(s->GetSubData(i), 200, 1) << i;
        ASSERT_DOUBLE_EQ(s->GetSubData(i), std::nearbyint(s->GetSubData(i))) << i;
        removed += counts[static_cast<std::size_t>(i)] - s->GetSubData(i);
    }
    EXPECT_NEAR(removed, 2 * (1500 + 600), 15);
    for (int i : {0, 49, 450, 499})
        EXPECT_DOUBLE_EQ(s->GetSubData(i), counts[static_cast<std::size_t>(i)]) << i;
    EXPECT_NEAR(s->GetMaxCount(1, 500, true), 200, 1);
}

TEST(SpectrumBackground, PeakModelRefusalsChangeNothing)
{
    auto s = Modelled(Ramp(500, 100, 3), 100, 1);
    s->SubBackgrPeaksModel(); // no background: nothing
    EXPECT_EQ(s->BackgrSubType(), bstNone);

    auto noTime = Modelled(Ramp(500, 1, 1), 0, 1);
    noTime->Peaks().Add(PeakAt(200, 100, 10));
    s->SetBackgroundSpectrum(std::move(noTime));
    EXPECT_THROW(s->SubBackgrPeaksModel(), ESpectrumDomainError);
    EXPECT_EQ(s->BackgrSubType(), bstNone);

    // A width calibration of 0 keV: the peak model would divide by the width.
    auto s2 = Modelled(Ramp(500, 100, 3), 100, 1);
    s2->FWClbr().SetPower(1);
    s2->FWClbr().SetCoeff(TClArray{});
    auto bg = Modelled(Ramp(500, 1, 1), 100, 1);
    bg->Peaks().Add(PeakAt(200, 100, 10));
    s2->SetBackgroundSpectrum(std::move(bg));
    EXPECT_THROW(s2->SubBackgrPeaksModel(), ESpectrumDomainError);
    EXPECT_EQ(s2->BackgrSubType(), bstNone);
}
