#pragma once
// The line list, the continuum channels, the emission distributions and the tallies of the point-flux
// scores, and the computation of the result record from them.

#include "CacheAligned.h"
#include "Orvella.h"
#include "OrvellaInput.h"

#include <cstdint>
#include <vector>

namespace orvella {

// The gamma lines of the result: the 0.511 MeV annihilation line and every object line at or above the
// threshold, lines of exactly the same energy merged, sorted by energy. Also the emission
// distributions: which cell, then which of its lines, emits a source photon.
class SourceLines
{
public:
    static constexpr double AnnihilationEnergy = 0.511; // MeV
    static constexpr double HalfWindow = 1e-6;          // MeV: a line's window is its energy +/- this

    SourceLines(const std::vector<ObjectCellData>& cells, double threshold);

    int Count() const { return static_cast<int>(FEnergy.size()); }
    const std::vector<double>& Energies() const { return FEnergy; }
    const std::vector<double>& Intensities() const { return FIntensity; }
    // The first line whose window holds E (MeV) strictly, -1 when none does.
    int Find(double E) const;

    // Total intensity of all lines above the threshold: the emission rate the fluxes are scaled by.
    double TotalIntensity() const { return FTotal; }
    // Cell emitting a source photon for a uniform number u: the first whose cumulated share exceeds u.
    int ChooseCell(double u) const;
    // Line of that cell for a uniform number u, and its energy (MeV).
    int ChooseLine(int cell, double u) const;
    double CellLineEnergy(int cell, int line) const
    {
        return FCellEnergy[static_cast<std::size_t>(cell)][static_cast<std::size_t>(line)];
    }

private:
    std::vector<double> FEnergy, FIntensity;
    double FTotal = 0.0;
    std::vector<double> FCellCumulated;              // per cell, cumulated shares of the total
    std::vector<std::vector<double>> FLineCumulated; // per cell, cumulated shares of its own lines
    std::vector<std::vector<double>> FCellEnergy;    // per cell, the energies of its lines
};

// Continuum channels: channel k covers (k w, (k + 1) w] MeV; channels 0 to Count() - 2 are scored and
// reported.
class ContinuumChannels
{
public:
    static constexpr long long MaxChannels = 1000000;
    static constexpr double MinMaxEnergy = 1.0; // MeV: the continuum reaches at least this far

    // n_C = trunc(Emax / w + 1) formed in extended precision, Emax raised to 1 MeV when below it:
    // with Emax 1.5 and w 0.01 the quotient lies just below 150 (0.01 is slightly above its double)
    // and n_C is 150.
    static long long CountFor(double maxLineEnergy, double width);

    ContinuumChannels(double maxLineEnergy, double width);

    double Width() const { return FWidth; }
    int Count() const { return FCount; }
    int Reported() const { return FCount > 0 ? FCount - 1 : 0; }
    double Centre(int k) const { return (k + 0.5) * FWidth; }
    // The scored channel holding E (MeV): k with k w < E <= (k + 1) w and k <= Count() - 2; -1 else.
    int Find(double E) const;

private:
    double FWidth;
    int FCount;
};

// Sums of the scores of one thread. Squares are taken per history (the scores of one history summed
// first), so that the errors include the correlation of several scores of one history.
class FluxTally
{
public:
    FluxTally(int lines, int channels);

    int Lines() const { return FLines; }
    int Channels() const { return FChannels; }

    // A score of the current history for a line (0 .. Lines() - 1) or a channel.
    void ScoreLine(int line, double score) { Score(line, score); }
    void ScoreChannel(int channel, double score) { Score(FLines + channel, score); }
    // Closes the current history: its sums enter the tallies (or are held, below).
    void EndHistory();
    // Held histories: EndHistory keeps their scores aside in the order they came until Release adds
    // them to the sums, exactly as EndHistory would have, or Drop discards them (the histories of a
    // call run ahead that does not come).
    void Hold(bool held) { FHeld = held; }
    void Release();
    void Drop() { FJournal.clear(); }
    // The held histories of another tally (of the same size) follow this one's; the other holds none.
    void TakeHeld(FluxTally& from)
    {
        if (FJournal.empty())
            FJournal.swap(from.FJournal);
        else
            FJournal.insert(FJournal.end(), from.FJournal.begin(), from.FJournal.end());
        from.FJournal.clear();
    }
    // Adds the tallies of another thread (of the same size).
    void Add(const FluxTally& other);

    double LineSum(int i) const { return FSum[static_cast<std::size_t>(i)]; }
    double LineSquares(int i) const { return FSquares[static_cast<std::size_t>(i)]; }
    double ChannelSum(int k) const { return FSum[static_cast<std::size_t>(FLines + k)]; }
    double ChannelSquares(int k) const { return FSquares[static_cast<std::size_t>(FLines + k)]; }
    // Sums over all lines (or all channels) of the per-history totals and of their squares.
    double LinesTotal() const { return FLinesTotal; }
    double LinesTotalSquares() const { return FLinesTotalSquares; }
    double ChannelsTotal() const { return FChannelsTotal; }
    double ChannelsTotalSquares() const { return FChannelsTotalSquares; }

private:
    void Score(int bin, double score)
    {
        if (score == 0.0)
            return;
        const auto b = static_cast<std::size_t>(bin);
        if (!FTouchedFlag[b]) {
            FTouchedFlag[b] = 1;
            FTouched.push_back(bin);
        }
        FHistory[b] += score;
    }

    int FLines, FChannels;
    CacheAlignedVector<double> FSum, FSquares; // lines first, then channels
    double FLinesTotal = 0.0, FLinesTotalSquares = 0.0;
    double FChannelsTotal = 0.0, FChannelsTotalSquares = 0.0;
    // The open history: its score per bin and the bins it touched.
    CacheAlignedVector<double> FHistory;
    CacheAlignedVector<unsigned char> FTouchedFlag;
    CacheAlignedVector<int> FTouched;
    // The scores of the held histories: bin and score, a bin of -1 closing each history.
    struct Held
    {
        int Bin;
        double Score;
    };
    std::vector<Held> FJournal;
    bool FHeld = false;
};

// The result record with the arrays it points to. The record's address stays the same for the life
// of the library; the arrays live until the next Prepare.
class FluxResult
{
public:
    FluxResult();
    FluxResult(const FluxResult&) = delete;
    FluxResult& operator=(const FluxResult&) = delete;

    // New arrays for a calculation: line list and channels filled, every flux 0.
    void Start(const SourceLines& lines, const ContinuumChannels& channels);
    // The fluxes and errors from the merged tallies of histories (the number requested since Prepare);
    // with none, every flux and error is 0.
    void Compute(const FluxTally& tally, double histories, double totalIntensity, double channelWidth);

    const FluxSpectrumResult& Record() const { return FRecord; }

private:
    void Attach();

    FluxSpectrumResult FRecord{};
    std::vector<double> FLineIntensity, FLineEnergy, FLineFlux, FLineFluxError;
    std::vector<double> FChannelEnergy, FCollidedSpectrum;
};

} // namespace orvella
