#include "ExampleDatabases.h"

#include "ExampleRows.h"
#include "SuiteSchema.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

using SuiteSchema::TSuiteBase;

namespace Example {

void Insert(QSqlDatabase& db, const QString& table, const TRow& row)
{
    QStringList columns;
    QStringList marks;
    for (const auto& [column, value] : row) {
        columns << QLatin1Char('"') + column + QLatin1Char('"');
        marks << QStringLiteral("?");
    }
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                       .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))))
        throw EExampleError(QStringLiteral("%1: %2").arg(table, q.lastError().text()).toStdString());
    for (const auto& entry : row)
        q.addBindValue(entry.second);
    if (!q.exec())
        throw EExampleError(QStringLiteral("%1: %2").arg(table, q.lastError().text()).toStdString());
}

void WriteDatabases(const QString& databasesFolder, const TExampleMaterials& materials)
{
    const QDir folder(databasesFolder);
    auto write = [&](TSuiteBase base, const std::function<void(QSqlDatabase&)>& fill) {
        SuiteSchema::WriteDatabaseFile(folder.filePath(SuiteSchema::DatabaseFileName(base)), base, fill);
    };
    auto empty = [](QSqlDatabase&) {};
    write(TSuiteBase::Detectors, [&](QSqlDatabase& db) { FillDetectors(db, materials); });
    write(TSuiteBase::Collimators, [&](QSqlDatabase& db) { FillCollimators(db, materials); });
    write(TSuiteBase::Analyzers, FillAnalyzers);
    write(TSuiteBase::Objects, [&](QSqlDatabase& db) { FillObjects(db, materials); });
    write(TSuiteBase::Configs, FillConfigs);
    write(TSuiteBase::Isotrove, FillIsotrove);
    for (TSuiteBase base : {TSuiteBase::Patterns, TSuiteBase::Containers, TSuiteBase::OrvellasDB,
                            TSuiteBase::AppSpecsDB, TSuiteBase::ResMatrices})
        write(base, empty);
}

} // namespace Example
