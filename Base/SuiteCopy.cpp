/*
 * Moves the suite's data between two end points, one base at a time. CopyDatabases opens the
 * source of each base and passes it with a target to CopyBase, which brings the target to the
 * schema, empties its tables, refills them through multi-row INSERT statements and compares row
 * counts before committing. Only a missing source database is caught and skipped; other failures
 * travel up as exceptions and end the run. The order from TableOrder drives both steps: filling
 * goes forwards through it, emptying backwards.
 */
#include "SuiteCopy.h"

#include "DbLink.h"
#include "SuiteLinks.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

#include <optional>

using SuiteSchema::TSuiteBase;

namespace SuiteCopy {
namespace {

// Values bound in one INSERT of several rows: well below the limits of both databases.
constexpr int kValuesPerStatement = 3000;
// The server's column that keeps the order rows were written in: filled by the target itself.
const QString kRowOrder = QStringLiteral("rowid");

QString quoted(const QString& name)
{
    return u'"' + name + u'"';
}

[[noreturn]] void fail(const QString& message)
{
    throw EDatabaseError(message.toStdString());
}

// The target's columns that the source has too, in the target's letter case.
QStringList commonColumns(TDbConnection& from, TDbConnection& to, const QString& table)
{
    // Names are matched without regard to case, since the two databases may spell a column
    // differently. A column that only one side has is dropped silently, and the target then fills
    // its own with the default.
    const QStringList source = from.Columns(table);
    QStringList common;
    for (const QString& c : to.Columns(table))
        if (c.compare(kRowOrder, Qt::CaseInsensitive) != 0 && source.contains(c, Qt::CaseInsensitive))
            common << c;
    return common;
}

int count(TDbConnection& db, const QString& table)
{
    return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoted(table))).toInt();
}

int copyTable(TDbConnection& from, TDbConnection& to, const QString& table)
{
    const QStringList columns = commonColumns(from, to, table);
    // With no shared column nothing is inserted; if the source table does hold rows, the count
    // comparison in CopyBase then fails the copy.
    if (columns.isEmpty())
        return 0;
    QStringList names;
    for (const QString& c : columns)
        names << quoted(c);
    const QString list = names.join(QStringLiteral(", "));
    // Three columns give (?, ?, ?). The early return above guarantees at least one column, so the
    // repeat count cannot be negative.
    const QString row = u'(' + QStringLiteral("?, ").repeated(columns.size() - 1) + QStringLiteral("?)");
    // A table of 7 columns gets 3000 / 7 = 428 rows, or 2996 values, per statement; the lower
    // bound of 1 keeps a table wider than the limit moving row by row.
    const int rowsPerStatement = std::max<int>(1, kValuesPerStatement / static_cast<int>(columns.size()));

    // The SELECT and the INSERT share the same column list, so values read by position land in the
    // right column.
    QSqlQuery source = from.Query(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(list, quoted(table)));
    QVariantList values;
    int pending = 0;
    int copied = 0;
    // Builds the statement from pending, not from the full batch size, because the last batch is
    // usually shorter: 1000 rows at 428 per statement go as 428, 428 and 144. The early return
    // covers an empty table or a row count that divides evenly, where an INSERT without rows would
    // be a syntax error.
    const auto flush = [&] {
        if (pending == 0)
            return;
        QStringList rows;
        for (int i = 0; i < pending; ++i)
            rows << row;
        to.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(quoted(table), list, rows.join(u',')), values);
        copied += pending;
        values.clear();
        pending = 0;
    };
    while (source.next()) {
        for (int i = 0; i < columns.size(); ++i)
            values << source.value(i);
        if (++pending == rowsPerStatement)
            flush();
    }
    flush();
    return copied;
}

// Identity columns count on from where the rows copied end, so that a row added later gets a
// number of its own.
void advanceNumbering(TDbConnection& to, const QString& table)
{
    // A SQLite target needs no such step, as it normally numbers new rows from the largest number
    // present.
    if (!to.IsServer())
        return;
    QSqlQuery q = to.Query(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = ? "
                                          "AND table_name = ? AND is_identity = 'YES'"),
                           {to.Schema(), table.toLower()});
    QStringList identities;
    while (q.next())
        identities << q.value(0).toString();
    // The false makes setval hand out the given value itself next: a largest number of 44 gives
    // 45, and an empty table gives 0 + 1 = 1. PostgreSQL parses the first argument of
    // pg_get_serial_sequence as an identifier, hence the quotes inside it, but takes the second
    // literally, so the column goes in bare.
    for (const QString& column : identities)
        to.Scalar(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), COALESCE(MAX(%1), 0) + 1, false) FROM %2")
                      .arg(quoted(column), quoted(table)),
                  {quoted(to.Schema()) + u'.' + quoted(table.toLower()), column});
}

TDbLink FileLink(const QString& file)
{
    TDbLink link;
    link.DataSource = QFileInfo(file).absoluteFilePath();
    return link;
}

QString baseLabel(TSuiteBase base)
{
    return SuiteSchema::Schema(base).BaseName;
}

} // namespace

QStringList TableOrder(TSuiteBase base)
{
    // The fixed lists must be kept in step with the schema: a table of these bases that is not
    // named here is neither emptied nor copied. The other bases rely on the schema listing a table
    // before those that refer to it.
    switch (base) {
    case TSuiteBase::Materials:
        return {QStringLiteral("Materials"), QStringLiteral("Compounds"), QStringLiteral("Elements"),
                QStringLiteral("EnergySections")};
    case TSuiteBase::Absorptions:
        return {QStringLiteral("Absorption")};
    default:
        break;
    }
    QStringList names;
    for (const SuiteSchema::TTable& t : SuiteSchema::Schema(base).Tables)
        names << t.Name;
    return names;
}

int CopyBase(TDbConnection& from, TDbConnection& to, TSuiteBase base, const TProgress& progress)
{
    // Has to come first, because the table checks and the column matching below look at what the
    // target has by then.
    SuiteSchema::EnsureSchema(to, base);
    const QStringList order = TableOrder(base);
    QStringList present;
    // A table that the source lacks is left out of every later step, so the target's own rows in
    // it stay.
    for (const QString& table : order)
        if (from.HasTable(table) && to.HasTable(table))
            present << table;
    int total = 0;
    TTransaction transaction(to);
    // Rows that name others go first, so that no cascade or key stands in the way.
    for (auto it = present.crbegin(); it != present.crend(); ++it)
        to.Execute(QStringLiteral("DELETE FROM %1").arg(quoted(*it)));
    for (const QString& table : present) {
        const int rows = copyTable(from, to, table);
        advanceNumbering(to, table);
        total += rows;
        if (progress)
            progress(QStringLiteral("%1.%2: %3 rows").arg(baseLabel(base), table).arg(rows));
    }
    // Counting before Commit sees the new rows while they can still be given up: a mismatch leaves
    // through fail with the transaction uncommitted.
    for (const QString& table : present) {
        const int expected = count(from, table);
        const int found = count(to, table);
        if (expected != found)
            fail(QStringLiteral("Copy of %1.%2 into %3: %4 rows in the source, %5 in the copy")
                     .arg(baseLabel(base), table, to.Description())
                     .arg(expected)
                     .arg(found));
    }
    transaction.Commit();
    return total;
}

TDbLink ServerLink(const QString& serverLink, TSuiteBase base)
{
    TDbLink link = ReadLinkFile(serverLink);
    if (link.Provider != TDbProvider::PostgreSQL)
        fail(QStringLiteral("The link %1 names no database server").arg(serverLink));
    // Overwrites the schema read from the file, which lets one link file serve all bases.
    link.Schema = DefaultSchema(baseLabel(base));
    return link;
}

TServerTimeLimits CopyTimeLimits()
{
    using namespace std::chrono_literals;
    return {10s, 5min, 6min};
}

int CopyDatabases(const QString& from, const QString& to, const TProgress& progress)
{
    const bool fromServer = SuiteLinks::IsServerLink(from);
    const bool toServer = SuiteLinks::IsServerLink(to);
    if (!fromServer && !QFileInfo(from).isDir())
        fail(QStringLiteral("%1 is neither a databases folder nor a server link (.udl)").arg(from));
    const auto say = [&](const QString& line) {
        if (progress)
            progress(line);
    };
    int copied = 0;
    for (const SuiteSchema::TBaseSchema& b : SuiteSchema::AllBases()) {
        const QString file = QDir(from).filePath(SuiteSchema::DatabaseFileName(b.Base));
        // Being optional, the source can be opened inside the try block and used after it. The
        // catch thus covers the opening alone, and a missing database reported while copying is
        // not mistaken for a source to skip.
        std::optional<TDbConnection> source;
        try {
            if (fromServer)
                source.emplace(TDbConnection::OpenExisting(ServerLink(from, b.Base)));
            else // a laboratory's Access file of the base is imported beside it first
                source.emplace(SuiteLinks::OpenExistingDatabase(FileLink(file), false));
        } catch (const EDatabaseMissing&) {
            say(QStringLiteral("%1: not in the source, skipped").arg(b.BaseName));
            continue;
        }
        // The target is touched only once the source is open, so a skipped base leaves its old
        // copy alone.
        if (toServer) {
            TDbConnection target = TDbConnection::Open(ServerLink(to, b.Base));
            // The lambda may be run again after a failed attempt: CopyBase starts by emptying the
            // tables, so a repeat does not double the rows.
            SaveWithRetries(target, [&] { CopyBase(*source, target, b.Base, progress); });
        } else {
            SuiteSchema::WriteDatabaseFile(QDir(to).filePath(SuiteSchema::DatabaseFileName(b.Base)), b.Base,
                                           [&](TDbConnection& target) { CopyBase(*source, target, b.Base, progress); });
        }
        ++copied;
    }
    say(QStringLiteral("%1 databases copied, row counts checked").arg(copied));
    return copied;
}

} // namespace SuiteCopy
