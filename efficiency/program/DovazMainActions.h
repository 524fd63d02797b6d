#pragma once
// What the main window does to the document, without the window: calculations with their undo
// steps, the approximation zones and the curve fitted through the valid points, the validity of
// sections and lines, deleting, absolute and relative nuclides, corrections, cell edits of a
// section, the filters, nuclide colours and undo / redo. The window calls these and then shows
// the document; every change ends in DocumentChanged, which brings the zones' point counts, the
// curve state and the fitted curve up to date, so that painting only reads.

#include "DovazCalcDriver.h"
#include "DovazFilters.h"
#include "DovazPlotMath.h"
#include "DovazZones.h"

#include <QString>

#include <memory>
#include <utility>

class TEffEntry;

namespace dovaz {

class TDovazSession;

class TMainActions {
public:
    explicit TMainActions(TDovazSession& session);
    ~TMainActions();

    TDovazSession& Session() { return FSession; }
    effreg::TEffEngine& Engine();
    TCalcDriver& Driver() { return FDriver; }
    void SetQuestions(ICalcQuestions* questions) { FDriver.SetQuestions(questions ? *questions : FDefaultQuestions); }

    // Brings counts, state and curve up to date and tells the session's window.
    void DocumentChanged();
    // Brings counts, state and curve up to date (after changes the session made on its own).
    void Recompute();
    // True once after DocumentChanged: the window need not recompute.
    bool ConsumeFresh() { return std::exchange(FFresh, false); }

    // ---- the curve (null when there is none: no zones, not approximated, no points)
    const TEffEntry* Curve() const { return FCurve.get(); }
    // The chi-square of the curve, -1 when it cannot be computed.
    double ChiSquare() const { return FChi; }
    // The status bar's text of it: " Chi-square: " and the value (no value for -1).
    QString ChiSquareText(const QString& caption = QStringLiteral("Chi-square")) const;

    // ---- calculations (each with its undo step)
    bool CalculateFromSource(const QString& setName, const QString& sourceName);
    bool CalculateManually(const std::vector<effreg::TNuclLine*>& chosen, const QString& identification,
                           bool relative, double activity, double dActivity, double dateAt);
    bool CalculateDeclared();
    // True once for every new measurement in the document (its start, its lines and its declared
    // sources differ from the last one seen): the window then fills the manual page afresh and
    // calculates the declared sources.
    bool TakeNewMeasurement();

    // ---- zones. The approximation is on while the zones are being edited (the zones dialog).
    bool Approximating() const { return FApproximating; }
    // "Change zones...": a first zone when there is none; the approximation is on.
    void ChangeZones(const TPlotView& view);
    // One more zone (or the settings file's zones), each with its undo step.
    void AddZone(const TPlotView& view);
    // Zone k goes (with an undo step unless the caller took one).
    void DeleteZone(int k, bool undoStep = true);
    // "Cancel approximation": undo step, every zone goes.
    void CancelApproximation();
    void ClearAllZones();
    // A marker drag: one undo step at its start; the bound follows the marker.
    void BeginMarkerDrag();
    int DragMarker(TMarkerKind kind, int index, int wantedLeft, int markerWidth, const TPlotView& view);
    void EndMarkerDrag();

    // ---- sections and lines (sectNo the section's number)
    int SelNucl = -1; // the section focused last
    void SetSectionValid(int sectNo, bool valid);
    void SetLineValid(int sectNo, double libEnergy, double effReg, bool valid);
    void DeleteSection(int sectNo);
    void DeleteLine(int sectNo, double libEnergy, double effReg);
    void DeleteUnchecked();
    void ToggleHideUnchecked();
    void SetAbsolute(int sectNo);
    void SetRelative(int sectNo);
    bool EdgeCorrectionEnabled(bool* applied = nullptr) const;
    void ToggleEdgeCorrection();
    bool ContainerCorrectionEnabled(bool* applied = nullptr) const;
    void ToggleContainerCorrection();
    // Lines tree columns 2 (geometry), 3 (material) and 4 (detector) of a section row.
    void EditSectionCell(int sectNo, int column, const QString& text);
    // Section colours: one, every one but those given, every one.
    void SetSectionColor(int sectNo, TColor color);
    void SetColorExcept(const std::vector<int>& kept, TColor color);
    void SetAllColors(TColor color);

    // ---- the clipboard
    // "Copy": the sections with these numbers onto the clipboard; false when none is in use or the
    // clipboard cannot take them (said).
    bool CopySections(const std::vector<int>& sectNos);
    // "Paste": the clipboard's sections are appended with numbers above every number in use, in one
    // undo step; a clipboard without sections (foreign or broken text) changes nothing and says so.
    bool PasteSections();

    // ---- filters
    void FilterListTicked(TFilterKind kind, const QStringList& ticked);
    void ApplyUncertaintyFilter();
    void SkipUncertaintyFilter();
    void SetEnergyFilter(bool on);
    void SetEnergyLimits(double minEng, double maxEng, bool run);
    void RunFilters();

    // ---- undo / redo: the document is exchanged, the zones follow it.
    bool Undo();
    bool Redo();
    // "New" and opening files forget the zones' editing state too.
    void Reset();

private:
    void AfterCalculation(bool built);
    void AfterRestore();

    TDovazSession& FSession;
    ICalcQuestions FDefaultQuestions;
    TCalcDriver FDriver;
    bool FApproximating = false;
    std::unique_ptr<TEffEntry> FCurve;
    double FChi = -1;
    bool FFresh = false;
    QString FMeasurementKey;
};

} // namespace dovaz
