#pragma once
// Singular values and singular vectors of a parameter matrix, for parameter variances through a
// truncated pseudo-inverse when the normal matrix of a fit cannot be inverted.

#include "NumericTypes.h"

#include <stdexcept>

// A matrix with more rows than columns, which the decomposition does not take.
class ESvdShapeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A is M rows of N doubles with M <= N (for a fit: one row per parameter, one column per data
// point, each scaled by the square root of the point's weight). On return S holds the M singular
// values in decreasing order and row i of VT (M x M) the unit vector u with A A' u = S[i]^2 u, that
// is the right singular vectors of the design matrix A'. A zero matrix, or a decomposition that does
// not converge, gives S and VT all zero. M > N raises ESvdShapeError before anything is written.
void SvdRightVectors(const TReal2DArray& A, int N, int M, TReal1DArray& S, TReal2DArray& VT);
