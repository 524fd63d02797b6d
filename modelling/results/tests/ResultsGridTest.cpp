// The results grid without its window: the rows of the chosen objects with their names, the three
// name lists, filtering by chosen names (compared as values, whatever characters a name holds) and
// sorting by column titles.

#include "ResultsFixture.h"
#include "ResultsGrid.h"

#include "ExampleDatabases.h"
#include "GeodraftTestFolder.h"

#include <gtest/gtest.h>

using SuiteSchema::TSuiteBase;

namespace {

struct TGridFixture
{
    TGridFixture()
        : Folder(Test.CopyExampleDatabases(QStringLiteral("Databases")))
    {
        ResultsFixture::AddComputedResults(Folder);
        Configs = std::make_unique<TDbConnection>(TGeodraftTestFolder::Open(Folder, TSuiteBase::Configs));
        AppSpecs = std::make_unique<TDbConnection>(TGeodraftTestFolder::Open(Folder, TSuiteBase::AppSpecsDB));
    }
    bool Fill(TResultsGrid& grid, const std::vector<int>& objects)
    {
        return grid.Fill(*Configs, *AppSpecs, objects, Detectors, Analyzers, Collimators);
    }
    std::vector<qint64> Shown(const TResultsGrid& grid) const
    {
        std::vector<qint64> ids;
        for (const int i : grid.Shown())
            ids.push_back(grid.Rows()[static_cast<std::size_t>(i)].N_Config);
        return ids;
    }

    TGeodraftTestFolder Test;
    QString Folder;
    std::unique_ptr<TDbConnection> Configs, AppSpecs;
    std::vector<TListedRecord> Detectors{{Example::HpgeDetector, "HPGe coaxial"}, {Example::NaiDetector, "NaI(Tl) 63x63"}};
    std::vector<TListedRecord> Analyzers{{Example::Analyzer, "Analyzer 8192 channels"},
                                         {ResultsFixture::NaiAnalyzer, "Analyzer 2048 channels"}};
    std::vector<TListedRecord> Collimators{{Example::LeadCollimator, "Lead collimator type 1"},
                                           {Example::NoCollimator, "No collimator"}};
};

const QString kHpge = QStringLiteral("HPGe coaxial");
const QString kNai = QStringLiteral("NaI(Tl) 63x63");
const QString kA8192 = QStringLiteral("Analyzer 8192 channels");
const QString kA2048 = QStringLiteral("Analyzer 2048 channels");
const QString kLead = QStringLiteral("Lead collimator type 1");
const QString kNone = QStringLiteral("No collimator");

} // namespace

TEST(ResultsGrid, ListsEveryConfigurationOfTheChosenObjectsWithItsNames)
{
    TGridFixture f;
    TResultsGrid grid;
    // The water cylinder first, then the point source: rows follow the objects' order.
    ASSERT_TRUE(f.Fill(grid, {Example::WaterObject, Example::PointObject}));
    struct TExpected
    {
        qint64 id;
        QString det, coll, analiz;
        bool hasSpectrum;
    };
    const TExpected expected[] = {
        {2, kHpge, kNone, kA8192, true},
        {3, kNai, kNone, kA2048, true},
        {4, kHpge, kNone, "---", false}, // its spectrum holds no data
        {5, kNai, kNone, kA2048, true},
        {6, kNai, "", "---", false}, // no results row, a collimator that is not listed
        {1, kHpge, kLead, kA8192, true},
    };
    ASSERT_EQ(grid.Rows().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const TResultRow& r = grid.Rows()[i];
        EXPECT_EQ(r.N_Config, expected[i].id);
        EXPECT_EQ(r.Det, expected[i].det);
        EXPECT_EQ(r.Coll, expected[i].coll);
        EXPECT_EQ(r.Analiz, expected[i].analiz);
        EXPECT_EQ(r.HasSpectrum, expected[i].hasSpectrum);
    }
    EXPECT_EQ(grid.Rows()[0].Config, "Water cylinder 200 ml; on the detector; No collimator");
    EXPECT_TRUE(grid.Rows()[0].Eff.startsWith("[HPGe coaxial;Water cylinder 200 ml"));
    EXPECT_EQ(grid.Rows()[5].Object, Example::PointObject);
    // Detectors sorted, analyzers after "---" (the one of the row without spectrum data too),
    // collimators in the order met; each once.
    EXPECT_EQ(grid.DetectorNames(), QStringList({kHpge, kNai}));
    EXPECT_EQ(grid.AnalyzerNames(), QStringList({"---", kA8192, kA2048}));
    EXPECT_EQ(grid.CollimatorNames(), QStringList({kNone, kLead}));
    // Unfiltered and unsorted, every row is shown in table order.
    EXPECT_EQ(f.Shown(grid), (std::vector<qint64>{2, 3, 4, 5, 6, 1}));

    // No object chosen, or one without configurations: nothing is added.
    TResultsGrid empty;
    EXPECT_FALSE(f.Fill(empty, {}));
    EXPECT_FALSE(f.Fill(empty, {42}));
    EXPECT_TRUE(empty.Rows().empty());
    EXPECT_EQ(empty.AnalyzerNames(), QStringList{"---"});
    grid.Clear();
    EXPECT_TRUE(grid.Rows().empty());
    EXPECT_TRUE(grid.Shown().empty());
    EXPECT_EQ(grid.AnalyzerNames(), QStringList{"---"});
}

TEST(ResultsGrid, FiltersByTheChosenNamesOfTheThreeLists)
{
    TGridFixture f;
    TResultsGrid grid;
    ASSERT_TRUE(f.Fill(grid, {Example::PointObject, Example::WaterObject}));
    struct TCase
    {
        const char* name;
        QSet<QString> dets, anals, colls;
        std::vector<qint64> shown;
    };
    const TCase cases[] = {
        {"two detectors, analyzer ---, one collimator", {kHpge, kNai}, {"---"}, {kNone}, {4}},
        {"one detector alone", {kHpge}, {}, {}, {1, 2, 4}},
        {"nothing chosen narrows nothing", {}, {}, {}, {1, 2, 3, 4, 5, 6}},
        {"an analyzer alone", {}, {kA8192}, {}, {1, 2}},
        {"a collimator and an analyzer", {}, {kA2048, "---"}, {kNone}, {3, 4, 5}},
        {"a name no row has", {"Ge well"}, {}, {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        grid.SetFilter(c.dets, c.anals, c.colls);
        EXPECT_EQ(f.Shown(grid), c.shown);
    }
    // Every name chosen: exactly the rows whose detector and collimator were found.
    grid.ChooseAll();
    EXPECT_EQ(f.Shown(grid), (std::vector<qint64>{1, 2, 3, 4, 5}));
    EXPECT_EQ(grid.ChosenAnalyzers().size(), 3);
}

TEST(ResultsGrid, NamesWithQuotesAndFilterSyntaxAreOnlyEverComparedAsValues)
{
    TGridFixture f;
    // Names as a user may type them in the detector editor.
    const QString quoted = QStringLiteral("O'Neil's HPGe ') or ([Det]<>'");
    const QString brackets = QStringLiteral("[Det]='NaI(Tl) 63x63'");
    f.Detectors = {{Example::HpgeDetector, quoted}, {Example::NaiDetector, brackets}};
    f.Collimators[1].Name = QStringLiteral("None\" OR 1=1 --");
    TResultsGrid grid;
    ASSERT_TRUE(f.Fill(grid, {Example::PointObject, Example::WaterObject}));
    EXPECT_EQ(grid.DetectorNames(), QStringList({brackets, quoted}));

    grid.SetFilter({quoted}, {}, {});
    EXPECT_EQ(f.Shown(grid), (std::vector<qint64>{1, 2, 4}));
    grid.SetFilter({brackets}, {}, {f.Collimators[1].Name});
    EXPECT_EQ(f.Shown(grid), (std::vector<qint64>{3, 5}));
    grid.SetFilter({QStringLiteral("O'Neil")}, {}, {});
    EXPECT_TRUE(grid.Shown().empty());
}

TEST(ResultsGrid, ATitleSortsDescendingFirstThenAlternates)
{
    TGridFixture f;
    TResultsGrid grid;
    ASSERT_TRUE(f.Fill(grid, {Example::PointObject, Example::WaterObject}));
    EXPECT_EQ(grid.SortOrder(), "");
    // Config names: 1 "Point source...", 2 "Water cylinder 200 ml; on the detector...",
    // 3 "Water cylinder 200 ml; NaI; 2 cm", 4 "Water cylinder 200 ml; efficiencies only",
    // 5 "water cylinder 200 ml; NaI; 2 cm" (3 and 5 differ only in case), 6 "Water cylinder 200 ml;
    // no results".
    struct TStep
    {
        TResultColumn column;
        QString order;
        std::vector<qint64> shown;
    };
    const TStep steps[] = {
        {TResultColumn::Config, "CONFIG DESC", {2, 6, 5, 3, 4, 1}},
        {TResultColumn::Config, "CONFIG ASC", {1, 4, 3, 5, 6, 2}},
        {TResultColumn::Config, "CONFIG DESC", {2, 6, 5, 3, 4, 1}},
        // Another column sorts descending; equal values keep table order.
        {TResultColumn::Det, "DET DESC", {3, 5, 6, 1, 2, 4}},
        {TResultColumn::Det, "DET ASC", {1, 2, 4, 3, 5, 6}},
        {TResultColumn::Analiz, "ANALIZ DESC", {1, 2, 3, 5, 4, 6}},
        {TResultColumn::Analiz, "ANALIZ ASC", {4, 6, 3, 5, 1, 2}},
        {TResultColumn::Coll, "COLL DESC", {2, 3, 4, 5, 1, 6}},
        {TResultColumn::N_Config, "N_CONFIG DESC", {6, 5, 4, 3, 2, 1}},
        {TResultColumn::Config, "CONFIG DESC", {2, 6, 5, 3, 4, 1}},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.order.toStdString());
        grid.TitleClick(s.column);
        EXPECT_EQ(grid.SortOrder(), s.order);
        EXPECT_EQ(f.Shown(grid), s.shown);
    }
    // The order holds through a filter and a refill.
    grid.SetFilter({kHpge}, {}, {});
    EXPECT_EQ(f.Shown(grid), (std::vector<qint64>{2, 4, 1}));
    grid.Clear();
    ASSERT_TRUE(f.Fill(grid, {Example::WaterObject}));
    grid.SetFilter({}, {}, {});
    EXPECT_EQ(f.Shown(grid), (std::vector<qint64>{2, 6, 5, 3, 4}));
}
