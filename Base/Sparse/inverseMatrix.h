#pragma once
// Sparse inverse Cholesky factor: for a symmetric positive definite A, an upper triangular Z with
// A^-1 = Z Z^T, built column by column by A-orthogonal Gram-Schmidt with a sparse accumulator, and
// the solve x = Z (Z^T b). Matrices are CXSparse compressed-column matrices, every handle owned by a
// std::unique_ptr with its free function.

#include <suitesparse/cs.h>

#include <memory>
#include <vector>

struct TCsFree
{
    void operator()(cs_di* p) const { cs_di_spfree(p); }
};
struct TCsArrayFree
{
    void operator()(int* p) const { cs_di_free(p); }
};

using TCsMatrix = std::unique_ptr<cs_di, TCsFree>;
using TCsIndexArray = std::unique_ptr<int, TCsArrayFree>;

// Code of a storage failure in the sparse routines.
inline constexpr int kSparseStorageFailure = 9999;

// A: n x n, compressed-column, its lower triangle (row >= column) with every diagonal entry. Returns
// Z (n x n, upper triangular: entries of column j in rows <= j) and FailCol = -1. On failure returns
// null with FailCol = the column j at which z_j^T A z_j <= 5e-16 (A is not numerically positive
// definite), or the first column without its diagonal entry, or -1 when storage could not be had.
TCsMatrix SparseInverseFactor(const cs_di& A, int& FailCol);

// X := Z (Z^T B) (that is A^-1 B); X is resized to Z's size. -1 on success, kSparseStorageFailure
// when the work vector cannot be obtained.
int SolveWithInverseFactor(const cs_di& Z, std::vector<double>& X, const std::vector<double>& B);
