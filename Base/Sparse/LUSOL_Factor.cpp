// The factorisation of LuFactorize: threshold rook pivoting with a Markowitz search over the active
// submatrix, a dense complete-pivoting finish once the remainder is dense, and the singularity check
// of U. The active submatrix is held by rows (values) with row lists per column (patterns); the
// column lists may hold stale rows, which are cleaned whenever a column is scanned.

#include "LUSOL.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace {

// One stored entry of an active row or of a finished row of U; the row index is implied by the
// container that holds it.
struct TEntry
{
    int col;
    double val;
};

// Items (rows or columns) in doubly linked lists by their count, so the Markowitz search visits
// them in order of increasing count. Items with count 0 are in no list.
class TCountLists
{
public:
    // Bucket maxCount + 1 exists on top of the real counts, so MaxCount() is one more than the
    // constructor argument. Items are numbered from 1, and -1 marks the end of a list.
    TCountLists(int items, int maxCount)
        : FHead(static_cast<std::size_t>(maxCount) + 2, -1), FNext(static_cast<std::size_t>(items) + 1, -1),
          FPrev(static_cast<std::size_t>(items) + 1, -1), FCount(static_cast<std::size_t>(items) + 1, 0)
    {
    }
    int Count(int item) const { return FCount[static_cast<std::size_t>(item)]; }
    // A count past the last bucket yields an empty list. FindPivot relies on this because it runs
    // one counter over both lists: with m = 3 and n = 5 the column buckets end at 4 and the row
    // buckets at 6, so First(5) on the columns must return -1.
    int First(int count) const
    {
        return count < static_cast<int>(FHead.size()) ? FHead[static_cast<std::size_t>(count)] : -1;
    }
    int Next(int item) const { return FNext[static_cast<std::size_t>(item)]; }
    int MaxCount() const { return static_cast<int>(FHead.size()) - 1; }

    // Moves an item to the front of the list for its new count; a count of 0 takes it out of the
    // search altogether. Counts above MaxCount() share the last bucket.
    void Set(int item, int count)
    {
        // Must come before FCount is overwritten, since Unlink finds the item's present bucket
        // from the old count.
        Unlink(item);
        FCount[static_cast<std::size_t>(item)] = count;
        if (count <= 0)
            return;
        const auto c = static_cast<std::size_t>(std::min(count, MaxCount()));
        const auto it = static_cast<std::size_t>(item);
        FNext[it] = FHead[c];
        FPrev[it] = -1;
        if (FHead[c] >= 0)
            FPrev[static_cast<std::size_t>(FHead[c])] = item;
        FHead[c] = item;
    }

private:
    void Unlink(int item)
    {
        const auto it = static_cast<std::size_t>(item);
        if (FCount[it] <= 0)
            return;
        const auto c = static_cast<std::size_t>(std::min(FCount[it], MaxCount()));
        // An item without a predecessor is the head of its bucket, so the head is moved on instead
        // of a neighbour's link.
        if (FPrev[it] >= 0)
            FNext[static_cast<std::size_t>(FPrev[it])] = FNext[it];
        else
            FHead[c] = FNext[it];
        if (FNext[it] >= 0)
            FPrev[static_cast<std::size_t>(FNext[it])] = FPrev[it];
        FNext[it] = FPrev[it] = -1;
    }

    // FHead is indexed by count, the other three by item. FCount keeps the unclamped count, which
    // is what Count() returns and the merit is computed from.
    std::vector<int> FHead, FNext, FPrev, FCount;
};

// A pivot candidate. The default merit, the largest long long, stands for "none found yet", so the
// first acceptable entry always wins against it.
struct TPivot
{
    int row = 0, col = 0;
    double val = 0;
    long long merit = std::numeric_limits<long long>::max();
};

// Holds the working copy of one factorisation. Run loads the entries, then alternates FindPivot
// and Eliminate until nothing is left or DenseFinish takes over, and finally StoreFactors writes
// the result into LU and SingularityCheck judges the diagonal. An object serves one Run, as the
// pivots and factors gathered are never reset.
class TFactorizer
{
public:
    // The column lists hold n items with counts up to m, the row lists the reverse. m and n are
    // declared ahead of the lists and vectors, so they are already set when those are sized.
    explicit TFactorizer(TLUSOLrec& lu)
        : LU(lu), m(lu.m), n(lu.n), colLists(n, m), rowLists(m, n),
          rowDone(static_cast<std::size_t>(m) + 1, 0), colDone(static_cast<std::size_t>(n) + 1, 0),
          amaxr(static_cast<std::size_t>(m) + 1, 0.0), rowStamp(static_cast<std::size_t>(m) + 1, 0),
          colStamp(static_cast<std::size_t>(n) + 1, 0), position(static_cast<std::size_t>(n) + 1, 0),
          cmaxCache(static_cast<std::size_t>(n) + 1, 0.0), cmaxValid(static_cast<std::size_t>(n) + 1, 0),
          colCount(static_cast<std::size_t>(n) + 1, 0)
    {
    }
    int Run();

private:
    int LoadEntries();
    double RowMax(int i) const;
    double ColumnMax(int j);
    const std::vector<int>& CleanColumn(int j);
    double ValueAt(int i, int j) const;
    bool FindPivot(TPivot& best, bool columnsOnly);
    void Consider(TPivot& best, int i, int j, double v, double colMax, long long merit) const;
    void Eliminate(const TPivot& p);
    void DenseFinish();
    int StoreFactors();
    int SingularityCheck();

    TLUSOLrec& LU;
    const int m, n;
    double small = 0, ltol = 0;
    TCountLists colLists, rowLists;
    // An active row holds its entries in no particular order, and none in a column already
    // pivoted. This is the only place where active values live; cols has just row numbers, so a
    // column value is found by searching the row.
    std::vector<std::vector<TEntry>> rows;
    std::vector<std::vector<int>> cols;
    std::vector<char> rowDone, colDone;
    std::vector<double> amaxr;
    // Stamps mark membership without clearing an array between uses: an element counts as marked
    // only if it equals the current stamp value, and raising that value unmarks everything at
    // once. position is meaningful only where colStamp is current.
    std::vector<int> rowStamp, colStamp, position;
    int rowStampValue = 0, colStampValue = 0;
    std::vector<double> cmaxCache; // column maxima, valid until the column changes
    std::vector<char> cmaxValid;
    std::vector<int> colCount; // exact entry counts (the lists may hold stale rows)
    // Number of entries held in the rows not yet pivoted. It drives the density test and ends the
    // main loop at 0, so every insertion or removal in Eliminate must adjust it.
    long long activeEntries = 0;
    // The factors in pivot order: U rows (pivot first) and L columns (row, multiplier).
    std::vector<std::pair<int, int>> pivots; // (row, col)
    // pivots, uRows and lCols grow together, one element per pivot, so index k - 1 in each
    // describes pivot k. StoreFactors depends on that.
    std::vector<std::vector<TEntry>> uRows;
    std::vector<std::vector<std::pair<int, double>>> lCols;
    double lmax = 0;
    int denseSize = 0;
};

// Copies the triplets out of LU into rows and cols, after which LU's own arrays are free to be
// overwritten by the factors. An error code is returned before any row or column list has been
// built.
int TFactorizer::LoadEntries()
{
    struct T
    {
        int row, col;
        double val;
    };
    std::vector<T> entries;
    entries.reserve(static_cast<std::size_t>(LU.nelem));
    double amax = 0;
    for (int k = 1; k <= LU.nelem; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        const double v = LU.a[kk];
        // A NaN fails this comparison, so it is not dropped here but goes on to the finiteness
        // test below and is reported.
        if (std::abs(v) <= small)
            continue;
        const int i = LU.indc[kk], j = LU.indr[kk];
        if (i < 1 || i > m || j < 1 || j > n || !std::isfinite(v))
            return luIndexError;
        entries.push_back({i, j, v});
        amax = std::max(amax, std::abs(v));
    }
    // Sorting by column and then row puts equal pairs next to each other, so comparing neighbours
    // finds every duplicate.
    std::sort(entries.begin(), entries.end(),
              [](const T& x, const T& y) { return x.col != y.col ? x.col < y.col : x.row < y.row; });
    for (std::size_t k = 1; k < entries.size(); ++k)
        if (entries[k].col == entries[k - 1].col && entries[k].row == entries[k - 1].row)
            return luDuplicate;
    LU.parmlu[luAmax] = amax;
    rows.assign(static_cast<std::size_t>(m) + 1, {});
    cols.assign(static_cast<std::size_t>(n) + 1, {});
    for (const T& e : entries) {
        rows[static_cast<std::size_t>(e.row)].push_back({e.col, e.val});
        cols[static_cast<std::size_t>(e.col)].push_back(e.row);
    }
    activeEntries = static_cast<long long>(entries.size());
    return luOk;
}

double TFactorizer::RowMax(int i) const
{
    double mx = 0;
    for (const TEntry& e : rows[static_cast<std::size_t>(i)])
        mx = std::max(mx, std::abs(e.val));
    return mx;
}

// Linear search of the row. Since stored entries exceed the zero tolerance in magnitude, a result
// of 0 means that the row does not hold the column.
double TFactorizer::ValueAt(int i, int j) const
{
    for (const TEntry& e : rows[static_cast<std::size_t>(i)])
        if (e.col == j)
            return e.val;
    return 0;
}

// Drops rows that are pivoted, no longer hold the column, or appear twice.
const std::vector<int>& TFactorizer::CleanColumn(int j)
{
    std::vector<int>& list = cols[static_cast<std::size_t>(j)];
    ++rowStampValue;
    std::size_t keep = 0;
    for (int i : list) {
        const auto ii = static_cast<std::size_t>(i);
        // A row appears twice when its entry cancelled, leaving the old row number in the list,
        // and a later elimination step filled the same place again. The stamp keeps the first
        // occurrence only.
        if (rowDone[ii] || rowStamp[ii] == rowStampValue || ValueAt(i, j) == 0)
            continue;
        rowStamp[ii] = rowStampValue;
        // Compacts in place: keep never overtakes the read position, so no unread row number is
        // overwritten.
        list[keep++] = i;
    }
    list.resize(keep);
    return list;
}

// Besides the maximum, this leaves the column list clean, and FindPivot then walks the list
// directly. A cached result is still clean, because Eliminate invalidates every remaining column
// of the pivot row, and no other remaining column changes.
double TFactorizer::ColumnMax(int j)
{
    const auto jj = static_cast<std::size_t>(j);
    if (cmaxValid[jj])
        return cmaxCache[jj];
    double mx = 0;
    for (int i : CleanColumn(j))
        mx = std::max(mx, std::abs(ValueAt(i, j)));
    cmaxValid[jj] = 1;
    cmaxCache[jj] = mx;
    return mx;
}

// Threshold rook test: at least 1/Ltol of the largest element of its column and of its row. The
// least merit wins, the larger magnitude on equal merit.
void TFactorizer::Consider(TPivot& best, int i, int j, double v, double colMax, long long merit) const
{
    const double a = std::abs(v);
    // Written as products to avoid dividing. With ltol = 10 and a column maximum of 5, a magnitude
    // of 0.5 passes (0.5 * 10 = 5) and 0.4 does not. The column half of the test is what bounds
    // the multipliers of L by ltol.
    if (a * ltol < colMax || a * ltol < amaxr[static_cast<std::size_t>(i)])
        return;
    if (merit < best.merit || (merit == best.merit && a > std::abs(best.val)))
        best = {i, j, v, merit};
}

// Visits columns, then rows, of count 1, 2, 3 and so on, and passes their entries to Consider. The
// merit (column count - 1) * (row count - 1) bounds the fill-in a pivot can cause; a singleton has
// merit 0 and ends the search at once.
bool TFactorizer::FindPivot(TPivot& best, bool columnsOnly)
{
    const int maxCol = std::max(LU.luparm[luMaxSearch], 1);
    const int maxRow = std::max(maxCol - 1, 1);
    int colsSeen = 0, rowsSeen = 0;
    // Enough once a pivot is held and the columns (or, but for the columns-only search, the rows)
    // examined reach their limit: a long run of rows of one count is not searched through.
    auto enough = [&] {
        return best.merit == 0 ||
               (best.merit != TPivot{}.merit && (colsSeen >= maxCol || (!columnsOnly && rowsSeen >= maxRow)));
    };
    const int top = std::max(colLists.MaxCount(), rowLists.MaxCount());
    for (int count = 1; count <= top; ++count) {
        // Every row and column of a smaller count has been examined: no entry left can have a
        // merit below (count - 1)^2.
        const long long floor = static_cast<long long>(count - 1) * (count - 1);
        // For example, at count 3 the floor is 4, so a held pivot of merit 4 or less is accepted
        // without looking further.
        if (best.merit <= floor)
            return true;
        for (int j = colLists.First(count); j >= 0; j = colLists.Next(j)) {
            // Has to run before the loop below, which reads the column list that this call cleans.
            const double cmax = ColumnMax(j);
            for (int i : cols[static_cast<std::size_t>(j)])
                Consider(best, i, j, ValueAt(i, j), cmax,
                         static_cast<long long>(count - 1) * (rowLists.Count(i) - 1));
            ++colsSeen;
            if (enough())
                return true;
        }
        if (columnsOnly)
            continue;
        for (int i = rowLists.First(count); i >= 0; i = rowLists.Next(i)) {
            for (const TEntry& e : rows[static_cast<std::size_t>(i)])
                Consider(best, i, e.col, e.val, ColumnMax(e.col),
                         static_cast<long long>(colLists.Count(e.col) - 1) * (count - 1));
            ++rowsSeen;
            if (enough())
                return true;
        }
    }
    return best.merit != TPivot{}.merit;
}

// Removes the pivot row and column from the active submatrix and subtracts multiples of the pivot
// row from the rows that hold the pivot column. With pivot 4 and a row entry of 2 below it, the
// multiplier is 0.5; a pivot row value of 3 turns that row's 1 into -0.5, or creates a fill-in of
// -1.5 where it had nothing.
void TFactorizer::Eliminate(const TPivot& p)
{
    const auto pr = static_cast<std::size_t>(p.row);
    pivots.emplace_back(p.row, p.col);
    // The pivot goes first and the rest follows in any order. The loops from t = 1 below and the
    // readers of u.front() depend on this place.
    std::vector<TEntry> u{{p.col, p.val}};
    for (const TEntry& e : rows[pr]) {
        --colCount[static_cast<std::size_t>(e.col)];
        if (e.col != p.col)
            u.push_back(e);
    }
    // Marked before CleanColumn is called, so that the pivot row is not among its own targets.
    rowDone[pr] = 1;
    colDone[static_cast<std::size_t>(p.col)] = 1;
    activeEntries -= static_cast<long long>(rows[pr].size());
    rows[pr].clear();
    rowLists.Set(p.row, 0);

    // A copy, because CleanColumn returns a reference to the very list that the next line clears.
    const std::vector<int> targets = CleanColumn(p.col);
    cols[static_cast<std::size_t>(p.col)].clear();
    colCount[static_cast<std::size_t>(p.col)] = 0;
    colLists.Set(p.col, 0);

    std::vector<std::pair<int, double>> lcol;
    for (int i : targets) {
        std::vector<TEntry>& row = rows[static_cast<std::size_t>(i)];
        // Always found: CleanColumn has just kept only rows with a nonzero value in this column.
        const auto at = std::find_if(row.begin(), row.end(), [&](const TEntry& e) { return e.col == p.col; });
        // Taken before the entry is overwritten by the last one of the row, which is how it is
        // removed without shifting the others.
        const double l = at->val / p.val;
        *at = row.back();
        row.pop_back();
        --activeEntries;
        lcol.emplace_back(i, l);
        lmax = std::max(lmax, std::abs(l));

        // Index the row by column, so each pivot row entry finds its partner in constant time.
        // Fill-ins appended below need no stamp, as the columns in u are all different.
        ++colStampValue;
        for (std::size_t idx = 0; idx < row.size(); ++idx) {
            colStamp[static_cast<std::size_t>(row[idx].col)] = colStampValue;
            position[static_cast<std::size_t>(row[idx].col)] = static_cast<int>(idx);
        }
        for (std::size_t t = 1; t < u.size(); ++t) {
            const auto k = static_cast<std::size_t>(u[t].col);
            if (colStamp[k] == colStampValue) {
                row[static_cast<std::size_t>(position[k])].val -= l * u[t].val;
            } else {
                row.push_back({u[t].col, -l * u[t].val});
                cols[k].push_back(i);
                ++colCount[k];
                ++activeEntries;
            }
        }
        // Entries cancelled to the zero tolerance are dropped (their column lists are cleaned later).
        const auto removed =
            std::remove_if(row.begin(), row.end(), [&](const TEntry& e) { return std::abs(e.val) <= small; });
        activeEntries -= static_cast<long long>(row.end() - removed);
        row.erase(removed, row.end());
        // The row maximum and count must be renewed here, after the dropping; Consider and the row
        // lists use them without checking the row again.
        amaxr[static_cast<std::size_t>(i)] = RowMax(i);
        rowLists.Set(i, static_cast<int>(row.size()));
    }
    // The columns are relinked once, after all target rows are done, rather than at each fill-in.
    // Their cached maxima are void, since they lost the pivot row and may have changed values.
    for (std::size_t t = 1; t < u.size(); ++t) {
        const auto k = static_cast<std::size_t>(u[t].col);
        colLists.Set(u[t].col, colCount[k]);
        cmaxValid[k] = 0;
    }
    uRows.push_back(std::move(u));
    lCols.push_back(std::move(lcol));
}

// Complete pivoting on a dense copy of the remainder: the largest element is the next pivot until
// none exceeds the zero tolerance; the columns left take no pivot.
void TFactorizer::DenseFinish()
{
    std::vector<int> rIdx, cIdx;
    for (int i = 1; i <= m; ++i)
        if (!rowDone[static_cast<std::size_t>(i)] && !rows[static_cast<std::size_t>(i)].empty())
            rIdx.push_back(i);
    for (int j = 1; j <= n; ++j)
        if (!colDone[static_cast<std::size_t>(j)])
            cIdx.push_back(j);
    const std::size_t nr = rIdx.size(), nc = cIdx.size();
    // Maps a column number to its place in the dense copy. Active rows hold no pivoted column, so
    // the -1 of those columns is never used as an index.
    std::vector<int> colOf(static_cast<std::size_t>(n) + 1, -1);
    for (std::size_t c = 0; c < nc; ++c)
        colOf[static_cast<std::size_t>(cIdx[c])] = static_cast<int>(c);
    // Row-major, nr rows of nc values: element (r, c) lies at r * nc + c.
    std::vector<double> D(nr * nc, 0.0);
    for (std::size_t r = 0; r < nr; ++r)
        for (const TEntry& e : rows[static_cast<std::size_t>(rIdx[r])])
            D[r * nc + static_cast<std::size_t>(colOf[static_cast<std::size_t>(e.col)])] = e.val;
    denseSize = static_cast<int>(std::min(nr, nc));

    std::vector<char> rUsed(nr, 0), cUsed(nc, 0);
    for (std::size_t step = 0; step < std::min(nr, nc); ++step) {
        double best = 0;
        std::size_t br = 0, bc = 0;
        for (std::size_t r = 0; r < nr; ++r) {
            if (rUsed[r])
                continue;
            for (std::size_t c = 0; c < nc; ++c)
                if (!cUsed[c] && std::abs(D[r * nc + c]) > best) {
                    best = std::abs(D[r * nc + c]);
                    br = r;
                    bc = c;
                }
        }
        // Also ends the loop when everything left is 0, which is how a rank below min(nr, nc)
        // comes out.
        if (best <= small)
            break;
        const double piv = D[br * nc + bc];
        std::vector<TEntry> u{{cIdx[bc], piv}};
        // Values within the zero tolerance are left out of U, yet the update below still uses them
        // from D.
        for (std::size_t c = 0; c < nc; ++c)
            if (!cUsed[c] && c != bc && std::abs(D[br * nc + c]) > small)
                u.push_back({cIdx[c], D[br * nc + c]});
        rUsed[br] = 1;
        cUsed[bc] = 1;
        std::vector<std::pair<int, double>> lcol;
        for (std::size_t r = 0; r < nr; ++r) {
            if (rUsed[r] || D[r * nc + bc] == 0)
                continue;
            // The pivot is the largest element left, so these multipliers never exceed 1 in
            // magnitude.
            const double l = D[r * nc + bc] / piv;
            lcol.emplace_back(rIdx[r], l);
            lmax = std::max(lmax, std::abs(l));
            D[r * nc + bc] = 0;
            for (std::size_t c = 0; c < nc; ++c)
                if (!cUsed[c])
                    D[r * nc + c] -= l * D[br * nc + c];
        }
        pivots.emplace_back(rIdx[br], cIdx[bc]);
        uRows.push_back(std::move(u));
        lCols.push_back(std::move(lcol));
    }
    // All rows of the dense part are marked, with or without a pivot, but only columns that took
    // one. StoreFactors can therefore use colDone to find the columns without a pivot, but not
    // rowDone for the rows.
    for (int i : rIdx)
        rowDone[static_cast<std::size_t>(i)] = 1;
    for (const auto& [r, c] : pivots)
        colDone[static_cast<std::size_t>(c)] = 1;
}

// Writes U from position 1 upwards and L from position lena downwards. With lena = 20, 7 entries
// in U and 4 in L, U takes 1 to 7 and L takes 20 down to 17; the size check first makes sure that
// they cannot meet.
int TFactorizer::StoreFactors()
{
    std::size_t lenU = 0, lenL = 0;
    for (const auto& u : uRows)
        lenU += u.size();
    for (const auto& l : lCols)
        lenL += l.size();
    const long long needed = static_cast<long long>(lenU + lenL);
    if (needed > LU.lena) {
        // Expansion of a: the wanted growth, enlarged the more the larger it is relative to a.
        const double delta = static_cast<double>(needed - LU.lena);
        // The power is at least 1, so the growth covers the shortfall. A shortfall of 100 on lena
        // = 900 gives 100 * 1.5^(100/1001), rounded to 104.
        const double growth = std::round(delta * std::pow(1.5, delta / (delta + LU.lena + 1)));
        if (growth + LU.lena > 0x7fffffff || !LuReallocA(LU, LU.lena + static_cast<int>(growth)))
            return luNoMemory;
        ++LU.expanded_a;
    }
    const int rank = static_cast<int>(pivots.size());
    // The minimum starts at the largest double so that the first diagonal replaces it; with rank 0
    // no diagonal follows, and it has to be 0 from the start.
    double umax = 0, dumax = 0, dumin = rank > 0 ? std::numeric_limits<double>::max() : 0;
    std::size_t pos = 1;
    for (int k = 1; k <= rank; ++k) {
        const auto [i, j] = pivots[static_cast<std::size_t>(k) - 1];
        const auto& u = uRows[static_cast<std::size_t>(k) - 1];
        LU.ip[static_cast<std::size_t>(k)] = i;
        LU.iq[static_cast<std::size_t>(k)] = j;
        LU.locr[static_cast<std::size_t>(i)] = static_cast<int>(pos);
        LU.lenr[static_cast<std::size_t>(i)] = static_cast<int>(u.size());
        for (const TEntry& e : u) {
            LU.a[pos] = e.val;
            LU.indr[pos] = e.col;
            LU.indc[pos] = i;
            umax = std::max(umax, std::abs(e.val));
            ++pos;
        }
        dumax = std::max(dumax, std::abs(u.front().val));
        dumin = std::min(dumin, std::abs(u.front().val));
    }
    // Built from pivots because rowDone is also set for rows of the dense part that ended without
    // a pivot.
    std::vector<char> pivotRow(static_cast<std::size_t>(m) + 1, 0);
    for (const auto& [i, j] : pivots)
        pivotRow[static_cast<std::size_t>(i)] = 1;
    int k = rank;
    for (int i = 1; i <= m; ++i)
        if (!pivotRow[static_cast<std::size_t>(i)]) {
            LU.ip[static_cast<std::size_t>(++k)] = i;
            LU.lenr[static_cast<std::size_t>(i)] = 0;
            LU.locr[static_cast<std::size_t>(i)] = 0;
        }
    k = rank;
    for (int j = 1; j <= n; ++j)
        if (!colDone[static_cast<std::size_t>(j)])
            LU.iq[static_cast<std::size_t>(++k)] = j;
    // ip and iq are complete permutations by now, pivots first and the rest in increasing order,
    // so every element of the inverses gets a value.
    for (int t = 1; t <= m; ++t)
        LU.ipinv[static_cast<std::size_t>(LU.ip[static_cast<std::size_t>(t)])] = t;
    for (int t = 1; t <= n; ++t) {
        LU.iqinv[static_cast<std::size_t>(LU.iq[static_cast<std::size_t>(t)])] = t;
        // Indexed by pivot position, not by column number: lenc[t] is the number of multipliers
        // belonging to pivot t.
        LU.lenc[static_cast<std::size_t>(t)] =
            t <= rank ? static_cast<int>(lCols[static_cast<std::size_t>(t) - 1].size()) : 0;
    }
    // L at the end of a, column by column from the last position backwards.
    std::size_t lpos = static_cast<std::size_t>(LU.lena);
    for (int t = 1; t <= rank; ++t)
        for (const auto& [row, l] : lCols[static_cast<std::size_t>(t) - 1]) {
            LU.a[lpos] = l;
            LU.indc[lpos] = row;
            LU.indr[lpos] = pivots[static_cast<std::size_t>(t) - 1].first;
            --lpos;
        }
    // Each value dates from the row's last update in the sparse phase; neither pivoting on the row
    // nor the dense finish renews it.
    for (int i = 1; i <= m; ++i)
        LU.amaxr[static_cast<std::size_t>(i)] = amaxr[static_cast<std::size_t>(i)];

    LU.luparm[luRank] = rank;
    LU.luparm[luLenL] = static_cast<int>(lenL);
    LU.luparm[luLenU] = static_cast<int>(lenU);
    LU.luparm[luDenseSize] = denseSize;
    LU.parmlu[luLmax] = lmax;
    LU.parmlu[luUmax] = umax;
    LU.parmlu[luDUmax] = dumax;
    LU.parmlu[luDUmin] = dumin;
    // The small addend keeps the division defined when no entry was loaded and the largest element
    // is 0.
    LU.parmlu[luGrowth] = umax / (LU.parmlu[luAmax] + 1e-20);
    return luOk;
}

// A column is singular when its diagonal in U (0 beyond the rank) is tiny, absolutely or relative to
// the largest element of its column of U; its w is negated.
int TFactorizer::SingularityCheck()
{
    const int rank = LU.luparm[luRank];
    for (int j = 1; j <= n; ++j)
        LU.w[static_cast<std::size_t>(j)] = 0;
    for (const auto& u : uRows)
        for (const TEntry& e : u)
            LU.w[static_cast<std::size_t>(e.col)] =
                std::max(LU.w[static_cast<std::size_t>(e.col)], std::abs(e.val));
    double utol1 = LU.parmlu[luAbsDiagTol];
    const double utol2 = LU.parmlu[luRelDiagTol];
    // For these two models the absolute limit rises with the largest diagonal: a relative
    // tolerance of 0.001 and a largest diagonal of 50 make every diagonal up to 0.05 singular.
    if (LU.luparm[luPivotModel] == luPivotRook || LU.luparm[luPivotModel] == luPivotComplete)
        utol1 = std::max(utol1, utol2 * LU.parmlu[luDUmax]);
    int nsing = 0, jsing = 0;
    // Runs in pivot order, so the column reported as last singular is the last in iq, not the one
    // with the highest number. Columns past the rank have diagonal 0 and count as singular under
    // any non-negative tolerance.
    for (int k = 1; k <= n; ++k) {
        const auto j = static_cast<std::size_t>(LU.iq[static_cast<std::size_t>(k)]);
        const double diag = k <= rank ? std::abs(uRows[static_cast<std::size_t>(k) - 1].front().val) : 0.0;
        if (diag <= utol1 || diag <= utol2 * LU.w[j]) {
            ++nsing;
            jsing = static_cast<int>(j);
            LU.w[j] = -LU.w[j];
        }
    }
    LU.luparm[luSingularCount] = nsing;
    LU.luparm[luLastSingular] = jsing;
    return nsing > 0 ? luSingular : luOk;
}

int TFactorizer::Run()
{
    small = LU.parmlu[luZeroTol];
    // A factor of at least 1 guarantees that the largest active entry passes the test in Consider,
    // so a pivot can be found as long as entries remain. The adjusted value is written back for
    // the caller to see.
    ltol = std::max(LU.parmlu[luFactorTol], 1.0001);
    LU.parmlu[luFactorTol] = ltol;
    if (int code = LoadEntries(); code != luOk)
        return code;
    for (int i = 1; i <= m; ++i) {
        amaxr[static_cast<std::size_t>(i)] = RowMax(i);
        rowLists.Set(i, static_cast<int>(rows[static_cast<std::size_t>(i)].size()));
    }
    for (int j = 1; j <= n; ++j) {
        colCount[static_cast<std::size_t>(j)] = static_cast<int>(cols[static_cast<std::size_t>(j)].size());
        colLists.Set(j, colCount[static_cast<std::size_t>(j)]);
    }

    const double dens2 = LU.parmlu[luDenseDensity];
    // The columns-only search begins no later than the dense density, so it also serves when the
    // remainder is dense but too large for the storage test.
    const double dens1 = std::min(LU.parmlu[luColumnsOnlyDensity], dens2);
    for (int k = 0; activeEntries > 0; ++k) {
        // k equals the number of pivots taken. While entries remain there is at least one row and
        // one column without a pivot, so the area is not 0.
        const double area = static_cast<double>(m - k) * static_cast<double>(n - k);
        const double density = static_cast<double>(activeEntries) / area;
        // Dense finish once the remainder is dense and twice its size fits in the storage of a.
        if (density >= dens2 && 2 * area <= static_cast<double>(LU.lena)) {
            // DenseFinish does not update activeEntries, so the loop has to be left explicitly.
            DenseFinish();
            break;
        }
        TPivot best;
        if (!FindPivot(best, density >= dens1))
            break;
        Eliminate(best);
    }
    if (int code = StoreFactors(); code != luOk)
        return code;
    return SingularityCheck();
}

} // namespace

int LuFactorize(TLUSOLrec& LU)
{
    int code;
    try {
        // The minimum storage: the entries and room for the row and column files.
        const long long minimum = static_cast<long long>(LU.nelem) + 2LL * (LU.m + LU.n);
        // The size is compared with the int range before the cast, so an oversized request fails
        // without being narrowed. For 10 entries, 3 rows and 4 columns the minimum is 10 + 2 * 7 =
        // 24.
        if (minimum > LU.lena && (minimum > 0x7fffffff || !LuReallocA(LU, static_cast<int>(minimum))))
            code = luNoMemory;
        else if ((LU.m > LU.maxm && !LuReallocR(LU, LU.m)) || (LU.n > LU.maxn && !LuReallocC(LU, LU.n)))
            code = luNoMemory;
        else
            code = TFactorizer(LU).Run();
    } catch (const std::bad_alloc&) {
        // The working vectors of TFactorizer allocate throughout the run. Running out of memory
        // there becomes a result code like a failed resize, but LU may then be partly written.
        code = luNoMemory;
    }
    LU.luparm[luInform] = code;
    return code;
}
