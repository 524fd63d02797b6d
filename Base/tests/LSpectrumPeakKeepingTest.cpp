// Search and fit keep every real peak and invent none: lines far above the detection limit in
// spectra whose peaks span only a few channels (so that the mark-up makes short zones), and a
// single line met by a width calibration that is too narrow.

#include "LSpectrum.h"
#include "LSpectrumUtils.h"
#include "LSpectrumZones.h"

#include "SyntheticSpectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using synthetic::TBinning;
using synthetic::TCaseLine;

enum class TKeepDriver
{
    Simple,
    Precise
};

void RunKeepDriver(TSpectrum& s, TKeepDriver d)
{
    if (d == TKeepDriver::Simple)
        s.SimpleSearchAndFit(s.Config().SearchSens());
    else
        s.PrecisionSearchAndFit(s.Config().SearchSens());
}

const char* DriverName(TKeepDriver d)
{
    return d == TKeepDriver::Simple ? "simple" : "precise";
}

// The peaks within half a true FWHM of the energy.
std::vector<const TPeak*> KeepPeaksNear(const TSpectrum& s, double Energy, double Fwhm)
{
    std::vector<const TPeak*> found;
    for (const auto& p : s.Peaks())
        if (std::fabs(p->Energy - Energy) < Fwhm / 2)
            found.push_back(p.get());
    return found;
}

// A line's significance: its area over the noise of itself and the background under two widths.
double LineSignificance(const TCaseLine& Line, double Level, const TBinning& b)
{
    const double background = Level * 2 * b.Fwhm(Line.Energy) / b.KeVPerChannel;
    return Line.Area / std::sqrt(Line.Area + background);
}

struct TKeepCase
{
    const char* Name;
    TBinning Binning;
    std::vector<TCaseLine> Lines;
    double Level, From, To;
    unsigned Seed;
};

TBinning UnderSampledBinning()
{
    TBinning b;
    b.Channels = 4096;
    b.KeVPerChannel = 0.5; // FWHM 2.0 to 3.0 channels
    return b;
}

// A natural-background-like HPGe spectrum of 4096 channels up to 3 MeV: peaks of 2 to 4 channels.
TBinning NaturalBackgroundBinning()
{
    TBinning b;
    b.Channels = 4096;
    b.KeVPerChannel = 0.73;
    b.FwhmA = 0.9;
    b.FwhmB = 0.03;
    return b;
}

std::vector<TKeepCase> KeepCases()
{
    return {
        {"under-sampled",
         UnderSampledBinning(),
         {{300, 1e3}, {450, 1e5}, {600, 1e4}, {800, 1e3}, {1000, 1e5}, {1200, 1e6}},
         20,
         100,
         1500,
         11},
        {"natural background",
         NaturalBackgroundBinning(),
         {{238.6, 4e3}, {295.2, 2e3}, {351.9, 3.5e3}, {583.2, 1.5e3}, {609.3, 3e3}, {911.2, 1e3},
          {1460.8, 4e3}, {2614.5, 1.2e3}},
         40,
         50,
         2900,
         23},
    };
}

} // namespace

// Every line above 10 standard deviations is in the result of both drivers, as one peak.
TEST(PeakKeeping, StrongLinesSurviveBothDrivers)
{
    for (const TKeepCase& c : KeepCases())
        for (const TKeepDriver driver : {TKeepDriver::Simple, TKeepDriver::Precise}) {
            auto s = synthetic::MakeCaseSpectrum(c.Lines, c.Level, 0, c.From, c.To, c.Seed, c.Binning);
            RunKeepDriver(*s, driver);
            for (const TCaseLine& l : c.Lines) {
                if (LineSignificance(l, c.Level, c.Binning) < 10)
                    continue;
                const std::vector<const TPeak*> found = KeepPeaksNear(*s, l.Energy, c.Binning.Fwhm(l.Energy));
                EXPECT_EQ(found.size(), 1u) << c.Name << ", " << DriverName(driver) << ": " << found.size()
                                            << " peaks at " << l.Energy << " keV";
            }
        }
}

// A line of 17 standard deviations that reaches the fit as two candidates a fraction of a width
// apart (one placed beside the search's own): the two share its area so closely that neither alone
// looks significant. Both drivers keep one peak with the line's area, not none.
TEST(PeakKeeping, TwoCandidatesOfOneLineBecomeOnePeak)
{
    const TBinning b;
    const TCaseLine line{600, 1e3};
    const double fwhm = b.Fwhm(line.Energy);
    for (const double offset : {0.3, 0.5})
        for (const TKeepDriver driver : {TKeepDriver::Simple, TKeepDriver::Precise}) {
            auto s = synthetic::MakeCaseSpectrum({line}, 50, 0, line.Energy - 25, line.Energy + 25, 77, b);
            const double energy = line.Energy + offset * fwhm;
            const double channel = energy / b.KeVPerChannel, width = fwhm / b.KeVPerChannel;
            TPeak extra(channel, 0.1, energy, fwhm, width, 0.1, line.Area / 2, std::sqrt(line.Area),
                        static_cast<int>(channel - 2 * width), static_cast<int>(channel + 2 * width), 0);
            extra.OrgFWHMChannel = width;
            extra.OrgFWHM = fwhm;
            s->AddPeak(extra);
            RunKeepDriver(*s, driver);
            const std::vector<const TPeak*> found = KeepPeaksNear(*s, line.Energy, 2 * fwhm);
            ASSERT_EQ(found.size(), 1u) << DriverName(driver) << ", second candidate " << offset << " FWHM away";
            EXPECT_NEAR(found.front()->Area, line.Area, 3 * found.front()->dArea) << DriverName(driver);
        }
}

// A width calibration 20 to 40 % too narrow: the line is one peak of the line's width, not a split
// pair or triple, its zone says that the width is off the calibration, and no peak is made of the
// residuals beside it (the precise driver's neighbouring zones are sewn to the line's zone, whose
// model of the calibration's width left them residuals to fill). The Tl-208 line of seed 20 reaches
// the fit as two candidates a line's width apart, in a zone cut for the calibration's width: both
// must become one. The line's area is as certain as its counts allow.
TEST(PeakKeeping, TooNarrowWidthCalibrationGivesOneMarkedPeak)
{
    struct TNarrowCase
    {
        TCaseLine Line;
        double Scale;
        unsigned Seed;
    };
    const TNarrowCase cases[] = {
        {{1460.8, 2e4}, 0.6, 5},
        {{1460.8, 2e4}, 0.6, 9},
        {{2614.5, 5e3}, 0.6, 20},
        {{2614.5, 5e3}, 0.8, 20},
    };
    for (const TNarrowCase& c : cases)
        for (const TKeepDriver driver : {TKeepDriver::Simple, TKeepDriver::Precise}) {
            TBinning b;
            b.Channels = 32768;
            b.CalibrationScale = c.Scale;
            const double fwhm = b.Fwhm(c.Line.Energy);
            auto s = synthetic::MakeCaseSpectrum({c.Line}, 30, 0, c.Line.Energy - 30, c.Line.Energy + 30,
                                                 c.Seed, b);
            RunKeepDriver(*s, driver);
            const std::string what = std::string(DriverName(driver)) + ", " + std::to_string(c.Line.Energy) +
                                     " keV, calibration x" + std::to_string(c.Scale) + ", seed " +
                                     std::to_string(c.Seed);
            int near = 0;
            const TPeak* peak = nullptr;
            for (const auto& p : s->Peaks())
                if (std::fabs(p->Energy - c.Line.Energy) < 5 * fwhm) {
                    ++near;
                    peak = p.get();
                }
            ASSERT_EQ(near, 1) << what;
            EXPECT_NEAR(peak->FWHM, fwhm, 0.1 * fwhm) << what;
            EXPECT_NEAR(peak->Area, c.Line.Area, 4 * peak->dArea) << what;
            // Within twice the counting precision of the line and the background under three
            // widths: a free width fitted in a zone cut for the calibration's width is far less
            // certain.
            const double background = 30 * 3 * fwhm / b.KeVPerChannel;
            EXPECT_LE(peak->dArea, 2 * std::sqrt(c.Line.Area + background)) << what;
            const TZone* zone = s->Zones().GetZoneById(peak->ZoneIdx);
            ASSERT_NE(zone, nullptr) << what;
            EXPECT_EQ(zone->FitStatus(), TZoneFitStatus::zfsWidthMismatch) << what;
        }
}

// Choosing a zone's background degree fits the zone with every trial degree; the next fit must start
// from the peaks as they were, not from where a rejected cubic background pushed a narrow peak (to
// a negative area, which then deleted a clear line).
TEST(PeakKeeping, ChoosingTheBackgroundDegreeLeavesTheZonesPeaks)
{
    TBinning b;
    b.KeVPerChannel = 0.3;
    auto s = synthetic::MakeCaseSpectrum({{600, 100}, {640, 300}}, 9, 0, 525, 675, 12 * 7919, b);
    s->Search(s->Config().SearchSens());
    ASSERT_GT(s->Zones().ZonesCount(), 0);
    SelectZonesBackFactor(*s);
    for (int z = 0; z < s->Zones().ZonesCount(); ++z)
        for (const auto& own : s->Zones().GetZone(z)->Peaks()) {
            const TPeak* p = s->Peaks().GetPeakByIndex(own->PeakId);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(own->Channel, p->Channel) << "zone " << z;
            EXPECT_EQ(own->Area, p->Area) << "zone " << z;
        }
}

namespace {

// A binning in which a line at Energy spans Channels channels at half maximum.
TBinning BinningOfWidth(double Energy, double Channels)
{
    TBinning b;
    b.KeVPerChannel = b.Fwhm(Energy) / Channels;
    b.Channels = static_cast<int>(2 * Energy / b.KeVPerChannel);
    return b;
}

// Peaks 1.9 to 3.9 channels wide: the mark-up gives each a zone of 6 to 13 channels.
const double kUnderSampledWidths[] = {1.9, 2.5, 3.9};

} // namespace

// A straight background under a peak two to four channels wide: no zone needs more than a straight
// line. A short zone that a cubic and the peak follow channel by channel fits with a chi-square
// near 0, which must not make the cubic look better. Two spectra in which the straight line's
// chi-square was ordinary and the higher degree's fell near 0 by chance (an F of 80 to 120 with
// three to five degrees of freedom left, though the chi-square fell by no more than its own
// degrees of freedom allow) keep their straight line too.
TEST(PeakKeeping, ShortZonesKeepAStraightBackground)
{
    struct TShortCase
    {
        double Width, Area;
        unsigned Seed;
    };
    std::vector<TShortCase> cases;
    for (const double width : kUnderSampledWidths)
        for (unsigned seed = 1; seed <= 8; ++seed)
            cases.push_back({width, 1e3, seed * 7919});
    cases.push_back({2.5, 1e5, 42 * 7919});
    cases.push_back({3.0, 1e3, 39 * 104723});
    for (const TShortCase& c : cases) {
        const TBinning b = BinningOfWidth(600, c.Width);
        auto s = synthetic::MakeCaseSpectrum({{600, c.Area}, {615, 1e4}}, 600 / (2 * c.Width), 0, 575, 625,
                                             c.Seed, b);
        s->Search(s->Config().SearchSens());
        ASSERT_GT(s->Zones().ZonesCount(), 0);
        SelectZonesBackFactor(*s);
        for (int z = 0; z < s->Zones().ZonesCount(); ++z) {
            const TZone& zone = *s->Zones().GetZone(z);
            EXPECT_EQ(zone.BackFactor(), 1) << c.Width << " channels, " << c.Area << " counts, seed " << c.Seed
                                            << ", zone of " << zone.Length() << " channels";
        }
    }
}

// A line of 10^3 counts 25 standard deviations strong and two to four channels wide, centred on a
// channel or three quarters of a channel off it: the precise driver finds it in every spectrum and
// knows its area about as well as the simple driver does (within a quarter of the simple driver's
// typical uncertainty), and both typically know it within 30 % of the counting precision of the
// line and the background under two widths. A zone cut to the fitted line's edges alone (six
// channels for a line 1.9 channels wide off centre) or one channel to the right of the line (its
// channel number taken for its index) leaves the background a channel or two on a side and the
// area up to half as uncertain again.
TEST(PeakKeeping, UnderSampledLineAsCertainInBothDrivers)
{
    constexpr unsigned kSpectra = 12;
    for (const double offset : {0.0, 0.75})
        for (const double width : kUnderSampledWidths) {
            const TBinning b = BinningOfWidth(600, width);
            const TCaseLine line{600 + offset * b.KeVPerChannel, 1e3};
            const double level = 600 / (2 * width); // 25 sigma over two widths of background
            std::vector<double> dArea[2];
            for (unsigned seed = 1; seed <= kSpectra; ++seed)
                for (const TKeepDriver driver : {TKeepDriver::Simple, TKeepDriver::Precise}) {
                    auto s = synthetic::MakeCaseSpectrum({line}, level, 0, 575, 625, seed * 7919, b);
                    RunKeepDriver(*s, driver);
                    const std::string what = std::string(DriverName(driver)) + ", " + std::to_string(width) +
                                             " channels, offset " + std::to_string(offset) + ", seed " +
                                             std::to_string(seed);
                    const std::vector<const TPeak*> found = KeepPeaksNear(*s, line.Energy, b.Fwhm(line.Energy));
                    ASSERT_EQ(found.size(), 1u) << what;
                    EXPECT_NEAR(found.front()->Area, line.Area, 4 * found.front()->dArea) << what;
                    dArea[driver == TKeepDriver::Simple ? 0 : 1].push_back(found.front()->dArea);
                }
            const auto typicalOf = [](std::vector<double> v) {
                std::nth_element(v.begin(), v.begin() + kSpectra / 2, v.end());
                return v[kSpectra / 2];
            };
            const double typical = typicalOf(dArea[0]);
            for (unsigned k = 0; k < kSpectra; ++k)
                EXPECT_LE(dArea[1][k], 1.25 * typical)
                    << width << " channels, offset " << offset << ", seed " << k + 1;
            const double counting = std::sqrt(line.Area + level * 2 * width);
            for (const TKeepDriver driver : {TKeepDriver::Simple, TKeepDriver::Precise})
                EXPECT_LE(typicalOf(dArea[driver == TKeepDriver::Simple ? 0 : 1]), 1.3 * counting)
                    << DriverName(driver) << ", " << width << " channels, offset " << offset;
        }
}

namespace {

// An 8192-channel HPGe spectrum up to 5.5 MeV whose lines span 2.4 channels at 240 keV and 4
// channels at 1461 keV.
TBinning EightKBinning()
{
    TBinning b;
    b.Channels = 8192;
    b.KeVPerChannel = 0.68;
    b.FwhmA = 0.9;
    b.FwhmB = 0.048;
    return b;
}

// A spectrum of one line on a flat background of Level counts a channel between From and To (keV).
// A Tail share of the line's counts lies in a Gaussian 1.7 times wider, 0.3 FWHM below the line's
// energy: the low-energy tail of a real line, which at 10^5 counts makes the line's shape differ
// from any single Gaussian by far more than its noise.
std::unique_ptr<TSpectrum> TailedLineSpectrum(const TCaseLine& Line, double Tail, double Level, double From,
                                              double To, unsigned Seed, const TBinning& b)
{
    std::vector<double> mean(static_cast<std::size_t>(b.Channels), 0.0);
    const int lo = static_cast<int>(From / b.KeVPerChannel), hi = static_cast<int>(To / b.KeVPerChannel);
    for (int i = lo; i <= hi; ++i)
        mean[static_cast<std::size_t>(i)] = Level;
    synthetic::AddLine(mean, Line.Energy, Line.Area * (1 - Tail), b);
    TBinning wide = b;
    wide.FwhmA *= 1.7;
    wide.FwhmB *= 1.7;
    synthetic::AddLine(mean, Line.Energy - 0.3 * b.Fwhm(Line.Energy), Line.Area * Tail, wide);
    for (int i = 0; i < b.Channels; ++i)
        if (i < lo || i > hi)
            mean[static_cast<std::size_t>(i)] = 0;
    auto s = synthetic::Dressed(synthetic::Noisy(mean, Seed), b);
    s->SetChBegin(lo + 2);
    s->SetChEnd(hi - 2);
    return s;
}

} // namespace

// A line of 10^5 to 2x10^5 counts met by a width calibration 2.5 times too narrow, Gaussian or with
// a low-energy tail. Narrow peaks of the calibration's width fit such a line far better than noise
// allows and still far worse than one peak of the line's own width; with a tail, one peak of free
// width is not the line's shape either. Both drivers give one peak holding the line's area (a
// satellite of a few per cent on the tail may stay beside it), and no zone holds peaks closer than
// the calibration's FWHM without being marked: the detector cannot tell such peaks from one line.
TEST(PeakKeeping, StrongLineUnderFarTooNarrowCalibrationIsOnePeakOrMarked)
{
    struct TSplitCase
    {
        double Area, Tail;
        unsigned Seed;
    };
    std::vector<TSplitCase> cases;
    for (const double area : {1e5, 2e5})
        for (const double tail : {0.0, 0.12})
            for (const unsigned seed : {1u, 2u})
                cases.push_back({area, tail, seed});
    TBinning b = EightKBinning();
    b.CalibrationScale = 0.4;
    for (const TSplitCase& c : cases)
        for (const TKeepDriver driver : {TKeepDriver::Simple, TKeepDriver::Precise}) {
            const TCaseLine line{1460.8, c.Area};
            const double fwhm = b.Fwhm(line.Energy);
            auto s = TailedLineSpectrum(line, c.Tail, 60, 1420, 1500, c.Seed, b);
            RunKeepDriver(*s, driver);
            const std::string what = std::string(DriverName(driver)) + ", " + std::to_string(c.Area) +
                                     " counts, tail " + std::to_string(c.Tail) + ", seed " +
                                     std::to_string(c.Seed);
            // The peaks within a true FWHM of the line: the largest holds nearly all of its area.
            std::vector<const TPeak*> near;
            for (const auto& p : s->Peaks())
                if (std::fabs(p->Energy - line.Energy) < fwhm)
                    near.push_back(p.get());
            ASSERT_FALSE(near.empty()) << what;
            const TPeak* main = *std::max_element(
                near.begin(), near.end(), [](const TPeak* x, const TPeak* y) { return x->Area < y->Area; });
            EXPECT_GE(main->Area, 0.9 * c.Area) << what << ": " << near.size() << " peaks share the line";
            EXPECT_LE(main->Area, 1.05 * c.Area) << what;
            for (int z = 0; z < s->Zones().ZonesCount(); ++z) {
                const TZone& zone = *s->Zones().GetZone(z);
                std::vector<double> channels;
                for (const auto& p : s->Peaks())
                    if (p->ZoneIdx == zone.ZoneId() && p->LineType == lnGamma)
                        channels.push_back(p->Channel);
                std::sort(channels.begin(), channels.end());
                for (std::size_t k = 0; k + 1 < channels.size(); ++k) {
                    if (channels[k + 1] - channels[k] < s->GetFWN(channels[k])) {
                        EXPECT_NE(zone.FitStatus(), TZoneFitStatus::zfsOk)
                            << what << ": peaks at channels " << channels[k] << " and " << channels[k + 1];
                    }
                }
            }
        }
}

// Marking alone: a zone whose two peaks sit closer than the calibration's FWHM is marked however
// well they fit; the same pair two FWHM apart is not.
TEST(PeakKeeping, PeaksCloserThanTheCalibrationWidthMarkTheirZone)
{
    const TBinning b = EightKBinning();
    const double E = 600, fwhm = b.Fwhm(E);
    struct TPairCase
    {
        double Separation; // FWHM
        bool Marked;
    };
    for (const TPairCase c : {TPairCase{0.7, true}, TPairCase{2.0, false}}) {
        auto s = synthetic::MakeCaseSpectrum({{E, 2e4}, {E + c.Separation * fwhm, 1e4}}, 50, 0, E - 30,
                                             E + 30, 3, b);
        for (const double energy : {E, E + c.Separation * fwhm}) {
            const double channel = energy / b.KeVPerChannel, width = fwhm / b.KeVPerChannel;
            TPeak p(channel, 0.1, energy, fwhm, width, 0.1, 1e4, 100, static_cast<int>(channel - 3 * width),
                    static_cast<int>(channel + 3 * width), 0);
            p.OrgFWHMChannel = width;
            p.OrgFWHM = fwhm;
            s->AddPeak(p);
        }
        s->ReMarkup();
        s->Zones().FitZones();
        s->MarkPoorZones();
        const TZone* zone = s->Zones().GetZoneById(s->Peaks().Peak(0)->ZoneIdx);
        ASSERT_NE(zone, nullptr) << c.Separation;
        EXPECT_EQ(zone->FitStatus() == TZoneFitStatus::zfsUnresolved, c.Marked)
            << c.Separation << " FWHM apart";
    }
}

// A weak line (800 counts, 8 to 13 standard deviations) two FWHM above a strong one (5500 counts),
// as Pb-214 at 241.9 keV beside Pb-212 at 238.6 keV, on low to high backgrounds: both drivers find
// both, and neither gives the weak line's counts to the strong one (each area within two of its
// standard deviations of the truth).
TEST(PeakKeeping, WeakLineBesideAStrongOneKeepsItsCounts)
{
    const TBinning b = EightKBinning();
    const TCaseLine strong{238.6, 5500}, weak{241.9, 800};
    for (const double level : {60.0, 150.0, 400.0})
        for (const unsigned seed : {1u, 2u, 3u})
            for (const TKeepDriver driver : {TKeepDriver::Simple, TKeepDriver::Precise}) {
                auto s = synthetic::MakeCaseSpectrum({strong, weak}, level, 0, 200, 280, seed, b);
                RunKeepDriver(*s, driver);
                const std::string what = std::string(DriverName(driver)) + ", " + std::to_string(level) +
                                         " counts a channel, seed " + std::to_string(seed);
                for (const TCaseLine& line : {strong, weak}) {
                    const std::vector<const TPeak*> found =
                        KeepPeaksNear(*s, line.Energy, b.Fwhm(line.Energy));
                    ASSERT_EQ(found.size(), 1u) << what << ", line at " << line.Energy << " keV";
                    EXPECT_NEAR(found.front()->Area, line.Area, 2 * found.front()->dArea)
                        << what << ", line at " << line.Energy << " keV";
                }
            }
}

