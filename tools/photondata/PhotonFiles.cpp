/*
 * Turns the element tables and atomic data into the transport engine's binary and text files. The
 * three binary writers assemble the whole content in a ByteWriter, check it and hand it to
 * ReplaceFile. The scattering files go from BuildGlecsElement, which computes the values, through
 * FormatGlecsElement, which lays them out as text, to WriteGlecs. The binary files carry no tags
 * or names, so the order of the Put calls is the format. A failed Require throws before
 * ReplaceFile runs and so leaves the old file as it was.
 */
#include "PhotonFiles.h"

#include "PhotonDataLayout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace photondata {

namespace layout = transport::layout;

namespace {

constexpr double AvogadroE24 = 0.60221367; // Avogadro's number times 1e-24 (barn per cm2)

// Collects a file's bytes in memory, packed without padding or alignment, so that offsets can be
// checked with Size() before anything reaches the disk.
class ByteWriter
{
public:
    // The static type of the argument sets the width in the file: std::uint8_t takes 1 byte, float
    // 4, double 8. Callers therefore cast explicitly; an int passed uncast would shift everything
    // after it.
    template <typename T> void Put(T value)
    {
        char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        // The files are little-endian on every host, so only a big-endian one has to turn the
        // bytes round.
        if constexpr (std::endian::native == std::endian::big)
            std::reverse(raw, raw + sizeof(T));
        FBytes.insert(FBytes.end(), raw, raw + sizeof(T));
    }
    void PutDoubles(std::span<const double> values)
    {
        for (double v : values)
            Put(v);
    }
    std::size_t Size() const { return FBytes.size(); }
    const std::vector<char>& Bytes() const { return FBytes; }

private:
    std::vector<char> FBytes;
};

double Log10Positive(double value, int Z, double energy, const char* what)
{
    // Written as a negated comparison so that NaN is refused as well as zero and negative values;
    // none of them has a finite logarithm to store.
    if (!(value > 0.0))
        throw EPhotonSourceError(std::string("XCOM ") + what + " of Z = " + std::to_string(Z) + " at " +
                                 std::to_string(energy) + " MeV is not positive");
    return std::log10(value);
}

// The message is built before the call even when the condition holds, so its expression must be
// valid in both cases.
void Require(bool condition, const std::string& what)
{
    if (!condition)
        throw EPhotonSourceError(what);
}

} // namespace

// Steps evenly in log10 from first to last. For 0.01 to 100 with 101 points the exponents run from
// -2 to 2 in steps of 0.04, and k = 50 gives 1. Both ends must be positive and points at least 2,
// since points - 1 is the divisor.
std::vector<double> LogSpacedGrid(double first, double last, int points)
{
    std::vector<double> grid(static_cast<std::size_t>(points));
    const double lf = std::log10(first), ll = std::log10(last);
    for (int k = 0; k < points; ++k)
        grid[static_cast<std::size_t>(k)] = std::pow(10.0, lf + (ll - lf) * k / (points - 1));
    // Going through log10 and pow can miss the ends by a rounding error, so they are set to the
    // exact limits.
    grid.front() = first;
    grid.back() = last;
    return grid;
}

void ReplaceFile(const std::filesystem::path& file, std::span<const char> bytes)
{
    std::filesystem::create_directories(file.parent_path());
    // The suffix is added to the full name (masses.bin.tmp), which keeps the temporary file in the
    // target's folder and the rename within one file system.
    const std::filesystem::path temporary = file.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so the test after it also sees errors that show up only on
        // the final write, such as a full disk. It also ends the use of the file before the
        // rename.
        out.close();
        if (!out)
            throw EPhotonSourceError("Cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, file);
}

// Expects the elements in order of Z without gaps: only their count is checked, the first is taken
// as hydrogen, and a position in the output stands for Z. Shared tables on common grids come
// first, then one record of variable length per element.
void WriteAttenuation(const std::filesystem::path& file, std::span<const XcomElement> elements)
{
    Require(elements.size() == static_cast<std::size_t>(layout::AttenuationElements),
            "The attenuation tables need Z = 1..100");
    // XCOM's standard grid: hydrogen has no edges, so its energies are exactly that grid.
    const std::vector<double>& standard = elements[0].Energy;
    // adjacent_find with greater_equal looks for a neighbour pair that does not rise, so finding
    // none proves the grid strictly ascending and free of duplicates.
    Require(standard.size() == static_cast<std::size_t>(layout::ScatteringPoints) &&
                std::adjacent_find(standard.begin(), standard.end(), std::greater_equal<>()) ==
                    standard.end(),
            "Hydrogen's XCOM table does not hold the 80 distinct energies of XCOM's standard grid");
    std::vector<double> nuclearGrid, electronGrid;
    for (double e : standard) {
        // 1.022 MeV is two electron rest energies, the threshold of pair production in the field
        // of a nucleus; in the field of an electron it is four, 2.044 MeV. The small margin keeps
        // a grid point lying on the threshold despite rounding.
        if (e >= 1.022 - 1e-12)
            nuclearGrid.push_back(e);
        if (e >= 2.044 - 1e-12)
            electronGrid.push_back(e);
    }
    Require(nuclearGrid.size() == static_cast<std::size_t>(layout::NuclearPairPoints) &&
                electronGrid.size() == static_cast<std::size_t>(layout::ElectronPairPoints),
            "XCOM's standard grid does not give 55 nuclear and 51 electron pair production points");
    const auto logs = [](const std::vector<double>& grid) {
        std::vector<double> out;
        for (double e : grid)
            out.push_back(std::log10(e));
        return out;
    };

    ByteWriter w;
    w.PutDoubles(logs(nuclearGrid));
    // An element's own table also holds its edge points, so its indices do not line up with the
    // standard grid and each value is looked up by energy. Pair coefficients are written as they
    // are, while the scattering ones below are written as logarithms and must be positive.
    for (const XcomElement& el : elements)
        for (double e : nuclearGrid)
            w.Put(el.NuclearPair[el.IndexOf(e)]);
    w.PutDoubles(logs(electronGrid));
    for (const XcomElement& el : elements)
        for (double e : electronGrid)
            w.Put(el.ElectronPair[el.IndexOf(e)]);
    w.PutDoubles(logs(standard));
    for (const XcomElement& el : elements) {
        for (double e : standard)
            w.Put(Log10Positive(el.Coherent[el.IndexOf(e)], el.Z, e, "coherent scattering"));
        for (double e : standard)
            w.Put(Log10Positive(el.Incoherent[el.IndexOf(e)], el.Z, e, "incoherent scattering"));
    }
    // With 100 elements and grids of 55, 51 and 80 points the shared part holds 55 * 101 + 51 *
    // 101 + 80 + 100 * 160 = 26786 doubles, or 214288 bytes. The element records must begin
    // exactly at the layout's offset.
    Require(w.Size() == layout::ElementTablesOffset,
            "Internal error: shared tables of attenuat.bin misplaced");
    // A record is a count byte and three arrays of n doubles, 1 + 24 n bytes: 1921 for hydrogen's
    // 80 points. Both points of an edge are kept, so the jump in absorption survives.
    for (const XcomElement& el : elements) {
        const std::size_t n = el.Energy.size();
        // The count is stored in one byte, so MaxElementPoints must not exceed 255; a larger n
        // would wrap in the cast below.
        Require(n <= static_cast<std::size_t>(layout::MaxElementPoints),
                "The XCOM table of Z = " + std::to_string(el.Z) + " has " + std::to_string(n) +
                    " points, more than attenuat.bin holds");
        w.Put(static_cast<std::uint8_t>(n));
        for (std::size_t i = 0; i < n; ++i)
            w.Put(std::log10(el.Energy[i]));
        for (std::size_t i = 0; i < n; ++i)
            w.Put(Log10Positive(el.Photoelectric[i], el.Z, el.Energy[i], "photoelectric absorption"));
        for (std::size_t i = 0; i < n; ++i)
            w.Put(Log10Positive(el.Total(i), el.Z, el.Energy[i], "total attenuation"));
    }
    ReplaceFile(file, w.Bytes());
}

// Single-precision weights with no header, so the weight of Z lies at byte 4 * (Z - 1): iron, Z =
// 26, at byte 100.
void WriteMasses(const std::filesystem::path& file, const AtomicData& atoms)
{
    ByteWriter w;
    for (int Z = 1; Z <= layout::MassElements; ++Z)
        w.Put(static_cast<float>(atoms.AtomicWeight(Z)));
    ReplaceFile(file, w.Bytes());
}

void WriteBindings(const std::filesystem::path& file, const AtomicData& atoms)
{
    using namespace layout;
    ByteWriter w;
    for (int i = 0; i < UnusedLeadingDoubles; ++i)
        w.Put(0.0);
    // The energies are kept after being written because the K line energies below are differences
    // of them. BindingElements must therefore be no smaller than AttenuationElements.
    std::vector<std::array<double, AtomicData::Subshells>> binding;
    for (int Z = 1; Z <= BindingElements; ++Z) {
        binding.push_back(atoms.BindingEnergies(Z));
        w.PutDoubles(binding.back());
    }

    // K-vacancy radiative rows: the fourteen line codes and the subshells each one gathers.
    struct Line
    {
        int Code;
        std::vector<int> Finals;
    };
    const Line lines[] = {
        {1, {L3}},     {2, {L2}},      {3, {L1}},
        {4, {M3}},     {5, {N2, N3}},  {6, {M2}},
        {7, {N4, N5}}, {8, {M4, M5}},  {50, {P1, P2, P3, P4, P5}},
        {37, {O1}},    {38, {O2, O3}}, {23, {M1}},
        {24, {N1}},    {25, {N6, N7}},
    };
    // Exists only in memory; its members are written one by one, so padding in the struct never
    // reaches the file.
    struct Row
    {
        std::int32_t Columns[TransitionIntColumns];
        double Probability, Energy;
    };
    std::vector<Row> rows;
    for (int Z = 1; Z <= AttenuationElements; ++Z) {
        const auto p = atoms.KRadiativeProbabilities(Z);
        const auto& b = binding[static_cast<std::size_t>(Z - 1)];
        for (const Line& line : lines) {
            // The probabilities of the gathered subshells add up, while their binding energies are
            // averaged without weights. Two finals with probabilities 0.01 and 0.02 and bindings
            // 0.2 and 0.4 give 0.03 and 0.3, and the line energy is the K binding less 0.3.
            double probability = 0.0, final = 0.0;
            for (int f : line.Finals) {
                probability += p[static_cast<std::size_t>(f)];
                final += b[static_cast<std::size_t>(f)] / static_cast<double>(line.Finals.size());
            }
            // A line the element does not emit gets no row, so the number of rows varies with Z;
            // fourteen lines for 100 elements give at most 1400.
            if (probability <= 0.0)
                continue;
            // Subshell constants count from 0, as they index the arrays, but the column counts
            // from 1. A line with several finals names only the first, so code 5 stores N2.
            rows.push_back({{Z, line.Code, SelectorRadiative, VacancyK, line.Finals.front() + 1, 0},
                            probability,
                            b[K] - final});
        }
    }
    Require(rows.size() <= static_cast<std::size_t>(TransitionRows),
            "Too many transition rows for eccbindx.bin");
    rows.resize(TransitionRows, Row{{0, 0, 0, 0, 0, 0}, 0.0, 0.0}); // unused rows: Z 0 matches no element
    for (const Row& r : rows)
        w.Put(r.Probability);
    for (const Row& r : rows)
        w.Put(r.Energy);
    // The table is stored by column: all probabilities, all energies, then each integer column in
    // full. The row count is not written, which is why the rows are padded to a fixed number.
    for (int c = 0; c < TransitionIntColumns; ++c)
        for (const Row& r : rows)
            w.Put(r.Columns[c]);
    Require(w.Size() == EccbindxFileSize, "Internal error: eccbindx.bin has the wrong size");
    ReplaceFile(file, w.Bytes());
}

namespace {

class GlecsText
{
public:
    void Line(const std::string& text) { FText += text + "\n"; }
    void Count(int n) { Line(std::to_string(n)); }
    void Pair(double first, double second)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%16.8E%16.8E", first, second);
        Line(text);
    }
    void Single(double value)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%16.8E", value);
        Line(text);
    }
    // Puts five values on a line and ends the line after the last one: 7 values give lines of 5
    // and 2, and 10 give two full lines with no blank one after. An empty list adds nothing.
    void Numbers(std::span<const double> values)
    {
        char field[32];
        for (std::size_t i = 0; i < values.size(); ++i) {
            std::snprintf(field, sizeof field, "%16.8E", values[i]);
            FText += field;
            if (i % 5 == 4 || i + 1 == values.size())
                FText += "\n";
        }
    }
    const std::string& Text() const { return FText; }

private:
    std::string FText;
};

// Mean ionisation potential, eV (Sternheimer's approximation; the transport does not use it).
double MeanIonisation(int Z)
{
    if (Z == 1)
        return 19.0;
    // The two formulas nearly join at the switch: 163.3 eV for Z = 13 and 174.7 eV for Z = 14.
    return Z <= 13 ? 11.2 + 11.7 * Z : 52.8 + 8.71 * Z;
}

} // namespace

// Converts one element's tables to the file's units and normalisation. Parallel arrays are filled
// in the same pass, so each pair keeps equal lengths, which the text relies on because it gives
// one count for both.
transport::GlecsElementFile BuildGlecsElement(const XcomElement& xcom, const AtomicData& atoms)
{
    transport::GlecsElementFile g;
    const int Z = xcom.Z;
    g.Z = Z;
    // For an atomic weight of 12 the factor is 12 / 0.60221367 = 19.93, so 0.1 cm2/g becomes 1.99
    // barn per atom.
    const double toBarn = atoms.AtomicWeight(Z) / AvogadroE24; // cm2/g -> barn per atom
    // Sections 1-5: incoherent and coherent scattering cross sections (not used by the transport),
    // each energy once (the second point of an edge is left out), within the counts the layout allows.
    for (std::size_t i = 0; i < xcom.Energy.size(); ++i) {
        // Relies on the table being sorted, which puts the two points of an edge next to each
        // other; the one below the edge is kept.
        if (i > 0 && xcom.Energy[i] == xcom.Energy[i - 1])
            continue;
        g.FirstEnergy.push_back(xcom.Energy[i] * 0.001);
        g.FirstCrossSection.push_back(xcom.Incoherent[i] * toBarn);
        if (xcom.Energy[i] <= 10.0) {
            g.SecondEnergy.push_back(xcom.Energy[i] * 0.001);
            g.SecondCrossSection.push_back(xcom.Coherent[i] * toBarn);
        }
    }
    Require(g.FirstEnergy.size() <= static_cast<std::size_t>(g.MaxFirstPoints) &&
                g.SecondEnergy.size() <= static_cast<std::size_t>(g.MaxSecondPoints),
            "The cross-section tables of Z = " + std::to_string(Z) + " exceed the scattering file's limits");

    g.FormFactorXMin = g.ScatteringXMin = MomentumTransferMin;
    g.FormFactorXMax = g.ScatteringXMax = MomentumTransferMax;
    for (double q : LogSpacedGrid(MomentumTransferMin, MomentumTransferMax, MomentumTransferPoints)) {
        // Dividing by Z makes both functions shares of the element's electrons: the form factor
        // tends to 1 at small x and the scattering function to 1 at large x.
        g.FormFactor.push_back(atoms.FormFactor(Z, q) / Z);
        g.ScatteringFunction.push_back(atoms.ScatteringFunction(Z, q) / Z);
        Require(g.FormFactor.back() > 0.0 && g.ScatteringFunction.back() > 0.0,
                "Form factor or scattering function of Z = " + std::to_string(Z) +
                    " not positive at x = " + std::to_string(q));
    }

    g.MomentumGrid = LogSpacedGrid(ElectronMomentumMin, ElectronMomentumMax, ElectronMomentumPoints);
    const std::vector<AtomicData::Shell> shells = atoms.ComptonShells(Z, g.MomentumGrid);
    Require(!shells.empty() && shells.size() <= static_cast<std::size_t>(g.MaxShells),
            "Z = " + std::to_string(Z) + " has " + std::to_string(shells.size()) +
                " shells with Compton profiles");
    // The sampler is normalised by the electrons of the listed shells rather than by Z, so it
    // reaches 1 whatever the shells add up to. Occupancies of 2 and 4 give 0.333 and 1.
    double electrons = 0.0;
    for (const auto& s : shells)
        electrons += s.Occupancy;
    double cumulated = 0.0;
    for (const auto& s : shells) {
        g.Occupancy.push_back(s.Occupancy);
        cumulated += s.Occupancy / electrons;
        g.ShellSampler.push_back(cumulated);
        g.ShellBinding.push_back(s.Binding * 1e-6); // keV -> GeV
        g.ComptonProfiles.push_back(s.Profile);
    }
    // Rounding in the running sum could leave the last entry just under 1, and a random number
    // above it would then match no shell.
    g.ShellSampler.back() = 1.0;
    g.MeanIonisation = MeanIonisation(Z) * 1e-9; // eV -> GeV
    return g;
}

// Each count is taken from one array and also stands for those written after it under the same
// heading, so these must be of equal length.
std::string FormatGlecsElement(const transport::GlecsElementFile& g)
{
    GlecsText t;
    t.Line("Photon scattering data of Z = " + std::to_string(g.Z));
    t.Line("Sources: NIST XCOM tables (pymca-data), xraylib, EPDL97/EADL");
    t.Line(
        "Energies in GeV, cross sections in barn, momentum transfer x = sin(theta/2)/lambda in 1/angstrom");
    t.Line("Electron momenta in atomic units, binding energies in GeV");
    t.Line("Incoherent scattering cross section, number of points:");
    t.Count(static_cast<int>(g.FirstEnergy.size()));
    t.Line("Energies (GeV)");
    t.Numbers(g.FirstEnergy);
    t.Line("Cross sections (barn)");
    t.Numbers(g.FirstCrossSection);
    t.Line("");
    t.Line("Coherent scattering cross section up to 10 MeV, number of points:");
    t.Count(static_cast<int>(g.SecondEnergy.size()));
    t.Line("Energies (GeV)");
    t.Numbers(g.SecondEnergy);
    t.Line("Cross sections (barn)");
    t.Numbers(g.SecondCrossSection);
    t.Line("");
    t.Line("Coherent form factor F(x)/Z, XMIN and XMAX (1/angstrom):");
    t.Pair(g.FormFactorXMin, g.FormFactorXMax);
    t.Line("Number of points, evenly spaced in log10(x):");
    t.Count(static_cast<int>(g.FormFactor.size()));
    t.Line("F(x)/Z");
    t.Numbers(g.FormFactor);
    t.Line("");
    t.Line("Incoherent scattering function S(x,Z)/Z, XMIN and XMAX (1/angstrom):");
    t.Pair(g.ScatteringXMin, g.ScatteringXMax);
    t.Line("Number of points, evenly spaced in log10(x):");
    t.Count(static_cast<int>(g.ScatteringFunction.size()));
    t.Line("S(x,Z)/Z");
    t.Numbers(g.ScatteringFunction);
    t.Line("");
    t.Line("Atomic shells with Compton profiles, number of shells:");
    t.Count(static_cast<int>(g.Occupancy.size()));
    t.Line("Occupancies (electrons)");
    t.Numbers(g.Occupancy);
    t.Line("Shell sampler: cumulated share of the electrons");
    t.Numbers(g.ShellSampler);
    t.Line("Binding energies (GeV)");
    t.Numbers(g.ShellBinding);
    t.Line("Mean ionisation potential (GeV)");
    t.Single(g.MeanIonisation);
    t.Line("Number of electron momentum points:");
    t.Count(static_cast<int>(g.MomentumGrid.size()));
    t.Line("Electron momentum grid (atomic units)");
    t.Numbers(g.MomentumGrid);
    t.Line("One-electron Compton profiles J(p) of the shells in turn");
    // Profiles carry no count of their own: each must have as many values as the momentum grid.
    // Numbers starts each on a new line, so 101 values take 21 lines.
    for (const auto& profile : g.ComptonProfiles)
        t.Numbers(profile);
    return t.Text();
}

void WriteGlecs(const std::filesystem::path& file, const XcomElement& xcom, const AtomicData& atoms)
{
    const std::string text = FormatGlecsElement(BuildGlecsElement(xcom, atoms));
    // The span leaves out the string's terminating zero, and ReplaceFile writes in binary mode, so
    // line ends stay a single newline on every platform.
    ReplaceFile(file, std::span<const char>(text.data(), text.size()));
}

} // namespace photondata
