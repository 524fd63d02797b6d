/*
 * Reads the per-element text tables into XcomElement values whose six arrays run in parallel, one
 * index per energy point. ReadRaw finds the file through ElementSymbol, gathers its sections and
 * sorts the points by energy. ReadXcomElement then drops the energies that ReadExtraEnergies
 * supplied, while ReadXcomElementWithExtras returns the sorted table whole. Input that cannot be
 * opened or does not parse ends in an EPhotonSourceError.
 */
#include "XcomTables.h"

#include <xraylib/xraylib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <numeric>
#include <sstream>

namespace photondata {

namespace {

// The tolerance scales with the larger value, so the order of the arguments does not matter: near
// 0.08 MeV a difference of up to 8e-11 MeV still matches. The comparison includes equality, which
// lets two zeros match.
bool SameEnergy(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

std::vector<double> ParseNumbers(const std::string& line, const std::filesystem::path& file, int lineNumber)
{
    std::vector<double> out;
    std::istringstream in(line);
    std::string token;
    while (in >> token) {
        double v = 0.0;
        // std::from_chars accepts a leading minus but not a plus, so a plus is stepped over.
        const char* first = token.data() + (token[0] == '+' ? 1 : 0);
        const auto [ptr, ec] = std::from_chars(first, token.data() + token.size(), v);
        // Parsing must also end at the token's end; otherwise "1.5x" would pass as 1.5. A blank
        // line simply yields no numbers.
        if (ec != std::errc() || ptr != token.data() + token.size())
            throw EPhotonSourceError(file.string() + " line " + std::to_string(lineNumber) + ": '" + token +
                                     "' is not a number");
        out.push_back(v);
    }
    return out;
}

// Appends point i of from to to.
void AppendPoint(XcomElement& to, const XcomElement& from, std::size_t i)
{
    to.Energy.push_back(from.Energy[i]);
    to.Coherent.push_back(from.Coherent[i]);
    to.Incoherent.push_back(from.Incoherent[i]);
    to.Photoelectric.push_back(from.Photoelectric[i]);
    to.NuclearPair.push_back(from.NuclearPair[i]);
    to.ElectronPair.push_back(from.ElectronPair[i]);
}

XcomElement ReadRaw(const std::filesystem::path& attdata, int Z)
{
    const std::filesystem::path file = attdata / (ElementSymbol(Z) + ".mat");
    std::ifstream in(file);
    if (!in)
        throw EPhotonSourceError("XCOM table " + file.string() +
                                 " cannot be opened (Debian package pymca-data)");
    // Sections start at a line whose first character is a letter; numbers follow until the next.
    std::vector<std::pair<std::string, std::vector<double>>> sections;
    std::string line;
    int lineNumber = 0;
    bool started = false;
    while (std::getline(in, line)) {
        ++lineNumber;
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        // The cast is needed because std::isalpha is undefined for negative char values.
        if (std::isalpha(static_cast<unsigned char>(line[first]))) {
            std::string name = line.substr(first);
            name.erase(name.find_last_not_of(" \t\r") + 1);
            // Everything before the ENERGY LIST heading is skipped unparsed, so a preamble may
            // hold any text. Once started is set there is at least one section, which
            // sections.back() below depends on.
            started = started || name == "ENERGY LIST";
            if (started)
                sections.emplace_back(name, std::vector<double>{});
            continue;
        }
        if (started) {
            const std::vector<double> numbers = ParseNumbers(line, file, lineNumber);
            sections.back().second.insert(sections.back().second.end(), numbers.begin(), numbers.end());
        }
    }
    // Matches the full heading and returns the first section of that name; a missing one throws
    // rather than giving an empty list.
    const auto section = [&](const char* name) -> std::vector<double>& {
        for (auto& s : sections)
            if (s.first == name)
                return s.second;
        throw EPhotonSourceError("XCOM table " + file.string() + " has no section \"" + name + "\"");
    };
    XcomElement e;
    e.Z = Z;
    e.Energy = section("ENERGY LIST");
    e.Coherent = section("COHERENT SCATTERING CROSS SECTION");
    e.Incoherent = section("INCOHERENT SCATTERING CROSS SECTION");
    e.Photoelectric = section("PHOTOELECTRIC ABSORPTION CROSS SECTION");
    e.NuclearPair = section("PAIR PROD. CROSS SECTION (ATOMIC NUCLEUS)");
    e.ElectronPair = section("PAIR PROD. CROSS SECTION (ATOMIC ELECTRONS)");
    // Must precede the sort, whose indices come from the energies and are used on all the arrays.
    for (const auto* v : {&e.Coherent, &e.Incoherent, &e.Photoelectric, &e.NuclearPair, &e.ElectronPair})
        if (v->size() != e.Energy.size())
            throw EPhotonSourceError("XCOM table " + file.string() + ": a section has " +
                                     std::to_string(v->size()) + " values for " +
                                     std::to_string(e.Energy.size()) + " energies");
    // Stable sort by energy keeps the below/above order of an edge.
    std::vector<std::size_t> order(e.Energy.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return e.Energy[a] < e.Energy[b]; });
    // Only indices are sorted, and whole points are then copied in that order so the arrays stay
    // aligned: energies 3, 1, 2 give the order 1, 2, 0.
    XcomElement sorted;
    sorted.Z = Z;
    for (std::size_t i : order)
        AppendPoint(sorted, e, i);
    return sorted;
}

} // namespace

// At an edge, which has two points of equal energy, this gives the one below the edge.
std::size_t XcomElement::IndexOf(double energy) const
{
    for (std::size_t i = 0; i < Energy.size(); ++i)
        if (SameEnergy(Energy[i], energy))
            return i;
    throw EPhotonSourceError("XCOM table of Z = " + std::to_string(Z) + " has no point at " +
                             std::to_string(energy) + " MeV");
}

std::vector<double> ReadExtraEnergies(const std::filesystem::path& egrid)
{
    std::ifstream in(egrid);
    if (!in)
        throw EPhotonSourceError("Energy grid list " + egrid.string() +
                                 " cannot be opened (Debian package pymca-data)");
    std::vector<double> numbers;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        const std::vector<double> n = ParseNumbers(line, egrid, ++lineNumber);
        numbers.insert(numbers.end(), n.begin(), n.end());
    }
    // The emptiness test comes first because the others read numbers[0]. A leading 3 must be
    // followed by exactly three energies, four numbers in all.
    if (numbers.empty() || numbers[0] != std::trunc(numbers[0]) ||
        numbers.size() != static_cast<std::size_t>(numbers[0]) + 1)
        throw EPhotonSourceError("Energy grid list " + egrid.string() +
                                 " does not hold a count and that many energies");
    // Iterators do not convert to double, so the braces select the range constructor and copy
    // everything after the count.
    return {numbers.begin() + 1, numbers.end()};
}

XcomElement ReadXcomElement(const std::filesystem::path& attdata, int Z, std::span<const double> extras)
{
    const XcomElement raw = ReadRaw(attdata, Z);
    XcomElement kept;
    kept.Z = Z;
    for (std::size_t i = 0; i < raw.Energy.size(); ++i) {
        // Every point at a listed energy goes, so an extra that coincided with an edge would
        // remove both of its points.
        if (std::any_of(extras.begin(), extras.end(), [&](double x) { return SameEnergy(x, raw.Energy[i]); }))
            continue;
        AppendPoint(kept, raw, i);
    }
    return kept;
}

XcomElement ReadXcomElementWithExtras(const std::filesystem::path& attdata, int Z)
{
    return ReadRaw(attdata, Z);
}

std::string ElementSymbol(int Z)
{
    xrl_error* error = nullptr;
    char* symbol = AtomicNumberToSymbol(Z, &error);
    if (error || !symbol) {
        // The message is copied before the error that owns it is freed; likewise the symbol below
        // is copied before xrlFree releases it.
        const std::string why = error ? error->message : "unknown";
        xrl_error_free(error);
        throw EPhotonSourceError("xraylib has no symbol for Z = " + std::to_string(Z) + ": " + why);
    }
    std::string result = symbol;
    xrlFree(symbol);
    return result;
}

} // namespace photondata
