#pragma once
// A three-dimensional scene as plain data: named nodes, each a primitive solid with its sizes, a
// colour with opacity and a placement inside its parent. Programs describe what a view shows with
// this class (which needs no window and no graphics), tests compare the descriptions, and the
// view (view/SceneView.h) only renders them.
//
// Frame: centimetres, z is the vertical. Every primitive is defined in its own frame with its axis
// along the local z and its centre at the local origin, unless said below; a node's Position moves
// that centre inside its parent's frame after its Rotation turned it.
//
//   Box       SizeX x SizeY x SizeZ along the local axes.
//   Cylinder  Radius, Height along the local z.
//   Cone      Radius at the bottom (local -z), TopRadius at the top, Height.
//   Tube      an annulus: Radius (outer), InnerRadius, Height.
//   Sphere    Radius.
//   Plane     a rectangle SizeX x SizeY in the local x-y plane, seen from both sides.
//   Prism     Outlines in the local x-y plane (the first is the outer outline, any further ones are
//             holes), extruded along the local z from 0 to Height: its origin is the outline's
//             origin, not its centre.
//   MeshFile  a model read from File (Wavefront .obj, 3D Studio .3ds, .stl, .ply; see MeshFile.h)
//             in its own frame, every coordinate multiplied by Scale; Radius is how far the model
//             reaches from its origin in the scene (after scaling), for fitting the camera, 0 when
//             not known.
//   Group     no solid of its own: it places its children.
//
// Rotation: degrees about the parent's x, then y, then z axis (the solid is turned about x first).

#include <QString>
#include <QStringList>

#include <vector>

namespace scene {

struct TVec3
{
    double X = 0, Y = 0, Z = 0;
};

// Red, green, blue and opacity, each 0 .. 1. A colour with opacity below 1 is drawn translucent.
struct TColor
{
    double R = 0.8, G = 0.8, B = 0.8, A = 1.0;
    bool Translucent() const { return A < 1.0; }
};

struct TPoint2
{
    double X = 0, Y = 0;
};
using TOutline = std::vector<TPoint2>;

enum class TShape
{
    Group,
    Box,
    Cylinder,
    Cone,
    Tube,
    Sphere,
    Plane,
    Prism,
    MeshFile,
};

QString ShapeName(TShape shape);

struct TSceneNode
{
    QString Name; // may be empty; several nodes may share a name
    TShape Shape = TShape::Group;
    double SizeX = 0, SizeY = 0, SizeZ = 0;               // Box, Plane
    double Radius = 0, TopRadius = 0, InnerRadius = 0;    // Cylinder, Cone, Tube, Sphere
    double Height = 0;                                    // Cylinder, Cone, Tube, Prism
    int Slices = 0;                                       // segments around the axis; 0: the view's default
    std::vector<TOutline> Outlines;                       // Prism
    QString File;                                         // MeshFile
    double Scale = 1;                                     // MeshFile
    TColor Color;
    bool Visible = true;
    bool ShowAxes = false; // draw the node's own axes (x red, y green, z blue)
    TVec3 Position;        // of the centre (Prism: origin), in the parent's frame
    TVec3 Rotation;        // degrees, see the file comment
    int Parent = -1;       // index of the parent node, -1 for the scene's root
};

// An orthonormal frame: the columns are the node's local x, y, z axes in world coordinates.
struct TFrame
{
    double M[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    TVec3 Origin;
    TVec3 Apply(const TVec3& local) const;
};

class TSceneDescription
{
public:
    // Appends the node under parent (-1: the root) and returns its index. A parent index that does
    // not name an earlier node is a programming error (assert) and becomes the root.
    int Add(TSceneNode node, int parent = -1);
    int Count() const { return static_cast<int>(FNodes.size()); }
    const TSceneNode& Node(int index) const { return FNodes.at(static_cast<std::size_t>(index)); }
    TSceneNode& Node(int index) { return FNodes.at(static_cast<std::size_t>(index)); }
    const std::vector<TSceneNode>& Nodes() const { return FNodes; }
    // Index of the first node with that name, or -1.
    int Find(const QString& name) const;
    void Clear() { FNodes.clear(); }

    // The node's frame in world coordinates (its parents' placements applied).
    TFrame WorldFrame(int index) const;
    // Radius of a sphere about the world origin that holds every visible solid (the corners of
    // each solid's own bounding box; 0 for an empty scene); views fit their camera to it.
    double BoundingRadius() const;

    // One line per node, in order: the name in quotes, the shape, its sizes, placement, colour and
    // parent, numbers with six significant digits. Tests compare these lines.
    QStringList Describe() const;
    static QString Describe(const TSceneNode& node);

private:
    std::vector<TSceneNode> FNodes;
};

// Convenience constructors of the common primitives, centred at the origin, opaque grey.
TSceneNode Box(const QString& name, double sizeX, double sizeY, double sizeZ, TColor color);
TSceneNode Cylinder(const QString& name, double radius, double height, TColor color);
TSceneNode Cone(const QString& name, double bottomRadius, double topRadius, double height, TColor color);
TSceneNode Tube(const QString& name, double radius, double innerRadius, double height, TColor color);
TSceneNode Sphere(const QString& name, double radius, TColor color);
TSceneNode Prism(const QString& name, std::vector<TOutline> outlines, double height, TColor color);
TSceneNode Group(const QString& name);
TSceneNode MeshFile(const QString& name, const QString& file, double scale, double radius);

} // namespace scene
