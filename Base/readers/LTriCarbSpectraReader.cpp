#include "LTriCarbSpectraReader.h"

#include "LVendorFile.h"
#include "LVendorText.h"

#include <QRegularExpression>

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

void TTriCarbSpectraReader::LoadLines(const QString& fileName, const QStringList& lines)
{
    FreeData();
    SetNames(fileName);

    int timeLine = -1;
    qsizetype at = -1;
    for (int i = 0; i < lines.size() && timeLine < 0; ++i)
        if ((at = lines[i].indexOf(u"CTime=")) >= 0)
            timeLine = i;
    if (timeLine < 0)
        throw VendorFileError(FFileName, QStringLiteral("the counting time \"CTime=\" is missing"));
    const QString timeText = lines[timeLine].mid(at);
    static const QRegularExpression separators(QStringLiteral("[,;=]"));
    const QString field = timeText.split(separators).value(1).trimmed();
    const std::optional<double> time = VendorNumber(field);
    if (!time)
        throw VendorLineError(FFileName, timeLine,
                              QStringLiteral("the counting time \"%1\" is not a number").arg(field));
    FLiveTime = *time;
    FComment = timeText + u',' + lines.value(timeLine + 1) + u',' + lines.value(timeLine + 2);

    int countsLine = -1;
    for (int i = 0; i < lines.size() && countsLine < 0; ++i)
        if (lines[i].contains(u"COUNTS"))
            countsLine = i;
    if (countsLine < 0)
        throw VendorFileError(FFileName, QStringLiteral("the line \"COUNTS\" before the counts is missing"));
    if (lines.size() - countsLine - 1 < Channels)
        throw VendorLineError(FFileName, static_cast<int>(lines.size()),
                              QStringLiteral("the counts end after %1 of %2 channels")
                                  .arg(lines.size() - countsLine - 1)
                                  .arg(Channels));
    FCounts.assign(Channels, 0);
    for (int k = 0; k < Channels; ++k) {
        // A line that is not a count gives 0, as the counter's own software reads it.
        const std::optional<qint64> v = VendorInteger(lines[countsLine + 1 + k]);
        if (v && *v >= 0 && *v <= std::numeric_limits<std::uint32_t>::max())
            FCounts[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(*v);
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

void TTriCarbSpectraReader::ReadEnergyCalibration(TClEnergy&) const {}
