#include "LimitSpinBox.h"

#include "MessageBox.h"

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
