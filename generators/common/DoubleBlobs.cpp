/*
 * Converts arrays of doubles to bytes of fixed little-endian order and back, so a stored value
 * reads the same on machines of either byte order.
 */
#include "DoubleBlobs.h"

#include <QtEndian>

#include <cstring>

QByteArray DoublesToBlob(std::span<const double> values)
{
    // The bytes may start uninitialized because the loop fills all of them.
    QByteArray blob(static_cast<qsizetype>(values.size() * sizeof(double)), Qt::Uninitialized);
    char* out = blob.data();
    for (double v : values) {
        qToLittleEndian(v, out);
        out += sizeof(double);
    }
    return blob;
}

std::vector<double> BlobToDoubles(const QByteArray& blob, qsizetype count, const QString& what)
{
    // The size must match exactly: 3 doubles need 24 bytes. A negative count is refused before it
    // is cast to an unsigned size below.
    if (count < 0 || blob.size() != count * static_cast<qsizetype>(sizeof(double)))
        throw EBlobError(QStringLiteral("%1 holds %2 bytes, expected %3 doubles (%4 bytes)")
                             .arg(what)
                             .arg(blob.size())
                             .arg(count)
                             .arg(count * static_cast<qsizetype>(sizeof(double)))
                             .toStdString());
    std::vector<double> values(static_cast<std::size_t>(count));
    const char* in = blob.constData();
    for (double& v : values) {
        v = qFromLittleEndian<double>(in);
        in += sizeof(double);
    }
    return values;
}
