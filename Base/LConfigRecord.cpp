// The older binary form of a configuration: one record of 2048 bytes in the file "setgam." of the
// configuration folder, read only. Numbers are little-endian; texts are 64 bytes of ANSI text
// ended by the first zero byte. The record is read whole into copies of what it changes, which
// are taken over together; the process's current folder plays no part.

#include "LConfig.h"

#include "LCalibrated.h"
#include "LFormatNIVO.h"
#include "TextCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

// Offsets of the fields the configuration takes, bytes from the start of the record (the
// calibrations read their own fields).
constexpr std::size_t OffSpectrumLeft = 2;         // int16
constexpr std::size_t OffSpectrumRight = 4;        // int16
constexpr std::size_t OffBackgr = 6;               // int16
constexpr std::size_t OffMinActivity = 64;         // float
constexpr std::size_t OffIdWindow = 68;            // float
constexpr std::size_t OffSysEffErr = 72;           // float
constexpr std::size_t OffPeakLeftEdge = 80;        // float
constexpr std::size_t OffPeakRightEdge = 84;       // float
constexpr std::size_t OffUseIntRatio = 92;         // 'Y'/'y'
constexpr std::size_t OffSubtractPeaks = 96;       // 'Y'/'y'
constexpr std::size_t OffBackgrSpectrumFile = 170; // text
constexpr std::size_t OffFWLibraryFile = 236;      // text
constexpr std::size_t OffEffFile = 312;            // text
constexpr std::size_t OffPatternFile = 378;        // text
constexpr std::size_t OffMinActError = 442;        // float
constexpr std::size_t OffSpectrumDir = 1412;       // text
constexpr std::size_t OffEtalonsFile = 1604;       // text
constexpr std::size_t OffSearchSens = 1690;        // float
constexpr std::size_t TextSize = 64;

template <typename T> T Field(std::span<const std::byte> record, std::size_t offset)
{
    T value;
    std::memcpy(&value, record.data() + offset, sizeof(T));
    return value;
}

bool IsYes(std::span<const std::byte> record, std::size_t offset)
{
    const char c = Field<char>(record, offset);
    return c == 'Y' || c == 'y';
}

QString Text(std::span<const std::byte> record, std::size_t offset)
{
    const char* text = reinterpret_cast<const char*>(record.data() + offset);
    const std::size_t length = strnlen(text, TextSize);
    return TTextCodec::DefaultAnsi().Decode(QByteArrayView(text, static_cast<qsizetype>(length)));
}

QString WithoutDelimiter(QString folder)
{
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

} // namespace

struct TConfigRecordReader
{
    static void Read(TConfig& config, std::span<const std::byte> record, const QString& baseDir);
};

void TConfigRecordReader::Read(TConfig& config, std::span<const std::byte> record, const QString& baseDir)
{
    if (record.size() != static_cast<std::size_t>(ConfigRecordSize))
        throw EConfigError(QStringLiteral("The configuration record has %1 bytes; a record has %2 bytes")
                               .arg(record.size())
                               .arg(ConfigRecordSize)
                               .toStdString());
    // The program folder; without one, the configuration folder.
    QString program = config.XExeDir.isEmpty() ? baseDir : config.XExeDir;
    program.replace(u'\\', u'/');
    program = WithoutDelimiter(program);
    // A name starting with '\' lies under the program folder, another relative name under the
    // configuration folder; each is stored relative to the program folder.
    const auto name = [&](std::size_t offset) {
        QString text = Text(record, offset);
        if (text.isEmpty())
            return text;
        text.replace(u'\\', u'/');
        const QString absolute =
            text.startsWith(u'/') ? QDir::cleanPath(program + text) : ExpandRelativePath(text, baseDir);
        return QDir(program).relativeFilePath(absolute);
    };

    TConfig::TFields w = config.F;
    TClEnergy energy(*config.FClEn);
    TClFw width(*config.FClFw);

    w.FWLibraryFile = name(OffFWLibraryFile);
    energy.ReadFromOldRecord(record);
    width.ReadFromOldRecord(record);
    w.SpectrumLeft = Field<std::int16_t>(record, OffSpectrumLeft);
    w.SpectrumRight = Field<std::int16_t>(record, OffSpectrumRight);
    w.SearchSens = Field<float>(record, OffSearchSens);
    w.PeakLeftEdge = Field<float>(record, OffPeakLeftEdge);
    w.PeakRightEdge = Field<float>(record, OffPeakRightEdge);
    w.BackgrSpectrumFile = name(OffBackgrSpectrumFile);
    if (IsYes(record, OffSubtractPeaks))
        w.BackgrSubType = bstPeaks;
    w.IdWindow = Field<float>(record, OffIdWindow);
    w.IdentLibraryFile = w.FWLibraryFile;
    w.MinActivity = Field<float>(record, OffMinActivity);
    w.MinActError = Field<float>(record, OffMinActError);
    w.SysEffErr = Field<float>(record, OffSysEffErr);
    w.EffFile = name(OffEffFile);
    w.Backgr = Field<std::int16_t>(record, OffBackgr);
    w.UseIntRatio = IsYes(record, OffUseIntRatio);
    w.PatternFile = name(OffPatternFile);
    w.EtalonsFile = name(OffEtalonsFile);
    w.SpectrumDir = name(OffSpectrumDir);
    const qsizetype slash = w.FWLibraryFile.lastIndexOf(u'/');
    w.DataDir = slash < 0 ? QString() : WithoutDelimiter(w.FWLibraryFile.left(slash + 1));

    config.F = std::move(w);
    *config.FClEn = energy;
    *config.FClFw = width;
}

void TConfig::LoadRecord(std::span<const std::byte> Record, const QString& BaseDir)
{
    TConfigRecordReader::Read(*this, Record, BaseDir);
}

void TConfig::LoadRecord(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EConfigError(QStringLiteral("Cannot open the configuration record %1: %2")
                               .arg(FileName, file.errorString())
                               .toStdString());
    // One byte more than a record tells an oversized file without reading all of it.
    const QByteArray bytes = file.read(ConfigRecordSize + 1);
    if (bytes.size() != ConfigRecordSize)
        throw EConfigError(QStringLiteral("Configuration record %1 is not a record of %2 bytes (%3 bytes)")
                               .arg(FileName)
                               .arg(ConfigRecordSize)
                               .arg(file.size())
                               .toStdString());
    const auto data = std::as_bytes(std::span(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    LoadRecord(data, QFileInfo(FileName).absolutePath());
}
