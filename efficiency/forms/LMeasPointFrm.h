#pragma once
// The point-of-measurement frame: a named point, the side of the sample it lies on and its
// position X, Y, Z. The owner hands it a list of known points; picking a name fills the side and
// the position, and the user may type other values. The frame only shows and collects: the owner
// reads Point() when it stores the result.

#include "LMeasurementPoint.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;

class TMeasurementPointFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TMeasurementPointFrame(QWidget* parent = nullptr, bool russian = false);

    // Keeps the list (not owned; the owner keeps it alive) and fills the name and side lists in list
    // order, duplicates included; a list of more than one point drops down, otherwise the field is a
    // plain edit. Clears the change flags.
    void FillPoints(const TMeasurementPointList* points);
    // Refreshes the lists from the kept list; an empty list empties the fields.
    void UpdatePoints();
    // Selects a point by index: its side and position are shown, and the box is set (cleared for a
    // point without a name). An index below 0 clears the box and the position; one at or above the
    // number of names changes nothing.
    void SelectItem(int idx);
    // The selected point's index; -1 when none is selected or the side or position was edited.
    int SelectedPoint() const;
    // Whether anything was changed since FillPoints.
    bool Change() const { return FChange; }
    // Read-only: values visible but unchangeable.
    void SetReadOnly(bool on);
    void HideSide(bool on);
    // Whether the field is a plain edit (no list to drop down).
    bool NameIsSimple() const;
    bool SideIsSimple() const;

    // The point the fields describe: with the box set the typed name, side and position; with it
    // cleared an empty name and side and the position 0, 0, 0.
    TMeasurementPoint Point() const;
    bool Checked() const;

private:
    void SetSimple(QComboBox* combo, bool simple);
    void NameChanged();
    void EnableFields();

    const TMeasurementPointList* FMeasPoints = nullptr;
    bool FChange = false;
    bool FPositionChange = false;
    bool FFilling = false;
    QCheckBox* chkMeasurementpoint;
    QComboBox* cbbMeasPointName;
    QLabel* lblSide;
    QComboBox* cbbMeasPointSide;
    QLabel* lblX;
    QLabel* lblY;
    QLabel* lblZ;
    QDoubleSpinBox* edtX;
    QDoubleSpinBox* edtY;
    QDoubleSpinBox* edtZ;
};
