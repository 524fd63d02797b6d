// The Lumenar program as the modelling program starts it: a copy of the executable in a program
// folder of its own (links to copies of the example databases, the photon data and the Orvella
// library beside it), run hidden; its exit status, its logs and the stored spectrum.

#include "LumenarTestFolder.h"

#include "ExampleDatabases.h"
#include "OrvellasTable.h"

#include <QFile>

#include <gtest/gtest.h>

using B = SuiteSchema::TSuiteBase;

namespace {

class TProgramFolder : public TLumenarTestFolder
{
public:
    TProgramFolder()
    {
        const QString bin = QStringLiteral(SUITE_BIN_DIR);
        Ready = QFile::copy(bin + "/Lumenar", File("Lumenar")) &&
                QFile::link(bin + "/libOrvella.so", File("libOrvella.so")) &&
                QFile::link(bin + "/LIB", File("LIB"));
    }

    int Run(const QStringList& arguments) { return RunProgram(QStringLiteral("Lumenar"), arguments); }

    bool Ready = false;
};

TEST(LumenarProgram, HiddenRunsEndWithAStatusTheCallerCanRead)
{
    struct
    {
        const char* Name;
        QStringList Arguments;
        int Status;
        int Stored; // configuration whose spectrum is then stored, 0 for none
        const char* Logged;
    } cases[] = {
        {"CalculatesAndSaves",
         {"CN=1", "ON=1", "VI=0", "CALC=1", "NMIN=0", "NMAX=1"},
         0,
         Example::PointConfig,
         "Calculation completed."},
        {"NameWithBlanks",
         {"CN=2", "CT=Water cylinder 200 ml; on the detector; No collimator", "VI=0", "NMIN=0", "NMAX=1"},
         0,
         Example::WaterConfig,
         "Calculation completed."},
        {"UnknownConfiguration", {"CN=99", "VI=0"}, 1, 0, "Lumenar: Attention: Configuration #99 not found."},
        {"NoConfigurationNamed", {"VI=0"}, 1, 0, "Lumenar: Attention: A configuration must be identified."},
        {"WrongName", {"CN=1", "CT=\"Water\"", "VI=0"}, 1, 0, "Configuration #1 \"Water\" not found."},
    };
    for (const auto& c : cases) {
        TProgramFolder folder;
        ASSERT_TRUE(folder.Ready);
        // The place a user gave the window in an earlier shown run.
        const QByteArray placement = "[0,1,-1,-1,-1,-1,-40,20,610,500]";
        QFile ini(folder.File("Lumenar.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly) && ini.write(placement) == placement.size());
        ini.close();
        EXPECT_EQ(folder.Run(c.Arguments), c.Status) << c.Name << ": " << folder.Errors.toStdString();
        const QString log = folder.Text("Lumenar.log");
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.Logged))) << c.Name << ":\n" << log.toStdString();
        EXPECT_TRUE(log.contains("\r\nLog ended: ")) << c.Name;
        // A hidden run writes its placement at closing, as the never shown main form keeps it.
        EXPECT_EQ(folder.Text("Lumenar.ini"), QString::fromLatin1(placement)) << c.Name;
        TDbConnection orvellas = folder.Open(B::OrvellasDB);
        const std::vector<int> stored = OrvellasTable::ConfigIds(orvellas);
        EXPECT_EQ(stored, c.Stored ? std::vector<int>{c.Stored} : std::vector<int>{}) << c.Name;
    }
}

TEST(LumenarProgram, MissingDatabaseLinkEndsTheRun)
{
    TProgramFolder folder;
    ASSERT_TRUE(folder.Ready);
    ASSERT_TRUE(QFile::remove(folder.File("Materials.udl")));
    EXPECT_EQ(folder.Run({"CN=1", "VI=0", "CALC=1"}), 1);
    EXPECT_TRUE(folder.Errors.contains("Lumenar: Error: Database Materials.mdb not found"))
        << folder.Errors.toStdString();
    EXPECT_TRUE(folder.Text("Lumenar.log").contains("Database Materials.mdb not found"));
}

// A table lost from a database the program only reads is told and stays lost (made again empty it
// would read as "Configuration #1 not found"); one the program writes is made again.
TEST(LumenarProgram, ATableLostFromADatabaseItOnlyReadsIsToldNeverMadeAgain)
{
    const struct
    {
        B Base;
        const char* Table;
        int Status;
        const char* Said; // on standard error, empty for nothing
    } cases[] = {
        {B::Configs, "Config", 1, "Lumenar: Error: Database Configs.mdb cannot be opened\nThe table Config is missing from "},
        {B::Objects, "SampleParameters", 1, "Lumenar: Error: Database Objects.mdb cannot be opened\nThe table SampleParameters is missing from "},
        {B::Collimators, "Collimators", 1, "Lumenar: Error: Database Collimators.mdb cannot be opened\nThe table Collimators is missing from "},
        {B::OrvellasDB, "Orvellas", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Table);
        TProgramFolder folder;
        ASSERT_TRUE(folder.Ready);
        folder.Open(c.Base).Execute(QStringLiteral("DROP TABLE %1").arg(QLatin1String(c.Table)));
        EXPECT_EQ(folder.Run({"CN=1", "VI=0", "CALC=1", "NMIN=0", "NMAX=1"}), c.Status) << folder.Errors.toStdString();
        EXPECT_TRUE(folder.Errors.contains(QString::fromLatin1(c.Said))) << folder.Errors.toStdString();
        // Read as it is (the folder's own Open would bring it to the schema).
        EXPECT_EQ(TDbConnection::OpenSQLite(folder.DatabaseFile(c.Base)).Tables().contains(QLatin1String(c.Table), Qt::CaseInsensitive),
                  c.Status == 0);
    }
}

// Keys whose values no one can mean end the run before anything is calculated or stored.
TEST(LumenarProgram, KeysThatMeanNothingAreRefusedWithTheirReason)
{
    const struct
    {
        QStringList Keys;
        const char* Said;
    } cases[] = {
        {{"DE=wide"}, "Lumenar: Error: Key DE= value \"wide\" is not a number."},
        {{"DE=500"}, "Lumenar: Error: Key DE= value 500 is out of range: it must be from 0.1 to 100."},
        {{"NMAX=-5"}, "Lumenar: Error: Key NMAX= value -5 is out of range: it must be from 1 to 1000000."},
        {{"NMIN=xyz"}, "Lumenar: Error: Key NMIN= value \"xyz\" is not a whole number."},
        {{"CPREC=1e9"}, "Lumenar: Error: Key CPREC= value 1e9 is out of range: it must be from 0.01 to 100."},
        {{"NMIN=20000"}, "Lumenar: Error: Key NMIN= value 20000 is above key NMAX= value 10000."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Keys.join(' ').toStdString());
        TProgramFolder folder;
        ASSERT_TRUE(folder.Ready);
        EXPECT_EQ(folder.Run(QStringList{"CN=1", "ON=1", "VI=0", "CALC=1"} + c.Keys), 7);
        EXPECT_TRUE(folder.Errors.contains(QString::fromLatin1(c.Said))) << folder.Errors.toStdString();
        TDbConnection orvellas = folder.Open(B::OrvellasDB);
        EXPECT_FALSE(orvellas.Query("SELECT 1 FROM Orvellas").next());
    }
}

} // namespace
