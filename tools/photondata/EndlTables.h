#pragma once
// Reader of the LLNL ENDL text layout of EPDL97 and EADL (pymca-data's EPDL97/*.DAT): tables of a
// two-line header (Z A ... / C I S ... X1) followed by rows of 11-character numbers, each table closed
// by a line with '1' in column 72.

#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace photondata {

struct EndlTable
{
    int Z = 0;
    int C = 0;       // reaction descriptor
    int I = 0;       // reaction property
    int S = 0;       // 91 for subshell tables
    double X1 = 0.0; // subshell designator of subshell tables
    std::vector<std::vector<double>> Rows;
};

// One ENDL number: mantissa followed by a signed exponent without 'E' ("1.00000+ 0", "9.8-1").
double EndlNumber(std::string_view field);

class EndlFile
{
public:
    // Reads the tables of the listed elements and reaction descriptors (C) from file; throws
    // EPhotonSourceError when it cannot.
    static EndlFile Read(const std::filesystem::path& file, std::span<const int> elements,
                         std::span<const int> reactions);

    // The first table of (Z, C, I) with designator X1 (any when X1 < 0); nullptr when absent.
    const EndlTable* Find(int Z, int C, int I, double X1 = -1.0) const;
    std::vector<const EndlTable*> FindAll(int Z, int C, int I) const;

private:
    std::vector<EndlTable> FTables;
};

// EADL subshell designators in the order of the 28-subshell binding table (K .. P5); -1 where EADL
// has none.
inline constexpr int EadlSubshell[28] = {1,  3,  5,  6,  8,  10, 11, 13, 14, 16, 18, 19, 21, 22,
                                         24, 25, 27, 29, 30, 32, 33, 35, 36, 41, 43, 44, 46, 47};

// Position (0..27) of an EADL subshell designator in that order, -1 when it has none.
int SubshellOfEadl(int designator);
// xraylib's shell number of an EADL subshell designator (K 0 .. P5 27, Q1 28), -1 when it has none.
int XraylibShellOfEadl(int designator);

} // namespace photondata
