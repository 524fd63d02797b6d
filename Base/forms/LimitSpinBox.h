#pragma once
// Number boxes that say so when the number typed lies beyond their limits. A plain spin box
// refuses the keystroke that takes the number past its limit, so "99999" typed into a box that
// holds up to 32768 silently became "9999". These boxes keep what was typed while it is being
// typed, and take a number only when the typing is done (Return, leaving the box: no keyboard
// tracking, so the value is never a cut-off part of what is being typed); a number beyond the
// limits is then reported by limitExceeded, after the event in hand (a handler may show a message
// box), and the box goes back to the value it had before the typing.
//
// No road out of the window goes on with the old number while the box holds one beyond its limits:
// Return, Escape, a click on any other control of the window (OK, Save, a tool button that takes no
// focus), a shortcut and the window's close box are held back, the number is reported once and the
// focus stays in (or comes back to) the box. A number within the limits that is still being typed
// is taken before such a click, shortcut, Escape or close acts, so that they see it.

#include <QDoubleSpinBox>
#include <QSpinBox>

#include <functional>

class TLimitGuard;

// The texts of the report: %1 the number typed, %2 the limit it passes. English by default.
struct TLimitTexts
{
    QString Above = QStringLiteral("%1 is more than the largest value allowed here, %2.");
    QString Below = QStringLiteral("%1 is less than the smallest value allowed here, %2.");

    // The same report in Russian, and the texts of either language.
    static TLimitTexts Russian();
    static TLimitTexts For(bool Russian) { return Russian ? TLimitTexts::Russian() : TLimitTexts{}; }
};

// The report of a number beyond [Minimum, Maximum], shown as the box shows numbers; empty when the
// number lies within.
QString LimitReport(double Value, double Minimum, double Maximum, const TLimitTexts& Texts,
                    const std::function<QString(double)>& Shown);

class TLimitSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit TLimitSpinBox(QWidget* Parent = nullptr);
    void SetLimitTexts(const TLimitTexts& Texts) { FTexts = Texts; }

signals:
    void limitExceeded(const QString& Message);

protected:
    QValidator::State validate(QString& Text, int& Pos) const override;
    void fixup(QString& Input) const override;
    // Return or Escape with a number beyond the limits reports it and goes no further (no dialog's
    // default button takes the old value meanwhile, no Escape closes the dialog).
    void keyPressEvent(QKeyEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    TLimitGuard* FGuard;
    TLimitTexts FTexts;
    mutable QString FReported; // the text last reported, so that one typing is reported once
};

class TLimitDoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit TLimitDoubleSpinBox(QWidget* Parent = nullptr);
    void SetLimitTexts(const TLimitTexts& Texts) { FTexts = Texts; }

signals:
    void limitExceeded(const QString& Message);

protected:
    QValidator::State validate(QString& Text, int& Pos) const override;
    void fixup(QString& Input) const override;
    // Return or Escape with a number beyond the limits reports it and goes no further (no dialog's
    // default button takes the old value meanwhile, no Escape closes the dialog).
    void keyPressEvent(QKeyEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    TLimitGuard* FGuard;
    TLimitTexts FTexts;
    mutable QString FReported; // the text last reported, so that one typing is reported once
};

// Shows a box's report of a number beyond its limits in a warning message box: Caption() its
// caption, the report preceded by the name of the field Field() gives ("Port: 70000 is more than
// ..."; a closing colon of the name is left out): a refusal always says which field it refuses.
// Both are asked when the report comes, so that they follow a change of language or of the row a
// box sits in.
void WarnBeyondLimits(TLimitSpinBox* Box, std::function<QString()> Caption, std::function<QString()> Field);
void WarnBeyondLimits(TLimitDoubleSpinBox* Box, std::function<QString()> Caption, std::function<QString()> Field);
