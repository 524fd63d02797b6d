/*
 * Fits the zones' polynomials and the offsets of the relative point groups in a single weighted
 * least-squares solve, so each offset is fixed by the curve it shares with the other points. Input
 * checks come first, then the unknowns are numbered, the zone bounds are turned into joined
 * intervals, and the normal equations are summed, scaled and solved. Points and Zones are both
 * input and output, and they are written only after the last check that can fail.
 */
#include "SewRelativeFit.h"

#include "LDinMatrUtil.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

struct TInterval
{
    double Start = 0;
    double End = 0;
};

// x^c for c = 0 .. Count - 1 (x^0 = 1), in extended precision.
void Powers(long double X, int Count, std::vector<long double>& Out)
{
    Out.assign(static_cast<std::size_t>(Count), 1.0L);
    for (int c = 1; c < Count; ++c)
        Out[static_cast<std::size_t>(c)] = Out[static_cast<std::size_t>(c - 1)] * X;
}

} // namespace

// Zones must run from left to right, because joints are formed only between neighbours in the
// array.
int SewRelativeEfficiency(T4PointArr& Points, int PointCount, T4PointArr& Zones, int ZoneCount)
{
    // At least one zone is needed for the front and last element accesses below. Zero points pass
    // here but end in -1 at the diagonal check, since nothing feeds the matrix.
    if (PointCount < 0 || ZoneCount <= 0 || static_cast<std::size_t>(PointCount) > Points.size() ||
        static_cast<std::size_t>(ZoneCount) > Zones.size())
        return -1;
    const auto np = static_cast<std::size_t>(PointCount);
    const auto nz = static_cast<std::size_t>(ZoneCount);

    // Weights 1/sigma^2: a zero or unusable uncertainty would give a point infinite weight.
    std::vector<long double> w(np);
    for (std::size_t i = 0; i < np; ++i) {
        const double sigma = Points[i].W;
        // The negated comparison also rejects NaN.
        if (!(sigma > 0) || !std::isfinite(sigma))
            return -1;
        w[i] = 1.0L / (static_cast<long double>(sigma) * sigma);
    }

    // Group table: entry 0 is the absolute group; further values in order of first occurrence.
    std::vector<int> groupValue{0};
    for (std::size_t i = 0; i < np; ++i) {
        std::size_t g = 0;
        while (g < groupValue.size() && groupValue[g] != Points[i].P)
            ++g;
        if (g == groupValue.size())
            groupValue.push_back(Points[i].P);
    }
    // Entry 0 is seeded, so G counts the distinct non-zero groups even without absolute points.
    // Groups 0, 1 and 3 give G = 2, and the range check below then rejects 3 as a gap.
    const int G = static_cast<int>(groupValue.size()) - 1;
    std::vector<int> pointsOfGroup(static_cast<std::size_t>(G) + 1, 0);
    for (std::size_t i = 0; i < np; ++i) {
        if (Points[i].P < 0 || Points[i].P > G)
            return -1;
        ++pointsOfGroup[static_cast<std::size_t>(Points[i].P)];
    }

    // Coefficient offsets of the zones after the G group offsets.
    std::vector<int> start(nz);
    // With G = 2 and zones of 3 and 4 coefficients, the offsets take indices 0 and 1, the zones
    // start at 2 and 5, and N ends at 9.
    int N = G;
    for (std::size_t k = 0; k < nz; ++k) {
        if (Zones[k].P < 1)
            return -1;
        start[k] = N;
        N += Zones[k].P;
    }

    // Intervals from which the zones take their points; neighbours meet at a joint.
    std::vector<TInterval> interval(nz);
    interval.front().Start = Zones.front().X;
    interval[nz - 1].End = Zones[nz - 1].Y;
    for (std::size_t i = 1; i < nz; ++i) {
        const double right = Zones[i - 1].Y, left = Zones[i].X;
        double joint = 0;
        if (right <= left) {
            // A gap is split in the middle: bounds 2.0 and 2.4 meet at 2.2.
            joint = (left - right) / 2 + right;
        } else {
            const double mid = (right - left) / 2 + left;
            const T4Point* first = nullptr;
            // "First" means array order, not smallest X. For an overlap from 2.0 to 2.4, a first
            // point at 2.1 puts the joint at 2.2, and one at 2.3 puts it at 2.4.
            for (std::size_t p = 0; p < np && !first; ++p)
                if (left <= Points[p].X && Points[p].X < right)
                    first = &Points[p];
            if (!first)
                return -1;
            joint = first->X < mid ? mid : right;
        }
        interval[i - 1].End = joint;
        interval[i].Start = joint;
    }

    // Normal equations (upper triangle) in the bordered layout of the solver.
    const auto n = static_cast<std::size_t>(N);
    TMatr A(n + 1, TVectr(n, 0.0L));
    TVectr b(n, 0.0L);
    std::vector<long double> px;
    for (std::size_t p = 0; p < np; ++p) {
        const long double x = Points[p].X, y = Points[p].Y;
        const int g = Points[p].P;
        bool inSomeZone = false;
        for (std::size_t k = 0; k < nz; ++k) {
            if (!(interval[k].Start <= Points[p].X && Points[p].X <= interval[k].End))
                continue;
            inSomeZone = true;
            const int P = Zones[k].P;
            // Products of two basis powers reach x^(2P-2), so P = 3 needs the five values x^0 to
            // x^4.
            Powers(x, 2 * P - 1, px);
            const auto s = static_cast<std::size_t>(start[k]);
            for (int c = 0; c < P; ++c) {
                const auto cc = static_cast<std::size_t>(c);
                // Offsets are numbered before all coefficients, so this cross term falls in the
                // upper triangle.
                if (g >= 1)
                    A[static_cast<std::size_t>(g - 1)][s + cc] += w[p] * px[cc];
                for (int c2 = c; c2 < P; ++c2)
                    A[s + cc][s + static_cast<std::size_t>(c2)] +=
                        w[p] * px[cc + static_cast<std::size_t>(c2)];
                b[s + cc] += w[p] * px[cc] * y;
            }
        }
        if (g >= 1 && inSomeZone) {
            const auto o = static_cast<std::size_t>(g - 1);
            A[o][o] += w[p];
            b[o] += w[p] * y;
        }
    }

    // Scaling to a unit diagonal keeps the power basis usable at higher degrees.
    TVectr scale(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A zero diagonal means no point feeds this unknown; stopping here also avoids dividing by
        // zero below.
        if (!(A[i][i] > 0))
            return -1;
        scale[i] = 1.0L / std::sqrt(A[i][i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        b[i] *= scale[i];
        for (std::size_t j = i; j < n; ++j)
            A[i][j] *= scale[i] * scale[j];
    }
    TVectr solution;
    int errRow = 0;
    CholeskySolveExt(A, b, solution, errRow);
    if (errRow != -1)
        return -1;
    std::vector<long double> offset(static_cast<std::size_t>(G)), variance(static_cast<std::size_t>(G));
    for (std::size_t g = 0; g < static_cast<std::size_t>(G); ++g) {
        offset[g] = solution[g] * scale[g];
        // The solver leaves the inverse in A one row down, so this is its diagonal element; the
        // squared scale returns it to unscaled units.
        variance[g] = A[g + 1][g] * scale[g] * scale[g];
    }

    for (std::size_t k = 0; k < nz; ++k)
        Zones[k].W = start[k];
    for (std::size_t p = 0; p < np; ++p) {
        const int g = Points[p].P;
        if (g >= 1) {
            const auto o = static_cast<std::size_t>(g - 1);
            Points[p].Y = static_cast<double>(Points[p].Y - offset[o]);
            // The offset's error is common to the group, so its variance is multiplied by the
            // point count to survive later averaging. Sigma 0.03, variance 0.0004 and 4 points
            // give sqrt(0.0009 + 0.0016) = 0.05.
            Points[p].W = static_cast<double>(
                std::sqrt(1.0L / w[p] + variance[o] * pointsOfGroup[static_cast<std::size_t>(g)]));
            Points[p].P = 0;
        } else {
            Points[p].W = static_cast<double>(1.0L / std::sqrt(w[p]));
        }
    }
    return 0;
}
