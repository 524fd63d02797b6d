#pragma once
// Atomic data for the photon data files: xraylib first, EPDL97/EADL where xraylib has no value
// (Z 99-100 form factors, scattering functions, fluorescence; binding energies of occupied subshells
// xraylib does not list) or where its interpolation is unusable (form factors beyond 10 1/angstrom,
// where its splines turn negative; the tables are the same Hubbell tables as EPDL97's).

#include "EndlTables.h"

#include <array>
#include <filesystem>
#include <span>
#include <vector>

namespace photondata {

class AtomicData
{
public:
    static constexpr int Subshells = 28; // K, L1-L3, M1-M5, N1-N7, O1-O7, P1-P5

    explicit AtomicData(const std::filesystem::path& epdlFolder);

    // g/mol, Z = 1..104.
    double AtomicWeight(int Z) const;
    // keV in the order above; 0 where the subshell does not exist. Z = 1..104.
    std::array<double, Subshells> BindingEnergies(int Z) const;

    // Probability per K vacancy of a radiative transition filling it from each subshell (the
    // fluorescence yield times the radiative rate), Z = 1..100.
    std::array<double, Subshells> KRadiativeProbabilities(int Z) const;

    // Coherent form factor F(q) and incoherent scattering function S(q), q = sin(theta/2)/lambda in
    // 1/angstrom; Z = 1..100.
    double FormFactor(int Z, double q) const;
    double ScatteringFunction(int Z, double q) const;

    struct Shell
    {
        int Subshell = 0;            // position in the order above
        double Occupancy = 0.0;      // electrons
        double Binding = 0.0;        // keV
        std::vector<double> Profile; // one-electron Compton profile on the momentum grid
    };
    // The shells with Compton profiles, momenta in atomic units. A subshell without a profile of its
    // own (xraylib gives one profile per orbital for lighter atoms) adds its electrons to the other
    // subshell of its orbital.
    std::vector<Shell> ComptonShells(int Z, std::span<const double> momentumGrid) const;

private:
    EndlFile FEpdl; // coherent form factors and scattering functions
    EndlFile FEadl; // occupancies, binding energies, radiative transitions
};

} // namespace photondata
