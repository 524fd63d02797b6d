#pragma once
// Byte layouts of the photon data files under LIB/ (XCOM/attenuat.bin, XCOM/masses.bin,
// ECCBINDX/eccbindx.bin). All files are little-endian without a header; the writer in
// tools/photondata and the readers of the transport engine share these constants.

#include <cstddef>
#include <cstdint>

namespace transport::layout {

// attenuat.bin: shared abscissa grids (log10 of the energy in MeV) and per-element tables for
// Z = 1..100. Pair production values are cm2/g as they stand; every other value is log10(cm2/g).
inline constexpr int AttenuationElements = 100;
inline constexpr int NuclearPairPoints = 55;  // XCOM standard grid from 1.022 MeV
inline constexpr int ElectronPairPoints = 51; // XCOM standard grid from 2.044 MeV
inline constexpr int ScatteringPoints = 80;   // the whole XCOM standard grid, 1 keV to 100 GeV
inline constexpr int MaxElementPoints = 115;  // per-element photoelectric/total grid with edges

inline constexpr std::size_t NuclearPairGridOffset = 0;
inline constexpr std::size_t NuclearPairValuesOffset = NuclearPairGridOffset + 8 * NuclearPairPoints;
inline constexpr std::size_t ElectronPairGridOffset =
    NuclearPairValuesOffset + 8 * NuclearPairPoints * AttenuationElements;
inline constexpr std::size_t ElectronPairValuesOffset = ElectronPairGridOffset + 8 * ElectronPairPoints;
inline constexpr std::size_t ScatteringGridOffset =
    ElectronPairValuesOffset + 8 * ElectronPairPoints * AttenuationElements;
inline constexpr std::size_t ScatteringValuesOffset = ScatteringGridOffset + 8 * ScatteringPoints;
// Per element: 80 coherent values, then 80 incoherent values.
inline constexpr std::size_t ElementTablesOffset =
    ScatteringValuesOffset + 8 * 2 * ScatteringPoints * AttenuationElements;
// From ElementTablesOffset, for Z = 1..100: one byte n_Z, then n_Z doubles of abscissae, n_Z doubles
// photoelectric, n_Z doubles total attenuation (coherent scattering included).
inline constexpr std::size_t ElementTableBytes(int points)
{
    return 1 + 3 * 8 * static_cast<std::size_t>(points);
}

static_assert(NuclearPairValuesOffset == 440);
static_assert(ElectronPairGridOffset == 44440);
static_assert(ElectronPairValuesOffset == 44848);
static_assert(ScatteringGridOffset == 85648);
static_assert(ScatteringValuesOffset == 86288);
static_assert(ElementTablesOffset == 214288);

// masses.bin: atomic masses (g/mol) of Z = 1..104 as IEEE single-precision floats.
inline constexpr int MassElements = 104;
inline constexpr std::size_t MassesFileSize = 4 * MassElements;

// eccbindx.bin: binding energies (keV) and radiative transitions.
inline constexpr int UnusedLeadingDoubles = 2550;
inline constexpr int BindingElements = 104; // Z = 1..104
inline constexpr int BindingSubshells = 28; // K, L1-L3, M1-M5, N1-N7, O1-O7, P1-P5
inline constexpr int TransitionRows = 8778;
inline constexpr int TransitionIntColumns = 6;

inline constexpr std::size_t BindingOffset = 8 * UnusedLeadingDoubles;
inline constexpr std::size_t TransitionProbabilityOffset =
    BindingOffset + 8 * BindingSubshells * BindingElements;
inline constexpr std::size_t TransitionUnusedOffset = TransitionProbabilityOffset + 8 * TransitionRows;
inline constexpr std::size_t TransitionColumnsOffset = TransitionUnusedOffset + 8 * TransitionRows;
inline constexpr std::size_t EccbindxFileSize =
    TransitionColumnsOffset + 4 * TransitionIntColumns * TransitionRows;

static_assert(BindingOffset == 20400);
static_assert(TransitionProbabilityOffset == 43696);
static_assert(TransitionUnusedOffset == 113920);
static_assert(TransitionColumnsOffset == 184144);
static_assert(EccbindxFileSize == 394816);

// Subshell positions (0-based) in a row of the binding-energy table.
enum Subshell : int
{
    K = 0,
    L1,
    L2,
    L3,
    M1,
    M2,
    M3,
    M4,
    M5,
    N1,
    N2,
    N3,
    N4,
    N5,
    N6,
    N7,
    O1,
    O2,
    O3,
    O4,
    O5,
    O6,
    O7,
    P1,
    P2,
    P3,
    P4,
    P5
};

// Integer columns of the transition table, column after column.
enum TransitionColumn : int
{
    ColumnZ = 0,          // atomic number
    ColumnLineCode = 1,   // K lines 1..8 (see KLineCodes), further K lines 50, 37, 38, 23, 24, 25
    ColumnSelector = 2,   // 1 for the radiative rows the engine reads
    ColumnVacancy = 3,    // subshell of the primary vacancy: 1 K, 2 L1, 3 L2, 4 L3
    ColumnFinalShell = 4, // not read by the engine: 1-based subshell of the final vacancy
    ColumnSpare = 5       // not read by the engine
};

// Line codes of the fourteen K-line probability positions, in position order. Positions 1..8 are
// the lines whose energies the engine derives: K-L3, K-L2, K-L1, K-M3, K-N2N3, K-M2, K-N4N5, K-M4M5.
inline constexpr int KLineCodes[14] = {1, 2, 3, 4, 5, 6, 7, 8, 50, 37, 38, 23, 24, 25};
inline constexpr int SelectorRadiative = 1;
inline constexpr int VacancyK = 1;

} // namespace transport::layout
