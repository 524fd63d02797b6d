#include "GeneratorKeys.h"

#include "DecimalText.h"

#include <QRegularExpression>

#include <limits>

namespace {

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

QString JoinCommandLine(const QStringList& arguments)
{
    static const QRegularExpression keyValue(QStringLiteral("^([A-Z]+=)(.*)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    QStringList words;
    for (const QString& argument : arguments) {
        const bool needsQuotes =
            (argument.isEmpty() || argument.contains(u' ') || argument.contains(u'\t')) &&
            !argument.contains(u'"');
        if (!needsQuotes) {
            words << argument;
            continue;
        }
        const QRegularExpressionMatch key = keyValue.match(argument);
        if (key.hasMatch())
            words << key.captured(1) + u'"' + key.captured(2) + u'"';
        else
            words << u'"' + argument + u'"';
    }
    return words.join(u' ');
}

TCommandLineKeys::TCommandLineKeys(QString commandLine) : FText(std::move(commandLine)) {}

qsizetype TCommandLineKeys::ValueStart(const QString& key) const
{
    const qsizetype at = FText.indexOf(key, 0, Qt::CaseSensitive);
    return at < 0 ? -1 : at + key.size();
}

bool TCommandLineKeys::Has(const QString& key) const
{
    return ValueStart(key) >= 0;
}

std::optional<int> TCommandLineKeys::Integer(const QString& key) const
{
    qsizetype i = ValueStart(key);
    if (i < 0)
        return std::nullopt;
    while (i < FText.size() && IsBlank(FText[i]))
        ++i;
    bool negative = false;
    if (i < FText.size() && (FText[i] == u'+' || FText[i] == u'-')) {
        negative = FText[i] == u'-';
        ++i;
    }
    // Accumulated as a wide value and held at the int range, so a long run of digits cannot wrap.
    long long value = 0;
    constexpr long long limit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    for (; i < FText.size() && IsDigit(FText[i]); ++i)
        value = std::min(limit, value * 10 + (FText[i].unicode() - u'0'));
    if (negative)
        return static_cast<int>(-value);
    return static_cast<int>(std::min(value, limit - 1));
}

std::optional<double> TCommandLineKeys::Real(const QString& key) const
{
    qsizetype i = ValueStart(key);
    if (i < 0)
        return std::nullopt;
    // Only blanks are skipped before a key's value: a line break ends the command line's word.
    while (i < FText.size() && IsBlank(FText[i]))
        ++i;
    if (i < FText.size() && FText[i].isSpace())
        return 0.0;
    double value = 0.0;
    return ReadDecimal(FText, i, value) ? value : 0.0;
}

std::optional<QString> TCommandLineKeys::QuotedName(const QString& key) const
{
    const qsizetype start = ValueStart(key);
    if (start < 0)
        return std::nullopt;
    const qsizetype open = FText.indexOf(u'"', start);
    if (open < 0)
        return std::nullopt;
    const qsizetype close = FText.indexOf(u'"', open + 1);
    if (close < 0)
        return std::nullopt;
    return FText.mid(open + 1, std::min<qsizetype>(close - open - 1, MaxKeyNameLength));
}
