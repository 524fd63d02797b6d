// The material library and the mixing of layer materials, on a small materials database of known
// compositions.

#include "MaterialsDbTest.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace bovral;

namespace {

using MatLibraryTest = bovral::test::MaterialsDbTest;

TEST_F(MatLibraryTest, MixingGivesTheWeightedGrossCompositionAscendingAndNormalised)
{
    Standard();
    MatLibrary library(*db);
    ASSERT_EQ(library.MaterialCount(), 4);
    const Matter& water = library.Material(0);
    const Matter& pe = library.Material(1);

    MatWorking single;
    single.AddComponent(water, 2.0);
    EXPECT_EQ(single.LongNameRu, "Вода");
    EXPECT_EQ(single.ShortNameEn, "H2O");
    EXPECT_DOUBLE_EQ(single.Density(), 1.0);
    ASSERT_EQ(single.ElementCount(), 2);
    EXPECT_NEAR(single.Elements()[0].Fraction, 0.111894, 1e-12);

    // 2 parts of water and 1 of polyethylene share hydrogen: listed once, Z ascending.
    MatWorking mix;
    mix.AddComponent(water, 2.0);
    mix.AddComponent(pe, 1.0);
    EXPECT_EQ(mix.LongNameRu, "Смесь");
    EXPECT_EQ(mix.LongNameEn, "Mixture");
    EXPECT_EQ(mix.ShortNameEn, "H2O"); // the short names stay those of the first component
    // Parts by mass: the volumes add, not the densities.
    EXPECT_NEAR(mix.Density(), 3 / (2 / 1.0 + 1 / 0.94), 1e-12);
    ASSERT_EQ(mix.ElementCount(), 3);
    EXPECT_EQ(mix.Elements()[0].Z, 1);
    EXPECT_EQ(mix.Elements()[1].Z, 6);
    EXPECT_EQ(mix.Elements()[2].Z, 8);
    EXPECT_NEAR(mix.Elements()[0].Fraction, (2 * 0.111894 + 0.143719) / 3, 1e-12);
    double sum = 0;
    for (const TMatterElement& e : mix.Elements())
        sum += e.Fraction;
    EXPECT_NEAR(sum, 1.0, 1e-15);

    mix.RemoveComponent(0);
    EXPECT_EQ(mix.LongNameRu, "Полиэтилен");
    EXPECT_EQ(mix.LongNameEn, "Polyethylene");
    EXPECT_EQ(mix.ShortNameRu, "ПЭ");
    EXPECT_DOUBLE_EQ(mix.Density(), 0.94);
    mix.RemoveComponent(5); // outside the list: nothing
    EXPECT_EQ(mix.ComponentCount(), 1);
    mix.RemoveComponent(0);
    EXPECT_EQ(mix, MatWorking{});
    EXPECT_TRUE(mix.LongNameRu.isEmpty());
    EXPECT_EQ(mix.Density(), 0);
    EXPECT_EQ(mix.EffectiveZ(), 0);

    MatWorking nothing;
    nothing.AddComponent(water, 0.0); // weights summing to 0 give no material
    EXPECT_EQ(nothing.ComponentCount(), 0);
    EXPECT_EQ(nothing.ElementCount(), 0);
}

// Equal masses of water and aluminium fill 1 + 1/2.699 cm3 per 2 g: 1.459 g/cm3, where a mean
// of the densities would give 1.85. A stored layer keeps the density it was stored with.
TEST_F(MatLibraryTest, AMixtureByMassHasTheDensityOfItsAddedVolumes)
{
    Standard();
    MatLibrary library(*db);
    const Matter& water = library.Material(0);
    const Matter& aluminium = library.Material(2);
    const struct
    {
        const char* Name;
        std::vector<std::pair<const Matter*, double>> Parts;
        double Density;
    } cases[] = {
        {"EqualMasses", {{&water, 1.0}, {&aluminium, 1.0}}, 2 / (1.0 + 1 / 2.699)},
        {"WeightsAreRelative", {{&water, 5.0}, {&aluminium, 5.0}}, 2 / (1.0 + 1 / 2.699)},
        {"MostlyMetal", {{&water, 1.0}, {&aluminium, 9.0}}, 10 / (1.0 + 9 / 2.699)},
        {"AnEmptyPartCountsNothing", {{&water, 1.0}, {&aluminium, 0.0}}, 1.0},
    };
    for (const auto& c : cases) {
        MatWorking mix;
        for (const auto& [material, weight] : c.Parts)
            mix.AddComponent(*material, weight);
        EXPECT_NEAR(mix.Density(), c.Density, 1e-12) << c.Name;
        EXPECT_NEAR(mix.ElectronsPerCm3(), mix.ElectronsPerGram() * c.Density, 1e10) << c.Name;
    }

    // A part of unknown density leaves the mixture's unknown.
    Matter unknown = water;
    unknown.Density = 0;
    MatWorking mix;
    mix.AddComponent(water, 1.0);
    mix.AddComponent(unknown, 1.0);
    EXPECT_EQ(mix.Density(), 0);

    mix.SetDensity(1.2345); // as a stored layer is read back
    EXPECT_EQ(mix.Density(), 1.2345);
}

TEST_F(MatLibraryTest, ElectronDensitiesAndEffectiveZ)
{
    Standard();
    MatLibrary library(*db);
    MatWorking hydrogen;
    hydrogen.AddComponent(library.Material(3), 1.0);
    EXPECT_NEAR(hydrogen.EffectiveZ(), 1.0, 1e-12);
    EXPECT_NEAR(hydrogen.ElectronsPerGram(), 6.02e23 / 1.008, 1e18); // about 5.97e23
    EXPECT_NEAR(hydrogen.ElectronsPerCm3(), hydrogen.ElectronsPerGram() * 8.37e-5, 1e12);

    MatWorking aluminium;
    aluminium.AddComponent(library.Material(2), 1.0);
    EXPECT_NEAR(aluminium.EffectiveZ(), 13.0, 1e-9);
    // Water's photoelectric effective Z lies between hydrogen's and oxygen's, near oxygen.
    MatWorking water;
    water.AddComponent(library.Material(0), 1.0);
    EXPECT_GT(water.EffectiveZ(), 7.0);
    EXPECT_LT(water.EffectiveZ(), 8.0);
}

TEST_F(MatLibraryTest, FindByNameSearchesEnglishLongThenShortThenRussianAndNeverSubstitutes)
{
    Material(1, "Ge", "Ge-ru", "Germanium", "GeS", 5.323, {{32, 1.0}});
    Material(2, "Alu", "Al", "Aluminium", "Ge", 2.699, {{13, 1.0}}); // "Ge" as ShortNameEn
    Material(3, "X", "Y", "Same", "S1", 1.0, {{1, 1.0}});
    Material(4, "X2", "Y2", "Same", "S2", 1.0, {{1, 1.0}});
    MatLibrary library(*db);
    EXPECT_EQ(library.FindByName("Ge"), 1);    // the English short name wins over the Russian long name
    EXPECT_EQ(library.FindByName("Germanium"), 0);
    EXPECT_EQ(library.FindByName("Same"), 3);  // the last of equal names
    EXPECT_EQ(library.FindByName("Ge-ru"), 0);
    EXPECT_EQ(library.FindByName("germanium"), std::nullopt); // case counts
    EXPECT_EQ(library.FindByName("Unobtainium"), std::nullopt);
    EXPECT_FALSE(library.IsNameFree("Alu"));
    EXPECT_TRUE(library.IsNameFree("alu"));
}

TEST_F(MatLibraryTest, AMaterialWithAnElementTheTableLacksIsLeftOutAndReported)
{
    Standard();
    Material(9, "Уран", "U", "Uranium", "U", 19.1, {{92, 1.0}});
    MatLibrary library(*db);
    EXPECT_EQ(library.MaterialCount(), 4);
    EXPECT_EQ(library.FindByName("Uranium"), std::nullopt);
    ASSERT_EQ(library.Warnings().size(), 1);
    EXPECT_TRUE(library.Warnings()[0].contains("Уран")) << library.Warnings()[0].toStdString();
}

TEST_F(MatLibraryTest, AddedMaterialsTakeTheSmallestFreeNumberAndRemovalSparesBuiltIns)
{
    struct Case
    {
        std::vector<int> Used;
        int Expected;
    };
    for (const Case& c : {Case{{1, 2, 4}, 3}, Case{{2, 3, 4}, 1}, Case{{1, 2, 3}, 4}}) {
        db->Execute("DELETE FROM Compounds");
        db->Execute("DELETE FROM Materials");
        for (int n : c.Used)
            Material(n, QStringLiteral("M%1").arg(n), {}, {}, {}, 1.0, {{1, 1.0}});
        MatLibrary library(*db);
        MatWorking mix;
        mix.AddComponent(library.Material(0), 1.0);
        mix.AddComponent(library.Material(1), 3.0);
        mix.LongNameRu = "Моя смесь";
        const int index = library.AddMaterial(mix, "-", "-");
        EXPECT_EQ(library.Material(index).Number, c.Expected);
        EXPECT_EQ(db->Scalar("SELECT Number FROM Materials WHERE LongNameRu = ?", {"Моя смесь"}).toInt(), c.Expected);
        EXPECT_EQ(db->Scalar("SELECT ShortNameRu FROM Materials WHERE Number = ?", {c.Expected}).toString(), "-");
        EXPECT_EQ(db->Scalar("SELECT COUNT(*) FROM Compounds WHERE MaterialNumber = ?", {c.Expected}).toInt(), 1);
    }

    db->Execute("DELETE FROM Compounds");
    db->Execute("DELETE FROM Materials");
    Standard();
    MatLibrary library(*db);
    EXPECT_FALSE(library.RemoveMaterial(0)); // water is built in
    EXPECT_EQ(library.MaterialCount(), 4);
    EXPECT_TRUE(library.RemoveMaterial(3));
    EXPECT_EQ(library.MaterialCount(), 3);
    EXPECT_EQ(db->Scalar("SELECT COUNT(*) FROM Materials WHERE Number = 4").toInt(), 0);
    EXPECT_EQ(db->Scalar("SELECT COUNT(*) FROM Compounds WHERE MaterialNumber = 4").toInt(), 0);
    EXPECT_THROW(library.AddMaterial(MatWorking{}, "-", "-"), EMatLibraryError);
}

} // namespace
