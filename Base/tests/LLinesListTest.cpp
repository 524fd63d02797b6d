/*
 * Checks a table of energy lines, each with a section, an uncertainty and an edge flag, through
 * interpolation, sorting, edge marking, streaming, copying and lookup. Lines are added with
 * energies in MeV while the interpolation calls take keV, so a line added at 0.1 is hit at 100.
 * Two lines of equal energy form an edge, flagged -1 for the first and 1 for the second; 0 marks
 * an ordinary line. Each test builds its own lists, so no state passes between tests.
 */
#include "LLinesList.h"

#include "BinaryStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Log-log value on the line through (e0, s0) and (e1, s1), energies in keV.
double logLog(double e0, double s0, double e1, double s1, double e)
{
    // A straight line in log-log coordinates is a power law, so all arguments must be positive and
    // e0 must differ from e1. Through (100, 10) and (200, 5) the slope is -1, and e = 150 gives 10
    // * 100 / 150 = 6.667.
    return std::exp(std::log(s0) + (std::log(s1) - std::log(s0)) * std::log(e / e0) / std::log(e1 / e0));
}

TLinesList threePoints()
{
    TLinesList list;
    list.AddLine(0.1, 10.0, 1.0);
    list.AddLine(0.2, 5.0, 2.0);
    list.AddLine(0.5, 2.0, 3.0);
    return list;
}

TEST(LinesListInterpolation, LogLogInsideAndBeyondTheTable)
{
    const TLinesList list = threePoints();
    struct Case {
        double keV;
        double expected;
        double expectedD; // uncertainty of the lower line of the bracket
    };
    // The three points lie on section = 1000 / keV, so the expected sections are 6.667, 3.333, 1,
    // 20, 5 and 2. Both brackets follow that same curve; the uncertainty column is what shows
    // which pair of lines was used.
    const Case cases[] = {
        {150, logLog(100, 10, 200, 5, 150), 1.0},  // between the first two
        {300, logLog(200, 5, 500, 2, 300), 2.0},   // between the last two
        {1000, logLog(200, 5, 500, 2, 1000), 2.0}, // extrapolated along the last two
        {50, logLog(100, 10, 200, 5, 50), 1.0},    // extrapolated along the first two
        {200, 5.0, 2.0},                           // exact hit on an ordinary line
        {500, 2.0, 3.0},                           // exact hit on the last line
    };
    for (const Case& c : cases) {
        double s = -1, d = -1;
        list.InterpolateSection(s, d, c.keV);
        EXPECT_NEAR(s, c.expected, 1e-12 * c.expected) << c.keV << " keV";
        EXPECT_EQ(d, c.expectedD) << c.keV << " keV";
        EXPECT_NEAR(list.InterpolateSection(c.keV), c.expected, 1e-12 * c.expected);
    }
}

TEST(LinesListInterpolation, ZeroAndNegativeSections)
{
    struct Case {
        double s0, s1, expected;
    };
    // Zero has no logarithm, so when one end is zero the other end's value is returned as it
    // stands. A negative section at either end gives 0.
    const Case cases[] = {{0, 4, 4}, {4, 0, 4}, {0, 0, 0}, {-1, 4, 0}, {4, -1, 0}};
    for (const Case& c : cases) {
        TLinesList list;
        list.AddLine(0.1, c.s0, 1);
        list.AddLine(0.2, c.s1, 1);
        EXPECT_EQ(list.InterpolateSection(150), c.expected) << c.s0 << " " << c.s1;
    }
}

TEST(LinesListInterpolation, EmptyListGivesZero)
{
    TLinesList list;
    double s = 7, d = 7;
    list.InterpolateLineSection(1, s, d, 100);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(d, 0);
}

// An edge pair at 88 keV inside the table, in the middle and at both ends of a table.
TEST(LinesListInterpolation, EdgePairChosenBySelector)
{
    const auto withEdgeAt = [](int position) {
        TLinesList list;
        if (position > 0)
            list.AddLine(0.05, 20, 1);
        list.AddLine(0.088, 3.0, 4, -1);
        list.AddLine(0.088, 7.0, 5, 1);
        if (position < 2)
            list.AddLine(0.2, 2, 1);
        return list;
    };
    for (int position = 0; position < 3; ++position) {
        const TLinesList list = withEdgeAt(position);
        struct Case {
            int selector;
            double section, dsection;
        };
        // Selector -1 or 1 picks the line with that flag. Selector 0 averages the sections, (3 +
        // 7) / 2 = 5, but reports the uncertainty of the -1 line, 4, not the mean 4.5.
        for (const Case& c : {Case{-1, 3.0, 4}, Case{1, 7.0, 5}, Case{0, 5.0, 4}}) {
            double s = -1, d = -1;
            list.InterpolateLineSection(c.selector, s, d, 88);
            EXPECT_DOUBLE_EQ(s, c.section) << "position " << position << " selector " << c.selector;
            EXPECT_EQ(d, c.dsection) << "position " << position << " selector " << c.selector;
        }
    }
}

TEST(LinesListInterpolation, UnansweredSelectorKeepsCallersValues)
{
    TLinesList list;
    list.AddLine(0.1, 1, 1);
    list.AddLine(0.2, 2, 1);
    list.AddLine(0.3, 3, 1);
    double s = 42, d = 43;
    // 200 keV hits an unflagged line exactly while selector 1 asks for a flagged one, so the
    // outputs stay untouched. Callers must initialise them first. An empty list differs: it writes
    // zeros.
    list.InterpolateLineSection(1, s, d, 200);
    EXPECT_EQ(s, 42);
    EXPECT_EQ(d, 43);
}

// A one-line table and an exact hit on a flagged last line must not read past the end.
TEST(LinesListInterpolation, OneLineAndLastLineHitsStayInside)
{
    TLinesList single;
    single.AddLine(0.1, 6.0, 2.5);
    for (double keV : {50.0, 100.0, 300.0}) {
        double s = -1, d = -1;
        EXPECT_NO_THROW(single.InterpolateSection(s, d, keV));
        EXPECT_EQ(s, 6.0) << keV;
        EXPECT_EQ(d, 2.5) << keV;
    }

    TLinesList flaggedLast;
    flaggedLast.AddLine(0.1, 10, 1);
    // A flagged line without a partner at its energy: selector 0 takes its values alone instead of
    // averaging, and selector -1 finds no match and leaves s as it was.
    flaggedLast.AddLine(0.2, 5, 2, 1);
    double s = -1, d = -1;
    EXPECT_NO_THROW(flaggedLast.InterpolateLineSection(0, s, d, 200));
    EXPECT_EQ(s, 5);
    EXPECT_EQ(d, 2);
    s = -1;
    flaggedLast.InterpolateLineSection(-1, s, d, 200);
    EXPECT_EQ(s, -1);
}

TEST(LinesList, SortPutsLowerFlagFirstAndSetEdgeMarksThePartner)
{
    TLinesList list;
    list.AddLine(2.0, 1, 0);
    list.AddLine(1.0, 9, 0, 1);
    list.AddLine(1.0, 4, 0, 0);
    list.AddLine(0.5, 3, 0);
    // Energy is the first sort key and the flag the second, so the line with section 4 moves ahead
    // of the one with section 9 although it was added later.
    list.SortByEnergy();
    const double energies[] = {0.5, 1.0, 1.0, 2.0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.GetLineByIdx(i).Energy, energies[i]);
    EXPECT_EQ(list.GetLineByIdx(1).Section, 4);
    EXPECT_EQ(list.GetLineByIdx(1).Egde, 0);
    EXPECT_EQ(list.GetLineByIdx(2).Egde, 1);

    list.SetEdge();
    EXPECT_EQ(list.GetLineByIdx(1).Egde, -1);
    EXPECT_EQ(list.GetLineByIdx(2).Egde, 1);
    EXPECT_EQ(list.GetLineByIdx(0).Egde, 0);
    EXPECT_EQ(list.GetLineByIdx(3).Egde, 0);
}

TEST(LinesList, SetEdgeWithoutFlaggedLineMarksTheFirst)
{
    TLinesList list;
    list.AddLine(1.0, 1, 0);
    list.AddLine(1.0, 2, 0);
    // With no flag to tell the two sides apart, position decides: the first line becomes -1, and
    // the second keeps 0 rather than becoming 1.
    list.SetEdge();
    EXPECT_EQ(list.GetLineByIdx(0).Egde, -1);
    EXPECT_EQ(list.GetLineByIdx(1).Egde, 0);
}

TEST(LinesList, StreamFormRoundTripsWithoutEdgeFlags)
{
    TLinesList list;
    list.AddLine(0.1, 10.5, 2.5, 1);
    list.AddLine(0.088, 3.25, 1.5, -1);
    TMemoryStream stream;
    list.SaveToStream(stream);
    // The layout is a 4-byte count, then energy, section and uncertainty as 8-byte doubles for
    // each line. Two lines take 4 + 2 * 24 = 52 bytes, and the second section starts at byte 4 +
    // 24 + 8 = 36.
    ASSERT_EQ(stream.Size(), 4 + 2 * 24);
    std::int32_t count = 0;
    std::memcpy(&count, stream.Data().data(), 4);
    EXPECT_EQ(count, 2);
    double secondSection = 0;
    std::memcpy(&secondSection, stream.Data().data() + 4 + 24 + 8, 8);
    EXPECT_EQ(secondSection, 3.25);

    TLinesList back;
    back.AddLine(9, 9, 9);
    stream.Seek(0);
    back.LoadFromStream(stream);
    ASSERT_EQ(back.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(back.GetLineByIdx(i).Energy, list.GetLineByIdx(i).Energy);
        EXPECT_EQ(back.GetLineByIdx(i).Section, list.GetLineByIdx(i).Section);
        EXPECT_EQ(back.GetLineByIdx(i).DSection, list.GetLineByIdx(i).DSection);
        EXPECT_EQ(back.GetLineByIdx(i).Egde, 0);
    }
}

TEST(LinesList, TruncatedOrNegativeStreamIsRefusedAndLosesNothing)
{
    TMemoryStream truncated;
    truncated.WriteInt32(3);
    truncated.WriteDouble(0.1);
    truncated.WriteDouble(1);
    truncated.WriteDouble(1);
    TMemoryStream negative;
    negative.WriteInt32(-1);
    for (TMemoryStream* stream : {&truncated, &negative}) {
        // The old lines must survive the throw, so a load may not discard them before the new ones
        // have been read in full. The truncated stream promises three lines but holds one.
        TLinesList list = threePoints();
        stream->Seek(0);
        EXPECT_THROW(list.LoadFromStream(*stream), EStreamError);
        EXPECT_EQ(list.Count(), 3);
        EXPECT_EQ(list.GetLineByIdx(2).Section, 2.0);
    }
}

TEST(LinesList, CopyFromReplacesAndNullChangesNothing)
{
    TLinesList target;
    target.AddLine(5, 5, 5);
    target.AddLine(6, 6, 6);
    TLinesList source;
    source.AddLine(0.1, 1, 2, -1);
    target.CopyFrom(&source);
    ASSERT_EQ(target.Count(), 1);
    EXPECT_EQ(target.GetLineByIdx(0).Egde, -1);
    target.CopyFrom(nullptr);
    EXPECT_EQ(target.Count(), 1);
    const TLinesList copy(target);
    EXPECT_EQ(copy.GetLineByIdx(0).Section, 1);
}

TEST(LinesList, LookupsCompareEnergiesExactlyAndIndexIsChecked)
{
    TLinesList list;
    list.AddLine(0.1, 1, 0);
    // Only 1e-10 away from 0.1, yet it counts as another energy. Of the two equal lines, the
    // lookup returns the one added first.
    list.AddLine(0.1000000001, 2, 0);
    list.AddLine(0.1, 3, 0);
    ASSERT_NE(list.GetLineByEnergy(0.1), nullptr);
    EXPECT_EQ(list.GetLineByEnergy(0.1)->Section, 1);
    EXPECT_EQ(list.GetLineCountByEnergy(0.1), 2);
    EXPECT_EQ(list.GetLineCountByEnergy(0.1000000001), 1);
    EXPECT_EQ(list.GetLineByEnergy(0.2), nullptr);

    for (int bad : {-1, 3}) {
        try {
            list.GetLineByIdx(bad);
            ADD_FAILURE() << "no error for index " << bad;
        } catch (const ELineListError& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid absorption line index " + std::to_string(bad));
        }
    }
}

} // namespace
