#pragma once
// Detectors, materials and photon data sets of the response tests.

#include "../../tests/TestSupport.h"

#include "Response.h"
#include "ResponseExamples.h"
#include "ResponseLibrary.h"

#include "PhotonDataLayout.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <vector>

namespace response::test {

inline CalculationParameters Thresholds(double continuumEmin = 0.0, double annihilationEscapeEmin = 1.022,
                                        double xRayEscapeEmax = 0.2)
{
    return {continuumEmin, annihilationEscapeEmin, xRayEscapeEmax};
}

inline LibraryOptions Options(std::uint64_t seed, int threads, const transport::PhotonDataFolders& folders)
{
    LibraryOptions o;
    o.Folders = folders;
    o.Seed = seed;
    o.Threads = threads;
    o.FollowLoad = false; // every thread asked for runs histories, however busy the machine
    return o;
}

inline LibraryOptions Options(std::uint64_t seed, int threads = 1)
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

// A photon data set in which one element only absorbs: its coherent and incoherent tables are
// emptied (1e-300 cm2/g), its pair tables zeroed and its total table made its photoelectric one. Its
// K fluorescence is kept. Built from the generated data with the element's tables overwritten.
inline void WriteAbsorbingOnlyData(const std::filesystem::path& root, int Z)
{
    namespace L = transport::layout;
    CopyPhotonData(root, {Z});
    const std::filesystem::path file = root / "XCOM" / "attenuat.bin";
    std::string bytes = transport::test::ReadText(file);
    const auto fill = [&](std::size_t offset, std::size_t count, double value) {
        for (std::size_t i = 0; i < count; ++i)
            std::memcpy(bytes.data() + offset + 8 * i, &value, 8);
    };
    const auto z = static_cast<std::size_t>(Z - 1);
    fill(L::NuclearPairValuesOffset + 8 * z * L::NuclearPairPoints, L::NuclearPairPoints, 0.0);
    fill(L::ElectronPairValuesOffset + 8 * z * L::ElectronPairPoints, L::ElectronPairPoints, 0.0);
    fill(L::ScatteringValuesOffset + 16 * z * L::ScatteringPoints, 2 * L::ScatteringPoints, -300.0);
    std::size_t offset = L::ElementTablesOffset;
    for (std::size_t k = 0; k < z; ++k)
        offset += L::ElementTableBytes(static_cast<unsigned char>(bytes[offset]));
    const auto points = static_cast<std::size_t>(static_cast<unsigned char>(bytes[offset]));
    std::memcpy(bytes.data() + offset + 1 + 16 * points, bytes.data() + offset + 1 + 8 * points, 8 * points);
    std::filesystem::remove(file);
    transport::test::WriteText(file, bytes);
}

} // namespace response::test
