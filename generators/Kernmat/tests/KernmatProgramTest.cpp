// The Kernmat program as the modelling program starts it: a copy of the executable in a program
// folder of its own with links to copies of the example databases, run hidden with keys; its exit
// status, its messages and the registered matrix.

#include "ExampleDatabases.h"
#include "MatrixMainTable.h"
#include "ResponseTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using B = SuiteSchema::TSuiteBase;

namespace {

class TProgramFolder : public TProgramTestFolder
{
public:
    TProgramFolder() : TProgramTestFolder({B::Detectors, B::Analyzers, B::ResMatrices, B::AppSpecsDB, B::Configs})
    {
        Ready = QFile::copy(QStringLiteral(SUITE_BIN_DIR "/Kernmat"), File("Kernmat"));
        TDbConnection db = Open(B::Detectors);
        ResponseLibrary::Store(db, Example::HpgeDetector, Grid(8, 0.02, 0.2, true), GaussianPoints(8));
    }

    int Run(const QStringList& arguments) { return RunProgram(QStringLiteral("Kernmat"), arguments); }

    bool Ready = false;
};

TEST(KernmatProgram, HiddenRunsEndWithAStatusTheCallerCanRead)
{
    struct
    {
        const char* Name;
        QStringList Arguments;
        int Status;
        bool Registered;
        const char* Reported;
    } cases[] = {
        {"BuildsAndSaves", {"DN=1", "AN=1", "VI=0"}, 0, true, ""},
        {"NamesWithBlanks", {"DN=1", "AN=1", "AT=Analyzer 8192 channels", "VI=0"}, 0, true, ""},
        {"UnknownAnalyzer", {"DN=1", "AN=5", "VI=0"}, 1, false, "Kernmat: Attention: Analyzer #5 not found."},
        {"NoResponse", {"DN=2", "AN=1", "VI=0"}, 1, false, "Kernmat: Attention: Response for detector #2 not found."},
    };
    for (const auto& c : cases) {
        TProgramFolder folder;
        ASSERT_TRUE(folder.Ready);
        EXPECT_EQ(folder.Run(c.Arguments), c.Status) << c.Name << ": " << folder.Errors.toStdString();
        EXPECT_TRUE(folder.Errors.contains(QString::fromLatin1(c.Reported))) << c.Name << ": " << folder.Errors.toStdString();
        TDbConnection db = folder.Open(B::ResMatrices);
        EXPECT_EQ(MatrixMainTable::List(db).size(), c.Registered ? 1u : 0u) << c.Name;
        EXPECT_EQ(QFile(folder.File("DRMatrix/d1a1.mtx")).size(), c.Registered ? 400 * 400 * 8 : 0) << c.Name;
        EXPECT_FALSE(QFile::exists(folder.File("Kernmat.ini"))) << c.Name;
    }
}

TEST(KernmatProgram, MissingDatabaseLinkEndsTheRun)
{
    TProgramFolder folder;
    ASSERT_TRUE(folder.Ready);
    ASSERT_TRUE(QFile::remove(folder.File("Configs.udl")));
    EXPECT_EQ(folder.Run({"DN=1", "AN=1", "VI=0"}), 1);
    EXPECT_TRUE(folder.Errors.contains("Kernmat: Error: Database Configs.mdb not found")) << folder.Errors.toStdString();
}

} // namespace
