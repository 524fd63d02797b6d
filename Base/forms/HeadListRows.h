#pragma once
// The rows of the header list box without a window: a row is one text whose cells are separated by
// TAB characters (cell i belongs to the header section at position i), with an attached value that
// travels with it. Cell access, the sort of the rows by one column and the value form of a
// selection live here so that they are tested without showing the control.

#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

struct THeadListRow
{
    QString Text;
    QVariant Data; // the attached object; moves with the row when the rows are sorted
};

// Cell `column` (from 0) of a row text: the text after the column-th TAB up to the next TAB or the
// end. A column beyond the last TAB (or a negative one) gives an empty string.
QString HeadListCell(const QString& rowText, int column);

// The order of two rows: below 0 when item1 goes first, above 0 when item2 does, 0 when equal.
using THeadListCompare = std::function<int(int column, const QString& item1, const QString& item2)>;

// The default comparison: the cells in `column`, ignoring the case of ASCII letters.
int CompareHeadListCells(int column, const QString& item1, const QString& item2);

// Sorts the rows in place by `column` with the quicksort of a string list (not stable: rows that
// compare equal may change order). `compare` replaces the default comparison when given; its
// result is negated for a descending sort. A comparison that is not a consistent order cannot make
// the sort leave the rows.
void SortHeadListRows(std::vector<THeadListRow>& rows, int column, bool ascending,
                      const THeadListCompare& compare = {});

// The value form of a selection (rows in ascending order): -1 for none, the row for one, a list of
// the rows (QList<int>) for several.
QVariant HeadListSelectionValue(const std::vector<int>& selectedRows);

// The rows a selection value names: an int other than -1 names one row, a list (of ints or of
// variants holding ints) names each of its elements; rows outside 0 .. rowCount - 1 and values of
// other types name nothing.
std::vector<int> HeadListRowsOfValue(const QVariant& value, int rowCount);
