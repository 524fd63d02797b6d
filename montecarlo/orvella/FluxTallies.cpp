/*
 * Turns the object's gamma lines and the scores of simulated photons into line fluxes, a continuum
 * spectrum and their errors. SourceLines and ContinuumChannels fix the bins, and their Find
 * methods map a photon energy to a bin, or to -1. A FluxTally gathers scores until EndHistory
 * closes the history, then either sums them or journals them for Release. Tallies merge through
 * Add, and FluxResult::Compute scales the merged sums into the arrays that Start sized, so Start
 * must come first with the same lines and channels as the tally.
 */
#include "FluxTallies.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace orvella {

namespace {

// The first index whose cumulated share exceeds u; the last index with a non-zero share when rounding
// leaves u above every share.
int FirstExceeding(const std::vector<double>& cumulated, double u)
{
    // An entry with no share repeats its predecessor's cumulated value, so it is never the first
    // to exceed u and cannot be drawn.
    const auto it = std::upper_bound(cumulated.begin(), cumulated.end(), u);
    if (it != cumulated.end())
        return static_cast<int>(it - cumulated.begin());
    // Trailing entries without a share are stepped over: with shares cumulated to {0.4, 1.0, 1.0}
    // and u = 1.0, index 2 adds nothing and 1 is returned.
    for (std::size_t i = cumulated.size(); i-- > 0;)
        if (i == 0 || cumulated[i] > cumulated[i - 1])
            return static_cast<int>(i);
    // Reached only for an empty list, since the loop always returns at i == 0.
    return 0;
}

} // namespace

SourceLines::SourceLines(const std::vector<ObjectCellData>& cells, double threshold)
{
    // The line list: the annihilation line first, then every line of every cell in cell order; a line
    // at or above the threshold absorbs every later line of exactly its energy.
    struct Entry
    {
        double Energy, Intensity;
        bool Removed;
    };
    // Starts at intensity 0, so the annihilation line is listed even if no cell emits it; a cell
    // line of exactly 0.511 adds its intensity here.
    std::vector<Entry> list{{AnnihilationEnergy, 0.0, false}};
    for (const ObjectCellData& c : cells)
        for (std::size_t i = 0; i < c.LineEnergy.size(); ++i)
            list.push_back({c.LineEnergy[i], c.LineIntensity[i], false});
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].Removed)
            continue;
        if (list[i].Energy < threshold) {
            list[i].Removed = true;
            continue;
        }
        for (std::size_t k = i + 1; k < list.size(); ++k)
            if (!list[k].Removed && list[k].Energy == list[i].Energy) {
                list[i].Intensity += list[k].Intensity;
                list[k].Removed = true;
            }
    }
    std::vector<Entry> kept;
    std::copy_if(list.begin(), list.end(), std::back_inserter(kept),
                 [](const Entry& e) { return !e.Removed; });
    // Find searches this list by bisection and depends on the ascending order.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Entry& a, const Entry& b) { return a.Energy < b.Energy; });
    for (const Entry& e : kept) {
        FEnergy.push_back(e.Energy);
        FIntensity.push_back(e.Intensity);
    }

    // Emission: shares of the lines above the threshold, by cell and within each cell.
    std::vector<double> cellIntensity;
    for (const ObjectCellData& c : cells) {
        std::vector<double> own;
        double sum = 0.0;
        for (std::size_t i = 0; i < c.LineEnergy.size(); ++i) {
            // Strictly above, unlike the list: a line exactly at the threshold is reported but
            // never emitted. Rejected lines still get an entry, which keeps indices equal to those
            // in FCellEnergy. With threshold 0.1, energies 0.05, 0.2, 0.6 and intensities 10, 30,
            // 10, the sums are 0, 30, 40 and the shares 0, 0.75, 1.
            sum += c.LineEnergy[i] > threshold ? c.LineIntensity[i] : 0.0;
            own.push_back(sum);
        }
        if (sum > 0.0)
            for (double& x : own)
                x /= sum;
        FLineCumulated.push_back(std::move(own));
        FCellEnergy.push_back(c.LineEnergy);
        cellIntensity.push_back(sum);
        FTotal += sum;
    }
    // A second pass, because the shares need the finished FTotal.
    double running = 0.0;
    for (double s : cellIntensity) {
        running += s;
        FCellCumulated.push_back(FTotal > 0.0 ? running / FTotal : 0.0);
    }
}

int SourceLines::Find(double E) const
{
    // Lines ascend, so the first line whose window's upper end lies above E is the only candidate.
    const auto it = std::upper_bound(FEnergy.begin(), FEnergy.end(), E,
                                     [](double e, double line) { return e < line + HalfWindow; });
    // Where windows overlap the lower line wins: with lines at 0.5 and 0.5000015, E = 0.5000008
    // belongs to 0.5.
    if (it == FEnergy.end() || !(E > *it - HalfWindow))
        return -1;
    return static_cast<int>(it - FEnergy.begin());
}

int SourceLines::ChooseCell(double u) const
{
    return FirstExceeding(FCellCumulated, u);
}

int SourceLines::ChooseLine(int cell, double u) const
{
    return FirstExceeding(FLineCumulated[static_cast<std::size_t>(cell)], u);
}

long long ContinuumChannels::CountFor(double maxLineEnergy, double width)
{
    const long double emax = std::max(maxLineEnergy, MinMaxEnergy);
    const long double quotient = emax / static_cast<long double>(width) + 1.0L;
    // The negated test also catches NaN, and a zero width gives infinity; both return a count
    // above MaxChannels instead of reaching a cast that cannot represent them.
    if (!(quotient < static_cast<long double>(MaxChannels) * 2.0L))
        return MaxChannels * 2;
    // Width 0.25 with a maximum of 0.7 gives 1.0 / 0.25 + 1 = 5, so four channels are reported,
    // reaching 1.0 MeV.
    return static_cast<long long>(quotient);
}

ContinuumChannels::ContinuumChannels(double maxLineEnergy, double width)
    : FWidth(width), FCount(static_cast<int>(std::min(CountFor(maxLineEnergy, width), MaxChannels)))
{
}

int ContinuumChannels::Find(double E) const
{
    // Turns away NaN and energies far beyond the channels, which keeps the cast below in range.
    if (!(E > 0.0) || E / FWidth > FCount + 1.0)
        return -1;
    // Rounding up and subtracting one puts an upper edge in the channel below it: with width 0.25,
    // E = 0.5 gives 2 - 1 = 1, the channel (0.25, 0.5].
    long long k = static_cast<long long>(std::ceil(E / FWidth)) - 1;
    // The division may round across an edge: settle k with the edges themselves.
    if (k >= 0 && !(k * FWidth < E))
        --k;
    else if (!(E <= (k + 1) * FWidth))
        ++k;
    if (k < 0 || k > FCount - 2)
        return -1;
    return static_cast<int>(k);
}

// The other arrays take their size from FSum, so FSum must stay declared ahead of them.
FluxTally::FluxTally(int lines, int channels)
    : FLines(lines), FChannels(channels), FSum(static_cast<std::size_t>(lines + channels)),
      FSquares(FSum.size()), FHistory(FSum.size()), FTouchedFlag(FSum.size())
{
    FTouched.reserve(64);
}

// Walks only the touched bins, so the cost of a history does not grow with the number of channels.
// Scores and flags are cleared on both paths, leaving the next history empty.
void FluxTally::EndHistory()
{
    if (FHeld) {
        for (int bin : FTouched) {
            const auto b = static_cast<std::size_t>(bin);
            FJournal.push_back({bin, FHistory[b]});
            FHistory[b] = 0.0;
            FTouchedFlag[b] = 0;
        }
        FJournal.push_back({-1, 0.0});
        FTouched.clear();
        return;
    }
    double lines = 0.0, channels = 0.0;
    for (int bin : FTouched) {
        const auto b = static_cast<std::size_t>(bin);
        const double s = FHistory[b];
        FSum[b] += s;
        // Two scores of 1 and 2 in one bin add 9 here, not 5.
        FSquares[b] += s * s;
        (bin < FLines ? lines : channels) += s;
        FHistory[b] = 0.0;
        FTouchedFlag[b] = 0;
    }
    FTouched.clear();
    FLinesTotal += lines;
    // Squares the history's sum over all lines; adding up the bins' squares instead would lose the
    // correlation between lines.
    FLinesTotalSquares += lines * lines;
    FChannelsTotal += channels;
    FChannelsTotalSquares += channels * channels;
}

// Replays the journal in its order, so the floating-point additions match those of EndHistory.
// Each entry already holds a bin's full sum for one history and can be squared directly.
void FluxTally::Release()
{
    double lines = 0.0, channels = 0.0;
    for (const Held& h : FJournal) {
        if (h.Bin < 0) {
            FLinesTotal += lines;
            FLinesTotalSquares += lines * lines;
            FChannelsTotal += channels;
            FChannelsTotalSquares += channels * channels;
            lines = channels = 0.0;
            continue;
        }
        const auto b = static_cast<std::size_t>(h.Bin);
        FSum[b] += h.Score;
        FSquares[b] += h.Score * h.Score;
        (h.Bin < FLines ? lines : channels) += h.Score;
    }
    FJournal.clear();
}

// Squares can be added because each history lies wholly in one tally. The other tally's open and
// held histories are not taken over.
void FluxTally::Add(const FluxTally& other)
{
    for (std::size_t b = 0; b < FSum.size(); ++b) {
        FSum[b] += other.FSum[b];
        FSquares[b] += other.FSquares[b];
    }
    FLinesTotal += other.FLinesTotal;
    FLinesTotalSquares += other.FLinesTotalSquares;
    FChannelsTotal += other.FChannelsTotal;
    FChannelsTotalSquares += other.FChannelsTotalSquares;
}

FluxResult::FluxResult()
{
    Attach();
}

// Must run after any change of the arrays' sizes, since reallocation would leave the record
// pointing at freed memory. Compute writes in place and does not need it.
void FluxResult::Attach()
{
    const auto data = [](const std::vector<double>& v) { return v.empty() ? nullptr : v.data(); };
    FRecord.LineCount = static_cast<std::int32_t>(FLineEnergy.size());
    FRecord.LineIntensity = data(FLineIntensity);
    FRecord.LineEnergy = data(FLineEnergy);
    FRecord.LineFlux = data(FLineFlux);
    FRecord.LineFluxError = data(FLineFluxError);
    FRecord.ChannelCount = static_cast<std::int32_t>(FChannelEnergy.size());
    FRecord.ChannelEnergy = data(FChannelEnergy);
    FRecord.CollidedSpectrum = data(FCollidedSpectrum);
}

void FluxResult::Start(const SourceLines& lines, const ContinuumChannels& channels)
{
    FLineIntensity = lines.Intensities();
    FLineEnergy = lines.Energies();
    FLineFlux.assign(FLineEnergy.size(), 0.0);
    FLineFluxError.assign(FLineEnergy.size(), 0.0);
    FChannelEnergy.resize(static_cast<std::size_t>(channels.Reported()));
    for (int k = 0; k < channels.Reported(); ++k)
        FChannelEnergy[static_cast<std::size_t>(k)] = channels.Centre(k);
    FCollidedSpectrum.assign(FChannelEnergy.size(), 0.0);
    FRecord.UncollidedFlux = FRecord.UncollidedError = 0.0;
    FRecord.CollidedFlux = FRecord.CollidedError = 0.0;
    Attach();
}

void FluxResult::Compute(const FluxTally& tally, double histories, double totalIntensity, double channelWidth)
{
    const double N = histories;
    // Without histories the divisions by N below would have no meaning.
    if (!(N > 0.0)) {
        std::fill(FLineFlux.begin(), FLineFlux.end(), 0.0);
        std::fill(FLineFluxError.begin(), FLineFluxError.end(), 0.0);
        std::fill(FCollidedSpectrum.begin(), FCollidedSpectrum.end(), 0.0);
        FRecord.UncollidedFlux = FRecord.UncollidedError = 0.0;
        FRecord.CollidedFlux = FRecord.CollidedError = 0.0;
        return;
    }
    const double I = totalIntensity;
    // Relative standard error (%) of a total from its per-history sum and sum of squares.
    const auto relativeError = [N](double sum, double squares) {
        if (sum == 0.0)
            return 0.0;
        // Scores 1, 1, 1, 3 give sum 6 and squares 12, so sqrt(12 - 36 / 4) / 6 is about 28.9 %.
        // The clamp keeps rounding from putting a negative number under the root when all
        // histories score alike.
        return 100.0 * std::sqrt(std::max(0.0, squares - sum * sum / N)) / sum;
    };

    FRecord.CollidedFlux = I * tally.ChannelsTotal() / N;
    FRecord.CollidedError = relativeError(tally.ChannelsTotal(), tally.ChannelsTotalSquares());
    FRecord.UncollidedFlux = I * tally.LinesTotal() / N;
    FRecord.UncollidedError = relativeError(tally.LinesTotal(), tally.LinesTotalSquares());
    for (std::size_t k = 0; k < FCollidedSpectrum.size(); ++k)
        FCollidedSpectrum[k] = I * tally.ChannelSum(static_cast<int>(k)) / N / channelWidth;
    // Errors here are absolute: the same four scores with I = 2 give flux 3 and error 2 / 4 *
    // sqrt(3), about 0.87.
    for (std::size_t i = 0; i < FLineFlux.size(); ++i) {
        const double sum = tally.LineSum(static_cast<int>(i));
        FLineFlux[i] = I * sum / N;
        FLineFluxError[i] =
            I / N * std::sqrt(std::fabs(tally.LineSquares(static_cast<int>(i)) - sum * sum / N));
    }
}

} // namespace orvella
