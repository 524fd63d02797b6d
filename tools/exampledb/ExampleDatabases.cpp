/*
 * Writes one file per suite database: WriteDatabases pairs each database with a function that
 * fills it, and those functions send their rows through Insert. Databases without example rows
 * take the same path with a filler that does nothing. An exception from one database ends the run,
 * so the later ones are not written.
 */
#include "ExampleDatabases.h"

#include "ExampleRows.h"
#include "SuiteSchema.h"

#include <QDir>
#include <QStringList>

using SuiteSchema::TSuiteBase;

namespace Example {

void Insert(TDbConnection& db, const QString& table, const TRow& row)
{
    QStringList columns;
    QStringList marks;
    QVariantList values;
    // Names, marks and values grow together, which keeps each value at the position of its column:
    // columns A and Z give ("A", "Z") VALUES (?, ?).
    for (const auto& [column, value] : row) {
        columns << QLatin1Char('"') + column + QLatin1Char('"');
        marks << QStringLiteral("?");
        values << value;
    }
    db.Execute(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                   .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
               values);
}

void WriteDatabases(const QString& databasesFolder, const TExampleMaterials& materials)
{
    const QDir folder(databasesFolder);
    auto write = [&](TSuiteBase base, const std::function<void(TDbConnection&)>& fill) {
        SuiteSchema::WriteDatabaseFile(folder.filePath(SuiteSchema::DatabaseFileName(base)), base, fill);
    };
    auto empty = [](TDbConnection&) {};
    write(TSuiteBase::Detectors, [&](TDbConnection& db) { FillDetectors(db, materials); });
    write(TSuiteBase::Collimators, [&](TDbConnection& db) { FillCollimators(db, materials); });
    write(TSuiteBase::Analyzers, FillAnalyzers);
    write(TSuiteBase::Objects, [&](TDbConnection& db) { FillObjects(db, materials); });
    write(TSuiteBase::Configs, FillConfigs);
    write(TSuiteBase::Isotrove, FillIsotrove);
    for (TSuiteBase base : {TSuiteBase::Patterns, TSuiteBase::Containers, TSuiteBase::OrvellasDB,
                            TSuiteBase::AppSpecsDB, TSuiteBase::ResMatrices})
        write(base, empty);
}

} // namespace Example
