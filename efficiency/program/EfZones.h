#pragma once
// The approximation zones tool window without the window: one row per zone of the calculation
// (number, degree and its limits), adding and deleting zones, and the sewing of relative nuclides
// onto the absolute curve. A trial sewing runs on a copy of the calculation: it refits the shown
// entry and gives the chi-square, and the calculation itself changes only when the user sews.
//
// The zones on the main window (markers, default powers, the plot) belong to the main window: the
// logic reaches it through the host callbacks, each of which may be left empty.

#include "UEffRegTypes.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TEffEntry;

namespace dovaz {

class TDovazSession;

// What the zones window asks of the main window.
struct TZonesHost
{
    std::function<void()> AddZone;             // one zone more, with its markers and default power
    std::function<void(int)> DeleteZone;       // the zone of that index
    std::function<void()> ClearAllZones;       // every zone, and the window closes
    std::function<void()> PutToUndoList;       // an undo step before a change
    std::function<void()> RefreshPlot;         // redraw (and refit) the plot
    std::function<void()> CancelZoom;          // show the whole plot
    std::function<void()> SaveCalibrationAs;   // the main window's "Save calibration file as..."
    // The chi-square status panel: a value, or the caption without one.
    std::function<void(std::optional<double>)> ShowChiSquare;
};

// One row of the window.
struct TZoneRow
{
    int Index = 0;     // 0-based; the row shows Index + 1
    int Degree = 0;    // Power - 1
    int MaxDegree = 0; // points in the zone - 1, at least 0
    bool Enabled = false;
};

// Counts of a trial sewing: the valid lines inside the zones.
struct TSewCounts
{
    int Absolute = 0, Relative = 0;
};

class TZonesLogic
{
public:
    TZonesLogic(TDovazSession& session, TZonesHost host);
    ~TZonesLogic();

    const std::vector<TZoneRow>& Rows() const { return FRows; }
    bool SewEnabled() const { return FSewEnabled; }
    bool WarningVisible() const { return FWarning; }
    // The energies (keV) of the valid lines outside every zone, which the curve leaves out.
    const std::vector<double>& OutsideEnergies() const { return FOutside; }

    // Recomputes the sewing state from the relative nuclides (esApprox, esSew or esNormal) and
    // refreshes the rows.
    void CheckAndUpdateZones();
    // Refreshes the rows from the zones; the warning shows when a zone has no point or there are
    // fewer points than zones.
    void UpdateZoneRows();
    // The user changed a degree: an undo step, the zone's Power = degree + 1, then the plot (or, in
    // the sewing state, a trial sewing).
    void SetDegree(int index, int degree);
    // "+": the main window adds a zone.
    void AddZone();
    // "-" of a row: an undo step, then the zone goes; the last zone clears every zone (and closes the
    // window). True when the window stays.
    bool DeleteZone(int index);

    // The trial sewing on a copy of the calculation: refits the shown entry to the copy's sewn lines
    // and shows the chi-square of the copy against it. Nothing when there are no absolute or no
    // relative lines inside the zones, or the fit fails (the status then shows no value). Returns
    // the chi-square shown.
    std::optional<double> SewChi();
    // "Sew": sews the calculation itself (with an undo step); false, with an error message and
    // nothing changed, when the sewing cannot be done.
    bool Sew();

    TSewCounts Counts() const;
    // The chi-square status text of a value (or of none), after the caption given.
    static QString ChiSquareText(std::optional<double> chi, const QString& caption = QStringLiteral("Chi-square"));
    // The entry the plot shows for a calculation: the zones of the calculation, and a point for
    // every valid line of every nuclide with a line inside a zone; the curve refitted (with the edge
    // correction), the values form when it cannot be.
    static void BuildZonesEntry(const effreg::TEffEngine& calc, TEffEntry& entry);

private:
    TEffEntry& ShownEntry();
    void Call(const std::function<void()>& f) const
    {
        if (f)
            f();
    }

    TDovazSession& FSession;
    TZonesHost FHost;
    std::vector<TZoneRow> FRows;
    bool FSewEnabled = false;
    bool FWarning = false;
    std::vector<double> FOutside;
    std::unique_ptr<TEffEntry> FOwnEntry; // the shown entry when the session has none
};

} // namespace dovaz
