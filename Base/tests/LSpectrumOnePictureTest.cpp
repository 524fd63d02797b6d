// The precise search and fit gives the simple one's picture: real HPGe spectra (data/README.md)
// with their measured calibrations, and spectra built with the shapes in which the two drivers
// used to part: a weak line two widths beside a strong one, low-energy lines on a steep continuum
// beside a stronger neighbour, a line just above an analyzer's threshold, and a strong line met by
// a width calibration far too narrow.

#include "LReaderManager.h"
#include "LSpectrum.h"
#include "LSpectrumZones.h"

#include "SyntheticSpectrum.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using synthetic::TBinning;
using synthetic::TCaseLine;

enum class TDriver
{
    Simple,
    Precise
};

const TDriver kDrivers[] = {TDriver::Simple, TDriver::Precise};

const char* Name(TDriver d)
{
    return d == TDriver::Simple ? "simple" : "precise";
}

void RunDriver(TSpectrum& s, TDriver d)
{
    if (d == TDriver::Simple)
        s.SimpleSearchAndFit(s.Config().SearchSens());
    else
        s.PrecisionSearchAndFit(s.Config().SearchSens());
}

// The peak nearest the energy within Window keV; none when there is none.
const TPeak* Nearest(const TSpectrum& s, double Energy, double Window)
{
    const TPeak* best = nullptr;
    for (const auto& p : s.Peaks())
        if (std::fabs(p->Energy - Energy) < Window &&
            (!best || std::fabs(p->Energy - Energy) < std::fabs(best->Energy - Energy)))
            best = p.get();
    return best;
}

// The rule of one picture: every gamma peak above Above keV that either driver keeps at KeptAt
// standard deviations or more is in the other's list within Window keV, and where both keep it at
// ComparedAt or more their areas differ by no more than Factor times the larger uncertainty.
struct TPictureRule
{
    double KeptAt, ComparedAt, Factor, Above, Window;
};

void ExpectOnePicture(const TSpectrum& Simple, const TSpectrum& Precise, const TPictureRule& Rule,
                      const std::string& What)
{
    const TSpectrum* results[] = {&Simple, &Precise};
    for (const std::size_t k : {std::size_t{0}, std::size_t{1}}) {
        const TSpectrum& own = *results[k];
        const TSpectrum& other = *results[1 - k];
        const char* ownName = Name(kDrivers[k]);
        for (const auto& p : own.Peaks()) {
            if (p->LineType != lnGamma || p->Energy < Rule.Above || !(p->Area >= Rule.KeptAt * p->dArea))
                continue;
            const TPeak* partner = Nearest(other, p->Energy, Rule.Window);
            EXPECT_NE(partner, nullptr) << What << ": only the " << ownName << " driver has the peak at "
                                        << p->Energy << " keV (" << p->Area << " +- " << p->dArea << ")";
            if (!partner || !(p->Area >= Rule.ComparedAt * p->dArea) ||
                !(partner->Area >= Rule.ComparedAt * partner->dArea))
                continue;
            EXPECT_LE(std::fabs(partner->Area - p->Area), Rule.Factor * std::max(p->dArea, partner->dArea))
                << What << ", " << ownName << " driver at " << p->Energy << " keV: " << p->Area << " +- "
                << p->dArea << " against " << partner->Area << " +- " << partner->dArea;
        }
    }
}

// ---- real spectra

std::vector<std::uint32_t> BeachCounts()
{
    std::vector<std::uint32_t> counts;
    QFile file(QStringLiteral(SUITE_TEST_DATA_DIR "/hpge-beach-4096.counts"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                counts.push_back(line.trimmed().toUInt());
    return counts;
}

// Through the suite's reader of the IAEA text form.
std::vector<std::uint32_t> KelpCounts()
{
    const ISpectraReaderPtr reader =
        TReaderManager::GetSpectraReader(QStringLiteral(SUITE_REAL_SPECTRA_DIR "/hpge-kelp-8192.spe"));
    std::vector<std::uint32_t> counts(8192);
    if (!reader || reader->GetData(counts) != 8192)
        counts.clear();
    return counts;
}

// A real spectrum with a linear energy calibration over the channel index from 0 and a width
// calibration FWHM = A + B sqrt(E) + C E (keV).
struct TRealSpectrum
{
    const char* Name;
    std::vector<std::uint32_t> (*Counts)();
    std::size_t Channels;
    double Offset, KeVPerChannel;
    double A, B, C;
};

const TRealSpectrum kBeach{"beach", BeachCounts, 4096, -0.20971349, 0.71899295, 1.1, 0.035, 0};
const TRealSpectrum kKelp{"kelp", KelpCounts, 8192, 0, 0.378444, 0.8467543, 0.002212943, 0.00071340502};
// The kelp spectrum under the constant width its file states (4.27 channels, 1.62 keV): far too
// narrow at K-40's 1460.8 keV, where the lines are 5.2 channels wide.
const TRealSpectrum kKelpNarrow{"kelp, FWHM 1.62 keV", KelpCounts, 8192, 0, 0.378444, 1.62, 0, 0};

// The spectrum searched and fitted by the driver, once for all tests of this file.
const TSpectrum& Fitted(const TRealSpectrum& Real, TDriver Driver)
{
    static std::map<std::pair<const TRealSpectrum*, TDriver>, std::unique_ptr<TSpectrum>> cache;
    std::unique_ptr<TSpectrum>& fitted = cache[{&Real, Driver}];
    if (!fitted) {
        const std::vector<std::uint32_t> counts = Real.Counts();
        EXPECT_EQ(counts.size(), Real.Channels) << Real.Name;
        TBinning b;
        b.Channels = static_cast<int>(counts.size());
        b.KeVPerChannel = Real.KeVPerChannel;
        fitted = synthetic::Dressed(counts, b);
        TClEnRec r;
        r.LowPow = 1;
        r.LowCoeff[0] = Real.Offset - Real.KeVPerChannel; // channel numbers are one above the indices
        r.LowCoeff[1] = Real.KeVPerChannel;
        fitted->EnCLbr().SetClEnRec(r);
        TClArray fw{};
        fw[0] = Real.A;
        fw[1] = Real.B;
        fw[2] = Real.C;
        fitted->FWClbr().SetPower(2);
        fitted->FWClbr().SetCoeff(fw);
        fitted->CheckCalibrations();
        RunDriver(*fitted, Driver);
    }
    return *fitted;
}

} // namespace

// Every line either driver keeps is in the other's list with the same area. The beach spectrum
// under a width calibration some 30 % wider than its lines: at 5 standard deviations, areas within
// twice the larger uncertainty (the precise driver used to leave the zones whose widths are off
// this calibration poor, without the free width the simple driver gives them, and gave their lines
// 10 to 35 % more counts). The kelp spectrum with the width calibration measured from its own
// lines: every line above 10 keV either keeps at 8 standard deviations, areas within three times
// the larger uncertainty where both keep it at 10 (the precise driver lost Pb-214 at 241.9 keV and
// gave its counts to Pb-212, and gave lines at 19.4 and 84.4 keV a third and a quarter less).
TEST(OnePicture, RealSpectraWithTheirCalibrations)
{
    struct TCase
    {
        const TRealSpectrum* Spectrum;
        TPictureRule Rule;
    };
    const TCase cases[] = {
        {&kBeach, {5, 0, 2, 0, 1}},
        {&kKelp, {8, 10, 3, 10, 1}},
    };
    for (const TCase& c : cases)
        ExpectOnePicture(Fitted(*c.Spectrum, TDriver::Simple), Fitted(*c.Spectrum, TDriver::Precise), c.Rule,
                         c.Spectrum->Name);
}

// Lines of the kelp spectrum whose areas an independent least-squares fit of the same regions gives
// (data/README.md): each driver has each line, within twice the larger uncertainty. Pb-214 at
// 241.9 keV, 8 standard deviations two widths above Pb-212, is the one the precise driver lost (its
// zone, cut where Pb-212's window ends, was sewn to Pb-212's, and both short zones got the curved
// backgrounds the sewing needs, which took the weak line for curvature and gave Pb-212 18 % more).
TEST(OnePicture, RealSpectrumLinesHaveTheAreasOfAnIndependentFit)
{
    struct TLine
    {
        double Energy, Area, dArea; // dArea 0: the value is a rounded one, the driver's uncertainty counts
    };
    const TLine lines[] = {
        {238.6, 5522, 146},
        {241.9, 787, 97},
        {19.4, 4200, 0},
        {84.4, 1700, 0},
    };
    for (const TDriver driver : kDrivers)
        for (const TLine& line : lines) {
            const TPeak* p = Nearest(Fitted(kKelp, driver), line.Energy, 0.6);
            ASSERT_NE(p, nullptr) << Name(driver) << " driver: no peak at " << line.Energy << " keV";
            EXPECT_LE(std::fabs(p->Area - line.Area), 2 * std::max(p->dArea, line.dArea))
                << Name(driver) << " driver at " << line.Energy << " keV: " << p->Area << " +- " << p->dArea;
        }
}

// K-40 of the kelp spectrum (1.84e5 counts) is one peak, or one and a satellite of a few per cent
// on its low-energy tail (a real line's shape is not quite a Gaussian), in both drivers, with the
// measured width calibration and under the file's own, far too narrow: not a line split into
// peaks of comparable areas (the precise driver gave three there: 9290, 104972 and 69916).
TEST(OnePicture, StrongLineOfARealSpectrumIsOnePeak)
{
    for (const TRealSpectrum* spectrum : {&kKelp, &kKelpNarrow})
        for (const TDriver driver : kDrivers) {
            const std::string what = std::string(spectrum->Name) + ", " + Name(driver) + " driver";
            std::vector<const TPeak*> near;
            for (const auto& p : Fitted(*spectrum, driver).Peaks())
                if (std::fabs(p->Energy - 1460.8) < 2)
                    near.push_back(p.get());
            ASSERT_FALSE(near.empty()) << what;
            EXPECT_LE(near.size(), 2u) << what << ": K-40 in " << near.size() << " peaks";
            const TPeak* main = *std::max_element(
                near.begin(), near.end(), [](const TPeak* a, const TPeak* b) { return a->Area < b->Area; });
            EXPECT_GE(main->Area, 0.9 * 1.84e5) << what;
            EXPECT_LE(main->Area, 1.05 * 1.84e5) << what;
            for (const TPeak* p : near)
                if (p != main) {
                    EXPECT_LE(p->Area, 0.1 * main->Area) << what << ": satellite at " << p->Energy << " keV";
                }
        }
}

namespace {

// ---- spectra built with the shapes of real ones

// A spectrum of the given lines on a continuum Continuum(E) counts a channel between From and To
// keV (nothing outside), whose processing range begins at the channel of RangeFrom keV.
std::unique_ptr<TSpectrum> Built(const std::vector<TCaseLine>& Lines, double (*Continuum)(double), double From,
                                 double To, double RangeFrom, double LineWidthScale, unsigned Seed,
                                 const TBinning& b)
{
    std::vector<double> mean(static_cast<std::size_t>(b.Channels), 0.0);
    for (int i = 0; i < b.Channels; ++i) {
        const double E = (i + 1) * b.KeVPerChannel;
        if (E >= From && E <= To)
            mean[static_cast<std::size_t>(i)] = Continuum(E);
    }
    TBinning lines = b;
    lines.FwhmA *= LineWidthScale;
    lines.FwhmB *= LineWidthScale;
    for (const TCaseLine& l : Lines)
        synthetic::AddLine(mean, l.Energy, l.Area, lines);
    for (int i = 0; i < b.Channels; ++i) {
        const double E = (i + 1) * b.KeVPerChannel;
        if (E < From || E > To)
            mean[static_cast<std::size_t>(i)] = 0;
    }
    auto s = synthetic::Dressed(synthetic::Noisy(mean, Seed), b);
    s->SetChBegin(static_cast<int>(RangeFrom / b.KeVPerChannel));
    s->SetChEnd(static_cast<int>(To / b.KeVPerChannel) - 2);
    return s;
}

// The continuum of an X-ray region: falling steeply, by half every 5.5 keV, above 40 keV.
double SteepContinuum(double E)
{
    return 200 + 3000 * std::exp(-(E - 30) / 8);
}

// The continuum just above an analyzer's threshold: the detector's window lets through a share
// exp(-(17 keV / E)^3) of it, so it rises from the threshold at 15.9 keV to its top near 25 keV.
double WindowContinuum(double E)
{
    return 1200 * std::exp(-std::pow(17 / E, 3)) * std::pow(E / 30, -1.5);
}

TBinning KelpBinning(double CalibrationScale)
{
    TBinning b;
    b.Channels = 8192;
    b.KeVPerChannel = 0.378444;
    b.FwhmA = 0.85;
    b.FwhmB = 0.0022 + 0.00071 * std::sqrt(240.0); // the kelp's width near 240 keV, in the classic form
    b.CalibrationScale = CalibrationScale;
    return b;
}

TBinning CoarseBinning(double KeVPerChannel, double CalibrationScale)
{
    TBinning b;
    b.Channels = 8192;
    b.KeVPerChannel = KeVPerChannel;
    b.CalibrationScale = CalibrationScale;
    return b;
}

} // namespace

// Spectra built with the shapes of the lines on which the drivers parted, each in eight noise
// realisations, both drivers on each: the rule of one picture at 8 and 10 standard deviations and
// three times the larger uncertainty. A weak line two FWHM above a strong one in zones cut for a
// width calibration 12 % wider than the lines (the kelp's Pb-214 beside Pb-212). Sm K X-rays 1.2 keV
// apart on a steep continuum, measured with a width calibration 20 % narrower than the lines: the
// search takes the weaker for a shoulder of the stronger beyond that one's zone, which the simple
// driver never looked at (a 15 standard deviation line only in the precise list, its neighbour a
// sixth short). A line twice the calibration's width (an unresolved X-ray group) just above an
// analyzer's threshold, with the processing range beginning among the empty channels below it
// (zones reaching over the threshold gave it two or three times its counts in one driver).
TEST(OnePicture, SpectraBuiltWithTheShapesOfRealOnes)
{
    struct TCase
    {
        const char* Name;
        std::vector<TCaseLine> Lines;
        double (*Continuum)(double);
        double From, To, RangeFrom, LineWidthScale;
        TBinning Binning;
    };
    const auto flat = [](double) { return 1100.0; };
    const TCase cases[] = {
        {"Pb-214 beside Pb-212", {{238.6, 5500}, {241.9, 800}}, flat, 200, 280, 202, 1, KelpBinning(1.12)},
        {"X-rays 1.2 keV apart, 0.3 keV channels", {{44.9, 3600}, {46.1, 1700}}, SteepContinuum, 30, 120, 31, 1,
         CoarseBinning(0.3, 0.8)},
        {"X-rays 1.2 keV apart, 0.38 keV channels", {{44.9, 3600}, {46.1, 1700}}, SteepContinuum, 30, 120, 31, 1,
         CoarseBinning(0.378444, 0.8)},
        {"a wide line above the threshold", {{19.35, 4200}, {46.5, 1500}}, WindowContinuum, 15.9, 80, 7.6, 2,
         KelpBinning(1)},
    };
    const TPictureRule rule{8, 10, 3, 10, 0.6};
    for (const TCase& c : cases)
        for (unsigned seed = 1; seed <= 8; ++seed) {
            std::unique_ptr<TSpectrum> fitted[2];
            for (const TDriver driver : kDrivers) {
                fitted[driver == TDriver::Simple ? 0 : 1] =
                    Built(c.Lines, c.Continuum, c.From, c.To, c.RangeFrom, c.LineWidthScale, seed, c.Binning);
                RunDriver(*fitted[driver == TDriver::Simple ? 0 : 1], driver);
            }
            ExpectOnePicture(*fitted[0], *fitted[1], rule, std::string(c.Name) + ", seed " + std::to_string(seed));
        }
}
