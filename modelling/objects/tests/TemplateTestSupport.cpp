/*
 * Supplies the template tests with inputs and with a way to compare results. Example makes a
 * template of the wanted kind and fills it from a set of materials, usually the shared one of
 * Fake; the caller then builds the tree. Flatten copies that tree into plain rows, which
 * ExpectSameTree checks one by one against a hand-written table or an earlier copy. The dimensions
 * and material numbers here are the ones the expected tables were worked out from, so the two must
 * change together.
 */
#include "TemplateTestSupport.h"

#include <gtest/gtest.h>

namespace TemplateTest {

TMaterial Material(int number, const char* name)
{
    TMaterial m;
    m.SetNumber(number);
    m.SetShortNameEn(QString::fromLatin1(name));
    m.SetLongNameEn(QString::fromLatin1(name));
    return m;
}

const TMaterials& Fake()
{
    // The initialisers go to the fields by position, so they must keep the order in which
    // TMaterials declares them. The static is built on the first call and lives to the end of the
    // program, so references to it stay valid.
    static const TMaterials m{Material(1, "Air"),  Material(2, "Water"),  Material(3, "Steel"),
                              Material(4, "Lead"), Material(5, "Copper"), Material(6, "Polyethylene")};
    return m;
}

namespace {

void Flat(const TSample& s, int parent, std::vector<TNode>& rows)
{
    // The row count before the push is the index this node is about to get, and its children
    // receive it as their parent. A parent's row therefore stands before the rows of its children.
    const int index = static_cast<int>(rows.size());
    rows.push_back({parent, s.Name, s.N_Form, s.P1, s.P2, s.P3, s.R, s.Phi, s.Z, s.Material.Number()});
    for (int i = 0; i < s.Samples.Count(); ++i)
        Flat(*s.Samples.GetItem(i), index, rows);
}

} // namespace

std::vector<TNode> Flatten(const TSample& root)
{
    // The rows are copies, so a test can keep them, rebuild or spoil the tree, and still compare
    // with the earlier state.
    std::vector<TNode> rows;
    Flat(root, -1, rows);
    return rows;
}

void ExpectSameTree(const std::vector<TNode>& actual, const std::vector<TNode>& expected, const QString& what)
{
    // With unequal sizes the loop would read past the shorter list. ASSERT leaves just this
    // function, so the calling test goes on with its next case.
    ASSERT_EQ(actual.size(), expected.size()) << what.toStdString();
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const TNode& a = actual[i];
        const TNode& e = expected[i];
        const std::string where = what.toStdString() + ", node " + std::to_string(i) + " " + e.Name.toStdString();
        EXPECT_EQ(a.Parent, e.Parent) << where;
        EXPECT_EQ(a.Name, e.Name) << where;
        EXPECT_EQ(a.Form, e.Form) << where;
        EXPECT_DOUBLE_EQ(a.P1, e.P1) << where;
        EXPECT_DOUBLE_EQ(a.P2, e.P2) << where;
        EXPECT_DOUBLE_EQ(a.P3, e.P3) << where;
        // Against an expected 0 a few ulps leave practically no room: a centre at 1e-17 instead of
        // 0 fails.
        EXPECT_DOUBLE_EQ(a.R, e.R) << where;
        EXPECT_DOUBLE_EQ(a.Phi, e.Phi) << where;
        EXPECT_DOUBLE_EQ(a.Z, e.Z) << where;
        EXPECT_EQ(a.Material, e.Material) << where;
    }
}

std::unique_ptr<TObjectTemplate> Example(TTemplateKind kind, const TMaterials& m)
{
    // The kind decides the class that is created, and the reference casts below throw
    // std::bad_cast if the two ever disagree.
    std::unique_ptr<TObjectTemplate> t = CreateTemplate(kind);
    t->Air = m.Air;
    switch (kind) {
    case tkCone: {
        auto& c = dynamic_cast<TCone&>(*t);
        // Radius 5 at the top, 10 at the bottom and height 6: three slices are 2 high with radii
        // 10, 7.5 and 5.
        c.SetDimensions(5, 10, 6, 1, 0.5);
        c.SetNames(QStringLiteral("Shell"), QStringLiteral("Mid"), QStringLiteral("Core"));
        c.OuterMaterial = m.Steel;
        c.InnerMaterial1 = m.Lead;
        c.InnerMaterial2 = m.Water;
        c.Slices = 3;
        break;
    }
    case tkSimpleCylinder: {
        auto& c = dynamic_cast<TSimpleCylinder&>(*t);
        c.SetDimensions(100, 10, 0.5, 3, 5);
        c.SetNames(QStringLiteral("Barrel"), QStringLiteral("Water"));
        c.BarrelMaterial = m.Polyethylene;
        c.ContentMaterial = m.Water;
        break;
    }
    case tkPipe: {
        auto& c = dynamic_cast<TPipe&>(*t);
        c.SetDimensions(50, 5, 1);
        c.SetNames(QStringLiteral("Pipe"), QStringLiteral("Water"), QStringLiteral("Outside"), QStringLiteral("Inside"));
        c.PipeMaterial = m.Steel;
        c.ContentMaterial = m.Water;
        break;
    }
    case tkPartlyFilledCistern: {
        auto& c = dynamic_cast<TPartlyFilledCistern&>(*t);
        // Radius 10 less the wall of 1 leaves an inside 18 high, so a depth of 9 fills exactly
        // half.
        c.SetDimensions(true, 100, 10, 1, 2, 4, 9);
        c.SetNames(QStringLiteral("Shell"), QStringLiteral("Fill"));
        c.BarrelMaterial = m.Steel;
        c.ContentMaterial = m.Water;
        c.Slices = 2;
        break;
    }
    case tkTestTube: {
        auto& c = dynamic_cast<TTestTube&>(*t);
        // The floor of 0.5 leaves 9.5 inside; the content of 4 stands on it from -4.5 to -0.5,
        // hence its centre at -2.5.
        c.SetDimensions(true, 10, 2, 0.2, 0.5, 4);
        c.SetNames(QStringLiteral("Tube"), QStringLiteral("Water"), QStringLiteral("Outside"), QStringLiteral("Inside"));
        c.PipeMaterial = m.Polyethylene;
        c.ContentMaterial = m.Water;
        break;
    }
    case tkSimpleBox: {
        auto& c = dynamic_cast<TSimpleBox&>(*t);
        c.SetDimensions(true, 70, 20, 50, 5, 10);
        c.SetNames(QStringLiteral("Box"), QStringLiteral("Soil"));
        c.BoxMaterial = m.Steel;
        c.ContentMaterial = m.Water;
        break;
    }
    case tkContaminationBox: {
        auto& c = dynamic_cast<TContaminationBox&>(*t);
        // The qualified name selects the box's own version, whatever the derived class declares
        // under the same name.
        c.TSimpleBox::SetDimensions(true, 30, 20, 100, 2, 0);
        c.SetNames(QStringLiteral("Duct"), QStringLiteral("Outside"), QStringLiteral("Inside"));
        c.BoxMaterial = m.Steel;
        break;
    }
    case tkSphere: {
        auto& c = dynamic_cast<TSphere&>(*t);
        c.SetDimensions(35, 20);
        c.SetNames(QStringLiteral("Sphere"), QStringLiteral("Film"));
        c.Material = m.Steel;
        break;
    }
    case tkCorner: {
        auto& c = dynamic_cast<TCorner&>(*t);
        c.SetDimensions(70, 10, 40, 40);
        c.SetNames(QStringLiteral("Bar"), QStringLiteral("Film"));
        c.CornerMaterial = m.Steel;
        break;
    }
    case tkDoubleTShape: {
        auto& c = dynamic_cast<TDoubleTShape&>(*t);
        // The parts are 1, 8 and 2 high, which makes the root 11 high; the wider flange of 12 sets
        // its width.
        c.SetDimensions(10, 1, 12, 1, 8, 2, 100);
        c.SetNames(QStringLiteral("Beam"), QStringLiteral("Film"));
        c.BeamMaterial = m.Steel;
        break;
    }
    case tkComplexBox: {
        auto& c = dynamic_cast<TComplexBox&>(*t);
        c.SetDimensions(20, 30, 40);
        // AddLayer checks the thickness against the box, so the dimensions have to be set first.
        // Layers of 2 and 1 on both sides reduce 20 x 30 x 40 to a cavity of 14 x 24 x 34.
        EXPECT_TRUE(c.AddLayer(QStringLiteral("Lead"), m.Lead, 2));
        EXPECT_TRUE(c.AddLayer(QStringLiteral("Steel"), m.Steel, 1));
        c.SetNames(QStringLiteral("Cavity"), QStringLiteral("Source"));
        c.ContentMaterial = m.Air;
        c.SetSourcePosition(1, -2, 3);
        break;
    }
    case tkRectPlate: {
        auto& c = dynamic_cast<TRectPlate&>(*t);
        c.SetDimensions(50, 40, 0);
        c.AddLayer(QStringLiteral("Back"), m.Steel, 1);
        c.AddLayer(QStringLiteral("Front"), m.Lead, 2);
        c.ContaminationName = QStringLiteral("Film");
        break;
    }
    case tkComplexCylinder: {
        auto& c = dynamic_cast<TComplexCylinder&>(*t);
        c.SetDimensions(10, 4);
        EXPECT_TRUE(c.AddLayer(QStringLiteral("Lead"), m.Lead, 1));
        EXPECT_TRUE(c.AddLayer(QStringLiteral("Copper"), m.Copper, 0.5));
        c.SetNames(QStringLiteral("Cavity"), QStringLiteral("Source"));
        c.ContentMaterial = m.Air;
        c.SourceZ = 1.5;
        break;
    }
    case tkRoundPlate: {
        auto& c = dynamic_cast<TRoundPlate&>(*t);
        c.SetRadius(5);
        c.AddLayer(QStringLiteral("Base"), m.Steel, 1);
        c.AddLayer(QStringLiteral("Top"), m.Lead, 2);
        c.ContaminationName = QStringLiteral("Film");
        break;
    }
    case tkExpPlate: {
        auto& c = dynamic_cast<TExpPlate&>(*t);
        c.Name = QStringLiteral("Plate");
        c.SetDimensions(2, 5);
        // The coefficient is worked out from the ratio and the plate's thickness, so this call
        // must follow SetDimensions.
        c.SetActivityRatio(false, 0.5);
        c.PlateMaterial = m.Water;
        c.Slices = 3;
        break;
    }
    }
    return t;
}

} // namespace TemplateTest
