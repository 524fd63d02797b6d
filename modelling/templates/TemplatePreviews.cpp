/*
 * Builds the scenes that picture an edited object, working from plain dimensions or from a
 * template's layer list. A builder starts with an empty description, adds solids from the outside
 * in or layer by layer, and returns it; nothing is shared between calls. Solids are placed by
 * their centre, except prisms, which are placed by their starting end and outline origin.
 * Template-based builders add a group first and pass the index they get back as the parent of the
 * solids. The scene:: prefix is needed where a builder here has the same name as a solid, since
 * the builder hides it in ordinary lookup.
 */
#include "TemplatePreviews.h"

#include "Profiles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace scene;

namespace TemplatePreview {

namespace {

constexpr TColor Opaque{0.75, 0.85, 0.85, 1.0};
// The library default colour of the duct (kind 6), a light grey.
constexpr TColor DuctColour{0.8, 0.8, 0.8, 1.0};

// A solid lying along x: its local z (the extrusion or cylinder axis) turned onto x, its local x
// onto y and its local y onto z, so that an outline drawn with y up stands upright.
constexpr TVec3 AlongX{90, 0, 90};

TSceneNode At(TSceneNode n, double x, double y, double z)
{
    n.Position = {x, y, z};
    return n;
}

// The size of the source cube of the layered kinds: 1 % of the smallest size, at most 10 cm.
double SourceEdge(double smallest)
{
    // A smallest size of 70 gives an edge of 0.7; from 1000 upwards the edge stays at 10.
    return std::min(smallest * 0.01, 10.0);
}

double RoundHalfEven(double v)
{
    return std::nearbyint(v); // the default rounding mode rounds halves to even
}

} // namespace

TSceneDescription Cone(double h, double topRadius, double bottomRadius, double t1, double t2)
{
    TSceneDescription d;
    const double t = t1 + t2;
    // Outlines from the bottom (z = 0) to the top (z = h): solids centred at half the height.
    d.Add(At(scene::Cone(QStringLiteral("OuterCone"), bottomRadius, topRadius, h, Wall), 0, 0, h / 2));
    // With a second layer the first inner cone is only a layer, so it is translucent and
    // InnerCone2 shows through; without one it is the content itself. The heights lose 0.02 per
    // step, which leaves 0.01 between nested end faces so that they do not coincide.
    const TColor inner1 = t2 > 0 ? TColor{0.75, 0.85, 0.8, 0.5} : Content;
    d.Add(At(scene::Cone(QStringLiteral("InnerCone1"), bottomRadius - t1, topRadius - t1, h - 0.02, inner1), 0, 0,
             h / 2));
    if (t2 > 0)
        d.Add(At(scene::Cone(QStringLiteral("InnerCone2"), bottomRadius - t, topRadius - t, h - 0.04, Content), 0, 0,
                 h / 2));
    return d;
}

TSceneDescription Barrel(double h, double r, double t, double c1, double c2)
{
    // Raising the radius to the wall and the height to both covers keeps the content's sizes from
    // going negative: height 8 with covers of 5 and 5 is drawn 10 high with a content height of 0.
    const double r1 = std::max(r, t), h1 = std::max(h, c1 + c2);
    TSceneDescription d;
    d.Add(Cylinder(QStringLiteral("Barrel"), r1, h1, Wall));
    // The content lies between the covers, so its centre moves by half their difference. With
    // height 70, top 2 and bottom 6 it runs from -29 to 33, centre 2.
    d.Add(At(Cylinder(QStringLiteral("Content"), r1 - t, h1 - c1 - c2, Content), 0, 0, (c2 - c1) / 2));
    return d;
}

TSceneDescription Pipe(double l, double r, double t, bool filled)
{
    const double r1 = std::max(r, t);
    TSceneDescription d;
    d.Add(Tube(QStringLiteral("Pipe"), r1, r1 - t, l, Opaque));
    TSceneNode content = Cylinder(QStringLiteral("Content"), r1 - t, l, {0.2, 0.7, 0.8, 0.5});
    // The content node is added either way, so an empty pipe has the same nodes as a filled one.
    content.Visible = filled;
    d.Add(content);
    return d;
}

TSceneDescription Cistern(double h, double r, double t, double c1, double c2, double theta)
{
    const double r1 = std::max(r, t), h1 = std::max(h, c1 + c2);
    TSceneDescription d;
    // Cylinders stand along z; turned by -90 degrees about y they lie along -x.
    const TVec3 lying{0, -90, 0};
    TSceneNode cistern = At(Cylinder(QStringLiteral("Cistern"), r1, h1 + 0.02, {0.75, 0.85, 0.85, 0.4}), -0.01, 0, 0);
    cistern.Slices = 50;
    cistern.Rotation = lying;
    d.Add(cistern);
    // The c2 end wall is at negative x and c1 at positive x, which gives the centre (c2 - c1) / 2.
    TSceneNode air = At(Cylinder(QStringLiteral("Air"), r1 - t, h1 - c1 - c2, {1, 1, 1, 0.5}), (c2 - c1) / 2, 0, 0);
    air.Slices = 50;
    air.Rotation = lying;
    d.Add(air);
    // The liquid: the circular segment of central angle theta, turned so that it lies at the
    // bottom (its middle, at angle theta / 2 from the top, goes to the bottom).
    const double rl = r1 - t - 0.1;
    // The segment's middle, a = theta / 2, then lands on angle pi, where the sine is 0 and the
    // cosine -1: straight down.
    const double roll = std::numbers::pi - theta / 2;
    TOutline segment;
    auto point = [&](double a) { segment.push_back({rl * std::sin(a + roll), rl * std::cos(a + roll)}); };
    // An empty tank leaves the outline without points; otherwise the arc is walked down from theta
    // in steps of theta / 50 and the first point is repeated to close it.
    if (theta > 0) {
        for (int k = 0; theta - k * theta / 50 > 0; ++k)
            point(theta - k * theta / 50);
        point(theta);
    }
    TSceneNode liquid = Prism(QStringLiteral("Extrusion"), {segment}, h1 - c1 - c2 - 0.02, Content);
    liquid.Rotation = AlongX;
    liquid.Position = {-h1 / 2 + c2 + 0.1, 0, 0};
    d.Add(liquid);
    return d;
}

TSceneDescription TestTube(double h, double r, double t, double bottom, double contentHeight)
{
    const double r1 = std::max(r, t);
    double h1 = h, c = contentHeight;
    // This must come before the clamp: with the height raised to the bottom, h1 - bottom cannot be
    // negative, and std::clamp needs its upper bound to be no less than its lower one.
    if (bottom > h) {
        c = 0;
        h1 = bottom;
    }
    c = std::clamp(c, 0.0, h1 - bottom);
    TSceneDescription d;
    d.Add(Cylinder(QStringLiteral("TestTube"), r1, h1, {0.75, 0.85, 0.85, 0.3}));
    d.Add(At(Cylinder(QStringLiteral("Air"), r1 - t, h1 - bottom + 0.01, Wall), 0, 0, bottom / 2));
    // The content stands on the tube's bottom: for height 70, bottom 2 and content 30 the centre
    // is 2 - 20 = -18, so it fills about -33 to -3.
    TSceneNode content = At(Cylinder(QStringLiteral("Content"), r1 - t - 0.01, c - 0.01, Content), 0, 0,
                            bottom + (c - h1) / 2);
    // At c = 0 the cylinder's height would be -0.01, so the node must be hidden.
    content.Visible = c > 0;
    d.Add(content);
    return d;
}

TSceneDescription Box(double x, double y, double z, double t, double contentHeight)
{
    TSceneDescription d;
    d.Add(scene::Box(QStringLiteral("OuterCube"), x, y, z, {0.75, 0.85, 0.85, 0.4}));
    // The extra 0.01 puts the cavity's faces 0.005 outside those of the content, which would
    // otherwise coincide.
    d.Add(scene::Box(QStringLiteral("InnerCube"), x - 2 * t + 0.01, y - 2 * t + 0.01, z - 2 * t + 0.01, Wall));
    // The inner max keeps the clamp's bounds in order when the walls use up the whole height.
    const double h = std::clamp(contentHeight, 0.0, std::max(z - 2 * t, 0.0));
    // For z = 50, t = 5 and h = 10 the centre is -15, so the content spans -20 to -10, starting on
    // the cavity floor.
    TSceneNode content = At(scene::Box(QStringLiteral("Content"), x - 2 * t, y - 2 * t, h, Content), 0, 0, t + (h - z) / 2);
    content.Visible = h > 0;
    d.Add(content);
    return d;
}

TSceneDescription ContaminationBox(double extX, double extY, double extZ, double t)
{
    TSceneDescription d;
    const TOutline outer = {{0, 0}, {extX, 0}, {extX, extY}, {0, extY}};
    // The second outline is the channel, set in by t on every side.
    const TOutline inner = {{t, t}, {extX - t, t}, {extX - t, extY - t}, {t, extY - t}};
    TSceneNode duct = Prism(QStringLiteral("Cont0"), {outer, inner}, extZ, DuctColour);
    duct.Rotation = AlongX;
    // AlongX sends the extrusion to x, the outline's x to y and its y to z, so the half sizes
    // follow that order to centre the duct.
    duct.Position = {-extZ / 2, -extX / 2, -extY / 2};
    d.Add(duct);
    return d;
}

TSceneDescription Sphere(double r, double t)
{
    TSceneDescription d;
    TSceneNode outer = scene::Sphere(QStringLiteral("Cont0"), r, {0.75, 0.85, 0.85, 0.7});
    outer.Slices = 36;
    d.Add(outer);
    TSceneNode inner = scene::Sphere(QStringLiteral("Cont1"), r - t, Opaque);
    inner.Slices = 36;
    d.Add(inner);
    return d;
}

TSceneDescription Corner(double length, double thickness, double width, double height)
{
    TSceneDescription d;
    const double t = thickness;
    TSceneNode bar = Prism(QStringLiteral("Cont0"),
                           {{{0, 0}, {width, 0}, {width, t}, {t, t}, {t, height}, {0, height}}}, length,
                           {0.75, 0.85, 0.95, 1.0});
    bar.Rotation = AlongX;
    bar.Position = {-length / 2, -width / 2, -height / 2};
    d.Add(bar);
    return d;
}

TSceneDescription DoubleTee(double w1, double w2, double w3, double h1, double h2, double h3, double l)
{
    TSceneDescription d;
    TSceneNode group = Group(QStringLiteral("Dummy0"));
    group.Rotation = AlongX;
    group.Position = {-l / 2, -w3 / 2, -(h1 + h2 + h3) / 2};
    const int g = d.Add(group);
    const TOutline outline = DoubleTeeOutline(w1, w2, w3, h1, h2, h3, TOutlineEnd::Closed);
    d.Add(Prism(QStringLiteral("Cont0"), {outline}, l, {0.75, 0.85, 0.95, 1.0}), g);
    return d;
}

TSceneDescription ComplexBox(const TComplexBox& t)
{
    TSceneDescription d;
    const int g = d.Add(Group(QStringLiteral("ADummy")));
    d.Add(scene::Box(QStringLiteral("ComplexBox"), t.ExtX, t.ExtY, t.ExtZ, {0.75, 0.85, 0.85, 0.3}), g);
    // The running sum includes the current layer, so each box is the space inside that layer: ExtX
    // 100 with layers 5 and 10 gives 90, then 70.
    double s = 0;
    for (int i = 0; i < t.Layers.Count(); ++i) {
        s += t.Layers.GetItem(i)->Thickness;
        d.Add(scene::Box(QString(), t.ExtX - 2 * s, t.ExtY - 2 * s, t.ExtZ - 2 * s, Wall), g);
    }
    const double edge = SourceEdge(std::min({t.ExtX, t.ExtY, t.ExtZ}));
    TSceneNode source = At(scene::Box(QStringLiteral("Source"), edge, edge, edge, SourceColour), t.SourceX, t.SourceY,
                           t.SourceZ);
    source.ShowAxes = true;
    d.Add(source, g);
    return d;
}

TColor PlateLayerColour(int i)
{
    // Layer 0 gives about (0.104, 0.6, 0.3), close to the fixed colour of a plate without layers;
    // layer 1 gives about (0.1, 0.54, 0.156).
    return {0.1 * (1 - 0.2 * std::sin(0.2 * (i - 1))), 0.6 * (1 - std::sin(0.1 * i)), 0.3 * (1 - std::sin(0.5 * i)),
            1.0};
}

TSceneDescription RectPlate(const TRectPlate& t)
{
    TSceneDescription d;
    const int g = d.Add(Group(QStringLiteral("ADummy")));
    if (t.Layers.Count() == 0) {
        d.Add(scene::Box(QStringLiteral("LayerBox"), t.ExtX, t.ExtZ, t.ExtY, {0.1, 0.6, 0.3, 1.0}), g);
        return d;
    }
    // Layers stack along y from 0 upwards, each centred at half its thickness above those before:
    // thicknesses 2 and 4 give centres 1 and 4.
    double below = 0;
    for (int i = 0; i < t.Layers.Count(); ++i) {
        const double ti = t.Layers.GetItem(i)->Thickness;
        d.Add(At(scene::Box(QStringLiteral("LayerBox%1").arg(i), t.ExtX, ti, t.ExtY, PlateLayerColour(i)), 0,
                 ti / 2 + below, 0),
              g);
        below += ti;
    }
    return d;
}

TSceneDescription ComplexCylinder(const TComplexCylinder& t)
{
    TSceneDescription d;
    const int g = d.Add(Group(QStringLiteral("ADummy")));
    d.Add(Cylinder(QStringLiteral("ComplexCylinder"), t.Radius, t.Height, {0.75, 0.85, 0.85, 0.3}), g);
    double s = 0;
    for (int i = 0; i < t.Layers.Count(); ++i) {
        s += t.Layers.GetItem(i)->Thickness;
        // A layer covers the side once and both ends, so the radius loses s and the height 2 * s.
        d.Add(Cylinder(QString(), t.Radius - s, t.Height - 2 * s, Wall), g);
    }
    // Half the height is compared with the radius, so both are distances from the centre: height
    // 50 and radius 20 give an edge of 0.2.
    const double edge = SourceEdge(std::min(t.Height / 2, t.Radius));
    TSceneNode source = At(scene::Box(QStringLiteral("Source"), edge, edge, edge, SourceColour), 0, 0, t.SourceZ);
    source.ShowAxes = true;
    d.Add(source, g);
    return d;
}

TSceneDescription RoundPlate(const TRoundPlate& t)
{
    TSceneDescription d;
    const int g = d.Add(Group(QStringLiteral("ADummy")));
    if (t.Layers.Count() == 0) {
        d.Add(Cylinder(QStringLiteral("LayerCylinder"), t.PlateRadius, 0, {0.1, 0.6, 0.3, 1.0}), g);
        return d;
    }
    // The same stacking as in RectPlate, but along z, the cylinders' axis.
    double below = 0;
    for (int i = 0; i < t.Layers.Count(); ++i) {
        const double ti = t.Layers.GetItem(i)->Thickness;
        d.Add(At(Cylinder(QStringLiteral("LayerCylinder%1").arg(i), t.PlateRadius, ti, PlateLayerColour(i)), 0, 0,
                 ti / 2 + below),
              g);
        below += ti;
    }
    return d;
}

int ExpPlateSlices(double h)
{
    double n = RoundHalfEven(h / 2);
    // The negated test also catches NaN. The limit applies after rounding: 19 gives 9.5, rounded
    // to 10 and kept, while 15 gives 8 and so 20. The result is 10 to 50, so ExpPlate can divide
    // by it.
    if (!(n >= 10))
        n = 20;
    if (n > 50)
        n = 50;
    return static_cast<int>(n);
}

TSceneDescription ExpPlate(const TExpPlate& t)
{
    TSceneDescription d;
    const int g = d.Add(Group(QStringLiteral("ADummy")));
    const int n = ExpPlateSlices(t.Height);
    const double dh = t.Height / n;
    for (int i = 0; i < n; ++i) {
        // The exponential is sampled at the slice's middle, measured from the plate's lower face.
        const double e = std::exp(-t.alpha * (i + 0.5) * dh);
        // Green and blue at 1 make white, at 0 pure red. With height 40 (20 slices of 2) and alpha
        // 0.05, the lowest slice has e of about 0.951: nearly white when increase is set, nearly
        // red otherwise.
        const double gb = t.increase ? e : 1 - e;
        d.Add(At(Cylinder(QStringLiteral("Layer%1").arg(i), t.Radius, dh, {1, gb, gb, 1.0}), 0, 0,
                 (i + 0.5) * dh - t.Height / 2),
              g);
    }
    return d;
}

} // namespace TemplatePreview
