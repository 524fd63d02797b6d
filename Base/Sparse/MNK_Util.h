#pragma once
// Weighted least-squares helpers shared by the fits: the double-precision Cholesky solver with
// inverse, builders of weighted normal equations, Jacobi scaling of a normal system, and the
// alignment of energy-calibration points of several spectra onto a base spectrum.
//
// All arrays use the bordered triangular layout: A has n + 1 rows of at least n elements; A[r][c]
// with r <= c < n is the upper triangle of the symmetric input, A[i + 1][j] with i >= j receives
// element (i, j) of the result.

#include "NumericTypes.h"
#include "T4Point.h"
#include "ChannelRows.h"
#include "Uf_ActBaseTypes.h"

#include <vector>

using TIntegerArray = std::vector<int>;

// Codes of FitCalibrationPolynomial.
enum : int
{
    fcpDone = 0,
    fcpNoBaseGroup = 1,        // no point has P = 0
    fcpTooFewBasePoints = 2,   // the base group has fewer than Degree + 2 points
    fcpNotPositiveDefinite = 3 // a parameter without data or a singular normal matrix
};

// Solves M x = B for the order-N matrix in the upper triangle of A. ErrRow = -1 on success: X
// (resized to N) holds the solution and the lower cells of A hold M^-1. Otherwise ErrRow is the
// first 0-based row whose pivot is not above sqrt(N) * 10 * 5e-16 (or not a number); X is unchanged.
// Arrays too small for N raise EMatrixError "Invalid matrix or vector!".
void CholeskySolveInverse(int N, TReal2DArray& A, const TReal1DArray& B, TReal1DArray& X, int& ErrRow);

// Adds sum_k Basis[i][k] Basis[j][k] W[k] to N[i][j] (j >= i only) and sum_k Basis[j][k] Y[k] W[k]
// to B[j]: it accumulates, so the caller zeroes N and B first or adds several point sets.
// Basis has one row per basis function and one column per point.
void WeightedNormalEquations(const TReal1DArray& Y, const TReal1DArray& W, const TReal2DArray& Basis,
                             TReal2DArray& N, TReal1DArray& B);

// Normal equations of the zone-fit engine's linear factors, zone by zone: B[0..n-1] and the upper
// triangle of N are zeroed, then every zone whose flNeglect is false adds, over its points
// k = zOffset .. zOffset + zLength - 1, W[k] Basis[f][k] Y[k] to B[f] and W[k] Basis[f][k] Basis[g][k]
// to N[f][g] for every factor f of ZoneFactors[zone] and every factor g at f's list position or
// later (the lists are ascending, so only the upper triangle is touched).
// Basis is a TDoubleMatrixe or TChannelRows (rows zero outside their stored range).
template <class TRows>
void ZoneNormalEquations(int n, const TDblVectr& Y, const TDblVectr& W, TReal1DArray& B, TReal2DArray& N,
                         const TInteger2DArray& ZoneFactors, const TRows& Basis, const TZoneArr& Zones);

// Jacobi scaling of a normal system of order n before the Cholesky solve: s_t = 1/sqrt(N[t][t]),
// B[t] *= s_t (when B is given), N[t][u] *= s_t s_u for u >= t. A parameter whose diagonal is not a
// positive finite number (a factor without data) cannot be scaled: the result is its index and
// nothing is changed; -1 on success. The solution is unscaled by x_t * s_t, a variance by v_t * s_t^2.
int JacobiScale(int n, TReal2DArray& N, TReal1DArray* B, TReal1DArray& s);

// Index of Key in Keys; a new key is appended to Keys with a 0 in Counts.
int FindOrAddKey(int Key, TIntegerArray& Keys, TIntegerArray& Counts);

// Fits one polynomial of the given degree in X through the points of every group, with a line
// a_g + b_g X of its own for every group other than the base group 0, and moves the points of those
// groups onto the base curve: Y := Y - (a_g + b_g X), P := 0. Groups other than 0 with fewer than 3
// points take no part and are left unchanged. Code: see fcp*; the points change only on fcpDone.
void FitCalibrationPolynomial(T4PointArr& Points, int Degree, int& Code);
