#include "LCalibratedNumbering.h"

#include <algorithm>
#include <cmath>

namespace {

// Energies of a usable calibration's last channel, keV.
constexpr double LowestLastEnergy = -100;
constexpr double HighestLastEnergy = 100000;

double EvalRecordPolynomial(const TClEnRec& r, double x)
{
    double e = 0;
    for (int k = r.LowPow; k >= 0; --k)
        e = e * x + r.LowCoeff[static_cast<std::size_t>(k)];
    return e;
}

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

QString FileCalibrationFault(const TClEnRec& r, int lastIndex)
{
    const int degree = std::clamp(r.LowPow, 0, kMaxClassicDegree);
    for (int k = 0; k <= degree; ++k)
        if (!std::isfinite(r.LowCoeff[static_cast<std::size_t>(k)]))
            return QStringLiteral("its coefficient %1 is not a number").arg(k);
    double previous = EvalRecordPolynomial(r, 0);
    for (int i = 1; i <= lastIndex; ++i) {
        const double e = EvalRecordPolynomial(r, i);
        if (!(e > previous))
            return QStringLiteral("its energies do not rise from channel %1 to channel %2 (%3 keV, %4 keV)")
                .arg(i - 1)
                .arg(i)
                .arg(previous, 0, 'g', 8)
                .arg(e, 0, 'g', 8);
        previous = e;
    }
    if (!(previous >= LowestLastEnergy && previous <= HighestLastEnergy))
        return QStringLiteral("it puts the last channel at %1 keV, outside %2 keV ... %3 MeV")
            .arg(previous, 0, 'g', 8)
            .arg(LowestLastEnergy)
            .arg(HighestLastEnergy / 1000);
    return {};
}
