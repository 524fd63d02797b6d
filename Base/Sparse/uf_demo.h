#pragma once
// Constrained sparse least squares of the zone-fit engine's linear stage: the solution and the
// variances of N x = b subject to C x = 0, for a large sparse symmetric positive definite normal
// matrix N, without forming a dense inverse.

#include "NumericTypes.h"

// n: number of variables. NRows: N as dense rows (NRows[r][c] = N(r, c)); NPattern: for each column
// c the rows r whose N(r, c) are used; only r <= c enter (entries listed below the diagonal are
// ignored), and every column must list its diagonal. Rhs: b (n values). CRows: the constraint rows
// (CRows[k][c] = C(k, c)); CPattern: for each variable c the constraint rows with an entry; an empty
// CRows means no constraint.
// Out: X and Variances (n values each: the solution and the diagonal of its covariance) and Code:
// -1 success; kSparseStorageFailure (9999) when storage cannot be obtained; otherwise a column
// number: the column at which the inverse factor of N (or of the Schur complement C N^-1 C^T)
// fails, counted in the reordered matrix, or, for a column of N without a positive finite diagonal
// or without its diagonal listed, that column in the caller's numbering. On failure X and
// Variances are not written. Without WithVariances only X is computed (Variances is left as it
// is): the solution alone costs a fraction of the variances under many constraints.
void SparseConstrainedLsq(int n, const TReal2DArray& NRows, const TReal2DArray& CRows,
                          const TReal1DArray& Rhs, const TInteger2DArray& NPattern,
                          const TInteger2DArray& CPattern, TReal1DArray& X, TReal1DArray& Variances,
                          int& Code, bool WithVariances = true);
