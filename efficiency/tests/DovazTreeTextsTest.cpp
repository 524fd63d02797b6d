// What the trees and the manual-input list show: cell texts of sections, lines, sources and their
// nuclides, the section's check state, and the manual list's filter and rows.
#include "DovazTreeTexts.h"

#include "DateTimeFormat.h"
#include "LEfficiency.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dovaz;

namespace {

// The cell texts come from plain functions, checked here without a window: a record and a column
// go in, the text comes out. Line builds a line with fixed area, area uncertainty and intensity,
// so the section test varies just energy, efficiency, its uncertainty and validity. The source and
// manual-list tests build their own records. Column constants are shared by different kinds of
// row, so one column can show different things for a source and for its nuclide.
std::unique_ptr<effreg::TNuclLine> Line(double energy, double eff, double deff, bool valid = true)
{
    auto l = std::make_unique<effreg::TNuclLine>(energy);
    l->SetEffReg(eff);
    l->SetDEffReg(deff);
    l->Area = 12345.678;
    l->DArea = 123.4567;
    l->LibIntensity = 85.1;
    l->Valid = valid;
    return l;
}

TEST(DovazTreeTexts, SectionAndLineCells)
{
    effreg::TSection s;
    s.SourceName = "OSGI-4";
    s.Nuclide.NuclName = "Cs-137";
    s.CommonData.Geometry = "G1";
    s.CommonData.Detector = "D1";
    EXPECT_EQ(SectionCellText(s, tcEnergy, "English"), "Cs-137 (OSGI-4)");
    EXPECT_EQ(SectionCellText(s, tcGeometry, "English"), "G1");
    EXPECT_EQ(SectionCellText(s, tcDetector, "English"), "D1");
    EXPECT_EQ(SectionCellText(s, tcEffReg, "English"), "");

    const auto l = Line(661.657, 0.0204191, 3.0);
    EXPECT_EQ(LineCellText(*l, tcEnergy, 2, nullptr), "661.657");
    // Efficiency is shown in exponent form with four decimals, so 0.0204191 becomes 2.0419E-02.
    EXPECT_EQ(LineCellText(*l, tcEffReg, 2, nullptr), "2.0419E-02");
    EXPECT_EQ(LineCellText(*l, tcArea, 2, nullptr), "12345.68");
    EXPECT_EQ(LineCellText(*l, tcIntencuty, 2, nullptr), "85.1");
    // Uncertainties at the sigma of the settings: 2 gives 1.96.
    EXPECT_EQ(LineCellText(*l, tcDError, 2, nullptr), LineCellText(*Line(661.657, 0.0204191, 3.0 * 1.96), tcDError, 1, nullptr));
    // Deviation and chi-square only with a curve, and only for valid lines.
    EXPECT_EQ(LineCellText(*l, tcDeviation, 2, nullptr), "");
    TEffEntry curve;
    // The curve is flat, so its value at the line's energy is 0.02 and the expected deviation can
    // be worked out by hand.
    for (const double e : {100.0, 300.0, 661.657, 1000.0, 1500.0})
        curve.EffPoints().AddPoint(e, 0.02, 0.0004, QString(), 0, 0, 0);
    curve.SetEntryType(effValues);
    const QString deviation = LineCellText(*l, tcDeviation, 2, &curve);
    ASSERT_FALSE(deviation.isEmpty());
    // The difference is taken relative to the line's own efficiency: 0.0004191 / 0.0204191 is
    // about 2.05 %. Dividing by the curve's 0.02 would give about 2.10 %, outside the tolerance.
    EXPECT_NEAR(deviation.toDouble(), std::fabs(0.02 - 0.0204191) / 0.0204191 * 100, 0.01);
    EXPECT_FALSE(LineCellText(*l, tcChiSquare, 2, &curve).isEmpty());
    EXPECT_EQ(LineCellText(*Line(661.657, 0.0204191, 3.0, false), tcDeviation, 2, &curve), "") << "not valid";
    // Chi-square weighs the difference by the uncertainty, so a line with none gets an empty cell.
    EXPECT_EQ(LineCellText(*Line(661.657, 0.0204191, 0.0), tcChiSquare, 2, &curve), "") << "no uncertainty";

    // A section's box: unchecked (also without lines), mixed, checked.
    EXPECT_EQ(SectionCheckState(s), 0);
    s.Nuclide.AddLine(Line(661.657, 0.02, 3));
    // The numbers are those of Qt::CheckState: 2 while the only line is valid, 1 once an invalid
    // one joins it, 0 when neither is valid.
    EXPECT_EQ(SectionCheckState(s), 2);
    s.Nuclide.AddLine(Line(32.2, 0.02, 3, false));
    EXPECT_EQ(SectionCheckState(s), 1);
    s.Nuclide.LinesList[0]->Valid = false;
    EXPECT_EQ(SectionCheckState(s), 0);
}

TEST(DovazTreeTexts, SourcesShowTheirUnitsAndDates)
{
    TSourceSet set("Set", "Marinelli", QString(), -1, -1, 0, 0, EncodeDate(2024, 3, 7) + EncodeTime(12, 0, 0, 0),
                   TActivityUnit::auBqKg);
    // The source carries only its name here; geometry, date and set name come from the set, so
    // both are passed.
    TStandartSource source("OSGI-4");
    const TSourceNuclide n("Cs-137", 1000, 3.5);
    EXPECT_EQ(SourceCellText(source, set, tcSource), "OSGI-4");
    EXPECT_EQ(SourceCellText(source, set, tcSGeometry), "Marinelli");
    // The day comes first and the time of day is dropped.
    EXPECT_EQ(SourceCellText(source, set, tcDate), "07-03-2024");
    EXPECT_EQ(SourceCellText(source, set, tcSourceSet), "Set");
    // Nuclide rows reuse the source columns: geometry holds the activity with its unit, date the
    // uncertainty in per cent, and the set column a dash.
    EXPECT_EQ(SourceNuclideCellText(n, TActivityUnit::auBqKg, tcSGeometry), "1000 Bq/kg");
    EXPECT_EQ(SourceNuclideCellText(n, TActivityUnit::auBq, tcSGeometry), "1000 Bq");
    EXPECT_EQ(SourceNuclideCellText(n, TActivityUnit::auBqL, tcSGeometry), "1000 Bq/l");
    EXPECT_EQ(SourceNuclideCellText(n, TActivityUnit::auBq, tcSGeometry, "Russian"), QString::fromUtf8("1000 Бк"));
    EXPECT_EQ(SourceNuclideCellText(n, TActivityUnit::auBqKg, tcSGeometry, "Russian"), QString::fromUtf8("1000 Бк/кг"));
    EXPECT_EQ(SourceNuclideCellText(n, TActivityUnit::auBqL, tcSGeometry, "Russian"), QString::fromUtf8("1000 Бк/л"));
    EXPECT_EQ(SourceNuclideCellText(n, TActivityUnit::auCi, tcSGeometry), "") << "other units show no activity";
    EXPECT_EQ(SourceNuclideCellText(n, TActivityUnit::auBq, tcDate), "3.5 %");
    EXPECT_EQ(SourceNuclideCellText(n, TActivityUnit::auBq, tcSourceSet), "-");
}

TEST(DovazTreeTexts, TheManualListsFilterAndRows)
{
    effreg::TNuclLines lines;
    auto add = [&](double e, const char* name, bool fromPeer, bool ident = false) {
        auto l = std::make_unique<effreg::TNuclLine>(e);
        l->NuclName = QString::fromLatin1(name);
        l->AprIdent = fromPeer;
        l->IfIdent = ident;
        lines.push_back(std::move(l));
    };
    add(661.657, "Cs-137", true);
    add(1173.2, "Co-60", true);
    add(100.1, "", false);
    add(200.2, "", false);
    add(1460.8, "background", true);
    add(1332.5, "Co-60", true, true);
    // The list opens with an empty entry, under which the Cs-137 line is shown. Names follow once
    // each in sorted order, although Cs-137 was added first, and the two unnamed lines share
    // Undefined. The background line gets no entry.
    EXPECT_EQ(ManualFilterItems(lines), QStringList({"", "Co-60", "Cs-137", "Undefined"}));
    EXPECT_TRUE(ManualLineShown(*lines[0], ""));
    EXPECT_TRUE(ManualLineShown(*lines[0], "Cs-137"));
    EXPECT_FALSE(ManualLineShown(*lines[0], "Co-60"));
    EXPECT_TRUE(ManualLineShown(*lines[2], "Undefined"));
    EXPECT_FALSE(ManualLineShown(*lines[1], "Undefined"));
    // This line differs from the shown kind by IfIdent, which hides it even under its own name.
    EXPECT_FALSE(ManualLineShown(*lines[5], "Co-60")) << "already calculated";
    EXPECT_EQ(ManualCellText(*lines[2], 0), "100.1");
    EXPECT_EQ(ManualCellText(*lines[2], 1), "Undefined");
    EXPECT_EQ(ManualCellText(*lines[0], 0), "661.657");
}

} // namespace
