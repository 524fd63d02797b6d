#include "ExampleDatabases.h"
#include "SuiteLinks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>

using SuiteSchema::TSuiteBase;

namespace {

// One SQLite connection, removed from Qt's registry when it goes.
class Connection
{
public:
    explicit Connection(const QString& file) : FName(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!QFileInfo::exists(file) || !db.open())
            ADD_FAILURE() << "cannot open " << file.toStdString();
    }
    ~Connection()
    {
        QSqlDatabase::database(FName, false).close();
        QSqlDatabase::removeDatabase(FName);
    }
    QSqlDatabase Db() const { return QSqlDatabase::database(FName, false); }

private:
    QString FName;
};

// The database file a link names: "Data Source=" relative to the link's folder or absolute.
QString linkTarget(const QString& linkFile)
{
    QFile f(linkFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll()).trimmed();
    const QString key = QStringLiteral("Data Source=");
    const qsizetype at = text.indexOf(key);
    if (!text.startsWith(QStringLiteral("Provider=SQLite;")) || at < 0)
        return {};
    return QFileInfo(linkFile).absoluteDir().absoluteFilePath(
        text.mid(at + key.size()).section(QLatin1Char(';'), 0, 0));
}

// Every value of one column of a query, in row order.
std::vector<QVariant> column(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    std::vector<QVariant> values;
    while (q.next())
        values.push_back(q.value(0));
    return values;
}

double number(QSqlDatabase db, const QString& sql)
{
    const auto values = column(db, sql);
    EXPECT_EQ(values.size(), 1u) << sql.toStdString();
    return values.empty() ? std::nan("") : values.front().toDouble();
}

const QString kBuiltDatabases = QStringLiteral(SUITE_BIN_DIR "/Databases");

// Opens every suite database of the example through the links of a program folder.
class ExampleFolder : public ::testing::Test
{
protected:
    void OpenThroughLinks(const QString& programFolder)
    {
        for (const SuiteSchema::TBaseSchema& b : SuiteSchema::AllBases()) {
            // Programs name their links in their own letter case.
            const QString link = SuiteLinks::FindLinkFile(programFolder, b.BaseName.toLower());
            ASSERT_FALSE(link.isEmpty())
                << b.BaseName.toStdString() << " has no link in " << programFolder.toStdString();
            FDb[b.Base] = std::make_unique<Connection>(linkTarget(link));
        }
    }
    QSqlDatabase Db(TSuiteBase base) const { return FDb.at(base)->Db(); }

    std::map<TSuiteBase, std::unique_ptr<Connection>> FDb;
};

TEST_F(ExampleFolder, BuiltFolderOpensThroughTheLinksOfTheProgramFolder)
{
    OpenThroughLinks(QStringLiteral(SUITE_BIN_DIR));
    EXPECT_EQ(number(Db(TSuiteBase::Detectors), QStringLiteral("SELECT COUNT(*) FROM Detectors")), 2);
    EXPECT_GT(number(Db(TSuiteBase::Materials), QStringLiteral("SELECT COUNT(*) FROM Materials")), 0);
}

// A program folder elsewhere (another disk, another user's folder) reaches a databases folder through
// links that name it by its absolute path.
TEST_F(ExampleFolder, FolderWrittenAnewOpensFromAProgramFolderElsewhere)
{
    QTemporaryDir databases, program;
    ASSERT_TRUE(QFile::copy(QDir(kBuiltDatabases).filePath(QStringLiteral("Materials.sqlite")),
                            databases.filePath(QStringLiteral("Materials.sqlite"))));
    ASSERT_TRUE(QFile::copy(QDir(kBuiltDatabases).filePath(QStringLiteral("Absorptions.sqlite")),
                            databases.filePath(QStringLiteral("Absorptions.sqlite"))));
    {
        Connection materials(databases.filePath(QStringLiteral("Materials.sqlite")));
        Example::WriteDatabases(databases.path(), TExampleMaterials(materials.Db()));
    }
    std::vector<TSuiteBase> all;
    for (const SuiteSchema::TBaseSchema& b : SuiteSchema::AllBases())
        all.push_back(b.Base);
    SuiteLinks::WriteLinks(program.path(), databases.path(), all);

    OpenThroughLinks(program.path());
    for (const SuiteSchema::TBaseSchema& b : SuiteSchema::AllBases())
        for (const SuiteSchema::TTable& t : b.Tables)
            EXPECT_FALSE(Db(b.Base).record(t.Name).isEmpty())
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
    OpenThroughLinks(QStringLiteral(SUITE_BIN_DIR));
    const QSqlDatabase configs = Db(TSuiteBase::Configs);
    const QSqlDatabase detectors = Db(TSuiteBase::Detectors);
    const QSqlDatabase collimators = Db(TSuiteBase::Collimators);
    const QSqlDatabase objects = Db(TSuiteBase::Objects);
    const QSqlDatabase materials = Db(TSuiteBase::Materials);

    QSqlQuery c(configs);
    ASSERT_TRUE(c.exec(
        QStringLiteral("SELECT ID, Det_N, Col_N, Object_N, Source_N, X, Y, Z, Phi, Theta FROM Config")));
    int seen = 0;
    while (c.next()) {
        ++seen;
        SCOPED_TRACE("Config " + c.value(0).toString().toStdString());
        for (int i = 5; i < 10; ++i)
            EXPECT_FALSE(c.value(i).isNull());
        const QString det = c.value(1).toString(), coll = c.value(2).toString();
        const QString object = c.value(3).toString(), group = c.value(4).toString();

        // Detector: its type, the dimension set of its type and five layers of complete composition.
        const QString type =
            column(detectors, "SELECT Type FROM Detectors WHERE Det_N = " + det).at(0).toString();
        const QString prefix =
            type == QStringLiteral("Coaxial") ? QStringLiteral("DC_") : QStringLiteral("DS_");
        const QSqlRecord dims = detectors.record(QStringLiteral("Dimensions"));
        QSqlQuery d(detectors);
        ASSERT_TRUE(d.exec("SELECT * FROM Dimensions WHERE Det_N = " + det) && d.next());
        for (int i = 0; i < dims.count(); ++i) {
            if (dims.fieldName(i).startsWith(prefix)) {
                EXPECT_GT(d.value(i).toDouble(), 0) << dims.fieldName(i).toStdString();
            }
        }
        for (const QString& key : {QStringLiteral("Det_N = ") + det, QStringLiteral("Coll_N = ") + coll}) {
            const QSqlDatabase db = key.startsWith(QLatin1Char('D')) ? detectors : collimators;
            QSqlQuery layer(db);
            ASSERT_TRUE(
                layer.exec("SELECT Layer_N, Ro, N_elements FROM Mat_Table WHERE Ro IS NOT NULL AND " + key));
            while (layer.next()) {
                const QString where = key + " AND Layer_N = " + layer.value(0).toString();
                EXPECT_GT(layer.value(1).toDouble(), 0);
                const auto elements =
                    column(db, "SELECT Element FROM Element_Fractions WHERE " + where + " ORDER BY Element");
                ASSERT_EQ(elements.size(), layer.value(2).toUInt());
                for (std::size_t i = 0; i < elements.size(); ++i)
                    EXPECT_EQ(elements[i].toUInt(), i);
                EXPECT_NEAR(number(db, "SELECT SUM(Fractions) FROM Element_Fractions WHERE " + where), 1.0,
                            1e-9);
            }
        }
        EXPECT_EQ(column(collimators, "SELECT Type FROM Collimators WHERE Coll_N = " + coll).size(), 1u);

        // Object: every sample of its tree has parameters and a material of the materials database.
        std::vector<QVariant> pending =
            column(objects, "SELECT N_Sample FROM Objects WHERE N_Object = " + object);
        ASSERT_EQ(pending.size(), 1u);
        int cells = 0;
        bool emits = false;
        while (!pending.empty()) {
            const QString s = pending.back().toString();
            pending.pop_back();
            ++cells;
            EXPECT_EQ(
                column(objects, "SELECT SampleParam1 FROM SampleParameters WHERE N_Sample = " + s).size(),
                1u);
            const QString matter =
                column(objects, "SELECT N_Matter FROM Sample WHERE N_Sample = " + s).at(0).toString();
            EXPECT_GT(number(materials, "SELECT Density FROM Materials WHERE Number = " + matter), 0);
            EXPECT_FALSE(
                column(materials, "SELECT ElementNumber FROM Compounds WHERE MaterialNumber = " + matter)
                    .empty());
            for (const QVariant& child :
                 column(objects, "SELECT N_SampleComponent FROM SampleComponents WHERE N_Sample = " + s))
                pending.push_back(child);
            const auto spectra =
                column(objects, "SELECT N_EnergySpectrum FROM Source WHERE N_Source = " + group +
                                    " AND N_Sample = " + s);
            if (!spectra.empty()) {
                emits = true;
                EXPECT_EQ(column(objects,
                                 "SELECT EnergySpectrum FROM SampleEnergySpectrum WHERE N_EnergySpectrum = " +
                                     spectra.front().toString())
                              .size(),
                          1u);
            }
        }
        EXPECT_GE(cells, 2);
        EXPECT_TRUE(emits) << "no sample of the object carries the configuration's source";
    }
    EXPECT_EQ(seen, 2);
}

// The source lines and the water volume carry the values the example promises.
TEST_F(ExampleFolder, SourceLinesAndWaterVolumeHaveTheirValues)
{
    OpenThroughLinks(QStringLiteral(SUITE_BIN_DIR));
    const QSqlDatabase objects = Db(TSuiteBase::Objects);
    const QString text =
        column(objects, QStringLiteral("SELECT EnergySpectrum FROM SampleEnergySpectrum")).at(0).toString();
    std::vector<std::pair<double, double>> lines;
    for (const QString& token : text.split(QLatin1Char(' ')))
        lines.push_back({token.section(QLatin1Char(':'), 0, 0).toDouble(),
                         token.section(QLatin1Char(':'), 1, 1).toDouble()});
    // keV, photons per second 30 days after the attestation of 10 kBq each
    const double days = 30;
    auto rate = [&](double percent, double halfLifeYears) {
        return 1e4 * percent / 100 * std::exp(-std::numbers::ln2 * days / (halfLifeYears * 365.25));
    };
    const std::vector<std::pair<double, double>> expected = {{26.345, rate(2.31, 432.6)},
                                                             {59.541, rate(35.92, 432.6)},
                                                             {661.657, rate(85.10, 30.08)},
                                                             {1173.228, rate(99.85, 5.2711)},
                                                             {1332.492, rate(99.9826, 5.2711)}};
    ASSERT_EQ(lines.size(), expected.size()) << text.toStdString();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_DOUBLE_EQ(lines[i].first, expected[i].first);
        EXPECT_NEAR(lines[i].second, expected[i].second, 5e-4 * expected[i].second);
    }
    QSqlQuery water(objects);
    ASSERT_TRUE(
        water.exec(QStringLiteral("SELECT SampleParam1, SampleParam2 FROM SampleParameters WHERE N_Sample = "
                                  "(SELECT N_SampleComponent FROM SampleComponents WHERE N_Sample = "
                                  "(SELECT N_Sample FROM Objects WHERE N_Object = %1))")
                       .arg(Example::WaterObject)) &&
        water.next());
    const double height = water.value(0).toDouble(), radius = water.value(1).toDouble();
    EXPECT_NEAR(std::numbers::pi * radius * radius * height, Example::WaterVolume, 1e-9);
}

// The materials come from the materials database; a name it lacks is an error naming the material.
TEST(ExampleMaterials, MissingMaterialIsAnErrorNamingIt)
{
    Connection materials(kBuiltDatabases + QStringLiteral("/Materials.sqlite"));
    const TExampleMaterials source(materials.Db());
    const TExampleMaterial lead = source.Get(QStringLiteral("Свинец"));
    ASSERT_EQ(lead.Elements.size(), 1u);
    EXPECT_EQ(lead.Elements.front().Z, 82);
    EXPECT_NEAR(lead.Density, 11.35, 1e-9);
    try {
        source.Get(QStringLiteral("Унобтаний"));
        ADD_FAILURE() << "an unknown material must be refused";
    } catch (const EExampleError& e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QStringLiteral("Унобтаний")), -1) << e.what();
    }
}

} // namespace
