#include "LCalibratedNumbering.h"

#include <algorithm>
#include <cmath>

namespace {

TClEnRec Shifted(const TClEnRec& r, double shift)
{
    TClEnRec out = r;
    if (r.Edge != 0) {
        // Both polynomials are in powers of (channel - Edge): the edge moves, they stay.
        out.Edge = r.Edge + static_cast<std::int32_t>(shift);
        return out;
    }
    const int degree = std::clamp(r.LowPow, 0, kMaxClassicDegree);
    ShiftPolynomial(out.LowCoeff, degree, shift);
    return out;
}

} // namespace

void ShiftPolynomial(std::span<double> coeff, int degree, double shift)
{
    // q(y) = p(y - s): Horner's scheme in (y - s) repeated (synthetic division by y + s would
    // shift the other way), done as the Taylor shift by -s.
    const double s = -shift;
    const int n = std::min(degree, static_cast<int>(coeff.size()) - 1);
    for (int i = 0; i < n; ++i)
        for (int k = n - 1; k >= i; --k)
            coeff[static_cast<std::size_t>(k)] += s * coeff[static_cast<std::size_t>(k + 1)];
}

TClEnRec FileRecordToModel(const TClEnRec& fileRecord)
{
    return Shifted(fileRecord, FileIndexToChannel);
}

TClEnRec ModelRecordToFile(const TClEnRec& modelRecord)
{
    return Shifted(modelRecord, -FileIndexToChannel);
}
