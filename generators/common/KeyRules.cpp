/*
 * Checks the command-line values against their rules and words the refusals in the language of the
 * edition. RefusedKeys takes the rules one by one, has KeyNumber read the text, compares the
 * number with the limits and collects a line for each failure, so the user sees all bad keys at
 * once. KeyOrderRefusal words the separate case of two values that contradict each other. Nothing
 * here ends the program; an empty result means there is nothing to refuse.
 */
#include "KeyRules.h"

#include "DecimalText.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// The number of a whole value, or nothing when the text is not one number of the kind.
std::optional<double> KeyNumber(const QString& text, TKeyKind kind)
{
    if (kind == TKeyKind::Integer) {
        // The pattern is stricter than toInt, which would accept blanks around the digits.
        static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
        if (!whole.match(text).hasMatch())
            return std::nullopt;
        // Digits alone are not enough: 99999999999 matches the pattern but does not fit an int, so
        // it is refused too.
        bool ok = false;
        const int v = text.toInt(&ok);
        return ok ? std::optional<double>(v) : std::nullopt;
    }
    if (text.isEmpty() || text.front().isSpace())
        return std::nullopt;
    qsizetype pos = 0;
    double v = 0;
    // The reading must end at the end of the text, so "12abc" is refused instead of passing as 12.
    if (!ReadDecimal(text, pos, v) || pos != text.size() || !std::isfinite(v))
        return std::nullopt;
    // A number beyond the range of double reads as the largest one: no one means it.
    if (std::fabs(v) == std::numeric_limits<double>::max())
        return std::nullopt;
    return v;
}

QString KeyBoundText(double v)
{
    // Fifteen significant digits keep binary rounding out of the message: 0.1 prints as "0.1".
    return QString::number(v, 'g', 15);
}

} // namespace

QStringList RefusedKeys(const TCommandLineKeys& keys, const std::vector<TKeyRule>& rules, TEdition edition)
{
    QStringList refused;
    for (const TKeyRule& rule : rules) {
        const QString key = QString::fromLatin1(rule.Key);
        const std::optional<QString> written = keys.Written(key);
        // A key that was not given breaks no rule. One given with an empty value goes on and is
        // refused, as KeyNumber finds no number in it.
        if (!written)
            continue;
        const std::optional<double> v = KeyNumber(*written, rule.Kind);
        if (!v) {
            // Both texts go into one arg call, so a "%1" typed inside the value is not taken for a
            // placeholder. The translations may then place %1 and %2 in either order.
            refused << (rule.Kind == TKeyKind::Integer
                            ? EditionText(edition, "Key %1 value \"%2\" is not a whole number.",
                                          "Значение \"%2\" ключа %1 не является целым числом.")
                            : EditionText(edition, "Key %1 value \"%2\" is not a number.",
                                          "Значение \"%2\" ключа %1 не является числом."))
                           .arg(key, *written);
            continue;
        }
        // A limit left at its default counts as absent and is not named in the message. With both
        // absent the range test cannot fail, because KeyNumber returns finite values only.
        const bool low = rule.Min != std::numeric_limits<double>::lowest();
        const bool high = rule.Max != std::numeric_limits<double>::max();
        if (*v >= rule.Min && *v <= rule.Max)
            continue;
        QString must;
        if (low && high)
            must = EditionText(edition, "from %1 to %2", "от %1 до %2")
                       .arg(KeyBoundText(rule.Min), KeyBoundText(rule.Max));
        else if (low)
            must = EditionText(edition, "at least %1", "не меньше %1").arg(KeyBoundText(rule.Min));
        else
            must = EditionText(edition, "at most %1", "не больше %1").arg(KeyBoundText(rule.Max));
        refused << EditionText(edition, "Key %1 value %2 is out of range: it must be %3.",
                               "Значение %2 ключа %1 вне допустимых пределов: оно должно быть %3.")
                       .arg(key, *written, must);
    }
    return refused;
}

QString KeyOrderRefusal(const char* lowerKey, const QString& lower, const char* upperKey,
                        const QString& upper, bool inOrder, TEdition edition)
{
    // The caller compares the numbers; the texts are needed only to quote the values in the
    // message.
    if (inOrder)
        return {};
    return EditionText(edition, "Key %1 value %2 is above key %3 value %4.",
                       "Значение %2 ключа %1 больше значения %4 ключа %3.")
        .arg(QString::fromLatin1(lowerKey), lower, QString::fromLatin1(upperKey), upper);
}
