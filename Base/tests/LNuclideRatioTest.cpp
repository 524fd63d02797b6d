/*
 * Checks how a list of nuclide ratios is stored in an ini section, read back, copied and pruned.
 * An entry has the form First.Second=ratio;uncertainty, and the helpers build lists and reduce
 * them to such keys for comparison. Saving merges into the section, while reading appends to the
 * list.
 */
#include "LNuclideRatio.h"

#include "IniFile.h"

#include <gtest/gtest.h>

namespace {

TNuclideRatios RatiosOf(std::initializer_list<std::tuple<const char*, const char*, double, double>> items)
{
    TNuclideRatios list;
    for (auto [a, b, r, d] : items)
        list.AddRatio(std::make_unique<TNuclideRatio>(QString::fromUtf8(a), QString::fromUtf8(b), r, d));
    return list;
}

// Gives the keys in list order, so one comparison covers count, order and names.
QStringList Pairs(const TNuclideRatios& list)
{
    QStringList pairs;
    for (int i = 0; i < list.Count(); ++i)
        pairs.append(list.GetRatioByIdx(i)->FirstNuclide + '.' + list.GetRatioByIdx(i)->SecondNuclide);
    return pairs;
}

TEST(LNuclideRatio, WritesAndReadsTheSection)
{
    TIniFile ini;
    // The entry already in the section must survive the save, and it comes first when read back.
    ini.SetText("[Nuclides ratio]\nOld.Key=3;0.3\n");
    RatiosOf({{"Ra-226", "Pb-214", 1, 0.05}, {"Th-228", "Ac-228", 1.23456789, 1.5e-7}}).SaveToIni(ini);
    EXPECT_EQ(ini.ReadSectionValues("Nuclides ratio"),
              (QStringList{"Old.Key=3;0.3", "Ra-226.Pb-214=1;0.05", "Th-228.Ac-228=1.2346;1.5E-07"}));

    TNuclideRatios read;
    read.ReadFromIni(ini);
    ASSERT_EQ(Pairs(read), (QStringList{"Old.Key", "Ra-226.Pb-214", "Th-228.Ac-228"}));
    EXPECT_EQ(read.GetRatioByIdx(1)->Ratio, 1);
    EXPECT_EQ(read.GetRatioByIdx(1)->dRatio, 0.05);
    // Saving rounds to five significant digits, so 1.23456789 comes back as 1.2346.
    EXPECT_EQ(read.GetRatioByIdx(2)->Ratio, 1.2346);
    EXPECT_EQ(read.GetRatioByIdx(3), nullptr);
    // Reading does not clear the list first: three entries read twice make six.
    read.ReadFromIni(ini);
    EXPECT_EQ(read.Count(), 6);
}

TEST(LNuclideRatio, ReadsCommasSkipsEmptyValuesAndRefusesOtherText)
{
    TIniFile ini;
    // A comma works as decimal separator, an empty value is skipped, and a missing second number
    // reads as uncertainty 0.
    ini.SetText("[Nuclides ratio]\nA.B=2,5;0,1\nC.D=\nE.F=4\n");
    TNuclideRatios read;
    read.ReadFromIni(ini);
    ASSERT_EQ(Pairs(read), (QStringList{"A.B", "E.F"}));
    EXPECT_EQ(read.GetRatioByIdx(0)->Ratio, 2.5);
    EXPECT_EQ(read.GetRatioByIdx(0)->dRatio, 0.1);
    EXPECT_EQ(read.GetRatioByIdx(1)->Ratio, 4);
    EXPECT_EQ(read.GetRatioByIdx(1)->dRatio, 0);

    TIniFile bad;
    // The first entry is valid, yet the list stays empty: a failed read adds nothing.
    bad.SetText("[Nuclides ratio]\nA.B=1;0.1\nC.D=one;0.1\n");
    TNuclideRatios target;
    EXPECT_THROW(target.ReadFromIni(bad), ENuclideRatioError);
    EXPECT_EQ(target.Count(), 0);

    // A name with '.' cannot be keyed: refused before anything is written.
    TIniFile out;
    EXPECT_THROW(RatiosOf({{"A", "B", 1, 0}, {"Tc-99.m", "Mo-99", 1, 0}}).SaveToIni(out), ENuclideRatioError);
    EXPECT_FALSE(out.SectionExists("Nuclides ratio"));
}

TEST(LNuclideRatio, DeleteRemovesEveryRatioOfThePairInAnyCase)
{
    // The pair is ordered, so Ba-137m.Cs-137 stays although both spellings of Cs-137.Ba-137m go.
    TNuclideRatios list = RatiosOf({{"A", "B", 1, 0},
                                    {"Cs-137", "Ba-137m", 0.946, 0.01},
                                    {"X", "Y", 1, 0},
                                    {"CS-137", "BA-137M", 1, 0},
                                    {"Ba-137m", "Cs-137", 1, 0},
                                    {"Z", "W", 1, 0}});
    list.DeleteRatio("cs-137", "ba-137M");
    EXPECT_EQ(Pairs(list), (QStringList{"A.B", "X.Y", "Ba-137m.Cs-137", "Z.W"}));

    // The copy is taken before Clear and must keep its own ratios.
    const auto copy = TNuclideRatios::Copy(&list);
    list.Clear();
    EXPECT_EQ(Pairs(*copy), (QStringList{"A.B", "X.Y", "Ba-137m.Cs-137", "Z.W"}));
    EXPECT_EQ(TNuclideRatios::Copy(nullptr)->Count(), 0);
}

} // namespace
