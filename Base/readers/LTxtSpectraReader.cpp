/*
 * Loads a text report of "KEY=value" lines and a channel table into counts, times and a start
 * date. Loading from a path or from file bytes ends in LoadLines, which finds the keys in whatever
 * order they stand; only the table has a fixed place, right after its count line. The Get methods
 * answer from the stored values and do not go back to the text.
 */
#include "LTxtSpectraReader.h"

#include "LVendorFile.h"
#include "LVendorText.h"

#include "DateTimeFormat.h"

#include <limits>

namespace {

struct TKeyValue
{
    QString Value;
    int Line = -1; // -1: the key is not in the file
};

// The key may stand anywhere in a line and its case matters. The value is copied with its
// surrounding spaces, so callers trim it where a blank value matters.
TKeyValue Find(const TTextLines& lines, QStringView key)
{
    for (qsizetype i = 0; i < lines.Count(); ++i) {
        const qsizetype at = lines[i].indexOf(key);
        if (at >= 0)
            return {lines[i].sliced(at + key.size()).toString(), static_cast<int>(i)};
    }
    return {};
}

} // namespace

bool TTxtSpectraReader::LoadFromFile(const QString& fileName)
{
    Load(TVendorFile::Read(fileName));
    return true;
}

void TTxtSpectraReader::Load(const TVendorFile& file)
{
    LoadLines(file.FileName(), VendorTextLines(file));
}

void TTxtSpectraReader::LoadLines(const QString& fileName, const TTextLines& lines)
{
    // Clear first, or a file without a time would answer with the one of the file loaded before;
    // the names come next because the errors below quote FFileName.
    FreeData();
    SetNames(fileName);

    const TKeyValue size = Find(lines, u"SPECTRTXT=");
    if (size.Line < 0)
        throw VendorFileError(FFileName, QStringLiteral("the channel count \"SPECTRTXT=\" is missing"));
    const std::optional<qint64> declared = VendorInteger(size.Value);
    if (!declared || *declared < 0)
        throw VendorLineError(
            FFileName, size.Line,
            QStringLiteral("the channel count \"%1\" is not a whole number").arg(size.Value.trimmed()));
    qint64 filled = 0;
    for (qsizetype i = size.Line + 1; i < lines.Count(); ++i)
        if (!lines[i].isEmpty())
            ++filled;
    // 4096 declared over 1000 filled lines gives 1000 channels. This bounds the allocation by the
    // file and keeps the line index in the loop below inside it.
    const qint64 n = std::min(*declared, filled);
    if (n > MaxChannels)
        throw VendorLineError(
            FFileName, size.Line,
            QStringLiteral("%1 channels, more than the %2 a spectrum may have").arg(n).arg(MaxChannels));
    FCounts.assign(static_cast<std::size_t>(n), 0);
    for (int k = 0; k < n; ++k) {
        const int line = size.Line + 1 + k;
        // The channel keeps its initial 0. The place in the table sets the index; the channel
        // number in word 1 is not compared with it.
        if (lines[line].isEmpty())
            continue;
        // "channel count", separated by spaces or tabs.
        TWordCursor words(lines[line], u' ', u'\t');
        QStringView word;
        words.Next(word);
        // A line with a single word has no count: drop the word, or the channel number would be
        // taken for one.
        if (!words.Next(word))
            word = {};
        const std::optional<std::uint32_t> v = VendorCount(word);
        if (!v)
            throw VendorLineError(
                FFileName, line,
                QStringLiteral("the count \"%1\" is not a whole number of counts").arg(word.toString()));
        FCounts[static_cast<std::size_t>(k)] = *v;
    }

    // A time written but not a number is a damaged file, never a time left out.
    const auto seconds = [&](QStringView key, const char* what) -> std::optional<double> {
        const TKeyValue t = Find(lines, key);
        if (t.Line < 0 || t.Value.trimmed().isEmpty())
            return std::nullopt;
        const std::optional<double> v = VendorNumber(t.Value);
        if (!v)
            throw VendorLineError(FFileName, t.Line,
                                  QStringLiteral("the %1 \"%2\" is not a number of seconds")
                                      .arg(QLatin1String(what), t.Value.trimmed()));
        return v;
    };
    FLiveTime = seconds(u"TLIVE=", "live time");
    FRealTime = seconds(u"TREAL=", "real time");

    const TKeyValue date = Find(lines, u"DATE="), time = Find(lines, u"TIME=");
    // Without a readable date the time is not parsed at all, so a damaged time refuses the file
    // only when the date reads.
    FMeasBegin = date.Line < 0 ? std::nullopt : ParseVendorDate(date.Value);
    if (FMeasBegin && time.Line >= 0 && !time.Value.trimmed().isEmpty()) {
        const std::optional<TDateTime> t = ParseVendorTime(time.Value);
        if (!t)
            throw VendorLineError(
                FFileName, time.Line,
                QStringLiteral("the time \"%1\" is not a time of day").arg(time.Value.trimmed()));
        FMeasBegin = ComposeDateTime(*FMeasBegin, *t);
    }
}

void TTxtSpectraReader::FreeData()
{
    TVendorSpectraReader::FreeData();
    FLiveTime.reset();
    FRealTime.reset();
    FMeasBegin.reset();
}

bool TTxtSpectraReader::GetFloat(const QString& key, double& value) const
{
    // An unknown key ends like a time the file left out: false, with value untouched.
    return AnswerKnown(SameKey(key, u"livetime")   ? FLiveTime
                       : SameKey(key, u"realtime") ? FRealTime
                                                   : std::nullopt,
                       value);
}

bool TTxtSpectraReader::GetDateTime(const QString& key, TDateTime& value) const
{
    return SameKey(key, u"measbegin") && AnswerKnown(FMeasBegin, value);
}

void TTxtSpectraReader::ReadEnergyCalibration(TClEnergy&) const {}
