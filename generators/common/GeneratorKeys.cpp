/*
 * Looks up keys among the words of a command line and reads their values as numbers or names. Both
 * constructors fill the same word list, and every reader gets its text from Value, which alone
 * decides which word answers a key. The readers differ in what bad input gives: Integer and Real
 * turn an unreadable value into 0, while Text and QuotedName return nothing for it.
 */
#include "GeneratorKeys.h"

#include "DecimalText.h"

#include <QRegularExpression>

#include <limits>

namespace {

// Plain 0 to 9 only: QChar::isDigit also accepts digits of other scripts, for which Integer's
// subtraction of u'0' would give wrong values.
bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

QStringList CommandLineWords(const QString& commandLine)
{
    QStringList words;
    QString word;
    bool quoted = false;
    bool inWord = false;
    for (const QChar c : commandLine) {
        // A blank inside quotes falls through and joins the word, so CT="Point source" VI=0 gives
        // two words. A quote that is never closed takes the rest of the line into its word.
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

TCommandLineKeys::TCommandLineKeys(QStringList arguments) : FWords(std::move(arguments)) {}

TCommandLineKeys::TCommandLineKeys(const QString& commandLine) : FWords(CommandLineWords(commandLine)), FTyped(true)
{
}

std::optional<QString> TCommandLineKeys::Value(const QString& key) const
{
    for (qsizetype i = 0; i < FWords.size(); ++i) {
        if (!FWords[i].startsWith(key, Qt::CaseSensitive))
            continue;
        // "NMIN=" followed by "5" gives 5; followed by "CN=3" it gives an empty text, which
        // Integer reads as 0 and Text ignores.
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
    // One above the int maximum, so "-2147483648" is still reached exactly; the positive return
    // lowers the same value to 2147483647.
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

std::optional<QString> TCommandLineKeys::Text(const QString& key) const
{
    const std::optional<QString> text = Value(key);
    if (!text)
        return std::nullopt;
    const qsizetype open = text->indexOf(u'"');
    if (open < 0)
        return text->isEmpty() ? std::nullopt : text;
    // An argument handed over whole needs no quotes to hold its blanks: a quote inside is the name's.
    if (open > 0 && !FTyped)
        return text;
    // Tested before the search for a closing quote, which would stop at the first quote inside the
    // name. The size check keeps a lone quote, which both opens and ends the text, from counting
    // as a pair.
    if (open == 0 && text->size() >= 2 && text->endsWith(u'"'))
        return text->mid(1, text->size() - 2);
    const qsizetype close = text->indexOf(u'"', open + 1);
    if (close < 0)
        return std::nullopt;
    return text->mid(open + 1, close - open - 1);
}

std::optional<QString> TCommandLineKeys::QuotedName(const QString& key) const
{
    std::optional<QString> name = Text(key);
    if (name)
        name->truncate(MaxKeyNameLength);
    return name;
}
