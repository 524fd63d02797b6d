#pragma once
// One element's photon interaction table as NIST XCOM tabulates it and Debian's pymca-data ships it
// (/usr/share/pymca/attdata/<Symbol>.mat). Cross sections are mass coefficients in cm2/g, energies in
// MeV. An absorption edge appears as the same energy twice: the first row holds the values just below
// the edge, the second those just above it.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

class EXcomTableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TXcomRow {
    double Energy = 0;            // MeV
    double Coherent = 0;          // cm2/g
    double Incoherent = 0;        // cm2/g
    double Photoelectric = 0;     // cm2/g
    double PairNuclear = 0;       // cm2/g, pair production in the nuclear field
    double PairElectron = 0;      // cm2/g, pair production in the electron field
    bool AboveEdge = false;       // the upper row of an edge pair

    // Total attenuation with coherent scattering, the coefficient XCOM calls mu/rho.
    double Total() const { return Coherent + Incoherent + Photoelectric + PairNuclear + PairElectron; }
};

struct TXcomTable {
    int Z = 0;
    std::vector<TXcomRow> Rows;   // ascending energy; edge pairs kept in file order (below, above)
};

// XCOM itself starts at 1 keV; pymca adds a few extrapolated points below it, which are dropped.
inline constexpr double XcomMinimumEnergyMeV = 1e-3;

// Parses the text of one .mat file. `source` names the file in error messages.
TXcomTable ParseXcomTable(const std::string& text, const std::string& source);
TXcomTable LoadXcomTable(const std::filesystem::path& path);
