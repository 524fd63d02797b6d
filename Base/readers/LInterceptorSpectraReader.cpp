/*
 * Turns a text of labelled lines into the fields the reader answers from. Loading runs from
 * LoadFromFile through Load to LoadLines, which clears the previous state, keeps the lines and
 * looks each label up with Value. The times, start and comment are parsed there once, so the Get
 * methods only hand out stored results. The counts end up in FCounts, sized by the declared length
 * and not by the block found.
 */
#include "LInterceptorSpectraReader.h"

#include "LCalibratedNumbering.h"

#include "LVendorFile.h"
#include "LVendorText.h"

#include "DateTimeFormat.h"

#include <limits>

namespace {

// The padding belongs to the match: Value compares these texts as exact, case-sensitive prefixes,
// so a label spaced differently counts as absent.
constexpr QStringView LengthLabel = u"Length       :";
constexpr QStringView StartLabel = u"Starttime    :";
constexpr QStringView LiveLabel = u"Livetime     :";
constexpr QStringView RealLabel = u"Realtime     :";
constexpr QStringView CalibLabel = u"CalibCoeff   :";
constexpr QStringView CommentLabel = u"Comment      :";
constexpr QStringView CountsLabel = u"SpectrumText :";
constexpr int CountsPerLine = 8;
// The calibration value "a=.. b=.. c=..": its third word gives keV per channel.
constexpr int SlopeWord = 2;

} // namespace

bool TInterceptorSpectraReader::LoadFromFile(const QString& fileName)
{
    Load(TVendorFile::Read(fileName));
    return true;
}

void TInterceptorSpectraReader::Load(const TVendorFile& file)
{
    LoadLines(file.FileName(), VendorTextLines(file));
}

// An absent label gives empty text and line -1, while a label with nothing after it gives empty
// text and its real line. Callers that take only the text treat the two alike.
std::pair<QString, int> TInterceptorSpectraReader::Value(QStringView label) const
{
    for (qsizetype i = 0; i < FLines.Count(); ++i)
        if (FLines[i].startsWith(label))
            return {FLines[i].sliced(label.size()).trimmed().toString(), static_cast<int>(i)};
    return {QString(), -1};
}

void TInterceptorSpectraReader::LoadLines(const QString& fileName, TTextLines lines)
{
    FreeData();
    SetNames(fileName);
    FLines = std::move(lines);

    const auto [length, lengthLine] = Value(LengthLabel);
    const std::optional<qint64> n = VendorInteger(length);
    if (!n || *n < 0)
        throw VendorFileError(FFileName,
                              QStringLiteral("the line \"Length       :\" does not give a channel count"));
    // Checked before FCounts is sized, so the declared length cannot drive a huge allocation.
    if (*n > MaxChannels)
        throw VendorLineError(
            FFileName, lengthLine,
            QStringLiteral("%1 channels, more than the %2 a spectrum may have").arg(*n).arg(MaxChannels));

    const auto [start, startLine] = Value(StartLabel);
    if (!start.isEmpty()) {
        // dd.mm.yyyy hh:mm:ss
        const qsizetype space = start.indexOf(u' ');
        // "05.03.2020 10:20:30" splits at index 10 into day 5, month 3, year 2020 and the time.
        // Without a space, left(-1) returns the whole text and the time is taken as 0, which is
        // midnight.
        const QStringList dmy = start.left(space).split(u'.');
        const std::optional<TDateTime> time =
            space < 0 ? std::optional<TDateTime>(0) : ParseVendorTime(start.mid(space));
        TDateTime date = 0;
        if (dmy.size() != 3 || !time || !TryEncodeDate(dmy[2].toInt(), dmy[1].toInt(), dmy[0].toInt(), date))
            throw VendorLineError(
                FFileName, startLine,
                QStringLiteral("the start \"%1\" is not a date and time dd.mm.yyyy hh:mm:ss").arg(start));
        FMeasBegin = ComposeDateTime(date, *time);
    }
    // A time written but not a number is a damaged file, never a time left out.
    const auto time = [&](QStringView label, const char* what) -> std::optional<double> {
        const auto [text, line] = Value(label);
        if (text.isEmpty())
            return std::nullopt;
        const std::optional<double> v = VendorNumber(text);
        if (!v)
            throw VendorLineError(
                FFileName, line,
                QStringLiteral("the %1 \"%2\" is not a number of seconds").arg(QLatin1String(what), text));
        return v;
    };
    FLiveTime = time(LiveLabel, "live time");
    FRealTime = time(RealLabel, "real time");
    FComment = Value(CommentLabel).first;

    // FreeData leaves FEnergy alone, so it is reset here; otherwise a file without a slope would
    // keep the previous one. From "a=0 b=0 c=0.5" only the third word is used, giving LowCoeff[1]
    // = 0.5.
    FEnergy = TClEnRec{};
    const QString calibration = Value(CalibLabel).first;
    const QStringView slope = SpaceWord(calibration, SlopeWord);
    if (slope.startsWith(u"c=")) {
        FEnergy.LowPow = 1;
        FEnergy.LowCoeff[1] = VendorNumber(slope.mid(2)).value_or(0);
    }

    // The counts block fills channels eight a line; channels it does not reach stay 0.
    FCounts.assign(static_cast<std::size_t>(*n), 0);
    const int block = Value(CountsLabel).second;
    // Without a counts block the spectrum is left with no channels, not with *n channels of zeros.
    if (block < 0) {
        FCounts.clear();
        return;
    }
    for (qsizetype line = block + 1; line < FLines.Count(); ++line) {
        // The channel follows from the line's position: the third line of the block starts at 16,
        // so with 20 channels it fills 16 to 19 and the fourth line, at 24, ends the loop.
        const std::size_t first = static_cast<std::size_t>(line - block - 1) * CountsPerLine;
        if (first >= FCounts.size())
            break;
        // Fields between commas, empty ones included.
        const QStringView text = FLines[line];
        qsizetype at = 0;
        // An empty field still uses up its channel: in "5,,7" the 7 goes to the third one. After
        // the last field at becomes size + 1, which ends the line.
        for (std::size_t k = 0; k < CountsPerLine && first + k < FCounts.size() && at <= text.size(); ++k) {
            qsizetype comma = at;
            while (comma < text.size() && text[comma] != u',')
                ++comma;
            FCounts[first + k] = VendorCount(text.sliced(at, comma - at)).value_or(0);
            at = comma + 1;
        }
    }
}

void TInterceptorSpectraReader::FreeData()
{
    TVendorSpectraReader::FreeData();
    FLines = TTextLines();
    FComment.clear();
    FLiveTime.reset();
    FRealTime.reset();
    FMeasBegin.reset();
}

bool TInterceptorSpectraReader::GetString(const QString& key, QString& value) const
{
    if (!SameKey(key, u"comment"))
        return TVendorSpectraReader::GetString(key, value);
    value = FComment;
    return true;
}

bool TInterceptorSpectraReader::GetFloat(const QString& key, double& value) const
{
    // Other keys become an empty optional, just like a time the file left out.
    return AnswerKnown(SameKey(key, u"livetime")   ? FLiveTime
                       : SameKey(key, u"realtime") ? FRealTime
                                                   : std::nullopt,
                       value);
}

bool TInterceptorSpectraReader::GetDateTime(const QString& key, TDateTime& value) const
{
    return SameKey(key, u"measbegin") && AnswerKnown(FMeasBegin, value);
}

void TInterceptorSpectraReader::ReadEnergyCalibration(TClEnergy& calibration) const
{
    // The file's coefficients are over the channel index from 0.
    calibration.SetClEnRec(FileRecordToModel(FEnergy));
}
