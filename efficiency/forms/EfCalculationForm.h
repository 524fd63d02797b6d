#pragma once
// "Calculate efficiency": the efficiency of a calibration at one energy or as a table over a range
// (by step, by a number of points, linear or logarithmic, or by a loaded scale), with the table
// saved as text or as a calculated registration section and the spacing saved and loaded as a
// scale file. A thin window over TEffCalculation.

#include "EfCalculation.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTableWidget;

namespace dovaz {

class TDovazSession;

struct TCalcTexts
{
    QString Caption, Energy, KeV, Efficiency, Uncertainty, Calculate, Range, Begin, End, Scale, Step,
        PointsCount, Logarithmic, Load, Save, SaveAs, Close, Summary, MaxUnc, MinUnc, EnergyMinUnc,
        EnergyMaxUnc, SaveEfrTitle, SaveFilter, SaveScaleTitle, LoadScaleTitle, ScaleFilter, LoadScaleFilter,
        Attention, Error, SectionExists, FileExists, Truncated, IncorrectScale, EnergyAbove, EnergyBelow,
        OutsideEnergy, OutsideRows;
    static TCalcTexts English();
    static TCalcTexts Russian();
};

class TfrmCalculationEff : public QDialog
{
    Q_OBJECT
public:
    // The dialog over a prepared calculation (owned); session may be null (no file dialogs'
    // folders, no overwrite question through the session).
    TfrmCalculationEff(std::unique_ptr<TEffCalculation> calc, TDovazSession* session, const QString& language,
                       QWidget* parent = nullptr);
    ~TfrmCalculationEff() override;

    TEffCalculation& Calculation() { return *FCalc; }

    // Takes the fields into the calculation, recomputes and shows the table and the summary.
    void Recompute();
    // The single energy of edtEnergy.
    void CalcEnergy();
    // Files with the names given (the file dialogs of the buttons end here).
    bool SaveTable(const QString& fileName);
    bool SaveScale(const QString& fileName);
    bool LoadScale(const QString& fileName);

private:
    void BuildForm();
    void SetRangeLimits(double max, double min);
    void ShowState();
    void BeginBarMoved(int position);
    void EndBarMoved(int position);
    void RangeEdited(bool begin);
    void SaveTableClicked();
    void SaveScaleClicked();
    void LoadScaleClicked();
    QString StartFolder() const;
    QString StartName() const;

    std::unique_ptr<TEffCalculation> FCalc;
    TDovazSession* FSession;
    const TCalcTexts& FTexts;
    bool FUpdating = false;

    QTableWidget* GrdEnergy;
    QDoubleSpinBox* edtEnergy;
    QPushButton* btnCalc;
    QLineEdit* edtEff;
    QLineEdit* edtEffErr;
    QLabel* lblOutside; // the single energy lies outside the calibrated range
    QDoubleSpinBox* edtBeginVal;
    QDoubleSpinBox* edtEndVal;
    QSlider* trckbrBegin;
    QSlider* trckbrEnd;
    QRadioButton* rbStep;
    QDoubleSpinBox* edtStep;
    QRadioButton* rbCount;
    QSpinBox* jvSECount;
    QCheckBox* chkLog;
    QPushButton* btnLoadEnx;
    QPushButton* btnSaveEnx;
    QLabel* txtCount;
    QLabel* txtMaxErr;
    QLabel* txtMinErr;
    QLabel* txtPminError;
    QLabel* txtPmaxError;
    QLabel* txtOutside; // how many rows lie outside the calibrated range
    QPushButton* btnSaveToFile;
};

// Opens "Calculate efficiency" for the session as the main window's action does: the first shown
// calibration entry while calibration files are viewed, the current entry while the calculation
// has zones, otherwise an entry built from the valid lines. False when there is nothing to
// evaluate (a message says so).
bool ShowCalcEff(QWidget* parent, TDovazSession& session);

} // namespace dovaz
