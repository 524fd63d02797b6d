// The template database Patterns: one row per object for each of the five template kinds whose
// sample trees do not give their parameters back.

#include "IsoObjectsDataModule.h"

#include "SuiteLinks.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <utility>
#include <vector>

namespace {

using TColumns = std::vector<std::pair<QString, QVariant>>;

// Maps a template kind to its table. A kind without a table is an error, so saving, loading and
// deleting stop here with a clear message.
QString TableOf(TTemplateKind kind)
{
    switch (kind) {
    case tkCone:
        return QStringLiteral("Cone");
    case tkPartlyFilledCistern:
        return QStringLiteral("Cistern");
    case tkCorner:
        return QStringLiteral("Corner");
    case tkDoubleTShape:
        return QStringLiteral("DoubleTShape");
    case tkExpPlate:
        return QStringLiteral("ExpPlate");
    default:
        throw EObjectsError(
            QStringLiteral("The template of kind %1 keeps its parameters in its tree, not in the template database")
                .arg(static_cast<int>(kind))
                .toStdString());
    }
}

} // namespace

// The counterpart of TableOf for callers that only want to ask: a kind without a table gives an
// empty string and no exception. A new kind has to be added to both switches.
QString PatternTableName(TTemplateKind kind)
{
    switch (kind) {
    case tkCone:
    case tkPartlyFilledCistern:
    case tkCorner:
    case tkDoubleTShape:
    case tkExpPlate: return TableOf(kind);
    default: return {};
    }
}

namespace {

// A material without a positive number is stored as NULL, which LoadPattern turns back into a
// default material.
QVariant Number(const TMaterial& m)
{
    return m.Number() > 0 ? QVariant(m.Number()) : QVariant();
}

} // namespace

// Uses a connection that belongs to the caller; only the pointer is kept, so the connection has to
// outlive its use here.
void TIsoObjectsData::SetPatterns(TDbConnection* patterns)
{
    FPatterns = patterns;
}

bool TIsoObjectsData::ConnectPatterns(const QString& linkFolder, QString& error)
{
    // A connection that is already set, whether handed in or opened earlier, is kept, and
    // linkFolder is then not looked at.
    if (FPatterns)
        return true;
    try {
        FOwnedPatterns.emplace(SuiteLinks::OpenSuiteDatabase(linkFolder, SuiteSchema::TSuiteBase::Patterns));
        // FPatterns points into FOwnedPatterns, so it is valid only as long as that keeps its
        // value. If opening fails it stays null and the reason goes to error.
        FPatterns = &*FOwnedPatterns;
        return true;
    } catch (const EDatabaseError& e) {
        error = QStringLiteral("Incorrect connection to database Patterns: %1").arg(QString::fromUtf8(e.what()));
        return false;
    }
}

TDbConnection& TIsoObjectsData::Patterns()
{
    if (!FPatterns)
        throw EObjectsError("The template database Patterns is not connected");
    return *FPatterns;
}

void TIsoObjectsData::SavePattern(const TObjectTemplate& t, int objectN, const QString& objectName, int id)
{
    const QString table = TableOf(t.Kind());
    // The parameter and material columns, checking every material the template uses.
    TColumns columns;
    // Checks a material and adds its column in one step. Each branch assigns columns before using
    // this, because the assignment replaces whatever the list held.
    const auto material = [&](const char* column, const TMaterial& m, const QString& part) {
        CheckMaterial(m, part);
        columns.emplace_back(QString::fromLatin1(column), m.Number());
    };
    if (const auto* c = dynamic_cast<const TCone*>(&t)) {
        columns = {{"Height", c->Height}, {"RUpper", c->RUpper}, {"RBottom", c->RBottom}, {"T1", c->T1}, {"T2", c->T2}};
        material("OuterMaterial_N", c->OuterMaterial, c->OuterLayer);
        material("InnerMaterial1_N", c->InnerMaterial1, c->InnerLayer1);
        // With one layer the second material is not part of the cone, so it is stored without a
        // check and may be NULL.
        if (c->LayerCount == 2)
            material("InnerMaterial2_N", c->InnerMaterial2, c->InnerLayer2);
        else
            columns.emplace_back(QStringLiteral("InnerMaterial2_N"), Number(c->InnerMaterial2));
        columns.insert(columns.end(),
                       {{"OuterLayer", c->OuterLayer}, {"InnerLayer1", c->InnerLayer1}, {"InnerLayer2", c->InnerLayer2}});
    } else if (const auto* c = dynamic_cast<const TPartlyFilledCistern*>(&t)) {
        // The volume is not stored: LoadPattern passes FilledHeight to SetDimensions, which works
        // out volume, angle and fraction again.
        columns = {{"Height", c->Height}, {"Radius", c->Radius},   {"TWalls", c->TWalls},
                   {"TCap1", c->TCap1},   {"TCap2", c->TCap2},     {"SliceN", c->SliceN},
                   {"FilledHeight", c->FilledHeight}};
        material("CisternMaterial", c->BarrelMaterial, c->BarrelName);
        material("ContentMaterial", c->ContentMaterial, c->ContentName);
        columns.insert(columns.end(), {{"CisternName", c->BarrelName}, {"ContentName", c->ContentName}});
    } else if (const auto* c = dynamic_cast<const TCorner*>(&t)) {
        columns = {{"Height", c->Height}, {"Thickness", c->Thickness}, {"Length1", c->Length1}, {"Length2", c->Length2}};
        material("Material", c->CornerMaterial, c->CornerName);
        columns.insert(columns.end(), {{"CornerName", c->CornerName}, {"ContaminationName", c->ContaminationName}});
    } else if (const auto* c = dynamic_cast<const TDoubleTShape*>(&t)) {
        columns = {{"W1", c->W1}, {"W2", c->W2}, {"W3", c->W3}, {"H1", c->H1},
                   {"H2", c->H2}, {"H3", c->H3}, {"L", c->L}};
        material("Material", c->BeamMaterial, c->DTShapeName);
        columns.insert(columns.end(), {{"DTShapeName", c->DTShapeName}, {"ContaminationName", c->ContaminationName}});
    } else if (const auto* c = dynamic_cast<const TExpPlate*>(&t)) {
        columns = {{"Height", c->Height}, {"Radius", c->Radius}};
        material("Material", c->PlateMaterial, c->Name);
        columns.insert(columns.end(), {{"alpha", c->alpha}, {"increase", c->increase}, {"NPlates", c->NPlates}});
    }

    TDbConnection& db = Patterns();
    // The old row is deleted and the new one inserted in one transaction, so the replacement takes
    // effect only with Commit. The material checks are already done by then.
    TTransaction transaction(db);
    db.Execute(QStringLiteral("DELETE FROM %1 WHERE Object_N = ?").arg(table), {objectN});
    // An id below 1 asks for a new one. MAX(id) is NULL in an empty table and converts to 0, so
    // the first id is 1. The object's old row is already gone: if it had the highest id, 3 after
    // 2, the new row gets 3 again.
    if (id < 1)
        id = db.Scalar(QStringLiteral("SELECT MAX(id) FROM %1").arg(table)).toInt() + 1;
    else
        db.Execute(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(table), {id});
    QStringList names{QStringLiteral("id"), QStringLiteral("Object_N"), QStringLiteral("ObjectName")};
    QVariantList values{id, objectN, objectName};
    // Names and values grow in step, so the columns need not follow the order of the table.
    for (const auto& [column, value] : columns) {
        names << column;
        values << value;
    }
    // Table and column names cannot be bound as SQL parameters, so they go into the text, while
    // the values are bound. A cone has 11 columns of its own and, with the three above, 14
    // placeholders.
    db.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                   .arg(table, names.join(QStringLiteral(", ")),
                        QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
               values);
    transaction.Commit();
}

bool TIsoObjectsData::LoadPattern(TObjectTemplate& t, int objectN)
{
    const QString table = TableOf(t.Kind());
    // If an object has several rows, the one with the lowest id is used.
    QSqlQuery q =
        Patterns().Query(QStringLiteral("SELECT * FROM %1 WHERE Object_N = ? ORDER BY id LIMIT 1").arg(table), {objectN});
    // No row is not an error: the template stays untouched and the caller gets false.
    if (!q.next())
        return false;
    const auto value = [&](const char* column) { return q.value(QString::fromLatin1(column)); };
    const auto real = [&](const char* column) { return value(column).toDouble(); };
    const auto text = [&](const char* column) { return value(column).toString(); };
    const auto material = [&](const char* column) {
        TMaterial m;
        const QVariant number = value(column);
        if (number.isNull())
            return m;
        // Without a material database only the number is kept, so the material can still be
        // identified but has no further data.
        if (!FMaterials) {
            m.SetNumber(number.toInt());
            return m;
        }
        // The material database also serves for the absorption data when no separate one is set.
        m.LoadFromDB(number.toInt(), *FMaterials, FAbsorptions ? FAbsorptions : FMaterials, false);
        return m;
    };

    if (auto* c = dynamic_cast<TCone*>(&t)) {
        // LayerCount has no column; SetDimensions derives it from T2.
        c->SetDimensions(real("RUpper"), real("RBottom"), real("Height"), real("T1"), real("T2"));
        c->SetNames(text("OuterLayer"), text("InnerLayer1"), text("InnerLayer2"));
        c->OuterMaterial = material("OuterMaterial_N");
        c->InnerMaterial1 = material("InnerMaterial1_N");
        c->InnerMaterial2 = material("InnerMaterial2_N");
    } else if (auto* c = dynamic_cast<TPartlyFilledCistern*>(&t)) {
        // Both materials are read before the cistern is touched, so a failure there leaves it
        // unchanged as well.
        TMaterial barrel = material("CisternMaterial"), content = material("ContentMaterial");
        // Refused (the cistern unchanged) when the stored fill does not fit the stored walls.
        c->SetDimensions(true, real("Height"), real("Radius"), real("TWalls"), real("TCap1"), real("TCap2"),
                         real("FilledHeight"));
        c->SetNames(text("CisternName"), text("ContentName"));
        // This is the index of the top filled slab from the last build, not a slice count, so
        // Slices keeps its value.
        c->SliceN = value("SliceN").toInt();
        c->BarrelMaterial = std::move(barrel);
        c->ContentMaterial = std::move(content);
    } else if (auto* c = dynamic_cast<TCorner*>(&t)) {
        c->SetDimensions(real("Height"), real("Thickness"), real("Length1"), real("Length2"));
        c->SetNames(text("CornerName"), text("ContaminationName"));
        c->CornerMaterial = material("Material");
    } else if (auto* c = dynamic_cast<TDoubleTShape*>(&t)) {
        c->SetDimensions(real("W1"), real("W2"), real("W3"), real("H1"), real("H2"), real("H3"), real("L"));
        c->SetNames(text("DTShapeName"), text("ContaminationName"));
        c->BeamMaterial = material("Material");
    } else if (auto* c = dynamic_cast<TExpPlate*>(&t)) {
        c->SetDimensions(real("Height"), real("Radius"));
        // Set directly and not through SetActivityRatio, as the table holds alpha itself and not
        // the ratio.
        c->alpha = real("alpha");
        c->increase = value("increase").toBool();
        c->NPlates = value("NPlates").toInt();
        // A row without a slice count leaves Slices as it is, since a plate needs at least one
        // slice.
        if (c->NPlates > 0)
            c->Slices = c->NPlates;
        c->PlateMaterial = material("Material");
    }
    t.Name = text("ObjectName");
    return true;
}

// Removes a single row by its own id; an id that does not exist deletes nothing.
void TIsoObjectsData::DeletePatternRow(TTemplateKind kind, int id)
{
    Patterns().Execute(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(TableOf(kind)), {id});
}

// Removes every row of the object in the table of this kind; rows in the other tables stay.
void TIsoObjectsData::DeletePatternByObject(TTemplateKind kind, int objectN)
{
    Patterns().Execute(QStringLiteral("DELETE FROM %1 WHERE Object_N = ?").arg(TableOf(kind)), {objectN});
}
