#include "GeneratorKeys.h"

#include "DecimalText.h"

#include <QRegularExpression>

#include <limits>

namespace {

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

QStringList CommandLineWords(const QString& commandLine)
{
    QStringList words;
    QString word;
    bool quoted = false;
    bool inWord = false;
    for (const QChar c : commandLine) {
        if (!quoted && c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        if (c == u'"')
            quoted = !quoted;
        word += c;
        inWord = true;
    }
    if (inWord)
        words << word;
    return words;
}

namespace {

// A word that is a key of its own: capital letters and '='.
bool IsKeyWord(const QString& word)
{
    static const QRegularExpression key(QStringLiteral("^[A-Z]+="));
    return key.match(word).hasMatch();
}

} // namespace

TCommandLineKeys::TCommandLineKeys(QString commandLine)
    : FText(std::move(commandLine)), FWords(CommandLineWords(FText))
{
}

std::optional<QString> TCommandLineKeys::Value(const QString& key) const
{
    for (qsizetype i = 0; i < FWords.size(); ++i) {
        if (!FWords[i].startsWith(key, Qt::CaseSensitive))
            continue;
        if (FWords[i].size() == key.size() && i + 1 < FWords.size() && !IsKeyWord(FWords[i + 1]))
            return FWords[i + 1];
        return FWords[i].mid(key.size());
    }
    return std::nullopt;
}

bool TCommandLineKeys::Has(const QString& key) const
{
    return Value(key).has_value();
}

std::optional<int> TCommandLineKeys::Integer(const QString& key) const
{
    const std::optional<QString> text = Value(key);
    if (!text)
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (i < text->size() && ((*text)[i] == u'+' || (*text)[i] == u'-')) {
        negative = (*text)[i] == u'-';
        ++i;
    }
    // Accumulated as a wide value and held at the int range, so a long run of digits cannot wrap.
    long long value = 0;
    constexpr long long limit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    for (; i < text->size() && IsDigit((*text)[i]); ++i)
        value = std::min(limit, value * 10 + ((*text)[i].unicode() - u'0'));
    if (negative)
        return static_cast<int>(-value);
    return static_cast<int>(std::min(value, limit - 1));
}

std::optional<double> TCommandLineKeys::Real(const QString& key) const
{
    const std::optional<QString> text = Value(key);
    if (!text)
        return std::nullopt;
    qsizetype i = 0;
    double value = 0.0;
    return ReadDecimal(*text, i, value) ? value : 0.0;
}

std::optional<QString> TCommandLineKeys::QuotedName(const QString& key) const
{
    const std::optional<QString> text = Value(key);
    if (!text)
        return std::nullopt;
    const qsizetype open = text->indexOf(u'"');
    if (open < 0) {
        if (text->isEmpty())
            return std::nullopt;
        return text->left(MaxKeyNameLength);
    }
    const qsizetype close = text->indexOf(u'"', open + 1);
    if (close < 0)
        return std::nullopt;
    return text->mid(open + 1, std::min<qsizetype>(close - open - 1, MaxKeyNameLength));
}
