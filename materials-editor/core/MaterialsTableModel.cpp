/*
 * Holds a copy of the rows of table Materials in memory and serves them to a Qt view cell by cell.
 * Load and LoadNumbers both go through Read, which queries with the current sort and then swaps
 * the rows inside a model reset. A changed sort therefore shows only after the next load. Row
 * indexes hold until then; the material number is what identifies a row across loads, with
 * MaterialNumber and RowOfNumber converting between the two.
 */
#include "MaterialsTableModel.h"

#include "LFormatNIVO.h"

#include <QSqlQuery>
#include <QStringList>

namespace {
// Indexed by TColumn, so the order must follow that enum; otherwise a click on one column would
// sort on another field.
const char* const kFields[] = {"Number", "Color", "ShortNameRu", "LongNameRu", "ShortNameEn",
                               "LongNameEn", "Density", "AtomicMass", "Formula"};
} // namespace

TMaterialsTableModel::TMaterialsTableModel(QObject* parent) : QAbstractTableModel(parent) {}

QString TMaterialsTableModel::OrderBy() const
{
    // An out-of-range sort column falls back to Number. Field names in the clause come from
    // kFields alone, never from text passed in.
    const int c = FSortColumn >= 0 && FSortColumn < colCount ? FSortColumn : 0;
    return QString::fromLatin1(kFields[c]).toUpper() + (FAscending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
}

void TMaterialsTableModel::Read(TDbConnection& db, const QString& where, const QVariantList& params)
{
    // Read first: rows that cannot be read (a server away) leave the rows shown as they were.
    std::vector<TRow> rows;
    // The trailing Number settles ties, so rows with equal colour or density keep the same order
    // at each reload. The values are read below by position, so the field list and the indexes
    // must change together.
    QSqlQuery q = db.Query(QStringLiteral("SELECT Number, Color, ShortNameRu, LongNameRu, ShortNameEn, LongNameEn, "
                                          "Density, AtomicMass, Formula FROM Materials %1 ORDER BY %2, Number")
                               .arg(where, OrderBy()),
                           params);
    while (q.next()) {
        TRow r;
        r.number = q.value(0).toInt();
        r.color = q.value(1).toInt();
        // Fields 2 to 5 fill names[0] to names[3] in column order, which data() and ShortName()
        // count on.
        for (int i = 0; i < 4; ++i)
            r.names[i] = q.value(2 + i).toString();
        r.density = q.value(6).toDouble();
        r.atomicMass = q.value(7).toDouble();
        r.formula = q.value(8).toString();
        rows.push_back(std::move(r));
    }
    // The reset makes views drop their indexes, so a caller that wants the same material current
    // again has to find its row anew by number.
    beginResetModel();
    FRows = std::move(rows);
    endResetModel();
}

void TMaterialsTableModel::Load(TDbConnection& db)
{
    Read(db, QString(), {});
}

void TMaterialsTableModel::LoadNumbers(TDbConnection& db, const std::vector<int>& numbers)
{
    // No query is possible here: an empty IN list is not standard SQL, and leaving the condition
    // out would read the whole table.
    if (numbers.empty()) {
        beginResetModel();
        FRows.clear();
        endResetModel();
        return;
    }
    QStringList marks;
    QVariantList params;
    // One placeholder per number, in step with params: {4, 9} gives "WHERE Number IN (?, ?)".
    for (int n : numbers) {
        marks << QStringLiteral("?");
        params << n;
    }
    Read(db, QStringLiteral("WHERE Number IN (%1)").arg(marks.join(QStringLiteral(", "))), params);
}

int TMaterialsTableModel::MaterialNumber(int row) const
{
    return row >= 0 && row < static_cast<int>(FRows.size()) ? FRows[static_cast<std::size_t>(row)].number : -1;
}

int TMaterialsTableModel::RowOfNumber(int number) const
{
    for (std::size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].number == number)
            return static_cast<int>(i);
    return -1;
}

QString TMaterialsTableModel::ShortName(int row, bool russian) const
{
    if (row < 0 || row >= static_cast<int>(FRows.size()))
        return {};
    const TRow& r = FRows[static_cast<std::size_t>(row)];
    return MaterialNames::InLanguage(russian, r.names[0], r.names[2]);
}

void TMaterialsTableModel::SetTitles(const QStringList& titles)
{
    FTitles = titles;
    emit headerDataChanged(Qt::Horizontal, 0, colCount - 1);
}

int TMaterialsTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: cells have no children, so a valid parent gets 0 rows and, below, 0
    // columns.
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TMaterialsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : colCount;
}

// For example, 255 gives pure red and 16711680 (0xFF0000) pure blue; bits above the low 24 are
// ignored.
QColor TMaterialsTableModel::StoredColor(int value)
{
    // Stored as the classic colour value: red in the low byte.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

QVariant TMaterialsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(FRows.size()))
        return {};
    const TRow& r = FRows[static_cast<std::size_t>(index.row())];
    const int c = index.column();
    // The swatch is background only; returning here keeps the raw colour number from showing as
    // text or tooltip.
    if (c == colColor)
        return role == Qt::BackgroundRole ? QVariant(StoredColor(r.color)) : QVariant();
    if (role == Qt::TextAlignmentRole && (c == colNumber || c == colDensity || c == colAtomicMass))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (c) {
    case colNumber: return r.number;
    case colDensity: return QString::number(r.density, 'g', 7);
    // A mass of 0 or less is shown as an empty cell.
    case colAtomicMass: return r.atomicMass > 0 ? QString::number(r.atomicMass, 'g', 7) : QString();
    case colFormula: return r.formula;
    // The four name columns are consecutive in TColumn: colLongNameEn (5) minus colShortNameRu (2)
    // gives names[3].
    default: return r.names[c - colShortNameRu];
    }
}

QVariant TMaterialsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Sections without a title, as before the first SetTitles, get Qt's default header, the
    // section number counted from 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= FTitles.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return FTitles[section];
}
