#pragma once
// A program folder for the tests: copies of the example materials, absorption, detectors and
// collimators databases with their links, in a temporary folder; or, for a server, the materials
// and absorption databases copied into schemas of a new database on the test server, linked there.

#include "DbConnection.h"
#include "DbLink.h"
#include "SuiteCopy.h"
#include "TestPgServer.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

class TTessarinFolder {
public:
    // A server folder needs the test server: call SUITE_REQUIRE_PG() first. The materials go to
    // server (a database of the test server when none is given).
    explicit TTessarinFolder(TDbProvider provider = TDbProvider::SQLite, const TDbLink& server = {})
    {
        const QString source = QStringLiteral(SUITE_BIN_DIR "/Databases");
        QDir().mkpath(FDir.filePath(QStringLiteral("Databases")));
        if (provider == TDbProvider::PostgreSQL)
            FServer = server.Database.isEmpty() ? TestPg::NewDatabase() : server;
        for (const char* name : {"Materials", "Absorptions", "Detectors", "Collimators"}) {
            const QString base = QString::fromLatin1(name);
            const QString file = QStringLiteral("Databases/%1.sqlite").arg(base);
            EXPECT_TRUE(QFile::copy(source + QStringLiteral("/%1.sqlite").arg(base), FDir.filePath(file)))
                << "example database " << name << " (build the example_databases target)";
            TDbLink link;
            link.DataSource = FDir.filePath(file);
            // The materials go to the server; the hardware databases stay files beside them.
            if (provider == TDbProvider::PostgreSQL && (base == u"Materials" || base == u"Absorptions")) {
                TDbConnection from = TDbConnection::OpenSQLite(link.DataSource);
                link = FServer;
                link.Schema = DefaultSchema(base);
                TDbConnection to = TDbConnection::Open(link);
                SuiteCopy::CopyBase(from, to, *SuiteSchema::FindBase(base), {});
            }
            FLinks[base] = link;
            WriteLinkFile(FDir.filePath(base + QStringLiteral(".udl")), link);
        }
    }
    QString Path() const { return FDir.path(); }
    QString File(const QString& name) const { return FDir.filePath(name); }
    TDbConnection Open(const QString& base) const { return TDbConnection::Open(FLinks.at(base)); }

private:
    QTemporaryDir FDir;
    TDbLink FServer;
    std::map<QString, TDbLink> FLinks;
};
