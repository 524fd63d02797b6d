/*
 * Reads a text spectrum whose counts stand one per line. Loading splits the file into lines,
 * clears the previous spectrum, takes the counting time and a comment from the first line holding
 * "CTime=", then fills a fixed number of channels from the lines after the first one holding
 * "COUNTS". A missing marker, an unreadable time or too few lines throws. The getters answer from
 * the fields the load has set.
 */
#include "LTriCarbSpectraReader.h"

#include "LVendorFile.h"
#include "LVendorText.h"

#include <limits>

bool TTriCarbSpectraReader::LoadFromFile(const QString& fileName)
{
    Load(TVendorFile::Read(fileName));
    return true;
}

void TTriCarbSpectraReader::Load(const TVendorFile& file)
{
    LoadLines(file.FileName(), VendorTextLines(file));
}

void TTriCarbSpectraReader::LoadLines(const QString& fileName, const TTextLines& lines)
{
    FreeData();
    SetNames(fileName);

    int timeLine = -1;
    qsizetype at = -1;
    // The loop stops at the first match, so "at" still holds the marker's offset in that line.
    for (qsizetype i = 0; i < lines.Count() && timeLine < 0; ++i)
        if ((at = lines[i].indexOf(u"CTime=")) >= 0)
            timeLine = static_cast<int>(i);
    if (timeLine < 0)
        throw VendorFileError(FFileName, QStringLiteral("the counting time \"CTime=\" is missing"));
    const QStringView timeText = lines[timeLine].sliced(at);
    // The time follows "CTime=" up to the next ',', ';' or '='.
    const QStringView afterKey = timeText.sliced(timeText.indexOf(u'=') + 1);
    // From "A;CTime=60.0;N=2" the field is "60.0"; without a closing character it runs to the end
    // of the line.
    qsizetype end = 0;
    while (end < afterKey.size() && afterKey[end] != u',' && afterKey[end] != u';' && afterKey[end] != u'=')
        ++end;
    const QString field = afterKey.first(end).trimmed().toString();
    const std::optional<double> time = VendorNumber(field);
    if (!time)
        throw VendorLineError(FFileName, timeLine,
                              QStringLiteral("the counting time \"%1\" is not a number").arg(field));
    FLiveTime = *time;
    // Value gives an empty view past the last line, so the two commas are there even when "CTime="
    // is in the last line.
    FComment = timeText.toString() + u',' + lines.Value(timeLine + 1).toString() + u',' +
               lines.Value(timeLine + 2).toString();

    int countsLine = -1;
    // The search starts again from the first line, so the counts may also stand before the time.
    for (qsizetype i = 0; i < lines.Count() && countsLine < 0; ++i)
        if (lines[i].contains(u"COUNTS"))
            countsLine = static_cast<int>(i);
    if (countsLine < 0)
        throw VendorFileError(FFileName, QStringLiteral("the line \"COUNTS\" before the counts is missing"));
    // Blank lines count here too, and lines beyond the last channel are ignored. The loop below
    // relies on this check, as it indexes lines without one.
    if (lines.Count() - countsLine - 1 < Channels)
        throw VendorLineError(FFileName, static_cast<int>(lines.Count()),
                              QStringLiteral("the counts end after %1 of %2 channels")
                                  .arg(lines.Count() - countsLine - 1)
                                  .arg(Channels));
    FCounts.assign(Channels, 0);
    // An unreadable line still uses up its channel, so later counts keep their places.
    for (int k = 0; k < Channels; ++k) {
        // A line that is not a count gives 0, as the counter's own software reads it.
        FCounts[static_cast<std::size_t>(k)] = VendorCount(lines[countsLine + 1 + k]).value_or(0);
    }
}

void TTriCarbSpectraReader::FreeData()
{
    TVendorSpectraReader::FreeData();
    FComment.clear();
    FLiveTime = 0;
}

bool TTriCarbSpectraReader::GetString(const QString& key, QString& value) const
{
    if (!SameKey(key, u"comment"))
        return TVendorSpectraReader::GetString(key, value);
    value = FComment;
    return true;
}

bool TTriCarbSpectraReader::GetFloat(const QString& key, double& value) const
{
    // The counter reports one counting time for both.
    if (!SameKey(key, u"livetime") && !SameKey(key, u"realtime"))
        return false;
    value = FLiveTime;
    return true;
}

bool TTriCarbSpectraReader::GetDateTime(const QString&, TDateTime&) const
{
    return false;
}

// The calibration passed in stays as the caller set it.
void TTriCarbSpectraReader::ReadEnergyCalibration(TClEnergy&) const {}
