#pragma once
// How the suite's programs reach their databases: one link file <BaseName>.udl per database in the
// program folder (the platform's link format, DbLink.h), all naming files of one databases folder.
// The databases folder is the setting "Directory" of "\DataBase" in the suite's registry.

#include "DbConnection.h"
#include "SuiteSchema.h"

#include <QString>

#include <vector>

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

// Opens the database of base through its link in linkFolder (the link's name in any letter case)
// and brings it up to the schema (SuiteSchema::EnsureSchema). Throws
// EDatabaseError naming the folder when the link is missing, or the link or database at fault.
TDbConnection OpenSuiteDatabase(const QString& linkFolder, SuiteSchema::TSuiteBase base);

} // namespace SuiteLinks
