/*
 * Writes the Materials and Absorptions databases as SQLite files through Qt. Both writers pass a
 * fill function to WriteDatabase, which runs it in one transaction on a temporary file and renames
 * that file into place after the commit. Every failure on the way is thrown as an exception, so an
 * existing database is replaced only by a complete one. Within a fill function the tables are
 * created before the insert statements are prepared.
 */
#include "MaterialsDbWriter.h"

#include "ElementNames.h"
#include "LMaterialsSchema.h"

#include <xraylib.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <functional>
#include <stdexcept>

namespace {

// xraylib allocates the symbol, so it is copied into a string and released with xrlFree.
std::string Symbol(int z)
{
    xrl_error* error = nullptr;
    char* symbol = AtomicNumberToSymbol(z, &error);
    if (!symbol) {
        xrl_error_free(error);
        throw std::runtime_error("xraylib has no symbol for Z = " + std::to_string(z));
    }
    std::string result(symbol);
    xrlFree(symbol);
    return result;
}

// Failure is recognised by the error object rather than by the returned number.
double AtomicMass(int z)
{
    xrl_error* error = nullptr;
    const double mass = AtomicWeight(z, &error);
    if (error) {
        xrl_error_free(error);
        throw std::runtime_error("xraylib has no atomic weight for Z = " + std::to_string(z));
    }
    return mass;
}

// A string_view need not end in a null character, so the length is passed along.
QString Utf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// One SQLite connection to a temporary file, filled inside one transaction and renamed into place.
void WriteDatabase(const std::filesystem::path& file, const std::function<void(QSqlDatabase&)>& fill)
{
    std::filesystem::create_directories(file.parent_path());
    // Placed in the same folder as the target, so that the final rename stays within one file
    // system.
    const std::filesystem::path temporary = file.string() + ".tmp";
    // Clears what an interrupted run may have left, whose tables would collide with the new ones.
    // A file that is not there is no error.
    std::filesystem::remove(temporary);
    // Qt keeps connections by name; the path in it keeps the two databases apart.
    const QString connection = QStringLiteral("materialsdb:") + QString::fromStdString(file.string());
    {
        // The block ends the life of this handle before removeDatabase, which expects that nothing
        // uses the connection any more.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QString::fromStdString(temporary.string()));
        if (!db.open())
            throw std::runtime_error("Cannot create " + temporary.string() + ": " + db.lastError().text().toStdString());
        try {
            // One transaction for all rows makes the result all or nothing and spares SQLite a
            // disk sync for every insert.
            if (!db.transaction())
                throw std::runtime_error("Cannot start a transaction on " + temporary.string());
            fill(db);
            if (!db.commit())
                throw std::runtime_error("Cannot commit " + temporary.string() + ": " +
                                         db.lastError().text().toStdString());
        } catch (...) {
            db.rollback();
            db.close();
            // The handle is still in scope here, so it is emptied by hand before the connection is
            // removed. The file is deleted last, once it is closed.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connection);
            std::filesystem::remove(temporary);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    // Replaces an older file of that name; until this point the old database remains as it was.
    std::filesystem::rename(temporary, file);
}

// Qt reports SQL errors by return value; this turns them into exceptions, which make WriteDatabase
// roll back. The second argument names the table in the message.
void Exec(QSqlQuery& query, const char* what)
{
    if (!query.exec())
        throw std::runtime_error(std::string("Cannot write ") + what + ": " + query.lastError().text().toStdString());
}

// SQLite compiles the statement here, so the tables it names must exist already.
QSqlQuery Prepare(QSqlDatabase& db, const char* statement)
{
    QSqlQuery query(db);
    if (!query.prepare(QString::fromLatin1(statement)))
        throw std::runtime_error(std::string("Cannot prepare ") + statement + ": " +
                                 query.lastError().text().toStdString());
    return query;
}

// Both statements are prepared once and run again with new values for each row. Positions in
// bindValue count from 0 in the order of the question marks.
void FillElements(QSqlDatabase& db, const std::vector<TXcomTable>& tables)
{
    QSqlQuery element = Prepare(db, "INSERT INTO Elements (Number, SymbolicName, NameRu, NameEn, AtomicMass) "
                                    "VALUES (?, ?, ?, ?, ?)");
    QSqlQuery section = Prepare(db, "INSERT INTO EnergySections (ElementNumber, Energy, Section) VALUES (?, ?, ?)");
    for (const TXcomTable& table : tables) {
        // Throws for a Z outside 1 .. 100, which abandons the whole database.
        const TElementNames& names = ElementNames(table.Z);
        element.bindValue(0, table.Z);
        element.bindValue(1, QString::fromStdString(Symbol(table.Z)));
        element.bindValue(2, Utf8(names.Ru));
        element.bindValue(3, Utf8(names.En));
        element.bindValue(4, AtomicMass(table.Z));
        Exec(element, "Elements");
        for (const TXcomRow& row : table.Rows) {
            section.bindValue(0, table.Z);
            section.bindValue(1, row.Energy);
            section.bindValue(2, row.Total());
            Exec(section, "EnergySections");
        }
    }
}

void FillMaterials(QSqlDatabase& db, const std::vector<TLabMaterial>& materials)
{
    QSqlQuery material = Prepare(db, "INSERT INTO Materials (Number, LongNameRu, ShortNameRu, LongNameEn, "
                                     "ShortNameEn, Formula, Density, AtomicMass, Color, Arch) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    QSqlQuery compound = Prepare(db, "INSERT INTO Compounds (MaterialNumber, ElementNumber, ElementFraction) "
                                     "VALUES (?, ?, ?)");
    // Materials are numbered from 1 in list order, and the same number ties the Compounds rows to
    // their material.
    int number = 0;
    for (const TLabMaterial& m : materials) {
        ++number;
        material.bindValue(0, number);
        material.bindValue(1, Utf8(m.LongNameRu));
        material.bindValue(2, Utf8(m.ShortNameRu));
        material.bindValue(3, Utf8(m.LongNameEn));
        material.bindValue(4, Utf8(m.ShortNameEn));
        material.bindValue(5, Utf8(m.Formula));
        material.bindValue(6, m.Density);
        material.bindValue(7, m.AtomicMass);
        material.bindValue(8, m.Color);
        material.bindValue(9, true); // built in: the editors do not remove it
        Exec(material, "Materials");
        for (const TLabElement& e : m.Composition) {
            compound.bindValue(0, number);
            compound.bindValue(1, e.Z);
            compound.bindValue(2, e.Fraction);
            Exec(compound, "Compounds");
        }
    }
}

} // namespace

void WriteMaterialsDatabase(const std::filesystem::path& file, const std::vector<TXcomTable>& tables,
                            const std::vector<TLabMaterial>& materials)
{
    // The references captured by the lambda are good because WriteDatabase calls it before
    // returning.
    WriteDatabase(file, [&](QSqlDatabase& db) {
        CreateMaterialsTables(db);
        FillElements(db, tables);
        FillMaterials(db, materials);
    });
}

void WriteAbsorptionsDatabase(const std::filesystem::path& file, const std::vector<TXcomTable>& tables)
{
    WriteDatabase(file, [&](QSqlDatabase& db) {
        CreateAbsorptionTables(db);
        QSqlQuery row = Prepare(db, "INSERT INTO Absorption (ElementNumber, Edge, Energy, InCoherentAttenuation, "
                                    "PairInElectronField, PairInNuclearField, PhotoelectricAbsorption) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?)");
        for (const TXcomTable& table : tables)
            for (const TXcomRow& r : table.Rows) {
                // Rows at an absorption edge may share element and energy, so the Edge value is
                // what tells the upper one apart.
                row.bindValue(0, table.Z);
                row.bindValue(1, r.AboveEdge ? 2 : 0); // 2 marks the upper row of an absorption edge
                row.bindValue(2, r.Energy);
                row.bindValue(3, r.Total());
                row.bindValue(4, r.PairElectron);
                row.bindValue(5, r.PairNuclear);
                row.bindValue(6, r.Photoelectric);
                Exec(row, "Absorption");
            }
    });
}
