// No call waits on a database server past its time limit, and the message says which limit
// struck; the server's errors reach messages and the log without the row values they quote.
#include "DbConnection.h"
#include "TestPgHaltable.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Short limits for the test's connections, the process's own given back at the end.
class TShortLimits {
public:
    explicit TShortLimits(const TServerTimeLimits& limits) : FOld(ServerTimeLimits()) { SetServerTimeLimits(limits); }
    ~TShortLimits() { SetServerTimeLimits(FOld); }
    TShortLimits(const TShortLimits&) = delete;
    TShortLimits& operator=(const TShortLimits&) = delete;

private:
    TServerTimeLimits FOld;
};

// Lets a frozen server go on after a while even when the call under test waits for ever, so that
// a fault fails the test instead of holding it.
class TThawLater {
public:
    TThawLater(TestPg::THaltableServer& server, std::chrono::seconds after)
        : FThread([this, &server, after] {
              std::unique_lock<std::mutex> lock(FLock);
              if (!FWake.wait_for(lock, after, [this] { return FDone; }))
                  server.Thaw();
          })
    {
    }
    ~TThawLater()
    {
        {
            const std::lock_guard<std::mutex> lock(FLock);
            FDone = true;
        }
        FWake.notify_one();
        FThread.join();
    }
    TThawLater(const TThawLater&) = delete;
    TThawLater& operator=(const TThawLater&) = delete;

private:
    std::mutex FLock;
    std::condition_variable FWake;
    bool FDone = false;
    std::thread FThread;
};

// What the database log gained since the mark.
class TLogTail {
public:
    TLogTail() : FStart(QFile(DatabaseLogFile()).size()) {}
    QString Text() const
    {
        QFile log(DatabaseLogFile());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        log.seek(FStart);
        return QString::fromUtf8(log.readAll());
    }

private:
    qint64 FStart;
};

TEST(DbTimeLimits, AServerThatDoesNotAnswerIsGivenUpOnAtItsLimit)
{
    SUITE_REQUIRE_PG();
    const TShortLimits limits({2000ms, 1000ms, 1500ms});
    TestPg::THaltableServer server;
    ASSERT_TRUE(server.Available()) << server.Reason().toStdString();
    const TDbLink link = server.NewDatabase(QStringLiteral("public"));
    TDbConnection db = TDbConnection::Open(link);
    db.Execute(QStringLiteral("CREATE TABLE Calc_Results (Det_N INTEGER)"));
    db.Execute(QStringLiteral("INSERT INTO Calc_Results VALUES (?)"), {1});
    const auto count = [&db] { return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Calc_Results")).toInt(); };

    // The server is frozen before the call, or by the call (Inside) after it began its work.
    enum TFreeze { Before, Inside };
    const struct {
        const char* Name;
        bool PostmasterOnly;
        TFreeze When;
        std::function<void()> Call;
        const char* Reason; // empty: the call goes through
        std::chrono::milliseconds Least; // the call waits at least this long (the connect limit counts whole seconds)
    } cases[] = {
        {"a statement on an open connection, every server process stopped", false, Before, [&] { count(); },
         "the server cannot be reached (it did not answer within 1.5 s)", 1500ms},
        {"a change in a transaction, every server process stopped after its first row", false, Inside,
         [&] {
             TTransaction tx(db, TTransaction::Write);
             db.Execute(QStringLiteral("INSERT INTO Calc_Results VALUES (?)"), {2});
             server.Freeze();
             db.Execute(QStringLiteral("INSERT INTO Calc_Results VALUES (?)"), {3});
             tx.Commit();
         },
         "the server cannot be reached (it did not answer within 1.5 s)", 1500ms},
        {"a new connection, the postmaster stopped", true, Before, [&] { TDbConnection::Open(link); },
         "the server cannot be reached (it did not answer within 2 s)", 1000ms},
        {"a statement on an open connection, the postmaster stopped", true, Before, [&] { count(); }, "", 0ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TLogTail log;
        if (c.When == Before) {
            ASSERT_TRUE(server.Freeze(c.PostmasterOnly));
        }
        QElapsedTimer clock;
        clock.start();
        std::string message;
        {
            const TThawLater rescue(server, 20s);
            try {
                c.Call();
            } catch (const EDatabaseUnreachable& e) {
                message = e.what();
            }
        }
        const auto waited = std::chrono::milliseconds(clock.elapsed());
        ASSERT_TRUE(server.Thaw());
        if (*c.Reason == '\0') {
            EXPECT_EQ(message, "") << "an open connection needs no postmaster";
            continue;
        }
        EXPECT_NE(message.find(c.Reason), std::string::npos) << message;
        EXPECT_NE(message.find(link.Database.toStdString()), std::string::npos) << message;
        EXPECT_GE(waited, c.Least) << "given up before the limit";
        EXPECT_LT(waited, 20s) << "waited until the test let the server go on";
        EXPECT_TRUE(log.Text().contains(QString::fromLatin1(c.Reason))) << log.Text().toStdString();
        if (db.Lost()) {
            EXPECT_TRUE(ServerOutage()) << "windows hold their own reads until the next command";
        }
        EXPECT_EQ(count(), 1) << "the same connection works again once the server goes on, and nothing was half kept";
        EXPECT_FALSE(ServerOutage());
    }
}

// A statement the server runs past the statement limit is ended by the server itself: the
// connection stays and the next statement goes through.
TEST(DbTimeLimits, AStatementPastItsLimitIsEndedByTheServer)
{
    SUITE_REQUIRE_PG();
    const TShortLimits limits({10000ms, 500ms, 10000ms});
    TDbConnection db = TDbConnection::Open(TestPg::NewDatabase(QStringLiteral("public")));
    try {
        db.Scalar(QStringLiteral("SELECT pg_sleep(?)"), {5});
        FAIL() << "a statement ran past its limit";
    } catch (const EDatabaseUnreachable& e) {
        FAIL() << "the server was there: " << e.what();
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("the server did not finish the statement within 0.5 s"), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(db.Lost());
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT 7")).toInt(), 7);
}

// Values a server quotes in an error (a key's, a failing row's, one it could not take) reach
// neither the message nor the log; the server's message does.
TEST(DbErrorValues, RealViolationsAreToldWithoutTheirValues)
{
    SUITE_REQUIRE_PG();
    TDbConnection db = TDbConnection::Open(TestPg::NewDatabase(QStringLiteral("public")));
    db.Execute(QStringLiteral("CREATE TABLE Materials (Number INTEGER PRIMARY KEY, Name TEXT NOT NULL, "
                              "Density DOUBLE PRECISION CHECK (Density > 0))"));
    db.Execute(QStringLiteral("CREATE TABLE Compounds (Material INTEGER REFERENCES Materials (Number))"));
    db.Execute(QStringLiteral("INSERT INTO Materials VALUES (?, ?, ?)"), {16, QStringLiteral("Quartzite-16"), 2.65});
    const struct {
        const char* Name;
        QString Sql;
        QVariantList Values;
        const char* Said;
        QStringList Unsaid;
    } cases[] = {
        {"unique key", "INSERT INTO Materials VALUES (?, ?, ?)", {16, "Basalt-77", 3.0},
         "duplicate key value violates unique constraint", {"(16)", "Key (", "Basalt-77"}},
        {"not null", "INSERT INTO Materials VALUES (?, ?, ?)", {17, QVariant(QMetaType::fromType<QString>()), 4.75},
         "violates not-null constraint", {"Failing row", "4.75"}},
        {"check", "INSERT INTO Materials VALUES (?, ?, ?)", {18, "Vacuum-18", -1.25},
         "violates check constraint", {"Failing row", "-1.25", "Vacuum-18"}},
        {"foreign key", "INSERT INTO Compounds VALUES (?)", {77077}, "violates foreign key constraint", {"77077"}},
        {"text for a number", "INSERT INTO Materials VALUES (?, ?, ?)", {"16a61", "Granite-19", 2.7},
         "invalid input syntax for type integer", {"16a61", "Granite-19"}},
        {"number out of range", "INSERT INTO Materials VALUES (?, ?, ?)", {"99999999999", "Granite-20", 2.7},
         "out of range for type integer", {"99999999999", "Granite-20"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TLogTail log;
        std::string message;
        try {
            db.Execute(c.Sql, c.Values);
        } catch (const EDatabaseError& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(c.Said), std::string::npos) << message;
        EXPECT_TRUE(log.Text().contains(QString::fromLatin1(c.Said))) << log.Text().toStdString();
        for (const QString& value : c.Unsaid) {
            EXPECT_EQ(message.find(value.toStdString()), std::string::npos) << message;
            EXPECT_FALSE(log.Text().contains(value)) << log.Text().toStdString();
        }
    }
}

// The longer forms of a server's error, as a connection that did not ask for the terse one gets
// them: its fields go, in any language, the message and its own further lines stay.
TEST(DbErrorValues, TheServersFieldsAreCutFromItsWords)
{
    const struct {
        QString Text;
        QString Code;
        QString Kept;
    } cases[] = {
        {"ERROR:  duplicate key value violates unique constraint \"materials_pkey\"\nDETAIL:  Key (number)=(16) already "
         "exists.\n(23505)",
         "23505", "ERROR: duplicate key value violates unique constraint \"materials_pkey\" (23505)"},
        {"ОШИБКА:  повторяющееся значение ключа нарушает ограничение уникальности \"materials_pkey\"\n"
         "ПОДРОБНОСТИ:  Ключ \"(number)=(16)\" уже существует.\n(23505)",
         "23505", "ОШИБКА: повторяющееся значение ключа нарушает ограничение уникальности \"materials_pkey\" (23505)"},
        {"ERROR:  deadlock detected\nDETAIL:  Process 7 waits for ShareLock on transaction 9; blocked by process 8.\n"
         "Process 8 waits for ShareLock on transaction 10; blocked by process 7.\nHINT:  See server log for query "
         "details.\nCONTEXT:  while inserting index tuple (0,16) in relation \"materials\"\n(40P01)",
         "40P01", "ERROR: deadlock detected (40P01)"},
        {"ERROR:  syntax error at or near \"FORM\"\nLINE 1: SELECT Name FORM Materials WHERE Number = 16\n"
         "                    ^\n(42601)",
         "42601", "ERROR: syntax error at or near \"FORM\" (42601)"},
        {"ERROR:  invalid input syntax for type integer: \"16a61\"\n(22P02)", "22P02",
         "ERROR: invalid input syntax for type integer: (value not shown) (22P02)"},
        {"server closed the connection unexpectedly\n\tThis probably means the server terminated abnormally\n\tbefore "
         "or while processing the request.\n",
         "", "server closed the connection unexpectedly This probably means the server terminated abnormally before or "
             "while processing the request."},
        {"UNIQUE constraint failed: Materials.Number Unable to fetch row", "2067",
         "UNIQUE constraint failed: Materials.Number Unable to fetch row"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DatabaseErrorText(QSqlError(QStringLiteral("QPSQL: Unable to create query"), c.Text,
                                              QSqlError::StatementError, c.Code)),
                  c.Kept);
}

} // namespace
