#pragma once
// Sparse LU factorisation with threshold rook pivoting (after the LUSOL method of Gill, Murray,
// Saunders and Wright): the rank of U reveals how many columns of a matrix are independent, and back
// substitution through U gives the linear relation of every dependent column. Only the
// factorisation is offered: no solves with L, no updates.
//
// Arrays are 1-based (element 0 allocated and unused). After a factorisation the k-th pivot
// (k = 1 .. rank) lies in row ip[k] and column iq[k]; row ip[k] of U occupies a[locr[ip[k]]] onward
// for lenr[ip[k]] entries, the pivot first, with their columns in indr; columns iq[rank + 1] ..
// iq[n] have no pivot. L follows at the end of a (multipliers, rows in indc, pivot rows in indr).

#include "NumericTypes.h"

#include <array>

using TLuParm = std::array<int, 34>;
using TParmLu = std::array<double, 22>;

// Entries of luparm.
enum : int
{
    luPrintUnit = 1,
    luPrintLevel = 2,
    luMaxSearch = 3,       // Markowitz search: columns examined (rows: one fewer)
    luStorageMultiple = 4, // a is grown to at least this many times the number of entries
    luUpdateLimit = 5,
    luPivotModel = 6,
    luAccel = 7,
    luKeepLU = 8,
    luInform = 10,        // result code of the last factorisation
    luSingularCount = 11, // columns found singular by the singularity check
    luLastSingular = 12,  // the last of them
    luRank = 16,
    luLenL = 23,
    luLenU = 24,
    luDenseSize = 25 // order of the remainder factorised densely (0: none)
};

// Entries of parmlu.
enum : int
{
    luSmartRatio = 0,
    luFactorTol = 1, // largest multiplier allowed in L (Ltol)
    luUpdateTol = 2,
    luZeroTol = 3,    // entries of magnitude <= it are dropped
    luAbsDiagTol = 4, // absolute small-diagonal tolerance of U
    luRelDiagTol = 5, // relative small-diagonal tolerance of U
    luSpaceFactor = 6,
    luColumnsOnlyDensity = 7,
    luDenseDensity = 8,
    luGamma = 9,
    luAmax = 10,
    luLmax = 11,
    luUmax = 12,
    luDUmax = 13,
    luDUmin = 14,
    luGrowth = 16
};

// Result codes (luparm[luInform]).
enum : int
{
    luOk = 0,
    luSingular = 1,
    luIndexError = 3, // an entry's row or column lies outside the matrix (or its value is not finite)
    luDuplicate = 4,  // a (row, column) pair given twice
    luNoMemory = 7,
    luFilesCollided = 8
};

// Pivot models.
enum : int
{
    luPivotPartial = 0,
    luPivotRook = 1,
    luPivotComplete = 2,
    luPivotSymmetric = 3
};

struct TLUSOLrec
{
    TLuParm luparm{};
    TParmLu parmlu{};
    int lena = 0;
    int nelem = 0;
    TInteger1DArray indc;
    TInteger1DArray indr;
    TReal1DArray a;
    int maxm = 0;
    int m = 0;
    TInteger1DArray lenr, ip, iqloc, ipinv, locr;
    int maxn = 0;
    int n = 0;
    TInteger1DArray lenc, iq, iploc, iqinv, locc;
    TReal1DArray w; // per column: largest element of its column of U, negated when singular
    TReal1DArray vLU6L;
    TReal1DArray Ha;
    TInteger1DArray Hj, Hk;
    TReal1DArray diagU;
    TReal1DArray amaxr;
    int expanded_a = 0;
    int replaced_c = 0;
    int replaced_r = 0;
};

// A fresh context: everything cleared, then the system's defaults (pivot model, preset level 6).
void LuCreate(int PrintUnit, int PivotModel, int UpdateLimit, TLUSOLrec& LU);

// Model < -1: unchanged; 0..3: that model; other values: rook (1). Level 1..6 sets the factor and
// update tolerances (500/25, 100/10, 28/7, 10/5, 5/2.5, 2.5/1.25); other levels leave them.
void LuSetPivotModel(TLUSOLrec& LU, int PivotModel, int Level);

// Resize the entry, row or column arrays to NewSize + 1 elements (values kept). NewSize < 0 grows by
// max(-NewSize, 10000) entries or max(-NewSize, 1000) rows/columns; 0 frees them. False when the
// memory cannot be obtained.
bool LuReallocA(TLUSOLrec& LU, int NewSize);
bool LuReallocR(TLUSOLrec& LU, int NewSize);
bool LuReallocC(TLUSOLrec& LU, int NewSize);

// Loads NZ entries from 1-based arrays: entry k has row iA[k], value Aij[k] and column jA[k]
// (IsTriplet) or, with IsTriplet false, the column whose start position jA[j] range holds k. m and
// n become the largest row and column seen. False when memory cannot be obtained or an array is
// shorter than NZ + 1.
bool LuAssign(TLUSOLrec& LU, const TInteger1DArray& iA, const TInteger1DArray& jA, const TReal1DArray& Aij,
              int NZ, bool IsTriplet);

// Factorises the loaded matrix; the result code is returned and kept in luparm[luInform].
int LuFactorize(TLUSOLrec& LU);

// LuCreate(0, rook, 0), storage multiple 10, LuAssign of Aij.size() - 1 triplets and LuFactorize.
// The result code is left in luparm[luInform]; a failed load gives luNoMemory.
void FactorizeTriplets(const TInteger1DArray& iA, const TInteger1DArray& jA, const TReal1DArray& Aij,
                       TLUSOLrec& LU);

// Frees every array of the context.
void FreeLuArrays(TLUSOLrec& LU);

// Back substitution through U for a null vector: for k = rank down to 1 the pivot column iq[k] of V
// (1-based over the columns, set by the caller for the non-pivot columns) is chosen so that row
// ip[k] of U times V is zero; values of magnitude <= parmlu[luZeroTol] become 0.
void LuNullVector(TLUSOLrec& LU, TReal1DArray& V);
