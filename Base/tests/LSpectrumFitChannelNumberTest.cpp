// Fitted peaks sit where their lines are: a line centred on the counts of channel index i is a peak
// at channel number i + 1 with the energy the calibration gives that channel number, whichever fit
// puts it there (the search-and-fit drivers, the zone-fit engine on one zone or on all, the zone's
// own fit).

#include "LSpectrum.h"
#include "LSpectrumFit.h"
#include "LSpectrumZones.h"

#include "SyntheticSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kNumberingChannels = 4096;
constexpr double kOffset = 7.25; // keV at channel number 0
constexpr double kGain = 0.5;    // keV per channel
constexpr double kLineArea = 2e5;
constexpr double kFlat = 100; // background counts per channel

// Centres of the lines as channel indices (the bin of index j spans j -+ 0.5).
const std::vector<double> kLineIndices = {700, 1500.5, 2600, 3500};

double EnergyOfNumber(double channelNumber)
{
    return kOffset + kGain * channelNumber;
}

// The noiseless counts (rounded) of the lines on a flat background, with the calibration
// E = kOffset + kGain x channel number and the synthetic detector's width.
std::unique_ptr<TSpectrum> LinesAtIndices()
{
    synthetic::TBinning b;
    b.Channels = kNumberingChannels;
    b.KeVPerChannel = kGain;
    std::vector<double> mean(kNumberingChannels, kFlat);
    for (double i : kLineIndices) {
        const double sigma = b.Fwhm(EnergyOfNumber(i + 1)) / kGain / 2.3548200450309493;
        for (int j = static_cast<int>(i - 12 * sigma); j <= static_cast<int>(i + 12 * sigma); ++j)
            mean[static_cast<std::size_t>(j)] +=
                kLineArea * (synthetic::Phi((j + 0.5 - i) / sigma) - synthetic::Phi((j - 0.5 - i) / sigma));
    }
    std::vector<std::uint32_t> counts(mean.size());
    for (std::size_t j = 0; j < mean.size(); ++j)
        counts[j] = static_cast<std::uint32_t>(std::lround(mean[j]));
    auto s = synthetic::Dressed(counts, b);
    TClEnRec r = s->EnCLbr().ClEnRec();
    r.LowCoeff[0] = kOffset;
    s->EnCLbr().SetClEnRec(r);
    s->CheckCalibrations();
    return s;
}

const TPeak* NearestPeak(const std::vector<const TPeak*>& peaks, double channelNumber)
{
    const TPeak* best = nullptr;
    for (const TPeak* p : peaks)
        if (!best || std::fabs(p->Channel - channelNumber) < std::fabs(best->Channel - channelNumber))
            best = p;
    return best;
}

std::vector<const TPeak*> SpectrumPeaks(const TSpectrum& s)
{
    std::vector<const TPeak*> out;
    for (const auto& p : s.Peaks())
        out.push_back(p.get());
    return out;
}

std::vector<const TPeak*> ZonePeaks(const TZone& z)
{
    std::vector<const TPeak*> out;
    for (int k = 0; k < z.Peaks().Count(); ++k)
        out.push_back(z.Peaks().Peak(k));
    return out;
}

// One zone of ten channels either side of each line's index holding a search-like peak a little off
// at its channel number.
std::vector<TSCDZone*> ZonesAroundLines(TSpectrum& s)
{
    std::vector<TSCDZone*> zones;
    for (double i : kLineIndices) {
        const double n = i + 1.3;
        const double fw = s.GetFWN(n);
        TPeak peak(n, 0.1, EnergyOfNumber(n), fw, fw, 0.1, kLineArea / 2, std::sqrt(kLineArea),
                   static_cast<int>(i - 8), static_cast<int>(i + 8), 0);
        peak.OrgFWHMChannel = fw;
        s.AddPeak(peak);
    }
    for (double i : kLineIndices) {
        auto zone = std::make_unique<TSCDZone>(static_cast<int>(i) - 10, static_cast<int>(i) + 10);
        zone->WriteMinimizeOptions({moPosition, moLinear});
        auto* z = static_cast<TSCDZone*>(s.AddZone(std::move(zone), false));
        z->UpdateZonePeaks();
        zones.push_back(z);
    }
    return zones;
}

struct TNumberingCase
{
    const char* Name;
    // Runs the fit and gives the fitted peaks to look at.
    std::function<std::vector<const TPeak*>(TSpectrum&)> Fit;
};

std::vector<TNumberingCase> NumberingCases()
{
    return {
        {"simple search and fit",
         [](TSpectrum& s) {
             s.SimpleSearchAndFit(s.Config().SearchSens());
             return SpectrumPeaks(s);
         }},
        {"precise search and fit",
         [](TSpectrum& s) {
             s.PrecisionSearchAndFit(s.Config().SearchSens());
             return SpectrumPeaks(s);
         }},
        {"all zones by the engine",
         [](TSpectrum& s) {
             ZonesAroundLines(s);
             const TUfFitReport report = FitSpectrumZonesWithSew(s, false);
             EXPECT_TRUE(report.Done) << report.Message;
             return SpectrumPeaks(s);
         }},
        {"each zone by the engine",
         [](TSpectrum& s) {
             std::vector<const TPeak*> out;
             for (TSCDZone* z : ZonesAroundLines(s)) {
                 EXPECT_GT(FitSingleZoneUf(&s, z), 0);
                 for (const TPeak* p : ZonePeaks(*z))
                     out.push_back(p);
             }
             return out;
         }},
        {"each zone by its own fit",
         [](TSpectrum& s) {
             std::vector<const TPeak*> out;
             for (TSCDZone* z : ZonesAroundLines(s)) {
                 EXPECT_TRUE(z->FitZone());
                 for (const TPeak* p : ZonePeaks(*z))
                     out.push_back(p);
             }
             return out;
         }},
    };
}

} // namespace

TEST(FitChannelNumbering, PeakSitsOnItsLineWithTheEnergyOfItsChannelNumber)
{
    for (const TNumberingCase& c : NumberingCases()) {
        SCOPED_TRACE(c.Name);
        auto s = LinesAtIndices();
        const std::vector<const TPeak*> peaks = c.Fit(*s);
        for (double i : kLineIndices) {
            const double number = i + 1;
            const TPeak* p = NearestPeak(peaks, number);
            ASSERT_NE(p, nullptr) << "line at index " << i;
            EXPECT_NEAR(p->Channel, number, 0.05) << "line at index " << i;
            EXPECT_NEAR(p->Energy, EnergyOfNumber(number), 0.05 * kGain) << "line at index " << i;
            EXPECT_NEAR(p->Area, kLineArea, 0.02 * kLineArea) << "line at index " << i;
        }
    }
}

// A peak that lies in a zone's last channel, next to a zone that begins one channel later, is the
// zone's own peak when the zone is fitted alone: it is fitted, not taken for the neighbour's peak
// and subtracted from the zone's counts with the area it had.
TEST(FitChannelNumbering, PeakInTheLastChannelOfAZoneIsItsOwn)
{
    auto s = LinesAtIndices();
    const double index = kLineIndices.front();
    const double fw = s->GetFWN(index + 1);
    TPeak start(index + 0.8, 0.1, EnergyOfNumber(index + 0.8), fw, fw, 0.1, kLineArea / 2,
                std::sqrt(kLineArea), static_cast<int>(index) - 8, static_cast<int>(index), 0);
    start.OrgFWHMChannel = fw;
    s->AddPeak(start);
    std::vector<TSCDZone*> zones;
    for (const auto& [from, to] : {std::pair{index - 20, index}, std::pair{index + 1, index + 20}}) {
        auto zone = std::make_unique<TSCDZone>(static_cast<int>(from), static_cast<int>(to));
        zone->WriteMinimizeOptions({moPosition, moLinear});
        zones.push_back(static_cast<TSCDZone*>(s->AddZone(std::move(zone), false)));
        zones.back()->UpdateZonePeaks();
    }
    ASSERT_EQ(zones[0]->Peaks().Count(), 1);
    EXPECT_GT(FitSingleZoneUf(s.get(), zones[0]), 0);
    const TPeak& p = *zones[0]->Peaks().Peak(0);
    EXPECT_NEAR(p.Channel, index + 1, 0.05);
    EXPECT_NEAR(p.Area, kLineArea, 0.02 * kLineArea);
}
