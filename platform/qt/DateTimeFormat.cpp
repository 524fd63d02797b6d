/*
 * Converts between day-count doubles and calendar dates, clock times and text. Reading a value
 * goes through ToStamp, which checks the range and rounds to whole milliseconds once, so that date
 * and time parts taken from the same value agree. Formatting walks the format string letter by
 * letter and calls itself for the letters that stand for another format from the settings. Parsing
 * runs a TScanner over the text: ScanDate and ScanTime consume their part, and the public Try
 * functions then require that nothing is left and store the result only on success. The throwing
 * forms wrap the Try forms.
 */
#include "DateTimeFormat.h"

#include "Rounding.h"

#include <cmath>

namespace {

const qint64 JulianDayOfZero = QDate(1899, 12, 30).toJulianDay();
constexpr qint64 MSecsPerDayInt = 86400000;
// Exclusive bounds of the dates a date-time may hold: 0001-01-01 (-693593, its times run down
// towards -693594) to 9999-12-31 (2958465, its times run up towards 2958466).
constexpr double MinDateTime = -693594.0;
constexpr double MaxDateTime = 2958466.0;

// A value split into calendar day and time of day. days may be negative, while msec stays in
// 0..86399999 and counts forward from midnight on either side of day zero.
struct TStamp {
    qint64 days; // since 1899-12-30
    qint64 msec; // since midnight
};

TStamp ToStamp(TDateTime value)
{
    // NaN compares false with both bounds, so it needs the isfinite test. The bounds also keep the
    // product below far inside the qint64 range.
    if (!std::isfinite(value) || value <= MinDateTime || value >= MaxDateTime)
        throw EConvertError("Invalid date-time value " + std::to_string(value));
    // Rounding comes before the split so that a carry reaches the day: 0.9999999999 becomes
    // 86400000 ms, which is day 1 at 00:00 and not day 0 at 24:00.
    const qint64 total = RoundToInt64(value * MSecsPerDay);
    // Division truncates towards zero and the remainder is taken from the absolute value, because
    // the fraction counts forward also for negative days: -1.25 is -108000000 ms, giving day -1
    // and 21600000 ms, 06:00.
    return {total / MSecsPerDayInt, std::llabs(total) % MSecsPerDayInt};
}

QDate StampDate(const TStamp& s) { return QDate::fromJulianDay(JulianDayOfZero + s.days); }

// Looks ahead through the whole format for a 12-hour marker, since the hour is usually written
// before the marker that changes it ("h:nn am/pm"). Quoted text is skipped, and an unclosed quote
// hides everything after it.
bool HasAmPm(QStringView format)
{
    QChar quote;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            continue;
        }
        const QStringView rest = format.mid(i);
        if (rest.startsWith(u"am/pm", Qt::CaseInsensitive) || rest.startsWith(u"a/p", Qt::CaseInsensitive) ||
            rest.startsWith(u"ampm", Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The width is a minimum: 5 at width 2 gives "05", while a longer number is kept whole.
QString Pad(int value, int width) { return QString::number(value).rightJustified(width, u'0'); }

// The name lists come from the settings and may be shorter than expected; the fallback then stands
// in (the number for a month, nothing for a day name).
QString Name(const QStringList& names, int index, const QString& fallback)
{
    return index >= 0 && index < names.size() ? names[index] : fallback;
}

void AppendFormatted(QString& out, QStringView format, TDateTime value, const TFormatSettings& fs, int depth)
{
    // The outermost format has depth 0, so two nested levels still produce text and a third adds
    // nothing.
    if (depth > 2)
        return; // a format that names itself through t/c/ddddd cannot recurse forever
    const TStamp stamp = ToStamp(value);
    const QDate date = StampDate(stamp);
    const int hour = static_cast<int>(stamp.msec / 3600000);
    const int minute = static_cast<int>(stamp.msec / 60000 % 60);
    const int second = static_cast<int>(stamp.msec / 1000 % 60);
    const int msec = static_cast<int>(stamp.msec % 1000);
    // Decided for each format string on its own: a marker in the outer format does not switch a
    // nested time format to 12 hours, nor the other way round.
    const bool twelveHour = HasAmPm(format);
    // The last format letter seen, which tells minutes from months. Separators and quoted text
    // leave it alone, so in "hh:mm" the m still follows H.
    QChar lastLetter;
    qsizetype i = 0;
    const qsizetype n = format.size();
    // Length of the run of one letter starting at i, in either case. The letter must be passed in
    // upper case, and i is not moved.
    auto count = [&](QChar letter) {
        qsizetype j = i;
        while (j < n && format[j].toUpper() == letter)
            ++j;
        return static_cast<int>(j - i);
    };
    while (i < n) {
        const QChar c = format[i];
        QChar letter = c.toUpper();
        // Copies up to the matching quote; the other kind of quote is plain text inside. Without a
        // closing quote the rest is copied and i ends at n + 1, which the loop condition accepts.
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            while (j < n && format[j] != c)
                out += format[j++];
            i = j + 1;
            continue;
        }
        if (letter >= u'A' && letter <= u'Z') {
            // After this, lastLetter holds N, so a further m run is a month again: in "h:mm mm"
            // the first is minutes, the second the month.
            if (letter == u'M' && lastLetter == u'H')
                letter = u'N';
            lastLetter = letter;
        }
        const QStringView rest = format.mid(i);
        switch (letter.unicode()) {
        case u'Y': {
            const int k = count(u'Y');
            out += k <= 2 ? Pad(date.year() % 100, 2) : Pad(date.year(), 4);
            i += k;
            break;
        }
        case u'M': {
            const int k = count(u'M');
            if (k == 1)
                out += QString::number(date.month());
            else if (k == 2)
                out += Pad(date.month(), 2);
            else if (k == 3)
                out += Name(fs.ShortMonthNames, date.month() - 1, QString::number(date.month()));
            else
                out += Name(fs.LongMonthNames, date.month() - 1, QString::number(date.month()));
            i += k;
            break;
        }
        case u'D': {
            const int k = count(u'D');
            // Qt numbers Monday 1 to Sunday 7; the remainder moves Sunday to 0, the index used for
            // the day name lists.
            const int dow = date.dayOfWeek() % 7; // 0 = Sunday
            if (k == 1)
                out += QString::number(date.day());
            else if (k == 2)
                out += Pad(date.day(), 2);
            else if (k == 3)
                out += Name(fs.ShortDayNames, dow, {});
            else if (k == 4)
                out += Name(fs.LongDayNames, dow, {});
            else if (k == 5)
                AppendFormatted(out, fs.ShortDateFormat, value, fs, depth + 1);
            else
                AppendFormatted(out, fs.LongDateFormat, value, fs, depth + 1);
            i += k;
            break;
        }
        case u'H': {
            // Three or more letters print like two, but the step below still consumes the entire
            // run.
            const int k = std::min(count(u'H'), 2);
            int h = hour;
            if (twelveHour) {
                // Hour 0 prints as 12, 12 stays 12 and 13 becomes 1.
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += k == 1 ? QString::number(h) : Pad(h, 2);
            i += count(u'H');
            break;
        }
        case u'N': {
            const int k = std::min(count(c.toUpper() == u'M' ? u'M' : u'N'), 2);
            out += k == 1 ? QString::number(minute) : Pad(minute, 2);
            // The run is counted by the letter actually in the format. For an m taken as minutes,
            // counting N would give 0, and i would stay put forever.
            i += count(c.toUpper());
            break;
        }
        case u'S': {
            const int k = count(u'S');
            out += k == 1 ? QString::number(second) : Pad(second, 2);
            i += k;
            break;
        }
        case u'Z': {
            const int k = count(u'Z');
            // One z prints 7 ms as "7", two or more as "007".
            out += k == 1 ? QString::number(msec) : Pad(msec, 3);
            i += k;
            break;
        }
        case u'T': {
            const int k = count(u'T');
            AppendFormatted(out, k == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, value, fs, depth + 1);
            i += k;
            break;
        }
        case u'C':
            AppendFormatted(out, fs.ShortDateFormat, value, fs, depth + 1);
            // Tests the rounded time, so a value within half a millisecond of midnight shows just
            // the date.
            if (stamp.msec != 0) {
                out += u' ';
                AppendFormatted(out, fs.LongTimeFormat, value, fs, depth + 1);
            }
            ++i;
            break;
        case u'A':
            if (rest.startsWith(u"am/pm", Qt::CaseInsensitive)) {
                // The marker text is cut from the format itself and so keeps its case: "AM/PM"
                // gives "AM" or "PM". Consuming it whole also keeps its slash from becoming a date
                // separator. The ampm form below takes the texts from the settings instead.
                const QStringView marker = hour < 12 ? rest.mid(0, 2) : rest.mid(3, 2);
                out += marker;
                i += 5;
            } else if (rest.startsWith(u"a/p", Qt::CaseInsensitive)) {
                out += hour < 12 ? rest[0] : rest[2];
                i += 3;
            } else if (rest.startsWith(u"ampm", Qt::CaseInsensitive)) {
                out += hour < 12 ? fs.TimeAMString : fs.TimePMString;
                i += 4;
            } else {
                out += c;
                ++i;
            }
            break;
        case u'/':
            out += fs.DateSeparator;
            ++i;
            break;
        case u':':
            out += fs.TimeSeparator;
            ++i;
            break;
        default:
            out += c;
            ++i;
            break;
        }
    }
}

// --- parsing ---------------------------------------------------------------------------

class TScanner {
public:
    // Holds a view, so the text must outlive the scanner. The matching methods skip blanks first,
    // which lets "1 . 2 . 2020" parse, and a failed match consumes nothing but those blanks.
    explicit TScanner(QStringView text) : FText(text) {}
    void SkipBlanks()
    {
        while (FPos < FText.size() && FText[FPos].isSpace())
            ++FPos;
    }
    // Stops after nine digits so that value cannot overflow an int; a tenth digit is left for the
    // next step. The digit count lets callers tell "24" from "0024" and scale fractions.
    bool Number(int& value, int& digits)
    {
        SkipBlanks();
        value = 0;
        digits = 0;
        while (FPos < FText.size() && FText[FPos] >= u'0' && FText[FPos] <= u'9' && digits < 9) {
            value = value * 10 + (FText[FPos].unicode() - u'0');
            ++FPos;
            ++digits;
        }
        return digits > 0;
    }
    bool Char(QChar c)
    {
        SkipBlanks();
        if (FPos < FText.size() && FText[FPos] == c) {
            ++FPos;
            return true;
        }
        return false;
    }
    bool Word(const QString& word)
    {
        SkipBlanks();
        // An empty word is refused because every text starts with it; an empty AM text in the
        // settings would otherwise turn any time into a morning one.
        if (!word.isEmpty() && FText.mid(FPos).startsWith(word, Qt::CaseInsensitive)) {
            FPos += word.size();
            return true;
        }
        return false;
    }
    bool AtEnd()
    {
        SkipBlanks();
        return FPos == FText.size();
    }
    qsizetype Pos() const { return FPos; }
    void SetPos(qsizetype pos) { FPos = pos; }

private:
    QStringView FText;
    qsizetype FPos = 0;
};

enum class TDateOrder { DMY, MDY, YMD };

// The first d, m or y in the format decides the order: "dd.mm.yyyy" gives DMY. A format without
// these letters counts as MDY.
TDateOrder DateOrder(const QString& shortDateFormat)
{
    for (QChar c : shortDateFormat) {
        switch (c.toUpper().unicode()) {
        case u'D':
            return TDateOrder::DMY;
        case u'M':
            return TDateOrder::MDY;
        case u'Y':
            return TDateOrder::YMD;
        default:
            break;
        }
    }
    return TDateOrder::MDY;
}

// On failure the scanner may already have moved, so a caller that wants to try something else must
// start afresh; value is written just by the final encode.
bool ScanDate(TScanner& s, TDateTime& value, const TFormatSettings& fs)
{
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    if (!s.Number(n1, l1) || !s.Char(fs.DateSeparator) || !s.Number(n2, l2))
        return false;
    const TDateOrder order = DateOrder(fs.ShortDateFormat);
    const int currentYear = QDate::currentDate().year();
    int y = 0, m = 0, d = 0, yearDigits = 4;
    // A separator after the second number commits the text to a third one.
    if (s.Char(fs.DateSeparator)) {
        if (!s.Number(n3, l3))
            return false;
        switch (order) {
        case TDateOrder::DMY:
            d = n1, m = n2, y = n3, yearDigits = l3;
            break;
        case TDateOrder::MDY:
            m = n1, d = n2, y = n3, yearDigits = l3;
            break;
        case TDateOrder::YMD:
            y = n1, m = n2, d = n3, yearDigits = l1;
            break;
        }
        // Places a short year in the window that starts centuryBase years in. With current year
        // 2024 and a window of 50 the base is 1974: 80 becomes 1980, while 30 becomes 1930, lies
        // before the base and moves to 2030. A year typed as "0030" is left as year 30.
        if (y <= 99 && yearDigits <= 2) {
            const int centuryBase = currentYear - fs.TwoDigitYearCenturyWindow;
            y += centuryBase / 100 * 100;
            if (fs.TwoDigitYearCenturyWindow > 0 && y < centuryBase)
                y += 100;
        }
    } else {
        // Without a year, YMD leaves month then day, the same as MDY. 29 February passes only if
        // the current year is a leap year.
        y = currentYear;
        if (order == TDateOrder::DMY)
            d = n1, m = n2;
        else
            m = n1, d = n2;
    }
    s.Char(fs.DateSeparator); // a trailing separator is allowed
    return TryEncodeDate(y, m, d, value);
}

bool ScanTime(TScanner& s, TDateTime& value, const TFormatSettings& fs)
{
    int h = 0, n = 0, sec = 0, ms = 0, len = 0;
    if (!s.Number(h, len))
        return false;
    bool hasMinutes = false;
    if (s.Char(fs.TimeSeparator)) {
        if (!s.Number(n, len))
            return false;
        hasMinutes = true;
        if (s.Char(fs.TimeSeparator)) {
            if (!s.Number(sec, len))
                return false;
            if (s.Char(fs.DecimalSeparator) || s.Char(u'.')) {
                // The digits are a decimal fraction of a second: ".5" is scaled to 500 ms and
                // ".05" to 50. More than three digits are refused.
                if (!s.Number(ms, len) || len > 3)
                    return false;
                for (int i = len; i < 3; ++i)
                    ms *= 10;
            }
        }
    }
    int half = -1; // 0 AM, 1 PM
    if (s.Word(fs.TimeAMString) || s.Word(QStringLiteral("AM")))
        half = 0;
    else if (s.Word(fs.TimePMString) || s.Word(QStringLiteral("PM")))
        half = 1;
    // A lone number is not a time: "12" fails, while "12:00" and "12 PM" pass.
    if (half < 0 && !hasMinutes)
        return false;
    if (half >= 0) {
        if (h == 0 || h > 12)
            return false;
        // 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15.
        h = h % 12 + (half == 1 ? 12 : 0);
    }
    return TryEncodeTime(h, n, sec, ms, value);
}

std::string ConvertMessage(QStringView text, const char* what)
{
    // Both arguments go into one arg call, which replaces them in a single pass; a "%2" inside the
    // user's text is therefore left as it is.
    return QStringLiteral("'%1' is not a valid %2").arg(text.toString(), QLatin1String(what)).toStdString();
}

} // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& value)
{
    // QDate itself accepts years outside 1..9999, so the range is checked separately. 1900-01-01
    // encodes as 2.
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return false;
    value = static_cast<double>(QDate(year, month, day).toJulianDay() - JulianDayOfZero);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime v = 0;
    if (!TryEncodeDate(year, month, day, v))
        throw EConvertError("Invalid argument to date encode");
    return v;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& value)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999)
        return false;
    // The checks above keep the result in 0 up to, but not including, 1: 18:00 gives 0.75.
    value = ((hour * 3600000.0) + minute * 60000.0 + second * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    TDateTime v = 0;
    if (!TryEncodeTime(hour, minute, second, msec, v))
        throw EConvertError("Invalid argument to time encode");
    return v;
}

// Drops any fraction of date and any whole days or sign of time. Before day zero the time is
// subtracted: day -1 with 06:00 gives -1.25, which ToStamp reads back as the same day and time.
TDateTime ComposeDateTime(TDateTime date, TDateTime time)
{
    const double day = std::trunc(date);
    const double t = std::fabs(time - std::trunc(time));
    return day < 0 ? day - t : day + t;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    const QDate d = StampDate(ToStamp(value));
    year = d.year();
    month = d.month();
    day = d.day();
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec)
{
    const qint64 ms = ToStamp(value).msec;
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

// Sunday, 7 in Qt, becomes 1 and Saturday, 6 in Qt, becomes 7.
int DayOfWeek(TDateTime value) { return StampDate(ToStamp(value)).dayOfWeek() % 7 + 1; }

// Expects a valid date; unlike TryEncodeDate, it checks no range.
TDateTime DateFromQDate(const QDate& date)
{
    return static_cast<double>(date.toJulianDay() - JulianDayOfZero);
}

TDateTime DateTimeFromQDateTime(const QDateTime& dateTime)
{
    const double time = dateTime.time().msecsSinceStartOfDay() / MSecsPerDay;
    // Adding the time directly would be wrong before day zero, so the parts are joined by
    // ComposeDateTime.
    return ComposeDateTime(DateFromQDate(dateTime.date()), time);
}

QDate DateTimeToQDate(TDateTime value) { return StampDate(ToStamp(value)); }

QDateTime DateTimeToQDateTime(TDateTime value)
{
    const TStamp s = ToStamp(value);
    return QDateTime(StampDate(s), QTime::fromMSecsSinceStartOfDay(static_cast<int>(s.msec)));
}

TDateTime Now() { return DateTimeFromQDateTime(QDateTime::currentDateTime()); }

QString FormatDateTime(QStringView format, TDateTime value, const TFormatSettings& settings)
{
    QString out;
    // An empty format means "c", the short date with the long time.
    AppendFormatted(out, format.isEmpty() ? QStringView(u"c") : format, value, settings, 0);
    return out;
}

QString DateToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(settings.ShortDateFormat, value, settings);
}

QString TimeToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(settings.LongTimeFormat, value, settings);
}

QString DateTimeToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(u"c", value, settings);
}

bool TryStrToDate(QStringView text, TDateTime& value, const TFormatSettings& settings)
{
    TScanner s(text);
    TDateTime v = 0;
    if (!ScanDate(s, v, settings) || !s.AtEnd())
        return false;
    value = v;
    return true;
}

bool TryStrToTime(QStringView text, TDateTime& value, const TFormatSettings& settings)
{
    TScanner s(text);
    TDateTime v = 0;
    if (!ScanTime(s, v, settings) || !s.AtEnd())
        return false;
    value = v;
    return true;
}

// Tries a date first, then an optional time: with "dd.mm.yyyy", "24.12.2024 18:00" gives 45650 and
// 0.75, joined to 45650.75. Once a date has been read, a bad remainder fails the whole text.
bool TryStrToDateTime(QStringView text, TDateTime& value, const TFormatSettings& settings)
{
    TScanner s(text);
    TDateTime date = 0;
    if (ScanDate(s, date, settings)) {
        if (s.AtEnd()) {
            value = date;
            return true;
        }
        TDateTime time = 0;
        if (!ScanTime(s, time, settings) || !s.AtEnd())
            return false;
        value = ComposeDateTime(date, time);
        return true;
    }
    // No date at the start: the text is scanned again from its beginning as a time alone, which
    // yields a value on day zero.
    return TryStrToTime(text, value, settings);
}

TDateTime StrToDate(QStringView text, const TFormatSettings& settings)
{
    TDateTime v = 0;
    if (!TryStrToDate(text, v, settings))
        throw EConvertError(ConvertMessage(text, "date"));
    return v;
}

TDateTime StrToTime(QStringView text, const TFormatSettings& settings)
{
    TDateTime v = 0;
    if (!TryStrToTime(text, v, settings))
        throw EConvertError(ConvertMessage(text, "time"));
    return v;
}

TDateTime StrToDateTime(QStringView text, const TFormatSettings& settings)
{
    TDateTime v = 0;
    if (!TryStrToDateTime(text, v, settings))
        throw EConvertError(ConvertMessage(text, "date and time"));
    return v;
}
