// The databases folder: start-up on a missing or empty folder, the switch that moves every link,
// and the copy without calculations that never touches its source.

#include "DatabasesFolder.h"
#include "GeodraftSession.h"
#include "GeodraftTestFolder.h"
#include "MainDB.h"
#include "SuiteLinks.h"

#include "DbConnection.h"
#include "DbLink.h"
#include "MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using SuiteSchema::TSuiteBase;

namespace {

// The file's inode: two names of one file share it.
ino_t Inode(const QString& path)
{
    struct stat st {};
    // A failed stat gives 0, and inode numbers are unique only within one file system, so a
    // comparison means something only for existing files on the same one.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Stores the folder that the next StartUp is to use, so it runs before the session is started.
// Russian is off because the tests compare English message texts.
void WriteSettings(const TGeodraftTestFolder& folder, const QString& databases)
{
    TGeodraftSettings settings;
    settings.DatabasesFolder = databases;
    settings.Russian = false;
    settings.Save(folder.Paths().GeodraftIni);
}

// Every link of the suite folder, by base, names the file of that base in folder.
void ExpectLinksName(const TGeodraftTestFolder& test, const QString& folder)
{
    for (TSuiteBase base : TGeodraftDatabases::LinkedBases()) {
        const QString link = test.File(SuiteLinks::LinkFileName(base));
        // ASSERT leaves only this helper, not the test that called it; the remaining links are
        // then not checked, but the test still counts as failed.
        ASSERT_TRUE(QFile::exists(link)) << link.toStdString();
        // Both sides are made absolute, so that a relative path in the link would not fail the
        // comparison by its spelling alone.
        EXPECT_EQ(QFileInfo(ReadLinkFile(link).DataSource).absoluteFilePath(),
                  QFileInfo(DatabaseFile(folder, base)).absoluteFilePath())
            << link.toStdString();
    }
}

// Makes two copies of the example folder differ in a few known places, switches from one to the
// other, and looks for those differences through each part of the session: links, lists, objects
// module, nuclide data, working matrices and stored settings.
TEST(DatabasesFolder, SwitchingMovesEveryLinkConnectionAndTheWorkingMatrices)
{
    TGeodraftTestFolder test;
    TMessageRecorder messages;
    const QString first = test.CopyExampleDatabases("First");
    const QString second = test.CopyExampleDatabases("Second");
    // The second folder lacks its container and template databases, and holds a matrix.
    QFile::remove(DatabaseFile(second, TSuiteBase::Containers));
    QFile::remove(DatabaseFile(second, TSuiteBase::Patterns));
    QFile m(second + "/DRMatrix/d1a1.mtx");
    ASSERT_TRUE(m.open(QIODevice::WriteOnly));
    m.write("matrix");
    m.close();
    {
        // The block ends this connection before the session opens the folder. The new name is what
        // tells the second copy from the first, as both come from the same example.
        TDbConnection det = TGeodraftTestFolder::Open(second, TSuiteBase::Detectors);
        det.Execute("UPDATE Detectors SET Name = 'Second HPGe' WHERE Det_N = 1");
    }
    WriteSettings(test, first);

    TGeodraftSession session(test.Paths());
    ASSERT_TRUE(session.StartUp({}).Connected);
    // The state before the switch is checked too; otherwise links that already named the second
    // folder would pass unnoticed.
    ExpectLinksName(test, first);
    EXPECT_EQ(session.DetectorList().front().Name, "HPGe coaxial");

    // The slash at the end is deliberate: Folder() is compared with the path without it below, so
    // the switch has to normalise what it is given.
    EXPECT_EQ(session.SwitchFolder(second + "/"), TFolderChange::Switched);
    ExpectLinksName(test, second);
    EXPECT_EQ(session.Databases().Folder(), second);
    EXPECT_EQ(session.DetectorList().front().Name, "Second HPGe") << "connections and lists moved";
    {
        // Renamed through a separate connection after the switch, so the objects module can find
        // the new name only if it reads the second folder's file.
        TDbConnection obj = TGeodraftTestFolder::Open(second, TSuiteBase::Objects);
        obj.Execute("UPDATE Objects SET Name = 'Second water' WHERE N_Object = 2");
    }
    int found = 0;
    ASSERT_NE(session.ObjectsData(), nullptr);
    EXPECT_TRUE(session.ObjectsData()->FindObjectByName("Second water", found)) << "the objects module moved too";
    EXPECT_EQ(found, 2);
    ASSERT_NE(session.NuclideData(), nullptr);
    EXPECT_TRUE(session.NuclideData()->Connected());
    // This file was removed above, so its presence shows that the switch made it.
    EXPECT_TRUE(QFile::exists(DatabaseFile(second, TSuiteBase::Patterns))) << "a new template database";
    // The whole file list is compared, so a matrix left over from the first folder would fail here
    // as well as a missing one.
    EXPECT_EQ(QDir(test.Paths().MatrixFolder()).entryList(QDir::Files), QStringList{"d1a1.mtx"});
    // The settings keep the folder for the next start.
    session.Shutdown();
    // Read into a fresh object after Shutdown, so the value comes from the file and not from the
    // session's memory.
    TGeodraftSettings stored;
    stored.Load(test.Paths().GeodraftIni);
    EXPECT_EQ(stored.DatabasesFolder, second);
}

// A switch that fails at one damaged database must undo or withhold everything else: the links,
// the connections and the current folder are checked to be those of the first folder.
TEST(DatabasesFolder, AFolderThatCannotBeOpenedLeavesLinksAndConnectionsWhereTheyWere)
{
    TGeodraftTestFolder test;
    TMessageRecorder messages;
    const QString first = test.CopyExampleDatabases("First");
    const QString broken = test.CopyExampleDatabases("Broken");
    {
        // The file keeps its name but no longer holds a database, so the folder looks complete and
        // fails only on opening. The block closes the file, and so writes the text out, before the
        // switch.
        QFile f(DatabaseFile(broken, TSuiteBase::Configs));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("this is no database at all, only text that is long enough to look like a header ....");
    }
    WriteSettings(test, first);
    TGeodraftSession session(test.Paths());
    ASSERT_TRUE(session.StartUp({}).Connected);
    // Drops what start-up reported, so that the count of one below covers the switch alone.
    messages.Clear();

    EXPECT_EQ(session.SwitchFolder(broken), TFolderChange::Failed);
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_TRUE(messages.Messages()[0].Text.contains("cannot be opened")) << messages.Messages()[0].Text.toStdString();
    ExpectLinksName(test, first);
    EXPECT_EQ(session.Databases().Folder(), first);
    // The list still has the two example detectors, so the failed switch has not emptied it.
    EXPECT_EQ(session.DetectorList().size(), 2u);
}

// Tries the same empty folder twice, first refusing the templates and then accepting them; the
// refusal must leave the folder empty, or the second try would not start from the same state.
TEST(DatabasesFolder, AFolderWithoutDatabasesIsFilledFromTheTemplatesOnlyWhenTheUserAgrees)
{
    TGeodraftTestFolder test;
    TMessageRecorder messages;
    test.MakeTemplates();
    const QString first = test.CopyExampleDatabases("First");
    WriteSettings(test, first);
    TGeodraftSession session(test.Paths());
    ASSERT_TRUE(session.StartUp({}).Connected);
    const QString fresh = test.File("Fresh");
    QDir().mkpath(fresh);

    // Answers are set ahead of the call that asks, because SwitchFolder returns only after the
    // question has been settled.
    messages.Answer(mbNo);
    EXPECT_EQ(session.SwitchFolder(fresh), TFolderChange::Unchanged);
    EXPECT_TRUE(QDir(fresh).isEmpty()) << "nothing copied without consent";
    ExpectLinksName(test, first);

    messages.Answer(mbYes);
    EXPECT_EQ(session.SwitchFolder(fresh), TFolderChange::Switched);
    // One database file is expected for each base of the suite. The cast is there because Qt sizes
    // are signed and the standard container's size is not.
    EXPECT_EQ(DatabaseFiles(fresh).size(), static_cast<qsizetype>(SuiteSchema::AllBases().size()));
    EXPECT_TRUE(QFileInfo(fresh + "/DRMatrix").isDir());
    ExpectLinksName(test, fresh);
    // The templates hold no detectors, while the first folder has two, so an empty list shows that
    // the session now reads the new folder.
    EXPECT_TRUE(session.DetectorList().empty());
}

// Runs start-up on a stored folder that is missing or empty and checks the offer, the closing
// message and the folder that start-up settles on.
TEST(DatabasesFolder, StartUpOnAMissingOrEmptyFolderOffersTheTemplatesAndSaysWhatItDid)
{
    struct TCase
    {
        const char* Name;
        bool Create;       // the stored folder exists (empty)
        TMsgButton Answer; // to the offer
        bool Filled;       // the stored folder gets the templates
        const char* Told;  // a part of what the user is told
    };
    const TCase cases[] = {
        {"missing folder, filled", false, mbYes, true, "was filled with the template databases"},
        {"empty folder, filled", true, mbYes, true, "was filled with the template databases"},
        {"missing folder, declined", false, mbNo, false, "Geodraft works on the databases folder"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGeodraftTestFolder test;
        TMessageRecorder messages;
        test.MakeTemplates();
        // Needed by the declined case, where start-up falls back to this folder; without it there
        // would be nothing to connect to.
        test.CopyExampleDatabases("Databases"); // the program's default folder
        // Two levels deep on purpose: when the folder is missing, Lab is missing too, so filling
        // it has to make both.
        const QString stored = test.File("Lab/Bases");
        if (c.Create)
            QDir().mkpath(stored);
        WriteSettings(test, stored);

        messages.Answer(c.Answer);
        TGeodraftSession session(test.Paths());
        const TStartUpReport report = session.StartUp({});
        // The first message is the offer and the last tells the outcome. Others may come between
        // them, hence a lower bound and back() instead of a fixed index.
        ASSERT_GE(messages.Messages().size(), 2u);
        const TMessage& offer = messages.Messages()[0];
        EXPECT_EQ(offer.Buttons, mbYesNo);
        EXPECT_TRUE(offer.Text.contains(QDir::toNativeSeparators(stored))) << offer.Text.toStdString();
        EXPECT_TRUE(offer.Text.contains(QDir::toNativeSeparators(test.Paths().TemplateDatabasesFolder())));
        EXPECT_TRUE(offer.Text.contains(c.Create ? "holds no databases" : "does not exist")) << offer.Text.toStdString();
        const TMessage& told = messages.Messages().back();
        EXPECT_EQ(told.Kind, TMsgKind::Information);
        EXPECT_TRUE(told.Text.contains(c.Told)) << told.Text.toStdString();
        EXPECT_TRUE(report.Connected);
        // With the offer accepted the report names Lab/Bases; declined, it names Databases, and
        // the next check finds no database files in Lab/Bases.
        EXPECT_EQ(report.Folder, c.Filled ? stored : test.File("Databases"));
        EXPECT_EQ(!DatabaseFiles(stored).isEmpty(), c.Filled);
        ExpectLinksName(test, report.Folder);
    }
}

// An example folder with calculation results put into it: a row in each spectra database, a matrix
// row and the matrix file it names. With these in the source, their absence in a copy is the work
// of the copying.
class DatabaseCopy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Source = Test.CopyExampleDatabases("DataBases");
        // The connections and the file are locals, so they are closed when SetUp returns and
        // nothing is pending when a test takes its hashes.
        TDbConnection orv = TGeodraftTestFolder::Open(Source, TSuiteBase::OrvellasDB);
        orv.Execute("INSERT INTO Orvellas (Config_ID, nChannels) VALUES (1, 10)");
        TDbConnection app = TGeodraftTestFolder::Open(Source, TSuiteBase::AppSpecsDB);
        app.Execute("INSERT INTO AppSpecs (Config_ID, N_Anal) VALUES (2, 1)");
        TDbConnection mtx = TGeodraftTestFolder::Open(Source, TSuiteBase::ResMatrices);
        mtx.Execute("INSERT INTO Matrix_Main (N_Det, N_Anal, File_Name) VALUES (1, 1, 'd1a1.mtx')");
        QFile m(Source + "/DRMatrix/d1a1.mtx");
        ASSERT_TRUE(m.open(QIODevice::WriteOnly));
        m.write("matrix");
    }

    TGeodraftTestFolder Test;
    QString Source;
};

// Compares hashes of the source before and after the copy, then opens the copy and counts rows:
// none in the tables of calculations, all of them in the tables of detectors and objects.
TEST_F(DatabaseCopy, TheCopyLacksTheCalculationsAndTheSourceStaysByteForByte)
{
    TMessageRecorder messages;
    WriteSettings(Test, Source);
    TGeodraftSession session(Test.Paths());
    ASSERT_TRUE(session.StartUp({}).Connected);
    // Taken after StartUp, since connecting a folder may itself change it, for instance by making
    // a missing table. Only changes made by the copying are to show.
    const auto before = TGeodraftTestFolder::Hashes(Source);
    messages.Clear();

    EXPECT_TRUE(session.CopyWithoutCalculations());
    const QString copy = Test.File("DataBasesCopy");
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].Text, "Database copy has been created\n" + QDir::toNativeSeparators(copy));
    EXPECT_EQ(TGeodraftTestFolder::Hashes(Source), before);
    EXPECT_EQ(session.Databases().Folder(), Source) << "the source stays the databases folder";
    ExpectLinksName(Test, Source);

    // Opens the named database of the copy for a single count and lets it go again.
    auto count = [&](TSuiteBase base, const char* table) {
        return TGeodraftTestFolder::Open(copy, base).Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    };
    EXPECT_EQ(count(TSuiteBase::Configs, "Config"), 0);
    EXPECT_EQ(count(TSuiteBase::OrvellasDB, "Orvellas"), 0);
    EXPECT_EQ(count(TSuiteBase::AppSpecsDB, "AppSpecs"), 0);
    EXPECT_EQ(count(TSuiteBase::ResMatrices, "Matrix_Main"), 0);
    EXPECT_FALSE(QFile::exists(copy + "/DRMatrix/d1a1.mtx"));
    // The set-up itself has to survive: the example's two detectors and two objects are still in
    // the copy.
    EXPECT_EQ(count(TSuiteBase::Detectors, "Detectors"), 2);
    EXPECT_EQ(count(TSuiteBase::Objects, "Objects"), 2);
    // No folder with "part" in its name may remain beside the source, so nothing of an unfinished
    // copy is left behind.
    EXPECT_EQ(QDir(Test.Path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).filter("part"), QStringList());
}

// Calls the copy function directly for each cause of failure, then lets a session run into the
// first cause to see that the user is told.
TEST_F(DatabaseCopy, AFailedCopyIsReportedLeavesNoCopyAndTheSourceUntouched)
{
    struct TCase
    {
        const char* Name;
        // Sets up the cause of the failure; it gets both paths because one case spoils the
        // destination and the other the source.
        std::function<void(const QString& source, const QString& copy)> Prepare;
        // A part that the error text must contain, so a failure for some other reason does not
        // pass.
        const char* Reason;
    };
    const TCase cases[] = {
        {"the copy's folder exists",
         [](const QString&, const QString& copy) { QDir().mkpath(copy + "/Mine"); }, "exists already"},
        {"a damaged configurations database",
         [](const QString& source, const QString&) {
             // Overwrites the configurations database in the source; the error is then expected to
             // name Configs.
             QFile f(DatabaseFile(source, TSuiteBase::Configs));
             f.open(QIODevice::WriteOnly | QIODevice::Truncate);
             f.write("no database here, only some text long enough to be more than a header of one ...");
         },
         "Configs"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGeodraftTestFolder test;
        const QString source = test.CopyExampleDatabases("DataBases");
        const QString copy = CopyFolderName(source);
        c.Prepare(source, copy);
        // Hashes the whole test folder after Prepare has run, so that a file added to an existing
        // destination would show as well as a change in the source.
        const auto before = TGeodraftTestFolder::Hashes(test.Path());
        const TCopyWithoutCalculations result = CreateDBCopyWithoutCalc(source);
        EXPECT_FALSE(result.Created);
        EXPECT_TRUE(result.Error.contains(c.Reason)) << result.Error.toStdString();
        EXPECT_EQ(TGeodraftTestFolder::Hashes(test.Path()), before) << "source and existing folders as they were";
        EXPECT_EQ(QDir(test.Path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).filter("part"), QStringList());
    }

    // The session tells the failure.
    TMessageRecorder messages;
    // The fixture's own source is used here, with the copy's folder already there, which repeats
    // the first case through the session.
    QDir().mkpath(CopyFolderName(Source));
    WriteSettings(Test, Source);
    TGeodraftSession session(Test.Paths());
    ASSERT_TRUE(session.StartUp({}).Connected);
    messages.Clear();
    EXPECT_FALSE(session.CopyWithoutCalculations());
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].Kind, TMsgKind::Error);
    EXPECT_TRUE(messages.Messages()[0].Text.startsWith("The database copy was not created: "));
}

// Gives a link file in place of a folder, naming a server that does not answer, and expects the
// error to be recognised as an outage.
TEST(DatabasesFolder, ACopyOfAServerThatCannotBeReachedSaysSoNotThatItHoldsNoDatabases)
{
    TGeodraftTestFolder test;
    QDir().mkpath(test.File("Server"));
    const QString link = test.File("Server/lab.udl");
    TDbLink away;
    away.Provider = TDbProvider::PostgreSQL;
    // PostgreSQL's client library takes a host that is an absolute path as the folder of a local
    // socket, so the failure needs no network and no name lookup.
    away.Host = test.File("no-server-here"); // a socket folder with no server in it
    away.Port = 5432;
    away.Database = "lab";
    away.User = "suite";
    WriteLinkFile(link, away);
    const TCopyWithoutCalculations result = CreateDBCopyWithoutCalc(link);
    EXPECT_FALSE(result.Created);
    EXPECT_TRUE(IsServerOutageText(result.Error)) << result.Error.toStdString();
    EXPECT_TRUE(result.Error.contains("lab")) << result.Error.toStdString();
    // A failed attempt leaves nothing at the path meant for the copy.
    EXPECT_FALSE(QFileInfo::exists(result.Copy));
}

// Copies from a to b only the matrices that b lacks, and reports their names.
TEST(DatabasesFolder, MatricesComputedSinceTheSwitchReachTheFolderThatIsLeft)
{
    TGeodraftTestFolder test;
    const QString a = test.File("A");
    const QString b = test.File("B");
    QDir().mkpath(a);
    QDir().mkpath(b);
    for (const char* name : {"new.mtx", "old.mtx", "notes.txt"}) {
        QFile f(a + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each file holds its own name, so old.mtx in a differs from the "kept" in b, and an
        // overwrite would show in the content.
        f.write(name);
    }
    QFile kept(b + "/old.mtx");
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("kept");
    kept.close();
    QStringList copied;
    QString error;
    ASSERT_TRUE(CopyMissingMatrices(a, b, copied, error)) << error.toStdString();
    // Of the three files one qualifies: old.mtx is already in b, and notes.txt is not a matrix
    // file.
    EXPECT_EQ(copied, QStringList{"new.mtx"});
    EXPECT_EQ(QDir(b).entryList(QDir::Files), (QStringList{"new.mtx", "old.mtx"}));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Equal inodes mean a hard link: both names share one set of data, and removing one leaves the
    // other intact. Both folders lie in the same test folder, hence on one file system.
    EXPECT_EQ(kept.readAll(), "kept") << "an existing matrix is never replaced";
    // On one file system the matrix is shared, not copied.
    EXPECT_EQ(Inode(b + "/new.mtx"), Inode(a + "/new.mtx"));
}

// At shutdown only the matrices this Geodraft had made reach the databases folder: one that the
// working folder held before its first matrix request stays out, however the two folders differ.
TEST(DatabasesFolder, ShutdownBringsOnlyTheMatricesThisRunMade)
{
    TGeodraftTestFolder test;
    TMessageRecorder messages;
    // Puts a replacement for Kernmat in place whose calls are recorded in test.Calls(). The test
    // writes the matrix files itself further down.
    test.AddStandIns({"Kernmat"});
    const QString databases = test.CopyExampleDatabases("Databases");
    WriteSettings(test, databases);
    TGeodraftSession session(test.Paths());
    ASSERT_TRUE(session.StartUp({}).Connected);
    messages.Clear(); // what start-up did
    const QString working = test.Paths().MatrixFolder();
    QDir().mkpath(working);
    const auto write = [](const QString& path, const char* text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // Both files have to exist before the matrix is requested, as that moment separates what was
    // there from what this run made. other.mtx is not touched again; changed.mtx is rewritten
    // later.
    write(working + "/other.mtx", "another program's");
    write(working + "/changed.mtx", "before");
    int busy = 0;
    // Counts only the switches to busy, so a wait during shutdown would raise the number above 0.
    QObject::connect(&session, &TGeodraftSession::Busy, [&](bool on) { busy += on ? 1 : 0; });
    ASSERT_TRUE(session.CalculateMatrix(session.DetectorList().front(), session.AnalyzerList().front()).Ran());
    // The program is started without waiting for it, so the test holds here until the call is
    // recorded and writes the results only afterwards.
    WaitFor([&] { return test.Calls().size() == 1; });
    write(working + "/d1a1.mtx", "made");
    // The text grows from 6 to 18 characters, so the file differs in size even if both writes fall
    // on the same time stamp.
    write(working + "/changed.mtx", "made again, longer");
    session.Shutdown();
    // other.mtx is missing from the list because it stayed as it was, while changed.mtx counts as
    // made by this run although its name is older than the request.
    EXPECT_EQ(QDir(databases + "/DRMatrix").entryList(QDir::Files), (QStringList{"changed.mtx", "d1a1.mtx"}));
    EXPECT_EQ(Inode(databases + "/DRMatrix/d1a1.mtx"), Inode(working + "/d1a1.mtx"));
    EXPECT_EQ(busy, 0) << "a hard link needs no wait";
    EXPECT_TRUE(messages.Messages().empty()) << messages.Texts().join('\n').toStdString();
}

} // namespace

// A suite table that was dropped from a database of the folder comes back, empty, when Geodraft
// connects the folder (at start-up and at a switch); the rows of the other tables stay.
TEST(DatabasesFolder, ADroppedTableIsMadeAgainWhenTheFolderIsConnected)
{
    TGeodraftTestFolder test;
    TMessageRecorder messages;
    const QString first = test.CopyExampleDatabases("First");
    const QString second = test.CopyExampleDatabases("Second");
    // The table is dropped in both folders, so start-up is tested on the first and the switch on
    // the second. Each connection is a temporary that ends with its statement, before the session
    // opens the file.
    for (const QString& folder : {first, second})
        TGeodraftTestFolder::Open(folder, TSuiteBase::Configs).Execute("DROP TABLE Config");
    WriteSettings(test, first);
    TGeodraftSession session(test.Paths());
    ASSERT_TRUE(session.StartUp({}).Connected);
    // Opens the file anew on every call, apart from the session's connections, and so sees what is
    // really stored in it.
    const auto configs = [&](const QString& folder) {
        return TGeodraftTestFolder::Open(folder, TSuiteBase::Configs).Scalar("SELECT COUNT(*) FROM Config").toInt();
    };
    EXPECT_EQ(configs(first), 0);
    EXPECT_EQ(session.SwitchFolder(second), TFolderChange::Switched);
    EXPECT_EQ(configs(second), 0);
    // Detectors live in another database, whose rows must not be affected by making the Config
    // table again.
    EXPECT_EQ(session.DetectorList().size(), 2u);

    // The copy without calculations of a folder that lost the table, made before the folder is
    // connected again.
    const QString third = test.CopyExampleDatabases("Third");
    // No session connects this folder, so the missing table has to be dealt with by the copying
    // itself.
    TGeodraftTestFolder::Open(third, TSuiteBase::Configs).Execute("DROP TABLE Config");
    const TCopyWithoutCalculations copy = CreateDBCopyWithoutCalc(third);
    ASSERT_TRUE(copy.Created) << copy.Error.toStdString();
    EXPECT_EQ(configs(copy.Copy), 0);
    // The folder copied from is only read: the table stays missing there.
    EXPECT_FALSE(TGeodraftTestFolder::Open(third, TSuiteBase::Configs).Tables().contains("Config", Qt::CaseInsensitive));
}
