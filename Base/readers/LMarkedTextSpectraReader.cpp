/*
 * Parses text spectra whose sections are introduced by marker lines, in two layouts chosen by
 * FIms: fixed columns when it is set, mostly space-separated words when it is not. LoadLines first
 * records where each marker stands, refuses the file if a required one is absent, and then reads
 * times, comment, calibration points and counts relative to those positions. A malformed value
 * raises an error naming the file and line. The Get methods answer from the parsed fields, and the
 * two calibration methods build their result from the stored points on each call.
 */
#include "LMarkedTextSpectraReader.h"

#include "LCalibratedNumbering.h"
#include "LReaderSupport.h"
#include "LVendorFile.h"
#include "LVendorText.h"

#include "DateTimeFormat.h"
#include "NumberFormat.h"

#include <limits>

namespace {

// Indexed by TMarker, as FMarkers is, so the order here must match the enumeration. LoadLines also
// relies on the header text coming just before the comment text.
constexpr QStringView MarkerTexts[] = {u"#Header",   u"#Comment",      u"#Collection",   u"#Acquisition",
                                       u"#g_Energy", u"#g_Resolution", u"#g_Efficiency", u"#g_Spectrum"};

// Column ranges (1-based, inclusive) of the IMS lines.
constexpr int DateFirst = 1, DateLast = 10, TimeFirst = 12, TimeLast = 21;
// Only the first columns are needed for the collection end: ReadDateTime takes the widths from the
// start fields, which gives columns 23 to 32 and 34 to 43.
constexpr int EndDateFirst = 23, EndTimeFirst = 34;
constexpr int RealFirst = 23, RealLast = 36, LiveFirst = 38, LiveLast = 51;
constexpr int ValueFirst = 1, ValueLast = 16, Value2First = 18, Value2Last = 33;
constexpr int DetectorFirst = 7, DetectorLast = 15, GeometryFirst = 19, GeometryLast = 35;
constexpr int CountsPerLine = 5;

// Fixes the decimal point, so parsing does not depend on the separator in the default settings.
const TFormatSettings& PointSettings()
{
    static const TFormatSettings s = TFormatSettings().WithDecimalSeparator(u'.');
    return s;
}

} // namespace

// Takes the index from 0 used throughout the parsing and shows it counted from 1.
ESpectraReaderError TMarkedTextSpectraReader::Error(int line, const QString& what) const
{
    return VendorFileError(FFileName, QStringLiteral("line %1: %2").arg(line + 1).arg(what));
}

// Guards the lines expected right after a marker, since the marker may be the last line of the
// file. The view returned points into FLines and is valid only while those lines are held.
QStringView TMarkedTextSpectraReader::TextLine(int line, const QString& what) const
{
    if (line < 0 || line >= FLines.Count())
        throw Error(line, QStringLiteral("%1 is missing: the file ends before this line").arg(what));
    return FLines[line];
}

double TMarkedTextSpectraReader::ReadNumber(int line, QStringView text, const QString& what) const
{
    double v = 0;
    if (!TryStrToFloat(text.trimmed(), v, PointSettings()))
        throw Error(line, QStringLiteral("%1 \"%2\" is not a number").arg(what, text.trimmed().toString()));
    return v;
}

// Date and time are cut at fixed columns in both layouts. For "10:20:30.5" the hours and minutes
// are encoded as 10:20:00 and the 30.5 seconds are added as a fraction of the day's 86400, which
// keeps the part below a second.
TDateTime TMarkedTextSpectraReader::ReadDateTime(int line, int dateColumn, int timeColumn,
                                                 const QString& what) const
{
    const QStringView l = TextLine(line, what);
    const QString date = Columns(l, dateColumn, dateColumn + DateLast - DateFirst).trimmed().toString();
    QString time = Columns(l, timeColumn, timeColumn + TimeLast - TimeFirst).trimmed().toString();
    // Fractions of a second follow '.' (or the ',' of some regional settings).
    time.replace(u',', u'.');
    const QStringList ymd = date.split(u'/');
    const QStringList hms = time.split(u':');
    bool ok = ymd.size() == 3 && hms.size() == 3;
    int f[5] = {};
    // toInt overwrites ok at each call, so the loop has to stop at the first failure; a good field
    // after a bad one would otherwise hide it.
    for (int i = 0; ok && i < 3; ++i)
        f[i] = ymd[i].toInt(&ok);
    for (int i = 0; ok && i < 2; ++i)
        f[3 + i] = hms[i].toInt(&ok);
    double seconds = 0;
    // Staying below 60 keeps the added seconds from running into the next minute.
    ok = ok && TryStrToFloat(hms.value(2), seconds, PointSettings()) && seconds >= 0 && seconds < 60;
    TDateTime d = 0, t = 0;
    if (!ok || !TryEncodeDate(f[0], f[1], f[2], d) || !TryEncodeTime(f[3], f[4], 0, 0, t))
        throw Error(
            line,
            QStringLiteral("%1 \"%2 %3\" is not a date and time YYYY/MM/DD hh:mm:ss").arg(what, date, time));
    return ComposeDateTime(d, t + seconds / 86400.0);
}

// Reads the lines strictly between two markers, each point with weight 1. If either marker is
// absent, or the end marker comes first, the result is empty and no error is raised. A blank line
// in the word layout is refused.
std::vector<T3Point> TMarkedTextSpectraReader::ReadPoints(TMarker from, TMarker to, bool energyFirst) const
{
    std::vector<T3Point> points;
    if (Line(from) < 0 || Line(to) < 0)
        return points;
    for (int i = Line(from) + 1; i < Line(to); ++i) {
        const QStringView l = FLines[i];
        QStringView a, b;
        if (FIms) {
            a = Columns(l, ValueFirst, ValueLast);
            b = Columns(l, Value2First, Value2Last);
        } else {
            TWordCursor words(l);
            if (!words.Next(a) || !words.Next(b))
                throw Error(i, QStringLiteral("a calibration line holds two numbers"));
        }
        const double first = ReadNumber(i, a, QStringLiteral("the first value"));
        const double second = ReadNumber(i, b, QStringLiteral("the second value"));
        // Energy lines give energy then channel: the point is (channel, energy).
        points.push_back(energyFirst ? T3Point{second, first, 1} : T3Point{first, second, 1});
    }
    return points;
}

// The line after the marker declares the channel count, and rows of counts follow. Row i starts at
// channel 5 * i whatever its label says. With 7 channels declared, row 0 fills 0 to 4 and row 1
// fills 5 and 6, which ends the reading.
std::vector<std::uint32_t> TMarkedTextSpectraReader::ReadCounts() const
{
    const int s = Line(mSpectrum);
    const QStringView head = SpaceWord(TextLine(s + 1, QStringLiteral("the channel count")), 0);
    const std::optional<qint64> declared = VendorInteger(head);
    // Only the range of int is enforced here; MaxChannels is applied when GetData copies the
    // counts out.
    if (!declared || *declared < 0 || *declared > std::numeric_limits<int>::max())
        throw Error(
            s + 1,
            QStringLiteral("the channel count \"%1\" is not a number of channels").arg(head.toString()));
    const std::size_t n = static_cast<std::size_t>(*declared);
    // Filled as lines are read, so a channel count larger than the file never drives allocation.
    std::vector<std::uint32_t> counts;
    std::size_t stored = 0;
    for (int i = 0; stored < n; ++i) {
        const int line = s + 2 + i;
        if (line >= FLines.Count())
            throw Error(line, QStringLiteral("the counts end after %1 of %2 channels").arg(stored).arg(n));
        TWordCursor words(FLines[line]);
        QStringView w;
        // The first word labels the line; the counts follow it.
        if (!words.Next(w))
            continue;
        std::optional<std::uint32_t> v;
        for (std::size_t channel = std::size_t(CountsPerLine) * std::size_t(i); words.NextCount(w, v);
             ++channel) {
            if (!v)
                throw Error(
                    line,
                    QStringLiteral("the count \"%1\" is not a whole number of counts").arg(w.toString()));
            // After a short row the next one starts past the end of the vector, and resize fills
            // the gap with zeros: three counts in row 0 leave channels 3 and 4 at 0.
            if (channel == counts.size())
                counts.push_back(*v);
            else if (channel > counts.size())
                counts.resize(channel + 1);
            counts[channel] = *v;
            stored = channel + 1;
        }
    }
    // At least n channels are present by now, so this only drops extra counts on the last row
    // read.
    counts.resize(n);
    return counts;
}

bool TMarkedTextSpectraReader::LoadFromFile(const QString& fileName)
{
    Load(TVendorFile::Read(fileName));
    return true;
}

void TMarkedTextSpectraReader::Load(const TVendorFile& file)
{
    LoadLines(file.FileName(), VendorTextLines(file));
}

void TMarkedTextSpectraReader::LoadLines(const QString& fileName, TTextLines lines)
{
    FreeData();
    FFileName = fileName;
    FName = VendorBareName(fileName);
    FShifr = FName;
    FLines = std::move(lines);
    // Positions from an earlier load must go, because -1 is what marks a section as absent.
    FMarkers.fill(-1);
    if (FIms)
        FMarkers[mHeader] = 0;
    // Every marker begins with '#': lines without one (the counts) are never looked at.
    for (const qsizetype i : FLines.LinesHolding(u'#')) {
        const QStringView line = FLines[i];
        // The text may stand anywhere in the line, and the first match in table order wins. If a
        // marker occurs on several lines, the one visited last is kept.
        for (int m = FIms ? mHeader : mComment; m < mCount; ++m)
            if (line.contains(MarkerTexts[m])) {
                FMarkers[m] = static_cast<int>(i);
                break;
            }
    }

    const std::vector<TMarker> required =
        FIms ? std::vector<TMarker>{mSpectrum, mAcquisition, mEnergy, mResolution, mEfficiency}
             : std::vector<TMarker>{mSpectrum, mAcquisition, mCollection};
    // All absent markers are gathered first, so one message names them together.
    QStringList missing;
    for (TMarker m : required)
        if (Line(m) < 0)
            missing << MarkerTexts[m].toString();
    if (!missing.isEmpty())
        throw VendorFileError(FFileName,
                              QStringLiteral("the marker lines %1 are missing").arg(missing.join(u", ")));

    if (FIms && Line(mHeader) + 1 < FLines.Count()) {
        FHasHeaderLine = true;
        FDetector = Columns(FLines[Line(mHeader) + 1], DetectorFirst, DetectorLast).toString();
        FGeometry = Columns(FLines[Line(mHeader) + 1], GeometryFirst, GeometryLast).toString();
    }

    const int a = Line(mAcquisition) + 1;
    // This call also proves that line a exists; the direct uses of FLines[a] below depend on it
    // coming first.
    FMeasBegin = ReadDateTime(a, DateFirst, TimeFirst, QStringLiteral("the acquisition start"));
    if (FIms) {
        FRealTime = ReadNumber(a, Columns(FLines[a], RealFirst, RealLast), QStringLiteral("the real time"));
        FLiveTime = ReadNumber(a, Columns(FLines[a], LiveFirst, LiveLast), QStringLiteral("the live time"));
    } else {
        // Words count from 0, after the date and the time: "2020/03/05 10:20:30 3700 3600" gives
        // real time 3700 and live time 3600.
        FRealTime = ReadNumber(a, SpaceWord(FLines[a], 2), QStringLiteral("the real time"));
        FLiveTime = ReadNumber(a, SpaceWord(FLines[a], 3), QStringLiteral("the live time"));
    }
    if (Line(mCollection) >= 0) {
        const int c = Line(mCollection) + 1;
        FPrepBegin = ReadDateTime(c, DateFirst, TimeFirst, QStringLiteral("the collection start"));
        FPrepEnd = ReadDateTime(c, EndDateFirst, EndTimeFirst, QStringLiteral("the collection end"));
    }
    if (Line(mComment) >= 0 && Line(mCollection) > Line(mComment) + 1)
        FComment = FLines.Join(Line(mComment) + 1, Line(mCollection) - Line(mComment) - 1, u"\r\n");

    FEnergyPoints = ReadPoints(mEnergy, mResolution, true);
    if (FIms)
        FWidthPoints = ReadPoints(mResolution, mEfficiency, false);
    FCounts = ReadCounts();
}

// The markers, names, measurement start and live and real times keep their values here; LoadLines
// sets them again.
void TMarkedTextSpectraReader::FreeData()
{
    FLines = TTextLines();
    FCounts.clear();
    FEnergyPoints.clear();
    FWidthPoints.clear();
    FComment.clear();
    FPrepBegin.reset();
    FPrepEnd.reset();
    FDetector.clear();
    FGeometry.clear();
    FHasHeaderLine = false;
}

bool TMarkedTextSpectraReader::GetString(const QString& key, QString& value) const
{
    if (SameKey(key, u"name"))
        value = FName;
    else if (SameKey(key, u"filename"))
        value = FFileName;
    else if (SameKey(key, u"shifer"))
        value = FShifr;
    else if (SameKey(key, u"comment"))
        value += FComment;
    else if (FIms && FHasHeaderLine && SameKey(key, u"detector"))
        value = FDetector;
    else if (FIms && FHasHeaderLine && SameKey(key, u"geometry"))
        value = FGeometry;
    else
        return false;
    return true;
}

// Answering false tells the caller that the key has no value, where the abstract reader's default
// would raise EAbstractError.
bool TMarkedTextSpectraReader::GetInteger(const QString&, int&) const
{
    return false;
}

bool TMarkedTextSpectraReader::GetFloat(const QString& key, double& value) const
{
    return AnswerTimes(key, FLiveTime, FRealTime, value);
}

bool TMarkedTextSpectraReader::GetDateTime(const QString& key, TDateTime& value) const
{
    if (SameKey(key, u"measbegin"))
        value = FMeasBegin;
    else if (SameKey(key, u"prepbegin") && FPrepBegin)
        value = *FPrepBegin;
    else if (SameKey(key, u"prepend") && FPrepEnd)
        value = *FPrepEnd;
    else
        return false;
    return true;
}

int TMarkedTextSpectraReader::GetData(std::span<std::uint32_t> buffer) const
{
    return CopyCounts(FCounts, buffer);
}

void TMarkedTextSpectraReader::ReadEnergyCalibration(TClEnergy& calibration) const
{
    // The record first: handing it over clears the points of a zoned calibration.
    TClEnRec rec;
    rec.LowPow = 1;
    calibration.SetClEnRec(rec);
    calibration.Data().Clear();
    // The files give channels by index from 0.
    for (const T3Point& p : FEnergyPoints)
        calibration.Data().Add(T3Point{p.X + FileIndexToChannel, p.Y, p.W});
    calibration.Calibrate();
}

void TMarkedTextSpectraReader::ReadFWHMCalibration(TClFw& calibration) const
{
    // Width points are read only in the column layout, so otherwise the calibration is left
    // untouched.
    if (!FIms)
        return;
    calibration.Data().Clear();
    for (const T3Point& p : FWidthPoints)
        calibration.Data().Add(p);
    calibration.SetPower(1);
    calibration.Calibrate();
}

// Empty on purpose in effect: a caller gets nothing added instead of the EAbstractError of the
// default.
void TMarkedTextSpectraReader::GetStrings(const QString&, QStringList&) const {}
void TMarkedTextSpectraReader::GetMeasurementPoint(TMeasurementPoint&) const {}
