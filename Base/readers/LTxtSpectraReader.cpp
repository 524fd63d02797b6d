#include "LTxtSpectraReader.h"

#include "LVendorFile.h"
#include "LVendorText.h"

#include "DateTimeFormat.h"

#include <QRegularExpression>

#include <limits>

namespace {

struct TKeyValue
{
    QString Value;
    int Line = -1; // -1: the key is not in the file
};

TKeyValue Find(const QStringList& lines, QStringView key)
{
    for (int i = 0; i < lines.size(); ++i) {
        const qsizetype at = lines[i].indexOf(key);
        if (at >= 0)
            return {lines[i].mid(at + key.size()), i};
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

void TTxtSpectraReader::LoadLines(const QString& fileName, const QStringList& lines)
{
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
    for (int i = size.Line + 1; i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            ++filled;
    const qint64 n = std::min(*declared, filled);
    if (n > MaxChannels)
        throw VendorLineError(
            FFileName, size.Line,
            QStringLiteral("%1 channels, more than the %2 a spectrum may have").arg(n).arg(MaxChannels));
    static const QRegularExpression blanks(QStringLiteral("[ \t]+"));
    FCounts.assign(static_cast<std::size_t>(n), 0);
    for (int k = 0; k < n; ++k) {
        const int line = size.Line + 1 + k;
        if (lines[line].isEmpty())
            continue;
        const QString word = lines[line].split(blanks, Qt::SkipEmptyParts).value(1);
        const std::optional<qint64> v = VendorInteger(word);
        if (!v || *v < 0 || *v > std::numeric_limits<std::uint32_t>::max())
            throw VendorLineError(
                FFileName, line,
                QStringLiteral("the count \"%1\" is not a whole number of counts").arg(word));
        FCounts[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(*v);
    }

    const TKeyValue live = Find(lines, u"TLIVE="), real = Find(lines, u"TREAL=");
    FLiveTime = live.Line < 0 ? std::nullopt : VendorNumber(live.Value);
    FRealTime = real.Line < 0 ? std::nullopt : VendorNumber(real.Value);

    const TKeyValue date = Find(lines, u"DATE="), time = Find(lines, u"TIME=");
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
