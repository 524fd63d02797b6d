// Synthesis of the spectrum of a line at a new energy from two measured single-line spectra: each
// energy region of the line (below half the backscatter energy, the backscatter peak, the Compton
// continuum, the full-energy peak) is mapped by its relative place onto the same region of the two
// measured lines, and the counts found there are interpolated linearly in energy.

#include "LSpectrum.h"

#include "LPattern.h"
#include "LSpectrumUtils.h"

#include "Rounding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace {

int RoundChannel(double x)
{
    return static_cast<int>(RoundHalfEven(x));
}

// One energy region of a line in channels of its spectrum: channel j belongs when Low <= j < High.
struct TRegion
{
    int Low = 0;
    int High = 0;
    double Centre = 0; // fractional channel

    bool Holds(int j) const { return Low <= j && j < High; }

    // The relative place of channel j: 0 at the centre, 1 at the high edge, -1 at the low edge; 0
    // in a region that has no room on that side.
    double Place(double j) const
    {
        if (j > Centre)
            return High != Centre ? (j - Centre) / (High - Centre) : 0;
        return Centre != Low ? (j - Centre) / (Centre - Low) : 0;
    }

    // The channel at a relative place, kept inside the region.
    int ChannelAt(double rho) const
    {
        const double c = rho >= 0 ? Centre + rho * (High - Centre) : Centre + rho * (Centre - Low);
        return std::clamp(RoundChannel(c), Low, std::max(Low, High - 1));
    }
};

enum TRegionKind
{
    rgLow,         // from the start of the calibration to half the backscatter energy
    rgBackscatter, // around the backscatter peak
    rgCompton,     // the Compton continuum up to the peak
    rgPeak         // the full-energy peak
};
using TRegions = std::array<TRegion, 4>;

// The FWHM (keV) of a line of spectrum S, refused when it is not positive: the peak region and
// the peak pattern divide by it.
double LineWidth(const TSpectrum& S, double E, const char* Which)
{
    const double w = EnergyToFWHM(&S.FWClbr(), E);
    if (!(w > 0) || !std::isfinite(w))
        throw ESpectrumDomainError(
            QStringLiteral("The %1 spectrum's width at %2 keV is %3 keV: a spectrum is "
                           "synthesised only from lines of positive width")
                .arg(QLatin1String(Which))
                .arg(E)
                .arg(w)
                .toStdString());
    return w;
}

// The four regions of a line at x keV in spectrum S. Regions rgLow and rgPeak have their centre at
// the channel of 0 keV.
TRegions LineRegions(const TSpectrum& S, double x, double w, double leftEdge, double rightEdge)
{
    const TClEnergy* cal = &S.EnCLbr();
    const double C = ComptonEdgeEnergy(x), B = BackscatterEnergy(x);
    std::array<double, 4> L{}, H{};
    L[rgPeak] = x - w * leftEdge;
    H[rgPeak] = x + w * rightEdge;
    L[rgLow] = ChannelToEnergy(cal, cal->ClBeg());
    H[rgLow] = B / 2;
    L[rgBackscatter] = B / 2;
    H[rgBackscatter] = std::min(1.5 * B, L[rgPeak]);
    L[rgCompton] = std::min(std::max(2 * C - x, B / 2), 1.5 * B);
    H[rgCompton] = L[rgPeak];
    const double zero = EnergyToChannel(cal, 0);
    TRegions r;
    for (int k = rgLow; k <= rgPeak; ++k)
        r[k] = {RoundChannel(EnergyToChannel(cal, L[k])), RoundChannel(EnergyToChannel(cal, H[k])), zero};
    r[rgBackscatter].Centre = EnergyToChannel(cal, B);
    r[rgCompton].Centre = EnergyToChannel(cal, C);
    return r;
}

double RegionSum(const TSpectrum& S, const TRegion& r)
{
    double total = 0;
    for (int j = r.Low; j < r.High; ++j)
        total += S.GetChannel(j);
    return total;
}

void CheckCalibrated(const TSpectrum& S, const char* Which)
{
    if (S.EnCLbr().Empty() || S.FWClbr().Empty())
        throw ESpectrumDomainError(
            QStringLiteral("The %1 spectrum has no energy and width calibrations: a spectrum "
                           "is synthesised only from calibrated spectra")
                .arg(QLatin1String(Which))
                .toStdString());
}

} // namespace

bool TSpectrum::CreateSpectrum(const TSpectrum& SubSpectrum, const TSynthesisQuery& Query)
{
    double E1 = 530, E2 = 700, Ex = 661.66; // keV
    if (!Query || !Query(E1, E2, Ex))
        return false;

    // Everything that can refuse the synthesis is checked before the first change.
    if (!std::isfinite(E1) || !std::isfinite(E2) || !std::isfinite(Ex))
        throw ESpectrumDomainError(
            QStringLiteral("Synthesis energies %1, %2 and %3 keV: every energy must be a number")
                .arg(E1)
                .arg(E2)
                .arg(Ex)
                .toStdString());
    if (E1 == E2)
        throw ESpectrumDomainError(
            QStringLiteral("A spectrum is synthesised from lines of two different energies "
                           "(E1 = E2 = %1 keV given)")
                .arg(E1)
                .toStdString());
    CheckCalibrated(*this, "synthesised");
    CheckCalibrated(SubSpectrum, "other");
    const TPeakPattern* pattern = SubSpectrum.PeakPattern();
    if (!pattern)
        throw EPatternError("The other spectrum of a synthesis has no peak pattern");
    const double w1 = LineWidth(*this, E1, "synthesised");
    const double wx = LineWidth(*this, Ex, "synthesised");
    const double w2 = LineWidth(SubSpectrum, E2, "other");
    const double chEx = EnergyToChannel(FEnClbr.get(), Ex);
    const double fwEx = GetFWN(chEx); // channels
    if (!(fwEx > 0))
        throw ESpectrumDomainError(
            QStringLiteral("The width at %1 keV is %2 channels: a positive width is needed")
                .arg(Ex)
                .arg(fwEx)
                .toStdString());

    const double ple = FConfig->PeakLeftEdge(), pre = FConfig->PeakRightEdge();
    const TRegions set1 = LineRegions(*this, E1, w1, ple, pre);
    const TRegions target = LineRegions(*this, Ex, wx, ple, pre);
    const TRegions set2 = LineRegions(SubSpectrum, E2, w2, ple, pre);
    const double T1 = RegionSum(*this, set1[rgPeak]);
    const double T2 = RegionSum(SubSpectrum, set2[rgPeak]);
    // Linear interpolation in energy between the line at E1 and the line at E2.
    const auto interpolate = [&](double A1, double A2) {
        return ((E2 - Ex) * A1 + (Ex - E1) * A2) / (E2 - E1);
    };
    const double peakArea = interpolate(T1, T2);

    EnsureSubBuffers();
    TData& out = *FSubData;
    for (int i = 0; i < MaxChannels; ++i) {
        out[i] = 0;
        (*FSubWeights)[i] = (*FWeights)[i];
    }
    const int first = std::max(target[rgLow].Low, 0);
    const int last = std::min(target[rgPeak].High, MaxChannels);
    for (int j = first; j < last; ++j) {
        int regions[2] = {-1, -1};
        int count = 0;
        for (int r = rgLow; r <= rgPeak && count < 2; ++r)
            if (target[r].Holds(j))
                regions[count++] = r;
        if (count == 0)
            continue;
        if (count == 1 && regions[0] == rgPeak) {
            out[j] = pattern->PatternAndStep(j, chEx, fwEx, Ex, lnGamma) * peakArea;
            continue;
        }
        // The counts at the same relative place of each region in the two measured spectra; a
        // channel in two regions takes both, each weighted by how far it lies inside the other.
        const auto counts = [&](int r, double rho) {
            return std::pair<double, double>(GetChannel(set1[r].ChannelAt(rho)),
                                             SubSpectrum.GetChannel(set2[r].ChannelAt(rho)));
        };
        double N1 = 0, N2 = 0;
        const double rho1 = target[regions[0]].Place(j);
        if (count == 1)
            std::tie(N1, N2) = counts(regions[0], rho1);
        else {
            const double rho2 = target[regions[1]].Place(j);
            const double a1 = std::fabs(rho1), a2 = std::fabs(rho2);
            const double f1 = a1 + a2 > 0 ? a2 / (a1 + a2) : 0.5;
            const auto [n11, n21] = counts(regions[0], rho1);
            const auto [n12, n22] = counts(regions[1], rho2);
            N1 = f1 * n11 + (1 - f1) * n12;
            N2 = f1 * n21 + (1 - f1) * n22;
        }
        out[j] = interpolate(N1, N2);
    }
    // Counts cannot be negative (an energy outside E1..E2 extrapolates) nor exceed 32 bits.
    constexpr double kMaxCount = std::numeric_limits<std::uint32_t>::max();
    for (int i = 1; i < FSize; ++i)
        (*FData)[i] = static_cast<std::uint32_t>(std::clamp(RoundHalfEven(out[i]), 0.0, kMaxCount));
    ScanMaxMin();
    return true;
}
