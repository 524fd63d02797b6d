// Dovazovizi at chosen energies: the tables of the three spacings, one energy, the scale file
// written and read back, foreign and broken scales, the calculated registration section, and the
// dialog over it.

#include "DovazDialogTestData.h"

#include "EfCalculation.h"
#include "EfCalculationForm.h"
#include "IniFile.h"
#include "MessageBox.h"
#include "NumberFormat.h"
#include "Screenshots.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace dovaz;

namespace {

// TEffCalculation turns an efficiency curve and an energy range into rows of energy, efficiency
// and uncertainty texts, and TfrmCalculationEff is the dialog over it; both are checked here. The
// table tests set the state and spacing, call Compute, and compare Rows, Lines and Summary with
// values taken straight from the curve. Count and StepKeV are plain fields, so Compute follows a
// change to them, whereas loading a scale fills the rows by itself. Further tests cover the scale
// file, the registration section and an entry built from an engine's lines.
const TFormatSettings Fmt;

// The default range lies inside the 50 to 2000 keV that CurveEntry is calibrated for, so nothing
// is extrapolated unless a test asks for it. The calculation takes ownership of the entry, so each
// call makes a new one.
std::unique_ptr<TEffCalculation> NewCalc(double minEn = 100, double maxEn = 1000)
{
    return std::make_unique<TEffCalculation>(dialogtest::CurveEntry(), minEn, maxEn, false);
}

// The energies are parsed back from the row texts and so carry the table's rounding to four
// decimals; comparisons with exact energies need a tolerance.
std::vector<double> TableEnergies(const TEffCalculation& c)
{
    std::vector<double> energies;
    for (const auto& row : c.Rows())
        energies.push_back(StrToFloat(row[0], Fmt));
    return energies;
}

// A file that cannot be opened gives an empty string, which then fails the comparison. Latin-1
// makes one character of each byte, so column positions can be counted in characters, and the \r\n
// line ends stay visible.
QString ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

} // namespace

TEST(EfCalculation, TheThreeSpacingsGiveTheirEnergiesAndTheCurvesValues)
{
    struct Case
    {
        const char* Name;
        TScaleState State;
        bool Log;
        int Count;
        double Step;
        std::vector<double> Energies;
        int SummaryPoints;
    };
    std::vector<double> logTen;
    // Ten points divide the range into nine equal factors: k = 0 gives 100, k = 3 gives 215.44 and
    // k = 9 gives 1000.
    for (int k = 0; k < 10; ++k)
        logTen.push_back(100 * std::pow(10.0, k / 9.0));
    // A count includes both ends, so 10 points over 900 keV lie 100 apart; a count of 1, which
    // leaves no interval to divide, gives the lower end. A step runs from the lower end for as
    // long as it fits: 250 gives 100, 350, 600 and 850, and since 1100 would be past the range,
    // the upper end is not in the table.
    const Case cases[] = {
        {"linear count", TScaleState::ssCount, false, 10, 0, {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}, 10},
        {"logarithmic count", TScaleState::ssCount, true, 10, 0, logTen, 10},
        {"one logarithmic point", TScaleState::ssCount, true, 1, 0, {100}, 1},
        {"one linear point", TScaleState::ssCount, false, 1, 0, {100}, 1},
        {"step", TScaleState::ssStep, false, 0, 300, {100, 400, 700, 1000}, 4},
        {"step not dividing the range", TScaleState::ssStep, false, 0, 250, {100, 350, 600, 850}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto calc = NewCalc();
        calc->SetState(c.State);
        calc->SetLogCalc(c.Log);
        calc->Count = c.Count;
        calc->StepKeV = c.Step;
        calc->Compute();
        const std::vector<double> energies = TableEnergies(*calc);
        ASSERT_EQ(energies.size(), c.Energies.size());
        // The tolerance is relative: at 100 keV it is 0.01, far above the 0.00005 that rounding to
        // four decimals can cost.
        for (std::size_t i = 0; i < energies.size(); ++i)
            EXPECT_NEAR(energies[i], c.Energies[i], 1e-4 * c.Energies[i]) << i;
        EXPECT_EQ(calc->Summary().Points, c.SummaryPoints);
        // The heading comes first, so row i of the table is line i + 1.
        ASSERT_EQ(calc->Lines().size(), qsizetype(energies.size() + 1));
        EXPECT_EQ(calc->Lines()[0], QStringLiteral("Energy, keV\tEfficiency\tUncertainty, %"));

        // Each line holds the curve's value at its energy, in the table's text forms.
        double minErr = 1e9, maxErr = -1;
        for (std::size_t i = 0; i < energies.size(); ++i) {
            double eff = 0, deff = 0;
            // The curve is asked by the decimal logarithm of the energy and returns efficiency and
            // uncertainty through its reference arguments. The exact energy is used, not the
            // rounded text, because the resulting texts must agree to the last digit.
            calc->Entry().Dovazovizi(std::log10(c.Energies[i]), eff, deff, false);
            const auto& row = calc->Rows()[i];
            EXPECT_EQ(row[1], TEffCalculation::EffText(eff));
            EXPECT_EQ(row[2], TEffCalculation::ErrText(deff));
            // Data lines have three tabs after the energy and two after the efficiency, unlike the
            // heading with one each; a reader that splits at single tabs gets empty fields.
            EXPECT_EQ(calc->Lines()[int(i) + 1], row[0] + "\t\t\t" + row[1] + "\t\t" + row[2]);
            minErr = std::min(minErr, deff);
            maxErr = std::max(maxErr, deff);
        }
        EXPECT_NEAR(calc->Summary().MinErr, minErr, 1e-12);
        EXPECT_NEAR(calc->Summary().MaxErr, maxErr, 1e-12);
    }
}

TEST(EfCalculation, TextFormsAndTheSingleEnergy)
{
    // Trailing zeros go but one decimal stays, so 100 reads 100.0 and 0.02 reads 2.0E-02. The
    // single-energy form drops that decimal as well and gives 2E-02.
    EXPECT_EQ(TEffCalculation::EnergyText(100), "100.0");
    EXPECT_EQ(TEffCalculation::EnergyText(215.443469), "215.4435");
    EXPECT_EQ(TEffCalculation::EffText(0.0123456789), "1.23457E-02");
    EXPECT_EQ(TEffCalculation::EffText(0.02), "2.0E-02");
    EXPECT_EQ(TEffCalculation::SingleEffText(0.02), "2E-02");
    EXPECT_EQ(TEffCalculation::SummaryText(2.345), "2.35");
    EXPECT_EQ(TEffCalculation::SummaryText(7), "7.0");

    auto calc = NewCalc();
    struct Case
    {
        double Typed, Used;
    };
    // A typed energy is limited to 0.01 to 1e7 keV, and Energy reports the one used: -5 becomes
    // 0.01, which also keeps its logarithm defined, and 2e7 becomes 1e7.
    for (const Case& c : {Case{0.001, 0.01}, Case{-5, 0.01}, Case{661.66, 661.66}, Case{2e7, 1e7}}) {
        const TEffCalculation::TSingle s = calc->AtEnergy(c.Typed);
        EXPECT_DOUBLE_EQ(s.Energy, c.Used);
    }
    const TEffCalculation::TSingle s = calc->AtEnergy(661.66);
    double eff = 0, deff = 0;
    calc->Entry().Dovazovizi(std::log10(661.66), eff, deff, false);
    EXPECT_EQ(s.Eff, TEffCalculation::SingleEffText(eff));
    EXPECT_EQ(s.EffErr, TEffCalculation::ErrText(deff));

    // An entry with nothing to evaluate gives empty values, not a failure.
    TEffCalculation empty(std::make_unique<TEffEntry>(), 100, 200, false);
    EXPECT_TRUE(empty.AtEnergy(150).Eff.isEmpty());
    empty.Compute();
    EXPECT_TRUE(empty.Rows().front()[1].isEmpty());
}

// An efficiency asked for where the calibration has no zone (or, without zones, beyond its
// points) is the curve carried on past what was measured: every such energy is said to be.
TEST(EfCalculation, EnergiesOutsideTheCalibratedRangeAreSaidToBe)
{
    // The upper zone is added first, yet the expected range text runs by rising energy, so the
    // order of adding must not matter. Zone bounds are decimal logarithms. Recalibrate follows the
    // new list so that the curve is fitted to these zones from the points the entry already has.
    auto twoZones = [] {
        auto entry = dialogtest::CurveEntry();
        auto zones = std::make_unique<TEffDataList>();
        zones->AddData(std::make_unique<TEffData>(2, std::log10(600.0), std::log10(1500.0), 0));
        zones->AddData(std::make_unique<TEffData>(2, std::log10(55.0), std::log10(400.0), 0));
        entry->SetEffDataList(std::move(zones));
        entry->Recalibrate(&entry->EffPoints(), false);
        return entry;
    };
    // With no zones the range comes from the points themselves, from the lowest at 122 keV to the
    // highest at 1332 keV.
    auto pointsOnly = [] {
        auto entry = std::make_unique<TEffEntry>();
        for (double e : {122.0, 662.0, 1332.0})
            entry->EffPoints().AddPoint(e, efftest::TrueEfficiency(e), 2.0, QStringLiteral("x"), 1e5, 300, 10);
        entry->SetEntryType(effValues);
        return entry;
    };
    struct Case
    {
        const char* Name;
        // A function makes the entry, because the calculation takes ownership of what it is given.
        std::function<std::unique_ptr<TEffEntry>()> Entry;
        // The text holds an en dash and a no-break space, and both must match exactly.
        const char16_t* Range;
        std::vector<std::pair<double, bool>> Outside; // energy, outside
    };
    // The bounds themselves count as inside: 2000 is, 2001 is not. With two zones the gap is
    // outside too, so 500 is marked although it lies between the lowest and the highest bound.
    const Case cases[] = {
        {"one zone", [] { return dialogtest::CurveEntry(); }, u"50.0\u20132000.0\u00a0keV",
         {{5000, true}, {2001, true}, {2000, false}, {661.66, false}, {50, false}, {30, true}}},
        {"two zones with a gap", twoZones, u"55.0\u2013400.0, 600.0\u20131500.0\u00a0keV",
         {{500, true}, {400, false}, {600, false}, {1500, false}, {1600, true}, {50, true}}},
        {"points without zones", pointsOnly, u"122.0\u20131332.0\u00a0keV", {{100, true}, {662, false}, {1400, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The range 100 to 1000 given here has no say in what is outside: 50 keV is below it and
        // still counts as inside for the one-zone curve.
        TEffCalculation calc(c.Entry(), 100, 1000, false);
        EXPECT_EQ(calc.CalibratedRangeText("keV"), QString::fromUtf16(c.Range));
        int outside = 0;
        for (const auto& [energy, out] : c.Outside) {
            const TEffCalculation::TSingle s = calc.AtEnergy(energy);
            EXPECT_FALSE(s.Eff.isEmpty()) << energy;
            EXPECT_EQ(s.Outside, out) << energy;
            outside += out ? 1 : 0;
        }
        // The table marks the same energies and counts them in its summary.
        calc.LoadScaleText(QStringLiteral("290XX\r\n290 27 I 0 %1 0 0 0\r\n").arg(c.Outside.size()) + [&] {
            // A scale's G records are the way to put chosen energies into the table. They are not
            // in rising order here, and the rows must keep the order of the records for index i to
            // match.
            QString records;
            for (const auto& [energy, out] : c.Outside)
                records += QStringLiteral("    1  G %1\r\n").arg(energy);
            return records;
        }());
        ASSERT_EQ(calc.Rows().size(), c.Outside.size());
        for (std::size_t i = 0; i < c.Outside.size(); ++i)
            EXPECT_EQ(calc.RowOutside(i), c.Outside[i].second) << c.Outside[i].first;
        EXPECT_EQ(calc.Summary().Outside, outside);
    }
    // A calibration with nothing to evaluate gives no efficiency and says nothing of a range.
    TEffCalculation empty(std::make_unique<TEffEntry>(), 100, 200, false);
    EXPECT_FALSE(empty.AtEnergy(5000).Outside);
}

TEST(EfCalculation, AScaleFileRestoresPointsSpacingAndState)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* Name;
        TScaleState State;
        bool Log;
        int Count;
        double Step, Min, Max;
        const char* SpacingColumn; // column 34 of line 2: 1 logarithmic, 2 linear
        const char* StateColumn;   // column 54: 1 count, 2 step
    };
    // Each case makes four points, which the line counts below rely on: a step of 300 from 100 to
    // 1000 gives 100, 400, 700 and 1000.
    const Case cases[] = {
        {"step", TScaleState::ssStep, false, 0, 300, 100, 1000, "2", "2"},
        {"linear count", TScaleState::ssCount, false, 4, 0, 120, 1500, "2", "1"},
        {"logarithmic count", TScaleState::ssCount, true, 4, 0, 80, 1400, "1", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto saved = NewCalc(c.Min, c.Max);
        saved->SetState(c.State);
        saved->SetLogCalc(c.Log);
        saved->Count = c.Count;
        saved->StepKeV = c.Step;
        saved->Compute();
        ASSERT_EQ(saved->Rows().size(), 4u);
        const QString file = dir.filePath(QString::fromLatin1(c.Name) + ".enx");
        QString error;
        ASSERT_TRUE(saved->SaveScaleFile(file, error)) << error.toStdString();

        // The records stand in their columns.
        const QStringList lines = ReadAll(file).split("\r\n");
        // Five opening lines, three records for each of the four energies, and the empty text
        // after the last line end make 18.
        ASSERT_EQ(lines.size(), 5 + 3 * 4 + 1);
        EXPECT_EQ(lines[0], "290XX   *Fake ENSDF2 B- DECAY");
        EXPECT_EQ(lines[1].left(12), "290 27 I    ");
        EXPECT_EQ(lines[1].mid(12).trimmed().split(' ', Qt::SkipEmptyParts),
                  QStringList({"5", "4", c.SpacingColumn, "4", c.StateColumn}));
        // Positions in the second line matter as well as the words. mid counts from 0, so index 33
        // is column 34 and index 53 is column 54.
        EXPECT_EQ(lines[1].mid(22, 1), "4");
        EXPECT_EQ(lines[1].mid(33, 1), c.SpacingColumn);
        EXPECT_EQ(lines[1].mid(53, 1), c.StateColumn);
        // The tenth character is taken from the line itself, so the check fixes the nine before it
        // and leaves the level's first digit open.
        EXPECT_EQ(lines[5].left(10), "    2  L " + lines[5].mid(9, 1));
        EXPECT_EQ(lines[6], "       B 0.0         25.0");
        EXPECT_EQ(lines[7].mid(21, 4), "25.0");
        EXPECT_EQ(lines[7].mid(55), "0.0");
        EXPECT_TRUE(lines.last().isEmpty());

        // Loaded into a calculation of other settings, the same spacing and energies return.
        auto loaded = NewCalc(50, 2000);
        // The calculation starts in another state and with 77 and 9, numbers that none of the
        // cases use, so a value the load failed to set would show.
        loaded->SetState(c.State == TScaleState::ssStep ? TScaleState::ssCount : TScaleState::ssStep);
        loaded->StepKeV = 77;
        loaded->Count = 9;
        ASSERT_TRUE(loaded->LoadScaleFile(file, error)) << error.toStdString();
        EXPECT_EQ(loaded->State, c.State);
        EXPECT_EQ(loaded->LogCalc, c.Log);
        EXPECT_EQ(loaded->Summary().Points, 4);
        // Only the number that the restored state works with is compared: the step for ssStep, the
        // count otherwise.
        if (c.State == TScaleState::ssStep)
            EXPECT_DOUBLE_EQ(loaded->StepKeV, c.Step);
        else
            EXPECT_EQ(loaded->Count, c.Count);
        const std::vector<double> before = TableEnergies(*saved), after = TableEnergies(*loaded);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_NEAR(after[i], before[i], 1e-2) << i;
    }
}

TEST(EfCalculation, AForeignScaleIsTakenAsItsEnergiesAndABrokenOneChangesNothing)
{
    auto calc = NewCalc();
    calc->Compute();
    const auto before = calc->Rows();

    // Each text breaks at another place: nothing at all, a first line that does not begin with
    // 290, a second line without its numbers, a point count of 0, and a count that is not a
    // number.
    const QString broken[] = {
        "",
        "291XX   *Fake ENSDF2 B- DECAY\r\n290 27 I    3         2\r\n",
        "290XX\r\n290 27 I\r\n",
        "290XX\r\n290 27 I    3         0\r\n",
        "290XX\r\n290 27 I    3         x\r\n",
    };
    for (const QString& text : broken) {
        EXPECT_FALSE(calc->LoadScaleText(text)) << text.toStdString();
        // Rows and state must stay as they were, so a text has to be found good before anything is
        // replaced. ssStep is the state a new calculation starts in.
        EXPECT_EQ(calc->Rows(), before);
        EXPECT_EQ(calc->State, TScaleState::ssStep);
    }

    // No spacing word: a scale made elsewhere, its "G" records as they stand ("g" in any case).
    const QString foreign = "290xx  made by hand\r\n290 27 I    4         3\r\n"
                            "    1  G 122.06     50\r\n    2  L 244.7\r\n    3  g 344.28\r\n    4  G  1408.01\r\n";
    // The L record is passed over and three energies remain, agreeing with the 3 in the second
    // line. The 50 after the first energy is ignored, and the extra blank before 1408.01 does no
    // harm.
    ASSERT_TRUE(calc->LoadScaleText(foreign));
    EXPECT_EQ(calc->State, TScaleState::ssManual);
    EXPECT_FALSE(calc->LogCalc);
    EXPECT_EQ(TableEnergies(*calc), std::vector<double>({122.06, 344.28, 1408.01}));
    double eff = 0, deff = 0;
    calc->Entry().Dovazovizi(std::log10(344.28), eff, deff, false);
    EXPECT_EQ(calc->Rows()[1][1], TEffCalculation::EffText(eff));
    // Recomputing keeps a loaded scale's energies.
    calc->Compute();
    EXPECT_EQ(TableEnergies(*calc), std::vector<double>({122.06, 344.28, 1408.01}));

    QString error;
    EXPECT_FALSE(calc->LoadScaleFile("/nonexistent/x.enx", error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(EfCalculation, TheTableBecomesACalculatedRegistrationSection)
{
    QTemporaryDir dir;
    const QString efr = dir.filePath("table.efr");
    auto calc = NewCalc();
    calc->SetState(TScaleState::ssStep);
    calc->StepKeV = 300;
    calc->Compute();
    QString error;
    ASSERT_TRUE(calc->SaveEfrSection(efr, false, error)) << error.toStdString();
    {
        TIniFile ini(efr);
        // The section is named by detector, geometry and the word Calc. Its keys keep a fixed
        // order: nine descriptive ones, then Calc, then one for each energy, named by the energy
        // text of its row.
        const QString section = "HPGe-1;Point 10cm;Calc";
        EXPECT_EQ(ini.ReadSection(section),
                  QStringList({"Detector", "Geometry", "Volume,ml", "Density,g/cm3", "Material", "Thick,mm",
                               "DThick,mm", "Distance,cm", "CorrectionFile", "Calc", "100.0", "400.0", "700.0",
                               "1000.0"}));
        EXPECT_EQ(ini.ReadString(section, "Calc", ""), "1000,3,1");
        EXPECT_EQ(ini.ReadString(section, "Distance,cm", ""), "10");
        // The value begins with the efficiency and uncertainty texts of the row; with a step of
        // 300 from 100, the key 400.0 is row 1.
        EXPECT_EQ(ini.ReadString(section, "400.0", ""),
                  calc->Rows()[1][1] + "," + calc->Rows()[1][2] + ",Calc,0,0,0");
    }

    // The same section again: nothing is written unless it may be replaced.
    calc->StepKeV = 450;
    calc->Compute();
    const QString first = ReadAll(efr);
    // A refusal returns false and leaves the error empty, which is how a caller tells a section
    // that already exists from a failed write.
    EXPECT_FALSE(calc->SaveEfrSection(efr, false, error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(ReadAll(efr), first);
    ASSERT_TRUE(calc->SaveEfrSection(efr, true, error));
    TIniFile ini(efr);
    // Skipping the ten leading keys leaves the energies. The section is replaced, not merged:
    // 400.0 and 700.0 are gone, and a step of 450 gives 100, 550 and 1000.
    EXPECT_EQ(ini.ReadSection("HPGe-1;Point 10cm;Calc").mid(10), QStringList({"100.0", "550.0", "1000.0"}));

    // The text table is written as it is shown.
    const QString txt = dir.filePath("table.txt");
    ASSERT_TRUE(calc->SaveText(txt, error));
    EXPECT_EQ(ReadAll(txt), calc->Lines().join("\r\n") + "\r\n");
}

TEST(EfCalculation, AnEntryIsBuiltFromTheValidLinesOfACalculation)
{
    QTemporaryDir dir;
    auto engine = dialogtest::SectionDocument(dir);
    ASSERT_FALSE(engine->EffNuclideList.empty());
    // One line made not valid leaves the entry.
    effreg::TNuclLine& invalid = *engine->EffNuclideList.front()->Nuclide.LinesList.front();
    invalid.Valid = false;
    // The expected count and limits come from the lines that are still valid, by their library
    // energy and not the measured one. The starting limits 1e9 and 0 give way to the first valid
    // line.
    int valid = 0;
    double lo = 1e9, hi = 0;
    for (const auto& s : engine->EffNuclideList)
        for (const auto& l : s->Nuclide.LinesList)
            if (l->Valid) {
                ++valid;
                lo = std::min(lo, l->LibEnergy());
                hi = std::max(hi, l->LibEnergy());
            }
    double minEn = 0, maxEn = 0;
    auto entry = TEffCalculation::EntryFromEngine(*engine, minEn, maxEn);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->EffPoints().Count(), valid);
    EXPECT_DOUBLE_EQ(minEn, lo);
    EXPECT_DOUBLE_EQ(maxEn, hi);
    EXPECT_EQ(entry->EntryType(), effValues);
    EXPECT_EQ(entry->Detector(), efftest::Detector);
    // The points must rise in energy; equal neighbours are allowed, since lines of different
    // nuclides may share an energy.
    for (int i = 1; i < entry->EffPoints().Count(); ++i)
        EXPECT_LE(entry->EffPoints().GetEffPoint(i - 1)->Energy(), entry->EffPoints().GetEffPoint(i)->Energy());

    effreg::TEffEngine empty;
    // Without lines there is no entry at all, so a caller has to check for null before using it.
    EXPECT_EQ(TEffCalculation::EntryFromEngine(empty, minEn, maxEn), nullptr);
}

TEST(EfCalculationForm, TheControlsDriveTheTable)
{
    // Message boxes are recorded instead of waiting for a user, so the recorder has to outlive
    // both dialogs below.
    TMessageRecorder messages;
    TfrmCalculationEff form(NewCalc(), nullptr, "English");
    auto& grid = *form.findChild<QTableWidget*>("GrdEnergy");
    EXPECT_EQ(grid.rowCount(), 19) << "step 50 keV from 100 to 1000";
    EXPECT_TRUE(form.findChild<QRadioButton*>("rbStep")->isChecked());
    EXPECT_FALSE(form.findChild<QSpinBox*>("jvSECount")->isEnabled());
    EXPECT_TRUE(form.findChild<QPushButton*>("btnSaveToFile")->isEnabled());

    form.findChild<QRadioButton*>("rbCount")->click();
    form.findChild<QSpinBox*>("jvSECount")->setValue(10);
    EXPECT_EQ(grid.rowCount(), 10);
    EXPECT_EQ(grid.item(9, 0)->text(), "1000.0");
    EXPECT_EQ(form.findChild<QLabel*>("txtCount")->text(), "Points count: 10");

    // Logarithmic spacing counts points: "Step" cannot be chosen with it.
    form.findChild<QCheckBox*>("chkLog")->click();
    EXPECT_FALSE(form.findChild<QRadioButton*>("rbStep")->isEnabled());
    // Row 1 of ten logarithmic points is 100 times the ninth root of 10, about 129.155 keV.
    EXPECT_EQ(grid.item(1, 0)->text(), TEffCalculation::EnergyText(100 * std::pow(10.0, 1 / 9.0)));
    form.findChild<QCheckBox*>("chkLog")->click();
    EXPECT_TRUE(form.findChild<QRadioButton*>("rbStep")->isEnabled());

    // The range edits take their values when left.
    auto* begin = form.findChild<QDoubleSpinBox*>("edtBeginVal");
    begin->setValue(500);
    // Setting a value by code does not end an edit, so the signal is emitted by hand; without it
    // the table would keep its old range.
    emit begin->editingFinished();
    EXPECT_EQ(grid.item(0, 0)->text(), "500.0");
    EXPECT_EQ(grid.rowCount(), 10);

    auto* energy = form.findChild<QDoubleSpinBox*>("edtEnergy");
    energy->setValue(0.001);
    form.findChild<QPushButton*>("btnCalc")->click();
    EXPECT_DOUBLE_EQ(energy->value(), 0.01);
    energy->setValue(661.66);
    form.findChild<QPushButton*>("btnCalc")->click();
    EXPECT_EQ(form.findChild<QLineEdit*>("edtEff")->text(), form.Calculation().AtEnergy(661.66).Eff);

    // Beyond the calibrated range the efficiency is shown and said to be extrapolated; back inside
    // the saying goes; rows of the table beyond it are set apart and counted.
    auto* outside = form.findChild<QLabel*>("lblOutside");
    struct Asked {
        double energy;
        bool said;
    };
    // The order makes the label appear, vanish and appear again, once above the calibrated range
    // and once below it.
    for (const Asked& a : {Asked{5000, true}, Asked{661.66, false}, Asked{20, true}}) {
        SCOPED_TRACE(a.energy);
        energy->setValue(a.energy);
        form.findChild<QPushButton*>("btnCalc")->click();
        EXPECT_FALSE(form.findChild<QLineEdit*>("edtEff")->text().isEmpty());
        // isHidden looks at the label's own flag, whereas isVisible would also require the dialog
        // to be on screen.
        EXPECT_EQ(!outside->isHidden(), a.said);
        if (a.said) {
            EXPECT_EQ(outside->text(), TEffCalculation::EnergyText(a.energy) +
                                           QString::fromUtf16(u" keV lies outside the calibrated range "
                                                              u"50.0\u20132000.0\u00a0keV: the efficiency is extrapolated."));
        }
    }
    auto* rowsOutside = form.findChild<QLabel*>("txtOutside");
    EXPECT_TRUE(rowsOutside->isHidden());
    auto* end = form.findChild<QDoubleSpinBox*>("edtEndVal");
    end->setValue(3000);
    emit end->editingFinished();
    // Ten points from 500 to 3000 keV lie about 277.8 apart, so the four from about 2166.7 upwards
    // are beyond 2000. They are counted from the grid, and the label must name the same number.
    int beyond = 0;
    for (int r = 0; r < grid.rowCount(); ++r)
        beyond += StrToFloat(grid.item(r, 0)->text(), Fmt) > 2000 ? 1 : 0;
    ASSERT_GT(beyond, 0);
    ASSERT_FALSE(rowsOutside->isHidden());
    EXPECT_TRUE(rowsOutside->text().startsWith(QString::number(beyond) + " of the energies lie outside"))
        << rowsOutside->text().toStdString();
    // Italics set a row outside the range apart; the last row is at 3000 keV, while the first, at
    // 500, stays upright.
    EXPECT_TRUE(grid.item(grid.rowCount() - 1, 1)->font().italic());
    EXPECT_FALSE(grid.item(0, 1)->font().italic());
    end->setValue(1000);
    emit end->editingFinished();
    EXPECT_TRUE(rowsOutside->isHidden());

    // A broken scale file is refused with a message; the table stays.
    QTemporaryDir dir;
    const QString bad = dir.filePath("bad.enx");
    efftest::WriteText(bad, "nothing here\r\n");
    EXPECT_FALSE(form.LoadScale(bad));
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].Text, "Incorrect scale file " + bad);
    EXPECT_EQ(grid.rowCount(), 10);
    {
        TfrmCalculationEff russian(NewCalc(), nullptr, "Russian");
        EXPECT_FALSE(russian.LoadScale(bad));
        ASSERT_EQ(messages.Messages().size(), 2u);
        EXPECT_EQ(messages.Messages()[1].Caption, "Ошибка!");
        EXPECT_EQ(messages.Messages()[1].Text, "Неверный файл шкалы " + bad);
    }

    // A saved step scale brings its begin, step and end back.
    form.findChild<QRadioButton*>("rbStep")->click();
    const QString scale = dir.filePath("s.enx");
    ASSERT_TRUE(form.SaveScale(scale));
    // Leaving the step state first makes its return an effect of the load.
    form.findChild<QRadioButton*>("rbCount")->click();
    ASSERT_TRUE(form.LoadScale(scale));
    EXPECT_TRUE(form.findChild<QRadioButton*>("rbStep")->isChecked());
    EXPECT_DOUBLE_EQ(form.findChild<QDoubleSpinBox*>("edtStep")->value(), 50);
    // The begin is still 500 from the edit above and the end is back at 1000, so a step of 50
    // gives 500 / 50 + 1 = 11 rows.
    EXPECT_EQ(grid.rowCount(), 11);

    // An energy typed beyond the limits is refused with the limit named, never cut to fit; the
    // box keeps the energy it had.
    struct Typed {
        const char* text;
        const char* limit;
    };
    for (const Typed& t : {Typed{"99999999", "10000000"}, Typed{"0.001", "0.01"}}) {
        SCOPED_TRACE(t.text);
        energy->setValue(661.66);
        // Cleared for each text, so that the count of one below belongs to this entry alone.
        messages.Clear();
        energy->selectAll();
        // Keys are sent because a QDoubleSpinBox silently bounds a value set by code; the refusal
        // concerns what is typed. The text was selected first, so the typing replaces it.
        QTest::keyClicks(energy, QString::fromLatin1(t.text));
        QTest::keyClick(energy, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_DOUBLE_EQ(energy->value(), 661.66);
        ASSERT_EQ(messages.Messages().size(), 1u);
        EXPECT_TRUE(messages.Texts()[0].contains(QLatin1String(t.limit))) << messages.Texts()[0].toStdString();
    }
}

TEST(Screenshots, DovazoviziCalculateEfficiency)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    for (const char* language : {"en", "ru"}) {
        // The table covers just the calibrated 50 to 2000 keV, so the first picture shows nothing
        // as extrapolated.
        TfrmCalculationEff form(NewCalc(50, 2000), nullptr,
                                QLatin1String(language) == QLatin1String("ru") ? "Russian" : "English");
        form.findChild<QDoubleSpinBox*>("edtEnergy")->setValue(661.66);
        form.findChild<QPushButton*>("btnCalc")->click();
        EXPECT_FALSE(suite::test::SaveScreenshot(form, "Dovazovizi", "CalculateEfficiency", language).isEmpty());
        // Beyond the calibrated range: the single energy and the table's last rows say so.
        form.findChild<QDoubleSpinBox*>("edtEnergy")->setValue(5000);
        form.findChild<QPushButton*>("btnCalc")->click();
        auto* end = form.findChild<QDoubleSpinBox*>("edtEndVal");
        // With the starting step of 50 keV the last ten rows, 2050 to 2500, now lie beyond the
        // calibrated 2000.
        end->setValue(2500);
        emit end->editingFinished();
        EXPECT_FALSE(
            suite::test::SaveScreenshot(form, "Dovazovizi", "CalculateEfficiencyOutside", language).isEmpty());
    }
}
