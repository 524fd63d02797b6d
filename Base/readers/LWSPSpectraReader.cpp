#include "LWSPSpectraReader.h"

#include "LCalibratedNumbering.h"
#include "LReaderSupport.h"
#include "LVendorFile.h"
#include "LVendorText.h"

#include "DateTimeFormat.h"
#include "MessageBox.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr QStringView MarkerTexts[] = {u"$SPEC_ID:", u"$SPEC_REM:",  u"$DATE_MEA:",   u"$MEAS_TIM:",
                                       u"$DATA:",    u"$ENER_DATA:", u"$ENER_TABLE:", u"$ENER_FIT:",
                                       u"$MCA_CAL:", u"$SHAPE_CAL:"};

// The date line: mm/dd/yyyy hh:mm:ss by character positions (1-based, inclusive).
constexpr int MonthFirst = 1, DayFirst = 4, YearFirst = 7, YearLast = 10;
constexpr int HourFirst = 12;
constexpr double PointWeight = 100; // 1 / 0.1^2: the weight of a 0.1 keV uncertainty
constexpr double MeVToKeV = 1000;
// Coefficients without a unit are MeV unless they put the last channel above this energy (keV):
// no gamma spectrometer reaches it, so they are keV, as the format writes them.
constexpr double HighestPlausibleEnergy = 100000;
constexpr int MaxMcaCoefficients = kMaxClassicDegree + 1;

// A field of the date line with the spaces inside it removed; -1 when it is no number.
int DateField(QStringView line, int first, int last)
{
    QString f = Columns(line, first, last).toString();
    f.remove(u' ');
    bool ok = false;
    const int v = f.toInt(&ok);
    return ok ? v : -1;
}

// The start of the "$DATE_MEA:" line: the date, and the time of day when it reads (a date
// without a time is midnight). Time false: a time is written but does not read.
struct TWspStart
{
    std::optional<TDateTime> Date;
    bool TimeRead = true;
};

// The time of day of a clock text "h:mm:ss", with a fraction of a second ("13:41:07.0") and a
// 12-hour clock ("3:12:28 PM") allowed; none when it is no time.
std::optional<TDateTime> ClockTime(QStringView text)
{
    QString t = text.trimmed().toString();
    std::optional<bool> afternoon;
    if (t.endsWith(u"AM", Qt::CaseInsensitive) || t.endsWith(u"PM", Qt::CaseInsensitive)) {
        afternoon = t.endsWith(u"PM", Qt::CaseInsensitive);
        t.chop(2);
        t = t.trimmed();
    }
    const QStringList hms = t.split(u':');
    if (hms.size() != 3)
        return std::nullopt;
    bool okH = false, okM = false;
    int h = hms[0].toInt(&okH);
    const int m = hms[1].toInt(&okM);
    double sec = 0;
    const std::optional<double> s = VendorNumber(hms[2]);
    if (s)
        sec = *s;
    if (!okH || !okM || !s || hms[1].size() != 2 || m < 0 || m > 59 || !(sec >= 0 && sec < 60))
        return std::nullopt;
    if (afternoon) {
        if (h < 1 || h > 12)
            return std::nullopt;
        h = h % 12 + (*afternoon ? 12 : 0);
    }
    if (h < 0 || h > 23)
        return std::nullopt;
    return (h * 3600.0 + m * 60.0 + sec) / 86400.0;
}

TWspStart WspStart(QStringView text)
{
    // Positions count from the line's start: only blanks after the layout are dropped.
    QStringView line = text;
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    TWspStart start;
    TDateTime date = 0;
    if (line.size() < YearLast ||
        !TryEncodeDate(DateField(line, YearFirst, YearLast), DateField(line, MonthFirst, MonthFirst + 1),
                       DateField(line, DayFirst, DayFirst + 1), date))
        return start;
    start.Date = date;
    // A time of midnight is not written by every program.
    const QStringView clock = line.sliced(YearLast);
    if (clock.trimmed().isEmpty())
        return start;
    const std::optional<TDateTime> time = ClockTime(clock);
    if (!time) {
        start.TimeRead = false;
        return start;
    }
    start.Date = ComposeDateTime(date, *time);
    return start;
}

// The energy of a channel by a polynomial, lowest order first.
double Polynomial(const TClEnRec& rec, double channel)
{
    double e = 0;
    for (int k = rec.LowPow; k >= 0; --k)
        e = e * channel + rec.LowCoeff[k];
    return e;
}

} // namespace

bool TWSPSpectraReader::LoadFromFile(const QString& fileName)
{
    Load(TVendorFile::Read(fileName));
    return true;
}

void TWSPSpectraReader::Load(const TVendorFile& file)
{
    LoadLines(file.FileName(), VendorTextLines(file));
}

QStringView TWSPSpectraReader::TextLine(int line, const QString& what) const
{
    if (line < 0 || line >= FLines.Count())
        throw VendorLineError(FFileName, line,
                              QStringLiteral("%1 is missing: the file ends before this line").arg(what));
    return FLines[line];
}

double TWSPSpectraReader::Number(int line, QStringView word, const QString& what) const
{
    const std::optional<double> v = VendorNumber(word);
    if (!v || !std::isfinite(*v))
        throw VendorLineError(FFileName, line,
                              QStringLiteral("%1 \"%2\" is not a number").arg(what, word.toString()));
    return *v;
}

int TWSPSpectraReader::Whole(int line, QStringView word, const QString& what) const
{
    const std::optional<qint64> v = VendorInteger(word);
    if (!v || *v < 0 || *v > std::numeric_limits<int>::max())
        throw VendorLineError(FFileName, line,
                              QStringLiteral("%1 \"%2\" is not a whole number").arg(what, word.toString()));
    return static_cast<int>(*v);
}

void TWSPSpectraReader::LoadLines(const QString& fileName, TTextLines lines)
{
    FreeData();
    SetNames(fileName);
    FLines = std::move(lines);
    FMarkers.fill(-1);
    // Every marker begins with '$': lines without one (the counts) are never looked at.
    for (const qsizetype i : FLines.LinesHolding(u'$')) {
        const QStringView line = FLines[i];
        for (int m = 0; m < mCount; ++m)
            if (line.contains(MarkerTexts[m])) {
                FMarkers[m] = static_cast<int>(i);
                break;
            }
    }
    // The suite's earlier writer gave its energy points (and their copy under "$ENER_DATA_X:")
    // in the spectrum's channel numbers and wrote no "$SPEC_ID:": its files keep them so.
    for (qsizetype i = 0; FMarkers[mSpecId] < 0 && i < FLines.Count(); ++i)
        if (FLines[i].startsWith(u"$ENER_DATA_X:"))
            FPointsInChannelNumbers = true;
    QStringList missing;
    for (TMarker m : {mDate, mTime, mData})
        if (FMarkers[m] < 0)
            missing << MarkerTexts[m].toString();
    if (!missing.isEmpty())
        throw VendorFileError(FFileName,
                              QStringLiteral("the marker lines %1 are missing").arg(missing.join(u", ")));

    ReadStart();
    const int t = FMarkers[mTime] + 1;
    const QStringView times = TextLine(t, QStringLiteral("the times"));
    FLiveTime = Number(t, SpaceWord(times, 0), QStringLiteral("the live time"));
    FRealTime = Number(t, SpaceWord(times, 1), QStringLiteral("the real time"));
    ReadCounts();
    ReadFileCalibration();
    Linearize();
}

void TWSPSpectraReader::ReadStart()
{
    const int line = FMarkers[mDate] + 1;
    const QStringView text = TextLine(line, QStringLiteral("the start date"));
    const TWspStart start = WspStart(text);
    FMeasBegin = start.Date;
    if (start.Date && start.TimeRead)
        return;
    MessageBox::Warning(
        QStringLiteral("Attention"),
        start.Date
            ? QStringLiteral("The start time \"%1\" in line %2 of %3 is not a time hh:mm:ss: the "
                             "measurement is taken to start at midnight of its date.")
                  .arg(Columns(text, HourFirst, static_cast<int>(text.size())).trimmed().toString())
                  .arg(line + 1)
                  .arg(FFileName)
            : QStringLiteral("The start \"%1\" in line %2 of %3 is not a date mm/dd/yyyy hh:mm:ss: the "
                             "spectrum has no start date.")
                  .arg(text.trimmed().toString())
                  .arg(line + 1)
                  .arg(FFileName));
}

void TWSPSpectraReader::ReadCounts()
{
    const int head = FMarkers[mData] + 1;
    const QStringView range = TextLine(head, QStringLiteral("the channel range"));
    const int first = Whole(head, SpaceWord(range, 0), QStringLiteral("the first channel"));
    const int last = Whole(head, SpaceWord(range, 1), QStringLiteral("the last channel"));
    if (last < first)
        throw VendorLineError(
            FFileName, head,
            QStringLiteral("the last channel %1 lies before the first %2").arg(last).arg(first));
    const auto tooMany = [&] {
        return VendorLineError(FFileName, head,
                               QStringLiteral("%1 channels, more than the %2 a spectrum may have")
                                   .arg(static_cast<qint64>(last) + 1)
                                   .arg(MaxChannels));
    };
    // Files of the suite's earlier writer list one empty channel after the last: a full spectrum's
    // file names one channel more than a spectrum holds.
    if (last > MaxChannels)
        throw tooMany();
    const std::size_t n = static_cast<std::size_t>(last) + 1;
    // Channels below the first are empty. Filled as lines are read, so the channel range never
    // drives an allocation beyond the file.
    FCounts.assign(static_cast<std::size_t>(first), 0);
    for (int line = head + 1; FCounts.size() < n; ++line) {
        const QStringView text = line < FLines.Count() ? FLines[line] : QStringView();
        if (line >= FLines.Count() || text.startsWith(u'$'))
            throw VendorLineError(FFileName, line,
                                  QStringLiteral("the counts end after %1 of %2 channels")
                                      .arg(FCounts.size() - static_cast<std::size_t>(first))
                                      .arg(n - static_cast<std::size_t>(first)));
        TWordCursor words(text, u' ', u'\t');
        QStringView w;
        std::optional<std::uint32_t> count;
        // A word that is not a count (letters, a fraction, a number beyond 32 bits) is a damaged
        // file, never a channel to show as empty.
        while (words.NextCount(w, count)) {
            if (!count)
                throw VendorLineError(FFileName, line,
                                      QStringLiteral("the count \"%1\" is not a whole number of counts "
                                                     "from 0 to 4294967295")
                                          .arg(w.toString()));
            FCounts.push_back(*count);
        }
    }
    FCounts.resize(n);
    if (n > static_cast<std::size_t>(MaxChannels)) {
        if (FCounts.back() != 0)
            throw tooMany();
        FCounts.pop_back();
    }
}

void TWSPSpectraReader::ReadFileCalibration()
{
    // The coefficients of "$MCA_CAL:" are the curve itself; "$ENER_DATA:" points, fitted with a
    // straight line, serve only files without them, and the straight line of "$ENER_FIT:" files
    // with neither.
    if (FMarkers[mMcaCal] >= 0)
        ReadMcaCalibration();
    if (FMarkers[mEnergyFit] >= 0)
        ReadEnergyFit();
    if (FMarkers[mEnergyData] >= 0 && !FMcaCal) {
        const int head = FMarkers[mEnergyData] + 1;
        const int p = Whole(head, SpaceWord(TextLine(head, QStringLiteral("the point count")), 0),
                            QStringLiteral("the point count"));
        for (int i = 0; i < p; ++i) {
            const int line = head + 1 + i;
            const QStringView l = TextLine(line, QStringLiteral("an energy point"));
            FEnergyPoints.push_back({Number(line, SpaceWord(l, 0), QStringLiteral("the channel")),
                                     Number(line, SpaceWord(l, 1), QStringLiteral("the energy")),
                                     PointWeight});
        }
    }
    if (FMarkers[mEnergyTable] >= 0) {
        const int head = FMarkers[mEnergyTable] + 1;
        const int r = Whole(head, SpaceWord(TextLine(head, QStringLiteral("the row count")), 0),
                            QStringLiteral("the row count"));
        for (int i = 0; i < r; ++i) {
            const int line = head + 1 + i;
            const QStringView l = TextLine(line, QStringLiteral("an energy table row"));
            FTableChannels.push_back(Number(line, SpaceWord(l, 0), QStringLiteral("the channel")));
            FTableEnergies.push_back(Number(line, SpaceWord(l, 1), QStringLiteral("the energy")));
        }
    }
}

void TWSPSpectraReader::ReadMcaCalibration()
{
    // The coefficients run up to the first word that is no number: their unit.
    const int line = FMarkers[mMcaCal] + 2;
    TWordCursor words(TextLine(line, QStringLiteral("the MCA calibration")));
    TClEnRec rec;
    int k = 0;
    QStringView w, unit;
    while (words.Next(w)) {
        const std::optional<double> c = VendorNumber(w);
        const bool isUnit =
            w.compare(u"keV", Qt::CaseInsensitive) == 0 || w.compare(u"MeV", Qt::CaseInsensitive) == 0;
        if (isUnit) {
            unit = w;
            break;
        }
        // A damaged coefficient ("nan", letters) is never read as 0 or taken for a unit.
        if (!c || !std::isfinite(*c))
            throw VendorLineError(FFileName, line,
                                  QStringLiteral("the calibration coefficient \"%1\" is neither a number nor "
                                                 "the unit keV or MeV")
                                      .arg(w.toString()));
        if (k < MaxMcaCoefficients)
            rec.LowCoeff[k++] = *c;
    }
    // No coefficients, or all of them 0: no calibration (points, when the file has them, serve).
    if (std::all_of(rec.LowCoeff.begin(), rec.LowCoeff.begin() + k, [](double c) { return c == 0; }))
        return;
    rec.LowPow = k - 1;
    double toKeV = MeVToKeV;
    if (unit.compare(u"keV", Qt::CaseInsensitive) == 0) {
        toKeV = 1;
    } else if (unit.compare(u"MeV", Qt::CaseInsensitive) != 0) {
        const double lastChannel = static_cast<double>(std::max<std::size_t>(FCounts.size(), 1) - 1);
        if (std::fabs(Polynomial(rec, lastChannel)) * MeVToKeV > HighestPlausibleEnergy) {
            toKeV = 1;
            MessageBox::Warning(
                QStringLiteral("Attention"),
                QStringLiteral("The MCA calibration in line %1 of %2 names no unit; read in MeV it puts "
                               "the last channel above 100 MeV, so its coefficients are taken in keV.")
                    .arg(line + 1)
                    .arg(FFileName));
        }
    }
    for (int i = 0; i < k; ++i)
        rec.LowCoeff[i] *= toKeV;
    FMcaCal = rec;
}

void TWSPSpectraReader::ReadEnergyFit()
{
    // Offset and slope, keV over the channel index from 0; words after them are not read.
    const int line = FMarkers[mEnergyFit] + 1;
    TWordCursor words(TextLine(line, QStringLiteral("the energy fit")));
    TClEnRec rec;
    rec.LowPow = 1;
    const char* const names[] = {"offset", "slope"};
    for (int k = 0; k < 2; ++k) {
        QStringView w;
        if (!words.Next(w))
            throw VendorLineError(FFileName, line,
                                  QStringLiteral("the energy fit has no %1").arg(QLatin1String(names[k])));
        rec.LowCoeff[k] = Number(line, w, QStringLiteral("the energy fit %1").arg(QLatin1String(names[k])));
    }
    // "0 0": no calibration.
    if (rec.LowCoeff[0] != 0 || rec.LowCoeff[1] != 0)
        FEnergyFit = rec;
}

void TWSPSpectraReader::ApplyFileCalibration(TClEnergy& calibration) const
{
    if (FMcaCal) {
        calibration.SetClEnRec(FileRecordToModel(*FMcaCal));
    } else if (FMarkers[mEnergyData] < 0 && FEnergyFit) {
        calibration.SetClEnRec(FileRecordToModel(*FEnergyFit));
    } else if (FMarkers[mEnergyData] >= 0) {
        // Energy = channel until the points are fitted; the record first, as handing it over
        // clears the points of a zoned calibration.
        TClEnRec rec;
        rec.LowPow = 1;
        rec.LowCoeff[1] = 1;
        calibration.SetClEnRec(rec);
        calibration.Data().Clear();
        const double toChannel = FPointsInChannelNumbers ? 0 : FileIndexToChannel;
        for (const T3Point& p : FEnergyPoints)
            calibration.Data().Add(T3Point{p.X + toChannel, p.Y, p.W});
        calibration.Calibrate();
    }
}

void TWSPSpectraReader::Linearize()
{
    if (FMarkers[mEnergyTable] < 0 || FCounts.size() < 2)
        return;
    const std::size_t n = FCounts.size();
    if (FTableEnergies.size() < n) {
        MessageBox::Warning(
            QStringLiteral("Attention"),
            QStringLiteral("The energy table of %1 has %2 rows, fewer than the %3 channels of the "
                           "spectrum: the energy calibration cannot be converted.")
                .arg(FFileName)
                .arg(FTableEnergies.size())
                .arg(n));
        return;
    }
    if (!MessageBox::Confirm(QStringLiteral("Confirm"),
                             QStringLiteral("Convert spectrum energy calibration?")))
        return;
    std::vector<double> smoothed = FTableEnergies;
    SmoothMovingAverage(SmoothingHalfWidth, smoothed);
    const double slope = smoothed[n - 1] / static_cast<double>(n - 1); // keV per channel
    TClEnRec rec;
    rec.LowPow = 1;
    rec.LowCoeff[1] = slope;
    TClEnergy linear, fromFile;
    linear.SetClEnRec(FileRecordToModel(rec));
    ApplyFileCalibration(fromFile);
    if (linear.IsEqual(fromFile))
        return;
    if (!(slope > 0) || !std::isfinite(slope)) {
        MessageBox::Warning(QStringLiteral("Attention"),
                            QStringLiteral("The energy table of %1 does not rise to the last channel: the "
                                           "energy calibration cannot be converted.")
                                .arg(FFileName));
        return;
    }
    // The re-binning looks up the first N rows only.
    smoothed.resize(n);
    const std::vector<double> channels(FTableChannels.begin(),
                                       FTableChannels.begin() + static_cast<std::ptrdiff_t>(n));
    FCounts = LinearizeCounts(FCounts, slope, channels, smoothed);
    FLinearCalibr = FileRecordToModel(rec);
    FNeedLinearize = true;
}

void TWSPSpectraReader::SmoothMovingAverage(int halfWidth, std::vector<double>& values)
{
    const std::size_t h = static_cast<std::size_t>(halfWidth);
    const std::size_t m = values.size();
    if (m < 2 * h + 1)
        return;
    const std::vector<double> copy = values;
    for (std::size_t j = h; j + h < m; ++j) {
        double sum = 0;
        for (std::size_t k = j - h; k <= j + h; ++k)
            sum += copy[k];
        values[j] = sum / static_cast<double>(2 * h + 1);
    }
}

double TWSPSpectraReader::EnergyToTableChannel(const std::vector<double>& x, const std::vector<double>& y,
                                               double energy)
{
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t k = 1; k < n; ++k)
        if (y[k] > energy) {
            const double dy = y[k] - y[k - 1];
            // Rows of equal energy give no slope: the channel of the lower row.
            if (!(dy > 0))
                return x[k - 1];
            return x[k - 1] + (x[k] - x[k - 1]) * (energy - y[k - 1]) / dy;
        }
    return 0;
}

std::vector<std::uint32_t> TWSPSpectraReader::LinearizeCounts(const std::vector<std::uint32_t>& counts,
                                                              double slope, const std::vector<double>& x,
                                                              const std::vector<double>& y)
{
    const std::size_t n = counts.size();
    std::vector<std::uint32_t> result(n, 0);
    if (n < 2 || !(slope > 0))
        return result;
    // On the line through zero with a positive slope every channel has a non-negative, rising
    // energy: the range is the whole spectrum. Edges P[j] are table channels; 0 marks a missing one.
    std::vector<double> edge(n + 1, 0);
    std::size_t first = 0, last = n - 1;
    for (std::size_t j = first; j <= last; ++j) {
        const double p = EnergyToTableChannel(x, y, slope * static_cast<double>(j));
        // Below the table's first channel the range starts later; once inside the table, an
        // energy above every row (p is then 0) ends it like one beyond the last channel, so a
        // channel at the top never empties one at the bottom.
        if (p < 1 && j == first) {
            ++first;
        } else if (p < 1 || p > static_cast<double>(n - 1)) {
            last = j;
            break;
        } else {
            edge[j] = p;
        }
    }
    for (std::size_t j = first; j <= last && j < n; ++j) {
        const double lo = edge[j], hi = edge[j + 1];
        if (!(lo < hi))
            continue;
        const auto a = static_cast<std::size_t>(lo), b = static_cast<std::size_t>(hi);
        double sum = 0;
        for (std::size_t k = a; k <= b; ++k)
            sum += counts[k];
        sum -= (lo - std::floor(lo)) * counts[a];
        sum -= (1 - (hi - std::floor(hi))) * counts[b];
        result[j] = RoundCount(sum);
    }
    return result;
}

void TWSPSpectraReader::FreeData()
{
    TVendorSpectraReader::FreeData();
    FLines = TTextLines();
    FMeasBegin.reset();
    FEnergyPoints.clear();
    FMcaCal.reset();
    FEnergyFit.reset();
    FTableChannels.clear();
    FTableEnergies.clear();
    FNeedLinearize = false;
    FPointsInChannelNumbers = false;
    FLinearCalibr = TClEnRec{};
}

bool TWSPSpectraReader::GetFloat(const QString& key, double& value) const
{
    return AnswerTimes(key, FLiveTime, FRealTime, value);
}

bool TWSPSpectraReader::GetDateTime(const QString& key, TDateTime& value) const
{
    return SameKey(key, u"measbegin") && AnswerKnown(FMeasBegin, value);
}

void TWSPSpectraReader::ReadEnergyCalibration(TClEnergy& calibration) const
{
    if (!FNeedLinearize) {
        ApplyFileCalibration(calibration);
        return;
    }
    calibration.SetClEnRec(FLinearCalibr);
    calibration.SetClBeg(1);
    calibration.SetClEnd(static_cast<int>(FCounts.size()));
}
