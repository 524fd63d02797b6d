/*
 * Answers each query from xraylib where it gives a usable value and otherwise from EPDL97/EADL
 * tables loaded once by the constructor. Calls to xraylib go through Xrl, which turns its error
 * reports into an empty optional, so the fallback is chosen by testing that optional. Units are
 * converted on the way: ENDL energies from MeV to keV, and momentum transfer from 1/angstrom to
 * 1/cm before a table lookup. ComptonShells builds on BindingEnergies and also moves electrons
 * between subshells so that each shell it returns has a profile.
 */
#include "AtomicData.h"

#include "XcomTables.h"

#include <xraylib/xraylib.h>

#include <cmath>
#include <numeric>
#include <optional>
#include <string>

namespace photondata {

namespace {

// EPDL97/EADL descriptors.
constexpr int ReactionAtomic = 91, ReactionTransition = 92, ReactionScattering = 93;
// Compared as they stand with C (two digits) and I (three digits) of the table headers.
constexpr int PropertyOccupancy = 912, PropertyBinding = 913, PropertyRadiative = 931;
constexpr int PropertyFormFactor = 941, PropertyScatteringFunction = 942;
constexpr int LastXraylibFluorescence = 98;     // xraylib's yields and form factors stop here
constexpr double XraylibFormFactorLimit = 10.0; // 1/angstrom

// A call of xraylib: the value, or nothing when xraylib reports an error.
template <typename F> std::optional<double> Xrl(F&& call)
{
    // Must start as null: a non-null pointer after the call is the only sign of failure, and the
    // returned number is then ignored. The error object belongs to the caller and is freed here.
    xrl_error* error = nullptr;
    const double value = call(&error);
    if (error) {
        xrl_error_free(error);
        return std::nullopt;
    }
    return value;
}

// Log-log interpolation in a table of (x, y) rows with x in 1/cm (ENDL); linear where a logarithm
// is undefined. Beyond the table the end value is used.
double InterpolateEndl(const EndlTable& table, double x)
{
    const auto& rows = table.Rows;
    if (x <= rows.front()[0])
        return rows.front()[1];
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // Stops at the first row with x1 >= x. All earlier rows lie below x, so x0 < x <= x1 and
        // neither formula divides by zero, even if the table repeats an x.
        if (rows[i][0] < x)
            continue;
        const double x0 = rows[i - 1][0], x1 = rows[i][0], y0 = rows[i - 1][1], y1 = rows[i][1];
        if (x0 > 0.0 && y0 > 0.0 && y1 > 0.0) {
            // Rows (1e8, 4) and (4e8, 1) at x = 2e8 give f = ln 2 / ln 4 = 0.5 and a result of 2,
            // the geometric mean; a straight line would give 3.
            const double f = std::log(x / x0) / std::log(x1 / x0);
            return std::exp(std::log(y0) + f * (std::log(y1) - std::log(y0)));
        }
        // Reached for instance in a first interval that starts at x = 0, where the logarithm does
        // not exist.
        return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
    }
    return rows.back()[1];
}

// Turns a failed lookup into an exception that names the missing data. The reference points into
// the EndlFile and is valid only as long as its tables are.
const EndlTable& Require(const EndlTable* table, int Z, const char* what)
{
    if (!table)
        throw EPhotonSourceError(std::string("EPDL97/EADL has no ") + what + " for Z = " + std::to_string(Z));
    return *table;
}

// The other subshell of the same orbital (j = l -/+ 1/2, xraylib shell numbering), -1 for s shells.
int ProfilePartner(int shell)
{
    constexpr int pairs[][2] = {{L2_SHELL, L3_SHELL}, {M2_SHELL, M3_SHELL}, {M4_SHELL, M5_SHELL},
                                {N2_SHELL, N3_SHELL}, {N4_SHELL, N5_SHELL}, {N6_SHELL, N7_SHELL},
                                {O2_SHELL, O3_SHELL}, {O4_SHELL, O5_SHELL}, {O6_SHELL, O7_SHELL},
                                {P2_SHELL, P3_SHELL}, {P4_SHELL, P5_SHELL}};
    for (const auto& pair : pairs) {
        if (pair[0] == shell)
            return pair[1];
        if (pair[1] == shell)
            return pair[0];
    }
    return -1;
}

// Z = 1 to 100, the range for which tables are kept; fallback lookups above it find nothing.
std::vector<int> AllElements()
{
    std::vector<int> z(100);
    std::iota(z.begin(), z.end(), 1);
    return z;
}

} // namespace

// Reads both files in full, keeping only the listed reactions. A missing or malformed file throws,
// so an object that exists has both loaded.
AtomicData::AtomicData(const std::filesystem::path& epdlFolder)
{
    const std::vector<int> elements = AllElements();
    const int scattering[] = {ReactionScattering};
    const int atomic[] = {ReactionAtomic, ReactionTransition};
    FEpdl = EndlFile::Read(epdlFolder / "EPDL97.DAT", elements, scattering);
    FEadl = EndlFile::Read(epdlFolder / "EADL.DAT", elements, atomic);
}

double AtomicData::AtomicWeight(int Z) const
{
    if (const auto a = Xrl([&](xrl_error** e) { return ::AtomicWeight(Z, e); }); a && *a > 0.0)
        return *a;
    if (Z == 104)
        return 267.0; // rutherfordium: mass number of its longest-lived isotope (IUPAC)
    throw EPhotonSourceError("No atomic weight for Z = " + std::to_string(Z));
}

// Decided subshell by subshell: one element may mix xraylib and EADL energies. What neither source
// knows stays 0.
std::array<double, AtomicData::Subshells> AtomicData::BindingEnergies(int Z) const
{
    std::array<double, Subshells> binding{};
    // Null above Z = 100 or when EADL has no such table; xraylib is then the only source.
    const EndlTable* eadl = Z <= 100 ? FEadl.Find(Z, ReactionAtomic, PropertyBinding) : nullptr;
    for (int s = 0; s < Subshells; ++s) {
        if (const auto e = Xrl([&](xrl_error** err) { return EdgeEnergy(Z, s, err); }); e && *e > 0.0) {
            binding[static_cast<std::size_t>(s)] = *e;
            continue;
        }
        if (eadl)
            for (const auto& row : eadl->Rows)
                if (row.size() >= 2 && SubshellOfEadl(static_cast<int>(row[0])) == s)
                    binding[static_cast<std::size_t>(s)] = row[1] * 1000.0; // MeV -> keV
    }
    return binding;
}

// Index s of the result is the subshell that fills the vacancy. The source is chosen by Z alone:
// up to 98 a missing yield gives all zeros and missing rates give single zeros, without turning to
// EADL.
std::array<double, AtomicData::Subshells> AtomicData::KRadiativeProbabilities(int Z) const
{
    std::array<double, Subshells> p{};
    if (Z <= LastXraylibFluorescence) {
        const double yield = Xrl([&](xrl_error** e) { return FluorYield(Z, K_SHELL, e); }).value_or(0.0);
        if (yield <= 0.0)
            return p;
        // xraylib's K line macros: KL1 (-1) .. KN7 (-15) end in subshells 1..15, KO1 (-17) .. KO7
        // (-23) in 16..22, KP1 (-25) .. KP5 (-29) in 23..27.
        for (int line = -1; line >= -29; --line) {
            // KO (-16) and KP (-24) stand for whole groups of lines and have no single final
            // subshell.
            if (line == KO_LINE || line == KP_LINE)
                continue;
            // Each skipped group macro shifts the numbering by one: KN7 at -15 gives 15, KO1 at
            // -17 gives 16, KP1 at -25 gives 23.
            const int final = line >= -15 ? -line : line >= -23 ? -line - 1 : -line - 2;
            const double rate = Xrl([&](xrl_error** e) { return RadRate(Z, line, e); }).value_or(0.0);
            p[static_cast<std::size_t>(final)] = yield * rate;
        }
        return p;
    }
    // EADL: rows (final subshell designator, probability per vacancy, energy) of the K vacancy.
    for (const EndlTable* t : FEadl.FindAll(Z, ReactionTransition, PropertyRadiative)) {
        // There is one table per subshell holding the vacancy, told apart by X1; only designator
        // 1, the K shell, is wanted.
        if (t->X1 != 1.0)
            continue;
        for (const auto& row : t->Rows) {
            // Short rows and designators outside the 28 subshells give -1 and are left out.
            const int final = row.size() >= 2 ? SubshellOfEadl(static_cast<int>(row[0])) : -1;
            if (final >= 0)
                p[static_cast<std::size_t>(final)] += row[1];
        }
    }
    return p;
}

// Falls through to EPDL97 for three reasons: Z above 98, q above 10, or a value from xraylib that
// is an error or not positive.
double AtomicData::FormFactor(int Z, double q) const
{
    if (Z <= LastXraylibFluorescence && q <= XraylibFormFactorLimit)
        if (const auto f = Xrl([&](xrl_error** e) { return FF_Rayl(Z, q, e); }); f && *f > 0.0)
            return *f;
    // 1 1/angstrom is 1e8 1/cm, the unit of the table's x column.
    return InterpolateEndl(Require(FEpdl.Find(Z, ReactionScattering, PropertyFormFactor), Z, "form factor"),
                           q * 1e8);
}

// Works like FormFactor but without an upper limit on q for xraylib.
double AtomicData::ScatteringFunction(int Z, double q) const
{
    if (Z <= LastXraylibFluorescence)
        if (const auto s = Xrl([&](xrl_error** e) { return SF_Compt(Z, q, e); }); s && *s > 0.0)
            return *s;
    return InterpolateEndl(
        Require(FEpdl.Find(Z, ReactionScattering, PropertyScatteringFunction), Z, "scattering function"),
        q * 1e8);
}

// Works in three steps: collect the occupancies, merge those of shells without a profile into
// shells that have one, then sample the profiles. Merging keeps the total number of electrons.
std::vector<AtomicData::Shell> AtomicData::ComptonShells(int Z, std::span<const double> momentumGrid) const
{
    // Occupancies per xraylib shell (0..30).
    constexpr int XraylibShells = 31;
    std::array<double, XraylibShells> occupancy{};
    bool found = false;
    // One occupied shell is enough to accept xraylib's configuration; EADL replaces it as a whole
    // and never fills single gaps.
    for (int s = 0; s < XraylibShells; ++s)
        if (const auto o = Xrl([&](xrl_error** e) { return ElectronConfig(Z, s, e); }); o && *o > 0.0) {
            occupancy[static_cast<std::size_t>(s)] = *o;
            found = true;
        }
    if (!found) {
        const EndlTable& t = Require(FEadl.Find(Z, ReactionAtomic, PropertyOccupancy), Z, "occupancies");
        for (const auto& row : t.Rows) {
            const int s = row.size() >= 2 ? XraylibShellOfEadl(static_cast<int>(row[0])) : -1;
            // Skipping such a row would lose electrons from the total, so it is an error here,
            // unlike in the radiative table.
            if (s < 0)
                throw EPhotonSourceError("EADL occupancy of Z = " + std::to_string(Z) + " names subshell " +
                                         std::to_string(row[0]) + ", which has no xraylib shell");
            occupancy[static_cast<std::size_t>(s)] += row[1];
        }
    }
    // Probes at a momentum of 1 a.u.; having a value there counts as having a profile.
    const auto hasProfile = [&](int s) {
        return Xrl([&](xrl_error** e) { return ComptonProfile_Partial(Z, s, 1.0, e); }).has_value();
    };
    // Electrons of a subshell without a profile go to the other subshell of its orbital, failing that
    // to the outermost shell with a profile (a loosely bound valence orbital xraylib does not list).
    int outermost = -1;
    // Runs upwards without a break, so the last hit, the highest shell number, remains.
    for (int s = 0; s < XraylibShells; ++s)
        if (occupancy[static_cast<std::size_t>(s)] > 0.0 && hasProfile(s))
            outermost = s;
    if (outermost < 0)
        throw EPhotonSourceError("xraylib has no Compton profile for any shell of Z = " + std::to_string(Z));
    // A separate array, so that electrons already moved are not moved again. With 2 electrons in
    // L2 and 4 in L3, and a profile only for L3, L3 ends with 6 and L2 with 0.
    std::array<double, XraylibShells> merged{};
    for (int s = 0; s < XraylibShells; ++s) {
        const double o = occupancy[static_cast<std::size_t>(s)];
        if (o <= 0.0)
            continue;
        int target = s;
        if (!hasProfile(s)) {
            target = ProfilePartner(s);
            if (target < 0 || !hasProfile(target))
                target = outermost;
        }
        merged[static_cast<std::size_t>(target)] += o;
    }
    const std::array<double, Subshells> binding = BindingEnergies(Z);
    std::vector<Shell> shells;
    for (int s = 0; s < XraylibShells; ++s) {
        if (merged[static_cast<std::size_t>(s)] <= 0.0)
            continue;
        Shell shell;
        shell.Subshell = s;
        shell.Occupancy = merged[static_cast<std::size_t>(s)];
        // Merged electrons take the binding energy of the shell that receives them. Shells 28 to
        // 30 lie beyond the binding table and get 0.
        shell.Binding = s < Subshells ? binding[static_cast<std::size_t>(s)] : 0.0;
        for (double p : momentumGrid) {
            const auto j = Xrl([&](xrl_error** e) { return ComptonProfile_Partial(Z, s, p, e); });
            // Written as a negated comparison so that NaN is rejected too.
            if (!j || !(*j > 0.0))
                throw EPhotonSourceError("xraylib gives no positive Compton profile for shell " +
                                         std::to_string(s) + " of Z = " + std::to_string(Z) + " at " +
                                         std::to_string(p) + " a.u.");
            shell.Profile.push_back(*j);
        }
        shells.push_back(std::move(shell));
    }
    return shells;
}

} // namespace photondata
