#pragma once
// Number and date format settings, passed explicitly to every formatter and parser. Nothing in the
// suite changes process-wide format state: a writer that needs '.' takes a copy and sets it.
// Date and time formats use the classic format letters (d, m, y, h, n, s, z, t, am/pm); see
// DateTimeFormat.h.

#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>

struct TFormatSettings {
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = QChar(0x00A0); // a null QChar writes no thousands separators
    QChar DateSeparator = u'.';
    QChar TimeSeparator = u':';
    QString ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    QString LongDateFormat = QStringLiteral("d mmmm yyyy");
    QString ShortTimeFormat = QStringLiteral("h:nn");
    QString LongTimeFormat = QStringLiteral("h:nn:ss");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    QStringList ShortMonthNames; // 12 names, January first
    QStringList LongMonthNames;
    QStringList ShortDayNames; // 7 names, Sunday first
    QStringList LongDayNames;
    // Two-digit years are taken within 50 years of the current year (0 disables the window: the
    // year is then taken in the current century).
    int TwoDigitYearCenturyWindow = 50;

    // The suite's default: decimal point '.', day-month-year dates with '.', 24-hour times,
    // English month and day names.
    TFormatSettings();

    // The invariant settings of the classic runtime: '.', ',' thousands, "mm/dd/yyyy" dates.
    static TFormatSettings Invariant();
    // Settings taken from a Qt locale (separators, names, date order); the decimal separator is
    // the locale's own, so callers that write files set it to '.' afterwards.
    static TFormatSettings FromLocale(const QLocale& locale);

    // A copy with another decimal separator (the usual "force '.'" of writers).
    TFormatSettings WithDecimalSeparator(QChar separator) const
    {
        TFormatSettings copy = *this;
        copy.DecimalSeparator = separator;
        return copy;
    }
};
