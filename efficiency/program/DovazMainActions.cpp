/*
 * Applies the user's edits to the engine's document and keeps the derived state in step with it.
 * An edit typically checks its target, takes an undo step before the first change, alters the
 * engine, rebuilds the filter lists where section values may have changed, and ends in
 * DocumentChanged. That call runs Recompute, which derives the zone point counts, the
 * approximation state, the curve and its chi-square, and then notifies the session. FApproximating
 * and the zones list together decide whether a curve is fitted, while SelNucl is used only when
 * filters run.
 */
#include "DovazMainActions.h"

#include "DovazClipboard.h"
#include "DovazSession.h"
#include "EfZones.h"
#include "LCommon.h"
#include "LEfficiency.h"
#include "LFormatNIVO.h"
#include "MessageBox.h"
#include "NumberFormat.h"

namespace dovaz {

namespace {

constexpr TDovazSession::TText NotCopiedText{"The sections could not be copied: %1", "Секции не удалось скопировать: %1"};
constexpr TDovazSession::TText NothingPastedText{
    "Nothing was pasted: the clipboard holds no efficiency sections (%1).",
    "Ничего не вставлено: в буфере обмена нет секций эффективности (%1)."};

} // namespace

// FDriver receives a reference to FDefaultQuestions, so that member has to stay declared before
// FDriver in the class.
TMainActions::TMainActions(TDovazSession& session) : FSession(session), FDriver(session, FDefaultQuestions) {}

// Defined here because FCurve owns a TEffEntry, which the header only declares; deleting it needs
// the complete type.
TMainActions::~TMainActions() = default;

effreg::TEffEngine& TMainActions::Engine() { return FSession.Engine(); }

// Recompute comes first so that whoever reacts to Changed reads current values. FFresh is true
// only during that notification, which is when ConsumeFresh can tell the window to skip its own
// recomputation.
void TMainActions::DocumentChanged()
{
    Recompute();
    FFresh = true;
    FSession.Changed();
    FFresh = false;
}

void TMainActions::Recompute()
{
    effreg::TEffEngine& e = Engine();
    // The old curve and chi-square are dropped before anything else, so every path that fits no
    // new curve leaves null and -1, not values of the previous document state.
    FCurve.reset();
    FChi = -1;
    if (e.ZonesList.Count() == 0)
        FApproximating = false;
    // The point counts are updated before the state is derived and the curve fitted. With no zones
    // the short circuit skips the update and fittable is false.
    const bool fittable = e.ZonesList.Count() > 0 && UpdateZonePoints(e);
    e.EffState = ApproximationState(e, FApproximating);
    if (e.ZonesList.Count() > 0 && e.EffState == effreg::TEffState::esApprox) {
        FCurve = FitCurve(e, SigmaCoefficient(FSession.Settings.Sigma), FSession.Settings.Language, fittable);
        if (FCurve)
            FChi = static_cast<double>(e.ChiSguare(*FCurve));
    }
}

QString TMainActions::ChiSquareText(const QString& caption) const
{
    return TZonesLogic::ChiSquareText(FChi != -1 ? std::optional<double>(FChi) : std::nullopt, caption);
}

// ---- calculations

void TMainActions::AfterCalculation(bool built)
{
    effreg::TEffEngine& e = Engine();
    const QString& language = FSession.Settings.Language;
    // A filled geometry list means the user may already have made choices, so mode 1 keeps them
    // and lets new values through. A missing or empty one selects mode 0 for all three kinds.
    if (e.CheckEffNuclideList())
        RefreshFilterLists(e, e.GeometrList && !e.GeometrList->isEmpty() ? 1 : 0, language);
    // The qualified name reaches the free function; the member RunFilters would hide it and would
    // also call DocumentChanged, which follows below anyway.
    if (built)
        dovaz::RunFilters(e, FSession.Settings, SelNucl);
    DocumentChanged();
}

bool TMainActions::CalculateFromSource(const QString& setName, const QString& sourceName)
{
    FSession.PutToUndoList();
    const bool built = FDriver.CalcFromSource(setName, sourceName);
    AfterCalculation(built);
    return built;
}

bool TMainActions::CalculateManually(const std::vector<effreg::TNuclLine*>& chosen, const QString& identification,
                                     bool relative, double activity, double dActivity, double dateAt)
{
    TSettings& s = FSession.Settings;
    // These three values are not arguments of CalcManually. They are left in the session's
    // settings and stay there even if the calculation returns false.
    s.MActivity = activity;
    s.DMActivity = dActivity;
    s.DateAt = dateAt;
    FSession.PutToUndoList();
    const bool built = FDriver.CalcManually(chosen, identification, relative);
    AfterCalculation(built);
    return built;
}

bool TMainActions::CalculateDeclared()
{
    const bool built = FDriver.CalcDeclaredNuclides();
    AfterCalculation(built);
    return built;
}

// Builds a text key from the measurement and compares it with the last one stored. Without lines
// the key is empty: the answer is false, but the empty key is stored, so loading the same
// measurement again afterwards counts as new.
bool TMainActions::TakeNewMeasurement()
{
    const effreg::TEffEngine& e = Engine();
    QString key;
    if (!e.NuclLinesList.empty()) {
        // Seventeen significant digits tell any two different doubles apart, so a small shift in
        // date or time still changes the key.
        key = QStringLiteral("%1;%2;%3;%4")
                  .arg(e.CommonData.MesDate, 0, 'g', 17)
                  .arg(e.CommonData.MesTime, 0, 'g', 17)
                  .arg(e.NuclLinesList.size())
                  .arg(e.DeclareSs() ? e.DeclareSs()->SetsCount() : 0);
        // The energies go in one by one, so two measurements with the same start and the same
        // number of lines still differ.
        for (const auto& l : e.NuclLinesList)
            key += u';' + QString::number(l->Energy, 'g', 17);
    }
    if (key == FMeasurementKey)
        return false;
    FMeasurementKey = key;
    return !key.isEmpty();
}

// ---- zones

void TMainActions::ChangeZones(const TPlotView& view)
{
    if (!Engine().CheckEffNuclideList())
        return;
    // Existing zones are left as they are and no undo step is taken; the call then only switches
    // the approximation on. The undo step is handed over as a callback, to be taken from within
    // AddZones.
    if (Engine().ZonesList.Count() == 0)
        AddZones(Engine().ZonesList, FSession.ZonesBoundFromFile(), view, ValidPointsLgE(Engine()),
                 [this] { FSession.PutToUndoList(); });
    FApproximating = true;
    DocumentChanged();
}

void TMainActions::AddZone(const TPlotView& view)
{
    if (!Engine().CheckEffNuclideList())
        return;
    AddZones(Engine().ZonesList, FSession.ZonesBoundFromFile(), view, ValidPointsLgE(Engine()),
             [this] { FSession.PutToUndoList(); });
    FApproximating = true;
    DocumentChanged();
}

void TMainActions::DeleteZone(int k, bool undoStep)
{
    // An index outside 0 to Count() - 1 returns before the undo step, so a stale index leaves no
    // empty step behind.
    if (k < 0 || k >= Engine().ZonesList.Count())
        return;
    if (undoStep)
        FSession.PutToUndoList();
    dovaz::DeleteZone(Engine().ZonesList, k);
    DocumentChanged();
}

// Takes no undo step and does not notify; the caller does both, as CancelApproximation and
// DeleteSection show.
void TMainActions::ClearAllZones()
{
    effreg::TEffEngine& e = Engine();
    e.EffState = effreg::TEffState::esNormal;
    while (e.ZonesList.Count() > 0)
        dovaz::DeleteZone(e.ZonesList, e.ZonesList.Count() - 1);
    FApproximating = false;
}

void TMainActions::CancelApproximation()
{
    // With nothing to cancel, no undo step is taken and the window is not notified.
    if (Engine().EffState == effreg::TEffState::esNormal && !FApproximating)
        return;
    FSession.PutToUndoList();
    ClearAllZones();
    DocumentChanged();
}

// The step is taken before the first move, so one undo brings back the bounds from before the
// whole drag.
void TMainActions::BeginMarkerDrag() { FSession.PutToUndoList(); }

int TMainActions::DragMarker(TMarkerKind kind, int index, int wantedLeft, int markerWidth, const TPlotView& view)
{
    effreg::TZonesList& zones = Engine().ZonesList;
    // The wanted position is corrected first and the bound then set from the corrected one, so
    // marker and bound agree. The caller gets that position back to place the marker. Counts and
    // curve are not recomputed until EndMarkerDrag.
    const int left = CorrectMarkerLeft(zones, kind, index, wantedLeft, markerWidth, view.W,
                                       FSession.Settings.SnapMarkers, view);
    MoveZoneBound(zones, kind, index, left, view);
    return left;
}

void TMainActions::EndMarkerDrag() { DocumentChanged(); }

// ---- sections and lines

void TMainActions::SetSectionValid(int sectNo, bool valid)
{
    effreg::TEffEngine& e = Engine();
    const effreg::TSection* s = e.SectionByNo(sectNo);
    if (!s)
        return;
    e.SetNuclValidValue(sectNo, valid);
    // The section's geometry, detector and material are reported to the engine along with its
    // tick; only the adding call needs the language.
    if (valid)
        e.AddNuclidesManual(s->CommonData.Geometry, s->CommonData.Detector, s->CommonData.Material,
                            FSession.Settings.Language);
    else
        e.DeleteNuclidesManual(s->CommonData.Geometry, s->CommonData.Detector, s->CommonData.Material);
    DocumentChanged();
}

void TMainActions::SetLineValid(int sectNo, double libEnergy, double effReg, bool valid)
{
    Engine().SetLineValidValue(libEnergy, effReg, sectNo, valid);
    DocumentChanged();
}

void TMainActions::DeleteSection(int sectNo)
{
    effreg::TEffEngine& e = Engine();
    const effreg::TSection* s = e.SectionByNo(sectNo);
    if (!s)
        return;
    FSession.PutToUndoList();
    // This loop reads the section's lines, so it has to run before DeleteNuclide removes the
    // section.
    for (const auto& l : s->Nuclide.LinesList)
        e.RestoreDeleteLine(l->LibEnergy());
    e.DeleteNuclide(sectNo);
    if (!e.CheckEffNuclideList()) {
        // The last section went: the document is cleared (lines free, filter lists and zones
        // empty) within this one undo step.
        e.ResetIdentification();
        // The lists are emptied but stay present. AfterCalculation sees the empty geometry list
        // and picks mode 0, so the next calculation starts with every value let through.
        for (auto* list : {&e.GeometrList, &e.ValidGeometry, &e.MaterialList, &e.ValidMaterial, &e.DetectorList,
                           &e.ValidDetector})
            if (*list)
                (*list)->clear();
        ClearAllZones();
    } else {
        // Mode 2 drops what no longer occurs without ticking again a value the user had unticked.
        RefreshFilterLists(e, 2, FSession.Settings.Language);
    }
    DocumentChanged();
}

void TMainActions::DeleteLine(int sectNo, double libEnergy, double effReg)
{
    effreg::TEffEngine& e = Engine();
    // Only the section number is checked here; an unknown one returns before the undo step.
    if (!e.SectionByNo(sectNo))
        return;
    FSession.PutToUndoList();
    e.RestoreDeleteLine(libEnergy);
    e.DeleteLine(libEnergy, effReg, sectNo);
    if (e.CheckEffNuclideList())
        RefreshFilterLists(e, 2, FSession.Settings.Language);
    DocumentChanged();
}

void TMainActions::DeleteUnchecked()
{
    effreg::TEffEngine& e = Engine();
    // The undo step precedes DeleteNonValid, so the removed entries can be brought back.
    FSession.PutToUndoList();
    e.DeleteNonValid();
    if (e.CheckEffNuclideList())
        RefreshFilterLists(e, 2, FSession.Settings.Language);
    DocumentChanged();
}

void TMainActions::ToggleHideUnchecked()
{
    // The setting is flipped first, then the lists are refreshed in mode 2, which keeps the user's
    // ticks.
    FSession.Settings.FilterHideFiltered = !FSession.Settings.FilterHideFiltered;
    if (Engine().CheckEffNuclideList())
        RefreshFilterLists(Engine(), 2, FSession.Settings.Language);
    DocumentChanged();
}

void TMainActions::SetAbsolute(int sectNo)
{
    FSession.PutToUndoList();
    if (effreg::TSection* s = Engine().SectionByNo(sectNo))
        s->Nuclide.RelativeNucl = 1;
    DocumentChanged();
}

void TMainActions::SetRelative(int sectNo)
{
    FSession.PutToUndoList();
    effreg::TSection* s = Engine().SectionByNo(sectNo);
    // The value 1 marks an absolute nuclide, and only such a section gets a new number; one that
    // is already relative keeps its own.
    if (s && s->Nuclide.RelativeNucl == 1) {
        int highest = 0;
        // The new number is one above the highest in use: 1, 1 and 3 give 4. This section's own 1
        // is counted, so the result is at least 2.
        for (const auto& other : Engine().EffNuclideList)
            highest = std::max(highest, static_cast<int>(other->Nuclide.RelativeNucl));
        // The cap is the largest value a std::uint8_t holds; without it 256 would wrap to 0.
        s->Nuclide.RelativeNucl = static_cast<std::uint8_t>(std::min(highest + 1, 255));
    }
    DocumentChanged();
}

bool TMainActions::CopySections(const std::vector<int>& sectNos)
{
    try {
        return CopySectionsToClipboard(Engine(), sectNos, FSession.Settings.Language);
    } catch (const std::exception& e) {
        // An exception ends here as a message box, and the caller just gets false.
        MessageBox::Error(FSession.Tr(ErrorCaption), FSession.Tr(NotCopiedText).arg(QString::fromUtf8(e.what())));
    }
    return false;
}

bool TMainActions::PasteSections()
{
    QString reason;
    effreg::TSections sections;
    try {
        // If this throws, the assignment does not happen and sections stays empty, so the check
        // below handles exceptions and a clipboard without sections alike.
        sections = ClipboardSections(Engine(), reason, FSession.Settings.Language);
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    if (sections.empty()) {
        MessageBox::Warning(ProgramCaption, FSession.Tr(NothingPastedText).arg(reason));
        return false;
    }
    // Taken only once there is something to append, so a failed paste adds no undo step.
    FSession.PutToUndoList();
    effreg::TEffEngine& e = Engine();
    AppendSections(e, std::move(sections));
    RefreshFilterLists(e, e.GeometrList && !e.GeometrList->isEmpty() ? 1 : 0, FSession.Settings.Language);
    DocumentChanged();
    return true;
}

bool TMainActions::EdgeCorrectionEnabled(bool* applied) const
{
    bool corrected = false;
    double energy = 0, coefficient = 1;
    // The engine also returns an energy and a coefficient, which are not needed here. The
    // corrected flag counts only if the correction is possible at all.
    const bool can = FSession.Engine().CanCorrectionEdge(corrected, energy, coefficient);
    if (applied)
        *applied = can && corrected;
    return can;
}

void TMainActions::ToggleEdgeCorrection()
{
    bool applied = false;
    // The current state is read before the undo step, and a correction that is not possible leaves
    // the document and the undo list untouched.
    if (!EdgeCorrectionEnabled(&applied))
        return;
    FSession.PutToUndoList();
    if (applied)
        Engine().SkipCorrectionEdge();
    else
        Engine().CorrectionEdge();
    DocumentChanged();
}

bool TMainActions::ContainerCorrectionEnabled(bool* applied) const
{
    bool corrected = false;
    const bool can = FSession.Engine().CanCorrectionContainer(corrected);
    if (applied)
        *applied = can && corrected;
    return can;
}

void TMainActions::ToggleContainerCorrection()
{
    bool applied = false;
    if (!ContainerCorrectionEnabled(&applied))
        return;
    FSession.PutToUndoList();
    // Unlike the edge correction, one engine call serves both directions, and the negated flag
    // chooses between them.
    Engine().CorrectionContainer(FSession.Settings.Language, !applied);
    DocumentChanged();
}

namespace {

// "[detector;geometry;" + the source part of the old name (after its second ';', bracket included).
QString RebuiltName(const effreg::TSection& s)
{
    const QString& old = s.SectName;
    int cut = old.indexOf(u';');
    cut = cut < 0 ? -1 : old.indexOf(u';', cut + 1);
    // For "[D1;G1;Src]" the text after the second semicolon is "Src]", so a new geometry G2 gives
    // "[D1;G2;Src]". Semicolons inside the source part survive. A name with fewer than two
    // semicolons falls back to SourceName and a closing bracket.
    const QString source = cut < 0 ? s.SourceName + u']' : old.mid(cut + 1);
    return u'[' + s.CommonData.Detector + u';' + s.CommonData.Geometry + u';' + source;
}

} // namespace

void TMainActions::EditSectionCell(int sectNo, int column, const QString& text)
{
    effreg::TEffEngine& e = Engine();
    effreg::TSection* s = e.SectionByNo(sectNo);
    if (!s || column < 2 || column > 4)
        return;
    const QString& language = FSession.Settings.Language;
    if (column == 3) {
        const TMaterial& old = s->CommonData.Material;
        // Typing the present name in either language, in any case, is no change and takes no undo
        // step.
        if (text.compare(old.ShortNameRu(), Qt::CaseInsensitive) == 0
            || text.compare(old.ShortNameEn(), Qt::CaseInsensitive) == 0 || !e.MaterialsConnected())
            return;
        FSession.PutToUndoList();
        // Both names must be copied now: old refers to the section's own material, which is
        // overwritten a few lines below.
        const QString oldRu = old.ShortNameRu();
        const QString oldName = MaterialDisplayName(old, language);
        TMaterial material;
        // If the name cannot be loaded, the section gets a default-constructed material.
        if (!e.LoadMaterial(text, material))
            material = TMaterial();
        s->CommonData.Material = material;
        bool kept = false;
        // The old material leaves the let-through list only if no section, this one included,
        // still has it.
        for (const auto& other : e.EffNuclideList)
            kept = kept || other->CommonData.Material.ShortNameRu() == oldRu;
        if (!kept && e.ValidMaterial) {
            const qsizetype at = e.ValidMaterial->indexOf(oldName);
            if (at >= 0)
                e.ValidMaterial->removeAt(at);
        }
        BuildFilterList(e, TFilterKind::Material, 1, language);
    } else {
        FSession.PutToUndoList();
        if (column == 2)
            s->CommonData.Geometry = text;
        else
            s->CommonData.Detector = text;
        // The name contains detector and geometry, so it is rebuilt after the new value is in
        // place.
        s->SectName = RebuiltName(*s);
        // Mode 1 lets a value new to the list through at once; one that was listed but unticked
        // stays unticked.
        BuildFilterList(e, column == 2 ? TFilterKind::Geometry : TFilterKind::Detector, 1, language);
    }
    DocumentChanged();
}

void TMainActions::SetSectionColor(int sectNo, TColor color)
{
    effreg::TEffEngine& e = Engine();
    if (effreg::TSection* s = e.SectionByNo(sectNo)) {
        s->Nuclide.Color = color;
        // The colour is also recorded under the nuclide's name when a scheme is present.
        if (e.ColorScheme)
            e.ColorScheme->SetColor(s->Nuclide.NuclName, color);
    }
    // Colours affect neither counts nor curve, so the session is notified directly, without
    // Recompute.
    FSession.Changed();
}

void TMainActions::SetColorExcept(const std::vector<int>& kept, TColor color)
{
    effreg::TEffEngine& e = Engine();
    for (auto& s : e.EffNuclideList) {
        if (std::find(kept.begin(), kept.end(), s->SectNo) != kept.end())
            continue;
        s->Nuclide.Color = color;
        if (e.ColorScheme)
            e.ColorScheme->SetColor(s->Nuclide.NuclName, color);
    }
    FSession.Changed();
}

void TMainActions::SetAllColors(TColor color) { SetColorExcept({}, color); }

// ---- filters

void TMainActions::FilterListTicked(TFilterKind kind, const QStringList& ticked)
{
    FSession.PutToUndoList();
    // The ticks have to be stored before the filter run, which works from the let-through lists.
    SetValidValues(Engine(), kind, ticked, FSession.Settings.Language);
    RunFilters();
}

void TMainActions::ApplyUncertaintyFilter()
{
    FSession.PutToUndoList();
    FSession.Settings.FilterDEff = true;
    if (Engine().CheckEffNuclideList())
        RefreshFilterLists(Engine(), 2, FSession.Settings.Language);
    RunFilters();
}

void TMainActions::SkipUncertaintyFilter()
{
    FSession.Settings.FilterDEff = false;
    if (Engine().CheckEffNuclideList())
        RefreshFilterLists(Engine(), 2, FSession.Settings.Language);
    RunFilters();
}

void TMainActions::SetEnergyFilter(bool on)
{
    FSession.Settings.FilterEnergy = on;
    RunFilters();
}

void TMainActions::SetEnergyLimits(double minEng, double maxEng, bool run)
{
    FSession.Settings.FilterMinEng = minEng;
    FSession.Settings.FilterMaxEng = maxEng;
    // The limits are stored in any case. With the energy filter off they take effect once
    // SetEnergyFilter switches it on.
    if (run && FSession.Settings.FilterEnergy)
        RunFilters();
}

void TMainActions::RunFilters()
{
    dovaz::RunFilters(Engine(), FSession.Settings, SelNucl);
    DocumentChanged();
}

// ---- undo / redo

void TMainActions::AfterRestore()
{
    // A restored document with zones is edited further in approximation; without zones the
    // approximation ends.
    FApproximating = Engine().ZonesList.Count() > 0;
    DocumentChanged();
}

bool TMainActions::Undo()
{
    // When the session has nothing to restore, the editing state stays as it is and no
    // notification goes out.
    if (!FSession.Undo())
        return false;
    AfterRestore();
    return true;
}

bool TMainActions::Redo()
{
    if (!FSession.Redo())
        return false;
    AfterRestore();
    return true;
}

void TMainActions::Reset()
{
    FApproximating = false;
    // The focused section belongs to the previous document, and its number could match a different
    // section in the next one.
    SelNucl = -1;
    DocumentChanged();
}

} // namespace dovaz
