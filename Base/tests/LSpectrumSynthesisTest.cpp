#include "LPattern.h"
#include "LSpectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

constexpr int kSize = 1024;
constexpr double kFwhm = 2; // keV, and channels at 1 keV per channel

// A spectrum of 1 keV per channel (E = channel index) with a constant FWHM, a Gaussian peak pattern
// and peak regions of 1.5 FWHM on each side.
std::unique_ptr<TSpectrum> Spectrum(const std::function<double(int)>& counts, double fwhm = kFwhm)
{
    std::vector<std::uint32_t> c(kSize);
    for (int i = 0; i < kSize; ++i)
        c[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(counts(i));
    auto s = std::make_unique<TSpectrum>(c.data(), kSize);
    TClEnRec rec;
    rec.LowPow = 1;
    rec.LowCoeff[1] = 1;
    s->EnCLbr().SetClEnRec(rec);
    s->EnCLbr().SetClBeg(1);
    s->EnCLbr().SetClEnd(kSize - 1);
    s->FWClbr().SetPower(fwhm > 0 ? 0 : 1);
    TClArray fw{};
    fw[0] = fwhm;
    s->FWClbr().SetCoeff(fw);
    s->Config().SetPeakLeftEdge(1.5);
    s->Config().SetPeakRightEdge(1.5);
    TPeakPattern pattern(ctPPD);
    pattern.AddGaussSection(600, 20);
    s->SetPeakPattern(&pattern);
    return s;
}

std::function<double(int)> Flat(double value)
{
    return [value](int) { return value; };
}

TSynthesisQuery Energies(double E1, double E2, double Ex)
{
    return [=](double& e1, double& e2, double& ex) {
        e1 = E1;
        e2 = E2;
        ex = Ex;
        return true;
    };
}

// Compton edge and backscatter energies (keV) of a line of E keV: the photon scattered through
// 180 degrees keeps E / (1 + 2E / 511 keV), the electron takes the rest.
double Backscatter(double E)
{
    return E / (1 + 2 * E / 511);
}
double ComptonEdge(double E)
{
    return E - Backscatter(E);
}

double Interpolate(double E1, double E2, double Ex, double A1, double A2)
{
    return ((E2 - Ex) * A1 + (Ex - E1) * A2) / (E2 - E1);
}

std::vector<std::uint32_t> Counts(const TSpectrum& s)
{
    return {s.Data().begin(), s.Data().begin() + s.Size()};
}

} // namespace

// Two flat continua: below the peak every channel is the energy interpolation of the two levels,
// clipped at 0 where an energy outside E1..E2 extrapolates below it; the peak follows the
// pattern scaled by the interpolated peak-region sums; above the peak nothing is left.
TEST(SpectrumSynthesis, FlatContinuaInterpolateInEnergy)
{
    struct Case
    {
        double c1, c2, E1, E2, Ex;
    };
    const Case cases[] = {
        {100, 300, 530, 700, 661.66}, // the default energies
        {300, 100, 700, 530, 600},    // E1 above E2
        {100, 300, 530, 700, 400},    // extrapolated below 0
        {100, 300, 530, 700, 530},    // Ex = E1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.E1 << " " << c.E2 << " " << c.Ex);
        auto s = Spectrum(Flat(c.c1));
        s->SetChannel(0, 77);
        auto other = Spectrum(Flat(c.c2));
        ASSERT_TRUE(s->CreateSpectrum(*other, Energies(c.E1, c.E2, c.Ex)));
        const double continuum = std::max(0.0, std::round(Interpolate(c.E1, c.E2, c.Ex, c.c1, c.c2)));
        // Peak regions: from E - 1.5 FWHM to E + 1.5 FWHM, in channels [low, high).
        const auto peakSum = [](double E, double level) {
            return level * (std::nearbyint(E + 1.5 * kFwhm) - std::nearbyint(E - 1.5 * kFwhm));
        };
        const double area = Interpolate(c.E1, c.E2, c.Ex, peakSum(c.E1, c.c1), peakSum(c.E2, c.c2));
        const int peakLow = static_cast<int>(std::nearbyint(c.Ex - 1.5 * kFwhm));
        const int peakHigh = static_cast<int>(std::nearbyint(c.Ex + 1.5 * kFwhm));
        EXPECT_EQ(s->GetChannel(0), 77u); // index 0 keeps its count
        for (int j = 1; j < peakLow; ++j)
            ASSERT_EQ(s->GetChannel(j), continuum) << j;
        double peak = 0;
        for (int j = peakLow; j < peakHigh; ++j) {
            const double expected =
                other->PeakPattern()->PatternAndStep(j, c.Ex, kFwhm, c.Ex, lnGamma) * area;
            ASSERT_NEAR(s->GetChannel(j), std::max(0.0, expected), 0.5) << j;
            peak += s->GetChannel(j);
        }
        // Three FWHM hold nearly all of a Gaussian peak.
        EXPECT_NEAR(peak, std::max(0.0, area), 0.01 * std::fabs(area) + 5);
        for (int j = peakHigh; j < kSize; ++j)
            ASSERT_EQ(s->GetChannel(j), 0u) << j;
        const double top = *std::max_element(s->Data().begin(), s->Data().begin() + kSize);
        EXPECT_DOUBLE_EQ(s->MaxCount(), top > 0 ? top : 10); // an empty spectrum shows a maximum of 10
    }
}

// With Ex = E1 the continuum is this spectrum's own, channel by channel.
TEST(SpectrumSynthesis, LineAtE1KeepsItsContinuum)
{
    auto s = Spectrum([](int i) { return 50 + (i * 37) % 101 + (i % 7) * 13; });
    const std::vector<std::uint32_t> before = Counts(*s);
    auto other = Spectrum(Flat(1000));
    ASSERT_TRUE(s->CreateSpectrum(*other, Energies(530, 700, 530)));
    const int peakLow = static_cast<int>(std::nearbyint(530 - 1.5 * kFwhm));
    for (int j = 1; j < peakLow; ++j)
        ASSERT_EQ(s->GetChannel(j), before[static_cast<std::size_t>(j)]) << j;
}

// The backscatter peak and the Compton edge of the new line lie where its energy puts them, with
// the interpolated heights of the measured lines' features.
TEST(SpectrumSynthesis, FeaturesMoveWithTheLineEnergy)
{
    const double E1 = 530, E2 = 700, Ex = 661.66;
    // A flat level with plateaus of +-4 keV around the backscatter peak and the Compton edge.
    const auto features = [](double E, double level, double backscatter, double edge) {
        return [=](int i) {
            if (std::fabs(i - Backscatter(E)) <= 4)
                return level + backscatter;
            if (std::fabs(i - ComptonEdge(E)) <= 4)
                return level + edge;
            return level;
        };
    };
    auto s = Spectrum(features(E1, 100, 400, 200));
    auto other = Spectrum(features(E2, 300, 800, 1000));
    ASSERT_TRUE(s->CreateSpectrum(*other, Energies(E1, E2, Ex)));
    const auto at = [&](double E) {
        return static_cast<double>(s->GetChannel(static_cast<int>(std::nearbyint(E))));
    };
    EXPECT_NEAR(at(Backscatter(Ex)), Interpolate(E1, E2, Ex, 500, 1100), 0.5);
    EXPECT_NEAR(at(ComptonEdge(Ex)), Interpolate(E1, E2, Ex, 300, 1300), 0.5);
    // Between the features the level is the interpolated flat one.
    EXPECT_NEAR(at((Backscatter(Ex) + ComptonEdge(Ex)) / 2), Interpolate(E1, E2, Ex, 100, 300), 0.5);
}

// A cancelled query, no query and every refused input leave the spectrum as it was: counts,
// subtracted values, subtraction state and maximum.
TEST(SpectrumSynthesis, CancelOrRefusalLeavesTheSpectrumAsItWas)
{
    double shownE1 = 0, shownE2 = 0, shownEx = 0;
    const TSynthesisQuery cancel = [&](double& e1, double& e2, double& ex) {
        shownE1 = e1;
        shownE2 = e2;
        shownEx = ex;
        e1 = 100; // edits before cancelling are not used
        return false;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    enum Outcome
    {
        Cancelled,
        Domain,
        Pattern
    };
    struct Case
    {
        const char* what;
        TSynthesisQuery query;
        double ownWidth, otherWidth;
        bool otherPattern;
        Outcome outcome;
    };
    const Case cases[] = {
        {"cancelled", cancel, kFwhm, kFwhm, true, Cancelled},
        {"no query", TSynthesisQuery(), kFwhm, kFwhm, true, Cancelled},
        {"E1 = E2", Energies(600, 600, 661.66), kFwhm, kFwhm, true, Domain},
        {"energy not a number", Energies(530, 700, nan), kFwhm, kFwhm, true, Domain},
        {"own width 0", Energies(530, 700, 661.66), 0, kFwhm, true, Domain},
        {"other width 0", Energies(530, 700, 661.66), kFwhm, 0, true, Domain},
        {"other without pattern", Energies(530, 700, 661.66), kFwhm, kFwhm, false, Pattern},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = Spectrum([](int i) { return 100 + i % 13; }, c.ownWidth);
        auto other = Spectrum(Flat(40), c.otherWidth);
        if (!c.otherPattern)
            other->SetPeakPattern(nullptr);
        s->SubtractSpectrum2(*other, false);
        const std::vector<std::uint32_t> counts = Counts(*s);
        const double sub = s->GetSubData(500), subWeight = s->GetSubWeights(500), max = s->MaxCount();
        switch (c.outcome) {
        case Cancelled:
            EXPECT_FALSE(s->CreateSpectrum(*other, c.query));
            break;
        case Domain:
            EXPECT_THROW(s->CreateSpectrum(*other, c.query), ESpectrumDomainError);
            break;
        case Pattern:
            EXPECT_THROW(s->CreateSpectrum(*other, c.query), EPatternError);
            break;
        }
        EXPECT_EQ(Counts(*s), counts);
        EXPECT_EQ(s->BackgrSubType(), bstCounts);
        EXPECT_DOUBLE_EQ(s->GetSubData(500), sub);
        EXPECT_DOUBLE_EQ(s->GetSubWeights(500), subWeight);
        EXPECT_DOUBLE_EQ(s->MaxCount(), max);
    }
    // The query is shown the starting energies.
    EXPECT_DOUBLE_EQ(shownE1, 530);
    EXPECT_DOUBLE_EQ(shownE2, 700);
    EXPECT_DOUBLE_EQ(shownEx, 661.66);
}
