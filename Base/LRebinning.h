#pragma once
// Numeric routines on spectra held as arrays of doubles indexed by channel: moving a spectrum from
// one energy calibration onto another by redistributing its counts, a weighted polynomial fit with
// fixed value and slope at its start, smoothing by such fits over windows that follow the peak
// width, and the vertex of a parabola through three points.

#include "LCalibrated.h"

#include <span>
#include <stdexcept>

// A channel range that does not lie inside the arrays it addresses.
class ERebinError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum TRebinMode
{
    rmAdd = 0,
    rmSubtract = 1,
    rmReplace = 2
};

// Writes into Dest the counts of Source re-binned from FromCal's channel scale onto ToCal's over
// the channels FromCh..ToCh-1, and narrows FromCh and ToCh to the range it produced. Target bin j
// receives the counts of Source between the positions (on Source's scale) of the energies of
// channels j and j + 1 of ToCal, source channel k covering [k, k + 1) evenly. The range is also
// kept inside Dest, and every bin reads only channels inside Source. Mode add/subtract adds or
// subtracts Factor times the re-binned counts, replace stores them. Without both calibrations add
// and subtract work channel by channel and replace does nothing; FromCh and ToCh then stay.
// Source and Dest may be the same array.
void RebinSpectrum(TRebinMode Mode, std::span<const double> Source, std::span<double> Dest,
                   const TClEnergy* FromCal, const TClEnergy* ToCal, int& FromCh, int& ToCh, double Factor);

// Fits P(t) = sum c_k t^k (k = 0..N-1, t = i - Center) to Y over First..Last with weights W,
// holding c_0 = C0 and c_1 = C1. Coeffs gets N elements; Chi2 the reduced chi-square. False when
// the normal matrix is not positive definite (Coeffs and Chi2 unchanged) or when there are fewer
// channels than free coefficients (Chi2 = -1e21). A range outside Y or W raises ERebinError.
bool FitFixedStartPolynomial(TVector& Coeffs, double& Chi2, std::span<const double> Y,
                             std::span<const double> W, double C0, double C1, int First, int Last, int Center,
                             int N);

// Replaces Out from StartCh towards EndCh by a smooth curve through Y made of polynomial pieces of
// N coefficients over windows of Percent per cent of the peak width in channels, each piece
// starting with the value and slope where the previous one ended (V0, D0 at StartCh). Deriv gets
// the slopes. True when the curve got past StartCh; LastCh tells how far it got.
bool SmoothByWidthWindows(const TClEnergy* EnCal, const TClFw* FwCal, std::span<double> Out, int Percent,
                          int N, int EndCh, int StartCh, double D0, double V0, std::span<const double> W,
                          std::span<const double> Y, int& LastCh, double& Chi2, double& Slope, double& Value,
                          std::span<double> Deriv);

// The abscissa of the vertex of the parabola through three points; false (X unchanged) when the
// points are collinear or two abscissae coincide.
bool ParabolaVertex(double& X, double X1, double X2, double X3, double Y1, double Y2, double Y3);
