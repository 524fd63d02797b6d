#pragma once
// What the vendor spectrum readers share: the whole bytes of a file with bounded little-endian
// field reads and the messages of refused input.
//
// Every offset and length read from a file is checked against the file's size before use: a read
// outside the file raises ESpectraReaderError "Error reading spectrum file - <file>: <reason>",
// naming the field, so a truncated or inconsistent file never yields values taken from beyond its
// end and never drives an allocation larger than the file.

#include "LISpectraReader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

// The largest vendor spectrum file taken into memory, bytes: far above any spectrum file (32768
// channels of a few bytes each plus headers).
constexpr std::int64_t MaxVendorFileSize = std::int64_t(1) << 28;

// "Error reading spectrum file - <fileName>: <reason>".
ESpectraReaderError VendorFileError(const QString& fileName, const QString& reason);

// The file name without folder and without the part from its last "." on (a name without "."
// stays whole).
QString VendorBareName(const QString& path);

class TVendorFile
{
public:
    TVendorFile() = default;
    // Reads the whole file. A file that does not open raises the file system's error unchanged;
    // a file larger than MaxVendorFileSize is refused.
    static TVendorFile Read(const QString& fileName);
    // Over bytes already in memory (tests and fuzzing); fileName names them in messages.
    TVendorFile(QString fileName, std::vector<std::byte> bytes);

    const QString& FileName() const { return FFileName; }
    std::size_t Size() const { return FBytes.size(); }
    std::span<const std::byte> Bytes() const { return FBytes; }

    // True when [offset, offset + length) lies inside the file (no overflow).
    bool Contains(std::uint64_t offset, std::uint64_t length) const
    {
        return offset <= FBytes.size() && length <= FBytes.size() - offset;
    }
    // Raises the file's error "<what> at byte <offset> (<length> bytes) lies beyond the end of
    // the file (<size> bytes)" unless the range is inside the file.
    void Require(std::uint64_t offset, std::uint64_t length, const char* what) const;
    std::span<const std::byte> Slice(std::uint64_t offset, std::uint64_t length, const char* what) const;

    // A little-endian number (integer or IEEE float) at offset.
    template <typename T> T Get(std::uint64_t offset, const char* what) const
    {
        static_assert(std::is_arithmetic_v<T>);
        Require(offset, sizeof(T), what);
        return Decode<T>(FBytes.data() + offset);
    }
    template <typename T> static T Decode(const std::byte* p)
    {
        using U = std::conditional_t<
            sizeof(T) == 1, std::uint8_t,
            std::conditional_t<sizeof(T) == 2, std::uint16_t,
                               std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
        U u = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            u |= static_cast<U>(static_cast<U>(std::to_integer<std::uint8_t>(p[i])) << (8 * i));
        return std::bit_cast<T>(u);
    }

    // The 8-bit characters of a field up to its first zero byte.
    QByteArray Chars(std::uint64_t offset, std::uint64_t length, const char* what) const;

    ESpectraReaderError Error(const QString& reason) const { return VendorFileError(FFileName, reason); }

private:
    QString FFileName;
    std::vector<std::byte> FBytes;
};

// Counts of a float channel: rounded to the nearest integer with halves to the even neighbour;
// negative and not-a-number values give 0, values beyond the 32-bit range its largest value.
std::uint32_t RoundCount(double value);
