/*
 * Solves the normal equations N x = Rhs under the constraints C x = 0, with the variances of x on
 * request. N is scaled to a unit diagonal and reordered against fill, then factored so that its
 * inverse is Z Z^T. The constraints are applied afterwards through the small matrix S = C N^-1
 * C^T, which corrects the free solution and its variances. Work between scaling and the last loops
 * is in scaled, permuted variables; only the end returns to the caller's order and units. Code is
 * -1 on success, otherwise a column where scaling or a factorisation stopped, or
 * kSparseStorageFailure.
 */
#include "uf_demo.h"

#include "LMatrixDin.h"
#include "inverseMatrix.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

// A compressed-column matrix from entries given column by column.
TCsMatrix Compressed(int m, int n, const std::vector<std::vector<std::pair<int, double>>>& columns)
{
    std::size_t count = 0;
    for (const auto& c : columns)
        count += c.size();
    TCsMatrix M(cs_di_spalloc(m, n, std::max(static_cast<int>(count), 1), 1, 0));
    if (!M)
        return nullptr;
    int pos = 0;
    for (int j = 0; j < n; ++j) {
        // Column j occupies positions p[j] to p[j + 1] - 1, so columns of 2 and 1 entries give p =
        // 0, 2, 3; the closing p[n] is set after the loop.
        M->p[j] = pos;
        for (const auto& [row, value] : columns[static_cast<std::size_t>(j)]) {
            M->i[pos] = row;
            M->x[pos] = value;
            ++pos;
        }
    }
    M->p[n] = pos;
    return M;
}

// The entries with row >= column.
TCsMatrix LowerTriangle(const cs_di& A)
{
    // Every entry is tested because cs_di_multiply does not leave the rows of a column sorted.
    std::vector<std::vector<std::pair<int, double>>> columns(static_cast<std::size_t>(A.n));
    for (int j = 0; j < A.n; ++j)
        for (int p = A.p[j]; p < A.p[j + 1]; ++p)
            if (A.i[p] >= j)
                columns[static_cast<std::size_t>(j)].emplace_back(A.i[p], A.x[p]);
    return Compressed(A.m, A.n, columns);
}

// y := Z^T v and Z y, the product with the inverse A^-1 = Z Z^T, for one dense vector.
void InverseTimes(const cs_di& Z, std::vector<double>& v)
{
    std::vector<double> result;
    // A result other than -1 becomes bad_alloc, which the caller's handler turns into
    // kSparseStorageFailure.
    if (SolveWithInverseFactor(Z, result, v) != -1)
        throw std::bad_alloc();
    v = std::move(result);
}

} // namespace

// CPattern[c] lists the constraint rows that touch column c, and NPattern[c] the rows of N stored
// in column c. Without WithVariances, Variances keeps its old content unless n is 0, which clears
// both outputs.
void SparseConstrainedLsq(int n, const TReal2DArray& NRows, const TReal2DArray& CRows,
                          const TReal1DArray& Rhs, const TInteger2DArray& NPattern,
                          const TInteger2DArray& CPattern, TReal1DArray& X, TReal1DArray& Variances,
                          int& Code, bool WithVariances)
{
    Code = -1;
    // Clamping keeps a negative n from wrapping to a huge size; the shape test on the next line
    // then rejects it.
    const auto un = static_cast<std::size_t>(std::max(n, 0));
    bool shapeOk = n >= 0 && NRows.size() >= un && Rhs.size() >= un;
    for (std::size_t r = 0; shapeOk && r < un; ++r)
        shapeOk = NRows[r].size() >= un;
    // Constraint indices are checked here because CRows is later read through them without a
    // bounds test.
    for (std::size_t c = 0; shapeOk && c < CPattern.size() && c < un; ++c)
        for (int k : CPattern[c])
            shapeOk = shapeOk && k >= 0 && static_cast<std::size_t>(k) < CRows.size() && CRows[k].size() > c;
    if (!shapeOk)
        throw EMatrixError("Invalid matrix or vector!");
    if (n == 0) {
        X.clear();
        Variances.clear();
        return;
    }
    try {
        // N's upper triangle from the rows over the pattern; every column needs its diagonal.
        std::vector<std::vector<std::pair<int, double>>> columns(un);
        std::vector<double> diagonal(un, 0.0);
        std::vector<char> hasDiagonal(un, 0);
        for (std::size_t c = 0; c < un && c < NPattern.size(); ++c)
            for (int r : NPattern[c]) {
                // Entries below the diagonal are skipped, so a full symmetric pattern is accepted:
                // rows 0, 1, 2 in column 1 keep 0 and 1.
                if (r < 0 || static_cast<std::size_t>(r) > c)
                    continue;
                const double v = NRows[static_cast<std::size_t>(r)][c];
                columns[c].emplace_back(r, v);
                if (static_cast<std::size_t>(r) == c) {
                    diagonal[c] = v;
                    hasDiagonal[c] = 1;
                }
            }
        // Jacobi scaling d_c = 1/sqrt(N(c, c)); a column without a positive diagonal cannot be scaled.
        std::vector<double> d(un);
        for (std::size_t c = 0; c < un; ++c) {
            // The negated comparison also catches NaN, and the finiteness test stops an infinite
            // diagonal from giving a scale of 0.
            if (!hasDiagonal[c] || !(diagonal[c] > 0) || !std::isfinite(diagonal[c])) {
                Code = static_cast<int>(c);
                return;
            }
            d[c] = 1 / std::sqrt(diagonal[c]);
        }
        // With diagonals 4 and 9 and an off-diagonal 2, d is 1/2 and 1/3: the diagonals become 1
        // and the off-diagonal 1/3. The solution of the scaled system must later be multiplied by
        // d.
        for (std::size_t c = 0; c < un; ++c)
            for (auto& [r, v] : columns[c])
                v *= d[static_cast<std::size_t>(r)] * d[c];
        std::vector<double> b(un);
        for (std::size_t c = 0; c < un; ++c)
            b[c] = Rhs[c] * d[c];
        const TCsMatrix N = Compressed(n, n, columns);
        if (!N) {
            Code = kSparseStorageFailure;
            return;
        }

        // Fill-reducing order of N + N^T; P N P^T from the upper triangle, transposed to the lower.
        const TCsIndexArray perm(cs_di_amd(1, N.get()));
        // Each step runs only if the one before it delivered, so the single test of lower covers
        // all four allocations.
        const TCsIndexArray pinv(perm ? cs_di_pinv(perm.get(), n) : nullptr);
        const TCsMatrix upper(pinv ? cs_di_symperm(N.get(), pinv.get(), 1) : nullptr);
        const TCsMatrix lower(upper ? cs_di_transpose(upper.get(), 1) : nullptr);
        if (!lower) {
            Code = kSparseStorageFailure;
            return;
        }
        int failCol = -1;
        const TCsMatrix Z = SparseInverseFactor(*lower, failCol);
        if (!Z) {
            Code = failCol >= 0 ? failCol : kSparseStorageFailure;
            return;
        }

        // Unconstrained part: variances are the squared row norms of Z, the solution Z (Z^T b').
        std::vector<double> var(un, 0.0);
        if (WithVariances)
            for (int j = 0; j < n; ++j)
                for (int p = Z->p[j]; p < Z->p[j + 1]; ++p)
                    var[static_cast<std::size_t>(Z->i[p])] += Z->x[p] * Z->x[p];
        std::vector<double> x(un);
        // perm[k] is the original column at position k: with perm = 2, 0, 1, x[0] takes b[2] and
        // is written back to X[2] at the end.
        for (std::size_t k = 0; k < un; ++k)
            x[k] = b[static_cast<std::size_t>(perm.get()[k])];
        InverseTimes(*Z, x);

        // m is one more than the highest constraint row named in the pattern; later rows of CRows
        // play no part. A row below m without entries, or linearly dependent rows, would make S
        // singular.
        int m = 0;
        for (std::size_t c = 0; c < un && c < CPattern.size(); ++c)
            for (int k : CPattern[c])
                m = std::max(m, k + 1);
        if (!CRows.empty() && m > 0) {
            // C with its columns scaled by d and permuted like the variables.
            std::vector<std::vector<std::pair<int, double>>> cColumns(un);
            for (std::size_t k = 0; k < un; ++k) {
                // Since the original variable is d[c] times the scaled one, scaling C's columns by
                // d keeps C x = 0 the same condition.
                const auto c = static_cast<std::size_t>(perm.get()[k]);
                if (c < CPattern.size())
                    for (int row : CPattern[c])
                        cColumns[k].emplace_back(row, CRows[static_cast<std::size_t>(row)][c] * d[c]);
            }
            const TCsMatrix C = Compressed(m, n, cColumns);
            const TCsMatrix W(C ? cs_di_multiply(C.get(), Z.get()) : nullptr); // C Z
            const TCsMatrix Wt(W ? cs_di_transpose(W.get(), 1) : nullptr);
            const TCsMatrix S(Wt ? cs_di_multiply(W.get(), Wt.get()) : nullptr); // C N^-1 C^T
            const TCsMatrix SLower(S ? LowerTriangle(*S) : nullptr);
            if (!SLower) {
                Code = kSparseStorageFailure;
                return;
            }
            const TCsMatrix Zs = SparseInverseFactor(*SLower, failCol);
            if (!Zs) {
                Code = failCol >= 0 ? failCol : kSparseStorageFailure;
                return;
            }
            const auto um = static_cast<std::size_t>(m);
            // This branch avoids the dense m x m and n x m arrays that the variances need. With N
            // the identity, C = (1 1) and x = (3, 1): C x = 4, S = 2, the multiplier is 2, and x
            // becomes (1, -1), which sums to 0.
            if (!WithVariances) {
                // x := x - N^-1 C^T S^-1 C x through the sparse factors alone.
                std::vector<double> cx(um, 0.0), sx;
                for (int v = 0; v < n; ++v)
                    for (int p = C->p[v]; p < C->p[v + 1]; ++p)
                        cx[static_cast<std::size_t>(C->i[p])] += C->x[p] * x[static_cast<std::size_t>(v)];
                if (SolveWithInverseFactor(*Zs, sx, cx) != -1)
                    throw std::bad_alloc();
                std::vector<double> t(un, 0.0);
                // Row v of C^T is column v of C, so the product needs no transposed copy.
                for (int v = 0; v < n; ++v)
                    for (int p = C->p[v]; p < C->p[v + 1]; ++p)
                        t[static_cast<std::size_t>(v)] += C->x[p] * sx[static_cast<std::size_t>(C->i[p])];
                InverseTimes(*Z, t);
                for (std::size_t v = 0; v < un; ++v)
                    x[v] -= t[v];
                X.assign(un, 0.0);
                for (std::size_t k = 0; k < un; ++k) {
                    const auto c = static_cast<std::size_t>(perm.get()[k]);
                    X[c] = x[k] * d[c];
                }
                return;
            }
            // H := C^T Zs (n x m, dense, column by column).
            std::vector<std::vector<double>> zs(um, std::vector<double>(um, 0.0)); // zs[column][row]
            for (int j = 0; j < m; ++j)
                for (int p = Zs->p[j]; p < Zs->p[j + 1]; ++p)
                    zs[static_cast<std::size_t>(j)][static_cast<std::size_t>(Zs->i[p])] = Zs->x[p];
            std::vector<std::vector<double>> H(um, std::vector<double>(un, 0.0)); // H[column][variable]
            // H H^T equals C^T S^-1 C because S^-1 = Zs Zs^T; the correction of x is thus the same
            // as in the branch without variances.
            for (std::size_t col = 0; col < um; ++col)
                for (int v = 0; v < n; ++v)
                    for (int p = C->p[v]; p < C->p[v + 1]; ++p)
                        H[col][static_cast<std::size_t>(v)] +=
                            C->x[p] * zs[col][static_cast<std::size_t>(C->i[p])];
            // x := x - N^-1 H H^T x, the projection onto C x = 0 in the metric of N.
            std::vector<double> t(un, 0.0);
            for (std::size_t col = 0; col < um; ++col) {
                double o = 0;
                for (std::size_t v = 0; v < un; ++v)
                    o += H[col][v] * x[v];
                for (std::size_t v = 0; v < un; ++v)
                    t[v] += H[col][v] * o;
            }
            // The sum over the constraints is gathered in t first, so x costs one solve however
            // many constraints there are.
            InverseTimes(*Z, t);
            for (std::size_t v = 0; v < un; ++v)
                x[v] -= t[v];
            // Var := diag(N^-1 - (N^-1 H)(N^-1 H)^T).
            for (std::size_t col = 0; col < um; ++col) {
                // Overwrites the column with N^-1 H, so x must be finished with H before this
                // loop. For the identity with C = (1 1), H is (0.707, 0.707) and each variance
                // falls from 1 to 0.5.
                InverseTimes(*Z, H[col]);
                for (std::size_t v = 0; v < un; ++v)
                    var[v] -= H[col][v] * H[col][v];
            }
        }

        // Back to the caller's order, unscaled.
        X.assign(un, 0.0);
        for (std::size_t k = 0; k < un; ++k) {
            const auto c = static_cast<std::size_t>(perm.get()[k]);
            X[c] = x[k] * d[c];
        }
        if (WithVariances) {
            Variances.assign(un, 0.0);
            for (std::size_t k = 0; k < un; ++k) {
                const auto c = static_cast<std::size_t>(perm.get()[k]);
                // A variance scales with the square of d: for a diagonal N with N(c, c) = 4, d is
                // 0.5 and the scaled variance 1 becomes 0.25.
                Variances[c] = var[k] * d[c] * d[c];
            }
        }
    } catch (const std::bad_alloc&) {
        // Allocating Variances can fail after X has been filled, so X counts as a result only when
        // Code is -1.
        Code = kSparseStorageFailure;
    }
}
