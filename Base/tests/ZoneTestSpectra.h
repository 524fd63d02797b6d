#pragma once
// Synthetic spectra for the zone, mark-up and notification tests: 1 keV per channel, a constant
// FWHM of 4 keV (4 channels), a Gaussian peak-shape pattern, counts made from the zone model itself
// with Poisson noise from a fixed seed.

#include "LPattern.h"
#include "LSpectrum.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace zonetest {

constexpr int kSize = 1024;
constexpr double kFwhm = 4; // channels (and keV)

inline std::unique_ptr<TSpectrum> MakeSpectrum(const std::vector<std::uint32_t>& counts, TConfigType type = ctPPD)
{
    TConfig cfg;
    cfg.SetConfigType(type);
    cfg.SetSpectrumLeft(0);
    cfg.SetSpectrumRight(static_cast<int>(counts.size()) - 1);
    auto s = std::make_unique<TSpectrum>(counts.data(), static_cast<int>(counts.size()), &cfg);
    TClEnRec rec;
    rec.LowPow = 1;
    rec.LowCoeff[0] = 0;
    rec.LowCoeff[1] = 1;
    s->EnCLbr().SetClEnRec(rec);
    s->FWClbr().SetPower(0);
    TClArray fw{};
    fw[0] = kFwhm;
    s->FWClbr().SetCoeff(fw);
    TPeakPattern pattern(ctPPD);
    pattern.AddGaussSection(500, 40);
    s->SetPeakPattern(&pattern);
    return s;
}

// Counts of a model given per channel, with Poisson noise of a fixed seed.
inline std::vector<std::uint32_t> NoisyCounts(const std::function<double(int)>& model, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> counts(kSize);
    for (int ch = 0; ch < kSize; ++ch) {
        const double mean = std::max(model(ch), 0.0);
        counts[ch] = mean > 0 ? static_cast<std::uint32_t>(std::poisson_distribution<int>(mean)(rng)) : 0;
    }
    return counts;
}

// A peak of the spectrum's kind: channel, area, FWHM (channels), region +-3 FWHM.
struct PeakShape {
    double Channel;
    double Area;
    double Fwhm = kFwhm;
};

inline std::unique_ptr<TPeak> MakePeak(const PeakShape& shape)
{
    auto p = std::make_unique<TPeak>(shape.Channel, 0.1, shape.Channel, shape.Fwhm, shape.Fwhm, 0.1, shape.Area,
                                     std::sqrt(std::fabs(shape.Area) + 1),
                                     static_cast<int>(shape.Channel - 3 * shape.Fwhm),
                                     static_cast<int>(shape.Channel + 3 * shape.Fwhm), 0);
    p->OrgFWHMChannel = shape.Fwhm;
    p->OrgFWHM = shape.Fwhm;
    return p;
}

inline void AddPeaks(TSpectrum& s, const std::vector<PeakShape>& peakShapes)
{
    for (const PeakShape& shape : peakShapes)
        s.AddPeak(*MakePeak(shape));
}

} // namespace zonetest
