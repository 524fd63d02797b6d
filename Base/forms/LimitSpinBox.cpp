#include "LimitSpinBox.h"

#include "MessageBox.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPointer>

#include <cmath>
#include <optional>

namespace {

// The number in a box's text without its prefix and suffix, in the box's locale; nothing when the
// text is no number (or one too long to be typed on purpose).
std::optional<double> TypedNumber(const QAbstractSpinBox& Box, QString Text, const QString& Prefix,
                                  const QString& Suffix)
{
    if (!Prefix.isEmpty() && Text.startsWith(Prefix))
        Text.remove(0, Prefix.size());
    if (!Suffix.isEmpty() && Text.endsWith(Suffix))
        Text.chop(Suffix.size());
    Text = Text.trimmed();
    if (Text.isEmpty() || Text.size() > 20)
        return std::nullopt;
    bool ok = false;
    const double value = Box.locale().toDouble(Text, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// Whether the box's text is a number beyond its limits.
bool HoldsBeyondLimits(const QAbstractSpinBox& Box, double Minimum, double Maximum, const QString& Prefix,
                       const QString& Suffix)
{
    const std::optional<double> typed = TypedNumber(Box, Box.text(), Prefix, Suffix);
    return typed && (*typed > Maximum || *typed < Minimum);
}

// Return, Enter or Escape: the keys that would take a dialog on (its default button) or close it.
bool LeavingKey(const QKeyEvent& Event)
{
    return Event.key() == Qt::Key_Return || Event.key() == Qt::Key_Enter || Event.key() == Qt::Key_Escape;
}

// A text the plain box refuses stays as typed while it is a number beyond the limits (a whole one for
// a box of whole numbers), until the box takes it.
QValidator::State BeyondLimitsState(const QAbstractSpinBox& Box, QValidator::State State, const QString& Text,
                                    const QString& Prefix, const QString& Suffix, double Minimum, double Maximum,
                                    bool WholeOnly)
{
    if (State != QValidator::Invalid)
        return State;
    const std::optional<double> typed = TypedNumber(Box, Text, Prefix, Suffix);
    const bool number = typed && (!WholeOnly || *typed == std::trunc(*typed));
    return number && (*typed > Maximum || *typed < Minimum) ? QValidator::Intermediate : State;
}

// Reports a taken number beyond the box's limits once per typing, after the event in hand: the handler
// may open a message box.
template <typename Box>
void ReportBeyondLimits(const Box* Sender, const QString& Input, QString& Reported, const TLimitTexts& Texts,
                        const std::function<QString(double)>& Shown)
{
    const std::optional<double> typed = TypedNumber(*Sender, Input, Sender->prefix(), Sender->suffix());
    if (!typed || Input == Reported)
        return;
    const QString message = LimitReport(*typed, Sender->minimum(), Sender->maximum(), Texts, Shown);
    if (message.isEmpty())
        return;
    Reported = Input;
    auto* box = const_cast<Box*>(Sender);
    QMetaObject::invokeMethod(box, [box, message] { emit box->limitExceeded(message); }, Qt::QueuedConnection);
}

} // namespace

// Watches the application's events while its box has the focus, and holds back whatever would take
// the box's window on while the box holds a number beyond its limits: a press of the mouse on another
// control of the window (the focus has already left the box for a control that takes it, and the box
// has gone back to its old number: the control must not act on that), a shortcut, a click on the
// window's close box. The number is reported once and the focus stays in the box. A number within
// the limits being typed is taken before such an event acts, so that it sees the new number.
class TLimitGuard final : public QObject
{
public:
    TLimitGuard(QAbstractSpinBox& Box, std::function<bool()> Beyond)
        : QObject(&Box), FBox(Box), FBeyond(std::move(Beyond))
    {
    }

    bool Beyond() const { return FBeyond(); }

    // Return, Enter or Escape: a number beyond the limits is reported and the old one comes back,
    // and the key goes no further; one within them is taken before Escape goes on to close the
    // dialog, so that the dialog knows of it. True when the key is held back.
    bool HoldsBackKey(QKeyEvent& Event)
    {
        if (!LeavingKey(Event))
            return false;
        const bool beyond = Beyond();
        FBox.interpretText();
        if (beyond)
            Event.accept();
        return beyond;
    }

    void Entered()
    {
        if (!FWatching)
            qApp->installEventFilter(this);
        FWatching = true;
    }

    // After the box took the focus's leaving: Beyond tells whether it held a number beyond its limits
    // then (the box has now reported it and gone back to its old number). A user who moved on with
    // Tab or a click comes back to the box; another window taking the focus keeps it.
    void Left(Qt::FocusReason Reason, bool Beyond)
    {
        const bool movedOn = Reason == Qt::MouseFocusReason || Reason == Qt::TabFocusReason ||
                             Reason == Qt::BacktabFocusReason || Reason == Qt::ShortcutFocusReason ||
                             Reason == Qt::OtherFocusReason;
        FLeftBeyond = Beyond && movedOn;
        QPointer<QAbstractSpinBox> box(&FBox);
        QMetaObject::invokeMethod(
            this,
            [this, box, back = FLeftBeyond] {
                FLeftBeyond = false;
                if (!box)
                    return;
                if (back && box->isVisible() && box->isEnabled())
                    box->setFocus(Qt::OtherFocusReason);
                if (!box->hasFocus() && FWatching) {
                    qApp->removeEventFilter(this);
                    FWatching = false;
                }
            },
            Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            if (!Watched->isWidgetType())
                return false;
            auto* widget = static_cast<QWidget*>(Watched);
            if (widget == &FBox || FBox.isAncestorOf(widget) || widget->window() != FBox.window())
                return false;
            return HoldOrTake();
        }
        case QEvent::Shortcut:
            return FBox.hasFocus() && HoldOrTake();
        case QEvent::Close:
            if (Watched != FBox.window() || !FBox.hasFocus() || !HoldOrTake())
                return false;
            Event->ignore();
            return true;
        default:
            return false;
        }
    }

private:
    // True when the event must be held back: the box holds (or has just refused) a number beyond its
    // limits. Otherwise a number being typed is taken before the event acts.
    bool HoldOrTake()
    {
        if (FLeftBeyond) {
            FBox.setFocus(Qt::OtherFocusReason);
            return true;
        }
        if (!FBox.hasFocus())
            return false;
        const bool beyond = Beyond();
        FBox.interpretText(); // a number beyond the limits is reported, and the old one comes back
        return beyond;
    }

    QAbstractSpinBox& FBox;
    std::function<bool()> FBeyond;
    bool FWatching = false;
    bool FLeftBeyond = false;
};

QString LimitReport(double Value, double Minimum, double Maximum, const TLimitTexts& Texts,
                    const std::function<QString(double)>& Shown)
{
    if (Value > Maximum)
        return Texts.Above.arg(Shown(Value), Shown(Maximum));
    if (Value < Minimum)
        return Texts.Below.arg(Shown(Value), Shown(Minimum));
    return {};
}

QValidator::State TLimitSpinBox::validate(QString& Text, int& Pos) const
{
    if (Text != FReported)
        FReported.clear();
    return BeyondLimitsState(*this, QSpinBox::validate(Text, Pos), Text, prefix(), suffix(), minimum(), maximum(), true);
}

void TLimitSpinBox::fixup(QString& Input) const
{
    QSpinBox::fixup(Input);
    ReportBeyondLimits(this, Input, FReported, FTexts, [this](double v) { return locale().toString(qint64(v)); });
}

QValidator::State TLimitDoubleSpinBox::validate(QString& Text, int& Pos) const
{
    if (Text != FReported)
        FReported.clear();
    return BeyondLimitsState(*this, QDoubleSpinBox::validate(Text, Pos), Text, prefix(), suffix(), minimum(), maximum(),
                             false);
}

void TLimitDoubleSpinBox::fixup(QString& Input) const
{
    QDoubleSpinBox::fixup(Input);
    ReportBeyondLimits(this, Input, FReported, FTexts, [this](double v) { return locale().toString(v, 'g', 15); });
}

TLimitSpinBox::TLimitSpinBox(QWidget* Parent)
    : QSpinBox(Parent), FGuard(new TLimitGuard(*this, [this] {
          return HoldsBeyondLimits(*this, minimum(), maximum(), prefix(), suffix());
      }))
{
    setKeyboardTracking(false);
}

void TLimitSpinBox::keyPressEvent(QKeyEvent* Event)
{
    if (!FGuard->HoldsBackKey(*Event))
        QSpinBox::keyPressEvent(Event);
}

void TLimitSpinBox::focusInEvent(QFocusEvent* Event)
{
    FGuard->Entered();
    QSpinBox::focusInEvent(Event);
}

void TLimitSpinBox::focusOutEvent(QFocusEvent* Event)
{
    const bool beyond = FGuard->Beyond();
    QSpinBox::focusOutEvent(Event);
    FGuard->Left(Event->reason(), beyond);
}

TLimitDoubleSpinBox::TLimitDoubleSpinBox(QWidget* Parent)
    : QDoubleSpinBox(Parent), FGuard(new TLimitGuard(*this, [this] {
          return HoldsBeyondLimits(*this, minimum(), maximum(), prefix(), suffix());
      }))
{
    setKeyboardTracking(false);
}

void TLimitDoubleSpinBox::keyPressEvent(QKeyEvent* Event)
{
    if (!FGuard->HoldsBackKey(*Event))
        QDoubleSpinBox::keyPressEvent(Event);
}

void TLimitDoubleSpinBox::focusInEvent(QFocusEvent* Event)
{
    FGuard->Entered();
    QDoubleSpinBox::focusInEvent(Event);
}

void TLimitDoubleSpinBox::focusOutEvent(QFocusEvent* Event)
{
    const bool beyond = FGuard->Beyond();
    QDoubleSpinBox::focusOutEvent(Event);
    FGuard->Left(Event->reason(), beyond);
}

TLimitTexts TLimitTexts::Russian()
{
    return {QStringLiteral("%1 больше наибольшего допустимого здесь значения, %2."),
            QStringLiteral("%1 меньше наименьшего допустимого здесь значения, %2.")};
}

namespace {

template <typename TBox>
void WarnBeyondLimitsOf(TBox* Box, std::function<QString()> Caption, std::function<QString()> Field)
{
    QObject::connect(Box, &TBox::limitExceeded, Box,
                     [caption = std::move(Caption), field = std::move(Field)](const QString& Message) {
                         QString name = field ? field().trimmed() : QString();
                         if (name.endsWith(u':'))
                             name = name.chopped(1).trimmed();
                         MessageBox::Warning(caption(), name.isEmpty() ? Message : name + QStringLiteral(": ") + Message);
                     });
}

} // namespace

void WarnBeyondLimits(TLimitSpinBox* Box, std::function<QString()> Caption, std::function<QString()> Field)
{
    WarnBeyondLimitsOf(Box, std::move(Caption), std::move(Field));
}

void WarnBeyondLimits(TLimitDoubleSpinBox* Box, std::function<QString()> Caption, std::function<QString()> Field)
{
    WarnBeyondLimitsOf(Box, std::move(Caption), std::move(Field));
}
