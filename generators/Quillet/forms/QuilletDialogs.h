#pragma once
// The small windows of Quillet: the detector chooser (Form3), the response browser (Form4), the
// Attention window (Form6), the about box (Form2), the calculation parameters window (Form7) and the
// progress window of hidden runs (Form5). Each modal one keeps the main form disabled while it is
// open and is freed when it closes; Escape closes it. Grid rows keep the key of what they show, so
// a change of the tables by another program cannot make a row load or delete something else.

#include "GeneratorDialogs.h"
#include "QuilletSession.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class TAttentionForm final : public TGeneratorWarningForm
{
    Q_OBJECT
public:
    TAttentionForm(const TQuilletTexts& texts, QWidget* parent);
};

// Loads the detector of the chosen row.
class TDetectorChooser final : public TRecordGridWindow
{
    Q_OBJECT
public:
    TDetectorChooser(TQuilletSession& session, QWidget* parent);

protected:
    int Fill() override;
    TOutcome ActOn(int record) override;

private:
    TQuilletSession& FSession;
    std::vector<TQuilletSession::TDetectorRow> FRows;
};

// Deletes the response of the chosen row after asking; one a matrix or an instrument spectrum was
// made from is kept.
class TResponseBrowser final : public TRecordGridWindow
{
    Q_OBJECT
public:
    TResponseBrowser(TQuilletSession& session, QWidget* parent);

protected:
    int Fill() override;
    bool Actionable(int record) const override;
    TOutcome ActOn(int record) override;

private:
    TQuilletSession& FSession;
    std::vector<TQuilletSession::TResponseRow> FRows;
};

// Edits the three energy thresholds of the calculation (keV) and the source distance (cm). Accept
// is enabled by a change and stores the values when each is a number (thresholds not below 0, the
// distance above 0); otherwise it names the value and keeps the window open.
class TParametersForm final : public QDialog
{
    Q_OBJECT
public:
    TParametersForm(TQuilletSession& session, QWidget* parent);

    QLineEdit* Edit(int i) const { return FEdits[i]; } // 0 continuum, 1 annihilation, 2 X-ray
    QPushButton* AcceptButton() const { return FAccept; }
    void AcceptValues();

private:
    TQuilletSession& FSession;
    bool FFilling = false;
    QLineEdit* FEdits[3] = {};
    QPushButton* FAccept;
};

class TAboutForm final : public TGeneratorAboutForm
{
    Q_OBJECT
public:
    TAboutForm(const TQuilletTexts& texts, QWidget* parent);
};

// The progress window of a hidden run: the point being calculated, the points done, the histories
// of the point, the time of the run and a gauge over the points. Closing it asks whether to
// terminate the calculation.
class TProgressForm final : public TGeneratorProgressForm
{
    Q_OBJECT
public:
    explicit TProgressForm(TQuilletSession& session, QWidget* parent = nullptr);

    QLabel* CurrentPoint() const { return FCurrentPoint; }
    QLabel* Calculated() const { return FCalculated; }
    QLabel* Trials() const { return FTrials; }
    QLabel* Time() const { return FTime; }
    QProgressBar* Gauge() const { return FGauge; }

protected:
    bool CloseAllowed() override;

private:
    TQuilletSession& FSession;
    QLabel* FCurrentPoint;
    QLabel* FCalculated;
    QLabel* FTrials;
    QLabel* FTime;
    QProgressBar* FGauge;
};
