#pragma once
// How the suite's programs reach their databases: one link file <BaseName>.udl per database in the
// program folder (the platform's link format, DbLink.h), all naming files of one databases folder.
// The databases folder is the setting "Directory" of "\DataBase" in the suite's registry.

#include "DbConnection.h"
#include "SuiteSchema.h"

#include <QString>

#include <vector>

// An Access file lay where a database was missing and could not be imported; the message says why.
class EAccessImportError : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

namespace SuiteLinks {

// "<BaseName>.udl".
QString LinkFileName(SuiteSchema::TSuiteBase base);

// A databases "folder" may instead name the link file (.udl) of a database server: the suite's
// databases are then the schemas of that server database (SuiteCopy::ServerLink).
bool IsServerLink(const QString& databasesFolder);

// Writes the links of bases into linkFolder, each naming its file (<BaseName>.sqlite) in
// databasesFolder: relative to linkFolder when the databases folder lies inside it (a program
// folder that is moved keeps its links), by its absolute path otherwise; for a server link, each
// naming its schema of that server database. A link of the same name in other letter case is
// replaced. Throws EDatabaseError naming the link that could not be written.
void WriteLinks(const QString& linkFolder, const QString& databasesFolder,
                const std::vector<SuiteSchema::TSuiteBase>& bases);

// <program folder>/Databases.
QString DefaultDatabasesFolder();
// The databases folder of the setting, or the default when none is set.
QString DatabasesFolder();
void SetDatabasesFolder(const QString& folder);

// Opens the database of base through its link in linkFolder (the link's name in any letter case),
// importing an Access file of the base that lies where the link's database is missing
// (ImportAccessBehind), and brings it up to the schema (SuiteSchema::EnsureSchema). Throws
// EDatabaseError naming the folder when the link is missing, or the link or database at fault.
TDbConnection OpenSuiteDatabase(const QString& linkFolder, SuiteSchema::TSuiteBase base);

// The one place where a link to a database that is not there yet meets a laboratory's Access file:
// when link names a SQLite database of the suite (<BaseName>.sqlite) that is missing and an Access
// file of that base (<BaseName>.mdb or .accdb) lies in its folder, imports it there
// (AccessImport.h), so that the link leads to the imported database from then on. The summary goes
// to the log and, when tell is set, to the user (MessageBox). Returns the summary's lines (empty
// when there was nothing to import). Throws EAccessImportError with the import's reason (not an Access
// file, damaged, truncated, none of the base's tables) when the Access file cannot be imported;
// nothing is then left behind.
QStringList ImportAccessBehind(const TDbLink& link, bool tell);
// ImportAccessBehind, then TDbConnection::OpenExisting: how every program opens a database its
// link or its databases folder names.
TDbConnection OpenExistingDatabase(const TDbLink& link, bool tell);

} // namespace SuiteLinks
