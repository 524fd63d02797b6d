#pragma once
// The small windows of Kernmat: the analyzer chooser (Form2), the detector chooser (Form4), the
// matrix browser (Form6), the Warning window (Form7), the about box (Form9) and the progress window
// (Form10). The modal ones keep the main form disabled while open and are freed when they close;
// Escape closes them. Grid rows keep the key of their record (N_Anal, Det_N, N_Matrix), so a table
// changed by another program meanwhile never makes them act on another record.

#include "GeneratorDialogs.h"
#include "KernmatSession.h"

class QLabel;
class QProgressBar;

class TKernmatWarningForm final : public TGeneratorWarningForm
{
    Q_OBJECT
public:
    TKernmatWarningForm(const TKernmatTexts& texts, QWidget* parent);
};

class TKernmatAboutForm final : public TGeneratorAboutForm
{
    Q_OBJECT
public:
    TKernmatAboutForm(const TKernmatTexts& texts, QWidget* parent);
};

class TAnalyzerChooser final : public TRecordGridWindow
{
    Q_OBJECT
public:
    TAnalyzerChooser(TKernmatSession& session, QWidget* parent);

protected:
    int Fill() override;
    TOutcome ActOn(int record) override;

private:
    TKernmatSession& FSession;
    std::vector<ResponseLibrary::TAnalyzer> FRows;
};

// A detector without calculated response cannot be chosen.
class TDetectorChooser final : public TRecordGridWindow
{
    Q_OBJECT
public:
    TDetectorChooser(TKernmatSession& session, QWidget* parent);

protected:
    int Fill() override;
    bool Actionable(int record) const override;
    TOutcome ActOn(int record) override;

private:
    TKernmatSession& FSession;
    std::vector<TKernmatSession::TDetectorRow> FRows;
};

// Deletes the chosen matrix after asking; one a spectrum was made with is kept.
class TMatrixBrowser final : public TRecordGridWindow
{
    Q_OBJECT
public:
    TMatrixBrowser(TKernmatSession& session, QWidget* parent);

protected:
    int Fill() override;
    bool Actionable(int record) const override;
    TOutcome ActOn(int record) override;

private:
    TKernmatSession& FSession;
    std::vector<TKernmatSession::TMatrixListRow> FRows;
};

// The progress of a calculation: rows done and the time remaining. Closing it while a calculation
// runs stops the calculation.
class TKernmatProgressForm final : public TGeneratorProgressForm
{
    Q_OBJECT
public:
    explicit TKernmatProgressForm(TKernmatSession& session, QWidget* parent = nullptr);

    QLabel* Rows() const { return FRows; }
    QLabel* Time() const { return FTime; }
    QProgressBar* Gauge() const { return FGauge; }

protected:
    bool CloseAllowed() override;

private:
    TKernmatSession& FSession;
    QLabel* FRows;
    QLabel* FTime;
    QProgressBar* FGauge;
};
