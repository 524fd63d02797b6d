#pragma once
// The small windows of Kernmat: the analyzer chooser (Form2), the detector chooser (Form4), the
// matrix browser (Form6), the Warning window (Form7), the about box (Form9) and the progress window
// (Form10). The modal ones keep the main form disabled while open and are freed when they close;
// Escape closes them. Grid rows keep the key of their record (N_Anal, Det_N, N_Matrix), so a table
// changed by another program meanwhile never makes them act on another record.

#include "KernmatSession.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

class TKernmatWarningForm final : public QDialog
{
    Q_OBJECT
public:
    // Accepted by "Yes", rejected by "No" or Escape.
    TKernmatWarningForm(const TKernmatTexts& texts, QWidget* parent);
};

class TKernmatAboutForm final : public QDialog
{
    Q_OBJECT
public:
    TKernmatAboutForm(const TKernmatTexts& texts, QWidget* parent);
};

// The common frame of the two choosers: a grid of records, "Load" and "Close".
class TKernmatChooser : public QDialog
{
    Q_OBJECT
public:
    QTableWidget* Grid() const { return FGrid; }
    QPushButton* LoadButton() const { return FLoad; }
    // Selects grid row (1 = the first record).
    void SelectRow(int row);
    void Load();

protected:
    TKernmatChooser(TKernmatSession& session, const char* name, const QString& caption, const QStringList& headers,
                    std::initializer_list<int> widths, QWidget* parent);
    // Fills the grid; returns the keys of the records, in grid order.
    virtual std::vector<int> Fill() = 0;
    // Whether the record of grid row (1-based) can be loaded.
    virtual bool Loadable(int row) const;
    virtual bool LoadRecord(int key) = 0;
    void Refresh();
    bool eventFilter(QObject* watched, QEvent* event) override;

    TKernmatSession& FSession;
    const TKernmatTexts& FTexts;
    QTableWidget* FGrid;

private:
    QPushButton* FLoad;
    std::vector<int> FKeys;
    int FSelected = 0;
};

class TAnalyzerChooser final : public TKernmatChooser
{
    Q_OBJECT
public:
    TAnalyzerChooser(TKernmatSession& session, QWidget* parent);

protected:
    std::vector<int> Fill() override;
    bool LoadRecord(int key) override;
};

class TDetectorChooser final : public TKernmatChooser
{
    Q_OBJECT
public:
    TDetectorChooser(TKernmatSession& session, QWidget* parent);

protected:
    std::vector<int> Fill() override;
    bool Loadable(int row) const override;
    bool LoadRecord(int key) override;

private:
    std::vector<bool> FResponse;
};

class TMatrixBrowser final : public QDialog
{
    Q_OBJECT
public:
    TMatrixBrowser(TKernmatSession& session, QWidget* parent);

    QTableWidget* Grid() const { return FGrid; }
    QPushButton* ClearButton() const { return FClear; }
    void SelectRow(int row);
    // Deletes the selected matrix after asking.
    void ClearRecord();
    void Refresh();

private:
    void UpdateClear();

    TKernmatSession& FSession;
    const TKernmatTexts& FTexts;
    std::vector<TKernmatSession::TMatrixListRow> FRows;
    int FSelected = 0;
    QTableWidget* FGrid;
    QPushButton* FClear;
};

// The progress of a calculation: rows done and the time remaining. Closing it while a calculation
// runs stops the calculation.
class TKernmatProgressForm final : public QDialog
{
    Q_OBJECT
public:
    explicit TKernmatProgressForm(TKernmatSession& session, QWidget* parent = nullptr);

    QLabel* Rows() const { return FRows; }
    QLabel* Time() const { return FTime; }
    QProgressBar* Gauge() const { return FGauge; }
    // Closes the window without stopping anything (the program ends).
    void Finish();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    TKernmatSession& FSession;
    bool FFinished = false;
    QLabel* FRows;
    QLabel* FTime;
    QProgressBar* FGauge;
};
