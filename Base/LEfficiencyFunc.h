#pragma once
// The efficiency that applies to one measured spectrum: the efficiency entry's value at the energy
// times correction factors for the sample's self-absorption, the source-to-detector distance, the
// container walls, a source inside the container's first layer, an extensive object and the detector
// edge, with the uncertainties carried through. Alpha spectrometers take the registration efficiency
// of the alpha-calibration options instead.
//
// Energies keV, lengths cm, densities g/cm3, mass attenuation coefficients cm2/g; an efficiency
// entry's thickness and its uncertainty are in mm. Every correction is a pair (factor, absolute
// uncertainty) that is (1, 0) when it does not apply.
//
// Evaluating an efficiency never changes the spectrum: an extensive object without its section
// table gets no extensive-object correction and its parameter stays as it is.

#include <cstdint>

class TSpectrum;
class TEffEntry;
class TLayersList;
class TMaterial;

// Result codes of CalcEfficiency and GetEntryEfficiency.
inline constexpr int EffOk = 0;
inline constexpr int EffNoEntry = -1;
inline constexpr int EffAlphaUnavailable = -2;
inline constexpr int EffNoRule = -3;
inline constexpr int EffTooSmall = -50;

// CalcEfficiency with Mode 1.
int GetEfficiency(TSpectrum& Spectrum, double& Eff, double& dEff, double Energy);
// The efficiency at Energy with its uncertainty (one standard deviation: the combination's 1.96-sigma
// value divided by 1.96). Mode 1 applies every correction; any other mode only self-absorption, the
// edge and the detector-efficiency corrections. A gamma energy not above 0 raises
// ESpectrumDomainError.
int CalcEfficiency(TSpectrum& Spectrum, std::uint8_t Mode, double& Eff, double& dEff, double Energy);
// The combination with a given entry, without the division by 1.96; no entry gives 0, 0 and -1.
int GetEntryEfficiency(TSpectrum& Spectrum, const TEffEntry* Entry, std::uint8_t Mode, double& Eff, double& dEff,
                       double Energy);

// Self-absorption ratio of a sample (S) against the calibration source (E) of the same slab
// thickness T: R = MuE RoE (1 - exp(-MuS RoS T)) / (MuS RoS (1 - exp(-MuE RoE T))), with dR from the
// uncertainties of both coefficients and of T.
void SelfAbsorptionRatio(double& R, double& dR, double MuE, double MuS, double dMuE, double dMuS, double RoE,
                         double RoS, double T, double dT);
// The first-layer correction of a layers list for a source inside its first layer, at distance X;
// dMu 2.5 per cent. K, dK stay when it does not apply.
void FirstLayerCorrection(const TLayersList& Layers, bool SourceInLayer, double& K, double& dK, double Energy,
                          double X);
// The transmission of the walls towards a detector at Distance + D with the source offset sideways
// by Offset; dMu 2.5 per cent.
void LayersTransmissionCorrection(const TLayersList& Layers, bool SourceInLayer, double& T, double Energy, double D,
                                  double Distance, double Offset, double& dT);
// The self-absorption ratio across the absorption edge of the material's heaviest element for a
// thickness X; R 1 and EdgeEnergy 0 when there is none.
void EdgeSelfAbsorptionRatio(const TMaterial& Material, double& EdgeEnergy, double& R, double X);
