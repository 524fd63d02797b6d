#pragma once
// A synthetic HPGe spectrum of Am-241, Cs-137 and Co-60 with a doublet one FWHM apart: Gaussian
// peaks on a falling continuum with Poisson noise from a fixed seed, 16384 channels of 0.1 keV
// (E = 0.1 keV x channel number). The true peak areas follow from the activities, yields, a
// power-law efficiency and the live time, so that tests can compare fitted areas and activities
// with the truth. The spectrum carries a Gaussian peak-shape pattern and, through SetEfficiency, a
// points-form efficiency entry holding the true efficiency.

#include "LCalibrated.h"
#include "LEfficiency.h"
#include "LPattern.h"
#include "LSpectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace synthetic {

inline constexpr int kChannels = 16384;
inline constexpr double kKeVPerChannel = 0.1;
inline constexpr double kLiveTime = 3600; // s
inline constexpr unsigned kSeed = 20261216;

// FWHM (keV) = 0.7 + 0.025 sqrt(E / keV), the width calibration's classic form.
inline double Fwhm(double E)
{
    return 0.7 + 0.025 * std::sqrt(E);
}

// Full-energy-peak efficiency: 0.05 (E / 100 keV)^-0.8.
inline double Efficiency(double E)
{
    return 0.05 * std::pow(E / 100, -0.8);
}

struct TTrueLine
{
    const char* Nuclide;
    double Energy;   // keV
    double Yield;    // per cent
    double Activity; // Bq
    double Area() const { return Activity * Yield / 100 * Efficiency(Energy) * kLiveTime; }
};

// The source lines, then the two lines of the doublet (nuclides "Dbl1" and "Dbl2").
inline const std::vector<TTrueLine>& Lines()
{
    static const std::vector<TTrueLine> lines = {
        {"Am241", 59.54, 35.92, 500},    {"Cs137", 661.66, 85.10, 1000}, {"Co60", 1173.23, 99.85, 800},
        {"Co60", 1332.49, 99.9826, 800}, {"Dbl1", 900.0, 100, 400},      {"Dbl2", 900.0 + Fwhm(900), 100, 250},
    };
    return lines;
}

// The binning and resolution of a synthetic detector: the true FWHM (keV) is FwhmA + FwhmB sqrt(E /
// keV); the spectrum's width calibration holds CalibrationScale times that (1: the truth).
struct TBinning
{
    int Channels = kChannels;
    double KeVPerChannel = kKeVPerChannel;
    double FwhmA = 0.7, FwhmB = 0.025;
    double CalibrationScale = 1;
    double Fwhm(double E) const { return FwhmA + FwhmB * std::sqrt(E); }
};

// Standard normal distribution function.
inline double Phi(double x)
{
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

// Adds to Mean the expected counts of a Gaussian line: the bin of channel number n = i + 1 spans
// n -+ 0.5.
inline void AddLine(std::vector<double>& mean, double Energy, double Area, const TBinning& b = {})
{
    const double x0 = Energy / b.KeVPerChannel;
    const double sigma = b.Fwhm(Energy) / b.KeVPerChannel / 2.3548200450309493;
    const int size = static_cast<int>(mean.size());
    const int lo = std::max(0, static_cast<int>(x0 - 12 * sigma));
    const int hi = std::min(size - 1, static_cast<int>(x0 + 12 * sigma));
    for (int i = lo; i <= hi; ++i)
        mean[static_cast<std::size_t>(i)] += Area * (Phi((i + 1.5 - x0) / sigma) - Phi((i + 0.5 - x0) / sigma));
}

// Expected counts per channel index.
inline std::vector<double> ExpectedCounts()
{
    std::vector<double> mean(kChannels, 0.0);
    for (int i = 0; i < kChannels; ++i) {
        const double E = (i + 1) * kKeVPerChannel;
        mean[static_cast<std::size_t>(i)] = 3000 * std::exp(-E / 250) + 80;
    }
    for (const TTrueLine& l : Lines())
        AddLine(mean, l.Energy, l.Area());
    return mean;
}

// Poisson counts of the given means.
inline std::vector<std::uint32_t> Noisy(const std::vector<double>& mean, unsigned seed)
{
    std::mt19937_64 rng(seed);
    std::vector<std::uint32_t> counts(mean.size());
    for (std::size_t i = 0; i < mean.size(); ++i)
        if (mean[i] > 0) {
            std::poisson_distribution<long> p(mean[i]);
            counts[i] = static_cast<std::uint32_t>(p(rng));
        }
    return counts;
}

inline std::vector<std::uint32_t> NoisyCounts(unsigned seed = kSeed)
{
    return Noisy(ExpectedCounts(), seed);
}

// The analysis settings of an HPGe configuration.
inline void Configure(TConfig& c)
{
    c.SetConfigType(ctPPD);
    c.SetSearchSens(3);
    c.SetPeakLeftEdge(1.5);
    c.SetPeakRightEdge(1.5);
    c.SetMaxZoneLength(12);
    c.SetMarkupMethod(QStringLiteral("Standard"));
    c.SetMinimize(TMinimizeOptions{moPosition, moLinear}); // positions and areas by the zone-fit engine
    c.SetBackgr(1);                                         // a straight background under each zone
    c.SetSigma(2);
    c.SetIdWindow(0.8);
    c.SetSysEffErr(0);
}

// A points-form efficiency entry for the detector "HPGe" and geometry "Point" holding the true
// efficiency at 20 energies (2 per cent each).
inline std::unique_ptr<TEffEntry> PointsEntry()
{
    auto e = std::make_unique<TEffEntry>();
    e->SetEntryType(effValues);
    e->SetDetector(QStringLiteral("HPGe"));
    e->SetGeometry(QStringLiteral("Point"));
    for (int k = 0; k < 20; ++k) {
        const double E = 40 * std::pow(2000.0 / 40, k / 19.0);
        e->EffPoints().AddPoint(E, Efficiency(E), 2, QString(), 0, 0, 0);
    }
    return e;
}

// A spectrum of the given counts with the calibrations, pattern, live time and efficiency of the
// synthetic detector.
inline std::unique_ptr<TSpectrum> Dressed(const std::vector<std::uint32_t>& counts, const TBinning& b = {})
{
    TConfig config;
    Configure(config);
    config.SetSpectrumLeft(20);
    config.SetSpectrumRight(b.Channels - 20);
    auto s = std::make_unique<TSpectrum>(counts.data(), static_cast<int>(counts.size()), &config);
    TClEnRec r;
    r.LowPow = 1;
    r.LowCoeff[1] = b.KeVPerChannel;
    s->EnCLbr().SetClEnRec(r);
    s->EnCLbr().SetClBeg(1);
    s->EnCLbr().SetClEnd(b.Channels - 1);
    s->FWClbr().SetPower(1);
    TClArray fw{};
    fw[0] = b.CalibrationScale * b.FwhmA;
    fw[1] = b.CalibrationScale * b.FwhmB;
    s->FWClbr().SetCoeff(fw);
    s->CheckCalibrations();
    TPeakPattern pattern(ctPPD);
    pattern.AddGaussSection(661.66, 40);
    s->SetPeakPattern(&pattern);
    s->SetOriginalLiveTime(kLiveTime);
    s->SetRealTime(kLiveTime);
    s->SetDetector(QStringLiteral("HPGe"));
    s->SetGeometry(QStringLiteral("Point"));
    TEffEntryList entries;
    entries.AddEntry(PointsEntry());
    s->SetEfficiency(&entries);
    return s;
}

// The spectrum with its calibrations, pattern, live time and efficiency.
inline std::unique_ptr<TSpectrum> MakeSpectrum(unsigned seed = kSeed)
{
    return Dressed(NoisyCounts(seed));
}

// A line of a measured case: energy (keV) and area (counts).
struct TCaseLine
{
    double Energy;
    double Area;
};

// A spectrum holding only the given lines on a straight background of Level counts per channel
// (rising by Slope per channel) between the energies From and To (keV); the spectrum's channel range
// is that window, everything outside it is empty.
inline std::unique_ptr<TSpectrum> MakeCaseSpectrum(const std::vector<TCaseLine>& lines, double Level,
                                                   double Slope, double From, double To, unsigned seed,
                                                   const TBinning& b = {})
{
    std::vector<double> mean(static_cast<std::size_t>(b.Channels), 0.0);
    const int lo = static_cast<int>(From / b.KeVPerChannel), hi = static_cast<int>(To / b.KeVPerChannel);
    for (int i = lo; i <= hi; ++i)
        mean[static_cast<std::size_t>(i)] = Level + Slope * (i - lo);
    for (const TCaseLine& l : lines)
        AddLine(mean, l.Energy, l.Area, b);
    for (int i = 0; i < b.Channels; ++i)
        if (i < lo || i > hi)
            mean[static_cast<std::size_t>(i)] = 0;
    auto s = Dressed(Noisy(mean, seed), b);
    s->SetChBegin(lo + 2);
    s->SetChEnd(hi - 2);
    return s;
}

} // namespace synthetic
