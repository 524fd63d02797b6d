#pragma once
// The zone-fit engine: fits, in one call, the peaks of one or several fit zones of a spectrum — a
// background series per zone, step functions under the peaks, peak positions and widths
// (nonlinear, minimised per zone by the trust-region minimiser) and peak areas tied to nuclide
// activities through line yields (linear, solved exactly for every trial of the nonlinear ones).
// Adjacent zones may be sewn (background value and slope continuous at a shared channel), nuclides
// may carry a-priori activities and prescribed activity ratios couple nuclides into combined
// ("mega") nuclides.
//
// The engine works on the plain records of Uf_ActBaseTypes.h and knows nothing of spectrum objects:
// the spectrum model hands in its peak-shape pattern and energy calibration through the two small
// interfaces below. Every call keeps its working state in an object of its own, so calls are
// independent and two fits of the same data give the same results.

#include "PeakShapeModel.h"
#include "Uf_ActBaseTypes.h"

#include <stdexcept>
#include <string>
#include <vector>

// A peak's position is a channel number (channels are numbered from 1) while zone bounds are channel
// indices: the index of the place a peak sits at, to be compared with zone bounds. The engine and
// the spectrum side of the fit use this one conversion.
inline double PeakChannelIndex(double Position)
{
    return Position - 1;
}

// Bad input of a fit call (a zone too short for its background, a peak without width, a prescribed
// activity ratio that is not positive, ...). Raised before any argument is changed.
class EUfFitError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What the engine needs of the spectrum model's peak-shape pattern beyond the value of the shape.
class IZoneFitPattern : public IPeakShapeModel
{
public:
    // The peak shape per unit area at channel ACh (pattern only, no step).
    virtual double Pattern(double ACh, double PeakPos, double PeakFW, double PeakEn,
                           TLineTypeOrdinal LineType) const = 0;
    // The sections of the line type (or of lnGamma when the pattern has none of that type) just
    // below (Left) and at or above (Right) the energy; -1 where none.
    virtual void GetSectionsIndexes(TLineTypeOrdinal LineType, double Energy, int& Left,
                                    int& Right) const = 0;
    // Energy (keV) of section Index and the extents of a peak left and right of its position, in
    // FWHM units.
    virtual void GetSectionExtent(int Index, double& Energy, double& LeftBound, double& RightBound) const = 0;
    // True when the pattern has a section for the annihilation line.
    virtual bool HasAnniglSection() const = 0;
};

// The spectrum's energy calibration as the engine uses it.
class IFitEnergyCalibration
{
public:
    virtual ~IFitEnergyCalibration() = default;
    // Energy (keV) of a fractional channel.
    virtual double EnergyOfChannel(double Channel) const = 0;
    // keV per channel by which a position uncertainty becomes an energy uncertainty (the linear
    // coefficient of the calibration's low polynomial).
    virtual double KeVPerChannel() const = 0;
};

// Options of one fit call; the spectrum adapter fills them. The pattern and the calibration are
// referenced, not owned, and must outlive the call.
struct TFitOptions
{
    bool NoEfficiency = false;                                // the spectrum has no efficiency entries
    double PeakLeftEdge = 0;                                  // left extent of a peak, FWHM units
    double PeakRightEdge = 0;                                 // right extent of a peak, FWHM units
    double IdWindow = 0;                                      // identification window, keV
    const IFitEnergyCalibration* EnergyCalibration = nullptr; // may be null: energies are then kept
    const IZoneFitPattern* Pattern = nullptr;                 // required
    // The viewer's fit: the nonlinear parameters of all fit groups are minimised together under
    // their bounds by the lockstep L-BFGS-B minimiser, and when a normal matrix of positions and
    // widths cannot be inverted their variances come from its singular value decomposition.
    bool BoundedLockstep = false;
    // The final solve weighs every channel by the expected counts of the model fitted so far,
    // 1 / (mu + (k mu)^2) with mu at least one count and k = WeightNonlinearity, instead of by the
    // zones' weights: weights from the counts make areas lean towards channels that fluctuated low
    // and overstate the uncertainties of small peaks on a low background.
    bool FinalWeightsFromModel = false;
    double WeightNonlinearity = 0;
};

// How the fit of one zone ended.
enum class TZoneFitStatus
{
    zfsOk,
    zfsSingular,       // the final linear solve failed: areas and background are not fitted values
    zfsNotConverged,   // the minimisation of the zone's nonlinear parameters stopped without converging
    zfsPoorFit,        // fitted, but the chi-square per degree of freedom is beyond the configured limit
                       // (set by the spectrum's search-and-fit drivers, never by the engine)
    zfsResidualUndone, // fitted poorly; the peak its residuals asked for was taken back because the
                       // zone would have lost a significant peak with it (set by the drivers)
    zfsWidthMismatch,  // fitted, with peak widths more than 20 % away from the width calibration's
                       // (set by the drivers)
    zfsUnresolved      // fitted, with two peaks closer than the width calibration's FWHM: the detector
                       // cannot tell such a pair from one line of another shape (set by the drivers)
};

// What a fit call reports besides its records.
struct TUfFitReport
{
    bool Done = false;                      // false: nothing was fitted and no argument was changed
    std::string Message;                    // why not, when Done is false
    std::vector<TZoneFitStatus> ZoneStatus; // one per zone, in call order
    std::vector<std::string> Warnings;      // conditions the user should see (one line each)
};

// The message of a call refused because zones overlap.
inline constexpr const char* kZoneIntersectionMessage = "Can'not fit due to zone intersection!";

// Fits the zones. Sew: sew adjacent zones where both allow it; Separate: nuclides are tied only
// within one zone; UseIntRatio: tie the lines of a nuclide through their yields (otherwise every
// line is a nuclide of its own). Peaks: in/out, the fitted peaks; NucData: every nuclide named by
// ordinary lines with activity and uncertainty; Zones: in/out (zOffset, zChi2, backgrCoeff as
// power-series coefficients in channel - zBeg, stepCoeff; sewing may lengthen backgrCoeff);
// BriefNucs: a-priori activities; NucRatios: prescribed activity ratios; LibNucs: line lists of the
// degenerate groups (empty when none was found); DegPeaks, DegNucs: the peaks and nuclides as they
// stood before dependent factors were removed, with the degenerate members' ranges (empty when no
// factor was removed).
// The arguments change only when the report says Done. Overlapping zones give Done false with
// kZoneIntersectionMessage; bad input raises EUfFitError.
TUfFitReport UfFitZones(bool Sew, bool Separate, bool UseIntRatio, TPeaksData& Peaks, TNucData& NucData,
                        TZoneArr& Zones, const TBriefNucs& BriefNucs, const TNucRatios& NucRatios,
                        const TFitOptions& Options, TLibNucs& LibNucs, TPeaksData& DegPeaks,
                        TNucData& DegNucs);

// Converts sum_k Coeffs[k] T_k(y), y = (2x - (Upper + Lower)) / (Upper - Lower), k = 0..n (c0 taken
// in full), into the power series sum_k Power[k] x^k (Power resized to n + 1).
void ChebyshevToPowerSeries(const std::vector<double>& Coeffs, int n, std::vector<double>& Power,
                            double Lower, double Upper);
