#pragma once
// The small windows of Wendal: the physical-spectrum chooser (Form8), the matrix chooser (Form6),
// the results browser (Form5), the Warning window (Form7), the about box (Form9) and the progress
// window (Form10). The modal ones keep the main form disabled while open and are freed when they
// close; Escape closes them. Grid rows keep the key of their record, so a table changed by another
// program meanwhile never makes them act on another record.

#include "WendalSession.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

class TWendalWarningForm final : public QDialog
{
    Q_OBJECT
public:
    TWendalWarningForm(const TWendalTexts& texts, QWidget* parent);
};

class TWendalAboutForm final : public QDialog
{
    Q_OBJECT
public:
    TWendalAboutForm(const TWendalTexts& texts, QWidget* parent);
};

// A grid of records with one action button ("Load" or "Clear record") and "Close".
class TWendalGridWindow : public QDialog
{
    Q_OBJECT
public:
    QTableWidget* Grid() const { return FGrid; }
    QPushButton* ActionButton() const { return FAction; }
    QLabel* TopText() const { return FTop; }
    void SelectRow(int row);
    // The action on the selected record.
    void Act();
    void Refresh();

protected:
    TWendalGridWindow(TWendalSession& session, const char* name, const QString& caption, const QStringList& headers,
                      std::initializer_list<int> widths, const QString& action, bool enterActs, QWidget* parent);
    // Fills the grid and returns the number of records.
    virtual int Fill() = 0;
    // The action on record (0-based); true closes the window.
    virtual bool ActOn(int record) = 0;
    bool eventFilter(QObject* watched, QEvent* event) override;

    TWendalSession& FSession;
    const TWendalTexts& FTexts;
    QTableWidget* FGrid;
    QLabel* FTop;

private:
    QPushButton* FAction;
    bool FEnterActs;
    int FRecords = 0;
    int FSelected = 0;
};

class TSpectrumChooser final : public TWendalGridWindow
{
    Q_OBJECT
public:
    TSpectrumChooser(TWendalSession& session, QWidget* parent);

protected:
    int Fill() override;
    bool ActOn(int record) override;

private:
    std::vector<TWendalSession::TSpectrumRow> FRows;
};

class TMatrixChooser final : public TWendalGridWindow
{
    Q_OBJECT
public:
    // detectorText: the main form's detector label.
    TMatrixChooser(TWendalSession& session, const QString& detectorText, QWidget* parent);

protected:
    int Fill() override;
    bool ActOn(int record) override;

private:
    std::vector<TWendalSession::TMatrixChoice> FRows;
};

class TResultsBrowser final : public TWendalGridWindow
{
    Q_OBJECT
public:
    TResultsBrowser(TWendalSession& session, QWidget* parent);

protected:
    int Fill() override;
    bool ActOn(int record) override;

private:
    std::vector<TWendalSession::TResultRow> FRows;
};

// The progress of a calculation: its stage as caption and a gauge. Closing it while a calculation
// runs stops the calculation.
class TWendalProgressForm final : public QDialog
{
    Q_OBJECT
public:
    explicit TWendalProgressForm(TWendalSession& session, QWidget* parent = nullptr);

    QProgressBar* Gauge() const { return FGauge; }
    void Finish();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    TWendalSession& FSession;
    bool FFinished = false;
    QProgressBar* FGauge;
};
