/*
 * Checks the example databases in two forms: the folder the build made, read through the link
 * files beside the programs, and a folder written anew into temporary directories. The fixture
 * holds one open connection per suite database; a test fills that map with one of the two opening
 * methods first and then queries through Db. The main test follows keys from one database to the
 * next, from a configuration to its detector, collimator and object, then down the object's
 * samples to their materials. The final test stands outside the fixture and opens the materials
 * database by its path.
 */
#include "ExampleDatabases.h"
#include "DbLink.h"
#include "SuiteLinks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

using SuiteSchema::TSuiteBase;

namespace {

// Every value of one column of a query, in row order.
std::vector<QVariant> column(TDbConnection& db, const QString& sql, const QVariantList& params = {})
{
    // A query without rows gives an empty vector, so callers either check the size or use at(0),
    // which throws and so fails the test when the row is missing.
    QSqlQuery q = db.Query(sql, params);
    std::vector<QVariant> values;
    while (q.next())
        values.push_back(q.value(0));
    return values;
}

// Reads a single value and records a failure unless the query gives exactly one row. Without a row
// the result is NaN, which also fails the comparison made by the caller; an SQL NULL reads as 0.
double number(TDbConnection& db, const QString& sql, const QVariantList& params = {})
{
    const auto values = column(db, sql, params);
    EXPECT_EQ(values.size(), 1u) << sql.toStdString();
    return values.empty() ? std::nan("") : values.front().toDouble();
}

// The macro is a string literal, so the compiler joins it with the folder name. This folder
// belongs to the build, and tests only read or copy from it.
const QString kBuiltDatabases = QStringLiteral(SUITE_BIN_DIR "/Databases");

// Opens every suite database of the example through the links of a program folder.
class ExampleFolder : public ::testing::Test
{
protected:
    // As the programs open them (bringing each to the schema).
    void OpenThroughLinks(const QString& programFolder)
    {
        // emplace keeps an entry that already exists, so a test calls one of the two opening
        // methods, once, before its first use of Db.
        for (const SuiteSchema::TBaseSchema& b : SuiteSchema::AllBases())
            FDb.emplace(b.Base, SuiteLinks::OpenSuiteDatabase(programFolder, b.Base));
    }
    // Read-only, so that the tests leave the built folder as the build made it.
    void ReadThroughLinks(const QString& programFolder)
    {
        for (const SuiteSchema::TBaseSchema& b : SuiteSchema::AllBases()) {
            // Programs name their links in their own letter case.
            const QString link = FindLinkFile(programFolder, b.BaseName.toLower());
            // A failed ASSERT leaves only this method, not the test. The databases after the
            // missing link then stay unopened, and Db throws when the test asks for one of them.
            ASSERT_FALSE(link.isEmpty())
                << b.BaseName.toStdString() << " has no link in " << programFolder.toStdString();
            TDbLink target = ReadLinkFile(link);
            // Set after the link is read, so that it replaces whatever options the link file
            // carries.
            target.Options = QStringLiteral("QSQLITE_OPEN_READONLY");
            FDb.emplace(b.Base, TDbConnection::Open(target));
        }
    }
    // at() throws for a database that was not opened instead of adding an entry to the map.
    TDbConnection& Db(TSuiteBase base) { return FDb.at(base); }

    // Owns the connections. Google Test builds a new fixture object for each test, so the map
    // starts empty every time.
    std::map<TSuiteBase, TDbConnection> FDb;
};

TEST_F(ExampleFolder, BuiltFolderOpensThroughTheLinksOfTheProgramFolder)
{
    // The programs' own folder serves as the program folder here, because its links are the ones
    // under test.
    ReadThroughLinks(QStringLiteral(SUITE_BIN_DIR));
    // The number of detectors is fixed by the example, while the materials list may grow without a
    // change here.
    EXPECT_EQ(number(Db(TSuiteBase::Detectors), QStringLiteral("SELECT COUNT(*) FROM Detectors")), 2);
    EXPECT_GT(number(Db(TSuiteBase::Materials), QStringLiteral("SELECT COUNT(*) FROM Materials")), 0);
}

// A program folder elsewhere (another disk, another user's folder) reaches a databases folder through
// links that name it by its absolute path.
TEST_F(ExampleFolder, FolderWrittenAnewOpensFromAProgramFolderElsewhere)
{
    // Two unrelated directories, so a link that relied on the databases lying below the program
    // folder would fail.
    QTemporaryDir databases, program;
    // Materials and Absorptions are inputs here: WriteDatabases takes its materials from the
    // first, and all databases are linked and opened below. Working on copies leaves the built
    // folder untouched.
    ASSERT_TRUE(QFile::copy(QDir(kBuiltDatabases).filePath(QStringLiteral("Materials.sqlite")),
                            databases.filePath(QStringLiteral("Materials.sqlite"))));
    ASSERT_TRUE(QFile::copy(QDir(kBuiltDatabases).filePath(QStringLiteral("Absorptions.sqlite")),
                            databases.filePath(QStringLiteral("Absorptions.sqlite"))));
    {
        // The inner block ends the life of this connection before the same file is opened again
        // through its link.
        TDbConnection materials =
            TDbConnection::OpenSQLite(databases.filePath(QStringLiteral("Materials.sqlite")));
        Example::WriteDatabases(databases.path(), TExampleMaterials(materials));
    }
    // Unlike the exampledb tool, which leaves out the databases owned by materialsdb, this test
    // links every one, since the new program folder has no links yet.
    std::vector<TSuiteBase> all;
    for (const SuiteSchema::TBaseSchema& b : SuiteSchema::AllBases())
        all.push_back(b.Base);
    SuiteLinks::WriteLinks(program.path(), databases.path(), all);

    OpenThroughLinks(program.path());
    // Qt returns an empty record for a table that does not exist, so this finds each table of the
    // schema that is absent from its file.
    for (const SuiteSchema::TBaseSchema& b : SuiteSchema::AllBases())
        for (const SuiteSchema::TTable& t : b.Tables)
            EXPECT_FALSE(Db(b.Base).Database().record(t.Name).isEmpty())
                << b.BaseName.toStdString() << "." << t.Name.toStdString();
    EXPECT_EQ(number(Db(TSuiteBase::Configs), QStringLiteral("SELECT COUNT(*) FROM Config")), 2);
    // Nothing but the databases was written into the databases folder.
    EXPECT_TRUE(QDir(databases.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty());
}

// Every value the generators read to model a configuration is there and sound: the rows a
// configuration names exist, each layer's composition is complete, and every sample of an object has
// its parameters and a material with a density and a composition.
TEST_F(ExampleFolder, ConfigurationsAreCompleteForTheModellingChain)
{
    ReadThroughLinks(QStringLiteral(SUITE_BIN_DIR));
    // The references stay valid for the whole test because nothing is added to or removed from the
    // map after the opening.
    TDbConnection& detectors = Db(TSuiteBase::Detectors);
    TDbConnection& collimators = Db(TSuiteBase::Collimators);
    TDbConnection& objects = Db(TSuiteBase::Objects);
    TDbConnection& materials = Db(TSuiteBase::Materials);

    // The code below reads columns by position: 1 to 4 are the keys into the other databases, 5 to
    // 9 the placement of the detector. Keep the order of the list when changing it.
    QSqlQuery c =
        Db(TSuiteBase::Configs)
            .Query(QStringLiteral("SELECT ID, Det_N, Col_N, Object_N, Source_N, X, Y, Z, Phi, Theta "
                                  "FROM Config"));
    // Counts the configurations, since an empty Config table would otherwise pass without a single
    // check.
    int seen = 0;
    while (c.next()) {
        ++seen;
        SCOPED_TRACE("Config " + c.value(0).toString().toStdString());
        // X, Y, Z, Phi and Theta may be zero but not NULL.
        for (int i = 5; i < 10; ++i)
            EXPECT_FALSE(c.value(i).isNull());
        const QVariant det = c.value(1), coll = c.value(2), object = c.value(3), group = c.value(4);

        // Detector: its type and the dimension set of its type.
        const QString type =
            column(detectors, QStringLiteral("SELECT Type FROM Detectors WHERE Det_N = ?"), {det})
                .at(0)
                .toString();
        // A detector of any type other than Coaxial is checked against the DS_ columns.
        const QString prefix =
            type == QStringLiteral("Coaxial") ? QStringLiteral("DC_") : QStringLiteral("DS_");
        // Supplies the column names in table order. SELECT * returns the same order, so one index
        // serves both the names and the values.
        const QSqlRecord dims = detectors.Database().record(QStringLiteral("Dimensions"));
        QSqlQuery d = detectors.Query(QStringLiteral("SELECT * FROM Dimensions WHERE Det_N = ?"), {det});
        ASSERT_TRUE(d.next());
        // Only the columns of the detector's own type must be positive. For a Coaxial detector DC_
        // columns are checked and DS_ columns passed over. A NULL reads as 0 and fails too.
        for (int i = 0; i < dims.count(); ++i) {
            if (dims.fieldName(i).startsWith(prefix)) {
                EXPECT_GT(d.value(i).toDouble(), 0) << dims.fieldName(i).toStdString();
            }
        }
        // Layers of the detector and of the collimator with material: complete compositions.
        const std::pair<TDbConnection*, QVariant> owners[] = {{&detectors, det}, {&collimators, coll}};
        // Detectors and collimators both have Mat_Table and Element_Fractions and differ only in
        // the key column, so one loop serves both, telling them apart by the address of the
        // connection.
        for (const auto& [db, key] : owners) {
            const QString keyColumn = db == &detectors ? QStringLiteral("Det_N") : QStringLiteral("Coll_N");
            // A column name cannot be bound as a parameter, so it is put into the text while the
            // key value is bound. Layers whose Ro is NULL have no material and are left out.
            QSqlQuery layer =
                db->Query(QStringLiteral(
                              "SELECT Layer_N, Ro, N_elements FROM Mat_Table WHERE Ro IS NOT NULL AND %1 = ?")
                              .arg(keyColumn),
                          {key});
            while (layer.next()) {
                EXPECT_GT(layer.value(1).toDouble(), 0);
                // Common tail of the two queries on a layer's elements; both bind the owner's key
                // first and the layer number second.
                const QString where =
                    QStringLiteral(" FROM Element_Fractions WHERE %1 = ? AND Layer_N = ?").arg(keyColumn);
                const auto elements = column(
                    *db, QStringLiteral("SELECT Element") + where + QStringLiteral(" ORDER BY Element"),
                    {key, layer.value(0)});
                // Must stop the test on a mismatch, as the stored N_elements and the rows would
                // then describe different compositions.
                ASSERT_EQ(elements.size(), layer.value(2).toUInt());
                // Element is a running index within the layer, starting at 0 without gaps: with
                // N_elements of 3 the sorted rows must read 0, 1, 2.
                for (std::size_t i = 0; i < elements.size(); ++i)
                    EXPECT_EQ(elements[i].toUInt(), i);
                // The sum over no rows is NULL and reads as 0, so a layer with a density but no
                // elements fails here even if N_elements is 0.
                EXPECT_NEAR(
                    number(*db, QStringLiteral("SELECT SUM(Fractions)") + where, {key, layer.value(0)}), 1.0,
                    1e-9);
            }
        }
        // The layer loop passes silently when a collimator has no layers, so the existence of its
        // row needs a check of its own.
        EXPECT_EQ(column(collimators, QStringLiteral("SELECT Type FROM Collimators WHERE Coll_N = ?"), {coll})
                      .size(),
                  1u);

        // Object: every sample of its tree has parameters and a material of the materials database.
        std::vector<QVariant> pending =
            column(objects, QStringLiteral("SELECT N_Sample FROM Objects WHERE N_Object = ?"), {object});
        // The list begins with the object's root sample alone and serves as a stack for a
        // depth-first walk of the sample tree.
        ASSERT_EQ(pending.size(), 1u);
        int cells = 0;
        bool emits = false;
        // Ends when no sample is left to visit, which requires that SampleComponents has no cycle.
        // A sample reached through two parents is checked and counted twice.
        while (!pending.empty()) {
            const QVariant s = pending.back();
            pending.pop_back();
            ++cells;
            EXPECT_EQ(column(objects,
                             QStringLiteral("SELECT SampleParam1 FROM SampleParameters WHERE N_Sample = ?"),
                             {s})
                          .size(),
                      1u);
            // N_Matter refers to Number in the materials database. That is a separate file, where
            // no SQLite foreign key reaches, so the link is verified by hand.
            const QVariant matter =
                column(objects, QStringLiteral("SELECT N_Matter FROM Sample WHERE N_Sample = ?"), {s}).at(0);
            EXPECT_GT(
                number(materials, QStringLiteral("SELECT Density FROM Materials WHERE Number = ?"), {matter}),
                0);
            EXPECT_FALSE(
                column(materials,
                       QStringLiteral("SELECT ElementNumber FROM Compounds WHERE MaterialNumber = ?"),
                       {matter})
                    .empty());
            for (const QVariant& child :
                 column(objects,
                        QStringLiteral("SELECT N_SampleComponent FROM SampleComponents WHERE N_Sample = ?"),
                        {s}))
                pending.push_back(child);
            // A source group may be attached to some samples and not to others, so an empty result
            // is fine for a single sample; emits records whether at least one carries it.
            const auto spectra = column(
                objects,
                QStringLiteral("SELECT N_EnergySpectrum FROM Source WHERE N_Source = ? AND N_Sample = ?"),
                {group, s});
            if (!spectra.empty()) {
                emits = true;
                EXPECT_EQ(
                    column(objects,
                           QStringLiteral(
                               "SELECT EnergySpectrum FROM SampleEnergySpectrum WHERE N_EnergySpectrum = ?"),
                           {spectra.front()})
                        .size(),
                    1u);
            }
        }
        // The root sample and at least one component inside it.
        EXPECT_GE(cells, 2);
        EXPECT_TRUE(emits) << "no sample of the object carries the configuration's source";
    }
    EXPECT_EQ(seen, 2);
}

// The source lines and the water volume carry the values the example promises.
TEST_F(ExampleFolder, SourceLinesAndWaterVolumeHaveTheirValues)
{
    ReadThroughLinks(QStringLiteral(SUITE_BIN_DIR));
    TDbConnection& objects = Db(TSuiteBase::Objects);
    const QString text =
        column(objects, QStringLiteral("SELECT EnergySpectrum FROM SampleEnergySpectrum")).at(0).toString();
    std::vector<std::pair<double, double>> lines;
    // The text is a list of energy:rate pairs separated by single spaces. split keeps empty parts,
    // so a doubled or trailing space would add a 0:0 line and fail the size check below.
    for (const QString& token : text.split(QLatin1Char(' ')))
        lines.push_back({token.section(QLatin1Char(':'), 0, 0).toDouble(),
                         token.section(QLatin1Char(':'), 1, 1).toDouble()});
    // keV, photons per second 30 days after the attestation of 10 kBq each
    const double days = 30;
    // Activity times yield times decay, with 365.25 days to the year. For 85.10 % and 30.08 years:
    // 8510 photons per second at the start, times exp(-0.001893), gives about 8494 after 30 days.
    auto rate = [&](double percent, double halfLifeYears) {
        return 1e4 * percent / 100 * std::exp(-std::numbers::ln2 * days / (halfLifeYears * 365.25));
    };
    // Compared by position, so the order must be that of the stored text, which is ascending
    // energy.
    const std::vector<std::pair<double, double>> expected = {{26.345, rate(2.31, 432.6)},
                                                             {59.541, rate(35.92, 432.6)},
                                                             {661.657, rate(85.10, 30.08)},
                                                             {1173.228, rate(99.85, 5.2711)},
                                                             {1332.492, rate(99.9826, 5.2711)}};
    // Guards the indexing of expected in the loop below.
    ASSERT_EQ(lines.size(), expected.size()) << text.toStdString();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Energies must match to within a few units in the last place, rates to 0.05 %, so 8494
        // may differ by about 4.2.
        EXPECT_DOUBLE_EQ(lines[i].first, expected[i].first);
        EXPECT_NEAR(lines[i].second, expected[i].second, 5e-4 * expected[i].second);
    }
    // Goes from the object to its root sample, then to the component inside it, which is the
    // water.
    QSqlQuery water = objects.Query(
        QStringLiteral("SELECT SampleParam1, SampleParam2 FROM SampleParameters WHERE N_Sample = "
                       "(SELECT N_SampleComponent FROM SampleComponents WHERE N_Sample = "
                       "(SELECT N_Sample FROM Objects WHERE N_Object = ?))"),
        {Example::WaterObject});
    ASSERT_TRUE(water.next());
    // For this sample the first parameter is the height of a cylinder and the second its radius.
    const double height = water.value(0).toDouble(), radius = water.value(1).toDouble();
    EXPECT_NEAR(std::numbers::pi * radius * radius * height, Example::WaterVolume, 1e-9);
}

// The materials come from the materials database; a name it lacks is an error naming the material.
TEST(ExampleMaterials, MissingMaterialIsAnErrorNamingIt)
{
    // Needs one database only, so it opens the file directly and read-only instead of using the
    // fixture.
    TDbLink link;
    link.DataSource = kBuiltDatabases + QStringLiteral("/Materials.sqlite");
    link.Options = QStringLiteral("QSQLITE_OPEN_READONLY");
    TDbConnection materials = TDbConnection::Open(link);
    const TExampleMaterials source(materials);
    // Materials are looked up by Russian name. Lead comes from the formula Pb, hence a single
    // element with Z = 82.
    const TExampleMaterial lead = source.Get(QStringLiteral("Свинец"));
    ASSERT_EQ(lead.Elements.size(), 1u);
    EXPECT_EQ(lead.Elements.front().Z, 82);
    EXPECT_NEAR(lead.Density, 11.35, 1e-9);
    try {
        source.Get(QStringLiteral("Унобтаний"));
        // Reached only if Get returns instead of throwing.
        ADD_FAILURE() << "an unknown material must be refused";
    } catch (const EExampleError& e) {
        // The message is decoded as UTF-8 before the search because the name is Cyrillic; indexOf
        // gives -1 when the name is absent.
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QStringLiteral("Унобтаний")), -1) << e.what();
    }
}

} // namespace
