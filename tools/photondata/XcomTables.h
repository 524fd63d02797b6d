#pragma once
// The NIST XCOM tables per element as pymca-data ships them (attdata/<Symbol>.mat): an energy list
// (MeV) and five partial mass attenuation coefficients (cm2/g). pymca inserts extra energies (listed
// in attdata/EGRID.TXT) into XCOM's grid; dropping them leaves XCOM's standard grid of 80 energies
// plus each element's absorption edges, an edge energy appearing twice (below, then above).

#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace photondata {

// A source file that is missing or does not hold what is expected.
class EPhotonSourceError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct XcomElement
{
    int Z = 0;
    std::vector<double> Energy; // MeV, ascending; an edge energy twice
    std::vector<double> Coherent, Incoherent, Photoelectric, NuclearPair, ElectronPair; // cm2/g

    double Total(std::size_t i) const
    {
        return Coherent[i] + Incoherent[i] + Photoelectric[i] + NuclearPair[i] + ElectronPair[i];
    }
    // Index of the first point at exactly this energy (relative tolerance 1e-9); throws if none.
    std::size_t IndexOf(double energy) const;
};

// The extra energies of EGRID.TXT (a count, then the energies in MeV).
std::vector<double> ReadExtraEnergies(const std::filesystem::path& egrid);

// Reads <attdata>/<Symbol>.mat, sorts by energy (stable, so an edge keeps its below/above order) and
// drops the extra energies. Throws EPhotonSourceError naming the file and what is wrong.
XcomElement ReadXcomElement(const std::filesystem::path& attdata, int Z, std::span<const double> extras);
// Same, keeping every energy pymca holds (the extra energies lie between the grid points).
XcomElement ReadXcomElementWithExtras(const std::filesystem::path& attdata, int Z);

// Chemical symbol of Z (from xraylib).
std::string ElementSymbol(int Z);

} // namespace photondata
