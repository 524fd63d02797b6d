#pragma once
// The one schema of the suite's databases, SQLite files or schemas of a PostgreSQL server: which databases the databases folder holds, their
// tables, columns, keys and cascading relations, and the operation that brings a database file up to
// that schema. Every program and tool that opens a suite database goes through EnsureSchema (the
// links module's OpenSuiteDatabase does), so a new file gets every table and an older file gets the
// columns added since.
//
// Value conventions of the tables: lengths cm, energies as each table says (MeV in the generator
// tables, keV in line texts), densities g/cm3, colours 0x00BBGGRR integers, booleans 0/1, date-times
// as TDateTime doubles (days since 1899-12-30), arrays as BLOBs of raw little-endian doubles.

#include "DbConnection.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// A schema operation that failed: the message names the database file, the statement and the
// driver's error text.
class ESchemaError : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

namespace SuiteSchema {

// The shared databases of the suite, in the order in which links are written and connections opened.
enum class TSuiteBase
{
    Materials,
    Absorptions,
    Collimators,
    Detectors,
    Objects,
    AppSpecsDB,
    Configs,
    Analyzers,
    ResMatrices,
    OrvellasDB,
    Isotrove,
    Patterns,
    Containers,
};

// Who keeps a database's contents.
enum class TBaseOwner
{
    Suite,    // written by the suite's programs: new tables and columns are added to older files
    Outside,  // delivered filled by an outside maintainer: created complete when new, never altered
    Materials // materials and attenuation data: tables kept by the materials storage module
};

struct TColumn
{
    QString Name;
    QString Type; // declared type: INTEGER, REAL, TEXT, BLOB, BOOLEAN, VARCHAR(255) ... (mapped on a server)
    QString Constraint =
        {}; // column constraint text (PRIMARY KEY, REFERENCES ... ON DELETE CASCADE), or empty
};

struct TIndex
{
    QString Name;
    QStringList Columns;
    bool Unique = false;
};

struct TTable
{
    QString Name;
    std::vector<TColumn> Columns;
    QStringList TableConstraints = {}; // composite keys and foreign keys
    std::vector<TIndex> Indexes = {};

    const TColumn* FindColumn(const QString& name) const; // case-insensitive, as SQLite compares names
};

struct TBaseSchema
{
    TSuiteBase Base;
    QString BaseName; // the name of its link (<BaseName>.udl) and of its file
    TBaseOwner Owner;
    std::vector<TTable> Tables;

    const TTable* FindTable(const QString& name) const; // case-insensitive
};

// Every database of the folder, in TSuiteBase order.
const std::vector<TBaseSchema>& AllBases();
const TBaseSchema& Schema(TSuiteBase base);
// The base whose name equals name ignoring case (link names are matched that way), if any.
std::optional<TSuiteBase> FindBase(const QString& name);

// The CREATE statements of a table and of its indexes, in the order they run, for a SQLite file or
// for a server schema (names in lower case, server types, numbered keys as identity columns and
// the column rowid that keeps the order rows were written in).
QStringList CreateStatements(const TTable& table, TDbProvider provider = TDbProvider::SQLite);

// Brings the database open on db (a SQLite file, or the link's schema of a server database, which
// is created when missing) up to the schema of base, in one transaction (a savepoint when the
// caller has one open): creates missing tables with their keys and indexes and, for a suite
// database, adds to an existing table the columns it lacks (an older file). A database kept by an
// outside maintainer that already has tables is left as it is. Returns the statements that ran;
// an up-to-date database runs none and changes nothing. The materials and absorptions tables come
// from the materials storage module (LMaterialsSchema.h); for them the result names the tables that
// were created. Throws ESchemaError when a statement fails (the database is then as it was).
// A plain QSqlDatabase goes through TDbConnection::Wrap.
QStringList EnsureSchema(TDbConnection& db, TSuiteBase base);

// The file name of a base's database in the databases folder: <BaseName>.sqlite.
QString DatabaseFileName(TSuiteBase base);

// Creates the database file of base anew: a temporary file beside it gets the schema and the rows
// that fill writes (one transaction), then replaces file in one step. On any failure file is left
// as it was and the temporary file removed; the error is rethrown.
void WriteDatabaseFile(const QString& file, TSuiteBase base, const std::function<void(TDbConnection&)>& fill);

} // namespace SuiteSchema
