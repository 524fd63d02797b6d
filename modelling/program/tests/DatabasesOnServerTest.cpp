// Geodraft's databases folder naming a PostgreSQL server's link: an empty server database is filled
// from the template databases when the user agrees, every link of the suite folder then names the
// server's schemas, and the copy without calculations takes the server's rows home into a folder.

#include "DatabasesFolder.h"
#include "GeodraftServerFolder.h"
#include "GeodraftSession.h"
#include "GeodraftTestFolder.h"
#include "MainDB.h"
#include "SuiteLinks.h"

#include "DbLink.h"
#include "MessageBox.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using SuiteSchema::TSuiteBase;

namespace {

// Writes the settings file that StartUp goes by, so call it before StartUp. The databases argument
// may be a plain folder or the path of a server's link file. Russian is switched off because the
// tests below compare message texts word for word in English.
void UseDatabasesFolder(const TGeodraftTestFolder& folder, const QString& databases)
{
    TGeodraftSettings settings;
    settings.DatabasesFolder = databases;
    settings.Russian = false;
    settings.Save(folder.Paths().GeodraftIni);
}

// Opens a connection of its own for each count, so the number comes from the stored rows and not
// from anything a session holds in memory. The table name is put into the SQL text because an
// identifier cannot be a bound value; pass literals only.
int CountRows(const QString& where, TSuiteBase base, const char* table)
{
    return TGeodraftTestFolder::Open(where, base)
        .Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table))
        .toInt();
}

} // namespace

TEST(DatabasesOnServer, AnEmptyServerIsFilledFromTheTemplatesAndEveryLinkNamesIt)
{
    SUITE_REQUIRE_PG();
    TGeodraftTestFolder test;
    TMessageRecorder messages;
    // The templates must be there before StartUp, since they are what the empty server is filled
    // from.
    test.MakeTemplates();
    QDir().mkpath(test.File("Server"));
    const QString server = test.File("Server/lab.udl");
    WriteLinkFile(server, TestPg::NewDatabase());
    UseDatabasesFolder(test, server);
    // The starting condition: nothing is found behind the link yet, so the full set of bases
    // counted after StartUp can only have come from the filling.
    ASSERT_TRUE(DatabaseFiles(server).isEmpty());

    // The answer is given in advance because the question comes up inside StartUp, which does not
    // return before it is answered.
    messages.Answer(mbYes);
    TGeodraftSession session(test.Paths());
    const TStartUpReport report = session.StartUp({});
    ASSERT_TRUE(report.Connected) << messages.Texts().join('\n').toStdString();
    EXPECT_EQ(report.Folder, server);
    EXPECT_EQ(session.Databases().Folder(), server);
    // One database for each base of the suite. The cast brings the unsigned size to the signed
    // type of the Qt list's size.
    EXPECT_EQ(DatabaseFiles(server).size(), static_cast<qsizetype>(SuiteSchema::AllBases().size()));
    // The templates hold no detectors, so a filled server still shows an empty list, while its
    // materials table has rows.
    EXPECT_TRUE(session.DetectorList().empty());
    // The reference data came with the templates.
    EXPECT_GT(CountRows(server, TSuiteBase::Materials, "Materials"), 0);
    // The links are read back from their files in the suite folder. Each must name PostgreSQL and
    // the schema derived from its own base's name, so a link pointing to another base's schema
    // fails here.
    for (const TSuiteBase base : TGeodraftDatabases::LinkedBases()) {
        const TDbLink link = ReadLinkFile(test.File(SuiteLinks::LinkFileName(base)));
        EXPECT_EQ(link.Provider, TDbProvider::PostgreSQL);
        EXPECT_EQ(link.Schema, DefaultSchema(SuiteSchema::Schema(base).BaseName));
    }
    // The filling goes to the server alone; no local configurations database may appear beside it.
    EXPECT_FALSE(QFile::exists(test.File("Databases/Configs.sqlite")));
}

TEST(DatabasesOnServer, TheCopyWithoutCalculationsTakesTheServersRowsHome)
{
    SUITE_REQUIRE_PG();
    TGeodraftTestFolder test;
    TMessageRecorder messages;
    const QString files = test.CopyExampleDatabases("DataBases");
    {
        // One row goes into each of the three tables of calculated results, for configurations 1
        // and 2 and for one matrix. The zeros expected in the copy then mean that rows were left
        // out, not that there were none.
        TGeodraftTestFolder::Open(files, TSuiteBase::OrvellasDB)
            .Execute("INSERT INTO Orvellas (Config_ID, nChannels) VALUES (1, 10)");
        TGeodraftTestFolder::Open(files, TSuiteBase::AppSpecsDB)
            .Execute("INSERT INTO AppSpecs (Config_ID, N_Anal) VALUES (2, 1)");
        TGeodraftTestFolder::Open(files, TSuiteBase::ResMatrices)
            .Execute("INSERT INTO Matrix_Main (N_Det, N_Anal, File_Name) VALUES (1, 1, 'd1a1.mtx')");
        // The name is the one in the Matrix_Main row above. The file is closed at the end of this
        // block, which writes its buffered bytes out before the folder is moved.
        QFile m(files + "/DRMatrix/d1a1.mtx");
        ASSERT_TRUE(m.open(QIODevice::WriteOnly));
        m.write("matrix");
    }
    // From here on the databases folder is the returned link; the matrix file is expected beside
    // it, in Server/DRMatrix.
    const QString server = MoveDatabasesToServer(test, files);
    UseDatabasesFolder(test, server);
    TGeodraftSession session(test.Paths());
    ASSERT_TRUE(session.StartUp({}).Connected) << messages.Texts().join('\n').toStdString();
    // Drops whatever StartUp recorded, so that the copy's own message is the only one counted
    // below.
    messages.Clear();

    EXPECT_TRUE(session.CopyWithoutCalculations()) << messages.Texts().join('\n').toStdString();
    const QString copy = test.File("Server/labCopy");
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].Text,
              "Database copy has been created\n" + QDir::toNativeSeparators(copy));
    EXPECT_EQ(CountRows(copy, TSuiteBase::Configs, "Config"), 0);
    EXPECT_EQ(CountRows(copy, TSuiteBase::OrvellasDB, "Orvellas"), 0);
    EXPECT_EQ(CountRows(copy, TSuiteBase::AppSpecsDB, "AppSpecs"), 0);
    EXPECT_EQ(CountRows(copy, TSuiteBase::ResMatrices, "Matrix_Main"), 0);
    EXPECT_FALSE(QFile::exists(copy + "/DRMatrix/d1a1.mtx"));
    // Detectors and objects are set-up records, not calculations, so both of each arrive in the
    // copy although the configurations do not.
    EXPECT_EQ(CountRows(copy, TSuiteBase::Detectors, "Detectors"), 2);
    EXPECT_EQ(CountRows(copy, TSuiteBase::Objects, "Objects"), 2);
    // The server keeps everything, and stays the databases folder.
    EXPECT_EQ(CountRows(server, TSuiteBase::OrvellasDB, "Orvellas"), 1);
    EXPECT_EQ(CountRows(server, TSuiteBase::Configs, "Config"), 2);
    EXPECT_TRUE(QFile::exists(test.File("Server/DRMatrix/d1a1.mtx")));
    EXPECT_EQ(session.Databases().Folder(), server);

    // Deleting an object on the server takes its configuration and spectra with it.
    messages.Answer(mbYes);
    // Stops the test on a wrong count, because front() on an empty list would be undefined.
    ASSERT_EQ(session.ObjectList().size(), 2u);
    EXPECT_TRUE(session.DeleteObject(session.ObjectList().front())) << messages.Texts().join('\n').toStdString();
    EXPECT_EQ(session.ObjectList().size(), 1u) << "the lists are reloaded";
    EXPECT_EQ(CountRows(server, TSuiteBase::Objects, "Objects"), 1);
    // Of configurations 1 and 2 only one goes. It has to be configuration 1, because the single
    // Orvellas row belongs to it and that count falls from 1 to 0.
    EXPECT_EQ(CountRows(server, TSuiteBase::Configs, "Config"), 1);
    EXPECT_EQ(CountRows(server, TSuiteBase::OrvellasDB, "Orvellas"), 0);
}
