// The material chooser of the layer editor without its window: what it offers, what it shows of the
// chosen material, the weight it takes and what accepting adds to the edited material.

#include "MaterialChooser.h"
#include "MaterialsDbTest.h"

#include <gtest/gtest.h>

using namespace bovral;

namespace {

class MaterialChooserTest : public bovral::test::MaterialsDbTest
{
protected:
    void SetUp() override
    {
        MaterialsDbTest::SetUp();
        Material(1, "Вода", "H2O", "Water", "H2O", 1.0, {{1, 0.111894}, {8, 0.888106}});
        Material(2, "Полиэтилен", "ПЭ", "Polyethylene", "PE", 0.94, {{6, 0.3}, {1, 0.7}}, false, "(C2H4)n");
        Material(3, "Алюминий", "Al", "Aluminium", "Al", 2.699, {{13, 1.0}});
        Material(4, "Азот", "N", "", "", 0, {{7, 1.0}});
    }
};

TEST_F(MaterialChooserTest, OffersEveryMaterialButTheOneBeingEditedSortedByName)
{
    MatLibrary library(*db);
    const TMaterialChooser chooser(library, "Вода");
    auto texts = [](const std::vector<TMaterialChooser::TItem>& items) {
        QStringList t;
        for (const auto& i : items)
            t << i.Text;
        return t;
    };
    EXPECT_EQ(texts(chooser.Items(true)), QStringList({"Азот", "Алюминий", "Полиэтилен"}));
    // In English a material without an English name shows its Russian one.
    EXPECT_EQ(texts(chooser.Items(false)), QStringList({"Aluminium", "Polyethylene", "Азот"}));
    EXPECT_EQ(chooser.Items(false)[1].Index, 1);
}

TEST_F(MaterialChooserTest, ShowsTheChosenMaterialAndWhetherItMayLeaveTheLibrary)
{
    MatLibrary library(*db);
    TMaterialChooser chooser(library, "Смесь");
    EXPECT_FALSE(chooser.Chosen());
    EXPECT_FALSE(chooser.Removable());
    chooser.Choose(1);
    // The second name in the window's language; a material with a Russian name only shows it in both.
    EXPECT_EQ(chooser.SecondName(true), "ПЭ");
    EXPECT_EQ(chooser.SecondName(false), "PE");
    chooser.Choose(3);
    EXPECT_EQ(chooser.SecondName(false), "N");
    chooser.Choose(1);
    EXPECT_EQ(chooser.Formula(), "(C2H4)n");
    EXPECT_EQ(chooser.DensityText(), "0.94");
    // Mass fractions 0.3 and 0.7 show as 30 and 70, in the material's own order.
    const auto rows = chooser.Composition();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Z, "6");
    EXPECT_EQ(rows[0].Symbol, "C");
    EXPECT_EQ(rows[0].Percent, "30");
    EXPECT_EQ(rows[1].Percent, "70");
    EXPECT_TRUE(chooser.Removable());
    chooser.Choose(2); // built in
    EXPECT_FALSE(chooser.Removable());
    chooser.Choose(3); // no density: an empty text, not "0"
    EXPECT_EQ(chooser.DensityText(), "");
    chooser.Choose(17); // outside the library: the choice stays
    EXPECT_EQ(chooser.Chosen(), 3);
}

TEST_F(MaterialChooserTest, TheWeightMustBePositiveBeforeAnythingIsAdded)
{
    MatLibrary library(*db);
    MatWorking layer;
    layer.AddComponent(library.Material(0), 1);
    TLayerMaterialEditor editor(M_DC_Crystal, layer, library, false);
    TMaterialChooser chooser(library, "Вода");
    EXPECT_EQ(chooser.Accept(editor), TMaterialChooser::TAccept::NoMaterial);
    chooser.Choose(2);
    EXPECT_EQ(chooser.Weight(), 0); // the dialog opens with weight 0
    EXPECT_EQ(chooser.Accept(editor), TMaterialChooser::TAccept::BadWeight);
    EXPECT_EQ(editor.Material().ComponentCount(), 1);
    for (auto [typed, shown] : {std::pair{"0,5", "0.5"}, {"abc", "0.5"}, {"-1", "0.5"}, {"0", "0.5"}, {"2", "2"}})
        EXPECT_EQ(chooser.LeaveWeight(typed), shown) << typed;
    EXPECT_EQ(chooser.Accept(editor), TMaterialChooser::TAccept::Added);
    ASSERT_EQ(editor.Material().ComponentCount(), 2);
    EXPECT_EQ(editor.Material().Component(1).LongNameRu, "Алюминий");
    EXPECT_EQ(editor.Material().Weight(1), 2);
    EXPECT_EQ(editor.Material().LongNameRu, "Смесь");
    // A read-only editor takes nothing.
    TLayerMaterialEditor readOnly(M_DC_Crystal, layer, library, true);
    EXPECT_EQ(chooser.Accept(readOnly), TMaterialChooser::TAccept::NoMaterial);
    EXPECT_EQ(readOnly.Material().ComponentCount(), 1);
}

} // namespace
