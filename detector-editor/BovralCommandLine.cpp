/*
 * Turns the argument words into three records by running the same key search with the letters D, C
 * and A. A key that is absent leaves the record's default in place.
 */
#include "BovralCommandLine.h"

#include <optional>

namespace bovral {

namespace {

// Leading blanks, an optional sign and as many digits as follow; 0 when there are none.
int LeadingInteger(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    // The index moves past either sign, but only a minus negates: "-5" gives -5 and "+5" gives 5.
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    long long value = 0;
    for (; i < text.size() && text[i].isDigit() && value < 1'000'000'000LL; ++i)
        value = value * 10 + text[i].digitValue();
    return static_cast<int>(negative ? -value : value);
}

QString Unquoted(QString value)
{
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return value;
}

std::optional<QString> Value(const QStringList& arguments, const QString& key)
{
    for (const QString& a : arguments)
        if (a.startsWith(key))
            return a.mid(key.size());
    return std::nullopt;
}

TRequestedRecord Requested(const QStringList& arguments, QChar letter)
{
    TRequestedRecord r;
    // "DN=" without digits gives 0, not the default -1, so the record still counts as requested.
    if (const auto n = Value(arguments, QString(letter) + QStringLiteral("N=")))
        r.Number = LeadingInteger(*n);
    if (const auto t = Value(arguments, QString(letter) + QStringLiteral("T=")))
        r.Name = Unquoted(*t);
    // "DE=-1" and "DE=2" both become 1; "DE=" and "DE=yes" become 0.
    if (const auto e = Value(arguments, QString(letter) + QStringLiteral("E=")))
        r.Editable = LeadingInteger(*e) != 0 ? 1 : 0;
    return r;
}

} // namespace

TBovralCommandLine ParseCommandLine(const QStringList& arguments)
{
    TBovralCommandLine c;
    c.Detector = Requested(arguments, QLatin1Char('D'));
    c.Collimator = Requested(arguments, QLatin1Char('C'));
    c.Analyzer = Requested(arguments, QLatin1Char('A'));
    return c;
}

} // namespace bovral
