/*
 * Builds and solves small weighted least-squares systems and uses them to shift calibration points
 * of several groups onto one base curve. The usual path is to accumulate normal equations in an
 * upper triangle, scale them to a unit diagonal, solve by Cholesky and multiply the solution by
 * the same scales. FitCalibrationPolynomial runs that whole path with its own accumulation loop,
 * while the two equation builders serve other callers. Size errors raise EMatrixError, whereas
 * numerical failures come back as a row index or a code.
 */
#include "MNK_Util.h"

#include "CholeskyCore.h"
#include "LMatrixDin.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

// The extra row is needed because element (i, j) of a result is stored one row lower, so the last
// result row has index n. For n = 0 a single row of any length passes.
bool HasBorderedShape(int n, const TReal2DArray& A)
{
    // The sign test must come first, since a negative n cast to size_t would become a huge number.
    if (n < 0 || A.size() < static_cast<std::size_t>(n) + 1)
        return false;
    for (int r = 0; r <= n; ++r)
        if (A[static_cast<std::size_t>(r)].size() < static_cast<std::size_t>(n))
            return false;
    return true;
}

// Power 0 gives 1 even for x = 0, so the constant term of a polynomial also counts at the origin.
double IntPower(double x, int power)
{
    double result = 1;
    for (int i = 0; i < power; ++i)
        result *= x;
    return result;
}

} // namespace

void CholeskySolveInverse(int N, TReal2DArray& A, const TReal1DArray& B, TReal1DArray& X, int& ErrRow)
{
    if (!HasBorderedShape(N, A) || B.size() < static_cast<std::size_t>(N))
        throw EMatrixError("Invalid matrix or vector!");
    ErrRow = -1;
    if (N == 0)
        return;
    // The floor grows with the order: N = 4 gives 2 * 10 * 5e-16 = 1e-14. It takes no account of
    // the size of A's diagonal, so it suits systems that JacobiScale has brought to a unit
    // diagonal.
    const double pivotFloor = std::sqrt(static_cast<double>(N)) * 10 * kMachinePrecision;
    // Solving into a local vector keeps X untouched when a pivot fails, and lets X be the same
    // array as B.
    TReal1DArray x(static_cast<std::size_t>(N));
    ErrRow = cholesky_detail::FactorSolve<double>(N, A, B.data(), x.data(), pivotFloor, true, nullptr, false);
    if (ErrRow < 0)
        X = std::move(x);
}

void WeightedNormalEquations(const TReal1DArray& Y, const TReal1DArray& W, const TReal2DArray& Basis,
                             TReal2DArray& N, TReal1DArray& B)
{
    const std::size_t n = Basis.size();
    if (n == 0)
        return;
    // The first basis row sets the number of points. Y, W and the other rows may be longer, and
    // their surplus elements are ignored.
    const std::size_t m = Basis[0].size();
    bool shapeOk = Y.size() >= m && W.size() >= m && N.size() >= n && B.size() >= n;
    for (std::size_t i = 0; shapeOk && i < n; ++i)
        shapeOk = Basis[i].size() >= m && N[i].size() >= n;
    if (!shapeOk)
        throw EMatrixError("Invalid matrix or vector!");
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i; j < n; ++j) {
            double s = 0;
            for (std::size_t k = 0; k < m; ++k)
                s += Basis[i][k] * Basis[j][k] * W[k];
            N[i][j] += s;
        }
        double s = 0;
        for (std::size_t k = 0; k < m; ++k)
            s += Basis[i][k] * Y[k] * W[k];
        B[i] += s;
    }
}

template <class TRows>
void ZoneNormalEquations(int n, const TDblVectr& Y, const TDblVectr& W, TReal1DArray& B, TReal2DArray& N,
                         const TInteger2DArray& ZoneFactors, const TRows& Basis, const TZoneArr& Zones)
{
    const auto un = static_cast<std::size_t>(n);
    bool shapeOk = n >= 0 && B.size() >= un && N.size() >= un && ZoneFactors.size() >= Zones.size();
    for (std::size_t r = 0; shapeOk && r < un; ++r)
        shapeOk = N[r].size() >= un;
    if (!shapeOk)
        throw EMatrixError("Invalid matrix or vector!");
    // Only the upper triangle is cleared. Cells below the diagonal keep whatever an earlier solve
    // left there, which is harmless because the sums never read them.
    for (std::size_t i = 0; i < un; ++i) {
        B[i] = 0;
        for (std::size_t j = i; j < un; ++j)
            N[i][j] = 0;
    }
    for (std::size_t z = 0; z < Zones.size(); ++z) {
        const TZoneUf& zone = Zones[z];
        if (zone.flNeglect)
            continue;
        // A negative offset wraps to a huge value in these casts, so the signed fields are tested
        // below before either bound is used as an index.
        const auto first = static_cast<std::size_t>(zone.zOffset);
        const auto last = first + static_cast<std::size_t>(zone.zLength); // one past the zone
        if (zone.zOffset < 0 || zone.zLength < 0 || last > Y.size() || last > W.size())
            throw EMatrixError("Invalid matrix or vector!");
        const TInteger1DArray& factors = ZoneFactors[z];
        for (std::size_t a = 0; a < factors.size(); ++a) {
            // A negative factor number becomes a huge unsigned value, so the single test against
            // un rejects it too.
            const auto f = static_cast<std::size_t>(factors[a]);
            if (f >= un || Basis.size() <= f || Basis[f].size() < last)
                throw EMatrixError("Invalid matrix or vector!");
            // Each row is zero outside its span: the sums run over the channels where both differ.
            const TRowSpan rf = RowSpan(Basis[f]);
            // Limits the sum to channels inside both the zone and the stored span. A zone over
            // channels 10 to 19 and a span over 15 to 29 give 15 up to, but not including, 20.
            // Without overlap the begin is not below the end and the loop adds nothing.
            const std::size_t fBegin = std::max(first, rf.begin), fEnd = std::min(last, rf.end);
            double rhs = 0;
            for (std::size_t k = fBegin; k < fEnd; ++k)
                rhs += W[k] * rf.values[k - rf.begin] * Y[k];
            B[f] += rhs;
            for (std::size_t b = a; b < factors.size(); ++b) {
                const auto g = static_cast<std::size_t>(factors[b]);
                if (g >= un || Basis.size() <= g || Basis[g].size() < last)
                    throw EMatrixError("Invalid matrix or vector!");
                const TRowSpan rg = RowSpan(Basis[g]);
                // Narrowing the range already cut for f gives the channels common to the zone and
                // both rows. Each row is indexed relative to its own begin, so the two offsets
                // differ.
                const std::size_t begin = std::max(fBegin, rg.begin), end = std::min(fEnd, rg.end);
                double s = 0;
                for (std::size_t k = begin; k < end; ++k)
                    s += W[k] * rf.values[k - rf.begin] * rg.values[k - rg.begin];
                N[f][g] += s;
            }
        }
    }
}

template void ZoneNormalEquations<TDoubleMatrixe>(int, const TDblVectr&, const TDblVectr&, TReal1DArray&,
                                                  TReal2DArray&, const TInteger2DArray&, const TDoubleMatrixe&,
                                                  const TZoneArr&);
template void ZoneNormalEquations<TChannelRows>(int, const TDblVectr&, const TDblVectr&, TReal1DArray&,
                                                TReal2DArray&, const TInteger2DArray&, const TChannelRows&,
                                                const TZoneArr&);

// Works in two passes: all diagonals are checked and their scales collected before the first
// element is changed, so a rejected system stays intact.
int JacobiScale(int n, TReal2DArray& N, TReal1DArray* B, TReal1DArray& s)
{
    if (!HasBorderedShape(n, N) || (B && B->size() < static_cast<std::size_t>(n)))
        throw EMatrixError("Invalid matrix or vector!");
    TReal1DArray scale(static_cast<std::size_t>(n));
    for (int t = 0; t < n; ++t) {
        const double d = N[static_cast<std::size_t>(t)][static_cast<std::size_t>(t)];
        // The negated comparison also catches NaN, for which d > 0 is false.
        if (!(d > 0) || !std::isfinite(d))
            return t;
        scale[static_cast<std::size_t>(t)] = 1 / std::sqrt(d);
    }
    for (std::size_t t = 0; t < scale.size(); ++t) {
        if (B)
            (*B)[t] *= scale[t];
        // With diagonal 4 and 9 and off-diagonal 2, the scales are 1/2 and 1/3, the diagonal
        // becomes 1 and the off-diagonal 2 / 6 = 1/3.
        for (std::size_t u = t; u < scale.size(); ++u)
            N[t][u] *= scale[t] * scale[u];
    }
    s = std::move(scale);
    return -1;
}

// Keys and Counts stay parallel. The count of a new key starts at 0 because the caller does the
// counting, for new and known keys alike.
int FindOrAddKey(int Key, TIntegerArray& Keys, TIntegerArray& Counts)
{
    for (std::size_t i = 0; i < Keys.size(); ++i)
        if (Keys[i] == Key)
            return static_cast<int>(i);
    Keys.push_back(Key);
    Counts.push_back(0);
    return static_cast<int>(Keys.size()) - 1;
}

void FitCalibrationPolynomial(T4PointArr& Points, int Degree, int& Code)
{
    if (Degree < 0)
        throw std::invalid_argument("FitCalibrationPolynomial: negative degree " + std::to_string(Degree));
    Code = fcpDone;
    TIntegerArray keys, counts;
    for (const T4Point& p : Points) {
        const int index = FindOrAddKey(p.P, keys, counts);
        ++counts[static_cast<std::size_t>(index)];
    }

    int baseCount = -1;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == 0)
            baseCount = counts[i];
    if (baseCount < 0) {
        Code = fcpNoBaseGroup;
        return;
    }
    // The base polynomial has Degree + 1 coefficients, so this asks for at least one point more
    // than an exact fit needs; Degree = 2 requires 4 points.
    if (baseCount < Degree + 2) {
        Code = fcpTooFewBasePoints;
        return;
    }

    // Kept groups other than the base, numbered in key order; -1 marks a dropped group.
    TIntegerArray keptIndex(keys.size(), -1);
    int kept = 0;
    // A group's own line has two parameters, so three points leave one to tie the group to the
    // common curve.
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] != 0 && counts[i] >= 3)
            keptIndex[i] = kept++;
    auto groupOf = [&](const T4Point& p) {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == p.P)
                return keptIndex[i];
        return -1;
    };

    // Parameters: c_0..c_Degree, then a_g and b_g of every kept group.
    const int n = Degree + 1 + 2 * kept;
    // With Degree = 2 and one kept group n is 5: c_0 to c_2 take indices 0 to 2, a_0 index 3 and
    // b_0 index 4. The additional row is the border that the Cholesky solver requires.
    TReal2DArray N(static_cast<std::size_t>(n) + 1, TReal1DArray(static_cast<std::size_t>(n), 0.0));
    TReal1DArray B(static_cast<std::size_t>(n), 0.0);
    std::vector<std::pair<int, double>> row; // the point's non-zero design cells
    for (const T4Point& p : Points) {
        // Here -1 has two meanings: a base point, which contributes with the polynomial cells
        // alone, or a point of a dropped group, which is skipped.
        const int g = p.P == 0 ? -1 : groupOf(p);
        if (p.P != 0 && g < 0)
            continue;
        row.clear();
        for (int h = 0; h <= Degree; ++h)
            row.emplace_back(h, IntPower(p.X, h));
        if (g >= 0) {
            row.emplace_back(Degree + 1 + 2 * g, 1.0);
            row.emplace_back(Degree + 2 + 2 * g, p.X);
        }
        for (const auto& [i, vi] : row) {
            B[static_cast<std::size_t>(i)] += p.W * vi * p.Y;
            for (const auto& [j, vj] : row)
                if (j >= i)
                    N[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] += p.W * vi * vj;
        }
    }

    TReal1DArray scale;
    // Scaling evens out the very different magnitudes of the powers of X, so that the solver's
    // fixed pivot floor is meaningful.
    if (JacobiScale(n, N, &B, scale) >= 0) {
        Code = fcpNotPositiveDefinite;
        return;
    }
    TReal1DArray x;
    int errRow = -1;
    CholeskySolveInverse(n, N, B, x, errRow);
    if (errRow >= 0) {
        Code = fcpNotPositiveDefinite;
        return;
    }
    // The solver worked on scaled parameters, so each is multiplied by its scale to get back the
    // real coefficient.
    for (int t = 0; t < n; ++t)
        x[static_cast<std::size_t>(t)] *= scale[static_cast<std::size_t>(t)];
    // Points are written only from here on, after every failure exit, which is why a failed fit
    // leaves them as they were.
    for (T4Point& p : Points) {
        if (p.P == 0)
            continue;
        const int g = groupOf(p);
        if (g < 0)
            continue;
        // With a = 2, b = 0.5, X = 10 and Y = 30 the point moves to 30 - 7 = 23. The group must be
        // looked up before P is cleared, as P is the lookup key.
        p.Y -= x[static_cast<std::size_t>(Degree + 1 + 2 * g)] +
               x[static_cast<std::size_t>(Degree + 2 + 2 * g)] * p.X;
        p.P = 0;
    }
}
