// When a database cannot be used: every message says what could not be done, with the database,
// its place and the reason, and never the statement; a server that goes away is told, noted, and
// reached again by the next statement once it is back; a command that meets it tells it once.
#include "DbConnection.h"
#include "MessageBox.h"
#include "TestPgHaltable.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Words of the statements the layer runs for itself or a caller: none belongs in a message.
bool HoldsSql(const std::string& message)
{
    for (const char* word : {"SELECT", "INSERT", "search_path", "PRAGMA", "CREATE", "sqlite_master"})
        if (message.find(word) != std::string::npos)
            return true;
    return false;
}

// The message of opening the database behind link, or empty when it opens.
std::string OpenFailure(const TDbLink& link)
{
    try {
        TDbConnection db = TDbConnection::OpenExisting(link);
        return {};
    } catch (const EDatabaseError& e) {
        return e.what();
    }
}

TEST(DbFailureMessages, NameTheDatabaseThePlaceAndTheReason)
{
    SUITE_REQUIRE_PG();
    TestPg::THaltableServer server;
    ASSERT_TRUE(server.Available()) << server.Reason().toStdString();
    QTemporaryDir dir;

    // A role with a password, reached over TCP where the server asks for one.
    const TDbLink own = server.NewDatabase(QStringLiteral("public"));
    TDbConnection(TDbConnection::Open(own)).Execute(QStringLiteral("CREATE ROLE anna LOGIN PASSWORD 'pw-of-anna'"));
    TDbLink tcp = own;
    tcp.Host = QStringLiteral("127.0.0.1");
    tcp.User = QStringLiteral("anna");
    const QString tcpPlace = QStringLiteral("on the server 127.0.0.1:%1").arg(tcp.Port);
    TDbLink wrongPassword = tcp;
    wrongPassword.Password = QStringLiteral("not-annas");
    TDbLink noPassword = tcp;
    noPassword.Options = QStringLiteral("passfile=") + dir.filePath(QStringLiteral("no-such-pgpass"));

    // A SQLite file another program writes to, holding its lock.
    const QString lockedFile = dir.filePath(QStringLiteral("Detectors.sqlite"));
    TDbConnection writer = TDbConnection::OpenSQLite(lockedFile);
    writer.Execute(QStringLiteral("CREATE TABLE Detectors (N INTEGER)"));
    writer.Execute(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    writer.Execute(QStringLiteral("BEGIN EXCLUSIVE"));
    writer.Execute(QStringLiteral("INSERT INTO Detectors VALUES (1)"));
    TDbLink locked;
    locked.DataSource = lockedFile;
    locked.Options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=0");
    TDbLink missing;
    missing.DataSource = dir.filePath(QStringLiteral("Materials.sqlite"));

    const struct {
        const char* Name;
        TDbLink Link;
        QString Database, Place;
        const char* Reason;
    } cases[] = {
        {"wrong password", wrongPassword, own.Database + ".public", tcpPlace, "refused the password of user \"anna\""},
        {"no password", noPassword, own.Database + ".public", tcpPlace, "no password for user \"anna\""},
        {"locked file", locked, "Detectors.sqlite", dir.path(), "locked by another program"},
        {"missing file", missing, "Materials.sqlite", dir.path(), "the file does not exist"},
        // the last: the server stops first
        {"server down", own, own.Database + ".public", "on the server " + own.Host, "the server cannot be reached"},
    };
    for (const auto& c : cases) {
        if (QString::fromLatin1(c.Name) == u"server down") {
            ASSERT_TRUE(server.Halt());
        }
        const std::string m = OpenFailure(c.Link);
        EXPECT_NE(m.find("Cannot open database"), std::string::npos) << c.Name << ": " << m;
        EXPECT_NE(m.find(c.Database.toStdString()), std::string::npos) << c.Name << ": " << m;
        EXPECT_NE(m.find(c.Place.toStdString()), std::string::npos) << c.Name << ": " << m;
        EXPECT_NE(m.find(c.Reason), std::string::npos) << c.Name << ": " << m;
        EXPECT_FALSE(HoldsSql(m)) << c.Name << ": " << m;
        EXPECT_EQ(m.find("pw-of-anna"), std::string::npos) << c.Name;
        EXPECT_EQ(m.find("not-annas"), std::string::npos) << c.Name;
    }
    EXPECT_FALSE(QFileInfo::exists(missing.DataSource)) << "nothing is created";
    writer.Execute(QStringLiteral("ROLLBACK"));
    EXPECT_TRUE(server.Resume());
}

TEST(DbServerOutage, ALostServerIsToldAndReachedAgainWhenBack)
{
    SUITE_REQUIRE_PG();
    TestPg::THaltableServer server;
    ASSERT_TRUE(server.Available()) << server.Reason().toStdString();
    TDbConnection db = TDbConnection::Open(server.NewDatabase(QStringLiteral("public")));
    db.Execute(QStringLiteral("CREATE TABLE Calc_Results (Det_N INTEGER)"));
    db.Execute(QStringLiteral("INSERT INTO Calc_Results VALUES (?)"), {1});
    EXPECT_FALSE(ServerOutage());

    ASSERT_TRUE(server.Halt());
    const QString read = QStringLiteral("SELECT 1 FROM Calc_Results WHERE Det_N = ? LIMIT 1");
    for (int attempt = 0; attempt < 2; ++attempt) { // the lost connection, then the failed reopening
        try {
            db.Scalar(read, {1});
            FAIL() << "read from a stopped server";
        } catch (const EDatabaseUnreachable& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find("Cannot "), std::string::npos) << m;
            EXPECT_NE(m.find(db.Link().Database.toStdString()), std::string::npos) << m;
            EXPECT_NE(m.find("the server cannot be reached"), std::string::npos) << m;
            EXPECT_FALSE(HoldsSql(m)) << m;
        }
        EXPECT_TRUE(db.Lost());
        EXPECT_TRUE(ServerOutage());
        EXPECT_TRUE(IsServerOutageText(ServerOutageMessage()));
    }
    // A save under way when the server went away is not half kept.
    ASSERT_TRUE(server.Resume());
    {
        TTransaction tx(db, TTransaction::Write);
        db.Execute(QStringLiteral("INSERT INTO Calc_Results VALUES (?)"), {2});
        ASSERT_TRUE(server.Halt());
        EXPECT_THROW(db.Execute(QStringLiteral("INSERT INTO Calc_Results VALUES (?)"), {3}), EDatabaseUnreachable);
        EXPECT_THROW(db.Execute(QStringLiteral("INSERT INTO Calc_Results VALUES (?)"), {4}), EDatabaseUnreachable);
    }
    ASSERT_TRUE(server.Resume());
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Calc_Results")).toInt(), 1) << "reached again";
    EXPECT_FALSE(db.Lost());
    EXPECT_FALSE(ServerOutage());
    EXPECT_TRUE(ServerOutageMessage().isEmpty());
}

// Every caller of a command may tell the outage it met; the user hears it once per command, and
// again at the next command. Other messages pass as they are.
TEST(DbServerOutage, ACommandTellsAnOutageOnce)
{
    TMessageRecorder recorder;
    const QString outage = QStringLiteral("Cannot read database lab.detectors on the server db:5432: the server "
                                          "cannot be reached (no connection to the server)");
    for (int command = 0; command < 2; ++command) {
        MessageBox::Error(QStringLiteral("Geodraft"), outage);
        MessageBox::Error(QStringLiteral("Geodraft"), QStringLiteral("The lists cannot be read: ") + outage);
        MessageBox::Error(QStringLiteral("Geodraft"), QStringLiteral("The name is empty."));
        MessageBox::Error(QStringLiteral("Geodraft"), QStringLiteral("The name is empty."));
        QCoreApplication::processEvents(); // the command ends
    }
    EXPECT_EQ(recorder.Texts(), QStringList({outage, "The name is empty.", "The name is empty.", outage,
                                             "The name is empty.", "The name is empty."}));
}

TEST(DbLinkExposure, ALinkWithAPasswordThatOthersCanReadIsWarnedOfOnce)
{
    QTemporaryDir dir;
    TMessageRecorder recorder;
    const struct {
        const char* Text;
        QFileDevice::Permissions Permissions;
        bool Warned;
    } cases[] = {
        {"Provider=PostgreSQL;Database=lab;User ID=anna;Password=pw-of-anna", QFileDevice::ReadOwner | QFileDevice::ReadOther, true},
        {"Provider=PostgreSQL;Database=lab;User ID=anna;Password=pw-of-anna", QFileDevice::ReadOwner | QFileDevice::ReadGroup, true},
        {"Provider=PostgreSQL;Database=lab;User ID=anna;Password=pw-of-anna", QFileDevice::ReadOwner | QFileDevice::WriteOwner, false},
        {"Provider=PostgreSQL;Database=lab;User ID=anna", QFileDevice::ReadOwner | QFileDevice::ReadOther, false},
    };
    int number = 0;
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("link%1.udl").arg(++number));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.Text);
        f.close();
        ASSERT_TRUE(f.setPermissions(c.Permissions));
        recorder.Clear();
        EXPECT_EQ(ReadLinkFile(path).User, "anna") << "the link is still used";
        ReadLinkFile(path);
        ASSERT_EQ(recorder.Messages().size(), c.Warned ? 1u : 0u) << path.toStdString();
        if (c.Warned) {
            const QString text = recorder.Messages()[0].Text;
            EXPECT_TRUE(text.contains(path)) << text.toStdString();
            EXPECT_TRUE(text.contains("chmod 600")) << text.toStdString();
            EXPECT_FALSE(text.contains("pw-of-anna")) << text.toStdString();
        }
    }
}

} // namespace
