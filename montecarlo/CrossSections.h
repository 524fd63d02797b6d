#pragma once
// Cross-section tables of attenuat.bin and masses.bin, and the per-element splines over them.

#include "PhotonDataLayout.h"
#include "Spline.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace transport {

// The tables of attenuat.bin and masses.bin, loaded once per calculation and shared by all materials.
// Abscissae are log10(E / MeV); pair values are cm2/g, all others log10(cm2/g).
class CrossSectionTables
{
public:
    // Reads <xcomFolder>/attenuat.bin and <xcomFolder>/masses.bin. Throws EPhotonDataError with code
    // DataXcomMissing for a file that cannot be opened or is damaged (wrong size, more than 115 points
    // for an element, abscissae out of order, values not finite), DataMemoryError when memory is short.
    static std::shared_ptr<const CrossSectionTables> Load(const std::filesystem::path& xcomFolder);
    // The same from bytes; names are used in messages.
    static std::shared_ptr<const CrossSectionTables> Parse(std::span<const std::byte> attenuat,
                                                           std::span<const std::byte> masses,
                                                           const std::string& attenuatName = "attenuat.bin",
                                                           const std::string& massesName = "masses.bin");

    std::span<const double> NuclearPairGrid() const { return FNuclearPairGrid; }
    std::span<const double> ElectronPairGrid() const { return FElectronPairGrid; }
    std::span<const double> ScatteringGrid() const { return FScatteringGrid; }
    // Z = 1..100.
    std::span<const double> NuclearPair(int Z) const;
    std::span<const double> ElectronPair(int Z) const;
    std::span<const double> Coherent(int Z) const;
    std::span<const double> Incoherent(int Z) const;
    std::span<const double> ElementGrid(int Z) const;
    std::span<const double> Photoelectric(int Z) const;
    std::span<const double> Total(int Z) const;
    // Z = 1..104, g/mol.
    double AtomicMass(int Z) const;

private:
    CrossSectionTables() = default;

    std::vector<double> FNuclearPairGrid, FNuclearPair;
    std::vector<double> FElectronPairGrid, FElectronPair;
    std::vector<double> FScatteringGrid, FCoherent, FIncoherent;
    std::vector<std::size_t> FElementStart; // 101 offsets into the three per-element arrays
    std::vector<double> FElementGrid, FPhotoelectric, FTotal;
    std::vector<double> FMasses;
};

// Mass attenuation coefficients of one element at one energy, cm2/g.
struct ElementCoefficients
{
    double Photoelectric = 0.0;
    double Coherent = 0.0;
    double Incoherent = 0.0;
    double NuclearPair = 0.0;
    double ElectronPair = 0.0;
    double Total = 0.0; // coherent scattering included
};

// One element's six splines over the shared tables; the tables must outlive it.
class Attenuation
{
public:
    static constexpr double NuclearPairThreshold = 1.022;  // MeV
    static constexpr double ElectronPairThreshold = 2.044; // MeV

    // Z in 1..100 (std::invalid_argument otherwise).
    Attenuation(const CrossSectionTables& tables, int Z);

    int Z() const { return FZ; }
    // All coefficients at energy E (MeV), lgE = log10(E). Pair production is 0 at or below its
    // threshold; an element without photoelectric/total points has those coefficients 0.
    ElementCoefficients At(double energy, double lgE) const;

    const spline& NuclearPairSpline() const { return FNuclearPair; }
    const spline& ElectronPairSpline() const { return FElectronPair; }
    const spline& CoherentSpline() const { return FCoherent; }
    const spline& IncoherentSpline() const { return FIncoherent; }
    const spline& PhotoelectricSpline() const { return FPhotoelectric; }
    const spline& TotalSpline() const { return FTotal; }

private:
    int FZ;
    spline FNuclearPair, FElectronPair, FCoherent, FIncoherent, FPhotoelectric, FTotal;
};

} // namespace transport
