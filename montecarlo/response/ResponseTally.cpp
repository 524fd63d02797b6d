/*
 * Turns the energy a history deposits into one count, either in a narrow peak window or in a
 * continuum channel. The constructor fixes the channel edges, the window bounds and the two flags
 * that say which peaks count at this E0. ScoreCode reads only these and packs its decision into an
 * integer, which Apply later unpacks to raise the counts and their running totals. A code is
 * therefore meaningful only for a tally with the same grid and windows, and Add likewise expects
 * matching arrays.
 */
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
    // The count stays a double until it is checked, since an E0/w too large for an integer, or
    // infinite, must fail the test below before the cast. With E0 = 1 and w = 0.25 there are 5
    // channels with edges 0 to 1; E0 itself falls in channel 3, whose upper edge is inclusive.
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

    // The order must match the Window enum, because the position in FLower and FUpper is the
    // window index. At low E0 an escape centre is negative, and no positive deposit reaches that
    // window.
    const double centres[] = {AnnihilationLine, E0 - PairEscape, E0 - AnnihilationLine, E0};
    for (double c : centres) {
        FLower.push_back(c - WindowHalfWidth);
        FUpper.push_back(c + WindowHalfWidth);
    }
    // X-ray line i gets window FirstXRayWindow + i and entry i of FXRayEscape, so both follow the
    // order of kLines.
    for (double line : kLines) {
        FXRayEscape.push_back(E0 - line);
        FLower.push_back(E0 - line - WindowHalfWidth);
        FUpper.push_back(E0 - line + WindowHalfWidth);
    }
    FWindowCounts.assign(FLower.size(), 0.0);

    FCountsAnnihilation = E0 > thresholds.AnnihilationEscapeEmin;
    FCountsXRayEscape = E0 < thresholds.XRayEscapeEmax;
}

// Starts from the private default constructor, so nothing is checked or derived again; a new field
// that scoring reads has to be copied here too.
ResponseTally ResponseTally::EmptyCopy() const
{
    // The grid and windows only: the counts are never read, so that a worker may make a copy while
    // the calculation adds scores to this tally.
    ResponseTally t;
    t.FE0 = FE0;
    t.FWidth = FWidth;
    t.FThresholds = FThresholds;
    t.FCountsAnnihilation = FCountsAnnihilation;
    t.FCountsXRayEscape = FCountsXRayEscape;
    t.FGrid = FGrid;
    t.FLower = FLower;
    t.FUpper = FUpper;
    t.FXRayEscape = FXRayEscape;
    t.FCounts.assign(FGrid.size(), 0.0);
    t.FBackscatter.assign(FGrid.size(), 0.0);
    t.FWindowCounts.assign(FLower.size(), 0.0);
    return t;
}

void ResponseTally::ClearCounts()
{
    std::fill(FCounts.begin(), FCounts.end(), 0.0);
    std::fill(FBackscatter.begin(), FBackscatter.end(), 0.0);
    std::fill(FWindowCounts.begin(), FWindowCounts.end(), 0.0);
    FIndirectPeaks = FIndirectFullEnergy = 0.0;
    FContinuumTotal = FBackscatterTotal = 0.0;
}

int ResponseTally::Channel(double e) const
{
    const int n = Channels();
    // The negated comparisons also turn away a NaN, which would otherwise reach the integer cast.
    if (!(e > 0.0) || !(e <= static_cast<double>(n) * FWidth))
        return -1;
    // The estimate from the width, corrected against the grid so that the comparison is the one with
    // the stored edges: a deposit exactly on an edge k w belongs to channel k - 1.
    int k = static_cast<int>(std::ceil(e / FWidth)) - 1;
    // Keeps the index inside the grid when the quotient rounds past either end.
    k = std::clamp(k, 0, n - 1);
    while (k > 0 && !(FGrid[static_cast<std::size_t>(k)] < e))
        --k;
    while (k + 1 < n && FGrid[static_cast<std::size_t>(k + 1)] < e)
        ++k;
    return k;
}

// Codes: bit 0 tells a window (1) from a continuum channel (0); bit 1 is the backscatter mark of a
// channel or the indirect mark of a window; the index follows from bit 2 on (channels < 2^24).
ResponseTally::Code ResponseTally::ContinuumCode(double e, int entryMark) const
{
    const int k = Channel(e);
    if (k < 0)
        return NoScore;
    // Channel 5 gives 22 with entry mark 0 and 20 with another mark. Channels below 2^24 keep
    // codes under 2^26, clear of NoScore.
    return static_cast<Code>(k) << 2 | (entryMark == 0 ? 2u : 0u);
}

ResponseTally::Code ResponseTally::ScoreCode(double e, int entryMark, bool indirect) const
{
    const int windows = WindowCount();
    // Windows can overlap, and the lowest index wins: at E0 = 1.022 the 511 keV and single-escape
    // windows coincide, and the former takes the deposit.
    for (int i = 0; i < windows; ++i) {
        if (!(FLower[static_cast<std::size_t>(i)] < e && e < FUpper[static_cast<std::size_t>(i)]))
            continue;
        const bool counted = i == WindowFullEnergy  ? true
                             : i < WindowFullEnergy ? FCountsAnnihilation
                                                    : FCountsXRayEscape;
        if (counted)
            return static_cast<Code>(i) << 2 | (indirect ? 2u : 0u) | 1u;
        // The search ends here even if a later window also contains e. The indirect mark is
        // dropped, as continuum codes have no place for it.
        return ContinuumCode(e, entryMark);
    }
    return ContinuumCode(e, entryMark);
}

void ResponseTally::Apply(Code code)
{
    Apply(std::span<const Code>(&code, 1));
}

void ResponseTally::Apply(std::span<const Code> codes)
{
    double* const counts = FCounts.data();
    double* const backscatter = FBackscatter.data();
    double* const windows = FWindowCounts.data();
    std::uint64_t continuum = 0, marked = 0, indirect = 0, indirectFullEnergy = 0;
    for (const Code code : codes) {
        // NoScore has bit 0 set, so without this test it would be read as a window with an index
        // far out of range.
        if (code == NoScore)
            continue;
        const std::size_t at = code >> 2;
        if (code & 1u) {
            windows[at] += 1.0;
            // An indirect full-energy event has code 3 << 2 | 2 | 1 = 15: window 3 gains a count,
            // and both indirect sums rise by one.
            const std::uint64_t mark = (code >> 1) & 1u;
            indirect += mark;
            indirectFullEnergy += at == WindowFullEnergy ? mark : 0u;
            continue;
        }
        counts[at] += 1.0;
        ++continuum;
        if (code & 2u) {
            backscatter[at] += 1.0;
            ++marked;
        }
    }
    FIndirectPeaks += static_cast<double>(indirect);
    FIndirectFullEnergy += static_cast<double>(indirectFullEnergy);
    FContinuumTotal += static_cast<double>(continuum);
    FBackscatterTotal += static_cast<double>(marked);
}

void ResponseTally::Score(double e, int entryMark, bool indirect)
{
    Apply(ScoreCode(e, entryMark, indirect));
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
    FIndirectFullEnergy += other.FIndirectFullEnergy;
    FContinuumTotal += other.FContinuumTotal;
    FBackscatterTotal += other.FBackscatterTotal;
}

} // namespace response
