#pragma once
// An example database of the program folder (bin/Databases, the example_databases target) copied
// into a schema of a new database on the test server, for the tests that run a program's
// statements on a server as well as on the SQLite file. Needs SUITE_REQUIRE_PG() first and a test
// program linked with the base library.
//
//   TDbLink server = TestPg::ExampleOnServer(SuiteSchema::TSuiteBase::Isotrove);
//   TDbConnection db = TDbConnection::OpenExisting(server);

#include "DbConnection.h"
#include "DbLink.h"
#include "SuiteCopy.h"
#include "SuiteSchema.h"
#include "TestPgServer.h"

#include <QFile>

namespace TestPg {

// The example file of base in the program folder.
inline QString ExampleFile(SuiteSchema::TSuiteBase base)
{
    return QStringLiteral(SUITE_BIN_DIR "/Databases/") + SuiteSchema::DatabaseFileName(base);
}

// The example database of base on the test server (in the schema its link names by default), in
// the database given, else in a new one.
inline TDbLink ExampleOnServer(SuiteSchema::TSuiteBase base, TDbLink server = {})
{
    if (server.Database.isEmpty())
        server = NewDatabase();
    const QString file = ExampleFile(base);
    EXPECT_TRUE(QFile::exists(file)) << file.toStdString() << " (build the example_databases target)";
    server.Schema = DefaultSchema(SuiteSchema::Schema(base).BaseName);
    TDbConnection from = TDbConnection::OpenSQLite(file);
    TDbConnection to = TDbConnection::Open(server);
    SuiteCopy::CopyBase(from, to, base, {});
    return server;
}

} // namespace TestPg
