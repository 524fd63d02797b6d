#pragma once
// The calibration selection window without the window: the entries of the viewed calibration
// files as rows, the entries chosen for the plot, their colours and deletion; OK keeps the choice
// and Cancel restores the entry shown before.
//
// A deletion keeps every other choice on its entry: the shown indexes and the selected rows are
// renumbered, so they never come to name a different entry.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TEffEntry;

namespace dovaz {

class TDovazSession;

struct TSelectCalibrHost
{
    std::function<void()> RedrawPlot;
    std::function<void(bool)> EnableSaveCalibrationAs;
};

// What a deletion leaves: the rows, the selected rows and the current row after it.
struct TAfterDelete
{
    std::vector<int> Selected;
    int Current = -1;
};

class TSelectCalibrLogic
{
public:
    TSelectCalibrLogic(TDovazSession& session, TSelectCalibrHost host = {});
    ~TSelectCalibrLogic();

    // The window is shown: "Save calibration file as..." is disabled and the entry in hand is kept
    // for Cancel. With firstTime the first row is chosen.
    void Show(bool firstTime);
    // One row per entry: number, an empty colour cell, detector, geometry, point name and side.
    QStringList Rows() const;
    int Count() const;
    int EntryColor(int row) const;
    // The selected rows (ascending) become the shown entries; the status bar names the geometry and
    // distance of the last.
    void Choose(const std::vector<int>& rows);
    bool OkEnabled() const { return FOkEnabled; }
    // The colour of the entry at the row (0x00BBGGRR).
    void SetColor(int row, int color);
    // Deletes the entry at row; the shown indexes and the selection follow their entries. The
    // current row stays on the row's position (the next entry), or the last row.
    TAfterDelete DeleteEntry(int row, const std::vector<int>& selected, int current);
    // OK keeps the choice; Cancel (or closing) puts back the entry shown before, or leaves the
    // viewing of entries when there was none.
    void Ok();
    void Cancel();

private:
    void Call(const std::function<void()>& f) const
    {
        if (f)
            f();
    }
    void EnableSaveAs(bool on) const
    {
        if (FHost.EnableSaveCalibrationAs)
            FHost.EnableSaveCalibrationAs(on);
    }

    TDovazSession& FSession;
    TSelectCalibrHost FHost;
    std::unique_ptr<TEffEntry> FOldEntry;
    std::vector<int> FOldIndexes;
    bool FOkEnabled = false;
    bool FClosed = false;
};

// The warning question of the calculation driver.
enum TWarningType
{
    wtGeometryMissing = -1,
    wtGeometryDiffers = -2,
    wtWeightZero = -10,
    wtVolumeZero = -20,
};

// What the question shows and how its answer is formed.
class TWarningLogic
{
public:
    explicit TWarningLogic(int warningType);

    int WarningType() const { return FType; }
    // The two lines of the message (English; the form shows its own language's).
    bool AsksValue() const { return FType == wtWeightZero || FType == wtVolumeZero; }
    bool EtalonVisible() const { return FType == wtGeometryDiffers; }
    // "Apply" (value questions and the missing geometry) or "From spectrum".
    bool SpeIsApply() const { return FType != wtGeometryDiffers; }
    bool ShowDialogVisible() const { return !AsksValue(); }

    // The typed value: "Apply" is enabled only when it reads as a number above 0.
    void SetValueText(const QString& text);
    bool ApplyEnabled() const { return !AsksValue() || FValue > 0; }
    double Value() const { return FValue; }

    // The answer: -1 / -2 for "From spectrum" ("Apply") with the box checked / unchecked, -4 / -5
    // for "From etalons file", -3 for Cancel or closing; a value question answers the value after
    // "Apply" and -3 otherwise.
    enum TButton
    {
        bSpe,
        bEtalon,
        bCancel
    };
    double Result(TButton button, bool alwaysShow) const;

private:
    int FType;
    double FValue = 0;
};

} // namespace dovaz
