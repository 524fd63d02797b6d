// Areas and positions of fitted peaks against the truth over many noise realisations: isolated
// peaks from 10^2 to 10^6 counts, doublets 0.8, 1.0 and 1.5 FWHM apart and a small peak on a high
// background, searched and fitted by both drivers. For every line the mean of
// (fit - truth) / uncertainty must be near 0 and its spread near 1: a biased model or an
// uncertainty that ignores a correlation shows here long before it shows in one spectrum.

#include "LSpectrum.h"
#include "LSpectrumZones.h"

#include "SyntheticSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using synthetic::TCaseLine;

struct TCase
{
    const char* Name;
    std::vector<TCaseLine> Lines;
    double Level;    // background counts per channel
    bool Centroids; // the energies are checked too (an isolated peak's centroid has no partner to
                    // share its uncertainty with)
};

double FwhmAt(double E)
{
    return synthetic::Fwhm(E);
}

std::vector<TCase> Cases()
{
    const double E = 600;
    const double w = FwhmAt(E);
    return {
        {"isolated 1e2", {{E, 1e2}}, 2, true},
        {"isolated 1e3", {{E, 1e3}}, 20, true},
        {"isolated 1e4", {{E, 1e4}}, 50, true},
        {"isolated 1e6", {{E, 1e6}}, 200, true},
        {"doublet 0.8 FWHM", {{E, 2e4}, {E + 0.8 * w, 1e4}}, 100, false},
        {"doublet 1.0 FWHM", {{E, 2e4}, {E + 1.0 * w, 1e4}}, 100, false},
        {"doublet 1.5 FWHM", {{E, 2e4}, {E + 1.5 * w, 1e4}}, 100, false},
        {"small peak on a high background", {{E, 3000}}, 2000, true},
    };
}

enum class TDriver
{
    Simple,
    Precise
};

void RunDriver(TSpectrum& s, TDriver d)
{
    if (d == TDriver::Simple)
        s.SimpleSearchAndFit(s.Config().SearchSens());
    else
        s.PrecisionSearchAndFit(s.Config().SearchSens());
}

// Mean and spread (sample standard deviation) of a list.
struct TMoments
{
    double Mean = 0, Spread = 0;
    int Count = 0;
};

TMoments Moments(const std::vector<double>& v)
{
    TMoments m;
    m.Count = static_cast<int>(v.size());
    if (v.empty())
        return m;
    for (double x : v)
        m.Mean += x;
    m.Mean /= m.Count;
    for (double x : v)
        m.Spread += (x - m.Mean) * (x - m.Mean);
    m.Spread = m.Count > 1 ? std::sqrt(m.Spread / (m.Count - 1)) : 0;
    return m;
}

constexpr int kSeeds = 50;

// For each line of the case: the peak nearest its energy within half a FWHM, each peak used once.
std::vector<const TPeak*> Match(const TSpectrum& s, const TCase& c)
{
    std::vector<const TPeak*> found;
    for (const TCaseLine& l : c.Lines) {
        const TPeak* best = nullptr;
        for (const auto& p : s.Peaks()) {
            if (std::find(found.begin(), found.end(), p.get()) != found.end())
                continue;
            const double d = std::fabs(p->Energy - l.Energy);
            if (d < FwhmAt(l.Energy) / 2 && (!best || d < std::fabs(best->Energy - l.Energy)))
                best = p.get();
        }
        found.push_back(best);
    }
    return found;
}

void CheckDriver(TDriver driver)
{
    const char* driverName = driver == TDriver::Simple ? "simple" : "precise";
    for (const TCase& c : Cases()) {
        const double E = c.Lines.front().Energy;
        std::vector<std::vector<double>> zArea(c.Lines.size()), zEnergy(c.Lines.size());
        std::vector<int> missed(c.Lines.size(), 0);
        for (int seed = 1; seed <= kSeeds; ++seed) {
            auto s = synthetic::MakeCaseSpectrum(c.Lines, c.Level, 0.02 * c.Level / 100, E - 25, E + 25,
                                                 static_cast<unsigned>(seed * 7919));
            RunDriver(*s, driver);
            const std::vector<const TPeak*> found = Match(*s, c);
            for (std::size_t k = 0; k < c.Lines.size(); ++k) {
                const TPeak* p = found[k];
                if (!p || !(p->dArea > 0) || !(p->dEnergy > 0)) {
                    ++missed[k];
                    continue;
                }
                zArea[k].push_back((p->Area - c.Lines[k].Area) / p->dArea);
                zEnergy[k].push_back((p->Energy - c.Lines[k].Energy) / p->dEnergy);
            }
        }
        for (std::size_t k = 0; k < c.Lines.size(); ++k) {
            const std::string what = std::string(driverName) + ", " + c.Name + ", line " + std::to_string(k + 1);
            // A peak 6 standard deviations strong may still be missed now and then; what is found
            // must be right.
            EXPECT_LE(missed[k], kSeeds / 20) << what << ": not found in " << missed[k] << " of " << kSeeds
                                              << " spectra";
            std::vector<std::pair<const char*, const std::vector<double>*>> checked{{"area", &zArea[k]}};
            if (c.Centroids)
                checked.emplace_back("energy", &zEnergy[k]);
            for (const auto& [name, z] : checked) {
                const TMoments m = Moments(*z);
                EXPECT_LE(std::fabs(m.Mean), 0.3) << what << ", " << name << ": mean z " << m.Mean;
                EXPECT_GE(m.Spread, 0.8) << what << ", " << name << ": spread of z " << m.Spread;
                EXPECT_LE(m.Spread, 1.25) << what << ", " << name << ": spread of z " << m.Spread;
            }
        }
    }
}

} // namespace

TEST(FitStatistics, SimpleDriverGivesUnbiasedAreasAndHonestUncertainties)
{
    CheckDriver(TDriver::Simple);
}

TEST(FitStatistics, PreciseDriverGivesUnbiasedAreasAndHonestUncertainties)
{
    CheckDriver(TDriver::Precise);
}

// Noise alone: flat continua of 8192 channels (some 650 peak widths) hold no peak. The search
// passes dozens of fluctuations to the fit; what survives is what the deletion rule lets through at
// the search sensitivity of 3 standard deviations, about one or two a spectrum. Both drivers keep a
// peak by that one rule on their own fit, so they keep as many: the mean of the per-spectrum
// difference lies within three of its standard errors of zero. (A driver that also deletes on the
// early fits of its long zones keeps fewer; one that skips the rule after its last fit, more.)
TEST(FitStatistics, BothDriversKeepAsManyNoisePeaks)
{
    struct TNoiseCase
    {
        double Level; // counts per channel
        unsigned Seed;
    };
    std::vector<TNoiseCase> cases;
    for (const double level : {30.0, 300.0})
        for (unsigned k = 1; k <= 12; ++k)
            cases.push_back({level, k * 104729});
    std::vector<double> difference;
    double kept[2] = {0, 0};
    for (const TNoiseCase& c : cases) {
        int n[2] = {0, 0};
        for (const TDriver driver : {TDriver::Simple, TDriver::Precise}) {
            auto s = synthetic::MakeCaseSpectrum({}, c.Level, 0, 100, 100 + 8192 * synthetic::kKeVPerChannel, c.Seed);
            RunDriver(*s, driver);
            n[driver == TDriver::Simple ? 0 : 1] = s->PeakCount();
        }
        kept[0] += n[0];
        kept[1] += n[1];
        difference.push_back(n[0] - n[1]);
    }
    const double spectra = static_cast<double>(cases.size());
    const TMoments d = Moments(difference);
    const double standardError = d.Spread / std::sqrt(spectra);
    EXPECT_LE(std::fabs(d.Mean), 3 * standardError + 0.05)
        << "noise peaks per spectrum: simple " << kept[0] / spectra << ", precise " << kept[1] / spectra;
    EXPECT_LE(kept[0] / spectra, 2.5);
    EXPECT_LE(kept[1] / spectra, 2.5);
}

// Small peaks fitted where they are, without search or deletion, so that no spectrum is left out
// for having fluctuated low (the drivers' results of a 10^2-count peak on 9 counts a channel lose
// the lowest tenth that way and look over-certain by that alone). Weights from the observed counts
// make a least-squares area lean towards channels that fluctuated low (10^2 counts on 2 a channel
// came out 15 % short) and misstate its uncertainty (10^2 on 9: spread of z 1.16); weights from
// the model's expected counts get both right.
TEST(FitStatistics, SmallPeaksFittedWhereTheyAreAreUnbiasedAndHonest)
{
    struct TSmallCase
    {
        double Area, Level;
    };
    constexpr int kSmallSeeds = 200;
    const double E = 600, fwhm = FwhmAt(E);
    const double channel = E / synthetic::kKeVPerChannel, width = fwhm / synthetic::kKeVPerChannel;
    for (const TSmallCase c : {TSmallCase{1e2, 2}, TSmallCase{1e2, 9}, TSmallCase{3e2, 9}}) {
        std::vector<double> z;
        for (int seed = 1; seed <= kSmallSeeds; ++seed) {
            auto s = synthetic::MakeCaseSpectrum({{E, c.Area}}, c.Level, 0, E - 25, E + 25,
                                                 static_cast<unsigned>(seed * 7919));
            TPeak peak(channel, 0.1, E, fwhm, width, 0.1, c.Area, std::sqrt(c.Area),
                       static_cast<int>(channel - 2 * width), static_cast<int>(channel + 2 * width), 0);
            peak.OrgFWHMChannel = width;
            peak.OrgFWHM = fwhm;
            s->AddPeak(peak);
            s->ReMarkup();
            s->Zones().FitZones();
            ASSERT_EQ(s->PeakCount(), 1);
            const TPeak& p = *s->Peaks().Peak(0);
            ASSERT_GT(p.dArea, 0);
            z.push_back((p.Area - c.Area) / p.dArea);
        }
        const TMoments m = Moments(z);
        const std::string what = std::to_string(static_cast<int>(c.Area)) + " counts on " +
                                 std::to_string(static_cast<int>(c.Level)) + " a channel";
        EXPECT_LE(std::fabs(m.Mean), 0.25) << what << ": mean z " << m.Mean;
        EXPECT_GE(m.Spread, 0.88) << what << ": spread of z " << m.Spread;
        EXPECT_LE(m.Spread, 1.12) << what << ": spread of z " << m.Spread;
    }
}
