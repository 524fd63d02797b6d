// The zone-list edits a viewer calls on a fitted mark-up: merging and splitting at a channel,
// deleting a zone by index and by channel (its neighbours are refitted), removing a zone, removing
// the peaks a zone only borrows, refreshing the peak links and finding a zone by a peak's energy.

#include "LSpectrum.h"
#include "LSpectrumZones.h"

#include "ZoneTestSpectra.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zonetest;

namespace {

// Peaks at channels 200, 230 (one FWHM of 4 channels is far less than their distance) and 300 on a
// background of 20 counts per channel.
const std::vector<PeakShape> kPeaks = {{200, 5000}, {230, 3000}, {300, 4000}};

std::unique_ptr<TSpectrum> Spectrum()
{
    const auto model = [](int ch) {
        double m = 20;
        for (const PeakShape& p : kPeaks) {
            const double s = p.Fwhm / 2.3548;
            // Channel index ch is centred on channel number ch + 1.
            m += p.Area / (s * std::sqrt(2 * M_PI)) * std::exp(-0.5 * std::pow((ch + 1 - p.Channel) / s, 2));
        }
        return m;
    };
    auto s = MakeSpectrum(NoisyCounts(model, 28));
    AddPeaks(*s, kPeaks);
    return s;
}

TZone* Add(TSpectrum& s, int from, int to)
{
    return s.AddZone(s.CreateZone(from, to), false);
}

// The spectrum peak nearest a channel.
TPeak& PeakAt(TSpectrum& s, double channel)
{
    TPeak* best = nullptr;
    for (const auto& p : s.Peaks())
        if (!best || std::fabs(p->Channel - channel) < std::fabs(best->Channel - channel))
            best = p.get();
    return *best;
}

std::vector<double> OwnChannels(const TZone& z)
{
    std::vector<double> v;
    for (const auto& p : z.Peaks())
        v.push_back(std::round(p->Channel));
    return v;
}

} // namespace

// Two overlapping zones merge at a channel of their overlap into one fitted zone holding both
// peaks; that zone splits again at a channel into two fitted halves sharing the channel.
TEST(ZoneEdits, MergeAndSplitByChannel)
{
    auto s = Spectrum();
    TZonesList& zones = s->Zones();
    Add(*s, 180, 222);
    Add(*s, 212, 260);
    zones.UpdateZonesPeaks();
    struct TListener
    {
        std::vector<TZoneChangeType> Told;
        void On(TZone*, TZoneChangeType c) { Told.push_back(c); }
    } listener;
    zones.SetOnZoneChange(TZoneChangeEvent::Of<&TListener::On>(listener));
    const std::vector<TZoneChangeType>& told = listener.Told;

    EXPECT_FALSE(zones.CanMerge(240)); // inside one zone only
    ASSERT_TRUE(zones.CanMerge(215));
    zones.MergeZones(215);
    ASSERT_EQ(zones.ZonesCount(), 1);
    TZone& merged = *zones.GetZone(0);
    EXPECT_EQ(merged.ChBegin(), 180);
    EXPECT_EQ(merged.ChEnd(), 260);
    EXPECT_TRUE(merged.DoneFitting());
    EXPECT_EQ(OwnChannels(merged), (std::vector<double>{200, 230}));
    EXPECT_NE(std::find(told.begin(), told.end(), zcMerge), told.end());
    for (double c : {200.0, 230.0}) {
        const TPeak& p = PeakAt(*s, c);
        EXPECT_EQ(p.ZoneIdx, merged.ZoneId()) << c;
        EXPECT_NEAR(p.Area, c == 200 ? 5000 : 3000, 4 * std::sqrt(5000.0)) << c;
    }

    EXPECT_FALSE(zones.SplitZone(100)); // no zone there: nothing changes
    ASSERT_EQ(zones.ZonesCount(), 1);
    ASSERT_TRUE(zones.SplitZone(215));
    ASSERT_EQ(zones.ZonesCount(), 2);
    const TZone& left = *zones.GetZone(0);
    const TZone& right = *zones.GetZone(1);
    EXPECT_EQ(left.ChEnd(), 215);
    EXPECT_EQ(right.ChBegin(), 215);
    EXPECT_TRUE(left.DoneFitting());
    EXPECT_TRUE(right.DoneFitting());
    EXPECT_EQ(OwnChannels(left), std::vector<double>{200});
    EXPECT_EQ(OwnChannels(right), std::vector<double>{230});
    EXPECT_EQ(PeakAt(*s, 230).ZoneIdx, right.ZoneId());
}

// Deleting a zone unlinks its peaks and refits the neighbours that remain; an index or channel
// where there is no zone changes nothing.
TEST(ZoneEdits, DeleteByIndexAndByChannelRefitsTheNeighbours)
{
    for (const bool byChannel : {false, true}) {
        auto s = Spectrum();
        TZonesList& zones = s->Zones();
        Add(*s, 180, 215);
        Add(*s, 215, 260);
        Add(*s, 280, 320);
        zones.UpdateZonesPeaks();
        for (int z = 0; z < zones.ZonesCount(); ++z)
            zones.GetZone(z)->SetDoneFitting(false);

        if (byChannel)
            zones.DeleteZoneByChannel(100);
        else
            zones.DeleteZoneByIndex(7);
        ASSERT_EQ(zones.ZonesCount(), 3) << byChannel;

        if (byChannel)
            zones.DeleteZoneByChannel(230);
        else
            zones.DeleteZoneByIndex(1);
        ASSERT_EQ(zones.ZonesCount(), 2) << byChannel;
        EXPECT_EQ(zones.GetZone(0)->ChEnd(), 215) << byChannel;
        EXPECT_EQ(zones.GetZone(1)->ChBegin(), 280) << byChannel;
        // Both neighbours were fitted again; the deleted zone's peak belongs to no zone.
        EXPECT_TRUE(zones.GetZone(0)->DoneFitting()) << byChannel;
        EXPECT_TRUE(zones.GetZone(1)->DoneFitting()) << byChannel;
        EXPECT_EQ(PeakAt(*s, 230).ZoneIdx, -1) << byChannel;
        EXPECT_TRUE(PeakAt(*s, 230).Zones().empty()) << byChannel;
        EXPECT_NEAR(PeakAt(*s, 300).Area, 4000, 4 * std::sqrt(4000.0)) << byChannel;
    }
}

// RemoveZone takes one zone away and unlinks its peaks without refitting anything;
// RemoveHigherPeaks drops from every zone the peaks it only borrows from zones of that id or later.
TEST(ZoneEdits, RemoveZoneAndBorrowedPeaks)
{
    auto s = Spectrum();
    TZonesList& zones = s->Zones();
    TZone* a = Add(*s, 180, 240);
    TZone* b = Add(*s, 225, 260); // overlaps a: the peak at 230 is a's own and also lies in b
    zones.UpdateZonesPeaks();
    ASSERT_EQ(PeakAt(*s, 230).ZoneIdx, a->ZoneId());
    // b borrows the peak at 230 when it is told that the peak reaches into it.
    PeakAt(*s, 230).RightZoneIdx = b->ZoneId();
    zones.UpdateZonesPeaks();
    ASSERT_EQ(OwnChannels(*b), std::vector<double>{230});

    zones.RemoveHigherPeaks(b->ZoneId() + 1); // a later id than any zone: nothing goes
    EXPECT_EQ(OwnChannels(*b), std::vector<double>{230});
    zones.RemoveHigherPeaks(a->ZoneId());
    EXPECT_TRUE(OwnChannels(*b).empty());
    EXPECT_EQ(OwnChannels(*a), (std::vector<double>{200, 230}));

    zones.RemoveZone(a);
    ASSERT_EQ(zones.ZonesCount(), 1);
    EXPECT_EQ(zones.GetZone(0), b);
    EXPECT_EQ(PeakAt(*s, 200).ZoneIdx, -1);
    EXPECT_FALSE(b->DoneFitting());
}

// After peaks move or appear, UpdateZonesPeaks links every peak to the zone that holds it; a zone
// is found by the energy of one of its peaks within the identification window.
TEST(ZoneEdits, UpdateLinksAndZoneByPeakEnergy)
{
    auto s = Spectrum();
    TZonesList& zones = s->Zones();
    TZone* a = Add(*s, 180, 215);
    TZone* b = Add(*s, 280, 320);
    zones.UpdateZonesPeaks();
    EXPECT_EQ(OwnChannels(*a), std::vector<double>{200});
    EXPECT_EQ(OwnChannels(*b), std::vector<double>{300});
    EXPECT_EQ(PeakAt(*s, 230).ZoneIdx, -1);

    // The peak at 230 moves into b's range; one more peak appears in a.
    PeakAt(*s, 230).Channel = 290;
    PeakAt(*s, 290).Energy = 290;
    s->AddPeak(*MakePeak({190, 800}));
    zones.UpdateZonesPeaks();
    EXPECT_EQ(OwnChannels(*a), (std::vector<double>{190, 200}));
    EXPECT_EQ(OwnChannels(*b), (std::vector<double>{290, 300}));
    EXPECT_EQ(PeakAt(*s, 290).ZoneIdx, b->ZoneId());

    s->Config().SetIdWindow(1.5);
    struct Case
    {
        double Energy;
        TZone* Zone;
    };
    const Case cases[] = {{200.4, a}, {189, a}, {301.2, b}, {295, nullptr}, {250, nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(zones.ZoneByPeakEnergy(c.Energy), c.Zone) << c.Energy;
}
