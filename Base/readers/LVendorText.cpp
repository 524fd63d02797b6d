/*
 * Turns report text into lines, numbers, dates and times. Unreadable numbers, dates and times come
 * back as an empty optional, leaving the caller to choose between refusing the file and going on;
 * text that does not decode throws. A date is first cut into fields, then the kind and length of
 * the fields decide their order.
 */
#include "LVendorText.h"

#include "LReaderSupport.h"
#include "LVendorFile.h"

#include "DateTimeFormat.h"
#include "NumberFormat.h"
#include "TextCodec.h"

#include <QLocale>

#include <algorithm>
#include <array>

namespace {

const TFormatSettings& PointSettings()
{
    static const TFormatSettings s = TFormatSettings().WithDecimalSeparator(u'.');
    return s;
}

// The month (1..12) whose name in one of the regional settings the report writers use (Russian,
// English, German) the word is, in any of its forms; -1 when none.
int MonthOfName(const QString& word)
{
    static const std::array<QLocale, 3> locales = {QLocale(QLocale::Russian), QLocale(QLocale::English),
                                                   QLocale(QLocale::German)};
    // The final dot is dropped here and from the table names below, so "Mar." and "Mar" match
    // either way.
    const QString w = word.endsWith(u'.') ? word.chopped(1) : word;
    for (const QLocale& locale : locales)
        for (int m = 1; m <= 12; ++m)
            for (QLocale::FormatType f : {QLocale::LongFormat, QLocale::ShortFormat})
                for (const QString& name : {locale.monthName(m, f), locale.standaloneMonthName(m, f)}) {
                    const QString n = name.endsWith(u'.') ? name.chopped(1) : name;
                    if (!n.isEmpty() && w.compare(n, Qt::CaseInsensitive) == 0)
                        return m;
                }
    // Shortenings the regional tables do not list ("Sept").
    if (w.size() >= 3)
        for (const QLocale& locale : locales)
            for (int m = 1; m <= 12; ++m)
                if (locale.standaloneMonthName(m, QLocale::LongFormat).startsWith(w, Qt::CaseInsensitive))
                    return m;
    // The German short form is no beginning of "März", so the prefix search above cannot find it.
    if (w.compare(u"Mrz", Qt::CaseInsensitive) == 0)
        return 3;
    return -1;
}

// Runs of digits and runs of letters; everything else separates them.
QStringList DateFields(QStringView text)
{
    QStringList fields;
    QString current;
    int kind = 0; // 1 digits, 2 letters
    for (QChar c : text) {
        // A dot belongs to a field only after a letter: "15.Sept.2015" gives "15", "Sept." and
        // "2015", while "15.03.2015" splits at its dots.
        const int k = c.isDigit() ? 1 : (c.isLetter() || (kind == 2 && c == u'.')) ? 2 : 0;
        // A change of kind also ends a field, so "15Mar2015" gives three fields without a
        // separator.
        if (k != kind || k == 0) {
            if (!current.isEmpty())
                fields << current;
            current.clear();
        }
        kind = k;
        if (k != 0)
            current += c;
    }
    if (!current.isEmpty())
        fields << current;
    return fields;
}

int YearOf(const QString& field)
{
    const int y = field.toInt();
    if (field.size() > 2)
        return y;
    // Two digits land in the 100 years that start 50 years before the current one. With 2020 as
    // the current year, first is 1970: 75 gives 1975, while 15 gives 1915, which lies before 1970
    // and becomes 2015.
    const int first = DateTimeToQDate(Now()).year() - 50;
    int year = first - first % 100 + y;
    if (year < first)
        year += 100;
    return year;
}

} // namespace

TTextLines VendorTextLines(const TVendorFile& file)
{
    try {
        return TTextLines(DecodeSpectrumText(file.Bytes(), file.FileName()));
    } catch (const ESpectraReaderError&) {
        // Reader errors pass unchanged; other exceptions are turned into one that names the file.
        throw;
    } catch (const std::exception& e) {
        throw file.Error(QStringLiteral("the text does not decode (%1)").arg(QString::fromUtf8(e.what())));
    }
}

ESpectraReaderError VendorLineError(const QString& fileName, int line, const QString& what)
{
    return VendorFileError(fileName, QStringLiteral("line %1: %2").arg(line + 1).arg(what));
}

std::optional<double> VendorNumber(QStringView text)
{
    double v = 0;
    const QStringView t = text.trimmed();
    // The point is tried first; "12,5" reads as 12.5 in the second attempt.
    if (t.isEmpty() || (!TryStrToFloat(t, v, PointSettings()) &&
                        !TryStrToFloat(t, v, PointSettings().WithDecimalSeparator(u','))))
        return std::nullopt;
    return v;
}

std::optional<TDateTime> ParseVendorDate(QStringView text)
{
    const QStringList f = DateFields(text);
    // Exactly three fields: a date followed by a clock time, such as "15.03.2015 13:41", has five
    // and gives none.
    if (f.size() != 3)
        return std::nullopt;
    const auto isNumber = [](const QString& s) { return !s.isEmpty() && s[0].isDigit(); };
    int year = 0, month = 0, day = 0;
    if (!isNumber(f[0]) && isNumber(f[1]) && isNumber(f[2])) { // Mar 15 2015
        month = MonthOfName(f[0]);
        day = f[1].toInt();
        year = YearOf(f[2]);
    } else if (isNumber(f[0]) && isNumber(f[2])) {
        // A word that is no month name gives -1 here, which the month test at the end refuses.
        const int middle = isNumber(f[1]) ? f[1].toInt() : MonthOfName(f[1]);
        if (f[0].size() == 4) { // 2015-03-15
            year = f[0].toInt();
            month = middle;
            day = f[2].toInt();
        } else {
            // With numbers alone the day comes first: "03/04/2015" is 3 April.
            day = f[0].toInt();
            month = middle;
            year = YearOf(f[2]);
        }
    } else {
        return std::nullopt;
    }
    TDateTime d = 0;
    if (month < 1 || !TryEncodeDate(year, month, day, d))
        return std::nullopt;
    return d;
}

std::optional<TDateTime> ParseVendorTime(QStringView text)
{
    TDateTime t = 0;
    const QStringView s = text.trimmed();
    // Blank text gives none here, before the parser sees it.
    if (s.isEmpty() || !TryStrToTime(s, t, TFormatSettings()))
        return std::nullopt;
    return t;
}
