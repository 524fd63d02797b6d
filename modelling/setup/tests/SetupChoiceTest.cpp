// The stored configurations of a set-up: only those with results are listed, per analyzer in the
// generate-spectra mode; a chosen one gives its placement, view and sources back. A detector is
// renamed in a SQLite file and on a server alike.

#include "SetupChoice.h"
#include "SetupTestSupport.h"
#include "TestPgServer.h"

#include <gtest/gtest.h>

using namespace SetupTest;
using B = SuiteSchema::TSuiteBase;

namespace {

// Adds a database of configurations and one of results to the stored objects. The base class is
// built first, so the folder exists by the time Empty puts files into it from the initializer
// list.
struct TConfigsFixture : TObjectsFixture
{
    TConfigsFixture()
        : Configs(Empty("Configs.sqlite", B::Configs)), AppSpecs(Empty("AppSpecs.sqlite", B::AppSpecsDB))
    {
        // ID, name, detector, collimator, object, source group, X, Y, Z, above, effect
        const QVariantList rows[] = {
            {1, "Near", 1, 2, 5, 11, 1.234, 8.5, 0.0, false, "Volume,ml=12,5\nDensity=1"},
            {2, "Far", 1, 2, 5, 12, 0.0, 0.0, 20.0, true, ""},
            {3, "NoResults", 1, 2, 5, 13, 0.0, 0.0, 0.0, false, ""},
            {4, "OtherObject", 1, 2, 6, 14, 0.0, 0.0, 0.0, false, "Volume,ml=abc"},
            {5, "OtherCollimator", 1, 3, 5, 15, 0.0, 0.0, 0.0, false, ""},
        };
        // Each list binds its eleven values by position, so the order in rows above must follow
        // the column order here.
        for (const QVariantList& r : rows)
            Configs.Execute(QStringLiteral("INSERT INTO Config (ID, ConfigName, Det_N, Col_N, Object_N, Source_N, X, Y, Z, "
                                           "Vector, Effect) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                            r);
        // Configuration 3 is left out on purpose: it fits detector, collimator and object, and
        // only its lack of results keeps it off the list. Near has results of analyzer 1 and Far
        // of analyzer 2, which lets the tests tell the analyzers apart.
        for (auto [config, analyzer] : {std::pair{1, 1}, {2, 2}, {4, 1}, {5, 1}})
            AppSpecs.Execute(QStringLiteral("INSERT INTO AppSpecs (Config_ID, N_Anal) VALUES (?, ?)"), {config, analyzer});
    }
    // Creates a SQLite file in the fixture's folder with the tables of the given base and no rows.
    // It uses nothing but the base class's folder, and so may be called before the members below
    // are built.
    TDbConnection Empty(const char* file, B base)
    {
        TDbConnection db = TDbConnection::OpenSQLite(Folder.File(QString::fromLatin1(file)));
        SuiteSchema::EnsureSchema(db, base);
        return db;
    }
    TDbConnection Configs;
    TDbConnection AppSpecs;
};

// Keeps the order of the list, so comparing the result checks the order of the configurations too.
QStringList Names(const std::vector<TConfigEntry>& list)
{
    QStringList names;
    for (const TConfigEntry& e : list)
        names << e.Name;
    return names;
}

} // namespace

TEST(SetupChoice, OnlyConfigurationsWithResultsAreListed)
{
    TConfigsFixture f;
    // Of the five rows, 3 has no results, 4 belongs to object 6 and 5 to collimator 3, which
    // leaves Near and Far.
    EXPECT_EQ(Names(TSetupChoice(f.Configs, &f.AppSpecs).Configurations(1, 2, 5)), (QStringList{"Near", "Far"}));
    EXPECT_EQ(Names(TSetupChoice(f.Configs, &f.AppSpecs, 2).Configurations(1, 2, 5)), (QStringList{"Far"}));
    // With no results database there are no results to be found, so the list is empty rather than
    // unfiltered.
    EXPECT_TRUE(TSetupChoice(f.Configs, nullptr).Configurations(1, 2, 5).empty());
    // Object 6 comes from configuration 4. Configuration 5 has results too, but with collimator 3,
    // and adds nothing.
    EXPECT_EQ(TSetupChoice(f.Configs, &f.AppSpecs).ObjectsWithResults(1, 2), (QSet<int>{5, 6}));
    EXPECT_EQ(TSetupChoice(f.Configs, &f.AppSpecs, 2).ObjectsWithResults(1, 2), (QSet<int>{5}));
}

TEST(SetupChoice, AChosenConfigurationGivesItsPlacementSourcesAndVolume)
{
    TConfigsFixture f;
    const TSetupChoice choice(f.Configs, &f.AppSpecs);
    const auto near = choice.Configuration(1);
    ASSERT_TRUE(near);
    EXPECT_EQ(near->SourceGroup, 11);
    EXPECT_EQ(near->X, 1.234);
    EXPECT_FALSE(near->Above);
    // The text is "Volume,ml=12,5": the first comma belongs to the key and the second is a decimal
    // comma, so the value is 12.5.
    EXPECT_EQ(EffectVolume(near->Effect), 12.5);
    EXPECT_TRUE(choice.Configuration(2)->Above);
    // The volume here reads "abc". A value that is not a number gives no volume, just as an empty
    // effect does.
    EXPECT_FALSE(EffectVolume(choice.Configuration(4)->Effect));
    EXPECT_FALSE(EffectVolume(QString()));
    EXPECT_FALSE(choice.Configuration(99));

    // The sources of the run go to the parts by their sample numbers.
    const int root = f.StoreDrum();
    TPartsLoad load = LoadObjectParts(f.Data, f.Objects, root, false);
    // Group 11 puts Cs on Box and Soil on Ball. Group 12 puts a source on Drum, which must not
    // turn up when group 11 is asked for.
    f.Objects.Execute(QStringLiteral("INSERT INTO Source (N_Source, Name_Source, N_Sample, N_EnergySpectrum, Enabled) "
                                     "VALUES (11, 'Cs', ?, 4, 1), (11, 'Soil', ?, 5, 0), (12, 'Other', ?, 6, 1)"),
                      {root + 1, root + 2, root});
    // Only spectrum 5 is in the list, so Soil finds its entry while Cs, with spectrum 4, stays
    // without one.
    TSourceList list;
    auto soil = std::make_unique<TEnergySpectrum>();
    soil->N_EnergySpectrum = 5;
    // The key is kept because soil is moved away here and can no longer be used to find the entry.
    const TSourceKey soilKey = list.Add(std::move(soil));
    TObjectSetup setup;
    setup.SetParts(load.Parts);
    TEnergySpectrum dropped;
    dropped.Name = QStringLiteral("Dropped before");
    // Drum gets a source that group 11 does not have, to show that setting the stored sources
    // clears the earlier ones first. The ASSERT below makes sure there was something to clear.
    setup.AttachToParts({0}, dropped, 77);
    ASSERT_TRUE(setup.Parts()[0].HasSource());
    setup.SetStoredSources(StoredSources(f.Objects, 11), list);
    const auto& p = setup.Parts();
    EXPECT_FALSE(p[0].HasSource());
    EXPECT_EQ(p[1].SourceName, QStringLiteral("Cs"));
    EXPECT_EQ(p[1].SourceUnit, QStringLiteral("Bq"));
    EXPECT_EQ(p[1].SourceRef, 0); // not in the list
    // Soil is stored with Enabled = 0, which stands for activity per kilogram; Cs has 1 and is in
    // Bq.
    EXPECT_EQ(p[2].SourceUnit, QStringLiteral("Bq/kg"));
    EXPECT_EQ(p[2].N_EnergySpectrum, 5);
    EXPECT_EQ(p[2].SourceRef, soilKey);
}

TEST(SetupChoice, AStoredSourceWithoutEnabledTakesTheUnitOfItsSpectrum)
{
    TConfigsFixture f;
    // Spectrum 7 is per kilogram (a "/" in its unit, not in its name), 8 in Bq with a "/" in its
    // name only; 9 is not stored.
    f.Objects.Execute(QStringLiteral("INSERT INTO SampleEnergySpectrum (N_EnergySpectrum, EnergySpectrum, Comments) "
                                     "VALUES (7, '661.7:1', 'Soil___Bq/kg'), (8, '661.7:1', 'Cs/Co mix___Bq')"));
    // NULL in Enabled leaves the unit to the spectrum. The fourth row uses the per-kilogram
    // spectrum 7 but says 1 itself, and the stored value wins.
    f.Objects.Execute(QStringLiteral("INSERT INTO Source (N_Source, Name_Source, N_Sample, N_EnergySpectrum, Enabled) "
                                     "VALUES (21, 'Soil', 1, 7, NULL), (21, 'Mix', 2, 8, NULL), (21, 'Gone', 3, 9, NULL), "
                                     "(21, 'Said', 4, 7, 1)"));
    const auto rows = StoredSources(f.Objects, 21);
    ASSERT_EQ(rows.size(), 4u);
    // False means per kilogram. A source whose spectrum is gone counts as Bq.
    const std::pair<const char*, bool> expected[] = {{"Soil", false}, {"Mix", true}, {"Gone", true}, {"Said", true}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].Name, QString::fromLatin1(expected[i].first));
        EXPECT_EQ(rows[i].Enabled, expected[i].second) << expected[i].first;
    }
}

TEST(SetupChoice, TheSpectrometerListHoldsDetectorsWithAResponseAndPairsWithAMatrix)
{
    const std::vector<TNumberedName> detectors{{"HPGe", 1}, {"NaI", 2}, {"New", 3}};
    const std::vector<TNumberedName> analyzers{{"MCA-1", 1}, {"MCA-4", 4}};
    const auto response = [](int d) { return d != 3; }; // the new detector has none yet
    // Detector 3 has a matrix with every analyzer, so nothing but its missing response can keep it
    // off the lists.
    const auto matrix = [](int d, int a) { return (d == 1 && a == 4) || (d == 2 && a != 0) || d == 3; };
    const auto texts = [](const std::vector<TSpectrometerEntry>& entries) {
        QStringList t;
        for (const TSpectrometerEntry& e : entries)
            t << QStringLiteral("%1 %2/%3").arg(e.Text).arg(e.Detector).arg(e.Analyzer);
        return t;
    };
    // HPGe is listed with analyzer 1 although matrix(1, 1) is false: outside the generate-spectra
    // mode the matrix does not decide.
    EXPECT_EQ(texts(SpectrometerEntries(detectors, analyzers, false, response, matrix)),
              (QStringList{"HPGe 1/1", "NaI 2/1"}));
    // A detector with a matrix but no response is not listed even in the generate-spectra mode.
    EXPECT_EQ(texts(SpectrometerEntries(detectors, analyzers, true, response, matrix)),
              (QStringList{"HPGe--MCA-4 1/4", "NaI--MCA-1 2/1", "NaI--MCA-4 2/4"}));
    // The entries of this mode are pairs, so without analyzers there are none, whatever the
    // detectors have.
    EXPECT_TRUE(SpectrometerEntries(detectors, {}, true, response, matrix).empty());
}

class SetupChoiceOn : public ::testing::TestWithParam<TDbProvider>
{
};

TEST_P(SetupChoiceOn, RenamingADetectorKeepsNamesApartAndStoresTheTrimmedName)
{
    if (GetParam() == TDbProvider::PostgreSQL)
        SUITE_REQUIRE_PG();
    TConfigsFixture f;
    TDbConnection detectors = GetParam() == TDbProvider::SQLite
                                  ? f.Empty("Detectors.sqlite", B::Detectors)
                                  : TDbConnection::Open(TestPg::NewDatabase(QStringLiteral("detectors")));
    // For SQLite this is the second call, since Empty has already made the tables, so EnsureSchema
    // has to accept a schema that is already there. The server database gets its tables here.
    SuiteSchema::EnsureSchema(detectors, B::Detectors);
    detectors.Execute(QStringLiteral("INSERT INTO Detectors (Det_N, Name, Type) VALUES (1, 'HPGe 1', 'Coaxial'), "
                                     "(2, 'NaI', 'Scintillator')"));
    // Reads the name back from the table. For a number that is not stored the result is an empty
    // string, which the last case expects.
    const auto name = [&](int d) {
        return detectors.Scalar(QStringLiteral("SELECT Name FROM Detectors WHERE Det_N = ?"), {d}).toString();
    };
    // The cases share one database and run in order: the three after the first expect the name it
    // stored, and "nai" clashes only while detector 2 is still called NaI. That clash also shows
    // that names differing in case alone count as the same.
    const std::tuple<int, const char*, TRenameOutcome, const char*> cases[] = {
        {1, "  HPGe 40% ", TRenameOutcome::Renamed, "HPGe 40%"},
        {1, "HPGe 40%", TRenameOutcome::Unchanged, "HPGe 40%"},
        {1, "   ", TRenameOutcome::Empty, "HPGe 40%"},
        {1, "nai", TRenameOutcome::Taken, "HPGe 40%"},
        // Quotes and SQL in a name are a name like any other.
        {2, "NaI'); DELETE FROM Detectors; --", TRenameOutcome::Renamed, "NaI'); DELETE FROM Detectors; --"},
        {7, "Other", TRenameOutcome::Missing, ""},
    };
    for (const auto& [detector, typed, outcome, stored] : cases) {
        EXPECT_EQ(RenameDetector(detectors, detector, QString::fromUtf8(typed)), outcome) << typed;
        EXPECT_EQ(name(detector), QString::fromUtf8(stored)) << typed;
    }
    // Both rows are still there, so the DELETE within the name was stored as text and not run, and
    // renaming the missing detector 7 added no row.
    EXPECT_EQ(detectors.Scalar(QStringLiteral("SELECT COUNT(*) FROM Detectors")).toInt(), 2);
}

INSTANTIATE_TEST_SUITE_P(Providers, SetupChoiceOn, ::testing::Values(TDbProvider::SQLite, TDbProvider::PostgreSQL),
                         TestPg::ProviderName);
