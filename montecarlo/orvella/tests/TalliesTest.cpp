// The line list, the emission distributions, the bins of the scores and the results from the tallies.

#include "OrvellaTestSupport.h"

#include "FluxTallies.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvella::test {
namespace {

ObjectCellData CellWithLines(std::vector<double> energy, std::vector<double> intensity)
{
    ObjectCellData c;
    c.LineEnergy = std::move(energy);
    c.LineIntensity = std::move(intensity);
    return c;
}

// Lines below the threshold go; lines of one energy merge, also with the annihilation line; the list
// ascends. Emission takes only the lines above the threshold.
TEST(Tallies, LineListAndEmissionShares)
{
    const std::vector<ObjectCellData> cells = {CellWithLines({0.511, 0.3, 0.1, 0.2}, {2.0, 1.0, 5.0, 1.0}),
                                               CellWithLines({1.0, 0.3}, {1.0, 4.0})};
    struct Case
    {
        double Threshold;
        std::vector<double> Energy, Intensity;
        double Total;
    };
    for (const Case& c :
         {Case{0.15, {0.2, 0.3, 0.511, 1.0}, {1.0, 5.0, 2.0, 1.0}, 9.0},
          Case{0.2, {0.2, 0.3, 0.511, 1.0}, {1.0, 5.0, 2.0, 1.0}, 8.0}, // 0.2 listed, not emitted
          Case{0.6, {1.0}, {1.0}, 1.0}}) {
        SCOPED_TRACE(c.Threshold);
        const SourceLines lines(cells, c.Threshold);
        EXPECT_EQ(lines.Energies(), c.Energy);
        EXPECT_EQ(lines.Intensities(), c.Intensity);
        EXPECT_DOUBLE_EQ(lines.TotalIntensity(), c.Total);
    }
    const SourceLines lines(cells, 0.2);
    // Cell 0 emits 3 of the 8, cell 1 the other 5; in cell 0 the 0.511 line two thirds.
    EXPECT_EQ(lines.ChooseCell(0.37), 0);
    EXPECT_EQ(lines.ChooseCell(0.38), 1);
    EXPECT_EQ(lines.ChooseCell(0.9999999), 1);
    EXPECT_EQ(lines.ChooseLine(0, 0.66), 0);
    EXPECT_EQ(lines.ChooseLine(0, 0.67), 1);
    EXPECT_EQ(lines.ChooseLine(0, 0.99), 1); // the lines below the threshold have no share
    EXPECT_DOUBLE_EQ(lines.CellLineEnergy(1, 1), 0.3);

    // No line at all: the annihilation line alone, no emission.
    const SourceLines none({}, 0.02);
    EXPECT_EQ(none.Count(), 1);
    EXPECT_EQ(none.TotalIntensity(), 0.0);
}

// A score goes to the line whose window (E -/+ 1e-6 MeV) holds its energy, else to the channel
// k w < E <= (k + 1) w of the reported ones, else nowhere.
TEST(Tallies, BinsOfTheScores)
{
    const SourceLines lines({CellWithLines({0.662, 0.1}, {1.0, 1.0})}, 0.02);
    ASSERT_EQ(lines.Count(), 3);
    EXPECT_EQ(lines.Find(0.662), 2);
    EXPECT_EQ(lines.Find(0.662 + 0.5e-6), 2);
    EXPECT_EQ(lines.Find(0.662 - 0.5e-6), 2);
    EXPECT_EQ(lines.Find(0.662 + 2e-6), -1);
    EXPECT_EQ(lines.Find(0.511), 1);
    EXPECT_EQ(lines.Find(0.1), 0);
    EXPECT_EQ(lines.Find(0.3), -1);

    const ContinuumChannels channels(1.5, 0.01);
    EXPECT_EQ(channels.Count(), 150);
    EXPECT_EQ(channels.Reported(), 149);
    EXPECT_EQ(channels.Find(0.0), -1);
    EXPECT_EQ(channels.Find(1e-9), 0);
    EXPECT_EQ(channels.Find(0.01), 0);
    EXPECT_EQ(channels.Find(std::nextafter(0.01, 1.0)), 1);
    EXPECT_EQ(channels.Find(0.295), 29);
    EXPECT_EQ(channels.Find(1.475), 147);
    EXPECT_EQ(channels.Find(1.485), 148);
    EXPECT_EQ(channels.Find(1.495), -1); // in the last channel, which is never reported
    EXPECT_EQ(channels.Find(7.0), -1);
}

// Squares are taken per history, and the results follow from the sums: two equal scores of one
// history count as one sample of twice the size.
TEST(Tallies, PerHistorySumsAndResults)
{
    FluxTally tally(2, 3);
    tally.ScoreLine(1, 1.0);
    tally.ScoreLine(1, 1.0);
    tally.ScoreChannel(2, 0.5);
    tally.EndHistory();
    tally.ScoreLine(1, 2.0);
    tally.ScoreChannel(0, 1.0);
    tally.ScoreChannel(2, 0.5);
    tally.EndHistory();
    tally.EndHistory(); // a history without scores
    tally.EndHistory();
    EXPECT_EQ(tally.LineSum(1), 4.0);
    EXPECT_EQ(tally.LineSquares(1), 8.0);
    EXPECT_EQ(tally.ChannelSquares(2), 0.5);
    EXPECT_EQ(tally.ChannelsTotal(), 2.0);
    EXPECT_EQ(tally.ChannelsTotalSquares(), 0.25 + 2.25);

    FluxTally merged(2, 3);
    merged.Add(tally);
    const SourceLines lines({CellWithLines({0.1}, {2.0})}, 0.02);
    const ContinuumChannels channels(0.5, 0.3); // up to 1 MeV at least: 4 channels, 3 reported
    FluxResult result;
    result.Start(lines, channels);
    ASSERT_EQ(result.Record().ChannelCount, 3);
    const double I = 2.0, N = 4.0, w = 0.3;
    result.Compute(merged, N, I, w);
    const FluxSpectrumResult& r = result.Record();
    EXPECT_DOUBLE_EQ(r.LineFlux[1], I * 4.0 / N);
    EXPECT_DOUBLE_EQ(r.LineFluxError[1], I / N * std::sqrt(8.0 - 16.0 / N));
    EXPECT_DOUBLE_EQ(r.UncollidedFlux, I * 4.0 / N);
    EXPECT_DOUBLE_EQ(r.UncollidedError, 100.0 * std::sqrt(8.0 - 16.0 / N) / 4.0);
    EXPECT_DOUBLE_EQ(r.CollidedFlux, I * 2.0 / N);
    EXPECT_DOUBLE_EQ(r.CollidedError, 100.0 * std::sqrt(2.5 - 4.0 / N) / 2.0);
    EXPECT_DOUBLE_EQ(r.CollidedSpectrum[0], I * 1.0 / N / w);
    EXPECT_DOUBLE_EQ(r.CollidedSpectrum[2], I * 1.0 / N / w);
    EXPECT_EQ(r.CollidedSpectrum[1], 0.0);

    result.Compute(merged, 0.0, I, w); // no history yet: nothing, and no division by it
    EXPECT_EQ(r.LineFlux[1], 0.0);
    EXPECT_EQ(r.UncollidedError, 0.0);
    EXPECT_EQ(r.CollidedFlux, 0.0);
}

} // namespace
} // namespace orvella::test
