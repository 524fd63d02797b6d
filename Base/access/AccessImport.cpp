/*
 * Copies the tables of an Access source into a new SQLite database of one suite base and sums up
 * what was copied, left out or not convertible. ImportAccessTables works in a callback given to
 * SuiteSchema::WriteDatabaseFile: it matches tables and columns by name, ignoring case, then
 * converts, checks and inserts each row as ReadRows delivers it. A value that cannot be converted
 * becomes null and is listed, whereas a faulty value or a repeated key throws and ends that
 * import. ImportAccessFolder does this for each base that has an Access file but no database yet,
 * and collects failures by file.
 */
#include "AccessImport.h"

#include "AccessImportMarks.h"
#include "AccessValueRules.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace {

struct TTargetColumn {
    QString Name;
    QString Type; // declared type, upper case
    bool Key = false;
    bool NotNull = false;
};

// The columns of a table of the database just made, from SQLite's own catalogue: the schema module
// made them, so this is exactly what the suite's programs read.
std::vector<TTargetColumn> TargetColumns(TDbConnection& db, const QString& table)
{
    std::vector<TTargetColumn> columns;
    // pk is the column's place in the primary key, counted from 1, and 0 outside it, so every part
    // of a compound key passes the test. notnull is quoted because it is also an SQL keyword.
    QSqlQuery q = db.Query(QStringLiteral("SELECT name, type, pk, \"notnull\" FROM pragma_table_info(?)"), {table});
    while (q.next())
        columns.push_back({q.value(0).toString(), q.value(1).toString().toUpper(), q.value(2).toInt() > 0,
                           q.value(3).toInt() != 0});
    return columns;
}

QStringList TargetTables(TDbConnection& db)
{
    QStringList tables;
    // Names that begin with sqlite_ are SQLite's own tables and take no imported rows.
    QSqlQuery q = db.Query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    while (q.next())
        tables << q.value(0).toString();
    return tables;
}

QString Quoted(const QString& identifier)
{
    // Inside a quoted identifier a quote is written twice: a"b becomes "a""b".
    QString quoted = identifier;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

enum class TKind { Integer, Real, Text, Blob, Any };

// SQLite's rules of type affinity, applied to the declared type.
TKind KindOf(const QString& type)
{
    // The order decides when a type fits several tests, and INT comes first as in SQLite. The
    // search is case-sensitive, so it needs the upper-case type that TargetColumns supplies. BOOL
    // here and DATE below are additions to SQLite's list, which would give both numeric affinity.
    if (type.contains(QLatin1String("INT")) || type.contains(QLatin1String("BOOL")))
        return TKind::Integer;
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) || type.contains(QLatin1String("TEXT")))
        return TKind::Text;
    if (type.contains(QLatin1String("BLOB")))
        return TKind::Blob;
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) || type.contains(QLatin1String("DOUB"))
        || type.contains(QLatin1String("NUM")) || type.contains(QLatin1String("DATE")))
        return TKind::Real;
    return TKind::Any;
}

bool IsNumber(const QVariant& v)
{
    const int id = v.typeId();
    return id == QMetaType::LongLong || id == QMetaType::Double || id == QMetaType::Bool || id == QMetaType::Int;
}

// The value in the column's kind; nothing when it cannot be converted.
std::optional<QVariant> Convert(const QVariant& value, TKind kind)
{
    // Null fits every kind and stays null; whether the column may be empty is tested by the
    // caller. An empty optional, by contrast, means that there was a value and it did not fit.
    if (value.isNull())
        return QVariant();
    switch (kind) {
    case TKind::Integer: {
        if (value.typeId() == QMetaType::Bool)
            return QVariant(qlonglong{value.toBool() ? 1 : 0});
        if (value.typeId() == QMetaType::Double) {
            const double d = value.toDouble();
            // Only whole numbers pass: 3.0 becomes 3, while 2.5 is refused rather than rounded.
            // The limit of 9.0e18 lies below the largest qlonglong, about 9.22e18, so the cast
            // cannot overflow.
            if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e18)
                return std::nullopt;
            return QVariant(static_cast<qlonglong>(d));
        }
        bool ok = false;
        // Text is accepted when all of it, apart from outer spaces, is a number: " 42 " gives 42,
        // "42 mg" and an empty text give nothing.
        const qlonglong n = value.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(n)) : std::nullopt;
    }
    case TKind::Real: {
        if (IsNumber(value))
            return QVariant(value.toDouble());
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        return ok && std::isfinite(d) ? std::optional<QVariant>(QVariant(d)) : std::nullopt;
    }
    case TKind::Text:
        // Bytes are refused because nothing says which encoding they would be in.
        if (value.typeId() == QMetaType::QByteArray)
            return std::nullopt;
        // 17 significant digits bring back exactly the same double when the text is read again, at
        // the price of forms such as 0.10000000000000001 for 0.1.
        if (value.typeId() == QMetaType::Double)
            return QVariant(QString::number(value.toDouble(), 'g', 17));
        return QVariant(value.toString());
    case TKind::Blob:
        if (value.typeId() == QMetaType::QByteArray)
            return value;
        if (value.typeId() == QMetaType::QString)
            return QVariant(value.toString().toUtf8());
        return std::nullopt;
    case TKind::Any: return value;
    }
    return value;
}

QString Shown(const QVariant& value)
{
    // Binary values are shown by their size and long texts by their first 40 characters, so that
    // one value cannot swamp the summary.
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("%1 bytes").arg(value.toByteArray().size());
    const QString text = value.toString();
    return u'"' + (text.size() > 40 ? text.left(40) + QStringLiteral("…") : text) + u'"';
}

} // namespace

QByteArray TAccessImportSummary::ToJson() const
{
    QJsonObject o;
    o[QStringLiteral("source")] = Source;
    o[QStringLiteral("target")] = Target;
    o[QStringLiteral("tables")] = Tables;
    o[QStringLiteral("rows")] = Rows;
    o[QStringLiteral("leftOutTables")] = QJsonArray::fromStringList(LeftOutTables);
    o[QStringLiteral("leftOutColumns")] = QJsonArray::fromStringList(LeftOutColumns);
    o[QStringLiteral("unconverted")] = QJsonArray::fromStringList(Unconverted);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

TAccessImportSummary TAccessImportSummary::FromJson(const QByteArray& json)
{
    // Text that is not valid JSON gives an empty object, and a missing key gives an empty text, an
    // empty list or 0, so nothing here throws. The keys must stay the same as in ToJson.
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    const auto list = [&o](const char* key) {
        QStringList items;
        for (const QJsonValue& v : o.value(QLatin1String(key)).toArray())
            items << v.toString();
        return items;
    };
    TAccessImportSummary summary;
    summary.Source = o.value(QLatin1String("source")).toString();
    summary.Target = o.value(QLatin1String("target")).toString();
    summary.Tables = o.value(QLatin1String("tables")).toInt();
    // JSON numbers are read as doubles, which hold row counts exactly up to 2^53.
    summary.Rows = static_cast<qlonglong>(o.value(QLatin1String("rows")).toDouble());
    summary.LeftOutTables = list("leftOutTables");
    summary.LeftOutColumns = list("leftOutColumns");
    summary.Unconverted = list("unconverted");
    return summary;
}

QStringList TAccessImportSummary::Lines() const
{
    QStringList lines;
    // In this case the counts and lists say nothing about the database in use, so this line stands
    // alone.
    if (MadeElsewhere)
        return {QStringLiteral("%1 was imported into %2 by another program at the same time; that database is used.")
                    .arg(QDir::toNativeSeparators(Source), QDir::toNativeSeparators(Target))};
    lines << QStringLiteral("%1 imported into %2: %3 tables, %4 rows.")
                 .arg(QDir::toNativeSeparators(Source), QDir::toNativeSeparators(Target))
                 .arg(Tables)
                 .arg(Rows);
    if (!LeftOutTables.isEmpty())
        lines << QStringLiteral("Tables the suite does not use, left out: %1.").arg(LeftOutTables.join(QStringLiteral(", ")));
    if (!LeftOutColumns.isEmpty())
        lines << QStringLiteral("Columns the suite does not use, left out: %1.").arg(LeftOutColumns.join(QStringLiteral(", ")));
    if (!Unconverted.isEmpty()) {
        lines << QStringLiteral("Values that could not be converted, stored empty:");
        for (const QString& value : Unconverted)
            lines << QStringLiteral("  ") + value;
    }
    return lines;
}

TAccessImportSummary ImportAccessTables(const IAccessTableSource& source, const QString& targetFile,
                                        SuiteSchema::TSuiteBase base, const TImportProgress& progress)
{
    TAccessImportSummary summary;
    summary.Target = targetFile;
    const QStringList sourceTables = source.Tables();
    SuiteSchema::WriteDatabaseFile(targetFile, base, [&](TDbConnection& db) {
        // Rows arrive table by table in the file's order, children possibly before their parents:
        // the keys are checked once, at the end.
        db.Execute(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
        const QStringList targetTables = TargetTables(db);
        // Another application's database given the base's name would become an empty suite
        // database that hides nothing is wrong: refuse it before any row is written.
        const bool any = std::any_of(sourceTables.begin(), sourceTables.end(), [&](const QString& table) {
            return targetTables.contains(table, Qt::CaseInsensitive);
        });
        if (!any)
            throw EAccessError(QStringLiteral("%1 holds none of the tables of %2 (it has %3; %2 has %4)")
                                   .arg(source.Description(), SuiteSchema::Schema(base).BaseName,
                                        sourceTables.isEmpty() ? QStringLiteral("no tables")
                                                               : sourceTables.join(QStringLiteral(", ")),
                                        targetTables.join(QStringLiteral(", ")))
                                   .toStdString());
        for (const QString& table : sourceTables) {
            // From here on the target's spelling, *match, is used for the SQL and the value rules,
            // and the source's spelling for reading and for messages.
            const auto match = std::find_if(targetTables.begin(), targetTables.end(),
                                            [&](const QString& t) { return t.compare(table, Qt::CaseInsensitive) == 0; });
            if (match == targetTables.end()) {
                summary.LeftOutTables << table;
                continue;
            }
            const std::vector<TTargetColumn> target = TargetColumns(db, *match);
            const std::vector<TAccessColumn> columns = source.Columns(table);
            // For every source column the target column it fills, if any.
            std::vector<int> into(columns.size(), -1);
            QStringList names, marks;
            std::vector<TKind> kinds;
            std::vector<const TValueRule*> rules;
            std::vector<bool> required;
            std::vector<int> keys;
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const auto column = std::find_if(target.begin(), target.end(), [&](const TTargetColumn& c) {
                    return c.Name.compare(columns[i].Name, Qt::CaseInsensitive) == 0;
                });
                if (column == target.end()) {
                    summary.LeftOutColumns << table + u'.' + columns[i].Name;
                    continue;
                }
                into[i] = static_cast<int>(names.size());
                names << Quoted(column->Name);
                marks << QStringLiteral("?");
                kinds.push_back(KindOf(column->Type));
                rules.push_back(FindValueRule(*match, column->Name));
                required.push_back(column->NotNull);
                if (column->Key)
                    keys.push_back(static_cast<int>(i));
            }
            // A table whose name matches but none of whose columns do counts as left out, since an
            // INSERT without columns cannot be built. Its columns have already been listed too.
            if (names.isEmpty()) {
                summary.LeftOutTables << table;
                continue;
            }
            // Target columns that the source lacks are not named, so SQLite fills in their default
            // or null.
            const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(Quoted(*match), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
            qlonglong rows = 0;
            // Both are shared by all rows of this table: values is overwritten row by row, and
            // seenKeys starts empty for each table because keys need to be unique only within one.
            QVariantList values(names.size());
            std::unordered_set<QString> seenKeys;
            source.ReadRows(table, [&](const std::vector<QVariant>& row) {
                // Counted before anything can fail, so that messages number rows from 1.
                ++rows;
                // The row by its key, or by its place in the table.
                const auto rowName = [&] {
                    // A compound key reads like "Id=5 Part=2". Null parts are left out, and a row
                    // with no key value at all is named by its number.
                    QStringList key;
                    for (const int k : keys)
                        if (!row[static_cast<std::size_t>(k)].isNull())
                            key << columns[static_cast<std::size_t>(k)].Name + u'=' + row[static_cast<std::size_t>(k)].toString();
                    return key.isEmpty() ? QString::number(rows) : key.join(u' ');
                };
                // Only builds the exception; the places that call it do the throwing.
                const auto damaged = [&](const QString& column, const QString& why) {
                    return EAccessError(QStringLiteral("%1 is damaged: table %2, row %3%4: %5")
                                            .arg(source.Description(), table, rowName(),
                                                 column.isEmpty() ? QString() : QStringLiteral(", column ") + column, why)
                                            .toStdString());
                };
                for (std::size_t i = 0; i < columns.size() && i < row.size(); ++i) {
                    if (into[i] < 0)
                        continue;
                    const auto target = static_cast<std::size_t>(into[i]);
                    const std::optional<QVariant> converted = Convert(row[i], kinds[target]);
                    // Written even when the conversion failed, as the slot would otherwise still
                    // hold the value of the row before.
                    values[into[i]] = converted.value_or(QVariant());
                    if (!converted) {
                        summary.Unconverted << QStringLiteral("%1, row %2, column %3: %4")
                                                   .arg(table, rowName(), columns[i].Name, Shown(row[i]));
                        // The value is listed and the row goes on with null in its place; the
                        // fault and required tests below are passed over for it.
                        continue;
                    }
                    // A value no laboratory can have written is a damaged file: refused whole.
                    std::optional<QString> fault = ValueFault(rules[target], *converted);
                    if (!fault && required[target] && converted->isNull())
                        fault = QStringLiteral("it holds no value, which the column must have");
                    if (fault)
                        throw damaged(columns[i].Name, *fault);
                }
                // An Access table keeps its keys apart: a key met twice is a damaged row.
                if (!keys.empty()) {
                    QStringList key;
                    for (const int k : keys)
                        key << values[into[static_cast<std::size_t>(k)]].toString();
                    // A key with a null part is not compared, since null equals nothing in SQL and
                    // two such rows are not duplicates.
                    const bool keyed = std::none_of(keys.begin(), keys.end(), [&](int k) {
                        return values[into[static_cast<std::size_t>(k)]].isNull();
                    });
                    // The parts are joined with a control character so that different keys stay
                    // different: 1 and 23 would otherwise give the same text as 12 and 3. insert
                    // reports false in second when the key was there already.
                    if (keyed && !seenKeys.insert(key.join(QChar(0x1F))).second)
                        throw damaged(QString(), QStringLiteral("its key is another row's as well"));
                }
                db.Execute(insert, values);
            });
            // Reached only when the table was read to its end; a table without rows counts as
            // well.
            ++summary.Tables;
            summary.Rows += rows;
            if (progress)
                progress(QStringLiteral("%1: %2 rows").arg(*match).arg(rows));
        }
    });
    return summary;
}

std::optional<QString> FindAccessFile(const QString& folder, const QString& baseName)
{
    const QDir dir(folder.isEmpty() ? QDir::currentPath() : folder);
    // The suffix order is the preference: if both files exist, the .mdb is taken and the .accdb is
    // not looked at.
    for (const QString& suffix : {QStringLiteral(".mdb"), QStringLiteral(".accdb")}) {
        const QStringList found = dir.entryList({baseName + suffix}, QDir::Files, QDir::Name | QDir::IgnoreCase);
        // entryList treats the name as a wildcard pattern, so a base name with characters such as
        // * or [ could find other files; the comparison lets only the exact name through, in any
        // case. Sorting by name keeps the choice the same from run to run where names differ only
        // in case.
        for (const QString& name : found)
            if (name.compare(baseName + suffix, Qt::CaseInsensitive) == 0)
                return dir.filePath(name);
    }
    return std::nullopt;
}

std::vector<std::pair<SuiteSchema::TSuiteBase, QString>> AccessFilesToImport(const QString& folder)
{
    std::vector<std::pair<SuiteSchema::TSuiteBase, QString>> files;
    // An empty folder means no files here, whereas FindAccessFile takes it as the current
    // directory; the test must therefore come before that call.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return files;
    for (const SuiteSchema::TBaseSchema& schema : SuiteSchema::AllBases()) {
        const std::optional<QString> access = FindAccessFile(folder, schema.BaseName);
        // A base whose database already exists is skipped, so running the import again does not
        // touch it and takes up only the bases still lacking one.
        if (access && !QFileInfo::exists(QDir(folder).filePath(SuiteSchema::DatabaseFileName(schema.Base))))
            files.emplace_back(schema.Base, *access);
    }
    return files;
}

std::vector<TAccessImportSummary> ImportAccessFolder(const QString& folder, QStringList& failures,
                                                     const TImportProgress& progress)
{
    std::vector<TAccessImportSummary> done;
    // Done before the files are listed, and under the same condition on the folder as in
    // AccessFilesToImport.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        RemoveAbandonedImports(folder);
    for (const auto& [base, access] : AccessFilesToImport(folder)) {
        try {
            if (progress)
                progress(QStringLiteral("%1:").arg(QDir::toNativeSeparators(access)));
            done.push_back(ImportAccessDatabase(access, base, progress));
        } catch (const std::exception& e) {
            failures << QStringLiteral("%1: %2").arg(QFileInfo(access).fileName(), QString::fromUtf8(e.what()));
        }
    }
    return done;
}
