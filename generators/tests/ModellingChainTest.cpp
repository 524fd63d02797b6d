// The chain of generator programs that computes efficiencies by modelling, run by the driver script
// the way the modelling program runs it (hidden programs, command-line keys, each waited for and
// its saves checked), with small history counts: every table row and file the chain must produce.
// The chain runs once; the checks are sections of one test case (CTest runs each case in a process
// of its own).

#include "DbConnection.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int Detector = 1;
constexpr int Analyzer = 1;
constexpr int Points = 12;

struct TChainRun
{
    QTemporaryDir Dir;
    bool Finished = false;
    int Status = -1;
    QString Output;

    QString Work(const QString& name = {}) const { return Dir.filePath("run/" + name); }
    TDbConnection Open(const QString& base) const
    {
        return TDbConnection::OpenSQLite(Work("Databases/" + base + ".sqlite"));
    }
    long long Number(const QString& base, const QString& sql) const
    {
        TDbConnection db = Open(base);
        return db.Scalar(sql).toLongLong();
    }
};

void RunChain(TChainRun& run)
{
    QProcess driver;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SUITE_BIN_DIR", QStringLiteral(SUITE_BIN_DIR));
    env.insert("QUILLET_KEYS",
               QStringLiteral("EMIN=40 EMAX=1500 NP=%1 NMIN=0 NMAX=20 PPREC=50 CPREC=50").arg(Points));
    env.insert("LUMENAR_KEYS", QStringLiteral("NMIN=0 NMAX=20 PPREC=50 CPREC=50"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    driver.setProcessEnvironment(env);
    driver.setProcessChannelMode(QProcess::MergedChannels);
    driver.start(QStringLiteral(SUITE_SOURCE_DIR "/scripts/model-efficiency"), {run.Work()});
    run.Finished = driver.waitForFinished(540000) && driver.exitStatus() == QProcess::NormalExit;
    run.Status = run.Finished ? driver.exitCode() : -1;
    run.Output = QString::fromLocal8Bit(driver.readAll());
}

TEST(ModellingChain, EveryStepEndsWellAndLeavesItsRowsAndFiles)
{
    TChainRun run;
    RunChain(run);
    ASSERT_TRUE(run.Finished) << run.Output.toStdString();
    ASSERT_EQ(run.Status, 0) << run.Output.toStdString();
    for (const char* step : {"Quillet ", "Kernmat ", "Lumenar ", "Wendal "})
        EXPECT_TRUE(run.Output.contains(QString::fromLatin1(step))) << step;

    {
        SCOPED_TRACE("responses and the matrix");
        EXPECT_EQ(run.Number("Detectors",
                             QStringLiteral("SELECT COUNT(*) FROM Main_Calc_Results WHERE Det_N = %1").arg(Detector)),
                  1);
        EXPECT_EQ(run.Number("Detectors",
                             QStringLiteral("SELECT N_Points FROM Main_Calc_Results WHERE Det_N = %1").arg(Detector)),
                  Points);
        EXPECT_EQ(
            run.Number("Detectors", QStringLiteral("SELECT COUNT(*) FROM Calc_Results WHERE Det_N = %1").arg(Detector)),
            Points);
        const long long channels =
            run.Number("ResMatrices", QStringLiteral("SELECT N_Ch FROM Matrix_Main WHERE N_Det = %1 AND N_Anal = %2")
                                          .arg(Detector)
                                          .arg(Analyzer));
        ASSERT_GT(channels, 0);
        const QFileInfo matrix(run.Work(QStringLiteral("DRMatrix/d%1a%2.mtx").arg(Detector).arg(Analyzer)));
        ASSERT_TRUE(matrix.isFile());
        // n × n little-endian doubles, no header.
        EXPECT_EQ(matrix.size(), channels * channels * 8);
    }

    for (int c : {1, 2}) {
        SCOPED_TRACE(QStringLiteral("configuration %1").arg(c).toStdString());
        EXPECT_EQ(run.Number("OrvellasDB", QStringLiteral("SELECT COUNT(*) FROM Orvellas WHERE Config_ID = %1").arg(c)),
                  1);
        TDbConnection db = run.Open("AppSpecsDB");
        QSqlQuery q = db.Query(QStringLiteral("SELECT Efficiencies_txt, length(Spectrum), length(Efficiencies) "
                                              "FROM AppSpecs WHERE Config_ID = %1 AND N_Anal = %2")
                                   .arg(c)
                                   .arg(Analyzer));
        ASSERT_TRUE(q.next());
        const QString text = q.value(0).toString();
        EXPECT_GT(q.value(1).toLongLong(), 0);
        EXPECT_GT(q.value(2).toLongLong(), 0);
        for (const char* line : {"(59.5", "(661.6", "(1173.2", "(1332.4"})
            EXPECT_TRUE(text.contains(QString::fromLatin1(line))) << line << " in " << text.toStdString();
        EXPECT_TRUE(run.Output.contains(QStringLiteral("Configuration %1:").arg(c)));
    }

    for (const char* name : {"eff.txt", "Quillet.log", "DRGeometry.log", "Lumenar.log", "PSGeometry.log"}) {
        const QFileInfo file(run.Work(QString::fromLatin1(name)));
        EXPECT_TRUE(file.isFile() && file.size() > 0) << name;
    }
    // The build's example databases stay as they were: the chain worked on copies.
    EXPECT_FALSE(QFile::exists(QStringLiteral(SUITE_BIN_DIR "/DRMatrix/d1a1.mtx")));
}

} // namespace
