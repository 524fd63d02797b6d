/*
 * Manages the energy zones of the efficiency curve and the sewing that joins nuclides of relative
 * efficiency to those of absolute efficiency. UpdateZoneRows recounts the points and limits the
 * degrees, so it has to run after the zones or lines change. SewChi tries the sewing on a copy of
 * the engine, while Sew writes it into the engine itself. Both then rebuild the shown entry
 * through BuildZonesEntry and report its chi-square to the host.
 */
#include "EfZones.h"

#include "DovazSession.h"
#include "DovazZones.h"
#include "LEfficiency.h"
#include "MessageBox.h"
#include "NumberFormat.h"
#include "SewRelativeFit.h"
#include "UEffRegSewing.h"

#include <algorithm>

namespace dovaz {

namespace {

constexpr TDovazSession::TText SewingFailedText{
    "The sewing cannot be executed! Reduce sewing degree or change zone bounds.",
    "Сшивку выполнить невозможно! Уменьшите степень сшивки или измените границы зон."};

// Both bounds are excluded, so a line exactly on a bound shared by two zones counts in neither.
// The bounds and x are on the scale of LgLibEnergy.
bool Inside(const effreg::TZone& z, double x)
{
    return z.LeftBound() < x && x < z.RightBound();
}

// The plotted points of a zone: the valid lines strictly inside it.
int PointsInZone(const effreg::TEffEngine& e, const effreg::TZone& z)
{
    int n = 0;
    for (const auto& s : e.EffNuclideList)
        for (const auto& l : s->Nuclide.LinesList)
            if (l->Valid && Inside(z, l->LgLibEnergy()))
                ++n;
    return n;
}

// Every zone's PointsCount, as the plot counts it: the valid lines strictly inside.
void CountZonePoints(effreg::TEffEngine& e)
{
    for (int i = 0; i < e.ZonesList.Count(); ++i)
        e.ZonesList.GetZone(i)->SetPointsCount(PointsInZone(e, *e.ZonesList.GetZone(i)));
}

} // namespace

TZonesLogic::TZonesLogic(TDovazSession& session, TZonesHost host) : FSession(session), FHost(std::move(host))
{
    UpdateZoneRows();
}

TZonesLogic::~TZonesLogic() = default;

// The own entry is created once and reused while the session has none. Ask again instead of
// keeping the reference, since the session's entry takes over as soon as it exists.
TEffEntry& TZonesLogic::ShownEntry()
{
    if (TEffEntry* entry = FSession.Entry())
        return *entry;
    if (!FOwnEntry)
        FOwnEntry = std::make_unique<TEffEntry>();
    return *FOwnEntry;
}

void TZonesLogic::CheckAndUpdateZones()
{
    effreg::TEffEngine& e = FSession.Engine();
    const int relative = e.CheckRelativeNucls();
    e.EffState = relative == 0   ? effreg::TEffState::esApprox
                 : relative == 1 ? effreg::TEffState::esSew
                                 : effreg::TEffState::esNormal;
    // UpdateZoneRows assigns this flag just for a zone of two or more points in the esSew state,
    // so an old true would otherwise survive. EffState must be set before that call too.
    FSewEnabled = false;
    UpdateZoneRows();
}

void TZonesLogic::UpdateZoneRows()
{
    effreg::TEffEngine& e = FSession.Engine();
    FRows.clear();
    bool empty = false;
    int total = 0;
    for (int i = 0; i < e.ZonesList.Count(); ++i) {
        effreg::TZone& z = *e.ZonesList.GetZone(i);
        const int n = PointsInZone(e, z);
        z.SetPointsCount(n);
        total += n;
        TZoneRow row;
        row.Index = i;
        if (n < 2) {
            // A zone of fewer than two points holds a constant.
            row.MaxDegree = 0;
            row.Enabled = false;
            empty = empty || n == 0;
        } else {
            // A polynomial through n points has a degree of at most n - 1, and a zone's power is
            // its degree plus 1. With 4 points the limit is 3, so a power of 6 (degree 5) falls to
            // degree 3, power 4.
            row.MaxDegree = n - 1;
            row.Enabled = true;
            if (e.EffState == effreg::TEffState::esSew)
                FSewEnabled = e.CheckRelativeNucls() == 1;
        }
        // The degree shown stays within its limits, and so does the zone's power.
        row.Degree = std::clamp(z.Power() - 1, 0, row.MaxDegree);
        // The reduction is lasting: if the zone gains points later, its former degree does not
        // come back.
        z.SetPower(row.Degree + 1);
        FRows.push_back(row);
    }
    // With no zones at all, 0 < 0 is false and the warning stays off.
    FWarning = empty || total < e.ZonesList.Count();
    FOutside = EnergiesOutsideZones(e);
}

void TZonesLogic::SetDegree(int index, int degree)
{
    effreg::TEffEngine& e = FSession.Engine();
    effreg::TZone* z = e.ZonesList.GetZone(index);
    // The rows may lag behind the zone list until UpdateZoneRows runs, and FRows must not be read
    // past its end.
    if (!z || index >= int(FRows.size()))
        return;
    degree = std::clamp(degree, 0, FRows[index].MaxDegree);
    // An unchanged degree returns before the undo step, so undo holds no empty steps. The step
    // itself must come before the change to keep the old power.
    if (z->Power() == degree + 1)
        return;
    Call(FHost.PutToUndoList);
    z->SetPower(degree + 1);
    FRows[index].Degree = degree;
    if (e.EffState == effreg::TEffState::esSew)
        SewChi();
    else
        Call(FHost.RefreshPlot);
}

void TZonesLogic::AddZone()
{
    // Adding is left to the host; without this hook the call just recounts the rows.
    Call(FHost.AddZone);
    UpdateZoneRows();
}

// Returns false when the last zone has been removed and no zones remain. An index out of range
// deletes nothing and returns true.
bool TZonesLogic::DeleteZone(int index)
{
    effreg::TEffEngine& e = FSession.Engine();
    if (index < 0 || index >= e.ZonesList.Count())
        return true;
    Call(FHost.PutToUndoList);
    if (e.ZonesList.Count() < 2) {
        if (FHost.ClearAllZones)
            FHost.ClearAllZones();
        else
            e.ZonesList.Clear();
        FRows.clear();
        return false;
    }
    if (FHost.DeleteZone)
        FHost.DeleteZone(index);
    else
        e.ZonesList.DeleteZone(index);
    UpdateZoneRows();
    Call(FHost.RefreshPlot);
    return true;
}

TSewCounts TZonesLogic::Counts() const
{
    TSewCounts c;
    const effreg::TEffEngine& e = FSession.Engine();
    for (const auto& s : e.EffNuclideList)
        for (const auto& l : s->Nuclide.LinesList)
            if (l->Valid && InsideAnyZone(e.ZonesList, l->LgLibEnergy()))
                ++(s->Nuclide.RelativeNucl == 1 ? c.Absolute : c.Relative);
    return c;
}

QString TZonesLogic::ChiSquareText(std::optional<double> chi, const QString& caption)
{
    return QStringLiteral(" ") + caption + QStringLiteral(": ") + (chi ? FloatToStr(*chi, TFormatSettings()) : QString());
}

void TZonesLogic::BuildZonesEntry(const effreg::TEffEngine& calc, TEffEntry& entry)
{
    auto zones = std::make_unique<TEffDataList>();
    for (int i = 0; i < calc.ZonesList.Count(); ++i) {
        const effreg::TZone& z = *calc.ZonesList.GetZone(i);
        // The zone is built anew from its power and bounds, so nothing else the calculation's zone
        // holds enters the entry.
        zones->AddData(effreg::TZone(z.Power(), z.LeftBound(), z.RightBound()).ToEffData());
    }
    entry.SetEffDataList(std::move(zones));
    entry.EffPoints().Clear();
    for (const auto& s : calc.EffNuclideList) {
        // One line inside a zone, valid or not, is enough for the nuclide to take part; its valid
        // lines are then added even where they lie outside the zones.
        bool takesPart = false;
        for (const auto& l : s->Nuclide.LinesList)
            takesPart = takesPart || InsideAnyZone(calc.ZonesList, l->LgLibEnergy());
        if (!takesPart)
            continue;
        for (const auto& l : s->Nuclide.LinesList)
            if (l->Valid)
                entry.EffPoints().AddPoint(l->LibEnergy(), l->EffReg(), l->DEffReg(), l->NuclName, l->Area, l->DArea,
                                           l->LibIntensity);
    }
    entry.SetEntryType(effCurve);
    // A non-zero result means no curve could be made, and the entry falls back to plain values,
    // keeping its points.
    if (entry.Recalibrate(&entry.EffPoints(), true) != 0)
        entry.SetEntryType(effValues);
}

std::optional<double> TZonesLogic::SewChi()
{
    effreg::TEffEngine& e = FSession.Engine();
    CountZonePoints(e);
    const TSewCounts counts = Counts();
    const auto show = [this](std::optional<double> chi) {
        if (FHost.ShowChiSquare)
            FHost.ShowChiSquare(chi);
        return chi;
    };
    // Sewing ties relative lines to absolute ones, so without both kinds there is nothing to fit
    // and the chi-square is shown empty.
    if (counts.Absolute <= 0 || counts.Relative <= 0) {
        FSewEnabled = false;
        return show(std::nullopt);
    }
    T4PointArr points = effreg::BuildSewPoints(e);
    T4PointArr zones = effreg::BuildSewZones(e);
    // A failed trial gives an empty chi-square without a message box, since SetDegree may come
    // here at each change of degree. On success the results are in points, which ApplySewResult
    // takes.
    if (SewRelativeEfficiency(points, int(points.size()), zones, int(zones.size())) != 0)
        return show(std::nullopt);

    // The sewn values go into a copy; the calculation itself stays as it is.
    std::unique_ptr<effreg::TEffEngine> trial = effreg::TEffEngine::Copy(e);
    effreg::ApplySewResult(points, *trial);
    TEffEntry& entry = ShownEntry();
    BuildZonesEntry(*trial, entry);
    const long double chi = trial->ChiSguare(entry);
    Call(FHost.RefreshPlot);
    return show(chi >= 0 ? std::optional<double>(double(chi)) : std::nullopt);
}

bool TZonesLogic::Sew()
{
    effreg::TEffEngine& e = FSession.Engine();
    CountZonePoints(e);
    T4PointArr points = effreg::BuildSewPoints(e);
    T4PointArr zones = effreg::BuildSewZones(e);
    if (SewRelativeEfficiency(points, int(points.size()), zones, int(zones.size())) != 0) {
        MessageBox::Error(FSession.Tr(ErrorCaption), FSession.Tr(SewingFailedText));
        return false;
    }
    // The undo step is stored after the sewing has succeeded and before the engine changes, so a
    // failure leaves no step behind.
    Call(FHost.PutToUndoList);
    effreg::TEffEngine& sewn = FSession.Engine();
    effreg::ApplySewResult(points, sewn);
    // Leaving esSew makes later degree changes refresh the plot instead of running SewChi, and
    // keeps UpdateZoneRows from offering the sewing again.
    sewn.EffState = effreg::TEffState::esApprox;
    UpdateZoneRows();
    FSewEnabled = false;
    // The shown curve and chi-square are now those of the sewn calculation.
    TEffEntry& entry = ShownEntry();
    BuildZonesEntry(sewn, entry);
    if (FHost.ShowChiSquare) {
        const long double chi = sewn.ChiSguare(entry);
        // A negative chi-square stands for none and reaches the host as an empty value.
        FHost.ShowChiSquare(chi >= 0 ? std::optional<double>(double(chi)) : std::nullopt);
    }
    Call(FHost.CancelZoom);
    Call(FHost.RefreshPlot);
    return true;
}

} // namespace dovaz
