#pragma once
// The numeric edits of the generator main forms, one family: a text edit with an up-down button
// pair. The value is bounded when the edit is left, stepped by the arrow keys and the buttons,
// stepped further by PageUp and PageDown; Esc restores the value the edit had when it was entered;
// Enter moves the focus to the up-down buttons. Text typed is not bounded while the edit keeps the
// focus; when it is left, text that is no number ("abc") or a number beyond a limit is refused: the
// value the edit had on entry comes back and a tip says why (naming the limit). The rules live in TEditRule, tested
// without windows; TNumericEdit is the widget.

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QStatusBar;
class QToolButton;

enum class TEditFormat
{
    General, // "%-g": the shortest form with 6 significant digits ("10", "0.5")
    Integer, // "%-d"
    Fixed2,  // "%-.2f"
};

struct TEditRule
{
    double Min = 0;
    double Max = 0;
    double Step = 1;
    double PageStep = 10;
    bool Integer = false; // values, steps and bounds are truncated to whole numbers
    TEditFormat Format = TEditFormat::General;

    // The value of a text: a decimal number with '.' (an integer edit also truncates one); a text
    // that is not a number reads as 0.
    double Read(const QString& text) const;
    // Whether the text is a number of the edit's kind (blanks around it allowed).
    bool IsNumber(const QString& text) const;
    QString Text(double value) const;
    // v below Min (or not a number) becomes Min; then above Max becomes Max.
    double Bound(double value) const;
    // The bounded value after adding delta (a step or page step, with its sign).
    double Stepped(double value, double delta) const;
};

QString FormatEditValue(double value, TEditFormat format);

// The widget: a line edit and an up-down pair. The bounds may follow other edits: a bound function
// is read each time the edit is entered.
class TNumericEdit : public QWidget
{
    Q_OBJECT
public:
    // objectName: the line edit's name; the up-down pair is named objectName + "UpDown".
    TNumericEdit(const QString& objectName, TEditRule rule, QWidget* parent = nullptr);

    // The field's name as its window shows it ("Emin (Energy grid, keV)"): a refusal begins with it,
    // so that a status line read later still tells which edit refused what.
    void SetFieldName(const QString& name) { FFieldName = name; }
    void SetMinFunction(std::function<double()> f) { FMinFunction = std::move(f); }
    void SetMaxFunction(std::function<double()> f) { FMaxFunction = std::move(f); }

    QString Text() const;
    // Shows a text as it stands (values of command-line keys are not bounded).
    void SetText(const QString& text);
    void SetValue(double value);
    double Value() const; // the text read by the rule, not bounded
    // What leaving the edit does: reads, bounds and writes back the text.
    void Commit();

    QLineEdit* LineEdit() const { return FEdit; }
    QToolButton* UpButton() const { return FUp; }
    QToolButton* DownButton() const { return FDown; }
    QWidget* UpDown() const { return FUpDown; }

    // Why the last text left in the edit was refused; empty when it was taken.
    const QString& Refusal() const { return FRefusal; }

signals:
    void Committed();
    // Text that is no number was left in the edit: the value on entry is back.
    void Refused(const QString& why);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Enter();
    void Leave();
    void Step(double delta);
    TEditRule CurrentRule() const;

    TEditRule FRule;
    std::function<double()> FMinFunction;
    std::function<double()> FMaxFunction;
    QLineEdit* FEdit;
    QWidget* FUpDown;
    QToolButton* FUp;
    QToolButton* FDown;
    double FOldValue = 0; // on entry (Esc goes back to it), else the last value set or taken
    QString FRefusal;
    QString FFieldName;
    bool FEntered = false;
    TEditRule FEnteredRule;
};

// Shows the edit's refusals in a window's status line, and takes a refusal away again once a number
// is taken by any edit that shows its refusals there: an old refusal left standing would read as the
// fate of the numbers typed since.
void ShowRefusals(TNumericEdit& edit, QStatusBar& status);
