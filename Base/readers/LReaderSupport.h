#pragma once
// Helpers shared by the spectrum readers: bounded reading of a whole file or stream, the messages
// of refused input, the ANSI code page of 8-bit spectrum texts and fast searches in raw bytes.

#include "LISpectraReader.h"
#include "TextCodec.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

class TStream;

// The largest spectrum file a reader takes into memory, bytes. The native formats hold at most
// 32768 four-byte counts per spectrum; XML files of many spectra stay far below this.
constexpr std::int64_t MaxSpectrumFileSize = std::int64_t(1) << 30;

// The error of refused input: "Error reading spectrum file - <fileName>: <reason>", or
// "Error reading stream: <reason>" when the reader was given a stream (fileName empty).
ESpectraReaderError ReaderError(const QString& fileName, const QString& reason);

// Every byte of the stream from its first one; the stream is left at its end. A stream larger
// than MaxSpectrumFileSize is refused with ReaderError.
std::vector<std::byte> ReadWholeStream(TStream& stream, const QString& fileName);

// Answers "livetime" and "realtime" (s) from a file's two times: true, with value set, for either
// key; false, with value left as it was, for any other.
bool AnswerTimes(QStringView key, double liveTime, double realTime, double& value);

// A native spectrum file read whole (refused as ReadWholeStream refuses). Once the file is open the
// reader's names are set: name and shifr the file name without folder and extension, path the path
// as given.
std::vector<std::byte> ReadSpectrumFile(const QString& fileName, QString& name, QString& shifr,
                                        QString& path);
// A stream read whole; a stream has no names, so the three are cleared first.
std::vector<std::byte> ReadSpectrumStream(TStream& stream, QString& name, QString& shifr, QString& path);

// The code page of 8-bit spectrum texts (windows-1251 unless the environment names another),
// built once.
const TTextCodec& SpectrumAnsiCodec();
// The OEM (DOS) code page of texts some instruments write, built once.
const TTextCodec& SpectrumOemCodec();

// A view of raw bytes as characters, for searching markers.
inline std::string_view AsChars(std::span<const std::byte> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The 8-bit text of the bytes up to their first zero byte (all of them when there is none).
std::string_view TextBeforeZero(std::span<const std::byte> bytes);

// Where a marker stands in a text that ends at its first zero character: Found with the offset
// of the marker, or not found with the length of the text before the zero (or the end).
struct TMarkerFind
{
    bool Found = false;
    std::size_t Offset = 0;
};
// In 8-bit text; offsets in bytes.
TMarkerFind FindBeforeZero(std::span<const std::byte> bytes, std::string_view marker);
// In little-endian UTF-16 text (an ASCII marker); offsets in 16-bit units.
TMarkerFind FindUtf16BeforeZero(std::span<const std::byte> bytes, std::string_view asciiMarker);
