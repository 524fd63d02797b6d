// The Qt 3D view renders a description: a frame is captured, is not empty and shows the solids'
// colours where they stand. Needs a window system with OpenGL (ctest runs these cases once more
// inside a virtual X server); elsewhere the cases skip and say why.

#include "SceneView.h"

#include <QApplication>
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
