// The Kernmat program as the modelling program starts it: a copy of the executable in a program
// folder of its own with links to copies of the example databases, run hidden with keys; its exit
// status, its messages and the registered matrix.

#include "ExampleDatabases.h"
#include "MatrixMainTable.h"
#include "ResponseTestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using B = SuiteSchema::TSuiteBase;

namespace {

// Runs the real Kernmat executable as a separate process and judges it from outside, by what it
// returns, prints and leaves on disk. The constructor copies the program and stores a synthetic
// response for the HPGe detector, so a plain run for detector 1 and analyzer 1 can succeed. A test
// first asserts that the copy worked, then spoils or changes one thing in the folder, and only
// then starts the program. Afterwards it compares the exit status and the collected error text,
// and in most tests also the matrix file or the register.
class TProgramFolder : public TProgramTestFolder
{
public:
    TProgramFolder() : TProgramTestFolder({B::Detectors, B::Analyzers, B::ResMatrices, B::AppSpecsDB, B::Configs})
    {
        // Fatal gtest assertions cannot be used in a constructor, so the result is kept for each
        // test to assert before its first run.
        Ready = QFile::copy(QStringLiteral(SUITE_BIN_DIR "/Kernmat"), File("Kernmat"));
        TDbConnection db = Open(B::Detectors);
        // The grid ends at 0.2 MeV. With the example analyzer's 0.5 keV channels that is 200 / 0.5
        // = 400 channels, hence the 400 x 400 matrices expected below.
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
        // A fresh folder for each case keeps the register counts independent: in a shared one, the
        // row saved by the first case would still be there when a failing case expects none.
        TProgramFolder folder;
        ASSERT_TRUE(folder.Ready);
        EXPECT_EQ(folder.Run(c.Arguments), c.Status) << c.Name << ": " << folder.Errors.toStdString();
        EXPECT_TRUE(folder.Errors.contains(QString::fromLatin1(c.Reported))) << c.Name << ": " << folder.Errors.toStdString();
        TDbConnection db = folder.Open(B::ResMatrices);
        EXPECT_EQ(MatrixMainTable::List(db).size(), c.Registered ? 1u : 0u) << c.Name;
        // The file holds 8-byte doubles, so a whole matrix is 400 * 400 * 8 = 1280000 bytes. QFile
        // gives size 0 for a file that does not exist, which is what the failing cases expect.
        EXPECT_EQ(QFile(folder.File("DRMatrix/d1a1.mtx")).size(), c.Registered ? 400 * 400 * 8 : 0) << c.Name;
        // A hidden run writes its window placement at closing too.
        EXPECT_TRUE(QFile::exists(folder.File("Kernmat.ini"))) << c.Name;
    }
}

// The modelling program hands a detector's name over as one argument, whatever it holds.
TEST(KernmatProgram, ANameWithBlanksAndQuotesArrivesWhole)
{
    const QString name = QStringLiteral("HPGe 3\" x 3\"");
    TProgramFolder folder;
    ASSERT_TRUE(folder.Ready);
    {
        // The inner block closes this connection before the program opens the same database.
        TDbConnection db = folder.Open(B::Detectors);
        ASSERT_EQ(db.Execute("UPDATE Detectors SET Name = ? WHERE Det_N = 1", {name}), 1);
    }
    EXPECT_EQ(folder.Run({"DN=1", "DT=" + name, "AN=1", "VI=0"}), 0) << folder.Errors.toStdString();
    EXPECT_EQ(QFile(folder.File("DRMatrix/d1a1.mtx")).size(), 400 * 400 * 8);

    // A name that is not the detector's is told whole.
    EXPECT_EQ(folder.Run({"DN=1", "DT=" + name + " (old)", "AN=1", "VI=0"}), 1);
    // The number still matches here, so the refusal comes from the name alone. The inch marks
    // appear unescaped inside the quotes that the message adds.
    EXPECT_TRUE(folder.Errors.contains("Kernmat: Attention: Detector #1 \"HPGe 3\" x 3\" (old)\" not found."))
        << folder.Errors.toStdString();
}

TEST(KernmatProgram, MissingDatabaseLinkEndsTheRun)
{
    TProgramFolder folder;
    ASSERT_TRUE(folder.Ready);
    // Only the link goes; the database copy behind it stays. The message is the same as for a
    // missing database.
    ASSERT_TRUE(QFile::remove(folder.File("Configs.udl")));
    EXPECT_EQ(folder.Run({"DN=1", "AN=1", "VI=0"}), 1);
    EXPECT_TRUE(folder.Errors.contains("Kernmat: Error: Database Configs.mdb not found")) << folder.Errors.toStdString();
}

TEST(KernmatProgram, ADatabaseThatIsNotThereIsToldNeverCreated)
{
    // SQLite by default creates a missing file and takes a zero-length one for a new database, so
    // both need their own case. The damaged file has a valid 16-byte signature, its closing zero
    // kept by the explicit length, followed by 4080 bytes of filler: 4096 in all.
    struct
    {
        const char* Name;
        QByteArray Content; // what stands behind the Configs link; null: nothing
        const char* Told;
    } cases[] = {
        {"Missing", QByteArray(), "Kernmat: Error: Database Configs.mdb not found\n"},
        {"Empty", QByteArray(""), "Kernmat: Error: Database Configs.mdb cannot be opened\n"},
        {"NotADatabase", "ID;ConfigName\n1;Point\n", "Kernmat: Error: Database Configs.mdb cannot be opened\n"},
        {"Damaged", QByteArray("SQLite format 3\0", 16) + QByteArray(4080, 'x'),
         "Kernmat: Error: Database Configs.mdb cannot be opened\n"},
    };
    for (const auto& c : cases) {
        TProgramFolder folder;
        ASSERT_TRUE(folder.Ready);
        const QString file = folder.DatabaseFile(B::Configs);
        ASSERT_TRUE(QFile::remove(file));
        // QByteArray() is null while QByteArray("") is empty but not null, so "Missing" leaves no
        // file and "Empty" makes one of zero bytes.
        if (!c.Content.isNull()) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.Content);
        }
        EXPECT_EQ(folder.Run({"DN=1", "AN=1", "VI=0"}), 1) << c.Name;
        // The path must follow directly on the line after the error, so the user learns which file
        // the link led to.
        EXPECT_TRUE(folder.Errors.contains(QString::fromLatin1(c.Told) + "Cannot open database " + file))
            << c.Name << ": " << folder.Errors.toStdString();
        EXPECT_EQ(QFile::exists(file), !c.Content.isNull()) << c.Name << ": nothing is created";
        // A missing file also has size 0, equal to the size of null content, so one comparison
        // serves all the cases.
        EXPECT_EQ(QFileInfo(file).size(), c.Content.size()) << c.Name << ": nothing is written";
    }
}

TEST(KernmatProgram, AConfigFolderThatCannotBeMadeStopsNothing)
{
    TProgramFolder folder;
    ASSERT_TRUE(folder.Ready);
    // A file where the user's config folder would go.
    QFile blocker(folder.File("config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Qt on Linux takes the user's config folder from this variable, and no folder can be made at
    // a path that a regular file holds. It has to be set before the program starts.
    folder.Environment.insert("XDG_CONFIG_HOME", folder.File("config"));
    EXPECT_EQ(folder.Run({"DN=1", "AN=1", "VI=0"}), 0) << folder.Errors.toStdString();
    EXPECT_EQ(QFile(folder.File("DRMatrix/d1a1.mtx")).size(), 400 * 400 * 8);
}

// Keys whose values no one can mean end the run before anything is built or stored.
TEST(KernmatProgram, KeysThatMeanNothingAreRefusedWithTheirReason)
{
    const struct
    {
        QStringList Keys;
        const char* Said;
    } cases[] = {
        {{"DN=one", "AN=1"}, "Kernmat: Error: Key DN= value \"one\" is not a whole number."},
        {{"DN=1", "AN=1.5"}, "Kernmat: Error: Key AN= value \"1.5\" is not a whole number."},
        {{"DN=+", "AN=1"}, "Kernmat: Error: Key DN= value \"+\" is not a whole number."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Keys.join(' ').toStdString());
        TProgramFolder folder;
        ASSERT_TRUE(folder.Ready);
        // Status 7 tells a malformed key from status 1, which a well-formed number that matches
        // nothing gives.
        EXPECT_EQ(folder.Run(QStringList{"VI=0"} + c.Keys), 7);
        EXPECT_TRUE(folder.Errors.contains(QString::fromLatin1(c.Said))) << folder.Errors.toStdString();
        TDbConnection matrices = folder.Open(B::ResMatrices);
        // The query gives one row per registered matrix, so having no first row means the register
        // is still empty.
        EXPECT_FALSE(matrices.Query("SELECT 1 FROM Matrix_Main").next());
    }
}

} // namespace
