#pragma once
// The activity dialogs: "Calculate Activity" decays a certified activity to a chosen moment and can
// move a whole source set there; "Convert Activity" converts between becquerels and curies with
// decimal prefixes.

#include "EtFileFrame.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace srcbook {

class TComboBoxEdit;

class TCalcActivity final : public QDialog
{
    Q_OBJECT
public:
    // nuclide: a nuclide of the frame's file (its set is then recalculated on request); none for a
    // free calculation.
    TCalcActivity(TSrcbookContext& context, TEtFileFrame* frame, TSourceNuclide* nuclide, TSourceSet* set, QWidget* owner);

    void Calculate();
    void SetCalculationMoment(TDateTime moment);
    bool Calculated() const { return FCalculated; }
    bool RecalculationOffered() const { return FRecalc; }
    // The close action: the question about the set when a calculation was made for a file nuclide.
    // False when the user cancels (the dialog stays).
    bool CloseQuery();
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void NuclideTextChanged(const QString& text);
    void UpdateCalcButton();
    // No result: the values shown changed, or a calculation was refused.
    void ClearResult();
    void SaveDates();
    TDateTime CertificationMoment() const;
    TDateTime CalculationMoment() const;

    TSrcbookContext& FContext;
    TEtFileFrame* FFrame;
    TSourceNuclide* FNuclide;
    TSourceSet* FSet;
    bool FRecalc = false;
    bool FCalculated = false;
    bool FClosing = false;

    QLabel* LblNucl;
    QCheckBox* chkNuklDB;
    TComboBoxEdit* cbbNuclide;
    QLineEdit* edtPeriod;
    QComboBox* cbbSizeSel;
    QLineEdit* edtActivity;
    QDateEdit* dtpDateAt;
    QTimeEdit* dtpTimeAt;
    QDateEdit* dtpDateCalc;
    QTimeEdit* dtpTimeCalc;
    QLabel* lblResActivity;
    QPushButton* btnCalc;
};

class TConvertForm final : public QDialog
{
    Q_OBJECT
public:
    explicit TConvertForm(QWidget* owner);
    void BqToCiClicked();
    void CiToBqClicked();

private:
    void PrefixChanged(QComboBox* combo, QLineEdit* edit, bool becquerel);
    void Calculator(QLineEdit* edit);

    QLineEdit* edtBq;
    QComboBox* cbbBq;
    QLineEdit* edtCi;
    QComboBox* cbbCi;
    QPushButton* btnBqtoCi;
    QPushButton* btnCiToBq;
};

int ExecuteCalcActivity(TSrcbookContext& context, TEtFileFrame* frame, TSourceNuclide* nuclide, TSourceSet* set, QWidget* owner);
int ExecuteConvertActivity(QWidget* owner);

} // namespace srcbook
