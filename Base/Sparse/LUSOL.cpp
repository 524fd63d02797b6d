/*
 * Prepares the record of a sparse LU factorization: default parameters, array capacities and the
 * matrix entries, and computes a null vector from the finished factor. Arrays are used from index
 * 1, so each is allocated one element longer than its capacity. LuCreate comes first because it
 * resets the whole record; parameters are adjusted next, since the allocation routines read some
 * of them, then LuAssign loads the entries for LuFactorize. LuNullVector needs the rank,
 * permutations and rows of U that a factorization leaves behind.
 */
#include "LUSOL.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Resizes every array to size elements (or frees it for size 0); false when memory is short.
template <typename... Arrays> bool ResizeAll(std::size_t size, Arrays&... arrays)
{
    // Arrays grown before a failure keep their new size, but the callers then leave lena, maxm or
    // maxn alone, so the recorded capacity does not exceed what the arrays hold.
    try {
        if (size == 0)
            ((arrays = std::remove_reference_t<decltype(arrays)>()), ...);
        else
            (arrays.resize(size), ...);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// New capacity for a requested size: NewSize < 0 asks for growth by at least minGrowth.
int RequestedCapacity(int current, int newSize, int minGrowth)
{
    // From capacity 2000 with a minimum of 1000, a request of -3000 gives 5000 and -1 gives 3000;
    // zero or a positive number is taken as the new capacity itself and may shrink the arrays.
    return newSize < 0 ? current + std::max(-newSize, minGrowth) : newSize;
}

} // namespace

void LuCreate(int PrintUnit, int PivotModel, int UpdateLimit, TLUSOLrec& LU)
{
    LU = TLUSOLrec{};
    LU.luparm[luStorageMultiple] = 5;
    LU.luparm[luPrintUnit] = PrintUnit;
    LU.luparm[luPrintLevel] = 0;
    LuSetPivotModel(LU, PivotModel, 6);
    LU.parmlu[luGamma] = 2.0;
    LU.parmlu[luZeroTol] = 3e-13;
    LU.parmlu[luRelDiagTol] = 3.7e-11;
    LU.parmlu[luSpaceFactor] = 3.0;
    LU.luparm[luMaxSearch] = 5;
    LU.parmlu[luColumnsOnlyDensity] = 0.3;
    LU.parmlu[luDenseDensity] = 0.5;
    LU.parmlu[luSmartRatio] = 0.667;
    LU.luparm[luAccel] = 0;
    LU.luparm[luKeepLU] = 1;
    LU.luparm[luUpdateLimit] = UpdateLimit;
}

void LuSetPivotModel(TLUSOLrec& LU, int PivotModel, int Level)
{
    // A model below -1 leaves the current one in place, and a level outside 1 to 6 leaves both
    // tolerances, so either can be set alone.
    if (PivotModel >= -1)
        LU.luparm[luPivotModel] =
            (PivotModel >= luPivotPartial && PivotModel <= luPivotSymmetric) ? PivotModel : luPivotRook;
    struct Preset
    {
        double factor, update;
    };
    static constexpr Preset presets[] = {{500, 25}, {100, 10}, {28, 7}, {10, 5}, {5, 2.5}, {2.5, 1.25}};
    if (Level >= 1 && Level <= 6) {
        LU.parmlu[luFactorTol] = presets[Level - 1].factor;
        LU.parmlu[luUpdateTol] = presets[Level - 1].update;
    }
}

bool LuReallocA(TLUSOLrec& LU, int NewSize)
{
    const int size = RequestedCapacity(LU.lena, NewSize, 10000);
    if (!ResizeAll(size > 0 ? static_cast<std::size_t>(size) + 1 : 0, LU.a, LU.indc, LU.indr))
        return false;
    LU.lena = std::max(size, 0);
    return true;
}

bool LuReallocR(TLUSOLrec& LU, int NewSize)
{
    const int size = RequestedCapacity(LU.maxm, NewSize, 1000);
    if (!ResizeAll(size > 0 ? static_cast<std::size_t>(size) + 1 : 0, LU.lenr, LU.ip, LU.iqloc, LU.ipinv,
                   LU.locr, LU.amaxr))
        return false;
    LU.maxm = std::max(size, 0);
    return true;
}

bool LuReallocC(TLUSOLrec& LU, int NewSize)
{
    const int size = RequestedCapacity(LU.maxn, NewSize, 1000);
    const std::size_t count = size > 0 ? static_cast<std::size_t>(size) + 1 : 0;
    if (!ResizeAll(count, LU.lenc, LU.iq, LU.iploc, LU.iqinv, LU.locc, LU.w, LU.vLU6L))
        return false;
    // The heap of the complete pivoting model and the diagonal kept without L and U.
    if ((LU.luparm[luPivotModel] == luPivotComplete || count == 0) && !ResizeAll(count, LU.Ha, LU.Hj, LU.Hk))
        return false;
    if ((LU.luparm[luKeepLU] == 0 || count == 0) && !ResizeAll(count, LU.diagU))
        return false;
    LU.maxn = std::max(size, 0);
    return true;
}

bool LuAssign(TLUSOLrec& LU, const TInteger1DArray& iA, const TInteger1DArray& jA, const TReal1DArray& Aij,
              int NZ, bool IsTriplet)
{
    const auto need = static_cast<std::size_t>(std::max(NZ, 0)) + 1;
    if (NZ < 0 || iA.size() < need || Aij.size() < need || (IsTriplet && jA.size() < need))
        return false;
    const int multiple = std::max(LU.luparm[luStorageMultiple], 1);
    // Room is kept for several times the entries. With a multiple of 5, 3000 entries exceed a lena
    // of 10000 (10000 / 5 = 2000), so it grows to 15000.
    if (NZ > LU.lena / multiple) {
        const long long wanted = static_cast<long long>(NZ) * multiple;
        if (wanted > 0x7fffffff || !LuReallocA(LU, static_cast<int>(wanted)))
            return false;
    }
    // Ensure an index fits the row or column arrays, growing them by max(index div 4 + 1, 1000).
    auto fit = [](int index, int capacity, auto realloc) {
        // The local capacity is raised by the same step the reallocation adds, keeping the two
        // equal. From 0, index 9000 takes four steps of 2251 to reach 9004.
        while (index > capacity) {
            if (!realloc(-std::max(index / 4 + 1, 1000)))
                return false;
            capacity += std::max(index / 4 + 1, 1000);
        }
        return true;
    };
    int maxRow = 0, maxCol = 0;
    int column = 0; // compressed-column form: the column whose range holds k
    const int nColumns = IsTriplet ? 0 : static_cast<int>(jA.size()) - 1;
    for (int k = 1; k <= NZ; ++k) {
        int col;
        if (IsTriplet) {
            col = jA[static_cast<std::size_t>(k)];
        } else {
            // Column starts count from 1, with an end mark last: for starts 1, 3, 4 entries 1 and
            // 2 belong to column 1 and entry 3 to column 2. Equal starts mean an empty column,
            // which the loop passes over. As k only rises, the search never goes back.
            while (column < nColumns && jA[static_cast<std::size_t>(column) + 1] <= k)
                ++column;
            col = column;
        }
        const int row = iA[static_cast<std::size_t>(k)];
        if (!fit(row, LU.maxm, [&LU](int s) { return LuReallocR(LU, s); }) ||
            !fit(col, LU.maxn, [&LU](int s) { return LuReallocC(LU, s); }))
            return false;
        LU.a[static_cast<std::size_t>(k)] = Aij[static_cast<std::size_t>(k)];
        LU.indc[static_cast<std::size_t>(k)] = row;
        LU.indr[static_cast<std::size_t>(k)] = col;
        maxRow = std::max(maxRow, row);
        maxCol = std::max(maxCol, col);
    }
    // The order is the largest index met, so empty rows or columns at the end are not counted.
    LU.m = maxRow;
    LU.n = maxCol;
    LU.nelem = NZ;
    return true;
}

void FactorizeTriplets(const TInteger1DArray& iA, const TInteger1DArray& jA, const TReal1DArray& Aij,
                       TLUSOLrec& LU)
{
    LuCreate(0, luPivotRook, 0, LU);
    // Set after LuCreate, which would reset them, and before LuAssign, which reads the storage
    // multiple.
    LU.luparm[luAccel] = 1;
    LU.luparm[luStorageMultiple] = 10;
    const int nz = std::max(static_cast<int>(Aij.size()) - 1, 0);
    if (!LuAssign(LU, iA, jA, Aij, nz, true)) {
        LU.luparm[luInform] = luNoMemory;
        return;
    }
    LuFactorize(LU);
}

void FreeLuArrays(TLUSOLrec& LU)
{
    LuReallocA(LU, 0);
    LuReallocR(LU, 0);
    LuReallocC(LU, 0);
}

void LuNullVector(TLUSOLrec& LU, TReal1DArray& V)
{
    const double small = LU.parmlu[luZeroTol];
    // Back substitution through U: the caller presets V at the columns beyond the rank, and the
    // pivot columns are solved from the last to the first, because each row refers only to columns
    // later in the pivot order.
    for (int k = LU.luparm[luRank]; k >= 1; --k) {
        const auto i = static_cast<std::size_t>(LU.ip[static_cast<std::size_t>(k)]);
        const auto first = static_cast<std::size_t>(LU.locr[i]);
        const auto last = first + static_cast<std::size_t>(LU.lenr[i]);
        double s = 0;
        // The pivot is the first element of its row and is left out of the sum. With pivot 2 and
        // one entry 4 where V is 1, s = -4 and the result is -2, so that 2 * -2 + 4 * 1 = 0.
        for (std::size_t l = first + 1; l < last; ++l)
            s -= LU.a[l] * V[static_cast<std::size_t>(LU.indr[l])];
        V[static_cast<std::size_t>(LU.iq[static_cast<std::size_t>(k)])] =
            std::abs(s) > small ? s / LU.a[first] : 0.0;
    }
}
