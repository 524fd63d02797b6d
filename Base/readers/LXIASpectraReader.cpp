/*
 * Turns a counts file and its text companion into one spectrum. LoadFromFile finds and reads both
 * files, and Load does the decoding, so it works from contents already in memory. Counts go to the
 * base class's FCounts, and the one duration to FLiveTime, which answers both time keys. Load
 * clears both before it fills them.
 */
#include "LXIASpectraReader.h"

#include "LVendorFile.h"
#include "LVendorText.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {

constexpr int StartLine = 1, StartWord = 3, EndLine = 2, EndWord = 2; // 0-based
constexpr double SecondsPerDay = 86400;

} // namespace

// Cuts at the last dot of the file name alone, so a dot in a directory name does no harm:
// "run.1.mca" gives "run.1.ifm", and a name without a dot just gains ".ifm".
QString TXIASpectraReader::CompanionName(const QString& mcaName)
{
    const QFileInfo info(mcaName);
    const qsizetype dot = info.fileName().lastIndexOf(u'.');
    const QString bare = dot < 0 ? info.fileName() : info.fileName().left(dot);
    return info.dir().filePath(bare + QStringLiteral(".ifm"));
}

bool TXIASpectraReader::LoadFromFile(const QString& fileName)
{
    const TVendorFile mca = TVendorFile::Read(fileName);
    const QString ifm = CompanionName(fileName);
    if (!QFileInfo(ifm).isFile())
        throw VendorFileError(fileName,
                              QStringLiteral("its companion file %1 with the times is missing").arg(ifm));
    Load(mca, ifm, VendorTextLines(TVendorFile::Read(ifm)));
    return true;
}

void TXIASpectraReader::Load(const TVendorFile& mca, const QString& ifmName, const TTextLines& ifmLines)
{
    FreeData();
    SetNames(mca.FileName());
    // Whole counts only: 10 bytes give 2 counts and the last 2 bytes are ignored. The limit is
    // checked before the resize, so an oversized file allocates nothing here.
    const std::uint64_t n = mca.Size() / 4;
    if (n > static_cast<std::uint64_t>(MaxChannels))
        throw mca.Error(QStringLiteral("%1 counts, more than the %2 channels a spectrum may have")
                            .arg(n)
                            .arg(MaxChannels));
    FCounts.resize(n);
    for (std::uint64_t i = 0; i < n; ++i)
        FCounts[i] = mca.Get<std::uint32_t>(4 * i, "a count");

    // The instrument's program always writes its run lines: an empty companion belongs to no
    // XIA measurement.
    if (ifmLines.IsEmpty())
        throw mca.Error(QStringLiteral("its companion file %1 is empty: it holds no run times").arg(ifmName));
    // With fewer than three lines the counts are kept and the time stays at the 0 that FreeData
    // set.
    if (ifmLines.Count() <= EndLine)
        return;
    const auto timeAt = [&](int line, int word, const char* what) {
        const QString text = SpaceWord(ifmLines[line], word).toString();
        const std::optional<TDateTime> t = ParseVendorTime(text);
        if (!t)
            throw VendorLineError(
                ifmName, line,
                QStringLiteral("the %1 \"%2\" is not a time of day").arg(QLatin1String(what), text));
        return *t;
    };
    const TDateTime start = timeAt(StartLine, StartWord, "start");
    const TDateTime end = timeAt(EndLine, EndWord, "end");
    // The times are in days: 10:00:00 to 10:01:40 is 100/86400 day, hence 100 s. Rounding to the
    // millisecond removes the residue of subtracting day fractions.
    if (end > start)
        FLiveTime = std::round((end - start) * SecondsPerDay * 1000) / 1000;
}

void TXIASpectraReader::FreeData()
{
    TVendorSpectraReader::FreeData();
    FLiveTime = 0;
}

bool TXIASpectraReader::GetFloat(const QString& key, double& value) const
{
    if (!SameKey(key, u"livetime") && !SameKey(key, u"realtime"))
        return false;
    value = FLiveTime;
    return true;
}

bool TXIASpectraReader::GetDateTime(const QString&, TDateTime&) const
{
    return false;
}

void TXIASpectraReader::ReadEnergyCalibration(TClEnergy&) const {}
