// Peak search: correlation of the counts with the Gaussian filter whose width follows the width
// calibration, and the significance test of the correlation's local maxima.

#include "LSpectrum.h"

#include "LPattern.h"
#include "LPeakFilter.h"

#include "Rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

double BufferValue(const std::unique_ptr<TData>& Buffer, int Index)
{
    return Buffer && Index >= 0 && Index < MaxChannels ? (*Buffer)[static_cast<std::size_t>(Index)] : 0.0;
}

} // namespace

double TSpectrum::Convol(int Index) const
{
    return BufferValue(FConvol, Index);
}

double TSpectrum::dConvol(int Index) const
{
    return BufferValue(FdConvol, Index);
}

double TSpectrum::ConvolEx(int Index) const
{
    return BufferValue(FConvolEx, Index);
}

void TSpectrum::EnsureSearchBuffers()
{
    for (std::unique_ptr<TData>* buffer : {&FConvol, &FdConvol, &FConvolEx})
        if (!*buffer)
            *buffer = std::make_unique<TData>();
}

void TSpectrum::ClearSearchBuffers(int ABeg, int AEnd)
{
    EnsureSearchBuffers();
    const int lo = std::clamp(ABeg - 1, 0, MaxChannels - 1);
    const int hi = std::clamp(AEnd + 1, 0, MaxChannels - 1);
    for (int i = lo; i <= hi; ++i) {
        (*FConvol)[i] = 0;
        (*FdConvol)[i] = 0;
        (*FConvolEx)[i] = 0;
    }
}

std::vector<double> TSpectrum::SearchWidths(int ABeg, int AEnd) const
{
    std::vector<double> widths(static_cast<std::size_t>(std::max(AEnd - ABeg + 1, 0)), 0.0);
    if (widths.empty())
        return widths;
    // GetFWN(i) is W(E(i)) / (width in energy of the channels around i): E(i) +- W / 2 turned back
    // into channels. That inversion is iterative for most calibrations, so here it runs on a table of
    // the energies at whole channels (linear between them, which for a smooth calibration is exact
    // to far below a thousandth of a channel) with pointers that only move up. Wherever the table
    // does not serve (energies not rising, a bound outside it, a width GetFWN would replace) the
    // channel takes GetFWN itself.
    const TClEnergy* en = FEnClbr.get();
    const TClFw* fw = FFWClbr.get();
    const double widest = std::max(GetFWN(ABeg), GetFWN(AEnd));
    const int pad = static_cast<int>(std::ceil(std::isfinite(widest) ? std::min(widest, 1e6) : 0.0)) + 4;
    const int lo = ABeg - pad, hi = AEnd + pad;
    std::vector<double> E(static_cast<std::size_t>(hi - lo + 1));
    bool rising = true;
    for (int c = lo; c <= hi; ++c) {
        E[static_cast<std::size_t>(c - lo)] = ChannelToEnergy(en, c);
        rising = rising && (c == lo || E[static_cast<std::size_t>(c - lo)] > E[static_cast<std::size_t>(c - lo - 1)]);
    }
    if (!rising) {
        for (int i = ABeg; i <= AEnd; ++i)
            widths[static_cast<std::size_t>(i - ABeg)] = GetFWN(i);
        return widths;
    }
    const std::size_t last = E.size() - 1;
    // The channel of energy e, from the cell the pointer k has reached; NaN outside the table.
    const auto channelOf = [&](double e, std::size_t& k) {
        if (!(e >= E[0]) || !(e <= E[last]))
            return std::numeric_limits<double>::quiet_NaN();
        while (k + 1 < last && E[k + 1] < e)
            ++k;
        return static_cast<double>(lo) + static_cast<double>(k) + (e - E[k]) / (E[k + 1] - E[k]);
    };
    std::size_t kl = 0, kr = 0;
    for (int i = ABeg; i <= AEnd; ++i) {
        const double e = E[static_cast<std::size_t>(i - lo)];
        const double W = EnergyToFWHM(fw, e);
        const double R = channelOf(e + W / 2, kr) - channelOf(e - W / 2, kl);
        widths[static_cast<std::size_t>(i - ABeg)] = R >= 1 && W >= 0 ? R : GetFWN(i);
    }
    return widths;
}

void TSpectrum::CorrelationPass(int& ABeg, int& AEnd)
{
    TData& C = *FConvol;
    TData& D = *FdConvol;
    TData& E = *FConvolEx;
    const bool subtracted = ChannelsSubtracted() && FSubData && FSubWeights;
    const int first = ABeg;
    const std::vector<double> widths = SearchWidths(ABeg, AEnd);
    TDoubleArray F;
    double builtFor = std::numeric_limits<double>::quiet_NaN();
    bool built = false;
    int m = 0;
    const int last = AEnd;
    for (int i = ABeg; i <= last; ++i) {
        const double w = widths[static_cast<std::size_t>(i - first)];
        const double sigma = w / 2.3 * 0.8;
        // The filter depends on the width alone: where it has not changed the last one serves.
        if (!(sigma == builtFor)) {
            builtFor = sigma;
            built = FilterProc(sigma, F, m);
        }
        if (!built)
            continue;
        if (i - m < 0) {
            ++ABeg;
            continue;
        }
        if (i + m > AEnd || i + m >= MaxChannels) {
            --AEnd;
            break;
        }
        if (subtracted) {
            for (int j = 0; j <= 2 * m; ++j) {
                const int k = i - m + j;
                const double f = F[static_cast<std::size_t>(j)];
                C[i] += (*FSubData)[k] * f;
                if ((*FSubWeights)[k] > 0)
                    D[i] += f * f / (*FSubWeights)[k];
            }
            continue;
        }
        // Sums in locals (the buffers start at 0 for the range), counts read through one pointer.
        const auto* counts = FData->data() + (i - m);
        const double* filter = F.data();
        double S = 0, c = 0, d = 0;
        for (int j = 0; j <= 2 * m; ++j) {
            const double n = counts[j];
            const double f = filter[j];
            c += n * f;
            d += n * f * f;
            S += n;
        }
        C[i] += c;
        D[i] += d;
        if (S / (2 * m + 1) < 3) {
            const double B =
                (2 * m + 1) * 0.25 * (double((*FData)[i - m]) + (*FData)[i - m + 1] + (*FData)[i + m - 1] + (*FData)[i + m]);
            E[i] = (S - B) / std::sqrt(S + B + 0.01);
        }
    }
}

bool TSpectrum::NextSearchMaximum(double Sens, int& p, int AEnd, double& Position, double& Amplitude) const
{
    const TData& C = *FConvol;
    const TData& D = *FdConvol;
    const TData& E = *FConvolEx;
    for (;;) {
        ++p;
        if (p + 1 >= MaxChannels)
            return false;
        if (p < 1 || !(C[p - 1] < C[p] && C[p] > C[p + 1] && D[p] > 0)) {
            if (p >= AEnd)
                return false;
            continue;
        }
        const double own = C[p] / std::sqrt(D[p]);
        double f = own;
        if (C[p - 1] > 0 && C[p + 1] > 0 && D[p - 1] > 0 && D[p + 1] > 0)
            f = C[p - 1] / std::sqrt(D[p - 1]) + f + C[p + 1] / std::sqrt(D[p + 1]);
        // The sum over the neighbours serves peaks many channels wide, whose correlation is smooth.
        // A peak of two or three channels has a correlation as narrow as the filter: its neighbours
        // hold little or turn negative, so it would need twice the sensitivity in one channel; its
        // own significance at the sensitivity accepts it.
        bool accepted = f > 2 * Sens || own > Sens;
        if (!accepted && f > 1) {
            const double limit = 4 * Sens / f;
            accepted = E[p - 1] > limit || E[p] > limit || E[p + 1] > limit;
        }
        if (!accepted) {
            if (p >= AEnd)
                return false;
            continue;
        }
        const double delta = 0.5 * (C[p + 1] - C[p - 1]) / (2 * C[p] - C[p - 1] - C[p + 1]) + 1;
        Position = p + delta;
        Amplitude = (C[p + 1] - C[p - 1]) * delta / 4 + 2.64 * C[p];
        return true;
    }
}

std::vector<double> TSpectrum::ResidualSearch(double Sens) const
{
    std::vector<double> found;
    const int ABeg = std::max(FChBegin, 0), AEnd = std::min(FChEnd, FSize - 1);
    if (!FPeakPattern || FPeaks->Count() == 0 || FEnClbr->Empty() || FFWClbr->Empty() || AEnd - ABeg < 3)
        return found;
    const auto at = [&](int i) { return static_cast<std::size_t>(i - ABeg); };
    std::vector<double> X(at(AEnd) + 1), V(at(AEnd) + 1);
    for (int i = ABeg; i <= AEnd; ++i)
        V[at(i)] = X[at(i)] = (*FData)[static_cast<std::size_t>(i)];
    for (const auto& p : *FPeaks) {
        if (!(p->Area > 0) || !(p->FWHMChannel > 0))
            continue;
        // The shape falls below a millionth of its top beyond three widths.
        const int reach = static_cast<int>(std::ceil(3 * p->FWHMChannel)) + 1;
        const int centre = static_cast<int>(RoundHalfEven(p->Channel - 1));
        for (int i = std::max(ABeg, centre - reach); i <= std::min(AEnd, centre + reach); ++i)
            X[at(i)] -= p->Area * FPeakPattern->Pattern(i, p->Channel, p->FWHMChannel, p->Energy, p->LineType);
    }
    const std::vector<double> widths = SearchWidths(ABeg, AEnd);
    std::vector<double> C(X.size(), 0.0), D(X.size(), 0.0);
    TDoubleArray F;
    double builtFor = std::numeric_limits<double>::quiet_NaN();
    bool built = false;
    int m = 0;
    for (int i = ABeg; i <= AEnd; ++i) {
        const double sigma = widths[at(i)] / 2.3 * 0.8;
        if (!(sigma == builtFor)) {
            builtFor = sigma;
            built = FilterProc(sigma, F, m);
        }
        if (!built || i - m < ABeg)
            continue;
        if (i + m > AEnd)
            break;
        for (int j = 0; j <= 2 * m; ++j) {
            const double f = F[static_cast<std::size_t>(j)];
            C[at(i)] += X[at(i - m + j)] * f;
            D[at(i)] += V[at(i - m + j)] * f * f;
        }
    }
    std::vector<std::pair<double, double>> maxima; // significance, channel number
    for (int p = ABeg + 1; p < AEnd; ++p) {
        const double c = C[at(p)], d = D[at(p)];
        if (!(C[at(p - 1)] < c && c > C[at(p + 1)] && d > 0))
            continue;
        // The maximum's own significance: each line found here costs the residual step's fits,
        // and the search's sum over three neighbours lets through maxima of two standard deviations
        // that its own fits then clear away.
        const double f = c / std::sqrt(d);
        if (!(f > Sens))
            continue;
        // As in the search: the parabola through the three correlations, p + delta a channel number.
        const double delta = 0.5 * (C[at(p + 1)] - C[at(p - 1)]) / (2 * c - C[at(p - 1)] - C[at(p + 1)]) + 1;
        const double channel = p + delta;
        const bool onPeak = std::any_of(FPeaks->begin(), FPeaks->end(), [&](const auto& q) {
            return std::fabs(q->Channel - channel) < 0.5 * GetFWN(q->Channel);
        });
        if (!onPeak)
            maxima.emplace_back(f, channel);
    }
    std::sort(maxima.begin(), maxima.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [f, channel] : maxima)
        found.push_back(channel);
    return found;
}

void TSpectrum::SearchPeaksInZone(double Sens, int ABeg, int AEnd)
{
    // Without both calibrations the search has no peak width to look for: it would find nothing
    // and say nothing.
    if (FEnClbr->Empty())
        throw ESpectrumDomainError("The spectrum has no energy calibration: peaks cannot be searched for "
                                   "without knowing their width in channels");
    if (FFWClbr->Empty())
        throw ESpectrumDomainError("The spectrum has no width (FWHM) calibration: peaks cannot be searched "
                                   "for without knowing their width");
    ABeg = std::max(ABeg, 0);
    AEnd = std::min(AEnd, FSize - 1);
    if (AEnd < ABeg)
        return;
    // A repeated search starts from clean buffers, so it finds what the first one found.
    ClearSearchBuffers(ABeg, AEnd);
    CorrelationPass(ABeg, AEnd);
    const bool subtracted = ChannelsSubtracted() && FSubData;
    const auto value = [&](int i) {
        if (i < 0 || i >= MaxChannels)
            return 0.0;
        return subtracted ? (*FSubData)[i] : static_cast<double>((*FData)[i]);
    };
    int p = ABeg;
    double x = 0, a = 0;
    while (NextSearchMaximum(Sens, p, AEnd, x, a)) {
        TPeak peak;
        peak.Channel = x;
        peak.Energy = ChannelToEnergy(FEnClbr.get(), x);
        peak.FWHM = EnergyToFWHM(FFWClbr.get(), peak.Energy);
        const double w = GetFWN(x);
        peak.FWHMChannel = w;
        peak.OrgChannel = peak.Channel;
        peak.OrgEnergy = peak.Energy;
        peak.OrgFWHMChannel = w;
        peak.OrgFWHM = peak.FWHM;
        peak.Area = std::sqrt(w) * a;
        // The counts of the channels within 0.8 widths of the peak (x is a channel number, one
        // above the index of the channel it lies in).
        double S = 0;
        const int first = static_cast<int>(RoundHalfEven(x - 1 - 0.8 * w));
        const int last = static_cast<int>(RoundHalfEven(x - 1 + 0.8 * w));
        for (int i = first; i <= last; ++i)
            S += value(i);
        peak.dArea = std::sqrt(S + std::fabs(S - peak.Area));
        peak.LeftBound = PeakLeftBound(x, w);
        peak.RightBound = PeakRightBound(x, w);
        peak.PeakState = psValid;
        std::uint32_t gross = 0;
        for (int i = std::max(peak.LeftBound, 0); i <= std::min(peak.RightBound, MaxChannels - 1); ++i)
            gross += (*FData)[i];
        peak.GrossArea = gross;
        peak.SetErrors();
        AddPeak(peak);
    }
}

void TSpectrum::Search(double Sens)
{
    SearchPeaksInZone(Sens, FChBegin, FChEnd);
    ConfiguredMarkUp();
    RunPeaksHandlers();
}

void TSpectrum::RoughArea(TPeak& Peak) const
{
    const int L = Peak.LeftBound, R = Peak.RightBound;
    if (L < 0 || R <= 0 || R - L < 1 || R >= MaxChannels)
        return;
    std::uint32_t gross = 0;
    for (int i = L; i <= R; ++i)
        gross += (*FData)[i];
    Peak.GrossArea = gross;
    const double B = (double((*FData)[L]) + (*FData)[R]) / 2 * (R - L);
    Peak.Area = gross - B;
    Peak.dArea = std::max(std::sqrt(double(gross)) + std::sqrt(std::fabs(B)), 3.0);
}
