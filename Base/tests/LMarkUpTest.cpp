/*
 * Checks how a spectrum is divided into zones around its peaks, by two methods registered in one
 * manager and by the method classes directly. A test makes a flat spectrum, adds peaks, runs a
 * markup and inspects the zones the spectrum then holds; the markup call returns their number, or
 * 0 when it builds none. The manager's current method is shared by the whole program, so tests
 * that change it set it back to 0 before they end.
 */
#include "LMarkUp.h"

#include "ZoneTestSpectra.h"

#include <gtest/gtest.h>

using namespace zonetest;

namespace {

std::unique_ptr<TSpectrum> SpectrumWithPeaks(const std::vector<PeakShape>& peaks, std::uint32_t level = 100)
{
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, level));
    AddPeaks(*s, peaks);
    return s;
}

} // namespace

TEST(TMarkUpManager, RegistryOfTheProgram)
{
    TMarkUpManager& m = MarkUpManager();
    ASSERT_EQ(m.Count(), 2);
    EXPECT_EQ(m.MarkupByIdx(0)->MethodName(), "Standard");
    EXPECT_EQ(m.MarkupByIdx(1)->MethodName(), "AllSpectrum");
    EXPECT_EQ(m.MarkupByIdx(2), nullptr);
    EXPECT_TRUE(m.MarkupMethodExists("STANDARD"));
    EXPECT_FALSE(m.MarkupMethodExists("Other"));
    EXPECT_EQ(m.MarkUpDescrByMethod("allspectrum"), "All spectrum");
    EXPECT_EQ(m.MarkUpMethodByDescr("ALL SPECTRUM"), "AllSpectrum");
    EXPECT_EQ(m.MarkUpDescrByMethod("none"), "");
    QStringList names{"x"};
    m.GetMarkUpDescr(&names);
    EXPECT_EQ(names, (QStringList{"Standard", "All spectrum"}));

    m.SetCurrentMarkUp(QStringLiteral("allspectrum"));
    EXPECT_EQ(m.Current(), 1);
    // An unknown name keeps the current method, whereas an index is accepted unchecked: 7 is
    // stored without complaint and the error comes only when MarkUp runs.
    m.SetCurrentMarkUp(QStringLiteral("unknown"));
    EXPECT_EQ(m.Current(), 1);
    m.SetCurrentMarkUp(7);
    auto s = SpectrumWithPeaks({{300, 1000}});
    EXPECT_THROW(m.MarkUp(*s, 10), EListError);
    m.SetCurrentMarkUp(0);
}

TEST(TMarkUp, WithoutPeaksTheZonesStay)
{
    for (const char* method : {"Standard", "AllSpectrum"}) {
        auto s = SpectrumWithPeaks({});
        // This zone is in place before the markup, so a count of 1 afterwards shows that a run
        // without peaks returns before clearing the old zones.
        s->AddZone(s->CreateZone(10, 40), false);
        MarkUpManager().SetCurrentMarkUp(QString::fromLatin1(method));
        EXPECT_EQ(MarkUpManager().MarkUp(*s, 10), 0) << method;
        EXPECT_EQ(s->Zones().ZonesCount(), 1) << method;
    }
    MarkUpManager().SetCurrentMarkUp(0);
}

TEST(TMarkUp, StandardBuildsZonesAroundPeaks)
{
    TVeryComplexMarkUp standard;
    standard.SetMaxZoneLength(20);

    // Two far-apart peaks: one zone each, exactly over the peak regions.
    auto s = SpectrumWithPeaks({{200, 1000}, {600, 1000}});
    EXPECT_EQ(standard.MarkUp(*s), 2);
    ASSERT_EQ(s->Zones().ZonesCount(), 2);
    // The region reaches 12 channels to each side of the peak, 200 - 12 to 200 + 12. In the
    // overlapping case below, the regions 388 to 412 and 398 to 422 merge into 388 to 422.
    EXPECT_EQ(s->Zones().GetZone(0)->ChBegin(), 188);
    EXPECT_EQ(s->Zones().GetZone(0)->ChEnd(), 212);
    EXPECT_EQ(s->Zones().GetZone(1)->ChBegin(), 588);
    EXPECT_EQ(s->Zones().GetZone(1)->ChEnd(), 612);
    EXPECT_EQ(s->Zones().GetZone(0)->Peaks().Count(), 1);

    // Two overlapping peaks: one zone holding both.
    auto t = SpectrumWithPeaks({{400, 1000}, {410, 500}});
    EXPECT_EQ(standard.MarkUp(*t), 1);
    EXPECT_EQ(t->Zones().GetZone(0)->ChBegin(), 388);
    EXPECT_EQ(t->Zones().GetZone(0)->ChEnd(), 422);
    EXPECT_EQ(t->Zones().GetZone(0)->Peaks().Count(), 2);

    // A peak at or below the spectrum's first channel starts no zone.
    auto u = SpectrumWithPeaks({{0, 1000}});
    EXPECT_EQ(standard.MarkUp(*u), 0);
}

TEST(TMarkUp, StandardCutsAnOverlongZoneAtTheModelMinimum)
{
    TVeryComplexMarkUp standard;
    standard.SetMaxZoneLength(5); // 20 channels
    // With 12 channels to each side, the three regions merge into 368 to 416, 48 channels against
    // a limit of 20, so at least one cut is needed. The check allows 24, because a cut falls at a
    // minimum and not exactly at the limit.
    auto s = SpectrumWithPeaks({{380, 2000}, {392, 2000}, {404, 2000}});
    const int zones = standard.MarkUp(*s);
    ASSERT_GE(zones, 2);
    for (int i = 0; i < zones; ++i) {
        const TZone* z = s->Zones().GetZone(i);
        EXPECT_LE(z->ChEnd() - z->ChBegin(), 24) << i;
    }
    // Every peak lies in some zone.
    for (const auto& p : s->Peaks())
        EXPECT_TRUE(s->Zones().ChannelInZone(static_cast<int>(p->Channel)));
}

TEST(TMarkUp, AllSpectrumBuildsSewnAdjoiningZonesDownFromTheEnd)
{
    TAllSpectrumMarkUp all;
    all.SetMaxZoneLength(20);
    auto s = SpectrumWithPeaks({{200, 1000}, {500, 1000}, {800, 1000}});
    const int n = all.MarkUp(*s);
    ASSERT_GE(n, 2);
    const TZonesList& zones = s->Zones();
    EXPECT_EQ(zones.GetZone(n - 1)->ChEnd(), s->ChEnd());
    EXPECT_LE(zones.GetZone(0)->ChBegin(), 188);
    for (int i = 0; i < n; ++i) {
        // Neighbouring zones share their boundary channel. The inner boundaries are sewn from both
        // sides, while the outer ends of the first and last zones are not.
        if (i + 1 < n) {
            EXPECT_EQ(zones.GetZone(i)->ChEnd(), zones.GetZone(i + 1)->ChBegin()) << i;
        }
        EXPECT_EQ(zones.GetZone(i)->LeftSew(), i != 0) << i;
        EXPECT_EQ(zones.GetZone(i)->RightSew(), i != n - 1) << i;
        EXPECT_GE(zones.GetZone(i)->Length(), 20) << i;
    }
    for (const auto& p : s->Peaks())
        EXPECT_EQ(p->PeakState, psValid);
}

TEST(TMarkUp, AllSpectrumWidensWindowsOfFewCounts)
{
    // Two counts per channel: 1000 counts would need 500 channels, more than lie below the end.
    auto s = MakeSpectrum(std::vector<std::uint32_t>(300, 2));
    AddPeaks(*s, {{150, 100}});
    TAllSpectrumMarkUp all;
    all.SetMaxZoneLength(5); // 20 channels
    const int n = all.MarkUp(*s);
    ASSERT_GE(n, 1);
    const TZone* top = s->Zones().GetZone(n - 1);
    EXPECT_EQ(top->ChEnd(), 299);
    // The 20-channel setting gives way to the need for enough counts, so the top zone grows to
    // several times that length.
    EXPECT_GT(top->Length(), 100);
    EXPECT_FALSE(s->Zones().GetZone(0)->LeftSew());
    EXPECT_FALSE(top->RightSew());
}

TEST(TMarkUp, ReMarkupUsesTheConfiguredMethod)
{
    auto s = SpectrumWithPeaks({{200, 1000}, {600, 1000}});
    s->Config().SetMarkupMethod(QStringLiteral("allspectrum"));
    s->Config().SetMaxZoneLength(20);
    s->Config().SetMinimize({moFWHM});
    s->ReMarkup();
    // Sewn zones come from the AllSpectrum method, which shows that the configured name was used,
    // in spite of its lower case. Switching to Standard then has to replace those zones, leaving
    // one for each peak.
    EXPECT_TRUE(s->Zones().GetZone(0)->LeftSew() || s->Zones().GetZone(1)->LeftSew());
    s->Config().SetMarkupMethod(QStringLiteral("Standard"));
    s->ReMarkup();
    EXPECT_EQ(s->Zones().ZonesCount(), 2);
    // ZoneIdx holds the zone's id, not its position in the list.
    EXPECT_EQ(s->GetPeak(0)->ZoneIdx, s->Zones().GetZone(0)->ZoneId());
    MarkUpManager().SetCurrentMarkUp(0);
}
