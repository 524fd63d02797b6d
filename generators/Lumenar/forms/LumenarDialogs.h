#pragma once
// The small windows of Lumenar: the configuration chooser (Form3), the browser of stored physical
// spectra (Form2), the Warning window (Form6), the Parameters window (Form7), the about box (Form8)
// and the progress window of hidden runs (Form9). Each modal one keeps the main form disabled while
// it is open and is freed when it closes; Escape closes it.

#include "GeneratorDialogs.h"
#include "LumenarSession.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;

class TWarningForm final : public TGeneratorWarningForm
{
    Q_OBJECT
public:
    TWarningForm(const TLumenarTexts& texts, QWidget* parent);
};

// Loads the configuration of the chosen row.
class TConfigChooser final : public TRecordGridWindow
{
    Q_OBJECT
public:
    TConfigChooser(TLumenarSession& session, QWidget* parent);

protected:
    int Fill() override;
    TOutcome ActOn(int record) override;

private:
    TLumenarSession& FSession;
    const TLumenarTexts& FTexts;
    std::vector<TLumenarSession::TConfigRow> FRows;
};

// Clears the physical spectrum of the chosen row after asking; one an instrument spectrum was
// derived from is kept.
class TSpectraBrowser final : public TRecordGridWindow
{
    Q_OBJECT
public:
    TSpectraBrowser(TLumenarSession& session, QWidget* parent);

protected:
    int Fill() override;
    bool Actionable(int record) const override;
    TOutcome ActOn(int record) override;

private:
    TLumenarSession& FSession;
    const TLumenarTexts& FTexts;
    std::vector<TLumenarSession::TSpectrumRow> FRows;
};

// Edits the photon minimum energy (whole keV, at least 1) and the exponential transform with its
// p parameter (whole hundredths, 0 to 1) of the calculation parameters; Accept stores them.
class TParametersForm final : public QDialog
{
    Q_OBJECT
public:
    TParametersForm(orvella::CalculationParameters& parameters, const TLumenarTexts& texts, QWidget* parent);

    QCheckBox* TransformBox() const { return FTransform; }
    QLineEdit* PEdit() const { return FP; }
    QLineEdit* EnergyEdit() const { return FEnergy; }
    QToolButton* PUp() const { return FPUp; }
    QToolButton* PDown() const { return FPDown; }
    QToolButton* EnergyUp() const { return FEnergyUp; }
    QToolButton* EnergyDown() const { return FEnergyDown; }
    void AcceptValues();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LeaveP();
    void LeaveEnergy();
    void StepP(int delta);
    void StepEnergy(int delta);
    void ShowP();
    void ShowEnergy();

    orvella::CalculationParameters& FParameters;
    int FHundredths = 0; // p x 100
    int FKeV = 1;        // photon minimum energy, keV
    QCheckBox* FTransform;
    QLineEdit* FP;
    QLineEdit* FEnergy;
    QToolButton* FPUp;
    QToolButton* FPDown;
    QToolButton* FEnergyUp;
    QToolButton* FEnergyDown;
};

class TAboutForm final : public TGeneratorAboutForm
{
    Q_OBJECT
public:
    TAboutForm(const TLumenarTexts& texts, QWidget* parent);
};

// The progress window of a hidden run: histories done, elapsed time and a gauge. Closing it asks
// whether to terminate the calculation.
class TProgressForm final : public TGeneratorProgressForm
{
    Q_OBJECT
public:
    explicit TProgressForm(TLumenarSession& session, QWidget* parent = nullptr);

    QLabel* Trials() const { return FTrials; }
    QLabel* Time() const { return FTime; }
    QProgressBar* Gauge() const { return FGauge; }

protected:
    bool CloseAllowed() override;

private:
    TLumenarSession& FSession;
    QLabel* FTrials;
    QLabel* FTime;
    QProgressBar* FGauge;
};
