#pragma once
// The source dialog: nuclides chosen from the nuclide database with activities and dates, or an
// energy grid of equal rates. EditEnergySpectrum opens it for a source and copies the result back.

#include "IsoAddNuclide.h"
#include "IsoGammaConst.h"

#include <QDialog>

class QCheckBox;
class QDateTimeEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QStandardItemModel;
class QTableView;
class TEnergySpectrum;
class TIsoData;

// What the dialog keeps between uses: the activity of new nuclides and the grid's number of points.
struct TSourceDialogValues
{
    double Activity = 1000;
    int Points = 10;
};

class TfrmAddNuclide : public QDialog {
    Q_OBJECT
public:
    // mode 2: the energy grid; otherwise nuclides.
    TfrmAddNuclide(TIsoData& data, const TNuclides& chosen, int mode, bool russian, QWidget* parent = nullptr);

    TAddNuclideChoice& Choice() { return FChoice; }
    bool GridMode() const { return FGridMode; }
    const QString& GridText() const { return FGridText; }
    // The kept values shown, and the values to keep.
    void ShowKept(const TSourceDialogValues& kept);
    TSourceDialogValues Kept() const;
    // The commands of the buttons.
    void AddCurrent();
    void Locate(const QString& text);
    void Accept();

private:
    void FillNuclideList();
    void UpdateEnabled();
    void ShowChoiceValues();
    void TakeControlValues();

    TIsoData& FData;
    TAddNuclideChoice FChoice;
    bool FGridMode;
    bool FRussian;
    QString FGridText;
    bool FUpdating = false;

    QLineEdit* FSearch;
    QDoubleSpinBox* FActivity;
    QStackedWidget* FPages;
    QTableView* FGrid;
    QStandardItemModel* FList;
    QDateTimeEdit *FAtt, *FMes;
    QListWidget* FChosen;
    QPushButton *FAdd, *FDel, *FEdit, *FOk, *FCancel;
    QDoubleSpinBox *FEMin, *FEMax;
    QSpinBox* FPoints;
    QCheckBox* FLog;
    QLabel* FNote;
};

// Opens the dialog for the source; on OK the source takes the choice, its name (asked for) and its
// line text. OK is refused, with a message, while a chosen nuclide would give the source no line. kept (when given) is shown and, on OK, takes the dialog's values. Returns
// QDialog::Accepted or Rejected.
int EditEnergySpectrum(TEnergySpectrum& spectrum, TIsoData& data, QWidget* owner, int mode, bool russian,
                       TSourceDialogValues* kept = nullptr);

// Says which nuclides give a source no line and why, with what gives them lines where something
// does (a measurement date late enough for a daughter to grow in).
QString NoLinesText(const std::vector<TNuclideWithoutLines>& nuclides, bool russian);
