#pragma once
// Extended-precision Cholesky solver of the spectrum utilities and of the efficiency fits.

#include <vector>

using TVectr = std::vector<long double>;
using TDblVectr = std::vector<double>;
using TMatr = std::vector<TVectr>;

// Solves M x = B for the symmetric matrix M of order n = B.size() held in the upper triangle of A
// (n + 1 rows, bordered triangular layout). ErrRow = -1 on success, then X (resized to n) solves the
// system and A[i + 1][j] (i >= j) holds M^-1(i, j). Otherwise ErrRow is the first 0-based row whose
// pivot is not above sqrt(n) * 10 * 5e-16 (or is not a number) and X is unchanged.
// A with fewer than n + 1 rows of n elements raises EMatrixError "Invalid matrix or vector!".
void CholeskySolveExt(TMatr& A, const TVectr& B, TVectr& X, int& ErrRow);
