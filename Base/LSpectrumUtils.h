#pragma once
// Free functions over a spectrum, its peaks and its zones that the search-and-fit drivers, the
// special-peak tests, the mark-up and the corrections share: photon-energy relations, table
// interpolation, valley and peak-model searches, peak clean-up after a fit and the automatic zone
// corrections (background degree, joints, merging, Compton-edge splits, short zones).
//
// Energies keV (511 keV is the electron rest energy); channels are absolute spectrum channels.
// FWN(x) is the spectrum's FWHM in channels at channel x.
//
// The zone corrections fit a zone with the spectrum's one-zone fit (TSpectrum::FitOneZone).

#include "LCommon.h"

#include <span>

class TClEnergy;
class TContainer;
class TLinesList;
class TSpectrum;

// Energy of the Compton edge of a line of energy E: 2E^2 / (511 + 2E); 0 for E <= 1e-10.
double ComptonEdgeEnergy(double E);
// The line energy whose Compton edge is Ec.
double EnergyFromComptonEdge(double Ec);
// Energy of the backscatter peak of a line of energy E; 0 for E <= 1e-10.
double BackscatterEnergy(double E);
// Linear interpolation in a table (X ascending); the end values outside it; 0 for an empty one.
double InterpolateTable(std::span<const double> X, std::span<const double> Y, double x);
// Step and shape of a peak at channel ACh (the step below the peak damped towards its Compton
// edge); the result is their sum.
double PeakStepAndPattern(const TSpectrum& Spectrum, TLineType LineType, double& PatternValue, double ACh,
                          double PeakPos, double PeakFW, double PeakEn, double& StepValue);

// The channel of the lowest counts window (about one FWHM wide) centred in ABeg .. AEnd; true when
// one was found. Ch is clipped to ABeg .. AEnd (ABeg when none was found).
bool FindValleyChannel(const TSpectrum& Spectrum, int ABeg, int AEnd, int& Ch);
// The channel of the lowest value of the summed model of the peaks with a positive area that
// overlap a .. b (the last of equal values); false with Pos = a when no such peak exists.
bool FindPeaksModelMinimum(const TSpectrum& Spectrum, int a, int b, int& Pos);

// Inserts a peak (TSpectrum::InsertPeakInList) where the residuals of a fitted zone show an
// unmodelled peak; the result is the number inserted (a refused insertion is not counted).
int InsertPeaksFromDeviations(TSpectrum& Spectrum);
// Merges or removes peaks closer than their position uncertainties and widths allow; the final
// number of peaks.
int MergeClosePeaks(TSpectrum& Spectrum);
// Deletes the peaks with dArea * SearchSens > Area (only lnGamma peaks for the second, which then
// relinks the zones); the number deleted. The overload takes the significance limit Sens instead.
int DeleteInsignificantPeaks(TSpectrum& Spectrum);
int DeleteInsignificantPeaks(TSpectrum& Spectrum, double Sens);
int DeleteInsignificantGammaPeaks(TSpectrum& Spectrum);
// Deletes the peaks with non-positive energy from the spectrum and every zone; the number deleted
// from the spectrum.
int DeleteNonPositivePeaks(TSpectrum& Spectrum);
// Removes the weaker of two overlapping peaks that the inadequacy model cannot separate; false
// when the configuration does not use it, true when a peak was deleted.
bool DeleteInadequatePeaks(TSpectrum& Spectrum);

// Zone corrections.
// Each zone's background degree (1 to 3): a higher degree is taken when its area error, with the
// chi-square per degree of freedom, is the smaller and it explains the channels better than the
// lower one by the F test at the search's confidence; it is tried only where the zone keeps three
// degrees of freedom.
void SelectZonesBackFactor(TSpectrum& Spectrum);
void JoinCloseZones(TSpectrum& Spectrum);
bool CanMergeZones(TSpectrum& Spectrum, int i, int j, int& BackFactor);
bool MergeNeighbourZones(TSpectrum& Spectrum);
// Splits zones below the Compton edge of every peak whose edge is significant
// (TSpectrum::ComptonSignificant).
void SplitZonesAtComptonEdges(TSpectrum& Spectrum);
bool SplitZonesAtSourcePeaks(TSpectrum& Spectrum);
bool FixShortZone(TSpectrum& Spectrum, int Index);
bool FixShortZones(TSpectrum& Spectrum);

// Absorption factor of a layer of thickness w at distance H (lengths in one unit), density rho and
// mass attenuation coefficient mum, in units the caller keeps consistent.
double ExtendedSourceFactor(double H, double w, double rho, double mum);

// Absorption data. LoadMaterialLines fills SectList (cleared first) with the attenuation table of
// the named material from the materials database: true, with an empty list, for "not essential";
// false for no list, an unknown material or any database error.
bool LoadMaterialLines(const QString& Name, TLinesList* SectList);
// Gives every layer of the container the attenuation table of its material (Russian name, else
// English), using ALinesList as work list; -1 when either is missing, else 0.
double LoadContainerLayerLines(TContainer* Container, TLinesList* ALinesList);

// Re-binning onto another energy calibration: the counts of Src between the fractional source
// positions of successive Target channels go to Out. Lo and Hi narrow to the channels produced;
// Source takes its usable range as bounds. Nothing happens for a missing or equal calibration.
// Always -1; callers use Out, Lo and Hi.
int RebinToCalibration(std::span<const double> Src, std::span<double> Out, TClEnergy* Source,
                       const TClEnergy* Target, int& Lo, int& Hi);
// The same with the spectrum's counts and its own energy calibration as source.
int RebinSpectrumToCalibration(TSpectrum& Spectrum, std::span<double> Out, const TClEnergy* Target, int& Lo,
                               int& Hi);
