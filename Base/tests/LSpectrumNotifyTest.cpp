#include "LSpectrum.h"

#include "ZoneTestSpectra.h"

#include <gtest/gtest.h>

using namespace zonetest;

namespace {

struct Listener {
    int PeaksCalls = 0;
    int ZonesCalls = 0;
    void OnPeaks(TSpectrum*, TPeaksList*) { ++PeaksCalls; }
    void OnZones(TSpectrum*, TZonesList*) { ++ZonesCalls; }
};

// A property handler that allows or refuses and remembers what it was asked.
struct Gate {
    bool Allow = true;
    int Asked = 0;
    QString Old, New;
    void Ask(void*, const QString& oldValue, const QString& newValue, bool& allow)
    {
        ++Asked;
        Old = oldValue;
        New = newValue;
        allow = allow && Allow;
    }
};

} // namespace

TEST(SpectrumHandlers, ListsAreCreatedRemovedAndRunInOrder)
{
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 1));
    Listener a, b;
    const auto ha = TPeaksListChange::Of<&Listener::OnPeaks>(a);
    const auto hb = TPeaksListChange::Of<&Listener::OnPeaks>(b);
    s->AddPeaksHandler(TPeaksListChange{});
    EXPECT_FALSE(s->HasPeaksHandler(ha));
    s->AddPeaksHandler(ha);
    s->AddPeaksHandler(hb);
    s->AddPeaksHandler(ha);
    s->RunPeaksHandlers();
    EXPECT_EQ(a.PeaksCalls, 2);
    EXPECT_EQ(b.PeaksCalls, 1);
    s->RemovePeaksHandler(ha);
    s->RemovePeaksHandler(ha);
    s->RemovePeaksHandler(hb);
    EXPECT_FALSE(s->HasPeaksHandler(hb));
    s->RemovePeaksHandler(hb); // the list is gone: nothing happens

    s->AddPeaksHandler(ha);
    s->SetChanges({});
    s->SetHandlersEnabled(false);
    s->RunPeaksHandlers();
    EXPECT_EQ(a.PeaksCalls, 2);
    EXPECT_TRUE(s->Changes().Contains(scPeakList));
    s->SetHandlersEnabled(true);

    const auto hz = TZonesListChange::Of<&Listener::OnZones>(a);
    s->AddZonesHandler(hz);
    s->AddZone(s->CreateZone(10, 40), false);
    EXPECT_EQ(a.ZonesCalls, 1);
    s->RemoveAllZonesHandlers();
    EXPECT_FALSE(s->HasZonesHandler(hz));
}

TEST(SpectrumHandlers, RefusedPropertyChangesLeaveTheSpectrumUnchanged)
{
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 1));
    s->SetDetector(QStringLiteral("HPGe-1"));
    s->SetGeometry(QStringLiteral("Marinelli"));
    s->SetMaterial(QStringLiteral("Water"));
    s->SetChanges({});
    s->SetNeedMue(false);

    Gate detector, geometry, material;
    detector.Allow = geometry.Allow = material.Allow = false;
    s->AddDetectorHandler(TStringPropertyChange::Of<&Gate::Ask>(detector));
    s->AddGeometryHandler(TStringPropertyChange::Of<&Gate::Ask>(geometry));
    s->AddMaterialHandler(TStringPropertyChange::Of<&Gate::Ask>(material));
    s->SetDetector(QStringLiteral("HPGe-2"));
    s->SetGeometry(QStringLiteral("Point"));
    s->SetMaterial(QStringLiteral("Soil"));
    EXPECT_EQ(s->Detector(), "HPGe-1");
    EXPECT_EQ(s->Geometry(), "Marinelli");
    EXPECT_EQ(s->Material(), "Water");
    EXPECT_TRUE(s->Changes().IsEmpty());
    EXPECT_FALSE(s->NeedMue());
    EXPECT_EQ(detector.Old, "HPGe-1");
    EXPECT_EQ(detector.New, "HPGe-2");

    // The geometry handlers are asked also for the value already stored; nothing changes.
    geometry.Allow = true;
    s->SetGeometry(QStringLiteral("Marinelli"));
    EXPECT_EQ(geometry.Asked, 2);
    EXPECT_TRUE(s->Changes().IsEmpty());
    // An unchanged detector does not ask.
    s->SetDetector(QStringLiteral("HPGe-1"));
    EXPECT_EQ(detector.Asked, 1);

    detector.Allow = true;
    s->SetDetector(QStringLiteral("HPGe-2"));
    EXPECT_EQ(s->Detector(), "HPGe-2");
    EXPECT_TRUE(s->Changes().Contains(scDetector));
    EXPECT_TRUE(s->NeedMue());
    s->RemoveDetectorHandler(TStringPropertyChange::Of<&Gate::Ask>(detector));
    s->RemoveDetectorHandler(TStringPropertyChange::Of<&Gate::Ask>(detector));
}

TEST(SpectrumHandlers, ActivityNotesNeedACalculationType)
{
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 1));
    s->SetChBegin(5);
    s->AddZone(s->CreateZone(10, 40), false);
    EXPECT_TRUE(s->ActivityChanges().IsEmpty());
    s->SetActivityCalcType(acAfterFit);
    s->SetChEnd(900);
    s->AddZone(s->CreateZone(50, 80), false);
    EXPECT_EQ(s->ActivityChanges(), (TActivitySpectrumChanges{ascBounds, ascZoneEdge}));
    s->ClearActivityChanges();
    EXPECT_TRUE(s->ActivityChanges().IsEmpty());
}

TEST(SpectrumPeaks, AddFindAndDelete)
{
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 20));
    AddPeaks(*s, {{300, 1000}});
    AddPeaks(*s, {{100, 1000}});
    AddPeaks(*s, {{305, 500}});
    EXPECT_EQ(s->GetPeak(0)->Channel, 100);
    EXPECT_EQ(s->GetPeak(2)->PeakId, 3); // ids count from 1
    // Overlapping regions: the last peak in list order, unless the active one holds the channel.
    EXPECT_EQ(s->PeakFromChannel(302, -1), 2);
    EXPECT_EQ(s->PeakFromChannel(302, 1), 1);
    EXPECT_EQ(s->PeakFromChannel(700, -1), -1);

    // The only peak of a zone takes the zone with it; a shared zone stays.
    s->AddZone(s->CreateZone(90, 110), false);
    s->AddZone(s->CreateZone(290, 320), false);
    s->Zones().UpdateZonesPeaks();
    Listener l;
    s->AddPeaksHandler(TPeaksListChange::Of<&Listener::OnPeaks>(l));
    s->AddZonesHandler(TZonesListChange::Of<&Listener::OnZones>(l));
    s->DeletePeak(0);
    EXPECT_EQ(s->Zones().ZonesCount(), 1);
    EXPECT_EQ(s->Zones().GetZone(0)->ChBegin(), 290);
    EXPECT_EQ(l.PeaksCalls, 1);
    EXPECT_GE(l.ZonesCalls, 1);
    s->DeletePeak(0);
    EXPECT_EQ(s->Zones().ZonesCount(), 1);
    EXPECT_EQ(s->Zones().GetZone(0)->Peaks().Count(), 1);

    s->ClearZones();
    EXPECT_EQ(s->Zones().ZonesCount(), 0);
    EXPECT_EQ(s->GetPeak(0)->PeakState, psInvalid);
    EXPECT_EQ(s->GetPeak(0)->ZoneIdx, -1);
    s->DeleteAllPeaks();
    EXPECT_EQ(s->PeakCount(), 0);
}

TEST(SpectrumZones, CreateZoneFollowsTheConfiguration)
{
    auto radiometer = MakeSpectrum(std::vector<std::uint32_t>(kSize, 1), ctRadiometer);
    EXPECT_EQ(radiometer->CreateZone(10, 20), nullptr);

    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 1));
    s->Config().SetMinimize({moFWHM, moStep});
    s->Config().SetStepDegree(-1);
    s->Config().SetGroupByNucl(true);
    auto zone = s->CreateZone(10, 20);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->MinimizeOptions(), (TMinimizeOptions{moFWHM, moStep}));
    EXPECT_EQ(zone->PrevMinimizeOptions(), (TMinimizeOptions{moFWHM, moStep}));
    EXPECT_TRUE(zone->GroupByNucl());
    EXPECT_EQ(static_cast<TSCDZone*>(zone.get())->StepPower(), -1);
    EXPECT_EQ(s->Zones().ZonesCount(), 0);
}

TEST(SpectrumCalibrations, SettersRecomputePeaksAndMarkTheFirstChange)
{
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 1));
    AddPeaks(*s, {{400, 1000}});
    s->SetChanges({});
    TClEnergy energy;
    TClEnRec rec;
    rec.LowPow = 1;
    rec.LowCoeff[0] = 10;
    rec.LowCoeff[1] = 2;
    energy.SetClEnRec(rec);
    const TCalibrationState before = s->CalibrationState();
    s->SetEnCLbr(energy);
    EXPECT_NEAR(s->GetPeak(0)->Energy, 810, 1e-9);
    EXPECT_NEAR(s->GetPeak(0)->OrgEnergy, 810, 1e-9);
    EXPECT_TRUE(s->Changes().Contains(scEnCalibr));
    const TCalibrationState after = s->CalibrationState();
    s->SetEnCLbr(energy);
    EXPECT_EQ(s->CalibrationState(), after);
    if (before == clsEnergy || before == clsEmpty) {
        EXPECT_EQ(after, clsFW);
    }

    TClFw width;
    width.SetPower(0);
    TClArray fw{};
    fw[0] = 6;
    width.SetCoeff(fw);
    s->SetFWClbr(width);
    EXPECT_NEAR(s->GetPeak(0)->FWHM, 6, 1e-9);
    EXPECT_NEAR(s->GetPeak(0)->FWHMChannel, 3, 1e-6);
    EXPECT_TRUE(s->Changes().Contains(scFWCalibr));
}
