#pragma once
// The databases of a Geodraft test folder moved onto a new database of the test server, for the
// tests that run Geodraft's work on a server as well as on files. Needs SUITE_REQUIRE_PG() first.
//
//   const QString server = MoveDatabasesToServer(folder, databases);          // the whole folder
//   LinkDatabasesToServer(folder, databases, server, {TSuiteBase::Configs}); // some, by their links

#include "DatabasesFolder.h"
#include "GeodraftTestFolder.h"
#include "MainDB.h"
#include "SuiteCopy.h"
#include "SuiteLinks.h"
#include "TestPgServer.h"

#include <QDir>
#include <QFile>

#include <vector>

// Copies the databases of the databases folder (those given, or every one) into a new server
// database and its matrices into DRMatrix beside the server's link, which is written as
// Server/lab.udl of the test folder. Returns the link: Geodraft takes it for a databases folder.
inline QString MoveDatabasesToServer(const TGeodraftTestFolder& folder, const QString& databases,
                                     const std::vector<SuiteSchema::TSuiteBase>& bases = {})
{
    const QString link = folder.File(QStringLiteral("Server/lab.udl"));
    QDir().mkpath(folder.File(QStringLiteral("Server")));
    WriteLinkFile(link, TestPg::NewDatabase());
    if (bases.empty())
        SuiteCopy::CopyDatabases(databases, link, {});
    for (const SuiteSchema::TSuiteBase base : bases) {
        TDbConnection from = TDbConnection::OpenExisting(FolderDatabaseLink(databases, base));
        TDbConnection to = TDbConnection::Open(FolderDatabaseLink(link, base));
        SuiteCopy::CopyBase(from, to, base, {});
    }
    QString error;
    const QString matrices = DatabasesMatrixFolder(databases);
    if (QFileInfo(matrices).isDir()) {
        EXPECT_TRUE(CopyFolderFiles(matrices, DatabasesMatrixFolder(link), true, error))
            << error.toStdString();
    }
    return link;
}

// The bases of the databases folder reached on the server instead: their links in the suite folder
// name their schemas there, their files are removed.
inline void LinkDatabasesToServer(const TGeodraftTestFolder& folder, const QString& databases,
                                  const QString& server, const std::vector<SuiteSchema::TSuiteBase>& bases)
{
    SuiteLinks::WriteLinks(folder.Paths().SuiteFolder, server, bases);
    for (const SuiteSchema::TSuiteBase base : bases)
        EXPECT_TRUE(QFile::remove(DatabaseFile(databases, base)));
}
