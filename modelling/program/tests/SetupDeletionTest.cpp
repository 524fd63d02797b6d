// Deleting set-up records: the rows and files of each command, their order, one transaction, and
// nothing for a record that is not there; the commands as well on databases kept on a server.

#include "GeodraftServerFolder.h"
#include "GeodraftSession.h"
#include "GeodraftTestFolder.h"
#include "SetupDeletion.h"

#include "MessageBox.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using SuiteSchema::TSuiteBase;

namespace {

// The example databases with calculations: configurations 1 and 2 of detector 1 and 3 of detector
// 2, each with its physical and instrument spectra; responses of both detectors; a matrix of each
// detector with analyzer 1, the matrix of detector 1 in both matrix folders, that of detector 2 in
// the databases folder only. On a server, the databases folder is the server's link and its
// matrix folder lies beside it.
struct TCalculatedFolder
{
    // Builds everything in files first and moves it to the server only at the end, so that both
    // providers start from the same rows and the tests can expect the same numbers from both.
    explicit TCalculatedFolder(TDbProvider provider = TDbProvider::SQLite)
    {
        Databases = Folder.CopyExampleDatabases(QStringLiteral("Databases"));
        Working = Folder.Paths().MatrixFolder();
        QDir().mkpath(Working);
        {
            // The connections live in this block only, so they are closed before the databases are
            // moved or a test opens them again.
            TDbConnection cfg = TGeodraftTestFolder::Open(Databases, TSuiteBase::Configs);
            // The example databases bring configurations 1 and 2. This third one belongs to
            // detector 2 and uses object 1 and source group 1, which configuration 1 uses as well;
            // the tests of shared source groups depend on that.
            cfg.Execute("INSERT INTO Config (ID, ConfigName, Det_N, Col_N, Object_N, Source_N) VALUES (3, 'NaI', 2, 2, 1, 1)");
            TDbConnection orv = TGeodraftTestFolder::Open(Databases, TSuiteBase::OrvellasDB);
            TDbConnection app = TGeodraftTestFolder::Open(Databases, TSuiteBase::AppSpecsDB);
            // One row in each spectra table for every configuration, so the Config_ID values left
            // after a command show exactly which configurations were taken.
            for (int id : {1, 2, 3}) {
                orv.Execute("INSERT INTO Orvellas (Config_ID, nChannels) VALUES (?, 10)", {id});
                app.Execute("INSERT INTO AppSpecs (Config_ID, N_Anal, Efficiencies_txt) VALUES (?, 1, 'x')", {id});
            }
            TDbConnection det = TGeodraftTestFolder::Open(Databases, TSuiteBase::Detectors);
            for (int d : {1, 2})
                det.Execute("INSERT INTO Main_Calc_Results (Det_N, nn) VALUES (?, 1)", {d});
            TDbConnection mtx = TGeodraftTestFolder::Open(Databases, TSuiteBase::ResMatrices);
            // File_Name ties each row to a file created below; change the two together.
            mtx.Execute("INSERT INTO Matrix_Main (N_Det, N_Anal, File_Name) VALUES (1, 1, 'd1a1.mtx')");
            mtx.Execute("INSERT INTO Matrix_Main (N_Det, N_Anal, File_Name) VALUES (2, 1, 'd2a1.mtx')");
        }
        // The matrix of detector 1 lies in two folders and that of detector 2 in one, so deleting
        // detector 1 has to report two removed files.
        Touch(Working + "/d1a1.mtx");
        Touch(Databases + "/DRMatrix/d1a1.mtx");
        Touch(Databases + "/DRMatrix/d2a1.mtx");
        // After the move Databases is the server's link and no longer a folder, so paths such as
        // Databases + "/DRMatrix" must not be built from here on.
        if (provider == TDbProvider::PostgreSQL)
            Databases = MoveDatabasesToServer(Folder, Databases,
                                              {TSuiteBase::Collimators, TSuiteBase::Detectors, TSuiteBase::Objects,
                                               TSuiteBase::AppSpecsDB, TSuiteBase::Configs, TSuiteBase::Analyzers,
                                               TSuiteBase::ResMatrices, TSuiteBase::OrvellasDB, TSuiteBase::Patterns});
        // Worked out after the move, because the matrix folder is found from the final value of
        // Databases: inside a folder, or beside a link.
        Matrices = DatabasesMatrixFolder(Databases);
    }

    // Throws instead of using ASSERT, because ASSERT would only leave this function and the
    // constructor would go on without the file. The exception ends the construction, and the test
    // fails.
    static void Touch(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write a matrix file");
        f.write("matrix");
    }

    // Opens a new connection for each question, so it sees committed rows only and nothing of a
    // transaction that a deletion still holds open.
    int Count(TSuiteBase base, const QString& sql)
    {
        TDbConnection db = TGeodraftTestFolder::Open(Databases, base);
        return db.Scalar(sql).toInt();
    }

    // The first column of every row, joined by commas.
    QString Column(TSuiteBase base, const QString& sql)
    {
        // Rows come in the order the query gives them, so a query that may return several needs an
        // ORDER BY to be compared with a fixed text.
        TDbConnection db = TGeodraftTestFolder::Open(Databases, base);
        QSqlQuery q = db.Query(sql);
        QStringList values;
        while (q.next())
            values << q.value(0).toString();
        // Rows 1, 2 and 3 give "1,2,3"; no rows give an empty string.
        return values.join(u',');
    }

    // The DELETE statements run, as "<table>" names in order.
    static QStringList DeletedTables(const QStringList& statements)
    {
        QStringList tables;
        // Skips an optional schema before the table, so "DELETE FROM abc.Config WHERE ..." and
        // "DELETE FROM Config WHERE ..." both give Config, and one expected list serves files and
        // server. The pattern is anchored at the start, so statements of other kinds are passed
        // over.
        static const QRegularExpression re(QStringLiteral("^DELETE FROM (?:\\w+\\.)?(\\w+)"));
        for (const QString& s : statements) {
            const auto m = re.match(s);
            if (m.hasMatch())
                tables << m.captured(1);
        }
        return tables;
    }

    // Returns a new object on each call, whose statement list holds only the commands run on it.
    // It is given both matrix folders, as a matrix file may lie in either.
    TSetupDeletion Deletion() { return TSetupDeletion(Databases, {Working, Matrices}); }

    // Declared first, so it exists before the paths taken from it and is destroyed after them.
    TGeodraftTestFolder Folder;
    QString Databases; // the folder, or the server's link
    QString Working;
    QString Matrices;
};

// Takes the folder as a base class with its default provider, so these tests run on files and call
// its helpers directly. A new fixture object is made for each test, so no test sees another's
// deletions.
class SetupDeletionTest : public ::testing::Test, public TCalculatedFolder
{
};

// The commands on the example databases in files and on a server.
class SetupDeletionOnProviders : public ::testing::TestWithParam<TDbProvider>
{
};

// The calculated folder f of the test's provider (the test is skipped without a server).
#define SUITE_CALCULATED_FOLDER(f)                                                                  \
    if (GetParam() == TDbProvider::PostgreSQL)                                                      \
        SUITE_REQUIRE_PG();                                                                         \
    TCalculatedFolder f(GetParam())

// Detector 1 has configurations 1 and 2. The expected order goes from the spectra, which are found
// by configuration number, over the configurations, the matrix and the response to the detector
// itself.
TEST_P(SetupDeletionOnProviders, ADetectorGoesWithItsConfigurationsSpectraResponseAndMatrixDependantsFirst)
{
    SUITE_CALCULATED_FOLDER(f);
    TSetupDeletion deletion = f.Deletion();
    const TDeletionResult r = deletion.DeleteDetector(1);
    EXPECT_TRUE(r.Found);
    EXPECT_EQ(TCalculatedFolder::DeletedTables(deletion.Statements()),
              (QStringList{"AppSpecs", "Orvellas", "Config", "Matrix_Main", "Main_Calc_Results", "Detectors"}));
    // The spectra statements take the configurations as bound values behind IN.
    for (const QString& s : deletion.Statements()) {
        // Two configurations give two placeholders, hence "(?,?)". The check reads the statement's
        // text, so a number written into the SQL would fail it.
        if (s.contains("Config_ID IN")) {
            EXPECT_TRUE(s.endsWith("IN (?,?)")) << s.toStdString();
        }
    }

    EXPECT_EQ(f.Count(TSuiteBase::Detectors, "SELECT COUNT(*) FROM Detectors WHERE Det_N = 1"), 0);
    // Dimensions is not among the deleted tables listed above, so its rows have to go through the
    // database's own cascade from Detectors.
    EXPECT_EQ(f.Count(TSuiteBase::Detectors, "SELECT COUNT(*) FROM Dimensions WHERE Det_N = 1"), 0) << "cascaded";
    EXPECT_EQ(f.Count(TSuiteBase::Detectors, "SELECT COUNT(*) FROM Main_Calc_Results WHERE Det_N = 1"), 0);
    // Configuration 3 belongs to detector 2, so it and its spectra are all that may remain here
    // and in the next two checks.
    EXPECT_EQ(f.Column(TSuiteBase::Configs, "SELECT ID FROM Config ORDER BY ID"), "3");
    EXPECT_EQ(f.Column(TSuiteBase::OrvellasDB, "SELECT Config_ID FROM Orvellas ORDER BY Config_ID"), "3");
    EXPECT_EQ(f.Column(TSuiteBase::AppSpecsDB, "SELECT Config_ID FROM AppSpecs ORDER BY Config_ID"), "3");
    EXPECT_EQ(f.Column(TSuiteBase::ResMatrices, "SELECT N_Det FROM Matrix_Main ORDER BY N_Det"), "2");
    // The other detector keeps everything.
    EXPECT_EQ(f.Count(TSuiteBase::Detectors, "SELECT COUNT(*) FROM Main_Calc_Results WHERE Det_N = 2"), 1);
    EXPECT_EQ(f.Count(TSuiteBase::Detectors, "SELECT COUNT(*) FROM Dimensions WHERE Det_N = 2"), 1);
    // The matrix file goes from both folders; the other detector's stays.
    EXPECT_FALSE(QFile::exists(f.Working + "/d1a1.mtx"));
    EXPECT_FALSE(QFile::exists(f.Matrices + "/d1a1.mtx"));
    EXPECT_TRUE(QFile::exists(f.Matrices + "/d2a1.mtx"));
    // The one file name counts twice, once for each folder it was removed from.
    EXPECT_EQ(r.FilesRemoved.size(), 2);
}

TEST_P(SetupDeletionOnProviders, EachCommandDeletesItsRowsAndNoOthers)
{
    struct TCase
    {
        const char* Name;
        std::function<TDeletionResult(TSetupDeletion&)> Run;
        QStringList Tables; // the tables deleted from, in order
        std::vector<std::pair<TSuiteBase, const char*>> Left; // a query and its expected column
        // Expected[i] is the answer to query Left[i]. The loop below runs over Left and indexes
        // Expected with the same i, so both lists must have the same length.
        std::vector<const char*> Expected;
    };
    // The cases mark where each command stops. Deleting a response keeps the detector's record,
    // and deleting an analyzer takes its matrices but leaves the spectra made with it. Deleting
    // configuration 2 takes source group 2, which nothing else uses. Deleting configuration 3
    // leaves group 1, because configuration 1 still needs it, so Source is missing from its list.
    const std::vector<TCase> cases{
        {"response of detector 2", [](TSetupDeletion& d) { return d.DeleteResponse(2); },
         {"AppSpecs", "Orvellas", "Config", "Matrix_Main", "Main_Calc_Results"},
         {{TSuiteBase::Detectors, "SELECT Det_N FROM Detectors ORDER BY Det_N"},
          {TSuiteBase::Detectors, "SELECT Det_N FROM Main_Calc_Results ORDER BY Det_N"},
          {TSuiteBase::Configs, "SELECT ID FROM Config ORDER BY ID"},
          {TSuiteBase::ResMatrices, "SELECT N_Det FROM Matrix_Main ORDER BY N_Det"}},
         {"1,2", "1", "1,2", "1"}},
        {"analyzer 1", [](TSetupDeletion& d) { return d.DeleteAnalyzer(1); }, {"Matrix_Main", "Analyzer_Data"},
         {{TSuiteBase::Analyzers, "SELECT COUNT(*) FROM Analyzer_Data"},
          {TSuiteBase::ResMatrices, "SELECT COUNT(*) FROM Matrix_Main"},
          {TSuiteBase::AppSpecsDB, "SELECT Config_ID FROM AppSpecs ORDER BY Config_ID"}},
         {"0", "0", "1,2,3"}},
        {"collimator 1", [](TSetupDeletion& d) { return d.DeleteCollimator(1); }, {"Collimators"},
         {{TSuiteBase::Collimators, "SELECT Coll_N FROM Collimators ORDER BY Coll_N"},
          {TSuiteBase::Configs, "SELECT ID FROM Config ORDER BY ID"}},
         {"2", "1,2,3"}},
        {"matrix of detector 2 and analyzer 1", [](TSetupDeletion& d) { return d.DeleteMatrix(2, 1); }, {"Matrix_Main"},
         {{TSuiteBase::ResMatrices, "SELECT N_Det FROM Matrix_Main ORDER BY N_Det"}},
         {"1"}},
        {"object 2 (the water cylinder)", [](TSetupDeletion& d) { return d.DeleteObject(2); },
         {"AppSpecs", "Orvellas", "Config", "Objects", "Sample"},
         {{TSuiteBase::Objects, "SELECT N_Object FROM Objects ORDER BY N_Object"},
          {TSuiteBase::Configs, "SELECT ID FROM Config ORDER BY ID"},
          {TSuiteBase::OrvellasDB, "SELECT Config_ID FROM Orvellas ORDER BY Config_ID"},
          {TSuiteBase::Objects, "SELECT COUNT(*) FROM Sample WHERE N_Sample IN (SELECT N_Sample FROM Objects)"}},
         {"1", "1,3", "1,3", "1"}},
        {"configuration 2 and its own source group", [](TSetupDeletion& d) { return d.DeleteConfiguration(2); },
         {"AppSpecs", "Orvellas", "Config", "Source"},
         {{TSuiteBase::Configs, "SELECT ID FROM Config ORDER BY ID"},
          {TSuiteBase::Objects, "SELECT DISTINCT N_Source FROM Source ORDER BY N_Source"}},
         {"1,3", "1"}},
        {"configuration 3, whose source group configuration 1 shares", [](TSetupDeletion& d) { return d.DeleteConfiguration(3); },
         {"AppSpecs", "Orvellas", "Config"},
         {{TSuiteBase::Objects, "SELECT DISTINCT N_Source FROM Source ORDER BY N_Source"}},
         {"1,2"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Builds a new set of databases for every case, so the expected rows do not depend on the
        // order of the cases. The macro expands to several statements and declares f, so it needs
        // a braced block around it.
        SUITE_CALCULATED_FOLDER(f);
        TSetupDeletion deletion = f.Deletion();
        EXPECT_TRUE(c.Run(deletion).Found);
        EXPECT_EQ(TCalculatedFolder::DeletedTables(deletion.Statements()), c.Tables);
        for (std::size_t i = 0; i < c.Left.size(); ++i)
            EXPECT_EQ(f.Column(c.Left[i].first, QString::fromLatin1(c.Left[i].second)), QString::fromLatin1(c.Expected[i]))
                << c.Left[i].second;
    }
}

// Runs each test of the suite twice, once for each provider, with the provider's name as the
// suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Providers, SetupDeletionOnProviders, ::testing::Values(TDbProvider::SQLite, TDbProvider::PostgreSQL),
                         TestPg::ProviderName);

TEST_F(SetupDeletionTest, NothingRunsForARecordNotFoundOrAnEmptyList)
{
    // The NaI detector has no configuration: no statement touches configurations or spectra.
    {
        // Configuration 3 is the only one of detector 2, so removing it leaves the deletion with
        // an empty list of configuration numbers.
        TDbConnection cfg = TGeodraftTestFolder::Open(Databases, TSuiteBase::Configs);
        cfg.Execute("DELETE FROM Config WHERE Det_N = 2");
    }
    TSetupDeletion deletion = Deletion();
    EXPECT_TRUE(deletion.DeleteDetector(2).Found);
    // With no configuration numbers there is nothing to bind behind IN, so the statements for
    // AppSpecs, Orvellas and Config are left out altogether, while the detector's other rows still
    // go.
    EXPECT_EQ(DeletedTables(deletion.Statements()), (QStringList{"Matrix_Main", "Main_Calc_Results", "Detectors"}));
    // With -1 for all three arguments the result is no configurations, not all of them; a deletion
    // built on the list would otherwise empty the tables.
    EXPECT_TRUE(deletion.ConfigIds(-1, -1, -1).empty());

    // Taken after the first deletion, so the comparison at the end covers only the commands on
    // missing records.
    const auto before = TGeodraftTestFolder::Hashes(Folder.Path());
    // No record has the number 77. For the matrix, detector 1 does exist and has a matrix with
    // analyzer 1, so the command must look for the pair and not for the detector alone.
    const std::vector<std::pair<const char*, std::function<TDeletionResult(TSetupDeletion&)>>> missing{
        {"detector", [](TSetupDeletion& d) { return d.DeleteDetector(77); }},
        {"response", [](TSetupDeletion& d) { return d.DeleteResponse(77); }},
        {"analyzer", [](TSetupDeletion& d) { return d.DeleteAnalyzer(77); }},
        {"collimator", [](TSetupDeletion& d) { return d.DeleteCollimator(77); }},
        {"matrix", [](TSetupDeletion& d) { return d.DeleteMatrix(1, 77); }},
        {"object", [](TSetupDeletion& d) { return d.DeleteObject(77); }},
        {"configuration", [](TSetupDeletion& d) { return d.DeleteConfiguration(77); }},
    };
    for (const auto& [name, run] : missing) {
        SCOPED_TRACE(name);
        // A new deletion for each command, so the statements checked are this command's own.
        TSetupDeletion d = Deletion();
        EXPECT_FALSE(run(d).Found);
        EXPECT_TRUE(DeletedTables(d.Statements()).isEmpty());
    }
    EXPECT_EQ(TGeodraftTestFolder::Hashes(Folder.Path()), before);
}

TEST_F(SetupDeletionTest, AFailingStatementUndoesTheWholeCommandAndKeepsTheFiles)
{
    {
        TDbConnection det = TGeodraftTestFolder::Open(Databases, TSuiteBase::Detectors);
        // Detectors is the last table of the command, so the trigger lets the five deletions
        // before it run and then makes the sixth fail. RAISE(ABORT) is SQLite's own syntax, which
        // ties this test to the databases in files.
        det.Execute("CREATE TRIGGER keep BEFORE DELETE ON Detectors BEGIN SELECT RAISE(ABORT, 'kept'); END");
    }
    // Taken after the trigger is created, because creating it changes the detectors database file
    // as well.
    const auto before = TGeodraftTestFolder::Hashes(Folder.Path());
    TSetupDeletion deletion = Deletion();
    EXPECT_THROW(deletion.DeleteDetector(1), EDatabaseError);
    // The six are AppSpecs, Orvellas, Config, Matrix_Main, Main_Calc_Results and Detectors. The
    // failing statement is in the list too, so a statement is recorded whether or not it succeeds.
    EXPECT_EQ(DeletedTables(deletion.Statements()).size(), 6) << "every statement up to the last ran";
    // The deleted rows lie in several databases, and all of them have to come back. The matrix
    // files are compared as well, so they may be removed only once the rows are gone for good: a
    // file cannot be rolled back.
    EXPECT_EQ(TGeodraftTestFolder::Hashes(Folder.Path()), before) << "rows and matrix files as they were";
}

TEST_F(SetupDeletionTest, AMatrixFileNameThatLeavesTheMatrixFolderIsNeverRemoved)
{
    // This file lies directly in the test folder, where "../precious.txt" would lead from a matrix
    // folder one level down.
    Touch(Folder.File("precious.txt"));
    {
        TDbConnection mtx = TGeodraftTestFolder::Open(Databases, TSuiteBase::ResMatrices);
        mtx.Execute("UPDATE Matrix_Main SET File_Name = '../precious.txt' WHERE N_Det = 2");
    }
    TSetupDeletion deletion = Deletion();
    const TDeletionResult r = deletion.DeleteMatrix(2, 1);
    EXPECT_TRUE(QFile::exists(Folder.File("precious.txt")));
    // The name is reported once and as the row holds it, although two matrix folders are searched.
    EXPECT_EQ(r.FilesFailed, QStringList{"../precious.txt"});
}

TEST_F(SetupDeletionTest, TheUserConfirmsFirst)
{
    TGeodraftSession session(Folder.Paths());
    TMessageRecorder messages;
    Folder.MakeTemplates();
    // The databases folder of the settings.
    {
        // Saved after the session is constructed but before StartUp, which is early enough because
        // StartUp is what takes up the settings.
        TGeodraftSettings settings;
        settings.DatabasesFolder = Databases;
        settings.Russian = false;
        settings.Save(Folder.Paths().GeodraftIni);
    }
    ASSERT_TRUE(session.StartUp({}).Connected);
    messages.Clear();
    // A copy, not a reference: the session reloads its lists after a deletion, and the record is
    // still used afterwards.
    const TListedRecord hpge = session.DetectorList().front();
    // Covers the databases folder only, which is what a refused deletion must leave byte for byte
    // as it was.
    const auto before = TGeodraftTestFolder::Hashes(Databases);

    // The answer has to be set before the call that asks. After No the command returns false,
    // having shown the question and nothing else.
    messages.Answer(mbNo);
    EXPECT_FALSE(session.DeleteDetector(hpge));
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].Caption, "Confirmation");
    EXPECT_EQ(messages.Messages()[0].Text, "Do you want to delete HPGe coaxial?");
    EXPECT_EQ(TGeodraftTestFolder::Hashes(Databases), before);

    messages.Answer(mbNo);
    EXPECT_FALSE(session.DeleteObject(session.ObjectList().back()));
    // The object's question is worded differently from the detector's and has two blanks after
    // "Delete"; the comparison is exact, so both belong to the expected text.
    EXPECT_EQ(messages.Messages().back().Text, "Delete  Water cylinder 200 ml?");
    EXPECT_EQ(TGeodraftTestFolder::Hashes(Databases), before);

    // The same record as in the first refusal, so only the answer makes the difference. Of the two
    // detectors the NaI one remains in the reloaded list.
    messages.Answer(mbYes);
    EXPECT_TRUE(session.DeleteDetector(hpge));
    ASSERT_EQ(session.DetectorList().size(), 1u) << "the lists are reloaded";
    EXPECT_EQ(session.DetectorList().front().Name, "NaI(Tl) 63x63");
}

} // namespace
