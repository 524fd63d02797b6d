/*
 * Turns an object's parts, its template record and the detector's placement into a tree of scene
 * nodes. BuildSetupScene draws the object first, by the TBuilder method of its template or part by
 * part, then the detector in a group of its own, and last the table, whose size follows from the
 * bounds of what is already there. ReadDetectorShape supplies the stored dimensions for the
 * detector, and FindDetectorModelFile can supply a mesh that replaces the body drawn from them.
 * Node rotations are in degrees, while the angles of parts are in radians.
 */
#include "SetupScene.h"

#include "MeshFile.h"
#include "Profiles.h"
#include "SuiteSchema.h"

#include <QDir>
#include <QFileInfo>

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace scene;

double TDetectorShape::Value(const char* name, double fallback) const
{
    // Zero, negative and non-finite values count as missing, so a stored 0 is drawn with the
    // fallback. CrystalDepth reads the same values without this rule.
    const double v = Values.value(QString::fromLatin1(name), 0.0);
    return v > 0 && std::isfinite(v) ? v : fallback;
}

namespace {

void ReadRow(TDbConnection& db, SuiteSchema::TSuiteBase base, const QString& key, int number,
             QHash<QString, double>& values)
{
    // A column name cannot be bound as a parameter, so key goes into the SQL text and must be a
    // constant of the code; the number is bound.
    QSqlQuery q = db.Query(QStringLiteral("SELECT * FROM Dimensions WHERE %1 = ?").arg(key), {number});
    if (!q.next())
        return;
    // A server names its columns in lower case: each value is kept under the name of the suite's
    // column (a column the suite does not know under the name it came with).
    const SuiteSchema::TTable* table = SuiteSchema::Schema(base).FindTable(QStringLiteral("Dimensions"));
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i) {
        const QString name = r.fieldName(i);
        // The key column is a number of the row and not a dimension, and a server's rowid is no
        // dimension either.
        if (name.compare(key, Qt::CaseInsensitive) == 0 || (db.IsServer() && name == u"rowid"))
            continue;
        const SuiteSchema::TColumn* column = table ? table->FindColumn(name) : nullptr;
        // A null or unreadable value is stored as 0, which Value() then treats as missing.
        values.insert(column ? column->Name : name, q.value(i).toDouble());
    }
}

} // namespace

TDetectorShape ReadDetectorShape(TDbConnection& detectors, int detN, TDbConnection* collimators, int collN)
{
    TDetectorShape shape;
    const QVariant type = detectors.Scalar(QStringLiteral("SELECT Type FROM Detectors WHERE Det_N = ?"), {detN});
    // A detector without a row is taken as coaxial.
    shape.Coaxial = !type.isValid() || type.toString() == QLatin1String("Coaxial");
    ReadRow(detectors, SuiteSchema::TSuiteBase::Detectors, QStringLiteral("Det_N"), detN, shape.Values);
    if (collimators) {
        const QVariant ctype = collimators->Scalar(QStringLiteral("SELECT Type FROM Collimators WHERE Coll_N = ?"), {collN});
        shape.CollimatorKind = ctype.isValid() ? CollimatorKind(ctype.toString()) : 0;
        // Both rows share one table of values, so the collimator's, read second, would replace a
        // detector value of the same name.
        ReadRow(*collimators, SuiteSchema::TSuiteBase::Collimators, QStringLiteral("Coll_N"), collN, shape.Values);
    }
    return shape;
}

double CrystalDepth(const TDetectorShape& s)
{
    // A missing dimension counts as 0 here, without the drawing defaults that AddDetector uses.
    const auto v = [&](const char* name) { return s.Values.value(QString::fromLatin1(name), 0.0); };
    // As the generators build the detector: a germanium crystal's dead layers lie within its
    // height, so its centre is half the height behind its front face; a scintillator's reflector,
    // cladding, packaging and cap all lie in front of the crystal.
    if (s.Coaxial)
        return v("DC_CrystalHeight") / 2 + v("DC_CapToCrystalDistance") + v("DC_DetectorCapFrontThickness");
    // A crystal 7.62 high behind layers of 0.1, 0.05, 0 and 0.05 has its centre at 3.81 + 0.2 =
    // 4.01 behind the front face.
    return v("DS_CrystalHeight") / 2 + v("DS_CrystalFrontReflectorThickness") + v("DS_CrystalFrontCladdingThickness") +
           v("DS_DetectorFrontPackagingThickness") + v("DS_DetectorFrontCapThickness");
}

TColor ColourOf(int c, double alpha)
{
    // Red is the lowest byte: 0x0080FF gives red 1, green 128 / 255 = 0.5 and blue 0.
    return {(c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0, alpha};
}

namespace {

void AddWarning(TSetupScene& out, const QString& text)
{
    out.Warning += (out.Warning.isEmpty() ? QString() : QStringLiteral("\n")) + text;
}

constexpr double kDeg = 180.0 / std::numbers::pi;
// Prisms extruded along x with their outline in the (y, z) plane: local x -> y, y -> z, z -> x.
const TVec3 kAlongX{90, 0, 90};
const TColor kSteel{0.75, 0.85, 0.95, 1};
const TColor kYellow{1, 1, 0, 1};

// Draws the object under the node Dummy. It holds references to the input and the output, so it
// must not outlive the call that made it. Root() needs at least one part, which BuildSetupScene
// checks before it calls a drawing method. Only PerPart looks at the hidden parts.
struct TBuilder
{
    const TSetupSceneInput& In;
    TSetupScene& Out;
    int Dummy;

    // The y of the object's axis: 0 when the origin is at its centre, else its half width, so that
    // its near side touches the plane y = 0.
    double Y0(double offset) const { return In.CentreOrigin ? 0.0 : offset; }
    const TObjParam& Root() const { return In.Parts.front(); }
    bool Hidden(int part) const
    {
        return std::find(In.HiddenParts.begin(), In.HiddenParts.end(), part) != In.HiddenParts.end();
    }
    TColor PartColour(int index, double alpha) const
    {
        // The template methods ask for fixed part indexes that the list may not reach; those
        // bodies are grey.
        if (index < 0 || index >= static_cast<int>(In.Parts.size()))
            return {0.7, 0.7, 0.7, alpha};
        // The highlighted part changes its colour but keeps its transparency, so what lies inside
        // it still shows.
        if (index == In.Highlighted)
            return {kYellow.R, kYellow.G, kYellow.B, alpha};
        return ColourOf(In.Parts[static_cast<std::size_t>(index)].Colour, alpha);
    }
    int Add(TSceneNode node, TVec3 at, TVec3 rotation = {})
    {
        node.Position = at;
        node.Rotation = rotation;
        return Out.Scene.Add(std::move(node), Dummy);
    }

    void PerPart();
    void Cone(const TCone& t);
    void Pipe(const TPipe& t);
    void Cistern(const TPartlyFilledCistern& t);
    void Duct(const TContaminationBox& t);
    void Corner(const TCorner& t);
    void DoubleT(const TDoubleTShape& t);
    void ExpPlate(const TExpPlate& t);
};

void TBuilder::PerPart()
{
    // The extents of the root shift all parts alike: the object's bottom comes to z = 0 and the
    // parts keep their places relative to each other.
    const THalfExtents h = HalfExtents(Root());
    for (std::size_t i = 0; i < In.Parts.size(); ++i) {
        const TObjParam& p = In.Parts[i];
        // Embedded parts other than boxes are solid; the others are half transparent, so that the
        // parts inside them can be seen.
        const double alpha = p.Is_Embedded && p.N_Form != sfBox ? 1.0 : 0.5;
        const TColor colour = PartColour(static_cast<int>(i), alpha);
        TSceneNode node;
        switch (p.N_Form) {
        case sfCylinder:
            node = Cylinder(p.ObjName, p.SampleParam2, p.SampleParam1, colour);
            break;
        case sfPoint:
        case sfSphere:
            node = Sphere(p.ObjName, p.SampleParam1, colour);
            break;
        case sfBox:
            node = Box(p.ObjName, p.SampleParam2, p.SampleParam3, p.SampleParam1, colour);
            break;
        default:
            // A part of another form gets no body. If it is the root, RootPosition also keeps its
            // initial value.
            continue;
        }
        node.Visible = !Hidden(static_cast<int>(i));
        // From polar to Cartesian. In a root cylinder of radius 4 and height 10, a part with R =
        // 2, Phi = 0 and Z = -3 is centred at (2, 4, 2) when the origin is not at the centre.
        const TVec3 centre{p.R * std::cos(p.Phi), p.R * std::sin(p.Phi) + Y0(h.Hy), h.Hz + p.Z};
        Add(node, centre);
        if (i == 0)
            Out.RootPosition = centre;
    }
}

void TBuilder::Cone(const TCone& t)
{
    // Reads the root as a cylinder: its second parameter is the radius, its first the height.
    const double y0 = Y0(Root().SampleParam2);
    const TVec3 centre{0, y0, Root().SampleParam1 / 2};
    // The layers are taken off both radii while the height stays the same, so the bodies are
    // nested sideways and share their end planes.
    const double inner = t.T1 + t.T2;
    Add(scene::Cone(QStringLiteral("Cont0"), t.RBottom, t.RUpper, t.Height, PartColour(1, 0.5)), centre);
    Add(scene::Cone(QStringLiteral("Cont1"), t.RBottom - t.T1, t.RUpper - t.T1, t.Height, PartColour(2, t.T2 != 0 ? 0.5 : 1.0)),
        centre);
    // With two layers the third body coincides with the second.
    Add(scene::Cone(QStringLiteral("Cont2"), t.RBottom - inner, t.RUpper - inner, t.Height, PartColour(2, 1.0)), centre);
    Out.RootPosition = centre;
}

void TBuilder::Pipe(const TPipe& t)
{
    // With a wall thicker than the radius the outer radius becomes the wall thickness and the
    // inner one 0, so it cannot go negative.
    const double m = std::max(t.Radius, t.TWalls);
    const TVec3 centre{0, Y0(Root().SampleParam2), Root().SampleParam1 / 2};
    TSceneNode tube = scene::Tube(QStringLiteral("Cont0"), m, m - t.TWalls, t.PipeLength, {0.75, 0.85, 0.85, 1});
    Add(tube, centre);
    TSceneNode content = Cylinder(QStringLiteral("Cont1"), m - t.TWalls, t.PipeLength, PartColour(3, 0.5));
    // The content is added even when the pipe is empty, only invisible, so Cont1 exists either
    // way.
    content.Visible = t.Filled;
    Add(content, centre);
    Out.RootPosition = centre;
}

void TBuilder::Cistern(const TPartlyFilledCistern& t)
{
    const double r = std::max(t.TWalls, t.Radius);
    // The length is at least the two caps together, so the length left for the cavity below is
    // never negative.
    const double h = std::max(t.Height, t.TCap1 + t.TCap2);
    const double y = Y0(t.Radius);
    TSceneNode shell = Cylinder(QStringLiteral("Cont0"), r, h, {0.75, 0.85, 0.85, 0.4});
    shell.Slices = 50;
    // The quarter turn about y lays the cylinder's axis along x; its centre is one radius above
    // the table.
    Add(shell, {0, y, t.Radius}, {0, 90, 0});
    const double length = h - (t.TCap1 + t.TCap2);
    TSceneNode cavity = Cylinder(QStringLiteral("Cont1"), r - t.TWalls, length, {1, 1, 1, 0.5});
    cavity.Slices = 50;
    // Unequal caps move the middle of the cavity away from the thicker one: with TCap1 = 2 and
    // TCap2 = 4 it lies at x = +1. TCap2 is therefore the cap at the -x end.
    Add(cavity, {(t.TCap2 - t.TCap1) / 2, y, t.Radius}, {0, 90, 0});
    // The content: a circular segment of angle theta about the bottom, extruded along x.
    const double d = r - t.TWalls - 0.1;
    // Keeps the angle within one full turn; at 0 the cistern is empty and the content is left out.
    const double theta = std::clamp(t.SegmentAngle, 0.0, 2 * std::numbers::pi);
    if (d > 0 && theta > 0 && length > 0) {
        TOutline outline;
        const int steps = 50;
        for (int k = 0; k <= steps; ++k) {
            // The angle is counted from the lowest point. For theta = pi it runs from -pi/2 to
            // pi/2, and the outline goes from (-d, 0) through (0, -d) to (d, 0): half full, with
            // the chord as the level surface.
            const double a = -theta / 2 + theta * k / steps; // from the bottom, towards +y
            outline.push_back({d * std::sin(a), -d * std::cos(a)});
        }
        if (theta >= 2 * std::numbers::pi - 1e-9)
            outline.pop_back(); // a full circle: the last point is the first
        Add(Prism(QStringLiteral("Cont2"), {outline}, length, {0.2, 0.6, 0.8, 1}), {t.TCap2 - h / 2 + 0.1, y, t.Radius},
            kAlongX);
    }
    Out.RootPosition = {0, y, t.Radius};
}

void TBuilder::Duct(const TContaminationBox& t)
{
    const double w = Root().SampleParam2, d = Root().SampleParam3, h = Root().SampleParam1;
    // Without a stored wall a tenth of the height is drawn: 3 for a duct 30 high.
    const double wall = t.TWalls > 0 ? t.TWalls : h / 10;
    const TOutline outer{{0, 0}, {d, 0}, {d, h}, {0, h}};
    // The second outline cuts a hole through the whole prism, so the duct is open at both ends
    // along x.
    const TOutline hole{{wall, wall}, {d - wall, wall}, {d - wall, h - wall}, {wall, h - wall}};
    // A prism grows from its base and not from its middle, so it starts at -w / 2 to be centred on
    // x = 0.
    const TVec3 at{-w / 2, In.CentreOrigin ? -d / 2 : 0.0, 0};
    Add(Prism(QStringLiteral("Cont0"), {outer, hole}, w, kSteel), at, kAlongX);
    Out.RootPosition = at;
}

void TBuilder::Corner(const TCorner& t)
{
    const TObjParam& r = Root();
    // The root's box is not drawn, but a node named Cont0 is kept for it; the visible profile is
    // Cont1.
    TSceneNode hidden = Box(QStringLiteral("Cont0"), r.SampleParam2, r.SampleParam3, r.SampleParam1, {});
    hidden.Visible = false;
    Add(hidden, {0, In.CentreOrigin ? t.Length1 / 2 : 0.0, r.SampleParam1 / 2});
    const double a = t.Length1 / 2;
    // An L: a base Length1 wide and Thickness high, with an upright at its -y end reaching up to
    // Length2. For Length1 = 10 and Thickness = 1 the upright spans y from -5 to -4.
    const TOutline profile{{-a, 0}, {a, 0}, {a, t.Thickness}, {t.Thickness - a, t.Thickness}, {t.Thickness - a, t.Length2}, {-a, t.Length2}};
    const TVec3 at{-t.Height / 2, In.CentreOrigin ? 0.0 : a, 0};
    Add(Prism(QStringLiteral("Cont1"), {profile}, t.Height, kSteel), at, kAlongX);
    // Adding half the height undoes the shift to the prism's base, so the stored position is at x
    // = 0, in the middle of the profile.
    Out.RootPosition = {at.X + t.Height / 2, at.Y, at.Z + t.Length2 / 2};
}

void TBuilder::DoubleT(const TDoubleTShape& t)
{
    const TObjParam& r = Root();
    TSceneNode hidden = Box(QStringLiteral("Cont0"), r.SampleParam2, r.SampleParam3, r.SampleParam1, {});
    hidden.Visible = false;
    Add(hidden, {0, r.SampleParam3 / 2, r.SampleParam1 / 2});
    // An empty group takes the name Cont1, so the profile is Cont2.
    Add(Group(QStringLiteral("Cont1")), {});
    const TOutline profile = DoubleTeeOutline(t.W1, t.W2, t.W3, t.H1, t.H2, t.H3, TOutlineEnd::Open);
    // The outline starts at y = 0 and is as wide as its widest piece, so centring it takes off
    // half of that: widths 10, 2 and 8 shift it by -5.
    const double widest = std::max({t.W1, t.W2, t.W3});
    Add(Prism(QStringLiteral("Cont2"), {profile}, t.L, kSteel), {-t.L / 2, In.CentreOrigin ? -widest / 2 : 0.0, 0}, kAlongX);
    Out.RootPosition = {0, In.CentreOrigin ? 0.0 : widest / 2, (t.H1 + t.H2 + t.H3) / 2};
}

void TBuilder::ExpPlate(const TExpPlate& t)
{
    const double y = Y0(t.Radius);
    TSceneNode hidden = Cylinder(QStringLiteral("Cont0"), t.Radius, t.Height, {});
    hidden.Visible = false;
    Add(hidden, {0, y, t.Height / 2});
    // At least one plate is drawn, which also keeps the divisions by n valid.
    const int n = std::max(t.NPlates, 1);
    for (int k = 0; k < n; ++k) {
        // The middle of the plate serves both as its height in the scene and as the depth for its
        // colour: a height of 10 in 5 plates gives 1, 3, 5, 7 and 9.
        const double depth = (k + 0.5) * t.Height / n;
        const double e = std::exp(-t.alpha * depth);
        // q = 1 is white and q = 0 red. With a positive alpha the plates turn redder upwards when
        // increase is set, and paler when it is not.
        const double q = t.increase ? e : 1 - e;
        Add(Cylinder(QStringLiteral("Cont%1").arg(k + 1), t.Radius, t.Height / n, {1, q, q, 1}), {0, y, depth});
    }
    Out.RootPosition = {0, y, t.Height / 2};
}

// The detector in its own frame: the axis along local +z towards the object, the model's origin at
// 0 and the front face at z = front offset.
void AddDetector(TSetupScene& out, int parent, const TDetectorPlacement& place, const TDetectorShape& s, bool aimed,
                 const QString& modelFile)
{
    TSceneNode group = Group(QStringLiteral("Detector"));
    group.Position = place.Position();
    // Each rotation turns local +z towards the object: to -y from the side, to +z from below and
    // to -z from above.
    group.Rotation = place.View() == TDetectorView::Side ? TVec3{90, 0, 0}
                     : place.Below()                     ? TVec3{0, 0, 0}
                                                         : TVec3{180, 0, 0};
    const double front = place.Model().FrontOffset;
    // Aimed, the detector turns about its crystal's centre, which stays where the run stores it
    // (the placement values, not rounded to the offsets' 1/1000 cm), until its axis points at the
    // object's origin: the detector the transport computes.
    const TVec3 centre = place.ObjectCentre();
    const TVec3 crystal{centre.X + place.PlaceX(), centre.Y + place.PlaceY(), centre.Z + place.PlaceZ()};
    const TVec3 to{-place.PlaceX(), -place.PlaceY(), -place.PlaceZ()};
    const double length = std::sqrt(to.X * to.X + to.Y * to.Y + to.Z * to.Z);
    // A crystal at the object's origin has no direction to aim in and the division would fail, so
    // the rotation of the view stays.
    if (aimed && length > 1e-9) {
        const TVec3 v{to.X / length, to.Y / length, to.Z / length};
        // The local z onto the unit vector v: about x by acos(v.z), then about z by atan2(v.x, -v.y).
        const double a = std::acos(std::clamp(v.Z, -1.0, 1.0));
        // Check against the fixed views: v = (0, -1, 0) gives 90 degrees about x and 0 about z,
        // the side view; v = (0, 0, -1) gives 180 about x, the view from above.
        const double c = std::atan2(v.X, -v.Y);
        group.Rotation = {a * kDeg, 0, c * kDeg};
        // The model's origin lies this far behind the crystal's centre. With front = 20 and a
        // depth of 4 it is 16: for a crystal at y = 30 looking along -y the origin comes to y = 46
        // and the front face to y = 26.
        const double behind = front - place.CrystalDepth(); // from the model's origin to the crystal
        group.Position = {crystal.X - behind * v.X, crystal.Y - behind * v.Y, crystal.Z - behind * v.Z};
    }
    const int g = out.Scene.Add(group, parent);
    if (!modelFile.isEmpty()) {
        // An empty text means that the file can be used. Otherwise the reason goes into the
        // warning and the drawing from dimensions below takes over.
        const QString problem = MeshFileProblem(modelFile);
        if (problem.isEmpty()) {
            // The model reaches about twice its front offset (the cryostat behind the crystal).
            out.Scene.Add(MeshFile(QStringLiteral("Model"), modelFile, 1, 2 * front), g);
            // With the model in place none of the bodies below are added, the collimator included.
            return;
        }
        AddWarning(out, QStringLiteral("The detector model %1 is not shown (%2): the detector is drawn from its "
                                       "dimensions")
                            .arg(QDir::toNativeSeparators(modelFile), problem));
    }
    const bool coax = s.Coaxial;
    const double crystalR = (coax ? s.Value("DC_CrystalDiameter", 6) : s.Value("DS_CrystalDiameter", 7.62)) / 2;
    const double crystalH = coax ? s.Value("DC_CrystalHeight", 6) : s.Value("DS_CrystalHeight", 7.62);
    // A scintillator has no cap diameter read: its cap is 0.3 wider in radius than the crystal. A
    // coaxial crystal 6 across without a stored cap gets a cap radius of 3.75.
    const double capR = coax ? s.Value("DC_DetectorCapDiameter", 2 * crystalR + 1.5) / 2 : crystalR + 0.3;
    const double capFront = coax ? s.Value("DC_DetectorCapFrontThickness", 0.1) : s.Value("DS_DetectorFrontCapThickness", 0.05);
    // From the cap's inside to the crystal: the vacuum gap, or the scintillator's front layers.
    const double gap = coax ? s.Value("DC_CapToCrystalDistance", 0.5)
                            : s.Value("DS_CrystalFrontReflectorThickness", 0.1) + s.Value("DS_CrystalFrontCladdingThickness") +
                                  s.Value("DS_DetectorFrontPackagingThickness");
    // Limited to the front offset, so the cap does not reach behind the model's origin and the
    // length left for the body is not negative. A gap of 0.5 and a crystal of 6 give 10.5.
    const double capLength = std::min(gap + crystalH + 4.0, front);
    // Bodies are placed by their middle, so one whose front lies at z is added at z less half its
    // length.
    const auto add = [&](TSceneNode node, double centreZ) {
        node.Position = {0, 0, centreZ};
        out.Scene.Add(std::move(node), g);
    };
    add(Cylinder(QStringLiteral("Cap"), capR, capLength, {0.62, 0.64, 0.68, 0.45}), front - capLength / 2);
    const double crystalFront = front - capFront - gap;
    add(Cylinder(QStringLiteral("Crystal"), crystalR, crystalH, coax ? TColor{0.55, 0.6, 0.75, 1} : TColor{0.85, 0.85, 0.6, 1}),
        crystalFront - crystalH / 2);
    if (coax) {
        const double holeR = s.Value("DC_CrystalHoleDiameter", 0.9) / 2;
        // The hole starts at the back face of the crystal and cannot be longer than it. By default
        // a crystal 6 high gets a hole of 4.2, which ends 1.8 behind its front.
        const double holeH = std::min(s.Value("DC_CrystalHoleHeight", crystalH * 0.7), crystalH);
        if (holeR < crystalR)
            add(Cylinder(QStringLiteral("Hole"), holeR, holeH, {0.15, 0.15, 0.18, 1}), crystalFront - crystalH + holeH / 2);
    }
    // The cold finger and the cryostat (or the photomultiplier) behind the cap.
    const double back = front - capLength;
    // A remainder of 0.5 or less is not drawn.
    if (back > 0.5)
        add(Cylinder(QStringLiteral("Body"), capR * (coax ? 0.45 : 0.9), back, {0.45, 0.47, 0.5, 1}), back / 2);
    // Kind 0, a set-up without a collimator, draws nothing more.
    switch (s.CollimatorKind) {
    case 1: {
        const double side = s.Value("T1_CollSideThickness", 3);
        // The opening stays at least 0.05 wider in radius than the cap, so the two do not overlap:
        // with a cap radius of 3.75 a stored diameter of 6 is drawn with radius 3.8.
        const double hole = std::max(s.Value("T1_CollHoleDiameter", 2 * capR + 0.4) / 2, capR + 0.05);
        const double height = s.Value("T1_CollHeight", capLength);
        add(scene::Tube(QStringLiteral("Collimator"), hole + side, hole, height, {0.35, 0.36, 0.4, 0.6}), front - height / 2);
        break;
    }
    case 2: {
        const double sx = s.Value("T2_X_CollSideThickness", 3), sy = s.Value("T2_Y_CollSideThickness", 3);
        const double height = s.Value("T2_CollHeight", capLength);
        // The box is drawn without an opening, 0.1 wider than the cap on each side before its
        // walls; it is transparent enough to show the detector inside.
        const double w = 2 * capR + 0.2;
        TSceneNode box = Box(QStringLiteral("Collimator"), w + 2 * sx, w + 2 * sy, height, {0.35, 0.36, 0.4, 0.35});
        add(box, front - height / 2);
        break;
    }
    default:
        break;
    }
}

} // namespace

QString FindDetectorModelFile(const QString& mediaFolder, const TDetectorModel& model)
{
    if (mediaFolder.isEmpty() || model.FileName.isEmpty())
        return {};
    const QString stem = QFileInfo(model.FileName).completeBaseName();
    // The stored name is tried first, then its stem with each suffix a mesh can have, so a
    // converted copy of the model is found too. The order of the names decides, not that of the
    // folder.
    QStringList names{model.FileName};
    for (const QString& suffix : MeshFileSuffixes())
        names << stem + QLatin1Char('.') + suffix;
    const QDir dir(mediaFolder);
    // The folder is listed and compared without regard to case, as a file system may tell cases
    // apart. Sorting makes the choice repeatable when two files differ only in case.
    const QStringList present = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names)
        for (const QString& file : present)
            if (file.compare(name, Qt::CaseInsensitive) == 0)
                return dir.filePath(file);
    return {};
}

// nPattern is one more than the template kind. These kinds must match the cases in
// BuildSetupScene: one missing here would fall back to its parts without a warning.
bool DrawnFromTemplateRecord(int nPattern)
{
    switch (nPattern - 1) {
    case tkCone:
    case tkPipe:
    case tkPartlyFilledCistern:
    case tkContaminationBox:
    case tkCorner:
    case tkDoubleTShape:
    case tkExpPlate:
        return true;
    default:
        return false;
    }
}

TSetupScene BuildSetupScene(const TSetupSceneInput& in)
{
    TSetupScene out;
    TSceneNode dummy = Group(QStringLiteral("Dummy"));
    dummy.ShowAxes = true;
    // The object, the detector and the table all hang under this node.
    const int d = out.Scene.Add(dummy);
    TBuilder b{in, out, d};
    if (!in.Parts.empty()) {
        const int kind = in.NPattern - 1;
        const bool drawn = [&] {
            // The kind must agree before the casts below: a record of another kind would be read
            // as the wrong type.
            if (!in.Template || in.Template->Kind() != kind)
                return false;
            switch (kind) {
            case tkCone: b.Cone(static_cast<const TCone&>(*in.Template)); return true;
            case tkPipe: b.Pipe(static_cast<const TPipe&>(*in.Template)); return true;
            case tkPartlyFilledCistern: b.Cistern(static_cast<const TPartlyFilledCistern&>(*in.Template)); return true;
            case tkContaminationBox: b.Duct(static_cast<const TContaminationBox&>(*in.Template)); return true;
            case tkCorner: b.Corner(static_cast<const TCorner&>(*in.Template)); return true;
            case tkDoubleTShape: b.DoubleT(static_cast<const TDoubleTShape&>(*in.Template)); return true;
            case tkExpPlate: b.ExpPlate(static_cast<const TExpPlate&>(*in.Template)); return true;
            default: return false;
            }
        }();
        if (!drawn) {
            if (DrawnFromTemplateRecord(in.NPattern))
                AddWarning(out, QStringLiteral("The template record of the object is missing: it is drawn part by part"));
            // Reached by objects without a drawing of their own and by those whose record is
            // missing or of another kind.
            b.PerPart();
        }
    }
    // The table's top is at 0 unless the detector stands below the object, when it drops to the
    // origin of the detector's model: for a position of z = -25 the top is at -25.
    double top = 0;
    if (in.Detector && in.Detector->Placed()) {
        AddDetector(out, d, *in.Detector, in.Shape, in.Aimed, in.DetectorModelFile);
        // An object standing on the detector: the table carries the detector.
        if (in.Detector->Below())
            top = std::min(0.0, in.Detector->Position().Z);
    }
    // The work table under the set-up, a little larger than what stands on it, its top at z = 0.
    const double side = std::max(30.0, 1.4 * out.Scene.BoundingRadius());
    // A bounding radius of 50 gives a side of 70, while one of 10 gives the minimum of 30.
    TSceneNode table = Box(QStringLiteral("WorkPlace"), side, side, 2, {0.859, 0.576, 0.439, 0.85});
    // The table is 2 thick and placed by its middle, hence 1 below its top.
    table.Position = {out.RootPosition.X, out.RootPosition.Y, top - 1};
    // Added last, since the bounding radius above must not count the table itself.
    out.Scene.Add(table, d);
    return out;
}
