// The set-up scene: bodies of the parts at their own centres, the template drawings, the table
// and the detector built from its dimensions where the placement puts it, or the model file the
// user supplied for it.

#include "SetupScene.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <numbers>

using namespace scene;

namespace {

TObjParam Part(int index, int form, double p1, double p2, double p3, double r = 0, double phi = 0, double z = 0)
{
    TObjParam p;
    p.PartIndex = index;
    p.ObjName = QStringLiteral("Cont%1").arg(index);
    p.N_Form = form;
    p.SampleParam1 = p1;
    p.SampleParam2 = p2;
    p.SampleParam3 = p3;
    p.R = r;
    p.Phi = phi;
    p.Z = z;
    p.Colour = 0x0000FF; // red
    return p;
}

const TSceneNode& Named(const TSetupScene& s, const char* name)
{
    const int i = s.Scene.Find(QString::fromLatin1(name));
    EXPECT_GE(i, 0) << name;
    return s.Scene.Node(std::max(i, 0));
}

} // namespace

TEST(SetupScene, PartsStandOnTheTableAtTheirOwnCentres)
{
    TSetupSceneInput in;
    in.Parts = {Part(0, sfCylinder, 10, 5, 1), Part(1, sfSphere, 1, 1, 1, 2, std::numbers::pi / 2, 1),
                Part(2, sfBox, 2, 3, 4, 0, 0, -2)};
    in.Parts[1].Is_Embedded = true;
    in.HiddenParts = {2};
    in.Highlighted = 1;
    for (bool centre : {false, true}) {
        in.CentreOrigin = centre;
        const TSetupScene s = BuildSetupScene(in);
        const double y0 = centre ? 0 : 5;
        const TSceneNode& root = Named(s, "Cont0");
        EXPECT_EQ(root.Shape, TShape::Cylinder);
        EXPECT_NEAR(root.Position.Y, y0, 1e-12);
        EXPECT_NEAR(root.Position.Z, 5, 1e-12);
        EXPECT_EQ(root.Color.A, 0.5);
        EXPECT_NEAR(root.Color.R, 1.0, 1e-12);
        const TSceneNode& ball = Named(s, "Cont1");
        EXPECT_NEAR(ball.Position.X, 0, 1e-12);
        EXPECT_NEAR(ball.Position.Y, 2 + y0, 1e-12);
        EXPECT_NEAR(ball.Position.Z, 6, 1e-12);
        EXPECT_EQ(ball.Color.A, 1.0); // embedded: opaque
        EXPECT_EQ(ball.Color.B, 0.0); // highlighted: yellow
        EXPECT_EQ(ball.Color.G, 1.0);
        const TSceneNode& box = Named(s, "Cont2");
        EXPECT_FALSE(box.Visible);
        EXPECT_EQ(box.SizeX, 3);
        EXPECT_EQ(box.SizeY, 4);
        EXPECT_EQ(box.SizeZ, 2);
        EXPECT_NEAR(s.RootPosition.Y, y0, 1e-12);
        // The table's top is z = 0, under the object.
        const TSceneNode& table = Named(s, "WorkPlace");
        EXPECT_NEAR(table.Position.Z + table.SizeZ / 2, 0, 1e-12);
        EXPECT_NEAR(table.Position.Y, y0, 1e-12);
        EXPECT_GE(table.SizeX, 30);
        EXPECT_TRUE(s.Warning.isEmpty());
    }
}

TEST(SetupScene, TemplatesAreDrawnAsTheirShapes)
{
    TCone cone;
    cone.RUpper = 6;
    cone.RBottom = 4;
    cone.Height = 8;
    cone.T1 = 0.5;
    cone.T2 = 0;
    TSetupSceneInput in;
    in.Parts = {Part(0, sfCylinder, 8, 6, 1)};
    in.NPattern = tkCone + 1;
    in.Template = &cone;
    TSetupScene s = BuildSetupScene(in);
    EXPECT_EQ(Named(s, "Cont2").Radius, Named(s, "Cont1").Radius); // two layers: the third coincides
    EXPECT_EQ(Named(s, "Cont1").TopRadius, 5.5);
    EXPECT_EQ(Named(s, "Cont0").Position.Y, 6);

    TExpPlate plate;
    plate.Height = 2;
    plate.Radius = 10;
    plate.alpha = 1.5;
    plate.increase = true;
    plate.NPlates = 4;
    in.NPattern = tkExpPlate + 1;
    in.Template = &plate;
    s = BuildSetupScene(in);
    const double lowest = Named(s, "Cont1").Color.G, top = Named(s, "Cont4").Color.G;
    EXPECT_GT(lowest, top); // the lowest slice nearest to white
    EXPECT_NEAR(Named(s, "Cont1").Position.Z, 0.25, 1e-12);
    EXPECT_FALSE(Named(s, "Cont0").Visible);

    TPartlyFilledCistern full;
    full.Radius = 5;
    full.Height = 20;
    full.TWalls = 0.5;
    full.TCap1 = full.TCap2 = 0.5;
    full.SegmentAngle = 2 * std::numbers::pi;
    in.NPattern = tkPartlyFilledCistern + 1;
    in.Template = &full;
    s = BuildSetupScene(in);
    const TSceneNode& content = Named(s, "Cont2");
    ASSERT_EQ(content.Outlines.size(), 1u);
    for (const TPoint2& p : content.Outlines[0])
        EXPECT_NEAR(std::hypot(p.X, p.Y), 4.4, 1e-9); // a full circle of radius R - T - 0.1
    EXPECT_EQ(content.Outlines[0].size(), 50u);

    // A template object without its record is drawn part by part, with a warning.
    in.Template = nullptr;
    s = BuildSetupScene(in);
    EXPECT_FALSE(s.Warning.isEmpty());
    EXPECT_EQ(Named(s, "Cont0").Shape, TShape::Cylinder);
}

TEST(SetupScene, TheDetectorIsBuiltFromItsDimensionsWhereThePlacementPutsIt)
{
    TDetectorShape shape;
    shape.Coaxial = true;
    shape.CollimatorKind = 1;
    shape.Values = {{"DC_CrystalDiameter", 6.0}, {"DC_CrystalHeight", 5.0}, {"DC_DetectorCapDiameter", 7.6},
                    {"DC_CapToCrystalDistance", 0.5}, {"DC_DetectorCapFrontThickness", 0.1}, {"DC_CrystalFrontDeadLayer", 0.0},
                    {"DC_CrystalHoleDiameter", 1.0}, {"DC_CrystalHoleHeight", 3.5}};
    EXPECT_NEAR(CrystalDepth(shape), 2.5 + 0.5 + 0.1, 1e-12);
    TSetupSceneInput in;
    in.Parts = {Part(0, sfCylinder, 10, 5, 1)};
    TDetectorPlacement p;
    p.SetObject(in.Parts[0]);
    p.SetDetector(true, 0, CrystalDepth(shape));
    p.Place(TDetectorView::Side);
    in.Detector = p;
    in.Shape = shape;
    const TSetupScene s = BuildSetupScene(in);
    const int detector = s.Scene.Find(QStringLiteral("Detector"));
    ASSERT_GE(detector, 0);
    EXPECT_NEAR(s.Scene.Node(detector).Position.Y, 29, 1e-12);
    // The cap's front face touches the object's side (y = 10), the crystal's centre D behind it.
    const int cap = s.Scene.Find(QStringLiteral("Cap"));
    const TFrame capFrame = s.Scene.WorldFrame(cap);
    const TVec3 capFront = capFrame.Apply({0, 0, s.Scene.Node(cap).Height / 2});
    EXPECT_NEAR(capFront.Y, 10, 1e-9);
    EXPECT_NEAR(capFront.Z, 5, 1e-9);
    const TVec3 crystal = s.Scene.WorldFrame(s.Scene.Find(QStringLiteral("Crystal"))).Origin;
    EXPECT_NEAR(crystal.Y, 10 + CrystalDepth(shape), 1e-9);
    EXPECT_GE(s.Scene.Find(QStringLiteral("Hole")), 0);
    EXPECT_EQ(s.Scene.Node(s.Scene.Find(QStringLiteral("Collimator"))).Shape, TShape::Tube);

    // Aimed from a place off the axis: the detector's axis runs through the object's centre.
    TDetectorPlacement off = p;
    off.SetOffsetCm(0, 6);
    off.SetOffsetCm(2, 4);
    in.Detector = off;
    in.Aimed = true;
    const TSetupScene aimed = BuildSetupScene(in);
    const TFrame frame = aimed.Scene.WorldFrame(aimed.Scene.Find(QStringLiteral("Detector")));
    const TVec3 along = frame.Apply({0, 0, 1});
    const TVec3 axis{along.X - frame.Origin.X, along.Y - frame.Origin.Y, along.Z - frame.Origin.Z};
    const TVec3 to{aimed.RootPosition.X - frame.Origin.X, aimed.RootPosition.Y - frame.Origin.Y,
                   aimed.RootPosition.Z - frame.Origin.Z};
    const double length = std::sqrt(to.X * to.X + to.Y * to.Y + to.Z * to.Z);
    EXPECT_NEAR(axis.X, to.X / length, 1e-9);
    EXPECT_NEAR(axis.Y, to.Y / length, 1e-9);
    EXPECT_NEAR(axis.Z, to.Z / length, 1e-9);
}

TEST(SetupScene, TheCrystalsCentreLiesWhereTheGeneratorsBuildIt)
{
    // The generators place a configuration's X, Y, Z at the crystal's centre: a germanium crystal's
    // dead layers lie within its height (centre = half the height behind the crystal's front), a
    // scintillator's reflector, cladding, packaging and cap lie in front of it.
    struct TCase
    {
        const char* Name;
        bool Coaxial;
        QHash<QString, double> Values;
        double Depth; // front face of the cap to the crystal's centre, cm
    } cases[] = {
        {"germanium with a front dead layer",
         true,
         {{"DC_CrystalDiameter", 6.0}, {"DC_CrystalHeight", 5.3}, {"DC_DetectorCapDiameter", 7.6},
          {"DC_CapToCrystalDistance", 0.35}, {"DC_DetectorCapFrontThickness", 0.15}, {"DC_CrystalFrontDeadLayer", 0.07}},
         2.65 + 0.35 + 0.15},
        {"scintillator with every front layer",
         false,
         {{"DS_CrystalDiameter", 6.3}, {"DS_CrystalHeight", 6.3}, {"DS_CrystalFrontReflectorThickness", 0.1},
          {"DS_CrystalFrontCladdingThickness", 0.1}, {"DS_DetectorFrontPackagingThickness", 0.7},
          {"DS_DetectorFrontCapThickness", 0.1}},
         3.15 + 0.1 + 0.1 + 0.7 + 0.1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDetectorShape shape;
        shape.Coaxial = c.Coaxial;
        shape.Values = c.Values;
        EXPECT_NEAR(CrystalDepth(shape), c.Depth, 1e-12);
        // Placed beside the object at a 1 mm gap, the drawn crystal's centre is the stored place.
        TSetupSceneInput in;
        in.Parts = {Part(0, sfCylinder, 10, 5, 1)};
        TDetectorPlacement p;
        p.SetObject(in.Parts[0]);
        p.SetDetector(c.Coaxial, 0, CrystalDepth(shape));
        p.Place(TDetectorView::Side);
        p.SetOffsetCm(1, 0.1);
        EXPECT_NEAR(p.ObjectDetectorDistance(), 0.1, 1e-9);
        in.Detector = p;
        in.Shape = shape;
        const TSetupScene s = BuildSetupScene(in);
        const TVec3 crystal = s.Scene.WorldFrame(s.Scene.Find(QStringLiteral("Crystal"))).Origin;
        EXPECT_NEAR(crystal.Y, 10 + 0.1 + c.Depth, 1e-9);
        EXPECT_NEAR(crystal.Y - 5, p.PlaceY(), 1e-9) << "the place a configuration stores";
    }
}

TEST(SetupScene, ASuppliedModelFileStandsForTheDetectorAndABadOneGivesTheBuiltDetector)
{
    QTemporaryDir media;
    ASSERT_TRUE(media.isValid());
    const auto write = [&](const QString& name, const QByteArray& content) {
        QFile f(media.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return media.filePath(name);
    };
    // Nothing supplied for the coaxial detector yet.
    const TDetectorModel coaxial = DetectorModel(true, 0);
    EXPECT_EQ(FindDetectorModelFile(media.path(), coaxial), QString());
    const QString obj = write(QStringLiteral("DetectorHG.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    EXPECT_EQ(FindDetectorModelFile(media.path(), coaxial), obj);
    // The table's own name comes before another suffix of it; another detector finds neither.
    const QString named = write(QStringLiteral("detectorhg.3ds"), QByteArray("\x4D\x4D\x06\x00\x00\x00", 6));
    EXPECT_EQ(FindDetectorModelFile(media.path(), coaxial), named);
    EXPECT_EQ(FindDetectorModelFile(media.path(), DetectorModel(true, 1)), QString());
    EXPECT_EQ(FindDetectorModelFile(QString(), coaxial), QString());

    TSetupSceneInput in;
    in.Parts = {Part(0, sfCylinder, 10, 5, 1)};
    TDetectorPlacement p;
    p.SetObject(in.Parts[0]);
    p.SetDetector(true, 0, 3);
    p.Place(TDetectorView::Side);
    in.Detector = p;
    const QStringList built = BuildSetupScene(in).Scene.Describe();

    in.DetectorModelFile = obj;
    const TSetupScene model = BuildSetupScene(in);
    EXPECT_TRUE(model.Warning.isEmpty()) << model.Warning.toStdString();
    const QStringList lines = model.Scene.Describe();
    const int detector = model.Scene.Find(QStringLiteral("Detector"));
    ASSERT_GE(detector, 0);
    // The detector's frame as before, and in it only the model, at its origin.
    EXPECT_EQ(lines[detector], built[built.indexOf(QRegularExpression(QStringLiteral("^\"Detector\" .*")))]);
    EXPECT_EQ(lines[detector + 1],
              QStringLiteral("\"Model\" MeshFile \"%1\" scale 1 r 38 at (0, 0, 0) in %2").arg(obj).arg(detector));
    for (const char* part : {"Cap", "Crystal", "Hole", "Body"})
        EXPECT_LT(model.Scene.Find(QString::fromLatin1(part)), 0) << part;

    // A file that is gone, one that is not a model and one of a kind not read: the built detector
    // exactly, and a warning that names the file and the reason.
    const QString junk = write(QStringLiteral("junk.3ds"), "not a model at all");
    const QString drawing = write(QStringLiteral("detector.dxf"), "0\nSECTION\n");
    const std::pair<QString, const char*> bad[] = {
        {media.filePath(QStringLiteral("gone.obj")), "missing"}, {junk, "not a 3D Studio file"}, {drawing, "not .dxf"}};
    for (const auto& [file, reason] : bad) {
        in.DetectorModelFile = file;
        const TSetupScene fallback = BuildSetupScene(in);
        EXPECT_EQ(fallback.Scene.Describe(), built) << reason;
        EXPECT_TRUE(fallback.Warning.contains(QDir::toNativeSeparators(file))) << fallback.Warning.toStdString();
        EXPECT_TRUE(fallback.Warning.contains(QString::fromLatin1(reason))) << fallback.Warning.toStdString();
    }
}
