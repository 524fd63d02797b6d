#pragma once
// "Properties": the measurement properties of a section, of the entry being built, or (shown
// only) of a calibration file's entry, with the point of measurement behind "Advanced". A thin
// window over TNuclPropLogic.

#include "EfNuclProperties.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class TComboBoxEdit;
class TMeasurementPointFrame;

namespace dovaz {

struct TNuclPropTexts
{
    QString Caption, Detector, Geometry, Material, Volume, Density, Distance, Color, Thick, Error, Advanced, Apply,
        Ok, Cancel;
    static TNuclPropTexts English();
    static TNuclPropTexts Russian();
};

class TFrmNuclProp : public QDialog
{
    Q_OBJECT
public:
    TFrmNuclProp(TDovazSession& session, QWidget* parent = nullptr);
    ~TFrmNuclProp() override;

    TNuclPropLogic& Logic() { return FLogic; }
    void ShowSection(int sectNo);
    void ShowEntry(TEffEntry& entry);
    void ShowView(const TEffEntry& entry);
    // Runs Apply as the OK button does: true when the values were written (the dialog then closes).
    bool ApplyClicked();
    bool AdvancedShown() const;

private:
    void Load();
    void ShowAdvanced(bool on);
    void Edited(int field, const QString& text);
    void ChooseColor();
    void ShowColor();

    TDovazSession& FSession;
    TNuclPropLogic FLogic;
    const TNuclPropTexts& FTexts;
    bool FLoading = false;
    QComboBox* FFields[pfCount] = {};
    QLabel* lblColor;
    QPushButton* clrbtnNuclide;
    QPushButton* btnAdvanced;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    TMeasurementPointFrame* MeasurementPointFrame;
};

// The three ways the main window opens the dialog; each returns 1 after Apply and 2 otherwise.
// Section mode: the section numbered sectNo (an undo step is the caller's).
int ShowSectionProperties(QWidget* parent, TDovazSession& session, int sectNo);
// Entry mode: the entry being built from disagreeing sections.
int ShowEntryProperties(QWidget* parent, TDovazSession& session, TEffEntry& entry);
// View mode: an entry of an opened calibration file.
int ShowViewProperties(QWidget* parent, TDovazSession& session, const TEffEntry& entry);

} // namespace dovaz
