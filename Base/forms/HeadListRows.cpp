/*
 * Cuts cells out of tab-separated row texts, orders rows by one of those cells, and turns a
 * selection into a QVariant and back. A sort starts in SortHeadListRows, which wraps the
 * comparison and the direction into a callback on row indexes, and QuickSort calls that back while
 * it exchanges rows. The default comparison cuts both cells out of their rows anew on each call.
 * Nothing is kept between calls.
 */
#include "HeadListRows.h"

#include <QList>

#include <utility>

QString HeadListCell(const QString& rowText, int column)
{
    if (column < 0)
        return QString();
    qsizetype start = 0;
    // Each turn moves start past one more TAB. For "a\tbc\td" and column 1 it runs once, start
    // becomes 2, the next TAB is at 4, and the cell is the 2 characters "bc".
    for (int c = 0; c < column; ++c) {
        const qsizetype tab = rowText.indexOf(QLatin1Char('\t'), start);
        if (tab < 0)
            return QString();
        start = tab + 1;
    }
    const qsizetype end = rowText.indexOf(QLatin1Char('\t'), start);
    // A length of -1 makes mid take the whole rest, which is how the last cell, with no TAB after
    // it, is read.
    return rowText.mid(start, end < 0 ? -1 : end - start);
}

namespace {

QChar FoldAscii(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 'a' + 'A') : c;
}

} // namespace

int CompareHeadListCells(int column, const QString& item1, const QString& item2)
{
    const QString a = HeadListCell(item1, column);
    const QString b = HeadListCell(item2, column);
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QChar x = FoldAscii(a[i]);
        const QChar y = FoldAscii(b[i]);
        if (x != y)
            return x.unicode() < y.unicode() ? -1 : 1;
    }
    // One cell is the beginning of the other here, so the shorter goes first; an empty cell
    // precedes every filled one.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

namespace {

// The quicksort of a string list: the pivot is a row index that follows the row through exchanges.
// The scans stop at the range's ends, so an inconsistent comparison cannot run past them.
void QuickSort(std::vector<THeadListRow>& rows, int l, int r, const std::function<int(int, int)>& cmp)
{
    int i = l;
    do {
        i = l;
        int j = r;
        // Texts 3, 1, 2 start with p = 1: rows 0 and 1 are exchanged, p follows its row to 0, and
        // the scans cross at i = 1, j = 0.
        int p = (l + r) / 2;
        do {
            while (i < r && cmp(i, p) < 0)
                ++i;
            while (j > l && cmp(j, p) > 0)
                --j;
            if (i <= j) {
                if (i != j)
                    std::swap(rows[i], rows[j]);
                if (p == i)
                    p = j;
                else if (p == j)
                    p = i;
                ++i;
                --j;
            }
        } while (i <= j);
        if (l < j)
            QuickSort(rows, l, j, cmp);
        // Only the left part recurses; the right part, from i on, is the next turn of the outer
        // loop.
        l = i;
    } while (i < r);
}

} // namespace

void SortHeadListRows(std::vector<THeadListRow>& rows, int column, bool ascending,
                      const THeadListCompare& compare)
{
    if (rows.size() < 2)
        return;
    // The conditional yields a temporary whose life this reference extends to the end of the
    // function, so the lambda can hold it by reference.
    const THeadListCompare& order = compare ? compare : THeadListCompare(CompareHeadListCells);
    const auto cmp = [&](int a, int b) {
        const int c = order(column, rows[a].Text, rows[b].Text);
        return ascending ? c : -c;
    };
    QuickSort(rows, 0, int(rows.size()) - 1, cmp);
}

QVariant HeadListSelectionValue(const std::vector<int>& selectedRows)
{
    if (selectedRows.empty())
        return QVariant(-1);
    if (selectedRows.size() == 1)
        return QVariant(selectedRows.front());
    return QVariant::fromValue(QList<int>(selectedRows.begin(), selectedRows.end()));
}

std::vector<int> HeadListRowsOfValue(const QVariant& value, int rowCount)
{
    std::vector<int> rows;
    // The lower bound also drops -1, so the value of an empty selection reads back as no rows.
    // Order and duplicates are kept.
    const auto add = [&](int row) {
        if (row >= 0 && row < rowCount)
            rows.push_back(row);
    };
    if (value.typeId() == QMetaType::Int) {
        add(value.toInt());
    } else if (value.metaType() == QMetaType::fromType<QList<int>>()) {
        for (int row : value.value<QList<int>>())
            add(row);
    } else if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant& v : value.toList())
            if (v.typeId() == QMetaType::Int)
                add(v.toInt());
    }
    return rows;
}
