// The spectrum side of the zone-fit engine: one zone fitted in place, all zones fitted jointly and
// the peaks and zones renewed, refused fits that change nothing, and a renewal that keeps the old
// peaks and zones when a record is bad.
#include "LSpectrumFit.h"

#include "LPattern.h"
#include "LSpectrumZones.h"
#include "MessageBox.h"
#include "ZoneTestSpectra.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The peak shape of the test spectra's pattern, so that the counts follow the fitted model.
double Shape(double ch, double pos, double area)
{
    // The pattern is built on the first call and reused afterwards, since the shape is evaluated
    // for each peak in the sum at a channel.
    static const TPeakPattern pattern = [] {
        TPeakPattern p(ctPPD);
        p.AddGaussSection(500, 40);
        return p;
    }();
    return area * pattern.Pattern(ch, pos, zonetest::kFwhm, pos, lnGamma);
}

struct TTruePeak
{
    double channel, area;
};

// Kept in ascending channel order, because the tests compare peak k of the sorted list with entry
// k here. The first two belong to the zone 280..340, the third to 340..400.
const std::vector<TTruePeak> kTruth = {{300, 6000}, {318, 3000}, {365, 4000}};

// Gives a spectrum with three peaks and no zones; a test lays its own zones with AddZone. The
// counts are a flat level of 80 plus the shapes of kTruth, with noise on top.
std::unique_ptr<TSpectrum> TwoPeakZones()
{
    auto s = zonetest::MakeSpectrum(zonetest::NoisyCounts(
        [](int ch) {
            double v = 80;
            for (const TTruePeak& p : kTruth)
                v += Shape(ch, p.channel, p.area);
            return v;
        },
        11));
    // The search starts a little off.
    zonetest::AddPeaks(*s, {{300.4, 5000}, {317.7, 3500}, {365.3, 3000}});
    return s;
}

// The spectrum takes ownership and the returned pointer only refers to the zone. A negative id
// leaves the zone with the number it gets by itself. UpdateZonePeaks comes last, because it
// gathers the spectrum's peaks that lie in the zone, and a fit needs them.
TSCDZone* AddZone(TSpectrum& s, int from, int to, int id = -1)
{
    auto zone = std::make_unique<TSCDZone>(from, to);
    if (id >= 0)
        zone->SetZoneId(id);
    zone->WriteMinimizeOptions({moPosition, moFWHM});
    auto* z = static_cast<TSCDZone*>(s.AddZone(std::move(zone), false));
    z->UpdateZonePeaks();
    return z;
}

// Routes message boxes into a recorder for the lifetime of the object. The destructor puts the
// previous handler back even when an ASSERT leaves the test early, so later tests do not inherit
// the recorder.
class TRecordedMessages
{
public:
    TRecordedMessages() { FPrevious = MessageBox::SetHandler(&FRecorder); }
    ~TRecordedMessages() { MessageBox::SetHandler(FPrevious); }
    TMessageRecorder& operator*() { return FRecorder; }

private:
    TMessageRecorder FRecorder;
    IMessageHandler* FPrevious = nullptr;
};

} // namespace

TEST(LSpectrumFit, SingleZoneIsFittedInPlace)
{
    auto s = TwoPeakZones();
    TSCDZone* zone = AddZone(*s, 280, 340);
    ASSERT_EQ(zone->Peaks().Count(), 2);
    // Without a zone there is nothing to fit, and the result is -1 rather than a chi-square.
    EXPECT_EQ(FitSingleZoneUf(s.get(), nullptr), -1);
    const double chi = FitSingleZoneUf(s.get(), zone);
    EXPECT_GT(chi, 0.3);
    EXPECT_LT(chi, 3);
    // The returned chi-square is also stored in the zone and in its peaks, so the three must be
    // equal exactly.
    EXPECT_EQ(zone->ChiSquare(), chi);
    EXPECT_EQ(zone->FitStatus(), TZoneFitStatus::zfsOk);
    for (int k = 0; k < zone->Peaks().Count(); ++k) {
        const TPeak& p = *zone->Peaks().Peak(k);
        EXPECT_EQ(p.ChiSquare, chi);
        const TTruePeak& t = kTruth[static_cast<std::size_t>(k)];
        // The starts were 0.4 and 0.3 channels off (300.4 and 317.7), so a fit that left the
        // positions alone would fail the limit of 0.2.
        EXPECT_NEAR(p.Channel, t.channel, 0.2);
        EXPECT_NEAR(p.Area, t.area, 3 * p.dArea);
    }
    // A zone without peaks runs the fit and gives 0.
    TSCDZone* empty = AddZone(*s, 500, 540);
    EXPECT_EQ(FitSingleZoneUf(s.get(), empty), 0);
}

TEST(LSpectrumFit, JointFitRenewsPeaksAndZones)
{
    auto s = TwoPeakZones();
    AddZone(*s, 280, 340, 0);
    // The two zones share the border channel 340, which does not count as an intersection; the
    // overlap 340..345 of the next test does.
    TSCDZone* second = AddZone(*s, 340, 400);
    second->SetLeftCmpt(7.5);
    const TUfFitReport report = FitSpectrumZonesWithSew(*s, false);
    ASSERT_TRUE(report.Done) << report.Message;
    ASSERT_EQ(s->Zones().ZonesCount(), 2);
    ASSERT_EQ(s->Peaks().Count(), 3);
    // The zone numbered 0 keeps its number; the Compton values travel with the zones.
    EXPECT_EQ(s->Zones().GetZone(0)->ZoneId(), 0);
    EXPECT_EQ(s->Zones().GetZone(1)->LeftCmpt(), 7.5);
    for (int z = 0; z < 2; ++z) {
        EXPECT_TRUE(s->Zones().GetZone(z)->DoneFitting());
        EXPECT_EQ(s->Zones().GetZone(z)->FitStatus(), TZoneFitStatus::zfsOk);
    }
    for (int k = 0; k < 3; ++k) {
        const TPeak& p = *s->Peaks().Peak(k);
        EXPECT_NEAR(p.Channel, kTruth[static_cast<std::size_t>(k)].channel, 0.2);
        EXPECT_NEAR(p.Area, kTruth[static_cast<std::size_t>(k)].area, 3 * p.dArea);
        EXPECT_EQ(p.LinesCount(), 0); // unidentified peaks get no lines
    }
}

TEST(LSpectrumFit, OverlappingZonesAreReportedAndKeepEverything)
{
    auto s = TwoPeakZones();
    TSCDZone* a = AddZone(*s, 280, 345);
    TSCDZone* b = AddZone(*s, 340, 400);
    // Values that a fresh fit would hardly give, so that any overwriting by the refused fit shows
    // in the checks below.
    a->SetBackgrCoeff({5, 0});
    a->SetDoneFitting(true);
    a->SetChiSquare(1.25);
    const std::vector<double> background = a->BackgrCoeff();
    const double area = s->Peaks().Peak(0)->Area;
    TRecordedMessages messages;
    const TUfFitReport report = FitSpectrumZonesWithSew(*s, false);
    EXPECT_FALSE(report.Done);
    ASSERT_EQ((*messages).Messages().size(), 1u);
    EXPECT_EQ((*messages).Messages()[0].Text, QStringLiteral("Can'not fit due to zone intersection!"));
    ASSERT_EQ(s->Zones().ZonesCount(), 2);
    // Pointers are compared: the zones must be the same objects, not equal replacements.
    EXPECT_EQ(s->Zones().GetZone(0), a);
    EXPECT_EQ(s->Zones().GetZone(1), b);
    EXPECT_EQ(a->BackgrCoeff(), background);
    EXPECT_TRUE(a->DoneFitting());
    EXPECT_EQ(a->ChiSquare(), 1.25);
    EXPECT_EQ(s->Peaks().Peak(0)->Area, area);
}

TEST(LSpectrumFit, RenewalWithABadRecordKeepsTheOldPeaksAndZones)
{
    auto s = TwoPeakZones();
    TSCDZone* zone = AddZone(*s, 280, 340);
    TZoneUf bad;
    // The record begins and ends at the same channel, 300. The renewal must throw before it
    // touches the spectrum, so the three peaks and the one zone outlive the exception.
    bad.zBeg = 300;
    bad.zEnd = 300;
    bad.backgrCoeff = {1};
    TPeakDatum fitted;
    fitted.NuclName = u"Unidentified";
    fitted.P = 300;
    fitted.FW = 4;
    EXPECT_THROW(RenewSpectrumPeaks(*s, {bad}, {fitted}, {}), EUfFitError);
    EXPECT_EQ(s->Peaks().Count(), 3);
    ASSERT_EQ(s->Zones().ZonesCount(), 1);
    EXPECT_EQ(s->Zones().GetZone(0), zone);
}

TEST(LSpectrumFit, RenewalAttachesTheLinesOfADegenerateGroup)
{
    auto s = TwoPeakZones();
    TZoneUf z;
    z.zBeg = 280;
    z.zEnd = 340;
    z.zLength = 61;
    z.backgrCoeff = {80, 0};
    TPeakDatum d;
    d.NuclName = u"Ee";
    d.P = d.P0 = 300;
    d.FW = d.Fw0 = 4;
    d.S = 5000;
    d.dS = 80;
    d.A = 123;
    d.dA = 4;
    d.peakId = 42;
    d.lZone = d.rZone = d.ownZoneIdx = 0;
    TLibNuc group;
    // The group belongs to the peak whose peakId equals this number, here 42. Its two lines share
    // that peak's activity: 70 + 53 = 123.
    group.idxMinMDA = 42;
    group.LineCount = 2;
    TLibLine e, f;
    e.NuclName = u"Ee";
    e.En = f.En = 300;
    e.Act = 70;
    f.NuclName = u"Ff";
    f.Act = 53;
    group.Lines = {e, f};
    // A copy of the first record with its own id 43, which matches no group. Its single line
    // therefore comes from the record itself, with the activity 123 and the intensity 0.4.
    TPeakDatum lone = d;
    lone.NuclName = u"Gg";
    lone.peakId = 43;
    lone.P = 320;
    lone.lib_I = 0.4;
    RenewSpectrumPeaks(*s, {z}, {d, lone}, {group});
    ASSERT_EQ(s->Peaks().Count(), 2);
    const TPeak& p = *s->Peaks().Peak(0);
    ASSERT_EQ(p.LinesCount(), 2);
    EXPECT_EQ(p.GetNuclideLine(0).NuclideName, QStringLiteral("Ee"));
    EXPECT_EQ(p.GetNuclideLine(1).NuclideName, QStringLiteral("Ff"));
    EXPECT_EQ(p.GetNuclideLine(1).NuclideLine->Area, 53); // a line's area holds the activity
    EXPECT_EQ(p.Area, 5000);
    EXPECT_EQ(p.Intensity, 0); // no intensity from the record when the group gives the lines
    const TPeak& q = *s->Peaks().Peak(1);
    ASSERT_EQ(q.LinesCount(), 1);
    EXPECT_EQ(q.GetNuclideLine(0).NuclideLine->Area, 123);
    EXPECT_EQ(q.Intensity, 0.4);
    // The record names its zone by position in the list, 0; the renewed peak must carry the ZoneId
    // of the zone created from it.
    EXPECT_EQ(q.ZoneIdx, s->Zones().GetZone(0)->ZoneId());
}
