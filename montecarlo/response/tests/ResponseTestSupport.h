#pragma once
// Detectors, materials and photon data sets of the response tests.

#include "../../tests/TestSupport.h"

#include "Response.h"
#include "ResponseLibrary.h"

#include "PhotonDataLayout.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <utility>
#include <vector>

namespace response::test {

inline MaterialBlock Material(std::initializer_list<std::pair<int, double>> elements, double density,
                              int fractionType = 0)
{
    MaterialBlock b{};
    for (const auto& [Z, fraction] : elements) {
        b.Z[b.ElementCount] = Z;
        b.Fraction[b.ElementCount] = fraction;
        ++b.ElementCount;
    }
    b.FractionType = fractionType;
    b.Density = density;
    return b;
}

inline MaterialBlock Germanium()
{
    return Material({{32, 1.0}}, 5.323);
}
inline MaterialBlock Aluminium()
{
    return Material({{13, 1.0}}, 2.699);
}
inline MaterialBlock Air(double density = 0.001205)
{
    return Material({{6, 0.000124}, {7, 0.755268}, {8, 0.231781}, {18, 0.012827}}, density);
}
inline MaterialBlock SodiumIodide()
{
    return Material({{11, 1.0}, {53, 1.0}}, 3.67, 1);
}

// A coaxial HPGe of about 45 % relative efficiency (7.4 cm x 5.3 cm) in an aluminium cap, vacuum
// (air of 1e-6 g/cm3) inside the cap, the source on the axis at the given distance from the cap.
inline GeometrySettings CoaxialGeometry(double sourceDistance, double frontDeadLayer = 0.07)
{
    GeometrySettings g{};
    g.DetectorType = DetectorCoaxial;
    g.DC_CrystalDiameter = 7.4;
    g.DC_CrystalHeight = 5.3;
    g.DC_CrystalHoleDiameter = 0.86;
    g.DC_CrystalHoleHeight = 4.0;
    g.DC_CrystalFrontDeadLayer = frontDeadLayer;
    g.DC_CrystalSideDeadLayer = 0.07;
    g.DC_CrystalBackDeadLayer = 0.07;
    g.DC_CrystalHoleBottomDeadLayer = 0.0003;
    g.DC_CrystalHoleSideDeadLayer = 0.0003;
    g.DC_CrystalSideCladdingThickness = 0.1;
    g.DC_CapToCrystalDistance = 0.35;
    g.DC_DetectorCapDiameter = 9.0;
    g.DC_DetectorCapFrontThickness = 0.15;
    g.DC_DetectorCapSideThickness = 0.15;
    g.DC_DetectorCapBackThickness = 0.15;
    g.DC_DetectorMountingThickness = 0.5;
    g.SourceDistance = sourceDistance;
    return g;
}

inline MaterialSettings CoaxialMaterials(const MaterialBlock& crystal = Germanium())
{
    MaterialSettings m{};
    m.Blocks[BlockCoaxialCrystal] = crystal;
    m.Blocks[BlockCoaxialCladding] = Aluminium();
    m.Blocks[BlockCoaxialMounting] = Aluminium();
    m.Blocks[BlockCoaxialCap] = Aluminium();
    m.Blocks[BlockCoaxialInsideCap] = Air(1e-6);
    m.Blocks[BlockEnvironment] = Air();
    return m;
}

// A 3" x 3" NaI(Tl) scintillator in thin layers of aluminium.
inline GeometrySettings ScintillationGeometry(double sourceDistance)
{
    GeometrySettings g{};
    g.DetectorType = DetectorScintillation;
    g.DS_CrystalDiameter = 7.62;
    g.DS_CrystalHeight = 7.62;
    g.DS_CrystalFrontReflectorThickness = 0.1;
    g.DS_CrystalSideReflectorThickness = 0.1;
    g.DS_CrystalFrontCladdingThickness = 0.05;
    g.DS_CrystalSideCladdingThickness = 0.05;
    g.DS_DetectorFrontPackagingThickness = 0.05;
    g.DS_DetectorSidePackagingThickness = 0.05;
    g.DS_DetectorFrontCapThickness = 0.05;
    g.DS_DetectorSideCapThickness = 0.05;
    g.DS_DetectorMountingThickness = 1.0;
    g.SourceDistance = sourceDistance;
    return g;
}

inline MaterialSettings ScintillationMaterials()
{
    MaterialSettings m{};
    m.Blocks[BlockScintillationCrystal] = SodiumIodide();
    m.Blocks[BlockScintillationCladding] = Aluminium();
    m.Blocks[BlockScintillationReflector] = Material({{8, 0.4}, {12, 0.6}}, 2.0);
    m.Blocks[BlockScintillationPackaging] = Aluminium();
    m.Blocks[BlockScintillationCap] = Aluminium();
    m.Blocks[BlockEnvironment] = Air();
    return m;
}

inline CalculationParameters Thresholds(double continuumEmin = 0.0, double annihilationEscapeEmin = 1.022,
                                        double xRayEscapeEmax = 0.2)
{
    return {continuumEmin, annihilationEscapeEmin, xRayEscapeEmax};
}

inline LibraryOptions Options(double seed, int threads, const transport::PhotonDataFolders& folders)
{
    LibraryOptions o;
    o.Folders = folders;
    o.Seed = seed;
    o.Threads = threads;
    return o;
}

inline LibraryOptions Options(double seed, int threads = 1)
{
    return Options(seed, threads, transport::test::Folders());
}

// Copies the files a calculation with the given elements reads from the generated LIB into root.
inline void CopyPhotonData(const std::filesystem::path& root, std::initializer_list<int> elements)
{
    namespace fs = std::filesystem;
    const fs::path from = transport::test::LibRoot();
    for (const char* folder : {"XCOM", "ECCBINDX", "GLECS"})
        fs::create_directories(root / folder);
    fs::copy_file(from / "XCOM" / "attenuat.bin", root / "XCOM" / "attenuat.bin");
    fs::copy_file(from / "XCOM" / "masses.bin", root / "XCOM" / "masses.bin");
    fs::copy_file(from / "ECCBINDX" / "eccbindx.bin", root / "ECCBINDX" / "eccbindx.bin");
    std::vector<int> files = {1, 100};
    files.insert(files.end(), elements);
    for (int Z : files)
        fs::copy_file(from / "GLECS" / transport::GlecsFileName(Z),
                      root / "GLECS" / transport::GlecsFileName(Z), fs::copy_options::skip_existing);
}

// A photon data set in which hydrogen is a pure absorber: 1 cm2/g of photoelectric absorption at every
// energy, no scattering, no pair production (and hydrogen has no K X-ray lines). Built from the
// generated data with hydrogen's tables overwritten in place.
inline void WritePureAbsorberData(const std::filesystem::path& root)
{
    static_assert(std::endian::native == std::endian::little, "the data files are little-endian");
    namespace L = transport::layout;
    CopyPhotonData(root, {});
    const std::filesystem::path file = root / "XCOM" / "attenuat.bin";
    std::string bytes = transport::test::ReadText(file);
    const auto fill = [&](std::size_t offset, std::size_t count, double value) {
        for (std::size_t i = 0; i < count; ++i)
            std::memcpy(bytes.data() + offset + 8 * i, &value, 8);
    };
    fill(L::NuclearPairValuesOffset, L::NuclearPairPoints, 0.0); // Z = 1 comes first in each table
    fill(L::ElectronPairValuesOffset, L::ElectronPairPoints, 0.0);
    fill(L::ScatteringValuesOffset, 2 * L::ScatteringPoints, -300.0); // log10 of 1e-300 cm2/g
    const auto points = static_cast<std::size_t>(static_cast<unsigned char>(bytes[L::ElementTablesOffset]));
    fill(L::ElementTablesOffset + 1 + 8 * points, 2 * points, 0.0); // log10 of 1 cm2/g
    std::filesystem::remove(file);
    transport::test::WriteText(file, bytes);
}

} // namespace response::test
