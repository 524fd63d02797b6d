/*
 * Checks the fitting of spectrum zones and the upkeep of the zone list. The fit tests make noisy
 * counts from known peaks, start the zone's peaks away from that truth and compare the result with
 * it. Peaks and zones are added to the spectrum separately, and UpdateZonesPeaks then links them,
 * so it has to run again after a peak changes and before a zone uses it. The other tests mostly
 * use flat counts, which make expected sums and bounds easy to work out, and cover handlers,
 * look-ups, splitting, merging and stream records. Zones belong to the spectrum's list; the tests
 * hold plain pointers that an edit of the list can make invalid.
 */
#include "LSpectrumZones.h"

#include "ZoneTestSpectra.h"

#include "BinaryStream.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zonetest;

namespace {

// The peaks that generate the counts, kept apart from PeakShape, which holds the values a fit
// starts from.
struct TruePeak {
    double Channel; // channel number
    double Area;
    double Fwhm = kFwhm;
};

// Counts of a linear background plus pattern peaks and their background steps, with Poisson noise.
// A step of height p0 per unit area falls by half at the peak's own channel index: it is written
// here, not taken from the model, so that the fit's step is checked against where a step truly is.
std::vector<std::uint32_t> SyntheticCounts(const std::vector<TruePeak>& peaks, double bg0, double slope,
                                           double p0, unsigned seed)
{
    TPeakPattern pattern(ctPPD);
    pattern.AddGaussSection(500, 40);
    constexpr double kPi = 3.14159265358979323846;
    return NoisyCounts(
        [&](int ch) {
            // The slope turns about channel index 500, so bg0 is the level there and not at
            // channel 0. With 200 and -0.5 the background is 215 at index 470 and 180 at index
            // 540.
            double m = bg0 + slope * (ch - 500);
            for (const TruePeak& p : peaks) {
                // The pattern is per unit area, so the peak's area scales it to counts.
                m += p.Area * pattern.Pattern(ch, p.Channel, p.Fwhm, p.Channel, lnGamma);
                // Channel is a number that starts at 1 while ch is an index: a peak at 600 has the
                // middle of its step at index 599.
                const double d = ch - (p.Channel - 1);
                // Far left of the peak the arctangent term makes the bracket 2 and the step has
                // its full height; at d = 0 it is half, and far to the right it goes to 0. For an
                // area of 30000 and p0 = 0.004 this gives 120, 60 and 0 counts per channel.
                m += p.Area * p0 * (1 - 2 / kPi * std::atan(4 * d / p.Fwhm)) / 2;
            }
            return m;
        },
        seed);
}

// The spectrum with starting peaks, one zone over the given channels holding them.
TZone* AddFittedZoneSetup(TSpectrum& s, const std::vector<PeakShape>& start, int begin, int end,
                          TMinimizeOptions options, int stepPower)
{
    AddPeaks(s, start);
    std::unique_ptr<TZone> zone = s.CreateZone(begin, end);
    auto* scd = static_cast<TSCDZone*>(zone.get());
    scd->SetAutoupdateStep(false);
    // The degree is one less than the number of coefficients: 0 is a single constant height, and
    // -1 means that the zone has no step at all.
    scd->SetStepPower(stepPower);
    // The list takes ownership here, so the pointer returned to the test stays valid only as long
    // as the zone is in the list.
    TZone* z = s.AddZone(std::move(zone), false);
    // Links the peaks added above to the new zone; before this call the zone has none to fit.
    s.Zones().UpdateZonesPeaks();
    // Degree 1 is a straight line, the same form as the background in SyntheticCounts.
    z->SetBackFactor(1);
    z->SetMinimizeOptions(options);
    return z;
}

} // namespace

TEST(TSCDZoneFit, TwoOverlappingPeaksGiveAreasAndPositionsOfTheTruth)
{
    // The peaks are 8.3 channels apart, about two widths. Both starting positions are shifted
    // towards each other, one area starts too small and the other too large, so the fit has to
    // move every parameter to reach the truth.
    const std::vector<TruePeak> truth{{500.0, 20000}, {508.3, 9000}};
    auto s = MakeSpectrum(SyntheticCounts(truth, 200, -0.5, 0, 12345));
    TZone* zone = AddFittedZoneSetup(*s, {{500.6, 15000, 4.3}, {507.7, 12000, 4.3}}, 470, 540,
                                     {moFWHM, moPosition}, -1);
    ASSERT_TRUE(zone->FitZone());
    EXPECT_TRUE(zone->DoneFitting());
    ASSERT_EQ(s->PeakCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const TPeak& p = *s->GetPeak(i);
        // The tolerance is the fit's own uncertainty, so the check tests the area and its error
        // together.
        const double sigma = p.dArea; // one standard deviation
        EXPECT_NEAR(p.Area, truth[i].Area, 2 * sigma) << "peak " << i;
        EXPECT_NEAR(p.Channel, truth[i].Channel, 0.1) << "peak " << i;
        EXPECT_NEAR(p.FWHMChannel, kFwhm, 0.2) << "peak " << i;
        EXPECT_GT(sigma, 0);
    }
    // The zone has 71 channels, so this bound can only hold for a chi-square taken per degree of
    // freedom, which is near 1 when the model is right.
    EXPECT_LT(zone->ChiSquare(), 2.0);
    // The residuals are those of the final model.
    EXPECT_LT(zone->MaxDev(), 5);
    EXPECT_GT(zone->MinDev(), -5);
}

// A line on a step (a strong line's own Compton continuum) keeps its area, position and step
// height: the fitted step rises under the line, not beside it.
TEST(TSCDZoneFit, SinglePeakOnAStepBackground)
{
    struct TCase
    {
        TruePeak Truth;
        double P0; // step height per unit peak area, counts per channel
        double Background;
        unsigned Seed;
    };
    const TCase cases[] = {
        {{600.0, 30000}, 0.004, 150, 777},   // a modest line
        {{600.0, 1e6}, 0.004, 150, 778},     // a strong one
        {{450.5, 3e5, 2.5}, 0.01, 300, 779}, // narrow, between two channels
        {{520.3, 3e5, 7}, 0.01, 100, 780},   // wide
        {{380.75, 1e5, 4.5}, 0.03, 50, 781}, // a high step
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "line at " << c.Truth.Channel << ", area " << c.Truth.Area
                                        << ", FWHM " << c.Truth.Fwhm << ", step " << c.P0);
        const TruePeak& truth = c.Truth;
        auto s = MakeSpectrum(SyntheticCounts({truth}, c.Background, 0, c.P0, c.Seed));
        // Eight widths on each side leave room for the background and for both levels of the step.
        // A width of 2.5 gives 20 channels, a width of 7 gives 56.
        const int half = static_cast<int>(std::ceil(8 * truth.Fwhm));
        // Turns the channel number into an index. For 450.5, lround goes away from zero to 451, so
        // the index is 450 and the zone covers 430 .. 470.
        const int index = static_cast<int>(std::lround(truth.Channel)) - 1;
        // The start is off in each fitted value: 0.6 channel to the right, 30 % too little area
        // and 10 % too much width.
        TZone* zone = AddFittedZoneSetup(*s, {{truth.Channel + 0.6, 0.7 * truth.Area, 1.1 * truth.Fwhm}},
                                         index - half, index + half, {moFWHM, moPosition, moStep}, 0);
        ASSERT_TRUE(zone->FitZone());
        const TPeak& p = *s->GetPeak(0);
        EXPECT_NEAR(p.Area, truth.Area, 2 * p.dArea);
        EXPECT_NEAR(p.Channel, truth.Channel, 3 * p.dChannel);
        EXPECT_NEAR(p.FWHMChannel, truth.Fwhm, 0.05 * truth.Fwhm);
        auto* scd = static_cast<TSCDZone*>(zone);
        // The absolute limit of 0.002 applies for steps up to 0.02; the case with 0.03 is held to
        // 10 %, that is 0.003.
        EXPECT_NEAR(scd->GetStepParameters(0), c.P0, std::max(0.002, 0.1 * c.P0));
        // With degree 0 the step per unit area is the same at each energy, so the peak has to
        // report the coefficient itself.
        EXPECT_NEAR(p.StepValue, scd->GetStepParameters(0), 1e-12);
    }
}

TEST(TSCDZoneFit, RefusesZonesItCannotFit)
{
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 0));
    TZone* empty = AddFittedZoneSetup(*s, {{300, 100}}, 290, 310, {}, -1);
    EXPECT_FALSE(empty->FitZone()); // no counts
    // A refused fit leaves the starting area as it was.
    EXPECT_EQ(s->GetPeak(0)->Area, 100);

    auto t = MakeSpectrum(std::vector<std::uint32_t>(kSize, 50));
    // The zone 298 .. 305 has 8 channels, exactly the peak's width of 8: equal length is already
    // refused.
    TZone* narrow = AddFittedZoneSetup(*t, {{301, 100, 8}}, 298, 305, {}, -1);
    EXPECT_FALSE(narrow->FitZone()); // not longer than the peak's width
    EXPECT_FALSE(narrow->DoneFitting());

    // This zone joins the narrow one in the same spectrum, well away from it, so the two do not
    // share peaks.
    TZone* yieldOnly = AddFittedZoneSetup(*t, {{700, 100}}, 680, 720, {moYeld}, -1);
    EXPECT_FALSE(yieldOnly->FitZone()); // nothing to refine
}

TEST(TSCDZoneFit, PositionSearchIsBoundedAndStaysInTheZone)
{
    // The true peak lies five channels right of the start: the chi-square keeps falling to the right
    // while the search moves in 0.01-channel steps.
    auto s = MakeSpectrum(SyntheticCounts({{530.0, 50000}}, 50, 0, 0, 99));
    TZone* zone = AddFittedZoneSetup(*s, {{525, 1000}}, 480, 545, {moPosition}, -1);
    auto* scd = static_cast<TSCDZone*>(zone);
    // The linear fit supplies the area and background that the position search starts from. A
    // negative result means failure, and the search would then have nothing valid to improve.
    ASSERT_GE(scd->LinearFit(), 0);
    TPeak& own = *zone->Peaks().Peak(0);
    own.dArea = 0; // a tiny position uncertainty: the smallest step
    own.ChiSquare = 1;
    // The search runs into its distance limit while the chi-square is still falling, so it reports
    // that no minimum was found.
    EXPECT_FALSE(scd->FitPeakPosition(0));
    EXPECT_GE(own.Channel, zone->ChBegin());
    EXPECT_LE(own.Channel, zone->ChEnd());
    // At most one peak width (4 channels at 0.01 channel per move) from the start.
    EXPECT_LE(std::fabs(own.Channel - 525), kFwhm + 0.03);
}

TEST(TSCDZoneFit, WidthSearchGivesUpOutsideItsRange)
{
    // The peak is four times wider than the pattern's width guess: the chi-square falls all the way.
    TPeakPattern pattern(ctPPD);
    pattern.AddGaussSection(500, 40);
    auto s = MakeSpectrum(NoisyCounts(
        [&](int ch) { return 20 + 40000 * pattern.Pattern(ch, 500, 4 * kFwhm, 500, lnGamma); }, 5));
    TZone* zone = AddFittedZoneSetup(*s, {{500, 40000}}, 440, 560, {moFWHM}, -1);
    auto* scd = static_cast<TSCDZone*>(zone);
    EXPECT_FALSE(scd->FitWidthScale());
    // The first search has changed the width, so it is put back to give the second search the same
    // start.
    scd->Peaks().Peak(0)->FWHMChannel = kFwhm;
    EXPECT_FALSE(scd->FitWidthScaleWithStep());

    // Four times narrower than the guess: the search gives up shrinking.
    auto n = MakeSpectrum(NoisyCounts(
        [&](int ch) { return 20 + 40000 * pattern.Pattern(ch, 500, kFwhm / 4, 500, lnGamma); }, 6));
    auto* narrow = static_cast<TSCDZone*>(AddFittedZoneSetup(*n, {{500, 40000}}, 470, 530, {moFWHM}, -1));
    EXPECT_FALSE(narrow->FitWidthScale());
    // The true width is a quarter of the guess. The search has to shrink the width below 0.35 of
    // the guess before it gives up, and the peak keeps the width where it stopped.
    EXPECT_LT(narrow->Peaks().Peak(0)->FWHMChannel, kFwhm * 0.35);
}

TEST(TSCDZone, StepCoefficientsAndTheirIndexErrors)
{
    // The zone stands alone, without a spectrum: the step coefficients need none.
    TSCDZone zone(10, 40);
    EXPECT_EQ(zone.StepPower(), 0);
    zone.SetStepParameters(0, 0.5);
    // Raising the degree to 2 makes room for three coefficients; the one already set is kept and
    // the new ones are 0.
    zone.SetStepPower(2);
    EXPECT_EQ(zone.StepParameters(), (std::vector<double>{0.5, 0, 0}));
    // Valid indices run from 0 to the degree, so 3 is the first one too many for degree 2.
    EXPECT_THROW(zone.GetStepParameters(3), EZoneError);
    EXPECT_THROW(zone.SetStepParameters(-1, 1), EZoneError);
    try {
        // The call is repeated to read the message. This block would pass silently if nothing were
        // thrown, but the check above already covers that case.
        zone.GetStepParameters(3);
    } catch (const EZoneError& e) {
        EXPECT_STREQ(e.what(), "Index 3 is out of zone parameters");
    }
    EXPECT_THROW(TSCDZone::Copy(nullptr), EZoneError);
}

TEST(TZone, BoundsIdsHandlersAndCounts)
{
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 3));
    TZone* zone = s->AddZone(s->CreateZone(100, 130), false);
    EXPECT_EQ(zone->ZoneId(), 1);
    // The zone keeps the id it got when it was added; a later attempt to change it has no effect.
    zone->SetZoneId(7);
    EXPECT_EQ(zone->ZoneId(), 1);
    // Both bounds belong to the zone: 130 - 100 + 1 = 31 channels of 3 counts.
    EXPECT_EQ(zone->Counts(), 31 * 3);
    // The left edge cannot pass the right one. Asked for 200 with the end at 130, it stops at 129,
    // so two channels remain.
    zone->ChangeZone(200, zeLeft);
    EXPECT_EQ(zone->ChBegin(), 129);
    EXPECT_EQ(zone->ChEnd(), 130);

    struct Listener {
        int Calls = 0;
        void On(TZone*, TZoneChangeType) { ++Calls; }
    } listener;
    const auto h = TZoneChangeEvent::Of<&Listener::On>(listener);
    zone->AddZoneChangeHandler(h);
    // A zone does not filter duplicates: a handler added twice is called twice for one change.
    zone->AddZoneChangeHandler(h);
    zone->DoZoneChange(zcMinimize);
    EXPECT_EQ(listener.Calls, 2);
    // Removal takes away one registration, not both, so the next change adds one call, from 2 to
    // 3.
    zone->RemoveZoneChangeHandler(h);
    zone->DoZoneChange(zcMinimize);
    EXPECT_EQ(listener.Calls, 3);
    // Adding an empty handler does no harm: the next change reaches only the remaining real one.
    zone->AddZoneChangeHandler(TZoneChangeEvent{});
    zone->DoZoneChange(zcMinimize);
    EXPECT_EQ(listener.Calls, 4);
}

TEST(TZone, StreamRecordRoundTripKeepsEveryFieldAndLeavesComptonMarks)
{
    auto s = MakeSpectrum(SyntheticCounts({{300, 5000}}, 40, 0, 0, 3));
    TZone* z = AddFittedZoneSetup(*s, {{300, 4000}}, 280, 320, {moFWHM}, 2);
    ASSERT_TRUE(z->FitZone());
    auto* src = static_cast<TSCDZone*>(z);
    // The coefficient is set after the fit, so a known value at the highest index goes through the
    // stream.
    src->SetStepParameters(2, 0.25);
    src->SetLeftSew(true);
    TMemoryStream stream;
    src->SaveToStream(stream);

    TSCDZone copy(0, 0);
    // The Compton mark is not part of the record. A value set before loading shows that loading
    // leaves it alone instead of resetting it.
    copy.SetLeftCmpt(2.5);
    stream.Seek(0);
    copy.LoadFromStream(stream);
    // Reading has to use up exactly what was written; in a list of zones any difference would
    // shift the start of the next record.
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(copy.ChBegin(), 280);
    EXPECT_EQ(copy.ChEnd(), 320);
    EXPECT_EQ(copy.Length(), 41);
    EXPECT_EQ(copy.BackFactor(), src->BackFactor());
    EXPECT_EQ(copy.ZoneId(), src->ZoneId());
    EXPECT_EQ(copy.ChiSquare(), src->ChiSquare());
    EXPECT_TRUE(copy.DoneFitting());
    EXPECT_EQ(copy.MinimizeOptions(), src->MinimizeOptions());
    EXPECT_EQ(copy.Data(), src->Data());
    EXPECT_EQ(copy.Weights(), src->Weights());
    EXPECT_EQ(copy.Deviations(), src->Deviations());
    EXPECT_EQ(copy.BackgrCoeff(), src->BackgrCoeff());
    EXPECT_EQ(copy.StepParameters(), src->StepParameters());
    EXPECT_EQ(copy.StepParameters().size(), 3u);
    EXPECT_TRUE(copy.LeftSew());
    EXPECT_EQ(copy.LeftCmpt(), 2.5);
    ASSERT_EQ(copy.Peaks().Count(), 1);
    EXPECT_EQ(copy.Peaks().Peak(0)->Area, src->Peaks().Peak(0)->Area);

    // A zone without step writes no coefficients.
    TSCDZone bare(5, 9);
    bare.SetStepPower(-1);
    TMemoryStream small;
    bare.SaveToStream(small);
    TSCDZone back(0, 0);
    small.Seek(0);
    back.LoadFromStream(small);
    // A new zone has degree 0, so the -1 can only come from the stream.
    EXPECT_EQ(back.StepPower(), -1);
    EXPECT_TRUE(back.StepParameters().empty());
    EXPECT_EQ(small.Position(), small.Size());
}

TEST(TZone, OverlapKinds)
{
    const TSCDZone zone(100, 200);
    struct Case {
        int b, e, gap;
        TZoneOverlap kind;
        int ovb, ove;
    };
    // The kind tells how the second zone lies to the first. For nested zones the returned range is
    // the outer zone, for a partial overlap the shared channels, and for near zones the gap
    // between them, such as 95 .. 100. The distance of 5 channels counts as near with a gap of 10
    // but not with 3.
    const Case cases[] = {
        {120, 180, 0, zoConsist, 100, 200}, {50, 150, 0, zoLeft, 100, 150},   {150, 250, 0, zoRight, 150, 200},
        {50, 250, 0, zoInside, 50, 250},    {80, 95, 10, zoNearLeft, 95, 100}, {205, 300, 10, zoNearRight, 200, 205},
        {205, 300, 3, zoNoOverlap, -1, -1},
    };
    for (const Case& c : cases) {
        const TSCDZone other(c.b, c.e);
        // The outputs start at 0, so the -1 of the last case must have been written by the call.
        int ob = 0, oe = 0;
        EXPECT_EQ(GetZonesOverlap(zone, other, c.gap, ob, oe), c.kind) << c.b << ".." << c.e;
        EXPECT_EQ(ob, c.ovb);
        EXPECT_EQ(oe, c.ove);
    }
}

TEST(TZonesList, LookUpsAtSharedAndNestedChannels)
{
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 10));
    TZonesList& zones = s->Zones();
    TZone* a = s->AddZone(s->CreateZone(50, 100), false);
    TZone* b = s->AddZone(s->CreateZone(100, 160), false);
    TZone* inner = s->AddZone(s->CreateZone(120, 130), false);
    // Channel 100 ends one zone and begins the next. ZoneByChannel answers with the zone that
    // begins there, while GetZoneEdge reports the right edge of the one that ends there, so the
    // two calls can name different zones for one channel.
    EXPECT_EQ(zones.ZoneByChannel(100), b);
    TZoneEdge edge = zeNone;
    EXPECT_EQ(zones.GetZoneEdge(100, edge), zones.IndexOfZone(a));
    EXPECT_EQ(edge, zeRight);
    EXPECT_TRUE(zones.ChannelInZone(100));
    // Where zones are nested, the inner one is found, not the one around it.
    EXPECT_EQ(zones.ZoneByChannel(125), inner);
    EXPECT_EQ(zones.GetZoneEdge(140, edge), zones.IndexOfZone(b));
    EXPECT_EQ(edge, zeInside);
    EXPECT_EQ(zones.GetZoneEdge(10, edge), -1);
    EXPECT_EQ(edge, zeOutside);
    EXPECT_EQ(zones.NearestLeftZone(b), a);
    // The nested zone does not count as a right neighbour, so the limit is the end of the
    // spectrum.
    EXPECT_EQ(zones.NearestRightEdge(b), s->ChEnd());
    // This call returns a zone id, while GetZoneEdge returns an index: for the first zone these
    // are 1 and 0.
    EXPECT_EQ(zones.GetNearestZone(40, zeLeft), a->ZoneId());
    // Ids: one more than the largest present.
    EXPECT_EQ(a->ZoneId(), 1);
    EXPECT_EQ(inner->ZoneId(), 3);
}

TEST(TZonesList, SplitsMergesAndOptionCorrections)
{
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 10));
    TZonesList& zones = s->Zones();
    s->AddZone(s->CreateZone(50, 100), false);
    s->AddZone(s->CreateZone(90, 160), false);
    EXPECT_FALSE(zones.CanSplit(95));  // two zones overlap there
    EXPECT_FALSE(zones.CanSplit(51));  // one channel after the start
    EXPECT_FALSE(zones.CanSplit(158)); // two channels before the end
    EXPECT_TRUE(zones.CanSplit(130));
    ASSERT_TRUE(zones.SplitAutoZone(130));
    ASSERT_EQ(zones.ZonesCount(), 3);
    // The halves share no channel here: the left one stops at 129 and the right one takes 130.
    // SplitZone, in contrast, leaves the channel to both.
    EXPECT_EQ(zones.GetZone(1)->ChEnd(), 129);
    EXPECT_EQ(zones.GetZone(2)->ChBegin(), 130);

    // The mark sits on the right-hand zone to show that a merge takes the right end's mark along
    // with its bound.
    zones.GetZone(2)->SetRightCmpt(3);
    zones.MergeTwoZones(1, 2, 2);
    ASSERT_EQ(zones.ZonesCount(), 2);
    EXPECT_EQ(zones.GetZone(1)->ChEnd(), 160);
    EXPECT_EQ(zones.GetZone(1)->BackFactor(), 5);
    EXPECT_EQ(zones.GetZone(1)->RightCmpt(), 3);

    // Peaks whose areas are all uncertain: every option goes.
    AddPeaks(*s, {{70, 10}});
    // An uncertainty of 20 on an area of 10 is twice the area itself, too uncertain for the fit to
    // refine anything.
    s->GetPeak(0)->dArea = 20;
    // The zone over 50 .. 100 gets the peak at 70 and its uncertainty only through this call.
    zones.UpdateZonesPeaks();
    zones.SetMinimizeOptions({moFWHM, moPosition, moStep});
    zones.CorrectMinimizeOptions();
    EXPECT_TRUE(zones.GetZone(0)->MinimizeOptions().IsEmpty());
}

TEST(TZonesList, RearrangeKeepsTheCallersZoneValid)
{
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 10));
    TZonesList& zones = s->Zones();
    TZone* outer = s->AddZone(s->CreateZone(100, 200), false);
    TZone* changed = zones.Add(s->CreateZone(120, 150));
    // The zone 120 .. 150 lies inside 100 .. 200 and is dropped. The pointer is passed by
    // reference and redirected to the zone that remains; otherwise the caller would hold a pointer
    // to a zone that is gone.
    TZone* kept = zones.RearrangeZones(changed, false, false, false);
    EXPECT_EQ(kept, outer);
    EXPECT_EQ(changed, outer);
    EXPECT_EQ(zones.ZonesCount(), 1);
    EXPECT_GE(zones.IndexOfZone(changed), 0);

    // A changed zone that swallows a neighbour keeps its place.
    TZone* big = zones.Add(s->CreateZone(90, 300));
    // Now the changed zone is the larger one, so the older zone goes. The pointers outer and
    // changed must not be used after this call.
    TZone* result = zones.RearrangeZones(big, false, false, false);
    EXPECT_EQ(result, big);
    EXPECT_EQ(zones.ZonesCount(), 1);
    EXPECT_EQ(zones.GetZone(0), big);
}

TEST(TZonesList, ClearTellsEveryZoneAndUnlinksThePeaks)
{
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 10));
    AddPeaks(*s, {{120, 100}});
    AddPeaks(*s, {{220, 100}});
    struct Listener {
        int Deleted = 0;
        // The comparison adds 1 for a deletion and 0 for any other change, so the calls made while
        // zones are added do not disturb the count.
        void On(TZone*, TZoneChangeType t) { Deleted += t == zcDelete; }
    } listener;
    // The handler is set while the list is empty; zones added later get it from the list.
    s->Zones().SetOnZoneChange(TZoneChangeEvent::Of<&Listener::On>(listener));
    s->AddZone(s->CreateZone(100, 140), false);
    s->AddZone(s->CreateZone(200, 240), false);
    s->Zones().UpdateZonesPeaks();
    ASSERT_EQ(s->GetPeak(0)->Zones().size(), 1u);
    s->Zones().Clear();
    EXPECT_EQ(listener.Deleted, 2);
    EXPECT_EQ(s->Zones().ZonesCount(), 0);
    // Peaks outlive the zones, so a link left behind would point to a deleted zone.
    EXPECT_TRUE(s->GetPeak(0)->Zones().empty());
    EXPECT_TRUE(s->GetPeak(1)->Zones().empty());
}

// A peak's Channel is a channel number, one above the index of the channel it lies in; zone bounds
// are channel indices. The zone over the indices 100 .. 140 holds the peaks of the channel numbers
// 101 .. 141.
TEST(TZonesList, PeaksBelongToTheZoneHoldingTheirChannel)
{
    struct TCase {
        const char* what;
        double channel;
        bool inZone;
    };
    // The peak's index is the rounded channel number minus 1. 101.2 gives 100 and 140.8 gives 140,
    // the two ends of the zone, while 100.3 gives 99 and 142.2 gives 141, one channel outside on
    // either side.
    const TCase cases[] = {
        {"in the zone's first channel", 101.2, true},
        {"in the zone's last channel", 140.8, true},
        {"in the channel before the zone", 100.3, false},
        {"in the channel after the zone", 142.2, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 10));
        AddPeaks(*s, {{c.channel, 100}});
        TZone* zone = s->AddZone(s->CreateZone(100, 140), false);
        s->Zones().UpdateZonesPeaks();
        EXPECT_EQ(s->GetPeak(0)->ZoneIdx == zone->ZoneId(), c.inZone);
        EXPECT_EQ(zone->Peaks().Count(), c.inZone ? 1 : 0);
        // The index counts within the zone's own list, and -1 stands for a zone without peaks.
        EXPECT_EQ(zone->MaxPeakIndex(), c.inZone ? 0 : -1);
    }
}

TEST(TZonesList, ChangeHandlerIsOnEveryZoneOnceAndLeavesThemWhenReplaced)
{
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 10));
    struct Listener {
        int Calls = 0;
        void On(TZone*, TZoneChangeType) { ++Calls; }
    } first, second;
    s->AddZone(s->CreateZone(100, 140), false);
    TZone* zone = s->Zones().GetZone(0);
    const auto h1 = TZoneChangeEvent::Of<&Listener::On>(first);
    // The list holds a single handler and passes it to its zones. Setting it again replaces the
    // former one, unlike AddZoneChangeHandler on a zone, which adds one more each time.
    s->Zones().SetOnZoneChange(h1);
    s->Zones().SetOnZoneChange(h1); // a plot attached twice to the same spectrum
    zone->DoZoneChange(zcResize);
    EXPECT_EQ(first.Calls, 1);

    s->Zones().SetOnZoneChange(TZoneChangeEvent::Of<&Listener::On>(second));
    zone->DoZoneChange(zcResize);
    EXPECT_EQ(first.Calls, 1);
    EXPECT_EQ(second.Calls, 1);

    // An empty handler leaves the zones without the list's handler (the object may be gone).
    s->Zones().SetOnZoneChange(TZoneChangeEvent{});
    zone->DoZoneChange(zcResize);
    // A zone added after the handler was emptied must not bring the old one back.
    s->AddZone(s->CreateZone(200, 240), false);
    EXPECT_EQ(second.Calls, 1);
}

TEST(TZonesList, MarkUpStreamRestoresPeaksZonesLinksAndStoredSteps)
{
    auto s = MakeSpectrum(SyntheticCounts({{300, 5000}, {600, 8000}}, 40, 0, 0, 11));
    AddPeaks(*s, {{300, 4000}});
    AddPeaks(*s, {{600, 7000}});
    TZone* a = s->AddZone(s->CreateZone(280, 320), false);
    TZone* b = s->AddZone(s->CreateZone(580, 620), false);
    s->Zones().UpdateZonesPeaks();
    auto* sb = static_cast<TSCDZone*>(b);
    sb->SetStepPower(1);
    // Degree 1 needs both coefficients. Different values with different signs would show a swapped
    // order after loading.
    sb->SetStepParameters(0, 0.01);
    sb->SetStepParameters(1, -0.002);
    a->SetMinimizeOptions({moFWHM});
    TMemoryStream stream;
    s->SaveMarkupToStream(stream);

    // The loading spectrum's configuration would give another step degree to new zones.
    auto t = MakeSpectrum(std::vector<std::uint32_t>(kSize, 1));
    t->Config().SetStepDegree(3);
    t->LoadMarkupFromStream(stream);
    ASSERT_EQ(t->PeakCount(), 2);
    ASSERT_EQ(t->Zones().ZonesCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const TZone* orig = s->Zones().GetZone(i);
        const TZone* back = t->Zones().GetZone(i);
        EXPECT_EQ(back->ZoneId(), orig->ZoneId());
        EXPECT_EQ(back->ChBegin(), orig->ChBegin());
        EXPECT_EQ(back->Data(), orig->Data()); // the stored data, not the loading spectrum's
        EXPECT_EQ(back->MinimizeOptions(), orig->MinimizeOptions());
        ASSERT_EQ(t->GetPeak(i)->Zones().size(), 1u);
        // The link has to lead to the loaded zone itself; an equal zone of the saving spectrum
        // would not do. ZoneIdx holds the same link as an id.
        EXPECT_EQ(t->GetPeak(i)->Zones()[0], back);
        EXPECT_EQ(t->GetPeak(i)->ZoneIdx, back->ZoneId());
        ASSERT_EQ(back->Peaks().Count(), 1);
        // The peak in the zone's own list links back to that zone too. The cast is needed only
        // because the list of links holds pointers to non-const zones.
        EXPECT_EQ(back->Peaks().Peak(0)->Zones(), std::vector<TZone*>{const_cast<TZone*>(back)});
    }
    const auto* tb = static_cast<const TSCDZone*>(t->Zones().GetZone(1));
    EXPECT_EQ(tb->StepPower(), 1);
    EXPECT_EQ(tb->StepParameters(), (std::vector<double>{0.01, -0.002}));

    // A copy of the spectrum links its own zones.
    auto c = TSpectrum::Copy(t.get(), true);
    ASSERT_EQ(c->Zones().ZonesCount(), 2);
    // Links are pointers, so a copy has to set them anew. Links taken over unchanged would lead
    // into the source spectrum and dangle once it is destroyed.
    EXPECT_EQ(c->GetPeak(0)->Zones()[0], c->Zones().GetZone(0));
    EXPECT_EQ(c->Zones().GetZone(0)->Peaks().Peak(0)->Zones()[0], c->Zones().GetZone(0));
}

TEST(TZonesList, TruncatedMarkUpStreamLeavesNoZones)
{
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 5));
    s->AddZone(s->CreateZone(10, 50), false);
    TMemoryStream stream;
    s->Zones().SaveToStream(stream);
    // Cutting off the last 9 bytes leaves the start of the record readable, so the error comes in
    // the middle of loading.
    stream.Data().resize(stream.Data().size() - 9);
    auto t = MakeSpectrum(std::vector<std::uint32_t>(kSize, 5));
    stream.Seek(0);
    EXPECT_THROW(t->Zones().LoadFromStream(stream), std::runtime_error);
    // Loading is all or nothing: a zone read only in part does not stay in the list.
    EXPECT_EQ(t->Zones().ZonesCount(), 0);
}

TEST(TSCDZone, StepFromThePatternSectionsAroundTheStrongestPeak)
{
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 10));
    TPeakPattern pattern(ctPPD);
    TPPDPatternSection low(40), high(40);
    low.Energy = 100;
    // The lower section has two coefficients and the upper one a single one, so the two sections
    // differ in degree.
    low.SetStepPower(1);
    low.SetStepParameters(0, 0.1);
    low.SetStepParameters(1, 0.02);
    high.Energy = 400;
    high.SetStepParameters(0, 0.3);
    pattern.AddSection(low);
    pattern.AddSection(high);
    s->SetPeakPattern(&pattern);
    // The peak at 200 is the stronger one and decides the zone's step; the one at 210 has no say
    // in it.
    AddPeaks(*s, {{200, 5000}, {210, 100}});
    auto* zone = static_cast<TSCDZone*>(s->AddZone(s->CreateZone(180, 230), false));
    s->Zones().UpdateZonesPeaks();
    zone->UpdateStep();
    // Interpolated in ln E halfway between 100 and 400 keV; the missing order of the upper section
    // counts as 0.
    ASSERT_EQ(zone->StepPower(), 1);
    // 200 is the geometric mean of 100 and 400, so both sections weigh the same: (0.1 + 0.3) / 2 =
    // 0.2, and for the next order (0.02 + 0) / 2 = 0.01.
    EXPECT_NEAR(zone->GetStepParameters(0), 0.2, 1e-12);
    EXPECT_NEAR(zone->GetStepParameters(1), 0.01, 1e-12);

    // A strongest peak at a section's own energy takes that section's step.
    s->GetPeak(0)->Energy = 400.0002;
    // The energy was changed on the spectrum's peak, so the links are refreshed before the zone
    // works out its step again.
    s->Zones().UpdateZonesPeaks();
    zone->UpdateStep();
    // At a section's own energy, within a small tolerance, the degree comes from that section
    // alone and falls back from 1 to 0.
    EXPECT_EQ(zone->StepPower(), 0);
    EXPECT_EQ(zone->StepParameters(), std::vector<double>{0.3});

    // A zone whose step is not fitted reports the pattern's step under each peak: its full height at
    // the peak, where the step has fallen by half.
    s->Config().SetStepFromPattern(true);
    zone->SetMinimizeOptions({});
    zone->UpdatePeaksStepValue();
    EXPECT_NEAR(zone->Peaks().Peak(0)->StepValue, 0.3, 1e-12);
    // Each peak gets the step at its own energy, not at that of the strongest one. For 210 the
    // logarithmic interpolation between 0.1 and 0.3 gives about 0.207.
    EXPECT_NEAR(zone->Peaks().Peak(1)->StepValue, LnInterpolate(0.3, 0.1, 400, 100, 210), 1e-12);
}

TEST(TSCDZone, PeakFitOptionsAndNuclideGroups)
{
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 10));
    AddPeaks(*s, {{100, 1000}, {110, 1000}, {120, 1000}, {130, 1000}});
    const TNuclideLine line(100, 0, 50, 0, 0, false, lnGamma);
    // The first peak stays without a nuclide, and two peaks that are not neighbours share one, so
    // the groups cannot simply follow the order of the peaks.
    s->GetPeak(1)->AddNuclideLine(QStringLiteral("Cs-137"), line);
    s->GetPeak(2)->AddNuclideLine(QStringLiteral("Co-60"), line);
    s->GetPeak(3)->AddNuclideLine(QStringLiteral("Cs-137"), line);
    auto* zone = static_cast<TSCDZone*>(s->AddZone(s->CreateZone(90, 140), false));
    s->Zones().UpdateZonesPeaks();
    zone->SetMinimizeOptions({moPosition, moFWHM});
    zone->SetGroupByNucl(true);
    // The flags and groups are worked out from the options at the time of this call, so it has to
    // be repeated after the options or the grouping change.
    zone->SetFitPeakOptions();
    const TPeaksList& own = zone->Peaks();
    // A peak without a nuclide has its position fitted alone; an identified one moves together
    // with others.
    EXPECT_TRUE(own.Peak(0)->fitPeakOptions.Contains(fpoPosAlone));
    EXPECT_TRUE(own.Peak(1)->fitPeakOptions.Contains(fpoPosTogether));
    EXPECT_TRUE(own.Peak(1)->fitPeakOptions.Contains(fpoFwTogether));
    // Group 0 is for peaks without a nuclide. The nuclides are numbered from 1 in the order they
    // first appear, so the last peak returns to group 1.
    EXPECT_EQ(own.Peak(0)->fitIdfPeakGroup, 0);
    EXPECT_EQ(own.Peak(1)->fitIdfPeakGroup, 1);
    EXPECT_EQ(own.Peak(2)->fitIdfPeakGroup, 2);
    EXPECT_EQ(own.Peak(3)->fitIdfPeakGroup, 1);
    zone->SetGroupByNucl(false);
    zone->SetMinimizeOptions({});
    zone->SetFitPeakOptions();
    // Without grouping by nuclide this peak moves from group 2 to the common group 1.
    EXPECT_EQ(own.Peak(2)->fitIdfPeakGroup, 1);
    // With no options set, the flags of the earlier call are cleared and do not linger.
    EXPECT_TRUE(own.Peak(1)->fitPeakOptions.IsEmpty());
}

TEST(TZone, AreasErrorsAndNuclideResults)
{
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 9));
    s->SetLiveTime(100);
    TZone* zone = s->AddZone(s->CreateZone(100, 199), false);
    double area = 0, dArea = 0;
    zone->CalcAreaAndError(area, dArea);
    // 100 channels of 9 counts give 900. The error is the square root, 30, times the configured
    // Sigma.
    EXPECT_EQ(area, 900);
    EXPECT_NEAR(dArea, 30 * s->Config().Sigma(), 1e-9);
    // This huge value marks an area error that is not available.
    EXPECT_EQ(zone->ErrorArea(), 1e22); // not fitted

    AddPeaks(*s, {{120, 1000}, {150, 3000}});
    TNuclideLine line(100, 0, 50, 0, 0, false, lnGamma);
    line.Yeld = 0.5;
    s->GetPeak(0)->AddNuclideLine(QStringLiteral("Cs-137"), line);
    s->GetPeak(1)->AddNuclideLine(QStringLiteral("Cs-137"), line);
    // The nuclide lines were added to the spectrum's peaks, so the zone is linked again before it
    // collects its nuclides.
    s->Zones().UpdateZonesPeaks();
    zone->FillNucLibrary();
    // Both peaks carry the same nuclide, so they share one library entry.
    ASSERT_EQ(zone->NucLibrary().NucCount(), 1);
    EXPECT_NEAR(zone->NucLibrary().GetNuclideByIdx(0)->Activity, 4000, 1e-9);
}
