#include "LimitSpinBox.h"

#include <QKeyEvent>
#include <QMetaObject>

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

// Return or Enter on a box whose text is a number beyond its limits.
bool ReturnBeyondLimits(const QAbstractSpinBox& Box, const QKeyEvent& Event, double Minimum, double Maximum,
                        const QString& Prefix, const QString& Suffix)
{
    if (Event.key() != Qt::Key_Return && Event.key() != Qt::Key_Enter)
        return false;
    const std::optional<double> typed = TypedNumber(Box, Box.text(), Prefix, Suffix);
    return typed && (*typed > Maximum || *typed < Minimum);
}

// Reports after the event in hand: the handler may open a message box.
template <typename Box> void Report(const Box* Sender, const QString& Message)
{
    auto* box = const_cast<Box*>(Sender);
    QMetaObject::invokeMethod(box, [box, Message] { emit box->limitExceeded(Message); }, Qt::QueuedConnection);
}

} // namespace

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
    const QValidator::State state = QSpinBox::validate(Text, Pos);
    if (state != QValidator::Invalid)
        return state;
    const std::optional<double> typed = TypedNumber(*this, Text, prefix(), suffix());
    // A whole number beyond the limits stays as typed until the box takes it.
    return typed && *typed == std::trunc(*typed) && (*typed > maximum() || *typed < minimum())
               ? QValidator::Intermediate
               : state;
}

void TLimitSpinBox::fixup(QString& Input) const
{
    QSpinBox::fixup(Input);
    const std::optional<double> typed = TypedNumber(*this, Input, prefix(), suffix());
    if (!typed || Input == FReported)
        return;
    const QString message = LimitReport(*typed, minimum(), maximum(), FTexts,
                                        [this](double v) { return locale().toString(qint64(v)); });
    if (message.isEmpty())
        return;
    FReported = Input;
    Report(this, message);
}

QValidator::State TLimitDoubleSpinBox::validate(QString& Text, int& Pos) const
{
    if (Text != FReported)
        FReported.clear();
    const QValidator::State state = QDoubleSpinBox::validate(Text, Pos);
    if (state != QValidator::Invalid)
        return state;
    const std::optional<double> typed = TypedNumber(*this, Text, prefix(), suffix());
    return typed && (*typed > maximum() || *typed < minimum()) ? QValidator::Intermediate : state;
}

void TLimitDoubleSpinBox::fixup(QString& Input) const
{
    QDoubleSpinBox::fixup(Input);
    const std::optional<double> typed = TypedNumber(*this, Input, prefix(), suffix());
    if (!typed || Input == FReported)
        return;
    const QString message = LimitReport(*typed, minimum(), maximum(), FTexts,
                                        [this](double v) { return locale().toString(v, 'g', 15); });
    if (message.isEmpty())
        return;
    FReported = Input;
    Report(this, message);
}

void TLimitSpinBox::keyPressEvent(QKeyEvent* Event)
{
    const bool beyond = ReturnBeyondLimits(*this, *Event, minimum(), maximum(), prefix(), suffix());
    QSpinBox::keyPressEvent(Event);
    if (beyond)
        Event->accept();
}

void TLimitDoubleSpinBox::keyPressEvent(QKeyEvent* Event)
{
    const bool beyond = ReturnBeyondLimits(*this, *Event, minimum(), maximum(), prefix(), suffix());
    QDoubleSpinBox::keyPressEvent(Event);
    if (beyond)
        Event->accept();
}
