#pragma once
// Arrays of the generator tables are BLOBs of raw IEEE 754 little-endian doubles: count times 8
// bytes, nothing before, between or after them; an empty array is an empty value.

#include <QByteArray>
#include <QString>

#include <span>
#include <stdexcept>
#include <vector>

class EBlobError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

QByteArray DoublesToBlob(std::span<const double> values);
// The doubles of a BLOB that must hold count of them; EBlobError naming what when its size differs.
std::vector<double> BlobToDoubles(const QByteArray& blob, qsizetype count, const QString& what);
