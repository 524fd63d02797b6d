/*
 * Checks the database layer against real files: link files are written, parsed and written back,
 * and SQLite databases are opened, changed, locked and damaged on purpose. Two fixtures carry the
 * tests, and both give a test its own temporary folder, so nothing passes from one test to the
 * next except the database log, which lies outside the fixtures. The connection fixture also opens
 * a database there and creates two linked tables before the test body runs. Tests about locking or
 * reopening use a second connection to that same file, so the order of statements on the two
 * connections matters.
 */
#include "DbConnection.h"
#include "TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Replaces the file when it exists, so a loop may reuse one path. The bytes are flushed when f is
// destroyed at return, and a caller can read the file straight away. A failed open marks the test
// failed but returns from this helper only; the caller goes on.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class DbLinkTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

TEST_F(DbLinkTest, ReadsLinkFilesInTheirEncodings)
{
    const QString utf16 = dir.filePath("Materials.udl");
    // The header line and the ';' line carry no settings, so the reader has to pass over them to
    // reach the provider. The path has Cyrillic letters, which come out wrong if the encoding is
    // misjudged.
    WriteBytes(utf16, EncodeText(u"[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
                                 u"Provider=SQLite;Data Source=db/Материалы.sqlite\r\n",
                                 TTextEncoding::Utf16LE, true, TTextCodec::DefaultAnsi()));
    const TDbLink a = ReadLinkFile(utf16);
    EXPECT_EQ(a.Provider, TDbProvider::SQLite);
    EXPECT_EQ(a.DataSource, QDir(dir.path()).filePath("db/Материалы.sqlite")); // beside the link
    EXPECT_EQ(a.LinkFile, utf16);

    const QString ansi = dir.filePath("Shared.udl");
    // Keys in lower case, blanks around '=' and a quoted value are all accepted. The quotes
    // protect the semicolon: 'gamma;lab' must give gamma;lab, where a plain split at ';' would cut
    // it in two.
    WriteBytes(ansi, "provider = PostgreSQL; host=lab-server;Port=5433;Database='gamma;lab'\n");
    const TDbLink b = ReadLinkFile(ansi);
    EXPECT_EQ(b.Provider, TDbProvider::PostgreSQL);
    EXPECT_EQ(b.Host, "lab-server");
    EXPECT_EQ(b.Port, 5433);
    EXPECT_EQ(b.Database, "gamma;lab");

    // a link written and read again names the same database, relative to its own folder
    const QString copy = dir.filePath("copy.udl");
    // a.DataSource is already a full path here. Reading the copy must give that same path, while
    // the connection string made for this folder shortens it to db/Материалы.sqlite.
    WriteLinkFile(copy, a);
    EXPECT_EQ(ReadLinkFile(copy).DataSource, a.DataSource);
    EXPECT_TRUE(ConnectionString(a, dir.path()).endsWith("Data Source=db/Материалы.sqlite"));
}

TEST_F(DbLinkTest, RefusesWhatItCannotOpen)
{
    // Pairs a faulty link text with words its error must contain. The loop also looks for the
    // link's file name, so that a user with several links knows which one to mend.
    const struct {
        const char* text;
        const char* fragment;
    } cases[] = {
        {"Provider=Microsoft.Jet.OLEDB.4.0;User ID=admin;Data Source=x.mdb", "the suite imports it into SQLite"},
        {"Provider=SQLite", "no Data Source"},
        {"Data Source=x.sqlite", "no Provider"},
        {"Provider=Oracle;Data Source=x", "Unknown database provider"},
        {"Provider=PostgreSQL;Host=h;Port=x;Database=d", "Invalid port"},
        {"Provider=SQLite;garbage", "has no '='"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath("bad.udl");
        WriteBytes(path, c.text);
        try {
            ReadLinkFile(path);
            // Does not leave the test, so the remaining cases still run after one that raised no
            // error.
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const EDatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("bad.udl"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(ReadLinkFile(dir.filePath("missing.udl")), EDatabaseError);
}

TEST_F(DbLinkTest, LinkNamesAreFoundWithoutRegardToCase)
{
    WriteBytes(dir.filePath("MATERIALS.UDL"), "Provider=SQLite;Data Source=m.sqlite");
    // The result carries the name as it is on disk, not as it was asked for: "Materials" finds
    // MATERIALS.UDL. A name with no link gives an empty string, not an exception.
    EXPECT_EQ(FindLinkFile(dir.path(), "Materials"), dir.filePath("MATERIALS.UDL"));
    EXPECT_EQ(FindLinkFile(dir.path(), "Absorptions"), QString());
}

class DbConnectionTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Must stay declared after dir: its initializer needs the folder, and destruction in reverse
    // order closes the connection before the folder is removed.
    TDbConnection db = TDbConnection::OpenSQLite(dir.filePath("test.sqlite"));

    void SetUp() override
    {
        // Later tests lean on these constraints: UNIQUE supplies the error in the middle of a
        // transaction, and the reference makes Composition rows follow their material. Material
        // may be NULL, which the lock test uses to write without a parent row.
        db.Execute("CREATE TABLE Materials (Id INTEGER PRIMARY KEY, Name TEXT UNIQUE)");
        db.Execute("CREATE TABLE Composition (Material INTEGER REFERENCES Materials(Id) ON DELETE CASCADE, "
                   "Element TEXT, Part REAL)");
    }
    // The table name is pasted because a placeholder can stand for a value but not for an
    // identifier; pass literals only.
    int Count(const char* table) { return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(); }
};

TEST_F(DbConnectionTest, ValuesAreBoundNeverPasted)
{
    // Pasted between quotes, this would end the literal after x, drop the table and comment out
    // the rest. Bound, it must come back character for character.
    const QString hostile = "x'); DROP TABLE Materials; --";
    db.Execute("INSERT INTO Materials (Name) VALUES (?)", {hostile});
    const QVariant id = db.LastInsertId();
    EXPECT_EQ(db.Scalar("SELECT Name FROM Materials WHERE Id = ?", {id}).toString(), hostile);
    // The map key is written without the colon that marks the placeholder in the statement.
    QSqlQuery q = db.Query("SELECT Id FROM Materials WHERE Name = :name", QVariantMap{{"name", hostile}});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0), id);
    EXPECT_EQ(db.Execute("UPDATE Materials SET Name = ? WHERE Id = ?", {"Lead", id}), 1);
}

TEST_F(DbConnectionTest, ForeignKeysCascade)
{
    // SQLite by default ignores foreign keys until a connection turns them on, so both the cascade
    // and the refusal of material 7 depend on how the connection was opened.
    db.Execute("INSERT INTO Materials (Id, Name) VALUES (1, 'Water')");
    db.Execute("INSERT INTO Composition VALUES (1, 'H', 0.111), (1, 'O', 0.889)");
    db.Execute("DELETE FROM Materials WHERE Id = 1");
    EXPECT_EQ(Count("Composition"), 0);
    EXPECT_THROW(db.Execute("INSERT INTO Composition VALUES (7, 'H', 1)"), EDatabaseError);
}

TEST_F(DbConnectionTest, TransactionRollsBackUnlessCommitted)
{
    db.Execute("INSERT INTO Materials (Id, Name) VALUES (1, 'Water')");
    try {
        TTransaction tx(db);
        db.Execute("DELETE FROM Composition WHERE Material = 1");
        db.Execute("INSERT INTO Composition VALUES (1, 'H', 0.111)");
        // Throws before Commit is reached. Unwinding destroys tx ahead of the handler, so the
        // rollback is already done when the checks after the handler run, and the 'H' row is gone
        // with it.
        db.Execute("INSERT INTO Materials (Id, Name) VALUES (2, 'Water')"); // duplicate name
        tx.Commit();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("UNIQUE"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Cannot write to database"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(Count("Composition"), 0); // the half-done change is gone
    {
        TTransaction tx(db);
        db.Execute("INSERT INTO Composition VALUES (1, 'O', 0.889)");
        tx.Commit();
    }
    EXPECT_EQ(Count("Composition"), 1);
}

TEST_F(DbConnectionTest, NestedTransactionsAreSavepoints)
{
    db.Execute("INSERT INTO Materials (Id, Name) VALUES (1, 'Water')");
    TTransaction outer(db);
    db.Execute("INSERT INTO Composition VALUES (1, 'H', 0.111)");
    {
        TTransaction inner(db);
        db.Execute("INSERT INTO Composition VALUES (1, 'X', 1)");
        // The refused commit must leave the outer transaction usable, since it is committed for
        // real further down.
        EXPECT_THROW(outer.Commit(), EDatabaseError); // the inner one is still open
    } // inner rolled back
    {
        TTransaction inner(db);
        db.Execute("INSERT INTO Composition VALUES (1, 'O', 0.889)");
        inner.Commit();
    }
    outer.Commit();
    // Of the three inserted elements, H came from the outer transaction, X was rolled back with
    // its savepoint and O was committed with the second one, which leaves "HO".
    EXPECT_EQ(db.Scalar("SELECT GROUP_CONCAT(Element, '') FROM Composition").toString(), "HO");
}

// A Write transaction holds the file's write lock from its start, before it writes anything: another
// writer that does not wait is refused as a conflict. A Plain one, and a Write savepoint inside a
// Plain transaction, leave the file free until their first write.
TEST_F(DbConnectionTest, AWriteTransactionTakesTheFileLockWhenItBegins)
{
    TDbLink link;
    link.DataSource = dir.filePath("test.sqlite");
    // Both connections live in this one thread, so waiting for the lock could never succeed; with
    // no timeout the refusal comes at once.
    link.Options = "QSQLITE_BUSY_TIMEOUT=0";
    TDbConnection other = TDbConnection::Open(link);
    const struct {
        const char* Name;
        bool Nested;
        TTransaction::TPurpose Purpose;
        bool OtherWriterRefused;
    } cases[] = {
        {"plain", false, TTransaction::Plain, false},
        {"write", false, TTransaction::Write, true},
        {"write savepoint", true, TTransaction::Write, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Declared before tx so that it is destroyed after it: a savepoint has to end before the
        // transaction around it.
        std::optional<TTransaction> outer;
        if (c.Nested)
            outer.emplace(db);
        TTransaction tx(db, c.Purpose);
        // The other connection has to write before db does. After db's own first write the file
        // would be locked in the plain cases too, and the three purposes could not be told apart.
        if (c.OtherWriterRefused)
            EXPECT_THROW(other.Execute("INSERT INTO Materials (Name) VALUES (?)", {c.Name}), EDatabaseConflict);
        else
            EXPECT_EQ(other.Execute("INSERT INTO Materials (Name) VALUES (?)", {c.Name}), 1);
        db.Execute("INSERT INTO Composition VALUES (NULL, 'H', 1)");
        tx.Commit();
        if (outer)
            outer->Commit();
    }
    // The other writer got through in the plain and savepoint cases, hence 2 materials; db wrote
    // one row in each of the three cases, hence 3.
    EXPECT_EQ(Count("Materials"), 2);
    EXPECT_EQ(Count("Composition"), 3);
}

// A message says what could not be done, where and why; the statement goes to the log only.
TEST_F(DbConnectionTest, ErrorsNameTheDatabaseAndLogTheStatement)
{
    const QString statement = "SELECT * FROM NoSuchTable WHERE x = ?";
    try {
        db.Execute(statement, {"bound-value-17"});
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        const std::string m = e.what();
        // The wording follows the statement, not the method: Execute with a SELECT reports a
        // failed read, while the duplicate INSERT in the rollback test reports a failed write.
        EXPECT_NE(m.find("Cannot read database"), std::string::npos) << m;
        EXPECT_NE(m.find("test.sqlite"), std::string::npos) << m;
        EXPECT_NE(m.find("no such table: NoSuchTable"), std::string::npos) << m;
        EXPECT_EQ(m.find("SELECT"), std::string::npos) << m;
    }
    QFile log(DatabaseLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << DatabaseLogFile().toStdString();
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains(statement)) << logged.toStdString();
    EXPECT_FALSE(logged.contains("bound-value-17")) << "bound values are never logged";
    EXPECT_EQ(log.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    // SQLite creates a missing file but not the folders leading to it.
    EXPECT_THROW(TDbConnection::OpenSQLite(dir.filePath("no/folder/x.sqlite")), EDatabaseError);
}

TEST_F(DbConnectionTest, ConnectionsMoveAndOpenFromLinks)
{
    const QString link = dir.filePath("Test.udl");
    QFile f(link);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Provider=SQLite;Data Source=test.sqlite\r\n");
    // Closed by hand because f lives until the test ends, and the buffered text must be on disk
    // before the link is read.
    f.close();
    db.Execute("INSERT INTO Materials (Name) VALUES ('Lead')");
    TDbConnection other = TDbConnection::Open(ReadLinkFile(link));
    TDbConnection moved = std::move(other);
    EXPECT_EQ(moved.Scalar("SELECT Name FROM Materials").toString(), "Lead");
}

TEST_F(DbConnectionTest, ExistingDatabasesOnlyAreOpenedNeverCreated)
{
    db.Execute("INSERT INTO Materials (Name) VALUES ('Lead')");
    const QString damaged = dir.filePath("damaged.sqlite");
    {
        QFile source(dir.filePath("test.sqlite"));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QByteArray bytes = source.readAll();
        // Keeps SQLite's 100-byte header and overwrites the rest at the same length. The file
        // still looks like a database from its start, so the error has to come from its contents.
        bytes.replace(100, bytes.size() - 100, QByteArray(bytes.size() - 100, '\x5a'));
        WriteBytes(damaged, bytes);
    }
    // SQLite itself takes a file of no bytes for a new, empty database, so this refusal has to
    // come from the layer.
    WriteBytes(dir.filePath("empty.sqlite"), {});
    WriteBytes(dir.filePath("notes.sqlite"), "Detectors of the lab, 2019\n");
    QDir(dir.path()).mkdir("folder.sqlite");
    struct
    {
        const char* File;
        const char* Reason; // empty: opens
        bool Missing;
    } cases[] = {
        {"test.sqlite", "", false},
        {"absent.sqlite", "the file does not exist", true},
        {"empty.sqlite", "the file is empty", false},
        {"notes.sqlite", "the file is not a SQLite database", false},
        {"folder.sqlite", "it is not a file", false},
        {"damaged.sqlite", "malformed", false},
    };
    for (const auto& c : cases) {
        TDbLink link;
        link.DataSource = dir.filePath(c.File);
        // An absent file also has size 0, so comparing sizes cannot show that one was created; the
        // existence check at the end of the loop does.
        const qint64 size = QFileInfo(link.DataSource).size();
        try {
            TDbConnection opened = TDbConnection::OpenExisting(link);
            EXPECT_STREQ(c.Reason, "") << c.File;
            EXPECT_EQ(opened.Scalar("SELECT Name FROM Materials").toString(), "Lead");
        } catch (const EDatabaseMissing& e) {
            EXPECT_TRUE(c.Missing) << c.File << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(link.DataSource.toStdString()), std::string::npos) << e.what();
        } catch (const EDatabaseError& e) {
            EXPECT_FALSE(c.Missing) << c.File;
            EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << c.File << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(link.DataSource.toStdString()), std::string::npos) << e.what();
        }
        // Nothing was created or changed behind the link.
        EXPECT_EQ(QFileInfo(link.DataSource).size(), size) << c.File;
        EXPECT_EQ(QFileInfo::exists(link.DataSource), !c.Missing) << c.File;
    }
}

TEST_F(DbConnectionTest, ALockedDatabaseIsRefusedWithItsReason)
{
    // This mode keeps file locks instead of releasing them after a transaction, and BEGIN
    // EXCLUSIVE takes them at once, so even opening the file to read must fail.
    db.Execute("PRAGMA locking_mode = EXCLUSIVE");
    db.Execute("BEGIN EXCLUSIVE");
    db.Execute("INSERT INTO Materials (Name) VALUES ('Lead')");
    TDbLink link;
    link.DataSource = dir.filePath("test.sqlite");
    link.Options = "QSQLITE_BUSY_TIMEOUT=0";
    try {
        TDbConnection opened = TDbConnection::OpenExisting(link);
        // Lets the test go on to the ROLLBACK, which a fatal failure would skip.
        ADD_FAILURE() << "a locked database opened";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("locked"), std::string::npos) << e.what();
    }
    db.Execute("ROLLBACK");
}

} // namespace
