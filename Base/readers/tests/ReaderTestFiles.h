#pragma once
// Hand-made spectrum files for the reader tests: native single and multi-spectrum files in both
// encodings, and helpers to write bytes into a temporary folder.

#include "LReaderSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <vector>

namespace testfiles {

using Bytes = std::vector<std::byte>;

inline Bytes BytesOf(const QByteArray& a)
{
    const auto* first = reinterpret_cast<const std::byte*>(a.constData());
    return Bytes(first, first + a.size());
}

inline Bytes ToBytes(std::string_view s)
{
    const auto* first = reinterpret_cast<const std::byte*>(s.data());
    return Bytes(first, first + s.size());
}

// A text as UTF-8 bytes.
inline Bytes Utf8(const QString& text)
{
    return BytesOf(text.toUtf8());
}

inline void Append(Bytes& to, const Bytes& what)
{
    to.insert(to.end(), what.begin(), what.end());
}

// Text in the file's encoding: UTF-16LE (no mark) or the ANSI code page.
inline Bytes Encode(const QString& text, bool unicode)
{
    return BytesOf(unicode ? EncodeUtf16LE(text) : SpectrumAnsiCodec().Encode(text));
}

inline Bytes CountBytes(const std::vector<std::uint32_t>& counts)
{
    Bytes b(counts.size() * sizeof(std::uint32_t));
    if (!counts.empty())
        std::memcpy(b.data(), counts.data(), b.size());
    return b;
}

// One native spectrum: header lines (each ended by CR LF by the caller), "SPECTR=", counts.
inline Bytes NativeRecord(const QString& header, const std::vector<std::uint32_t>& counts, bool unicode)
{
    Bytes b = Encode(header + QStringLiteral("SPECTR="), unicode);
    Append(b, CountBytes(counts));
    return b;
}

// A whole native single-spectrum file (".spex" with the byte-order mark when unicode).
inline Bytes NativeFile(const QString& header, const std::vector<std::uint32_t>& counts, bool unicode)
{
    Bytes b;
    if (unicode)
        b = {std::byte{0xFF}, std::byte{0xFE}};
    Append(b, NativeRecord(header, counts, unicode));
    return b;
}

struct TRecord
{
    QString Header; // without SPECTRSIZE=, which is added
    std::vector<std::uint32_t> Counts;
};

// A native multi-spectrum file: records back to back, each with its SPECTRSIZE= line.
inline Bytes MultiFile(const std::vector<TRecord>& records, bool unicode)
{
    Bytes b;
    if (unicode)
        b = {std::byte{0xFF}, std::byte{0xFE}};
    for (const TRecord& r : records)
        Append(b, NativeRecord(r.Header + QStringLiteral("SPECTRSIZE=%1\r\n").arg(r.Counts.size()), r.Counts,
                               unicode));
    return b;
}

// Writes bytes to dir/name and returns the path.
inline QString Write(const QTemporaryDir& dir, const QString& name, std::span<const std::byte> bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()))
        throw std::runtime_error("cannot write test file " + path.toStdString());
    return path;
}

} // namespace testfiles
