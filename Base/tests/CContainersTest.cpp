/*
 * Checks a container's layer list: its text form, its thickness sums and its copying. In the text
 * each layer is a name, Width, DWidth and, where present, Ro, parted by semicolons and closed by a
 * brace.
 */
#include "CContainers.h"

#include "NumberFormat.h"

#include <gtest/gtest.h>

namespace {

// The air layer leaves DWidth and Ro at zero, so the tests also cover the shorter text form.
TContainer SteelAndAir()
{
    TContainer c;
    auto steel = std::make_unique<TLayer>();
    steel->SetName_Matter_En(QStringLiteral("Steel"));
    steel->SetWidth(0.1);
    steel->SetDWidth(0.01);
    steel->SetRo(7.8);
    auto air = std::make_unique<TLayer>();
    air->SetName_Matter_En(QStringLiteral("Air"));
    air->SetWidth(1);
    c.LayersList().AddLayer(std::move(steel));
    c.LayersList().AddLayer(std::move(air));
    return c;
}

TEST(Container, LayersStringRoundTrip)
{
    const TContainer c = SteelAndAir();
    const QString text = c.SaveLaiersToString(QStringLiteral("English"));
    EXPECT_EQ(text, QStringLiteral("Steel;0.1;0.01;7.8}Air;1;0}"));

    TContainer read;
    read.LoadLaiersFromString(text, QStringLiteral("English"));
    ASSERT_EQ(read.LayersList().Count(), 2);
    const TLayer& steel = *read.LayersList().GetLayerByIdx(0);
    EXPECT_EQ(steel.Name_Matter_En(), QStringLiteral("Steel"));
    EXPECT_TRUE(steel.Name_Matter_Ru().isEmpty());
    EXPECT_EQ(steel.Ro(), 7.8);
    EXPECT_EQ(steel.Num(), 1);
    EXPECT_EQ(read.LayersList().GetLayerByIdx(1)->Ro(), 0);
    EXPECT_EQ(read.LayersList().GetLayerByIdx(1)->Num(), 2);

    // Loading appends: two layers become four. The language selects which name is filled, and
    // number 1 now finds the newly loaded steel at index 2.
    read.LoadLaiersFromString(text, QStringLiteral("Russian"));
    EXPECT_EQ(read.LayersList().Count(), 4);
    EXPECT_EQ(read.LayersList().GetLayerByIdx(2)->Name_Matter_Ru(), QStringLiteral("Steel"));
    EXPECT_EQ(read.LayersList().GetLayerByNum(1), read.LayersList().GetLayerByIdx(2));
}

TEST(Container, OddLayersStrings)
{
    TContainer shifted;
    // The empty first field is skipped and the rest move up, so 0.2 becomes the name and 0.01 the
    // width.
    shifted.LoadLaiersFromString(QStringLiteral(";0.2;0.01;2.7}"), QStringLiteral("English"));
    ASSERT_EQ(shifted.LayersList().Count(), 1);
    EXPECT_EQ(shifted.LayersList().GetLayerByIdx(0)->Name_Matter_En(), QStringLiteral("0.2"));
    EXPECT_EQ(shifted.LayersList().GetLayerByIdx(0)->Width(), 0.01);

    TContainer bad;
    // Steel is added before "thin" fails to convert, and it stays in the list after the exception.
    EXPECT_THROW(bad.LoadLaiersFromString(QStringLiteral("Steel;0.1;0.01}Air;thin;0}"), QStringLiteral("English")),
                 EConvertError);
    EXPECT_EQ(bad.LayersList().Count(), 1);
}

TEST(Container, ThicknessesAndMultiplier)
{
    TContainer c = SteelAndAir();
    EXPECT_DOUBLE_EQ(c.R(), 1.1);
    EXPECT_DOUBLE_EQ(c.RP(), 0.1);
    // True leaves out the first layer: 1.1 - 0.1 = 1, and a single layer gives 0.
    EXPECT_DOUBLE_EQ(c.GetThick(true), 1);
    EXPECT_DOUBLE_EQ(c.GetThick(false), 1.1);
    c.LayersList().GetLayerByIdx(0)->SetMu(0.07);
    // Air adds nothing because its Ro is 0.
    EXPECT_DOUBLE_EQ(c.LayersList().GetLayersMultiplier(), 0.07 * 7.8 * 0.1);

    TContainer empty;
    EXPECT_EQ(empty.RP(), 0);
    EXPECT_EQ(empty.GetThick(true), 0);
    TContainer one;
    one.LoadLaiersFromString(QStringLiteral("Steel;0.3;0}"), QStringLiteral("English"));
    EXPECT_EQ(one.GetThick(true), 0);

    // The copy needs layers of its own to survive clearing the original.
    const TContainer copy = c;
    c.LayersList().Clear();
    EXPECT_EQ(copy.LayersList().Count(), 2);
    EXPECT_EQ(c.LayersList().GetLayerByIdx(0), nullptr);
}

} // namespace
