// Background subtraction of a spectrum: peak by peak into the subtraction peak list, or channel by
// channel (re-binned by energy and scaled by the live-time ratio) into the subtracted-values
// buffer with its own weights. The counts themselves are never changed here.

#include "LSpectrum.h"

#include "LEfficiency.h"
#include "LSpectrumUtils.h"

#include "Rounding.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The live-time ratio of this spectrum to the other one.
double LiveTimeRatio(const TSpectrum& self, const TSpectrum& other)
{
    if (!(other.LiveTime() > 0))
        throw ESpectrumDomainError(
            QStringLiteral("The spectrum to subtract has live time %1 s: a positive live time is needed")
                .arg(other.LiveTime())
                .toStdString());
    return self.LiveTime() / other.LiveTime();
}

void FillPeaksFromHeader(TSpectrum& s)
{
    if (s.Peaks().Count() == 0 && !s.HeaderPeaks().isEmpty())
        s.Peaks().FromString(s.HeaderPeaks().join(QStringLiteral("\r\n")));
}

} // namespace

void TSpectrum::SetBackgroundSpectrum(const ISpectraReader* SpectraReader)
{
    if (!SpectraReader)
        return;
    std::unique_ptr<TSpectrum> bg = Load(SpectraReader, FConfig.get());
    FillPeaksFromHeader(*bg);
    FBgSpectrum = std::move(bg);
}

void TSpectrum::SetBackgroundSpectrum(std::unique_ptr<TSpectrum> SubSpectrum)
{
    if (SubSpectrum)
        FillPeaksFromHeader(*SubSpectrum);
    FBgSpectrum = std::move(SubSpectrum);
}

void TSpectrum::ClearBackground()
{
    FBgSpectrum.reset();
}

void TSpectrum::EnsureSubBuffers()
{
    if (!FSubData)
        FSubData = std::make_unique<TData>();
    if (!FSubWeights)
        FSubWeights = std::make_unique<TData>();
}

void TSpectrum::SubtractBackground(TBackgroundSubtractType BSType)
{
    if (!FBgSpectrum)
        return;
    const bool backgroundChanged = FConfig->Changes().Contains(ccBckgSpe);
    if (FBackgrSubType == bstCounts && !backgroundChanged)
        return;
    switch (BSType) {
    case bstPeaks: {
        const double t = LiveTimeRatio(*this, *FBgSpectrum);
        const double window = FConfig->IdWindow();
        FSubPeaks->Clear();
        for (const auto& peak : *FPeaks) {
            std::unique_ptr<TPeak> copy = TPeak::Copy(*peak);
            for (const auto& bg : FBgSpectrum->Peaks())
                if (std::fabs(bg->Energy - copy->Energy) < window) {
                    copy->Area -= t * bg->Area;
                    copy->dArea = std::sqrt(std::pow(t * bg->dArea, 2) + copy->dArea * copy->dArea);
                }
            FSubPeaks->Add(std::move(copy));
        }
        FBackgrSubType = bstPeaks;
        break;
    }
    case bstCounts:
        SubtractByEnergy(*FBgSpectrum, false, true);
        break;
    case bstNone:
        break;
    }
}

void TSpectrum::SubBackgrPeaksModel()
{
    if (!FBgSpectrum)
        return;
    const double t = LiveTimeRatio(*this, *FBgSpectrum);
    // Every background peak on this spectrum's scale, checked before anything changes: the peak
    // model divides by the width.
    struct TModelPeak
    {
        TLineType LineType;
        double Energy;   // keV
        double Position; // channel of this spectrum
        double Fwhm;     // channels
        double Area;     // counts scaled to this spectrum's live time
    };
    std::vector<TModelPeak> peaks;
    for (const auto& peak : FBgSpectrum->Peaks()) {
        const double fwhm = GetFWN(peak->Channel);
        if (!(fwhm > 0))
            throw ESpectrumDomainError(
                QStringLiteral("The background peak at %1 keV has a width of %2 channels here: "
                               "a positive width calibration is needed")
                    .arg(peak->Energy)
                    .arg(fwhm)
                    .toStdString());
        peaks.push_back({peak->LineType, peak->Energy, EnergyToChannel(FEnClbr.get(), peak->Energy), fwhm,
                         peak->Area * t});
    }
    EnsureSubBuffers();
    for (int i = 0; i < MaxChannels; ++i) {
        (*FSubData)[i] = (*FData)[i];
        (*FSubWeights)[i] = (*FWeights)[i];
    }
    const int lo = std::max(FChBegin - 1, 0), hi = std::min(FChEnd - 1, MaxChannels - 1);
    for (int i = lo; i <= hi; ++i) {
        double x = (*FData)[i];
        for (const TModelPeak& p : peaks) {
            double pattern = 0, step = 0;
            x -= PeakStepAndPattern(*this, p.LineType, pattern, i, p.Position, p.Fwhm, p.Energy, step) *
                 p.Area;
        }
        (*FSubData)[i] = RoundHalfEven(x);
    }
    FBackgrSubType = bstCounts;
    ScanMaxMin();
}

void TSpectrum::ResetSubtraction()
{
    const bool wasCounts = FBackgrSubType == bstCounts;
    FBackgrSubType = bstNone;
    if (wasCounts)
        ScanMaxMin();
}

void TSpectrum::SubtractSpectrum(TSpectrum& SubSpectrum, bool SuppressNegative)
{
    SubtractByEnergy(SubSpectrum, SuppressNegative, false);
}

// The channel re-binning of SubtractSpectrum; Background selects the background variant (negative
// values kept, a one-sided average at channel 0, weight thresholds of 1 instead of 10).
void TSpectrum::SubtractByEnergy(TSpectrum& Other, bool SuppressNegative, bool Background)
{
    const double t = LiveTimeRatio(*this, Other);
    EnsureSubBuffers();
    TData& data = *FSubData;
    TData& weights = *FSubWeights;
    for (int i = 0; i < MaxChannels; ++i) {
        data[i] = (*FData)[i];
        weights[i] = (*FWeights)[i];
    }
    Other.EnCLbr().SetClBeg(0);
    Other.EnCLbr().SetClEnd(Other.Size() - 1);

    // Positions of this spectrum's channel edges on the other spectrum's scale, to 0.01 channel.
    const int clBeg = FEnClbr->ClBeg();
    const int clEnd = std::min(FEnClbr->ClEnd(), MaxChannels - 1);
    std::vector<double> q(MaxChannels + 1, 0.0);
    int s = clBeg - 1;
    int e = Other.Size() - 1;
    for (int k = std::max(clBeg - 1, 0); k <= clEnd; ++k) {
        const double p =
            std::round(EnergyToChannel(&Other.EnCLbr(), ChannelToEnergy(FEnClbr.get(), k)) * 100) / 100;
        // The end position is kept as well: the last channel formed (e - 1) reaches up to it.
        q[static_cast<std::size_t>(k)] = p;
        if (p < 1)
            ++s;
        else if (p > Other.Size()) {
            e = k;
            break;
        }
    }
    // Only channels whose both edges were placed can be formed.
    s = std::max(s, 0);
    e = std::min(e, clEnd);
    // The other spectrum has no counts beyond its last channel.
    const auto other = [&](int i) {
        return i < Other.Size() ? static_cast<double>(Other.GetChannel(i)) : 0.0;
    };
    for (int j = s; j <= e - 1; ++j) {
        const double a = q[static_cast<std::size_t>(j)], b = q[static_cast<std::size_t>(j) + 1];
        const int lo = static_cast<int>(std::trunc(a)), hi = static_cast<int>(std::trunc(b));
        double A = 0;
        for (int m = lo; m <= hi; ++m)
            A += other(m);
        const double B = A - (a - lo) * other(lo) - (1 - (b - hi)) * other(hi);
        const double u = t * B;
        const double count = (*FData)[j];
        double value = count - u;
        if (value < 0 && SuppressNegative && !Background)
            value = 0;
        data[j] = value;
        weights[j] = t * u + count; // the variance of the difference
    }
    // Smoothed variances.
    std::vector<double> w(MaxChannels, 0.0);
    for (int j = s; j <= e - 1; ++j) {
        if (j == 0)
            w[0] = (weights[0] + weights[1]) / 2;
        else
            w[static_cast<std::size_t>(j)] = (weights[j - 1] + weights[j] + weights[j + 1]) / 3;
    }
    const double threshold = Background ? 1 : 10;
    const double k = FConfig->DiffNonlin() / 100;
    for (int j = s; j <= e - 1; ++j) {
        const double wj = w[static_cast<std::size_t>(j)];
        if (wj > threshold) {
            weights[j] = 1 / ((k * k + 1) * wj);
            continue;
        }
        // Too few counts: a window grows around the channel until it holds enough.
        double S = wj;
        int n = 1;
        for (int l = 1;; ++l) {
            const bool right = j + l < e - 1, left = j - l > s;
            if (right) {
                S += w[static_cast<std::size_t>(j + l)];
                ++n;
            }
            if (left) {
                S += w[static_cast<std::size_t>(j - l)];
                ++n;
            }
            if (n > 20 || S > threshold || (!right && !left))
                break;
        }
        weights[j] = n / std::max(S, 0.3);
    }
    FBackgrSubType = bstCounts;
    ScanMaxMin();
}

void TSpectrum::SubtractSpectrum2(const TSpectrum& SubSpectrum, bool SuppressNegative)
{
    EnsureSubBuffers();
    for (int i = 0; i < MaxChannels; ++i) {
        (*FSubData)[i] = (*FData)[i];
        (*FSubWeights)[i] = (*FWeights)[i];
    }
    for (int i = 1; i < FSize && i < SubSpectrum.Size(); ++i) {
        double value = static_cast<double>((*FData)[i]) - SubSpectrum.GetChannel(i);
        if (value < 0 && SuppressNegative)
            value = 0;
        (*FSubData)[i] = value;
    }
    FBackgrSubType = bstCounts;
    ScanMaxMin();
}
