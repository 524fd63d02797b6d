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
// the import goes on. A value that no column of its meaning can hold (AccessValueRules.h: an
// element 262196, a density of -5 g/cm3, a number that is not finite) shows a damaged file: the
// import is refused, naming the table, the row and the column, and nothing is written. Tables and
// columns the schema does not know are left out and listed.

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
    // Another program imported the same file at the same time and made the database first: that
    // database is the one kept, and this import's copy was dropped.
    bool MadeElsewhere = false;

    // The summary as lines for a log or a message.
    QStringList Lines() const;
    // One line of JSON, as the reading process hands it to the program that started it.
    QByteArray ToJson() const;
    static TAccessImportSummary FromJson(const QByteArray& json);
};

// A line of progress per table ("Detectors: 12 rows").
using TImportProgress = std::function<void(const QString&)>;

// Imports source into the new SQLite database targetFile of base. Throws EAccessError when the
// source cannot be read or holds none of the tables of base, and EDatabaseError when the database
// cannot be written; targetFile is then not there.
TAccessImportSummary ImportAccessTables(const IAccessTableSource& source, const QString& targetFile,
                                        SuiteSchema::TSuiteBase base, const TImportProgress& progress = {});

// The Access file of a base name in folder (<name>.mdb, else <name>.accdb, the name in any letter
// case), when there is one.
std::optional<QString> FindAccessFile(const QString& folder, const QString& baseName);

// Opens accessFile and imports it into <its folder>/<BaseName>.sqlite.
//
// The reading runs in a child process (the ImportAccess program beside the program, else in the
// folder named by the environment variable SUITE_BIN_DIR; in this process only when there is none),
// because a damaged file can make the Access library loop or write warnings without end: a reading
// that goes on without progress for limits.IdleSeconds, or writes more than limits.OutputBytes of
// warnings, is stopped and the file refused as damaged.
//
// The rows go into a temporary file of a name of its own beside the target, which becomes the
// target only when the target is still missing: programs importing the same file at once each
// read it, the first to finish makes the database, and the others keep it (MadeElsewhere). The
// temporary files are marked as this import's while it runs (AccessImportMarks.h); those that
// imports killed earlier left in the folder are removed first.
// Throws EAccessError with the reason (not an Access file, damaged, truncated, encrypted, none of
// the tables of base) and leaves no file behind.
struct TAccessReadLimits {
    int IdleSeconds = 20;
    qint64 OutputBytes = 1 << 20;
};
TAccessImportSummary ImportAccessDatabase(const QString& accessFile, SuiteSchema::TSuiteBase base,
                                          const TImportProgress& progress = {}, const TAccessReadLimits& limits = {});

// The child's side: reads accessFile into the new SQLite database outputFile of base in this
// process and writes, on standard output, "progress\t<line>" per table and every few thousand rows,
// then "summary\t<JSON>" or "error\t<reason>". Returns the exit status (0 when imported).
int RunAccessReader(const QString& accessFile, const QString& baseName, const QString& outputFile);

// The Access files of the suite's bases in folder (<BaseName>.mdb or .accdb) whose SQLite database
// is not there, as pairs of base and file: a laboratory's databases waiting to be imported.
std::vector<std::pair<SuiteSchema::TSuiteBase, QString>> AccessFilesToImport(const QString& folder);

// Every suite database of folder that exists only as an Access file: imported, one after the other
// (what killed imports left in the folder removed first, even when nothing is left to import).
// A database that fails is reported in failures ("Materials.mdb: why") and the others go on.
std::vector<TAccessImportSummary> ImportAccessFolder(const QString& folder, QStringList& failures,
                                                     const TImportProgress& progress = {});
