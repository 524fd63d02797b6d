#include "LZoneSewing.h"

#include <cmath>
#include <vector>

namespace {

// A Schur complement at or below this fraction of its row's squared norm means the row lies in the
// span of the rows before it (sin^2 of the angle between them); the bordering inversion would
// divide by (almost) zero.
constexpr double kDependentRowTolerance = 1e-12;

// Inverts the Gram matrix G (upper triangle of rows 0..m-1) by bordering, without pivoting, into
// the lower cells (G^-1(i, j) in G[i + 1][j], i >= j). False when a leading block is singular.
bool InvertByBordering(int m, TReal2DArray& G)
{
    auto inv = [&G](int i, int j) -> double& { return i >= j ? G[i + 1][j] : G[j + 1][i]; };
    std::vector<double> r(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) {
        // r = (inverse of the leading i x i block) g, where g holds G(l, i) for l < i.
        for (int l = 0; l < i; ++l) {
            double s = 0;
            for (int k = 0; k < i; ++k)
                s += inv(l, k) * G[k][i];
            r[l] = s;
        }
        double schur = G[i][i];
        for (int l = 0; l < i; ++l)
            schur -= r[l] * G[l][i];
        if (!(schur > kDependentRowTolerance * G[i][i]) || !std::isfinite(schur))
            return false;
        const double d = 1 / schur;
        for (int l = 0; l < i; ++l)
            for (int k = 0; k <= l; ++k)
                inv(l, k) += d * r[l] * r[k];
        for (int l = 0; l < i; ++l)
            inv(i, l) = -r[l] * d;
        inv(i, i) = d;
    }
    return true;
}

} // namespace

TSewResult SewZonePolynomials(ISewZoneList& List, const TReal2DArray& C)
{
    const int zones = List.SewZoneCount();
    std::size_t total = 0;
    for (int z = 0; z < zones; ++z) {
        const int power = List.SewZonePower(z);
        if (power < 0 || List.SewZoneVector(z).Length() < power)
            throw EMatrixError("Invalid matrix or vector!");
        total += static_cast<std::size_t>(power);
    }
    for (const auto& row : C)
        if (row.size() != total)
            throw EMatrixError("Invalid matrix or vector!");
    const int m = static_cast<int>(C.size());
    if (m == 0)
        return TSewResult::Done;

    std::vector<double> x;
    x.reserve(total);
    for (int z = 0; z < zones; ++z)
        for (int k = 0; k < List.SewZonePower(z); ++k)
            x.push_back(List.SewZoneVector(z).GetValue(k));

    // Gram matrix G = C C^T in the bordered triangular layout.
    TReal2DArray G(static_cast<std::size_t>(m) + 1, TReal1DArray(static_cast<std::size_t>(m), 0.0));
    for (int i = 0; i < m; ++i)
        for (int j = i; j < m; ++j) {
            double s = 0;
            for (std::size_t k = 0; k < total; ++k)
                s += C[i][k] * C[j][k];
            G[i][j] = s;
        }
    if (!InvertByBordering(m, G))
        return TSewResult::DependentConstraints;

    // x := x - C^T G^-1 C x, formed as u = C x, t = G^-1 u, x -= C^T t (the same projection as
    // P = C^T G^-1 C applied to x, without the N x N matrix).
    std::vector<double> u(static_cast<std::size_t>(m), 0.0), t(static_cast<std::size_t>(m), 0.0);
    for (int i = 0; i < m; ++i)
        for (std::size_t k = 0; k < total; ++k)
            u[i] += C[i][k] * x[k];
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j)
            t[i] += (i >= j ? G[i + 1][j] : G[j + 1][i]) * u[j];
    std::vector<double> projected = x;
    for (int i = 0; i < m; ++i)
        for (std::size_t k = 0; k < total; ++k)
            projected[k] -= C[i][k] * t[i];
    for (double v : projected)
        if (!std::isfinite(v))
            return TSewResult::DependentConstraints;

    std::size_t pos = 0;
    for (int z = 0; z < zones; ++z) {
        TVector& vector = List.SewZoneVector(z);
        for (int k = 0; k < List.SewZonePower(z); ++k)
            vector.SetValue(k, projected[pos++]);
    }
    return TSewResult::Done;
}

double PolynomialDerivative(int K, const TMatrix& Coeffs, double X)
{
    double sum = 0;
    for (int c = 1; c <= K - 1; ++c) {
        const int power = K - c - 1;
        // Integer power by repeated squaring; X^0 = 1.
        double p = 1, base = X;
        for (int e = power; e > 0; e >>= 1) {
            if (e & 1)
                p *= base;
            base *= base;
        }
        sum += Coeffs.GetValue(c - 1, K - 1) * (K - c) * p;
    }
    return sum;
}
