// The detector's angles, the scaled line texts and the factors by which a run scales the sources
// of each part.

#include "RunGeometry.h"

#include "DetectorPlacement.h"
#include "ExampleDatabases.h"
#include "ExampleRows.h"
#include "GeodraftTestFolder.h"
#include "SetupScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

TEST(DetectorAngles, AnglesOfTheDetectorAxis)
{
    const double halfPi = std::numbers::pi / 2;
    struct TCase
    {
        const char* What;
        scene::TVec3 Crystal, Axis;
        bool Aimed;
        double Theta, Phi;
    } cases[] = {
        {"above the origin, top view", {0, 0, 10}, {0, 0, -1}, false, 0, 0},
        {"below the object looking up", {0, 0, -10}, {0, 0, 1}, false, 0, 0},
        {"beside it on the axis, side view", {0, 20, 0}, {0, -1, 0}, false, halfPi, 0},
        {"beside it and shifted along x", {5, 20, 0}, {0, -1, 0}, false, std::asin(20 / std::sqrt(425.0)), 0},
        // Aimed at the object the axis is the line of sight itself: its cosine is 1 by construction
        // and must not be lost to rounding.
        {"aimed from an oblique place", {0.001, 7.3, 11.1}, {0, 0, -1}, true, halfPi, 0},
        {"aimed from the negative side", {-4.0, 3.0, 0.0}, {0, -1, 0}, true, -halfPi, 0},
    };
    for (const TCase& c : cases) {
        const TDetectorAngles a = ComputeDetectorAngles(c.Crystal, c.Axis, c.Aimed);
        EXPECT_TRUE(std::isfinite(a.Theta) && std::isfinite(a.Phi)) << c.What;
        EXPECT_NEAR(a.Theta, c.Theta, 1e-9) << c.What;
        EXPECT_NEAR(a.Phi, c.Phi, 1e-9) << c.What;
    }
}

TEST(ScaleSpectrumText, IntensitiesScaledWithTheirDigitsKept)
{
    struct TCase
    {
        const char* Text;
        double Factor;
        const char* Expected;
    } cases[] = {
        {"661.657:0.001 1332.492:9998.26", 0.3, "661.657:0.0003 1332.492:2999.48 "},
        {"26.3446:230.999", 1e-5, "26.3446:0.00230999 "},
        {"  59.5409:3592   122.061:1.2E+03 ", 1, "59.5409:3592 122.061:1200 "},
        {"59,54:2", 0.5, "59.54:1 "},
        {"abc:1 59.5409:x", 2, "0:2 59.5409:0 "},
        {"", 3, ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ScaleSpectrumText(QString::fromLatin1(c.Text), c.Factor), QString::fromLatin1(c.Expected)) << c.Text;
}

TEST(ScaleFactors, PerMassLayeredAndExponentialParts)
{
    // An activity per kilogram on a 250 cm3 part of 1.2 g/cm3: 0.3 kg.
    auto f = ScaleFactors({{250, 1.2, 0, true}}, 2, 1000, 0);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_TRUE(f[0].Scaled && f[0].PerMass);
    EXPECT_NEAR(f[0].Factor, 0.3, 1e-12);

    // In Bq on an ordinary object: kept.
    f = ScaleFactors({{250, 1.2, 0, false}}, 2, 1000, 0);
    EXPECT_FALSE(f[0].Scaled);

    // An angle bar counts per mass even in Bq.
    f = ScaleFactors({{100, 2.0, 0, false}}, 9, 1000, 0);
    EXPECT_TRUE(f[0].Scaled && f[0].PerMass);
    EXPECT_NEAR(f[0].Factor, 0.2, 1e-12);

    // A cone in Bq: each part by its net volume over the first part's.
    f = ScaleFactors({{50, 1, 0, false}, {30, 1, 0, false}}, 1, 200, 0);
    EXPECT_NEAR(f[0].Factor, 0.25, 1e-12);
    EXPECT_NEAR(f[1].Factor, 0.15, 1e-12);

    // An exponential plate of three 1 cm layers, alpha 0.5, increasing and not.
    const std::vector<TScalePart> plates = {{10, 1, 1, false}, {20, 1, 1, false}, {30, 1, 1, false}};
    f = ScaleFactors(plates, 15, 60, 0.5);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(f[i].Factor, (10.0 * (i + 1) / 60) * std::exp(-0.5 * (i + 1)), 1e-12) << i;
    f = ScaleFactors(plates, 15, 60, -0.5);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(f[i].Factor, (10.0 * (i + 1) / 60) * (1 - std::exp(-0.5 * (i + 1))), 1e-12) << i;
    // Without a gradient the plate holds the source evenly (never every intensity 0).
    f = ScaleFactors(plates, 15, 60, 0);
    EXPECT_NEAR(f[2].Factor, 0.5, 1e-12);

    // A first part without volume cannot share a source out.
    f = ScaleFactors({{50, 1, 0, false}}, 1, 0, 0);
    EXPECT_TRUE(f[0].Scaled);
    EXPECT_EQ(f[0].Factor, 0);
}

TEST(ExampleConfigurations, StandWhereThePlacementPutsThem)
{
    using B = SuiteSchema::TSuiteBase;
    TGeodraftTestFolder folder;
    const QString dbs = folder.CopyExampleDatabases(QStringLiteral("Databases"));
    TDbConnection detectors = TGeodraftTestFolder::Open(dbs, B::Detectors);
    TDbConnection collimators = TGeodraftTestFolder::Open(dbs, B::Collimators);
    TDbConnection configs = TGeodraftTestFolder::Open(dbs, B::Configs);
    TDbConnection objects = TGeodraftTestFolder::Open(dbs, B::Objects);
    TDbConnection materials = TGeodraftTestFolder::Open(dbs, B::Materials);
    TIsoObjectsData data(objects, &materials);
    // The beaker stands on the detector 1 mm above its cap; the point source lies 25 cm in front of
    // the cap.
    struct TCase
    {
        int Config, Collimator, Object;
        double Gap; // cm, from the object's surface to the cap
        double ToCentre; // cm, from the cap to the object's centre
    } cases[] = {
        {Example::WaterConfig, Example::NoCollimator, Example::WaterObject, 0.1, 0.1 + Example::BeakerHeight() / 2},
        {Example::PointConfig, Example::LeadCollimator, Example::PointObject, -1, 25},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Config);
        const TDetectorShape shape = ReadDetectorShape(detectors, Example::HpgeDetector, &collimators, c.Collimator);
        const TPartsLoad load = LoadObjectParts(data, objects, *data.ObjectRoot(c.Object), false);
        ASSERT_TRUE(load.Ok()) << load.Error.toStdString();
        TDetectorPlacement p;
        p.SetObject(load.Parts.front());
        p.SetDetector(shape.Coaxial, shape.CollimatorKind, CrystalDepth(shape));
        const double z = configs.Scalar(QStringLiteral("SELECT Z FROM Config WHERE ID = ?"), {c.Config}).toDouble();
        p.Show(TDetectorView::Top, 0, 0, z);
        const scene::TVec3 front = p.FrontFace(), centre = p.ObjectCentre();
        EXPECT_NEAR(std::abs(front.Z - centre.Z), c.ToCentre, 1e-9);
        if (c.Gap >= 0) {
            EXPECT_NEAR(p.ObjectDetectorDistance(), c.Gap, 1e-9);
        }
    }
}
