/*
 * Compares an open SQLite database with the table descriptions from AllBases() and turns the
 * difference into SQL. EnsureSchema reads the names of the tables present, collects CREATE
 * statements for missing tables and ALTER statements for missing columns, and runs them in one
 * transaction; the materials bases go to their storage module instead. WriteDatabaseFile builds on
 * it: the schema comes first, then the caller's rows, all in a temporary file that finally takes
 * the target's name. Errors raised here are ESchemaError.
 */
#include "SuiteSchema.h"

#include "LMaterialsSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlRecord>

#include <algorithm>
#include <filesystem>

namespace SuiteSchema {
namespace {

// The name goes in unchanged, so it must not contain a double quote itself.
QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

[[noreturn]] void fail(const TDbConnection& db, const QString& what)
{
    // Both texts go into one arg call, so a percent sign followed by a digit in the description is
    // not taken for a placeholder.
    throw ESchemaError(QStringLiteral("Database %1: %2").arg(db.Description(), what).toStdString());
}

// The schema's statements are SQLite's; another server's database is set up by its administrator.
void requireSqlite(TDbConnection& db)
{
    if (db.Link().Provider != TDbProvider::SQLite)
        fail(db, QStringLiteral("the suite creates and extends SQLite databases only"));
}

// The names of the tables the database holds, SQLite's own tables left out.
QStringList existingTables(TDbConnection& db)
{
    // The underscore is escaped because a bare one matches any character in LIKE, which would also
    // hide a table named, say, sqliteX.
    QSqlQuery q = db.Query(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

// SQLite ignores case in table and column names: an exact comparison would report "detectors" as
// missing and the CREATE for "Detectors" would then fail.
bool containsName(const QStringList& names, const QString& name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

QStringList missingColumnStatements(TDbConnection& db, const TTable& table)
{
    const QSqlRecord record = db.Database().record(table.Name);
    QStringList present;
    for (int i = 0; i < record.count(); ++i)
        present << record.fieldName(i);
    QStringList statements;
    // An added column carries its type only: SQLite cannot add key columns to a table, and a
    // column that older rows lack is empty for them.
    for (const TColumn& c : table.Columns)
        if (!containsName(present, c.Name))
            statements << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                              .arg(quoted(table.Name), quoted(c.Name), c.Type);
    return statements;
}

// The materials storage module keeps the materials tables; it creates those that are missing.
QStringList ensureMaterialsTables(TDbConnection& db, TSuiteBase base, const QStringList& before)
{
    TTransaction transaction(db);
    if (base == TSuiteBase::Materials)
        CreateMaterialsTables(db.Database());
    else
        CreateAbsorptionTables(db.Database());
    transaction.Commit();
    // The module reports nothing back, so the new tables are found by comparing the names before
    // and after. The texts returned only name them; they are not the SQL that ran.
    QStringList created;
    for (const QString& table : existingTables(db))
        if (!containsName(before, table))
            created << QStringLiteral("CREATE TABLE %1").arg(quoted(table));
    return created;
}

} // namespace

// The pointer refers to an element of Columns and is invalid once that vector changes; null when
// no column matches.
const TColumn* TTable::FindColumn(const QString& name) const
{
    const auto it = std::find_if(Columns.begin(), Columns.end(), [&](const TColumn& c) {
        return c.Name.compare(name, Qt::CaseInsensitive) == 0;
    });
    return it == Columns.end() ? nullptr : &*it;
}

const TTable* TBaseSchema::FindTable(const QString& name) const
{
    const auto it = std::find_if(Tables.begin(), Tables.end(), [&](const TTable& t) {
        return t.Name.compare(name, Qt::CaseInsensitive) == 0;
    });
    return it == Tables.end() ? nullptr : &*it;
}

const TBaseSchema& Schema(TSuiteBase base)
{
    // The search goes by the Base field, so the result does not depend on the order of the list.
    // The reference stays valid because the list is static.
    const auto& bases = AllBases();
    const auto it =
        std::find_if(bases.begin(), bases.end(), [&](const TBaseSchema& b) { return b.Base == base; });
    return *it; // every TSuiteBase has its entry
}

std::optional<TSuiteBase> FindBase(const QString& name)
{
    for (const TBaseSchema& b : AllBases())
        if (b.BaseName.compare(name, Qt::CaseInsensitive) == 0)
            return b.Base;
    return std::nullopt;
}

// The table comes before its indexes, which need it to exist. A unique index on two columns gives,
// for example, CREATE UNIQUE INDEX "Matrix_Main_Pair" ON "Matrix_Main" ("N_Det", "N_Anal").
QStringList CreateStatements(const TTable& table)
{
    QStringList parts;
    for (const TColumn& c : table.Columns) {
        QString part = quoted(c.Name) + QLatin1Char(' ') + c.Type;
        if (!c.Constraint.isEmpty())
            part += QLatin1Char(' ') + c.Constraint;
        parts << part;
    }
    // SQLite accepts table constraints only after the last column definition.
    parts << table.TableConstraints;
    QStringList statements{
        QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(table.Name), parts.join(QStringLiteral(", ")))};
    for (const TIndex& index : table.Indexes) {
        QStringList cols;
        for (const QString& c : index.Columns)
            cols << quoted(c);
        statements << QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                          .arg(index.Unique ? QStringLiteral("UNIQUE ") : QString(), quoted(index.Name),
                               quoted(table.Name), cols.join(QStringLiteral(", ")));
    }
    return statements;
}

QStringList EnsureSchema(TDbConnection& db, TSuiteBase base)
{
    requireSqlite(db);
    try {
        const TBaseSchema& schema = Schema(base);
        const QStringList tables = existingTables(db);
        if (schema.Owner == TBaseOwner::Materials)
            return ensureMaterialsTables(db, base, tables);
        // One table of any name is enough to leave such a database alone; an empty one goes on and
        // gets every table.
        if (schema.Owner == TBaseOwner::Outside && !tables.isEmpty())
            return {};

        QStringList statements;
        for (const TTable& table : schema.Tables) {
            if (!containsName(tables, table.Name))
                statements << CreateStatements(table);
            else
                statements << missingColumnStatements(db, table);
        }
        if (statements.isEmpty())
            return {};
        TTransaction transaction(db);
        for (const QString& sql : statements)
            db.Execute(sql);
        transaction.Commit();
        return statements;
    } catch (const ESchemaError&) {
        throw;
    } catch (const std::runtime_error& e) {
        // Other runtime errors keep their text but change type, so callers need to catch only
        // ESchemaError for them.
        throw ESchemaError(e.what());
    }
}

QString DatabaseFileName(TSuiteBase base)
{
    return Schema(base).BaseName + QStringLiteral(".sqlite");
}

void WriteDatabaseFile(const QString& file, TSuiteBase base, const std::function<void(TDbConnection&)>& fill)
{
    const QFileInfo target(file);
    if (!QDir().mkpath(target.absolutePath()))
        throw ESchemaError(
            QStringLiteral("Cannot create the folder %1").arg(target.absolutePath()).toStdString());
    // Being in the target's own folder keeps the rename within one file system.
    const QString temporary = target.absoluteFilePath() + QStringLiteral(".tmp");
    // A leftover from an interrupted run would be opened with its old rows, since EnsureSchema
    // only adds to what it finds.
    QFile::remove(temporary);
    try {
        TDbConnection db = TDbConnection::OpenSQLite(temporary);
        EnsureSchema(db, base);
        TTransaction transaction(db);
        fill(db);
        transaction.Commit();
    } catch (...) {
        // The connection is local to the try block and is already destroyed here, as it is before
        // the rename below.
        QFile::remove(temporary);
        throw;
    }
    // rename replaces the old file in one step, so a reader sees the old database or the new one.
    std::error_code error;
    // The overload with an error code does not throw on a failed rename, which leaves room to
    // remove the temporary file first.
    std::filesystem::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(file).constData(),
                            error);
    if (error) {
        QFile::remove(temporary);
        throw ESchemaError(QStringLiteral("Cannot rename %1 to %2: %3")
                               .arg(temporary, file, QString::fromStdString(error.message()))
                               .toStdString());
    }
}

} // namespace SuiteSchema
