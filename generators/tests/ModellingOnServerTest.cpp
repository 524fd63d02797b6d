// The suite's main job with the laboratory's shared databases on a PostgreSQL server: every link of
// the program folder names a schema of one server database, no database file is left. Quillet reads
// the detector and stores its responses there, Kernmat reads them with the analyzer and registers
// the matrix, and Geodraft's automation start stores a new configuration there, runs Lumenar and
// Wendal hidden (they read the detector, collimator, analyzer and object and save on the server) and
// writes Result.efr, as scripts/run does on files.

#include "DbConnection.h"
#include "DbLink.h"
#include "SuiteCopy.h"
#include "SuiteSchema.h"
#include "TestPgServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using B = SuiteSchema::TSuiteBase;

constexpr int kServerDetector = 1;
constexpr int kServerAnalyzer = 1;
constexpr int kServerPointConfig = 1; // the point source on the axis of the collimated detector

// Runs program in the work folder and waits for it; the status and what it wrote.
std::pair<int, QString> RunProgram(const QString& work, const QString& program, const QStringList& arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SUITE_NONINTERACTIVE", "1");
    env.insert("XDG_CONFIG_HOME", work + "/config");
    env.insert("LUMENAR_KEYS", "NMIN=0 NMAX=100 PPREC=50 CPREC=50");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(work);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QDir(work).filePath(program), arguments);
    const bool finished = p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit;
    return {finished ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
}

TEST(ModellingOnServer, TheMainJobStoresAndReadsItsRowsOnTheServer)
{
    SUITE_REQUIRE_PG();
    QTemporaryDir dir;
    const QString work = dir.filePath("work");
    const QDir bin(QStringLiteral(SUITE_BIN_DIR));
    ASSERT_TRUE(QDir().mkpath(work + "/Databases"));
    for (const QString& name :
         bin.entryList({"Quillet", "Kernmat", "Lumenar", "Wendal", "Geodraft", "*.so", "*.udl"}, QDir::Files))
        ASSERT_TRUE(QFile::copy(bin.filePath(name), QDir(work).filePath(name))) << name.toStdString();
    for (const QString& name : QDir(bin.filePath("Databases")).entryList({"*.sqlite"}, QDir::Files))
        ASSERT_TRUE(QFile::copy(bin.filePath("Databases/" + name), work + "/Databases/" + name));
    ASSERT_TRUE(QFile::link(bin.filePath("LIB"), work + "/LIB"));

    // The configuration to run again, the detector and the analyzer, by name.
    QString geometry, detector, analyzer;
    {
        TDbConnection configs = TDbConnection::OpenSQLite(work + "/Databases/Configs.sqlite");
        geometry =
            configs.Scalar("SELECT ConfigName FROM Config WHERE ID = ?", {kServerPointConfig}).toString();
        TDbConnection detectors = TDbConnection::OpenSQLite(work + "/Databases/Detectors.sqlite");
        detector =
            detectors.Scalar("SELECT Name FROM Detectors WHERE Det_N = ?", {kServerDetector}).toString();
        TDbConnection analyzers = TDbConnection::OpenSQLite(work + "/Databases/Analyzers.sqlite");
        analyzer =
            analyzers.Scalar("SELECT Name FROM Analyzer_Data WHERE N_Anal = ?", {kServerAnalyzer}).toString();
    }
    ASSERT_FALSE(geometry.isEmpty() || detector.isEmpty() || analyzer.isEmpty());

    // The shared databases onto the server: their links name it, their files are gone.
    TDbLink server = TestPg::NewDatabase();
    for (const SuiteSchema::TBaseSchema& b : SuiteSchema::AllBases()) {
        const B base = b.Base;
        const QString name = b.BaseName;
        const QString file = work + "/Databases/" + SuiteSchema::DatabaseFileName(base);
        server.Schema = DefaultSchema(name);
        {
            TDbConnection from = TDbConnection::OpenSQLite(file);
            TDbConnection to = TDbConnection::Open(server);
            SuiteCopy::CopyBase(from, to, base, {});
        }
        ASSERT_TRUE(QFile::remove(file));
        WriteLinkFile(QDir(work).filePath(name + ".udl"), server);
    }
    const auto onServer = [&](B base) {
        TDbLink link = server;
        link.Schema = DefaultSchema(SuiteSchema::Schema(base).BaseName);
        return TDbConnection::OpenExisting(link);
    };
    const int configurations = onServer(B::Configs).Scalar("SELECT COUNT(*) FROM Config").toInt();

    {
        const auto [status, output] =
            RunProgram(work, "Quillet",
                       {QString("DN=%1").arg(kServerDetector), "VI=0", "CALC=1", "EMIN=40", "EMAX=1500",
                        "NP=12", "NMIN=0", "NMAX=40", "PPREC=50", "CPREC=50"});
        ASSERT_EQ(status, 0) << output.toStdString();
    }
    {
        const auto [status, output] = RunProgram(
            work, "Kernmat",
            {QString("DN=%1").arg(kServerDetector), QString("AN=%1").arg(kServerAnalyzer), "VI=0"});
        ASSERT_EQ(status, 0) << output.toStdString();
        EXPECT_EQ(onServer(B::ResMatrices)
                      .Scalar("SELECT COUNT(*) FROM Matrix_Main WHERE N_Det = ? AND N_Anal = ?",
                              {kServerDetector, kServerAnalyzer})
                      .toInt(),
                  1);
    }
    const QString results = dir.filePath("results");
    ASSERT_TRUE(QDir().mkpath(results));
    const auto [status, output] = RunProgram(
        work, "Geodraft", {"vostak", "english", results, "{}", detector + "--" + analyzer, geometry});
    ASSERT_EQ(status, 0) << output.toStdString();
    EXPECT_TRUE(QFileInfo(results + "/Result.efr").isFile()) << output.toStdString();

    // The run's configuration, its physical spectrum and its efficiencies are on the server.
    TDbConnection configs = onServer(B::Configs);
    EXPECT_EQ(configs.Scalar("SELECT COUNT(*) FROM Config").toInt(), configurations + 1);
    const qint64 id = configs.Scalar("SELECT MAX(ID) FROM Config").toLongLong();
    EXPECT_EQ(
        onServer(B::OrvellasDB).Scalar("SELECT nPeaks FROM Orvellas WHERE Config_ID = ?", {id}).toInt() > 0,
        true);
    const QString efficiencies =
        onServer(B::AppSpecsDB)
            .Scalar("SELECT Efficiencies_txt FROM AppSpecs WHERE Config_ID = ? AND N_Anal = ?",
                    {id, kServerAnalyzer})
            .toString();
    static const QRegularExpression cs137(QStringLiteral("\\(661\\.6[0-9]*;([^;()]+);"));
    const QRegularExpressionMatch m = cs137.match(efficiencies);
    ASSERT_TRUE(m.hasMatch()) << efficiencies.toStdString();
    EXPECT_GT(m.captured(1).toDouble(), 0) << efficiencies.toStdString();
    EXPECT_TRUE(output.contains("661.6")) << output.toStdString();
    // The detector's responses are on the server, and no database file was made again.
    EXPECT_GT(onServer(B::Detectors).Scalar("SELECT COUNT(*) FROM Calc_Results WHERE Det_N = ?", {kServerDetector}).toInt(),
              0);
    EXPECT_EQ(QDir(work + "/Databases").entryList({"*.sqlite"}, QDir::Files), QStringList());
}

} // namespace
