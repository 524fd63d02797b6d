// Tally rules: channels, windows, thresholds and where a deposit goes when its peak does not count.
#include "ResponseTally.h"

#include "ResponseTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>

namespace response {
namespace {

double Sum(std::span<const double> v)
{
    return std::accumulate(v.begin(), v.end(), 0.0);
}

// Germanium's eight K lines (MeV), descending, as the crystal would give them.
const std::vector<double> GeLines = {
    0.011103 - 0.000029, 0.011103 - 0.000029, 0.010982, 0.010975, 0.009886, 0.009855, 0.0, 0.0};

TEST(ResponseTally, ChannelsCoverTheSourceEnergyAndTheLastChannelCounts)
{
    const ResponseTally t(0.6617, 0.001, {}, test::Thresholds());
    ASSERT_EQ(t.Channels(), 662);
    EXPECT_EQ(t.Grid()[661], 661 * 0.001);

    struct Deposit
    {
        double e;
        int channel; // -1: not in the continuum
    };
    const Deposit deposits[] = {
        {0.0005, 0},          {0.001, 0},                    // exactly on the edge k w: channel k - 1
        {0.0010000001, 1},    {5 * 0.001, 4}, {0.6612, 661}, // above (n - 1) w: the last channel
        {0.6617 - 2e-6, 661}, {0.0, -1},      {-0.01, -1},   {0.663, -1}, // above n w
    };
    for (const Deposit& d : deposits) {
        ResponseTally one = t.EmptyCopy();
        one.Score(d.e, 1);
        if (d.channel < 0) {
            EXPECT_EQ(Sum(one.Counts()), 0.0) << d.e;
        } else {
            EXPECT_EQ(one.Counts()[static_cast<std::size_t>(d.channel)], 1.0) << d.e;
            EXPECT_EQ(Sum(one.Counts()), 1.0) << d.e;
        }
    }
}

TEST(ResponseTally, PeakWindowsTakeTheirDepositsAndHandTheRestToTheContinuum)
{
    struct Case
    {
        const char* what;
        double E0;
        CalculationParameters thresholds;
        double e;
        int window;  // window counted, or -1
        int channel; // continuum channel counted, or -1
    };
    const double w = 0.001;
    const Case cases[] = {
        {"full energy", 0.6617, test::Thresholds(), 0.6617 - 5e-7, ResponseTally::WindowFullEnergy, -1},
        {"just outside the full-energy window", 0.6617, test::Thresholds(), 0.6617 - 2e-6, -1, 661},
        {"single escape above the threshold", 2.0, test::Thresholds(0.0, 1.5), 1.489,
         ResponseTally::WindowSingleEscape, -1},
        {"double escape above the threshold", 2.0, test::Thresholds(0.0, 1.5), 0.978,
         ResponseTally::WindowDoubleEscape, -1},
        {"511 keV above the threshold", 2.0, test::Thresholds(0.0, 1.5), 0.511, ResponseTally::Window511, -1},
        // Peaks that do not count at this energy keep their deposits in the continuum.
        {"single escape below the threshold", 0.6617, test::Thresholds(0.0, 1.3), 0.6617 - 0.511, -1, 150},
        {"double escape below the threshold", 1.3, test::Thresholds(0.0, 1.5), 1.3 - 1.022 + 5e-7, -1, 278},
        {"511 keV below the threshold", 1.3, test::Thresholds(0.0, 1.5), 0.511 + 5e-7, -1, 511},
        {"X-ray escape counted", 0.15, test::Thresholds(0.0, 1.5, 0.2), 0.15 - 0.009886,
         ResponseTally::FirstXRayWindow + 4, -1},
        {"X-ray escape above its limit", 0.25, test::Thresholds(0.0, 1.5, 0.2), 0.25 - 0.009886, -1, 240},
        // Below ContinuumEmin the continuum still counts (it is only not fitted), peaks too.
        {"continuum below ContinuumEmin", 0.05, test::Thresholds(0.1), 0.0305, -1, 30},
        {"peak without continuum", 0.05, test::Thresholds(0.1), 0.05, ResponseTally::WindowFullEnergy, -1},
    };
    for (const Case& c : cases) {
        ResponseTally t(c.E0, w, GeLines, c.thresholds);
        t.Score(c.e, 0);
        double windows = 0.0;
        for (int i = 0; i < t.WindowCount(); ++i)
            windows += t.WindowCounts(i);
        if (c.window >= 0) {
            EXPECT_EQ(t.WindowCounts(c.window), 1.0) << c.what;
            EXPECT_EQ(windows, 1.0) << c.what;
        } else {
            EXPECT_EQ(windows, 0.0) << c.what;
        }
        EXPECT_EQ(Sum(t.Counts()), c.channel >= 0 ? 1.0 : 0.0) << c.what;
        EXPECT_EQ(Sum(t.BackscatterCounts()), c.channel >= 0 ? 1.0 : 0.0) << c.what;
        if (c.channel >= 0) {
            EXPECT_EQ(t.Counts()[static_cast<std::size_t>(c.channel)], 1.0) << c.what;
        }
    }
}

TEST(ResponseTally, WindowsFollowTheSourceEnergyAndTheLines)
{
    const ResponseTally t(0.1, 0.001, GeLines, test::Thresholds());
    ASSERT_EQ(t.WindowCount(), 4 + 8);
    EXPECT_NEAR(t.WindowLower(ResponseTally::Window511), 0.511 - 1e-6, 1e-15);
    EXPECT_NEAR(t.WindowUpper(ResponseTally::WindowDoubleEscape), 0.1 - 1.022 + 1e-6, 1e-15);
    EXPECT_NEAR(t.WindowLower(ResponseTally::WindowSingleEscape), 0.1 - 0.511 - 1e-6, 1e-15);
    EXPECT_NEAR(t.WindowUpper(ResponseTally::WindowFullEnergy), 0.1 + 1e-6, 1e-15);
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(t.XRayEscapeEnergies()[static_cast<std::size_t>(i)],
                         0.1 - GeLines[static_cast<std::size_t>(i)]);
    // A missing line's window lies on the full-energy peak, which comes first.
    ResponseTally fep = t.EmptyCopy();
    fep.Score(0.1, 1);
    EXPECT_EQ(fep.WindowCounts(ResponseTally::WindowFullEnergy), 1.0);
    EXPECT_EQ(fep.WindowCounts(ResponseTally::FirstXRayWindow + 7), 0.0);
}

// A worker keeps codes of its scores, the calculation applies them to its tally (one by one or the
// whole list): the same counts as scoring directly, whatever the order, and the kept sums of the
// continuum are the sums of its channels.
TEST(ResponseTally, CodesAddWhatScoreAdds)
{
    ResponseTally direct(0.15, 0.001, GeLines, test::Thresholds(0.0, 1.5, 0.2));
    ResponseTally coded = direct.EmptyCopy();
    struct Deposit
    {
        double e;
        int entryMark;
        bool indirect;
    };
    std::vector<Deposit> deposits = {
        {0.15, 1, false},          {0.15, 1, true},       {0.15 - 0.009886, 0, true}, {0.0305, 0, false},
        {0.0305, 1, false},        {0.001, 0, false},     {0.15 - 2e-6, 1, false},    {0.0, 1, false},
        {0.2, 0, false},           {0.149, 0, true},      {0.0005, 1, false},
    };
    for (int i = 0; i < 200; ++i)
        deposits.push_back({0.0001 + 0.00074 * i, i % 3 == 0 ? 0 : 1, i % 5 == 0});
    std::vector<ResponseTally::Code> codes;
    for (const Deposit& d : deposits) {
        direct.Score(d.e, d.entryMark, d.indirect);
        codes.push_back(coded.ScoreCode(d.e, d.entryMark, d.indirect));
    }
    EXPECT_EQ(codes[7], ResponseTally::NoScore); // nothing deposited
    EXPECT_EQ(codes[8], ResponseTally::NoScore); // above the last channel
    for (auto c = codes.rbegin(); c != codes.rend(); ++c)
        coded.Apply(*c);
    ResponseTally listed = direct.EmptyCopy(); // the whole list at once
    listed.Apply(codes);
    // One indirect event in the full-energy window, one in an X-ray escape window; the indirect
    // continuum deposit counts in neither.
    EXPECT_EQ(direct.IndirectPeakCounts(), 2.0);
    EXPECT_EQ(direct.IndirectFullEnergyCounts(), 1.0);
    for (const ResponseTally* t : {&coded, &listed}) {
        for (int i = 0; i < direct.WindowCount(); ++i)
            EXPECT_EQ(t->WindowCounts(i), direct.WindowCounts(i)) << i;
        EXPECT_EQ(t->IndirectPeakCounts(), direct.IndirectPeakCounts());
        EXPECT_EQ(t->IndirectFullEnergyCounts(), direct.IndirectFullEnergyCounts());
        for (int k = 0; k < direct.Channels(); ++k) {
            ASSERT_EQ(t->Counts()[static_cast<std::size_t>(k)], direct.Counts()[static_cast<std::size_t>(k)]) << k;
            ASSERT_EQ(t->BackscatterCounts()[static_cast<std::size_t>(k)],
                      direct.BackscatterCounts()[static_cast<std::size_t>(k)])
                << k;
        }
    }
    for (const ResponseTally* t : {&direct, &coded, &listed}) {
        EXPECT_EQ(t->ContinuumTotal(), Sum(t->Counts()));
        EXPECT_EQ(t->BackscatterTotal(), Sum(t->BackscatterCounts()));
        EXPECT_GT(t->BackscatterTotal(), 0.0);
    }
    ResponseTally twice = direct.EmptyCopy();
    twice.Add(direct);
    twice.Add(coded);
    EXPECT_EQ(twice.ContinuumTotal(), 2.0 * direct.ContinuumTotal());
    EXPECT_EQ(twice.IndirectPeakCounts(), 4.0);
    EXPECT_EQ(twice.IndirectFullEnergyCounts(), 2.0);
    twice.ClearCounts();
    EXPECT_EQ(twice.ContinuumTotal(), 0.0);
    EXPECT_EQ(twice.BackscatterTotal(), 0.0);
    EXPECT_EQ(twice.IndirectPeakCounts(), 0.0);
    EXPECT_EQ(twice.IndirectFullEnergyCounts(), 0.0);
}

TEST(ResponseTally, RefusesGridsItCannotHold)
{
    for (const auto& [E0, w] :
         {std::pair{0.0, 0.001}, {0.6617, 0.0}, {0.6617, -0.001}, {std::nan(""), 0.001}, {10.0, 1e-9}})
        EXPECT_THROW(ResponseTally(E0, w, {}, test::Thresholds()), std::invalid_argument) << E0 << " " << w;
}

} // namespace
} // namespace response
