#pragma once
// The link files through which the suite's programs find their databases: one <BaseName>.udl per
// database in the program folder, holding "Provider=SQLite;Data Source=<file>". A link names a file
// of the databases folder, relative to the link's own folder when the databases folder lies inside
// it (a program folder that is moved keeps its links), by its absolute path otherwise.

#include "SuiteSchema.h"

#include <QString>

#include <stdexcept>
#include <vector>

class ELinkError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace SuiteLinks {

// "<BaseName>.udl".
QString LinkFileName(SuiteSchema::TSuiteBase base);

// The text of the link from linkFolder to the database of base in databasesFolder.
QString LinkText(const QString& linkFolder, const QString& databasesFolder, SuiteSchema::TSuiteBase base);

// Writes the links of bases into linkFolder (each written whole to a temporary file and renamed), all
// naming databasesFolder; an existing link of the same name, in any letter case, is replaced.
// Throws ELinkError naming the file that could not be written.
void WriteLinks(const QString& linkFolder, const QString& databasesFolder,
                const std::vector<SuiteSchema::TSuiteBase>& bases);

// The link file of a base name in folder, the name compared ignoring case ("detectors.udl" finds
// Detectors.udl); empty when there is none.
QString FindLinkFile(const QString& folder, const QString& baseName);

} // namespace SuiteLinks
