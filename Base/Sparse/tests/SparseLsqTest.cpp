/*
 * Checks the sparse inverse factor and the constrained sparse least-squares solver against dense
 * algebra built on CholeskySolveInverse. LowerOf and ToDense convert between dense arrays and
 * compressed columns, and RandomBandedSpd supplies repeatable test matrices. A TLsqProblem goes
 * through Solve, which builds the index patterns for the sparse solver, and through DenseSolve,
 * which gives the reference. Success is -1 and numerical failures give a code of 0 or more, in
 * which case the outputs have to keep their old contents.
 */
#include "MNK_Util.h"
#include "inverseMatrix.h"
#include "uf_demo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Dense symmetric matrix -> compressed-column lower triangle.
TCsMatrix LowerOf(const TReal2DArray& M)
{
    const int n = static_cast<int>(M.size());
    int count = 0;
    // Counts with the same condition as the filling loop below, so that the allocation fits
    // exactly. A diagonal entry is stored even when it is zero, and it comes first in its column.
    for (int j = 0; j < n; ++j)
        for (int i = j; i < n; ++i)
            count += i == j || M[i][j] != 0;
    TCsMatrix A(cs_di_spalloc(n, n, count, 1, 0));
    int pos = 0;
    for (int j = 0; j < n; ++j) {
        A->p[j] = pos;
        for (int i = j; i < n; ++i)
            if (i == j || M[i][j] != 0) {
                A->i[pos] = i;
                A->x[pos++] = M[i][j];
            }
    }
    // The closing pointer gives the end of the last column and equals the number of stored
    // entries.
    A->p[n] = pos;
    return A;
}

// Entries that are not stored read as zero.
TReal2DArray ToDense(const cs_di& Z)
{
    TReal2DArray D(Z.m, TReal1DArray(Z.n, 0.0));
    for (int j = 0; j < Z.n; ++j)
        for (int p = Z.p[j]; p < Z.p[j + 1]; ++p)
            D[Z.i[p]][j] = Z.x[p];
    return D;
}

// Banded symmetric positive definite matrix with random couplings.
TReal2DArray RandomBandedSpd(int n, int band, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    TReal2DArray M(n, TReal1DArray(n, 0.0));
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < std::min(n, i + band + 1); ++j)
            if (u(rng) > -0.3)
                M[i][j] = M[j][i] = u(rng);
    // Each diagonal exceeds the sum of the absolute couplings in its row by at least 0.1, which
    // guarantees positive definiteness. The sum runs before M[i][i] is set, so the diagonal does
    // not count itself. The added term varies from 0 at i = 0 to 400 at i = 14, so the rows differ
    // widely in scale.
    for (int i = 0; i < n; ++i) {
        double s = 0;
        for (int j = 0; j < n; ++j)
            s += std::abs(M[i][j]);
        M[i][i] = s + 0.1 + (i % 5) * std::pow(10.0, i % 3); // diagonals of different sizes
    }
    return M;
}

// Dense inverse through the bordered Cholesky solver.
TReal2DArray DenseInverse(const TReal2DArray& M)
{
    const int n = static_cast<int>(M.size());
    TReal2DArray A(n + 1, TReal1DArray(n, 0.0));
    for (int r = 0; r < n; ++r)
        for (int c = r; c < n; ++c)
            A[r][c] = M[r][c];
    // Only the inverse is wanted, so the right side is zero and x is discarded.
    TReal1DArray x;
    int err = 0;
    CholeskySolveInverse(n, A, TReal1DArray(n, 0.0), x, err);
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_EQ(err, -1);
    TReal2DArray inv(n, TReal1DArray(n));
    // The solver leaves only the lower half, one row down; it is mirrored to get the full
    // symmetric inverse.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j)
            inv[i][j] = inv[j][i] = A[i + 1][j];
    return inv;
}

TEST(SparseInverseFactor, InverseOfKnownMatrices)
{
    const TReal2DArray cases[] = {{{4}}, {{4, 0, 0}, {0, 9, 0}, {0, 0, 0.25}}, RandomBandedSpd(30, 3, 7)};
    for (const TReal2DArray& M : cases) {
        const int n = static_cast<int>(M.size());
        SCOPED_TRACE(n);
        const TCsMatrix A = LowerOf(M);
        int fail = 99;
        // Z satisfies Z Z^T = A^-1. For the 1 x 1 matrix 4 it is 1/2, whose square is the inverse
        // 1/4.
        const TCsMatrix Z = SparseInverseFactor(*A, fail);
        ASSERT_TRUE(Z);
        EXPECT_EQ(fail, -1);
        const TReal2DArray z = ToDense(*Z);
        const TReal2DArray inv = DenseInverse(M);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                if (i > j) {
                    EXPECT_EQ(z[i][j], 0); // upper triangular
                }
                double zz = 0;
                for (int k = 0; k < n; ++k)
                    zz += z[i][k] * z[j][k];
                // The limit scales with the diagonal of the inverse, since its rows differ in
                // size.
                EXPECT_NEAR(zz, inv[i][j], 1e-12 * std::abs(inv[i][i]));
            }
        if (n == 3) { // diagonal: reciprocal square roots
            EXPECT_DOUBLE_EQ(z[1][1], 1.0 / 3);
        }
    }
}

TEST(SparseInverseFactor, FailuresNameTheColumn)
{
    int fail = -1;
    // Eliminating column 0 leaves the pivot 1 - 1 * 1 = 0 in column 1. The result is then empty
    // and fail holds that column.
    EXPECT_FALSE(SparseInverseFactor(*LowerOf({{1, 1, 0}, {1, 1, 0}, {0, 0, 1}}), fail));
    EXPECT_EQ(fail, 1);
    // A missing diagonal entry is reported as its column, not an abort.
    TCsMatrix A = LowerOf({{1, 0}, {0.5, 1}});
    // Drop the diagonal of column 1 (the last entry).
    A->p[2] = A->p[1];
    EXPECT_FALSE(SparseInverseFactor(*A, fail));
    EXPECT_EQ(fail, 1);
}

// The solution minimises the quadratic form of N and b subject to C x = 0. An empty C means no
// constraints.
struct TLsqProblem
{
    TReal2DArray N; // dense symmetric
    TReal2DArray C; // constraint rows
    TReal1DArray b;
};

// NPattern[c] lists the rows of column c to be read, and CPattern[c] the constraints in which
// variable c occurs. With listLowerEntries the pattern also names rows below the diagonal and
// fills them with a large value, which would spoil the result if it were read.
void Solve(const TLsqProblem& p, TReal1DArray& x, TReal1DArray& var, int& code, bool listLowerEntries = false,
           bool withVariances = true)
{
    const int n = static_cast<int>(p.N.size());
    TInteger2DArray NPattern(n), CPattern(n);
    TReal2DArray rows = p.N;
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r) {
            // The diagonal is listed even when it is zero, so that the solver sees the entry and
            // can report its column.
            if (r <= c && (p.N[r][c] != 0 || r == c))
                NPattern[c].push_back(r);
            if (listLowerEntries && r > c) {
                NPattern[c].push_back(r);
                rows[r][c] = 1e6; // must be ignored
            }
        }
    for (int k = 0; k < static_cast<int>(p.C.size()); ++k)
        for (int c = 0; c < n; ++c)
            if (p.C[k][c] != 0)
                CPattern[c].push_back(k);
    SparseConstrainedLsq(n, rows, p.C, p.b, NPattern, CPattern, x, var, code, withVariances);
}

// The constrained solution and variances by dense algebra: x = N^-1 b - N^-1 C^T S^-1 C N^-1 b,
// S = C N^-1 C^T; covariance N^-1 - N^-1 C^T S^-1 C N^-1.
void DenseSolve(const TLsqProblem& p, TReal1DArray& x, TReal1DArray& var)
{
    const int n = static_cast<int>(p.N.size()), m = static_cast<int>(p.C.size());
    const TReal2DArray Ni = DenseInverse(p.N);
    x.assign(n, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            x[i] += Ni[i][j] * p.b[j];
    var.assign(n, 0.0);
    for (int i = 0; i < n; ++i)
        var[i] = Ni[i][i];
    // Without constraints the plain solution and the diagonal of N^-1 are already the answer.
    if (m == 0)
        return;
    TReal2DArray G(m, TReal1DArray(n, 0.0)); // C N^-1
    for (int k = 0; k < m; ++k)
        for (int j = 0; j < n; ++j)
            for (int l = 0; l < n; ++l)
                G[k][j] += p.C[k][l] * Ni[l][j];
    TReal2DArray S(m, TReal1DArray(m, 0.0));
    for (int k = 0; k < m; ++k)
        for (int l = 0; l < m; ++l)
            for (int j = 0; j < n; ++j)
                S[k][l] += G[k][j] * p.C[l][j];
    // S is positive definite only if the constraints are independent; otherwise DenseInverse would
    // record a failure.
    const TReal2DArray Si = DenseInverse(S);
    TReal1DArray Cx(m, 0.0), t(m, 0.0);
    // Cx has to be formed from the unconstrained x before the correction below starts to change
    // it.
    for (int k = 0; k < m; ++k)
        for (int j = 0; j < n; ++j)
            Cx[k] += p.C[k][j] * x[j];
    for (int k = 0; k < m; ++k)
        for (int l = 0; l < m; ++l)
            t[k] += Si[k][l] * Cx[l];
    // N is symmetric, so the transpose of G serves as N^-1 C^T and no second product is needed.
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < m; ++k)
            x[i] -= G[k][i] * t[k];
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < m; ++k)
            for (int l = 0; l < m; ++l)
                var[i] -= G[k][i] * Si[k][l] * G[l][i];
}

TEST(SparseConstrainedLsq, AgreesWithTheDenseSolution)
{
    struct Case
    {
        const char* name;
        int n, band, constraints;
        unsigned seed;
    };
    const Case cases[] = {{"unconstrained", 40, 3, 0, 1},
                          {"one constraint", 40, 3, 1, 2},
                          {"sewing-like constraints", 80, 4, 4, 3},
                          {"wide band", 60, 12, 3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLsqProblem p;
        p.N = RandomBandedSpd(c.n, c.band, c.seed);
        std::mt19937 rng(c.seed);
        std::uniform_real_distribution<double> u(-1, 1);
        p.b.resize(c.n);
        for (double& v : p.b)
            v = 10 * u(rng);
        // Each constraint ties a few neighbouring variables (value and slope joins of zones).
        for (int k = 0; k < c.constraints; ++k) {
            TReal1DArray row(c.n, 0.0);
            // Spreads the constraints evenly: with 80 variables and 4 constraints the centres are
            // 16, 32, 48 and 64. The five-element windows stay inside the vector and do not
            // overlap, which keeps the rows independent.
            const int at = (k + 1) * c.n / (c.constraints + 1);
            for (int j = at - 2; j <= at + 2; ++j)
                row[j] = u(rng);
            p.C.push_back(row);
        }
        TReal1DArray x, var, xd, vard;
        int code = 0;
        Solve(p, x, var, code);
        ASSERT_EQ(code, -1);
        DenseSolve(p, xd, vard);
        for (int i = 0; i < c.n; ++i) {
            EXPECT_NEAR(x[i], xd[i], 1e-9 * (1 + std::abs(xd[i])));
            EXPECT_NEAR(var[i], vard[i], 1e-9 * std::abs(vard[i]) + 1e-15);
        }
        for (const TReal1DArray& row : p.C) {
            double r = 0, size = 0;
            for (int i = 0; i < c.n; ++i) {
                r += row[i] * x[i];
                size += std::abs(row[i] * x[i]);
            }
            // The terms cancel each other, so the residual is judged against the sum of their
            // sizes, not against zero alone.
            EXPECT_NEAR(r, 0, 1e-12 * (1 + size));
        }
        // Entries listed below the diagonal do not enter.
        TReal1DArray x2, var2;
        Solve(p, x2, var2, code, true);
        ASSERT_EQ(code, -1);
        for (int i = 0; i < c.n; ++i)
            EXPECT_NEAR(x2[i], x[i], 1e-12 * (1 + std::abs(x[i])));
        // The solution alone is the same solution and leaves the variances as they were.
        TReal1DArray x3, var3{-7};
        Solve(p, x3, var3, code, false, false);
        ASSERT_EQ(code, -1);
        // x3 starts empty, so the solver has to size it. The length is checked before the loop
        // indexes it.
        ASSERT_EQ(x3.size(), x.size());
        for (int i = 0; i < c.n; ++i)
            EXPECT_NEAR(x3[i], x[i], 1e-12 * (1 + std::abs(x[i])));
        EXPECT_EQ(var3, TReal1DArray{-7});
    }
}

TEST(SparseConstrainedLsq, EqualityOfTwoVariablesGivesTheMeanAndHalfTheVariance)
{
    TLsqProblem p;
    p.N = {{4, 0}, {0, 4}};
    p.b = {4, 12}; // unconstrained 1 and 3, variance 0.25 each
    TReal1DArray x, var;
    int code = 0;
    Solve(p, x, var, code);
    ASSERT_EQ(code, -1);
    EXPECT_NEAR(x[0], 1, 1e-15);
    EXPECT_NEAR(var[1], 0.25, 1e-15);
    // Requires x0 = x1. Here C N^-1 b = 1 - 3 = -2 and S = 0.25 + 0.25 = 0.5, so the multiplier is
    // -4 and x0 = 1 + 0.25 * 4 = 2. Each variance falls to 0.25 - 0.25^2 / 0.5 = 0.125.
    p.C = {{1, -1}};
    Solve(p, x, var, code);
    ASSERT_EQ(code, -1);
    EXPECT_NEAR(x[0], 2, 1e-14);
    EXPECT_NEAR(x[1], 2, 1e-14);
    EXPECT_NEAR(var[0], 0.125, 1e-15);
    EXPECT_NEAR(var[1], 0.125, 1e-15);
}

TEST(SparseConstrainedLsq, FailuresLeaveTheOutputsAlone)
{
    struct Case
    {
        const char* name;
        TLsqProblem p;
        int code; // -2: any column
    };
    // The zero diagonal must be reported as column 1. In the other two cases just a code of 0 or
    // more is required. The second constraint is twice the first, so S = {{2, 4}, {4, 8}} is
    // singular although N is not.
    const Case cases[] = {
        {"zero diagonal", {{{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}, {}, {1, 1, 1}}, 1},
        {"singular", {{{1, 1}, {1, 1}}, {}, {1, 1}}, -2},
        {"dependent constraints", {{{1, 0}, {0, 1}}, {{1, -1}, {2, -2}}, {1, 1}}, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The length 1 differs from every order used here, so a mere resize of an output would be
        // noticed too.
        TReal1DArray x = {7}, var = {7};
        int code = -1;
        Solve(c.p, x, var, code);
        if (c.code == -2)
            EXPECT_GE(code, 0);
        else
            EXPECT_EQ(code, c.code);
        // A numerical failure must stay distinguishable from a storage failure.
        EXPECT_NE(code, kSparseStorageFailure);
        EXPECT_EQ(x, TReal1DArray{7});
        EXPECT_EQ(var, TReal1DArray{7});
    }
}

} // namespace
