/*
 * Implements the bounded numeric edit as a cycle of entry and leaving. Enter fixes the rule and
 * the value to fall back on, typing and Step change only the text, and Leave either takes the text
 * or puts the earlier value back, then emits Committed. The event filter on the line edit turns
 * focus changes and keys into these calls, and FEntered tells whether an entry is open. TEditRule
 * does the reading, bounding and formatting without any widget, and ShowRefusals connects the
 * signals to a status bar.
 */
#include "NumericEdit.h"

#include "FormatSettings.h"
#include "GeneratorFrame.h"
#include "NumberFormat.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStatusBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

QString FormatEditValue(double value, TEditFormat format)
{
    // The format also decides the precision of what Leave writes back: General turns 0.1234567
    // into "0.123457", Fixed2 turns 1.239 into "1.24". Integer cuts toward zero, so -2.9 gives
    // "-2", and needs a value within the range of int.
    switch (format) {
    case TEditFormat::General:
        return QString::asprintf("%g", value);
    case TEditFormat::Integer:
        return QString::asprintf("%d", static_cast<int>(std::trunc(value)));
    case TEditFormat::Fixed2:
        return QString::asprintf("%.2f", value);
    }
    return {};
}

double TEditRule::Read(const QString& text) const
{
    const TFormatSettings point;
    double value = 0;
    // A text the integer reader does not take goes on to the decimal reader, so "7.9" in an
    // integer edit gives 7.
    if (Integer) {
        int whole = 0;
        if (TryStrToInt(QStringView(text).trimmed(), whole))
            return whole;
    }
    // Zero stands for unreadable text as well as for a real 0; Leave asks IsNumber to tell them
    // apart.
    if (!TryStrToFloat(text, value, point) || !std::isfinite(value))
        return 0;
    return Integer ? std::trunc(value) : value;
}

bool TEditRule::IsNumber(const QString& text) const
{
    const QStringView t = QStringView(text).trimmed();
    int whole = 0;
    if (Integer && TryStrToInt(t, whole))
        return true;
    double value = 0;
    return !t.isEmpty() && TryStrToFloat(t, value, TFormatSettings()) && std::isfinite(value);
}

QString TEditRule::Text(double value) const
{
    return FormatEditValue(value, Format);
}

double TEditRule::Bound(double value) const
{
    // The limits of an integer edit are cut like its values, so with Max 10.7 a value of 12
    // becomes 10.
    const double lo = Integer ? std::trunc(Min) : Min;
    const double hi = Integer ? std::trunc(Max) : Max;
    double v = Integer ? std::trunc(value) : value;
    // The negated comparison is also true for NaN, which v < lo would let through. Max is applied
    // second and wins if the limits cross: with Min 5 and Max 3, a value of 4 becomes 5 and then
    // 3.
    if (!(v >= lo))
        v = lo;
    if (v > hi)
        v = hi;
    return v;
}

double TEditRule::Stepped(double value, double delta) const
{
    return Bound(value + delta);
}

TNumericEdit::TNumericEdit(const QString& objectName, TEditRule rule, QWidget* parent)
    : QWidget(parent), FRule(rule), FEnteredRule(rule)
{
    FEdit = new QLineEdit(this);
    FEdit->setObjectName(objectName);
    FUpDown = new QWidget(this);
    FUpDown->setObjectName(objectName + QStringLiteral("UpDown"));
    FUpDown->setFocusPolicy(Qt::StrongFocus);
    FUp = new QToolButton(FUpDown);
    FUp->setObjectName(objectName + QStringLiteral("Up"));
    FUp->setArrowType(Qt::UpArrow);
    FDown = new QToolButton(FUpDown);
    FDown->setObjectName(objectName + QStringLiteral("Down"));
    FDown->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {FUp, FDown}) {
        // A click on an arrow must not take the focus from the line edit, since losing it would
        // close the entry through Leave.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        b->setFixedSize(16, 11);
    }
    auto* arrows = new QVBoxLayout(FUpDown);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    arrows->addWidget(FUp);
    arrows->addWidget(FDown);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    row->addWidget(FEdit);
    row->addWidget(FUpDown);
    // Giving the focus to the whole widget puts it in the line edit, which starts an entry.
    setFocusProxy(FEdit);
    FEdit->installEventFilter(this);

    // The step is read before Step may call Enter, which is harmless: CurrentRule replaces only
    // Min and Max.
    connect(FUp, &QToolButton::clicked, this, [this] { Step(FEnteredRule.Step); });
    connect(FDown, &QToolButton::clicked, this, [this] { Step(-FEnteredRule.Step); });
}

QString TNumericEdit::Text() const
{
    return FEdit->text();
}

void TNumericEdit::SetText(const QString& text)
{
    FEdit->setText(text);
    // A text put in while the edit has the focus is the value Esc goes back to; otherwise it is the
    // value a refused text gives way to.
    if (FEntered)
        Enter();
    else
        FOldValue = FRule.Read(text);
}

void TNumericEdit::SetValue(double value)
{
    SetText(FRule.Text(value));
}

double TNumericEdit::Value() const
{
    return FRule.Read(FEdit->text());
}

TEditRule TNumericEdit::CurrentRule() const
{
    // Works on a copy, so FRule keeps its fixed limits for a side without a bound function.
    TEditRule rule = FRule;
    if (FMinFunction)
        rule.Min = FMinFunction();
    if (FMaxFunction)
        rule.Max = FMaxFunction();
    return rule;
}

void TNumericEdit::Enter()
{
    // The limits are taken once per entry, so a change in another edit does not move them while
    // the user types. The old value is stored unbounded, because SetText may have shown one
    // outside the limits.
    FEnteredRule = CurrentRule();
    FOldValue = FEnteredRule.Read(FEdit->text());
    FEntered = true;
}

void TNumericEdit::Leave()
{
    // Commit can come here with no entry open. The limits are then read afresh, and FOldValue is
    // the last value set or taken.
    const TEditRule rule = FEntered ? FEnteredRule : CurrentRule();
    const QString typed = FEdit->text();
    const double value = rule.Read(typed);
    // With limits 1 to 100 and 50 on entry, typing 250 gives a bounded value of 100; the two
    // differ, so the text returns to "50", not to "100".
    const double bounded = rule.Bound(value);
    if (rule.IsNumber(typed) && bounded == value) { // Read already truncates an integer edit's text
        FRefusal.clear();
        FOldValue = bounded;
        FEdit->setText(rule.Text(FOldValue));
    } else {
        // Text that is no number, or a number beyond a limit, is refused rather than changed
        // silently: the value on entry stays, and the user is told which limit it broke.
        const QString kept = rule.Text(rule.Bound(FOldValue));
        // The value on entry is bounded too: if SetText had shown 500 with Max 100, typing "abc"
        // leaves "100". FOldValue itself stays unchanged.
        FEdit->setText(kept);
        if (!rule.IsNumber(typed))
            FRefusal = EditionText(BuildEdition(), "\"%1\" is not a number; the value stays %2.",
                                   "«%1» — не число; значение остаётся %2.")
                           .arg(typed.trimmed(), kept);
        else if (value > bounded)
            FRefusal = EditionText(BuildEdition(), "%1 is refused, it must be at most %2. The value stays %3.",
                                   "%1 не принято: значение должно быть не больше %2. Значение остаётся %3.")
                           .arg(typed.trimmed(), rule.Text(rule.Max), kept);
        else
            FRefusal = EditionText(BuildEdition(), "%1 is refused, it must be at least %2. The value stays %3.",
                                   "%1 не принято: значение должно быть не меньше %2. Значение остаётся %3.")
                           .arg(typed.trimmed(), rule.Text(rule.Min), kept);
        // The name is added before the tip and the signal, so both carry the complete message.
        if (!FFieldName.isEmpty())
            FRefusal = FFieldName + QStringLiteral(": ") + FRefusal;
        if (isVisible())
            QToolTip::showText(FEdit->mapToGlobal(QPoint(0, FEdit->height())), FRefusal, FEdit);
        emit Refused(FRefusal);
    }
    // Cleared before Committed goes out, so a slot that calls SetText sets the fallback value
    // instead of opening an entry. Committed follows a refusal as well; receivers look at
    // Refusal() to tell the outcomes apart.
    FEntered = false;
    emit Committed();
}

void TNumericEdit::Commit()
{
    Leave();
}

void TNumericEdit::Step(double delta)
{
    // Taking the focus normally calls Enter through the event filter. In a window that is not
    // active no FocusIn arrives, so the check below opens the entry.
    if (!FEdit->hasFocus())
        FEdit->setFocus(Qt::OtherFocusReason);
    if (!FEntered)
        Enter();
    // Steps from the text as it stands, with unreadable text counting as 0, and stops at the
    // limits: 9 plus 5 with Max 10 gives 10. The entry stays open, so Esc still undoes all steps
    // made in it.
    FEdit->setText(FEnteredRule.Text(FEnteredRule.Stepped(FEnteredRule.Read(FEdit->text()), delta)));
}

bool TNumericEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FEdit)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        Enter();
        break;
    case QEvent::FocusOut:
        // After Commit the entry is already closed, and losing the focus must not commit a second
        // time.
        if (FEntered)
            Leave();
        break;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Commit closes an entry while the focus stays in the edit; the next key opens a new one.
        if (!FEntered)
            Enter();
        switch (key->key()) {
        case Qt::Key_Up:
            Step(FEnteredRule.Step);
            return true;
        case Qt::Key_Down:
            Step(-FEnteredRule.Step);
            return true;
        case Qt::Key_PageUp:
            Step(FEnteredRule.PageStep);
            return true;
        case Qt::Key_PageDown:
            Step(-FEnteredRule.PageStep);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Leave is not called here: moving the focus away brings a FocusOut, which does it.
            FUpDown->setFocus(Qt::OtherFocusReason);
            return true;
        case Qt::Key_Escape:
            // The text must be restored before the focus moves, because the FocusOut makes Leave
            // read whatever the edit then shows.
            FEdit->setText(FEnteredRule.Text(FOldValue));
            FUpDown->setFocus(Qt::OtherFocusReason);
            return true;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ShowRefusals(TNumericEdit& edit, QStatusBar& status)
{
    // This property of the status bar holds the last refusal shown there, shared by all edits
    // connected to the same bar.
    static const char* const shown = "numericEditRefusal";
    QObject::connect(&edit, &TNumericEdit::Refused, &status, [&status](const QString& why) {
        status.setProperty(shown, why);
        status.showMessage(why);
    });
    QObject::connect(&edit, &TNumericEdit::Committed, &status, [&edit, &status] {
        if (!edit.Refusal().isEmpty())
            return;
        // Clears the line only while it still shows that refusal; a message put there since by
        // other code stays.
        if (status.currentMessage() == status.property(shown).toString())
            status.clearMessage();
        status.setProperty(shown, QVariant());
    });
}
