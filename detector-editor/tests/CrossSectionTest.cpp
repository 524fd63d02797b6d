// The cross-sections as plain functions: the exact rectangles of the default records, the dimension
// lines with their segments and label anchors, the zoom, pan and fit of the views, and the labels'
// boxes under the pointer.

#include "CrossSectionLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

using namespace bovral;

namespace {

struct TRect
{
    int X1, X2, Y1, Y2;
};

TRect AsRect(const TRegion& r)
{
    return {r.Corners[0].X, r.Corners[1].X, r.Corners[0].Y, r.Corners[2].Y};
}

void ExpectRegions(const std::vector<TRegion>& regions,
                   const std::vector<std::tuple<const char*, std::optional<TSwatch>, TRect>>& expected)
{
    ASSERT_EQ(regions.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [name, color, rect] = expected[i];
        SCOPED_TRACE(name);
        EXPECT_STREQ(regions[i].Name, name);
        EXPECT_EQ(regions[i].Color, color);
        const TRect r = AsRect(regions[i]);
        EXPECT_EQ(r.X1, rect.X1);
        EXPECT_EQ(r.X2, rect.X2);
        EXPECT_EQ(r.Y1, rect.Y1);
        EXPECT_EQ(r.Y2, rect.Y2);
    }
}

// A model with the default records and no library: the layers are not needed for drawing.
TBovralModel DefaultModel()
{
    TBovralModel m;
    m.NewDetector(MatLibrary());
    m.NewCollimator(MatLibrary());
    return m;
}

QString EditText(const TBovralModel& m, TEditField f)
{
    return FieldText(m, f);
}

TEST(CrossSectionGeometry, TheDefaultCoaxialDetectorFromTheOutsideIn)
{
    const TBovralModel m = DefaultModel();
    // L = 3000 + 5300 + 350 = 8650: the cap's inside from -4325 to 4325, the crystal's back face at
    // -1325 on the 3000 mounting, its front face 350 below the inside of the cap's front.
    ExpectRegions(Regions(m, ViewCoaxial),
                  {{"cap", DC_Color_Detector_Cap, {-4500, 4500, -4475, 4475}},
                   {"vacuum", DC_Color_Crystal_Vacuum, {-4350, 4350, -4325, 4325}},
                   {"mounting", DC_Color_Crystal_Mounting, {-3800, 3800, -4325, -1325}},
                   {"holder", DC_Color_Crystal_Cladding, {-3800, 3800, -1325, 3975}},
                   {"crystal", DC_Color_Crystal_Inactive, {-3700, 3700, -1325, 3975}},
                   {"active", DC_Color_Crystal_Active, {-3630, 3630, -1255, 3905}},
                   {"hole dead layer", DC_Color_Crystal_Inactive, {-500, 500, -1325, 375}},
                   {"hole", DC_Color_Crystal_Vacuum, {-430, 430, -1325, 305}}});
}

TEST(CrossSectionGeometry, TheDefaultScintillatorAndItsMountingInTheCapsColour)
{
    const TBovralModel m = [] {
        TBovralModel m = DefaultModel();
        m.Detector.Type = DetectorScintillator;
        return m;
    }();
    ExpectRegions(Regions(m, ViewScintillator),
                  {{"cap", DS_Color_Cap, {-4150, 4150, -3150, 4150}},
                   {"packaging", DS_Color_Packaging, {-4050, 4050, -3150, 4050}},
                   {"cladding", DS_Color_Cladding, {-3350, 3350, -3150, 3350}},
                   {"reflector", DS_Color_Reflector, {-3250, 3250, -3150, 3250}},
                   {"crystal", DS_Color_Crystal, {-3150, 3150, -3150, 3150}},
                   {"mounting", DS_Color_Cap, {-4150, 4150, -6150, -3150}}});
}

TEST(CrossSectionGeometry, CollimatorsHoldTheDetectorSilhouette)
{
    TBovralModel m = DefaultModel();
    // Type 1: outer diameter 9 + 2·2 cm; the detector (8950 long) touches the front plate.
    ExpectRegions(Regions(m, ViewCollimator1), {{"collimator", CM_Color_Cal, {-6500, 6500, -6000, 6000}},
                                                {"front hole", std::nullopt, {-1000, 1000, 4000, 6000}},
                                                {"bore", std::nullopt, {-4500, 4500, -6000, -4950}},
                                                {"detector", CP_Color_Det, {-4500, 4500, -4950, 4000}}});
    const std::vector<TRegion> two = Regions(m, ViewCollimator2);
    ASSERT_EQ(two.size(), 5u);
    EXPECT_EQ(AsRect(two[0]).X1, -6500);
    EXPECT_EQ(AsRect(two[0]).X2, 6500);
    // The bevelled opening: the foot as wide as the detector at the cut's bottom, the mouth 1000 wider
    // on each side at the top.
    EXPECT_EQ(two[1].Corners, (std::array<TDrawPoint, 4>{{{-4500, 5000}, {4500, 5000}, {5500, 6000}, {-5500, 6000}}}));
    EXPECT_FALSE(two[1].Color);
    ExpectRegions({two[2], two[3], two[4]}, {{"filter", C2F_Color_Cal, {-4500, 4500, 4500, 5000}},
                                             {"bore", std::nullopt, {-4500, 4500, -6000, -4450}},
                                             {"detector", C2_Color_Cal, {-4500, 4500, -4450, 4500}}});
    m.Collimator.Type = CollimatorNone;
    EXPECT_TRUE(Regions(m, CollimatorView(m)).empty());
}

TEST(CrossSectionGeometry, TruncationKeepsRectanglesSymmetricAndValuesExact)
{
    TBovralModel m = DefaultModel();
    m.Detector[DC_CrystalDiameter] = 7.401; // half of 7401 is 3700.5: both edges truncate toward zero
    m.Detector[DC_CrystalHoleHeight] = 0;   // the hole collapses to a strip of the bottom dead layer
    m.Detector[DC_CrystalHeight] = 5.301;   // odd inner length 8651: the vacuum is one unit asymmetric
    m.Detector[DC_DetectorCapFrontThickness] = 1.005; // 1005 units, not 1004.999…
    const TCoaxialGeometry c = CoaxialGeometry(m.Detector);
    EXPECT_EQ(c.xCL, -3700);
    EXPECT_EQ(c.xCR, 3700);
    EXPECT_EQ(c.xHL, -c.xHR);
    EXPECT_EQ(c.yVB, -4325);
    EXPECT_EQ(c.yVT, 4326);
    EXPECT_EQ(c.yHoT, c.yMT);
    EXPECT_EQ(c.yHdT - c.yMT, 70);
    EXPECT_EQ(c.yKT, 4325 + 1005);
    // A stored record may hold any real: coordinates beyond int are held at its ends.
    EXPECT_EQ(Trunc(1e50), std::numeric_limits<int>::max());
    EXPECT_EQ(Trunc(-1e50), std::numeric_limits<int>::min());
    EXPECT_EQ(Trunc(std::nan("")), 0);
    EXPECT_EQ(Trunc(-2.9), -2);
}

// ---- dimension lines ----

TEST(DimensionLines, PlacementsAndKindsDrawTheirRules)
{
    const double u = 2.4; // label spacing 4.8 at zoom 2
    struct TCase
    {
        const char* Name;
        const char* Placement;
        const char* Kind;
        int X1, X2, Y1, Y2, Offset;
        std::vector<TSegment> Lines;
        std::vector<TArrowhead> Arrows;
    };
    const std::vector<TCase> cases = {
        // "Vnesh" is not "VNESH": the plain rule, arrowheads inside the span pointing outward.
        {"crystal diameter",
         "TOP",
         "Vnesh",
         -3700,
         3700,
         3905,
         0,
         740,
         {{{-3700, 4025}, {-3700, 5485}}, {{3700, 4025}, {3700, 5485}}, {{-3700, 5245}, {3700, 5245}}},
         {{{{-3700, 5245}, {-3196, 5029}, {-3196, 5461}}}, {{{3700, 5245}, {3196, 5029}, {3196, 5461}}}}},
        // "VNESH": the extension lines start at the feature, arrows outside pointing in.
        {"outside arrows",
         "TOP",
         "VNESH",
         -5500,
         -4500,
         5000,
         0,
         1000,
         {{{-5500, 5000}, {-5500, 6840}}, {{-4500, 5000}, {-4500, 6840}}, {{-6100, 6600}, {-3900, 6600}}},
         {{{{-5500, 6600}, {-6004, 6384}, {-6004, 6816}}}, {{{-4500, 6600}, {-3996, 6384}, {-3996, 6816}}}}},
        // A thin layer left of the axis: arrowheads outside its faces, the line 400u beyond both.
        {"thin layer left",
         "MIDLE",
         "0",
         -3700,
         -3630,
         2603,
         0,
         0,
         {{{-4660, 2603}, {-2670, 2603}}},
         {{{{-3700, 2603}, {-4204, 2387}, {-4204, 2819}}}, {{{-3630, 2603}, {-3126, 2387}, {-3126, 2819}}}}},
        // On the right of the axis the same rule puts both arrowheads inside, pointing outward.
        {"thin layer right",
         "MIDLE",
         "0",
         3350,
         4050,
         -3150,
         0,
         0,
         {{{2390, -3150}, {5010, -3150}}},
         {{{{3350, -3150}, {3854, -3366}, {3854, -2934}}}, {{{4050, -3150}, {3546, -3366}, {3546, -2934}}}}},
        // A vertical line at x = 0 takes the sign -1: it runs 300u beyond both faces.
        {"at the axis",
         "VERT",
         "0",
         0,
         0,
         4500,
         5000,
         0,
         {{{0, 3780}, {0, 5720}}},
         {{{{0, 4500}, {-216, 3996}, {216, 3996}}}, {{{0, 5000}, {-216, 5504}, {216, 5504}}}}},
        {"beside the crystal",
         "VERT",
         "VINOS",
         3800,
         3800,
         3975,
         -1325,
         800,
         {{{3800, 3975}, {5560, 3975}}, {{3800, -1325}, {5560, -1325}}, {{5320, 3975}, {5320, -1325}}},
         {{{{5320, 3975}, {5104, 3471}, {5536, 3471}}}, {{{5320, -1325}, {5104, -821}, {5536, -821}}}}},
        {"cap front",
         "VERT",
         "VINOS-3",
         -4500,
         -4500,
         4325,
         4475,
         0,
         {{{-4500, 4325}, {-5460, 4325}}, {{-4500, 4475}, {-5460, 4475}}, {{-5220, 3365}, {-5220, 5435}}},
         {{{{-5220, 4325}, {-5436, 3821}, {-5004, 3821}}}, {{{-5220, 4475}, {-5436, 4979}, {-5004, 4979}}}}},
        {"small on the left",
         "BUTTOM",
         "SMALLL",
         -500,
         -430,
         -1325,
         0,
         240,
         {{{-500, -1325}, {-500, -2405}}, {{-430, -1325}, {-430, -2405}}, {{-1340, -2165}, {410, -2165}}},
         {{{{-500, -2165}, {-1004, -2381}, {-1004, -1949}}}, {{{-430, -2165}, {74, -2381}, {74, -1949}}}}},
        {"unknown placement", "SIDE", "0", 0, 100, 0, 0, 0, {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TDimensionShape s = DimensionLineShape(c.Placement, c.Kind, c.X1, c.X2, c.Y1, c.Y2, c.Offset, u);
        EXPECT_EQ(s.Lines, c.Lines);
        EXPECT_EQ(s.Arrows, c.Arrows);
    }
    // "Vnesh1" keeps only the first arrowhead.
    EXPECT_EQ(DimensionLineShape("TOP", "Vnesh1", -3250, -3150, 3150, 0, 1000, u).Arrows.size(), 1u);
}

TEST(DimensionLines, RowsOfTheDefaultRecordsGiveTheirArgumentsAndAnchors)
{
    TBovralModel m = DefaultModel();
    auto chars = [&](TEditField f) { return int(EditText(m, f).size()); };
    const double z = 2;
    struct TRow
    {
        TViewCode View;
        TEditField Field;
        const char* Placement;
        const char* Kind;
        int X1, X2, Y1, Y2, Offset;
        TDrawPoint Anchor;
    };
    // u = 2.4 for the detector (t 4.8), 1.85 for the collimator (t 3.7).
    const std::vector<TRow> rows = {
        // "7.4": centred at the axis, 400u above the cap's front edge line.
        {ViewCoaxial, Field(DC_CrystalDiameter), "TOP", "Vnesh", -3700, 3700, 3905, 0, 740, {-750, 5435}},
        {ViewCoaxial, Field(DC_CrystalHoleDiameter), "TOP", "Vnut", -430, 430, 305, 0, 70, {-1000, 1335}},
        {ViewCoaxial, Field(DC_DetectorCapDiameter), "BUTTOM", "Vnut", -4500, 4500, -4475, 0, 250, {-250, -5215}},
        {ViewCoaxial, Field(DC_CrystalSideDeadLayer), "MIDLE", "0", -3700, -3630, 2603, 0, 0, {-5940, 2843}},
        {ViewCoaxial, Field(DC_CrystalBackDeadLayer), "VERT", "0", 3167, 3167, -1255, -1325, 0, {807, -1540}},
        {ViewCoaxial, Field(DC_CapToCrystalDistance), "VERT", "VINOS", 3800, 3800, 3975, 4325, 800, {5440, 3900}},
        {ViewCoaxial, Field(DC_DetectorCapBackThickness), "VERT", "0", 2250, 2250, -4325, -4475, 0, {2490, -4650}},
        {ViewScintillator, Field(DS_CrystalDiameter), "TOP", "Vnesh", -3150, 3150, 3150, 0, 1000, {-750, 4870}},
        // Centred on the side reflector: half its thickness in from its outer edge, less half the label.
        {ViewScintillator, Field(DS_CrystalSideReflectorThickness), "TOP", "Vnesh1", -3250, -3150, 3150, 0, 1000,
         {-3200 - 750, 5110}},
        {ViewScintillator, Field(DS_DetectorSidePackagingThickness), "MIDLE", "0", 3350, 4050, -3150, 0, 0,
         {3350 - 1500 - 360 - 100, -2910}},
        {ViewCollimator1, FieldT1Height, "VERT", "VINOS", 6500, 6500, 6000, -6000, 0, {7240, -250}},
        {ViewCollimator1, FieldT1Side, "BUTTOM", "SMALLL", -6500, -4500, -6000, 0, 250, {-5500 - 250, -7685}},
        {ViewCollimator2, FieldT2Filter, "VERT", "0", 0, 0, 4500, 5000, 0, {277, 4500}},
        {ViewCollimator2, FieldT2CutWidth, "TOP", "VNESH", -5500, -4500, 5000, 0, 1000, {-5000 - 250, 6875}},
    };
    for (const TRow& r : rows) {
        m.Detector.Type = r.View == ViewScintillator ? DetectorScintillator : DetectorCoaxial;
        const double t = r.View >= ViewCollimator1 ? 3.7 : 4.8;
        const std::vector<TDimension> dims = Dimensions(m, r.View, z, t, chars);
        const auto it = std::find_if(dims.begin(), dims.end(), [&](const TDimension& d) { return d.Field == r.Field; });
        ASSERT_NE(it, dims.end()) << r.Field;
        SCOPED_TRACE(Rule(r.Field).Edit);
        EXPECT_STREQ(it->Placement, r.Placement);
        EXPECT_STREQ(it->Kind, r.Kind);
        EXPECT_EQ((std::array{it->X1, it->X2, it->Y1, it->Y2, it->Offset}),
                  (std::array{r.X1, r.X2, r.Y1, r.Y2, r.Offset}));
        EXPECT_EQ(it->Anchor, r.Anchor);
    }
    // Every view labels each of its editable dimensions once, and nothing without a collimator.
    m.Detector.Type = DetectorCoaxial;
    for (auto [view, count] : {std::pair{ViewCoaxial, 16}, {ViewScintillator, 11}, {ViewCollimator1, 4},
                               {ViewCollimator2, 5}, {ViewNoCollimator, 0}}) {
        const std::vector<TDimension> dims = Dimensions(m, view, z, 4.8, chars);
        EXPECT_EQ(int(dims.size()), count) << view;
        EXPECT_EQ(HoverOrder(view).size(), dims.size()) << view;
        for (const THoverEntry& e : HoverOrder(view))
            EXPECT_EQ(std::count_if(dims.begin(), dims.end(), [&](const TDimension& d) { return d.Field == e.Field; }), 1)
                << e.Caption;
    }
}

TEST(DimensionLines, DoublingTheZoomHalvesMarksAndLabelOffsetsInDrawingUnits)
{
    const TDimensionShape at1 = DimensionLineShape("TOP", "0", -1000, 1000, 0, 0, 0, 4.8);
    const TDimensionShape at2 = DimensionLineShape("TOP", "0", -1000, 1000, 0, 0, 0, 2.4);
    // At zoom 1 and spacing 4.8 the line lies 12 pixels (1200 units) above the feature and an
    // arrowhead is 10.08 pixels long; at zoom 2 both keep their size on the screen.
    EXPECT_EQ(at1.Lines.back().A.Y, 1200);
    EXPECT_EQ(at2.Lines.back().A.Y, 600);
    EXPECT_EQ(at1.Arrows[0][1].X - at1.Arrows[0][0].X, 1008);
    EXPECT_EQ(at2.Arrows[0][1].X - at2.Arrows[0][0].X, 504);
    // Before the first fit the spacing is 0: arrowheads and gaps collapse onto the measured points.
    const TDimensionShape unfitted = DimensionLineShape("TOP", "0", -1000, 1000, 0, 0, 0, 0);
    EXPECT_EQ(unfitted.Lines.back(), (TSegment{{-1000, 0}, {1000, 0}}));
}

// ---- view state, mapping, fit ----

TEST(CrossSectionView, ZoomStepsPanDragsAndTheMapping)
{
    TViewState s;
    s.ZoomIn();
    EXPECT_EQ(s.Zoom, 1); // before start-up has finished
    s.Started = true;
    for (int i = 0; i < 5; ++i)
        s.ZoomIn();
    for (int i = 0; i < 5; ++i)
        s.ZoomOut();
    EXPECT_NEAR(s.Zoom, std::pow(1.025, 5) * std::pow(0.975, 5), 1e-12);
    s.Closing = true;
    const double z = s.Zoom;
    s.ZoomIn();
    EXPECT_EQ(s.Zoom, z);

    TViewState d;
    d.Zoom = 2;
    d.Drag(0, 0, {100, 100}, {110, 100}); // 10 pixels to the right at zoom 2: 5 mm
    EXPECT_EQ(d.PanX, 500);
    d.Drag(500, 0, {100, 100}, {100, 90}); // upward is positive
    EXPECT_EQ(d.PanY, 500);

    const TViewMapping map(d, QSizeF(400, 300));
    EXPECT_EQ(map.ToPixel(0, 0), QPointF(200 + 10, 150 - 10));
    EXPECT_EQ(map.ToPixel(1000, 1000), QPointF(200 + 30, 150 - 30));
}

TEST(CrossSectionView, FitGivesAPositiveZoomThatKeepsTheDrawingInsideThePanel)
{
    TBovralModel m = DefaultModel();
    auto text = [&](TEditField f) { return FieldText(m, f); };
    struct TCase
    {
        const char* Name;
        int DetectorType;
        int CollimatorType;
        TViewCode View;
        QSizeF Panel;
    };
    for (const TCase& c : std::initializer_list<TCase>{{"coaxial", DetectorCoaxial, 0, ViewCoaxial, {498, 498}},
                                                       {"coaxial wide", DetectorCoaxial, 0, ViewCoaxial, {700, 420}},
                                                       {"scintillator", DetectorScintillator, 0, ViewScintillator, {498, 498}},
                                                       {"type 1", DetectorCoaxial, 0, ViewCollimator1, {498, 498}},
                                                       {"type 2 tall", DetectorScintillator, 1, ViewCollimator2, {420, 640}}}) {
        SCOPED_TRACE(c.Name);
        m.Detector.Type = c.DetectorType;
        m.Collimator.Type = c.CollimatorType;
        const TFit fit = FitView(m, c.View, c.Panel, text);
        ASSERT_TRUE(fit.Zoom);
        EXPECT_GT(*fit.Zoom, 0.5);
        EXPECT_EQ(fit.LabelSpacing, c.View >= ViewCollimator1 ? 3.7 : 4.8);
        TViewState s;
        ApplyFit(s, fit);
        const TViewMapping map(s, c.Panel);
        const TDrawBox box = *Extent(Regions(m, c.View));
        const QPointF a = map.ToPixel(box.Left, box.Top), b = map.ToPixel(box.Right, box.Bottom);
        EXPECT_GE(a.x(), 0);
        EXPECT_GE(a.y(), 0);
        EXPECT_LE(b.x(), c.Panel.width());
        EXPECT_LE(b.y(), c.Panel.height());
    }
    // The default coaxial detector in the square panel: the width formula decides.
    m.Detector.Type = DetectorCoaxial;
    EXPECT_NEAR(*FitView(m, ViewCoaxial, {498, 498}, text).Zoom, (49800 - 6000 / 4.8 - 75000 / 4.8) / 9200, 1e-9);
    EXPECT_EQ(FitView(m, ViewScintillator, {498, 498}, text).PanY, 1500);
}

TEST(CrossSectionView, EveryDimensionZeroDrawsNothingAndTheFitKeepsItsZoom)
{
    TBovralModel m;
    m.Detector.Dimensions.fill(0);
    m.Collimator.Dimensions.fill(0);
    auto text = [&](TEditField f) { return FieldText(m, f); };
    for (auto [detectorType, view] : {std::pair{DetectorCoaxial, ViewCoaxial}, {DetectorScintillator, ViewScintillator},
                                      {DetectorCoaxial, ViewCollimator1}, {DetectorCoaxial, ViewCollimator2}}) {
        SCOPED_TRACE(view);
        m.Detector.Type = detectorType;
        TViewState s;
        s.Zoom = 1.7;
        const TFit fit = FitView(m, view, {498, 498}, text);
        EXPECT_FALSE(fit.Zoom);
        ApplyFit(s, fit);
        EXPECT_EQ(s.Zoom, 1.7);
        const TViewPicture picture = ComposeView(m, view, s, {498, 498}, {}, text);
        EXPECT_TRUE(picture.Empty());
        EXPECT_TRUE(picture.Labels.empty());
        EXPECT_TRUE(picture.Shapes.empty());
    }
    // A panel that has no size yet gives no zoom either.
    TBovralModel d = DefaultModel();
    EXPECT_FALSE(FitView(d, ViewCoaxial, {0, 0}, text).Zoom);
}

TEST(CrossSectionView, ThePointerFindsTheLabelUnderItInTheHoverOrder)
{
    TBovralModel m = DefaultModel();
    auto text = [&](TEditField f) { return FieldText(m, f); };
    TViewState s;
    ApplyFit(s, FitView(m, ViewCoaxial, {498, 498}, text));
    const TViewPicture p = ComposeView(m, ViewCoaxial, s, {498, 498}, {}, text);
    ASSERT_EQ(p.Labels.size(), 16u);
    for (const TLabel& l : p.Labels) {
        SCOPED_TRACE(Rule(l.Field).Edit);
        EXPECT_EQ(l.Box.width(), 10.0 * l.Text.size());
        const std::optional<TEditField> hit = LabelAt(p, l.Box.center());
        ASSERT_TRUE(hit);
        // A label covered by one earlier in the hover order answers with that one.
        if (*hit != l.Field) {
            const auto& order = HoverOrder(ViewCoaxial);
            auto pos = [&](TEditField f) {
                return std::find_if(order.begin(), order.end(), [&](const THoverEntry& e) { return e.Field == f; });
            };
            EXPECT_LT(pos(*hit), pos(l.Field));
        }
    }
    EXPECT_FALSE(LabelAt(p, QPointF(249, 249))); // the crystal's middle holds no label
}

} // namespace
