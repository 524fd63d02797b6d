#pragma once
// The response matrix of a detector and an analyzer: row i is the expected pulse-height distribution
// over the analyzer's channels of photons at the centre of channel i, E_i = (i + 0.5)·w; column k is
// the content of channel k, the energy interval [k·w, (k + 1)·w). Energies in MeV.
//
// A row is the detector's continuum, interpolated between the two grid points around E_i and
// spread by the analyzer's resolution, plus the Gaussian peaks of the row (full energy, double and
// single escape, annihilation and X-ray escape). The rows are built one at a time: the whole matrix
// (n² doubles) is never held, only the spreading band (n × nb), the first-channel table and a row.
//
// The file form: n rows of n little-endian IEEE 754 doubles, row after row, no header; n is kept
// by the register of matrices, not in the file.

#include "DetectorResponse.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace respmatrix {

// The error function of x >= 0 by the rational approximation 7.1.26 of Abramowitz and Stegun
// (absolute error below 1.5e-7); callers pass |x| and apply the sign.
double ApproxErf(double x);

// The resolution of an analyzer: FWHM(E) = A + B·√E through the widths at 0.122 and 1.3325 MeV.
class TAnalyzerResolution
{
public:
    // channelWidth, fwhm122, fwhm1332 in MeV.
    TAnalyzerResolution(double channelWidth, double fwhm122, double fwhm1332);

    double ChannelWidth() const { return FW; }
    // Standard deviation of the line shape at energy e (MeV): FWHM(e)·0.42466090826475057.
    double Sigma(double e) const;
    // Share of a Gaussian of centre e and standard deviation s (MeV) in channel k. A width that is
    // not positive (an extrapolation of the two widths below zero) puts the whole line into the
    // channel of its centre.
    double ChannelFraction(int k, double e, double s) const;

    // Channels lo <= k < hi that a line of centre e gets, for a matrix of n channels.
    struct TWindow
    {
        int Lo = 0;
        int Hi = 0;
    };
    TWindow Window(double e, double s, int n) const;

private:
    double FW, FA, FB;
};

// The matrix size of a response grid ending at emax and a channel width w (MeV):
// trunc(emax·100000) div trunc(w·100000); 0 when the channel width is below 0.01 keV.
int MatrixSize(double emax, double w);

// The seven region edges of a response point of energy e, sorted ascending: 0, the backscatter
// energy, the double escape, the double escape plus the Compton edge of 511 keV, the single
// escape, the Compton edge and e; below the pair threshold the two escape edges become -2 and -1.
std::array<double, 7> RegionEdges(double e);

class TResponseMatrixBuilder
{
public:
    // EResponseError when n is not positive.
    TResponseMatrixBuilder(const TDetectorResponse& response, const TAnalyzerResolution& resolution, int n);

    int Size() const { return FN; }
    int BandWidth() const { return FNb; }
    // The spreading band of source channel j (the Gaussian of a line at its centre over the
    // channels of its window); every column must be prepared before the first row.
    void PrepareBandColumn(int j);
    void PrepareBand();
    // Row i (n values) into row; uses the continuum buffer of the builder.
    void Row(int i, std::span<double> row);

private:
    void AddPeak(double energy, double intensity, std::span<double> row) const;

    const TDetectorResponse& FResponse;
    TAnalyzerResolution FResolution;
    int FN;
    int FNb;
    std::vector<int> FFirst;
    std::vector<double> FBand; // FN × FNb, row j = source channel j
    std::vector<double> FContinuum;
};

// Appends the little-endian bytes of a row to out.
void AppendLittleEndian(std::span<const double> row, std::vector<unsigned char>& out);

} // namespace respmatrix
