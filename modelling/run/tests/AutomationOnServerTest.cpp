// The automation start with the set-up and result databases on a PostgreSQL server: Geodraft's
// databases folder naming the server's link, or the links of the objects, configurations, matrices
// and spectra databases naming it while the rest stays in files. The run stores the same
// configuration and source group as on the files, the programs it starts save onto the server, and
// a run that fails removes what it wrote there; two Geodrafts storing runs at once lose nothing.

#include "AutomationRun.h"

#include "ExampleDatabases.h"
#include "GeodraftServerFolder.h"
#include "GeodraftSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <gtest/gtest.h>

using B = SuiteSchema::TSuiteBase;

namespace {

const QString kWater = QStringLiteral("Water cylinder 200 ml; on the detector; No collimator");
const QString kSpectrometer = QStringLiteral("HPGe coaxial--Analyzer 8192 channels");

constexpr int kRunsEach = 5; // runs of each of the two writers
const char* const kWriterFolder = "SUITE_TEST_AUTOMATION_FOLDER";

// The databases the modelling run writes and the programs it starts save into.
const std::vector<B> kRunBases = {B::Objects, B::Configs, B::AppSpecsDB, B::ResMatrices, B::OrvellasDB};

enum class TWhere
{
    Files,
    ServerFolder,
    ServerLinks
};

class TServerAutomation
{
public:
    explicit TServerAutomation(TWhere where)
    {
        Dbs = Folder.CopyExampleDatabases(QStringLiteral("Databases"));
        for (const char* name : {"Lumenar", "Wendal"})
            QFile::link(QStringLiteral(GENERATOR_STANDIN), Folder.File(QString::fromLatin1(name)));
        qputenv("GEODRAFT_GENERATOR_EFFICIENCIES", "(661.657;2.000e-03;4.000e-05);");
        qunsetenv("GEODRAFT_GENERATOR_MODE");
        qunsetenv("GEODRAFT_GENERATOR_MODE_WENDAL");
        // The detector's responses and the pair's matrix, as the response and matrix programs leave them.
        TGeodraftTestFolder::AddResponses(Dbs, {Example::HpgeDetector});
        TGeodraftTestFolder::Open(Dbs, B::ResMatrices)
            .Execute(QStringLiteral(
                         "INSERT INTO Matrix_Main (N_Det, N_Anal, File_Name) VALUES (?, ?, 'd1a1.mtx')"),
                     {Example::HpgeDetector, Example::Analyzer});
        QDir().mkpath(Folder.File(QStringLiteral("DRMatrix")));
        QFile(Folder.File(QStringLiteral("DRMatrix/d1a1.mtx"))).open(QIODevice::WriteOnly);
        Results = Folder.File(QStringLiteral("results"));
        QDir().mkpath(Results);

        Written = Dbs;
        if (where != TWhere::Files) {
            Written = MoveDatabasesToServer(Folder, Dbs);
            if (where == TWhere::ServerFolder) {
                TGeodraftSettings settings;
                settings.DatabasesFolder = Written;
                settings.Save(Folder.Paths().GeodraftIni);
            } else {
                LinkDatabasesToServer(Folder, Dbs, Written, kRunBases);
            }
        }
        qputenv("GEODRAFT_GENERATOR_DATABASES", Written.toLocal8Bit());
    }

    int Run() { return RunIn(Folder.Paths(), Results, Out, Err); }

    // One automation start of Geodraft in the program folder of paths.
    static int RunIn(const TGeodraftPaths& paths, const QString& results, QString& outText, QString& errText)
    {
        TGeodraftSession session(paths);
        session.StartUp({QStringLiteral("vostak"), QStringLiteral("english"), results, QStringLiteral("{}"),
                         kSpectrometer, kWater});
        outText.clear();
        errText.clear();
        QTextStream out(&outText), err(&errText);
        return RunAutomation(session, out, err, {QStringLiteral("NMIN=10")});
    }

    TDbConnection Open(B base) const { return TGeodraftTestFolder::Open(Written, base); }

    // What the last run stored: its configuration without the number, the rows of its source
    // group, whether the started programs saved its spectra.
    QStringList Stored()
    {
        TDbConnection configs = Open(B::Configs);
        QSqlQuery made =
            configs.Query(QStringLiteral("SELECT ID, ConfigName, Det_N, Col_N, Object_N, Source_N, X, Y, Z, "
                                         "Phi, Theta, Vector FROM Config ORDER BY ID DESC LIMIT 1"));
        if (!made.next())
            return {QStringLiteral("no configuration")};
        const qint64 id = made.value(0).toLongLong();
        QStringList lines{made.value(1).toString()};
        for (int c = 2; c < 12; ++c)
            lines << QString::number(made.value(c).toDouble(), 'g', 12);
        TDbConnection objects = Open(B::Objects);
        QSqlQuery group =
            objects.Query(QStringLiteral("SELECT Name_Source, N_Sample, Enabled FROM Source WHERE "
                                         "N_Source = ? ORDER BY rowid"),
                          {made.value(5)});
        while (group.next())
            lines << QStringLiteral("source %1 %2 %3")
                         .arg(group.value(0).toString())
                         .arg(group.value(1).toInt())
                         .arg(group.value(2).toInt());
        lines << QStringLiteral("physical %1")
                     .arg(Open(B::OrvellasDB)
                              .Scalar(QStringLiteral("SELECT COUNT(*) FROM Orvellas WHERE Config_ID = ?"),
                                      {id})
                              .toInt());
        lines << QStringLiteral("instrument %1")
                     .arg(Open(B::AppSpecsDB)
                              .Scalar(QStringLiteral("SELECT Efficiencies_txt FROM AppSpecs WHERE Config_ID "
                                                     "= ? AND N_Anal = ?"),
                                      {id, Example::Analyzer})
                              .toString());
        return lines;
    }

    int Count(B base, const char* sql) const { return Open(base).Scalar(QString::fromLatin1(sql)).toInt(); }

    TGeodraftTestFolder Folder;
    QString Dbs, Written, Results, Out, Err;
};

class AutomationOnServer : public ::testing::TestWithParam<TWhere>
{
};

TEST_P(AutomationOnServer, StoresWhatItStoresInFilesAndUndoesAFailedRun)
{
    SUITE_REQUIRE_PG();
    QStringList expected;
    {
        TServerAutomation files(TWhere::Files); // one folder at a time: each points the settings at itself
        ASSERT_EQ(files.Run(), 0) << files.Err.toStdString();
        expected = files.Stored();
    }
    TServerAutomation server(GetParam());
    ASSERT_EQ(server.Run(), 0) << server.Err.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(server.Results).filePath(QStringLiteral("Result.efr"))));
    const QStringList stored = server.Stored();
    EXPECT_EQ(stored.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    EXPECT_TRUE(stored.contains(QStringLiteral("physical 1"))) << stored.join(u'\n').toStdString();
    EXPECT_GT(server.Count(B::Configs, "SELECT MAX(ID) FROM Config"), Example::WaterConfig);
    // Nothing of the run went to files the server stands for.
    for (const B base : kRunBases) {
        if (GetParam() == TWhere::ServerLinks) {
            EXPECT_FALSE(QFile::exists(DatabaseFile(server.Dbs, base)))
                << SuiteSchema::Schema(base).BaseName.toStdString();
        }
    }
    // The suite programs' links name where Geodraft wrote.
    const TDbLink configs =
        ReadLinkFile(FindLinkFile(server.Folder.Paths().SuiteFolder, QStringLiteral("Configs")));
    EXPECT_EQ(configs.Provider, TDbProvider::PostgreSQL);

    // A program that fails: the configuration, its spectra and its source group go again.
    const int configurations = server.Count(B::Configs, "SELECT COUNT(*) FROM Config");
    const int sources = server.Count(B::Objects, "SELECT COUNT(*) FROM Source");
    const int spectra = server.Count(B::OrvellasDB, "SELECT COUNT(*) FROM Orvellas");
    qputenv("GEODRAFT_GENERATOR_MODE_WENDAL", "fail");
    EXPECT_EQ(server.Run(), 1);
    qunsetenv("GEODRAFT_GENERATOR_MODE_WENDAL");
    EXPECT_TRUE(server.Err.contains(QStringLiteral("removed"))) << server.Err.toStdString();
    EXPECT_EQ(server.Count(B::Configs, "SELECT COUNT(*) FROM Config"), configurations);
    EXPECT_EQ(server.Count(B::Objects, "SELECT COUNT(*) FROM Source"), sources);
    EXPECT_EQ(server.Count(B::OrvellasDB, "SELECT COUNT(*) FROM Orvellas"), spectra);
}

// One Geodraft that runs the configuration again and again; the test below runs it in two processes
// of their own over the same program folder.
TEST(AutomationConcurrentWriter, Run)
{
    const QString folder = qEnvironmentVariable(kWriterFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "run as a writer process by AutomationOnServer.TwoGeodraftsSavingAtOnceLoseNothing";
    const QString results =
        QDir(folder).filePath(QStringLiteral("results-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(QDir().mkpath(results));
    for (int i = 0; i < kRunsEach; ++i) {
        QString out, err;
        ASSERT_EQ(TServerAutomation::RunIn(TGeodraftPaths::ForFolder(folder), results, out, err), 0)
            << i << ": " << err.toStdString();
    }
}

// Two Geodrafts on two machines storing runs into the same server tables at once: every run has
// its own configuration, its own whole source group and its spectra.
TEST(AutomationOnServer, TwoGeodraftsSavingAtOnceLoseNothing)
{
    SUITE_REQUIRE_PG();
    TServerAutomation f(TWhere::ServerLinks);
    const int before = f.Count(B::Configs, "SELECT COUNT(*) FROM Config");
    const QVariant stored =
        f.Open(B::Configs)
            .Scalar(QStringLiteral("SELECT Source_N FROM Config WHERE ID = ?"), {Example::WaterConfig});
    const int groupRows =
        f.Open(B::Objects)
            .Scalar(QStringLiteral("SELECT COUNT(*) FROM Source WHERE N_Source = ?"), {stored})
            .toInt();
    ASSERT_GT(groupRows, 0);
    const QMap<QString, QString> writer{{QString::fromLatin1(kWriterFolder), f.Folder.Path()}};
    TestPg::RunWriterProcesses(QStringLiteral("AutomationConcurrentWriter.Run"), {writer, writer});

    EXPECT_EQ(f.Count(B::Configs, "SELECT COUNT(*) FROM Config"), before + 2 * kRunsEach);
    TDbConnection configs = f.Open(B::Configs);
    TDbConnection objects = f.Open(B::Objects);
    TDbConnection orvellas = f.Open(B::OrvellasDB);
    TDbConnection appSpecs = f.Open(B::AppSpecsDB);
    QSqlQuery made = configs.Query(QStringLiteral("SELECT ID, Source_N FROM Config WHERE ID > ? ORDER BY ID"),
                                   {Example::WaterConfig});
    QSet<int> groups;
    while (made.next()) {
        const QVariant id = made.value(0), group = made.value(1);
        EXPECT_FALSE(groups.contains(group.toInt())) << "two runs share the source group " << group.toInt();
        groups.insert(group.toInt());
        EXPECT_EQ(
            objects.Scalar(QStringLiteral("SELECT COUNT(*) FROM Source WHERE N_Source = ?"), {group}).toInt(),
            groupRows)
            << "group " << group.toInt();
        EXPECT_EQ(orvellas.Scalar(QStringLiteral("SELECT COUNT(*) FROM Orvellas WHERE Config_ID = ?"), {id})
                      .toInt(),
                  1);
        EXPECT_EQ(appSpecs.Scalar(QStringLiteral("SELECT COUNT(*) FROM AppSpecs WHERE Config_ID = ?"), {id})
                      .toInt(),
                  1);
    }
    EXPECT_EQ(groups.size(), 2 * kRunsEach);
}

INSTANTIATE_TEST_SUITE_P(Where, AutomationOnServer,
                         ::testing::Values(TWhere::ServerFolder, TWhere::ServerLinks), [](const auto& info) {
                             return std::string(info.param == TWhere::ServerFolder ? "ServerFolder"
                                                                                   : "ServerLinks");
                         });

} // namespace
