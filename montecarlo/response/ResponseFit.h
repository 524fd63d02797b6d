#pragma once
// Polynomial approximations of the tallied continuum: the regions between characteristic energies of
// the spectrum, the weighted least-squares fit of each region and the evaluation of the fitted curves.
// Energies in MeV.

#include "Response.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace response::fit {

inline constexpr double ElectronRestEnergy = 0.511008; // m, MeV
inline constexpr double DoubleEscapeShift = 1.022016;  // 2m
// 2m - 2m/3: the double-escape energy raised by the Compton edge of one annihilation photon.
inline constexpr double RaisedDoubleEscapeShift = 0.681344;

// The seven boundaries of the six continuum regions, ascending: 0, the backscatter peak
// E_b = m / (m/E0 + 2), E0 - 2m, E0 - 0.681344, E0 - m, the Compton edge E_c = 2 E0 / (m/E0 + 2) and
// E0. When E0 - 2m is negative the fourth and fifth values are replaced by -2 and -1, so that the
// regions below 0 are skipped.
std::array<double, ContinuumRegions + 1> ContinuumBoundaries(double E0);
// The three boundaries of the backscatter regions: 0, E_b and E0.
std::array<double, BackscatterRegions + 1> BackscatterBoundaries(double E0);

// Coefficients of a region of M channels: 1 below 5 channels, else M/5 + 1, at most 9.
int CoefficientCount(int M);

// Inverts the symmetric K x K matrix a (row-major; only the upper triangle is read) in place by
// pivoted exchange steps on the largest open diagonal element. Returns false, leaving a partial
// result, when no open diagonal element is non-zero before all K steps are done.
bool InvertSymmetric(std::span<double> a, int K);

// Channel data of one fit: densities y (per MeV, normalised), the counts behind them and the
// normalising count S; w is the channel width and n the number of channels.
struct FitInput
{
    std::span<const double> Density;
    std::span<const double> Counts;
    double S = 0.0;
    double Width = 0.0;
};

struct RegionFit
{
    std::array<double, FitCoefficients> Coefficients{}; // ascending powers of the abscissa in [0, 1]
    int CoefficientsUsed = 0;                           // 0 when the region was skipped
    double Precision = 0.0;      // %, 100 / sqrt(mean count per channel of the region); 0 when empty
    bool FellBackToMean = false; // the normal matrix could not be inverted
};

// Fits the region [a, b]: channels trunc(a/w) .. trunc(b/w) (at most the last channel), every one of
// them a point of the weighted least squares with abscissa (p - 1)/(M - 1) and weight 1/sigma^2,
// sigma = sqrt(count)/S/w (1 for an empty channel). A region starting below channel 0 is skipped.
RegionFit FitRegion(double a, double b, const FitInput& input);

// FitRegion in three steps, so that the sums of a large region can be split over workers: the
// region's channels and coefficient count, the weighted sums of its points from .. to - 1 (added to
// sums; partial sums of disjoint ranges add up), and the solution from the sums of all M points.
struct RegionPlan
{
    int Lo = 0;              // first channel
    int M = 0;               // points; 0 when the region is skipped
    int K = 0;               // coefficients
    double Precision = 0.0;  // as in RegionFit
};
struct RegionSums
{
    std::array<double, 2 * FitCoefficients - 1> Moments{}; // weighted sums of x^m
    std::array<double, FitCoefficients> Rhs{};             // weighted sums of y x^m
};
RegionPlan PlanRegion(double a, double b, const FitInput& input);
void AddRegionSums(const RegionPlan& plan, const FitInput& input, int from, int to, RegionSums& sums);
RegionFit SolveRegion(const RegionPlan& plan, const RegionSums& sums, const FitInput& input);

// PlanRegion in two steps: the channels, points and coefficients of a region, which depend on the
// grid alone (Precision 0), and the precision from the counts (whole numbers).
RegionPlan ShapeRegion(double a, double b, double w, int n);
double RegionPrecision(const RegionPlan& plan, std::span<const double> counts);

// The powers x^m (m < 2K - 1) of the abscissa of every point of a region, row by row, each row
// padded with zeros to Stride values. A fit calls the sums of its regions at every call of the
// library, and the powers depend on the grid alone; they are formed as the sums form them (x^(m + 1)
// = x^m x), so that sums from the table equal those formed point by point, bit for bit.
struct PowerTable
{
    int Stride = 0; // 0: no table (fewer than 2 coefficients)
    std::vector<double> Values;
};
PowerTable Powers(const RegionPlan& plan);
// AddRegionSums with the powers of the region's table (powers of Powers(plan)) and the densities of
// the counts, count / S / w (0 when S is 0), as the result normalises them: input.Density is not read.
void AddRegionSums(const RegionPlan& plan, const PowerTable& powers, const FitInput& input, int from, int to,
                   RegionSums& sums);

// Sum of coefficients[c] t^c.
double Polynomial(std::span<const double> coefficients, double t);

// Channel by channel, the value w x polynomial(t) of the region holding the channel centre x =
// (k + 0.5) w (the first region whose upper boundary exceeds x, the last when none does), with t the
// position of x in that region; negative values become 0.
// Only the channels from .. to - 1 when given.
void EvaluateCurve(std::span<const double> boundaries,
                   std::span<const std::array<double, FitCoefficients>> coefficients, double w,
                   std::span<double> out, std::size_t from = 0, std::size_t to = SIZE_MAX);

} // namespace response::fit
