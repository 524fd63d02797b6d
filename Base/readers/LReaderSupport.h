#pragma once
// Helpers shared by the spectrum readers: bounded reading of a whole file or stream, the messages
// of refused input, the ANSI code page of 8-bit spectrum texts and fast searches in raw bytes.

#include "LISpectraReader.h"
#include "TextCodec.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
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

// Why the energy calibration a file gives its spectrum of `channels` channels cannot serve it, or
// an empty text when it can or when it is no calibration at all (empty, or every coefficient 0):
// an energy that is not a finite number, energies that do not rise from channel to channel (by at
// least 1e-6 keV), or a last channel outside -100 keV ... 100 MeV. Channels are named by their
// index in the file, from 0.
QString EnergyCalibrationFault(const TClEnergy& energy, int channels);

// The longest measurement a spectrum can hold, s (five years): no count runs that long, so a time
// beyond it is a damaged file.
constexpr double LongestMeasurement = 5 * 365.25 * 86400;

// What a file's live and real time (s; each as the file gives it, or none when it gives none) tell
// of the measurement. Fault, which refuses the file: a time that is not a number, is negative or
// longer than LongestMeasurement, a live time of 0 s beside a real time, or a live time longer than
// the real time beyond what rounding and the instruments' clocks allow (0.01 s and 1e-4 of the real
// time). Warning, with which the file is read: a live time beside a real time of 0 s, which some
// instruments do not write. Both empty when the times can be a measurement's, and for a file
// whose times are both 0 s (a spectrum never counted, or written without its times). Each text
// names the field.
struct TTimesVerdict
{
    QString Fault;
    QString Warning;
};
TTimesVerdict MeasurementTimesVerdict(std::optional<double> liveTime, std::optional<double> realTime);

// Answers "livetime" and "realtime" (s) from a file's two times: true, with value set, for either
// key; false, with value left as it was, for any other.
bool AnswerTimes(QStringView key, double liveTime, double realTime, double& value);

// Every byte of a file, read with one open and as few reads as the system allows. Its size is
// given to checkSize first, which refuses a file too large by throwing. A file that does not open
// raises EStreamError "Cannot open file <path>", as TFileStream does. While a TDetectedFile of the
// same path lives on this thread, its bytes are taken instead, once: a file is read once for its
// type and its reader.
std::vector<std::byte> ReadFileBytes(const QString& fileName, const std::function<void(std::int64_t)>& checkSize);

// A spectrum file read whole to detect its type (refused as ReadWholeStream refuses), whose bytes
// the reader created next on this thread for the same path takes instead of reading the file again.
// Scoped: once it is gone, every read goes to the file.
class TDetectedFile
{
public:
    explicit TDetectedFile(const QString& fileName);
    ~TDetectedFile();
    TDetectedFile(const TDetectedFile&) = delete;
    TDetectedFile& operator=(const TDetectedFile&) = delete;

    std::span<const std::byte> Bytes() const { return FBytes; }

private:
    friend std::vector<std::byte> ReadFileBytes(const QString&, const std::function<void(std::int64_t)>&);
    QString FFileName;
    std::vector<std::byte> FBytes;
    bool FTaken = false;
    TDetectedFile* FOuter;
};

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

// How the text of a text spectrum is encoded, told by its content: a byte-order mark (UTF-8,
// UTF-16 LE or BE); failing that UTF-16 when zero bytes stand at every other position of its
// beginning, as in text of Latin letters and digits; UTF-8 when its bytes beyond ASCII are valid
// UTF-8; otherwise the ANSI code page (windows-1251, or Latin-1 text read through it: the markers,
// numbers and dates of every format are ASCII).
enum class TSpectrumTextEncoding : std::uint8_t
{
    Ansi,
    Utf8,
    Utf16LE,
    Utf16BE
};
struct TSpectrumTextKind
{
    TSpectrumTextEncoding Encoding = TSpectrumTextEncoding::Ansi;
    std::size_t BomLength = 0;
    bool Ascii = false; // every byte below 0x80
};
TSpectrumTextKind DetectSpectrumText(std::span<const std::byte> bytes);
// Whether DetectSpectrumText finds UTF-16 (either byte order), told from the text's beginning alone.
bool IsUtf16SpectrumText(std::span<const std::byte> bytes);
// The text of a text spectrum in the encoding DetectSpectrumText finds, without its byte-order
// mark. Bytes the code page leaves undefined are kept as escapes; UTF-16 text keeps every
// character as it stands (a second byte-order mark at its start is dropped), and an odd last byte
// of it raises ESpectraReaderError naming the file.
QString DecodeSpectrumText(std::span<const std::byte> bytes, const QString& fileName);
// The text's characters as bytes for marker searches: ASCII characters as they are, any other
// character as '?'; a UTF-16 zero character stays a zero byte.
std::string NarrowSpectrumText(QStringView text);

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
