#pragma once
// Writers of the photon data files in the layouts the transport engine reads (PhotonDataLayout.h,
// GlecsFile.h). Each file is written to a temporary name and renamed over the old one.

#include "AtomicData.h"
#include "GlecsFile.h"
#include "XcomTables.h"

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace photondata {

// Momentum-transfer grid of the form factors and scattering functions (1/angstrom, log-spaced).
inline constexpr double MomentumTransferMin = 1e-2;
inline constexpr double MomentumTransferMax = 1e2;
inline constexpr int MomentumTransferPoints = 100;
// Electron-momentum grid of the Compton profiles (atomic units, log-spaced).
inline constexpr double ElectronMomentumMin = 0.01;
inline constexpr double ElectronMomentumMax = 100.0;
inline constexpr int ElectronMomentumPoints = 101;

std::vector<double> LogSpacedGrid(double first, double last, int points);

// XCOM/attenuat.bin from the tables of Z = 1..100 (extra energies already dropped).
void WriteAttenuation(const std::filesystem::path& file, std::span<const XcomElement> elements);
// XCOM/masses.bin.
void WriteMasses(const std::filesystem::path& file, const AtomicData& atoms);
// ECCBINDX/eccbindx.bin.
void WriteBindings(const std::filesystem::path& file, const AtomicData& atoms);
// The content of one element's scattering file, and its text.
transport::GlecsElementFile BuildGlecsElement(const XcomElement& xcom, const AtomicData& atoms);
std::string FormatGlecsElement(const transport::GlecsElementFile& file);
// GLECS/glecsNNN.dat of one element.
void WriteGlecs(const std::filesystem::path& file, const XcomElement& xcom, const AtomicData& atoms);

// Writes bytes to file through a temporary file in the same folder and a rename.
void ReplaceFile(const std::filesystem::path& file, std::span<const char> bytes);

} // namespace photondata
