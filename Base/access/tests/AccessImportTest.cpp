// Moving Access databases into the suite: the mapping onto the suite's tables with rows made in the
// test (no writer of Access files exists here), and the import a connection runs when it finds an
// Access file where the SQLite database should be.
#include "AccessImport.h"
#include "CConnectedToBase.h"
#include "MessageBox.h"
#include "SuiteLinks.h"
#include "AccessMemorySource.h"
#include "AccessTestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

using T = TAccessType;

TEST(AccessImport, RowsGoIntoTheSuitesTablesConvertedToTheirColumns)
{
    QTemporaryDir dir;
    TMemorySource source;
    source.Tables_ = {
        {"notes", {{{"Text", T::Text}}, {{QString("kept out")}}}},
        {"analyzer_data",
         {{{"N_Anal", T::Integer}, {"name", T::Text}, {"N_Ch", T::Text}, {"keV_per_Ch", T::Real}, {"FWHM_122", T::Text},
           {"Operator", T::Text}},
          {{1LL, QString("Канал 4k"), QString("4096"), 0.5, QString("1.1"), QString("Ann")},
           {2LL, QString("NaI"), QString("1024"), QVariant(), QString("abc"), QString("Bob")}}}},
    };
    QStringList progress;
    const QString target = dir.filePath("Analyzers.sqlite");
    const TAccessImportSummary summary = ImportAccessTables(source, target, SuiteSchema::TSuiteBase::Analyzers,
                                                            [&](const QString& line) { progress << line; });
    EXPECT_EQ(summary.Tables, 1);
    EXPECT_EQ(summary.Rows, 2);
    EXPECT_EQ(summary.LeftOutTables, QStringList{"notes"});
    EXPECT_EQ(summary.LeftOutColumns, QStringList{"analyzer_data.Operator"});
    EXPECT_EQ(summary.Unconverted, QStringList{"analyzer_data, row N_Anal=2, column FWHM_122: \"abc\""});
    EXPECT_EQ(progress, QStringList{"Analyzer_Data: 2 rows"});

    TDbConnection db = TDbConnection::OpenSQLite(target);
    QSqlQuery q = db.Query("SELECT N_Anal, Name, N_Ch, typeof(N_Ch), keV_per_Ch, FWHM_122 FROM Analyzer_Data ORDER BY N_Anal");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(1).toString(), QString("Канал 4k"));
    EXPECT_EQ(q.value(2).toLongLong(), 4096);
    EXPECT_EQ(q.value(3).toString(), "integer");
    EXPECT_DOUBLE_EQ(q.value(4).toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(q.value(5).toDouble(), 1.1);
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(q.value(4).isNull());
    EXPECT_TRUE(q.value(5).isNull()) << "the value that did not convert is stored empty";
}

// Yes/No becomes 0/1; children that come before their parents are kept; a source that fails part
// way leaves no database at all.
TEST(AccessImport, BooleansAndKeysAndAFailureThatLeavesNothing)
{
    QTemporaryDir dir;
    TMemorySource configs;
    configs.Tables_ = {{"Config", {{{"ID", T::Integer}, {"ConfigName", T::Text}, {"Vector", T::Boolean}},
                                   {{7LL, QString("Barrel"), true}, {8LL, QString("Point"), false}}}}};
    const QString target = dir.filePath("Configs.sqlite");
    ImportAccessTables(configs, target, SuiteSchema::TSuiteBase::Configs);
    TDbConnection db = TDbConnection::OpenSQLite(target);
    EXPECT_EQ(db.Scalar("SELECT group_concat(ID || ':' || Vector, ',') FROM Config").toString(), "7:1,8:0");

    TMemorySource objects;
    objects.Tables_ = {
        {"Objects", {{{"N_Object", T::Integer}, {"Name", T::Text}, {"N_Sample", T::Integer}}, {{1LL, QString("Barrel"), 5LL}}}},
        {"Sample", {{{"N_Sample", T::Integer}, {"Name_Sample", T::Text}}, {{5LL, QString("Water")}}}},
    };
    const QString objectsFile = dir.filePath("Objects.sqlite");
    ImportAccessTables(objects, objectsFile, SuiteSchema::TSuiteBase::Objects);
    EXPECT_EQ(TDbConnection::OpenSQLite(objectsFile).Scalar("SELECT count(*) FROM Objects").toInt(), 1);

    objects.FailReading = true;
    const QString failed = dir.filePath("failed/Objects.sqlite");
    EXPECT_THROW(ImportAccessTables(objects, failed, SuiteSchema::TSuiteBase::Objects), EAccessError);
    EXPECT_TRUE(QDir(dir.filePath("failed")).entryList(QDir::Files).isEmpty());
}

// A connection that finds only an Access file of the base name imports it once and opens the new
// SQLite database; the Access file stays as it was. A damaged one is refused with a message and
// leaves no SQLite database.
TEST(AccessImport, AConnectionImportsAnAccessFileItFinds)
{
    QTemporaryDir dir;
    const QString accdb = dir.filePath("Detectors.accdb");
    ASSERT_TRUE(QFile::copy(SuiteAccessFile("Detectors.accdb"), accdb));
    QFile::setPermissions(accdb, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray before = FileBytes(accdb);

    TMessageRecorder messages;
    QString name = "Detectors", folder = dir.path();
    std::optional<TDbConnection> db;
    ASSERT_TRUE(ConnectToBase(name, folder, QString(), QString(), db, false)) << ConnectToBaseFailure().toStdString();
    EXPECT_EQ(db->Link().DataSource, QFileInfo(dir.filePath("Detectors.sqlite")).absoluteFilePath());
    EXPECT_GT(db->Scalar("SELECT count(*) FROM Detectors").toInt(), 0);
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].contains("Detectors.accdb imported into")) << messages.Texts()[0].toStdString();
    EXPECT_EQ(FileBytes(accdb), before);
    db.reset();
    // Once imported, the SQLite database is the one opened, without another import.
    messages.Clear();
    ASSERT_TRUE(ConnectToBase(name, folder, QString(), QString(), db, false));
    EXPECT_TRUE(messages.Texts().isEmpty());
    db.reset();

    const QByteArray materials = FileBytes(SuiteAccessFile("Materials.mdb"));
    ASSERT_TRUE(WriteFileBytes(dir.filePath("Materials.mdb"), materials.left(materials.size() / 2)));
    name = "Materials";
    EXPECT_FALSE(ConnectToBase(name, folder, QString(), QString(), db, true));
    EXPECT_TRUE(ConnectToBaseFailure().contains("could not be imported")) << ConnectToBaseFailure().toStdString();
    EXPECT_TRUE(ConnectToBaseFailure().contains("EnergySections")) << ConnectToBaseFailure().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Materials.sqlite")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"Detectors.accdb", "Detectors.sqlite", "Materials.mdb"}));
}

// Records what the connection asks of the user.
class TRecordingChooser final : public IDatabaseChooser {
public:
    QStringList Edited;
    QString ChooseDatabaseFile(const QString&, const QString&) override { return {}; }
    void EditLink(const QString& linkFile) override { Edited << linkFile; }
};

// The suite's own links name <folder>/<Base>.sqlite: where that file is missing and the Access file
// of the base lies there, every way of opening through the link imports it; a damaged one is
// refused with the import's reason, and the link, which is right, is not offered for editing.
TEST(AccessImport, ALinkToAMissingDatabaseImportsTheAccessFileBesideIt)
{
    QTemporaryDir dir;
    const QString program = dir.filePath("Program"), databases = dir.filePath("Program/Databases");
    ASSERT_TRUE(QDir().mkpath(databases));
    SuiteLinks::WriteLinks(program, databases, {SuiteSchema::TSuiteBase::Materials, SuiteSchema::TSuiteBase::Detectors,
                                                SuiteSchema::TSuiteBase::Collimators});
    ASSERT_TRUE(QFile::copy(SuiteAccessFile("Materials.mdb"), databases + "/Materials.mdb"));
    ASSERT_TRUE(QFile::copy(SuiteAccessFile("Detectors.accdb"), databases + "/Detectors.accdb"));
    const QByteArray detectors = FileBytes(SuiteAccessFile("Detectors.accdb"));
    ASSERT_TRUE(WriteFileBytes(databases + "/Collimators.accdb", detectors.left(detectors.size() - 100)));

    TMessageRecorder messages;
    TRecordingChooser chooser;
    IDatabaseChooser* old = SetDatabaseChooser(&chooser);
    QString name = "Materials", folder = program;
    std::optional<TDbConnection> db;
    EXPECT_TRUE(ConnectToBase(name, folder, QString(), QString(), db, false)) << ConnectToBaseFailure().toStdString();
    EXPECT_TRUE(QFileInfo::exists(databases + "/Materials.sqlite"));
    db.reset();

    {
        TDbConnection detectorsDb = SuiteLinks::OpenSuiteDatabase(program, SuiteSchema::TSuiteBase::Detectors);
        EXPECT_GT(detectorsDb.Scalar("SELECT count(*) FROM Detectors").toInt(), 0);
    }

    messages.Clear();
    name = "Collimators";
    EXPECT_FALSE(ConnectToBase(name, folder, QString(), QString(), db, false));
    EXPECT_TRUE(chooser.Edited.isEmpty()) << "the link is right: only the Access file is at fault";
    ASSERT_FALSE(messages.Texts().isEmpty());
    EXPECT_TRUE(messages.Texts().back().contains("Collimators.accdb could not be imported")) << messages.Texts().back().toStdString();
    EXPECT_TRUE(messages.Texts().back().contains("truncated")) << messages.Texts().back().toStdString();
    EXPECT_FALSE(QFileInfo::exists(databases + "/Collimators.sqlite"));
    EXPECT_THROW(SuiteLinks::OpenSuiteDatabase(program, SuiteSchema::TSuiteBase::Collimators), EAccessImportError);
    EXPECT_FALSE(QFileInfo::exists(databases + "/Collimators.sqlite")) << "never an empty database in front of it";
    SetDatabaseChooser(old);
}

} // namespace

namespace {

// A laboratory that moves in at once: every Access database of the suite in the folder without
// its SQLite database is imported; one that fails is named and leaves nothing, the others go on.
TEST(AccessImport, TheCommandImportsAWholeFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(SuiteAccessFile("Detectors.accdb"), dir.filePath("Detectors.accdb")));
    ASSERT_TRUE(QFile::copy(QDir(SUITE_TEST_DATA_DIR).filePath("testV1997.mdb"), dir.filePath("notes.mdb")));
    QFile damaged(dir.filePath("Materials.mdb"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("Standard Jet DB but nothing after it");
    damaged.close();

    QProcess command;
    command.start(QDir(SUITE_BIN_DIR).filePath("ImportAccess"), {dir.path()});
    ASSERT_TRUE(command.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(command.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(command.readAllStandardError());
    EXPECT_EQ(command.exitCode(), 1) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Detectors.sqlite")));
    EXPECT_TRUE(out.contains("Detectors.accdb imported into")) << out.toStdString();
    EXPECT_TRUE(err.contains("Materials.mdb:")) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Materials.sqlite")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("notes.sqlite")));
}

} // namespace
