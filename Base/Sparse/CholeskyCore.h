#pragma once
// The one Cholesky factorisation, solve and inverse of the numerics, shared by the TMatrix solver
// and the array solvers in double and extended precision. Internal header.
//
// Bordered triangular layout: A has n + 1 rows; A[r][c] with r <= c < n holds the upper triangle of
// the symmetric input M; A[i + 1][j] with i >= j receives element (i, j) of the result, so the input
// survives and the same system can be solved again.

#include <cmath>
#include <vector>

namespace cholesky_detail {

// Factor, solve and (optionally) invert. pivotFloor: a pivot s is accepted only when s > pivotFloor
// (a NaN pivot is refused too). Returns -1 on success or the 0-based failing row; X is written
// only on success. On success with wantInverse the lower cells hold M^-1 and invDiag (when given)
// its diagonal; without it they hold L with 1/L(i,i) on the diagonal.
// keepFactorForOrderOne: for n = 1 leave 1/sqrt(M00) in the cell (the TMatrix solver's layout)
// instead of 1/M00.
template <typename Real>
int FactorSolve(int n, std::vector<std::vector<Real>>& A, const Real* B, Real* X, Real pivotFloor,
                bool wantInverse, Real* invDiag, bool keepFactorForOrderOne)
{
    // L(i, k) for i >= k lives in A[i + 1][k]; its diagonal cell holds 1/L(i,i).
    for (int i = 0; i < n; ++i) {
        Real d = 0;
        for (int j = i; j < n; ++j) {
            Real s = A[i][j];
            for (int k = i - 1; k >= 0; --k)
                s -= A[j + 1][k] * A[i + 1][k];
            if (j == i) {
                if (!(s > pivotFloor))
                    return i;
                d = Real(1) / std::sqrt(s);
                A[i + 1][i] = d;
            } else {
                A[j + 1][i] = s * d;
            }
        }
    }
    if (n == 1) {
        X[0] = B[0] / A[0][0];
        if (wantInverse) {
            if (invDiag)
                invDiag[0] = Real(1) / A[0][0];
            if (!keepFactorForOrderOne)
                A[1][0] = Real(1) / A[0][0];
        }
        return -1;
    }
    // Forward substitution L y = B, then back substitution L^T x = y, both in X.
    for (int i = 0; i < n; ++i) {
        Real s = B[i];
        for (int k = 0; k < i; ++k)
            s -= A[i + 1][k] * X[k];
        X[i] = s * A[i + 1][i];
    }
    for (int i = n - 1; i >= 0; --i) {
        Real s = X[i];
        for (int k = i + 1; k < n; ++k)
            s -= A[k + 1][i] * X[k];
        X[i] = s * A[i + 1][i];
    }
    if (!wantInverse)
        return -1;
    // L^-1 in place, column by column: a column's own factor entries are read before they are
    // replaced, and later columns never need them.
    for (int i = 0; i + 1 < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            Real s = 0;
            for (int k = i; k < j; ++k)
                s += A[j + 1][k] * A[k + 1][i];
            A[j + 1][i] = -A[j + 1][j] * s;
        }
    // M^-1 = L^-T L^-1, column by column, so no replaced cell is read again.
    for (int j = 0; j < n; ++j)
        for (int i = j; i < n; ++i) {
            Real s = 0;
            for (int k = i; k < n; ++k)
                s += A[k + 1][i] * A[k + 1][j];
            A[i + 1][j] = s;
            if (i == j && invDiag)
                invDiag[j] = s;
        }
    return -1;
}

} // namespace cholesky_detail
