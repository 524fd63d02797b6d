// Where the detector model stands beside or above the object, the offsets the form shows, the
// placement values a configuration keeps, and the origin moved between the object's edge and axis.

#include "DetectorPlacement.h"

#include <gtest/gtest.h>

namespace {

TObjParam Root(int form, double p1, double p2, double p3)
{
    TObjParam r;
    r.N_Form = form;
    r.SampleParam1 = p1;
    r.SampleParam2 = p2;
    r.SampleParam3 = p3;
    return r;
}

void ExpectAt(const scene::TVec3& v, double x, double y, double z, const std::string& what)
{
    EXPECT_NEAR(v.X, x, 1e-9) << what;
    EXPECT_NEAR(v.Y, y, 1e-9) << what;
    EXPECT_NEAR(v.Z, z, 1e-9) << what;
}

} // namespace

TEST(DetectorPlacement, TouchingPlacementsBesideAndAboveTheObject)
{
    struct TCase
    {
        const char* What;
        TObjParam Root;
        bool Coaxial;
        int Collimator;
        TDetectorView View;
        double X, Y, Z; // the model's origin
    } cases[] = {
        {"coaxial beside cylinder r5 h10", Root(sfCylinder, 10, 5, 1), true, 0, TDetectorView::Side, 0, 10 + 19.0, 5},
        {"coaxial above cylinder r5 h10", Root(sfCylinder, 10, 5, 1), true, 0, TDetectorView::Top, 0, 5, 10 + 19.0},
        {"coaxial Type1 beside sphere r3", Root(sfSphere, 3, 1, 1), true, 1, TDetectorView::Side, 0, 6 + 20.8, 3},
        {"coaxial other type above sphere r3", Root(sfSphere, 3, 1, 1), true, 2, TDetectorView::Top, 0, 3, 6 + 21.5},
        {"scintillator beside box h4 x6 y8", Root(sfBox, 4, 6, 8), false, 0, TDetectorView::Side, 0, 8 + 10.0, 2},
        {"scintillator Type1 above box h4 x6 y8", Root(sfBox, 4, 6, 8), false, 1, TDetectorView::Top, 0, 4, 4 + 12.0},
        {"scintillator other type beside cylinder", Root(sfCylinder, 10, 5, 1), false, 2, TDetectorView::Side, 0, 10 + 11.0, 5},
    };
    for (const TCase& c : cases) {
        TDetectorPlacement p;
        p.SetObject(c.Root);
        p.SetDetector(c.Coaxial, c.Collimator, 3.25);
        p.Place(c.View);
        ExpectAt(p.Position(), c.X, c.Y, c.Z, c.What);
        EXPECT_EQ(p.Offsets(), (std::array<int, 3>{0, 0, 0})) << c.What;
        EXPECT_NEAR(p.ObjectDetectorDistance(), 0, 1e-9) << c.What;
        // The crystal's centre D behind the front face, on the object's axis line.
        const THalfExtents h = HalfExtents(c.Root);
        if (c.View == TDetectorView::Side) {
            EXPECT_NEAR(p.PlaceY(), h.Hy + 3.25, 1e-9) << c.What;
            EXPECT_NEAR(p.PlaceZ(), 0, 1e-9) << c.What;
        } else {
            EXPECT_NEAR(p.PlaceZ(), h.Hz + 3.25, 1e-9) << c.What;
            EXPECT_NEAR(p.PlaceY(), 0, 1e-9) << c.What;
        }
    }
}

TEST(DetectorPlacement, ModelFilesAndFrontOffsetsByDetectorAndCollimator)
{
    EXPECT_EQ(DetectorModel(true, 0).FileName, QStringLiteral("detectorhg.3DS"));
    EXPECT_EQ(DetectorModel(false, 2).FileName, QStringLiteral("detectorSCIType2.3DS"));
    EXPECT_EQ(DetectorModel(false, 2).FrontOffset, 11.0);
    EXPECT_EQ(CollimatorKind(QStringLiteral(" None ")), 0);
    EXPECT_EQ(CollimatorKind(QStringLiteral("Type1")), 1);
    EXPECT_EQ(CollimatorKind(QStringLiteral("Type7")), 2);
}

TEST(DetectorPlacement, StoredPlacementsGiveTheirOffsetsAndReadBack)
{
    struct TCase
    {
        TDetectorView View;
        double PlaceX, PlaceY, PlaceZ;
        std::array<int, 3> Offsets;
    } cases[] = {
        // Beside the cylinder r5 h10 with D = 2: Y offset = PlaceY - 5 - 2.
        {TDetectorView::Side, 1.234, 9.5, -0.75, {1234, 2500, -750}},
        {TDetectorView::Top, 1.234, 0.5, 5 + 2 + 3.0, {1234, 500, 3000}},
        {TDetectorView::Side, 0, 7, 0, {0, 0, 0}},
        // Finer than the offsets' step: the offsets round, the placement stays.
        {TDetectorView::Side, 0.00012, 7.12345678, 0, {0, 123, 0}},
    };
    for (const TCase& c : cases) {
        TDetectorPlacement p;
        p.SetObject(Root(sfCylinder, 10, 5, 1));
        p.SetDetector(true, 0, 2);
        p.Show(c.View, c.PlaceX, c.PlaceY, c.PlaceZ);
        EXPECT_EQ(p.Offsets(), c.Offsets);
        EXPECT_NEAR(p.PlaceX(), c.PlaceX, 1e-9);
        EXPECT_NEAR(p.PlaceY(), c.PlaceY, 1e-9);
        EXPECT_NEAR(p.PlaceZ(), c.PlaceZ, 1e-9);
    }
}

TEST(DetectorPlacement, AnObjectStandingOnTheDetectorIsSeenFromBelow)
{
    // Cylinder r5 h10 (hz 5), D 3: the crystal 8 cm below the object's centre puts the front face
    // at the object's bottom, looking up.
    TDetectorPlacement p;
    p.SetObject(Root(sfCylinder, 10, 5, 1));
    p.SetDetector(true, 0, 3);
    p.Show(TDetectorView::Top, 0, 0, -8);
    EXPECT_TRUE(p.Below());
    ExpectAt(p.Direction(), 0, 0, 1, "looking up");
    ExpectAt(p.FrontFace(), 0, 5, 0, "front face at the bottom");
    ExpectAt(p.Position(), 0, 5, -19, "model under the table");
    EXPECT_NEAR(p.ObjectDetectorDistance(), 0, 1e-9);
    EXPECT_NEAR(p.PlaceZ(), -8, 1e-9);
    EXPECT_EQ(p.Offsets(), (std::array<int, 3>{0, 0, 0})); // touching from below
    p.Place(TDetectorView::Top);
    EXPECT_FALSE(p.Below());
}

TEST(DetectorPlacement, TypedOffsetsMoveOneAxisWithinFiveMetres)
{
    TDetectorPlacement p;
    p.SetObject(Root(sfCylinder, 10, 5, 1));
    p.SetDetector(true, 0, 2);
    // Before any placement a typed value is kept whole (not clamped to 0 .. 5 cm).
    p.SetOffsetCm(1, 7.5);
    EXPECT_EQ(p.Offsets()[1], 7500);
    p.Place(TDetectorView::Side);
    p.SetOffsetCm(0, 2.5);
    EXPECT_EQ(p.Offsets()[0], 2500);
    ExpectAt(p.Position(), 2.5, 29, 5, "x moved");
    p.SetOffsetCm(1, 3.0004);
    EXPECT_EQ(p.Offsets()[1], 3000);
    EXPECT_NEAR(p.ObjectDetectorDistance(), 3.0, 1e-9);
    p.SetOffsetCm(2, 900);
    EXPECT_EQ(p.Offsets()[2], OffsetLimit);
    p.SetOffsetCm(2, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(p.Offsets()[2], OffsetLimit);
    p.Opposite();
    EXPECT_EQ(p.Offsets(), (std::array<int, 3>{0, 3000, 0}));
}

TEST(DetectorPlacement, TheCentreOriginShiftsTheShownOffsetsByTheHalfExtents)
{
    for (TDetectorView view : {TDetectorView::Side, TDetectorView::Top}) {
        TDetectorPlacement p;
        p.SetObject(Root(sfCylinder, 10, 5, 1)); // hy 5, hz 5
        p.SetDetector(true, 0, 2);
        p.Place(view);
        p.SetOffsetCm(0, 1);
        const double placeY = p.PlaceY(), placeZ = p.PlaceZ();
        const scene::TVec3 before = p.Position();
        p.SwitchOrigin(true);
        EXPECT_EQ(p.Offsets(), (std::array<int, 3>{1000, 5000, 5000}));
        // The object's axis moved from y = 5 to y = 0; the detector went with it.
        ExpectAt(p.Position(), before.X, before.Y - 5, before.Z, "centre origin");
        EXPECT_NEAR(p.PlaceY(), placeY, 1e-9);
        EXPECT_NEAR(p.PlaceZ(), placeZ, 1e-9);
        p.SwitchOrigin(false);
        EXPECT_EQ(p.Offsets(), (std::array<int, 3>{1000, 0, 0}));
        ExpectAt(p.Position(), before.X, before.Y, before.Z, "back on the left");
    }
}
