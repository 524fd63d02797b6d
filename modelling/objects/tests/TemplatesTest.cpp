// The node table of every template kind, the refusals of dimensions that leave no solid, reading
// the parameters back from a tree, and the fill-level maths of the cistern.

#include "IsoObjects.h"
#include "TemplateTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

using namespace TemplateTest;

namespace {

constexpr double Pi = std::numbers::pi;
// A position placed by an offset: the offset is single precision.
double F(double v)
{
    // 4.995 has no exact float, and the rounding error of about 1e-7 is far beyond the few ulps
    // the comparison allows. Offsets such as 5 or 0.5 are exact in single precision and stand in
    // the table as they are.
    return static_cast<double>(static_cast<float>(v));
}

TEST(Templates, EveryKindBuildsItsNodeTable)
{
    const TMaterials& m = Fake();
    // The numbers that Fake() gives its materials, repeated by hand so that the table doesn't
    // depend on the objects under test.
    const int air = 1, water = 2, steel = 3, lead = 4, copper = 5, pe = 6;
    // Slab widths are chords of the circle at the slab's middle. Outside, radius 10 at height 5
    // gives 2 * sqrt(100 - 25); inside, radius 9 at 4.5 gives 2 * sqrt(81 - 20.25).
    const double chord10 = 2 * std::sqrt(75.0), chord9 = 2 * std::sqrt(60.75);
    // How the sizes read depends on the form. For form 2 P1 is the height and P2 the radius, for
    // form 3 P1 is the radius, and for form 4 P1, P2 and P3 are the extents along z, x and y.
    // Unused sizes stand as 1. Parent is an index into the same list, so inserting a row shifts
    // the parents of the rows after it.
    struct
    {
        TTemplateKind Kind;
        std::vector<TNode> Nodes; // parent, name, form, P1, P2, P3, R, Phi, Z, material
    } cases[] = {
        {tkCone,
         {{-1, "Air", 2, 6, 10, 1, 0, 0, 0, air},
          {0, "Shell0", 2, 2, 10, 1, 0, 0, -2, steel},
          {1, "Mid0", 2, 2, 9, 1, 0, 0, -2, lead},
          {2, "Core0", 2, 2, 8.5, 1, 0, 0, -2, water},
          {0, "Shell1", 2, 2, 7.5, 1, 0, 0, 0, steel},
          {4, "Mid1", 2, 2, 6.5, 1, 0, 0, 0, lead},
          {5, "Core1", 2, 2, 6, 1, 0, 0, 0, water},
          {0, "Shell2", 2, 2, 5, 1, 0, 0, 2, steel},
          {7, "Mid2", 2, 2, 4, 1, 0, 0, 2, lead},
          {8, "Core2", 2, 2, 3.5, 1, 0, 0, 2, water}}},
        // Covers 3 (top) and 5 (bottom): content 92 high, 1 above the middle.
        {tkSimpleCylinder, {{-1, "Barrel", 2, 100, 10, 1, 0, 0, 0, pe}, {0, "Water", 2, 92, 9.5, 1, 0, 0, 1, water}}},
        // Films of 0.01 (1 % of the radius, at most 0.1 mm).
        {tkPipe,
         {{-1, "Outside", 2, 50, 5, 1, 0, 0, 0, steel},
          {0, "Pipe", 2, 50, 4.99, 1, 0, 0, 0, steel},
          {1, "Inside", 2, 50, 4.01, 1, 0, 0, 0, steel},
          {2, "Water", 2, 50, 4, 1, 0, 0, 0, water}}},
        // Filled to 9 of an inside 18 high: the lower slab holds the content, the upper air; the
        // end walls 2 and 4 shift the inside by 1 along x.
        {tkPartlyFilledCistern,
         {{-1, "Air", 4, 20, 100, 20, 0, 0, 0, air},
          {0, "Shell0", 4, 10, 100, chord10, 0, 0, -5, steel},
          {1, "Fill0", 4, 9, 94, chord9, 1, 0, -4.5, water},
          {0, "Shell1", 4, 10, 100, chord10, 0, 0, 5, steel},
          {3, "Fill1", 4, 9, 94, chord9, 1, 0, 4.5, air}}},
        {tkTestTube,
         {{-1, "Outside", 2, 10, 2, 1, 0, 0, 0, pe},
          {0, "Tube", 2, 9.99, 1.99, 1, 0, 0, -0.005, pe},
          {1, "Inside", 2, 9.51, 1.81, 1, 0, 0, 0.245, pe},
          {2, "Air", 2, 9.5, 1.8, 1, 0, 0, 0.25, air},
          {3, "Water", 2, 4, 1.8, 1, 0, 0, -2.5, water}}},
        {tkSimpleBox,
         {{-1, "Box", 4, 50, 70, 20, 0, 0, 0, steel},
          {0, "Soil", 4, 40, 60, 10, 0, 0, 0, air},
          {1, "Soil", 4, 10, 60, 10, 0, 0, -15, water}}},
        // The duct's length (100) lies along x.
        {tkContaminationBox,
         {{-1, "Outside", 4, 20, 100, 30, 0, 0, 0, steel},
          {0, "Duct", 4, 19.99, 100, 29.99, 0, 0, 0, steel},
          {1, "Inside", 4, 16.01, 100, 26.01, 0, 0, 0, steel},
          {2, "Air", 4, 16, 100, 26, 0, 0, 0, air}}},
        {tkSphere,
         {{-1, "Sphere", 3, 35, 1, 1, 0, 0, 0, steel},
          {0, "Film", 3, 15.01, 1, 1, 0, 0, 0, steel},
          {1, "Air", 3, 15, 1, 1, 0, 0, 0, air}}},
        {tkCorner,
         {{-1, "Air", 4, 40, 70, 40, 0, 0, 0, air},
          {0, "Film1", 4, 10, 70, 30, 5, Pi / 2, -15, steel},
          {1, "Bar1", 4, 9.99, 69.99, 30, F(4.995), Pi / 2, -15, steel},
          {0, "Film2", 4, 30, 70, 10, 15, 3 * Pi / 2, 5, steel},
          {3, "Bar2", 4, 30, 69.99, 9.99, 15, 3 * Pi / 2, F(4.995), steel},
          {0, "Film0", 4, 10, 70, 10, 15, 3 * Pi / 2, -15, steel},
          {5, "Bar0", 4, 9.99, 69.99, 9.99, 15, 3 * Pi / 2, -15, steel}}},
        // The web's body is a film thickness taller than the web.
        {tkDoubleTShape,
         {{-1, "Air", 4, 11, 100, 12, 0, 0, 0, air},
          {0, "Film1", 4, 1, 100, 10, 0, 0, 5, steel},
          {1, "Beam1", 4, 0.99, 99.99, 9.99, 0, 0, 5, steel},
          {0, "Film2", 4, 8, 100, 1, 0, 0, 0.5, steel},
          {3, "Beam2", 4, 8.01, 99.99, 0.99, 0, 0, 0.5, steel},
          {0, "Film3", 4, 2, 100, 12, 0, 0, -4.5, steel},
          {5, "Beam3", 4, 1.99, 99.99, 11.99, 0, 0, -4.5, steel}}},
        {tkComplexBox,
         {{-1, "ComplexBox", 4, 40, 20, 30, 0, 0, 0, air},
          {0, "Lead", 4, 40, 20, 30, 0, 0, 0, lead},
          {1, "Steel", 4, 36, 16, 26, 0, 0, 0, steel},
          {2, "Cavity", 4, 34, 14, 24, 0, 0, 0, air},
          {3, "Source", 1, 1, 1, 1, std::sqrt(5.0), 2 * Pi - std::acos(1 / std::sqrt(5.0)), 3, air}}},
        // Layer 0 at the most negative y, the film on the positive face of the last layer.
        {tkRectPlate,
         {{-1, "RectPlate", 4, 40, 50, 3, 0, 0, 0, air},
          {0, "Back", 4, 40, 50, 1, 1, 3 * Pi / 2, 0, steel},
          {0, "Front", 4, 40, 50, 2, 0.5, Pi / 2, 0, lead},
          {2, "Film", 4, 40, 50, 0.01, F(1.495), Pi / 2, 0, lead}}},
        {tkComplexCylinder,
         {{-1, "ComplexCylinder", 2, 10, 4, 1, 0, 0, 0, air},
          {0, "Lead", 2, 10, 4, 1, 0, 0, 0, lead},
          {1, "Copper", 2, 8, 3, 1, 0, 0, 0, copper},
          {2, "Cavity", 2, 7, 2.5, 1, 0, 0, 0, air},
          {3, "Source", 1, 1, 1, 1, 0, 0, 1.5, air}}},
        {tkRoundPlate,
         {{-1, "RoundPlate", 2, 3, 5, 1, 0, 0, 0, air},
          {0, "Base", 2, 1, 5, 1, 0, 0, -1, steel},
          {0, "Top", 2, 2, 5, 1, 0, 0, 0.5, lead},
          {2, "Film", 2, 0.01, 5, 1, 0, 0, 1.495, lead}}},
        // Slices named from 1.
        {tkExpPlate,
         {{-1, "Plate", 2, 2, 5, 1, 0, 0, 0, air},
          {0, "Plate1", 2, 2.0 / 3, 5, 1, 0, 0, -2.0 / 3, water},
          {0, "Plate2", 2, 2.0 / 3, 5, 1, 0, 0, 0, water},
          {0, "Plate3", 2, 2.0 / 3, 5, 1, 0, 0, 2.0 / 3, water}}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TObjectTemplate> t = Example(c.Kind, m);
        // The template is itself a sample and serves here as the root of its own tree, so Flatten
        // can read the result from it.
        t->BuildSample(*t);
        ExpectSameTree(Flatten(*t), c.Nodes, QStringLiteral("kind %1").arg(c.Kind));
        // Kinds count from 0 and pattern numbers from 1.
        EXPECT_EQ(t->N_Pattern(), c.Kind + 1);
    }
}

TEST(Templates, EdgesOfTheTables)
{
    const TMaterials& m = Fake();
    // Sphere: the film is 1 % of a thin wall.
    TSphere sphere;
    sphere.SetDimensions(35, 0.5);
    sphere.BuildSample(sphere);
    // The inner radius is 34.5. One per cent of the wall of 0.5 is 0.005, which is below the upper
    // limit of 0.01 and so is used as the film.
    EXPECT_DOUBLE_EQ(sphere.Samples.GetItem(0)->P1, 35 - 0.5 + 0.005);

    // Cone of 10 slices from radius 10 down to 5; one inner part when T2 is 0.
    TCone cone;
    cone.Air = m.Air;
    cone.SetDimensions(5, 10, 20, 1, 0);
    EXPECT_EQ(cone.LayerCount, 1);
    cone.BuildSample(cone, 10);
    ASSERT_EQ(cone.Samples.Count(), 10);
    // Ten slices have nine steps between them, so the radius falls by 5/9 a slice and the first
    // and last slices have exactly the two given radii.
    EXPECT_DOUBLE_EQ(cone.Samples.GetItem(1)->P2, 10 - 5.0 / 9);
    EXPECT_DOUBLE_EQ(cone.Samples.GetItem(9)->P2, 5);
    EXPECT_DOUBLE_EQ(cone.P2, 10);
    // The root and ten slices of two nodes each, since a single inner part is left: 1 + 10 * 2.
    EXPECT_EQ(cone.TreeSize(), 21);
    // Widening upwards: the root takes the upper radius.
    cone.SetDimensions(12, 10, 20, 1, 0);
    cone.BuildSample(cone, 10);
    EXPECT_DOUBLE_EQ(cone.P2, 12);
    // The last slice lies at the top, so it carries the larger radius here, and a root of radius
    // 10 would not enclose it.
    EXPECT_DOUBLE_EQ(cone.Samples.GetItem(9)->P2, 12);

    // A test tube filled by volume 0 still has its content, 0 high.
    TTestTube tube;
    // With false the last argument is a volume, with true a depth.
    tube.SetDimensions(false, 10, 2, 0.2, 0.5, 0);
    EXPECT_EQ(tube.ContentHeight, 0);
    EXPECT_FALSE(tube.Filled);
    tube.BuildSample(tube);
    // The node count doesn't depend on the filling: film, tube, inner film, air and content are
    // there for an empty tube too.
    EXPECT_EQ(tube.TreeSize(), 5);

    // A layered box without layers: root, full-size cavity, source.
    TComplexBox box;
    box.SetDimensions(20, 30, 40);
    box.BuildSample(box);
    EXPECT_EQ(box.TreeSize(), 3);
    // Without layers nothing is taken off the box, so the cavity keeps the full side of 20.
    EXPECT_DOUBLE_EQ(box.Samples.GetItem(0)->P2, 20);
    // Layers fill at most half the smallest side.
    EXPECT_TRUE(box.AddLayer(QStringLiteral("A"), m.Lead, 10));
    // Half the smallest side of 20 is 10, and the first layer has used all of it, so even 0.001
    // more is refused.
    EXPECT_FALSE(box.AddLayer(QStringLiteral("B"), m.Lead, 0.001));
    EXPECT_EQ(box.Layers.Count(), 1);
    // An edit is measured without the layer's old thickness: 4 is accepted below although the
    // layer already takes 10, while 10.001 exceeds the limit by itself. An index past the end
    // gives false and changes nothing.
    EXPECT_FALSE(box.EditLayer(0, QStringLiteral("A"), m.Lead, 10.001));
    EXPECT_FALSE(box.EditLayer(1, QStringLiteral("A"), m.Lead, 1));
    EXPECT_TRUE(box.EditLayer(0, QStringLiteral("C"), m.Steel, 4));
    EXPECT_EQ(box.Layers.GetItem(0)->Name, QStringLiteral("C"));
    // The plates take any thickness.
    TRectPlate plate;
    plate.SetDimensions(1, 1, 0);
    EXPECT_TRUE(plate.AddLayer(QStringLiteral("Thick"), m.Lead, 1000));

    // A layered cylinder's source at 0 lies at R = Phi = Z = 0.
    TComplexCylinder cylinder;
    cylinder.SetDimensions(2, 1);
    cylinder.BuildSample(cylinder);
    const TSample* source = cylinder.Samples.GetItem(0)->Samples.GetItem(0);
    EXPECT_EQ(source->N_Form, sfPoint);
    EXPECT_EQ(source->R, 0);
    // A part placed by a zero offset gets Phi = pi / 2, as the cistern's slabs below do. The
    // source is given its position in another way and must keep a plain 0.
    EXPECT_EQ(source->Phi, 0);
    EXPECT_EQ(source->Z, 0);

    // Equal end walls: every content slab on the axis, at Phi = pi / 2 (placed by a zero offset).
    TPartlyFilledCistern cistern;
    cistern.SetDimensions(true, 100, 10, 1, 3, 3, 9);
    cistern.BuildSample(cistern, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cistern.Samples.GetItem(i)->Samples.GetItem(0)->R, 0);
        EXPECT_DOUBLE_EQ(cistern.Samples.GetItem(i)->Samples.GetItem(0)->Phi, Pi / 2);
    }

    // Building twice into the same root gives the same tree; the root keeps its id and loses its
    // spectra.
    std::unique_ptr<TObjectTemplate> t = Example(tkComplexBox, m);
    t->BuildSample(*t);
    const std::vector<TNode> first = Flatten(*t);
    // A number and a spectrum are put on the root between the two builds to see which of them
    // survives.
    t->N_Sample = 17;
    t->Spectra.Add(std::make_unique<TEnergySpectrum>());
    t->BuildSample(*t);
    ExpectSameTree(Flatten(*t), first, QStringLiteral("second build"));
    EXPECT_EQ(t->N_Sample, 17);
    EXPECT_EQ(t->Spectra.Count(), 0);
    // A template can build into another root.
    TSample other;
    // Building into a separate root gives the same rows, so the tree doesn't depend on the root
    // being the template itself.
    t->BuildSample(other);
    ExpectSameTree(Flatten(other), first, QStringLiteral("other root"));
}

TEST(Templates, DimensionsWithoutASolidAreRefusedAndTheTreeKept)
{
    const TMaterials& m = Fake();
    struct
    {
        const char* Name;
        TTemplateKind Kind;
        std::function<void(TObjectTemplate&, TSample&)> Spoil; // changes dimensions, then builds
    } cases[] = {
        {"ConeOfOneSlice", tkCone, [](TObjectTemplate& t, TSample& r) { dynamic_cast<TCone&>(t).BuildSample(r, 1); }},
        {"ConeOfNoSlice", tkCone, [](TObjectTemplate& t, TSample& r) { dynamic_cast<TCone&>(t).BuildSample(r, 0); }},
        {"ConeOfNegativeSlices", tkCone,
         [](TObjectTemplate& t, TSample& r) { dynamic_cast<TCone&>(t).BuildSample(r, -3); }},
        {"ConeLayersThickerThanItsTop", tkCone,
         [](TObjectTemplate& t, TSample& r) {
             // The layers of 1 and 0.5 need a radius of 1.5, but the top slice has just 1.
             dynamic_cast<TCone&>(t).SetDimensions(1, 10, 6, 1, 0.5);
             t.BuildSample(r);
         }},
        {"CisternOfNoSlice", tkPartlyFilledCistern,
         [](TObjectTemplate& t, TSample& r) { dynamic_cast<TPartlyFilledCistern&>(t).BuildSample(r, 0); }},
        {"CisternFilledAboveItsInside", tkPartlyFilledCistern,
         [](TObjectTemplate& t, TSample& r) {
             // The inside is 2 * (10 - 1) = 18 high, so a depth of 18.5 doesn't fit.
             dynamic_cast<TPartlyFilledCistern&>(t).SetDimensions(true, 100, 10, 1, 2, 4, 18.5);
             t.BuildSample(r);
         }},
        {"CisternWallsChangedUnderItsFill", tkPartlyFilledCistern,
         [](TObjectTemplate& t, TSample& r) {
             // The base class reference changes the walls without giving a new filling. A wall of
             // 6 leaves an inside 8 high, while the depth of 9 from Example still stands.
             dynamic_cast<TSimpleCylinder&>(t).SetDimensions(100, 10, 6, 2, 4);
             t.BuildSample(r);
         }},
        {"CisternWithoutInside", tkPartlyFilledCistern,
         [](TObjectTemplate& t, TSample& r) {
             // A wall as thick as the radius of 10 leaves an inner radius of 0.
             dynamic_cast<TPartlyFilledCistern&>(t).SetDimensions(true, 100, 10, 10, 2, 4, 0);
             t.BuildSample(r);
         }},
        {"CisternOverfilledByVolume", tkPartlyFilledCistern,
         [](TObjectTemplate& t, TSample& r) {
             // The inside holds pi * 9 * 9 * 94, about 23900, far less than the volume asked for.
             dynamic_cast<TPartlyFilledCistern&>(t).SetDimensions(false, 100, 10, 1, 2, 4, 1e6);
             t.BuildSample(r);
         }},
        {"ExpPlateOfNoSlice", tkExpPlate,
         [](TObjectTemplate& t, TSample& r) { dynamic_cast<TExpPlate&>(t).BuildSample(r, 0); }},
        {"RisingRatioAboveOne", tkExpPlate,
         [](TObjectTemplate& t, TSample&) { dynamic_cast<TExpPlate&>(t).SetActivityRatio(true, 1.5); }},
        {"FallingRatioBelowZero", tkExpPlate,
         [](TObjectTemplate& t, TSample&) { dynamic_cast<TExpPlate&>(t).SetActivityRatio(false, -0.1); }},
        {"PlateWithoutLayers", tkRectPlate,
         [](TObjectTemplate& t, TSample& r) {
             auto& p = dynamic_cast<TRectPlate&>(t);
             // Layer 0 is deleted again and again because the layers behind it move up.
             while (p.Layers.Count() > 0)
                 p.DeleteLayer(0);
             t.BuildSample(r);
         }},
        {"RoundPlateWithoutLayers", tkRoundPlate,
         [](TObjectTemplate& t, TSample& r) {
             auto& p = dynamic_cast<TRoundPlate&>(t);
             p.Layers.Clear();
             t.BuildSample(r);
         }},
        {"SphereWallAsThickAsItsRadius", tkSphere,
         [](TObjectTemplate& t, TSample& r) {
             dynamic_cast<TSphere&>(t).SetDimensions(35, 35);
             t.BuildSample(r);
         }},
        {"BarrelCoversFillingItsHeight", tkSimpleCylinder,
         [](TObjectTemplate& t, TSample& r) {
             // The covers of 50 and 50 use up the height of 100, which leaves content 0 high.
             dynamic_cast<TSimpleCylinder&>(t).SetDimensions(100, 10, 0.5, 50, 50);
             t.BuildSample(r);
         }},
        {"PipeWallThinnerThanItsFilms", tkPipe,
         [](TObjectTemplate& t, TSample& r) {
             // The films on both faces are 0.01 each, so 0.02 together, and a wall of 0.015 has no
             // body left between them.
             dynamic_cast<TPipe&>(t).SetDimensions(50, 5, 0.015);
             t.BuildSample(r);
         }},
        {"TestTubeOverfilled", tkTestTube,
         [](TObjectTemplate& t, TSample& r) {
             // Height 10 less the floor of 0.5 leaves 9.5 for content, just under the 9.6 asked
             // for.
             dynamic_cast<TTestTube&>(t).SetDimensions(true, 10, 2, 0.2, 0.5, 9.6);
             t.BuildSample(r);
         }},
        {"BoxWallsMeeting", tkSimpleBox,
         [](TObjectTemplate& t, TSample& r) {
             // Two walls of 10 meet in the middle of the side of 20.
             dynamic_cast<TSimpleBox&>(t).SetDimensions(true, 70, 20, 50, 10, 0);
             t.BuildSample(r);
         }},
        {"DuctWithoutWall", tkContaminationBox,
         [](TObjectTemplate& t, TSample& r) {
             dynamic_cast<TSimpleBox&>(t).SetDimensions(true, 30, 20, 100, 0, 0);
             t.BuildSample(r);
         }},
        {"SourceOutsideTheCavity", tkComplexBox,
         [](TObjectTemplate& t, TSample& r) {
             // The cavity is 40 - 2 * 3 = 34 high, so it ends at 17 above the centre and 17.5 lies
             // in the steel.
             dynamic_cast<TComplexBox&>(t).SetSourcePosition(0, 0, 17.5);
             t.BuildSample(r);
         }},
        {"CylinderSourceOutsideTheCavity", tkComplexCylinder,
         [](TObjectTemplate& t, TSample& r) {
             // The cavity of 7 reaches down to -3.5, so -3.6 is just outside it.
             dynamic_cast<TComplexCylinder&>(t).SourceZ = -3.6;
             t.BuildSample(r);
         }},
        {"AngleBarThickerThanItsSide", tkCorner,
         [](TObjectTemplate& t, TSample& r) {
             // The thickness of 40 equals one of the sides, so one leg of the angle would have no
             // length beyond the corner.
             dynamic_cast<TCorner&>(t).SetDimensions(70, 40, 40, 50);
             t.BuildSample(r);
         }},
        {"BeamOfNoLength", tkDoubleTShape,
         [](TObjectTemplate& t, TSample& r) {
             dynamic_cast<TDoubleTShape&>(t).SetDimensions(10, 1, 12, 1, 8, 2, 0);
             t.BuildSample(r);
         }},
        {"NotANumber", tkSimpleCylinder,
         [](TObjectTemplate& t, TSample& r) {
             // Comparisons with NaN are false, so a test for "too small" lets it through. The case
             // makes sure that such a value is refused too.
             dynamic_cast<TSimpleCylinder&>(t).SetDimensions(std::nan(""), 10, 0.5, 3, 5);
             t.BuildSample(r);
         }},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TObjectTemplate> t = Example(c.Kind, m);
        TSample root;
        // A valid tree is built first, so that a refusal has something to damage. The checks have
        // to come before the root is cleared, or the rows would differ afterwards.
        t->BuildSample(root);
        const std::vector<TNode> before = Flatten(root);
        // The case passes whether the setter or the build throws, since both run inside Spoil.
        EXPECT_THROW(c.Spoil(*t, root), ETemplateError) << c.Name;
        ExpectSameTree(Flatten(root), before, QString::fromLatin1(c.Name));
    }
    // A refused slice count is not kept.
    TCone cone;
    cone.SetDimensions(5, 10, 6, 1, 0);
    EXPECT_THROW(cone.BuildSample(cone, 1), ETemplateError);
    // The count has to be checked before it is stored, because a later BuildSample without a count
    // would use the stored value.
    EXPECT_EQ(cone.Slices, 10);
}

TEST(Templates, TreeKindsReadTheirParametersBack)
{
    const TMaterials& m = Fake();
    for (int kind = 0; kind < TemplateKindCount; ++kind) {
        std::unique_ptr<TObjectTemplate> built = Example(static_cast<TTemplateKind>(kind), m);
        built->BuildSample(*built);
        std::unique_ptr<TObjectTemplate> read = CreateTemplate(kind);
        if (!built->ReadsBackFromTree()) {
            // A kind that can't be recovered from its tree has to say so by throwing, and not fill
            // the template with half of its parameters.
            EXPECT_THROW(read->LoadFromSample(*built), ETemplateError) << kind;
            continue;
        }
        read->LoadFromSample(*built);
        // The parameters are compared through a second build, so one loop covers every kind
        // without knowing its fields.
        read->BuildSample(*read);
        ExpectSameTree(Flatten(*read), Flatten(*built), QStringLiteral("kind %1 read back").arg(kind));
    }
    // The values themselves, for the kinds whose reading is a formula.
    TSimpleCylinder barrel;
    // The lambda's result is a temporary that lives to the end of this statement. That is long
    // enough for the reading, but a reference to the tree must not be kept beyond it.
    barrel.LoadFromSample(*[&] {
        auto t = Example(tkSimpleCylinder, m);
        t->BuildSample(*t);
        return t;
    }());
    // The content is 92 high in a barrel of 100 and lies 1 above the middle. The covers together
    // are 8, split as 4 - 1 = 3 at the top and 4 + 1 = 5 at the bottom.
    EXPECT_DOUBLE_EQ(barrel.TCap1, 3);
    EXPECT_DOUBLE_EQ(barrel.TCap2, 5);
    EXPECT_DOUBLE_EQ(barrel.TWalls, 0.5);
    TComplexBox box;
    box.AddLayer(QStringLiteral("Old"), m.Lead, 1); // replaced, not kept in front
    auto built = Example(tkComplexBox, m);
    built->BuildSample(*built);
    box.LoadFromSample(*built);
    ASSERT_EQ(box.Layers.Count(), 2);
    // Thickness is half the difference between neighbouring heights: (40 - 36) / 2 = 2.
    EXPECT_DOUBLE_EQ(box.Layers.GetItem(0)->Thickness, 2);
    EXPECT_EQ(box.Layers.GetItem(1)->Material.Number(), 3);
    // The tree holds the source as R and Phi, so x and y come back through a cosine and a sine and
    // are compared with a tolerance.
    EXPECT_NEAR(box.SourceX, 1, 1e-12);
    EXPECT_NEAR(box.SourceY, -2, 1e-12);
    TPipe pipe;
    auto emptyPipe = Example(tkPipe, m);
    // Whether the pipe is filled isn't stored in the tree as such; it is told from the content's
    // material, and air reads back as empty.
    dynamic_cast<TPipe&>(*emptyPipe).ContentMaterial = m.Air;
    emptyPipe->BuildSample(*emptyPipe);
    pipe.LoadFromSample(*emptyPipe);
    EXPECT_FALSE(pipe.Filled);
}

TEST(Templates, TreesOfAnotherShapeAreRefused)
{
    const TMaterials& m = Fake();
    auto sphere = Example(tkSphere, m);
    sphere->BuildSample(*sphere);
    TSimpleBox box;
    box.SetDimensions(true, 1, 2, 3, 0.1, 0.5);
    EXPECT_THROW(box.LoadFromSample(*sphere), ETemplateError);
    // The refusal must come before the first field is written, so the box still has the height set
    // above.
    EXPECT_DOUBLE_EQ(box.ExtZ, 3); // unchanged
    TComplexCylinder layered;
    EXPECT_THROW(layered.LoadFromSample(*sphere), ETemplateError);
    TSample lone;
    // The root has the form of a cylinder but no children, so checking the form alone would accept
    // it and then look for layers that aren't there.
    lone.N_Form = sfCylinder;
    EXPECT_THROW(layered.LoadFromSample(lone), ETemplateError);
}

TEST(Cistern, FillLevels)
{
    TPartlyFilledCistern c;
    c.Air = Fake().Air;
    c.ContentMaterial = Fake().Water;
    // The outer sizes less the walls: radius 10 - 1 and length 100 - 2 - 4.
    const double r = 9, length = 94;
    const double inner = Pi * r * r * length;
    c.SetDimensions(true, 100, 10, 1, 2, 4, r);
    EXPECT_DOUBLE_EQ(c.InnerVolume, inner);
    // A depth equal to the inner radius reaches the axis, so the filled segment spans pi and holds
    // half the volume.
    EXPECT_DOUBLE_EQ(c.SegmentAngle, Pi);
    EXPECT_NEAR(c.ContentVolume, inner / 2, 1e-9 * inner);
    EXPECT_NEAR(c.FillFraction, 0.5, 1e-12);
    c.BuildSample(c, 10);
    EXPECT_EQ(c.SliceN, 4); // slabs 0 .. 4 have their middles at or below 9
    // Water is number 2 and air is number 1, so the content changes between slabs 4 and 5.
    EXPECT_EQ(c.Samples.GetItem(4)->Samples.GetItem(0)->Material.Number(), 2);
    EXPECT_EQ(c.Samples.GetItem(5)->Samples.GetItem(0)->Material.Number(), 1);

    c.SetDimensions(false, 100, 10, 1, 2, 4, 0);
    EXPECT_EQ(c.SegmentAngle, 0);
    EXPECT_EQ(c.FilledHeight, 0);
    c.BuildSample(c, 10);
    // SliceN is an index, and an empty cistern gives 0, not -1.
    EXPECT_EQ(c.SliceN, 0);

    c.SetDimensions(false, 100, 10, 1, 2, 4, 0.9995 * inner);
    // A volume within 0.1 % of full is raised to full, so the depth is exactly 18 and can be
    // compared without a tolerance.
    EXPECT_EQ(c.FilledHeight, 2 * r);
    EXPECT_DOUBLE_EQ(c.SegmentAngle, 2 * Pi);
    // A full cistern by volume: the angle is the whole circle.
    c.SetDimensions(false, 100, 10, 1, 2, 4, inner);
    EXPECT_DOUBLE_EQ(c.SegmentAngle, 2 * Pi);
    EXPECT_DOUBLE_EQ(c.FillFraction, 1);
    // A refused fill leaves the cistern as it was.
    EXPECT_THROW(c.SetDimensions(false, 100, 10, 1, 2, 4, 1.01 * inner), ETemplateError);
    EXPECT_THROW(c.SetDimensions(true, 100, 10, 1, 2, 4, -0.1), ETemplateError);
    // Both refusals came after the cistern had been filled completely, and that state must still
    // stand.
    EXPECT_DOUBLE_EQ(c.FillFraction, 1);
}

TEST(Cistern, TheSegmentSolverConvergesForEveryAngleAndFillLevel)
{
    // Every angle: theta - sin theta is solved back to theta (closer to 2 pi than about 1e-3 the
    // area no longer tells angles apart in double precision).
    for (double theta : {0.0, 1e-3, 0.1, 0.5, 1.0, Pi / 2, 2.0, Pi, 4.0, 5.5, 6.0, 2 * Pi - 0.01, 2 * Pi}) {
        // The area of a segment is r * r / 2 * (theta - sin theta), so c is the area in units of r
        // * r / 2. It runs from 0 for empty to 2 pi for full, and the half circle gives c = pi.
        const double c = theta - std::sin(theta);
        EXPECT_NEAR(SegmentAngleFromArea(c), theta, 1e-9) << theta;
    }
    // Every fill level: depth -> volume -> depth.
    const double r = 9;
    for (double level : {0.0, 1e-9, 1e-6, 1e-3, 0.01, 0.1, 0.25, 0.5, 0.75, 0.9, 0.99, 0.999, 1 - 1e-9}) {
        TPartlyFilledCistern byDepth, byVolume;
        // The level is a share of the inner height of 18: 0.25 is a depth of 4.5. The volume found
        // from it goes into the second cistern, which must come back to the same depth.
        byDepth.SetDimensions(true, 100, 10, 1, 2, 4, level * 2 * r);
        byVolume.SetDimensions(false, 100, 10, 1, 2, 4, byDepth.ContentVolume);
        if (byVolume.FilledHeight == 2 * r) { // within 0.1 % of full: taken as full
            // Near the top the depth changes much faster than the volume. A level of 0.99 is about
            // 99.83 % of the volume and is still solved, while 0.999 is about 99.995 % and is
            // taken as full.
            EXPECT_GT(level, 0.99) << level;
            continue;
        }
        EXPECT_NEAR(byVolume.FilledHeight, level * 2 * r, 1e-7 * r) << level;
        EXPECT_NEAR(byVolume.SegmentAngle, byDepth.SegmentAngle, 1e-6) << level;
    }
    EXPECT_DOUBLE_EQ(SegmentAngleFromDepth(18, 9), 2 * Pi);
    EXPECT_EQ(SegmentAngleFromDepth(0, 9), 0);
    // Impossible inputs.
    for (double c : {-0.1, 2 * Pi + 0.01, 100.0, std::nan(""), HUGE_VAL})
        EXPECT_THROW(SegmentAngleFromArea(c), ETemplateError) << c;
    EXPECT_THROW(SegmentAngleFromDepth(18.01, 9), ETemplateError);
    // A radius of 0 has no circle to measure the depth against, so it is refused before it can
    // divide by zero.
    EXPECT_THROW(SegmentAngleFromDepth(1, 0), ETemplateError);
}

TEST(ExpPlate, ActivityRatio)
{
    TExpPlate p;
    p.SetDimensions(2, 5);
    // Falling: exp(-alpha * 2) = 0.5 gives alpha = ln 2 / 2, about 0.347. The call returns the
    // coefficient, and ActivityRatio works the ratio back out of it.
    EXPECT_DOUBLE_EQ(p.SetActivityRatio(false, 0.5), std::log(2.0) / 2);
    EXPECT_DOUBLE_EQ(p.ActivityRatio(), 0.5);
    // A ratio of 0 would need an infinite coefficient, so 1.0 is used in its place. A rising ratio
    // of 1 is the same limit and gets the same value below.
    EXPECT_DOUBLE_EQ(p.SetActivityRatio(false, 0), 1.0);
    // Rising: 1 - exp(-alpha * 2) = 0.75 leaves 0.25 for the exponential, so alpha = ln 4 / 2.
    EXPECT_DOUBLE_EQ(p.SetActivityRatio(true, 0.75), std::log(4.0) / 2);
    EXPECT_DOUBLE_EQ(p.ActivityRatio(), 0.75);
    EXPECT_DOUBLE_EQ(p.SetActivityRatio(true, 1), 1.0);
    EXPECT_THROW(p.SetActivityRatio(true, 1.01), ETemplateError);
    EXPECT_EQ(p.alpha, 1.0); // unchanged by the refusal
    EXPECT_TRUE(p.increase);
    p.SetDimensions(0, 5);
    // With a thickness of 0 the formula would divide by zero; the coefficient is 0 instead.
    EXPECT_EQ(p.SetActivityRatio(false, 0.5), 0);
}

TEST(SampleTree, MoveBy)
{
    struct
    {
        // The offsets are small whole numbers, which are exact in single precision, so no rounding
        // enters the expected values.
        float X, Y, Z;
        double R, Phi, ZAfter;
    } cases[] = {
        {0, 0, 0, 0, Pi / 2, 0},
        {0, -2, 1, 2, 3 * Pi / 2, 1},
        {-3, 0, 0, 3, Pi, 0},
        {1, -1, 0, std::sqrt(2.0), 7 * Pi / 4, 0},
        {2, 0, -1, 2, 0, -1},
        {-1, 1, 0, std::sqrt(2.0), 3 * Pi / 4, 0},
    };
    for (const auto& c : cases) {
        // A new sample lies at the origin, so the position after the move is the offset itself in
        // polar form. Phi is kept from 0 up to 2 pi: the offset (0, -2) gives 3 pi / 2 and not -pi
        // / 2.
        TSample s;
        s.MoveBy(c.X, c.Y, c.Z);
        EXPECT_DOUBLE_EQ(s.R, c.R) << c.X << " " << c.Y;
        EXPECT_DOUBLE_EQ(s.Phi, c.Phi) << c.X << " " << c.Y;
        EXPECT_DOUBLE_EQ(s.Z, c.ZAfter) << c.X << " " << c.Y;
    }
    // The whole sub-tree moves.
    TSample parent;
    // Add takes the ownership and returns a plain pointer, which is valid as long as the parent
    // keeps the child.
    TSample* child = parent.Samples.Add(std::make_unique<TSample>());
    TSample* grandchild = child->Samples.Add(std::make_unique<TSample>());
    grandchild->R = 1;
    parent.MoveBy(0, 1, 0);
    // The second move starts from a position that is no longer the origin, so the offsets must add
    // up in x and y: the grandchild goes from (1, 0) through (1, 1) to (1, 2).
    parent.MoveBy(0, 1, 0);
    EXPECT_DOUBLE_EQ(child->Y(), 2);
    EXPECT_NEAR(grandchild->X(), 1, 1e-12);
    EXPECT_DOUBLE_EQ(grandchild->Y(), 2);
}

TEST(SampleTree, Lists)
{
    TSamples samples;
    samples.Add(nullptr);
    samples.Add(std::make_unique<TSample>());
    // Two calls to Add leave one item because a null pointer is dropped, and so a loop over the
    // list needs no null check.
    EXPECT_EQ(samples.Count(), 1);
    // An index outside the list gives a null pointer instead of an exception, both below 0 and at
    // Count().
    EXPECT_EQ(samples.GetItem(-1), nullptr);
    EXPECT_EQ(samples.GetItem(1), nullptr);

    TEnergySpectra spectra;
    auto s = std::make_unique<TEnergySpectrum>();
    s->Name = QStringLiteral("Mix");
    s->N_EnergySpectrum = 7;
    s->Comment = QStringLiteral("Bq");
    s->LineText = QStringLiteral("661.657:8.5E+03");
    for (const char* n : {"Cs-137", "Co-60"}) {
        auto nuclide = std::make_unique<TNuclide>();
        nuclide->Name = QString::fromLatin1(n);
        s->Nuclides.Add(std::move(nuclide));
    }
    EXPECT_EQ(s->GetNuclideNames(), QStringLiteral("Cs-137, Co-60"));
    std::unique_ptr<TEnergySpectrum> copy = TEnergySpectrum::CreateCopy(s.get());
    // The comment is left behind, while the number, the line text and the nuclides are copied.
    EXPECT_EQ(copy->Comment, QString());
    EXPECT_EQ(copy->N_EnergySpectrum, 7);
    EXPECT_EQ(copy->LineText, s->LineText);
    EXPECT_EQ(copy->GetNuclideNames(), s->GetNuclideNames());
    copy.reset();
    // The nuclides are copied one by one and not shared, so destroying the copy leaves both of the
    // original's in place.
    EXPECT_EQ(s->Nuclides.Count(), 2);
    // Copying nothing gives an empty spectrum and not a null pointer, so the result can be used at
    // once.
    EXPECT_EQ(TEnergySpectrum::CreateCopy(nullptr)->Nuclides.Count(), 0);

    // From here the list owns the spectrum and s is null, so the checks go through the list.
    spectra.Add(std::move(s));
    EXPECT_TRUE(spectra.ContainsName(QStringLiteral("Mix")));
    // Names are compared with their case, so "mix" is another name than "Mix".
    EXPECT_FALSE(spectra.ContainsName(QStringLiteral("mix")));
    EXPECT_EQ(spectra.IndexOfId(7), 0);
    EXPECT_EQ(spectra.IndexOfId(8), -1);
    // The index 1 is just past the single item. Deleting outside the list does nothing, as the
    // count afterwards shows.
    spectra.Delete(1);
    spectra.Delete(-1);
    EXPECT_EQ(spectra.Count(), 1);
    spectra.Delete(0);
    EXPECT_EQ(spectra.Count(), 0);
}

} // namespace
