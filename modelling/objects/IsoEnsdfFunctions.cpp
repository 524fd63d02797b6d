/*
 * Translates the text columns of nuclide data into numeric codes and values, and turns these back
 * into text for display. A half-life is read in two parts: TimeUnitFromText finds the unit,
 * LeadingNumber or WidthInEv the value, and TimeToSeconds combines both. Display is layered:
 * FormatHalfLife extends the result of FormatHalfLifeWithUnit, which extends that of
 * FormatHalfLifeValue. Unit and uncertainty codes also index the name tables, so enumerators and
 * tables must keep the same order. No state is kept between calls.
 */
#include "IsoEnsdfFunctions.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

constexpr double kHbarEvSeconds = 6.582122e-16; // eV s

// The value formatted with a Delphi-style mask "0.00#E+0#": mantissa with 2 to 3 decimals.
QString Exponent(double v, int minDecimals, int maxDecimals)
{
    // With 2 to 3 decimals, 0.0125 becomes 1.250E-02, then loses one mantissa zero and the
    // exponent's leading zero: 1.25E-2.
    QString t = QString::number(v, 'E', maxDecimals);
    const int e = t.indexOf('E');
    QString mant = t.left(e), exp = t.mid(e + 1);
    while (mant.contains('.') && mant.size() - mant.indexOf('.') - 1 > minDecimals && mant.endsWith('0'))
        mant.chop(1);
    const QChar sign = exp[0];
    QString digits = exp.mid(1);
    // One digit is kept, so an exponent of zero shows as E+0.
    while (digits.size() > 1 && digits.startsWith('0'))
        digits.remove(0, 1);
    return mant + 'E' + sign + digits;
}

} // namespace

TEnsdfUncertainty UncertaintyFromText(const QString& text)
{
    const QString t = text.trimmed();
    bool number = false;
    t.toDouble(&number);
    // A plain number such as "12" is an ordinary error value, not a qualifier; "+5-3" is neither a
    // number nor a known word and ends as euOther.
    if (t.isEmpty() || number)
        return euNone;
    const std::pair<const char*, TEnsdfUncertainty> words[] = {{"LT", euLT}, {"GT", euGT}, {"LE", euLE}, {"GE", euGE},
                                                               {"AP", euAP}, {"CA", euCA}, {"SY", euSY}};
    // The match is case-sensitive, and the earlier table entry wins if a text holds two words.
    for (const auto& [word, code] : words)
        if (t.contains(QLatin1String(word)))
            return code;
    return euOther;
}

QString UncertaintyName(int code)
{
    static const char* names[] = {"", "", "LT", "GT", "LE", "GE", "AP", "CA", "SY"};
    return code >= 0 && code <= 8 ? QString::fromLatin1(names[code]) : QString();
}

TEnsdfTimeUnit TimeUnitFromText(const QString& text)
{
    const QString lower = text.toLower();
    if (lower.contains(QStringLiteral("stable")))
        return etuStable;
    // Blanks and parentheses both separate, so "12.3 h" and "12.3(h)" give the same two words.
    // Empty parts are dropped to keep the number at index 0 even after leading blanks; "12.3h" is
    // a single word and yields no data.
    const QStringList words = lower.split(QRegularExpression(QStringLiteral("[\\s()]+")), Qt::SkipEmptyParts);
    // The words after the number.
    for (int i = 1; i < words.size(); ++i) {
        const QString& w = words[i];
        if (w == "s" || w == "sec" || w == "second" || w == "seconds") return etuSec;
        if (w == "m" || w == "min" || w == "minute" || w == "minutes") return etuMin;
        if (w == "h" || w == "hr" || w == "hour" || w == "hours") return etuHour;
        if (w == "d" || w == "day" || w == "days") return etuDay;
        if (w == "y" || w == "yr" || w == "year" || w == "years") return etuYear;
        if (w == "ms" || w == "msec") return etuMsec;
        // The micro sign and the Greek letter mu look alike but are different characters, so both
        // are tested.
        if (w == "us" || w == "usec" || w == QStringLiteral("µs") || w == QStringLiteral("μs")) return etuUsec;
        if (w == "ns" || w == "nsec") return etuNsec;
        if (w == "ps" || w == "psec") return etuPsec;
        if (w == "ev" || w == "kev" || w == "mev") return etuEv;
    }
    return etuNoData;
}

QString TimeUnitName(int unit)
{
    static const char* names[] = {"sec", "min", "hour", "day", "year", "msec", "usec", "nsec", "psec", "ev", "", "Stable"};
    return unit >= 0 && unit <= 11 ? QString::fromLatin1(names[unit]) : QString();
}

double TimeToSeconds(double value, int unit)
{
    switch (unit) {
    case etuSec: return value;
    case etuMin: return value * 60;
    case etuHour: return value * 3600;
    case etuDay: return value * 86400;
    case etuYear: return value * 365 * 86400.0;
    case etuMsec: return value * 1e-3;
    case etuUsec: return value * 1e-6;
    case etuNsec: return value * 1e-9;
    case etuPsec: return value * 1e-12;
    // The width must already be in eV, as the unit code does not tell keV or MeV apart: 2 keV has
    // to arrive as 2000. A width of zero or less gives 0 instead of a division.
    case etuEv: return value > 0 ? kHbarEvSeconds / value : 0;
    default: return 0;
    }
}

double LeadingNumber(const QString& text, bool* ok)
{
    // Trimming comes first, so a trailing blank does not count as the end of a number.
    const QString t = text.trimmed();
    const int blank = t.indexOf(' ');
    if (ok)
        *ok = true;
    if (blank < 0)
        return -1;
    bool good = false;
    const double v = t.left(blank).toDouble(&good);
    if (!good) {
        if (ok)
            *ok = false;
        return -1;
    }
    return v;
}

double WidthInEv(const QString& text)
{
    const double v = LeadingNumber(text);
    const QString lower = text.toLower();
    if (lower.contains(QStringLiteral("mev")))
        return v * 1e6;
    if (lower.contains(QStringLiteral("kev")))
        return v * 1e3;
    // "2.5 keV" has returned 2500 above. A missing number stays negative through the scaling, and
    // TimeToSeconds turns it into 0.
    return v;
}

int EnergyOffsetFromText(const QString& text)
{
    const int open = text.indexOf('('), close = text.indexOf(')');
    if (open >= 0 && close > open) {
        // Parentheses that are empty or hold a number, as in "661.7 (12)", mean no offset.
        const QString inner = text.mid(open + 1, close - open - 1).trimmed();
        bool number = false;
        inner.toDouble(&number);
        if (inner.isEmpty() || number)
            return 0;
    }
    // Signed forms stand before the bare letter because the first match wins: "X+12.5" gives 1,
    // but would give 7 if "X" were tested earlier.
    const std::pair<const char*, int> tests[] = {{"SN+", 13}, {"+SN", 13}, {"SP+", 14}, {"+SP", 14}, {"X+", 1}, {"+X", 1}, {"X", 7},
                                                 {"Y+", 2},   {"+Y", 2},   {"Y", 8},    {"Z+", 3},   {"+Z", 3}, {"Z", 9},
                                                 {"U+", 4},   {"+U", 4},   {"U", 10},   {"W+", 6},   {"+W", 6}, {"W", 12},
                                                 {"V+", 5},   {"+V", 5},   {"V", 11}};
    for (const auto& [word, code] : tests)
        if (text.contains(QLatin1String(word)))
            return code;
    return 15;
}

int LineTypeFromText(const QString& text)
{
    // Whole-text, case-sensitive matches. The codes are also bit positions in TFilter::LineTypes,
    // so renumbering them changes what a filter selects.
    if (text == "G") return 0;
    if (text == "An") return 2;
    if (text == "X") return 1;
    if (text == "A") return 5;
    if (text == "B-") return 10;
    if (text == "B+") return 12;
    if (text == "EC") return 11;
    return 13;
}

namespace {

// The unit names the Russian interface shows, in the order of the units.
QString RussianTimeUnitName(int unit)
{
    static const char* names[] = {"с", "мин", "ч", "сут", "лет", "мс", "мкс", "нс", "пс", "эВ"};
    return unit >= 0 && unit <= 9 ? QString::fromUtf8(names[unit]) : QString();
}

} // namespace

QString FormatHalfLifeValue(int unit, double value, bool russian)
{
    if (unit == etuNoData)
        return russian ? QStringLiteral("    нет данных") : QStringLiteral("    no data");
    if (unit == etuStable)
        return russian ? QStringLiteral("    Стабильный") : QStringLiteral("    Stable");
    // The replacement cuts a three-digit exponent with a leading zero to two digits; 25000 shows
    // as 2.500E+04 after four blanks.
    if (value > 9999 || value < 0.1)
        return QStringLiteral("    ") + QString::number(value, 'E', 3).replace(QRegularExpression(QStringLiteral("E([+-])0?(\\d\\d)")), QStringLiteral("E\\1\\2"));
    QString t = QString::number(value, 'f', 3);
    if (t.endsWith('0'))
        t.chop(1);
    // p counts the characters through the decimal point, and padding it to 6 aligns the points in
    // a list: 5.27 gets four blanks, 12.00 gets three.
    const int p = t.indexOf('.') + 1;
    return QString(std::max(0, 6 - p), ' ') + t;
}

QString FormatHalfLifeWithUnit(int unit, double value, bool russian)
{
    QString t = FormatHalfLifeValue(unit, value, russian);
    if (unit >= 0 && unit <= 9)
        t += QStringLiteral("(") + (russian ? RussianTimeUnitName(unit) : TimeUnitName(unit)) + QStringLiteral(")");
    return t;
}

QString FormatHalfLife(int unit, int kind, double value, double minus, double plus, bool russian)
{
    QString t = FormatHalfLifeWithUnit(unit, value, russian);
    if (unit == etuNoData || unit == etuStable)
        return t;
    // A qualifier replaces the errors. Without one, 5.27 years with both errors 0.01 ends in
    // "5.27(year) ±1.00E-2".
    if (kind != 0)
        t += QStringLiteral(" ") + UncertaintyName(kind);
    else if (plus == minus && plus > 0)
        t += QStringLiteral(" ±") + Exponent(plus, 2, 3);
    else
        t += QStringLiteral(" -") + Exponent(minus, 2, 3) + QStringLiteral(", +") + Exponent(plus, 1, 2);
    return t;
}
