#pragma once
// A synthetic 1024-channel spectrum for the plot's tests, screenshots and benchmark: 1 keV per
// channel, a constant FWHM of 4 channels, a Gaussian peak-shape pattern, a falling continuum with
// Gaussian peaks and Poisson noise from a fixed seed. MakeFittedSpectrum adds two fitted zones (a
// doublet and a single peak) and leaves a third peak (channel index 500) without a zone.

#include "LPattern.h"
#include "PlotGeometry.h"
#include "LSpectrum.h"
#include "ZoneTestSpectra.h"

#include <QColor>
#include <QImage>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace plottest {

using zonetest::kFwhm; // channels of the 1024-channel spectrum
struct TLine
{
    double Channel; // index
    double Area;
};

inline std::vector<TLine> Lines()
{
    return {{300, 30000}, {312, 12000}, {500, 20000}, {700, 40000}};
}

// The peaks have the shape of the spectrum's own pattern, so that the fitted curves meet the counts.
inline std::vector<std::uint32_t> Counts(int Size = 1024, unsigned Seed = 20261216)
{
    std::mt19937 rng(Seed);
    TPeakPattern pattern(ctPPD);
    pattern.AddGaussSection(500, 40);
    const double scale = Size / 1024.0; // the same picture at any number of channels
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(Size));
    for (int i = 0; i < Size; ++i) {
        double mean = 40 + 400 * std::exp(-i / scale / 250);
        for (const TLine& l : Lines())
            mean += l.Area * scale *
                    pattern.Pattern(i, l.Channel * scale, kFwhm * scale, l.Channel, lnGamma);
        counts[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(std::poisson_distribution<int>(mean)(rng));
    }
    return counts;
}

// The zone tests' spectrum (1 keV per channel, FWHM 4 keV, the Gaussian pattern) over the counts,
// processing channel indexes 20 .. Size - 21; a larger spectrum keeps the same picture in keV.
inline std::unique_ptr<TSpectrum> MakeSpectrum(int Size = 1024)
{
    auto s = zonetest::MakeSpectrum(Counts(Size));
    s->SetChBegin(20);
    s->SetChEnd(Size - 21);
    if (Size != 1024) {
        TClEnRec rec;
        rec.LowPow = 1;
        rec.LowCoeff[1] = 1024.0 / Size;
        s->EnCLbr().SetClEnRec(rec);
    }
    return s;
}

inline std::unique_ptr<TPeak> MakePeak(double Channel, double Area, double Fwhm = kFwhm)
{
    auto p = std::make_unique<TPeak>(Channel, 0.1, Channel, Fwhm, Fwhm, 0.1, Area, std::sqrt(Area + 1),
                                     static_cast<int>(Channel - 3 * Fwhm), static_cast<int>(Channel + 3 * Fwhm), 0);
    p->OrgFWHMChannel = Fwhm;
    p->OrgFWHM = kFwhm;
    return p;
}

// Peaks at every line; fitted zones over the doublet (285 .. 330) and the peak at 700 (685 .. 715),
// channels scaled to the size.
inline std::unique_ptr<TSpectrum> MakeFittedSpectrum(int Size = 1024)
{
    const double scale = Size / 1024.0;
    auto s = MakeSpectrum(Size);
    for (const TLine& l : Lines())
        s->AddPeak(*MakePeak(l.Channel * scale, l.Area * scale, kFwhm * scale));
    for (const auto& [b, e] : {std::pair{285, 330}, std::pair{685, 715}}) {
        TZone* z = s->AddZone(s->CreateZone(static_cast<int>(b * scale), static_cast<int>(e * scale)), false);
        s->Zones().UpdateZonesPeaks();
        z->SetBackFactor(1);
    }
    s->Zones().FitZones();
    return s;
}

// How a trace drawn in Colour crosses the plot: pixel columns without it, and columns whose stroke
// does not meet the previous column's (a line broken into dashes). Columns within a pixel of SkipX
// (the marker's line) are left out.
struct TTraceBreaks
{
    int Empty = 0;
    int Broken = 0;
};

inline TTraceBreaks TraceBreaks(const QImage& Picture, const TPlotRect& Plot, QColor Colour, int SkipX)
{
    TTraceBreaks b;
    int prevTop = -1, prevBottom = -1;
    for (int x = Plot.Left + 2; x < Plot.Right - 2; ++x) {
        int top = -1, bottom = -1;
        if (std::abs(x - SkipX) > 1)
            for (int y = Plot.Top; y < Plot.Bottom; ++y)
                if (QColor(Picture.pixel(x, y)) == Colour) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                }
        if (top < 0) {
            b.Empty += std::abs(x - SkipX) > 1;
            prevTop = -1;
            continue;
        }
        if (prevTop >= 0 && (top > prevBottom + 1 || bottom < prevTop - 1))
            ++b.Broken;
        prevTop = top;
        prevBottom = bottom;
    }
    return b;
}

} // namespace plottest
