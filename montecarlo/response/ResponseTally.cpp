#include "ResponseTally.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace response {

ResponseTally::ResponseTally(double E0, double w, std::span<const double> kLines,
                             const CalculationParameters& thresholds)
    : FE0(E0), FWidth(w), FThresholds(thresholds)
{
    if (!(std::isfinite(E0) && E0 > 0.0))
        throw std::invalid_argument("Source energy " + std::to_string(E0) + " MeV is not a positive number");
    if (!(std::isfinite(w) && w > 0.0))
        throw std::invalid_argument("Channel width " + std::to_string(w) + " MeV is not a positive number");
    const double channels = std::trunc(E0 / w + 1.0);
    if (!(channels <= MaxChannels))
        throw std::invalid_argument("Source energy " + std::to_string(E0) + " MeV with channels of " +
                                    std::to_string(w) + " MeV needs more than " +
                                    std::to_string(MaxChannels) + " channels");
    if (kLines.size() > static_cast<std::size_t>(MaxXRayEscapeLines))
        throw std::invalid_argument("More than " + std::to_string(MaxXRayEscapeLines) + " X-ray lines");
    const auto n = static_cast<std::size_t>(channels);
    FGrid.resize(n);
    for (std::size_t k = 0; k < n; ++k)
        FGrid[k] = static_cast<double>(k) * w;
    FCounts.assign(n, 0.0);
    FBackscatter.assign(n, 0.0);

    const double centres[] = {AnnihilationLine, E0 - PairEscape, E0 - AnnihilationLine, E0};
    for (double c : centres) {
        FLower.push_back(c - WindowHalfWidth);
        FUpper.push_back(c + WindowHalfWidth);
    }
    for (double line : kLines) {
        FXRayEscape.push_back(E0 - line);
        FLower.push_back(E0 - line - WindowHalfWidth);
        FUpper.push_back(E0 - line + WindowHalfWidth);
    }
    FWindowCounts.assign(FLower.size(), 0.0);

    FCountsAnnihilation = E0 > thresholds.AnnihilationEscapeEmin;
    FCountsXRayEscape = E0 < thresholds.XRayEscapeEmax;
}

ResponseTally ResponseTally::EmptyCopy() const
{
    ResponseTally t = *this;
    t.ClearCounts();
    return t;
}

void ResponseTally::ClearCounts()
{
    std::fill(FCounts.begin(), FCounts.end(), 0.0);
    std::fill(FBackscatter.begin(), FBackscatter.end(), 0.0);
    std::fill(FWindowCounts.begin(), FWindowCounts.end(), 0.0);
    FIndirectPeaks = 0.0;
}

int ResponseTally::Channel(double e) const
{
    const int n = Channels();
    if (!(e > 0.0) || !(e <= static_cast<double>(n) * FWidth))
        return -1;
    // The estimate from the width, corrected against the grid so that the comparison is the one with
    // the stored edges: a deposit exactly on an edge k w belongs to channel k - 1.
    int k = static_cast<int>(std::ceil(e / FWidth)) - 1;
    k = std::clamp(k, 0, n - 1);
    while (k > 0 && !(FGrid[static_cast<std::size_t>(k)] < e))
        --k;
    while (k + 1 < n && FGrid[static_cast<std::size_t>(k + 1)] < e)
        ++k;
    return k;
}

void ResponseTally::ScoreContinuum(double e, int entryMark)
{
    const int k = Channel(e);
    if (k < 0)
        return;
    FCounts[static_cast<std::size_t>(k)] += 1.0;
    if (entryMark == 0)
        FBackscatter[static_cast<std::size_t>(k)] += 1.0;
}

void ResponseTally::Score(double e, int entryMark, bool indirect)
{
    const int windows = WindowCount();
    for (int i = 0; i < windows; ++i) {
        if (!(FLower[static_cast<std::size_t>(i)] < e && e < FUpper[static_cast<std::size_t>(i)]))
            continue;
        const bool counted = i == WindowFullEnergy  ? true
                             : i < WindowFullEnergy ? FCountsAnnihilation
                                                    : FCountsXRayEscape;
        if (counted) {
            FWindowCounts[static_cast<std::size_t>(i)] += 1.0;
            if (indirect)
                FIndirectPeaks += 1.0;
        } else
            ScoreContinuum(e, entryMark);
        return;
    }
    ScoreContinuum(e, entryMark);
}

void ResponseTally::Add(const ResponseTally& other)
{
    for (std::size_t k = 0; k < FCounts.size(); ++k) {
        FCounts[k] += other.FCounts[k];
        FBackscatter[k] += other.FBackscatter[k];
    }
    for (std::size_t i = 0; i < FWindowCounts.size(); ++i)
        FWindowCounts[i] += other.FWindowCounts[i];
    FIndirectPeaks += other.FIndirectPeaks;
}

} // namespace response
