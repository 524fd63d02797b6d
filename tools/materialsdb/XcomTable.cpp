#include "XcomTable.h"

#include <array>
#include <fstream>
#include <numeric>
#include <sstream>

namespace {

// The six blocks of a table, in file order, each opened by a line holding its title.
constexpr std::array<const char*, 6> BlockTitles = {
    "ENERGY LIST",
    "COHERENT SCATTERING CROSS SECTION",
    "INCOHERENT SCATTERING CROSS SECTION",
    "PHOTOELECTRIC ABSORPTION CROSS SECTION",
    "PAIR PROD. CROSS SECTION (ATOMIC NUCLEUS)",
    "PAIR PROD. CROSS SECTION (ATOMIC ELECTRONS)",
};

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string Trimmed(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

[[noreturn]] void Fail(const std::string& source, std::size_t line, const std::string& what)
{
    throw EXcomTableError(source + ", line " + std::to_string(line + 1) + ": " + what);
}

// Reads whitespace-separated numbers of lines [first, last) into values.
template <typename T>
void ReadNumbers(const std::vector<std::string>& lines, std::size_t first, std::size_t last,
                 const std::string& source, std::vector<T>& values)
{
    for (std::size_t i = first; i < last; ++i) {
        std::istringstream words(lines[i]);
        std::string word;
        while (words >> word) {
            std::istringstream number(word);
            T value{};
            number >> value;
            if (number.fail() || !number.eof())
                Fail(source, i, "'" + word + "' is not a number");
            values.push_back(value);
        }
    }
}

} // namespace

TXcomTable ParseXcomTable(const std::string& text, const std::string& source)
{
    const std::vector<std::string> lines = SplitLines(text);
    constexpr std::size_t HeaderLines = 5; // name, component count, Z, fraction, segment count
    if (lines.size() < HeaderLines)
        throw EXcomTableError(source + ": too short for an XCOM table header");

    std::vector<int> header;
    std::vector<double> fraction;
    ReadNumbers(lines, 1, 3, source, header);
    ReadNumbers(lines, 3, 4, source, fraction);
    ReadNumbers(lines, 4, HeaderLines, source, header);
    if (header.size() != 3 || header[0] != 1 || fraction.size() != 1 || fraction[0] != 1.0)
        Fail(source, 1, "expected a single-element table (component count 1, Z, fraction 1, segment count)");
    TXcomTable table;
    table.Z = header[1];
    const int segmentCount = header[2];
    if (table.Z < 1 || segmentCount < 1)
        Fail(source, 2, "invalid atomic number or segment count");

    // Where each block title stands; the segment lengths fill the lines before the first title.
    std::array<std::size_t, BlockTitles.size() + 1> starts{};
    std::size_t search = HeaderLines;
    for (std::size_t b = 0; b < BlockTitles.size(); ++b) {
        while (search < lines.size() && Trimmed(lines[search]) != BlockTitles[b])
            ++search;
        if (search == lines.size())
            throw EXcomTableError(source + ": block '" + BlockTitles[b] + "' is missing");
        starts[b] = search++;
    }
    starts.back() = lines.size();

    std::vector<int> segments;
    ReadNumbers(lines, HeaderLines, starts[0], source, segments);
    if (segments.size() != static_cast<std::size_t>(segmentCount))
        Fail(source, HeaderLines, "expected " + std::to_string(segmentCount) + " segment lengths");
    const long count = std::accumulate(segments.begin(), segments.end(), 0L);

    std::array<std::vector<double>, BlockTitles.size()> blocks;
    for (std::size_t b = 0; b < BlockTitles.size(); ++b) {
        ReadNumbers(lines, starts[b] + 1, starts[b + 1], source, blocks[b]);
        if (static_cast<long>(blocks[b].size()) != count)
            Fail(source, starts[b], std::string(BlockTitles[b]) + " holds " +
                                        std::to_string(blocks[b].size()) + " values, expected " +
                                        std::to_string(count));
    }

    for (long i = 0; i < count; ++i) {
        TXcomRow row;
        row.Energy = blocks[0][i];
        if (row.Energy < XcomMinimumEnergyMeV)
            continue;
        row.Coherent = blocks[1][i];
        row.Incoherent = blocks[2][i];
        row.Photoelectric = blocks[3][i];
        row.PairNuclear = blocks[4][i];
        row.PairElectron = blocks[5][i];
        if (!table.Rows.empty()) {
            const TXcomRow& previous = table.Rows.back();
            if (row.Energy < previous.Energy)
                Fail(source, starts[0], "energies are not ascending at " + std::to_string(row.Energy) + " MeV");
            if (row.Energy == previous.Energy) {
                if (previous.AboveEdge) {
                    // An edge that rounds onto a grid energy (Mo K edge 19.9995 keV printed as 20 keV)
                    // repeats the upper row; anything else is a broken table.
                    const bool repeat = row.Coherent == previous.Coherent && row.Incoherent == previous.Incoherent &&
                                        row.Photoelectric == previous.Photoelectric &&
                                        row.PairNuclear == previous.PairNuclear &&
                                        row.PairElectron == previous.PairElectron;
                    if (!repeat)
                        Fail(source, starts[0], "an energy appears three times with different values: " +
                                                    std::to_string(row.Energy) + " MeV");
                    continue;
                }
                row.AboveEdge = true;
            }
        }
        table.Rows.push_back(row);
    }
    if (table.Rows.size() < 2)
        throw EXcomTableError(source + ": fewer than two energies at or above 1 keV");
    return table;
}

TXcomTable LoadXcomTable(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw EXcomTableError("Cannot open XCOM table " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return ParseXcomTable(text.str(), path.string());
}
