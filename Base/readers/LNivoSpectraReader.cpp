/*
 * Splits the bytes of one native spectrum at the marker into header text and counts, then answers
 * from those parts. File and stream loading both end in LoadFromBytes, which finds the marker,
 * copies the counts and gives the decoded text to a TNivoHeader. The key and calibration getters
 * pass their questions to that object, with the names kept by the reader. FindNivoMarker and
 * DecodeNivoHeader hold no state, so the multi-spectrum reader uses them too, record by record.
 */
#include "LNivoSpectraReader.h"

#include "LReaderSupport.h"

#include <cstring>

namespace {

constexpr std::string_view Marker = "SPECTR=";
constexpr std::size_t BomSize = 2;

bool StartsWithBom(std::span<const std::byte> bytes)
{
    return bytes.size() >= BomSize && bytes[0] == std::byte{0xFF} && bytes[1] == std::byte{0xFE};
}

} // namespace

// The finders count in characters, so an offset is scaled by the unit size and shifted by from to
// become a position in bytes. In UTF-16 with from = 2 and the marker at character 10, HeaderEnd is
// 2 + 20 = 22 and CountsStart is 22 + 14 = 36.
TNivoLayout FindNivoMarker(std::span<const std::byte> bytes, std::size_t from, bool unicode)
{
    const std::span<const std::byte> rest = bytes.subspan(from);
    const std::size_t unit = unicode ? 2 : 1;
    const TMarkerFind at = unicode ? FindUtf16BeforeZero(rest, Marker) : FindBeforeZero(rest, Marker);
    TNivoLayout layout;
    layout.HasMarker = at.Found;
    layout.HeaderEnd = from + unit * at.Offset;
    // Without a marker the counts start at the very end, so the caller's size minus CountsStart
    // gives zero channels.
    layout.CountsStart = at.Found ? layout.HeaderEnd + unit * Marker.size() : bytes.size();
    return layout;
}

QString DecodeNivoHeader(std::span<const std::byte> bytes, std::size_t from, std::size_t end, bool unicode)
{
    const std::span<const std::byte> text = bytes.subspan(from, end - from);
    const QByteArrayView view(reinterpret_cast<const char*>(text.data()),
                              static_cast<qsizetype>(text.size()));
    return unicode ? DecodeUtf16LE(view) : SpectrumAnsiCodec().Decode(view);
}

TSpType TNivoSpectraReader::GetSpectrumType() const
{
    return IsUnicode ? stSPEX : stSpe;
}

bool TNivoSpectraReader::LoadFromFile(const QString& fileName)
{
    // The names are filled while the argument is evaluated, before LoadFromBytes runs, so its
    // errors can already name the file.
    LoadFromBytes(ReadSpectrumFile(fileName, FName, FShifr, FFileName));
    return true;
}

bool TNivoSpectraReader::LoadFromStream(TStream& stream)
{
    LoadFromBytes(ReadSpectrumStream(stream, FName, FShifr, FFileName));
    return true;
}

void TNivoSpectraReader::LoadFromBytes(std::span<const std::byte> bytes)
{
    if (bytes.size() < BomSize)
        throw ReaderError(FFileName,
                          QStringLiteral("%1 bytes, too short for a native spectrum").arg(bytes.size()));
    // Input refused above leaves the old spectrum intact; from here on a refusal leaves the reader
    // empty.
    FreeData();
    IsUnicode = StartsWithBom(bytes);
    const std::size_t textStart = IsUnicode ? BomSize : 0;
    const TNivoLayout layout = FindNivoMarker(bytes, textStart, IsUnicode);

    // The counts run from the marker to the end of the file; stray bytes after the last whole
    // count do not make a channel.
    const std::size_t channels = (bytes.size() - layout.CountsStart) / sizeof(std::uint32_t);
    if (channels > static_cast<std::size_t>(MaxChannels))
        throw ReaderError(FFileName,
                          QStringLiteral("%1 channels after SPECTR=, more than the %2 a spectrum may have")
                              .arg(channels)
                              .arg(MaxChannels));
    FCounts.resize(channels);
    // The counts may begin at an unaligned byte, which memcpy allows; an empty vector may return a
    // null pointer, which it does not.
    if (channels > 0)
        std::memcpy(FCounts.data(), bytes.data() + layout.CountsStart, channels * sizeof(std::uint32_t));
    FData = TNivoHeader(DecodeNivoHeader(bytes, textStart, layout.HeaderEnd, IsUnicode));
}

// The names must survive this call, because the loaders set them before LoadFromBytes clears the
// old data.
void TNivoSpectraReader::FreeData()
{
    FData = TNivoHeader();
    FCounts.clear();
    FCounts.shrink_to_fit();
}

bool TNivoSpectraReader::GetString(const QString& key, QString& value) const
{
    if (SameKey(key, u"name")) {
        value = FName;
        return true;
    }
    if (SameKey(key, u"filename")) {
        value = FFileName;
        return true;
    }
    return FData.GetString(key, value, FShifr);
}

bool TNivoSpectraReader::GetInteger(const QString& key, int& value) const
{
    return FData.GetInteger(key, value);
}

bool TNivoSpectraReader::GetFloat(const QString& key, double& value) const
{
    return FData.GetFloat(key, value);
}

bool TNivoSpectraReader::GetDateTime(const QString& key, TDateTime& value) const
{
    return FData.GetDateTime(key, value);
}

int TNivoSpectraReader::GetData(std::span<std::uint32_t> buffer) const
{
    return CopyCounts(FCounts, buffer);
}

void TNivoSpectraReader::ReadEnergyCalibration(TClEnergy& calibration) const
{
    FData.ReadEnergyCalibration(calibration, FFileName);
}

void TNivoSpectraReader::ReadFWHMCalibration(TClFw& calibration) const
{
    FData.ReadFWHMCalibration(calibration, FFileName);
}

void TNivoSpectraReader::GetStrings(const QString& key, QStringList& list) const
{
    FData.GetStrings(key, list);
}

void TNivoSpectraReader::GetMeasurementPoint(TMeasurementPoint& point) const
{
    FData.GetMeasurementPoint(point, FFileName);
}
