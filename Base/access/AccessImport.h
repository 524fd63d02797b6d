#pragma once
// Moving a laboratory's Access databases into the suite: every table of an Access file that the
// suite's schema knows, with its rows, into a new SQLite database of that base (its schema made by
// SuiteSchema). The Access file is only read. The SQLite file appears whole or not at all (one
// transaction in a temporary file, renamed into place), so a damaged Access file leaves nothing
// half made.
//
// Values are converted to the declared type of the suite's column: Yes/No to 0/1, dates stay the
// day numbers Access and the suite share, numbers to text or text to numbers where the column asks
// for it, OLE objects and binaries to BLOBs. A value that cannot be converted (text that is no
// number in a numeric column) is stored as null and reported with its table, row key and column;
// the import goes on. Tables and columns the schema does not know are left out and listed.

#include "AccessFile.h"
#include "SuiteSchema.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct TAccessImportSummary {
    QString Source;  // the Access file
    QString Target;  // the SQLite database made
    int Tables = 0;  // tables imported
    qlonglong Rows = 0;
    QStringList LeftOutTables;  // tables the suite's schema does not know
    QStringList LeftOutColumns; // "Table.Column"
    QStringList Unconverted;    // "Table, row Key=…, column C: value"

    // The summary as lines for a log or a message.
    QStringList Lines() const;
};

// A line of progress per table ("Detectors: 12 rows").
using TImportProgress = std::function<void(const QString&)>;

// Imports source into the new SQLite database targetFile of base. Throws EAccessError when the
// source cannot be read and EDatabaseError when the database cannot be written; targetFile is then
// not there.
TAccessImportSummary ImportAccessTables(const IAccessTableSource& source, const QString& targetFile,
                                        SuiteSchema::TSuiteBase base, const TImportProgress& progress = {});

// The Access file of a base name in folder (<name>.mdb, else <name>.accdb, the name in any letter
// case), when there is one.
std::optional<QString> FindAccessFile(const QString& folder, const QString& baseName);

// Opens accessFile and imports it into <its folder>/<BaseName>.sqlite.
TAccessImportSummary ImportAccessDatabase(const QString& accessFile, SuiteSchema::TSuiteBase base,
                                          const TImportProgress& progress = {});

// Every suite database of folder that exists only as an Access file: imported, one after the other.
// A database that fails is reported in failures ("Materials.mdb: why") and the others go on.
std::vector<TAccessImportSummary> ImportAccessFolder(const QString& folder, QStringList& failures,
                                                     const TImportProgress& progress = {});
