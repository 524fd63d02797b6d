/*
 * Exercises a list that pairs geometry names with an efficiency and its uncertainty. ListOf turns
 * literal rows into such a list, and the tests query it, delete from it, load it from INI text and
 * save it back. Names may repeat, so the tests also fix which of several equal names an operation
 * picks.
 */
#include "LEfficiencySimple.h"

#include "IniFile.h"

#include <gtest/gtest.h>

namespace {

TSimpleEffList ListOf(std::initializer_list<std::tuple<const char*, double, double>> items)
{
    TSimpleEffList list;
    for (auto [g, e, d] : items)
        list.Add(std::make_unique<TSimpleEff>(QString::fromUtf8(g), e, d));
    return list;
}

TEST(LEfficiencySimple, LookupsByExactGeometry)
{
    const TSimpleEffList list =
        ListOf({{"Point 5cm", 0.0125, 3.2}, {"Marinelli", 0.03, 5}, {"Point 5cm", 0.5, 1}});
    // No row holds -7, so a failed lookup that wrote to its outputs would show.
    double eff = -7, dEff = -7;
    // Not listed, or listed only in another letter case: reported as not found, values untouched.
    EXPECT_FALSE(list.EffByGeometry("Filter", eff, dEff));
    EXPECT_FALSE(list.EffByGeometry("point 5cm", eff, dEff));
    EXPECT_EQ(eff, -7);
    EXPECT_EQ(dEff, -7);
    EXPECT_TRUE(list.EffByGeometry("Point 5cm", eff, dEff));
    EXPECT_EQ(eff, 0.0125);
    EXPECT_EQ(dEff, 3.2);
    EXPECT_TRUE(list.GeometryExists("Marinelli"));
    EXPECT_EQ(list.GeometryByIndex(1), "Marinelli");
    EXPECT_EQ(list.GeometryByIndex(3), "");
    EXPECT_EQ(list.GeometryByIndex(-1), "");
    EXPECT_EQ(list.FillGeometryList(), (QStringList{"Point 5cm", "Marinelli", "Point 5cm"}));
}

TEST(LEfficiencySimple, DeleteRemovesTheFirstItemOfTheGeometry)
{
    TSimpleEffList list = ListOf({{"A", 1, 1}, {"B", 2, 2}, {"A", 3, 3}});
    list.DeleteGeometry("A");
    list.DeleteGeometry("C");
    // The A at 0 is gone while the A at 2 stays, and deleting the unlisted C changes nothing.
    EXPECT_EQ(list.FillGeometryList(), (QStringList{"B", "A"}));
    EXPECT_EQ(list.GetEff("A")->Eff(), 3);
}

TEST(LEfficiencySimple, LoadsTheSectionAndRefusesUnreadableValues)
{
    TIniFile ini;
    ini.SetText("[Dovazovizi]\nPoint 5cm=0.0125  3.2\nNoValue\nFilter=2.5E-3 10\n[Other]\nX=1 1\n");
    TSimpleEffList list = ListOf({{"Old", 1, 1}});
    list.LoadFromIni(ini);
    // Loading appends after Old and stops at the next section, so X does not appear.
    ASSERT_EQ(list.FillGeometryList(), (QStringList{"Old", "Point 5cm", "NoValue", "Filter"}));
    EXPECT_EQ(list.GetEff("Point 5cm")->Eff(), 0.0125);
    EXPECT_EQ(list.GetEff("Point 5cm")->dEff(), 3.2);
    EXPECT_EQ(list.GetEff("NoValue")->Eff(), 1.0);
    EXPECT_EQ(list.GetEff("NoValue")->dEff(), 100.0);
    EXPECT_EQ(list.GetEff("Filter")->Eff(), 0.0025);

    TIniFile bad;
    bad.SetText("[Dovazovizi]\nA=0.1 1\nB=0.2 lots\n");
    TSimpleEffList target;
    try {
        target.LoadFromIni(bad);
        FAIL() << "no exception";
    } catch (const ESimpleEffError& e) {
        EXPECT_STREQ(e.what(),
                     "Section \"Dovazovizi\", geometry \"B\": uncertainty \"lots\" is not a number");
    }
    // A=0.1 was readable but is not kept either: one bad line leaves the target as it was.
    EXPECT_EQ(target.GeometriesCount(), 0);
}

TEST(LEfficiencySimple, StarredCopiesSaveUnderTheirBaseName)
{
    struct Case
    {
        std::initializer_list<std::tuple<const char*, double, double>> Items;
        int Idx;
        const char* Expected;
    };
    // With both names present, Idx 1 saves the starred value 0.02 and Idx 0 the plain 0.01, in
    // either list order. A starred item without a plain twin is saved for Idx 0 and 3 alike.
    const Case cases[] = {
        {{{"Cyl", 0.01, 1}, {"Cyl*", 0.02, 2}}, 1, "Cyl=0.02  2"},
        {{{"Cyl", 0.01, 1}, {"Cyl*", 0.02, 2}}, 0, "Cyl=0.01  1"},
        {{{"Cyl*", 0.02, 2}, {"Cyl", 0.01, 1}}, 0, "Cyl=0.01  1"},
        {{{"New*", 0.5, 4}}, 3, "New=0.5  4"},
        {{{"New*", 0.5, 4}}, 0, "New=0.5  4"},
    };
    for (const Case& c : cases) {
        TIniFile ini;
        // Stale must vanish, because saving replaces the old content of the section.
        ini.SetText("[Dovazovizi]\nStale=1 1\n");
        ListOf(c.Items).SaveToIni(ini, c.Idx);
        EXPECT_EQ(ini.ReadSectionValues("Dovazovizi"), QStringList{c.Expected})
            << c.Expected << " Idx " << c.Idx;
    }
}

} // namespace
