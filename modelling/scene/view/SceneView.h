#pragma once
// The three-dimensional view of a scene description (../SceneDescription.h), drawn with Qt 3D. It
// only renders what the description says and lets the user move the camera:
//   - drag with the right mouse button: move around the target (one degree per pixel);
//   - mouse wheel: distance x 1.1 per notch outwards, / 1.1 inwards; ZoomIn / ZoomOut the same;
//   - double click: the camera back to its starting place;
//   - any press with Ctrl held: the signal ControlPressed (forms use it for hidden settings).
// The light sits at the camera. The camera starts looking from the (1, 1, 1) direction at the
// origin from a distance at which the whole scene fits; a new scene refits that distance until the
// user zooms.
//
// Model files (MeshFile nodes) are read by Qt 3D's scene loader, which needs its Open Asset Import
// Library plugin (sceneparsers/assimpsceneimport); a file it cannot read signals ModelFileFailed.
//
// Where this process cannot render (no OpenGL context on the current platform, for example Qt's
// offscreen platform in ordinary test runs) the view shows a line saying so instead; everything
// else, the description and the camera included, works the same.

#include "OrbitCamera.h"
#include "SceneDescription.h"

#include <QImage>
#include <QWidget>

class QLabel;
class QStackedLayout;
namespace Qt3DCore {
class QEntity;
class QTransform;
}
namespace Qt3DExtras {
class Qt3DWindow;
}
namespace Qt3DRender {
class QRenderCapture;
}

namespace scene {

class TSceneView : public QWidget
{
    Q_OBJECT
public:
    explicit TSceneView(QWidget* parent = nullptr);
    ~TSceneView() override;

    // Whether views of this process can render; when not, why (probed once per process).
    static bool RenderingAvailable(QString* reason = nullptr);
    bool Rendering() const { return FWindow != nullptr; }

    void SetScene(const TSceneDescription& scene);
    const TSceneDescription& Scene() const { return FScene; }

    const TOrbitCamera& Camera() const { return FCamera; }
    // The camera back to its starting place for the current scene (around the current target).
    void ResetCamera();
    // The point the camera looks at and moves around; the camera moves with it, keeping its
    // direction and distance.
    void SetCameraTarget(const TVec3& target);
    void ZoomIn();
    void ZoomOut();
    void MoveAroundTarget(double pitchDegrees, double turnDegrees);
    // A mouse wheel turned by angleDelta (1/8 degree, 120 a notch) anywhere over the view's window.
    void Wheel(int angleDelta);

    // Renders a frame and returns it; a null image when the view cannot render or no frame came
    // within the time. The view must be shown. Software rendering on a busy machine can take
    // seconds for the first frame; the wait ends as soon as the frame is there.
    QImage Capture(int timeoutMs = 30000);
    // Shows the image in place of the live view (pictures of a window cannot read a live
    // three-dimensional view), or the live view again for a null image.
    void ShowStill(const QImage& image);

    QSize sizeHint() const override { return {420, 420}; }

    // The language of the note shown in place of a view that cannot render (English at first).
    void SetRussian(bool russian);

signals:
    void ControlPressed();
    void CameraMoved();
    // A model file of the scene (shape MeshFile) that the scene loader could not read; the place
    // stays empty until the scene is set again.
    void ModelFileFailed(const QString& file);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void FitDistance();
    void ApplyCamera();
    void Rebuild();
    void AddModel(const TSceneNode& node, Qt3DCore::QEntity* nodeEntity);

    TSceneDescription FScene;
    TOrbitCamera FCamera;
    bool FUserZoomed = false;
    QPoint FMouse;

    QStackedLayout* FStack = nullptr;
    QWidget* FContainer = nullptr;
    QLabel* FStill = nullptr;
    QString FUnavailableReason;
    QLabel* FUnavailable = nullptr;
    Qt3DExtras::Qt3DWindow* FWindow = nullptr; // owned by FContainer
    Qt3DCore::QEntity* FRoot = nullptr;
    Qt3DCore::QEntity* FSceneRoot = nullptr;
    Qt3DCore::QTransform* FLight = nullptr;
    Qt3DRender::QRenderCapture* FCapture = nullptr;
};

} // namespace scene
