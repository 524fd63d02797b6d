// The Qt 3D view renders a description: a frame is captured, is not empty and shows the solids'
// colours where they stand. Needs a window system with OpenGL (ctest runs these cases once more
// inside a virtual X server); elsewhere the cases skip and say why.

#include "SceneView.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace scene;

namespace {

#define SKIP_WITHOUT_RENDERING()                                                        \
    do {                                                                                \
        QString reason;                                                                 \
        if (!TSceneView::RenderingAvailable(&reason))                                   \
            GTEST_SKIP() << "three-dimensional views cannot render here: "              \
                         << reason.toStdString();                                       \
    } while (false)

int CountColour(const QImage& image, QColor colour, int tolerance)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    return count;
}

bool Reddish(QColor c)
{
    return c.red() > 2 * c.green() + 20 && c.red() > 2 * c.blue() + 20;
}

} // namespace

TEST(SceneRendering, ViewWithoutOpenGLSaysSoAndKeepsItsDescription)
{
    TSceneView view;
    TSceneDescription d;
    d.Add(Box(QStringLiteral("Box"), 10, 10, 10, {1, 0, 0, 1}));
    view.SetScene(d);
    EXPECT_EQ(view.Scene().Describe(), d.Describe());
    EXPECT_EQ(view.Rendering(), TSceneView::RenderingAvailable());
    if (!view.Rendering()) {
        EXPECT_TRUE(view.Capture(100).isNull());
    }
    // A new target takes the camera along: the same direction and distance from it.
    const TVec3 before = view.Camera().Position();
    view.SetCameraTarget({10, -20, 5});
    EXPECT_EQ(view.Camera().Target().X, 10);
    EXPECT_EQ(view.Camera().Position().X, before.X + 10);
    EXPECT_EQ(view.Camera().Position().Y, before.Y - 20);
    EXPECT_EQ(view.Camera().Position().Z, before.Z + 5);
    // Back to the starting place: around the target.
    view.MoveAroundTarget(30, 40);
    view.ResetCamera();
    EXPECT_EQ(view.Camera().Target().Y, -20);
    const TVec3 p = view.Camera().Position();
    EXPECT_NEAR(p.X - 10, p.Y + 20, 1e-9);
    EXPECT_NEAR(p.X - 10, p.Z - 5, 1e-9);
}

TEST(SceneRendering, CapturedFrameShowsTheSolidsInTheirColours)
{
    SKIP_WITHOUT_RENDERING();
    TSceneView view;
    view.resize(320, 320);
    TSceneDescription d;
    d.Add(Box(QStringLiteral("Red box"), 40, 40, 40, {1, 0, 0, 1}));
    TSceneNode ring = Tube(QStringLiteral("Ring"), 60, 50, 4, {0.2, 0.4, 1, 0.5});
    d.Add(ring);
    view.SetScene(d);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    const QImage frame = view.Capture();
    ASSERT_FALSE(frame.isNull()) << "no frame within the time";
    const int background = CountColour(frame, QColor(128, 128, 128), 3);
    const int pixels = frame.width() * frame.height();
    EXPECT_LT(background, pixels * 9 / 10) << "the frame is (nearly) empty";
    EXPECT_GT(background, pixels / 10) << "the scene should not fill the whole frame";
    // The box stands at the centre of the picture.
    const QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    EXPECT_TRUE(Reddish(centre)) << centre.name().toStdString();

    // Moving the camera round to the other side still shows the box in the middle; zooming in
    // makes it larger.
    int redBefore = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            redBefore += Reddish(frame.pixelColor(x, y));
    view.MoveAroundTarget(-20, 180);
    view.ZoomIn();
    view.ZoomIn();
    const QImage closer = view.Capture();
    ASSERT_FALSE(closer.isNull());
    EXPECT_TRUE(Reddish(closer.pixelColor(closer.width() / 2, closer.height() / 2)));
    int redAfter = 0;
    for (int y = 0; y < closer.height(); ++y)
        for (int x = 0; x < closer.width(); ++x)
            redAfter += Reddish(closer.pixelColor(x, y));
    EXPECT_GT(redAfter, redBefore);
}

TEST(SceneRendering, AStillImageStandsInForTheLiveView)
{
    SKIP_WITHOUT_RENDERING();
    TSceneView view;
    view.resize(200, 200);
    TSceneDescription d;
    d.Add(Sphere(QStringLiteral("Ball"), 20, {1, 0, 0, 1}));
    view.SetScene(d);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage frame = view.Capture();
    ASSERT_FALSE(frame.isNull());
    view.ShowStill(frame);
    const QImage grabbed = view.grab().toImage();
    // Beside the centre, where the light's highlight is.
    EXPECT_TRUE(Reddish(grabbed.pixelColor(grabbed.width() / 3, grabbed.height() / 2)));
    view.ShowStill(QImage());
}

TEST(SceneRendering, CapturedFrameIsUprightAndFollowsTheAxes)
{
    SKIP_WITHOUT_RENDERING();
    TSceneView view;
    view.resize(300, 300);
    TSceneDescription d;
    TSceneNode top = Box(QStringLiteral("Top"), 10, 10, 10, {1, 0, 0, 1});
    top.Position = {0, 0, 20};
    d.Add(top);
    TSceneNode bottom = Box(QStringLiteral("Bottom"), 10, 10, 10, {0, 0, 1, 1});
    bottom.Position = {0, 0, -20};
    d.Add(bottom);
    view.SetScene(d);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage frame = view.Capture();
    ASSERT_FALSE(frame.isNull());
    // Mean row of the red and of the blue pixels: the box above the origin is drawn higher.
    double redRow = 0, blueRow = 0;
    int red = 0, blue = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            if (Reddish(c)) {
                redRow += y;
                ++red;
            } else if (c.blue() > 2 * c.red() + 20 && c.blue() > 2 * c.green() + 20) {
                blueRow += y;
                ++blue;
            }
        }
    ASSERT_GT(red, 0);
    ASSERT_GT(blue, 0);
    EXPECT_LT(redRow / red, blueRow / blue);
}

TEST(SceneRendering, AModelFileIsReadAndDrawnAndAnUnreadableOneIsSignalled)
{
    SKIP_WITHOUT_RENDERING();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A red cube of edge 20 about its origin, with its material beside it.
    const auto write = [&](const char* name, const QByteArray& text) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("red.mtl", "newmtl red\nKa 0.3 0 0\nKd 1 0 0\nKs 0 0 0\n");
    QByteArray obj = "mtllib red.mtl\nusemtl red\n";
    for (int i = 0; i < 8; ++i)
        obj += QByteArray("v ") + QByteArray::number(i & 1 ? 10 : -10) + ' ' + QByteArray::number(i & 2 ? 10 : -10) + ' ' +
               QByteArray::number(i & 4 ? 10 : -10) + '\n';
    // Faces counter-clockwise seen from outside (vertices numbered from 1).
    obj += "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
    write("cube.obj", obj);

    TSceneView view;
    view.resize(300, 300);
    TSceneDescription d;
    d.Add(MeshFile(QStringLiteral("Model"), dir.filePath(QStringLiteral("cube.obj")), 1, 10));
    QStringList failed;
    QObject::connect(&view, &TSceneView::ModelFileFailed, [&](const QString& file) { failed << file; });
    view.SetScene(d);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The loader reads the file on the engine's threads: the model shows within a few frames.
    QImage frame;
    for (int attempt = 0; attempt < 20; ++attempt) {
        frame = view.Capture();
        if (!frame.isNull() && Reddish(frame.pixelColor(frame.width() / 2, frame.height() / 2)))
            break;
        QTest::qWait(100);
    }
    ASSERT_FALSE(frame.isNull());
    const QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    EXPECT_TRUE(Reddish(centre)) << centre.name().toStdString();
    EXPECT_TRUE(failed.isEmpty());

    // A file the loader cannot make a scene of is reported with its name.
    const QString missing = dir.filePath(QStringLiteral("gone.obj"));
    TSceneDescription bad;
    bad.Add(MeshFile(QStringLiteral("Model"), missing, 1, 10));
    view.SetScene(bad);
    for (int attempt = 0; attempt < 30 && failed.isEmpty(); ++attempt)
        QTest::qWait(100);
    EXPECT_EQ(failed, QStringList{missing});
}
