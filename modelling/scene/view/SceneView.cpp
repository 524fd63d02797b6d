/*
 * Turns a list of scene nodes into a Qt 3D entity tree and keeps a Qt 3D camera in step with an
 * orbit camera held in plain numbers. SetScene stores the description, refits the distance unless
 * the user has zoomed, rebuilds the whole tree and then pushes the camera out. Camera changes go
 * first to FCamera and then through ApplyCamera, which is the one place that writes to the Qt
 * camera and the light. FWindow, FRoot, FLight and FCapture stay null when rendering is not
 * possible, so code that touches them must be guarded, while the description and the camera go on
 * working. Input reaches the view by an event filter on the embedded window, and Capture runs the
 * event loop until a frame comes back.
 */
#include "SceneView.h"

#include "SceneMesh.h"

#include <Qt3DCore/QAttribute>
#include <Qt3DCore/QBuffer>
#include <Qt3DCore/QEntity>
#include <Qt3DCore/QGeometry>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QConeMesh>
#include <Qt3DExtras/QCuboidMesh>
#include <Qt3DExtras/QCylinderMesh>
#include <Qt3DExtras/QForwardRenderer>
#include <Qt3DExtras/QPhongAlphaMaterial>
#include <Qt3DExtras/QPhongMaterial>
#include <Qt3DExtras/QPlaneMesh>
#include <Qt3DExtras/QSphereMesh>
#include <Qt3DExtras/Qt3DWindow>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QGeometryRenderer>
#include <Qt3DRender/QPointLight>
#include <Qt3DRender/QRenderCapture>
#include <Qt3DRender/QSceneLoader>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QStackedLayout>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace scene {

namespace {

// FitDistance and ApplyCamera must use the same angle, or a fitted scene would not fit the picture
// that is drawn.
constexpr double FieldOfView = 30; // degrees, vertical
constexpr double ZoomStep = 1.1;
const QColor Background(128, 128, 128);

// The alpha of the colour is dropped here; AddMaterial passes it on separately.
QColor ToQColor(const TColor& c)
{
    return QColor::fromRgbF(static_cast<float>(std::clamp(c.R, 0.0, 1.0)), static_cast<float>(std::clamp(c.G, 0.0, 1.0)),
                            static_cast<float>(std::clamp(c.B, 0.0, 1.0)));
}

QVector3D ToQ(const TVec3& v)
{
    return {static_cast<float>(v.X), static_cast<float>(v.Y), static_cast<float>(v.Z)};
}

// Rz * Ry * Rx, as SceneDescription.h turns a node.
QQuaternion Rotation(const TVec3& degrees)
{
    // The rightmost factor acts first: x, then y, then z. With degrees (90, 0, 90) the z axis goes
    // to -y by the x turn and then to +x by the z turn; another order of factors would give
    // another result.
    return QQuaternion::fromAxisAndAngle(0, 0, 1, static_cast<float>(degrees.Z)) *
           QQuaternion::fromAxisAndAngle(0, 1, 0, static_cast<float>(degrees.Y)) *
           QQuaternion::fromAxisAndAngle(1, 0, 0, static_cast<float>(degrees.X));
}

// The transform is a child of the entity and goes with it. It is returned for callers that change
// it later, as the light's position and a model's scale are.
Qt3DCore::QTransform* Placement(Qt3DCore::QEntity* entity, const QVector3D& position, const QQuaternion& rotation)
{
    auto* t = new Qt3DCore::QTransform(entity);
    t->setTranslation(position);
    t->setRotation(rotation);
    entity->addComponent(t);
    return t;
}

void AddMaterial(Qt3DCore::QEntity* entity, const TColor& color)
{
    const QColor diffuse = ToQColor(color);
    // Dividing the brightness by 2.5 keeps the hue in parts the light does not reach: full red 255
    // becomes 102.
    const QColor ambient = diffuse.darker(250);
    if (color.Translucent()) {
        // Blending needs a material of its own kind, as the plain Phong material draws opaque.
        // Solid colours stay with the plain one.
        auto* m = new Qt3DExtras::QPhongAlphaMaterial(entity);
        m->setDiffuse(diffuse);
        m->setAmbient(ambient);
        m->setSpecular(QColor(40, 40, 40));
        m->setAlpha(static_cast<float>(std::clamp(color.A, 0.0, 1.0)));
        entity->addComponent(m);
    } else {
        auto* m = new Qt3DExtras::QPhongMaterial(entity);
        m->setDiffuse(diffuse);
        m->setAmbient(ambient);
        m->setSpecular(QColor(40, 40, 40));
        entity->addComponent(m);
    }
}

// Expects position and normal interleaved in Vertices and three Indices per triangle. Buffers and
// attributes belong to the geometry, and geometry and renderer to the owner, so deleting the
// owner's entity frees them all.
Qt3DRender::QGeometryRenderer* MeshRenderer(const TMesh& mesh, Qt3DCore::QEntity* owner)
{
    auto* geometry = new Qt3DCore::QGeometry(owner);
    // QByteArray copies the bytes here, so the mesh may be a temporary that ends with the caller's
    // statement, as it is in AddSolid.
    QByteArray vertexBytes(reinterpret_cast<const char*>(mesh.Vertices.data()),
                           static_cast<qsizetype>(mesh.Vertices.size() * sizeof(float)));
    QByteArray indexBytes(reinterpret_cast<const char*>(mesh.Indices.data()),
                          static_cast<qsizetype>(mesh.Indices.size() * sizeof(unsigned)));
    auto* vertices = new Qt3DCore::QBuffer(geometry);
    vertices->setData(vertexBytes);
    auto* indices = new Qt3DCore::QBuffer(geometry);
    indices->setData(indexBytes);
    const auto count = static_cast<uint>(mesh.VertexCount());
    auto attribute = [&](const QString& name, uint offset) {
        auto* a = new Qt3DCore::QAttribute(geometry);
        a->setName(name);
        a->setVertexBaseType(Qt3DCore::QAttribute::Float);
        a->setVertexSize(3);
        a->setAttributeType(Qt3DCore::QAttribute::VertexAttribute);
        a->setBuffer(vertices);
        // A vertex takes six floats, 24 bytes: vertex 2 has its position at byte 48 and its normal
        // at byte 60. A change of the layout in TMesh must be followed here and in the two offsets
        // below.
        a->setByteStride(6 * sizeof(float));
        a->setByteOffset(offset);
        a->setCount(count);
        geometry->addAttribute(a);
    };
    attribute(Qt3DCore::QAttribute::defaultPositionAttributeName(), 0);
    attribute(Qt3DCore::QAttribute::defaultNormalAttributeName(), 3 * sizeof(float));
    auto* index = new Qt3DCore::QAttribute(geometry);
    index->setVertexBaseType(Qt3DCore::QAttribute::UnsignedInt);
    index->setAttributeType(Qt3DCore::QAttribute::IndexAttribute);
    index->setBuffer(indices);
    index->setCount(static_cast<uint>(mesh.Indices.size()));
    geometry->addAttribute(index);
    auto* renderer = new Qt3DRender::QGeometryRenderer(owner);
    renderer->setGeometry(geometry);
    renderer->setPrimitiveType(Qt3DRender::QGeometryRenderer::Triangles);
    return renderer;
}

// The library's cylinders, cones and planes stand along y: turned about x they stand along z.
const QQuaternion YToZ = QQuaternion::fromAxisAndAngle(1, 0, 0, 90);

// The solid of one node, on its own entity under the node's entity.
void AddSolid(const TSceneNode& n, Qt3DCore::QEntity* nodeEntity)
{
    // A hidden node loses only its own solid. Its entity still exists in the tree, so its children
    // keep their placement and are drawn according to their own Visible.
    if (n.Shape == TShape::Group || !n.Visible)
        return;
    // The separate entity keeps the turn from y to z away from the node's children and axes, which
    // hang on nodeEntity.
    auto* solid = new Qt3DCore::QEntity(nodeEntity);
    const int slices = n.Slices > 0 ? n.Slices : 48;
    QQuaternion turn;
    QVector3D shift;
    switch (n.Shape) {
    case TShape::Box: {
        auto* mesh = new Qt3DExtras::QCuboidMesh(solid);
        mesh->setXExtent(static_cast<float>(n.SizeX));
        mesh->setYExtent(static_cast<float>(n.SizeY));
        mesh->setZExtent(static_cast<float>(n.SizeZ));
        solid->addComponent(mesh);
        break;
    }
    case TShape::Cylinder: {
        auto* mesh = new Qt3DExtras::QCylinderMesh(solid);
        mesh->setRadius(static_cast<float>(n.Radius));
        mesh->setLength(static_cast<float>(n.Height));
        mesh->setSlices(slices);
        mesh->setRings(2);
        solid->addComponent(mesh);
        turn = YToZ;
        break;
    }
    case TShape::Cone: {
        auto* mesh = new Qt3DExtras::QConeMesh(solid);
        mesh->setBottomRadius(static_cast<float>(n.Radius));
        mesh->setTopRadius(static_cast<float>(n.TopRadius));
        mesh->setLength(static_cast<float>(n.Height));
        mesh->setHasBottomEndcap(true);
        mesh->setHasTopEndcap(true);
        mesh->setSlices(slices);
        mesh->setRings(2);
        solid->addComponent(mesh);
        turn = YToZ;
        break;
    }
    case TShape::Sphere: {
        auto* mesh = new Qt3DExtras::QSphereMesh(solid);
        mesh->setRadius(static_cast<float>(n.Radius));
        mesh->setSlices(slices);
        // Half as many rings as slices, but at least 8: the default 48 slices give 24 rings, and
        // 10 slices give 8 instead of 5.
        mesh->setRings(std::max(8, slices / 2));
        solid->addComponent(mesh);
        break;
    }
    case TShape::Plane: {
        // The library's plane has its width along x and its height along z. The turn lays the
        // height along y and makes the normal point along +z.
        auto* mesh = new Qt3DExtras::QPlaneMesh(solid);
        mesh->setWidth(static_cast<float>(n.SizeX));
        mesh->setHeight(static_cast<float>(n.SizeY));
        solid->addComponent(mesh);
        turn = YToZ;
        break;
    }
    // Tubes and prisms come from our own mesh functions and are placed as built, without the turn.
    case TShape::Tube:
        solid->addComponent(MeshRenderer(TubeMesh(n.Radius, n.InnerRadius, n.Height, slices), solid));
        break;
    case TShape::Prism:
        solid->addComponent(MeshRenderer(PrismMesh(n.Outlines, n.Height), solid));
        break;
    // Rebuild sends MeshFile nodes to AddModel, and groups have already returned above.
    case TShape::MeshFile:
    case TShape::Group:
        break;
    }
    Placement(solid, shift, turn);
    AddMaterial(solid, n.Color);
}

// Three thin bars along the node's axes, red x, green y, blue z.
void AddAxes(const TSceneNode& n, Qt3DCore::QEntity* nodeEntity)
{
    // The lower bound of 1 gives bars even to a node without measures, such as a group. A largest
    // measure of 40 gives bars 60 long and 1 thick.
    const double size = std::max({n.SizeX, n.SizeY, n.SizeZ, 2 * n.Radius, n.Height, 1.0});
    const double length = 1.5 * size, thickness = size / 40;
    const TColor colours[3] = {{1, 0, 0, 1}, {0, 0.8, 0, 1}, {0, 0, 1, 1}};
    for (int axis = 0; axis < 3; ++axis) {
        auto* bar = new Qt3DCore::QEntity(nodeEntity);
        auto* mesh = new Qt3DExtras::QCuboidMesh(bar);
        mesh->setXExtent(static_cast<float>(axis == 0 ? length : thickness));
        mesh->setYExtent(static_cast<float>(axis == 1 ? length : thickness));
        mesh->setZExtent(static_cast<float>(axis == 2 ? length : thickness));
        bar->addComponent(mesh);
        QVector3D shift;
        // A cuboid is centred on its entity, so half a length of shift makes the bar start at the
        // node's origin: a bar of 60 runs from 0 to 60.
        shift[axis] = static_cast<float>(length / 2);
        Placement(bar, shift, QQuaternion());
        AddMaterial(bar, colours[axis]);
    }
}

} // namespace

// The probe runs at the first call and its answer is kept, so the application object must exist by
// then. The stored text is the reason for a failure; having none counts as success.
bool TSceneView::RenderingAvailable(QString* reason)
{
    static const QString why = [] {
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return QStringLiteral("the \"%1\" window platform cannot show three-dimensional views").arg(platform);
        QOpenGLContext context;
        if (!context.create())
            return QStringLiteral("no OpenGL context can be made");
        QOffscreenSurface surface;
        // The surface takes the format the context really got, which is known only after create; a
        // surface of another format might not go with the context.
        surface.setFormat(context.format());
        surface.create();
        if (!surface.isValid() || !context.makeCurrent(&surface))
            return QStringLiteral("an OpenGL context cannot be made current");
        // The surface is destroyed before the context, being declared later, so the context must
        // let go of it first.
        context.doneCurrent();
        return QString();
    }();
    if (reason)
        *reason = why;
    return why.isEmpty();
}

// In both branches the first page of the stack is the live view or the note in its place, and the
// still image comes second. ShowStill relies on that order.
TSceneView::TSceneView(QWidget* parent) : QWidget(parent)
{
    FStack = new QStackedLayout(this);
    FStack->setContentsMargins(0, 0, 0, 0);
    FStill = new QLabel(this);
    FStill->setAlignment(Qt::AlignCenter);
    QString reason;
    if (!RenderingAvailable(&reason)) {
        FUnavailableReason = reason;
        FUnavailable = new QLabel(this);
        // Sets the first text, and so must come after the reason and the label are in place.
        SetRussian(false);
        FUnavailable->setWordWrap(true);
        FUnavailable->setAlignment(Qt::AlignCenter);
        FUnavailable->setAutoFillBackground(true);
        QPalette p = FUnavailable->palette();
        p.setColor(QPalette::Window, Background);
        FUnavailable->setPalette(p);
        FStack->addWidget(FUnavailable);
        FStack->addWidget(FStill);
        return;
    }
    FWindow = new Qt3DExtras::Qt3DWindow();
    FWindow->defaultFrameGraph()->setClearColor(Background);
    FCapture = new Qt3DRender::QRenderCapture();
    // The capture node becomes the root with the window's own frame graph below it, so that it
    // lies on the rendered branch. The old graph has to be fetched and moved before the new one is
    // set.
    FWindow->activeFrameGraph()->setParent(FCapture);
    FWindow->setActiveFrameGraph(FCapture);
    // The embedded window receives mouse and wheel events itself, not this widget, so they have to
    // be picked up by a filter.
    FWindow->installEventFilter(this);
    FContainer = QWidget::createWindowContainer(FWindow, this);
    FContainer->setMinimumSize(120, 120);
    FContainer->setFocusPolicy(Qt::NoFocus);
    FStack->addWidget(FContainer);
    FStack->addWidget(FStill);

    FRoot = new Qt3DCore::QEntity();
    auto* light = new Qt3DCore::QEntity(FRoot);
    auto* point = new Qt3DRender::QPointLight(light);
    point->setColor(Qt::white);
    point->setIntensity(1.0f);
    // Constant attenuation alone keeps the brightness independent of distance; otherwise zooming
    // out would darken the scene, since the light travels with the camera.
    point->setConstantAttenuation(1.0f);
    point->setLinearAttenuation(0.0f);
    point->setQuadraticAttenuation(0.0f);
    light->addComponent(point);
    FLight = Placement(light, QVector3D(), QQuaternion());
    FWindow->setRootEntity(FRoot);
    ApplyCamera();
}

void TSceneView::SetRussian(bool russian)
{
    if (FUnavailable)
        FUnavailable->setText((russian ? QStringLiteral("Трёхмерный вид недоступен: %1")
                                       : QStringLiteral("Three-dimensional view not available: %1"))
                                  .arg(FUnavailableReason));
}

TSceneView::~TSceneView()
{
    // The window owns nothing of the entity tree: the root goes first, while the engine lives.
    if (FWindow)
        FWindow->setRootEntity(nullptr);
    // Takes the light and the whole scene tree along as children. Without rendering the pointer is
    // null and nothing happens.
    delete FRoot;
}

// The description is stored first because all the later steps read it. ApplyCamera is needed even
// when the distance is kept, since the clipping planes depend on the size of the scene.
void TSceneView::SetScene(const TSceneDescription& scene)
{
    FScene = scene;
    if (!FUserZoomed)
        FitDistance();
    Rebuild();
    ApplyCamera();
}

// Entity i belongs to node i, so a parent must stand before its children in the list: a node with
// Parent 0 finds entities[0] already made. A negative Parent puts the node at the top.
void TSceneView::Rebuild()
{
    if (!FRoot)
        return;
    // Deletes the entities, meshes and loaders of the last scene. The light hangs on FRoot beside
    // it and survives.
    delete FSceneRoot;
    FSceneRoot = new Qt3DCore::QEntity(FRoot);
    std::vector<Qt3DCore::QEntity*> entities;
    for (const TSceneNode& n : FScene.Nodes()) {
        Qt3DCore::QEntity* parent =
            n.Parent >= 0 ? entities[static_cast<std::size_t>(n.Parent)] : FSceneRoot;
        auto* entity = new Qt3DCore::QEntity(parent);
        entity->setObjectName(n.Name);
        Placement(entity, ToQ(n.Position), Rotation(n.Rotation));
        if (n.Shape == TShape::MeshFile)
            AddModel(n, entity);
        else
            AddSolid(n, entity);
        if (n.ShowAxes && n.Visible)
            AddAxes(n, entity);
        entities.push_back(entity);
    }
}

void TSceneView::AddModel(const TSceneNode& n, Qt3DCore::QEntity* nodeEntity)
{
    if (!n.Visible)
        return;
    // The scale sits on an entity of its own, so it enlarges the model but not the node's children
    // or axes. No material is added here, unlike in AddSolid.
    auto* model = new Qt3DCore::QEntity(nodeEntity);
    auto* scale = Placement(model, QVector3D(), QQuaternion());
    scale->setScale(static_cast<float>(n.Scale));
    auto* loader = new Qt3DRender::QSceneLoader(model);
    // The handler runs later, when the node may have been replaced by another scene, so it holds
    // its own copy of the name.
    const QString file = n.File;
    // Connected before the source is set, so that no change of status is missed.
    connect(loader, &Qt3DRender::QSceneLoader::statusChanged, this, [this, file](Qt3DRender::QSceneLoader::Status status) {
        if (status == Qt3DRender::QSceneLoader::Error)
            emit ModelFileFailed(file);
    });
    loader->setSource(QUrl::fromLocalFile(file));
    model->addComponent(loader);
}

// Changes only FCamera; callers follow with ApplyCamera. For radius 10 in a square view half the
// angle is 15 degrees and the distance 11 / sin 15 = 42.5. A view half as wide as high has about
// 7.6 degrees and needs about 82.8. Wider views count as square, as the vertical angle is then the
// narrower one.
void TSceneView::FitDistance()
{
    // The narrower of the two angles of view holds the scene's bounding sphere.
    const double radius = std::max(FScene.BoundingRadius(), 1.0);
    const double aspect = height() > 0 ? std::min(1.0, static_cast<double>(width()) / height()) : 1.0;
    const double half = std::atan(std::tan(FieldOfView / 2 * std::numbers::pi / 180) * aspect);
    // The sine, not the tangent, because the edge of the view must touch the sphere from outside;
    // the factor 1.1 leaves a margin.
    const double distance = 1.1 * radius / std::sin(half);
    const double current = FCamera.Distance();
    if (current > 0)
        FCamera.AdjustDistance(distance / current);
}

void TSceneView::ResetCamera()
{
    const TVec3 t = FCamera.Target();
    // Only the direction matters here: FitDistance replaces the length of about 866.
    FCamera.SetPosition({t.X + 500, t.Y + 500, t.Z + 500});
    FUserZoomed = false;
    FitDistance();
    ApplyCamera();
}

// Both points shift by the same vector. An unchanged target returns early, without a CameraMoved
// signal.
void TSceneView::SetCameraTarget(const TVec3& target)
{
    const TVec3 from = FCamera.Target(), at = FCamera.Position();
    if (from.X == target.X && from.Y == target.Y && from.Z == target.Z)
        return;
    FCamera.SetTarget(target);
    FCamera.SetPosition({at.X + target.X - from.X, at.Y + target.Y - from.Y, at.Z + target.Z - from.Z});
    ApplyCamera();
}

void TSceneView::ZoomIn()
{
    FCamera.AdjustDistance(1 / ZoomStep);
    // From here on new scenes and resizes keep the user's distance, until ResetCamera clears the
    // flag.
    FUserZoomed = true;
    ApplyCamera();
}

void TSceneView::ZoomOut()
{
    FCamera.AdjustDistance(ZoomStep);
    FUserZoomed = true;
    ApplyCamera();
}

// Turning does not count as zooming, so the distance is still refitted afterwards.
void TSceneView::MoveAroundTarget(double pitchDegrees, double turnDegrees)
{
    FCamera.MoveAroundTarget(pitchDegrees, turnDegrees);
    ApplyCamera();
}

void TSceneView::Wheel(int angleDelta)
{
    // A purely sideways scroll arrives as 0 and must not stop the refitting.
    if (angleDelta == 0)
        return;
    // Parts of a notch add up properly as powers: 120 divides the distance by 1.1, two steps of 60
    // do the same, and -120 multiplies it by 1.1.
    FCamera.AdjustDistance(std::pow(ZoomStep, -angleDelta / 120.0));
    FUserZoomed = true;
    ApplyCamera();
}

// The signal goes out before the check for a window, so listeners hear of changes in a view that
// cannot render too. It also follows resizes, new scenes and captures, so it does not prove that
// the camera moved.
void TSceneView::ApplyCamera()
{
    emit CameraMoved();
    if (!FWindow)
        return;
    Qt3DRender::QCamera* camera = FWindow->camera();
    const double distance = FCamera.Distance();
    const double radius = std::max(FScene.BoundingRadius(), 1.0);
    // The near plane lies halfway to the bounding sphere, as one too close to the camera costs
    // depth precision. Distance 42.5 and radius 10 give 16.25 and 72.5. With the camera inside the
    // sphere the value would be negative, hence the lower bound.
    const double nearPlane = std::max(0.01, (distance - radius) * 0.5);
    const double farPlane = distance + 2 * radius + 10;
    const double aspect = height() > 0 ? static_cast<double>(width()) / height() : 1.0;
    camera->lens()->setPerspectiveProjection(static_cast<float>(FieldOfView), static_cast<float>(aspect),
                                             static_cast<float>(nearPlane), static_cast<float>(farPlane));
    camera->setUpVector(ToQ(TOrbitCamera::Up()));
    camera->setPosition(ToQ(FCamera.Position()));
    camera->setViewCenter(ToQ(FCamera.Target()));
    FLight->setTranslation(ToQ(FCamera.Position()));
}

// Processes events while waiting, so slots, timers and user input can run inside this call, and
// callers must be ready for that. A hidden view returns at once rather than waiting for a frame.
QImage TSceneView::Capture(int timeoutMs)
{
    if (!FCapture || !isVisible())
        return {};
    ApplyCamera();
    QElapsedTimer timer;
    timer.start();
    // The frame that answers the first request may still be the one from before the latest change
    // of the scene reached the renderer: the second request's frame shows it.
    QImage image;
    for (int pass = 0; pass < 2; ++pass) {
        std::unique_ptr<Qt3DRender::QRenderCaptureReply> reply(FCapture->requestCapture());
        // Both passes share one time limit. The update request in each turn keeps frames coming
        // even when nothing in the scene changes.
        while (!reply->isComplete() && timer.elapsed() < timeoutMs) {
            FWindow->requestUpdate();
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        if (!reply->isComplete())
            return {};
        image = reply->image();
    }
    // The renderer's default backend (RHI over OpenGL) reads frames back bottom row first; the
    // older OpenGL renderer, chosen by QT3D_RENDERER=opengl, does not.
    if (qEnvironmentVariable("QT3D_RENDERER") != QLatin1String("opengl"))
        image = image.mirrored(false, true);
    return image;
}

void TSceneView::ShowStill(const QImage& image)
{
    if (image.isNull()) {
        FStack->setCurrentIndex(0);
        return;
    }
    // Scaled once to the present size; a later resize does not rescale it.
    FStill->setPixmap(QPixmap::fromImage(image.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    FStack->setCurrentWidget(FStill);
}

// Returning true keeps the handled mouse and wheel events from the Qt 3D window; other events go
// on to it.
bool TSceneView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FWindow)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        // The start of a drag: without it the first move would be measured from an old place.
        FMouse = e->position().toPoint();
        if (e->modifiers() & Qt::ControlModifier)
            emit ControlPressed();
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint p = e->position().toPoint();
        if (e->buttons() == Qt::RightButton && e->modifiers() == Qt::NoModifier) {
            // Moving from (100, 100) to (110, 95) gives a pitch of 5 and a turn of -10. Storing
            // the point afterwards makes each move count only its own step.
            MoveAroundTarget(FMouse.y() - p.y(), FMouse.x() - p.x());
            FMouse = p;
        }
        return true;
    }
    case QEvent::MouseButtonDblClick:
        ResetCamera();
        return true;
    case QEvent::Wheel:
        Wheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
        return true;
    case QEvent::Resize:
        if (!FUserZoomed)
            FitDistance();
        ApplyCamera();
        // The window must still see its own resize, so the event is not consumed.
        return false;
    default:
        return false;
    }
}

// Serves wheel events that reach the widget itself, for instance over the note or a still image.
// Accepting them keeps a surrounding scroll area from scrolling as well.
void TSceneView::wheelEvent(QWheelEvent* event)
{
    Wheel(event->angleDelta().y());
    event->accept();
}

} // namespace scene
