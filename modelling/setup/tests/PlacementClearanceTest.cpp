// Where the detector may stand: a place where a body of the detector (crystal, housing and cap,
// collimator) would stand in a body of the object is refused with what meets what and the nearest
// offset at which nothing meets; touching is allowed, and so is the space of a well or of the air
// around a source. The detector is the example HPGe as the transport builds it.

#include "PlacementClearance.h"

#include "IsoCalcEnergySpectrum.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// The example coaxial HPGe (cm), with the example lead collimator of type 1 or without one; a wider
// cap for a detector that does not fit a well.
TDetectorShape Hpge(int collimatorKind, double capDiameter = 9.0)
{
    TDetectorShape s;
    s.Coaxial = true;
    s.CollimatorKind = collimatorKind;
    const std::pair<const char*, double> values[] = {
        {"DC_CrystalDiameter", 7.4},           {"DC_CrystalHeight", 5.3},
        {"DC_CrystalHoleDiameter", 0.86},      {"DC_CrystalHoleHeight", 1.63},
        {"DC_CrystalFrontDeadLayer", 0.07},    {"DC_CrystalSideDeadLayer", 0.07},
        {"DC_CrystalBackDeadLayer", 0.07},     {"DC_CrystalHoleBottomDeadLayer", 0.07},
        {"DC_CrystalHoleSideDeadLayer", 0.07}, {"DC_CrystalSideCladdingThickness", 0.1},
        {"DC_CapToCrystalDistance", 0.35},     {"DC_DetectorCapDiameter", capDiameter},
        {"DC_DetectorCapFrontThickness", 0.15}, {"DC_DetectorCapSideThickness", 0.15},
        {"DC_DetectorCapBackThickness", 0.15}, {"DC_DetectorMountingThickness", 3.0},
        {"T1_CollSideThickness", 2.0},         {"T1_CollHoleDiameter", 8.9},
        {"T1_CollFrontThickness", 2.0},        {"T1_CollHeight", 12.0},
    };
    for (const auto& [name, value] : values)
        s.Values.insert(QString::fromLatin1(name), value);
    return s;
}

TObjParam Part(const char* name, int form, double p1, double p2, double p3, int parent, double z, double density,
               bool source)
{
    TObjParam p;
    p.Name_Sample = QString::fromLatin1(name);
    p.N_Form = form;
    p.SampleParam1 = p1;
    p.SampleParam2 = p2;
    p.SampleParam3 = p3;
    p.ParentIndex = parent;
    p.Z = z;
    p.Density = density;
    if (source)
        p.SourceName = QStringLiteral("Cs-137");
    return p;
}

// A beaker of polyethylene (r 3.6, h 6) full of water with the source.
std::vector<TObjParam> Beaker()
{
    return {Part("Beaker", sfCylinder, 6, 3.6, 1, 0, 0, 0.94, false),
            Part("Water", sfCylinder, 5.8, 3.5, 1, 0, 0, 1.0, true)};
}

// A Marinelli beaker (r 7.5, h 12) whose water surrounds a well open at the bottom: the well's wall
// (r 4.8, up to 7.2 cm) around the well of air (r 4.6, 7 cm deep).
std::vector<TObjParam> Marinelli()
{
    return {Part("Beaker", sfCylinder, 12, 7.5, 1, 0, 0, 0.94, false),
            Part("Water", sfCylinder, 11.8, 7.3, 1, 0, -0.1, 1.0, true),
            Part("Well wall", sfCylinder, 7.2, 4.8, 1, 1, -2.4, 0.94, false),
            Part("Well", sfCylinder, 7.0, 4.6, 1, 2, -2.5, 0.0012, false)};
}

// A point source in the middle of a cylinder of air (r 1, h 2).
std::vector<TObjParam> PointInAir()
{
    return {Part("Air", sfCylinder, 2, 1, 1, 0, 0, 0.0012, false), Part("Point", sfPoint, 1, 1, 1, 0, 0, 0.0012, true)};
}

enum class TPlace
{
    Above,
    Below,
    Beside
};

TDetectorPlacement Placed(const std::vector<TObjParam>& parts, const TDetectorShape& shape, TPlace place)
{
    TDetectorPlacement p;
    p.SetObject(parts.front());
    p.SetDetector(shape.Coaxial, shape.CollimatorKind, CrystalDepth(shape));
    if (place == TPlace::Below)
        p.Show(TDetectorView::Top, 0, 0, -(HalfExtents(parts.front()).Hz + CrystalDepth(shape)));
    else
        p.Place(place == TPlace::Above ? TDetectorView::Top : TDetectorView::Side);
    return p;
}

} // namespace

TEST(PlacementClearance, APlaceWhereTheDetectorStandsInTheObjectIsRefusedWithTheNearestFreeOffset)
{
    const auto beaker = Beaker(), marinelli = Marinelli(), point = PointInAir();
    const struct
    {
        const char* What;
        const std::vector<TObjParam>& Object;
        TDetectorShape Shape;
        TPlace Place;
        double X, Y, Z; // offsets, cm
        bool Aimed;
        QStringList Told;              // what the refusal names; empty: allowed
        std::optional<double> Nearest; // the offset at which nothing meets
    } cases[] = {
        {"above the beaker, touching", beaker, Hpge(0), TPlace::Above, 0, 0, 0, false, {}, {}},
        {"5 cm into the beaker from above", beaker, Hpge(0), TPlace::Above, 0, 0, -5, false,
         {"housing and cap", "crystal", "\"Beaker\"", "\"Water\"", "Z = 0.000 cm"}, 0.0},
        {"under the beaker, touching", beaker, Hpge(0), TPlace::Below, 0, 0, 0, false, {}, {}},
        {"5 cm up into the beaker from under it", beaker, Hpge(0), TPlace::Below, 0, 0, 5, false,
         {"housing and cap", "\"Water\"", "Z = 0.000 cm"}, 0.0},
        {"beside the beaker, touching", beaker, Hpge(0), TPlace::Beside, 0, 0, 0, false, {}, {}},
        {"5 cm into the beaker from beside it", beaker, Hpge(0), TPlace::Beside, 0, -5, 0, false,
         {"housing and cap", "\"Beaker\"", "Y = 0.000 cm"}, 0.0},
        {"level with the beaker and past its side", beaker, Hpge(0), TPlace::Beside, 12, -5, 0, false, {}, {}},
        // The beaker fits the collimator's opening: the cap touches it with the collimator around it.
        {"the collimator around the beaker", beaker, Hpge(1), TPlace::Above, 0, 0, 0, false, {}, {}},
        {"the collimator's front on the beaker's rim", beaker, Hpge(1), TPlace::Above, 2, 0, 0, false,
         {"the collimator", "\"Beaker\"", "Z = 2.000 cm"}, 2.0},
        {"5 cm into the Marinelli's well", marinelli, Hpge(0), TPlace::Below, 0, 0, 5, false, {}, {}},
        {"touching the top of the well", marinelli, Hpge(0), TPlace::Below, 0, 0, 7, false, {}, {}},
        {"past the top of the well", marinelli, Hpge(0), TPlace::Below, 0, 0, 7.5, false,
         {"housing and cap", "\"Well wall\"", "Z = 7.000 cm"}, 7.0},
        {"a detector wider than the well", marinelli, Hpge(0, 10.0), TPlace::Below, 0, 0, 1, false,
         {"housing and cap", "\"Well wall\"", "\"Water\"", "Z = 0.000 cm"}, 0.0},
        {"into the air around a point source", point, Hpge(0), TPlace::Above, 0, 0, -0.5, false, {}, {}},
        {"the point source inside the cap", point, Hpge(0), TPlace::Above, 0, 0, -2, false,
         {"the crystal", "\"Point\"", "Z = -1.000 cm"}, -1.0},
        {"aimed at the beaker from aside and too low", beaker, Hpge(0), TPlace::Above, 3, 0, -3, true,
         {"\"Beaker\""}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TDetectorPlacement p = Placed(c.Object, c.Shape, c.Place);
        p.SetOffsetCm(0, c.X);
        p.SetOffsetCm(1, c.Y);
        p.SetOffsetCm(2, c.Z);
        const TPlaceCheck check = CheckPlacement(p, c.Aimed, c.Shape, c.Object, false);
        EXPECT_EQ(check.Clear, c.Told.isEmpty()) << check.Message.toStdString();
        for (const QString& word : c.Told)
            EXPECT_TRUE(check.Message.contains(word)) << check.Message.toStdString() << " lacks " << word.toStdString();
        if (check.Clear)
            continue;
        const int axis = c.Place == TPlace::Beside ? 1 : 2;
        EXPECT_EQ(check.Axis, axis);
        ASSERT_TRUE(check.NearestOffset) << check.Message.toStdString();
        if (c.Nearest) {
            EXPECT_NEAR(*check.NearestOffset, *c.Nearest, 1e-9);
        }
        // Nothing meets at the offset named; unturned, 1/1000 cm nearer the object something does.
        TDetectorPlacement there = p;
        there.SetOffsetCm(axis, *check.NearestOffset);
        EXPECT_TRUE(CheckPlacement(there, c.Aimed, c.Shape, c.Object, false).Clear);
        if (!c.Aimed) {
            const scene::TVec3 towards = p.Direction();
            there.SetOffsetCm(axis, *check.NearestOffset + 0.001 * (axis == 1 ? towards.Y : towards.Z));
            EXPECT_FALSE(CheckPlacement(there, false, c.Shape, c.Object, false).Clear);
        }
    }
}

// A detector without stored dimensions has nothing to meet with; the refusal is told in Russian too.
TEST(PlacementClearance, WithoutDimensionsNothingIsCheckedAndTheRefusalSpeaksRussian)
{
    const auto beaker = Beaker();
    TDetectorPlacement p = Placed(beaker, TDetectorShape(), TPlace::Above);
    p.SetOffsetCm(2, -5);
    EXPECT_TRUE(CheckPlacement(p, false, TDetectorShape(), beaker, false).Clear);
    TDetectorPlacement q = Placed(beaker, Hpge(0), TPlace::Above);
    q.SetOffsetCm(2, -5);
    const TPlaceCheck russian = CheckPlacement(q, false, Hpge(0), beaker, true);
    EXPECT_FALSE(russian.Clear);
    EXPECT_TRUE(russian.Message.contains(QStringLiteral("корпус и колпак детектора"))) << russian.Message.toStdString();
    EXPECT_TRUE(russian.Message.contains(QStringLiteral("Z = 0.000 см"))) << russian.Message.toStdString();
}
