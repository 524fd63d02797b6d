// The preview of every template kind, as the editor shows it for a new object, is the expected
// list of scene objects; the previews' own rules (raised cone diameters, hidden content, source
// cubes, slice counts, colours by layer) hold at their edges.

#include "TemplateEditor.h"
#include "TemplatePreviews.h"
#include "TemplateTestMaterials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace TemplateTest;

namespace {

// Each call builds a fresh editor owned by the caller, with the fixed material list, so the
// previews need no database.
std::unique_ptr<TTemplateEditor> Page(int kind)
{
    return TTemplateEditor::Create(kind, FixedMaterials(), TEditorLanguage::English);
}

// Imitates typing into a field and moving off it: the value is set first and the field is left
// afterwards. The corrections that tests expect, such as a top diameter of 4 becoming 20.02, are
// read only after both calls.
void Type(TTemplateEditor& e, const char* field, QVariant value)
{
    e.SetValue(QString::fromLatin1(field), value);
    e.Leave(QString::fromLatin1(field));
}

// Switches a check box or radio button on, then reports the click. It sets true every time, so it
// cannot clear a box that is already ticked.
void Click(TTemplateEditor& e, const char* field)
{
    e.SetValue(QString::fromLatin1(field), true);
    e.Click(QString::fromLatin1(field));
}

} // namespace

// Compares the full text description of each scene, so a changed name, size, position, colour or
// order of objects fails the case.
TEST(TemplatePreviews, EveryKindShowsItsSceneObjects)
{
    struct TCase
    {
        int Kind;
        // An empty function leaves the page at its defaults. The loop tests for that first,
        // because calling an empty std::function throws.
        std::function<void(TTemplateEditor&)> Prepare;
        QStringList Expected;
    };
    // The numbers follow from the page's sizes. Cone layers are 5 thick, so radii go 30, 25, 20,
    // and each inner cone is 0.02 shorter than the one around it. In the cylinder, a first cap of
    // 2 instead of 5 leaves 70 - 2 - 5 = 63 for the content, which then reaches from -30 to 33 and
    // is centred at 1.5. Content 30 high in the test tube stands on a floor at -35 + 2 = -33, so
    // its centre is at -33 + 15 = -18.
    const TCase cases[] = {
        {tkCone, {}, {
            "\"OuterCone\" Cone r 30 top 20 h 70 at (0, 0, 35) rgba(0.75, 0.85, 0.85, 0.5)",
            "\"InnerCone1\" Cone r 25 top 15 h 69.98 at (0, 0, 35) rgba(0.2, 0.6, 0.8, 1)"}},
        {tkCone, [](TTemplateEditor& e) { Click(e, "chkSecondLayer"); }, {
            "\"OuterCone\" Cone r 30 top 20 h 70 at (0, 0, 35) rgba(0.75, 0.85, 0.85, 0.5)",
            "\"InnerCone1\" Cone r 25 top 15 h 69.98 at (0, 0, 35) rgba(0.75, 0.85, 0.8, 0.5)",
            "\"InnerCone2\" Cone r 20 top 10 h 69.96 at (0, 0, 35) rgba(0.2, 0.6, 0.8, 1)"}},
        {tkSimpleCylinder, {}, {
            "\"Barrel\" Cylinder r 10 h 70 at (0, 0, 0) rgba(0.75, 0.85, 0.85, 0.5)",
            "\"Content\" Cylinder r 8 h 60 at (0, 0, 0) rgba(0.2, 0.6, 0.8, 1)"}},
        {tkSimpleCylinder, [](TTemplateEditor& e) { Type(e, "edtSCCap1", 2); }, {
            "\"Barrel\" Cylinder r 10 h 70 at (0, 0, 0) rgba(0.75, 0.85, 0.85, 0.5)",
            "\"Content\" Cylinder r 8 h 63 at (0, 0, 1.5) rgba(0.2, 0.6, 0.8, 1)"}},
        {tkPipe, {}, {
            "\"Pipe\" Tube r 10 inner 8 h 70 at (0, 0, 0) rgba(0.75, 0.85, 0.85, 1)",
            "\"Content\" Cylinder r 8 h 70 at (0, 0, 0) rgba(0.2, 0.7, 0.8, 0.5) hidden"}},
        {tkPipe, [](TTemplateEditor& e) { Click(e, "chkPFilled"); }, {
            "\"Pipe\" Tube r 10 inner 8 h 70 at (0, 0, 0) rgba(0.75, 0.85, 0.85, 1)",
            "\"Content\" Cylinder r 8 h 70 at (0, 0, 0) rgba(0.2, 0.7, 0.8, 0.5)"}},
        {tkTestTube, [](TTemplateEditor& e) { Click(e, "rbTTContentH"); Type(e, "edtTTContent", 30); }, {
            "\"TestTube\" Cylinder r 10 h 70 at (0, 0, 0) rgba(0.75, 0.85, 0.85, 0.3)",
            "\"Air\" Cylinder r 8 h 68.01 at (0, 0, 1) rgba(0.75, 0.85, 0.85, 0.5)",
            "\"Content\" Cylinder r 7.99 h 29.99 at (0, 0, -18) rgba(0.2, 0.6, 0.8, 1)"}},
        {tkSimpleBox, [](TTemplateEditor& e) { Click(e, "rbSBContentH"); Type(e, "edtSBContent", 20); }, {
            "\"OuterCube\" Box 70 x 20 x 50 at (0, 0, 0) rgba(0.75, 0.85, 0.85, 0.4)",
            "\"InnerCube\" Box 60.01 x 10.01 x 40.01 at (0, 0, 0) rgba(0.75, 0.85, 0.85, 0.5)",
            "\"Content\" Box 60 x 10 x 20 at (0, 0, -10) rgba(0.2, 0.6, 0.8, 1)"}},
        {tkContaminationBox, {}, {
            "\"Cont0\" Prism h 70 [(0, 0) (20, 0) (20, 50) (0, 50)] [(5, 5) (15, 5) (15, 45) (5, 45)] "
            "at (-35, -10, -25) turned (90, 0, 90) rgba(0.8, 0.8, 0.8, 1)"}},
        {tkSphere, {}, {
            "\"Cont0\" Sphere r 35 slices 36 at (0, 0, 0) rgba(0.75, 0.85, 0.85, 0.7)",
            "\"Cont1\" Sphere r 15 slices 36 at (0, 0, 0) rgba(0.75, 0.85, 0.85, 1)"}},
        {tkCorner, {}, {
            "\"Cont0\" Prism h 70 [(0, 0) (40, 0) (40, 10) (10, 10) (10, 40) (0, 40)] at (-35, -20, -20) "
            "turned (90, 0, 90) rgba(0.75, 0.85, 0.95, 1)"}},
        {tkDoubleTShape, {}, {
            "\"Dummy0\" Group at (-2.5, -25, -47.5) turned (90, 0, 90)",
            "\"Cont0\" Prism h 5 [(0, 0) (50, 0) (50, 20) (35, 20) (35, 90) (60, 90) (60, 95) (-10, 95) (-10, 90) "
            "(15, 90) (15, 20) (0, 20) (0, 0)] at (0, 0, 0) rgba(0.75, 0.85, 0.95, 1) in 0"}},
        {tkComplexBox, {}, {
            "\"ADummy\" Group at (0, 0, 0)",
            "\"ComplexBox\" Box 70 x 20 x 50 at (0, 0, 0) rgba(0.75, 0.85, 0.85, 0.3) in 0",
            "\"Source\" Box 0.2 x 0.2 x 0.2 at (0, 0, 0) rgba(0, 1, 0.3, 1) axes in 0"}},
        {tkRectPlate, {}, {
            "\"ADummy\" Group at (0, 0, 0)",
            "\"LayerBox\" Box 20 x 0 x 50 at (0, 0, 0) rgba(0.1, 0.6, 0.3, 1) in 0"}},
        {tkComplexCylinder, {}, {
            "\"ADummy\" Group at (0, 0, 0)",
            "\"ComplexCylinder\" Cylinder r 10 h 70 at (0, 0, 0) rgba(0.75, 0.85, 0.85, 0.3) in 0",
            "\"Source\" Box 0.1 x 0.1 x 0.1 at (0, 0, 0) rgba(0, 1, 0.3, 1) axes in 0"}},
        {tkRoundPlate, {}, {
            "\"ADummy\" Group at (0, 0, 0)",
            "\"LayerCylinder\" Cylinder r 10 h 0 at (0, 0, 0) rgba(0.1, 0.6, 0.3, 1) in 0"}},
    };
    for (const TCase& c : cases) {
        std::unique_ptr<TTemplateEditor> e = Page(c.Kind);
        if (c.Prepare)
            c.Prepare(*e);
        // Descriptions are joined into one string, so a single comparison covers the number and
        // order of the objects and a failure prints both scenes in full.
        EXPECT_EQ(e->Preview().Describe().join('\n').toStdString(), c.Expected.join('\n').toStdString())
            << "kind " << c.Kind;
    }
}

// The tank lies on its side along X. Its two cylinders are compared as text, while the liquid, an
// extruded outline of many computed points, is checked by its geometry within a tolerance.
TEST(TemplatePreviews, CisternLiquidLiesAtTheBottomOfTheTank)
{
    std::unique_ptr<TTemplateEditor> e = Page(tkPartlyFilledCistern);
    // The field takes a diameter, whatever its name says: 20 gives the cylinder of radius 10
    // expected below, and the wall of 1 leaves an inner radius of 9.
    Type(*e, "edtPFCRadius", 20);
    Type(*e, "edtPFCT", 1);
    // The height option is chosen before the amount is typed, so that 9 is taken as a height.
    Click(*e, "rbPFCContentH");
    Type(*e, "edtPFCContent", 9); // half the inner diameter 18: half full
    const scene::TSceneDescription& d = e->Preview();
    // A fatal check, because the nodes are read by index below: tank, air, liquid.
    ASSERT_EQ(d.Count(), 3);
    EXPECT_EQ(d.Describe()[0], "\"Cistern\" Cylinder r 10 h 70.02 slices 50 at (-0.01, 0, 0) turned (0, -90, 0) "
                               "rgba(0.75, 0.85, 0.85, 0.4)");
    EXPECT_EQ(d.Describe()[1], "\"Air\" Cylinder r 9 h 70 slices 50 at (0, 0, 0) turned (0, -90, 0) rgba(1, 1, 1, 0.5)");
    const scene::TSceneNode& liquid = d.Node(2);
    EXPECT_EQ(liquid.Name, "Extrusion");
    EXPECT_NEAR(liquid.Height, 69.98, 1e-9);
    // The extrusion is placed by its starting end and not by its centre as the cylinders are,
    // hence a value near -35 and not near 0.
    EXPECT_NEAR(liquid.Position.X, -35 + 0.1, 1e-9);
    // A half-full tank: a half disc of radius 8.9 below the axis (y of the outline is up).
    ASSERT_EQ(liquid.Outlines.size(), 1u);
    // The highest point starts far below the outline on purpose. Started at 0, the value expected
    // at the end, it would pass even if every point lay below the axis.
    double lowest = 0, highest = -1e9;
    for (const scene::TPoint2& p : liquid.Outlines[0]) {
        // The radius 8.9 is the inner radius 9 less 0.1. The check holds for the points at the
        // liquid's surface too, because in a half-full tank they are the ends of a diameter, at
        // (-8.9, 0) and (8.9, 0).
        EXPECT_NEAR(std::hypot(p.X, p.Y), 8.9, 1e-9);
        lowest = std::min(lowest, p.Y);
        highest = std::max(highest, p.Y);
    }
    EXPECT_NEAR(lowest, -8.9, 1e-9);
    EXPECT_NEAR(highest, 0, 1e-9);
}

// Covers limits that the default pages do not reach. The slice counts expected for the exponential
// plate agree with rounding halves to the even number: 19 gives 9.5 and so 10, 21 gives 10.5 and
// also 10, while 17 gives 8.5 and so 8, which is below 10 and becomes 20.
TEST(TemplatePreviews, EdgesOfTheBuilders)
{
    // A cone whose top diameter is smaller than its layers is raised, in the field and the scene,
    // to keep a core.
    std::unique_ptr<TTemplateEditor> cone = Page(tkCone);
    Click(*cone, "chkSecondLayer");
    Type(*cone, "edtUpperR", 4);
    // Two layers of 5 on each side take 20 off the diameter, so the smallest top diameter accepted
    // is 20.02. The innermost cone, node 2, then keeps a top radius of (20.02 - 20) / 2 = 0.01.
    EXPECT_DOUBLE_EQ(cone->Number(QStringLiteral("edtUpperR")), 20.02);
    EXPECT_NEAR(cone->Preview().Node(2).TopRadius, 0.01, 1e-9);

    // An empty test tube shows no content.
    std::unique_ptr<TTemplateEditor> tube = Page(tkTestTube);
    Type(*tube, "edtTTContent", 0);
    // The content is hidden, not left out: the node must still be found by its name for this check
    // to work.
    EXPECT_FALSE(tube->Preview().Node(tube->Preview().Find(QStringLiteral("Content"))).Visible);

    // Source cubes: 1 % of the smallest size, at most 10 cm.
    for (auto [size, edge] : {std::pair{2000.0, 10.0}, std::pair{20.0, 0.2}}) {
        TComplexBox box;
        // The second side is the smallest in the small box, 70 x 20 x 50, and gives 0.2. The large
        // box is 2000 on every side, where 1 % would be 20 and the limit of 10 applies.
        box.SetDimensions(size == 2000 ? 2000 : 70, size, size == 2000 ? 2000 : 50);
        const scene::TSceneDescription d = TemplatePreview::ComplexBox(box);
        EXPECT_DOUBLE_EQ(d.Node(d.Find(QStringLiteral("Source"))).SizeX, edge) << size;
    }

    // Exponential plates: thickness / 2 slices, 20 below 10, at most 50.
    for (auto [h, n] : {std::pair{10.0, 20}, std::pair{150.0, 50}, std::pair{60.0, 30}, std::pair{21.0, 10},
                        std::pair{19.0, 10}, std::pair{17.0, 20}})
        EXPECT_EQ(TemplatePreview::ExpPlateSlices(h), n) << h;

    // Falling activity: the slices redden towards the bottom... the colour's green and blue
    // grow upwards from 1 - e^(-alpha dz / 2) as the activity falls off.
    std::unique_ptr<TTemplateEditor> plate = Page(tkExpPlate);
    const scene::TSceneDescription& d = plate->Preview();
    // A plate 70 thick gives 70 / 2 = 35 slices, each 2 thick, after one leading node. Slices are
    // therefore nodes 1 to 35, counted from the bottom.
    ASSERT_EQ(d.Count(), 1 + 35);
    // The activity halves over the whole thickness of 70.
    const double alpha = std::log(2.0) / 70;
    // Heights are taken at slice centres: the first lies 1 above the bottom, at Z = -35 + 1 = -34,
    // and the last lies 69 above it.
    EXPECT_NEAR(d.Node(1).Color.G, 1 - std::exp(-alpha * 1), 1e-12);
    EXPECT_NEAR(d.Node(35).Color.G, 1 - std::exp(-alpha * 69), 1e-12);
    EXPECT_NEAR(d.Node(1).Position.Z, -34, 1e-12);
    for (int i = 2; i <= 35; ++i)
        EXPECT_GT(d.Node(i).Color.G, d.Node(i - 1).Color.G);
}

TEST(TemplatePreviews, StackedPlateLayersTakeTheirColoursByIndex)
{
    TRectPlate plate;
    // The third size, the thickness, starts at 0 and comes from the layers. The second size, 50,
    // appears as the box's Z extent in the scene, while the layers pile up along Y.
    plate.SetDimensions(20, 50, 0);
    for (double t : {1.0, 2.0, 3.0}) {
        auto layer = std::make_unique<TBoxLayer>();
        layer->Thickness = t;
        // The plate takes ownership, so the layer must be filled in before it is moved.
        plate.AppendLayer(std::move(layer));
    }
    const QStringList lines = TemplatePreview::RectPlate(plate).Describe();
    // Each layer rests on the one before it, starting at Y = 0, and is placed by its centre: 1 / 2
    // = 0.5, then 1 + 2 / 2 = 2, then 1 + 2 + 3 / 2 = 4.5. The names carry the index, which a
    // plate without layers does not show.
    const QStringList expected = {
        "\"ADummy\" Group at (0, 0, 0)",
        "\"LayerBox0\" Box 20 x 1 x 50 at (0, 0.5, 0) rgba(0.103973, 0.6, 0.3, 1) in 0",
        "\"LayerBox1\" Box 20 x 2 x 50 at (0, 2, 0) rgba(0.1, 0.5401, 0.156172, 1) in 0",
        "\"LayerBox2\" Box 20 x 3 x 50 at (0, 4.5, 0) rgba(0.0960266, 0.480798, 0.0475587, 1) in 0",
    };
    EXPECT_EQ(lines.join('\n').toStdString(), expected.join('\n').toStdString());
}
