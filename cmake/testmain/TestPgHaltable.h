#pragma once
// A PostgreSQL server of one test's own, which the test may stop and start again under open
// connections (the shared server of the other tests stays untouched). Needs SUITE_REQUIRE_PG()
// first: without the server programs there is none.
//
//   TestPg::THaltableServer server;
//   TDbLink link = server.NewDatabase();
//   server.Halt();   // the administrator stops the server
//   server.Resume(); // and starts it again, on the same port and socket
//   server.Freeze(); // every process of the server stopped by SIGSTOP: nothing answers, nothing closes
//   server.Thaw();   // and let go on (SIGCONT)

#include "TestPgServer.h"

namespace TestPg {

class THaltableServer {
public:
    THaltableServer() { FServer = FOwn.Start(); }
    ~THaltableServer()
    {
        if (FFrozen)
            Thaw();
    }
    THaltableServer(const THaltableServer&) = delete;
    THaltableServer& operator=(const THaltableServer&) = delete;
    bool Available() const { return FServer.Available; }
    const QString& Reason() const { return FServer.Reason; }
    const TServer& Server() const { return FServer; }

    // A new, empty database on this server; the link names it with the given schema.
    TDbLink NewDatabase(const QString& schema = {}) const
    {
        const QString name = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128);
        TDbConnection admin = TDbConnection::Open(LinkTo(FServer, QStringLiteral("postgres")));
        admin.Execute(QStringLiteral("CREATE DATABASE ") + name);
        return LinkTo(FServer, name, schema);
    }
    bool Halt() { return Run(QStringLiteral("halt")); }
    bool Resume() { return Run(QStringLiteral("resume")); }
    // postmasterOnly: only the process that takes new connections, which then wait unanswered in
    // its listen queue while the open ones go on.
    bool Freeze(bool postmasterOnly = false)
    {
        FFrozen = Run(postmasterOnly ? QStringLiteral("freeze-postmaster") : QStringLiteral("freeze"));
        return FFrozen;
    }
    bool Thaw()
    {
        FFrozen = !Run(QStringLiteral("thaw"));
        return !FFrozen;
    }

private:
    bool Run(const QString& action)
    {
        QProcess p;
        p.start(QStringLiteral(SUITE_TEST_PG_SCRIPT), {action, FOwn.StateFile()});
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    TOwnServer FOwn;
    TServer FServer;
    bool FFrozen = false;
};

} // namespace TestPg
