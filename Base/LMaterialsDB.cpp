// Storage of materials in the Materials database (tables Materials, Compounds, Elements,
// EnergySections) and reading of element attenuation data from the Absorptions database (table
// Absorption). Every value reaches a statement as a bound parameter.

#include "LMaterials.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <thread>

namespace {

// Lines read from the materials databases carry this uncertainty, per cent.
constexpr double DatabaseDSection = 2.5;
// Edge value of the Absorption row that belongs to an absorption edge.
constexpr int EdgeRow = 2;
// A new material's number is MAX + 1, read and written in one transaction and guarded by the key on
// Number; a save that meets another writer (a busy database, or on a server database a number taken
// first) is repeated after a short wait.
constexpr int SaveAttempts = 5;
// The wait grows with each attempt: 50, 100, 150 and 200 ms, so a save that keeps failing sleeps
// for 500 ms in all before the fifth error reaches the caller.
constexpr int RetryWaitMs = 50;

bool HasColumn(TDbConnection& db, const QString& table, const QString& column)
{
    return db.HasColumn(table, column);
}

bool HasTable(TDbConnection& db, const QString& table)
{
    return db.HasTable(table);
}

// The scalar fields of a Materials row.
void ReadMaterialRow(const QSqlQuery& q, bool hasAtomicMass, TMaterial& m)
{
    // Columns are found by name because the rows come from SELECT *, whose column order is the
    // table's own. A name the row lacks gives index -1, for which Qt returns an invalid value,
    // read here as 0 or an empty text.
    const QSqlRecord r = q.record();
    m.SetNumber(q.value(r.indexOf(QStringLiteral("Number"))).toInt());
    m.SetDensity(q.value(r.indexOf(QStringLiteral("Density"))).toDouble());
    // The AtomicMass column is optional. The caller finds out once per query whether it exists and
    // passes the answer in, so a long list does not repeat the check for each row.
    m.SetAtomicMass(hasAtomicMass ? q.value(r.indexOf(QStringLiteral("AtomicMass"))).toDouble() : 0);
    m.SetShortNameRu(q.value(r.indexOf(QStringLiteral("ShortNameRu"))).toString());
    m.SetShortNameEn(q.value(r.indexOf(QStringLiteral("ShortNameEn"))).toString());
    m.SetLongNameRu(q.value(r.indexOf(QStringLiteral("LongNameRu"))).toString());
    m.SetLongNameEn(q.value(r.indexOf(QStringLiteral("LongNameEn"))).toString());
    m.SetFormula(q.value(r.indexOf(QStringLiteral("Formula"))).toString());
    m.SetColor(q.value(r.indexOf(QStringLiteral("Color"))).toInt());
}

QString OrderBy(TLanguage language)
{
    // The leading space lets the clause be appended directly to a statement, with or without a
    // WHERE part.
    return language == TLanguage::lnRussian ? QStringLiteral(" ORDER BY ShortNameRu") : QStringLiteral(" ORDER BY ShortNameEn");
}

// An element of a composition row at the given level of detail.
std::unique_ptr<TElement> CompositionElement(int z, double fraction, TMaterialInfo info, TDbConnection& db,
                                             TDbConnection* dbAbs)
{
    // These two levels read nothing more from the databases. The number written as text (26 gives
    // "26") serves as the symbol, because TMaterial::AddElement refuses a second element with the
    // same symbol: with empty symbols only the first element of a composition would be kept.
    if (info == TMaterialInfo::miMaterial || info == TMaterialInfo::miCompound)
        return std::make_unique<TElement>(QString::number(z), QString(), QString(), z, 0, fraction);
    // Both remaining levels read the names and the attenuation tables, with separate queries for
    // every composition row. They differ only in whether the caller then builds the material's own
    // table.
    return TElement::CreateFromDB(z, fraction, &db, dbAbs);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Elements

std::unique_ptr<TElement> TElement::CreateFromDB(int number, double part, TDbConnection* db, TDbConnection* dbAbs)
{
    // Without db the element keeps just its number and fraction, with empty names and tables.
    auto e = std::make_unique<TElement>(QString(), QString(), QString(), number, 0, part);
    if (db) {
        e->CorrectFromDB(*db, false);
        e->CorrectAbsorption(dbAbs ? *dbAbs : *db);
    }
    return e;
}

std::unique_ptr<TElement> TElement::CreateFromDB(const QString& symbol, double part, TDbConnection* db,
                                                 TDbConnection* dbAbs)
{
    auto e = std::make_unique<TElement>(symbol, QString(), QString(), 0, 0, part);
    if (db) {
        // The order matters: CorrectAbsorption selects rows by atomic number, which is still 0
        // here until CorrectFromDB has found it from the symbol.
        e->CorrectFromDB(*db, true);
        e->CorrectAbsorption(dbAbs ? *dbAbs : *db);
    }
    return e;
}

void TElement::CorrectFromDB(TDbConnection& db, bool onName)
{
    QSqlQuery q = onName ? db.Query(QStringLiteral("SELECT * FROM Elements WHERE SymbolicName = ?"), {FElementName})
                         : db.Query(QStringLiteral("SELECT * FROM Elements WHERE Number = ?"), {FNumber});
    if (!q.next()) {
        // The field used for the search keeps its value and the other identifying field is reset,
        // so an unknown symbol leaves number 0 and an unknown number leaves an empty symbol.
        if (onName)
            FNumber = 0;
        else
            FElementName.clear();
        FNameRu.clear();
        FNameEn.clear();
        FAMass = 0;
        return;
    }
    const QSqlRecord r = q.record();
    if (onName)
        FNumber = q.value(r.indexOf(QStringLiteral("Number"))).toInt();
    else
        FElementName = q.value(r.indexOf(QStringLiteral("SymbolicName"))).toString();
    FNameRu = q.value(r.indexOf(QStringLiteral("NameRu"))).toString();
    FNameEn = q.value(r.indexOf(QStringLiteral("NameEn"))).toString();
    const int massColumn = r.indexOf(QStringLiteral("AtomicMass"));
    // The chlorine test reads FElementName, so it has to come after the symbol has been filled in
    // for a lookup by number. Rounding alone would turn 35.45 into 35; an ordinary mass such as
    // 55.845 becomes 56.
    if (massColumn < 0)
        FAMass = 0;
    else if (FElementName == QStringLiteral("Cl"))
        FAMass = 35.5; // chlorine's two isotopes make its mass number half-integer
    else
        FAMass = std::nearbyint(q.value(massColumn).toDouble()); // halves to the even neighbour
}

void TElement::CorrectAbsorption(TDbConnection& dbAbs)
{
    // The presence of the Absorption table alone decides the source: if it exists but has no rows
    // for this element, EnergySections is not consulted. Lines are added to whatever the tables
    // already hold, so the element's tables should be empty on entry.
    if (HasTable(dbAbs, QStringLiteral("Absorption"))) {
        // SQL promises no row order without ORDER BY, but naming a column that does not exist
        // would make the statement fail, hence the check for Id first.
        const QString order = HasColumn(dbAbs, QStringLiteral("Absorption"), QStringLiteral("Id"))
                                  ? QStringLiteral(" ORDER BY Id") : QString();
        QSqlQuery q = dbAbs.Query(QStringLiteral("SELECT Edge, Energy, InCoherentAttenuation, PairInElectronField, "
                                         "PairInNuclearField, PhotoelectricAbsorption FROM Absorption "
                                         "WHERE ElementNumber = ?") + order,
                          {FNumber});
        while (q.next()) {
            // Value positions follow the SELECT list: 0 is Edge, 1 is Energy, 2 to 5 are the
            // coefficients. Any Edge other than EdgeRow, NULL included, gives flag 0.
            const int flag = q.value(0).toInt() == EdgeRow ? 1 : 0;
            const double energy = q.value(1).toDouble();
            FAbsorption.AddLine(energy, q.value(2).toDouble(), DatabaseDSection, flag);
            FPairInElectronField.AddLine(energy, q.value(3).toDouble(), DatabaseDSection, flag);
            FPairInNuclearField.AddLine(energy, q.value(4).toDouble(), DatabaseDSection, flag);
            FPhotoelectricAbsorption.AddLine(energy, q.value(5).toDouble(), DatabaseDSection, flag);
        }
        // All four tables were filled from the same rows and so share their energies and flags.
        // SetEdge runs on the sorted lines, so the sort must stay first.
        for (TLinesList* table : {&FAbsorption, &FPairInElectronField, &FPairInNuclearField, &FPhotoelectricAbsorption}) {
            table->SortByEnergy();
            table->SetEdge();
        }
        return;
    }
    const QString order = HasColumn(dbAbs, QStringLiteral("EnergySections"), QStringLiteral("Id"))
                              ? QStringLiteral(" ORDER BY Id") : QString();
    // This source has one coefficient per energy, so the pair and photoelectric tables receive no
    // lines, and the rows are neither sorted nor marked for edges here. The order they are read in
    // is the order they keep.
    QSqlQuery q = dbAbs.Query(QStringLiteral("SELECT Energy, Section FROM EnergySections WHERE ElementNumber = ?") + order,
                              {FNumber});
    while (q.next())
        FAbsorption.AddLine(q.value(0).toDouble(), q.value(1).toDouble(), DatabaseDSection, 0);
}

// ---------------------------------------------------------------------------------------------
// Materials

void TMaterial::LoadCompound(TDbConnection& db, TDbConnection* dbAbs, TMaterialInfo info)
{
    // FNumber selects the composition, so it must be set before the call. SaveRow inserts elements
    // in list order, and sorting by rowid is meant to bring them back in that order.
    QSqlQuery q = db.Query(QStringLiteral("SELECT ElementNumber, ElementFraction FROM Compounds WHERE MaterialNumber = ? ORDER BY rowid"),
                      {FNumber});
    // The new composition is collected aside and moved in at the end, so a database error part way
    // leaves the old elements in place. The material's own section tables are not recalculated
    // here; the caller does that.
    std::vector<std::unique_ptr<TElement>> elements;
    while (q.next())
        elements.push_back(CompositionElement(q.value(0).toInt(), q.value(1).toDouble(), info, db, dbAbs));
    FElements = std::move(elements);
}

namespace {

bool LoadMaterial(TMaterial& target, QSqlQuery& row, TDbConnection& db, TDbConnection* dbAbs, bool additionalSections)
{
    // Only the first row of the result is used; an empty result leaves target untouched.
    if (!row.next())
        return false;
    // Everything is built in a local material, so an exception from a query or a calculation
    // leaves target as it was. The steps depend on each other: the row gives the number, the
    // number selects the composition, and the elements' tables feed the calculations.
    TMaterial m;
    ReadMaterialRow(row, HasColumn(db, QStringLiteral("Materials"), QStringLiteral("AtomicMass")), m);
    m.LoadCompound(db, dbAbs, TMaterialInfo::miAbsorption);
    m.CalcAbsorption();
    // Without additionalSections the photoelectric and pair tables of the loaded material stay
    // empty, since m starts with none.
    if (additionalSections) {
        m.CalcPhotoelectricSections();
        m.CalcPairSections();
    }
    // The additional parameter belongs to the caller's object, not to the database row, so it is
    // saved before the assignment overwrites it and put back afterwards.
    const QVariant additional = target.AdditionalParam();
    target = TMaterial(m); // a copy starts without change marks
    target.SetAdditionalParam(additional);
    return true;
}

} // namespace

bool TMaterial::LoadFromDB(const QString& name, TDbConnection& db, TDbConnection* dbAbs, bool additionalSections)
{
    QSqlQuery q = db.Query(QStringLiteral("SELECT * FROM Materials WHERE ShortNameRu = ? OR ShortNameEn = ? OR LongNameEn = ?"),
                      {name, name, name});
    if (LoadMaterial(*this, q, db, dbAbs, additionalSections))
        return true;
    // A failed search changes only the number and the change marks; names, composition and tables
    // keep their earlier values. The number -1 is also what a newly constructed material has.
    FNumber = -1;
    FChange.Clear();
    return false;
}

bool TMaterial::LoadFromDB(int number, TDbConnection& db, TDbConnection* dbAbs, bool additionalSections)
{
    QSqlQuery q = db.Query(QStringLiteral("SELECT * FROM Materials WHERE Number = ?"), {number});
    if (LoadMaterial(*this, q, db, dbAbs, additionalSections))
        return true;
    FNumber = -1;
    FChange.Clear();
    return false;
}

int TMaterial::SaveRow(TDbConnection& db, const std::function<int()>& findExisting)
{
    const bool hasAtomicMass = HasColumn(db, QStringLiteral("Materials"), QStringLiteral("AtomicMass"));
    // The values are bound by position, so their order must match the column list below. A
    // material without a Russian short name is stored with its English one in ShortNameRu, the
    // same substitution that SaveToDB makes for its search key.
    QVariantList values{FLongNameRu.isEmpty() ? FShortNameEn : FLongNameRu,
                        FLongNameEn,
                        FShortNameRu.isEmpty() ? FShortNameEn : FShortNameRu,
                        FShortNameEn,
                        FDensity};
    if (hasAtomicMass)
        values << FAtomicMass;
    // The final false goes to Arch, so replacing an existing row resets that column as well.
    values << FFormula << FColor << false;
    const QString columns = hasAtomicMass
                                ? QStringLiteral("LongNameRu, LongNameEn, ShortNameRu, ShortNameEn, Density, AtomicMass, Formula, Color, Arch")
                                : QStringLiteral("LongNameRu, LongNameEn, ShortNameRu, ShortNameEn, Density, Formula, Color, Arch");

    // This must be read before the loop opens its own transaction, after which the two cases could
    // no longer be told apart.
    const bool callerTransaction = db.InTransaction();
    for (int attempt = 1;; ++attempt) {
        // Declared outside the try block so that the handler can still end the transaction before
        // waiting.
        std::optional<TTransaction> transaction;
        int number = -1;
        bool created = false;
        try {
            // The lookup runs inside the transaction, so the row found is the row written.
            transaction.emplace(db);
            // A write as the first statement takes the database's write lock before anything is read:
            // on SQLite a transaction that reads first and then writes can meet another writer in a
            // deadlock that fails at once instead of waiting for the lock.
            db.Execute(QStringLiteral("UPDATE Materials SET Number = Number WHERE 1 = 0"));
            // The search is repeated on every attempt, because another writer may have added or
            // removed the row in the meantime.
            number = findExisting();
            if (number >= 0) {
                // Turns the column list into assignments: "Formula, Color" becomes "Formula = ?,
                // Color = ?". It works on a copy because columns is needed unchanged if the save
                // is repeated. The number is bound last, for the WHERE clause.
                QString assignments = columns;
                assignments.replace(QStringLiteral(", "), QStringLiteral(" = ?, ")).append(QStringLiteral(" = ?"));
                db.Execute(QStringLiteral("UPDATE Materials SET %1 WHERE Number = ?").arg(assignments), values + QVariantList{number});
                // The composition is replaced as a whole: the old rows go first, and the loop
                // below writes the current elements for new and existing materials alike.
                db.Execute(QStringLiteral("DELETE FROM Compounds WHERE MaterialNumber = ?"), {number});
            } else {
                const QVariant max = db.Scalar(QStringLiteral("SELECT MAX(Number) FROM Materials"));
                // MAX over an empty table is NULL, so the first material gets number 1; with a
                // highest number of 41 the new one gets 42.
                number = max.isValid() && !max.isNull() ? max.toInt() + 1 : 1;
                // One placeholder more than there are values, the extra one being for Number: 8
                // values give 9 placeholders, and with AtomicMass 9 give 10.
                const QString placeholders = QStringLiteral("?, ").repeated(values.size()) + QStringLiteral("?");
                db.Execute(QStringLiteral("INSERT INTO Materials (Number, %1) VALUES (%2)").arg(columns, placeholders),
                    QVariantList{number} + values);
                created = true;
            }
            for (const auto& e : FElements)
                db.Execute(QStringLiteral("INSERT INTO Compounds (MaterialNumber, ElementNumber, ElementFraction) VALUES (?, ?, ?)"),
                    {number, e->Number(), e->Part()});
            // The commit stands inside the try block, so an EDatabaseError raised by it leads to a
            // repeat like one from any statement before it.
            transaction->Commit();
        } catch (const EDatabaseError&) {
            // Another writer may hold the database or, on a server database, have taken the new
            // number first (the key on Number refuses it): the whole save is repeated after a short
            // wait. Inside a caller's transaction nothing can be repeated.
            if (attempt >= SaveAttempts || callerTransaction)
                throw;
            // The uncommitted transaction is destroyed before the sleep, so that it is not held
            // open during the wait and the next attempt can begin its own.
            transaction.reset();
            std::this_thread::sleep_for(std::chrono::milliseconds(RetryWaitMs * attempt));
            continue;
        }
        // The material takes the number only after a successful commit, so failed attempts leave
        // FNumber alone. When an existing row was replaced FNumber is not touched, and the row's
        // number is known to the caller from the return value.
        if (created)
            FNumber = number;
        return number;
    }
}

int TMaterial::SaveToDB(TDbConnection& db)
{
    const QString key = FShortNameRu.isEmpty() ? FShortNameEn : FShortNameRu;
    if (key.isEmpty())
        return -1;
    // The lambda captures key and db by reference, which is sound because SaveRow calls it before
    // returning and does not keep it.
    return SaveRow(db, [&] {
        const QVariant n = db.Scalar(QStringLiteral("SELECT Number FROM Materials WHERE ShortNameRu = ? OR ShortNameEn = ?"),
                                     {key, key});
        // No matching row gives an invalid value, and the resulting -1 makes SaveRow insert a new
        // row.
        return n.isValid() ? n.toInt() : -1;
    });
}

int TMaterial::SaveToDBByIdx(int idx, TDbConnection& db)
{
    const QString key = FShortNameRu.isEmpty() ? FShortNameEn : FShortNameRu;
    auto byNumber = [&] { return db.Scalar(QStringLiteral("SELECT Number FROM Materials WHERE Number = ?"), {idx}); };
    // A material without short names may overwrite an existing row idx, but may not create a new
    // one.
    if (!byNumber().isValid() && key.isEmpty())
        return -1;
    return SaveRow(db, [&] {
        // Asked again inside the transaction, since the earlier answer may be out of date by now.
        // When row idx does not exist, idx plays no further part: the save falls back to a row
        // with the same short name, or else to the next free number.
        const QVariant n = byNumber();
        if (n.isValid())
            return n.toInt();
        const QVariant named = db.Scalar(
            QStringLiteral("SELECT Number FROM Materials WHERE ShortNameRu = ? OR ShortNameEn = ?"), {key, key});
        return named.isValid() ? named.toInt() : -1;
    });
}

int TMaterial::SaveCopyToDB(TDbConnection& db)
{
    // A constant -1 means nothing is ever found, so SaveRow takes the insert branch and the
    // material takes the new number.
    return SaveRow(db, [] { return -1; });
}

void TMaterial::DeleteFromDB(TDbConnection& db)
{
    // The composition goes with the row explicitly: a database without the cascading relation
    // would otherwise keep it.
    TTransaction transaction(db);
    // Composition rows go before the material row they refer to, an order that also suits a
    // database enforcing that relation. The object in memory keeps its number and contents.
    db.Execute(QStringLiteral("DELETE FROM Compounds WHERE MaterialNumber = ?"), {FNumber});
    db.Execute(QStringLiteral("DELETE FROM Materials WHERE Number = ?"), {FNumber});
    transaction.Commit();
}

// ---------------------------------------------------------------------------------------------
// Lists

void TMaterialList::LoadFromDB(TDbConnection& db, TDbConnection* dbAbs, TLanguage language, TMaterialInfo info)
{
    const bool hasAtomicMass = HasColumn(db, QStringLiteral("Materials"), QStringLiteral("AtomicMass"));
    QSqlQuery rows = db.Query(QStringLiteral("SELECT * FROM Materials") + OrderBy(language));
    // All compositions are read with one query and then picked out by material number, instead of
    // querying for each material. A multimap keeps entries with equal keys in insertion order, so
    // the rowid order survives within each material.
    std::multimap<int, std::pair<int, double>> compounds; // material -> (Z, fraction), rows in order
    if (info != TMaterialInfo::miMaterial) {
        QSqlQuery c = db.Query(QStringLiteral("SELECT MaterialNumber, ElementNumber, ElementFraction FROM Compounds ORDER BY rowid"));
        while (c.next())
            compounds.emplace(c.value(0).toInt(), std::make_pair(c.value(1).toInt(), c.value(2).toDouble()));
    }
    // The list is replaced only at the end, so an exception while reading leaves the previous
    // materials in place.
    std::vector<std::unique_ptr<TMaterial>> materials;
    while (rows.next()) {
        auto m = std::make_unique<TMaterial>();
        ReadMaterialRow(rows, hasAtomicMass, *m);
        m->FChange.Clear();
        if (info != TMaterialInfo::miMaterial) {
            const auto [first, last] = compounds.equal_range(m->Number());
            // AddElement drops an element whose symbol is already present, so if a composition
            // names the same element twice, the first fraction is the one kept.
            for (auto it = first; it != last; ++it)
                m->AddElement(CompositionElement(it->second.first, it->second.second, info, db, dbAbs));
            if (info == TMaterialInfo::miAbsorption)
                m->CalcAbsorption();
        }
        materials.push_back(std::move(m));
    }
    FMaterials = std::move(materials);
}

namespace {

// Adds one material per remaining row, with scalar fields only: elements and tables stay empty.
// Materials already in target are kept.
void AppendNames(std::vector<std::unique_ptr<TMaterial>>& target, TDbConnection& db, QSqlQuery& rows)
{
    const bool hasAtomicMass = HasColumn(db, QStringLiteral("Materials"), QStringLiteral("AtomicMass"));
    while (rows.next()) {
        auto m = std::make_unique<TMaterial>();
        ReadMaterialRow(rows, hasAtomicMass, *m);
        target.push_back(std::make_unique<TMaterial>(*m)); // the copy has no change marks
    }
}

} // namespace

void TMaterialList::LoadNamesFromDB(TDbConnection& db, TLanguage language)
{
    // The rows are appended, unlike in LoadFromDB, which replaces the list; call ClearMaterials
    // first when only the database's materials are wanted.
    QSqlQuery rows = db.Query(QStringLiteral("SELECT * FROM Materials") + OrderBy(language));
    AppendNames(FMaterials, db, rows);
}

void TMaterialList::LoadNamesFromDB(TDbConnection& db, int elementNumber, TLanguage language)
{
    LoadNamesFromDB(db, std::vector<int>{elementNumber}, language);
}

void TMaterialList::LoadNamesFromDB(TDbConnection& db, const std::vector<int>& elementNumbers, TLanguage language)
{
    // With no elements the WHERE clause would have no condition and the statement would be
    // malformed; the list stays as it is.
    if (elementNumbers.empty())
        return;
    // Conditions and values grow together, so each placeholder meets its own number: {6, 8} gives
    // two conditions joined by OR, bound to 6 and 8. A material needs only one of the elements to
    // match; one without composition rows has NULL in the joined columns and matches none.
    QStringList conditions;
    QVariantList values;
    for (int z : elementNumbers) {
        conditions << QStringLiteral("Compounds.ElementNumber = ?");
        values << z;
    }
    // One row per matching composition row: a material holding several of the elements comes once
    // for each.
    QSqlQuery rows = db.Query(QStringLiteral("SELECT Materials.* FROM Materials LEFT JOIN Compounds ON "
                                        "Materials.Number = Compounds.MaterialNumber WHERE ") +
                             conditions.join(QStringLiteral(" OR ")) + OrderBy(language),
                         values);
    AppendNames(FMaterials, db, rows);
}
