// Model files are checked before a scene names them: what is missing, unreadable or not a model of
// its kind is told, and a model node describes its file, scale and reach.

#include "MeshFile.h"
#include "SceneDescription.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

using namespace scene;

namespace {

QByteArray BinaryStl(quint32 triangles, int extraBytes = 0)
{
    QByteArray b(80, ' ');
    char count[4];
    qToLittleEndian<quint32>(triangles, count);
    b.append(count, 4);
    b.append(QByteArray(50 * static_cast<int>(triangles) + extraBytes, '\0'));
    return b;
}

QByteArray Chunk3ds(quint32 length, int fileSize)
{
    QByteArray b(fileSize, '\0');
    qToLittleEndian<quint16>(0x4D4D, b.data());
    qToLittleEndian<quint32>(length, b.data() + 2);
    return b;
}

} // namespace

TEST(MeshFile, AFileThatCannotServeAsAModelSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct TCase
    {
        const char* name;
        QByteArray content;
        const char* problem; // a part of the reason; nullptr: the file serves
    };
    const TCase cases[] = {
        {"cube.obj", "# a cube\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", nullptr},
        {"points.obj", "v 0 0 0\nv 1 0 0\n", "no faces"},
        {"faces.OBJ", "f 1 2 3\n", "no vertices"},
        {"detector.3DS", Chunk3ds(64, 64), nullptr},
        {"short.3ds", Chunk3ds(640, 64), "main chunk is 640 bytes long"},
        {"other.3ds", QByteArray(64, 'x'), "not a 3D Studio file"},
        {"ascii.stl", "solid cube\n facet normal 0 0 1\n outer loop\n", nullptr},
        {"binary.stl", BinaryStl(2), nullptr},
        {"cut.stl", BinaryStl(2, -10), "2 triangles is 184 bytes long"},
        {"model.ply", "ply\nformat ascii 1.0\n", nullptr},
        {"model2.ply", "solid\n", "does not begin with \"ply\""},
        {"empty.obj", "", "empty"},
        {"model.dxf", "0\nSECTION\n", "not .dxf"},
    };
    for (const TCase& c : cases) {
        const QString file = dir.filePath(QString::fromLatin1(c.name));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        const QString problem = MeshFileProblem(file);
        if (c.problem) {
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problem))) << c.name << ": " << problem.toStdString();
        } else {
            EXPECT_TRUE(problem.isEmpty()) << c.name << ": " << problem.toStdString();
        }
    }
    EXPECT_TRUE(MeshFileProblem(dir.filePath(QStringLiteral("gone.3ds"))).contains(QStringLiteral("missing")));
    EXPECT_TRUE(MeshFileProblem(QString()).contains(QStringLiteral("missing")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.obj")));
    EXPECT_TRUE(MeshFileProblem(dir.filePath(QStringLiteral("folder.obj"))).contains(QStringLiteral("not a file")));
    const QString locked = dir.filePath(QStringLiteral("cube.obj"));
    // (Where permissions hold: not for the superuser.)
    if (QFile::setPermissions(locked, QFileDevice::WriteOwner) && !QFile(locked).open(QIODevice::ReadOnly)) {
        EXPECT_TRUE(MeshFileProblem(locked).contains(QStringLiteral("cannot be read")));
    }
}

TEST(MeshFile, AModelNodeDescribesItsFileScaleAndReach)
{
    TSceneDescription d;
    const int g = d.Add(Group(QStringLiteral("Detector")));
    TSceneNode model = MeshFile(QStringLiteral("Model"), QStringLiteral("/media/detectorhg.3DS"), 0.1, 40);
    model.Position = {0, 0, 5};
    d.Add(model, g);
    // The file brings its own colours.
    EXPECT_EQ(d.Describe().last(),
              QStringLiteral("\"Model\" MeshFile \"/media/detectorhg.3DS\" scale 0.1 r 40 at (0, 0, 5) in 0"));
    // The camera fits the model's reach around its origin.
    EXPECT_NEAR(d.BoundingRadius(), std::sqrt(40.0 * 40 * 2 + 45 * 45), 1e-9);
    // A model of unknown reach adds nothing to the fit.
    TSceneDescription unknown;
    unknown.Add(MeshFile(QStringLiteral("Model"), QStringLiteral("m.obj"), 1, 0));
    EXPECT_EQ(unknown.BoundingRadius(), 0);
}
