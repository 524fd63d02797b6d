// The Wendal program as the modelling program starts it: a copy of the executable in a program
// folder of its own with links to copies of the example databases, run hidden with keys from
// another working folder; its exit status, its messages and what it stored.

#include "WendalTestSetup.h"

#include "AppSpecsTable.h"
#include "ExampleDatabases.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using B = SuiteSchema::TSuiteBase;

namespace {

class TProgramFolder : public TProgramTestFolder
{
public:
    TProgramFolder() : TProgramTestFolder(WendalLinks())
    {
        Ready = QFile::copy(QStringLiteral(SUITE_BIN_DIR "/Wendal"), File("Wendal"));
        int n = 0;
        PrepareWendalFolder(*this, n);
    }

    int Run(const QStringList& arguments) { return RunProgram(QStringLiteral("Wendal"), arguments, WorkingFolder.path()); }

    bool Ready = false;
    QTemporaryDir WorkingFolder;
};

TEST(WendalProgram, HiddenRunsEndWithAStatusTheCallerCanRead)
{
    struct
    {
        const char* Name;
        QStringList Arguments;
        int Status;
        bool Stored;
        const char* Reported;
    } cases[] = {
        {"FullRun", {"CN=1", "AN=9", "CALC=2"}, 0, true, ""},
        {"EfficienciesOnly", {"CN=1", "AN=9", "CALC=1"}, 0, true, ""},
        {"UnknownConfiguration", {"CN=5", "AN=9", "CALC=2"}, 1, false, "Wendal: Attention: Configuration #5 not found."},
        {"NoMatrix", {"CN=1", "AN=1", "CALC=2"}, 1, false,
         "Wendal: Attention: Response matrix for analyzer #1 not found."},
        {"LoadOnly", {"CN=1", "AN=9", "VI=0"}, 0, false, ""},
    };
    for (const auto& c : cases) {
        TProgramFolder folder;
        ASSERT_TRUE(folder.Ready);
        EXPECT_EQ(folder.Run(c.Arguments), c.Status) << c.Name << ": " << folder.Errors.toStdString();
        EXPECT_TRUE(folder.Errors.contains(QString::fromLatin1(c.Reported))) << c.Name << ": " << folder.Errors.toStdString();
        TDbConnection db = folder.Open(B::AppSpecsDB);
        EXPECT_EQ(AppSpecsTable::Read(db, Example::PointConfig, TestAnalyzer).has_value(), c.Stored) << c.Name;
        // eff.txt lies in the program folder, never in the caller's working folder.
        EXPECT_EQ(QFile::exists(folder.File("eff.txt")), c.Stored) << c.Name;
        EXPECT_FALSE(QFile::exists(QDir(folder.WorkingFolder.path()).filePath("eff.txt"))) << c.Name;
        // A hidden run writes its window placement at closing too.
        EXPECT_TRUE(QFile::exists(folder.File("Wendal.ini"))) << c.Name;
    }
}

// Keys whose values no one can mean end the run before anything is folded or stored.
TEST(WendalProgram, KeysThatMeanNothingAreRefusedWithTheirReason)
{
    const struct
    {
        QStringList Keys;
        const char* Said;
    } cases[] = {
        {{"CN=x", "AN=9", "CALC=2"}, "Wendal: Error: Key CN= value \"x\" is not a whole number."},
        {{"CN=1", "AN=9", "CALC=5"}, "Wendal: Error: Key CALC= value 5 is out of range: it must be from 0 to 2."},
        {{"CN=1", "AN=", "CALC=2"}, "Wendal: Error: Key AN= value \"\" is not a whole number."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Keys.join(' ').toStdString());
        TProgramFolder folder;
        ASSERT_TRUE(folder.Ready);
        EXPECT_EQ(folder.Run(c.Keys), 7);
        EXPECT_TRUE(folder.Errors.contains(QString::fromLatin1(c.Said))) << folder.Errors.toStdString();
        TDbConnection db = folder.Open(B::AppSpecsDB);
        EXPECT_FALSE(AppSpecsTable::Read(db, Example::PointConfig, TestAnalyzer).has_value());
    }
}

} // namespace
