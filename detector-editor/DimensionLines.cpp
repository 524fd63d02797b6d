/*
 * Works out the dimension lines of the cross-section views in drawing units: which values are
 * shown, where their labels go, and which lines and arrowheads mark them. Dimensions reads the
 * edges of a view's geometry and returns a list of entries, whose placement, kind and coordinates
 * DimensionLineShape turns into strokes. The two agree through those strings and through the order
 * of the coordinates, which decides where the arrowheads lie. Sizes meant for the screen are
 * divided by the zoom, so both must be called again when it changes.
 */
#include "DimensionLines.h"

#include <cstring>

namespace bovral {

namespace {

// Tells which side of the axis an edge is on, so that arrowheads and line ends can be turned
// accordingly. An edge at 0 counts as left, −1.
int Sign(int x)
{
    return x > 0 ? 1 : -1;
}

TDrawPoint P(double x, double y)
{
    return {Trunc(x), Trunc(y)};
}

// An arrowhead on a horizontal line: tip at (x, y), base at xb spanning y ± 90u.
TArrowhead HorizontalArrow(double x, double y, double xb, double u)
{
    return {P(x, y), P(xb, y - 90 * u), P(xb, y + 90 * u)};
}

// On a vertical line: tip at (x, y), base at yb spanning x ± 90u.
TArrowhead VerticalArrow(double x, double y, double yb, double u)
{
    return {P(x, y), P(x - 90 * u, yb), P(x + 90 * u, yb)};
}

// Compares characters, so case matters: "Vnesh" matches neither "VNESH" nor "Vnesh1" and takes the
// plain form under TOP.
bool Is(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

} // namespace

// The coordinates are the measured edges; offset moves the dimension line away from them in
// drawing units, and u sizes the parts that follow the screen. A placement other than TOP, BUTTOM,
// MIDLE or VERT gives an empty shape.
TDimensionShape DimensionLineShape(const char* placement, const char* kind, int x1, int x2, int y1, int y2,
                                   int offset, double u)
{
    const int s1 = Sign(x1), s2 = Sign(x2);
    TDimensionShape shape;
    auto line = [&](double ax, double ay, double bx, double by) { shape.Lines.push_back({P(ax, ay), P(bx, by)}); };
    if (Is(placement, "TOP")) {
        // With y1 = 3000, offset 500 and u = 2 the dimension line is at 4000 and the extension
        // lines end at 4200, 100u past it.
        const double yd = y1 + offset + 250 * u;
        const bool outside = Is(kind, "VNESH") || Is(kind, "Vnesh1");
        const double from = outside ? y1 : y1 + 50 * u;
        line(x1, from, x1, y1 + offset + 350 * u);
        line(x2, from, x2, y1 + offset + 350 * u);
        if (outside) {
            // Meant for a narrow span left of the axis, where both signs are −1: the line runs
            // 250u past the edges and the arrowheads sit outside, pointing in. From −2600 to −2500
            // with u = 2 it runs from −3100 to −2000, and the first arrowhead has its base at
            // −3020.
            line(x1 + 250 * s1 * u, yd, x2 - 250 * s2 * u, yd);
            shape.Arrows.push_back(HorizontalArrow(x1, yd, x1 + 210 * s1 * u, u));
            if (Is(kind, "VNESH"))
                shape.Arrows.push_back(HorizontalArrow(x2, yd, x2 - 210 * s1 * u, u));
        } else {
            line(x1, yd, x2, yd);
            // Needs x1 left and x2 right of the axis; the signs then put both bases between the
            // edges, with the tips touching them from inside.
            shape.Arrows.push_back(HorizontalArrow(x1, yd, x1 - 210 * s1 * u, u));
            shape.Arrows.push_back(HorizontalArrow(x2, yd, x2 - 210 * s2 * u, u));
        }
    } else if (Is(placement, "BUTTOM")) {
        const double yd = y1 - offset - 250 * u;
        line(x1, y1, x1, y1 - offset - 350 * u);
        line(x2, y1, x2, y1 - offset - 350 * u);
        if (Is(kind, "SMALLL") || Is(kind, "SMALLR")) {
            line(x1 - 350 * u, yd, x2 + 350 * u, yd);
            // dir keeps the arrowheads outside the span on either side: SMALLL suits one left of
            // the axis, SMALLR one on the right. SMALLL from −4000 to −3900 with u = 2 puts the
            // bases at −4420 and −3480.
            const double dir = Is(kind, "SMALLL") ? 1 : -1;
            shape.Arrows.push_back(HorizontalArrow(x1, yd, x1 + dir * 210 * s2 * u, u));
            shape.Arrows.push_back(HorizontalArrow(x2, yd, x2 - dir * 210 * s1 * u, u));
        } else {
            line(x1, yd, x2, yd);
            shape.Arrows.push_back(HorizontalArrow(x1, yd, x1 - 210 * s1 * u, u));
            shape.Arrows.push_back(HorizontalArrow(x2, yd, x2 - 210 * s2 * u, u));
        }
    } else if (Is(placement, "MIDLE")) {
        // Measured at the single height y1 without extension lines, so y2 and offset go unused.
        // Left of the axis the arrowheads point in from outside.
        line(x1 - 400 * u, y1, x2 + 400 * u, y1);
        shape.Arrows.push_back(HorizontalArrow(x1, y1, x1 + 210 * s1 * u, u));
        shape.Arrows.push_back(HorizontalArrow(x2, y1, x2 - 210 * s2 * u, u));
    } else if (Is(placement, "VERT")) {
        if (Is(kind, "VINOS")) {
            const double xv = x1 + offset + 300 * u, xe = x2 + offset + 300 * u;
            line(x1, y1, x1 + offset + 400 * u, y1);
            line(x2, y2, x2 + offset + 400 * u, y2);
            line(xv, y1, xe, y2);
            // The order of y1 and y2 picks the style. With x2 > 0, the upper edge first puts the
            // arrowheads between the edges: y1 = 5000, y2 = 2000 and u = 2 give bases at 4580 and
            // 2420. The lower edge first puts them outside, pointing in, which suits thin layers.
            shape.Arrows.push_back(VerticalArrow(xv, y1, y1 - 210 * s2 * u, u));
            shape.Arrows.push_back(VerticalArrow(xe, y2, y2 + 210 * s2 * u, u));
        } else if (Is(kind, "VINOS-") || Is(kind, "VINOS-1") || Is(kind, "VINOS-2") || Is(kind, "VINOS-3")) {
            const double xw = x1 + offset - 300 * u, xe = x2 + offset - 300 * u;
            line(x1, y1, x1 + offset - 400 * u, y1);
            line(x2, y2, x2 + offset - 400 * u, y2);
            if (Is(kind, "VINOS-")) {
                line(xw, y1, xe, y2);
                shape.Arrows.push_back(VerticalArrow(xw, y1, y1 - 210 * s2 * u, u));
                shape.Arrows.push_back(VerticalArrow(xe, y2, y2 + 210 * s2 * u, u));
            } else if (Is(kind, "VINOS-2")) {
                // Left of the axis, with the upper edge given first, the line and both arrowheads
                // reach outside the span.
                line(xw, y1 - 400 * s1 * u, xe, y2 + 400 * s2 * u);
                shape.Arrows.push_back(VerticalArrow(xw, y1, y1 - 210 * s2 * u, u));
                shape.Arrows.push_back(VerticalArrow(xw, y2, y2 + 210 * s2 * u, u));
            } else {
                // The same look for the lower edge given first. VINOS-1 stops at the arrowhead on
                // y1; VINOS-3 adds the one on y2.
                line(xw, y1 + 400 * s1 * u, xe, y2 - 400 * s2 * u);
                shape.Arrows.push_back(VerticalArrow(xw, y1, y1 + 210 * s2 * u, u));
                if (Is(kind, "VINOS-3"))
                    shape.Arrows.push_back(VerticalArrow(xw, y2, y2 - 210 * s2 * u, u));
            }
        } else {
            // Drawn straight on the edges, without extension lines. For the arrowheads to lie
            // outside, y1 must be the upper edge on the right of the axis, but the lower one on
            // the left and at x = 0.
            line(x1, y1 + 300 * s1 * u, x2, y2 - 300 * s2 * u);
            shape.Arrows.push_back(VerticalArrow(x1, y1, y1 + 210 * s1 * u, u));
            shape.Arrows.push_back(VerticalArrow(x2, y2, y2 - 210 * s2 * u, u));
        }
    }
    return shape;
}

std::vector<TDimension> Dimensions(const TBovralModel& model, TViewCode view, double zoom, double spacing,
                                   const TCharCount& chars)
{
    // zoom must not be 0. A character is taken as 10 pixels, or 1000 / z drawing units, so n · 500
    // / z is half a label's width and centres it, while n · 1000 / z moves it wholly to the left.
    // At zoom 2 a 5-character label is 2500 units wide.
    const double z = zoom, u = spacing / zoom;
    auto n = [&](TEditField f) { return static_cast<double>(chars(f)); };
    auto mid = [](int a, int b) { return (a + b) / 2; };
    std::vector<TDimension> out;
    auto add = [&](TEditField f, const char* placement, const char* kind, int x1, int x2, int y1, int y2, double offset,
                   double ax, double ay) {
        out.push_back({f, placement, kind, x1, x2, y1, y2, Trunc(offset), P(ax, ay)});
    };
    const DetectorRecord& d = model.Detector;
    auto dv = [&](TDetectorDimension dim) { return DrawingValue(d[dim]); };
    auto cv = [&](TCollimatorDimension dim) { return DrawingValue(model.Collimator[dim]); };

    switch (view) {
    case ViewCoaxial: {
        const TCoaxialGeometry c = CoaxialGeometry(d);
        const double dhb = dv(DC_CrystalHoleBottomDeadLayer), g = dv(DC_CapToCrystalDistance),
                     tcf = dv(DC_DetectorCapFrontThickness), dsd = dv(DC_CrystalSideDeadLayer),
                     w = dv(DC_CrystalSideCladdingThickness),
                     side = (dv(DC_DetectorCapDiameter) - dv(DC_CrystalDiameter)) / 2;
        // Separate heights keep the labels of the left side layers apart. Multiplying before
        // dividing loses less than a unit: yVB = −4001 gives −12003 / 4 = −3000.
        const int yDead2 = (2 * c.yAT) / 3, yClad = c.yMT / 3, yCapSide = (3 * c.yVB) / 4;
        const int xq = Trunc((7 * c.xCR) / 8 - dsd);
        const int xCapBack = c.xKR / 2;
        const TEditField DiameterF = Field(DC_CrystalDiameter), HoleF = Field(DC_CrystalHoleDiameter);
        add(HoleF, "TOP", "Vnut", c.xHoL, c.xHoR, c.yHoT, 0, dhb, -n(HoleF) * 500 / z, c.yHoT + dhb + 400 * u);
        add(DiameterF, "TOP", "Vnesh", c.xCL, c.xCR, c.yAT, 0, g + tcf + 100 * u, -n(DiameterF) * 500 / z,
            c.yCF + g + tcf + 400 * u);
        const TEditField CapF = Field(DC_DetectorCapDiameter);
        add(CapF, "BUTTOM", "Vnut", c.xKL, c.xKR, c.yKB, 0, 500 / z, -n(CapF) * 500 / z, c.yKB - 1000 / z - 100 * u);
        const TEditField SideDeadF = Field(DC_CrystalSideDeadLayer);
        add(SideDeadF, "MIDLE", "0", c.xCL, c.xAL, yDead2, 0, 0, c.xCL - n(SideDeadF) * 1000 / z - 100 * u,
            yDead2 + 100 * u);
        const TEditField CladF = Field(DC_CrystalSideCladdingThickness);
        add(CladF, "MIDLE", "0", c.xHL, c.xCL, yClad, 0, 0, c.xHL - n(CladF) * 1000 / z - 100 * u, yClad + 100 * u);
        const TEditField CapSideF = Field(DC_DetectorCapSideThickness);
        add(CapSideF, "MIDLE", "0", c.xKL, c.xVL, yCapSide, 0, 0, c.xKL - n(CapSideF) * 1000 / z - 150 * u,
            yCapSide + 100 * u);
        const TEditField HoleSideF = Field(DC_CrystalHoleSideDeadLayer);
        add(HoleSideF, "BUTTOM", "SMALLL", c.xHdL, c.xHoL, c.yMT, 0, 100 * u,
            c.xHdL - 100 * u - n(HoleSideF) * 1000 / z, c.yMT - 150 * u - 500 / z);
        const TEditField CapFrontF = Field(DC_DetectorCapFrontThickness);
        // mid is the middle of the span, and 500 / z lowers the base line by 5 pixels so that the
        // text itself is centred there.
        add(CapFrontF, "VERT", "VINOS-3", c.xKL, c.xKL, c.yVT, c.yKT, 0, c.xKL - n(CapFrontF) * 1000 / z - 400 * u,
            mid(c.yVT, c.yKT) - 500 / z);
        const TEditField FrontDeadF = Field(DC_CrystalFrontDeadLayer);
        add(FrontDeadF, "VERT", "VINOS", c.xCR, c.xCR, c.yAT, c.yCF, w, c.xCR - n(FrontDeadF) * 1000 / z + 800 * u,
            c.yAT - 3000 / z);
        const TEditField BackDeadF = Field(DC_CrystalBackDeadLayer);
        add(BackDeadF, "VERT", "0", xq, xq, c.yAB, c.yMT, 0, xq - n(BackDeadF) * 1000 / z - 150 * u,
            mid(c.yAB, c.yMT) - 500 / z);
        add(Field(DC_DetectorCapBackThickness), "VERT", "0", xCapBack, xCapBack, c.yVB, c.yKB, 0, xCapBack + 100 * u,
            mid(c.yVB, c.yKB) - 500 / z);
        add(Field(DC_CrystalHoleBottomDeadLayer), "VERT", "VINOS", c.xHoR, c.xHoR, c.yHoT, c.yHdT, 0,
            c.xHoR + 400 * u, mid(c.yHoT, c.yHdT) - 500 / z);
        // side moves the lines out from the holder by the crystal-to-cap distance, 1000 units for
        // diameters of 8 cm and 6 cm. The text starts 50u to the right of the dimension line,
        // which is at 300u.
        const double xRight = c.xHR + 350 * u + side;
        add(Field(DC_CapToCrystalDistance), "VERT", "VINOS", c.xHR, c.xHR, c.yCF, c.yVT, side, xRight,
            mid(c.yCF, c.yVT) - 500 / z);
        add(Field(DC_CrystalHeight), "VERT", "VINOS", c.xHR, c.xHR, c.yCF, c.yMT, side, xRight,
            mid(c.yCF, c.yMT) - 500 / z);
        add(Field(DC_DetectorMountingThickness), "VERT", "VINOS", c.xHR, c.xHR, c.yMT, c.yVB, side, xRight,
            mid(c.yMT, c.yVB) - 500 / z);
        add(Field(DC_CrystalHoleHeight), "VERT", "VINOS", c.xHoR, c.xHoR, c.yHoT, c.yMT, 0, c.xHoR + 400 * u,
            mid(c.yHoT, c.yMT) - 500 / z);
        break;
    }
    case ViewScintillator: {
        const TScintillatorGeometry s = ScintillatorGeometry(d);
        const double rf = dv(DS_CrystalFrontReflectorThickness), rs = dv(DS_CrystalSideReflectorThickness),
                     cf = dv(DS_CrystalFrontCladdingThickness), cs = dv(DS_CrystalSideCladdingThickness),
                     pf = dv(DS_DetectorFrontPackagingThickness), ps = dv(DS_DetectorSidePackagingThickness),
                     kf = dv(DS_DetectorFrontCapThickness), ks = dv(DS_DetectorSideCapThickness);
        // Sums of the layers around the crystal, used as offsets to bring lines out past the cap:
        // side layers of 0.1, 0.05, 0.1 and 0.3 cm give 550 units.
        const double front = rf + cf + kf + pf, sides = rs + cs + ks + ps;
        const TEditField DiameterF = Field(DS_CrystalDiameter);
        add(DiameterF, "TOP", "Vnesh", s.xSL, s.xSR, s.yST, 0, front, -n(DiameterF) * 500 / z, s.yST + front + 300 * u);
        const TEditField CladF = Field(DS_CrystalFrontCladdingThickness);
        add(CladF, "VERT", "VINOS-2", s.xRL, s.xRL, s.yLT, s.yRT, -cs, s.xRL - n(CladF) * 1000 / z - cs - 400 * u,
            mid(s.yLT, s.yRT) - 500 / z);
        const TEditField CapF = Field(DS_DetectorFrontCapThickness);
        add(CapF, "VERT", "VINOS-2", s.xKL, s.xKL, s.yKT, s.yPT, 0, s.xKL - n(CapF) * 1000 / z - 500 * u,
            mid(s.yPT, s.yKT) - 500 / z);
        const TEditField ReflF = Field(DS_CrystalFrontReflectorThickness);
        add(ReflF, "VERT", "VINOS", s.xSR, s.xSR, s.yST, s.yRT, -400 * u, s.xSR - n(ReflF) * 1000 / z - 200 * u,
            mid(s.yST, s.yRT) - 500 / z);
        const double xRight = s.xSR + sides + 400 * u;
        add(Field(DS_DetectorFrontPackagingThickness), "VERT", "VINOS", s.xSR, s.xSR, s.yPT, s.yLT, sides, xRight,
            mid(s.yLT, s.yPT) - 500 / z);
        add(Field(DS_CrystalHeight), "VERT", "VINOS", s.xSR, s.xSR, s.yST, s.ySB, sides, xRight,
            mid(s.yST, s.ySB) - 500 / z);
        add(Field(DS_DetectorMountingThickness), "VERT", "VINOS", s.xSR, s.xSR, s.ySB, s.yMB, sides, xRight,
            mid(s.ySB, s.yMB) - 500 / z);
        const TEditField SideReflF = Field(DS_CrystalSideReflectorThickness);
        // Half of −xRL − xSR is half the reflector's thickness, which centres the label over the
        // layer: xRL = −2600 and xSR = 2500 give −2600 + 50 = −2550.
        add(SideReflF, "TOP", "Vnesh1", s.xRL, s.xSL, s.yST, 0, front,
            s.xRL + (-s.xRL - s.xSR) / 2 - n(SideReflF) * 500 / z, s.yST + front + 400 * u);
        const TEditField SideCladF = Field(DS_CrystalSideCladdingThickness);
        add(SideCladF, "MIDLE", "0", s.xLL, s.xRL, s.ySB, 0, 0, s.xRL - n(SideCladF) * 1000 / z - 150 * u - cs,
            s.ySB + 150 * u);
        const TEditField SideCapF = Field(DS_DetectorSideCapThickness);
        add(SideCapF, "MIDLE", "0", s.xKL, s.xPL, 0, 0, 0, s.xKL - n(SideCapF) * 1000 / z - 150 * u, 150 * u);
        const TEditField SidePackF = Field(DS_DetectorSidePackagingThickness);
        add(SidePackF, "MIDLE", "0", -s.xLL, -s.xPL, s.ySB, 0, 0, -s.xLL - n(SidePackF) * 1000 / z - 150 * u - cs,
            s.ySB + 100 * u);
        break;
    }
    case ViewCollimator1: {
        const TCollimator1Geometry g = Collimator1Geometry(model);
        const int xDL = g.Detector.xDL;
        const double side = cv(T1_CollSideThickness);
        // Starts at the detector's edge, and the offset −side carries the line left across the
        // side wall. yDT comes first as the lower edge, which VINOS-3 needs.
        add(FieldT1Front, "VERT", "VINOS-3", xDL, xDL, g.yDT, g.yBT, -side,
            xDL - n(FieldT1Front) * 1000 / z - 400 * u - side, mid(g.yDT, g.yBT) - 500 / z);
        add(FieldT1Side, "BUTTOM", "SMALLL", g.xBL, xDL, g.yBB, 0, 500 / z, mid(g.xBL, xDL) - n(FieldT1Side) * 500 / z,
            g.yBB - 3000 / z - 100 * u);
        add(FieldT1Hole, "TOP", "Vnut", g.xApL, g.xApR, g.yBT - 50, 0, 100, -n(FieldT1Hole) * 500 / z,
            g.yBT + 400 * u);
        add(FieldT1Height, "VERT", "VINOS", g.xBR, g.xBR, g.yBT, g.yBB, 0, g.xBR + 400 * u, -500 / z);
        break;
    }
    case ViewCollimator2: {
        const TCollimator2Geometry g = Collimator2Geometry(model);
        const int xDL = g.Detector.xDL, xBR = -g.xBL;
        const double Ys = cv(T2_Y_CollSideThickness), tw = cv(T2_CollFrontThickness);
        add(FieldT2Height, "VERT", "VINOS", xBR, xBR, g.yBT, g.yBB, 0, xBR + 400 * u, -500 / z);
        add(FieldT2Side, "BUTTOM", "SMALLL", g.xBL, xDL, g.yBB, 0, 500 / z, mid(g.xBL, xDL) - n(FieldT2Side) * 500 / z,
            g.yBB - 3000 / z - 100 * u);
        // Both ends are left of the axis, as VNESH needs. Ys raises the line from the foot of the
        // opening, and 1750 / z puts the text 17.5 pixels above that height.
        add(FieldT2CutWidth, "TOP", "VNESH", g.xCuL, xDL, g.yCuB, 0, Ys, mid(xDL, g.xCuL) - n(FieldT2CutWidth) * 500 / z,
            g.yCuB + Ys + 1750 / z);
        add(FieldT2CutHeight, "VERT", "VINOS-3", g.xCuL, g.xCuL, g.yCuB, g.yBT, -tw,
            g.xCuL - n(FieldT2CutHeight) * 1000 / z - 400 * u - tw, mid(g.yCuB, g.yBT) - 500 / z);
        // At x = 0 Sign gives −1, so yFB goes first: its arrowhead extends downward from there and
        // the other upward from yCuB.
        add(FieldT2Filter, "VERT", "0", 0, 0, g.yFB, g.yCuB, 0, 150 * u, mid(g.yFB, g.yCuB) - 500 / z);
        break;
    }
    case ViewNoCollimator:
        break;
    }
    return out;
}

} // namespace bovral
