#pragma once
// The tallies of one source energy E0: the windows of the 511 keV, double-escape, single-escape,
// full-energy and X-ray escape peaks, and the continuum channels with their backscatter share.
// Energies in MeV. Counts are whole numbers kept in doubles, so tallies of several threads add up
// exactly in any order.

#include "Response.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

namespace response {

// Storage on whole cache lines of its own: the counts the calculation's caller adds to while its
// workers read the grid and the windows, so that adding a count never takes a line a worker reads.
template <typename T> struct CacheLineAllocator
{
    using value_type = T;
    static constexpr std::size_t Line = 64;

    CacheLineAllocator() = default;
    template <typename U> CacheLineAllocator(const CacheLineAllocator<U>&) noexcept {}
    T* allocate(std::size_t n)
    {
        const std::size_t bytes = (n * sizeof(T) + Line - 1) / Line * Line;
        return static_cast<T*>(::operator new(bytes, std::align_val_t{Line}));
    }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, std::align_val_t{Line}); }
    template <typename U> bool operator==(const CacheLineAllocator<U>&) const noexcept { return true; }
};

class ResponseTally
{
public:
    static constexpr double WindowHalfWidth = 1e-6;   // MeV
    static constexpr double AnnihilationLine = 0.511; // MeV
    static constexpr double PairEscape = 1.022;       // MeV, both annihilation photons
    static constexpr int MaxChannels = 1 << 24;

    enum Window : int
    {
        Window511 = 0,
        WindowDoubleEscape = 1,
        WindowSingleEscape = 2,
        WindowFullEnergy = 3,
        FirstXRayWindow = 4
    };

    // Channels n = trunc(E0/w + 1) of width w; kLines are the crystal's K X-ray lines (at most 160),
    // thresholds the calculation parameters in effect. Throws std::invalid_argument when E0 or w is
    // not a positive finite number or the channels would exceed MaxChannels.
    ResponseTally(double E0, double w, std::span<const double> kLines,
                  const CalculationParameters& thresholds);

    // The same grid and windows with every count 0 (reads none of this tally's counts).
    ResponseTally EmptyCopy() const;

    // One history that left energy e in the crystal; entryMark 0 sends a continuum count to the
    // backscatter continuum as well. The first window containing e (open interval) takes it; a peak
    // window whose peak is not counted at this E0 gives its deposit to the continuum instead of losing
    // it. Channel k (0..n-1) of the continuum takes k w < e <= (k + 1) w. The continuum counts at
    // every E0, also below ContinuumEmin (where it is not fitted): its events belong to the
    // normalising count of the peak fractions, which would otherwise jump at ContinuumEmin.
    // indirect: the photon of energy E0 that entered the crystal last had scattered coherently outside
    // it; a peak window counts its event, and IndirectPeakCounts() too (the normalising count of the
    // fractions leaves it out, as it leaves out the continuum of entry mark 0), and the full-energy
    // window's own in IndirectFullEnergyCounts() as well.
    void Score(double e, int entryMark, bool indirect = false);

    // Score in two steps, so that a worker can keep what its histories scored as a short list of
    // codes and the calculation add them to its one tally: ScoreCode is the count Score(e, entryMark,
    // indirect) would add (NoScore when it adds none), Apply adds it. Codes hold for every tally of
    // the same grid and windows.
    using Code = std::uint32_t;
    static constexpr Code NoScore = 0xffffffffu;
    Code ScoreCode(double e, int entryMark, bool indirect = false) const;
    void Apply(Code code);
    // Apply of every code of a list, in a few instructions a code (the sums counted as whole numbers
    // on the way, so that they equal those of Apply code by code).
    void Apply(std::span<const Code> codes);

    // Adds the counts of another tally with the same grid.
    void Add(const ResponseTally& other);
    void ClearCounts();

    double E0() const { return FE0; }
    double Width() const { return FWidth; }
    int Channels() const { return static_cast<int>(FGrid.size()); }
    std::span<const double> Grid() const { return FGrid; } // lower channel edges k w
    std::span<const double> Counts() const { return FCounts; }
    std::span<const double> BackscatterCounts() const { return FBackscatter; }
    int WindowCount() const { return static_cast<int>(FWindowCounts.size()); }
    double WindowLower(int i) const { return FLower[static_cast<std::size_t>(i)]; }
    double WindowUpper(int i) const { return FUpper[static_cast<std::size_t>(i)]; }
    double WindowCounts(int i) const { return FWindowCounts[static_cast<std::size_t>(i)]; }
    int XRayLines() const { return WindowCount() - FirstXRayWindow; }
    std::span<const double> XRayEscapeEnergies() const { return FXRayEscape; } // E0 - line
    double IndirectPeakCounts() const { return FIndirectPeaks; }
    // The part of IndirectPeakCounts() in the full-energy window: its events the normalising count
    // leaves out, which the uncertainty of the full-energy fraction needs.
    double IndirectFullEnergyCounts() const { return FIndirectFullEnergy; }
    // The sums of Counts() and of BackscatterCounts(), kept as the counts grow (whole numbers: exact).
    double ContinuumTotal() const { return FContinuumTotal; }
    double BackscatterTotal() const { return FBackscatterTotal; }
    const CalculationParameters& Thresholds() const { return FThresholds; }

private:
    ResponseTally() = default;
    // Channel k with k w < e <= (k + 1) w, or -1 when e is not above 0 or above n w.
    int Channel(double e) const;
    Code ContinuumCode(double e, int entryMark) const;

    double FE0 = 0.0, FWidth = 0.0;
    CalculationParameters FThresholds{};
    bool FCountsAnnihilation = false, FCountsXRayEscape = false;
    std::vector<double> FGrid;
    std::vector<double, CacheLineAllocator<double>> FCounts, FBackscatter, FWindowCounts;
    std::vector<double> FLower, FUpper, FXRayEscape;
    // Changed at every Apply: apart from the fields ScoreCode reads.
    alignas(CacheLineAllocator<double>::Line) double FIndirectPeaks = 0.0;
    double FIndirectFullEnergy = 0.0;
    double FContinuumTotal = 0.0, FBackscatterTotal = 0.0;
};

} // namespace response
