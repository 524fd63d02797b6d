/*
 * Checks the shape of a bordered matrix and hands it to the shared Cholesky core in long double.
 */
#include "LDinMatrUtil.h"

#include "CholeskyCore.h"
#include "LMatrixDin.h"
#include "NumericTypes.h"

#include <cmath>

void CholeskySolveExt(TMatr& A, const TVectr& B, TVectr& X, int& ErrRow)
{
    const int n = static_cast<int>(B.size());
    if (A.size() < B.size() + 1)
        throw EMatrixError("Invalid matrix or vector!");
    for (int r = 0; r <= n; ++r)
        if (A[static_cast<std::size_t>(r)].size() < B.size())
            throw EMatrixError("Invalid matrix or vector!");
    ErrRow = -1;
    if (n == 0)
        return;
    // The threshold grows with the order: for n = 4 it is 20 * kMachinePrecision.
    const long double pivotFloor = std::sqrt(static_cast<long double>(n)) * 10 * kMachinePrecision;
    // Solving into a local vector keeps X intact when a pivot fails.
    TVectr x(B.size());
    ErrRow =
        cholesky_detail::FactorSolve<long double>(n, A, B.data(), x.data(), pivotFloor, true, nullptr, false);
    if (ErrRow < 0)
        X = std::move(x);
}
