// The detector's axis as a stored configuration keeps it: the angles the modelling program writes
// for an axis along its view or aimed at the object, which axis a reader finds in them, and the
// transport's placement from the tilt the reader hands it, which must turn the detector's front to
// the same axis.

#include "ConfigAxis.h"
#include "DetectorGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace orvella::test {
namespace {

using config::Angles;
using config::AxisKind;
using config::Vector;

// The axis of the transport's detector (its +z, out of the front face) in the object frame.
transport::Vec3 TransportAxis(const Vector& crystal, const Angles& tilt)
{
    GeometrySettings g{};
    g.X = crystal.X;
    g.Y = crystal.Y;
    g.Z = crystal.Z;
    g.phi = tilt.Phi;
    g.theta = tilt.Theta;
    const DetectorPlacement placement(g);
    return placement.ToObject({0.0, 0.0, 1.0}) - placement.Position();
}

void ExpectAxis(const transport::Vec3& got, const Vector& expected, const char* what)
{
    EXPECT_NEAR(got.x, expected.X, 1e-9) << what;
    EXPECT_NEAR(got.y, expected.Y, 1e-9) << what;
    EXPECT_NEAR(got.z, expected.Z, 1e-9) << what;
}

TEST(ConfigAxis, TheTransportTurnsTheDetectorAsTheModellingProgramStoodIt)
{
    const double halfPi = std::numbers::pi / 2;
    struct TCase
    {
        const char* What;
        Vector Crystal; // relative to the object's origin, cm
        bool Top;       // the row's Vector
        bool Aimed;
        Angles Stored; // what the modelling program writes (NAN: not checked)
    } cases[] = {
        {"beside, on the axis", {0, 20, 0}, false, false, {0, halfPi}},
        {"beside, aimed, on the axis", {0, 20, 0}, false, true, {0, halfPi}},
        {"beside, shifted along x and up", {4, 12, 3}, false, false, {NAN, NAN}},
        {"beside, aimed from higher up", {0, 10, 10}, false, true, {0, -halfPi}},
        {"beside, aimed from lower down", {0, 10, -10}, false, true, {0, halfPi}},
        {"beside, aimed from the negative x side", {-4, 8, 5}, false, true, {0, -halfPi}},
        {"above the origin", {0, 0, 10}, true, false, {0, 0}},
        {"above, shifted", {3, -2, 12}, true, false, {NAN, NAN}},
        {"above, aimed from aside", {3, -2, 12}, true, true, {0, halfPi}},
        {"below the origin, looking up", {0, 0, -8}, true, false, {0, 0}},
        {"below, shifted", {1.5, 2, -8}, true, false, {NAN, NAN}},
        {"below, aimed from aside", {2, 3, -10}, true, true, {NAN, NAN}},
    };
    for (const TCase& c : cases) {
        const Vector axis = c.Aimed ? config::AimedAxis(c.Crystal) : config::ViewAxis(c.Crystal, c.Top);
        const Angles stored = config::StoredAngles(c.Crystal, axis);
        if (!std::isnan(c.Stored.Theta)) {
            EXPECT_NEAR(stored.Theta, c.Stored.Theta, 1e-12) << c.What;
            EXPECT_NEAR(stored.Phi, c.Stored.Phi, 1e-12) << c.What;
        }
        // The reader finds the axis again, and the transport's detector points along it with its
        // front towards the object.
        const config::StoredAxis read = config::ReadStoredAxis(c.Crystal, stored, c.Top);
        ExpectAxis({read.Axis.X, read.Axis.Y, read.Axis.Z}, axis, c.What);
        const transport::Vec3 got = TransportAxis(c.Crystal, config::TransportTiltOfRow(c.Crystal, stored, c.Top));
        ExpectAxis(got, axis, c.What);
        EXPECT_GT(-(got.x * c.Crystal.X + got.y * c.Crystal.Y + got.z * c.Crystal.Z), 0) << c.What;
    }
}

TEST(ConfigAxis, RowsOfEveryWriterKeepTheirMeaning)
{
    const double halfPi = std::numbers::pi / 2;
    const Vector side{0, 10, 10};
    struct TCase
    {
        const char* What;
        Vector Crystal;
        Angles Stored;
        bool Top;
        AxisKind Kind;
        Angles Tilt; // what the transport gets
    } cases[] = {
        // The example configurations and every row with zero angles: aimed, the transport's
        // angles as before.
        {"on the axis above, zero angles", {0, 0, 30.15}, {0, 0}, true, AxisKind::Aimed, {0, 0}},
        {"on the axis below, zero angles", {0, 0, -6.3}, {0, 0}, true, AxisKind::Aimed, {0, 0}},
        // Rows of the single-precision cosine of an aimed detector, which stayed at zero.
        {"aimed off the axis, zero angles", side, {0, 0}, false, AxisKind::Aimed, {0, 0}},
        {"aimed, as written now", side, {0, -halfPi}, false, AxisKind::Aimed, {0, 0}},
        {"along the view", side, {0, -std::numbers::pi / 4}, false, AxisKind::AlongView, {std::numbers::pi, halfPi / 2}},
        // Angles the modelling program never writes: the transport's own tilt, as it always took them.
        {"another writer's tilt", side, {1.1, 0.3}, false, AxisKind::Tilted, {1.1, 0.3}},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(config::ReadStoredAxis(c.Crystal, c.Stored, c.Top).Kind, c.Kind) << c.What;
        const Angles tilt = config::TransportTiltOfRow(c.Crystal, c.Stored, c.Top);
        EXPECT_NEAR(tilt.Theta, c.Tilt.Theta, 1e-12) << c.What;
        EXPECT_NEAR(tilt.Phi, c.Tilt.Phi, 1e-12) << c.What;
        if (c.Kind == AxisKind::Aimed) {
            // Not merely near: the transport computes such rows bit for bit as before.
            EXPECT_EQ(tilt.Theta, 0.0) << c.What;
            EXPECT_EQ(tilt.Phi, 0.0) << c.What;
        }
    }
}

} // namespace
} // namespace orvella::test
