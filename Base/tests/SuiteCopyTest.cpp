// Copying the example databases folder into a server database and back.
#include "SuiteCopy.h"
#include "TestPgHaltable.h"
#include "TestPgServer.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using SuiteSchema::TSuiteBase;

namespace {

const QString kExampleFolder = QStringLiteral(SUITE_BIN_DIR "/Databases");

// Every row of every table of the base, in the order written, as text.
QStringList CopiedRows(TDbConnection& db, TSuiteBase base)
{
    QStringList rows;
    // The fixed table order lets the lists of two databases be compared position by position.
    for (const QString& table : SuiteCopy::TableOrder(base)) {
        if (!db.HasTable(table))
            continue;
        QStringList columns;
        // rowid only sorts the rows below; its value stays out of the text, so the comparison
        // covers the other columns.
        for (const QString& c : db.Columns(table))
            if (c.compare(QStringLiteral("rowid"), Qt::CaseInsensitive) != 0)
                columns << u'"' + c + u'"';
        QSqlQuery q = db.Query(QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid").arg(columns.join(u','), table));
        while (q.next()) {
            QStringList values{table};
            // NULL is written as a word, so that it differs from an empty text, which toString
            // would otherwise make of both.
            for (int i = 0; i < columns.size(); ++i)
                values << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            rows << values.join(u'|');
        }
    }
    return rows;
}

TEST(SuiteCopy, FolderToServerAndBackKeepsEveryRowInOrder)
{
    SUITE_REQUIRE_PG();
    ASSERT_TRUE(QFileInfo(kExampleFolder + QStringLiteral("/Detectors.sqlite")).isFile()) << "build example_databases";
    QTemporaryDir dir;
    const TDbLink server = TestPg::NewDatabase(QStringLiteral("ignored"));
    // The link file stands for the server at either end: it is the target of the first two copies
    // and the source of the third.
    const QString link = dir.filePath(QStringLiteral("lab.udl"));
    WriteLinkFile(link, server);

    QStringList lines;
    const auto progress = [&](const QString& line) { lines << line; };
    EXPECT_EQ(SuiteCopy::CopyDatabases(kExampleFolder, link, progress), 13);
    // Either the exact line or a single line for this table is enough, so another number of rows
    // does not fail the test, while a table reported twice without the exact line does.
    EXPECT_TRUE(lines.contains(QStringLiteral("Materials.Compounds: 44 rows")) ||
                lines.filter(QStringLiteral("Materials.Compounds: ")).size() == 1)
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.last().contains(QStringLiteral("13 databases copied")));

    // Copied again over itself: the rows are replaced, not added.
    EXPECT_EQ(SuiteCopy::CopyDatabases(kExampleFolder, link, {}), 13);
    // This folder is not created here; the copy has to make it. It is filled after the second copy
    // onto the server, so rows doubled by that copy would show up in the comparison below.
    const QString back = dir.filePath(QStringLiteral("home"));
    EXPECT_EQ(SuiteCopy::CopyDatabases(link, back, {}), 13);

    for (const SuiteSchema::TBaseSchema& b : SuiteSchema::AllBases()) {
        SCOPED_TRACE(b.BaseName.toStdString());
        TDbConnection original = TDbConnection::OpenSQLite(kExampleFolder + u'/' + SuiteSchema::DatabaseFileName(b.Base));
        TDbConnection onServer = TDbConnection::Open(SuiteCopy::ServerLink(link, b.Base));
        TDbConnection home = TDbConnection::OpenSQLite(back + u'/' + SuiteSchema::DatabaseFileName(b.Base));
        const QStringList rows = CopiedRows(original, b.Base);
        EXPECT_EQ(CopiedRows(home, b.Base), rows);
        // On the server only the number of rows is compared. Its values are checked through the
        // way back, in the line above.
        EXPECT_EQ(CopiedRows(onServer, b.Base).size(), rows.size());
    }

    // A row added on the server after the copy gets a number of its own.
    TDbConnection configs = TDbConnection::Open(SuiteCopy::ServerLink(link, TSuiteBase::Configs));
    // The highest copied number. The inserted row names no ID, so the server assigns one, and it
    // must lie above the copied ones instead of colliding with them.
    const qlonglong last = configs.Scalar(QStringLiteral("SELECT MAX(ID) FROM Config")).toLongLong();
    const QVariant id =
        configs.Scalar(QStringLiteral("INSERT INTO Config (ConfigName) VALUES ('new') RETURNING ID"));
    EXPECT_GT(id.toLongLong(), last);
}

TEST(SuiteCopy, BadEndPointsAreRefusedWithTheirReason)
{
    QTemporaryDir dir;
    TDbLink sqlite;
    sqlite.DataSource = dir.filePath(QStringLiteral("x.sqlite"));
    WriteLinkFile(dir.filePath(QStringLiteral("file.udl")), sqlite);
    // The first source does not exist. The second is a readable link file, but it names an SQLite
    // file where a server is expected.
    const struct {
        QString From;
        QString To;
        const char* Fragment;
    } cases[] = {
        {dir.filePath(QStringLiteral("absent")), dir.filePath(QStringLiteral("out")), "neither a databases folder"},
        {dir.filePath(QStringLiteral("file.udl")), dir.filePath(QStringLiteral("out")), "names no database server"},
    };
    for (const auto& c : cases) {
        try {
            SuiteCopy::CopyDatabases(c.From, c.To, {});
            // Reached only when the copy did not throw, which is the failure here.
            ADD_FAILURE() << "copied from " << c.From.toStdString();
        } catch (const EDatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Fragment), std::string::npos) << e.what();
        }
    }
    // Both cases share this target, so a refusal has to come before anything is created there.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("out"))));
}

// A server that stops in the middle of a copy: the copy says which database could not be written,
// on which server and why, without the statement (which goes to the database log).
TEST(SuiteCopy, AServerThatStopsMidwayIsToldWithoutTheStatement)
{
    SUITE_REQUIRE_PG();
    TestPg::THaltableServer server;
    ASSERT_TRUE(server.Available()) << server.Reason().toStdString();
    QTemporaryDir dir;
    const TDbLink lab = server.NewDatabase();
    const QString link = dir.filePath(QStringLiteral("lab.udl"));
    WriteLinkFile(link, lab);
    try {
        // The progress callback is the way into the middle of the copy: the server is halted at
        // the first reported line. The static flag keeps later lines from halting it again, and a
        // Halt that fails is retried at the next line.
        SuiteCopy::CopyDatabases(kExampleFolder, link, [&](const QString&) {
            static bool halted = false;
            if (!halted)
                halted = server.Halt();
        });
        ADD_FAILURE() << "copied onto a stopped server";
    } catch (const EDatabaseError& e) {
        const std::string m = e.what();
        // The message must give the reason, the database and the host; the checks after these keep
        // the statement out and the text under 1000 characters.
        EXPECT_NE(m.find("the server cannot be reached"), std::string::npos) << m;
        EXPECT_NE(m.find(lab.Database.toStdString()), std::string::npos) << m;
        EXPECT_NE(m.find("on the server " + lab.Host.toStdString()), std::string::npos) << m;
        EXPECT_EQ(m.find("INSERT"), std::string::npos) << m;
        EXPECT_LT(m.size(), 1000u) << m;
    }
    QFile log(DatabaseLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(lab.Database)) << "the failure is in the log";
    EXPECT_TRUE(server.Resume());
}

// A server that takes the copy's connections and then never answers (its processes stopped by
// SIGSTOP): the copy gives up at its time limit, says which limit, and copies whole once the server
// goes on.
TEST(SuiteCopy, AServerThatStopsAnsweringIsGivenUpOnAtTheLimit)
{
    SUITE_REQUIRE_PG();
    using namespace std::chrono_literals;
    // The limits are not tied to this test's objects, so the former ones are kept here and put
    // back at the end for the tests that follow.
    const TServerTimeLimits before = ServerTimeLimits();
    // The values differ so that the message tells which limit ran out: the first returns as "2 s"
    // when new connections hang, the third as "1.5 s" when a running copy hangs.
    SetServerTimeLimits({2s, 1s, 1500ms});
    TestPg::THaltableServer server;
    ASSERT_TRUE(server.Available()) << server.Reason().toStdString();
    QTemporaryDir dir;
    const TDbLink lab = server.NewDatabase();
    const QString link = dir.filePath(QStringLiteral("lab.udl"));
    WriteLinkFile(link, lab);
    const struct {
        const char* Name;
        bool PostmasterOnly; // only new connections wait, from the start
        const char* Reason;
    } cases[] = {
        {"every server process stopped midway", false, "the server cannot be reached (it did not answer within 1.5 s)"},
        {"the postmaster stopped before the start", true, "the server cannot be reached (it did not answer within 2 s)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.PostmasterOnly) {
            // Frozen before the copy starts, so its attempt to connect is what has to time out.
            ASSERT_TRUE(server.Freeze(true));
        }
        // Stays empty if the copy does not throw, and then the searches below fail.
        std::string message;
        try {
            // Starting as true in the postmaster case, the flag keeps the callback from freezing
            // the server again. In the other case the first progress line freezes every process.
            bool frozen = c.PostmasterOnly;
            SuiteCopy::CopyDatabases(kExampleFolder, link, [&](const QString&) {
                if (!frozen)
                    frozen = server.Freeze();
            });
        } catch (const EDatabaseError& e) {
            message = e.what();
        }
        // The server is set going again before the message is judged, as the next case and the
        // final copy both need it.
        ASSERT_TRUE(server.Thaw());
        EXPECT_NE(message.find(c.Reason), std::string::npos) << message;
        EXPECT_NE(message.find(lab.Database.toStdString()), std::string::npos) << message;
    }
    // The same target was left by two broken-off copies; a full copy over it must still count all
    // 13 databases.
    EXPECT_EQ(SuiteCopy::CopyDatabases(kExampleFolder, link, {}), 13) << "the server goes on";
    SetServerTimeLimits(before);
}

} // namespace
