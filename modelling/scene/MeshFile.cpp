/*
 * Judges a model file by a few cheap reads, without parsing its geometry. MeshFileProblem settles
 * path, kind and readability first, then hands the open file, still at its start, to the one check
 * for its suffix. Each check reads forward from there and returns an empty string for a pass, or
 * the reason as the end of a sentence.
 */
#include "MeshFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace scene {

namespace {

// A 3D Studio file is one main chunk (id 0x4D4D) whose length is that of the file or less.
QString Check3ds(QFile& f)
{
    const QByteArray head = f.read(6);
    if (head.size() < 6 || qFromLittleEndian<quint16>(head.constData()) != 0x4D4D)
        return QStringLiteral("it is not a 3D Studio file (no main chunk)");
    const quint32 length = qFromLittleEndian<quint32>(head.constData() + 2);
    // The length counts the 6 bytes of id and length too, so a smaller value cannot be right. A
    // length below the file's size passes, which allows for bytes after the main chunk.
    if (length < 6 || length > static_cast<quint64>(f.size()))
        return QStringLiteral("its main chunk is %1 bytes long, the file %2").arg(length).arg(f.size());
    return {};
}

// Lines "v x y z" and "f a b c ..." at least once each.
QString CheckObj(QFile& f)
{
    bool vertex = false, face = false;
    // Reading stops once both kinds are seen. The blank or tab after the letter keeps "vn" and
    // "vt" lines from counting as vertices.
    while (!f.atEnd() && !(vertex && face)) {
        const QByteArray line = f.readLine(4096).trimmed();
        vertex = vertex || line.startsWith("v ") || line.startsWith("v\t");
        face = face || line.startsWith("f ") || line.startsWith("f\t");
    }
    if (!vertex || !face)
        return QStringLiteral("it holds no %1").arg(vertex ? QStringLiteral("faces") : QStringLiteral("vertices"));
    return {};
}

// Text ("solid ... facet ...") or binary (an 80-byte header, the triangle count, 50 bytes each).
QString CheckStl(QFile& f)
{
    const QByteArray head = f.read(84);
    // A binary header may begin with "solid" as well, so "facet" must follow; without it the file
    // goes on to the size check below.
    if (head.startsWith("solid") && (head.contains("facet") || f.read(4096).contains("facet")))
        return {};
    if (head.size() < 84)
        return QStringLiteral("it is too short for a binary STL file");
    const quint32 triangles = qFromLittleEndian<quint32>(head.constData() + 80);
    // 50ull makes the product 64 bits wide, so that a huge count cannot wrap round to a matching
    // size. 12 triangles give 84 + 600 = 684 bytes.
    const quint64 expected = 84 + 50ull * triangles;
    if (triangles == 0 || expected != static_cast<quint64>(f.size()))
        return QStringLiteral("a binary STL file of %1 triangles is %2 bytes long, this one %3")
            .arg(triangles)
            .arg(expected)
            .arg(f.size());
    return {};
}

QString CheckPly(QFile& f)
{
    const QByteArray head = f.read(4);
    if (head != "ply\n" && head != "ply\r")
        return QStringLiteral("it does not begin with \"ply\"");
    return {};
}

} // namespace

const QStringList& MeshFileSuffixes()
{
    static const QStringList suffixes{QStringLiteral("3ds"), QStringLiteral("obj"), QStringLiteral("stl"),
                                      QStringLiteral("ply")};
    return suffixes;
}

QString MeshFileProblem(const QString& file)
{
    const QFileInfo info(file);
    if (file.isEmpty() || !info.exists())
        return QStringLiteral("the file is missing");
    if (!info.isFile())
        return QStringLiteral("it is not a file");
    const QString suffix = info.suffix().toLower();
    if (!MeshFileSuffixes().contains(suffix))
        return QStringLiteral("models are read from %1 files, not .%2")
            .arg(QStringLiteral(".") + MeshFileSuffixes().join(QStringLiteral(", .")), info.suffix());
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("it cannot be read: %1").arg(f.errorString());
    if (f.size() == 0)
        return QStringLiteral("it is empty");
    if (suffix == QLatin1String("3ds"))
        return Check3ds(f);
    if (suffix == QLatin1String("obj"))
        return CheckObj(f);
    if (suffix == QLatin1String("stl"))
        return CheckStl(f);
    // Only "ply" is left here. A suffix added to MeshFileSuffixes needs a branch of its own above,
    // or its files are checked as PLY.
    return CheckPly(f);
}

} // namespace scene
