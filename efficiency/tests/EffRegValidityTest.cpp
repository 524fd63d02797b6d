// Validity of lines and sections, the filters, value ranges, the points of an entry, the
// chi-square of a fitted entry and the numbering of relative nuclide groups.

#include "UEffRegTypes.h"

#include "LEfficiency.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace effreg;

namespace {

// A section of nuclide Name with lines at the energies (keV), efficiency Eff(E) and uncertainty dEff %.
std::unique_ptr<TSection> Section(int No, const QString& Name, const QString& Geometry,
                                  std::vector<double> Energies, double (*Eff)(double), double dEff)
{
    // The tests here pass their energies in ascending order and afterwards address the lines by
    // index.
    auto s = std::make_unique<TSection>();
    s->SectNo = No;
    s->Nuclide.NuclName = Name;
    s->CommonData.Geometry = Geometry;
    s->CommonData.Detector = QStringLiteral("D");
    // With geometry "G" the name becomes "[D;G;S]"; the detector is the same for all sections
    // built here.
    s->SectName = QStringLiteral("[D;%1;S]").arg(Geometry);
    for (double E : Energies) {
        auto l = std::make_unique<TNuclLine>(E);
        l->SetEffReg(Eff(E));
        l->SetDEffReg(dEff);
        l->NuclName = Name;
        l->IfIdent = true;
        s->Nuclide.AddLine(std::move(l));
    }
    return s;
}

// A straight line of slope -0.6 in lg-lg. At 100 keV x is 2, the exponent is -1.2 + 0.3 = -0.9 and
// the efficiency about 0.126.
double Curve(double E)
{
    const double x = std::log10(E);
    return std::pow(10.0, -1.2 - 0.6 * (x - 2.5));
}

} // namespace

TEST(EffRegValidity, UncertaintyAndEnergyFilters)
{
    TEffEngine e;
    // Without sections there is nothing to filter and the call reports false. The arguments are a
    // section number (-1 for all), the uncertainty limit in per cent and the two ends of the
    // energy range.
    EXPECT_FALSE(e.FilteringLines(-1, 10, 0, 1e9));
    e.EffNuclideList.push_back(Section(1, "Cs-137", "G", {100, 661.657, 1000}, Curve, 10));
    // One line goes down to 5 % while the other two stay at 10 %, exactly the limit used in both
    // calls below.
    e.EffNuclideList.front()->Nuclide.LinesList[0]->SetDEffReg(5);
    ASSERT_TRUE(e.FilteringLines(-1, 10, 100, 1000));
    for (const auto& l : e.EffNuclideList.front()->Nuclide.LinesList)
        EXPECT_TRUE(l->Valid) << l->LibEnergy(); // 10 % exactly and the range ends stay
    // The same limit of 10 addressed to section 1 is stricter: the line at 10 % now drops out,
    // while the one at 5 % stays. The upper end moves to 999 so that the 1000 keV line is lost to
    // the range.
    ASSERT_TRUE(e.FilteringLines(1, 10, 100, 999));
    const auto& lines = e.EffNuclideList.front()->Nuclide.LinesList;
    EXPECT_TRUE(lines[0]->Valid);
    EXPECT_FALSE(lines[1]->Valid); // this section's own limit includes 10 %
    EXPECT_TRUE(lines[1]->Filtred);
    EXPECT_FALSE(lines[2]->Valid); // above the range

    // A section whose geometry the filter does not let through is switched off whole.
    e.ValidGeometry = QStringList{QStringLiteral("Other")};
    // Limits of 50 % and 0 to 1e9 keV would pass every line, so the geometry alone decides. The
    // call still returns true with nothing left valid; CheckNuclValidValue is what tells that.
    ASSERT_TRUE(e.FilteringLines(-1, 50, 0, 1e9));
    EXPECT_FALSE(e.CheckNuclValidValue());
}

TEST(EffRegValidity, SwitchingSectionsKeepsTheFilterLists)
{
    TEffEngine e;
    e.EffNuclideList.push_back(Section(1, "Cs-137", "A", {661}, Curve, 3));
    e.EffNuclideList.push_back(Section(2, "Co-60", "B", {1173}, Curve, 3));
    // "C" belongs to no section, which shows below that entries nobody uses are not swept out
    // together with "B".
    e.ValidGeometry = QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    e.ValidDetector = QStringList{QStringLiteral("D")};
    e.ValidMaterial = QStringList{QStringLiteral("not essential")};
    // Section 2 is switched off before its names are taken out, since a name stays listed while a
    // valid section still shows it.
    e.SetNuclValidValue(2, false);
    EXPECT_TRUE(e.DeleteNuclidesManual(QStringLiteral("B"), QStringLiteral("D"), TMaterial()));
    // "B" has no valid section left and goes; "C" was not named in the call and stays.
    EXPECT_EQ(*e.ValidGeometry, (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_EQ(e.ValidDetector->size(), 1); // section A still shows detector D

    // The material has just an English short name while the language passed is Russian; "Sand" is
    // expected in the list all the same.
    TMaterial english;
    english.SetShortNameEn(QStringLiteral("Sand"));
    e.SetNuclValidValue(2, true);
    EXPECT_TRUE(
        e.AddNuclidesManual(QStringLiteral("B"), QStringLiteral("D"), english, QStringLiteral("Russian")));
    EXPECT_TRUE(e.ValidGeometry->contains(QStringLiteral("B")));
    EXPECT_TRUE(e.ValidMaterial->contains(QStringLiteral("Sand")));

    // Removing the single entry must leave a list that is present but empty, which is not the same
    // state as having no list.
    e.ValidGeometry = QStringList{QStringLiteral("B")};
    e.SetNuclValidValue(2, false);
    e.DeleteNuclidesManual(QStringLiteral("B"), QStringLiteral("D"), TMaterial());
    EXPECT_TRUE(e.ValidGeometry->isEmpty());
}

TEST(EffRegValidity, RangesDeletingAndRestoring)
{
    TEffEngine e;
    // Without lines the extremum is 0, not an error.
    EXPECT_EQ(e.ExtremumValidLgEffError(true), 0);
    e.EffNuclideList.push_back(Section(1, "Eu-152", "G", {121.78, 344.28, 1408.01}, Curve, 4));
    // The first line gets the largest uncertainty and the lowest energy and is then made invalid,
    // so each pair of extrema below differs depending on whether invalid lines count.
    e.EffNuclideList.front()->Nuclide.LinesList[0]->SetDEffReg(40);
    e.EffNuclideList.front()->Nuclide.LinesList[0]->Valid = false;
    // An uncertainty in per cent is divided by 230 (about 100 ln 10) to become one in lg: 4 %
    // gives about 0.0174. The argument true asks for the maximum, false for the minimum.
    EXPECT_DOUBLE_EQ(e.ExtremumValidLgEffError(true), 4.0 / 230);
    EXPECT_DOUBLE_EQ(e.ExtremumdEff(true), 40);
    EXPECT_DOUBLE_EQ(e.ExtremumValidLgLibEn(false), std::log10(344.28));
    EXPECT_DOUBLE_EQ(e.ExtremumLibEn(false), 121.78);

    // A measured line lives in NuclLinesList, apart from the sections, and is matched to them here
    // by its energy.
    auto measured = std::make_unique<TNuclLine>(344.28);
    measured->IfIdent = measured->AddToEff = true;
    measured->NuclName = QStringLiteral("Eu-152");
    measured->LibIntensity = 26.59;
    e.NuclLinesList.push_back(std::move(measured));
    // Restoring wipes the identification, the name and the library intensity, but the measured
    // line itself stays in the list.
    e.RestoreDeleteLine(344.28);
    EXPECT_FALSE(e.NuclLinesList.front()->IfIdent);
    EXPECT_TRUE(e.NuclLinesList.front()->NuclName.isEmpty());
    EXPECT_EQ(e.NuclLinesList.front()->LibIntensity, 0);

    // Removes the invalid 121.78 keV line, leaving the two that are deleted one by one below.
    e.DeleteNonValid();
    EXPECT_EQ(e.EffNuclideList.front()->Nuclide.LinesList.size(), 2u);
    // The efficiency is passed along with the energy and computed just as Section computed it, so
    // that both agree with the stored line.
    e.DeleteLine(344.28, Curve(344.28), 1);
    e.DeleteLine(1408.01, Curve(1408.01), 1);
    EXPECT_TRUE(e.EffNuclideList.empty()); // the last line took its section with it
}

TEST(EffRegValidity, ChiSquareOfAFittedEntry)
{
    TEffEngine e;
    TEffEntry entry;
    // -1 stands for a chi-square that cannot be formed, here and at the end of the test.
    EXPECT_EQ(e.ChiSguare(entry), -1); // no zones
    // Five points 1 % off a straight line in lg-lg alternately up and down.
    std::vector<double> energies = {100, 200, 400, 800, 1600};
    // 2.3 % is 2.3 / 230 = 0.01 in lg, the size of the shift applied below, so against the
    // unshifted curve each normalised residual would be 1 in magnitude.
    e.EffNuclideList.push_back(Section(1, "X", "G", energies, Curve, 2.3));
    double sign = 1;
    for (auto& l : e.EffNuclideList.front()->Nuclide.LinesList) {
        l->SetEffReg(l->EffReg() * std::pow(10.0, sign * 0.01));
        sign = -sign;
    }
    e.ZonesList.AddZone(2, std::log10(50.0), std::log10(3000.0));
    e.ZonesList.GetZone(0)->SetPointsCount(5);
    // The entry takes over the zones first, then the points, and is fitted last; Recalibrate works
    // on what the two calls before it have put there.
    entry.SetEffDataList(e.ZonesList.ToEffDataList());
    e.AddEffPointsToEntry(entry, 1, QStringLiteral("English"));
    ASSERT_EQ(entry.EffPoints().Count(), 5);
    ASSERT_EQ(entry.Recalibrate(&entry.EffPoints(), false), 0);

    // The expected value is worked out independently from the fitted curve: residuals in lg, each
    // divided by the line's own lg uncertainty, then squared and summed.
    long double sum = 0;
    for (const auto& l : e.EffNuclideList.front()->Nuclide.LinesList) {
        double eff = 0, deff = 0;
        entry.Dovazovizi(l->LgLibEnergy(), eff, deff);
        const long double r = (std::log10(eff) - l->LgEffReg()) / l->LgDEffReg();
        sum += r * r;
    }
    // The sum is divided by 4 and rounded to five decimals; with a tolerance of 1e-12 the rounding
    // is itself part of what is checked.
    EXPECT_NEAR(static_cast<double>(e.ChiSguare(entry)),
                static_cast<double>(std::round(sum / 4 * 1e5L) / 1e5L), 1e-12);

    // Two zones whose points leave no degree of freedom: the ratio cannot be formed.
    e.ZonesList.Clear();
    // The entry keeps its earlier fit. The zones of the engine alone change, and that is enough to
    // turn the result into -1.
    e.ZonesList.AddZone(6, std::log10(50.0), std::log10(300.0));
    e.ZonesList.AddZone(6, std::log10(300.0), std::log10(3000.0));
    e.ZonesList.GetZone(0)->SetPointsCount(2);
    e.ZonesList.GetZone(1)->SetPointsCount(3);
    EXPECT_EQ(e.ChiSguare(entry), -1);
}

TEST(EffRegValidity, RelativeGroupsAreNumberedAfresh)
{
    TEffEngine e;
    // No nuclides at all gives -1, the same answer as having no valid absolute nuclide at the end
    // of the test.
    EXPECT_EQ(e.CheckRelativeNucls(), -1);
    e.EffNuclideList.push_back(Section(1, "A", "G", {100}, Curve, 3));
    e.EffNuclideList.push_back(Section(2, "B", "G", {200}, Curve, 3));
    e.EffNuclideList.push_back(Section(3, "C", "G", {300}, Curve, 3));
    EXPECT_EQ(e.CheckRelativeNucls(), 0);
    // Numbers with gaps and in falling order: 7 and 5 become 2 and 3, following the place in the
    // list and not the old values.
    e.EffNuclideList[1]->Nuclide.RelativeNucl = 7;
    e.EffNuclideList[2]->Nuclide.RelativeNucl = 5;
    EXPECT_EQ(e.CheckRelativeNucls(), 1);
    EXPECT_EQ(e.EffNuclideList[1]->Nuclide.RelativeNucl, 2);
    EXPECT_EQ(e.EffNuclideList[2]->Nuclide.RelativeNucl, 3);
    // The argument is the section number, not the index: this switches off "A", the one absolute
    // nuclide, and leaves the relative ones without a reference.
    e.SetNuclValidValue(1, false);
    EXPECT_EQ(e.CheckRelativeNucls(), -1);
}
