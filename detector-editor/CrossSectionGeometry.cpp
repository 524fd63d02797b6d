/*
 * Turns the stored dimensions of a detector and collimator into whole-number edges of a
 * cross-section, then into coloured polygons and the box around them. Dimensions pass through
 * DrawingValue, are added up as reals, and are cut to integers by Trunc, often in stages where a
 * later edge starts from one already cut. The collimator views place the detector as a plain
 * outline from DetectorSilhouette, so both drawings depend on the same record. Regions picks the
 * geometry for a view and lists its shapes from the outside in, and Extent measures that list.
 * Nothing is kept between calls; every result is computed afresh from the model.
 */
#include "CrossSectionGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bovral {

// Scales by 1000 and rounds to six decimals in one step: 5.08 cm gives 5080, and 0.00012345678 cm
// gives 0.123457. The rounding matters because Trunc follows: a product that floating point leaves
// just below a whole number would otherwise lose a full unit.
double DrawingValue(double cm)
{
    return std::round(cm * 1e9) / 1e6;
}

// Cuts toward zero, so -2.7 gives -2 and 2.7 gives 2; left and right edges computed from opposite
// values therefore stay mirror images. NaN gives 0, and infinities end at the int limits.
int Trunc(double v)
{
    // Saturated: a stored record may hold any real, and a cast of one outside int is undefined.
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(v), static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

TViewCode DetectorView(const TBovralModel& model)
{
    return model.Detector.Type == DetectorScintillator ? ViewScintillator : ViewCoaxial;
}

TViewCode CollimatorView(const TBovralModel& model)
{
    // A type other than the two drawn ones, including no collimator, falls to the default, for
    // which Regions returns an empty list.
    switch (model.Collimator.Type) {
    case CollimatorType1:
        return ViewCollimator1;
    case CollimatorType2:
        return ViewCollimator2;
    default:
        return ViewNoCollimator;
    }
}

// The vertical axis is centred on the stack of mounting, crystal and front gap, with the front at
// the top. With m = 10, H = 50 and g = 4, L is 64, the stack runs from -32 to 32, the mounting
// ends at -22 and the crystal at 28, which leaves the gap of 4 above it.
TCoaxialGeometry CoaxialGeometry(const DetectorRecord& d)
{
    auto v = [&](TDetectorDimension dim) { return DrawingValue(d[dim]); };
    const double D = v(DC_CrystalDiameter), H = v(DC_CrystalHeight), dh = v(DC_CrystalHoleDiameter),
                 hh = v(DC_CrystalHoleHeight), dfr = v(DC_CrystalFrontDeadLayer), dsd = v(DC_CrystalSideDeadLayer),
                 dbk = v(DC_CrystalBackDeadLayer), dhb = v(DC_CrystalHoleBottomDeadLayer),
                 dhs = v(DC_CrystalHoleSideDeadLayer), w = v(DC_CrystalSideCladdingThickness),
                 g = v(DC_CapToCrystalDistance), Dc = v(DC_DetectorCapDiameter), tcf = v(DC_DetectorCapFrontThickness),
                 tcs = v(DC_DetectorCapSideThickness), tcb = v(DC_DetectorCapBackThickness),
                 m = v(DC_DetectorMountingThickness);
    TCoaxialGeometry c;
    c.L = Trunc(m + H + g);
    c.yVB = (-c.L) / 2;
    // Added to the bottom edge rather than halved again, so the stack stays exactly L high when L
    // is odd.
    c.yVT = c.yVB + c.L;
    c.yMT = Trunc(c.yVB + m);
    c.yCF = Trunc(c.yMT + H);
    c.yHoT = Trunc(c.yMT + hh);
    c.xKL = Trunc(-Dc / 2);
    c.xKR = Trunc(Dc / 2);
    c.yKB = Trunc(-(c.L / 2) - tcb);
    c.yKT = Trunc(c.L / 2 + tcf);
    c.xVL = Trunc(-Dc / 2 + tcs);
    c.xVR = Trunc(Dc / 2 - tcs);
    // The order of truncation shows in the result: the half diameter is cut first, then the
    // cladding is added and the sum cut again, and the crystal edge is worked back from that. With
    // D = 61 and w = 2.5, xHL is -32 and xCL is -29, not -30. Simplifying these steps moves edges
    // by a unit.
    c.xHL = Trunc(-Trunc(D / 2) - w);
    c.xHR = Trunc(Trunc(D / 2) + w);
    c.xCL = Trunc(c.xHL + w);
    c.xCR = Trunc(c.xHR - w);
    c.xAL = Trunc(c.xCL + dsd);
    c.xAR = Trunc(c.xCR - dsd);
    c.yAB = Trunc(c.yMT + dbk);
    c.yAT = Trunc(c.yCF - dfr);
    c.xHoL = Trunc(-dh / 2);
    c.xHoR = Trunc(dh / 2);
    // The hole's dead layer lies outside the hole, in the crystal, so its edges move away from the
    // axis and its top goes above the hole's end.
    c.xHdL = Trunc(c.xHoL - dhs);
    c.xHdR = Trunc(c.xHoR + dhs);
    c.yHdT = Trunc(c.yHoT + dhb);
    return c;
}

// Here the crystal alone is centred on the origin, and the layers are added around its sides and
// front. Each outer edge starts from the cut crystal edge and adds the uncut thicknesses, so
// truncation errors do not pile up: with xSL = -25, rs = 2.4 and cs = 1.4, xRL is -27 and xLL is
// -28.
TScintillatorGeometry ScintillatorGeometry(const DetectorRecord& d)
{
    auto v = [&](TDetectorDimension dim) { return DrawingValue(d[dim]); };
    const double D = v(DS_CrystalDiameter), H = v(DS_CrystalHeight), rf = v(DS_CrystalFrontReflectorThickness),
                 rs = v(DS_CrystalSideReflectorThickness), cf = v(DS_CrystalFrontCladdingThickness),
                 cs = v(DS_CrystalSideCladdingThickness), pf = v(DS_DetectorFrontPackagingThickness),
                 ps = v(DS_DetectorSidePackagingThickness), kf = v(DS_DetectorFrontCapThickness),
                 ks = v(DS_DetectorSideCapThickness), m = v(DS_DetectorMountingThickness);
    TScintillatorGeometry s;
    s.xSL = Trunc(-D / 2);
    s.xSR = Trunc(D / 2);
    s.ySB = Trunc(-H / 2);
    s.yST = Trunc(H / 2);
    s.xKL = Trunc(s.xSL - rs - cs - ps - ks);
    s.yKT = Trunc(-s.ySB + pf + kf + cf + rf);
    s.xPL = Trunc(s.xSL - rs - cs - ps);
    s.yPT = Trunc(-s.ySB + pf + cf + rf);
    s.xLL = Trunc(s.xSL - rs - cs);
    s.yLT = Trunc(s.yST + rf + cf);
    s.xRL = Trunc(s.xSL - rs);
    s.yRT = Trunc(s.yST + rf);
    s.yMB = Trunc(s.ySB - m);
    return s;
}

// Reduces the detector to a half width and an overall length for the collimator drawings. The
// length is summed as reals and cut once, so it may differ by a unit or so from the height between
// the separately cut edges of the detector's own view.
TDetectorSilhouette DetectorSilhouette(const TBovralModel& model)
{
    const DetectorRecord& d = model.Detector;
    TDetectorSilhouette s;
    if (d.Type == DetectorCoaxial) {
        s.xDL = Trunc(-DrawingValue(d[DC_DetectorCapDiameter]) / 2);
        s.Ld = Trunc(DrawingValue(d[DC_CrystalHeight]) + DrawingValue(d[DC_CapToCrystalDistance]) +
                     DrawingValue(d[DC_DetectorMountingThickness]) + DrawingValue(d[DC_DetectorCapFrontThickness]) +
                     DrawingValue(d[DC_DetectorCapBackThickness]));
    } else {
        s.xDL = ScintillatorGeometry(d).xKL;
        s.Ld = Trunc(DrawingValue(d[DS_CrystalHeight]) + DrawingValue(d[DS_DetectorMountingThickness]) +
                     DrawingValue(d[DS_CrystalFrontReflectorThickness]) +
                     DrawingValue(d[DS_CrystalFrontCladdingThickness]) +
                     DrawingValue(d[DS_DetectorFrontPackagingThickness]) +
                     DrawingValue(d[DS_DetectorFrontCapThickness]));
    }
    s.xDR = -s.xDL;
    return s;
}

// The body is centred vertically and the detector hangs from its front wall. With Hc = 100, tf =
// 10 and Ld = 60, the body spans -50 to 50 and the detector -20 to 40, leaving the bore from -50
// to -20.
TCollimator1Geometry Collimator1Geometry(const TBovralModel& model)
{
    const TCollimatorRecord& c = model.Collimator;
    const double Hc = DrawingValue(c[T1_CollHeight]), tf = DrawingValue(c[T1_CollFrontThickness]),
                 hole = DrawingValue(c[T1_CollHoleDiameter]), outer = DrawingValue(model.CollimatorOuterDiameter());
    TCollimator1Geometry g;
    g.Detector = DetectorSilhouette(model);
    g.yBB = Trunc(-Hc / 2);
    g.yBT = Trunc(Hc / 2);
    g.yDT = Trunc(g.yBT - tf);
    g.yDB = Trunc(g.yDT - g.Detector.Ld);
    g.xBL = Trunc(-outer / 2);
    g.xBR = Trunc(outer / 2);
    g.xApL = Trunc(-hole / 2);
    g.xApR = Trunc(hole / 2);
    return g;
}

// Stacks downward from the front: the opening of depth Ys, the filter, then the detector. With Hc
// = 100, Ys = 20, tfi = 5 and Ld = 60, the opening ends at 30, the filter at 25 and the detector
// at -35.
TCollimator2Geometry Collimator2Geometry(const TBovralModel& model)
{
    const TCollimatorRecord& c = model.Collimator;
    const double Hc = DrawingValue(c[T2_CollHeight]), tw = DrawingValue(c[T2_CollFrontThickness]),
                 Xs = DrawingValue(c[T2_X_CollSideThickness]), Ys = DrawingValue(c[T2_Y_CollSideThickness]),
                 tfi = DrawingValue(c[T2_CollFilterThickness]);
    TCollimator2Geometry g;
    g.Detector = DetectorSilhouette(model);
    g.yBB = Trunc(-Hc / 2);
    g.yBT = -g.yBB;
    g.yCuB = Trunc(g.yBT - Ys);
    g.yFB = Trunc(g.yCuB - tfi);
    g.yDB = Trunc(g.yFB - g.Detector.Ld);
    // Widths grow outward from the detector: with xDL = -40, Xs = 10 and tw = 5, the opening's
    // front edge is at -50 and the body's at -55.
    g.xBL = Trunc(g.Detector.xDL - Xs - tw);
    g.xCuL = Trunc(g.Detector.xDL - Xs);
    return g;
}

// Computes all four parts whatever the model's types are; the detector functions do not check
// Type, so a caller has to choose the part that fits.
CrossSectionGeometry ComputeGeometry(const TBovralModel& model)
{
    return {CoaxialGeometry(model.Detector), ScintillatorGeometry(model.Detector), Collimator1Geometry(model),
            Collimator2Geometry(model)};
}

// Shoelace sum over the closed outline. Only zero counts as empty, since the sign merely reflects
// the direction of the corners; a hole of zero diameter is empty, while a 4 by 3 rectangle sums to
// 24 either way round.
bool TRegion::Empty() const
{
    long long twiceArea = 0;
    for (std::size_t i = 0; i < Corners.size(); ++i) {
        const TDrawPoint& a = Corners[i];
        const TDrawPoint& b = Corners[(i + 1) % Corners.size()];
        // Widened before multiplying, because products of two int coordinates can exceed int.
        twiceArea += static_cast<long long>(a.X) * b.Y - static_cast<long long>(b.X) * a.Y;
    }
    return twiceArea == 0;
}

namespace {

TRegion Rect(const char* name, std::optional<TSwatch> color, int x1, int x2, int y1, int y2)
{
    return {name, color, {{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}}};
}

} // namespace

// The order of each list matters: later shapes overlap earlier ones, so drawing them in any other
// order would hide inner parts. A region without a colour is a cut-out, such as a bore or an
// opening.
std::vector<TRegion> Regions(const TBovralModel& model, TViewCode view)
{
    switch (view) {
    case ViewCoaxial: {
        const TCoaxialGeometry c = CoaxialGeometry(model.Detector);
        return {Rect("cap", DC_Color_Detector_Cap, c.xKL, c.xKR, c.yKB, c.yKT),
                Rect("vacuum", DC_Color_Crystal_Vacuum, c.xVL, c.xVR, c.yVB, c.yVT),
                Rect("mounting", DC_Color_Crystal_Mounting, c.xHL, c.xHR, c.yVB, c.yMT),
                Rect("holder", DC_Color_Crystal_Cladding, c.xHL, c.xHR, c.yMT, c.yCF),
                Rect("crystal", DC_Color_Crystal_Inactive, c.xCL, c.xCR, c.yMT, c.yCF),
                Rect("active", DC_Color_Crystal_Active, c.xAL, c.xAR, c.yAB, c.yAT),
                Rect("hole dead layer", DC_Color_Crystal_Inactive, c.xHdL, c.xHdR, c.yMT, c.yHdT),
                Rect("hole", DC_Color_Crystal_Vacuum, c.xHoL, c.xHoR, c.yMT, c.yHoT)};
    }
    case ViewScintillator: {
        const TScintillatorGeometry s = ScintillatorGeometry(model.Detector);
        return {Rect("cap", DS_Color_Cap, s.xKL, -s.xKL, s.ySB, s.yKT),
                Rect("packaging", DS_Color_Packaging, s.xPL, -s.xPL, s.ySB, s.yPT),
                Rect("cladding", DS_Color_Cladding, s.xLL, -s.xLL, s.ySB, s.yLT),
                Rect("reflector", DS_Color_Reflector, s.xRL, -s.xRL, s.ySB, s.yRT),
                Rect("crystal", DS_Color_Crystal, s.xSL, s.xSR, s.ySB, s.yST),
                Rect("mounting", DS_Color_Cap, s.xKL, -s.xKL, s.yMB, s.ySB)};
    }
    case ViewCollimator1: {
        const TCollimator1Geometry g = Collimator1Geometry(model);
        const TDetectorSilhouette& d = g.Detector;
        return {Rect("collimator", CM_Color_Cal, g.xBL, g.xBR, g.yBB, g.yBT),
                Rect("front hole", std::nullopt, g.xApL, g.xApR, g.yDT, g.yBT),
                Rect("bore", std::nullopt, d.xDL, d.xDR, g.yBB, g.yDB),
                Rect("detector", CP_Color_Det, d.xDL, d.xDR, g.yDB, g.yDT)};
    }
    case ViewCollimator2: {
        const TCollimator2Geometry g = Collimator2Geometry(model);
        const TDetectorSilhouette& d = g.Detector;
        // Not a rectangle: the opening is as wide as the detector at yCuB and widens by Xs on each
        // side up to the front face.
        return {Rect("collimator", C2M_Color_Cal, g.xBL, -g.xBL, g.yBB, g.yBT),
                {"opening", std::nullopt, {{{d.xDL, g.yCuB}, {d.xDR, g.yCuB}, {-g.xCuL, g.yBT}, {g.xCuL, g.yBT}}}},
                Rect("filter", C2F_Color_Cal, d.xDL, d.xDR, g.yFB, g.yCuB),
                Rect("bore", std::nullopt, d.xDL, d.xDR, g.yBB, g.yDB),
                Rect("detector", C2_Color_Cal, d.xDL, d.xDR, g.yDB, g.yFB)};
    }
    case ViewNoCollimator:
        break;
    }
    return {};
}

// Gives no box when the list is empty or no region has area. Cut-outs count like coloured regions,
// and taking minima and maxima makes the order of the corners irrelevant.
std::optional<TDrawBox> Extent(const std::vector<TRegion>& regions)
{
    std::optional<TDrawBox> box;
    for (const TRegion& r : regions) {
        // A shape without area shows nothing, so its corners must not stretch the box.
        if (r.Empty())
            continue;
        for (const TDrawPoint& p : r.Corners) {
            if (!box) {
                box = TDrawBox{p.X, p.Y, p.X, p.Y};
                continue;
            }
            box->Left = std::min(box->Left, p.X);
            box->Right = std::max(box->Right, p.X);
            box->Bottom = std::min(box->Bottom, p.Y);
            box->Top = std::max(box->Top, p.Y);
        }
    }
    return box;
}

} // namespace bovral
