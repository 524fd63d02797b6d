#pragma once
// The calculated response of one detector as the matrix and spectrum generators hold it: the energy
// grid of the response library and one point record per calculated energy. Energies in MeV.
//
// The table keeps nn + 1 points: point p of the grid (1-based in the library) is element p - 1, and
// element nn, one past the last calculated point, stays zero. An upper neighbour beyond the last
// point reads that zero element, so rows above the last point fade out toward the next planned point
// instead of repeating the last point.

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace respmatrix {

// Continuum regions of a response point and polynomial coefficients per region.
constexpr int ContinuumRegions = 6;
constexpr int ContinuumPowers = 9;
// The most X-ray escape peaks a point carries.
constexpr int MaxEscapePeaks = 160;

// A response that cannot be used: the message says which value is wrong.
class EResponseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One calculated point. The efficiencies are absolute, their uncertainties relative (%); the
// fractions (peak counts over the normalising count of the response calculation) and the continuum
// coefficients are what the matrix is built from.
struct TResponsePoint
{
    double Fep = 0, Sep = 0, Dep = 0, P511 = 0;
    double DFep = 0, DSep = 0, DDep = 0, DP511 = 0;
    double FepFraction = 0, SepFraction = 0, DepFraction = 0, P511Fraction = 0;
    // ContinuumCoefficients[region][power], ascending powers of the position t in the region.
    std::array<std::array<double, ContinuumPowers>, ContinuumRegions> ContinuumCoefficients{};
    int EscapeCount = 0; // 0 .. MaxEscapePeaks
    std::array<double, MaxEscapePeaks> EscapeEnergy{};   // MeV
    std::array<double, MaxEscapePeaks> Escape{};         // efficiencies
    std::array<double, MaxEscapePeaks> DEscape{};        // relative uncertainties, %
    std::array<double, MaxEscapePeaks> EscapeFraction{}; // fractions
    double EscapeTotal = 0, DEscapeTotal = 0, EscapeTotalFraction = 0;
    // The share of the full-energy peak's events that the normalising count leaves out (photons that
    // scattered coherently outside the crystal before entering it): what ties the peak count to the
    // normalising count in the fraction's uncertainty. Unknown for points stored before it was kept.
    std::optional<double> FepOutsideShare;
};

// The energy grid of a response: NPoints planned between Emin and Emax, nn of them calculated.
struct TResponseGrid
{
    int nn = 0;
    double Emin = 0;
    double Emax = 0;
    int NPoints = 0;
    bool LogScale = false;

    // Energy of grid point m (0-based).
    double PointEnergy(int m) const;
};

// The two grid points around an energy and the interpolation weight between them.
struct TGridNeighbours
{
    int Lo = 0;
    int Hi = 0;
    double P = 0;  // 0 at Lo, 1 at Hi
    double Ea = 0; // grid energy of Lo, MeV
    double Eb = 0; // grid energy of Hi, MeV
};

class TDetectorResponse
{
public:
    TDetectorResponse() = default;
    // points: the calculated points, element p - 1 for grid point p; the zero element past the last
    // point is added here. EResponseError when the grid cannot be interpolated (no points, fewer
    // than two planned points, a non-positive or empty energy range, a logarithmic grid from 0) or
    // the point count differs from nn.
    TDetectorResponse(const TResponseGrid& grid, std::vector<TResponsePoint> points);

    const TResponseGrid& Grid() const { return FGrid; }
    bool Empty() const { return FGrid.nn == 0; }
    // Point m (0 .. nn; nn is the zero point).
    const TResponsePoint& Point(int m) const { return FPoints[static_cast<std::size_t>(m)]; }

    // The neighbours of energy e (MeV): lo below or at e, hi = lo + 1; an energy below the grid
    // takes point 0 twice, one at or above the last calculated point takes that point twice.
    TGridNeighbours Locate(double e) const;
    // A point value between the neighbours: geometric on a logarithmic grid where both values are
    // positive, linear otherwise. A value that is 0 (or below) at one neighbour and positive at the
    // other (an escape peak that sets in between two points, a point without counts, a continuum
    // fit that crosses 0) has no geometric mean: it goes linearly across that interval instead of
    // being 0 over all of it and jumping at the grid point.
    double Interpolate(double lo, double hi, double p) const;
    // Whether Interpolate takes the geometric mean of these two values.
    bool Geometric(double lo, double hi) const { return FGrid.LogScale && lo > 0 && hi > 0; }
    // The full-energy-peak fraction at energy e.
    double FepFractionAt(double e) const;

private:
    TResponseGrid FGrid;
    std::vector<TResponsePoint> FPoints;
};

} // namespace respmatrix
