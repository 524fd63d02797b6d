/*
 * Checks a detector's calculated points once, on construction, and then interpolates between them.
 * Locate turns an energy into two point indices and a weight, and Interpolate blends the values
 * found there; FepFractionAt shows the whole path. The lookups do no checks of their own and rely
 * on the constructor's, so a default-built, empty response must not be queried.
 */
#include "DetectorResponse.h"

#include <cmath>

namespace respmatrix {

// Needs NPoints of at least 2. A logarithmic grid has equal ratios: from 0.01 to 10 MeV with 4
// points, point 1 lies at 0.01 * 1000^(1/3) = 0.1 MeV.
double TResponseGrid::PointEnergy(int m) const
{
    const double step = static_cast<double>(m) / (NPoints - 1);
    return LogScale ? Emin * std::pow(Emax / Emin, step) : Emin + step * (Emax - Emin);
}

TDetectorResponse::TDetectorResponse(const TResponseGrid& grid, std::vector<TResponsePoint> points)
    : FGrid(grid), FPoints(std::move(points))
{
    // The tests read FPoints because the parameter has already been moved from.
    if (grid.nn < 1)
        throw EResponseError("The response has no calculated point (nn = " + std::to_string(grid.nn) + ")");
    if (grid.NPoints < 2)
        throw EResponseError("The response grid has fewer than two points (N_Points = " +
                             std::to_string(grid.NPoints) + ")");
    // Written as a negation so that a NaN limit fails too.
    if (!(grid.Emax > grid.Emin) || !std::isfinite(grid.Emax) || !std::isfinite(grid.Emin))
        throw EResponseError("The response grid has no energy range (Emin = " + std::to_string(grid.Emin) +
                             " MeV, Emax = " + std::to_string(grid.Emax) + " MeV)");
    if (grid.LogScale ? !(grid.Emin > 0) : grid.Emin < 0)
        throw EResponseError("The response grid starts at " + std::to_string(grid.Emin) +
                             " MeV, which its scale cannot take");
    if (FPoints.size() != static_cast<std::size_t>(grid.nn))
        throw EResponseError("The response has " + std::to_string(FPoints.size()) + " points, nn says " +
                             std::to_string(grid.nn));
    // The count bounds later reads of the fixed escape arrays.
    for (std::size_t i = 0; i < FPoints.size(); ++i)
        if (FPoints[i].EscapeCount < 0 || FPoints[i].EscapeCount > MaxEscapePeaks)
            throw EResponseError("Response point " + std::to_string(i + 1) + " has " +
                                 std::to_string(FPoints[i].EscapeCount) + " escape peaks (at most " +
                                 std::to_string(MaxEscapePeaks) + ")");
    // Added only after the size test, which compares with nn alone. It makes Point(nn) valid,
    // which Locate can return as Hi.
    FPoints.emplace_back(); // the zero point past the last one
}

TGridNeighbours TDetectorResponse::Locate(double e) const
{
    const double s = FGrid.LogScale
                         ? std::log(e / FGrid.Emin) * (FGrid.NPoints - 1) / std::log(FGrid.Emax / FGrid.Emin)
                         : (e - FGrid.Emin) / (FGrid.Emax - FGrid.Emin) * (FGrid.NPoints - 1);
    TGridNeighbours n;
    // trunc of a position beyond the integers (e = 0 on a logarithmic grid) counts as below or above.
    const double t = std::trunc(s);
    // The negation also catches NaN, the logarithm of a negative energy. The conversion to int
    // comes only after both range tests, as it is undefined for values an int cannot hold.
    if (!(t >= 0)) {
        n.Lo = n.Hi = 0;
    } else if (t >= FGrid.nn) {
        n.Lo = n.Hi = FGrid.nn - 1;
    } else {
        n.Lo = static_cast<int>(t);
        // Hi may be nn, the zero point. On a linear grid of 0 to 10 MeV with 11 planned and 5
        // calculated points, 4.5 MeV gives Lo 4, Hi 5 and P 0.5, so half of the last point's value
        // remains.
        n.Hi = n.Lo + 1;
    }
    n.Ea = FGrid.PointEnergy(n.Lo);
    n.Eb = FGrid.PointEnergy(n.Hi);
    // Equal neighbours keep P at 0, which avoids dividing zero by zero.
    if (n.Lo != n.Hi)
        n.P = FGrid.LogScale ? std::log(e / n.Ea) / std::log(n.Eb / n.Ea) : (e - n.Ea) / (n.Eb - n.Ea);
    return n;
}

double TDetectorResponse::Interpolate(double lo, double hi, double p) const
{
    if (Geometric(lo, hi))
        return lo * std::pow(hi / lo, p);
    return (1 - p) * lo + p * hi;
}

double TDetectorResponse::FepFractionAt(double e) const
{
    const TGridNeighbours n = Locate(e);
    return Interpolate(Point(n.Lo).FepFraction, Point(n.Hi).FepFraction, n.P);
}

} // namespace respmatrix
