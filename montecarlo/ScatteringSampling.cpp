// Compton and Rayleigh sampling of GLECS_MATERIAL.
#include "Scattering.h"

#include "QuickFunctions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace transport {

namespace {
// 10^y, by the exponential (cheaper than the general power).
double Exp10(double y)
{
    return std::exp(y * std::numbers::ln10);
}
} // namespace

inline GLECS_MATERIAL::ChoicePlace GLECS_MATERIAL::ChoiceAt(double energy) const
{
    const std::size_t n = FElements.size();
    const auto bits = std::bit_cast<std::uint64_t>(energy);
    // Unsigned: energies below the table land beyond its end as well.
    const std::uint64_t i = (bits >> ChoiceShift) - FChoiceFirst;
    if (i < FChoiceIntervals) {
        const double* low = FChoiceTable.data() + i * n;
        return {low, low + n, static_cast<double>(bits & ChoicePlaceMask) * ChoicePlaceScale};
    }
    const double* end = FChoiceTable.data() + (energy < ComptonTableFirst ? 0 : FChoiceIntervals * n);
    return {end, end, 0.0};
}

inline int GLECS_MATERIAL::ChooseElement(double energy, RandomStream& rng) const
{
    const int n = static_cast<int>(FElements.size());
    if (n <= 1)
        return 0;
    // The first element whose cumulated share exceeds u; the last one's is 1.
    const ChoicePlace at = ChoiceAt(energy);
    const double u = rng.Next();
    for (int i = 0; i + 1 < n; ++i)
        if (at.Low[i] + at.Place * (at.High[i] - at.Low[i]) > u)
            return i;
    return n - 1;
}

double GLECS_MATERIAL::ComptonShare(int i, double energy) const
{
    if (FElements.size() <= 1)
        return 1.0;
    const ChoicePlace at = ChoiceAt(energy);
    const auto cumulated = [&](int j) { return at.Low[j] + at.Place * (at.High[j] - at.Low[j]); };
    return std::max(0.0, cumulated(i) - (i > 0 ? cumulated(i - 1) : 0.0));
}

inline std::size_t GLECS_MATERIAL::SegmentOf(const Element& el, double u)
{
    std::size_t j = el.MomentumGuide.Start(u);
    // The first segment whose end reaches u, as the shell choice takes the first shell whose
    // cumulated share does; the last segment's end is infinite.
    while (el.MomentumEnd[j] < u)
        ++j;
    return j;
}

GLECS_MATERIAL::ShellMomentum GLECS_MATERIAL::DrawShellMomentum(int i, double u) const
{
    const Element& el = FElements[static_cast<std::size_t>(i)];
    if (el.MomentumSegments.empty())
        return {};
    const Element::MomentumSegment& segment = el.MomentumSegments[SegmentOf(el, u)];
    return {segment.Shell, (segment.Momentum + (u - segment.Reference) * segment.Slope) / FineStructure};
}

// Table lookup on the momentum-transfer grid, log-log between the two bracketing points; the first
// value below the grid, the last at or above its end.
double GLECS_MATERIAL::LogGridLookup(std::span<const double> logValues, double x) const
{
    const std::size_t last = FX.size() - 1;
    if (!(x >= FX[0]))
        return Exp10(logValues[0]);
    if (x >= FX[last])
        return Exp10(logValues[last]);
    const double lx = std::log10(x);
    std::size_t j = 1 + static_cast<std::size_t>(FBinsPerDecade * (lx - FLogX[0]));
    j = std::min(j, last);
    double f = (lx - FLogX[j - 1]) / (FLogX[j] - FLogX[j - 1]);
    f = std::clamp(f, 0.0, 1.0);
    if (f == 0.0)
        return Exp10(logValues[j - 1]);
    if (f == 1.0)
        return Exp10(logValues[j]);
    return Exp10((1.0 - f) * logValues[j - 1] + f * logValues[j]);
}

double GLECS_MATERIAL::ScatteringFunction(int i, double x) const
{
    return LogGridLookup(FElements[static_cast<std::size_t>(i)].LogS, x);
}

double GLECS_MATERIAL::RayleighDistribution(int i, double x) const
{
    return LogGridLookup(FElements[static_cast<std::size_t>(i)].LogRayleighCdf, x);
}

std::span<const double> GLECS_MATERIAL::ProfileDistribution(int i, int s) const
{
    return FElements[static_cast<std::size_t>(i)].ProfileCdf[static_cast<std::size_t>(s)];
}

inline GLECS_MATERIAL::Broadened GLECS_MATERIAL::Broaden(const Element& el, double E, double cosTheta,
                                                         double oneMinusCos, double free,
                                                         RandomStream& rng) const
{
    // A shell, an electron momentum from its profile, the energy from momentum conservation; bounded
    // number of tries. The energy is a root (K +- sqrt D) E / J of the conservation's quadratic,
    // J > 0 (G >= 1, p below 1): the tests run on the numerator, the division waits for the accepted
    // root.
    const double G = 1.0 + oneMinusCos * E / ElectronMass;
    const int tries = el.MomentumSegments.empty() ? 0 : MaxDopplerTries;
    for (int attempt = 0; attempt < tries; ++attempt) {
        // The shell and the momentum (units of m_e c) from one number.
        const double u = rng.Next();
        const Element::MomentumSegment& segment = el.MomentumSegments[SegmentOf(el, u)];
        const double p = segment.Momentum + (u - segment.Reference) * segment.Slope;
        const double p2 = p * p;
        const double J = G * G - p2;
        const double K = G - p2 * cosTheta;
        const double D = K * K - J + p2 * J;
        if (D < 0.0)
            continue;
        const double root = std::sqrt(D);
        // One number for the root (its half) and for the acceptance (its place within the half, again
        // uniform): the energy is kept with probability energy / (E - U).
        const double v = 2.0 * rng.Next();
        const bool upper = v >= 1.0;
        const double energyJ = (upper ? K + root : K - root) * E; // the candidate energy times J
        const double U = el.Binding[static_cast<std::size_t>(segment.Shell)];
        const double roomJ = (E - U) * J;
        if (energyJ >= 0.0 && energyJ <= roomJ && (upper ? v - 1.0 : v) * roomJ <= energyJ)
            return {std::min(energyJ / J, E - U), U, segment.Shell};
    }
    return {free, 0.0, -1};
}

GLECS_MATERIAL::ComptonSample GLECS_MATERIAL::SampleCompton(double energy, RandomStream& stream) const
{
    // The generator's state in a local copy, which the compiler keeps in registers through the
    // trials (the caller's may be seen by any store or call); handed back at the end.
    RandomStream rng = stream;
    ComptonSample out;
    const double E = energy * 0.001; // GeV
    const double k = E / ElectronMass;
    const double a = 1.0 + 2.0 * k;
    const double logA = quick::Log(a);
    out.Element = ChooseElement(energy, rng);
    const Element& el = FElements[static_cast<std::size_t>(out.Element)];

    // Klein-Nishina by the mixture 1/eps + eps and rejection, times S(x, Z)/Z. The number that picks
    // the mixture's part is uniform again within the part it picked, and draws eps there: in the 1/eps
    // part u branch is uniform between 0 and log a, in the other (u branch - log a) / (branch - log a)
    // between 0 and 1.
    const double branch = logA + 0.5 * (1.0 - 1.0 / (a * a));
    const double perRest = 1.0 / (branch - logA);
    const double toX = E / HC, toX2 = 0.5 * toX * toX; // x^2 = toX2 (1 - cos theta)
    double epsilon, oneMinusCos;
    for (;;) {
        const double pick = rng.Next() * branch;
        if (pick > logA) {
            double v = (pick - logA) * perRest;
            if (rng.Next() * (k + 1.0) <= k)
                v = std::max(v, rng.Next());
            epsilon = 1.0 / a + (1.0 - 1.0 / a) * v;
        } else {
            epsilon = quick::Exp(pick) / a;
        }
        oneMinusCos = (1.0 - epsilon) * ElectronMass / (epsilon * E);
        double sin2 = oneMinusCos * (2.0 - oneMinusCos);
        if (sin2 < 0.0)
            sin2 = 0.0;
        const double g = 1.0 - epsilon * sin2 / (1.0 + epsilon * epsilon);
        // Accepted when u <= g S(x)/Z. The bounds of the lookup over the bin of x^2 decide most trials
        // without it, with the same outcome as the lookup.
        const double u = rng.Next();
        const Element::Bounds& bounds = el.SBounds[SquareBin(oneMinusCos * toX2)];
        if (u > g * bounds.High)
            continue;
        if (u <= g * bounds.Low || u <= g * LogGridLookup(el.LogS, std::sqrt(oneMinusCos / 2.0) * toX))
            break;
    }
    const double cosTheta = 1.0 - oneMinusCos;
    out.CosTheta = cosTheta;

    const Broadened b = Broaden(el, E, cosTheta, oneMinusCos, epsilon * E, rng);
    out.Energy = b.Energy * 1000.0;
    out.Binding = b.Binding * 1000.0;
    out.Shell = b.Shell;
    out.Phi = UniformAzimuth(rng);
    stream = rng;
    return out;
}

GLECS_MATERIAL::RayleighPoint GLECS_MATERIAL::RayleighAt(const Element& e, double x) const
{
    RayleighPoint p;
    const std::vector<double>& cdf = e.RayleighCdf;
    const std::size_t last = FX.size() - 1;
    if (!(x < FX[last])) {
        p.C = cdf[last];
        p.Interval = last + 1;
        return p;
    }
    if (!(x >= FX[0])) {
        const double r = x > 0.0 ? x / FX[0] : 0.0;
        p.Slope = 2.0;
        p.C = cdf[0] * r * r;
        p.Derivative = 2.0 * cdf[0] * r / FX[0];
        return p;
    }
    // The interval of the table lookup, made sure to hold x.
    const double lx = std::log10(x);
    std::size_t j = std::min(last, 1 + static_cast<std::size_t>(FBinsPerDecade * (lx - FLogX[0])));
    while (j < last && x > FX[j])
        ++j;
    while (j > 1 && x < FX[j - 1])
        --j;
    p.Interval = j;
    const double width = FLogX[j] - FLogX[j - 1];
    const double f = std::clamp((lx - FLogX[j - 1]) / width, 0.0, 1.0);
    p.C = Exp10((1.0 - f) * e.LogRayleighCdf[j - 1] + f * e.LogRayleighCdf[j]);
    p.Slope = cdf[j] > cdf[j - 1] && cdf[j - 1] > 0.0 ? (e.LogRayleighCdf[j] - e.LogRayleighCdf[j - 1]) / width
                                                      : 0.0;
    p.Derivative = p.Slope * p.C / x;
    return p;
}

double GLECS_MATERIAL::RayleighAngularIntegral(const Element& e, double xMax) const
{
    // (1 + cos^2) = 2 - 4 (x/xMax)^2 + 4 (x/xMax)^4: the integrals of 1, x^2 and x^4 against dC.
    const RayleighPoint p = RayleighAt(e, xMax);
    const std::size_t j = p.Interval;
    double m2, m4;
    if (j == 0) {
        m2 = 0.5 * p.C * xMax * xMax;
        m4 = p.C * xMax * xMax * xMax * xMax / 3.0;
    } else if (j >= FX.size()) {
        m2 = e.RayleighMoment2.back();
        m4 = e.RayleighMoment4.back();
    } else {
        const double s = p.Slope, c0 = e.RayleighCdf[j - 1];
        const double a2 = FX[j - 1] * FX[j - 1], b2 = xMax * xMax;
        m2 = e.RayleighMoment2[j - 1] + s / (s + 2.0) * (p.C * b2 - c0 * a2);
        m4 = e.RayleighMoment4[j - 1] + s / (s + 4.0) * (p.C * b2 * b2 - c0 * a2 * a2);
    }
    const double inverse2 = 1.0 / (xMax * xMax);
    return 2.0 * p.C - 4.0 * m2 * inverse2 + 4.0 * m4 * inverse2 * inverse2;
}

int GLECS_MATERIAL::ChooseRayleighElement(double xMax, RandomStream& rng) const
{
    const int n = static_cast<int>(FElements.size());
    if (n <= 1)
        return 0;
    // Weights n_i sigma_i: atoms per gram times the element's coherent cross-section at the energy.
    const auto weight = [&](int i) {
        const Element& e = FElements[static_cast<std::size_t>(i)];
        return e.RayleighWeight > 0.0 ? e.RayleighWeight * RayleighAngularIntegral(e, xMax) : 0.0;
    };
    constexpr int Kept = 32; // weights of small mixtures are kept; larger ones are computed again
    double cumulated[Kept];
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        sum += weight(i);
        if (i < Kept)
            cumulated[i] = sum;
    }
    const double target = rng.Next() * sum;
    double running = 0.0;
    for (int i = 0; i < n; ++i) {
        running = i < Kept ? cumulated[i] : running + weight(i);
        if (running > target)
            return i;
    }
    return n - 1;
}

double GLECS_MATERIAL::RayleighDensity(double energy, double cosTheta) const
{
    const double xMax = energy * 0.001 / HC;
    const double c = std::clamp(cosTheta, -1.0, 1.0);
    const double x = xMax * std::sqrt(0.5 * (1.0 - c));
    // The sampled x has the density C'(x) / C(xMax) and is kept with (1 + cos^2) / 2; per unit
    // cosine dx = xMax^2 / (4 x) dcos. With several elements each enters with its choice weight.
    double numerator = 0.0, denominator = 0.0;
    const bool single = FElements.size() <= 1;
    for (const Element& e : FElements) {
        const double weight = single ? 1.0 : e.RayleighWeight;
        if (!(weight > 0.0) || e.RayleighCdf.empty())
            continue;
        const RayleighPoint p = RayleighAt(e, x);
        // C'(x) / x, finite at x = 0 where C ~ x^2.
        const double perX = p.Interval == 0 ? 2.0 * e.RayleighCdf[0] / (FX[0] * FX[0]) : p.Derivative / x;
        numerator += weight * perX;
        denominator += weight * RayleighAngularIntegral(e, xMax);
    }
    if (!(denominator > 0.0))
        return 0.0;
    return 0.25 * xMax * xMax * (1.0 + c * c) * numerator / denominator;
}

double GLECS_MATERIAL::ComptonIntegral(int i, double energy) const
{
    const Element& e = FElements[static_cast<std::size_t>(i)];
    if (e.LogComptonIntegral.empty())
        return 0.0;
    const double at = std::log10(energy / ComptonTableFirst) * ComptonTablePerDecade;
    const double last = static_cast<double>(e.LogComptonIntegral.size() - 1);
    if (!(at >= 0.0 && at <= last))
        return ComptonQuadrature(e, energy);
    // Linear in log10 of both: exact where the integral goes as a power of the energy.
    const auto j = std::min(static_cast<std::size_t>(at), e.LogComptonIntegral.size() - 2);
    const double f = at - static_cast<double>(j);
    return Exp10((1.0 - f) * e.LogComptonIntegral[j] + f * e.LogComptonIntegral[j + 1]);
}

double GLECS_MATERIAL::ComptonDensity(double energy, double cosTheta) const
{
    const double c = std::clamp(cosTheta, -1.0, 1.0);
    const double E = energy * 0.001; // GeV
    const double x = std::sqrt(0.5 * (1.0 - c)) * E / HC;
    double sum = 0.0;
    for (std::size_t i = 0; i < FElements.size(); ++i) {
        const double share = ComptonShare(static_cast<int>(i), energy);
        const Element& e = FElements[i];
        if (!(share > 0.0) || e.LogS.empty())
            continue;
        const double integral = ComptonIntegral(static_cast<int>(i), energy);
        if (integral > 0.0)
            sum += share * LogGridLookup(e.LogS, x) / integral;
    }
    return KleinNishina(E / ElectronMass, c) * sum;
}

GLECS_MATERIAL::ComptonDirection GLECS_MATERIAL::ComptonToward(double energy, double cosTheta,
                                                               RandomStream& stream) const
{
    RandomStream rng = stream; // in registers, as in SampleCompton
    ComptonDirection out;
    const double c = std::clamp(cosTheta, -1.0, 1.0);
    const double E = energy * 0.001; // GeV
    const double k = E / ElectronMass, oneMinusCos = 1.0 - c;
    const double x = std::sqrt(0.5 * oneMinusCos) * E / HC;
    // Each element's part of the density; the element struck is drawn in proportion to them.
    constexpr int Kept = 32; // parts of small mixtures are kept; larger ones are computed again
    double cumulated[Kept];
    const auto part = [&](std::size_t i) {
        const double share = ComptonShare(static_cast<int>(i), energy);
        const Element& e = FElements[i];
        if (!(share > 0.0) || e.LogS.empty())
            return 0.0;
        const double integral = ComptonIntegral(static_cast<int>(i), energy);
        return integral > 0.0 ? share * LogGridLookup(e.LogS, x) / integral : 0.0;
    };
    const std::size_t n = FElements.size();
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += part(i);
        if (i < Kept)
            cumulated[i] = sum;
    }
    if (!(sum > 0.0)) {
        stream = rng;
        return out;
    }
    std::size_t chosen = 0;
    if (n > 1) {
        const double target = rng.Next() * sum;
        double running = 0.0;
        for (chosen = 0; chosen + 1 < n; ++chosen) {
            running = chosen < Kept ? cumulated[chosen] : running + part(chosen);
            if (running > target)
                break;
        }
    }
    out.Density = KleinNishina(k, c) * sum;
    const double free = E / (1.0 + k * oneMinusCos);
    out.Energy = Broaden(FElements[chosen], E, c, oneMinusCos, free, rng).Energy * 1000.0;
    stream = rng;
    return out;
}

double GLECS_MATERIAL::RayleighCrossSection(int i, double energy) const
{
    constexpr double ElectronRadius = 2.8179403262e-13; // cm
    const Element& e = FElements[static_cast<std::size_t>(i)];
    if (e.RayleighCdf.empty())
        return 0.0;
    const double xMax = energy * 0.001 / HC;
    // dcos = 4 x dx / xMax^2 and x F^2 dx = RayleighIntegral dC; x in 1/angstrom.
    return std::numbers::pi * ElectronRadius * ElectronRadius * 4.0 / (xMax * xMax) * e.RayleighIntegral *
           RayleighAngularIntegral(e, xMax);
}

GLECS_MATERIAL::RayleighSample GLECS_MATERIAL::SampleRayleigh(double energy, RandomStream& stream) const
{
    RandomStream rng = stream; // in registers, as in SampleCompton
    RayleighSample out;
    const double E = energy * 0.001; // GeV
    const double xMax = E / HC;
    out.Element = ChooseRayleighElement(xMax, rng);
    const Element& el = FElements[static_cast<std::size_t>(out.Element)];
    const double cMax = LogGridLookup(el.LogRayleighCdf, xMax);
    const std::vector<double>& cdf = el.RayleighCdf;
    const std::size_t last = cdf.size() - 1;
    double cosTheta;
    for (;;) {
        const double R = cMax * rng.Next();
        double x;
        if (R < cdf[0]) {
            // Below the grid F is its value at 0: C grows as x^2.
            x = FX[0] * std::sqrt(R / cdf[0]);
        } else {
            // The first point above R from index 1 on.
            std::size_t i = std::max<std::size_t>(1, el.RayleighGuide.Start(R));
            while (i < last && !(cdf[i] > R))
                ++i;
            if (cdf[i] == cdf[i - 1]) {
                x = FX[i];
            } else {
                const double f = (std::log10(R) - el.LogRayleighCdf[i - 1]) /
                                 (el.LogRayleighCdf[i] - el.LogRayleighCdf[i - 1]);
                x = Exp10(FLogX[i - 1] + f * (FLogX[i] - FLogX[i - 1]));
            }
        }
        const double ratio = x / xMax;
        cosTheta = 1.0 - 2.0 * ratio * ratio;
        if (rng.Next() <= 0.5 * (1.0 + cosTheta * cosTheta))
            break;
    }
    out.CosTheta = std::clamp(cosTheta, -1.0, 1.0);
    out.Phi = UniformAzimuth(rng);
    stream = rng;
    return out;
}

void GLECS_MATERIAL::Compton(const Photon& photon, RandomStream& rng, ParticleStack& stack) const
{
    const ComptonSample s = SampleCompton(photon.Energy, rng);
    Photon scattered = photon;
    scattered.Energy = s.Energy;
    RotateDirection(s.CosTheta, s.Phi.Cos, s.Phi.Sin, scattered.Direction);
    stack.Push(scattered);

    // The recoil electron takes the momentum the photon gave up (energies as momenta, c = 1).
    Photon electron = photon;
    electron.Kind = KindRecoilElectron;
    electron.Energy = std::max(0.0, photon.Energy - s.Energy - s.Binding);
    const Vec3 momentum = photon.Energy * photon.Direction - s.Energy * scattered.Direction;
    const double norm = std::sqrt(Dot(momentum, momentum));
    if (norm > 0.0)
        electron.Direction = (1.0 / norm) * momentum;
    stack.Push(electron);
}

void GLECS_MATERIAL::Rayleigh(const Photon& photon, RandomStream& rng, ParticleStack& stack) const
{
    const RayleighSample s = SampleRayleigh(photon.Energy, rng);
    Photon scattered = photon;
    RotateDirection(s.CosTheta, s.Phi.Cos, s.Phi.Sin, scattered.Direction);
    stack.Push(scattered);
}

} // namespace transport
