#include "LReaderSupport.h"

#include "BinaryStream.h"
#include "LVendorFile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

ESpectraReaderError ReaderError(const QString& fileName, const QString& reason)
{
    if (fileName.isEmpty())
        return ESpectraReaderError(QStringLiteral("Error reading stream: %1").arg(reason));
    return VendorFileError(fileName, reason);
}

std::vector<std::byte> ReadWholeStream(TStream& stream, const QString& fileName)
{
    const std::int64_t size = stream.Size();
    if (size > MaxSpectrumFileSize)
        throw ReaderError(fileName, QStringLiteral("%1 bytes, more than the %2 MiB a spectrum file may have")
                                        .arg(size)
                                        .arg(MaxSpectrumFileSize >> 20));
    stream.Seek(0);
    std::vector<std::byte> bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
    const std::size_t got = bytes.empty() ? 0 : stream.Read(bytes.data(), bytes.size());
    bytes.resize(got);
    return bytes;
}

const TTextCodec& SpectrumAnsiCodec()
{
    static const TTextCodec codec = TTextCodec::DefaultAnsi();
    return codec;
}

const TTextCodec& SpectrumOemCodec()
{
    static const TTextCodec codec = TTextCodec::Oem();
    return codec;
}

std::string_view TextBeforeZero(std::span<const std::byte> bytes)
{
    const std::string_view all = AsChars(bytes);
    return all.substr(0, std::min(all.find('\0'), all.size()));
}

TMarkerFind FindBeforeZero(std::span<const std::byte> bytes, std::string_view marker)
{
    // Search first, then look for a zero in front of the marker: the cost stays proportional to
    // the marker's distance (spectrum headers are short, the counts behind them long).
    const std::string_view all = AsChars(bytes);
    const std::size_t at = all.find(marker);
    if (at != std::string_view::npos && all.substr(0, at).find('\0') == std::string_view::npos)
        return {true, at};
    return {false, TextBeforeZero(bytes).size()};
}

TMarkerFind FindUtf16BeforeZero(std::span<const std::byte> bytes, std::string_view asciiMarker)
{
    const std::size_t units = bytes.size() / 2;
    const auto unitAt = [&](std::size_t i) {
        return static_cast<unsigned>(bytes[2 * i]) | static_cast<unsigned>(bytes[2 * i + 1]) << 8;
    };
    const std::size_t m = asciiMarker.size();
    for (std::size_t i = 0; i < units; ++i) {
        if (unitAt(i) == 0)
            return {false, i};
        if (i + m > units)
            continue;
        std::size_t k = 0;
        while (k < m && unitAt(i + k) == static_cast<unsigned char>(asciiMarker[k]))
            ++k;
        if (k == m)
            return {true, i};
    }
    return {false, units};
}

bool AnswerTimes(QStringView key, double liveTime, double realTime, double& value)
{
    if (TAbstractSpectraReader::SameKey(key, u"livetime"))
        value = liveTime;
    else if (TAbstractSpectraReader::SameKey(key, u"realtime"))
        value = realTime;
    else
        return false;
    return true;
}

std::vector<std::byte> ReadSpectrumFile(const QString& fileName, QString& name, QString& shifr, QString& path)
{
    TFileStream file(std::filesystem::path(fileName.toStdU16String()), TFileStream::Mode::Read);
    path = fileName;
    name = VendorBareName(fileName);
    shifr = name;
    return ReadWholeStream(file, path);
}

std::vector<std::byte> ReadSpectrumStream(TStream& stream, QString& name, QString& shifr, QString& path)
{
    path.clear();
    name.clear();
    shifr.clear();
    return ReadWholeStream(stream, path);
}
