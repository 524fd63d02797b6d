#pragma once
// One material of a geometry cell: its elements, density, attenuation splines, scattering data and
// K-shell tables; linear attenuation coefficients, free paths and the choice of interaction.

#include "Bindings.h"
#include "CrossSections.h"
#include "Photon.h"
#include "PhotonLibrary.h"
#include "RandomStream.h"
#include "Scattering.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace transport {

// "Never": no crossing ahead, no interaction possible (cm).
inline constexpr double NoCrossing = 1e10;

enum InteractionKind : int
{
    InteractionPhotoelectric = 0,
    InteractionCoherent = 1,
    InteractionIncoherent = 2,
    InteractionNuclearPair = 3,
    InteractionElectronPair = 4,
    InteractionNone = 5 // rounding left the draw above the last cumulated share
};

// How the material treats coherent (Rayleigh) scattering.
enum class CoherentScattering
{
    Ignored, // Orvella: left out of the free path, never chosen
    Sampled  // Response: part of the free path and chosen with its real share
};

// The exponential transform of the free path (Orvella). The caller keeps one per calculation.
struct ExponentialTransform
{
    bool Enabled = false;
    double P = 0.9; // 0 <= P < 1
    Vec3 Direction{0.0, 0.0, 1.0};

    // 0 <= P < 1: a larger P makes the stretched coefficient vanish or turn negative.
    static bool ValidParameter(double p) { return p >= 0.0 && p < 1.0; }

    // The stretched coefficient mu (1 - P cos), cos between the flight and the preferred direction.
    double Stretch(double mu, const Vec3& flight) const
    {
        return Enabled ? mu * (1.0 - P * Dot(flight, Direction)) : mu;
    }
};

// Linear attenuation coefficients of a material at one energy, 1/cm.
struct MacroscopicCrossSections
{
    double Photoelectric = 0.0;
    double Coherent = 0.0;
    double Incoherent = 0.0;
    double NuclearPair = 0.0;
    double ElectronPair = 0.0;
    double Total = 0.0;           // from the total tables, coherent scattering included
    double TotalNoCoherent = 0.0; // element by element: total minus coherent
};

// A material description: one MaterialBlock or one object cell's material.
struct MaterialDescription
{
    std::span<const int> Z;            // atomic numbers, 1..100
    std::span<const double> Fractions; // shares; normalised by the material
    int FractionKind = 0;              // 0 mass fractions, any other value atom fractions
    double Density = 0.0;              // g/cm3
};

class matter
{
public:
    // Throws std::invalid_argument for mismatched lists or an element outside 1..100. The library
    // must have loaded the scattering file of every element (PhotonLibrary::Load); otherwise the
    // material has no scattering data: ScatteringStatus() is non-zero, Scattering() is null and the
    // K-shell tables are absent, and a caller must not run incoherent or coherent scattering in it.
    matter(const MaterialDescription& description, const PhotonLibrary& library, CoherentScattering coherent);

    int ElementCount() const { return static_cast<int>(FZ.size()); }
    int Z(int i) const { return FZ[static_cast<std::size_t>(i)]; }
    double MassFraction(int i) const { return FMassFractions[static_cast<std::size_t>(i)]; }
    double AtomFraction(int i) const { return FAtomFractions[static_cast<std::size_t>(i)]; }
    double Density() const { return FDensity; }
    CoherentScattering Coherent() const { return FCoherent; }

    // All linear coefficients at energy E (MeV), 1/cm, in one pass over the elements.
    MacroscopicCrossSections CrossSections(double E) const;
    // The same from the material's table, built once: linear between the nodes, evaluated as above in
    // the intervals that hold an absorption edge or a pair threshold and outside the table (TableLow
    // to TableHigh). The nodes are the energies whose binary mantissa ends in zeros after its first
    // TableMantissaBits bits, 2^TableMantissaBits evenly spaced nodes an octave: the node and the place
    // between two nodes come from the energy's bits, with no logarithm. Within a few parts in 10^6 of
    // CrossSections (the steep fall just above 1 keV is the worst); the transport's flights use it.
    MacroscopicCrossSections Tabulated(double E) const
    {
        const auto bits = std::bit_cast<std::uint64_t>(E);
        // Unsigned: energies below the table, negative ones and NaN land beyond its end as well.
        const std::uint64_t i = (bits >> TableShift) - FTableFirst;
        if (i >= FTableIntervals || FTableExact[i])
            return CrossSections(E);
        const double f = static_cast<double>(bits & TablePlaceMask) * TablePlaceScale;
        const MacroscopicCrossSections& a = FTable[i];
        const MacroscopicCrossSections& b = FTable[i + 1];
        return {a.Photoelectric + f * (b.Photoelectric - a.Photoelectric),
                a.Coherent + f * (b.Coherent - a.Coherent),
                a.Incoherent + f * (b.Incoherent - a.Incoherent),
                a.NuclearPair + f * (b.NuclearPair - a.NuclearPair),
                a.ElectronPair + f * (b.ElectronPair - a.ElectronPair),
                a.Total + f * (b.Total - a.Total),
                a.TotalNoCoherent + f * (b.TotalNoCoherent - a.TotalNoCoherent)};
    }
    static constexpr double TableLow = 0.001, TableHigh = 20.0; // MeV
    static constexpr int TableMantissaBits = 10;
    // Single coefficients at E (MeV), 1/cm.
    double Photoelectric(double E) const;
    double Incoherent(double E) const;
    double CoherentCoefficient(double E) const;
    double NuclearPair(double E) const;
    double ElectronPair(double E) const;
    double Total(double E) const;
    double TotalNoCoherent(double E) const;

    // The coefficient of the free path: TotalNoCoherent (coherent ignored) or Total (sampled).
    double FreePathCoefficient(const MacroscopicCrossSections& xs) const
    {
        return FCoherent == CoherentScattering::Ignored ? xs.TotalNoCoherent : xs.Total;
    }
    double FreePathCoefficient(double E) const;

    // Distance (cm) to the next interaction of a photon of energy E flying along direction, or
    // NoCrossing when the coefficient is 0. Draws an exponential number only when it is not.
    double DistanceToInteraction(double E, const Vec3& direction, RandomStream& rng,
                                 const ExponentialTransform* transform = nullptr) const;
    double DistanceToInteraction(double mu, RandomStream& rng) const;

    // Interaction at E: one of InteractionKind. Coherent scattering has weight 0 when ignored.
    int ChooseInteraction(double E, RandomStream& rng) const;
    int ChooseInteraction(const MacroscopicCrossSections& xs, RandomStream& rng) const;

    const GLECS_MATERIAL* Scattering() const { return FScattering ? &*FScattering : nullptr; }
    int ScatteringStatus() const { return FScatteringStatus; }
    const std::string& ScatteringMessage() const { return FScatteringMessage; }

    bool HasKTables() const { return !FKTables.empty(); }
    const KShellTables& KTables(int i) const { return FKTables[static_cast<std::size_t>(i)]; }
    // The share of element i's photoabsorption above its K edge that takes place in the K shell,
    // 1 - 1/J_K with J_K the jump of its photoelectric table at the K edge (1 when the table has no
    // edge there: the edge lies below the table's first energy). The K-line probabilities of the
    // tables are per K vacancy; a photoabsorption makes one only with this share.
    double KShellShare(int i) const { return FKShare[static_cast<std::size_t>(i)]; }

    // K fluorescence after a photoelectric absorption at E (MeV): the energy of the K X-ray emitted
    // (MeV), or 0 when none is. Draws nothing when the material has no photoelectric absorption at E.
    double SampleKFluorescence(double E, RandomStream& rng) const;
    // The same, pushing the X-ray at the absorbed photon's position with an isotropic direction.
    // Returns whether one was pushed.
    bool KFluorescence(const Photon& absorbed, RandomStream& rng, ParticleStack& stack) const;

private:
    std::vector<int> FZ;
    std::vector<double> FMassFractions, FAtomFractions;
    double FDensity = 0.0;
    CoherentScattering FCoherent;
    std::shared_ptr<const CrossSectionTables> FTables; // the splines borrow them
    std::vector<Attenuation> FAttenuation;
    std::optional<GLECS_MATERIAL> FScattering;
    int FScatteringStatus = 0;
    std::string FScatteringMessage;
    std::vector<KShellTables> FKTables;
    std::vector<double> FKShare;
    // After the absorbing element is chosen: a K vacancy with the K shell's share, and one of its
    // lines (its energy, MeV) or none (0).
    double KLine(std::size_t element, double E, RandomStream& rng) const;
    // The table of Tabulated: nodes, and per interval whether it holds an edge. Node k is the energy
    // whose bits are (FTableFirst + k) << TableShift.
    static constexpr int TableShift = 52 - TableMantissaBits;
    static constexpr std::uint64_t TablePlaceMask = (std::uint64_t{1} << TableShift) - 1;
    static constexpr double TablePlaceScale = 1.0 / static_cast<double>(std::uint64_t{1} << TableShift);
    static double TableNode(std::uint64_t index) { return std::bit_cast<double>(index << TableShift); }
    void BuildTable();
    std::vector<MacroscopicCrossSections> FTable;
    std::vector<unsigned char> FTableExact;
    std::uint64_t FTableFirst = 0, FTableIntervals = 0;
};

// The share 1 - 1/J of photoabsorption just above an absorption edge at edgeEnergy (MeV) that the
// edge's shell takes, J the jump of the element's photoelectric table (log10 values on a log10 grid
// that repeats the edge's abscissa) across the edge; 1 when no edge of the table lies within 1 % of
// the energy.
double EdgeShare(std::span<const double> grid, std::span<const double> photoelectric, double edgeEnergy);

} // namespace transport
