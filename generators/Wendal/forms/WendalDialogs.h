#pragma once
// The small windows of Wendal: the physical-spectrum chooser (Form8), the matrix chooser (Form6),
// the results browser (Form5), the Warning window (Form7), the about box (Form9) and the progress
// window (Form10). The modal ones keep the main form disabled while open and are freed when they
// close; Escape closes them. Grid rows keep the key of their record, so a table changed by another
// program meanwhile never makes them act on another record.

#include "GeneratorDialogs.h"
#include "WendalSession.h"

class QLabel;
class QProgressBar;

class TWendalWarningForm final : public TGeneratorWarningForm
{
    Q_OBJECT
public:
    TWendalWarningForm(const TWendalTexts& texts, QWidget* parent);
};

class TWendalAboutForm final : public TGeneratorAboutForm
{
    Q_OBJECT
public:
    TWendalAboutForm(const TWendalTexts& texts, QWidget* parent);
};

class TSpectrumChooser final : public TRecordGridWindow
{
    Q_OBJECT
public:
    TSpectrumChooser(TWendalSession& session, QWidget* parent);

protected:
    int Fill() override;
    TOutcome ActOn(int record) override;

private:
    TWendalSession& FSession;
    std::vector<TWendalSession::TSpectrumRow> FRows;
};

class TMatrixChooser final : public TRecordGridWindow
{
    Q_OBJECT
public:
    // detectorText: the main form's detector label.
    TMatrixChooser(TWendalSession& session, const QString& detectorText, QWidget* parent);

    QLabel* TopText() const { return FTop; }

protected:
    int Fill() override;
    TOutcome ActOn(int record) override;

private:
    TWendalSession& FSession;
    std::vector<TWendalSession::TMatrixChoice> FRows;
    QLabel* FTop;
};

// Clears the chosen instrument spectrum after asking.
class TResultsBrowser final : public TRecordGridWindow
{
    Q_OBJECT
public:
    TResultsBrowser(TWendalSession& session, QWidget* parent);

protected:
    int Fill() override;
    TOutcome ActOn(int record) override;

private:
    TWendalSession& FSession;
    std::vector<TWendalSession::TResultRow> FRows;
};

// The progress of a calculation: its stage as caption and a gauge. Closing it while a calculation
// runs stops the calculation.
class TWendalProgressForm final : public TGeneratorProgressForm
{
    Q_OBJECT
public:
    explicit TWendalProgressForm(TWendalSession& session, QWidget* parent = nullptr);

    QProgressBar* Gauge() const { return FGauge; }

protected:
    bool CloseAllowed() override;

private:
    TWendalSession& FSession;
    QProgressBar* FGauge;
};
