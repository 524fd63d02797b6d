/*
 * Checks colour conversion, the choice of contrast colours against a background, colour texts, and
 * a scheme that gives each name a lasting colour. The scheme draws new names' colours in turn from
 * the contrast set of its background, then finds them again by name without regard to case. Bound
 * to an INI file, it loads its entries on construction and writes them when SaveSheme is called.
 * Colours made by the conversion functions are used throughout to judge the results.
 */
#include "LColorScheme.h"

#include "IniFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

double HueOf(TColor c)
{
    double h = 0, s = 0, v = 0;
    ColorToHSV(c, h, s, v);
    return h;
}

TEST(LContrastColor, HsvConversionsAndGreys)
{
    struct Case
    {
        TColor Color;
        double H, S, V;
    };
    const Case cases[] = {
        {RGBColor(255, 0, 0), 0, 1, 1},
        {RGBColor(0, 255, 0), 120, 1, 1},
        {RGBColor(0, 0, 255), 240, 1, 1},
        {RGBColor(255, 0, 255), 300, 1, 1},
        {RGBColor(128, 64, 0), 30, 1, 128 / 255.0},
    };
    for (const Case& c : cases) {
        double h = 0, s = 0, v = 0;
        ColorToHSV(c.Color, h, s, v);
        EXPECT_NEAR(h, c.H, 1e-9);
        EXPECT_NEAR(s, c.S, 1e-9);
        EXPECT_NEAR(v, c.V, 1e-9);
        EXPECT_EQ(HSVToColor(h, s, v), c.Color);
    }
    // The start values differ from the expected results, so the checks fail if an output is left
    // unwritten.
    double h = 0, s = 1, v = 1;
    RGBtoHSV(0, 0, 0, h, s, v);
    // Black and greys have no hue, which is reported as NaN rather than as 0, since 0 is red.
    EXPECT_TRUE(std::isnan(h));
    EXPECT_EQ(s, 0);
    EXPECT_EQ(v, 0);
    // 0.5 * 255 = 127.5 is cut down to 127, not rounded up.
    EXPECT_EQ(HSVToColor(NAN, 0, 0.5), RGBColor(127, 127, 127));
    // Zero saturation goes with a NaN hue; a real hue beside it is a contradiction and is refused.
    EXPECT_THROW(HSVToColor(10, 0, 0.5), EColorError);
    // A hue of 360 wraps round to 0.
    EXPECT_EQ(HSVToColor(360, 0.5, 1), HSVToColor(0, 0.5, 1));
}

TEST(LContrastColor, ContrastHuesAgainstBackgrounds)
{
    for (TColor background :
         {RGBColor(255, 255, 255), RGBColor(255, 0, 0), RGBColor(64, 64, 64), RGBColor(0, 0, 0)}) {
        const std::vector<TColor> colors = ContrastColors(background, 7);
        ASSERT_EQ(colors.size(), 7u);
        for (int i = 0; i < 7; ++i) {
            double h = 0, s = 0, v = 0;
            ColorToHSV(colors[static_cast<std::size_t>(i)], h, s, v);
            // Seven colours split the circle into 360 / 8 = 45 degree steps counted from the
            // background's hue, which leaves the background's own hue unused. Red has hue 0, and
            // the greys, having none, are counted from 0 as well.
            EXPECT_NEAR(h, 45.0 * (i + 1), 0.5) << i;
            EXPECT_NEAR(s, 1, 1e-9);
            EXPECT_NEAR(v, 1, 1e-9);
        }
    }
    // A dark coloured background: value raised to 0.8, saturation kept.
    const std::vector<TColor> dark = ContrastColors(RGBColor(0, 0, 64), 3);
    double h = 0, s = 0, v = 0;
    ColorToHSV(dark[0], h, s, v);
    // Blue has hue 240 and three colours give steps of 360 / 4 = 90 degrees, so the first lies at
    // 330.
    EXPECT_NEAR(h, 330, 0.5);
    EXPECT_NEAR(v, 0.8, 0.01);
}

TEST(LContrastColor, ColorTexts)
{
    EXPECT_EQ(ColorToString(RGBColor(255, 255, 255)), "clWhite");
    EXPECT_EQ(ColorToString(RGBColor(255, 0, 0)), "clRed");
    EXPECT_EQ(ColorToString(RGBColor(0, 0, 255)), "clBlue");
    // The text is hexadecimal with blue in the high byte and red in the low one, so (1, 2, 3)
    // reads 03 02 01; likewise decimal 255 is pure red.
    EXPECT_EQ(ColorToString(RGBColor(1, 2, 3)), "$00030201");
    EXPECT_EQ(StringToColor("clwhite"), RGBColor(255, 255, 255));
    EXPECT_EQ(StringToColor("$00030201"), RGBColor(1, 2, 3));
    EXPECT_EQ(StringToColor("255"), RGBColor(255, 0, 0));
    EXPECT_THROW(StringToColor("sky blue"), EColorError);
}

TEST(LColorScheme, NamesGetTheSevenColoursInTurn)
{
    TColorScheme scheme;
    const QStringList names = {"Cs-137", "Co-60", "Am-241", "Eu-152", "Ba-133",
                               "Na-22",  "Mn-54", "Y-88",   "Cd-109", "Co-57"};
    std::vector<TColor> colors;
    for (const QString& n : names)
        colors.push_back(scheme.GetColor(n));
    EXPECT_EQ(std::set<TColor>(colors.begin(), colors.begin() + 7).size(), 7u);
    // Ten names share seven colours: the eighth name starts again with the first name's colour.
    for (int i = 7; i < 10; ++i)
        EXPECT_EQ(colors[static_cast<std::size_t>(i)], colors[static_cast<std::size_t>(i - 7)]);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(colors[static_cast<std::size_t>(i)], scheme.ContrastSheme2()[static_cast<std::size_t>(i)]);

    EXPECT_EQ(scheme.GetColor("CS-137"), colors[0]);
    // Both names fall under one common entry, which is stored as "Unid".
    EXPECT_EQ(scheme.GetColor("Unidentified"), scheme.GetColor("Unid2"));
    scheme.SetColor("co-60", RGBColor(1, 2, 3));
    EXPECT_EQ(scheme.GetColor("Co-60"), RGBColor(1, 2, 3));

    // A new background changes the contrast colours, not the colours given out.
    scheme.SetMainColor(RGBColor(255, 0, 0));
    EXPECT_EQ(scheme.GetColor("Am-241"), colors[2]);
    std::set<int> hues;
    for (TColor c : scheme.ContrastSheme2())
        hues.insert(static_cast<int>(std::lround(HueOf(c))));
    EXPECT_EQ(hues, (std::set<int>{45, 90, 135, 180, 225, 270, 315}));
}

TEST(LColorScheme, BoundSchemeSavesAndLoadsItsEntries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("colors.ini");
    std::vector<TColor> given;
    {
        TIniFile ini(path);
        ini.WriteString("Other", "Keep", "1");
        TColorScheme scheme(&ini);
        for (const char* n : {"Cs-137", "Co-60", "Unidentified"})
            given.push_back(scheme.GetColor(n));
        scheme.SetColor("Co-60", RGBColor(1, 2, 3));
        given[1] = RGBColor(1, 2, 3);
        scheme.SaveSheme();
    }
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("ColorSheme", "NumKNuclids", 0), 3);
    EXPECT_EQ(ini.ReadString("ColorSheme", "NumKNuclid_1_Color", ""), "$00030201");
    EXPECT_EQ(ini.ReadString("Other", "Keep", ""), "1");
    TColorScheme loaded(&ini);
    ASSERT_EQ(loaded.Entries().size(), 3u);
    EXPECT_EQ(loaded.Entries()[2].FName, "Unid");
    EXPECT_EQ(loaded.GetColor("Cs-137"), given[0]);
    EXPECT_EQ(loaded.GetColor("co-60"), given[1]);
    EXPECT_EQ(loaded.GetColor("Unidentified"), given[2]);

    // Repeated names keep the first colour; missing keys take the defaults.
    TIniFile text;
    // Four entries are announced but two survive. Entry 1 repeats Cs-137 in another case and is
    // dropped. Entry 2 has no keys and becomes a white "AAA"; entry 3 has no name, turns into a
    // second "AAA" and is dropped with its colour.
    text.SetText("[ColorSheme]\nNumKNuclids=4\nNumKNuclid_0_Name =Cs-137\nNumKNuclid_0_Color=clRed\n"
                 "NumKNuclid_1_Name =CS-137\nNumKNuclid_1_Color=clBlue\nNumKNuclid_3_Color=$00010203\n");
    TColorScheme duplicates(&text);
    ASSERT_EQ(duplicates.Entries().size(), 2u);
    EXPECT_EQ(duplicates.GetColor("Cs-137"), RGBColor(255, 0, 0));
    EXPECT_EQ(duplicates.Entries()[1].FName, "AAA");
    EXPECT_EQ(duplicates.Entries()[1].FColor, RGBColor(255, 255, 255));

    TIniFile bad;
    bad.SetText("[ColorSheme]\nNumKNuclids=1\nNumKNuclid_0_Name =Cs-137\nNumKNuclid_0_Color=reddish\n");
    // An unreadable colour makes the constructor throw instead of falling back to the default.
    EXPECT_THROW(TColorScheme{&bad}, EColorError);
}

} // namespace
