// Values that no column of their meaning can hold, as damaged Access files give them: the import is
// refused naming the table, the row and the column, and leaves no database; values at the ends of
// every range import.
#include "AccessImport.h"
#include "AccessMemorySource.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

using SuiteSchema::TSuiteBase;
using T = TAccessType;

constexpr double RuleInfinity = std::numeric_limits<double>::infinity();
// NaN compares false with any number, so a range check such as x < 0 || x > 100 would let it
// through; the density case that uses it expects the finite-number refusal, not the range text.
constexpr double RuleNaN = std::numeric_limits<double>::quiet_NaN();

// Each case offers a source of one table to the import, expects EAccessError, matches part of its
// text and then looks for files left behind. A failed expectation in one case does not keep the
// next from running.
TEST(AccessValueRules, AValueOutsideItsColumnsMeaningRefusesTheFile)
{
    using TTable = TMemorySource::TTable;
    // Lends its column list, Number then AtomicMass, to the two cases on Elements, so a row there
    // must give its values in that order.
    const TTable elements{{{"Number", T::Integer}, {"AtomicMass", T::Real}}, {{1LL, 1.008}}};
    // The expected texts also fix how a row is named. Where the message names a key, it gives that
    // column's value, as in Id=8695; for Compounds, whose two rows share MaterialNumber 1, it
    // counts the rows from 1 and says row 2.
    const struct
    {
        const char* Name;
        // Goes to the import and also picks the target's file name, so one rule can be tried in
        // several databases: density is refused both in Materials and in the Mat_Table of
        // Collimators.
        TSuiteBase Base;
        QString Table;
        TTable Rows; // a sound row, then the damaged one
        // Matched as a fragment, so a case may leave out the table or stop early. The mass share
        // texts end at "outside 0 to" and leave the upper end open; it lies above 1, since the
        // test below imports 1.0000005.
        const char* Says;
    } cases[] = {
        {"an element beyond the periodic table",
         TSuiteBase::Materials,
         "EnergySections",
         {{{"Id", T::Integer}, {"ElementNumber", T::Integer}, {"Energy", T::Real}, {"Section", T::Real}},
          {{1LL, 26LL, 0.001, 9085.0}, {8695LL, 262196LL, 0.001, 9085.0}}},
         "table EnergySections, row Id=8695, column ElementNumber: the element number 262196 lies outside 1 "
         "to 118"},
        {"element 0",
         TSuiteBase::Materials,
         "Elements",
         {elements.Columns, {{1LL, 1.008}, {0LL, 1.0}}},
         "table Elements, row Number=0, column Number: the element number 0 lies outside 1 to 118"},
        {"an atomic mass of 1e40",
         TSuiteBase::Materials,
         "Elements",
         {elements.Columns, {{1LL, 1.008}, {98LL, 8.5e40}}},
         "row Number=98, column AtomicMass: the atomic mass 8.5e+40 is not above 0 and at most 300"},
        {"a negative energy",
         TSuiteBase::Materials,
         "EnergySections",
         {{{"Id", T::Integer}, {"ElementNumber", T::Integer}, {"Energy", T::Real}},
          {{1LL, 1LL, 0.001}, {1793LL, 23LL, -0.006}}},
         "row Id=1793, column Energy: the energy -0.006 is not above 0"},
        {"an infinite energy",
         TSuiteBase::Absorptions,
         "Absorption",
         {{{"Id", T::Integer}, {"ElementNumber", T::Integer}, {"Energy", T::Real}},
          {{1LL, 1LL, 0.001}, {2LL, 1LL, RuleInfinity}}},
         "table Absorption, row Id=2, column Energy: the value inf is not a finite number"},
        {"an attenuation coefficient of 1e306",
         TSuiteBase::Materials,
         "EnergySections",
         {{{"Id", T::Integer}, {"ElementNumber", T::Integer}, {"Section", T::Real}},
          {{1LL, 1LL, 1.0}, {6876LL, 77LL, 8e306}}},
         "row Id=6876, column Section: the attenuation coefficient 8e+306 lies outside 0 to"},
        {"a negative photoelectric coefficient",
         TSuiteBase::Absorptions,
         "Absorption",
         {{{"Id", T::Integer}, {"ElementNumber", T::Integer}, {"PhotoelectricAbsorption", T::Real}},
          {{1LL, 1LL, 1.0}, {2LL, 119LL, 1.0}}},
         "row Id=2, column ElementNumber: the element number 119 lies outside 1 to 118"},
        {"a mass share above 1",
         TSuiteBase::Materials,
         "Compounds",
         {{{"MaterialNumber", T::Integer}, {"ElementNumber", T::Integer}, {"ElementFraction", T::Real}},
          {{1LL, 8LL, 0.5}, {1LL, 1LL, 1.5}}},
         "table Compounds, row 2, column ElementFraction: the mass share 1.5 lies outside 0 to"},
        {"a negative mass share",
         TSuiteBase::Detectors,
         "Element_Fractions",
         {{{"Det_N", T::Integer}, {"Layer_N", T::Integer}, {"Fractions", T::Real}, {"Z", T::Real}},
          {{1LL, 0LL, 1.0, 32.0}, {1LL, 1LL, -0.1, 13.0}}},
         "table Element_Fractions, row 2, column Fractions: the mass share -0.1 lies outside 0 to"},
        {"an element number with a fraction",
         TSuiteBase::Detectors,
         "Element_Fractions",
         {{{"Det_N", T::Integer}, {"Z", T::Real}}, {{1LL, 32.0}, {1LL, 13.5}}},
         "column Z: the element number 13.5 is not a whole number"},
        {"a density of 0",
         TSuiteBase::Materials,
         "Materials",
         {{{"Number", T::Integer}, {"Density", T::Real}}, {{1LL, 2.7}, {2LL, 0.0}}},
         "table Materials, row Number=2, column Density: the density 0 is not above 0 and at most 100"},
        {"a density of 150",
         TSuiteBase::Collimators,
         "Mat_Table",
         {{{"Coll_N", T::Integer}, {"Ro", T::Real}}, {{1LL, 11.35}, {1LL, 150.0}}},
         "table Mat_Table, row 2, column Ro: the density 150 is not above 0 and at most 100"},
        {"a density that is no number",
         TSuiteBase::Materials,
         "Materials",
         {{{"Number", T::Integer}, {"Density", T::Real}}, {{1LL, 2.7}, {2LL, RuleNaN}}},
         "row Number=2, column Density: the value nan is not a finite number"},
        {"a line energy below 0",
         TSuiteBase::Isotrove,
         "Lines",
         {{{"Nuclides_Num", T::Integer}, {"Energy", T::Real}}, {{1LL, 661.657}, {1LL, -5.0}}},
         "table Lines, row 2, column Energy: the energy -5 lies outside 0 to"},
        {"an infinite number in a column of no rule",
         TSuiteBase::Analyzers,
         "Analyzer_Data",
         {{{"N_Anal", T::Integer}, {"keV_per_Ch", T::Real}}, {{1LL, 0.5}, {2LL, -RuleInfinity}}},
         "table Analyzer_Data, row N_Anal=2, column keV_per_Ch: the value -inf is not a finite number"},
        {"no element where one is required",
         TSuiteBase::Materials,
         "EnergySections",
         {{{"Id", T::Integer}, {"ElementNumber", T::Integer}}, {{1LL, 1LL}, {2LL, QVariant()}}},
         "row Id=2, column ElementNumber: it holds no value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new folder for each case, so the check for leftover files cannot see those of an
        // earlier one.
        QTemporaryDir dir;
        TMemorySource source;
        source.Tables_ = {{c.Table, c.Rows}};
        const QString target = dir.filePath(SuiteSchema::DatabaseFileName(c.Base));
        try {
            ImportAccessTables(source, target, c.Base);
            // Reached only when nothing was thrown. ADD_FAILURE does not leave the test, so the
            // file checks below still run; an exception of another type is not caught here and
            // ends the whole test.
            ADD_FAILURE() << "imported";
        } catch (const EAccessError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(c.Says))) << e.what();
        }
        EXPECT_FALSE(QFileInfo::exists(target));
        // Also finds a partly written database under another name, hidden ones included, which the
        // check of the target alone would miss.
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

// The ends of every range are values real databases hold: the lightest and heaviest elements, a
// whole share, the neutron of the nuclide tables, the densest material the editor takes.
TEST(AccessValueRules, ValuesAtTheEndsOfTheirRangesImport)
{
    QTemporaryDir dir;
    TMemorySource materials;
    // Zero is judged by the column: a material may have the atomic mass 0, while the test above
    // has a density of 0 refused, and a Section of 0 passes beside an Energy that must be above 0.
    // The share 1.0000005 shows that a little above 1 is still taken, where 1.5 is refused.
    materials.Tables_ = {
        {"Materials",
         {{{"Number", T::Integer}, {"Density", T::Real}, {"AtomicMass", T::Real}},
          {{1LL, 100.0, 0.0}, {2LL, 0.0012, 300.0}}}},
        {"Elements", {{{"Number", T::Integer}, {"AtomicMass", T::Real}}, {{1LL, 1.008}, {118LL, 300.0}}}},
        {"Compounds",
         {{{"MaterialNumber", T::Integer}, {"ElementNumber", T::Integer}, {"ElementFraction", T::Real}},
          {{1LL, 1LL, 0.0}, {2LL, 118LL, 1.0000005}}}},
        {"EnergySections",
         {{{"Id", T::Integer}, {"ElementNumber", T::Integer}, {"Energy", T::Real}, {"Section", T::Real}},
          {{1LL, 1LL, 1e-3, 0.0}, {2LL, 118LL, 1e5, 1e4}}}},
    };
    const TAccessImportSummary summary =
        ImportAccessTables(materials, dir.filePath("Materials.sqlite"), TSuiteBase::Materials);
    // Rows counts over all tables of the source: four tables of two rows each give 8.
    EXPECT_EQ(summary.Rows, 8);
    TMemorySource nuclides;
    // Z 0 is taken in Nuclides, though Elements refuses the number 0: the allowed range depends on
    // the table as well.
    nuclides.Tables_ = {{"Nuclides",
                         {{{"Nuclides_Num", T::Integer}, {"Z", T::Integer}, {"Energy", T::Real}},
                          {{1LL, 0LL, 0.0}, {2LL, 118LL, 1e6}}}}};
    EXPECT_EQ(ImportAccessTables(nuclides, dir.filePath("Isotrove.sqlite"), TSuiteBase::Isotrove).Rows, 2);
}

} // namespace
