#pragma once
// Atomic scattering data of one material and the sampling of incoherent (Compton, with binding and
// Doppler broadening) and coherent (Rayleigh) scattering. Inside this unit energies are in GeV,
// momentum transfer x = sin(theta/2)/lambda in 1/angstrom and electron momenta in atomic units; the
// sampling interface takes and returns MeV.

#include "GlecsFile.h"
#include "GuidedSearch.h"
#include "Photon.h"
#include "RandomStream.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace transport {

class GLECS_MATERIAL
{
public:
    static constexpr double ElectronMass = 0.00051099906;       // GeV
    static constexpr double HC = 1.239852e-05;                  // GeV angstrom
    static constexpr double FineStructure = 0.0072992700729927; // 1/137
    static constexpr double AvogadroE24 = 0.60221367;
    static constexpr int MomentumPoints = 101; // 0.01 .. 100 atomic units
    static constexpr int MaxDopplerTries = 1000;

    // Element i's part of the material's incoherent cross-section at an energy (MeV): n_i sigma_i,
    // atoms per gram times the element's incoherent cross-section, binding included, in any unit
    // common to the elements (a material's mass fraction times the element's incoherent mass
    // attenuation coefficient, cm2/g, is one).
    using IncoherentPart = std::function<double(int i, double energy)>;

    // Builds the material from the element files of the library (which must hold Z = 1's file and
    // those of the given elements). Z, A (g/mol) and w (mass fractions) have one entry per element.
    // Status() is 0, a reader code of the element that failed, or 40 when the form factor and the
    // scattering function of hydrogen's file (or any element's, against hydrogen's grid) have
    // different point counts. Elements outside 1..100 keep an empty record.
    // A Compton scattering strikes element i with its share of the sum of the incoherent parts: the
    // cross-sections that decided the interaction was incoherent (matter passes its attenuation
    // tables'). Without them element i's part is w_i / A_i Z_i ComptonIntegral(i, E), the
    // cross-section of the bound electrons the angular sampling draws from.
    GLECS_MATERIAL(std::span<const int> Z, std::span<const double> A, std::span<const double> w,
                   double density, const GlecsLibrary& files, const IncoherentPart& incoherent = {});

    int Status() const { return FStatus; }
    std::string StatusMessage() const { return FStatusMessage; }

    struct ComptonSample
    {
        double Energy = 0.0;   // scattered photon, MeV
        double CosTheta = 1.0; // polar angle of the scattering (before Doppler broadening)
        Azimuth Phi;           // azimuth
        double Binding = 0.0;  // binding energy of the struck shell, MeV (0 when broadening gave up)
        int Element = 0;       // index of the element scattered on
        int Shell = -1;        // struck shell; -1 when every Doppler try failed
    };
    struct RayleighSample
    {
        double CosTheta = 1.0;
        Azimuth Phi;
        int Element = 0;
    };

    // Precondition for both: Status() == 0 and energy > 0 (MeV). Compton scattering chooses the
    // element by ComptonShare at the energy; Rayleigh scattering by its share of the material's
    // coherent cross-section at the energy.
    ComptonSample SampleCompton(double energy, RandomStream& rng) const;
    RayleighSample SampleRayleigh(double energy, RandomStream& rng) const;

    // The density of the cosine of the polar angle that SampleRayleigh draws from at energy (MeV),
    // the element choice included (integral 1 over [-1, 1]); 2 pi times the density per unit solid
    // angle. Computed from the same tables as the sampling, so that a point-flux score with it is
    // the expectation of the sampled game. Precondition: Status() == 0 and energy > 0.
    double RayleighDensity(double energy, double cosTheta) const;
    // The share of element i in the choice of the element a Compton scattering at energy (MeV)
    // strikes: its part of the incoherent cross-section over the material's, interpolated linearly
    // between the nodes of a table of ChoiceNodesPerOctave nodes an octave from ComptonTableFirst to
    // ComptonTableLast (the end nodes' shares outside it). The sampling draws the element with these
    // shares; 1 for a material of one element.
    double ComptonShare(int i, double energy) const;
    static constexpr int ChoiceMantissaBits = 5;
    static constexpr int ChoiceNodesPerOctave = 1 << ChoiceMantissaBits;

    // The density of the cosine of the polar angle that SampleCompton draws from at energy (MeV),
    // the element choice included (integral 1 over [-1, 1]); 2 pi times the density per unit solid
    // angle. Each element enters with its ComptonShare and Klein-Nishina times its S(x, Z)/Z
    // over the integral of that product: the bound electrons' distribution the sampling draws, so
    // that a point-flux score with it is the expectation of the sampled game (free electrons'
    // Klein-Nishina alone scores too much forward and too little sideways and back, the more so
    // the lower the energy and the heavier the element). Precondition: Status() == 0, energy > 0.
    double ComptonDensity(double energy, double cosTheta) const;
    // A scattering toward a given direction: ComptonDensity at the angle, and the energy (MeV) of the
    // photon scattered so, drawn as the sampling draws it once the angle is known: the element struck
    // in proportion to its part of the density there, then the Doppler broadening on its shells
    // (the energy of a free electron at rest when every try fails). Density 0 (and no energy) where
    // the material cannot scatter. Precondition: Status() == 0 and energy > 0.
    struct ComptonDirection
    {
        double Density = 0.0;
        double Energy = 0.0; // MeV
    };
    ComptonDirection ComptonToward(double energy, double cosTheta, RandomStream& rng) const;
    // The integral over the cosine of Klein-Nishina's (k'/k)^2 (k/k' + k'/k - sin^2 theta) times
    // S(x, Z)/Z of element i at energy (MeV), S as the sampling looks it up; from the element's
    // table of it between ComptonTableFirst and ComptonTableLast, by quadrature outside.
    double ComptonIntegral(int i, double energy) const;
    static constexpr double ComptonTableFirst = 1e-3, ComptonTableLast = 1e3; // MeV
    // Klein-Nishina's (k'/k)^2 (k/k' + k'/k - sin^2 theta), k the photon's energy over m c^2: the
    // free electron's cross-section per unit cosine over pi r_e^2.
    static double KleinNishina(double k, double cosTheta)
    {
        const double P = 1.0 / (1.0 + k * (1.0 - cosTheta));
        return P * P * (P + 1.0 / P - 1.0 + cosTheta * cosTheta);
    }
    static constexpr int ComptonTablePerDecade = 40;
    // The coherent cross-section of element i at energy (MeV) integrated from its form-factor table,
    // cm2 per atom: pi r_e^2 times the integral of (1 + cos^2) F^2 over the cosine.
    double RayleighCrossSection(int i, double energy) const;

    // Pushes the scattered photon, then a recoil-electron record (kind 1, energy E - E' - U, never
    // negative, direction along the momentum it received).
    void Compton(const Photon& photon, RandomStream& rng, ParticleStack& stack) const;
    // Pushes the scattered photon.
    void Rayleigh(const Photon& photon, RandomStream& rng, ParticleStack& stack) const;

    // Lookups, exposed for tests and tallies.
    int ElementCount() const { return static_cast<int>(FElements.size()); }
    int ElementZ(int i) const { return FElements[static_cast<std::size_t>(i)].Z; }
    // S(x, Z)/Z of element i at x (1/angstrom), by the table lookup of the sampler.
    double ScatteringFunction(int i, double x) const;
    // Normalised cumulative distribution of x F(x)^2 at x.
    double RayleighDistribution(int i, double x) const;
    std::span<const double> MomentumTransferGrid() const { return FX; }
    // Normalised cumulative Compton profile of shell s of element i on the momentum grid.
    std::span<const double> ProfileDistribution(int i, int s) const;
    std::span<const double> MomentumGrid() const { return FP; }
    // Cumulated shares of the shells of element i in the shell choice.
    std::span<const double> ShellDistribution(int i) const { return FElements[static_cast<std::size_t>(i)].Sampler; }
    // The struck shell and the electron's momentum (atomic units) of element i drawn with the uniform
    // number u, as the Doppler broadening draws them: the shell whose share of the shell choice holds
    // u, then the shell's profile inverted at u's place within that share.
    struct ShellMomentum
    {
        int Shell = -1;
        double Momentum = 0.0;
    };
    ShellMomentum DrawShellMomentum(int i, double u) const;

private:
    struct Element
    {
        int Z = 0;
        double A = 0.0;
        double MassFraction = 0.0;
        std::vector<double> Binding;                 // GeV per shell
        std::vector<double> Sampler;                 // cumulative shell choice
        std::vector<double> LogS;                    // log10(S/Z) on the momentum-transfer grid
        std::vector<std::vector<double>> ProfileCdf; // per shell, on the momentum grid
        std::vector<double> RayleighCdf, LogRayleighCdf;
        // The integral of x F^2 over the whole grid (1/angstrom^2, F in electrons), and at each grid
        // point the integrals from 0 of x^2 dC and x^4 dC, C the normalised distribution as the
        // sampling interpolates it: the angular integrals of the density follow in closed form.
        double RayleighIntegral = 0.0;
        std::vector<double> RayleighMoment2, RayleighMoment4;
        // Atoms per gram over Avogadro's number times RayleighIntegral: with the angular integral,
        // the element's weight in the choice of the element scattered on.
        double RayleighWeight = 0.0;
        // log10 of ComptonIntegral at energies spaced evenly in log10 from ComptonTableFirst.
        std::vector<double> LogComptonIntegral;
        // Bounds of the table lookup of S/Z that decide most Klein-Nishina trials without it: the
        // smallest and the largest value the lookup takes in each bin of x^2 (see SquareBin).
        struct Bounds
        {
            double Low = 0.0, High = 1.0;
        };
        std::vector<Bounds> SBounds;
        // Where the searches of the Rayleigh distribution start.
        GuidedSearch RayleighGuide;
        // The shell and the electron's momentum from one uniform number u: [0, 1) cut into the
        // shells' shares of the shell choice in turn, each share cut as its cumulated profile cuts
        // [0, 1). Segment j holds the numbers above the end of the one before up to MomentumEnd[j]
        // (the last one every number beyond), its shell, and the momentum (units of m_e c) as a
        // linear function of u: Momentum + (u - Reference) Slope, the profile's inversion between two
        // points of the momentum grid.
        struct MomentumSegment
        {
            double Reference = 0.0, Momentum = 0.0, Slope = 0.0;
            int Shell = 0;
        };
        std::vector<double> MomentumEnd;
        std::vector<MomentumSegment> MomentumSegments;
        GuidedSearch MomentumGuide;
    };
    void BuildSamplingAids(Element& e) const;
    // The segment of the shell and momentum draw that holds u.
    static std::size_t SegmentOf(const Element& el, double u);
    // The bin of x^2 (1/angstrom^2), from its bits: 16 bins an octave (the exponent and the top four
    // bits of the mantissa), the values below the grid's first point in bin 0 and the ones beyond its
    // last in the last bin.
    static constexpr int SquareBinShift = 48;
    std::size_t SquareBin(double x2) const
    {
        const auto at = static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(std::max(0.0, x2)) >> SquareBinShift) -
                        FSquareBinFirst;
        return static_cast<std::size_t>(std::clamp<std::int64_t>(at, 0, FSquareBins - 1));
    }
    std::int64_t FSquareBinFirst = 0, FSquareBins = 1;

    // The table of the Compton element choice: at each node the shares of the elements cumulated
    // (the last one 1), FElements.size() values a node. Node k is the energy (MeV) whose bits are
    // (FChoiceFirst + k) << ChoiceShift: the node and the place between two nodes come from the
    // energy's bits, with no logarithm.
    static constexpr int ChoiceShift = 52 - ChoiceMantissaBits;
    static constexpr std::uint64_t ChoicePlaceMask = (std::uint64_t{1} << ChoiceShift) - 1;
    static constexpr double ChoicePlaceScale = 1.0 / static_cast<double>(std::uint64_t{1} << ChoiceShift);
    std::vector<double> FChoiceTable;
    std::uint64_t FChoiceFirst = 0, FChoiceIntervals = 0;
    // The two nodes around energy and the place between them (0 .. 1).
    struct ChoicePlace
    {
        const double* Low;
        const double* High;
        double Place;
    };
    ChoicePlace ChoiceAt(double energy) const;
    void BuildElementChoice(std::span<const double> A, std::span<const double> w, const IncoherentPart& incoherent);
    int ChooseElement(double energy, RandomStream& rng) const;
    int ChooseRayleighElement(double xMax, RandomStream& rng) const;
    // The distribution C of element e at x (1/angstrom) as the sampling interpolates it (log-log
    // between grid points, C ~ x^2 below the grid, 1 beyond it), its derivative, the interval (0
    // below the grid, k between points k - 1 and k, the point count beyond) and its log-log slope.
    struct RayleighPoint
    {
        double C = 0.0, Derivative = 0.0, Slope = 0.0;
        std::size_t Interval = 0;
    };
    RayleighPoint RayleighAt(const Element& e, double x) const;
    // The integral of (1 + cos^2) dC over the momentum transfers 0 .. xMax, x = xMax sin(theta/2).
    double RayleighAngularIntegral(const Element& e, double xMax) const;
    void BuildRayleighMoments(Element& e) const;
    // ComptonIntegral of element e by Gauss-Legendre quadrature over the momentum transfer, piece by
    // piece of the lookup's grid.
    double ComptonQuadrature(const Element& e, double energy) const;
    // Doppler broadening of a scattering through the polar angle (cosTheta, oneMinusCos = 1 -
    // cosTheta) of a photon of energy E (GeV) on element el: the scattered energy (GeV), the struck
    // shell's binding energy (GeV) and the shell; free, 0 and -1 when every try fails.
    struct Broadened
    {
        double Energy = 0.0, Binding = 0.0;
        int Shell = -1;
    };
    Broadened Broaden(const Element& el, double E, double cosTheta, double oneMinusCos, double free,
                      RandomStream& rng) const;
    double LogGridLookup(std::span<const double> logValues, double x) const;
    bool Build(std::span<const int> Z, std::span<const double> A, std::span<const double> w,
               const GlecsLibrary& files, const IncoherentPart& incoherent);

    int FStatus = 0;
    std::string FStatusMessage;
    double FDensity = 0.0;
    // Momentum-transfer grid: nX points evenly spaced in log10 between XMin and XMax.
    std::vector<double> FX, FLogX;
    double FBinsPerDecade = 0.0;
    // Electron-momentum grid.
    std::vector<double> FP, FLogP;
    std::vector<Element> FElements;
};

} // namespace transport
