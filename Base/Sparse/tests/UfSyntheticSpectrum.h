#pragma once
// Synthetic fit data for the zone-fit engine's tests and benchmark: Gaussian peaks with the step
// term of the peak-shape model, a smooth background, Gaussian counting noise from a fixed seed, and
// the records the spectrum adapter would build from such a spectrum.

#include "UfFitZones.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace uf_test {

inline constexpr double kPi = 3.14159265358979323846;

// Gaussian peaks of unit area; the step term (1 - (2/pi) atan(4 d / FW)) / 2 x (p0 + sum p_k d^k
// below the position), zero where its sign differs from p0's. One pattern section (when Extent > 0)
// at 1000 keV gives the peak extents. As in the spectrum model's pattern, a peak's position is a
// channel number: the Gaussian is centred at the channel index one below it, and the step's d is
// the channel index less that one, so that the step's midpoint is the peak's centre.
class TTestPattern : public IZoneFitPattern
{
public:
    double Extent = 0;
    bool Annigl = false;

    double Pattern(double ACh, double PeakPos, double PeakFW, double, TLineTypeOrdinal) const override
    {
        const double k = 4 * std::log(2.0);
        const double d = ACh - (PeakPos - 1);
        return std::sqrt(k / kPi) / PeakFW * std::exp(-k * d * d / (PeakFW * PeakFW));
    }
    double PatternAndStep(int StepPow, const std::vector<double>& StepParam, TLineTypeOrdinal LineType,
                          double PeakEn, double PeakFW, double PeakPos, double ACh) const override
    {
        double value = Pattern(ACh, PeakPos, PeakFW, PeakEn, LineType);
        if (StepPow >= 0 && !StepParam.empty()) {
            const double d = ACh - (PeakPos - 1);
            double poly = StepParam[0];
            if (d < 0)
                for (int k = 1; k <= StepPow && k < static_cast<int>(StepParam.size()); ++k)
                    poly += StepParam[static_cast<std::size_t>(k)] * std::pow(d, k);
            const double step = (1 - (2 / kPi) * std::atan(4 * d / PeakFW)) / 2 * poly;
            if ((step >= 0) == (StepParam[0] >= 0))
                value += step;
        }
        return value;
    }
    void GetSectionsIndexes(TLineTypeOrdinal, double Energy, int& Left, int& Right) const override
    {
        Left = Right = -1;
        if (Extent <= 0)
            return;
        (Energy <= 1000 ? Right : Left) = 0;
    }
    void GetSectionExtent(int, double& Energy, double& LeftBound, double& RightBound) const override
    {
        Energy = 1000;
        LeftBound = RightBound = Extent;
    }
    bool HasAnniglSection() const override { return Annigl; }
};

class TLinearCalibration : public IFitEnergyCalibration
{
public:
    double Offset = 10, Slope = 0.5; // keV, keV per channel
    double EnergyOfChannel(double Channel) const override { return Offset + Slope * Channel; }
    double KeVPerChannel() const override { return Slope; }
};

inline bool IsPseudoNuclide(const std::u16string& name)
{
    return name == u"Unidentified" || name == u"Background" || name == u"XESC" || name == u"Summation";
}

// A spectrum built zone by zone and peak by peak, then filled with counts.
struct TSyntheticSpectrum
{
    TTestPattern pattern;
    TLinearCalibration calibration;
    TZoneArr zones;
    TPeaksData peaks;     // start values of the fit
    TPeaksData truePeaks; // the model the counts come from
    TFitOptions options;

    TSyntheticSpectrum()
    {
        options.PeakLeftEdge = 3;
        options.PeakRightEdge = 3;
        options.IdWindow = 1;
        options.Pattern = &pattern;
        options.EnergyCalibration = &calibration;
    }

    // backgroundTerms: number of background coefficients; stepCoeff: the zone's step parameters.
    void AddZone(int zBeg, int zEnd, int backgroundTerms, TMinimizeOptionBits opts, bool sew = true,
                 TVectr stepCoeff = {})
    {
        TZoneUf z;
        z.zBeg = zBeg;
        z.zEnd = zEnd;
        z.zLength = zEnd - zBeg + 1;
        z.backgrCoeff.assign(static_cast<std::size_t>(backgroundTerms), 0.0L);
        z.stepCoeff = std::move(stepCoeff);
        z.zMinOpts = opts;
        z.flSewL = z.flSewR = sew;
        z.zId = static_cast<int>(zones.size()) + 1;
        zones.push_back(std::move(z));
    }

    // A line of area Area at Channel; the fit starts ShiftP channels off and with width Fw * FwScale.
    int AddPeak(const std::u16string& name, double channel, double fw, double area, double yield = 1,
                double dYield = 0, double shiftP = 0, double fwScale = 1)
    {
        TPeakDatum p;
        p.NuclName = name;
        p.flSpecialLine = IsPseudoNuclide(name);
        p.P = channel;
        p.FW = fw;
        p.E = calibration.EnergyOfChannel(channel);
        p.S = area;
        p.I = p.lib_I = yield;
        p.dI = p.lib_dI = dYield;
        p.peakId = 100 + static_cast<int>(peaks.size());
        truePeaks.push_back(p);
        p.P = channel + shiftP;
        p.FW = fw * fwScale;
        p.P0 = p.P;
        p.Fw0 = p.FW;
        p.S = 0;
        peaks.push_back(p);
        return static_cast<int>(peaks.size()) - 1;
    }

    // Counts: background(channel) plus every true peak with the step of the zone holding it, plus
    // Gaussian noise of sigma sqrt(counts) from the seed (0: no noise). Weights 1 / max(counts, 1).
    template <typename Background> void Generate(Background background, std::uint64_t seed)
    {
        std::mt19937_64 rng(seed);
        auto uniform = [&]() { return (static_cast<double>(rng() >> 11) + 0.5) / 9007199254740992.0; };
        auto normal = [&]() { return std::sqrt(-2 * std::log(uniform())) * std::cos(2 * kPi * uniform()); };
        for (TZoneUf& z : zones) {
            z.zData.assign(static_cast<std::size_t>(z.zLength), 0.0);
            z.zWeights.assign(static_cast<std::size_t>(z.zLength), 0.0);
        }
        for (TZoneUf& z : zones)
            for (int c = z.zBeg; c <= z.zEnd; ++c) {
                double model = background(c);
                for (const TPeakDatum& p : truePeaks) {
                    const TZoneUf* own = &z;
                    for (const TZoneUf& h : zones)
                        if (h.zBeg <= p.P - 1 && p.P - 1 <= h.zEnd) {
                            own = &h;
                            break;
                        }
                    const std::vector<double> step(own->stepCoeff.begin(), own->stepCoeff.end());
                    model += p.S * pattern.PatternAndStep(static_cast<int>(step.size()) - 1, step, p.LineType,
                                                          p.E, p.FW, p.P, c);
                }
                const double counts = seed ? model + std::sqrt(std::max(model, 1.0)) * normal() : model;
                z.zData[static_cast<std::size_t>(c - z.zBeg)] = counts;
                z.zWeights[static_cast<std::size_t>(c - z.zBeg)] = 1 / std::max(counts, 1.0);
            }
    }
};

} // namespace uf_test
