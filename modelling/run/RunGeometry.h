#pragma once
// The geometry of a modelling run as the Config row keeps it: the two angles of the detector's
// axis, the source line texts scaled for parts whose activity is given per mass or whose object is
// layered, and the factor of each part.

#include "SceneDescription.h"

#include <QString>

#include <vector>

struct TDetectorAngles
{
    double Phi = 0, Theta = 0; // radians
};

// The angles of the detector's axis as the Config row keeps them (ConfigAxis.h: not the transport's
// tilt). crystal: the crystal's centre relative to the object (cm); axis: the detector's viewing
// direction (towards the object) when it is not aimed at the object; aimed: the axis points from
// the crystal at the object's origin. Computed in double precision; cosines that rounding puts just
// beyond 1 count as 1.
TDetectorAngles ComputeDetectorAngles(const scene::TVec3& crystal, const scene::TVec3& axis, bool aimed);

// The line text with every intensity multiplied by factor: blank-separated "E:I" pairs, written
// "E:I " with the energy's digits kept and the intensity to six significant digits (an intensity of
// 0.001 stays 0.001). A number that cannot be read counts as 0; "," reads as the decimal point.
QString ScaleSpectrumText(const QString& text, double factor);

// Templates whose parts share one source spread over layers: cone, partly filled cistern, angle
// bar, double tee, exponential plate (N_Pattern values).
bool ScalesByLayer(int nPattern);

// One part that carries a source, in the order of the parts.
struct TScalePart
{
    double NetVolume = 0; // cm3
    double Density = 0;   // g/cm3
    double Thickness = 0; // the layer's thickness (SampleParam1), cm: exponential plates
    bool PerMass = false; // the source's activity is given per kilogram
};

struct TScaleFactor
{
    bool Scaled = false; // false: the part keeps its source as it is
    double Factor = 1;
    bool PerMass = false; // scaled by mass (activity per kilogram times the part's mass)
};

// The factor of each part: per mass V·ρ/1000 (an angle bar always counts per mass), otherwise for
// the layered templates the part's net volume over the first part's (rootVolume) times, for an
// exponential plate, exp(-α·depth) (increasing, expAlpha = α > 0) or 1 - exp(-α·depth)
// (expAlpha = -α; α = 0 is an even plate, factor 1), depth summed over the layers so far. A root volume of 0 cannot share a source
// out: the parts it would scale get Factor 0 and the caller refuses the run.
std::vector<TScaleFactor> ScaleFactors(const std::vector<TScalePart>& parts, int nPattern, double rootVolume,
                                       double expAlpha);
