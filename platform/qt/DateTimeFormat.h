#pragma once
// TDateTime: a double counting days since 1899-12-30 00:00; the fraction is the time of day
// (for days before 1899-12-30 the fraction still counts forward from midnight: -1.25 is
// 1899-12-29 06:00). Conversions to and from Qt's dates, and formatting and parsing with the
// classic date-time format letters:
//   d dd ddd dddd  day, short and long day name;  ddddd short date, dddddd long date;
//   m mm mmm mmmm  month, short and long month name (m/mm right after h/hh: minutes);
//   yy yyyy        year;  h hh  hour;  n nn  minute;  s ss  second;  z zzz  millisecond;
//   t tt           short and long time;  c  short date and long time (no time at midnight);
//   am/pm a/p ampm 12-hour clock markers;  /  date separator;  :  time separator;
//   '...' "..."    literal text. Letters are case-insensitive.

#include "FormatSettings.h"
#include "NumberFormat.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>

using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;

bool TryEncodeDate(int year, int month, int day, TDateTime& value);
TDateTime EncodeDate(int year, int month, int day); // EConvertError on an invalid date
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& value);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
// Date and time parts joined (the time goes forward from midnight also before 1899-12-30).
TDateTime ComposeDateTime(TDateTime date, TDateTime time);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
int DayOfWeek(TDateTime value); // 1 = Sunday ... 7 = Saturday

// Wall-clock conversions (no time zone arithmetic: the QDateTime's own date and time are used).
TDateTime DateTimeFromQDateTime(const QDateTime& dateTime);
TDateTime DateFromQDate(const QDate& date);
QDateTime DateTimeToQDateTime(TDateTime value); // local time
QDate DateTimeToQDate(TDateTime value);
TDateTime Now();

QString FormatDateTime(QStringView format, TDateTime value, const TFormatSettings& settings);
QString DateToStr(TDateTime value, const TFormatSettings& settings);     // short date format
QString TimeToStr(TDateTime value, const TFormatSettings& settings);     // long time format
QString DateTimeToStr(TDateTime value, const TFormatSettings& settings); // format "c"

// Parsing: numbers in the order of the short date format ("dd.mm.yyyy" reads day, month, year),
// separated by the date separator; a missing year is the current year; two-digit years follow
// the century window. Times: h[:n[:s[.z]]] with an optional AM/PM marker. Try forms leave value
// unchanged on failure; the plain forms throw EConvertError naming the text.
bool TryStrToDate(QStringView text, TDateTime& value, const TFormatSettings& settings);
bool TryStrToTime(QStringView text, TDateTime& value, const TFormatSettings& settings);
bool TryStrToDateTime(QStringView text, TDateTime& value, const TFormatSettings& settings);
TDateTime StrToDate(QStringView text, const TFormatSettings& settings);
TDateTime StrToTime(QStringView text, const TFormatSettings& settings);
TDateTime StrToDateTime(QStringView text, const TFormatSettings& settings);
