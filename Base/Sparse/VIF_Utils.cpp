/*
 * Regresses each row of a design matrix on the remaining rows and turns the fit quality into a
 * variance inflation factor. The analysis builds the weighted normal equations, scales them with
 * JacobiScale, solves them with CholeskySolveInverse and passes the coefficients to Residuals,
 * whose two sums give the factor. WeightedRatioOfResiduals forms the reciprocal ratio from the
 * same sums for coefficients its caller supplies.
 */
#include "VIF_Utils.h"

#include "LMatrixDin.h"
#include "MNK_Util.h"

namespace {

struct TResiduals
{
    double rss = 0;
    double tss = 0;
};

// x[j] belongs to the row *X[j]; with X empty the model is 0 and rss is the weighted sum of
// squares of y. For y = (1, 3) with unit weights the centre is 4 / (2 * 2) = 1, so tss = 0 + 4 =
// 4.
TResiduals Residuals(const TReal1DArray& x, const std::vector<double>& y, const TReal1DArray& W,
                     const std::vector<const std::vector<double>*>& X, int NPoints)
{
    double sumW = 0, sumWy = 0;
    for (int k = 0; k < NPoints; ++k) {
        sumW += W[k];
        sumWy += W[k] * y[k];
    }
    // The centre is the weighted sum over the number of points times the sum of the weights.
    const double centre = sumW != 0 ? sumWy / (NPoints * sumW) : 0.0;
    TResiduals r;
    for (int k = 0; k < NPoints; ++k) {
        double model = 0;
        for (std::size_t j = 0; j < X.size(); ++j)
            model += x[j] * (*X[j])[k];
        r.rss += W[k] * (y[k] - model) * (y[k] - model);
        r.tss += W[k] * (y[k] - centre) * (y[k] - centre);
    }
    return r;
}

} // namespace

double WeightedRatioOfResiduals(const TReal1DArray& x, const std::vector<double>& y, const TReal1DArray& W,
                                const std::vector<const std::vector<double>*>& X, int NPoints)
{
    const TResiduals r = Residuals(x, y, W, X, NPoints);
    return r.rss / r.tss;
}

void VarianceInflationAnalysis(int NFactors, int NPoints, const TReal2DArray& Design, const TReal1DArray& W,
                               TReal1DArray& VIF)
{
    if (NFactors < 0 || NPoints < 0 || Design.size() < static_cast<std::size_t>(NFactors) ||
        W.size() < static_cast<std::size_t>(NPoints))
        throw EMatrixError("Invalid matrix or vector!");
    for (int f = 0; f < NFactors; ++f)
        if (Design[f].size() < static_cast<std::size_t>(NPoints))
            throw EMatrixError("Invalid matrix or vector!");
    VIF.assign(static_cast<std::size_t>(NFactors), 1.0);
    const std::size_t others = NFactors > 0 ? static_cast<std::size_t>(NFactors) - 1 : 0;
    TReal2DArray N(others + 1, TReal1DArray(others, 0.0));
    TReal1DArray B(others, 0.0), scale, x;
    std::vector<const std::vector<double>*> X;
    X.reserve(others);

    for (int i = 0; i < NFactors; ++i) {
        const std::vector<double>& y = Design[i];
        // The other factors, leaving out those without weight on any point.
        X.clear();
        for (int f = 0; f < NFactors; ++f) {
            if (f == i)
                continue;
            double norm = 0;
            for (int k = 0; k < NPoints; ++k)
                norm += W[k] * Design[f][k] * Design[f][k];
            if (norm > 0)
                X.push_back(&Design[f]);
        }
        const int n = static_cast<int>(X.size());
        // N and B still hold the previous factor's system, so they are cleared first; the sums
        // then fill only the diagonal and the part above it.
        for (int a = 0; a <= n; ++a)
            std::fill(N[a].begin(), N[a].end(), 0.0);
        std::fill(B.begin(), B.end(), 0.0);
        for (int a = 0; a < n; ++a) {
            for (int b = a; b < n; ++b) {
                double s = 0;
                for (int k = 0; k < NPoints; ++k)
                    s += (*X[a])[k] * (*X[b])[k] * W[k];
                N[a][b] = s;
            }
            double s = 0;
            for (int k = 0; k < NPoints; ++k)
                s += (*X[a])[k] * y[k] * W[k];
            B[a] = s;
        }

        bool solved = true;
        x.assign(static_cast<std::size_t>(n), 0.0);
        if (n > 0) {
            int errRow = -1;
            solved = JacobiScale(n, N, &B, scale) < 0;
            if (solved) {
                CholeskySolveInverse(n, N, B, x, errRow);
                solved = errRow < 0;
            }
            // The solution belongs to the scaled system, so each coefficient is multiplied by its
            // scale before it meets the unscaled rows in Residuals.
            if (solved)
                for (int j = 0; j < n; ++j)
                    x[j] *= scale[j];
        }
        if (!solved)
            continue; // the others are collinear: VIF 1
        const TResiduals r = Residuals(x, y, W, X, NPoints);
        // The negated test also sends a NaN spread to 1. The next branch catches rss = 0 before
        // the division; rss = 2 with tss = 8 gives 4.
        if (!(r.tss > 0))
            VIF[i] = 1;
        else if (r.rss <= kMachinePrecision * r.tss)
            VIF[i] = kInfiniteInflation;
        else
            VIF[i] = r.tss / r.rss;
    }
}
