/*
 * Reads the per-element scattering files and keeps the results by atomic number.
 * GlecsLibrary::Load calls ReadGlecsElement, which checks its arguments, opens the file and hands
 * the stream to ParseGlecsElement; that walks the sections in fixed order through a GlecsParser.
 * The parser consumes the stream line by line, so each call depends on the earlier ones having
 * taken exactly their lines. A layout violation is thrown as Malformed and turned into
 * GlecsDamaged plus a message in ParseGlecsElement. The destination is assigned only after a
 * complete parse.
 */
#include "GlecsFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace transport {

namespace {

// Thrown inside the parser for a file that does not follow the layout.
struct Malformed
{
    // Completes the sentence "Scattering data file ... is damaged: " built in ParseGlecsElement.
    std::string What;
};

// Holds only a reference to the stream, which must outlive it. There is no way back: a wrong
// number of skipped headings shifts everything that follows.
class GlecsParser
{
public:
    GlecsParser(std::istream& in) : FIn(in) {}

    // The skipped text is not looked at, but every heading line must exist; a file ending here is
    // Malformed.
    void SkipHeadings(int count)
    {
        for (int i = 0; i < count; ++i)
            NextLine("a heading line");
    }

    // A count on a line of its own, read as a number and truncated.
    int Count(const char* what, int minimum, int maximum)
    {
        const std::vector<double> numbers = Numbers(NextLine(what));
        if (numbers.empty())
            throw Malformed{std::string(what) + " is missing on line " + std::to_string(FLineNumber)};
        // Truncation comes before the range check, so 12.9 counts as 12. The check is made on the
        // double, which keeps the cast to int below within range; Numbers has already rejected
        // infinities and NaN.
        const double value = std::trunc(numbers[0]);
        if (value < minimum || value > maximum)
            throw Malformed{std::string(what) + " is " + std::to_string(numbers[0]) + " on line " +
                            std::to_string(FLineNumber) + ", allowed " + std::to_string(minimum) + ".." +
                            std::to_string(maximum)};
        return static_cast<int>(value);
    }

    void Pair(const char* what, double& first, double& second)
    {
        const std::vector<double> numbers = Numbers(NextLine(what));
        // Further numbers on the line are ignored; both values must stand on the same line.
        if (numbers.size() < 2)
            throw Malformed{std::string(what) + " needs two numbers on line " + std::to_string(FLineNumber)};
        first = numbers[0];
        second = numbers[1];
    }

    double Single(const char* what)
    {
        const std::vector<double> numbers = Numbers(NextLine(what));
        if (numbers.empty())
            throw Malformed{std::string(what) + " is missing on line " + std::to_string(FLineNumber)};
        return numbers[0];
    }

    // count values starting on a new line, as many lines as it takes.
    std::vector<double> List(int count, const char* what)
    {
        std::vector<double> values;
        values.reserve(static_cast<std::size_t>(count));
        // A count of 0 consumes no line at all. With five numbers a line, a count of 7 takes two
        // lines.
        while (static_cast<int>(values.size()) < count) {
            const std::vector<double> numbers = Numbers(NextLine(what));
            // A blank line inside a list is an error rather than skipped, since lists are expected
            // to be contiguous.
            if (numbers.empty())
                throw Malformed{std::string(what) + ": line " + std::to_string(FLineNumber) +
                                " holds no numbers"};
            for (double v : numbers) {
                // Surplus numbers on the last line are dropped; the next read starts on a fresh
                // line in either case.
                if (static_cast<int>(values.size()) == count)
                    break;
                values.push_back(v);
            }
        }
        return values;
    }

private:
    std::string NextLine(const char* what)
    {
        std::string line;
        if (!std::getline(FIn, line))
            throw Malformed{std::string("the file ends before ") + what};
        // Counted after a successful read, so messages give the 1-based number of the line last
        // read.
        ++FLineNumber;
        return line;
    }

    // Every token of the line must be a number (decimal point '.').
    std::vector<double> Numbers(const std::string& line) const
    {
        std::vector<double> out;
        std::size_t i = 0;
        while (i < line.size()) {
            // Carriage return counts as a blank, so files with Windows line ends parse on
            // platforms that do not translate them.
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
                ++i;
            if (i == line.size())
                break;
            std::size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r')
                ++end;
            const char* first = line.data() + i;
            // std::from_chars does not accept a leading plus sign, though it does accept a minus.
            if (*first == '+')
                ++first;
            double value = 0.0;
            const auto [ptr, ec] = std::from_chars(first, line.data() + end, value);
            // The token must be used up to its end: "1.5x" stops at the x and is refused, as is an
            // exponent written with D, such as "1.0D-3". Values out of the range of double are
            // refused too.
            if (ec != std::errc() || ptr != line.data() + end || !std::isfinite(value))
                throw Malformed{"line " + std::to_string(FLineNumber) + " holds '" + line.substr(i, end - i) +
                                "' where a number belongs"};
            out.push_back(value);
            i = end;
        }
        return out;
    }

    // Shared by all reading methods; its position is the parser's only state besides the line
    // number.
    std::istream& FIn;
    int FLineNumber = 0;
};

// The grids are spaced in log10, so the lower bound must be above 0 and the upper one strictly
// larger. Written as a negated condition, the test would also refuse NaN.
void RequireGrid(double xmin, double xmax, const char* what)
{
    if (!(xmin > 0.0 && xmax > xmin))
        throw Malformed{std::string(what) + " range " + std::to_string(xmin) + " .. " + std::to_string(xmax) +
                        " is not a positive ascending range"};
}

} // namespace

// Pads to three digits: 7 gives "glecs007.dat". The buffer holds the result for any int, but
// callers check the range 1..100 first.
std::string GlecsFileName(int Z)
{
    char name[32];
    std::snprintf(name, sizeof name, "glecs%03d.dat", Z);
    return name;
}

int ReadGlecsElement(const std::filesystem::path& folder, int Z, int extent, GlecsElementFile& dest,
                     std::string* message)
{
    const auto fail = [&](int code, const std::string& text) {
        if (message)
            *message = text;
        return code;
    };
    if (Z < 1 || Z > 100)
        return fail(GlecsBadElement, "No scattering file for atomic number " + std::to_string(Z));
    if (extent != GlecsCrossSectionsOnly && extent != GlecsWhole)
        return fail(GlecsBadExtent,
                    "Unknown extent " + std::to_string(extent) + " of a scattering file read");
    const auto path = folder / GlecsFileName(Z);
    // The error_code overload makes a missing or inaccessible path answer false instead of
    // throwing; directories are refused here as well, and all these cases end as GlecsCannotOpen.
    std::error_code error;
    std::ifstream in;
    if (std::filesystem::is_regular_file(path, error))
        in.open(path);
    if (!in.is_open())
        return fail(GlecsCannotOpen, "Scattering data file " + path.string() + " cannot be opened");
    return ParseGlecsElement(in, Z, extent, dest, path.string(), message);
}

int ParseGlecsElement(std::istream& in, int Z, int extent, GlecsElementFile& dest, const std::string& name,
                      std::string* message)
{
    // Checked again because this function can be called directly with a stream; ReadGlecsElement
    // has already done it on its own path.
    if (Z < 1 || Z > 100) {
        if (message)
            *message = "No scattering file for atomic number " + std::to_string(Z);
        return GlecsBadElement;
    }
    if (extent != GlecsCrossSectionsOnly && extent != GlecsWhole) {
        if (message)
            *message = "Unknown extent " + std::to_string(extent) + " of a scattering file read";
        return GlecsBadExtent;
    }
    using F = GlecsElementFile;
    // Filled locally so that a failure halfway leaves dest as it was.
    GlecsElementFile file;
    file.Z = Z;
    try {
        GlecsParser p(in);
        p.SkipHeadings(5);
        const int n1 = p.Count("the point count of the first cross-section table", 0, F::MaxFirstPoints);
        p.SkipHeadings(1);
        file.FirstEnergy = p.List(n1, "the energies of the first cross-section table");
        p.SkipHeadings(1);
        file.FirstCrossSection = p.List(n1, "the first cross-section table");
        p.SkipHeadings(2);
        const int n2 = p.Count("the point count of the second cross-section table", 0, F::MaxSecondPoints);
        p.SkipHeadings(1);
        file.SecondEnergy = p.List(n2, "the energies of the second cross-section table");
        p.SkipHeadings(1);
        file.SecondCrossSection = p.List(n2, "the second cross-section table");
        // With GlecsCrossSectionsOnly reading stops here: the later fields keep their defaults and
        // the rest of the file is not checked.
        if (extent == GlecsWhole) {
            p.SkipHeadings(2);
            p.Pair("the form factor range", file.FormFactorXMin, file.FormFactorXMax);
            RequireGrid(file.FormFactorXMin, file.FormFactorXMax, "the form factor");
            p.SkipHeadings(1);
            // At least two points, so that the grid has an interval between its ends.
            const int nf = p.Count("the form factor point count", 2, F::MaxBins);
            p.SkipHeadings(1);
            file.FormFactor = p.List(nf, "the form factor");
            p.SkipHeadings(2);
            p.Pair("the scattering function range", file.ScatteringXMin, file.ScatteringXMax);
            RequireGrid(file.ScatteringXMin, file.ScatteringXMax, "the scattering function");
            p.SkipHeadings(1);
            const int ns = p.Count("the scattering function point count", 2, F::MaxBins);
            p.SkipHeadings(1);
            file.ScatteringFunction = p.List(ns, "the scattering function");
            for (std::size_t i = 0; i < file.ScatteringFunction.size(); ++i)
                if (!(file.ScatteringFunction[i] > 0.0))
                    throw Malformed{"the scattering function is not positive at point " + std::to_string(i)};
            p.SkipHeadings(2);
            // This count also fixes the lengths of the three shell lists and the number of Compton
            // profiles, so one shell index serves all of them.
            const int shells = p.Count("the shell count", 1, F::MaxShells);
            p.SkipHeadings(1);
            file.Occupancy = p.List(shells, "the shell occupancies");
            p.SkipHeadings(1);
            file.ShellSampler = p.List(shells, "the shell sampler");
            p.SkipHeadings(1);
            file.ShellBinding = p.List(shells, "the shell binding energies");
            p.SkipHeadings(1);
            file.MeanIonisation = p.Single("the mean ionisation potential");
            p.SkipHeadings(1);
            const int np = p.Count("the electron momentum point count", 2, F::MaxMomentumPoints);
            p.SkipHeadings(1);
            file.MomentumGrid = p.List(np, "the electron momentum grid");
            // Strictly ascending: equal neighbours are refused too, so no interval of the grid has
            // zero width.
            for (std::size_t i = 1; i < file.MomentumGrid.size(); ++i)
                if (!(file.MomentumGrid[i] > file.MomentumGrid[i - 1]))
                    throw Malformed{"the electron momentum grid is not ascending at point " +
                                    std::to_string(i)};
            // One heading precedes all profiles and none stands between them; each profile has np
            // values and starts on a new line. With np = 101 and five numbers a line, that is 21
            // lines per shell.
            p.SkipHeadings(1);
            for (int s = 0; s < shells; ++s)
                file.ComptonProfiles.push_back(p.List(np, "a Compton profile"));
        }
    } catch (const Malformed& m) {
        if (message)
            *message = "Scattering data file " + name + " is damaged: " + m.What;
        return GlecsDamaged;
    }
    dest = std::move(file);
    return GlecsOk;
}

int GlecsLibrary::Load(int Z)
{
    // Only a success is final. A remembered failure is tried again on the next Load, which
    // overwrites its code and message.
    auto found = FEntries.find(Z);
    if (found != FEntries.end() && found->second.Code == GlecsOk)
        return GlecsOk;
    Entry& entry = FEntries[Z];
    // Cleared first because the reader writes a message only on failure; an old one would
    // otherwise survive a successful retry.
    entry.Message.clear();
    entry.Code = ReadGlecsElement(FFolder, Z, GlecsWhole, entry.File, &entry.Message);
    return entry.Code;
}

const GlecsElementFile* GlecsLibrary::Find(int Z) const
{
    const auto found = FEntries.find(Z);
    // The pointer stays valid while the library lives: std::map does not move its entries on
    // insertion, and Load does not touch an entry once it is read successfully.
    return found != FEntries.end() && found->second.Code == GlecsOk ? &found->second.File : nullptr;
}

int GlecsLibrary::Code(int Z) const
{
    const auto found = FEntries.find(Z);
    return found != FEntries.end() ? found->second.Code : static_cast<int>(GlecsCannotOpen);
}

std::string GlecsLibrary::Message(int Z) const
{
    const auto found = FEntries.find(Z);
    // Empty for an element read successfully; the text below is for one that was never loaded.
    if (found != FEntries.end())
        return found->second.Message;
    return "Scattering data file " + (FFolder / GlecsFileName(Z)).string() + " was not read";
}

} // namespace transport
