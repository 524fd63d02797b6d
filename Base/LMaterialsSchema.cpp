/*
 * Creates the tables and indexes of the materials and absorption databases by running two fixed
 * lists of SQL statements in order. The first failing statement stops the run with an exception.
 * No transaction is opened here, and since each statement has IF NOT EXISTS, a run that stopped
 * halfway can be repeated.
 */
#include "LMaterialsSchema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <stdexcept>

namespace {

// Number is the material's key: unique, so two writers can never store the same number.
// EnergySections and Absorption carry an Id that keeps the rows of one element in the order written,
// which the readers rely on (edge pairs share one energy).
constexpr const char* MaterialsStatements[] = {
    "CREATE TABLE IF NOT EXISTS Materials ("
    " Number INTEGER PRIMARY KEY NOT NULL,"
    " LongNameRu TEXT, ShortNameRu TEXT, LongNameEn TEXT, ShortNameEn TEXT,"
    " Formula TEXT, Density DOUBLE PRECISION, AtomicMass DOUBLE PRECISION,"
    " Color INTEGER, Arch BOOLEAN NOT NULL DEFAULT FALSE)",
    "CREATE TABLE IF NOT EXISTS Compounds ("
    " MaterialNumber INTEGER NOT NULL REFERENCES Materials(Number) ON DELETE CASCADE,"
    " ElementNumber INTEGER NOT NULL, ElementFraction DOUBLE PRECISION)",
    "CREATE INDEX IF NOT EXISTS CompoundsMaterial ON Compounds(MaterialNumber)",
    "CREATE TABLE IF NOT EXISTS Elements ("
    " Number INTEGER PRIMARY KEY NOT NULL, SymbolicName TEXT, NameRu TEXT, NameEn TEXT,"
    " AtomicMass DOUBLE PRECISION)",
    "CREATE TABLE IF NOT EXISTS EnergySections ("
    " Id INTEGER PRIMARY KEY, ElementNumber INTEGER NOT NULL,"
    " Energy DOUBLE PRECISION, Section DOUBLE PRECISION)",
    "CREATE INDEX IF NOT EXISTS EnergySectionsElement ON EnergySections(ElementNumber)",
};

// The table has to come before its index, since the list runs from top to bottom. In SQLite an
// INTEGER PRIMARY KEY left out of an insert is numbered by the database.
constexpr const char* AbsorptionStatements[] = {
    "CREATE TABLE IF NOT EXISTS Absorption ("
    " Id INTEGER PRIMARY KEY, ElementNumber INTEGER NOT NULL, Edge INTEGER NOT NULL DEFAULT 0,"
    " Energy DOUBLE PRECISION, InCoherentAttenuation DOUBLE PRECISION,"
    " PairInElectronField DOUBLE PRECISION, PairInNuclearField DOUBLE PRECISION,"
    " PhotoelectricAbsorption DOUBLE PRECISION)",
    "CREATE INDEX IF NOT EXISTS AbsorptionElement ON Absorption(ElementNumber)",
};

// N is deduced from the array, so a statement can be added without keeping a count.
template <std::size_t N>
void Run(QSqlDatabase& db, const char* const (&statements)[N])
{
    for (const char* statement : statements) {
        QSqlQuery query(db);
        // One statement per exec, as the SQLite driver refuses several at once. The text must stay
        // within Latin-1.
        if (!query.exec(QString::fromLatin1(statement)))
            throw EMaterialsSchemaError("Cannot create the materials tables in " +
                                        db.databaseName().toStdString() + ": " +
                                        query.lastError().text().toStdString() + " (" + statement + ")");
    }
}

} // namespace

// A column added to a statement reaches new databases only: a table that already exists is
// skipped, not altered.
void CreateMaterialsTables(QSqlDatabase& db) { Run(db, MaterialsStatements); }

void CreateAbsorptionTables(QSqlDatabase& db) { Run(db, AbsorptionStatements); }
