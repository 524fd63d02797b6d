/*
 * Reads photon attenuation tables and atomic masses from two binary files and interpolates the
 * attenuation per element. Load reads the files and hands the bytes to Parse, which checks sizes,
 * finite values and grid order before it returns a read-only table set. The accessors give views
 * of one element's rows, by atomic number counted from 1. Attenuation builds six splines from
 * those views, and At evaluates them at one energy, undoing the logarithm where a table holds one.
 */
#include "CrossSections.h"

#include "ByteReader.h"
#include "PhotonDataError.h"

#include <cmath>
#include <new>
#include <stdexcept>

namespace transport {

namespace {

using namespace layout;

// Damage carries the same code as a file that cannot be read; only the message tells them apart.
[[noreturn]] void Damaged(const std::string& file, const std::string& what)
{
    throw EPhotonDataError(DataXcomMissing, "Photon data file " + file + " is damaged: " + what);
}

// Reads count doubles at offset into out, checking each is finite.
void ReadDoubles(std::span<const std::byte> bytes, std::size_t offset, std::size_t count, double* out,
                 const std::string& file, const char* what)
{
    // Infinities are refused as well as NaN. Bounds are not checked here: the caller must have
    // tested the size.
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = detail::ReadDouble(bytes, offset + 8 * i);
        if (!std::isfinite(out[i]))
            Damaged(file, std::string(what) + " holds a value that is not a number at byte " +
                              std::to_string(offset + 8 * i));
    }
}

// With strictly false, equal neighbours pass: 1, 2, 2, 3 is accepted for an element grid and
// refused for a shared one. A grid of no points or one point always passes.
void RequireAscending(std::span<const double> grid, bool strictly, const std::string& file, const char* what)
{
    for (std::size_t i = 1; i < grid.size(); ++i)
        if (grid[i] < grid[i - 1] || (strictly && grid[i] == grid[i - 1]))
            Damaged(file, std::string(what) + " is not in ascending order at point " + std::to_string(i));
}

void RequireZ(int Z, int maxZ)
{
    if (Z < 1 || Z > maxZ)
        throw std::out_of_range("Atomic number " + std::to_string(Z) + " outside 1.." + std::to_string(maxZ));
}

} // namespace

std::shared_ptr<const CrossSectionTables> CrossSectionTables::Load(const std::filesystem::path& xcomFolder)
{
    const auto attenuatPath = xcomFolder / "attenuat.bin";
    const auto massesPath = xcomFolder / "masses.bin";
    // The buffers live only inside this block, which is enough because Parse copies the numbers
    // out. EPhotonDataError passes through; only a failed allocation, in reading or in parsing, is
    // translated.
    try {
        const auto attenuat = detail::ReadWholeFile(attenuatPath);
        if (!attenuat)
            throw EPhotonDataError(DataXcomMissing,
                                   "Photon data file " + attenuatPath.string() + " cannot be read");
        const auto masses = detail::ReadWholeFile(massesPath);
        if (!masses)
            throw EPhotonDataError(DataXcomMissing,
                                   "Photon data file " + massesPath.string() + " cannot be read");
        return Parse(*attenuat, *masses, attenuatPath.string(), massesPath.string());
    } catch (const std::bad_alloc&) {
        throw EPhotonDataError(DataMemoryError, "Not enough memory for the attenuation tables");
    }
}

std::shared_ptr<const CrossSectionTables> CrossSectionTables::Parse(std::span<const std::byte> attenuat,
                                                                    std::span<const std::byte> masses,
                                                                    const std::string& attenuatName,
                                                                    const std::string& massesName)
{
    // Sizes come first because the read helpers index the bytes unchecked. The masses must match
    // exactly; the attenuation file varies with its point counts, so it gets a lower limit here
    // and an exact test once the counts are known.
    if (masses.size() != MassesFileSize)
        Damaged(massesName, "expected " + std::to_string(MassesFileSize) + " bytes, found " +
                                std::to_string(masses.size()));
    if (attenuat.size() < ElementTablesOffset)
        Damaged(attenuatName, "expected at least " + std::to_string(ElementTablesOffset) + " bytes, found " +
                                  std::to_string(attenuat.size()));

    std::shared_ptr<CrossSectionTables> t(new CrossSectionTables);
    constexpr auto Z = static_cast<std::size_t>(AttenuationElements);
    t->FNuclearPairGrid.resize(NuclearPairPoints);
    t->FNuclearPair.resize(Z * NuclearPairPoints);
    t->FElectronPairGrid.resize(ElectronPairPoints);
    t->FElectronPair.resize(Z * ElectronPairPoints);
    t->FScatteringGrid.resize(ScatteringPoints);
    t->FCoherent.resize(Z * ScatteringPoints);
    t->FIncoherent.resize(Z * ScatteringPoints);

    ReadDoubles(attenuat, NuclearPairGridOffset, NuclearPairPoints, t->FNuclearPairGrid.data(), attenuatName,
                "the nuclear pair grid");
    ReadDoubles(attenuat, NuclearPairValuesOffset, Z * NuclearPairPoints, t->FNuclearPair.data(),
                attenuatName, "the nuclear pair table");
    ReadDoubles(attenuat, ElectronPairGridOffset, ElectronPairPoints, t->FElectronPairGrid.data(),
                attenuatName, "the electron pair grid");
    ReadDoubles(attenuat, ElectronPairValuesOffset, Z * ElectronPairPoints, t->FElectronPair.data(),
                attenuatName, "the electron pair table");
    ReadDoubles(attenuat, ScatteringGridOffset, ScatteringPoints, t->FScatteringGrid.data(), attenuatName,
                "the scattering grid");
    // The file alternates the two tables element by element, coherent row then incoherent row,
    // while memory keeps them apart. Each element therefore takes 2 * 8 * ScatteringPoints bytes,
    // and z = 1 starts one such pair further on.
    for (std::size_t z = 0; z < Z; ++z) {
        const std::size_t offset = ScatteringValuesOffset + z * 2 * 8 * ScatteringPoints;
        ReadDoubles(attenuat, offset, ScatteringPoints, t->FCoherent.data() + z * ScatteringPoints,
                    attenuatName, "the coherent table");
        ReadDoubles(attenuat, offset + 8 * ScatteringPoints, ScatteringPoints,
                    t->FIncoherent.data() + z * ScatteringPoints, attenuatName, "the incoherent table");
    }
    RequireAscending(t->FNuclearPairGrid, true, attenuatName, "the nuclear pair grid");
    RequireAscending(t->FElectronPairGrid, true, attenuatName, "the electron pair grid");
    RequireAscending(t->FScatteringGrid, true, attenuatName, "the scattering grid");

    // Per-element photoelectric and total tables: one count byte, then three arrays.
    t->FElementStart.assign(Z + 1, 0);
    // Two passes: the first only walks the count bytes, checking each table's length and adding up
    // the points, so that the arrays can be sized once and the second pass can read without bounds
    // checks.
    std::size_t offset = ElementTablesOffset;
    std::size_t total = 0;
    std::vector<int> counts(Z);
    for (std::size_t z = 0; z < Z; ++z) {
        if (offset >= attenuat.size())
            Damaged(attenuatName, "the file ends before the table of Z = " + std::to_string(z + 1));
        const int n = static_cast<int>(std::to_integer<unsigned>(attenuat[offset]));
        if (n > MaxElementPoints)
            Damaged(attenuatName, "Z = " + std::to_string(z + 1) + " has " + std::to_string(n) +
                                      " points, at most " + std::to_string(MaxElementPoints) +
                                      " are allowed");
        // Written as a subtraction, which cannot wrap because offset was just found to be below
        // the size.
        if (attenuat.size() - offset < ElementTableBytes(n))
            Damaged(attenuatName, "the file ends inside the table of Z = " + std::to_string(z + 1));
        counts[z] = n;
        offset += ElementTableBytes(n);
        total += static_cast<std::size_t>(n);
    }
    if (offset != attenuat.size())
        Damaged(attenuatName,
                std::to_string(attenuat.size() - offset) + " bytes follow the table of Z = 100");

    t->FElementGrid.resize(total);
    t->FPhotoelectric.resize(total);
    t->FTotal.resize(total);
    offset = ElementTablesOffset;
    std::size_t start = 0;
    for (std::size_t z = 0; z < Z; ++z) {
        const auto n = static_cast<std::size_t>(counts[z]);
        // Running sums of the counts: 3, 0 and 5 points give starts 0, 3, 3 and 8. The extra entry
        // at the end lets every element, the last included, take its length as the next start
        // minus its own, and a count of 0 gives an empty view.
        t->FElementStart[z] = start;
        // After the count byte come grid, photoelectric and total values, n doubles each. For n =
        // 2 they start at offset + 1, + 17 and + 33 and end at + 49.
        ReadDoubles(attenuat, offset + 1, n, t->FElementGrid.data() + start, attenuatName, "an element grid");
        ReadDoubles(attenuat, offset + 1 + 8 * n, n, t->FPhotoelectric.data() + start, attenuatName,
                    "a photoelectric table");
        ReadDoubles(attenuat, offset + 1 + 16 * n, n, t->FTotal.data() + start, attenuatName,
                    "a total table");
        RequireAscending({t->FElementGrid.data() + start, n}, false, attenuatName,
                         ("the grid of Z = " + std::to_string(z + 1)).c_str());
        offset += ElementTableBytes(counts[z]);
        start += n;
    }
    t->FElementStart[Z] = start;

    t->FMasses.resize(MassElements);
    for (std::size_t i = 0; i < static_cast<std::size_t>(MassElements); ++i) {
        t->FMasses[i] = detail::ReadLittleEndian<float>(masses, 4 * i);
        if (!std::isfinite(t->FMasses[i]))
            Damaged(massesName, "the mass of Z = " + std::to_string(i + 1) + " is not a number");
    }
    return t;
}

// The view points into this object's storage, so the tables must outlive it. Rows have equal
// length: Z = 3 starts after 2 * NuclearPairPoints values.
std::span<const double> CrossSectionTables::NuclearPair(int Z) const
{
    RequireZ(Z, AttenuationElements);
    return {FNuclearPair.data() + (Z - 1) * NuclearPairPoints, NuclearPairPoints};
}

std::span<const double> CrossSectionTables::ElectronPair(int Z) const
{
    RequireZ(Z, AttenuationElements);
    return {FElectronPair.data() + (Z - 1) * ElectronPairPoints, ElectronPairPoints};
}

std::span<const double> CrossSectionTables::Coherent(int Z) const
{
    RequireZ(Z, AttenuationElements);
    return {FCoherent.data() + (Z - 1) * ScatteringPoints, ScatteringPoints};
}

std::span<const double> CrossSectionTables::Incoherent(int Z) const
{
    RequireZ(Z, AttenuationElements);
    return {FIncoherent.data() + (Z - 1) * ScatteringPoints, ScatteringPoints};
}

// Element grids differ in length, so the row is found through FElementStart. Photoelectric and
// Total use the same bounds, so index i means the same grid point in all three.
std::span<const double> CrossSectionTables::ElementGrid(int Z) const
{
    RequireZ(Z, AttenuationElements);
    const auto z = static_cast<std::size_t>(Z - 1);
    return {FElementGrid.data() + FElementStart[z], FElementStart[z + 1] - FElementStart[z]};
}

std::span<const double> CrossSectionTables::Photoelectric(int Z) const
{
    RequireZ(Z, AttenuationElements);
    const auto z = static_cast<std::size_t>(Z - 1);
    return {FPhotoelectric.data() + FElementStart[z], FElementStart[z + 1] - FElementStart[z]};
}

std::span<const double> CrossSectionTables::Total(int Z) const
{
    RequireZ(Z, AttenuationElements);
    const auto z = static_cast<std::size_t>(Z - 1);
    return {FTotal.data() + FElementStart[z], FElementStart[z + 1] - FElementStart[z]};
}

double CrossSectionTables::AtomicMass(int Z) const
{
    RequireZ(Z, MassElements);
    return FMasses[static_cast<std::size_t>(Z - 1)];
}

Attenuation::Attenuation(const CrossSectionTables& tables, int Z) : FZ(Z)
{
    // Tested before any accessor runs, so a bad Z gives invalid_argument here instead of the
    // accessors' out_of_range.
    if (Z < 1 || Z > AttenuationElements)
        throw std::invalid_argument("No attenuation data for atomic number " + std::to_string(Z) +
                                    " (1..100 are tabulated)");
    const auto make = [](std::span<const double> x, std::span<const double> y) {
        return spline(static_cast<int>(x.size()), x.data(), y.data(), spline::Natural);
    };
    FNuclearPair = make(tables.NuclearPairGrid(), tables.NuclearPair(Z));
    FElectronPair = make(tables.ElectronPairGrid(), tables.ElectronPair(Z));
    FCoherent = make(tables.ScatteringGrid(), tables.Coherent(Z));
    FIncoherent = make(tables.ScatteringGrid(), tables.Incoherent(Z));
    FPhotoelectric = make(tables.ElementGrid(Z), tables.Photoelectric(Z));
    FTotal = make(tables.ElementGrid(Z), tables.Total(Z));
}

// energy and lgE must describe the same energy: the first is compared with the pair thresholds,
// the second is where the splines are evaluated. Total comes from its own table and is not summed
// from the other fields.
ElementCoefficients Attenuation::At(double energy, double lgE) const
{
    ElementCoefficients c;
    // The pair tables are used as they stand, not as logarithms. At exactly the threshold the
    // result is 0, since the comparison is strict.
    c.NuclearPair = energy > NuclearPairThreshold ? FNuclearPair(lgE) : 0.0;
    c.ElectronPair = energy > ElectronPairThreshold ? FElectronPair(lgE) : 0.0;
    // These tables hold base-10 logarithms: a spline value of -2 becomes 0.01.
    c.Coherent = std::pow(10.0, FCoherent(lgE));
    c.Incoherent = std::pow(10.0, FIncoherent(lgE));
    // An element stored with 0 points has no curve to evaluate, so it contributes 0.
    c.Photoelectric = FPhotoelectric.Empty() ? 0.0 : std::pow(10.0, FPhotoelectric(lgE));
    c.Total = FTotal.Empty() ? 0.0 : std::pow(10.0, FTotal(lgE));
    return c;
}

} // namespace transport
