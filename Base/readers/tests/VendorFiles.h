/*
 * Gives the reader tests files made from scratch, so that a test can state exactly what it feeds
 * in. Binary content is collected in a zero-filled buffer that grows as fields are put and whose
 * setters chain; text content comes from a string builder. Both end in one function that writes
 * the bytes and returns the path. The folder belongs to the caller's QTemporaryDir, which removes
 * it when destroyed, so that object has to outlive the use of the path.
 */
#pragma once
// Building vendor spectrum files in tests: little-endian fields placed at their offsets, text in
// the ANSI code page, and files written into a temporary folder.

#include "LVendorFile.h"

#include "TextCodec.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace vendorfiles {

class TBytes
{
public:
    explicit TBytes(std::size_t size = 0) : FBytes(size) {}

    // The value's bits are taken as an unsigned integer of the same size and written low byte
    // first by shifting, so the result does not depend on the host's byte order: the 16-bit value
    // 0x1234 put at offset 4 stores 34 at 4 and 12 at 5.
    template <typename T> TBytes& Put(std::size_t offset, T value)
    {
        using U = std::conditional_t<
            sizeof(T) == 1, std::uint8_t,
            std::conditional_t<sizeof(T) == 2, std::uint16_t,
                               std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
        const U u = std::bit_cast<U>(value);
        Grow(offset + sizeof(T));
        for (std::size_t i = 0; i < sizeof(T); ++i)
            FBytes[offset + i] = static_cast<std::byte>((u >> (8 * i)) & 0xFF);
        return *this;
    }
    TBytes& Chars(std::size_t offset, std::string_view text)
    {
        // No terminating zero or padding is written; the rest of a fixed-width field keeps what
        // the buffer already holds.
        Grow(offset + text.size());
        std::copy(text.begin(), text.end(), reinterpret_cast<char*>(FBytes.data()) + offset);
        return *this;
    }
    // Little-endian UInt32 counts from offset on.
    TBytes& Counts(std::size_t offset, const std::vector<std::uint32_t>& counts)
    {
        for (std::size_t i = 0; i < counts.size(); ++i)
            Put<std::uint32_t>(offset + 4 * i, counts[i]);
        return *this;
    }
    TBytes& Ansi(std::size_t offset, const QString& text)
    {
        const QByteArray b = TTextCodec::DefaultAnsi().Encode(text);
        return Chars(offset, std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
    }
    // Unlike the setters, this can also shorten the buffer, which cuts the file off at a chosen
    // size.
    void Resize(std::size_t size) { FBytes.resize(size); }
    std::size_t Size() const { return FBytes.size(); }
    const std::vector<std::byte>& Data() const { return FBytes; }

private:
    // Lengthens only, filling the gap with zeros, so fields may be put in any order without losing
    // earlier ones.
    void Grow(std::size_t size)
    {
        if (FBytes.size() < size)
            FBytes.resize(size);
    }
    std::vector<std::byte> FBytes;
};

// An IAEA-style ".spe" file as a multichannel analyzer writes it: the channel range "0 last", one
// count a line, right-aligned, then its other blocks and the calibration line given (coefficients
// and their unit), lines ending in CR LF.
inline QString SpeText(const QString& date, const std::vector<std::uint32_t>& counts, const QString& mcaCal)
{
    // The range line is built from size() - 1 in unsigned arithmetic, so counts must hold at least
    // one value.
    QStringList l = {"$SPEC_ID:",
                     "Soil 12",
                     "$SPEC_REM:",
                     "DET# 1",
                     "DETDESC# GEM-40",
                     "$DATE_MEA:",
                     date,
                     "$MEAS_TIM:",
                     "3600 3650",
                     "$DATA:",
                     QStringLiteral("0 %1").arg(counts.size() - 1)};
    for (std::uint32_t c : counts)
        l << QString::asprintf("%8u", c);
    // The fit's slope of 0.5 can differ from the one in mcaCal, which lets a test tell which of
    // the two scales the reader took.
    l << QStringList{"$ROI:",      "0",
                     "$PRESETS:",  "Live Time",
                     "3600",       "0",
                     "$ENER_FIT:", "0.000000 0.500000",
                     "$MCA_CAL:",  "3",
                     mcaCal,       "$SHAPE_CAL:",
                     "3",          "1.0E+000 0.0E+000 0.0E+000"};
    return l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

inline QString WriteFile(const QTemporaryDir& dir, const QString& name, const std::vector<std::byte>& bytes)
{
    const QString path = QDir(dir.path()).filePath(name);
    QFile f(path);
    // A short write counts as a failure too, so a test does not go on with half a file.
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()))
        throw std::runtime_error("cannot write the test file");
    return path;
}

inline QString WriteText(const QTemporaryDir& dir, const QString& name, const QString& text)
{
    const QByteArray b = TTextCodec::DefaultAnsi().Encode(text);
    const auto* first = reinterpret_cast<const std::byte*>(b.constData());
    return WriteFile(dir, name, std::vector<std::byte>(first, first + b.size()));
}

} // namespace vendorfiles
