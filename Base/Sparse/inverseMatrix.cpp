/*
 * Builds a sparse Z with A^-1 = Z Z^T and applies it to a right-hand side. SparseInverseFactor
 * makes one column at a time: it gathers the full column of A, subtracts its projections on the
 * finished columns, normalises the result and appends it to growing compressed-column arrays,
 * which are copied into a CXSparse matrix at the end. SolveWithInverseFactor then needs only two
 * products with Z, with no triangular solve.
 */
#include "inverseMatrix.h"

#include "NumericTypes.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

// A sparse accumulator of length n: a position is occupied for the current mark when its bitmap
// holds the mark, so a new column starts without clearing the arrays.
class TSpa
{
public:
    explicit TSpa(int n)
        : FIndices(static_cast<std::size_t>(n)), FBitmap(static_cast<std::size_t>(n), -1),
          FValues(static_cast<std::size_t>(n))
    {
    }
    // Each mark must differ from the earlier ones, or old positions would count as occupied. The
    // column number serves as the mark, and -1 is the initial bitmap value, so Start has to
    // precede the first use.
    void Start(int mark)
    {
        FMark = mark;
        FLength = 0;
    }
    bool Occupied(int pos) const { return FBitmap[static_cast<std::size_t>(pos)] == FMark; }
    // Meaningful only where Occupied(pos) holds; elsewhere it returns a leftover of an earlier
    // column.
    double Value(int pos) const { return FValues[static_cast<std::size_t>(pos)]; }
    // Adds v at pos, occupying the position (with 0 first) when it is new.
    void Add(int pos, double v)
    {
        const auto p = static_cast<std::size_t>(pos);
        if (FBitmap[p] != FMark) {
            FBitmap[p] = FMark;
            FValues[p] = 0;
            FIndices[static_cast<std::size_t>(FLength++)] = pos;
        }
        FValues[p] += v;
    }
    void Scale(double s)
    {
        for (int k = 0; k < FLength; ++k)
            FValues[static_cast<std::size_t>(FIndices[static_cast<std::size_t>(k)])] *= s;
    }
    int Length() const { return FLength; }
    int Index(int k) const { return FIndices[static_cast<std::size_t>(k)]; }

private:
    std::vector<int> FIndices;
    std::vector<int> FBitmap;
    std::vector<double> FValues;
    int FLength = 0;
    int FMark = -1;
};

} // namespace

TCsMatrix SparseInverseFactor(const cs_di& A, int& FailCol)
{
    FailCol = -1;
    const int n = A.n;
    try {
        // Every column must hold its diagonal entry (once) for the lower triangle to describe A.
        for (int j = 0; j < n; ++j) {
            int diagonals = 0;
            for (int p = A.p[j]; p < A.p[j + 1]; ++p)
                diagonals += A.i[p] == j;
            if (diagonals != 1) {
                FailCol = j;
                return nullptr;
            }
        }
        // T: the strict upper part (the transpose of A without its diagonal).
        const TCsMatrix At(cs_di_transpose(&A, 1));
        // FailCol is still -1 here, which tells the caller that storage ran out rather than that a
        // column failed.
        if (!At)
            return nullptr;
        std::vector<int> zStart{0}, zRow;
        std::vector<double> zVal;
        // Lists for each row the finished columns with an entry there, so that column j visits
        // only the columns sharing a row with a_j.
        std::vector<std::vector<int>> rowColumns(static_cast<std::size_t>(n)); // factor columns per row
        std::vector<int> mark(static_cast<std::size_t>(n), -1);
        // SZ collects the new column z_j, SA the full column a_j of the symmetric matrix.
        TSpa SZ(n), SA(n);
        for (int j = 0; j < n; ++j) {
            SZ.Start(j);
            SZ.Add(j, 1.0);
            SA.Start(j);
            // The part above the diagonal comes from the transpose and the rest from A itself, so
            // the diagonal is added once.
            for (int p = At->p[j]; p < At->p[j + 1]; ++p)
                if (At->i[p] < j)
                    SA.Add(At->i[p], At->x[p]);
            for (int p = A.p[j]; p < A.p[j + 1]; ++p)
                SA.Add(A.i[p], A.x[p]);
            // z_j := e_j - sum over the earlier factor columns d that meet a_j of (a_j . z_d) z_d.
            for (int k = 0; k < SA.Length(); ++k) {
                const int r = SA.Index(k);
                for (int d : rowColumns[static_cast<std::size_t>(r)]) {
                    // A column d can be reached through several rows of a_j but must be subtracted
                    // only once.
                    if (mark[static_cast<std::size_t>(d)] == j)
                        continue;
                    mark[static_cast<std::size_t>(d)] = j;
                    // The finished columns have z_d^T A z_d = 1, so this dot product is the
                    // projection coefficient itself. For A = [4 2; 2 5], z_0 = (0.5, 0) and a_1 =
                    // (2, 5) give e = 1, and z_1 becomes (-0.5, 1).
                    double e = 0;
                    for (int p = zStart[static_cast<std::size_t>(d)];
                         p < zStart[static_cast<std::size_t>(d) + 1]; ++p)
                        if (SA.Occupied(zRow[static_cast<std::size_t>(p)]))
                            e += zVal[static_cast<std::size_t>(p)] *
                                 SA.Value(zRow[static_cast<std::size_t>(p)]);
                    if (e != 0)
                        for (int p = zStart[static_cast<std::size_t>(d)];
                             p < zStart[static_cast<std::size_t>(d) + 1]; ++p)
                            SZ.Add(zRow[static_cast<std::size_t>(p)], -e * zVal[static_cast<std::size_t>(p)]);
                }
            }
            // q := z_j^T A z_j from the lower triangle.
            double q = 0;
            for (int k = 0; k < SZ.Length(); ++k) {
                const int c = SZ.Index(k);
                for (int p = A.p[c]; p < A.p[c + 1]; ++p) {
                    const int r = A.i[p];
                    // An entry below the diagonal stands for two symmetric terms, hence the factor
                    // 2. In the example q = 5 + 1 - 2 = 4, and scaling by 1/2 gives z_1 = (-0.25,
                    // 0.5).
                    if (SZ.Occupied(r))
                        q += (r == c ? 1.0 : 2.0) * SZ.Value(r) * A.x[p] * SZ.Value(c);
                }
            }
            // Written as a negation so that a NaN fails too; it also keeps the square root and the
            // division below valid.
            if (!(q > kMachinePrecision) || !std::isfinite(q)) {
                FailCol = j;
                return nullptr;
            }
            SZ.Scale(1 / std::sqrt(q));
            // Rows are stored in the order they were occupied, diagonal first, so they are not
            // sorted within a column.
            for (int k = 0; k < SZ.Length(); ++k) {
                const int r = SZ.Index(k);
                zRow.push_back(r);
                zVal.push_back(SZ.Value(r));
                rowColumns[static_cast<std::size_t>(r)].push_back(j);
            }
            zStart.push_back(static_cast<int>(zRow.size()));
        }
        TCsMatrix Z(cs_di_spalloc(n, n, std::max(static_cast<int>(zRow.size()), 1), 1, 0));
        if (!Z)
            return nullptr;
        std::copy(zStart.begin(), zStart.end(), Z->p);
        std::copy(zRow.begin(), zRow.end(), Z->i);
        std::copy(zVal.begin(), zVal.end(), Z->x);
        return Z;
    } catch (const std::bad_alloc&) {
        FailCol = -1;
        return nullptr;
    }
}

int SolveWithInverseFactor(const cs_di& Z, std::vector<double>& X, const std::vector<double>& B)
{
    try {
        // y = Z^T B is complete before X is written.
        std::vector<double> y(static_cast<std::size_t>(Z.n), 0.0);
        for (int c = 0; c < Z.n; ++c)
            for (int p = Z.p[c]; p < Z.p[c + 1]; ++p)
                y[static_cast<std::size_t>(c)] += Z.x[p] * B[static_cast<std::size_t>(Z.i[p])];
        X.assign(static_cast<std::size_t>(Z.m), 0.0);
        for (int c = 0; c < Z.n; ++c)
            for (int p = Z.p[c]; p < Z.p[c + 1]; ++p)
                X[static_cast<std::size_t>(Z.i[p])] += Z.x[p] * y[static_cast<std::size_t>(c)];
    } catch (const std::bad_alloc&) {
        return kSparseStorageFailure;
    }
    return -1;
}
