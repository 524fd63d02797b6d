#pragma once
// The spectrum side of the zone-fit engine (UfFitZones.h): the adapter that turns a spectrum and
// some of its zones into the engine's flat records, the renewal of a spectrum's peaks and zones from
// fitted records, and the three entry points through which the spectrum model fits zones.
//
// Files of this unit:
//   LSpectrumFitAdapter.cpp   the records from the spectrum; pattern and calibration for the engine
//   LSpectrumFitRenewal.cpp   peaks and zones rebuilt from the fitted records
//   LSpectrumFitEntry.cpp     FitSpectrumZonesWithSew, FitZoneArray, FitSingleZoneUf

#include "UfFitZones.h"

#include <memory>
#include <vector>

class TSpectrum;
class TZone;

// Zones of a spectrum in the order they are fitted (not owned).
using TZoneArray = std::vector<TZone*>;

// The records of one fit call, with the pattern and calibration views the options refer to.
struct TSpectrumFitData
{
    TZoneArr ZoneArr;
    TFitOptions Options;
    TNucRatios NucRatios;
    TBriefNucs BriefNucs;
    bool UseIntRatio = true;
    TPeaksData PeaksData;
    std::shared_ptr<const IZoneFitPattern> Pattern;
    std::shared_ptr<const IFitEnergyCalibration> Calibration;
};

// The zone-fit engine of the running program. The spectrum viewer fits with the bounded lockstep
// engine (TFitOptions::BoundedLockstep: all fit groups minimised together under their bounds,
// variances from the singular value decomposition where a normal matrix cannot be inverted); the
// other programs with the default one. Set once when the program starts; every later fit uses it.
void SetBoundedLockstepFit(bool On);
bool BoundedLockstepFit();

// Fills Data from the spectrum and the given zones (each a TSCDZone of the spectrum). With one zone
// of a spectrum that has others, the neighbours' peaks that the zone lists are subtracted from its
// data with their current areas and left out of the peak records. Raises what the spectrum services
// raise; Data is then incomplete and must not be used.
void SpectrumToFitData(TSpectrum& Spectrum, const TZoneArray& Zones, TSpectrumFitData& Data);

// Replaces the spectrum's peaks and zones by new ones built from the fitted records. Everything new
// is built first; the spectrum changes only when that succeeded (a bad record raises EUfFitError
// and leaves the old peaks and zones). ZoneStatus (one per zone record, may be empty) sets each new
// zone's fit status; a zone is marked fitted unless its status says the final solve failed.
void RenewSpectrumPeaks(TSpectrum& Spectrum, const TZoneArr& ZoneArr, const TPeaksData& PeaksData,
                        const TLibNucs& LibNucs, const std::vector<TZoneFitStatus>& ZoneStatus = {});

// Fits all zones of the spectrum jointly (touching zones sewn where they allow it) and rebuilds its
// peaks and zones from the result. When the engine refuses (overlapping zones) or the final solve
// fails, the message goes to the user and nothing is written back; the report says so (Done false).
// A spectrum without zones is left alone (Done false, no message).
TUfFitReport FitSpectrumZonesWithSew(TSpectrum& Spectrum, bool Separate);

// Fits the zones jointly and copies the results into the first zone's own peaks, background, step
// and chi-square (the other zones take part but receive nothing). Nothing is written when the fit
// was refused or its final solve failed; the first zone then carries that status and is not marked
// fitted.
TUfFitReport FitZoneArray(TSpectrum& Spectrum, const TZoneArray& Zones);

// Fits one zone through FitZoneArray: -1 for no zone; 0 when the zone has no peak or the fit failed;
// otherwise the zone's chi-square (which every peak of the zone carries).
double FitSingleZoneUf(TSpectrum* Spectrum, TZone* Zone);
