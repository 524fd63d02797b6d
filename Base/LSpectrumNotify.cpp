// What a spectrum tells the rest of the program when it changes, and the operations that keep its
// peaks and zones consistent: the peaks and zones handler lists, the veto-capable handlers of the
// detector, geometry and material names, activity change notes, the peak pattern, the calibration
// setters that recompute the peaks and refit the zones, and adding, deleting and re-marking peaks
// and zones.

#include "LSpectrum.h"

#include "LEfficiency.h"
#include "LMarkUp.h"
#include "LPattern.h"

#include <algorithm>
#include <cmath>

namespace {

// The list is created on first use. Handlers are not compared on adding, so one added twice is
// called twice.
template <typename H> void AddHandler(std::unique_ptr<std::vector<H>>& list, const H& handler)
{
    if (!list)
        list = std::make_unique<std::vector<H>>();
    if (handler.Assigned())
        list->push_back(handler);
}

// Takes out one registration per call, the first match. A list left empty is dropped, so a null
// pointer means that nobody listens.
template <typename H> void RemoveHandler(std::unique_ptr<std::vector<H>>& list, const H& handler)
{
    if (!list)
        return;
    const auto it = std::find(list->begin(), list->end(), handler);
    if (it != list->end())
        list->erase(it);
    if (list->empty())
        list.reset();
}

template <typename H> bool HasHandler(const std::unique_ptr<std::vector<H>>& list, const H& handler)
{
    return list && std::find(list->begin(), list->end(), handler) != list->end();
}

void AddPropertyHandler(std::unique_ptr<TStringPropertyHandler>& set, const TStringPropertyChange& handler)
{
    if (!set)
        set = std::make_unique<TStringPropertyHandler>();
    set->AddHandler(handler);
}

// The set is dropped with its last handler, which lets AskHandlers skip the call altogether.
void RemovePropertyHandler(std::unique_ptr<TStringPropertyHandler>& set, const TStringPropertyChange& handler)
{
    if (!set)
        return;
    set->RemoveHandler(handler);
    if (set->HandlersCount() == 0)
        set.reset();
}

} // namespace

// ---- handler lists

void TSpectrum::AddPeaksHandler(const TPeaksListChange& Handler)
{
    AddHandler(FPeaksHandlers, Handler);
}

void TSpectrum::RemovePeaksHandler(const TPeaksListChange& Handler)
{
    RemoveHandler(FPeaksHandlers, Handler);
}

bool TSpectrum::HasPeaksHandler(const TPeaksListChange& Handler) const
{
    return HasHandler(FPeaksHandlers, Handler);
}

void TSpectrum::RemoveAllPeaksHandlers()
{
    FPeaksHandlers.reset();
}

void TSpectrum::AddZonesHandler(const TZonesListChange& Handler)
{
    AddHandler(FZonesHandlers, Handler);
}

void TSpectrum::RemoveZonesHandler(const TZonesListChange& Handler)
{
    RemoveHandler(FZonesHandlers, Handler);
}

bool TSpectrum::HasZonesHandler(const TZonesListChange& Handler) const
{
    return HasHandler(FZonesHandlers, Handler);
}

void TSpectrum::RemoveAllZonesHandlers()
{
    FZonesHandlers.reset();
}

void TSpectrum::RunPeaksHandlers(TSpectrum* ASender, TPeaksList* APeaks)
{
    // The change is recorded before the early return, so it is kept even when handlers are
    // switched off or absent.
    FChanges.Include(scPeakList);
    if (!FPeaksHandlers || !FHandlersEnabled)
        return;
    // A handler may add or remove handlers: the call goes to those registered at the start.
    const std::vector<TPeaksListChange> handlers = *FPeaksHandlers;
    for (const auto& h : handlers)
        h(ASender, APeaks);
}

void TSpectrum::RunZonesHandlers(TSpectrum* ASender, TZonesList* AZones)
{
    if (!FZonesHandlers || !FHandlersEnabled)
        return;
    // Copied for the same reason as in RunPeaksHandlers: changing the vector while it is being
    // walked would invalidate the iterators.
    const std::vector<TZonesListChange> handlers = *FZonesHandlers;
    for (const auto& h : handlers)
        h(ASender, AZones);
}

void TSpectrum::AddGeometryHandler(const TStringPropertyChange& Handler)
{
    AddPropertyHandler(FGeometryHandlers, Handler);
}

void TSpectrum::RemoveGeometryHandler(const TStringPropertyChange& Handler)
{
    RemovePropertyHandler(FGeometryHandlers, Handler);
}

void TSpectrum::AddDetectorHandler(const TStringPropertyChange& Handler)
{
    AddPropertyHandler(FDetectorHandlers, Handler);
}

void TSpectrum::RemoveDetectorHandler(const TStringPropertyChange& Handler)
{
    RemovePropertyHandler(FDetectorHandlers, Handler);
}

void TSpectrum::AddMaterialHandler(const TStringPropertyChange& Handler)
{
    AddPropertyHandler(FMaterialHandlers, Handler);
}

void TSpectrum::RemoveMaterialHandler(const TStringPropertyChange& Handler)
{
    RemovePropertyHandler(FMaterialHandlers, Handler);
}

bool TSpectrum::AskHandlers(const std::unique_ptr<TStringPropertyHandler>& Handlers, const QString& OldValue,
                            const QString& NewValue)
{
    // Without handlers the change is allowed; with them, the answer is whatever they leave in the
    // flag.
    bool allow = true;
    if (Handlers)
        Handlers->Invoke(this, OldValue, NewValue, allow);
    return allow;
}

// ---- setters with handlers and notes

void TSpectrum::SetDetector(const QString& Value)
{
    // An unchanged value is sorted out before the handlers are asked, so they are consulted only
    // about real changes.
    if (Value == FDetector || !AskHandlers(FDetectorHandlers, FDetector, Value))
        return;
    FDetector = Value;
    FChanges.Include(scDetector);
    FNeedMue = true;
    // The name must be stored before this call, because SetEfficiency picks the entries by the
    // current detector and geometry.
    SetEfficiency(FConfig->EffEntryList());
}

void TSpectrum::SetGeometry(const QString& Value)
{
    // The handlers are asked before the comparison, so they also hear of a value equal to the
    // current one.
    if (!AskHandlers(FGeometryHandlers, FGeometry, Value) || Value == FGeometry)
        return;
    FGeometry = Value;
    FChanges.Include(scGeometry);
    FNeedMue = true;
    SetEfficiency(FConfig->EffEntryList());
    // A copy: the listener may assign another one while it runs.
    if (const TCommonChange event = FOnChangeGeometry)
        event(this);
}

void TSpectrum::SetMaterial(const QString& Value)
{
    // Material is not among the values SetEfficiency selects by, so the efficiency entries are
    // kept and only FNeedMue is raised.
    if (!AskHandlers(FMaterialHandlers, FMaterial, Value) || Value == FMaterial)
        return;
    FMaterial = Value;
    FChanges.Include(scMaterial);
    FNeedMue = true;
}

void TSpectrum::SetContainerName(const QString& Value)
{
    // Unlike detector, geometry and material, this name has no veto: the listener is told after
    // the change.
    if (Value == FContainerName)
        return;
    FContainerName = Value;
    // The name is written in the header, so the file no longer matches.
    FChanges.Include(scContainer);
    if (const TCommonChange event = FOnChangeContainer)
        event(this);
}

void TSpectrum::SetContainerChanged(bool Value)
{
    // Nothing is stored here: true passes the present efficiency entries to the listener again,
    // false does nothing.
    if (!Value)
        return;
    if (const TEfficiencyChange event = FOnChangeEfficiency)
        event(this, FEffEntries.get());
}

void TSpectrum::SetEfficiency(const TEffEntryList* EffEntrList)
{
    // The entry list object is created once and then refilled. A null source empties it, so that
    // entries for a former detector or geometry do not remain.
    if (!FEffEntries)
        FEffEntries = std::make_unique<TEffEntryList>();
    if (EffEntrList)
        EffEntrList->FillEntryList(FDetector, FGeometry, *FPOM, FPOM->Name().isEmpty(), FEffEntries.get());
    else
        FEffEntries->Clear();
    FNeedMue = true;
    NoteActivityChange(ascEfficiency);
    if (const TEfficiencyChange event = FOnChangeEfficiency)
        event(this, FEffEntries.get());
}

void TSpectrum::SetChBegin(int Value)
{
    // There is no comparison with the old value or the other bound: the listener is told on each
    // call.
    FChBegin = Value;
    NoteActivityChange(ascBounds);
    if (const TProcessingZoneChange event = FOnProcessingZoneChange)
        event(this, FChBegin, btLeft);
}

void TSpectrum::SetChEnd(int Value)
{
    FChEnd = Value;
    NoteActivityChange(ascBounds);
    if (const TProcessingZoneChange event = FOnProcessingZoneChange)
        event(this, FChEnd, btRight);
}

void TSpectrum::NoteActivityChange(TActivitySpectrumChange Change)
{
    // Changes are collected only while an activity calculation type is set; with acNone there is
    // no result they could affect.
    if (FActivityCalcType != acNone)
        FActivityChanges.Include(Change);
}

// ---- pattern and calibrations

void TSpectrum::SetPeakPattern(const TPeakPattern* Value)
{
    if (Value) {
        if (!FPeakPattern)
            FPeakPattern = std::make_unique<TPeakPattern>(Value->PatternType());
        // The spectrum keeps its own copy of the pattern. The test lets a caller pass the
        // spectrum's own pattern without assigning it to itself.
        if (FPeakPattern.get() != Value)
            FPeakPattern->Assign(*Value);
    } else {
        FPeakPattern.reset();
    }
    // Zones are given a bare pointer to the spectrum's pattern, so they must be told after the
    // pattern is created or dropped; null goes to them as well.
    for (int i = 0; i < FZones->ZonesCount(); ++i) {
        TZone* z = FZones->GetZone(i);
        z->SetPattern(FPeakPattern.get());
        if (auto* scd = dynamic_cast<TSCDZone*>(z); scd && FPeakPattern)
            scd->UpdateStep();
    }
    NoteActivityChange(ascPattern);
}

void TSpectrum::RecomputePeakEnergy(TPeak& Peak) const
{
    // The channel is the fixed quantity and the energy follows from it. The uncertainty is scaled
    // by the keV per channel: 0.2 channels at 0.5 keV each give 0.1 keV.
    Peak.Energy = ChannelToEnergy(FEnClbr.get(), Peak.Channel);
    Peak.OrgEnergy = Peak.Energy;
    Peak.dEnergy = FEnClbr->keVChannel() * Peak.dChannel;
    Peak.OrgdEnergy = Peak.dEnergy;
}

void TSpectrum::RecomputePeakWidths(TPeak& Peak) const
{
    // The widths get the relative uncertainty of the area. The added 1 keeps a zero area from
    // dividing by zero: an area of 99 with an uncertainty of 5 gives 0.05, and a width of 4 then
    // has 0.2.
    const double q = Peak.dArea / (std::fabs(Peak.Area) + 1);
    Peak.FWHMChannel = GetFWN(Peak.Channel);
    Peak.OrgFWHMChannel = Peak.FWHMChannel;
    Peak.dFWHMChannel = q * Peak.FWHMChannel;
    Peak.OrgdFWHMChannel = Peak.dFWHMChannel;
    Peak.FWHM = EnergyToFWHM(FFWClbr.get(), Peak.Energy);
    Peak.OrgFWHM = Peak.FWHM;
    Peak.dFWHM = q * Peak.FWHM;
    Peak.OrgdFWHM = Peak.dFWHM;
}

void TSpectrum::RefitZones()
{
    FitSpectrum(FZones->FitType());
}

void TSpectrum::SetEnCLbr(const TClEnergy& Value)
{
    // A caller may edit the spectrum's own calibration in place and pass it back; the copy is then
    // skipped but the peaks are still recomputed.
    if (&Value != FEnClbr.get())
        *FEnClbr = Value;
    for (const auto& p : *FPeaks) {
        // Energy comes first, because the width in keV is looked up at the new energy.
        RecomputePeakEnergy(*p);
        RecomputePeakWidths(*p);
    }
    RefitZones();
    // The calibration state moves on only when the flag is first set. From clsEmpty, this setter
    // leads to clsFW and a following SetFWClbr to clsOk.
    if (!FChanges.Contains(scEnCalibr)) {
        FChanges.Include(scEnCalibr);
        if (FCalibrationState == clsEnergy || FCalibrationState == clsEmpty)
            FCalibrationState = clsFW;
    }
    NoteActivityChange(ascEnergy);
}

void TSpectrum::SetFWClbr(const TClFw& Value)
{
    if (&Value != FFWClbr.get())
        *FFWClbr = Value;
    // Energies do not depend on the width calibration, so only the widths are renewed.
    for (const auto& p : *FPeaks)
        RecomputePeakWidths(*p);
    RefitZones();
    if (!FChanges.Contains(scFWCalibr)) {
        FChanges.Include(scFWCalibr);
        if (FCalibrationState == clsFW)
            FCalibrationState = clsOk;
    }
    NoteActivityChange(ascFWHM);
}

// ---- peaks

void TSpectrum::AddPeak(const TPeak& Peak)
{
    // The list gets its own copy under a new id, and the caller's object stays untouched. Sorting
    // may shift the indexes of other peaks, so code that must find a peak again should hold its
    // id.
    auto copy = TPeak::Copy(Peak);
    copy->PeakId = FPeaks->CreatePeakIndex();
    FPeaks->Add(std::move(copy));
    FPeaks->SortByChannel();
}

void TSpectrum::DeletePeak(int Index)
{
    const TPeak* peak = FPeaks->Peak(Index);
    if (!peak)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index).toStdString());
    // With one fit over the whole spectrum there are no separate zones to repair: the zones are
    // updated and refitted together, unless no peak is left.
    if (FZones->FitType() == ftAllSpectrum) {
        FPeaks->Delete(Index);
        FZones->UpdateZonesPeaks();
        if (FPeaks->Count() > 0)
            FZones->FitZonesWithSew(false);
    } else {
        const int peakId = peak->PeakId;
        // The zone ids are collected before the deletion, while the zones still know the peak.
        // Zones that held it alone are deleted; those with other peaks are refitted.
        std::vector<int> single, multi;
        FZones->SinglePeakZoneIds(peakId, single);
        FZones->MultiPeakZoneIds(peakId, multi);
        FPeaks->Delete(Index);
        FZones->UpdateZonesPeaks();
        FZones->DeleteZonesById(single);
        for (int id : multi)
            if (TZone* z = FZones->GetZoneById(id))
                z->FitZone();
    }
    RunPeaksHandlers();
    RunZonesHandlers();
}

void TSpectrum::DeleteAllPeaks()
{
    FPeaks->Clear();
    // The peaks left from subtraction go too; otherwise AddUnidentLines would still take its lines
    // from them.
    if (FSubPeaks)
        FSubPeaks->Clear();
    RunPeaksHandlers();
    FZones->ClearAll();
}

int TSpectrum::NearestPeak(double Channel) const
{
    return FPeaks->NearestPeak(Channel);
}

int TSpectrum::PeakFromChannel(double Channel, int Active) const
{
    if (FPeaks->Count() == 0)
        return -1;
    const auto holds = [&](const TPeak* p) { return p && p->LeftBound <= Channel && Channel <= p->RightBound; };
    // Where peaks overlap, the active one keeps precedence. Otherwise the search runs from the
    // end: with bounds 100 to 120 and 110 to 130, channel 115 finds the second peak.
    if (holds(FPeaks->Peak(Active)))
        return Active;
    for (int i = FPeaks->Count() - 1; i >= 0; --i)
        if (holds(FPeaks->Peak(i)))
            return i;
    return -1;
}

// ---- zones

TZone* TSpectrum::AddZone(std::unique_ptr<TZone> Zone, bool Rearrange)
{
    // FZones takes ownership; the returned pointer only refers to the stored zone. Handlers are
    // not run here.
    TZone* zone = FZones->Add(std::move(Zone));
    if (Rearrange)
        FZones->RearrangeZones(zone, false, false, false);
    return zone;
}

void TSpectrum::ClearZones()
{
    FZones->ClearAll();
    // The peaks stay in the list but lose their valid state and their zone indexes, which would
    // otherwise point to zones that are gone.
    for (const auto& p : *FPeaks)
        p->PeakState = psInvalid;
    FPeaks->ResetAllZoneIdx();
    RunPeaksHandlers();
}

void TSpectrum::DeleteZoneByChannel(int Channel)
{
    FZones->DeleteZoneByChannel(Channel);
    RunZonesHandlers();
    RunPeaksHandlers();
}

std::unique_ptr<TZone> TSpectrum::CreateZone(int AChBegin, int AChEnd) const
{
    // Builds a zone from the configuration without adding it to the spectrum; the caller owns it.
    // Other configuration types give null, which callers must check.
    const TConfigType type = FConfig->ConfigType();
    if (type != ctPPD && type != ctScinti && type != ctAlpha && type != ctBeta && type != ctCZT)
        return nullptr;
    auto zone = std::make_unique<TSCDZone>(AChBegin, AChEnd);
    // Twice: the first set moves into the previous options, so both hold the configured set.
    zone->SetMinimizeOptions(FConfig->Minimize());
    zone->SetMinimizeOptions(FConfig->Minimize());
    zone->SetStepPower(FConfig->StepDegree());
    zone->SetGroupByNucl(FConfig->GroupByNucl());
    // The method is const, but the zone keeps a pointer to a spectrum it may change, hence the
    // cast.
    zone->SetSpectrum(const_cast<TSpectrum*>(this));
    return zone;
}

void TSpectrum::AfterMarkUp()
{
    // Runs after both forms of ReMarkup. The configured minimizing options go in before they are
    // corrected, since setting them later would undo the correction.
    FZones->SetZonesBackground();
    FZones->SetMinimizeOptions(FConfig->Minimize());
    FZones->CorrectMinimizeOptions();
    FZones->UpdateZonesPeaks();
}

void TSpectrum::ReMarkup()
{
    // Old zones are dropped with their fits before the new mark-up. Nothing is fitted here, so a
    // caller that needs fitted zones must do that afterwards, as InsertLinesFromLibrary does.
    ClearZones();
    TMarkUpManager& manager = MarkUpManager();
    manager.SetCurrentMarkUp(FConfig->MarkupMethod());
    manager.MarkUp(*this, FConfig->MaxZoneLength());
    AfterMarkUp();
}

void TSpectrum::ReMarkup(int MethodIdx)
{
    ClearZones();
    TMarkUpManager& manager = MarkUpManager();
    // The method given here applies to this mark-up without being written to the configuration.
    manager.SetCurrentMarkUp(MethodIdx);
    manager.MarkUp(*this, FConfig->MaxZoneLength());
    AfterMarkUp();
}

// ---- nuclide information of the mark-up

void TSpectrum::ClearNucInfoFromMarkUp()
{
    // Nuclides are cleared in the zones' peak lists as well as in the spectrum's, so that the two
    // agree.
    for (int i = 0; i < FZones->ZonesCount(); ++i)
        FZones->GetZone(i)->Peaks().ClearNuclides();
    FPeaks->ClearNuclides();
}

void TSpectrum::ClearNucInfoFromMarkUp(const QString& ANuclideName)
{
    for (int i = 0; i < FZones->ZonesCount(); ++i)
        FZones->GetZone(i)->Peaks().ClearNuclides(ANuclideName);
    FPeaks->ClearNuclides(ANuclideName);
}

void TSpectrum::ClearNucInfoFromMarkUpByLibrary()
{
    // An empty library ends the method, because otherwise all nuclides would count as unknown and
    // be cleared.
    if (FCurrentLibrary->NucCount() == 0)
        return;
    // The names are copied out first, since the loop removes nuclides from the very list they come
    // from.
    const QStringList names = FPeaks->NuclideNames().split(u';', Qt::SkipEmptyParts);
    for (const QString& name : names)
        if (!FCurrentLibrary->HasNuclide(name))
            ClearNucInfoFromMarkUp(name);
}

void TSpectrum::UpdateYeldsInMarkUp(const TLibrary& NuclideLibrary)
{
    // The yields are renewed in the spectrum's list and in the zones' lists, so both carry the
    // same library values.
    FPeaks->UpdateYeldValue(NuclideLibrary);
    for (int i = 0; i < FZones->ZonesCount(); ++i)
        FZones->GetZone(i)->Peaks().UpdateYeldValue(NuclideLibrary);
}
