/*
 * Holds a file's bytes and hands out checked pieces of them. Slice and Chars go through Require,
 * which turns a range outside the file into an error built by VendorFileError, so callers need no
 * bounds tests of their own.
 */
#include "LVendorFile.h"

#include "LReaderSupport.h"

#include <QFileInfo>

#include <cmath>
#include <limits>

ESpectraReaderError VendorFileError(const QString& fileName, const QString& reason)
{
    return ESpectraReaderError(QStringLiteral("Error reading spectrum file - %1: %2").arg(fileName, reason));
}

QString VendorBareName(const QString& path)
{
    // The folder goes first, so a dot in a folder name is not taken for the extension's:
    // "a.b/run.01.spe" gives "run.01".
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

TVendorFile::TVendorFile(QString fileName, std::vector<std::byte> bytes)
    : FFileName(std::move(fileName)), FBytes(std::move(bytes))
{
}

TVendorFile TVendorFile::Read(const QString& fileName)
{
    return TVendorFile(fileName, ReadFileBytes(fileName, [&](std::int64_t size) {
                           if (size > MaxVendorFileSize)
                               throw VendorFileError(fileName, QStringLiteral("the file of %1 bytes is larger "
                                                                              "than any spectrum file")
                                                                   .arg(size));
                       }));
}

void TVendorFile::Require(std::uint64_t offset, std::uint64_t length, const char* what) const
{
    if (!Contains(offset, length))
        throw Error(QStringLiteral("%1 at byte %2 (%3 bytes) lies beyond the end of the file (%4 bytes)")
                        .arg(QString::fromUtf8(what))
                        .arg(offset)
                        .arg(length)
                        .arg(FBytes.size()));
}

std::span<const std::byte> TVendorFile::Slice(std::uint64_t offset, std::uint64_t length,
                                              const char* what) const
{
    // Must come before subspan, which does not report a bad range. The span points into FBytes and
    // is valid only as long as this object keeps them.
    Require(offset, length, what);
    return std::span<const std::byte>(FBytes).subspan(static_cast<std::size_t>(offset),
                                                      static_cast<std::size_t>(length));
}

QByteArray TVendorFile::Chars(std::uint64_t offset, std::uint64_t length, const char* what) const
{
    const std::span<const std::byte> s = Slice(offset, length, what);
    const char* p = reinterpret_cast<const char*>(s.data());
    // The length limit matters for a field filled to its last byte, which has no zero to stop at.
    // The result is a copy.
    return QByteArray(p, static_cast<qsizetype>(::strnlen(p, s.size())));
}

std::uint32_t RoundCount(double value)
{
    // Written as a negated test so that not-a-number, which fails every comparison, also gives 0.
    if (!(value > 0))
        return 0;
    // Tested before the cast, as converting a value outside the 32-bit range is undefined.
    if (value >= 4294967295.0)
        return std::numeric_limits<std::uint32_t>::max();
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return static_cast<std::uint32_t>(std::nearbyint(value));
}
