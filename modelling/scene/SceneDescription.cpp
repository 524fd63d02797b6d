/*
 * Keeps a scene as a flat list of nodes that refer to their parents by index, and answers
 * questions about it without drawing anything. The free functions at the end fill in nodes, and
 * Add links them into the list. WorldFrame then climbs the parent links to place a node, and
 * BoundingRadius uses those frames to carry each visible solid's box corners into the world.
 * Describe turns the same fields into text, one line for a node.
 */
#include "SceneDescription.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

namespace scene {

namespace {

QString Num(double v)
{
    if (v == 0)
        v = 0; // no "-0"
    // Six significant digits: 1.0 / 3 reads 0.333333, so tiny rounding differences do not show in
    // the text.
    return QString::number(v, 'g', 6);
}

QString Vec(const TVec3& v)
{
    return QStringLiteral("(%1, %2, %3)").arg(Num(v.X), Num(v.Y), Num(v.Z));
}

using TMatrix = double[3][3];

// The result must not be one of the operands, since it is written while they are still being read.
void Multiply(const TMatrix& a, const TMatrix& b, TMatrix& out)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
}

// Rz * Ry * Rx for the node's rotation in degrees.
void RotationMatrix(const TVec3& degrees, TMatrix& out)
{
    const double k = std::numbers::pi / 180;
    const double cx = std::cos(degrees.X * k), sx = std::sin(degrees.X * k);
    const double cy = std::cos(degrees.Y * k), sy = std::sin(degrees.Y * k);
    const double cz = std::cos(degrees.Z * k), sz = std::sin(degrees.Z * k);
    const TMatrix rx = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
    const TMatrix ry = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
    const TMatrix rz = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
    TMatrix zy;
    // The turn about x acts on a point first, then y, then z. For (90, 0, 90) the point (0, 1, 0)
    // goes to (0, 0, 1) by the x turn, and the z turn leaves it there.
    Multiply(rz, ry, zy);
    Multiply(zy, rx, out);
}

double Length(const TVec3& v)
{
    return std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
}

// The corners of a box in the node's own frame that holds its solid (none for a group).
std::vector<TVec3> LocalCorners(const TSceneNode& n)
{
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0, z0 = 0, z1 = 0;
    switch (n.Shape) {
    case TShape::Group:
        return {};
    case TShape::Box:
    case TShape::Plane:
        x1 = n.SizeX / 2, y1 = n.SizeY / 2, z1 = n.Shape == TShape::Box ? n.SizeZ / 2 : 0;
        x0 = -x1, y0 = -y1, z0 = -z1;
        break;
    case TShape::Cylinder:
    case TShape::Tube:
    case TShape::Cone:
        // A cone may be wider at the top, so the larger radius counts. A tube's inner radius does
        // not change its box.
        x1 = y1 = std::max(n.Radius, n.Shape == TShape::Cone ? n.TopRadius : 0.0);
        x0 = y0 = -x1;
        z1 = n.Height / 2, z0 = -z1;
        break;
    case TShape::Sphere:
    case TShape::MeshFile:
        // A model file's extent is known only from the radius given with it; without one the node
        // has no corners and does not count towards BoundingRadius.
        if (n.Radius <= 0)
            return {};
        x1 = y1 = z1 = n.Radius;
        x0 = y0 = z0 = -n.Radius;
        break;
    case TShape::Prism: {
        // The first point sets the limits instead of widening the zeros they start from. Otherwise
        // an outline from x = 5 to 8 would give a box from 0 to 8.
        bool first = true;
        for (const TOutline& outline : n.Outlines)
            for (const TPoint2& p : outline) {
                x0 = first ? p.X : std::min(x0, p.X);
                x1 = first ? p.X : std::max(x1, p.X);
                y0 = first ? p.Y : std::min(y0, p.Y);
                y1 = first ? p.Y : std::max(y1, p.Y);
                first = false;
            }
        // A prism starts at z = 0, unlike the solids above, which are centred. A height of -4
        // gives z from -4 to 0.
        z0 = std::min(0.0, n.Height), z1 = std::max(0.0, n.Height);
        break;
    }
    }
    std::vector<TVec3> corners;
    for (double x : {x0, x1})
        for (double y : {y0, y1})
            for (double z : {z0, z1})
                corners.push_back({x, y, z});
    return corners;
}

} // namespace

QString ShapeName(TShape shape)
{
    switch (shape) {
    case TShape::Group:
        return QStringLiteral("Group");
    case TShape::Box:
        return QStringLiteral("Box");
    case TShape::Cylinder:
        return QStringLiteral("Cylinder");
    case TShape::Cone:
        return QStringLiteral("Cone");
    case TShape::Tube:
        return QStringLiteral("Tube");
    case TShape::Sphere:
        return QStringLiteral("Sphere");
    case TShape::Plane:
        return QStringLiteral("Plane");
    case TShape::Prism:
        return QStringLiteral("Prism");
    case TShape::MeshFile:
        return QStringLiteral("MeshFile");
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

TVec3 TFrame::Apply(const TVec3& p) const
{
    // The point is turned first and then shifted, so Origin is where the frame's own zero point
    // lies.
    return {Origin.X + M[0][0] * p.X + M[0][1] * p.Y + M[0][2] * p.Z,
            Origin.Y + M[1][0] * p.X + M[1][1] * p.Y + M[1][2] * p.Z,
            Origin.Z + M[2][0] * p.X + M[2][1] * p.Y + M[2][2] * p.Z};
}

int TSceneDescription::Add(TSceneNode node, int parent)
{
    assert(parent >= -1 && parent < Count());
    // A parent has to be in the list before its children, so links made here point to a smaller
    // index and cannot form a loop. Where assert is compiled out, a bad index makes the node a
    // root instead.
    node.Parent = (parent >= 0 && parent < Count()) ? parent : -1;
    FNodes.push_back(std::move(node));
    return Count() - 1;
}

int TSceneDescription::Find(const QString& name) const
{
    // Where names repeat, the node added first is found.
    for (int i = 0; i < Count(); ++i)
        if (FNodes[static_cast<std::size_t>(i)].Name == name)
            return i;
    return -1;
}

TFrame TSceneDescription::WorldFrame(int index) const
{
    const TSceneNode& n = Node(index);
    TFrame parent;
    if (n.Parent >= 0)
        parent = WorldFrame(n.Parent);
    TMatrix r;
    RotationMatrix(n.Rotation, r);
    TFrame frame;
    Multiply(parent.M, r, frame.M);
    // The position is given in the parent's frame, so the node's own rotation does not move its
    // origin. Under a parent at (10, 0, 0) turned 90 degrees about z, a child at (5, 0, 0) lies at
    // (10, 5, 0).
    frame.Origin = parent.Apply(n.Position);
    return frame;
}

// The radius is measured from the world's origin, not from the middle of the scene, and is 0 when
// nothing visible has a size. The farthest point of a box is one of its corners, so testing those
// is enough. The result may exceed the true extent: a sphere of radius 1 at the origin gives about
// 1.73, the distance to its box's corner.
double TSceneDescription::BoundingRadius() const
{
    double radius = 0;
    for (int i = 0; i < Count(); ++i) {
        const TSceneNode& n = Node(i);
        if (!n.Visible)
            continue;
        const std::vector<TVec3> corners = LocalCorners(n);
        if (corners.empty())
            continue;
        const TFrame frame = WorldFrame(i);
        for (const TVec3& c : corners)
            radius = std::max(radius, Length(frame.Apply(c)));
    }
    return radius;
}

QString TSceneDescription::Describe(const TSceneNode& n)
{
    // Both texts go into one arg call, which fills the places in a single pass, so a name that
    // itself holds "%2" stays as it is.
    QString s = QStringLiteral("\"%1\" %2").arg(n.Name, ShapeName(n.Shape));
    switch (n.Shape) {
    case TShape::Group:
        break;
    case TShape::Box:
        s += QStringLiteral(" %1 x %2 x %3").arg(Num(n.SizeX), Num(n.SizeY), Num(n.SizeZ));
        break;
    case TShape::Plane:
        s += QStringLiteral(" %1 x %2").arg(Num(n.SizeX), Num(n.SizeY));
        break;
    case TShape::Cylinder:
        s += QStringLiteral(" r %1 h %2").arg(Num(n.Radius), Num(n.Height));
        break;
    case TShape::Cone:
        s += QStringLiteral(" r %1 top %2 h %3").arg(Num(n.Radius), Num(n.TopRadius), Num(n.Height));
        break;
    case TShape::Tube:
        s += QStringLiteral(" r %1 inner %2 h %3").arg(Num(n.Radius), Num(n.InnerRadius), Num(n.Height));
        break;
    case TShape::Sphere:
        s += QStringLiteral(" r %1").arg(Num(n.Radius));
        break;
    case TShape::Prism: {
        s += QStringLiteral(" h %1").arg(Num(n.Height));
        for (const TOutline& outline : n.Outlines) {
            QStringList points;
            for (const TPoint2& p : outline)
                points << QStringLiteral("(%1, %2)").arg(Num(p.X), Num(p.Y));
            s += QStringLiteral(" [%1]").arg(points.join(QStringLiteral(" ")));
        }
        break;
    }
    case TShape::MeshFile:
        s += QStringLiteral(" \"%1\" scale %2").arg(n.File, Num(n.Scale));
        // Shown under the same condition by which LocalCorners uses it.
        if (n.Radius > 0)
            s += QStringLiteral(" r %1").arg(Num(n.Radius));
        break;
    }
    if (n.Slices > 0)
        s += QStringLiteral(" slices %1").arg(n.Slices);
    s += QStringLiteral(" at %1").arg(Vec(n.Position));
    if (n.Rotation.X != 0 || n.Rotation.Y != 0 || n.Rotation.Z != 0)
        s += QStringLiteral(" turned %1").arg(Vec(n.Rotation));
    // Groups and model files are left out because the functions that build them take no colour.
    if (n.Shape != TShape::Group && n.Shape != TShape::MeshFile)
        s += QStringLiteral(" rgba(%1, %2, %3, %4)").arg(Num(n.Color.R), Num(n.Color.G), Num(n.Color.B), Num(n.Color.A));
    if (!n.Visible)
        s += QStringLiteral(" hidden");
    if (n.ShowAxes)
        s += QStringLiteral(" axes");
    // The parent's index counts from 0 and is also the place of its line in the list that
    // Describe() returns.
    if (n.Parent >= 0)
        s += QStringLiteral(" in %1").arg(n.Parent);
    return s;
}

QStringList TSceneDescription::Describe() const
{
    QStringList lines;
    for (const TSceneNode& n : FNodes)
        lines << Describe(n);
    return lines;
}

// Sizes are full edge lengths; LocalCorners halves them about the node's centre.
TSceneNode Box(const QString& name, double sizeX, double sizeY, double sizeZ, TColor color)
{
    TSceneNode n;
    n.Name = name;
    n.Shape = TShape::Box;
    n.SizeX = sizeX;
    n.SizeY = sizeY;
    n.SizeZ = sizeZ;
    n.Color = color;
    return n;
}

TSceneNode Cylinder(const QString& name, double radius, double height, TColor color)
{
    TSceneNode n;
    n.Name = name;
    n.Shape = TShape::Cylinder;
    n.Radius = radius;
    n.Height = height;
    n.Color = color;
    return n;
}

// Radius holds the bottom radius, and TopRadius belongs to the end at +height / 2.
TSceneNode Cone(const QString& name, double bottomRadius, double topRadius, double height, TColor color)
{
    TSceneNode n = Cylinder(name, bottomRadius, height, color);
    n.Shape = TShape::Cone;
    n.TopRadius = topRadius;
    return n;
}

TSceneNode Tube(const QString& name, double radius, double innerRadius, double height, TColor color)
{
    TSceneNode n = Cylinder(name, radius, height, color);
    n.Shape = TShape::Tube;
    n.InnerRadius = innerRadius;
    return n;
}

TSceneNode Sphere(const QString& name, double radius, TColor color)
{
    TSceneNode n;
    n.Name = name;
    n.Shape = TShape::Sphere;
    n.Radius = radius;
    n.Color = color;
    return n;
}

TSceneNode Prism(const QString& name, std::vector<TOutline> outlines, double height, TColor color)
{
    TSceneNode n;
    n.Name = name;
    n.Shape = TShape::Prism;
    // The outlines were taken by value, so a caller that passes a temporary pays for no copy of
    // the points.
    n.Outlines = std::move(outlines);
    n.Height = height;
    n.Color = color;
    return n;
}

TSceneNode Group(const QString& name)
{
    TSceneNode n;
    n.Name = name;
    // Shape is not set here, so a group relies on the default that TSceneNode gives it.
    return n;
}

// The radius does not scale the model; it tells BoundingRadius how far the model reaches, and 0
// leaves it out.
TSceneNode MeshFile(const QString& name, const QString& file, double scale, double radius)
{
    TSceneNode n;
    n.Name = name;
    n.Shape = TShape::MeshFile;
    n.File = file;
    n.Scale = scale;
    n.Radius = radius;
    return n;
}

} // namespace scene
