// The chain of generator programs that computes efficiencies by modelling, run by the driver script
// the way the modelling program runs it (hidden programs, command-line keys, each waited for and
// its saves checked), with small history counts: every table row and file the chain must produce.

#include "DbConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int Detector = 1;
constexpr int Analyzer = 1;
constexpr int Points = 12;
const std::vector<int> Configurations{1, 2};

class ModellingChain : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        FWork = new QTemporaryDir;
        QProcess driver;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SUITE_BIN_DIR", QStringLiteral(SUITE_BIN_DIR));
        env.insert("QUILLET_KEYS", QStringLiteral("EMIN=40 EMAX=1500 NP=%1 NMIN=0 NMAX=20 PPREC=50 CPREC=50").arg(Points));
        env.insert("LUMENAR_KEYS", QStringLiteral("NMIN=0 NMAX=20 PPREC=50 CPREC=50"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        driver.setProcessEnvironment(env);
        driver.setProcessChannelMode(QProcess::MergedChannels);
        driver.start(QStringLiteral(SUITE_SOURCE_DIR "/scripts/model-efficiency"), {FWork->filePath("run")});
        FFinished = driver.waitForFinished(540000) && driver.exitStatus() == QProcess::NormalExit;
        FStatus = FFinished ? driver.exitCode() : -1;
        FOutput = QString::fromLocal8Bit(driver.readAll());
    }
    static void TearDownTestSuite()
    {
        delete FWork;
        FWork = nullptr;
    }

    static QString Work(const QString& name = {}) { return FWork->filePath("run/" + name); }

    static TDbConnection Open(const QString& base)
    {
        return TDbConnection::OpenSQLite(Work("Databases/" + base + ".sqlite"));
    }

    static long long Count(const QString& base, const QString& sql)
    {
        TDbConnection db = Open(base);
        return db.Scalar(sql).toLongLong();
    }

    static inline QTemporaryDir* FWork = nullptr;
    static inline bool FFinished = false;
    static inline int FStatus = -1;
    static inline QString FOutput;
};

TEST_F(ModellingChain, EveryProgramEndsWithSuccess)
{
    ASSERT_TRUE(FFinished) << FOutput.toStdString();
    EXPECT_EQ(FStatus, 0) << FOutput.toStdString();
    for (const char* step : {"Quillet ", "Kernmat ", "Lumenar ", "Wendal "})
        EXPECT_TRUE(FOutput.contains(QString::fromLatin1(step))) << step;
}

TEST_F(ModellingChain, ResponsesAndTheMatrixAreStored)
{
    ASSERT_EQ(FStatus, 0) << FOutput.toStdString();
    EXPECT_EQ(Count("Detectors", QStringLiteral("SELECT COUNT(*) FROM Main_Calc_Results WHERE Det_N = %1").arg(Detector)), 1);
    EXPECT_EQ(Count("Detectors", QStringLiteral("SELECT N_Points FROM Main_Calc_Results WHERE Det_N = %1").arg(Detector)),
              Points);
    EXPECT_EQ(Count("Detectors", QStringLiteral("SELECT COUNT(*) FROM Calc_Results WHERE Det_N = %1").arg(Detector)),
              Points);

    const long long channels = Count(
        "ResMatrices",
        QStringLiteral("SELECT N_Ch FROM Matrix_Main WHERE N_Det = %1 AND N_Anal = %2").arg(Detector).arg(Analyzer));
    ASSERT_GT(channels, 0);
    const QFileInfo matrix(Work(QStringLiteral("DRMatrix/d%1a%2.mtx").arg(Detector).arg(Analyzer)));
    ASSERT_TRUE(matrix.isFile());
    // n × n little-endian doubles, no header.
    EXPECT_EQ(matrix.size(), channels * channels * 8);
}

TEST_F(ModellingChain, EachConfigurationHasItsPhysicalAndInstrumentSpectrumAndEfficiencies)
{
    ASSERT_EQ(FStatus, 0) << FOutput.toStdString();
    for (int c : Configurations) {
        SCOPED_TRACE(c);
        EXPECT_EQ(Count("OrvellasDB", QStringLiteral("SELECT COUNT(*) FROM Orvellas WHERE Config_ID = %1").arg(c)), 1);
        TDbConnection db = Open("AppSpecsDB");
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
        EXPECT_TRUE(FOutput.contains(QStringLiteral("Configuration %1:").arg(c)));
    }
}

TEST_F(ModellingChain, LogsAndTheEfficiencyFileAreWritten)
{
    ASSERT_EQ(FStatus, 0) << FOutput.toStdString();
    for (const char* name : {"eff.txt", "Quillet.log", "DRGeometry.log", "Lumenar.log", "PSGeometry.log"}) {
        const QFileInfo file(Work(QString::fromLatin1(name)));
        EXPECT_TRUE(file.isFile() && file.size() > 0) << name;
    }
    // The example databases of the build are left as they were: the chain worked on copies.
    EXPECT_FALSE(QFile::exists(QStringLiteral(SUITE_BIN_DIR "/DRMatrix/d1a1.mtx")));
}

} // namespace
