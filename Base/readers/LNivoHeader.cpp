/*
 * Answers reader keys from the text header of a NIVO spectrum. The constructor cuts the text into
 * lines once; after that each question finds the first line that begins with a header key such as
 * "TLIVE=" and converts what follows. Two tables map the floating and string keys to header keys,
 * and several values fall back to an older key when the current one has no line. A true answer
 * means that the line was found, not that its text could be read. The calibrations get the whole
 * text and search it themselves.
 */
#include "LNivoHeader.h"

#include "LCalibrated.h"
#include "LFormatNIVO.h"
#include "LISpectraReader.h"
#include "LMeasurementPoint.h"
#include "LReaderSupport.h"
#include "NumberFormat.h"

#include <QDate>

#include <array>
#include <utility>

namespace {

// How a number of the header is read.
enum class TNumberForm
{
    DotOrComma, // "." as decimal separator, failing that ","
    Dot         // "." only (the writers force it)
};

// Where a floating key's value comes from: the n-th field (1-based; 0 = the whole value) of a
// header key split at the separators, and the older key read when the first is absent.
struct TFloatSource
{
    // The key callers ask for, compared through SameKey; the other members tell where its value
    // stands in the header.
    const char16_t* Key;
    const char16_t* HeaderKey;
    int Field;
    const char16_t* Separators;
    // Null when there is no older form. It is tried only if HeaderKey has no line at all, not when
    // that line lacks the wanted field.
    const char16_t* OlderKey;
    int OlderField;
    const char16_t* OlderSeparators;
    TNumberForm Form;
};

// A value and its "d" partner share one line: "SAMPLEVOLUME=1.5;0.1" gives samplevolume 1.5 and
// dsamplevolume 0.1. The older "WEIGHT=" line holds three masses, so "WEIGHT=10 8,5" gives
// samplemass 10, rawmass 8 and probemass 5. A comma separates fields there, which is why these
// entries must read "." only.
constexpr std::array FloatSources = {
    TFloatSource{u"livetime", u"TLIVE=", 0, u"", nullptr, 0, u"", TNumberForm::DotOrComma},
    TFloatSource{u"realtime", u"TREAL=", 0, u"", nullptr, 0, u"", TNumberForm::DotOrComma},
    TFloatSource{u"distance", u"R_I_D=", 0, u"", u"DISTANCE=", 0, u"", TNumberForm::DotOrComma},
    TFloatSource{u"detradius", u"DETRADIUS=", 0, u"", nullptr, 0, u"", TNumberForm::DotOrComma},
    TFloatSource{u"samplevolume", u"SAMPLEVOLUME=", 1, u";", u"VOLUME=", 0, u"", TNumberForm::Dot},
    TFloatSource{u"dsamplevolume", u"SAMPLEVOLUME=", 2, u";", nullptr, 0, u"", TNumberForm::Dot},
    TFloatSource{u"rawvolume", u"RAWVOLUME=", 1, u";", nullptr, 0, u"", TNumberForm::Dot},
    TFloatSource{u"drawvolume", u"RAWVOLUME=", 2, u";", nullptr, 0, u"", TNumberForm::Dot},
    TFloatSource{u"probevolume", u"PROBEVOLUME=", 1, u";", nullptr, 0, u"", TNumberForm::Dot},
    TFloatSource{u"dprobevolume", u"PROBEVOLUME=", 2, u";", nullptr, 0, u"", TNumberForm::Dot},
    TFloatSource{u"samplemass", u"SAMPLEMASS=", 1, u";", u"WEIGHT=", 1, u" ,", TNumberForm::Dot},
    TFloatSource{u"dsamplemass", u"SAMPLEMASS=", 2, u";", nullptr, 0, u"", TNumberForm::Dot},
    TFloatSource{u"rawmass", u"RAWMASS=", 1, u";", u"WEIGHT=", 2, u" ,", TNumberForm::Dot},
    TFloatSource{u"drawmass", u"RAWMASS=", 2, u";", nullptr, 0, u"", TNumberForm::Dot},
    TFloatSource{u"probemass", u"PROBEMASS=", 1, u";", u"WEIGHT=", 3, u" ,", TNumberForm::Dot},
    TFloatSource{u"dprobemass", u"PROBEMASS=", 2, u";", nullptr, 0, u"", TNumberForm::Dot},
    TFloatSource{u"doserate", u"DOSERATE=", 0, u"", u"DOSE=", 0, u"", TNumberForm::Dot},
    TFloatSource{u"ddoserate", u"DDOSERATE=", 0, u"", nullptr, 0, u"", TNumberForm::Dot},
    TFloatSource{u"neutronflux", u"NEUTRONFLUX=", 0, u"", nullptr, 0, u"", TNumberForm::Dot},
    TFloatSource{u"latitude", u"LATITUDE=", 0, u"", nullptr, 0, u"", TNumberForm::Dot},
    TFloatSource{u"longitude", u"LONGITUDE=", 0, u"", nullptr, 0, u"", TNumberForm::Dot},
};

// A key whose value is the rest of the header line, taken as written and not trimmed.
struct TStringSource
{
    const char16_t* Key;
    const char16_t* HeaderKey;
};

// GetString searches this after "shifer" and "comment", which need their own handling.
constexpr std::array StringSources = {
    TStringSource{u"spetype", u"TYPE="},
    TStringSource{u"configname", u"CONFIGNAME="},
    TStringSource{u"operator", u"OPERATOR="},
    TStringSource{u"material", u"MATERIAL="},
    TStringSource{u"detector", u"DETECTOR="},
    TStringSource{u"settype", u"SETTYPE="},
    TStringSource{u"conttype", u"CONTTYPE="},
    TStringSource{u"geometry", u"GEOMETRY="},
    TStringSource{u"alpha", u"ALPHA="},
    TStringSource{u"fwhmcalibrfile", u"FWHMCALIBRATIONFILE="},
    TStringSource{u"encalibrfile", u"ENERGYCALIBRATIONFILE="},
};

// Field n (1-based) of text: the n-th non-empty run between separator characters.
std::optional<QStringView> Field(QStringView text, int n, QStringView separators)
{
    // Runs of separators count as one: "10  8,5" split at blank and comma has the fields 10, 8 and
    // 5. Fewer than n fields give no value, and the result is a view into text.
    int found = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && separators.contains(text[i]))
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !separators.contains(text[i]))
            ++i;
        if (i > start && ++found == n)
            return text.mid(start, i - start);
    }
    return std::nullopt;
}

// "1,5" reads as 1.5 with DotOrComma and fails with Dot.
bool ReadNumber(QStringView text, double& value, TNumberForm form)
{
    static const TFormatSettings dot;
    return form == TNumberForm::DotOrComma ? TryStrToFloatAnySep(text, value, dot)
                                           : TryStrToFloat(text, value, dot);
}

// A small scanner over the native date and time forms.
class TScan
{
public:
    // Outer white space is trimmed here, so AtEnd holds after the last character that matters. The
    // scanner keeps a view, so the text must outlive it. A failed Date or Time does not step back;
    // the callers then give up the scan.
    explicit TScan(QStringView text) : FText(text.trimmed()) {}
    bool AtEnd() const { return FPos == FText.size(); }
    // Moves on only when the character matches, so it also serves to test for an optional part.
    bool Char(char16_t c)
    {
        if (FPos < FText.size() && FText[FPos] == c) {
            ++FPos;
            return true;
        }
        return false;
    }
    // True only when at least one blank was passed; a date and a time written without a gap are
    // refused through this.
    bool Blanks()
    {
        const qsizetype start = FPos;
        while (FPos < FText.size() && (FText[FPos] == u' ' || FText[FPos] == u'\t'))
            ++FPos;
        return FPos > start;
    }
    // Up to maxDigits decimal digits; digits gets how many were read.
    bool Number(int& value, int maxDigits, int& digits)
    {
        // The digit limit keeps the value far from overflow. Further digits stay unread and make
        // the next match fail: "123-" with a limit of 2 reads 12, then finds "3" where "-" is
        // expected.
        value = 0;
        digits = 0;
        while (FPos < FText.size() && digits < maxDigits && FText[FPos] >= u'0' && FText[FPos] <= u'9') {
            value = value * 10 + (FText[FPos].unicode() - u'0');
            ++FPos;
            ++digits;
        }
        return digits > 0;
    }

    // Day, month, year, with one or two digits for the first two. TryEncodeDate decides whether
    // they form a date.
    bool Date(TDateTime& value)
    {
        int d = 0, m = 0, y = 0, n = 0, yearDigits = 0;
        if (!Number(d, 2, n) || !Char(u'-') || !Number(m, 2, n) || !Char(u'-') || !Number(y, 4, yearDigits))
            return false;
        if (yearDigits <= 2) {
            // The hundred years that begin 50 years before the current year.
            const int base = QDate::currentDate().year() - 50;
            // With 2030 as the current year, base is 1980: 79 becomes 1979, lies below base and
            // moves to 2079, while 80 stays 1980. A year of three or four digits is taken as
            // written.
            y += base / 100 * 100;
            if (y < base)
                y += 100;
        }
        return TryEncodeDate(y, m, d, value);
    }

    // Seconds may be left out, and milliseconds can follow only after seconds. The digits after
    // the point are not a decimal fraction: "10:30:15.25" means 25 ms, not 250.
    bool Time(TDateTime& value)
    {
        int h = 0, mi = 0, s = 0, ms = 0, n = 0;
        if (!Number(h, 2, n) || !Char(u':') || !Number(mi, 2, n))
            return false;
        if (Char(u':')) {
            if (!Number(s, 2, n))
                return false;
            // Milliseconds as a whole number ("z" writes 5 ms as ".5").
            if (Char(u'.') && !Number(ms, 3, n))
                return false;
        }
        return TryEncodeTime(h, mi, s, ms, value);
    }

private:
    QStringView FText;
    qsizetype FPos = 0;
};

} // namespace

// The whole text must be a date, so one followed by a time is refused. The result goes through a
// local, so value changes only on success; the two functions below keep the same rule.
bool TryReadNivoDate(QStringView text, TDateTime& value)
{
    TScan scan(text);
    TDateTime v = 0;
    if (!scan.Date(v) || !scan.AtEnd())
        return false;
    value = v;
    return true;
}

bool TryReadNivoTime(QStringView text, TDateTime& value)
{
    TScan scan(text);
    TDateTime v = 0;
    if (!scan.Time(v) || !scan.AtEnd())
        return false;
    value = v;
    return true;
}

bool TryReadNivoDateTime(QStringView text, TDateTime& value)
{
    TScan scan(text);
    TDateTime date = 0;
    if (!scan.Date(date))
        return false;
    TDateTime time = 0;
    // A date alone is accepted and means midnight. Anything after it must be blanks and then a
    // complete time up to the end.
    if (!scan.AtEnd() && (!scan.Blanks() || !scan.Time(time) || !scan.AtEnd()))
        return false;
    value = ComposeDateTime(date, time);
    return true;
}

// Lines are kept as offset and length into FText. "A=1\r\nB=2\n" gives (0, 3), (5, 3) and (9, 0):
// the last entry is the text after the last line break, possibly empty. FLines therefore has at
// least one entry even for an empty text, which GetStrings relies on when it calls back().
TNivoHeader::TNivoHeader(QString text) : FText(std::move(text))
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype lf = FText.indexOf(u'\n', start);
        if (lf < 0)
            break;
        // Drops the "\r" of a "\r\n" pair. The test against start keeps an empty line from looking
        // at the character before it.
        const qsizetype end = lf > start && FText[lf - 1] == u'\r' ? lf - 1 : lf;
        FLines.push_back({start, end - start});
        start = lf + 1;
    }
    FLines.push_back({start, FText.size() - start});
}

// The key must stand at the very start of the line, so "DATE=" does not match an "OTDATE=" line.
// Case matters, and of repeated lines the first wins.
std::ptrdiff_t TNivoHeader::LineOf(QStringView key) const
{
    for (std::size_t i = 0; i < FLines.size(); ++i)
        if (Line(i).startsWith(key))
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}

// A line with nothing after the key gives an empty view, which differs from no value at all. The
// view points into FText and is valid only while the header lives unchanged.
std::optional<QStringView> TNivoHeader::Value(QStringView key) const
{
    const std::ptrdiff_t i = LineOf(key);
    if (i < 0)
        return std::nullopt;
    return Line(static_cast<std::size_t>(i)).mid(key.size());
}

QString TNivoHeader::Comment(QStringView first, std::size_t index) const
{
    // Following lines belong to the comment up to an empty line, the first "CALC_", "ADD_" or
    // "PEAKS=" line, or the text after the last line break (the writer puts those blocks after
    // the comment).
    QString comment = first.toString();
    // The bound i + 1 leaves out the last entry of FLines. Lines are joined with "\r\n" whatever
    // the header used: "COMMENT=a", "b", "ADD_x" gives "a\r\nb".
    for (std::size_t i = index + 1; i + 1 < FLines.size(); ++i) {
        const QStringView line = Line(i);
        if (line.isEmpty() || line.startsWith(u"CALC_") || line.startsWith(u"ADD_") ||
            line.startsWith(u"PEAKS="))
            break;
        comment += QStringLiteral("\r\n");
        comment += line;
    }
    return comment;
}

bool TNivoHeader::GetString(const QString& key, QString& value, const QString& shifrFallback) const
{
    using R = TAbstractSpectraReader;
    if (R::SameKey(key, u"shifer")) {
        // Without a "SHIFR=" line the caller's value is kept, and the fallback is used only if
        // value is empty afterwards. This key answers true in every case.
        if (const auto v = Value(u"SHIFR="))
            value = v->toString();
        if (value.isEmpty())
            value = shifrFallback;
        return true;
    }
    if (R::SameKey(key, u"comment")) {
        const std::ptrdiff_t i = LineOf(u"COMMENT=");
        if (i < 0)
            return false;
        // 8 is the length of "COMMENT=".
        value = Comment(Line(static_cast<std::size_t>(i)).mid(8), static_cast<std::size_t>(i));
        return true;
    }
    for (const TStringSource& s : StringSources) {
        if (!R::SameKey(key, s.Key))
            continue;
        const auto v = Value(s.HeaderKey);
        if (!v)
            return false;
        value = v->toString();
        return true;
    }
    return false;
}

// Once the "NOMER=" line is found, text that is no decimal integer, or one too large for int,
// gives 0 and still answers true.
bool TNivoHeader::GetInteger(const QString& key, int& value) const
{
    if (!TAbstractSpectraReader::SameKey(key, u"number"))
        return false;
    const auto v = Value(u"NOMER=");
    if (!v)
        return false;
    bool ok = false;
    const int n = v->trimmed().toInt(&ok, 10);
    value = ok ? n : 0;
    return true;
}

bool TNivoHeader::GetFloat(const QString& key, double& value) const
{
    for (const TFloatSource& s : FloatSources) {
        if (!TAbstractSpectraReader::SameKey(key, s.Key))
            continue;
        std::optional<QStringView> text;
        // A present header key hides the older one even when it is empty: with "SAMPLEVOLUME=" and
        // "VOLUME=2" both there, samplevolume is not taken from the second line and value keeps
        // what it had.
        if (const auto v = Value(s.HeaderKey))
            text = s.Field == 0 ? v : Field(*v, s.Field, s.Separators);
        else if (!s.OlderKey)
            return false;
        else if (const auto older = Value(s.OlderKey))
            text = s.OlderField == 0 ? older : Field(*older, s.OlderField, s.OlderSeparators);
        else
            return false;
        // Found: a missing field or a malformed number leaves the value as it was.
        if (text)
            ReadNumber(*text, value, s.Form);
        return true;
    }
    return false;
}

// GetFloat answers true for a time it could not read, so this is how a caller learns of it. The
// number form is the one the table uses for livetime and realtime. Absent or blank times are no
// fault, and an empty result means none was found. With "TLIVE=12x" the text is: the live time
// "12x" (TLIVE=) is not a number of seconds.
QString TNivoHeader::TimeTextFault() const
{
    for (const auto& [key, what] : {std::pair{u"TLIVE=", "live time"}, std::pair{u"TREAL=", "real time"}}) {
        const std::optional<QStringView> text = Value(QStringView(key));
        double seconds = 0;
        if (text && !text->trimmed().isEmpty() && !ReadNumber(*text, seconds, TNumberForm::DotOrComma))
            return QStringLiteral("the %1 \"%2\" (%3) is not a number of seconds")
                .arg(QLatin1String(what), text->trimmed().toString(), QStringView(key).toString());
    }
    return {};
}

bool TNivoHeader::GetDateTime(const QString& key, TDateTime& value) const
{
    using R = TAbstractSpectraReader;
    // The current key, then the older pair of a date and a time of day.
    const auto read = [&](QStringView current, QStringView olderDate, QStringView olderTime,
                          bool olderHasTime) {
        // The current key settles the answer once its line exists: unreadable text leaves value as
        // it was, and the older pair is not tried.
        if (const auto v = Value(current)) {
            TryReadNivoDateTime(*v, value);
            return true;
        }
        if (olderDate.isEmpty())
            return false;
        const auto date = Value(olderDate);
        if (!date)
            return false;
        TDateTime d = 0;
        const bool parsed = olderHasTime ? TryReadNivoDateTime(*date, d) : TryReadNivoDate(*date, d);
        // Unlike the current key, an older date that does not read sets value to 0.
        if (!parsed) {
            value = 0;
            return true;
        }
        TDateTime t = 0;
        const auto time = Value(olderTime);
        // A readable time of day replaces the one in the date: the cast drops the fraction of the
        // day first, so "OTDATE=01-02-2020 08:00" with "OTTIME=10:30" gives 10:30, not the sum.
        // Without a readable time the date keeps its own.
        if (time && TryReadNivoTime(*time, t))
            d = ComposeDateTime(static_cast<double>(static_cast<long long>(d)), t);
        value = d;
        return true;
    };
    // The last argument tells whether the older date line may carry a time too; "DATE=" may not,
    // so one with a time counts as unreadable.
    if (R::SameKey(key, u"measbegin"))
        return read(u"MEASBEGIN=", u"DATE=", u"TIME=", false);
    if (R::SameKey(key, u"prepbegin"))
        return read(u"PREPBEGIN=", u"OTDATE=", u"OTTIME=", true);
    // There is no older pair for this key.
    if (R::SameKey(key, u"prepend"))
        return read(u"PREPEND=", {}, {}, false);
    return false;
}

// Found lines are appended and the list is not cleared. The prefixes have no "=", so "ADD_X=1"
// comes out as "X=1". An unknown key adds nothing.
void TNivoHeader::GetStrings(const QString& key, QStringList& list) const
{
    using R = TAbstractSpectraReader;
    const auto prefixed = [&](QStringView prefix) {
        for (std::size_t i = 0; i < FLines.size(); ++i)
            if (Line(i).startsWith(prefix))
                list << Line(i).mid(prefix.size()).toString();
    };
    if (R::SameKey(key, u"additional")) {
        prefixed(u"ADD_");
    } else if (R::SameKey(key, u"customcalc")) {
        prefixed(u"CALC_");
    } else if (R::SameKey(key, u"peaks")) {
        const std::ptrdiff_t at = LineOf(u"PEAKS=");
        if (at < 0)
            return;
        bool ok = false;
        const int n = Line(static_cast<std::size_t>(at)).mid(6).trimmed().toInt(&ok, 10);
        // Also keeps a negative number from turning into a huge count in the cast to std::size_t
        // below.
        if (!ok || n <= 0)
            return;
        // The table ends at the end of the header; an empty text after the last line break is
        // no line of it.
        const std::size_t end = FLines.back().Length == 0 ? FLines.size() - 1 : FLines.size();
        const std::size_t first = static_cast<std::size_t>(at) + 1;
        // Stops at n lines or at the end of the header, whichever comes first: "PEAKS=3" followed
        // by two lines and a final line break gives two. Empty lines in between are kept and
        // counted.
        for (std::size_t i = first; i < end && i - first < static_cast<std::size_t>(n); ++i)
            list << Line(i).toString();
    }
}

// The point is handed the line with its key still on it and stays untouched when there is no such
// line. fileName serves only the error message.
void TNivoHeader::GetMeasurementPoint(TMeasurementPoint& point, const QString& fileName) const
{
    // Only a line that begins with the key holds the point.
    const std::ptrdiff_t i = LineOf(u"POINTOFMEASUREMENT=");
    if (i < 0)
        return;
    try {
        point.ReadFromSpectrumText(Line(static_cast<std::size_t>(i)));
    } catch (const EMeasurementPointError& e) {
        throw ReaderError(fileName,
                          QStringLiteral("POINTOFMEASUREMENT: %1").arg(QString::fromUtf8(e.what())));
    }
}

// The text goes over whole, not line by line. An ECalibrationError is raised again as a reader
// error so that it names the file.
void TNivoHeader::ReadEnergyCalibration(TClEnergy& calibration, const QString& fileName) const
{
    // The calibrations treat stSPEX and stSpe alike; stSpe is passed for both encodings.
    try {
        calibration.ReadFromSpectrum(FText, stSpe);
    } catch (const ECalibrationError& e) {
        throw ReaderError(fileName,
                          QStringLiteral("energy calibration: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Works as ReadEnergyCalibration does, with its own wording in the error so that the two
// calibrations can be told apart.
void TNivoHeader::ReadFWHMCalibration(TClFw& calibration, const QString& fileName) const
{
    try {
        calibration.ReadFromSpectrum(FText, stSpe);
    } catch (const ECalibrationError& e) {
        throw ReaderError(fileName, QStringLiteral("FWHM calibration: %1").arg(QString::fromUtf8(e.what())));
    }
}
