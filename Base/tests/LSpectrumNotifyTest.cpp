/*
 * Checks how a spectrum reports its changes: the flags its setters raise, the single events and
 * handler lists it runs, and how a handler can refuse a new value. Small helpers count calls,
 * answer requests or write events to a log, and a test compares these with the state of the
 * spectrum. Flags and log entries pile up until they are cleared, so a test empties them just
 * before the step it looks at. The later tests follow the effects of a change into peaks, zones,
 * calibrations, nuclide lines and the peak pattern.
 */
#include "LSpectrum.h"

#include "LEfficiency.h"
#include "ZoneTestSpectra.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace zonetest;

namespace {

// Counts the calls of the list handlers and ignores their arguments. One object can serve both
// kinds of list, since the two counters are separate.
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
    // The permission is passed in and out. It is combined with the own answer instead of
    // overwritten, so a refusal by an earlier handler stands: false on entry stays false even when
    // Allow is true.
    void Ask(void*, const QString& oldValue, const QString& newValue, bool& allow)
    {
        ++Asked;
        Old = oldValue;
        New = newValue;
        allow = allow && Allow;
    }
};

// A spectrum whose configuration holds efficiency entries of two geometries of detector "D1"
// and of one of "D2", with every single event written to Log.
struct EventedSpectrum {
    std::unique_ptr<TSpectrum> S = MakeSpectrum(std::vector<std::uint32_t>(kSize, 1));
    std::vector<std::string> Log;

    // The callbacks hold the address of this object, so it must stay where it was built; the tests
    // keep it as a local variable.
    EventedSpectrum()
    {
        auto list = std::make_unique<TEffEntryList>();
        // Only the first pair names its type, and the list takes it for the braced ones after it.
        // The entries make D1 with G2 match one entry, D2 with G1 one, and a detector without a
        // geometry none.
        for (const auto& [detector, geometry] : {std::pair{"D1", "G1"}, {"D1", "G2"}, {"D2", "G1"}}) {
            auto e = std::make_unique<TEffEntry>();
            e->SetDetector(QLatin1String(detector));
            e->SetGeometry(QLatin1String(geometry));
            list->AddEntry(std::move(e));
        }
        S->Config().SetEffEntryList(std::move(list));
        // Without a calculation type the spectrum notes no activity changes, and the checks of
        // ActivityChanges would find nothing.
        S->SetActivityCalcType(acAfterFit);
        // The number of entries goes into the log, so an event that fires with no matching entry
        // reads "efficiency 0" and differs from no event at all.
        S->SetOnEfficiencyChange([this](TSpectrum* sender, TEffEntryList* entries) {
            EXPECT_EQ(sender, S.get());
            Log.push_back("efficiency " + std::to_string(entries->Count()));
        });
        // The name is read from the spectrum while the event runs, so the log also shows that the
        // new value is stored before the event fires.
        S->SetOnGeometryChange([this](TSpectrum*) { Log.push_back("geometry " + S->Geometry().toStdString()); });
        S->SetOnContainerChange([this](TSpectrum*) { Log.push_back("container " + S->ContainerName().toStdString()); });
        S->SetOnProcessingZoneChange([this](TSpectrum*, int value, TBoundType bound) {
            Log.push_back((bound == btLeft ? "left " : "right ") + std::to_string(value));
        });
    }
    // The log since the last call.
    std::vector<std::string> Take() { return std::exchange(Log, {}); }
};

} // namespace

TEST(SpectrumSetters, EachHeaderSetterMarksItsChangeOnlyForANewValue)
{
    // The values must differ from those of a fresh spectrum, or the first call would count as no
    // change. One spectrum serves all cases in this order: LiveTime stores 100, then
    // OriginalLiveTime overrides it with 120, which the last check of the test relies on.
    const struct {
        const char* Name;
        std::function<void(TSpectrum&)> Set;
        TSpectrumChange Change;
    } cases[] = {
        {"Comment", [](TSpectrum& s) { s.SetComment(QStringLiteral("c")); }, scComment},
        {"Alpha", [](TSpectrum& s) { s.SetAlpha(QStringLiteral("a")); }, scAlpha},
        {"MesType", [](TSpectrum& s) { s.SetMesType(QStringLiteral("t")); }, scMesType},
        {"Operator", [](TSpectrum& s) { s.SetOperator(QStringLiteral("o")); }, scOperator},
        {"ConfigName", [](TSpectrum& s) { s.SetConfigName(QStringLiteral("n")); }, scConfigName},
        {"ChangeMaterials", [](TSpectrum& s) { s.SetChangeMaterials(QStringLiteral("m")); }, scChangeMaterials},
        {"Distance", [](TSpectrum& s) { s.SetDistance(10); }, scDistance},
        {"LiveTime", [](TSpectrum& s) { s.SetLiveTime(100); }, scLiveTime},
        {"OriginalLiveTime", [](TSpectrum& s) { s.SetOriginalLiveTime(120); }, scLiveTime},
        {"RealTime", [](TSpectrum& s) { s.SetRealTime(130); }, scRealTime},
        {"MesDateTime", [](TSpectrum& s) { s.SetMesDateTime(45000.5); }, scMeasStart},
        {"PrepBegin", [](TSpectrum& s) { s.SetPrepBegin(44990); }, scPrepBegin},
        {"PrepEnd", [](TSpectrum& s) { s.SetPrepEnd(44991); }, scPrepEnd},
        {"ContainerName", [](TSpectrum& s) { s.SetContainerName(QStringLiteral("Box")); }, scContainer},
        {"Detector", [](TSpectrum& s) { s.SetDetector(QStringLiteral("D1")); }, scDetector},
        {"Geometry", [](TSpectrum& s) { s.SetGeometry(QStringLiteral("G1")); }, scGeometry},
        {"Material", [](TSpectrum& s) { s.SetMaterial(QStringLiteral("Water")); }, scMaterial},
    };
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 1));
    for (const auto& c : cases) {
        s->SetChanges({});
        c.Set(*s);
        // The whole set is compared, not just membership, so a setter that raises a second flag
        // fails too.
        EXPECT_EQ(s->Changes(), TSpectrumChanges{c.Change}) << c.Name;
        s->SetChanges({});
        c.Set(*s);
        EXPECT_TRUE(s->Changes().IsEmpty()) << c.Name << " set to its stored value";
    }
    // The measured live time derives the live time (no high-load correction configured).
    EXPECT_EQ(s->LiveTime(), 120);
}

TEST(SpectrumEvents, SettersFireTheirEventsInOrder)
{
    EventedSpectrum e;
    TSpectrum& s = *e.S;
    s.SetDetector(QStringLiteral("D1"));
    EXPECT_EQ(e.Take(), (std::vector<std::string>{"efficiency 0"})); // no geometry yet
    s.SetGeometry(QStringLiteral("G2"));
    // The entries are renewed before the geometry event, so a geometry callback already finds the
    // entry for D1 and G2.
    EXPECT_EQ(e.Take(), (std::vector<std::string>{"efficiency 1", "geometry G2"}));
    EXPECT_EQ(s.EffEntries().Count(), 1);
    EXPECT_EQ(s.EffEntries().GetEffEntry(0)->Geometry(), "G2");
    EXPECT_EQ(s.ActivityChanges(), TActivitySpectrumChanges{ascEfficiency});
    // Storing the present values again must neither fire an event nor renew the entries.
    s.SetGeometry(QStringLiteral("G2"));
    s.SetDetector(QStringLiteral("D1"));
    EXPECT_TRUE(e.Take().empty());

    s.SetContainerName(QStringLiteral("Box"));
    s.SetContainerName(QStringLiteral("Box"));
    EXPECT_EQ(e.Take(), (std::vector<std::string>{"container Box"}));
    // Raising and lowering the flag together gives a single efficiency event. The count stays 1
    // because detector and geometry are unchanged.
    s.SetContainerChanged(true);
    s.SetContainerChanged(false);
    EXPECT_EQ(e.Take(), (std::vector<std::string>{"efficiency 1"}));
    EXPECT_FALSE(s.ContainerChanged());

    s.SetChBegin(5);
    s.SetChEnd(900);
    EXPECT_EQ(e.Take(), (std::vector<std::string>{"left 5", "right 900"}));
    // Taking over a configuration reports its bounds like the two setters above, left before
    // right.
    TConfig cfg;
    cfg.SetSpectrumLeft(7);
    cfg.SetSpectrumRight(800);
    s.SetConfig(&cfg);
    EXPECT_EQ(e.Take(), (std::vector<std::string>{"left 7", "right 800"}));

    // The flag and the activity notes are reset first, since earlier steps have set them already
    // and the checks below would pass without SetEfficiency doing anything.
    s.SetNeedMue(false);
    s.ClearActivityChanges();
    s.SetEfficiency(nullptr);
    EXPECT_EQ(e.Take(), (std::vector<std::string>{"efficiency 0"}));
    EXPECT_TRUE(s.NeedMue());
    EXPECT_EQ(s.ActivityChanges(), TActivitySpectrumChanges{ascEfficiency});

    // A copy takes none of the single events.
    auto copy = TSpectrum::Copy(&s, false);
    copy->SetContainerName(QStringLiteral("Other"));
    copy->SetGeometry(QStringLiteral("G1"));
    copy->SetChBegin(1);
    EXPECT_TRUE(e.Take().empty());
}

TEST(SpectrumEvents, RefusedChangesFireNothingAndRenewNoEfficiency)
{
    EventedSpectrum e;
    TSpectrum& s = *e.S;
    s.SetDetector(QStringLiteral("D1"));
    s.SetGeometry(QStringLiteral("G1"));
    e.Take();
    // The accepted setup above has left flags and log entries; they are cleared so that whatever
    // is found after the refusals comes from them.
    s.SetChanges({});
    s.ClearActivityChanges();
    s.SetNeedMue(false);
    Gate detector, geometry;
    detector.Allow = geometry.Allow = false;
    s.AddDetectorHandler(TStringPropertyChange::Of<&Gate::Ask>(detector));
    s.AddGeometryHandler(TStringPropertyChange::Of<&Gate::Ask>(geometry));
    s.SetDetector(QStringLiteral("D2"));
    s.SetGeometry(QStringLiteral("G2"));
    EXPECT_EQ(detector.Asked, 1);
    EXPECT_EQ(geometry.Asked, 1);
    EXPECT_TRUE(e.Take().empty());
    EXPECT_EQ(s.Detector(), "D1");
    EXPECT_EQ(s.Geometry(), "G1");
    // The entry for D1 and G1 remains. A renewal for the refused pair D2 and G2 would have found
    // none.
    EXPECT_EQ(s.EffEntries().Count(), 1);
    EXPECT_TRUE(s.Changes().IsEmpty());
    EXPECT_TRUE(s.ActivityChanges().IsEmpty());
    EXPECT_FALSE(s.NeedMue());

    // Allowed, the detector change renews the entries for the new detector.
    detector.Allow = true;
    // The geometry is still G1, so the third entry, D2 with G1, is the one that fits. Its count is
    // 1 as before, hence the check of the detector name as well.
    s.SetDetector(QStringLiteral("D2"));
    EXPECT_EQ(e.Take(), (std::vector<std::string>{"efficiency 1"}));
    EXPECT_EQ(s.EffEntries().GetEffEntry(0)->Detector(), "D2");
}

TEST(SpectrumHandlers, ListsAreCreatedRemovedAndRunInOrder)
{
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 1));
    Listener a, b;
    const auto ha = TPeaksListChange::Of<&Listener::OnPeaks>(a);
    const auto hb = TPeaksListChange::Of<&Listener::OnPeaks>(b);
    // An empty handler must neither be taken for a real one nor disturb the runs that follow.
    s->AddPeaksHandler(TPeaksListChange{});
    EXPECT_FALSE(s->HasPeaksHandler(ha));
    s->AddPeaksHandler(ha);
    s->AddPeaksHandler(hb);
    // The same handler may be registered twice and is then called twice in one run, which gives
    // the counts 2 and 1 below.
    s->AddPeaksHandler(ha);
    s->RunPeaksHandlers();
    EXPECT_EQ(a.PeaksCalls, 2);
    EXPECT_EQ(b.PeaksCalls, 1);
    // Two removals for the two registrations of ha, and one for hb, which empties the list.
    s->RemovePeaksHandler(ha);
    s->RemovePeaksHandler(ha);
    s->RemovePeaksHandler(hb);
    EXPECT_FALSE(s->HasPeaksHandler(hb));
    s->RemovePeaksHandler(hb); // the list is gone: nothing happens

    s->AddPeaksHandler(ha);
    s->SetChanges({});
    // Switching the handlers off silences the calls but not the bookkeeping: the count stays at 2
    // while scPeakList is still raised.
    s->SetHandlersEnabled(false);
    s->RunPeaksHandlers();
    EXPECT_EQ(a.PeaksCalls, 2);
    EXPECT_TRUE(s->Changes().Contains(scPeakList));
    s->SetHandlersEnabled(true);

    const auto hz = TZonesListChange::Of<&Listener::OnZones>(a);
    s->AddZonesHandler(hz);
    // CreateZone alone tells nobody; adding the zone runs the zone handlers once.
    s->AddZone(s->CreateZone(10, 40), false);
    EXPECT_EQ(a.ZonesCalls, 1);
    s->RemoveAllZonesHandlers();
    EXPECT_FALSE(s->HasZonesHandler(hz));
}

TEST(SpectrumHandlers, TheLifeTokenExpiresWithTheSpectrumAndNotWithACopy)
{
    auto s = zonetest::MakeSpectrum(std::vector<std::uint32_t>(zonetest::kSize, 1));
    // A weak pointer does not keep the token alive, so whoever holds it can tell whether the
    // spectrum still exists without owning it.
    const std::weak_ptr<const void> token = s->LifeToken();
    {
        const auto copy = TSpectrum::Copy(s.get(), true);
        EXPECT_FALSE(copy->LifeToken().expired());
        // Copying back must leave the spectrum its own token. Had it taken over the one of the
        // copy, the token held here would have expired at this point.
        s->CopyFrom(copy.get(), true, true);
    }
    EXPECT_FALSE(token.expired());
    s.reset();
    EXPECT_TRUE(token.expired());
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
    // Each gate refuses, so the three setters must leave value, change flags and NeedMue as they
    // were, although the handlers are shown both the old and the new value.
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
    // The handler is built anew and still found, because handlers are matched by object and
    // method. The second removal finds nothing and must do no harm.
    s->RemoveDetectorHandler(TStringPropertyChange::Of<&Gate::Ask>(detector));
    s->RemoveDetectorHandler(TStringPropertyChange::Of<&Gate::Ask>(detector));
}

TEST(SpectrumHandlers, ActivityNotesNeedACalculationType)
{
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 1));
    // A moved bound and a new zone are both changes that matter to activities, yet nothing is
    // noted until a calculation type is set. The same two steps afterwards give ascBounds and
    // ascZoneEdge.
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
    // The peaks are added out of order. The list sorts them by channel (100, 300, 305), while the
    // ids follow the order of adding, so the peak at 305 is at index 2 with id 3.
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
    // The zones must know their peaks before the deletions, since DeletePeak decides by them
    // whether a zone goes too. The zone 90..110 holds one peak, 290..320 holds two.
    s->Zones().UpdateZonesPeaks();
    Listener l;
    s->AddPeaksHandler(TPeaksListChange::Of<&Listener::OnPeaks>(l));
    s->AddZonesHandler(TZonesListChange::Of<&Listener::OnZones>(l));
    s->DeletePeak(0);
    EXPECT_EQ(s->Zones().ZonesCount(), 1);
    EXPECT_EQ(s->Zones().GetZone(0)->ChBegin(), 290);
    EXPECT_EQ(l.PeaksCalls, 1);
    EXPECT_GE(l.ZonesCalls, 1);
    // The indexes have moved up: 0 is now the peak at 300. Its zone still holds the one at 305 and
    // stays.
    s->DeletePeak(0);
    EXPECT_EQ(s->Zones().ZonesCount(), 1);
    EXPECT_EQ(s->Zones().GetZone(0)->Peaks().Count(), 1);

    // Clearing the zones keeps the peak in the list but marks it invalid and cuts its link to the
    // zone.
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
    // A radiometer configuration has no zones, so CreateZone gives null and a caller has to allow
    // for that.
    EXPECT_EQ(radiometer->CreateZone(10, 20), nullptr);

    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 1));
    s->Config().SetMinimize({moFWHM, moStep});
    s->Config().SetStepDegree(-1);
    s->Config().SetGroupByNucl(true);
    auto zone = s->CreateZone(10, 20);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->MinimizeOptions(), (TMinimizeOptions{moFWHM, moStep}));
    // The previous options start equal to the current ones, so a new zone does not look as if its
    // options had just been changed.
    EXPECT_EQ(zone->PrevMinimizeOptions(), (TMinimizeOptions{moFWHM, moStep}));
    EXPECT_TRUE(zone->GroupByNucl());
    EXPECT_EQ(static_cast<TSCDZone*>(zone.get())->StepPower(), -1);
    // CreateZone only builds the zone. It belongs to the caller until it is handed to AddZone.
    EXPECT_EQ(s->Zones().ZonesCount(), 0);
}

TEST(SpectrumCalibrations, SettersRecomputePeaksAndMarkTheFirstChange)
{
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 1));
    AddPeaks(*s, {{400, 1000}});
    s->SetChanges({});
    TClEnergy energy;
    TClEnRec rec;
    // A straight line, energy = 10 + 2 × channel, so the peak at channel 400 moves to 10 + 800 =
    // 810.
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
    // Setting the same calibration again must not advance the state a second time.
    s->SetEnCLbr(energy);
    EXPECT_EQ(s->CalibrationState(), after);
    if (before == clsEnergy || before == clsEmpty) {
        EXPECT_EQ(after, clsFW);
    }

    TClFw width;
    // Power 0 makes the width the constant fw[0] = 6 in energy units. At 2 energy units a channel
    // that is 6 / 2 = 3 channels.
    width.SetPower(0);
    TClArray fw{};
    fw[0] = 6;
    width.SetCoeff(fw);
    s->SetFWClbr(width);
    EXPECT_NEAR(s->GetPeak(0)->FWHM, 6, 1e-9);
    EXPECT_NEAR(s->GetPeak(0)->FWHMChannel, 3, 1e-6);
    EXPECT_TRUE(s->Changes().Contains(scFWCalibr));
}

TEST(SpectrumMarkUp, NuclideInformationFollowsTheLibraries)
{
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 20));
    AddPeaks(*s, {{300, 1000}, {500, 800}});
    s->GetPeak(0)->AddNuclideLine(QStringLiteral("Cs-137"), TNuclideLine(300, 0, 85, 0.2, 0, true, lnGamma));
    s->GetPeak(1)->AddNuclideLine(QStringLiteral("Co-60"), TNuclideLine(500, 0, 99.9, 0.1, 0, true, lnGamma));
    s->AddZone(s->CreateZone(280, 320), false);
    s->AddZone(s->CreateZone(480, 520), false);
    // The lines are attached before the zones gather their peaks, so that the zones' peaks carry
    // them too. From here on both lists are checked, because a clearing that reached only one
    // would leave them in disagreement.
    s->Zones().UpdateZonesPeaks();
    const auto zonePeak = [&](int zone) { return s->Zones().GetZone(zone)->Peaks().Peak(0); };
    for (int zone : {0, 1})
        ASSERT_EQ(s->Zones().GetZone(zone)->Peaks().Count(), 1) << zone;
    ASSERT_EQ(zonePeak(1)->LinesCount(), 1);

    // An empty calculation library clears nothing.
    s->ClearNucInfoFromMarkUpByLibrary();
    EXPECT_EQ(s->GetPeak(1)->LinesCount(), 1);

    auto cs = std::make_unique<TLibNuclide>(QStringLiteral("Cs-137"), 30.05, THalfLifeType::hlYear, 0, TNucType());
    auto line = std::make_unique<TNuclideLine>(300, 0, 85, 0.2, 0, true, lnGamma);
    // The lines attached to the peaks were given no such value, so finding 0.851 there later
    // proves that the update copied it from the library.
    line->Yeld = 0.851;
    line->dYeld = 0.002;
    cs->AddLine(std::move(line));
    s->CurrentLibrary().AddNuclide(std::move(cs));
    s->ClearNucInfoFromMarkUpByLibrary();
    EXPECT_EQ(s->GetPeak(0)->LinesCount(), 1);
    EXPECT_EQ(zonePeak(0)->LinesCount(), 1);
    EXPECT_EQ(s->GetPeak(1)->LinesCount(), 0); // Co-60 is not in the library
    EXPECT_EQ(zonePeak(1)->LinesCount(), 0);

    s->UpdateYeldsInMarkUp(s->CurrentLibrary());
    for (const TPeak* p : {s->GetPeak(0), zonePeak(0)}) {
        EXPECT_EQ(p->GetNuclideLine(0).NuclideLine->Yeld, 0.851);
        EXPECT_EQ(p->GetNuclideLine(0).NuclideLine->dYeld, 0.002);
    }

    // This clearing asks no library: the Cs-137 line goes although its nuclide is listed.
    s->ClearNucInfoFromMarkUp();
    EXPECT_EQ(s->GetPeak(0)->LinesCount(), 0);
    EXPECT_EQ(zonePeak(0)->LinesCount(), 0);
}

TEST(SpectrumMarkUp, ZonesFollowThePeakPattern)
{
    auto s = MakeSpectrum(std::vector<std::uint32_t>(kSize, 20));
    s->AddZone(s->CreateZone(280, 320), false);
    // Set only after the zone was added. Otherwise the new zone would leave its own note, and the
    // comparison with ascPattern alone would fail.
    s->SetActivityCalcType(acAfterFit);
    TPeakPattern pattern(ctPPD);
    pattern.AddGaussSection(300, 6);
    s->SetPeakPattern(&pattern);
    ASSERT_NE(s->PeakPattern(), nullptr);
    EXPECT_NE(s->PeakPattern(), &pattern); // a copy
    // The zone already existed and must be given the spectrum's own copy, not the caller's
    // pattern, which may be gone long before the spectrum.
    EXPECT_EQ(s->Zones().GetZone(0)->Pattern(), s->PeakPattern());
    EXPECT_EQ(s->ActivityChanges(), TActivitySpectrumChanges{ascPattern});

    // Removing the pattern must reach the zones as well, or they would go on pointing to a pattern
    // the spectrum no longer has.
    s->SetPeakPattern(nullptr);
    EXPECT_EQ(s->PeakPattern(), nullptr);
    EXPECT_EQ(s->Zones().GetZone(0)->Pattern(), nullptr);
}
