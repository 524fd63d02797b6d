/*
 * Fills a TFormatSettings with separators, date and time patterns and month and day names, from
 * fixed values or from a QLocale. The constructor sets English names and both factories start from
 * it: Invariant adds fixed separators and patterns, while FromLocale reads them from the locale,
 * turns Qt's pattern letters into the classic ones and overwrites the names entry by entry. Day
 * lists begin with Sunday, month lists with January.
 */
#include "FormatSettings.h"

namespace {

QStringList EnglishShortMonths()
{
    return {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}
QStringList EnglishLongMonths()
{
    return {"January", "February", "March",     "April",   "May",      "June",
            "July",    "August",   "September", "October", "November", "December"};
}
QStringList EnglishShortDays() { return {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}; }
QStringList EnglishLongDays()
{
    return {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
}

// Qt date-time patterns to the classic letters: M month -> m, m minute -> n, H -> h, AP -> ampm.
QString FromQtPattern(const QString& qt)
{
    // Each source character is mapped once, so an M turned into m is not then taken for a minute:
    // dd.MM.yyyy HH:mm gives dd.mm.yyyy hh:nn.
    QString out;
    for (qsizetype i = 0; i < qt.size(); ++i) {
        const QChar c = qt[i];
        if (c == u'\'') {
            const qsizetype end = qt.indexOf(u'\'', i + 1);
            // Without a closing quote the literal runs to the end of the pattern.
            const qsizetype stop = end < 0 ? qt.size() : end;
            out += u'"' + qt.mid(i + 1, stop - i - 1) + u'"';
            i = stop;
        } else if (c == u'M') {
            out += u'm';
        } else if (c == u'm') {
            out += u'n';
        } else if (c == u'H') {
            out += u'h';
        } else if ((c == u'A' || c == u'a') && i + 1 < qt.size() && (qt[i + 1] == u'P' || qt[i + 1] == u'p')) {
            out += QStringLiteral("ampm");
            ++i;
        } else if (c == u't') {
            // time zone: no classic letter
        } else {
            out += c;
        }
    }
    // Dropping the time zone can leave a blank at the end: HH:mm:ss t needs the trim to become
    // hh:nn:ss.
    return out.trimmed();
}

QChar FirstSeparator(const QString& pattern, const QString& letters, QChar fallback)
{
    // Blanks and quotes do not count as separators: dd.MM.yyyy gives '.', while d MMM yyyy gives
    // the fallback.
    for (QChar c : pattern)
        if (!c.isLetterOrNumber() && !letters.contains(c) && c != u' ' && c != u'\'' && c != u'"')
            return c;
    return fallback;
}

} // namespace

TFormatSettings::TFormatSettings()
    : ShortMonthNames(EnglishShortMonths()), LongMonthNames(EnglishLongMonths()),
      ShortDayNames(EnglishShortDays()), LongDayNames(EnglishLongDays())
{
}

TFormatSettings TFormatSettings::Invariant()
{
    TFormatSettings s;
    s.DecimalSeparator = u'.';
    s.ThousandSeparator = u',';
    s.DateSeparator = u'/';
    s.TimeSeparator = u':';
    s.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    s.LongDateFormat = QStringLiteral("dddd, dd mmmmm yyyy");
    s.ShortTimeFormat = QStringLiteral("hh:nn");
    s.LongTimeFormat = QStringLiteral("hh:nn:ss");
    return s;
}

TFormatSettings TFormatSettings::FromLocale(const QLocale& locale)
{
    TFormatSettings s;
    // Only the first character of the locale's string is kept. An empty decimal point becomes '.',
    // an empty group separator a null character.
    s.DecimalSeparator = locale.decimalPoint().isEmpty() ? QChar(u'.') : locale.decimalPoint().at(0);
    s.ThousandSeparator = locale.groupSeparator().isEmpty() ? QChar() : locale.groupSeparator().at(0);
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    s.DateSeparator = FirstSeparator(shortDate, {}, u'/');
    s.ShortDateFormat = FromQtPattern(shortDate);
    s.LongDateFormat = FromQtPattern(locale.dateFormat(QLocale::LongFormat));
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    s.TimeSeparator = FirstSeparator(shortTime, {}, u':');
    s.ShortTimeFormat = FromQtPattern(shortTime);
    s.LongTimeFormat = FromQtPattern(locale.timeFormat(QLocale::LongFormat));
    s.TimeAMString = locale.amText();
    s.TimePMString = locale.pmText();
    for (int m = 1; m <= 12; ++m) {
        // Writing by index relies on the twelve names the constructor put in; Qt counts months
        // from 1, the list from 0.
        s.ShortMonthNames[m - 1] = locale.monthName(m, QLocale::ShortFormat);
        s.LongMonthNames[m - 1] = locale.standaloneMonthName(m, QLocale::LongFormat);
    }
    for (int d = 0; d < 7; ++d) {
        const int qtDay = d == 0 ? 7 : d; // Qt: Monday = 1 ... Sunday = 7
        s.ShortDayNames[d] = locale.dayName(qtDay, QLocale::ShortFormat);
        s.LongDayNames[d] = locale.dayName(qtDay, QLocale::LongFormat);
    }
    return s;
}
