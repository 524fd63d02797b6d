/*
 * Checks the dense least-squares routines on small systems whose answers can be worked out by
 * hand: Cholesky solvers, normal equation builders, diagonal scaling, the calibration fit and the
 * key lookup. The array solvers take an upper triangle in an array with one spare row, as
 * BorderedArray builds it, and leave the inverse one row further down. They and JacobiScale report
 * success as -1 and a failure as a zero-based row, so a failure in row 0 stays distinct. Several
 * tests also check that a refused input leaves the data as it was.
 */
#include "LDinMatrUtil.h"
#include "LMatrixDin.h"
#include "MNK_Util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Copies the upper triangle of the square matrix M, diagonal included, into n + 1 rows of zeros.
// The spare row makes room for the inverse: its element (i, j) with j <= i goes to A[i + 1][j], so
// the lower triangle fits under the input without overlapping it. For n = 3 the last row of the
// inverse lands in A[3].
TReal2DArray BorderedArray(const std::vector<std::vector<double>>& M)
{
    const std::size_t n = M.size();
    TReal2DArray A(n + 1, TReal1DArray(n, 0.0));
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = r; c < n; ++c)
            A[r][c] = M[r][c];
    return A;
}

TEST(CholeskyArrays, ExtendedAndDoubleSolversAgreeOnAKnownSystem)
{
    const std::vector<std::vector<double>> M = {{4, 2, 0}, {2, 5, 1}, {0, 1, 3}};
    // The inverse times the determinant, which is 4 * 14 - 2 * 6 = 44. It is symmetric, so the
    // loop below compares only j <= i, the half that the solvers store.
    const double inv[3][3] = {{14, -6, 2}, {-6, 12, -4}, {2, -4, 16}};
    const std::vector<double> x = {1, -1, 2}, b = {2, -1, 5};

    TReal2DArray A = BorderedArray(M);
    TReal1DArray X;
    // 99 is neither the success code nor a row of this system, so the check below also proves that
    // err was written.
    int err = 99;
    CholeskySolveInverse(3, A, b, X, err);
    ASSERT_EQ(err, -1);

    TMatr Ae(4, TVectr(3, 0.0L));
    for (int r = 0; r < 3; ++r)
        for (int c = r; c < 3; ++c)
            Ae[r][c] = M[r][c];
    TVectr Xe(3), Be(b.begin(), b.end());
    int errExt = 99;
    CholeskySolveExt(Ae, Be, Xe, errExt);
    ASSERT_EQ(errExt, -1);

    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(X[i], x[i], 1e-14);
        // 1e-17 is finer than the spacing of doubles near 1, so after the cast the extended result
        // has to equal x[i] exactly.
        EXPECT_NEAR(static_cast<double>(Xe[i]), x[i], 1e-17);
        for (int j = 0; j <= i; ++j) {
            EXPECT_NEAR(A[i + 1][j], inv[i][j] / 44, 1e-15);
            EXPECT_NEAR(static_cast<double>(Ae[i + 1][j]), inv[i][j] / 44, 1e-17);
        }
    }
}

TEST(CholeskyArrays, OrderOneAndPivotThreshold)
{
    // The smallest bordered system: 4 x = 8, with the inverse 1/4 in the spare row. These values
    // are exact in binary, hence the tests for equality.
    TMatr A1 = {{4}, {0}};
    TVectr X1(1);
    int err = 0;
    CholeskySolveExt(A1, TVectr{8}, X1, err);
    EXPECT_EQ(err, -1);
    EXPECT_EQ(X1[0], 2);
    EXPECT_EQ(A1[1][0], 0.25L);

    // A pivot of 1e-15 in a system of order 4 is below sqrt(4) * 10 * 5e-16 = 1e-14: refused by the
    // array solvers (row 3), accepted by CholeskySolve, whose test is s > 0.
    std::vector<std::vector<double>> M(4, std::vector<double>(4, 0.0));
    for (int i = 0; i < 3; ++i)
        M[i][i] = 1;
    M[3][3] = 1e-15;
    TReal2DArray A = BorderedArray(M);
    // The sevens show that a refused system leaves the solution vector unwritten.
    TReal1DArray X = {7, 7, 7, 7};
    CholeskySolveInverse(4, A, TReal1DArray(4, 1.0), X, err);
    EXPECT_EQ(err, 3);
    EXPECT_EQ(X, TReal1DArray(4, 7.0));

    TMatrix Am(5, 4);
    for (int i = 0; i < 4; ++i)
        Am.SetValue(i, i, M[i][i]);
    TVector B(4), Xm(4);
    // Success is 0 here, not the -1 of the array solvers.
    EXPECT_EQ(CholeskySolve(Am, B, Xm, nullptr, true), 0);

    // Order 2 needs three rows. A missing spare row throws instead of being reported through err.
    TReal2DArray tooSmall(2, TReal1DArray(2));
    EXPECT_THROW(CholeskySolveInverse(2, tooSmall, TReal1DArray(2), X, err), EMatrixError);
}

TEST(WeightedNormalEquations, AccumulatesUpperTriangleAndRightSide)
{
    // Each basis row holds one function at the three points, here 1 and 0, 1, 2. So N[0][1] = 2 *
    // 1 * 1 + 0.5 * 1 * 2 = 3 and B[1] = 2 * 1 * 2 + 0.5 * 2 * 4 = 8.
    const TReal1DArray y = {1, 2, 4}, w = {1, 2, 0.5};
    const TReal2DArray basis = {{1, 1, 1}, {0, 1, 2}};
    TReal2DArray N(3, TReal1DArray(2, 0.0));
    TReal1DArray B(2, 0.0);
    WeightedNormalEquations(y, w, basis, N, B);
    EXPECT_DOUBLE_EQ(N[0][0], 3.5);
    EXPECT_DOUBLE_EQ(N[0][1], 3);
    EXPECT_DOUBLE_EQ(N[1][1], 4);
    EXPECT_EQ(N[1][0], 0); // the lower triangle is not touched
    EXPECT_DOUBLE_EQ(B[0], 7);
    EXPECT_DOUBLE_EQ(B[1], 8);
    // The sums are added to what is already there, so the second call doubles them. A caller has
    // to zero N and B before the first call.
    WeightedNormalEquations(y, w, basis, N, B);
    EXPECT_DOUBLE_EQ(N[0][1], 6);
    EXPECT_DOUBLE_EQ(B[1], 16);
}

TEST(JacobiScale, ZeroDiagonalIsReportedWithoutChangingAnything)
{
    TReal2DArray N = {{4, 2}, {0, 0}, {0, 0}};
    TReal1DArray B = {1, 1}, s;
    const TReal2DArray before = N;
    EXPECT_EQ(JacobiScale(2, N, &B, s), 1);
    EXPECT_EQ(N, before);
    EXPECT_EQ(B, (TReal1DArray{1, 1}));

    // With the diagonal 4 and 9 the factors are 1/2 and 1/3, the reciprocal square roots. N[0][1]
    // becomes 2 / (2 * 3) = 1/3, and B is multiplied by the same factors.
    N[1][1] = 9;
    ASSERT_EQ(JacobiScale(2, N, &B, s), -1);
    EXPECT_DOUBLE_EQ(N[0][0], 1);
    EXPECT_DOUBLE_EQ(N[1][1], 1);
    EXPECT_DOUBLE_EQ(N[0][1], 2.0 / 6);
    EXPECT_DOUBLE_EQ(B[1], 1.0 / 3);
    EXPECT_EQ(s, (TReal1DArray{0.5, 1.0 / 3}));
}

// Points on E = 10 + 2 X + 0.001 X^2 in group 0, and on the same curve shifted by a line in
// groups 1 (3 points) and 2 (2 points: too few, left alone).
T4PointArr AlignmentPoints()
{
    auto curve = [](double x) { return 10 + 2 * x + 0.001 * x * x; };
    T4PointArr pts;
    for (double x : {100.0, 400.0, 700.0, 1000.0, 1300.0})
        pts.push_back({x, curve(x), 1.0, 0});
    // The shift is a line with offset 5 and slope 0.01, for example 7 at X = 200.
    for (double x : {200.0, 600.0, 1100.0})
        pts.push_back({x, curve(x) + 5 + 0.01 * x, 2.0, 1});
    for (double x : {300.0, 900.0})
        pts.push_back({x, curve(x) + 3, 1.0, 2});
    return pts;
}

TEST(FitCalibrationPolynomial, AlignsGroupsOntoTheBaseCurve)
{
    T4PointArr pts = AlignmentPoints();
    const T4PointArr before = pts;
    int code = -1;
    FitCalibrationPolynomial(pts, 2, code);
    ASSERT_EQ(code, fcpDone);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        SCOPED_TRACE(i);
        const double x = pts[i].X;
        if (before[i].P == 1) {
            // An aligned point moves onto the base curve and joins group 0. The tolerance is
            // relative because Y grows to 3420 at X = 1100.
            EXPECT_NEAR(pts[i].Y, 10 + 2 * x + 0.001 * x * x, 1e-8 * pts[i].Y);
            EXPECT_EQ(pts[i].P, 0);
        } else {
            // Base points and the short group must keep their exact values: they are not replaced
            // by the fitted curve.
            EXPECT_EQ(pts[i].Y, before[i].Y);
            EXPECT_EQ(pts[i].P, before[i].P);
        }
    }
}

TEST(FitCalibrationPolynomial, CodesLeaveThePointsUntouched)
{
    struct Case
    {
        const char* name;
        T4PointArr points;
        int degree;
        int code;
    };
    // Three points are more than Degree + 1 = 2 for a line but only equal to it for a parabola, so
    // the same data serve both the success and the too-few case.
    T4PointArr onlyBase = {{1, 1, 1, 0}, {2, 2, 1, 0}, {3, 3, 1, 0}};
    T4PointArr noBase = {{1, 1, 1, 1}, {2, 2, 1, 1}, {3, 3, 1, 1}};
    // A kept group whose points all sit at X = 0: its slope column is zero, so the normal matrix
    // has a zero diagonal before scaling.
    T4PointArr zeroSlope = AlignmentPoints();
    for (double y : {1.0, 2.0, 3.0})
        zeroSlope.push_back({0.0, y, 1.0, 7});
    // Base points at one abscissa cannot fix a line.
    T4PointArr singular = {{5, 1, 1, 0}, {5, 2, 1, 0}, {5, 3, 1, 0}};
    const Case cases[] = {{"only base group", onlyBase, 1, fcpDone},
                          {"no base group", noBase, 1, fcpNoBaseGroup},
                          {"base group of Degree + 1 points", onlyBase, 2, fcpTooFewBasePoints},
                          {"zero diagonal", zeroSlope, 2, fcpNotPositiveDefinite},
                          {"singular normal matrix", singular, 1, fcpNotPositiveDefinite}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        T4PointArr pts = c.points;
        int code = -1;
        FitCalibrationPolynomial(pts, c.degree, code);
        EXPECT_EQ(code, c.code);
        // This holds for fcpDone as well, since a lone base group leaves nothing to shift.
        for (std::size_t i = 0; i < pts.size(); ++i) {
            EXPECT_EQ(pts[i].Y, c.points[i].Y);
            EXPECT_EQ(pts[i].P, c.points[i].P);
        }
    }
}

TEST(FindOrAddKey, AppendsNewKeysWithZeroCount)
{
    TIntegerArray keys, counts;
    // The result is the index of the key. Finding 5 again returns 0 and does not raise its count;
    // counting is left to the caller.
    EXPECT_EQ(FindOrAddKey(5, keys, counts), 0);
    EXPECT_EQ(FindOrAddKey(3, keys, counts), 1);
    EXPECT_EQ(FindOrAddKey(5, keys, counts), 0);
    EXPECT_EQ(keys, (TIntegerArray{5, 3}));
    EXPECT_EQ(counts, (TIntegerArray{0, 0}));
}

} // namespace

namespace {

TEST(ZoneNormalEquations, SumsOverTheFactorsOfEachZoneAndSkipsNeglectedZones)
{
    // Two zones of two points each; factor 0 acts in zone 0, factor 1 in both, factor 2 only in the
    // neglected zone 2.
    TZoneArr zones(3);
    zones[0].zOffset = 0, zones[0].zLength = 2;
    zones[1].zOffset = 2, zones[1].zLength = 2;
    // The neglected zone holds the last point, where factor 2 would add 5 to B[2] and 1 to N[2][2]
    // if it were summed.
    zones[2].zOffset = 4, zones[2].zLength = 1, zones[2].flNeglect = true;
    const TDblVectr y = {1, 2, 3, 4, 5}, w = {1, 1, 2, 2, 1};
    const TDoubleMatrixe basis = {{1, 1, 0, 0, 0}, {1, 2, 3, 4, 0}, {0, 0, 0, 0, 1}};
    const TInteger2DArray zoneFactors = {{0, 1}, {1}, {2}};
    // The nines show that the routine clears B and the upper triangle itself, unlike
    // WeightedNormalEquations, which adds to them.
    TReal2DArray N(4, TReal1DArray(3, 9.0));
    TReal1DArray B(3, 9.0);
    ZoneNormalEquations(3, y, w, B, N, zoneFactors, basis, zones);
    EXPECT_DOUBLE_EQ(B[0], 1 + 2);
    // Factor 1 is listed in both zones, so its sums run over four points; its product with factor
    // 0 comes from zone 0 alone.
    EXPECT_DOUBLE_EQ(B[1], 1 + 4 + 2 * 9 + 2 * 16);
    EXPECT_EQ(B[2], 0);
    EXPECT_DOUBLE_EQ(N[0][0], 2);
    EXPECT_DOUBLE_EQ(N[0][1], 1 + 2);
    EXPECT_DOUBLE_EQ(N[1][1], 1 + 4 + 2 * 9 + 2 * 16);
    EXPECT_EQ(N[0][2], 0);
    EXPECT_EQ(N[2][2], 0);
    EXPECT_EQ(N[1][0], 9); // the lower triangle is not touched
}

} // namespace
