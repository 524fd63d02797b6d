/*
 * Turns a material description into linear attenuation coefficients, a fast lookup table and the
 * sampling of K fluorescence. The constructor normalises the fractions, builds one set of splines
 * per element, tabulates the coefficients and then adds scattering and K-shell data; each stage
 * uses the earlier ones. Afterwards the methods only read this state, with the same index i
 * meaning the same element in the fraction, spline and K-shell vectors. Coefficients are sums over
 * the elements of mass fraction times density times the element's mass coefficient. Sampling draws
 * from the caller's random stream, so the number and order of draws belong to the behaviour.
 */
#include "Matter.h"

#include <cmath>

namespace transport {

// Keeps a shared pointer to the tables because the splines need them for as long as they live. An
// invalid description throws before anything is computed; unusable scattering data does not throw
// but leaves a material with attenuation only, reported through ScatteringStatus().
matter::matter(const MaterialDescription& description, const PhotonLibrary& library,
               CoherentScattering coherent)
    : FDensity(description.Density), FCoherent(coherent), FTables(library.SharedTables())
{
    if (description.Z.size() != description.Fractions.size())
        throw std::invalid_argument(
            "A material needs one fraction per element: " + std::to_string(description.Z.size()) +
            " elements, " + std::to_string(description.Fractions.size()) + " fractions");
    for (int z : description.Z)
        if (z < 1 || z > layout::AttenuationElements)
            throw std::invalid_argument("Material element with atomic number " + std::to_string(z) +
                                        ": only 1..100 are tabulated");
    const std::size_t n = description.Z.size();
    FZ.assign(description.Z.begin(), description.Z.end());
    FMassFractions.resize(n);
    FAtomFractions.resize(n);

    // 1. Mass and atom fractions from each other through the atomic masses, each normalised.
    for (std::size_t i = 0; i < n; ++i) {
        const double A = FTables->AtomicMass(FZ[i]);
        const double f = description.Fractions[i];
        // Atoms are proportional to mass over atomic mass. Atom shares 2 and 1 with masses 1.008
        // and 15.999 give 2.016 and 15.999, which normalise to mass fractions of about 0.112 and
        // 0.888.
        if (description.FractionKind == 0) {
            FMassFractions[i] = f;
            FAtomFractions[i] = f / A;
        } else {
            FAtomFractions[i] = f;
            FMassFractions[i] = f * A;
        }
    }
    const auto normalise = [](std::vector<double>& v) {
        double sum = 0.0;
        for (double x : v)
            sum += x;
        // Fractions that sum to 0 are left alone instead of becoming NaN.
        if (sum != 0.0)
            for (double& x : v)
                x /= sum;
    };
    normalise(FMassFractions);
    normalise(FAtomFractions);

    // 2. Attenuation splines.
    FAttenuation.reserve(n);
    for (int z : FZ)
        FAttenuation.emplace_back(*FTables, z);

    // Needs the normalised mass fractions and the splines, since it calls CrossSections. It stands
    // before the scattering data because the constructor may return early there.
    BuildTable();

    // 3. Scattering data, 4. K-shell tables (only together with the scattering data).
    std::vector<double> masses(n);
    for (std::size_t i = 0; i < n; ++i)
        masses[i] = FTables->AtomicMass(FZ[i]);
    // A Compton scattering strikes each element with its share of the incoherent coefficient that
    // chose the interaction.
    const auto incoherent = [this](int i, double E) {
        const auto k = static_cast<std::size_t>(i);
        // The spline holds log10 of the coefficient, hence the power of ten. Density is left out:
        // it is the same factor for every element and does not change their shares.
        return FMassFractions[k] * std::pow(10.0, FAttenuation[k].IncoherentSpline()(std::log10(E)));
    };
    FScattering.emplace(FZ, masses, FMassFractions, FDensity, library.Glecs(), incoherent);
    FScatteringStatus = FScattering->Status();
    if (FScatteringStatus != 0) {
        // Copied before the reset, which destroys the object holding it.
        FScatteringMessage = FScattering->StatusMessage();
        FScattering.reset();
        return;
    }
    // Filled in the order of FZ, so both vectors share the element index of FAttenuation.
    FKTables.reserve(n);
    FKShare.reserve(n);
    for (int z : FZ) {
        FKTables.push_back(library.Bindings().KTables(z));
        FKShare.push_back(EdgeShare(FTables->ElementGrid(z), FTables->Photoelectric(z), FKTables.back().Binding));
    }
}

double EdgeShare(std::span<const double> grid, std::span<const double> photoelectric, double edgeEnergy)
{
    // Also catches NaN, and keeps log10 away from zero and negative energies.
    if (!(edgeEnergy > 0.0))
        return 1.0;
    const double lgEdge = std::log10(edgeEnergy);
    constexpr double Tolerance = 0.0043; // log10(1.01)
    // Written as i + 1 < size so that an empty grid does not wrap the unsigned bound. The first
    // repeated abscissa within the tolerance decides.
    for (std::size_t i = 0; i + 1 < grid.size(); ++i) {
        if (grid[i] != grid[i + 1] || std::fabs(grid[i] - lgEdge) > Tolerance)
            continue;
        // Entry i is the value just below the edge, i + 1 the value just above. Log values 1.0 and
        // 1.8 give a jump of 10^0.8 = 6.31 and a share of 1 - 1/6.31 = 0.84. A jump of 1 or less
        // would give no positive share, so 1 is returned.
        const double jump = std::pow(10.0, photoelectric[i + 1] - photoelectric[i]);
        return jump > 1.0 ? 1.0 - 1.0 / jump : 1.0;
    }
    return 1.0;
}

void matter::BuildTable()
{
    // Dropping the low mantissa bits leaves exponent and leading mantissa bits. For positive
    // doubles this integer grows with the energy, so it serves directly as a node number.
    const auto index = [](double E) { return std::bit_cast<std::uint64_t>(E) >> TableShift; };
    FTableFirst = index(TableLow);
    // 20 MeV is itself a node, so the last node is the next one, 20.015625. The first is about
    // 0.00099945, just below TableLow. That makes 14 octaves of 1024 plus 256 - 24 + 1 = 14569
    // intervals and one node more.
    FTableIntervals = index(TableHigh) + 1 - FTableFirst; // the last node at or above TableHigh
    FTable.resize(FTableIntervals + 1);
    for (std::uint64_t k = 0; k <= FTableIntervals; ++k) {
        const MacroscopicCrossSections xs = CrossSections(NodeEnergy(FTableFirst + k));
        FTable[k] = {xs.Photoelectric, xs.Coherent, xs.Incoherent, xs.NuclearPair, xs.ElectronPair, xs.Total};
    }
    // Intervals holding a discontinuity are evaluated exactly: the absorption edges (repeated
    // abscissae of an element's photoelectric and total grid) and the pair thresholds, with a
    // neighbour on each side for the rounding of the edge's energy.
    FTableExact.assign(FTableIntervals, 0);
    const auto mark = [&](double E) {
        if (!(E > 0.0))
            return;
        const std::uint64_t at = index(E);
        // Intervals near 1 MeV are 1/1024 wide: 1.022 falls into the one from 1.02148 to 1.02246,
        // and that one and both neighbours are marked. The test against FTableFirst comes first
        // because the subtraction is unsigned and would wrap for an edge below the table.
        for (std::uint64_t i = at - 1; i <= at + 1; ++i)
            if (i >= FTableFirst && i - FTableFirst < FTableIntervals)
                FTableExact[i - FTableFirst] = 1;
    };
    mark(Attenuation::NuclearPairThreshold);
    mark(Attenuation::ElectronPairThreshold);
    for (int z : FZ) {
        const std::span<const double> grid = FTables->ElementGrid(z);
        // An edge is stored as two consecutive points with the same abscissa; the exact comparison
        // relies on both being equal bit for bit.
        for (std::size_t i = 0; i + 1 < grid.size(); ++i)
            if (grid[i] == grid[i + 1])
                mark(std::pow(10.0, grid[i]));
    }
}

MacroscopicCrossSections matter::CrossSections(double E) const
{
    MacroscopicCrossSections xs;
    // E must be positive. The logarithm is taken once and shared by all elements.
    const double lgE = std::log10(E);
    for (std::size_t i = 0; i < FAttenuation.size(); ++i) {
        const ElementCoefficients c = FAttenuation[i].At(E, lgE);
        // Mass fraction times g/cm3 turns the element's cm2/g into its part of the material's
        // 1/cm.
        const double wr = FMassFractions[i] * FDensity;
        xs.Photoelectric += wr * c.Photoelectric;
        xs.Coherent += wr * c.Coherent;
        xs.Incoherent += wr * c.Incoherent;
        xs.NuclearPair += wr * c.NuclearPair;
        xs.ElectronPair += wr * c.ElectronPair;
        // Taken from the total tables, not summed from the single processes above, so the two may
        // differ slightly.
        xs.Total += wr * c.Total;
        xs.TotalNoCoherent += wr * (c.Total - c.Coherent);
    }
    return xs;
}

namespace {

// Sum over the elements of w_i rho f(element i), f a mass coefficient in cm2/g.
template <typename F>
double Sum(const std::vector<Attenuation>& elements, const std::vector<double>& w, double rho, F&& f)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < elements.size(); ++i)
        sum += w[i] * rho * f(elements[i]);
    return sum;
}

} // namespace

double matter::Photoelectric(double E) const
{
    const double lgE = std::log10(E);
    return Sum(FAttenuation, FMassFractions, FDensity, [&](const Attenuation& a) {
        // An element without photoelectric points contributes 0, matching what Attenuation::At
        // gives for it.
        return a.PhotoelectricSpline().Empty() ? 0.0 : std::pow(10.0, a.PhotoelectricSpline()(lgE));
    });
}

double matter::Incoherent(double E) const
{
    const double lgE = std::log10(E);
    return Sum(FAttenuation, FMassFractions, FDensity,
               [&](const Attenuation& a) { return std::pow(10.0, a.IncoherentSpline()(lgE)); });
}

double matter::CoherentCoefficient(double E) const
{
    const double lgE = std::log10(E);
    return Sum(FAttenuation, FMassFractions, FDensity,
               [&](const Attenuation& a) { return std::pow(10.0, a.CoherentSpline()(lgE)); });
}

double matter::NuclearPair(double E) const
{
    // Zero at the threshold itself as well, and for NaN; this agrees with CrossSections.
    if (!(E > Attenuation::NuclearPairThreshold))
        return 0.0;
    const double lgE = std::log10(E);
    return Sum(FAttenuation, FMassFractions, FDensity,
               [&](const Attenuation& a) { return a.NuclearPairSpline()(lgE); });
}

double matter::ElectronPair(double E) const
{
    if (!(E > Attenuation::ElectronPairThreshold))
        return 0.0;
    const double lgE = std::log10(E);
    return Sum(FAttenuation, FMassFractions, FDensity,
               [&](const Attenuation& a) { return a.ElectronPairSpline()(lgE); });
}

double matter::Total(double E) const
{
    const double lgE = std::log10(E);
    return Sum(FAttenuation, FMassFractions, FDensity, [&](const Attenuation& a) {
        return a.TotalSpline().Empty() ? 0.0 : std::pow(10.0, a.TotalSpline()(lgE));
    });
}

double matter::TotalNoCoherent(double E) const
{
    const double lgE = std::log10(E);
    return Sum(FAttenuation, FMassFractions, FDensity, [&](const Attenuation& a) {
        const double total = a.TotalSpline().Empty() ? 0.0 : std::pow(10.0, a.TotalSpline()(lgE));
        return total - std::pow(10.0, a.CoherentSpline()(lgE));
    });
}

double matter::FreePathCoefficient(double E) const
{
    // Must follow the same rule as the overload taking MacroscopicCrossSections, or the path
    // lengths would depend on which one a caller uses.
    return FCoherent == CoherentScattering::Ignored ? TotalNoCoherent(E) : Total(E);
}

double matter::DistanceToInteraction(double E, const Vec3& direction, RandomStream& rng,
                                     const ExponentialTransform* transform) const
{
    double mu = FreePathCoefficient(E);
    // With P = 0.9 a flight along the preferred direction keeps a tenth of mu, so its mean path is
    // ten times longer; against it, mu grows by 1.9. Only the distance is returned, so any
    // statistical weight for the transform is left to the caller.
    if (transform)
        mu = transform->Stretch(mu, direction);
    return DistanceToInteraction(mu, rng);
}

int matter::ChooseInteraction(double E, RandomStream& rng) const
{
    return ChooseInteraction(CrossSections(E), rng);
}

double matter::SampleKFluorescence(double E, RandomStream& rng) const
{
    // The K-shell tables are absent when the scattering data could not be used.
    if (FKTables.empty())
        return 0.0;
    if (FAttenuation.size() == 1) {
        // One element absorbs every photon the material absorbs (10^spline is never 0): the choice
        // of the element still draws its number, as for several.
        if (FAttenuation[0].PhotoelectricSpline().Empty() || !(FMassFractions[0] > 0.0))
            return 0.0;
        rng.Next();
        return KLine(0, E, rng);
    }
    const double lgE = std::log10(E);
    const auto share = [&](std::size_t i) {
        const spline& photo = FAttenuation[i].PhotoelectricSpline();
        return photo.Empty() ? 0.0 : FMassFractions[i] * std::pow(10.0, photo(lgE));
    };
    // The shares are summed first to normalise the choice below; an element's density factor would
    // cancel and is omitted.
    double sum = 0.0;
    for (std::size_t i = 0; i < FAttenuation.size(); ++i)
        sum += share(i);
    if (!(sum > 0.0))
        return 0.0;
    // The element absorbing the photon.
    const double r = rng.Next();
    // The last element is the fallback in case rounding leaves the cumulated sum at or below r.
    std::size_t element = FAttenuation.size() - 1;
    double cumulated = 0.0;
    for (std::size_t i = 0; i < FAttenuation.size(); ++i) {
        cumulated += share(i) / sum;
        // Shares 3 and 1 cumulate to 0.75 and 1.0, so r = 0.8 picks the second element. The strict
        // comparison passes over a leading element of share 0 even when r is 0.
        if (cumulated > r) {
            element = i;
            break;
        }
    }
    return KLine(element, E, rng);
}

double matter::KLine(std::size_t element, double E, RandomStream& rng) const
{
    const KShellTables& k = FKTables[element];
    // At or below the binding energy no K vacancy is possible, and no number is drawn.
    if (!(k.Binding < E))
        return 0.0;
    // A K vacancy with the K shell's share of the absorption, then one of its eight K lines, or none
    // (an L or outer-shell absorption, Auger emission, the further K transitions): one number for all.
    const double line = rng.Next();
    const double kShare = FKShare[element];
    for (int i = 0; i < KShellTables::Lines; ++i)
        if (kShare * k.Cumulated[static_cast<std::size_t>(i)] > line)
            return k.LineEnergy[static_cast<std::size_t>(i)];
    return 0.0;
}

bool matter::KFluorescence(const Photon& absorbed, RandomStream& rng, ParticleStack& stack) const
{
    const double energy = SampleKFluorescence(absorbed.Energy, rng);
    if (energy <= 0.0)
        return false;
    // Copied so that the X-ray keeps the position and all other fields of the absorbed photon;
    // only energy and direction are replaced. The direction is drawn only when a line was emitted.
    Photon xray = absorbed;
    xray.Energy = energy;
    xray.Direction = IsotropicDirection(rng);
    stack.Push(xray);
    return true;
}

} // namespace transport
