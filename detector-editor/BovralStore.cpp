/*
 * Lists, loads, saves and deletes detector, collimator and analyzer records, each kind in its own
 * database, and finds out from the results databases whether a record may still be changed. A kind
 * is first turned into its database, table and key column, and the SQL text is built from those
 * names with the values bound separately. Loading fills a copy of the model and hands it over only
 * when the whole record has been read. The three writing commands run their checks and their
 * writes together inside SaveWithRetries, so a repeated attempt checks again. A save replaces the
 * rows of a record instead of updating them, and numbers once given are kept so that they do not
 * come back.
 */
#include "BovralStore.h"
#include "SuiteLinks.h"

#include "DbLink.h"
#include "SuiteSchema.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <set>

namespace bovral {

using SuiteSchema::TSuiteBase;

namespace {

// Table and Key are pasted into SQL text, so they must stay fixed identifiers and not come from
// input. Key is also the column that names the record in the child tables, and Table is the
// record's key in Record_Numbers, so changing either one touches more than the main table.
struct TKindInfo
{
    TSuiteBase Base;
    const char* Table; // the main table
    const char* Key;   // its number column
    const char* What;  // for messages
};

// The entries are static, so callers may hold the returned reference for as long as they like.
// Analyzer has no case of its own and is served by the default branch, which a new kind would also
// reach unnoticed.
const TKindInfo& Info(TRecordKind kind)
{
    static const TKindInfo detector{TSuiteBase::Detectors, "Detectors", "Det_N", "Detector"};
    static const TKindInfo collimator{TSuiteBase::Collimators, "Collimators", "Coll_N", "Collimator"};
    static const TKindInfo analyzer{TSuiteBase::Analyzers, "Analyzer_Data", "N_Anal", "Analyzer"};
    switch (kind) {
    case TRecordKind::Detector:
        return detector;
    case TRecordKind::Collimator:
        return collimator;
    default:
        return analyzer;
    }
}

// Replaces every {T} and {K}; question marks stay for bound values. For a detector, "DELETE FROM
// {T} WHERE {K} = ?" becomes "DELETE FROM Detectors WHERE Det_N = ?".
QString Sql(const char* pattern, const TKindInfo& k)
{
    return QString::fromLatin1(pattern).replace(QStringLiteral("{T}"), QLatin1String(k.Table)).replace(
        QStringLiteral("{K}"), QLatin1String(k.Key));
}

// The tables that hold a detector's or collimator's rows besides its main row.
constexpr const char* ChildTables[] = {"Dimensions", "Mat_Table", "Element_Fractions", "Matter_Table"};

// Collects the first column of the query without repeats. Nulls are skipped because toInt would
// turn them into 0, and a record numbered 0 would then seem to have results.
std::set<int> IntegerSet(TDbConnection& db, const QString& sql)
{
    std::set<int> values;
    QSqlQuery q = db.Query(sql);
    while (q.next())
        if (!q.value(0).isNull())
            values.insert(q.value(0).toInt());
    return values;
}

// The configurations (ID) of each detector or collimator (column Det_N or Col_N).
std::multimap<int, int> ConfigsBy(TDbConnection& configs, const char* column)
{
    // A detector or collimator can stand in several configurations, so each Config row with a
    // number keeps its own pair. A plain map would lose all but one of them.
    std::multimap<int, int> result;
    QSqlQuery q = configs.Query(QStringLiteral("SELECT %1, ID FROM Config").arg(QLatin1String(column)));
    while (q.next())
        if (!q.value(0).isNull())
            result.insert({q.value(0).toInt(), q.value(1).toInt()});
    return result;
}

// What the sets hold depends on the kind: for an analyzer, Matrices and Instrument are analyzer
// numbers and the rest stays empty; for a detector or collimator, Physical and Instrument are
// configuration IDs that are reached through Configs.
struct TMarkSources
{
    std::set<int> Responses, Matrices, Physical, Instrument; // keys, or configuration IDs
    std::multimap<int, int> Configs;                         // record number -> configuration IDs
};

// Reads whole columns at once, so marking a list takes a fixed number of queries however many
// records it has. MarksOf then works from memory.
TMarkSources MarkSources(TBovralDatabases& dbs, TRecordKind kind)
{
    TMarkSources s;
    // Results name an analyzer by its own number, so no configurations are needed for it.
    if (kind == TRecordKind::Analyzer) {
        s.Matrices = IntegerSet(dbs.Of(TSuiteBase::ResMatrices), QStringLiteral("SELECT N_Anal FROM Matrix_Main"));
        s.Instrument = IntegerSet(dbs.Of(TSuiteBase::AppSpecsDB), QStringLiteral("SELECT N_Anal FROM AppSpecs"));
        return s;
    }
    // Responses and matrices are looked up by detector number only; for a collimator both sets
    // stay empty and the two marks come out false.
    if (kind == TRecordKind::Detector) {
        s.Responses = IntegerSet(dbs.Of(TSuiteBase::Detectors), QStringLiteral("SELECT Det_N FROM Main_Calc_Results"));
        s.Matrices = IntegerSet(dbs.Of(TSuiteBase::ResMatrices), QStringLiteral("SELECT N_Det FROM Matrix_Main"));
    }
    s.Physical = IntegerSet(dbs.Of(TSuiteBase::OrvellasDB), QStringLiteral("SELECT Config_ID FROM Orvellas"));
    s.Instrument = IntegerSet(dbs.Of(TSuiteBase::AppSpecsDB), QStringLiteral("SELECT Config_ID FROM AppSpecs"));
    // The collimator column is called Col_N in Config but Coll_N in the collimator database, so
    // the key from TKindInfo cannot be used here.
    s.Configs = ConfigsBy(dbs.Of(TSuiteBase::Configs), kind == TRecordKind::Detector ? "Det_N" : "Col_N");
    return s;
}

// Must get the same kind that the sources were read for, since the kind decides whether the sets
// are searched by record number or by configuration ID.
TResultMarks MarksOf(const TMarkSources& s, TRecordKind kind, int number)
{
    TResultMarks m;
    if (kind == TRecordKind::Analyzer) {
        m.Matrix = s.Matrices.contains(number);
        m.Instrument = s.Instrument.contains(number);
        return m;
    }
    m.Response = s.Responses.contains(number);
    m.Matrix = s.Matrices.contains(number);
    // One configuration with results is enough. If detector 5 stands in configurations 10 and 11
    // and only 11 is in Physical, the detector is marked Physical. A record in no configuration
    // gives an empty range and both marks stay false.
    auto [from, to] = s.Configs.equal_range(number);
    for (auto it = from; it != to; ++it) {
        m.Physical = m.Physical || s.Physical.contains(it->second);
        m.Instrument = m.Instrument || s.Instrument.contains(it->second);
    }
    return m;
}

// Being noreturn, it lets callers go on after a failed check without an else, as
// LoadCollimatorRows does when it dereferences the type.
[[noreturn]] void Refuse(const QString& text)
{
    throw EStoreError(text.toStdString());
}

// The highest number ever given or referred to: records, configurations and results that name one,
// and the number kept in Record_Numbers (which also keeps the numbers of deleted records).
int HighestNumber(TBovralDatabases& dbs, TRecordKind kind)
{
    // Takes the maximum over each place that can name a record. With 7 in Record_Numbers, 5 as the
    // highest stored record and 9 in a configuration, the result is 9 and the next record gets 10.
    // An empty table gives no maximum, which counts as 0, so numbering starts at 1.
    const TKindInfo& k = Info(kind);
    TDbConnection& db = dbs.Of(kind);
    int highest = db.Scalar(QStringLiteral("SELECT MAX(Last_Number) FROM Record_Numbers WHERE Table_Name = ?"),
                            {QString::fromLatin1(k.Table)})
                      .toInt();
    highest = std::max(highest, db.Scalar(Sql("SELECT MAX({K}) FROM {T}", k)).toInt());
    // The results and configurations lie in other databases than the records, so each source is
    // asked over its own connection and the maximum is formed here, not in SQL.
    auto raise = [&](TSuiteBase base, const QString& sql) {
        highest = std::max(highest, dbs.Of(base).Scalar(sql).toInt());
    };
    switch (kind) {
    case TRecordKind::Detector:
        raise(TSuiteBase::Detectors, QStringLiteral("SELECT MAX(Det_N) FROM Main_Calc_Results"));
        raise(TSuiteBase::ResMatrices, QStringLiteral("SELECT MAX(N_Det) FROM Matrix_Main"));
        raise(TSuiteBase::Configs, QStringLiteral("SELECT MAX(Det_N) FROM Config"));
        break;
    case TRecordKind::Collimator:
        raise(TSuiteBase::Configs, QStringLiteral("SELECT MAX(Col_N) FROM Config"));
        break;
    case TRecordKind::Analyzer:
        raise(TSuiteBase::ResMatrices, QStringLiteral("SELECT MAX(N_Anal) FROM Matrix_Main"));
        raise(TSuiteBase::AppSpecsDB, QStringLiteral("SELECT MAX(N_Anal) FROM AppSpecs"));
        break;
    }
    return highest;
}

// Adds the row for the table on first use and later only raises it: with 12 kept, deleting record
// 9 leaves 12. The ON CONFLICT clause needs Table_Name to be unique in Record_Numbers.
void KeepHighestNumber(TDbConnection& db, const TKindInfo& k, int number)
{
    // The larger of the two numbers as a CASE: SQLite's two-argument MAX has no twin on a server.
    db.Execute(QStringLiteral("INSERT INTO Record_Numbers (Table_Name, Last_Number) VALUES (?, ?) "
                              "ON CONFLICT (Table_Name) DO UPDATE SET Last_Number = CASE WHEN "
                              "excluded.Last_Number > Record_Numbers.Last_Number THEN excluded.Last_Number "
                              "ELSE Record_Numbers.Last_Number END"),
               {QString::fromLatin1(k.Table), number});
}

// Removes each row of the record, the child rows before the main row they belong to. Analyzers
// have a single table, so the child loop is skipped for them. The kept number in Record_Numbers is
// not touched.
void DeleteRows(TDbConnection& db, const TKindInfo& k, int number)
{
    if (k.Base != TSuiteBase::Analyzers)
        for (const char* child : ChildTables)
            db.Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(QLatin1String(child), QLatin1String(k.Key)),
                       {number});
    db.Execute(Sql("DELETE FROM {T} WHERE {K} = ?", k), {number});
}

// ---- writing ----

void WriteLayer(TDbConnection& db, const TKindInfo& k, int number, const TLayerRow& row, const TBovralModel& model)
{
    // Detector and collimator databases share the layout of these tables except for the key
    // column, so its name is put into each statement.
    const QString key = QLatin1String(k.Key);
    // A layout row without a material stands for a part that only has a colour. It gets no
    // composition, and the material columns are left out of the insert.
    if (!row.Material) {
        db.Execute(QStringLiteral("INSERT INTO Mat_Table (%1, Layer_Name, Layer_N, Color) VALUES (?, ?, ?, ?)").arg(key),
                   {number, QString::fromLatin1(row.Name), row.Number, model.Colors[row.Color]});
        return;
    }
    const MatWorking& layer = model.Layer(*row.Material);
    // Without a second colour the column is written as NULL, which loading takes as a sign to
    // leave the model's colour alone.
    const QVariant color2 = row.Color2 ? QVariant(model.Colors[*row.Color2]) : QVariant();
    // An empty material name is stored as the word "none"; ReadLayer turns it back into an empty
    // name only for a layer without components, so a change here needs the same change there.
    db.Execute(QStringLiteral("INSERT INTO Mat_Table (%1, Layer_Name, Layer_N, Ro, N_elements, N_materials, Mat_Name, "
                              "FractionType, Color, Color2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                   .arg(key),
               {number, QString::fromLatin1(row.Name), row.Number, layer.Density(), layer.ElementCount(),
                layer.ComponentCount(), layer.LongNameRu.isEmpty() ? QStringLiteral("none") : layer.LongNameRu,
                QStringLiteral("MASS"), model.Colors[row.Color], color2});
    // The elements are stored besides the components so that the layer can be rebuilt by
    // StoredComposition when the library no longer has a component. The position e is kept as
    // Element and gives the order on reading.
    for (int e = 0; e < layer.ElementCount(); ++e) {
        const TMatterElement& el = layer.Elements()[static_cast<std::size_t>(e)];
        db.Execute(QStringLiteral("INSERT INTO Element_Fractions (%1, Layer_N, Element, Fractions, Z) "
                                  "VALUES (?, ?, ?, ?, ?)")
                       .arg(key),
                   {number, row.Number, e, el.Fraction, static_cast<double>(el.Z)});
    }
    // ReadLayer finds a component again by Mat_Name and takes only its RelWeight; the position and
    // the library number written here play no part in that.
    for (int c = 0; c < layer.ComponentCount(); ++c)
        db.Execute(QStringLiteral("INSERT INTO Matter_Table (%1, Layer_N, Mat_Number, Mat_Name, Mat_Index, RelWeight) "
                                  "VALUES (?, ?, ?, ?, ?, ?)")
                       .arg(key),
                   {number, row.Number, c, layer.Component(c).LongNameRu, layer.Component(c).Number,
                    layer.Weight(c)});
}

// Writes only the columns that belong to the current type; those of other types are left out of
// the insert. Loading applies the same tests, so both sides must agree on which dimension belongs
// to which type.
void WriteDimensions(TDbConnection& db, const TKindInfo& k, int number, const TBovralModel& model)
{
    // Names and values are appended in step, because the values are bound by position.
    QStringList columns{QLatin1String(k.Key)};
    QVariantList values{number};
    if (k.Base == TSuiteBase::Detectors) {
        const bool coaxial = model.Detector.Type == DetectorCoaxial;
        for (int d = 0; d < DetectorDimensionCount; ++d)
            if (IsCoaxialDimension(d) == coaxial) {
                columns << QLatin1String(DetectorDimensions()[static_cast<std::size_t>(d)].Column);
                values << model.Detector.Dimensions[static_cast<std::size_t>(d)];
            }
    } else {
        for (int d = 0; d < CollimatorDimensionCount; ++d)
            if (BelongsToCollimatorType(d, model.Collimator.Type)) {
                columns << QLatin1String(CollimatorDimensions()[static_cast<std::size_t>(d)].Column);
                values << model.Collimator.Dimensions[static_cast<std::size_t>(d)];
            }
    }
    // One mark for each column: a key with two dimensions gives "?, ?, ?".
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    db.Execute(QStringLiteral("INSERT INTO Dimensions (%1) VALUES (%2)")
                   .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
               values);
}

// Every row of the record under number and name (the rows of the number must not exist).
void WriteRecord(TDbConnection& db, TRecordKind kind, int number, const QString& name, const TBovralModel& model)
{
    // Does not delete anything itself: SaveRecord clears the number first, and SaveRecordAs passes
    // a fresh one.
    const TKindInfo& k = Info(kind);
    if (kind == TRecordKind::Analyzer) {
        // The analyzer has no record of its own in the model; its channel and resolution values
        // are kept in the detector record.
        const DetectorRecord& r = model.Detector;
        db.Execute(QStringLiteral("INSERT INTO Analyzer_Data (N_Anal, Name, N_Ch, keV_per_Ch, FWHM_122, FWHM_1332) "
                                  "VALUES (?, ?, ?, ?, ?, ?)"),
                   {number, name, r.N_Ch, r.keV_per_Ch, r.FWHM_122, r.FWHM_1332});
        return;
    }
    const QString type = kind == TRecordKind::Detector ? DetectorTypeText(model.Detector.Type)
                                                       : CollimatorTypeText(model.Collimator.Type);
    db.Execute(Sql("INSERT INTO {T} ({K}, Name, Type) VALUES (?, ?, ?)", k), {number, name, type});
    WriteDimensions(db, k, number, model);
    // The type decides which layers are written, so layers the model still holds from another type
    // do not reach the database.
    if (kind == TRecordKind::Detector) {
        for (const TLayerRow& row : DetectorLayerRows(model.Detector.Type))
            WriteLayer(db, k, number, row, model);
    } else {
        for (const TLayerRow& row : CollimatorLayerRows(model.Collimator.Type))
            WriteLayer(db, k, number, row, model);
    }
}

// ---- reading ----

// The layer's stored composition as one material, for a layer whose components the library lacks.
Matter StoredComposition(TDbConnection& db, const TKindInfo& k, int number, int layerN, const QString& name,
                         double density, const MatLibrary& library)
{
    Matter m;
    // Only one name is stored for a layer, so it serves as long and short name in both languages.
    m.LongNameRu = m.ShortNameRu = m.LongNameEn = m.ShortNameEn = name;
    m.Density = density;
    QSqlQuery q = db.Query(QStringLiteral("SELECT Z, Fractions FROM Element_Fractions WHERE %1 = ? AND Layer_N = ? "
                                          "ORDER BY Element, rowid")
                               .arg(QLatin1String(k.Key)),
                           {number, layerN});
    while (q.next()) {
        // Z is stored as a floating point number; rounding instead of cutting keeps 31.9999 as 32.
        const int z = static_cast<int>(std::lround(q.value(0).toDouble()));
        // An element the library does not know keeps its Z and fraction and gets an atomic mass of
        // 0.
        const TElementEntry* element = library.Element(z);
        m.Elements.push_back({z, q.value(1).toDouble(), element ? element->AtomicMass : 0.0});
    }
    return m;
}

// Fills a layer from its Mat_Table row and Matter_Table rows.
void ReadLayer(TDbConnection& db, const TKindInfo& k, int number, const QSqlQuery& row, MatWorking& layer,
               const MatLibrary& library, QStringList& warnings)
{
    // The query passed in must already stand on a Mat_Table row. It is only read here, and the
    // components come from a second query, so the caller's loop goes on undisturbed.
    const int layerN = row.value(QStringLiteral("Layer_N")).toInt();
    const QString layerName = row.value(QStringLiteral("Mat_Name")).toString();
    const double density = row.value(QStringLiteral("Ro")).toDouble();
    // Components are added to what the layer holds, so the former ones must go first.
    layer.Clear();
    QSqlQuery parts = db.Query(QStringLiteral("SELECT Mat_Name, RelWeight FROM Matter_Table WHERE %1 = ? AND "
                                              "Layer_N = ? ORDER BY rowid")
                                   .arg(QLatin1String(k.Key)),
                               {number, layerN});
    // All components are looked up before the first is added, because a single missing one changes
    // how the whole layer is built.
    QStringList missing;
    std::vector<std::pair<int, double>> found;
    while (parts.next()) {
        const QString name = parts.value(0).toString();
        const std::optional<int> index = library.FindByName(name);
        if (!index)
            missing << name;
        else
            found.push_back({*index, RoundWeight(parts.value(1).toDouble())});
    }
    // With components A and B where only B is missing, A is not added either: the layer becomes
    // one material made from the stored elements, with weight 1. A layer with no component rows
    // has nothing missing and stays empty.
    if (missing.isEmpty()) {
        for (const auto& [index, weight] : found)
            layer.AddComponent(library.Material(index), weight);
    } else {
        // Another material in its place would give the generators a wrong composition on the next
        // save: the layer keeps what was stored.
        warnings << QStringLiteral("%1 %2, layer \"%3\": the material library has no material \"%4\"; the layer "
                                   "keeps its stored composition")
                        .arg(QLatin1String(k.What))
                        .arg(number)
                        .arg(row.value(QStringLiteral("Layer_Name")).toString(), missing.join(QStringLiteral("\", \"")));
        layer.AddComponent(StoredComposition(db, k, number, layerN, layerName, density, library), 1.0);
    }
    // The stored name stays even for a mixture; "none" is how an empty name is stored. The name is
    // stored once: when it is not the Russian name the components gave the layer, it is a name of
    // the layer's own and stands in both languages; otherwise the English name stays the components'.
    const QString stored = (layerName == QStringLiteral("none") && layer.ComponentCount() == 0) ? QString() : layerName;
    // Must come before the next assignment: it compares with the Russian name that adding the
    // components left in the layer.
    if (stored != layer.LongNameRu)
        layer.LongNameEn = stored;
    layer.LongNameRu = stored;
    // Set after the components, so that the stored density replaces whatever density adding them
    // gave the layer.
    layer.SetDensity(density);
}

// Returns the query already standing on the row, so callers read values without calling next.
// Should the number have several rows, the one with the lowest rowid is taken; a record without a
// row cannot be loaded.
QSqlQuery DimensionsRow(TDbConnection& db, const TKindInfo& k, int number)
{
    QSqlQuery q = db.Query(QStringLiteral("SELECT * FROM Dimensions WHERE %1 = ? ORDER BY rowid LIMIT 1")
                               .arg(QLatin1String(k.Key)),
                           {number});
    if (!q.next())
        Refuse(QStringLiteral("%1 %2 has no row in the table Dimensions").arg(QLatin1String(k.What)).arg(number));
    return q;
}

// An empty value does not stop the load but leaves a warning, so the user can tell it from a
// stored 0, which passes silently. A column the table does not have also reads as null and gives
// the same warning.
double Dimension(const QSqlQuery& q, const char* column, QStringList& warnings, const TKindInfo& k, int number)
{
    const QVariant v = q.value(QString::fromLatin1(column));
    if (v.isNull())
        warnings << QStringLiteral("%1 %2: the dimension %3 is empty and is taken as 0")
                        .arg(QLatin1String(k.What))
                        .arg(number)
                        .arg(QLatin1String(column));
    return v.toDouble();
}

void LoadDetectorRows(TDbConnection& db, int number, const QString& type, const MatLibrary& library,
                      TBovralModel& model, QStringList& warnings)
{
    const TKindInfo& k = Info(TRecordKind::Detector);
    DetectorRecord& r = model.Detector;
    // The type is set first because it selects the dimensions to read and the meaning of the layer
    // names below.
    r.Type = DetectorTypeFromText(type);
    const QSqlQuery dims = DimensionsRow(db, k, number);
    // Dimensions of the other type are not read and keep the values the model had.
    for (int d = 0; d < DetectorDimensionCount; ++d)
        if (IsCoaxialDimension(d) == (r.Type == DetectorCoaxial))
            r.Dimensions[static_cast<std::size_t>(d)] =
                Dimension(dims, DetectorDimensions()[static_cast<std::size_t>(d)].Column, warnings, k, number);
    // Takes the keys from M_DC_Crystal to the end as the detector's layers, so the order of the
    // layer keys matters. Clearing them first leaves a layer without a stored row empty instead of
    // showing the previous detector's material.
    for (int key = M_DC_Crystal; key < LayerKeyCount; ++key)
        model.Layers[static_cast<std::size_t>(key)].Clear();
    QSqlQuery rows = db.Query(QStringLiteral("SELECT * FROM Mat_Table WHERE Det_N = ? ORDER BY rowid"), {number});
    while (rows.next()) {
        const std::optional<TLayerRow> row =
            DetectorLayerByName(rows.value(QStringLiteral("Layer_Name")).toString(), r.Type);
        // A layer name that does not belong to this type is passed over without a warning.
        if (!row)
            continue;
        model.Colors[row->Color] = rows.value(QStringLiteral("Color")).toInt();
        // A null second colour would read as 0, so the model's colour is kept instead.
        if (row->Color2 && !rows.value(QStringLiteral("Color2")).isNull())
            model.Colors[*row->Color2] = rows.value(QStringLiteral("Color2")).toInt();
        ReadLayer(db, k, number, rows, model.Layer(*row->Material), library, warnings);
    }
}

void LoadCollimatorRows(TDbConnection& db, int number, const QString& typeText, const MatLibrary& library,
                        TBovralModel& model, QStringList& warnings)
{
    const TKindInfo& k = Info(TRecordKind::Collimator);
    // The text is checked before the model is changed; an unknown type ends the load, since
    // neither dimensions nor layers could be chosen without it.
    const std::optional<int> type = CollimatorTypeFromText(typeText);
    if (!type)
        Refuse(QStringLiteral("Collimator %1 has the unknown type \"%2\" (Type1, Type2 or None)").arg(number).arg(typeText));
    TCollimatorRecord& c = model.Collimator;
    c.Type = *type;
    const QSqlQuery dims = DimensionsRow(db, k, number);
    for (int d = 0; d < CollimatorDimensionCount; ++d)
        if (BelongsToCollimatorType(d, c.Type))
            c.Dimensions[static_cast<std::size_t>(d)] =
                Dimension(dims, CollimatorDimensions()[static_cast<std::size_t>(d)].Column, warnings, k, number);
    // With no collimator the Type1 dimensions are set to 0, so that lengths of the collimator
    // shown before do not linger in the model.
    if (c.Type == CollimatorNone)
        for (int d = 0; d < CollimatorDimensionCount; ++d)
            if (BelongsToCollimatorType(d, CollimatorType1))
                c.Dimensions[static_cast<std::size_t>(d)] = 0;
    const std::vector<TLayerRow> layout = CollimatorLayerRows(c.Type);
    // Only layers used by this type are emptied; materials of the other types stay in the model as
    // they were.
    for (const TLayerRow& row : layout)
        if (row.Material)
            model.Layer(*row.Material).Clear();
    QSqlQuery rows = db.Query(QStringLiteral("SELECT * FROM Mat_Table WHERE Coll_N = ? ORDER BY rowid"), {number});
    while (rows.next()) {
        const QString name = rows.value(QStringLiteral("Layer_Name")).toString();
        const auto row = std::find_if(layout.begin(), layout.end(),
                                      [&](const TLayerRow& r) { return name == QLatin1String(r.Name); });
        if (row == layout.end())
            continue;
        model.Colors[row->Color] = rows.value(QStringLiteral("Color")).toInt();
        // Rows without a material carry only the colour taken above.
        if (row->Material)
            ReadLayer(db, k, number, rows, model.Layer(*row->Material), library, warnings);
    }
}

} // namespace

// ---- databases ----

TBovralDatabases::TBovralDatabases(std::vector<TDbConnection> connections) : FConnections(std::move(connections))
{
    // Checks the member because the parameter has already been moved from. Of picks a connection
    // by its position in Order, so the counts must match and the connections must come in that
    // order.
    if (FConnections.size() != Order.size())
        throw std::invalid_argument("TBovralDatabases: one connection per database is needed");
}

namespace {

// The database of base through its link, which must name a database that is there: a user's link to
// a moved or deleted file must not leave an empty database in its place.
TDbConnection OpenLinked(const QString& linkFolder, TSuiteBase base)
{
    // Collects what is known as the steps succeed, so the error finally thrown can tell which link
    // and data source were involved.
    EOpenError error(base, {});
    error.LinkFolder = linkFolder;
    const QString name = SuiteSchema::Schema(base).BaseName;
    try {
        error.LinkFile = FindLinkFile(linkFolder, name);
        if (error.LinkFile.isEmpty()) {
            error.Missing = true;
            throw EOpenError(base, QStringLiteral("No link %1.udl in %2").arg(name, linkFolder).toStdString());
        }
        const TDbLink link = ReadLinkFile(error.LinkFile);
        // Filled only for SQLite; for another provider the error goes out without a data source.
        if (link.Provider == TDbProvider::SQLite)
            error.DataSource = link.DataSource;
        TDbConnection db = SuiteLinks::OpenExistingDatabase(link, true);
        // Only an SQLite database is given its schema here; a database on a server is used as it
        // is found.
        if (db.Link().Provider == TDbProvider::SQLite)
            SuiteSchema::EnsureSchema(db, base);
        return db;
    } catch (const std::exception& e) {
        // Each standard exception from the steps above ends here, also the one for a missing link,
        // and leaves as an EOpenError with the original text. A new object is built because the
        // text is set at construction.
        EOpenError located(base, e.what());
        located.LinkFolder = error.LinkFolder;
        located.LinkFile = error.LinkFile;
        located.DataSource = error.DataSource;
        // True when there is no link as well as when the link names a database that is not there;
        // other failures, such as an unreadable link, leave it false.
        located.Missing = error.Missing || dynamic_cast<const EDatabaseMissing*>(&e) != nullptr;
        throw located;
    }
}

} // namespace

// Opens the databases in the sequence of Order, which Of relies on. The first failure ends the
// call, and the connections opened so far are released with the vector.
TBovralDatabases TBovralDatabases::Open(const QString& linkFolder)
{
    std::vector<TDbConnection> connections;
    for (TSuiteBase base : Order) {
        connections.push_back(OpenLinked(linkFolder, base));
        // An empty material table counts as a failed start even though the database itself opened.
        if (base == TSuiteBase::Materials &&
            connections.back().Scalar(QStringLiteral("SELECT COUNT(*) FROM Materials")).toInt() == 0)
            throw EOpenError(base, "The Materials table is empty");
    }
    return TBovralDatabases(std::move(connections));
}

// Finds the connection by the position of the base in Order. The reference belongs to this object
// and must not outlive it.
TDbConnection& TBovralDatabases::Of(TSuiteBase base)
{
    const auto it = std::find(Order.begin(), Order.end(), base);
    if (it == Order.end())
        throw std::invalid_argument("TBovralDatabases: the editor does not use that database");
    return FConnections[static_cast<std::size_t>(it - Order.begin())];
}

TDbConnection& TBovralDatabases::Of(TRecordKind kind)
{
    return Of(Info(kind).Base);
}

// ---- lists ----

std::vector<TRecordRow> ListRecords(TBovralDatabases& dbs, TRecordKind kind)
{
    const TKindInfo& k = Info(kind);
    // Read once before the loop; calling RecordMarks for each row would read the results tables
    // again every time.
    const TMarkSources sources = MarkSources(dbs, kind);
    std::vector<TRecordRow> rows;
    // Detectors are listed by number, collimators and analyzers by rowid.
    const QString sql = kind == TRecordKind::Analyzer
                            ? QStringLiteral("SELECT N_Anal, Name, N_Ch, keV_per_Ch, FWHM_122, FWHM_1332 FROM "
                                             "Analyzer_Data ORDER BY rowid")
                            : Sql(kind == TRecordKind::Detector ? "SELECT {K}, Name, Type FROM {T} ORDER BY {K}"
                                                                : "SELECT {K}, Name, Type FROM {T} ORDER BY rowid",
                                  k);
    QSqlQuery q = dbs.Of(kind).Query(sql);
    while (q.next()) {
        TRecordRow r;
        r.Number = q.value(0).toInt();
        r.Name = q.value(1).toString();
        if (kind == TRecordKind::Analyzer) {
            r.N_Ch = q.value(2).toInt();
            r.keV_per_Ch = q.value(3).toDouble();
            r.FWHM_122 = q.value(4).toDouble();
            r.FWHM_1332 = q.value(5).toDouble();
        } else {
            r.Type = q.value(2).toString();
        }
        r.Marks = MarksOf(sources, kind, r.Number);
        rows.push_back(std::move(r));
    }
    return rows;
}

// Reads the sources anew on each call, so the save and delete checks see results that were added
// after the list was shown.
TResultMarks RecordMarks(TBovralDatabases& dbs, TRecordKind kind, int number)
{
    return MarksOf(MarkSources(dbs, kind), kind, number);
}

// ---- load ----

std::optional<TLoadReport> LoadRecord(TBovralDatabases& dbs, TRecordKind kind, int number, const QString& name,
                                      const MatLibrary& library, TBovralModel& model)
{
    const TKindInfo& k = Info(kind);
    TDbConnection& db = dbs.Of(kind);
    QSqlQuery q = db.Query(kind == TRecordKind::Analyzer
                               ? QStringLiteral("SELECT Name, N_Ch, keV_per_Ch, FWHM_122, FWHM_1332 FROM Analyzer_Data "
                                                "WHERE N_Anal = ? ORDER BY rowid")
                               : Sql("SELECT Name, Type FROM {T} WHERE {K} = ? ORDER BY rowid", k),
                           {number});
    bool found = false;
    // A name narrows the search when several rows share the number; an empty name accepts the
    // first row. Leaving the loop at the match keeps the query on that row, and the values below
    // are read from there.
    while (q.next())
        if (name.isEmpty() || q.value(0).toString() == name) {
            found = true;
            break;
        }
    if (!found)
        return std::nullopt;

    TLoadReport report;
    report.Name = q.value(0).toString();
    // Works on a copy: when a missing dimensions row or an unknown type throws halfway, the
    // caller's model is still the old one.
    TBovralModel loaded = model;
    if (kind == TRecordKind::Analyzer) {
        // Only these four values change; the detector in the same record keeps its type,
        // dimensions and layers.
        loaded.Detector.N_Ch = q.value(1).toInt();
        loaded.Detector.keV_per_Ch = q.value(2).toDouble();
        loaded.Detector.FWHM_122 = q.value(3).toDouble();
        loaded.Detector.FWHM_1332 = q.value(4).toDouble();
    } else if (kind == TRecordKind::Detector) {
        LoadDetectorRows(db, number, q.value(1).toString(), library, loaded, report.Warnings);
    } else {
        LoadCollimatorRows(db, number, q.value(1).toString(), library, loaded, report.Warnings);
    }
    model = std::move(loaded);
    return report;
}

// ---- saves and deletes ----

void SaveRecord(TBovralDatabases& dbs, TRecordKind kind, int number, const TBovralModel& model)
{
    // Overwrites a stored record under its own number and name. Throws when the number is gone or
    // has results, and in both cases before any row is deleted.
    const TKindInfo& k = Info(kind);
    TDbConnection& db = dbs.Of(kind);
    SaveWithRetries(db, [&] {
        // The name is read from the database because its row is about to be deleted and written
        // again; this save therefore cannot rename a record.
        const QVariant name = db.Scalar(Sql("SELECT Name FROM {T} WHERE {K} = ?", k), {number});
        if (!name.isValid())
            Refuse(QStringLiteral("%1 %2 is not in the database: save it under a new name")
                       .arg(QLatin1String(k.What))
                       .arg(number));
        if (RecordMarks(dbs, kind, number).Any())
            Refuse(QStringLiteral("%1 %2 has results and cannot be changed: save it under a new name")
                       .arg(QLatin1String(k.What))
                       .arg(number));
        // Deleting first also removes rows the new state no longer has, such as layers of the
        // former type or components taken out of a layer.
        DeleteRows(db, k, number);
        WriteRecord(db, kind, number, name.toString(), model);
    });
}

int NextRecordNumber(TBovralDatabases& dbs, TRecordKind kind)
{
    // Nothing is reserved: until a record is written, a second call can return the same number.
    return HighestNumber(dbs, kind) + 1;
}

int SaveRecordAs(TBovralDatabases& dbs, TRecordKind kind, const QString& name, const TBovralModel& model)
{
    const TKindInfo& k = Info(kind);
    if (name.isEmpty())
        Refuse(QStringLiteral("A %1 needs a name").arg(QString::fromLatin1(k.What).toLower()));
    TDbConnection& db = dbs.Of(kind);
    // Another editor saving a new record at the same time may take the number first: the save is
    // then repeated with the next number.
    int number = 0;
    // The checks and the choice of number lie inside the repeated part. The number is captured by
    // reference, so the one returned belongs to the attempt that succeeded.
    SaveWithRetries(db, [&] {
        // Names are compared within one kind only, so a detector and a collimator may share a
        // name.
        if (db.Scalar(Sql("SELECT COUNT(*) FROM {T} WHERE Name = ?", k), {name}).toInt() > 0)
            Refuse(QStringLiteral("A %1 named \"%2\" is already in the database")
                       .arg(QString::fromLatin1(k.What).toLower(), name));
        number = NextRecordNumber(dbs, kind);
        WriteRecord(db, kind, number, name, model);
        // Recorded at once, so the number stays taken even if the record's rows later disappear.
        KeepHighestNumber(db, k, number);
    });
    return number;
}

// Returns false when no such record exists, which is not an error, and throws when the record has
// results. The flag is set anew in each attempt, so it describes the last one.
bool DeleteRecord(TBovralDatabases& dbs, TRecordKind kind, int number)
{
    const TKindInfo& k = Info(kind);
    TDbConnection& db = dbs.Of(kind);
    bool deleted = false;
    SaveWithRetries(db, [&] {
        deleted = db.Scalar(Sql("SELECT COUNT(*) FROM {T} WHERE {K} = ?", k), {number}).toInt() > 0;
        if (!deleted)
            return;
        if (RecordMarks(dbs, kind, number).Any())
            Refuse(QStringLiteral("%1 %2 has results and cannot be deleted").arg(QLatin1String(k.What)).arg(number));
        DeleteRows(db, k, number);
        // The number stays retired: a configuration that still names it must not come to name a new
        // record.
        KeepHighestNumber(db, k, number);
    });
    return deleted;
}

// Rounds to six decimals, with an exact half going to the even neighbour: 1.5e-6 and 2.5e-6 both
// become 2e-6, while 0.1234567 becomes 0.123457.
double RoundWeight(double weight)
{
    // A weight stored as a binary double lies a hair off its decimal half (1.5e-6 is 1.4999...e-6 here):
    // a fraction within 1e-9 of one half counts as a half.
    const double scaled = weight * 1e6;
    const double below = std::floor(scaled);
    const double fraction = scaled - below;
    // The plain rounding stands unless the value is a half; std::round would send 2.5 to 3, away
    // from the even neighbour.
    double nearest = std::round(scaled);
    // For 2.5 the lower neighbour 2 is even and is kept; for 1.4999999999999998 the lower
    // neighbour 1 is odd, so the result is 2.
    if (std::fabs(fraction - 0.5) < 1e-9)
        nearest = std::fmod(below, 2.0) == 0 ? below : below + 1;
    return nearest / 1e6;
}

} // namespace bovral
