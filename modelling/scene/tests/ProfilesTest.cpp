// The I-profile of the double tee: its area is that of its three rectangles, it runs
// counter-clockwise, the web stands in the middle, and the closed form only repeats the start.

#include "Profiles.h"
#include "SceneMesh.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace scene;

namespace {

double SignedArea(const TOutline& o)
{
    double a = 0;
    for (std::size_t i = 0; i < o.size(); ++i) {
        const TPoint2& p = o[i];
        const TPoint2& q = o[(i + 1) % o.size()];
        a += p.X * q.Y - q.X * p.Y;
    }
    return a / 2;
}

} // namespace

TEST(Profiles, TheDoubleTeeOutlineHoldsItsThreeRectangles)
{
    struct TCase
    {
        double w1, w2, w3, h1, h2, h3;
    };
    const TCase cases[] = {
        {10, 1, 10, 1, 20, 1},  // an ordinary beam
        {70, 20, 50, 5, 70, 20}, // a top flange wider than the bottom one
        {4, 4, 4, 2, 3, 5},      // a web as wide as the flanges: a plain bar
    };
    for (const TCase& c : cases) {
        const TOutline open = DoubleTeeOutline(c.w1, c.w2, c.w3, c.h1, c.h2, c.h3, TOutlineEnd::Open);
        const TOutline closed = DoubleTeeOutline(c.w1, c.w2, c.w3, c.h1, c.h2, c.h3, TOutlineEnd::Closed);
        ASSERT_EQ(open.size(), 12u);
        ASSERT_EQ(closed.size(), 13u);
        EXPECT_EQ(closed.back().X, closed.front().X);
        EXPECT_EQ(closed.back().Y, closed.front().Y);
        for (std::size_t i = 0; i < open.size(); ++i)
            EXPECT_TRUE(open[i].X == closed[i].X && open[i].Y == closed[i].Y) << i;
        const double area = c.w1 * c.h1 + c.w2 * c.h2 + c.w3 * c.h3;
        EXPECT_NEAR(SignedArea(open), area, 1e-9 * area);
        EXPECT_NEAR(SignedArea(closed), area, 1e-9 * area);
        // The web's walls stand symmetric about the bottom flange's middle.
        EXPECT_DOUBLE_EQ(open[3].X + open[10].X, c.w3);
        // Both forms extrude to a solid.
        for (const TOutline& o : {open, closed})
            EXPECT_FALSE(PrismMesh({o}, 2).Indices.empty());
    }
}
