#pragma once
// Self-absorption and container-wall factors of measured efficiencies: the ratio of the
// self-absorption of a plane source layer in two materials, the jump of self-absorption at the
// absorption edge of a material's heaviest element, the transmission through container layers and
// the self-absorption of a source that fills the first layer. Thicknesses and widths cm, densities
// g/cm3, attenuation coefficients cm2/g, energies keV; every dK is an absolute uncertainty.

#include "CContainers.h"
#include "LMaterials.h"

namespace effreg {

// Relative uncertainty of tabulated attenuation coefficients.
inline constexpr double AttenuationRelUncertainty = 0.025;

// K = [RoOld MuOld (1 - e^(-MuNew RoNew Thick))] / [RoNew MuNew (1 - e^(-MuOld RoOld Thick))]: the
// self-absorption of the old material over that of the new one, with dK from the absolute
// uncertainties dMuOld, dMuNew and DThick (the thickness enters both materials alike). K = 1,
// dK = 0 when both coefficients and both densities are equal.
void SelfAbsorptionRatio(double& K, double& dK, double MuOld, double MuNew, double dMuOld, double dMuNew,
                         double RoOld, double RoNew, double Thick, double DThick);

// Energy := the highest absorption edge (keV) of the material's element of largest atomic number;
// Coefficient := f(mu below the edge) / f(mu above it), f(mu) = (1 - e^(-mu Ro Thick)) /
// (mu Ro Thick), with mu the material's coefficient from its elements' tables and Ro its density.
// Energy 0 and Coefficient 1 when Thick is 0 or the element has no edge.
void EdgeSelfAbsorptionRatio(const TMaterial& Material, double& Energy, double& Coefficient, double Thick);

// Transmission K = e^(-sum mu Ro Width x obliquity) through the layers (the first left out when
// SourceInLayer), obliquity sqrt(L^2 + Height^2) / L with L = total layer width + Distance +
// EffDistance; dK from 2.5 % coefficients and the layers' width uncertainties. A layer without
// attenuation data or density passes everything; no layers give K = 1, dK = 0.
void LayersTransmissionCorrection(const TLayersList& Layers, bool SourceInLayer, double& K, double& dK,
                                  double Height, double Distance, double EffDistance, double Energy);

// When there are layers, the first has attenuation data and SourceInLayer: K := (1 - e^(-x)) / x
// with x = mu Ro Width of the first layer (a source filling it), dK from 2.5 % on mu. Otherwise K
// and dK stay.
void FirstLayerCorrection(const TLayersList& Layers, bool SourceInLayer, double& K, double& dK,
                          double Distance, double Energy);

} // namespace effreg
