#pragma once
// Folding a physical spectrum (the lines and the scattered continuum that reach the detector) with
// a response matrix into the instrument spectrum over the analyzer's channels, and the
// full-energy-peak efficiency of every line. Energies in MeV.
//
// The matrix (n × n, row r the response to photons at the centre of channel r, see
// ResponseMatrix.h) is read through TMatrixRows: whole in memory or row by row from its file.
// Every step works on one matrix row or one line, so the caller can report progress and stop
// between steps.

#include "DetectorResponse.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace folding {

// A matrix that cannot be read as the register describes it.
class EMatrixFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Rows of an n × n matrix. A row stays valid until the next call of Row.
class TMatrixRows
{
public:
    virtual ~TMatrixRows() = default;
    virtual int Size() const = 0;
    virtual std::span<const double> Row(int r) = 0;
};

// The whole matrix in memory.
class TMemoryMatrix final : public TMatrixRows
{
public:
    TMemoryMatrix(int n, std::vector<double> values); // n·n values, row after row
    int Size() const override { return FN; }
    std::span<const double> Row(int r) override;

private:
    int FN;
    std::vector<double> FValues;
};

// The matrix file read on demand; the last two rows read are kept. EMatrixFileError on a read that
// fails.
class TFileMatrix final : public TMatrixRows
{
public:
    // The file must hold exactly 8·n² bytes (EMatrixFileError otherwise).
    TFileMatrix(const std::string& path, int n);
    ~TFileMatrix() override;
    TFileMatrix(const TFileMatrix&) = delete;
    TFileMatrix& operator=(const TFileMatrix&) = delete;
    int Size() const override { return FN; }
    std::span<const double> Row(int r) override;

private:
    std::string FPath;
    int FN;
    std::FILE* FFile = nullptr;
    int FCached[2] = {-1, -1};
    std::vector<double> FRows[2];
    int FNext = 0;
};

// The size in bytes of the file at path, or -1 when it cannot be opened.
std::int64_t FileSize(const std::string& path);
// Reads the whole matrix file (8·n² bytes, little-endian doubles); EMatrixFileError when the file
// size differs or a read fails. std::bad_alloc when the memory is not there.
std::vector<double> ReadMatrixFile(const std::string& path, int n);

// The content of analyzer channel i (width w) of the continuum: the integral over [i·w, (i+1)·w]
// of the polyline through the density samples (m·dE, s[m]); 0 beyond the last sample and never
// negative.
double ContinuumChannel(std::span<const double> s, double dE, double w, int i);

// Adds row r of the matrix times c to result (positive products only).
void FoldContinuumRow(TMatrixRows& matrix, int r, double c, std::span<double> result);

// Adds a line of energy e (MeV) and flux s: the two matrix rows around e, each stretched by the
// ratio of its energy to e so that its peak moves to e (area kept), mixed by the position of e
// between them. A line above the matrix takes the last row. Nothing for a flux that is not
// positive.
void FoldLine(TMatrixRows& matrix, double w, double e, double s, std::span<double> result);

struct TLine
{
    double Energy = 0;    // MeV
    double Intensity = 0; // of the sources
    double Flux = 0;      // uncollided flux at the detector
    double DFlux = 0;     // its uncertainty
};

struct TEfficiency
{
    double Energy = 0;
    double Efficiency = 0;
    double DEfficiency = 0;
};

// The relative uncertainty of a peak's fraction c/S of the normalising count S, where `outside` of the
// peak's c counts are events that S leaves out (the two counts share the others): binomial when none
// is, and for any value of the fraction, also 1 and more.
double PeakFractionRelativeUncertainty(double c, double S, double outside);
// That of the full-energy-peak fraction of a grid point, from its precision, its fraction and the
// share of its peak's events that the normalising count leaves out; for a point stored without that
// share (computed by an older version), the largest share its fractions allow, so that the figure is
// never below the spread of the fraction.
double FepFractionRelativeUncertainty(const respmatrix::TResponsePoint& point);
// The same at energy e (MeV), carried through the interpolation between the grid points.
double FepFractionRelativeUncertainty(const respmatrix::TDetectorResponse& response, double e);
// Whether the grid points that give the fraction at energy e (MeV) keep the share of their peak's
// events outside the normalising count, or have no counts for it to matter (false: an older version
// computed them).
bool FepOutsideShareKnown(const respmatrix::TDetectorResponse& response, double e);
// The efficiency of a line: flux × full-energy-peak fraction / intensity (0 for intensity 0), its
// uncertainty that of the flux and that of the fraction combined.
TEfficiency LineEfficiency(const respmatrix::TDetectorResponse& response, const TLine& line);
// Sorted ascending by energy (a stable selection of the first smallest).
void SortByEnergy(std::vector<TEfficiency>& efficiencies);

} // namespace folding
