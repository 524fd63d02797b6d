#pragma once
// The line spectrum of a source: its nuclides' lines at the measurement date, with the daughters
// grown in through the decay chains, written as the line text every program reads
// ("661.657:3.401E+03 1173.228:9.985E+03 ..."); the gamma constant of a nuclide and the energy
// absorption of air it needs.

#include "IsoDecay.h"

#include <QString>

#include <vector>

class TEnergySpectrum;
class TIsoData;

// "#####0.0##" for energies of at least 0.01 keV, else "0.000E+00"; '.' as the decimal point.
QString FormatLineEnergy(double keV);
// "0.000E+00": four significant digits, an exponent with sign and two digits.
QString FormatLineRate(double rate);

// A nuclide of a source that gives the source no line at its measurement date.
struct TNuclideWithoutLines {
    QString Name;
    bool NoActivity = false; // its activity is zero
    // The first of its daughters with lines, which have not grown in because the measurement is at
    // the attestation instant; empty when no daughter has lines either.
    QString Daughter;
    double DaughterHalfLifeSeconds = 0;
};

// Replaces the spectrum's LineText with the lines of all its nuclides at their measurement dates.
// Returns the nuclides that gave no line, in the spectrum's order: a source without their lines is
// not the source the user described.
std::vector<TNuclideWithoutLines> CalcSourceLineSpectrum(TEnergySpectrum* spectrum, TIsoData& data);
// The nuclide's exposure-rate constant (R cm2 / (h mCi)) from its lines at or above threshold keV.
int CalcGammaConstant(TNuclide* nuclide, double threshold);
// Mass energy-absorption coefficient of air (cm2/g) at an energy in keV; 0 at 10 keV and below
// and above 10 MeV.
double AirAbsorptionCoefficient(double keV);
