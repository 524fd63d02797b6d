#pragma once
// The value dialog of spectrum synthesis: the energies E1 and E2 (keV) of the two measured
// single-line spectra and the energy Ex of the line to synthesise. A small modal form with three
// number edits (three decimals) and "Ok" / "Cancel"; only "Ok" gives the edited values back.

#include "FormLanguage.h"
#include "LSpectrum.h"

#include <QDialog>

class QDoubleSpinBox;
class QLabel;
class QPushButton;

class TSetValuesForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSetValuesForm(QWidget* parent = nullptr, TFormLanguage language = TFormLanguage::English);

    void SetValues(double E1, double E2, double Ex);
    double E1() const;
    double E2() const;
    double Ex() const;

    // Shows the dialog with the values; true, with the edited values written back, when the user
    // chose "Ok"; false, with the values untouched, otherwise.
    static bool Ask(QWidget* parent, TFormLanguage language, double& E1, double& E2, double& Ex);

private:
    QDoubleSpinBox* FE1;
    QDoubleSpinBox* FE2;
    QDoubleSpinBox* FEx;
};

// The query CreateSpectrum asks, through this dialog.
TSynthesisQuery SynthesisValuesQuery(QWidget* parent = nullptr, TFormLanguage language = TFormLanguage::English);
