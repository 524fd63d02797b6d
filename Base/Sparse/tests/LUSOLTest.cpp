/*
 * Checks a sparse LU factorization by independent arithmetic on the original matrix. Matrices are
 * built as ordered maps, turned into triplets and factorized; null vectors are then multiplied
 * back into the matrix, and a solver written here reads the factors straight from the record to
 * test the residual. Indexes run from 1 throughout, so element 0 of the arrays is padding. The
 * remaining tests cover result codes, pivot settings, array growth and loading by compressed
 * columns.
 */
#include "LUSOL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <tuple>

namespace {

// A sparse matrix as (row, column) -> value, 1-based.
using TSparse = std::map<std::pair<int, int>, double>;

struct TTriplets
{
    // The dummy element at index 0 puts the first triplet at index 1. The three arrays must grow
    // together, as Add does.
    TInteger1DArray iA{0}, jA{0};
    TReal1DArray a{0};
    void Add(int i, int j, double v)
    {
        iA.push_back(i);
        jA.push_back(j);
        a.push_back(v);
    }
};

TTriplets ToTriplets(const TSparse& A)
{
    TTriplets t;
    for (const auto& [ij, v] : A)
        t.Add(ij.first, ij.second, v);
    return t;
}

// Random m x n matrix with about perColumn entries in each column.
TSparse RandomSparse(int m, int n, int perColumn, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> row(1, m);
    std::uniform_real_distribution<double> value(-1, 1);
    TSparse A;
    // A repeated row overwrites the earlier value, so a column may get fewer than perColumn
    // entries, but no position occurs twice.
    for (int j = 1; j <= n; ++j)
        for (int k = 0; k < perColumn; ++k)
            A[{row(rng), j}] = value(rng);
    return A;
}

// Replaces column j by a weighted sum of other columns: {1: 2, 3: -1} gives twice column 1 minus
// column 3. An empty combination leaves the column without entries. Column j must not be in its
// own combination, since its old entries are erased first.
void SetColumn(TSparse& A, int j, const std::map<int, double>& combination)
{
    for (auto it = A.begin(); it != A.end();)
        it = it->first.second == j ? A.erase(it) : std::next(it);
    // The sums are collected apart, so A does not change while it is being walked.
    TSparse added;
    for (const auto& [ij, v] : A) {
        const auto c = combination.find(ij.second);
        if (c != combination.end())
            added[{ij.first, j}] += c->second * v;
    }
    for (const auto& [ij, v] : added)
        A[ij] = v;
}

double MaxAbs(const TSparse& A)
{
    double mx = 0;
    for (const auto& [ij, v] : A)
        mx = std::max(mx, std::abs(v));
    return mx;
}

// Max over rows of |A V| relative to the size of A and V.
double NullResidual(const TSparse& A, int m, const TReal1DArray& V)
{
    // A and V each need a nonzero entry, otherwise the final quotient is 0/0; the NaN would then
    // fail the caller's comparison.
    std::vector<double> r(static_cast<std::size_t>(m) + 1, 0.0);
    double vmax = 0;
    for (double v : V)
        vmax = std::max(vmax, std::abs(v));
    for (const auto& [ij, v] : A)
        r[ij.first] += v * V[ij.second];
    double mx = 0;
    for (double x : r)
        mx = std::max(mx, std::abs(x));
    return mx / (MaxAbs(A) * vmax);
}

TEST(LUSOL, RankAndNullVectorsOfPlantedDependencies)
{
    struct Case
    {
        const char* name;
        int m, n;
        std::vector<std::pair<int, std::map<int, double>>> planted; // column := combination
        std::vector<int> emptyColumns;
        int rank;
    };
    const Case cases[] = {
        {"full rank tall", 60, 12, {}, {}, 12},
        {"full rank square", 40, 40, {}, {}, 40},
        {"two equal columns", 50, 10, {{4, {{2, 1.0}}}}, {}, 9},
        {"one combination", 50, 10, {{7, {{1, 2.0}, {3, -1.0}}}}, {}, 9},
        {"several combinations",
         80,
         20,
         {{5, {{1, 1.0}, {2, 1.0}}}, {9, {{5, 3.0}, {4, -0.5}}}, {15, {{10, 1e-3}}}},
         {},
         17},
        {"empty columns", 30, 8, {}, {3, 8}, 6},
        {"wide", 10, 25, {}, {}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The seed depends on n alone, so runs are repeatable and the two 50 x 10 cases plant
        // their dependencies in the same matrix.
        TSparse A = RandomSparse(c.m, c.n, std::max(4, c.m / 5), 1234u + static_cast<unsigned>(c.n));
        // A square case gets a dominant diagonal so that it is surely regular.
        if (c.m == c.n)
            for (int j = 1; j <= c.n; ++j)
                A[{j, j}] = 4;
        // The order of the list matters: in "several combinations" column 5 is replaced first, and
        // column 9 is then built from the new column 5. Three planted columns out of 20 leave rank
        // 17.
        for (const auto& [j, combination] : c.planted)
            SetColumn(A, j, combination);
        for (int j : c.emptyColumns)
            SetColumn(A, j, {});
        TTriplets t = ToTriplets(A);
        // The matrix size comes from the largest index: keep the last row and column present.
        t.Add(c.m, c.n, 0.0);
        TLUSOLrec LU;
        FactorizeTriplets(t.iA, t.jA, t.a, LU);
        // luOk requires full column rank. The wide case reaches the largest possible rank, 10, but
        // 15 of its columns have no pivot, so it still reports luSingular.
        EXPECT_EQ(LU.luparm[luInform], c.rank == std::min(c.m, c.n) && c.m >= c.n ? luOk : luSingular);
        ASSERT_EQ(LU.luparm[luRank], c.rank);
        std::set<int> dependent;
        // The column permutation iq lists the pivot columns first, so positions after the rank
        // name the dependent ones. Each null vector starts with a 1 at its dependent column, and
        // LuNullVector works out the rest from the factors. Which of two equal columns is called
        // dependent is left open; an empty column must always be among them.
        for (int k = c.rank + 1; k <= c.n; ++k) {
            TReal1DArray V(static_cast<std::size_t>(c.n) + 1, 0.0);
            V[LU.iq[k]] = 1;
            dependent.insert(LU.iq[k]);
            LuNullVector(LU, V);
            EXPECT_LT(NullResidual(A, c.m, V), 1e-13) << "dependent column " << LU.iq[k];
        }
        for (int j : c.emptyColumns)
            EXPECT_TRUE(dependent.count(j)) << "empty column " << j;
        FreeLuArrays(LU);
    }
}

// Solves A x = b with the factors: L's multipliers (the column of pivot k lies at the end of a,
// pivot 1 first, from position lena backwards) and U's rows.
TReal1DArray SolveWithFactors(const TLUSOLrec& LU, TReal1DArray b)
{
    const int rank = LU.luparm[luRank];
    int pos = LU.lena;
    // Applies L forwards. pos runs on from one pivot to the next and must not be reset, and the
    // order matters because each step uses a b value that earlier pivots have already updated. b
    // is a copy, so the caller's vector stays intact.
    for (int k = 1; k <= rank; ++k)
        for (int t = 0; t < LU.lenc[k]; ++t, --pos)
            b[LU.indc[pos]] -= LU.a[pos] * b[LU.indr[pos]];
    TReal1DArray x(static_cast<std::size_t>(LU.n) + 1, 0.0);
    // Back substitution starts at the last pivot, because each row needs the unknowns of later
    // pivots. The first entry of a row is its pivot: the inner loop skips it and the division uses
    // it. Columns without a pivot keep x = 0.
    for (int k = rank; k >= 1; --k) {
        const int i = LU.ip[k];
        double s = b[i];
        for (int l = LU.locr[i] + 1; l < LU.locr[i] + LU.lenr[i]; ++l)
            s -= LU.a[l] * x[LU.indr[l]];
        x[LU.iq[k]] = s / LU.a[LU.locr[i]];
    }
    return x;
}

TEST(LUSOL, FactorAndSolveRandomSparseSystemsToMachinePrecision)
{
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        const int n = 150;
        TSparse A = RandomSparse(n, n, 4, seed);
        // A random permutation of the diagonal keeps the matrix structurally regular without making
        // it diagonally dominant.
        std::vector<int> perm(n);
        std::iota(perm.begin(), perm.end(), 1);
        std::shuffle(perm.begin(), perm.end(), std::mt19937(seed));
        // Each row and each column gets one of these entries. Their size runs from 0.5 to about
        // 1.36, so none is zero; for j = 3 the value is 0.5 + 3/7, about 0.93.
        for (int j = 1; j <= n; ++j)
            A[{perm[j - 1], j}] = (j % 2 ? 1.0 : -1.0) * (0.5 + j % 7 / 7.0);
        TTriplets t = ToTriplets(A);
        TLUSOLrec LU;
        FactorizeTriplets(t.iA, t.jA, t.a, LU);
        ASSERT_EQ(LU.luparm[luInform], luOk);
        ASSERT_EQ(LU.luparm[luRank], n);
        // The largest multiplier in L has to respect the pivot tolerance, with a little room for
        // rounding.
        EXPECT_LE(LU.parmlu[luLmax], LU.parmlu[luFactorTol] * (1 + 1e-12));

        TReal1DArray xTrue(n + 1, 0.0), b(n + 1, 0.0);
        for (int j = 1; j <= n; ++j)
            xTrue[j] = std::sin(j);
        for (const auto& [ij, v] : A)
            b[ij.first] += v * xTrue[ij.second];
        // The residual is tested rather than the distance to xTrue, since the error in x also
        // grows with the condition of the random matrix.
        const TReal1DArray x = SolveWithFactors(LU, b);
        double r = 0, bmax = 0;
        TReal1DArray Ax(n + 1, 0.0);
        for (const auto& [ij, v] : A)
            Ax[ij.first] += v * x[ij.second];
        for (int i = 1; i <= n; ++i) {
            r = std::max(r, std::abs(Ax[i] - b[i]));
            bmax = std::max(bmax, std::abs(b[i]));
        }
        EXPECT_LT(r / (MaxAbs(A) * 1.0 + bmax), 1e-13);
    }
}

TEST(LUSOL, ResultCodesOfBadInput)
{
    struct Case
    {
        const char* name;
        std::vector<std::tuple<int, int, double>> entries;
        int code;
    };
    // A tiny value is dropped before its row is checked, so 1e-14 in row 0 does no harm while 1.0
    // there is an error. NaN is reported under the index error code.
    const Case cases[] = {
        {"repeated triplet", {{1, 1, 2.0}, {2, 2, 1.0}, {1, 1, 3.0}}, luDuplicate},
        {"row 0 with a value", {{1, 1, 2.0}, {0, 2, 1.0}, {2, 2, 1.0}}, luIndexError},
        {"row 0 with a tiny value is dropped", {{1, 1, 2.0}, {0, 2, 1e-14}, {2, 2, 1.0}}, luOk},
        {"not a number", {{1, 1, std::nan("")}, {2, 2, 1.0}}, luIndexError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTriplets t;
        for (const auto& [i, j, v] : c.entries)
            t.Add(i, j, v);
        TLUSOLrec LU;
        FactorizeTriplets(t.iA, t.jA, t.a, LU);
        EXPECT_EQ(LU.luparm[luInform], c.code);
    }
}

TEST(LUSOL, PivotModelPresetsAndFreeing)
{
    TLUSOLrec LU;
    LuCreate(0, 1, 0, LU);
    EXPECT_EQ(LU.parmlu[luFactorTol], 2.5);
    EXPECT_EQ(LU.parmlu[luUpdateTol], 1.25);
    // Model 7 is out of range and ends as rook pivoting; level 1 sets the factor tolerance to 500.
    LuSetPivotModel(LU, 7, 1);
    EXPECT_EQ(LU.luparm[luPivotModel], luPivotRook);
    EXPECT_EQ(LU.parmlu[luFactorTol], 500);
    LuSetPivotModel(LU, 2, 9);
    EXPECT_EQ(LU.luparm[luPivotModel], luPivotComplete);
    EXPECT_EQ(LU.parmlu[luFactorTol], 500);
    // A negative model keeps the current one, here complete pivoting, while level 4 still changes
    // the tolerances.
    LuSetPivotModel(LU, -2, 4);
    EXPECT_EQ(LU.luparm[luPivotModel], luPivotComplete);
    EXPECT_EQ(LU.parmlu[luUpdateTol], 5);

    FreeLuArrays(LU);
    EXPECT_TRUE(LU.a.empty());
    EXPECT_TRUE(LU.ip.empty());
    EXPECT_EQ(LU.lena, 0);

    // Growth by a negative size: at least 10000 entries, 1000 rows.
    ASSERT_TRUE(LuReallocA(LU, -5));
    EXPECT_EQ(LU.lena, 10000);
    // Entries occupy 1 to lena, so the vector has one element more.
    EXPECT_EQ(LU.a.size(), 10001u);
    // 2000 is above the minimum of 1000 and is used as it is.
    ASSERT_TRUE(LuReallocR(LU, -2000));
    EXPECT_EQ(LU.maxm, 2000);
}

TEST(LUSOL, CompressedColumnLoad)
{
    // [[1, 0], [2, 3]] column by column: column 1 holds entries 1 and 2, column 2 entry 3.
    TLUSOLrec LU;
    LuCreate(0, 1, 0, LU);
    // The second array gives the first entry of each column: column 1 starts at entry 1 and column
    // 2 at entry 3. The last column ends at the entry count, 3.
    ASSERT_TRUE(LuAssign(LU, {0, 1, 2, 2}, {0, 1, 3}, {0, 1.0, 2.0, 3.0}, 3, false));
    EXPECT_EQ(LU.m, 2);
    EXPECT_EQ(LU.n, 2);
    // Loading expands the column starts into one column index per entry.
    EXPECT_EQ(LU.indr[2], 1);
    EXPECT_EQ(LU.indr[3], 2);
    EXPECT_EQ(LuFactorize(LU), luOk);
    EXPECT_EQ(LU.luparm[luRank], 2);
}

} // namespace
