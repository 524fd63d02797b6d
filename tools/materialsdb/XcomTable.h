#pragma once
// One element's photon interaction table as the Materials and Absorptions databases store it: the
// NIST XCOM grid as photondata reads it from pymca-data (pymca's own extra energies dropped), with
// the upper row of every absorption edge marked. Cross sections are mass coefficients in cm2/g,
// energies in MeV; an edge appears as the same energy twice, the row below the edge first.

#include "XcomTables.h"

#include <vector>

struct TXcomRow {
    double Energy = 0;        // MeV
    double Coherent = 0;      // cm2/g
    double Incoherent = 0;    // cm2/g
    double Photoelectric = 0; // cm2/g
    double PairNuclear = 0;   // cm2/g, pair production in the nuclear field
    double PairElectron = 0;  // cm2/g, pair production in the electron field
    bool AboveEdge = false;   // the upper row of an edge pair

    // Total attenuation with coherent scattering, the coefficient XCOM calls mu/rho.
    double Total() const { return Coherent + Incoherent + Photoelectric + PairNuclear + PairElectron; }
};

struct TXcomTable {
    int Z = 0;
    std::vector<TXcomRow> Rows; // ascending energy; edge pairs as (below, above)
};

// The rows of an element read by photondata. An edge that rounds onto a grid energy (the Mo K edge
// at 19.9995 keV, printed as 20 keV) repeats its upper row; the repeat is dropped. Throws
// photondata::EPhotonSourceError for energies that are not ascending or an energy met three times
// with different values.
TXcomTable XcomTableOf(const photondata::XcomElement& element);
