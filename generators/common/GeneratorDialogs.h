#pragma once
// The small windows every generator program has in the same shape: the Warning (Attention) window
// that asks before results are lost, the about box, the grid windows that choose or clear a record
// of a database table, and the frame of the progress window of a calculation. The programs give
// them their names, captions and texts (in the edition they were built in) and what is particular
// to them.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <initializer_list>

class QCloseEvent;
class QLabel;
class QPushButton;
class QTableWidget;

// "Results will be lost. Continue?" with "No" (Button1, focused) and "Yes" (Button2). Accepted by
// "Yes", rejected by "No" or Escape.
class TGeneratorWarningForm : public QDialog
{
    Q_OBJECT
public:
    struct TTexts
    {
        QString Caption, ResultsWillBeLost, ContinueQuestion, No, Yes;
    };

protected:
    TGeneratorWarningForm(const char* name, const TTexts& texts, QWidget* parent);
};

// The program's title and version above its "OK" button (Button1).
class TGeneratorAboutForm : public QDialog
{
    Q_OBJECT
protected:
    TGeneratorAboutForm(const char* name, const QString& caption, const QString& title, const QString& version,
                        const QString& ok, QWidget* parent);
};

// A grid of records (StringGrid1) with one action button ("Load", "Clear record"...) and a close
// button. Grid rows keep the key of their record in the program's own list, so a table changed by
// another program meanwhile never makes the window act on another record.
class TRecordGridWindow : public QDialog
{
    Q_OBJECT
public:
    QTableWidget* Grid() const { return FGrid; }
    QPushButton* ActionButton() const { return FAction; }
    // Selects grid row (1 = the first record).
    void SelectRow(int row);
    // The action on the selected record, when the record allows it.
    void Act();
    // Fills the grid; the first time, or as the layout asks, with a row selected.
    void Refresh();

protected:
    struct TLayout
    {
        const char* Name;
        QString Caption;
        QStringList Headers;
        std::initializer_list<int> Widths; // pixels
        QString Action, Close;
        // Choosers act on Enter and on a double click; browsers only on their button.
        bool EnterActs = true;
        // The action button is Button1 and stands first; otherwise the close button does.
        bool ActionFirst = true;
        // Filled again, the grid selects a row again (the first); otherwise none.
        bool RefillSelects = false;
    };
    // What the action did: the window closes, the grid is filled again, or nothing changed.
    enum class TOutcome
    {
        Close,
        Refill,
        Stay
    };

    TRecordGridWindow(const TLayout& layout, QWidget* parent);
    // A line of text above the grid (Label1).
    QLabel* AddTopText(const QString& text);
    // Fills the grid (RecordGridRows rows) and returns the number of records.
    virtual int Fill() = 0;
    // Whether the action applies to record (0-based, always listed).
    virtual bool Actionable(int record) const;
    virtual TOutcome ActOn(int record) = 0;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QTableWidget* FGrid;

private:
    bool Listed(int row) const { return row >= 1 && row <= FRecords; }

    QPushButton* FAction;
    bool FEnterActs;
    bool FRefillSelects;
    bool FFilled = false;
    int FRecords = 0;
    int FSelected = 0;
};

// The frame of a progress window: not modal, not freed on close. Finish closes it without asking
// (the program ends); closing it otherwise (or Escape) asks the program through CloseAllowed.
class TGeneratorProgressForm : public QDialog
{
    Q_OBJECT
public:
    void Finish();

protected:
    TGeneratorProgressForm(const char* name, const QString& caption, QWidget* parent);
    // Whether a close that Finish did not ask for may go on (it may stop the calculation).
    virtual bool CloseAllowed() = 0;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool FFinished = false;
};
