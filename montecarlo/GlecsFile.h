#pragma once
// The per-element scattering files glecs001.dat .. glecs100.dat: reader and the parsed content.
//
// A text file of sections, each a number of heading lines (skipped unread) followed by a count line or
// a list; lists are five numbers a line and each starts on a new line. Energies in GeV, momentum
// transfer x = sin(theta/2)/lambda in 1/angstrom, electron momenta in atomic units.

#include <filesystem>
#include <istream>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace transport {

// Reader results. 0, 10, 20 and 30 are the reader's own; 40 is the material's grid check; 50 a file
// that could be opened but does not hold what the layout requires (short, not numbers, counts beyond
// their limits).
enum GlecsCode : int
{
    GlecsOk = 0,
    GlecsBadElement = 10,
    GlecsBadExtent = 20,
    GlecsCannotOpen = 30,
    GlecsGridMismatch = 40,
    GlecsDamaged = 50
};

enum GlecsExtent : int
{
    GlecsCrossSectionsOnly = 1, // sections 1 to 5
    GlecsWhole = 2
};

struct GlecsElementFile
{
    static constexpr int MaxFirstPoints = 500;
    static constexpr int MaxSecondPoints = 60;
    static constexpr int MaxBins = 100;
    static constexpr int MaxShells = 30;
    static constexpr int MaxMomentumPoints = 101;

    int Z = 0;
    // Sections 1 to 5: two cross-section tables (GeV, barn), read and not used by the transport.
    std::vector<double> FirstEnergy, FirstCrossSection;
    std::vector<double> SecondEnergy, SecondCrossSection;
    // Coherent form factor F(x)/Z on nX points spaced evenly in log10 between XMin and XMax.
    double FormFactorXMin = 0.0, FormFactorXMax = 0.0;
    std::vector<double> FormFactor;
    // Incoherent scattering function S(x, Z)/Z, same kind of grid.
    double ScatteringXMin = 0.0, ScatteringXMax = 0.0;
    std::vector<double> ScatteringFunction;
    // Shells: occupancy, cumulative shell-choice distribution, binding energy (GeV).
    std::vector<double> Occupancy, ShellSampler, ShellBinding;
    double MeanIonisation = 0.0;                      // GeV, not used by the transport
    std::vector<double> MomentumGrid;                 // atomic units
    std::vector<std::vector<double>> ComptonProfiles; // one per shell, on MomentumGrid
};

// "glecs001.dat" .. "glecs100.dat".
std::string GlecsFileName(int Z);

// Reads <folder>/glecsNNN.dat for Z into dest. Returns GlecsCode; message (if given) says why.
int ReadGlecsElement(const std::filesystem::path& folder, int Z, int extent, GlecsElementFile& dest,
                     std::string* message = nullptr);
// The same from a stream; name is used in messages.
int ParseGlecsElement(std::istream& in, int Z, int extent, GlecsElementFile& dest, const std::string& name,
                      std::string* message = nullptr);

// The element files of one calculation, each read once.
class GlecsLibrary
{
public:
    explicit GlecsLibrary(std::filesystem::path folder) : FFolder(std::move(folder)) {}

    // Reads the file of Z unless already read; returns the reader's code (0 on success). A failed
    // read is remembered with its code and message.
    int Load(int Z);
    // nullptr when the file of Z has not been read successfully.
    const GlecsElementFile* Find(int Z) const;
    // The code of the last Load of Z (GlecsCannotOpen when never loaded) and its message.
    int Code(int Z) const;
    std::string Message(int Z) const;
    const std::filesystem::path& Folder() const { return FFolder; }

private:
    struct Entry
    {
        int Code = GlecsCannotOpen;
        std::string Message;
        GlecsElementFile File;
    };
    std::filesystem::path FFolder;
    std::map<int, Entry> FEntries;
};

} // namespace transport
