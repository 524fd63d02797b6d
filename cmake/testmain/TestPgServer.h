#pragma once
// The PostgreSQL server of the database tests. A CTest run starts one for all its test processes
// (the fixture tests suite_pg_start and suite_pg_stop, cmake/testpg/pg-test-server) and leaves its
// address in a state file; a test program run on its own starts a server of its own on first use
// and stops it when it ends. Each test gets a new empty database of its own on that server.
//
//   TEST(X, Y) {
//       SUITE_REQUIRE_PG();                 // skips with the reason outside CI when there is no server
//       TDbLink link = TestPg::NewDatabase(QStringLiteral("materials"));
//       TDbConnection db = TDbConnection::Open(link);
//   }

#include "DbConnection.h"
#include "DbLink.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The build folder's pgtest/: the server script and the state file of the CTest run's server.
#define SUITE_TEST_PG_SCRIPT SUITE_BIN_DIR "/../pgtest/pg-test-server"
#define SUITE_TEST_PG_STATE SUITE_BIN_DIR "/../pgtest/server.env"

namespace TestPg {

struct TServer {
    bool Available = false;
    QString Reason; // why not, when not available
    QString SocketDir;
    int Port = 0;
    QString User;
    QString BinDir; // the server's programs (psql among them)
};

inline bool InCi()
{
    const char* ci = std::getenv("CI");
    return ci && QString::fromLatin1(ci).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

inline TServer ReadState(const QString& file)
{
    TServer server;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        server.Reason = QStringLiteral("no test server state in %1").arg(file);
        return server;
    }
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = line.left(eq);
        QString value = line.mid(eq + 1);
        if (value.size() >= 2 && value.startsWith(u'\'') && value.endsWith(u'\''))
            value = value.mid(1, value.size() - 2);
        if (name == u"SKIP")
            server.Reason = value;
        else if (name == u"SOCKET_DIR")
            server.SocketDir = value;
        else if (name == u"PORT")
            server.Port = value.toInt();
        else if (name == u"USER")
            server.User = value;
        else if (name == u"BINDIR")
            server.BinDir = value;
    }
    server.Available = server.Reason.isEmpty() && !server.SocketDir.isEmpty() && server.Port > 0;
    if (!server.Available && server.Reason.isEmpty())
        server.Reason = QStringLiteral("incomplete test server state in %1").arg(file);
    return server;
}

// A link to database on the server over its Unix socket, as the server's superuser.
inline TDbLink LinkTo(const TServer& server, const QString& database, const QString& schema = {})
{
    TDbLink link;
    link.Provider = TDbProvider::PostgreSQL;
    link.Host = server.SocketDir;
    link.Port = server.Port;
    link.User = server.User;
    link.Database = database;
    link.Schema = schema;
    return link;
}

inline bool Answers(const TServer& server)
{
    try {
        TDbConnection db = TDbConnection::Open(LinkTo(server, QStringLiteral("postgres")));
        return db.Scalar(QStringLiteral("SELECT 1")).toInt() == 1;
    } catch (const EDatabaseError&) {
        return false;
    }
}

// A server this process started because no shared one was there; stopped when the process ends.
class TOwnServer {
public:
    TOwnServer() : FState(FDir.filePath(QStringLiteral("server.env"))) {}
    ~TOwnServer()
    {
        if (FStarted)
            QProcess::execute(QStringLiteral(SUITE_TEST_PG_SCRIPT), {QStringLiteral("stop"), FState});
    }
    TServer Start()
    {
        QProcess p;
        p.start(QStringLiteral(SUITE_TEST_PG_SCRIPT), {QStringLiteral("start"), FState});
        const bool finished = p.waitForFinished(60000);
        FStarted = finished && p.exitCode() == 0;
        if (!FStarted) {
            TServer failed;
            failed.Reason = QStringLiteral("the test server did not start: %1")
                                .arg(QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
            return failed;
        }
        return ReadState(FState);
    }
    const QString& StateFile() const { return FState; }

private:
    QTemporaryDir FDir;
    QString FState;
    bool FStarted = false;
};

inline const TServer& Server()
{
    static std::unique_ptr<TOwnServer> own;
    static const TServer server = [] {
        TServer shared = ReadState(QStringLiteral(SUITE_TEST_PG_STATE));
        if (!shared.Reason.isEmpty() && shared.SocketDir.isEmpty() && QFile::exists(QStringLiteral(SUITE_TEST_PG_STATE)))
            return shared; // the shared start found no server programs: skip (CI never gets here)
        if (shared.Available && Answers(shared))
            return shared;
        own = std::make_unique<TOwnServer>();
        return own->Start();
    }();
    return server;
}

// A new, empty database on the test server; the link names it with the given schema.
inline TDbLink NewDatabase(const QString& schema = {})
{
    const TServer& server = Server();
    const QString name = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128);
    TDbConnection admin = TDbConnection::Open(LinkTo(server, QStringLiteral("postgres")));
    admin.Execute(QStringLiteral("CREATE DATABASE ") + name);
    return LinkTo(server, name, schema);
}

// A new, empty database on the test server for a test of the PostgreSQL provider; nothing for
// SQLite, whose tests keep their files in a folder of their own.
inline std::optional<TDbLink> NewDatabaseOn(TDbProvider provider)
{
    return provider == TDbProvider::PostgreSQL ? std::optional<TDbLink>(NewDatabase()) : std::nullopt;
}

// Where a test run on both providers keeps the databases it makes: files of a temporary folder on
// SQLite, schemas of one new database of the test server on PostgreSQL. Made by
// SUITE_PROVIDER_PLACE, which first skips a server test without a server.
class TProviderPlace {
public:
    explicit TProviderPlace(TDbProvider provider) : FServer(NewDatabaseOn(provider)) {}

    // The database called fileName in the folder, or schema on the server.
    TDbLink Link(const QString& fileName, const QString& schema) const
    {
        TDbLink link;
        if (FServer) {
            link = *FServer;
            link.Schema = schema;
        } else {
            link.DataSource = FDir.filePath(fileName);
        }
        return link;
    }

private:
    QTemporaryDir FDir;
    std::optional<TDbLink> FServer;
};

// The name of a provider parameter in a test's name: SQLite or PostgreSQL.
inline std::string ProviderName(const ::testing::TestParamInfo<TDbProvider>& info)
{
    return info.param == TDbProvider::SQLite ? "SQLite" : "PostgreSQL";
}

// Runs the test writerTest of this test program in processes of its own, one for each set of
// environment variables given, all at once (two programs on two machines writing the same tables),
// and expects each to end with status 0 (its output is shown otherwise).
inline void RunWriterProcesses(const QString& writerTest, const std::vector<QMap<QString, QString>>& environments)
{
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const QMap<QString, QString>& variables : environments) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = variables.cbegin(); it != variables.cend(); ++it)
            env.insert(it.key(), it.value());
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + writerTest});
        writers.push_back(std::move(p));
    }
    for (auto& p : writers) {
        ASSERT_TRUE(p->waitForFinished(240000)) << writerTest.toStdString();
        EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
    }
}

} // namespace TestPg

// Skips the test with the reason when there is no server, outside CI; in CI that is a failure.
#define SUITE_REQUIRE_PG()                                                                          \
    do {                                                                                            \
        const TestPg::TServer& suitePgServer = TestPg::Server();                                    \
        if (!suitePgServer.Available) {                                                             \
            if (TestPg::InCi())                                                                     \
                FAIL() << "no PostgreSQL test server: " << suitePgServer.Reason.toStdString();      \
            GTEST_SKIP() << "no PostgreSQL test server: " << suitePgServer.Reason.toStdString();    \
        }                                                                                           \
    } while (0)

// SUITE_REQUIRE_PG() for a test of the PostgreSQL provider; nothing for SQLite.
#define SUITE_REQUIRE_PROVIDER(provider)                                                            \
    do {                                                                                            \
        if ((provider) == TDbProvider::PostgreSQL)                                                  \
            SUITE_REQUIRE_PG();                                                                     \
    } while (0)

// The place p of the databases of a test run on both providers (TestWithParam<TDbProvider>):
//
//   TEST_P(X, Y) {
//       SUITE_PROVIDER_PLACE(place);
//       TDbConnection db = TDbConnection::Open(place.Link(QStringLiteral("Objects.sqlite"), QStringLiteral("objects")));
//   }
#define SUITE_PROVIDER_PLACE(p)                                                                     \
    SUITE_REQUIRE_PROVIDER(GetParam());                                                             \
    const TestPg::TProviderPlace p(GetParam())
