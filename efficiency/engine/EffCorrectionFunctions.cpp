/*
 * Computes correction factors for measured efficiencies from the optical thickness x = mu Ro Thick
 * of materials and container layers. The small slab functions at the top supply the
 * self-absorption factor, its inverse and its logarithmic slope, and the public functions combine
 * them with coefficients interpolated from the materials' tables. Results go back through
 * reference arguments, and no state is kept between calls.
 */
#include "EffCorrectionFunctions.h"

#include <algorithm>
#include <cmath>

namespace effreg {

namespace {

// g(x) = x / (1 - e^(-x)), the inverse of the self-absorption factor of a slab of optical
// thickness x; 1 at x = 0.
double InverseSelfAbsorption(double x)
{
    // expm1 keeps the digits that 1 - e^(-x) would lose to cancellation for small x.
    return x == 0 ? 1.0 : x / -std::expm1(-x);
}

// d ln g / dx = 1/x - 1/(e^x - 1); 1/2 at x = 0 (series below 1e-6).
double LogSlope(double x)
{
    // Near 0 both terms of the closed form grow like 1/x and cancel, so their difference would be
    // mostly rounding error.
    if (std::abs(x) < 1e-6)
        return 0.5 - x / 12.0;
    return 1.0 / x - 1.0 / std::expm1(x);
}

// Self-absorption factor (1 - e^(-x)) / x of a slab; 1 at x = 0.
double SelfAbsorption(double x)
{
    return x == 0 ? 1.0 : -std::expm1(-x) / x;
}

// A layer without a table gives 0, which the callers treat as no attenuation.
double LayerMu(const TLayer& Layer, double Energy)
{
    return Layer.LinesList().Count() > 0 ? Layer.LinesList().InterpolateSection(Energy) : 0.0;
}

} // namespace

void SelfAbsorptionRatio(double& K, double& dK, double MuOld, double MuNew, double dMuOld, double dMuNew,
                         double RoOld, double RoNew, double Thick, double DThick)
{
    if (MuOld == MuNew && RoOld == RoNew) {
        K = 1;
        dK = 0;
        return;
    }
    const double a = MuOld * RoOld * Thick;
    const double b = MuNew * RoNew * Thick;
    // With a = 1 and b = 2, g is 1.582 and 2.313, so K = 0.684: the thicker new material absorbs
    // more of its own radiation.
    K = InverseSelfAbsorption(a) / InverseSelfAbsorption(b);
    // ln K = ln g(a) - ln g(b): each coefficient enters one term, the thickness both.
    const double ha = LogSlope(a) * a, hb = LogSlope(b) * b;
    // A zero divisor also makes its optical thickness 0, and with it ha or hb, so replacing the
    // ratio by 0 loses no contribution.
    const double rMuOld = MuOld != 0 ? dMuOld / MuOld : 0.0;
    const double rMuNew = MuNew != 0 ? dMuNew / MuNew : 0.0;
    const double rThick = Thick != 0 ? DThick / Thick : 0.0;
    // The thickness is shared, so its effects on a and b partly cancel; hence the difference ha -
    // hb rather than two separate squares.
    const double t1 = ha * rMuOld, t2 = hb * rMuNew, t3 = (ha - hb) * rThick;
    dK = std::abs(K) * std::sqrt(t1 * t1 + t2 * t2 + t3 * t3);
}

void EdgeSelfAbsorptionRatio(const TMaterial& Material, double& Energy, double& Coefficient, double Thick)
{
    Energy = 0;
    Coefficient = 1;
    if (Thick == 0 || Material.ElementCount() == 0)
        return;
    // On equal atomic numbers the first element stays chosen. Only this element's edges are looked
    // at, even when it has none and a lighter one does.
    int heavy = 0;
    for (int i = 1; i < Material.ElementCount(); ++i)
        if (Material.GetElement(i)->Number() > Material.GetElement(heavy)->Number())
            heavy = i;
    const TLinesList& table = Material.GetElement(heavy)->Absorption();
    // The edge is a pair of lines at one energy (flags 1 and -1, or two equal energies).
    double edgeMeV = 0, low = 0, high = 0;
    // Keeps the pair of highest energy, whatever the order of edges in the table; low and high are
    // sorted because either side may come first.
    for (int i = 0; i + 1 < table.Count(); ++i) {
        const TLine& l1 = table.GetLineByIdx(i);
        const TLine& l2 = table.GetLineByIdx(i + 1);
        if (l1.Energy == l2.Energy && l1.Energy > edgeMeV &&
            (l1.Egde != 0 || l2.Egde != 0 || l1.Section != l2.Section)) {
            edgeMeV = l1.Energy;
            low = std::min(l1.Section, l2.Section);
            high = std::max(l1.Section, l2.Section);
        }
    }
    if (edgeMeV <= 0 || low == high)
        return;
    // The tables hold MeV, while InterpolateSection and the result use keV.
    const double edgeKeV = edgeMeV * 1000.0;
    double muBelow = 0, muAbove = 0;
    for (int i = 0; i < Material.ElementCount(); ++i) {
        const TElement* e = Material.GetElement(i);
        if (i == heavy) {
            // The heavy element takes the two sides of its jump directly, since one interpolated
            // value at the edge energy could not give both. The other elements add the same amount
            // to each side.
            muBelow += e->Part() * low;
            muAbove += e->Part() * high;
        } else {
            const double mu = e->Absorption().InterpolateSection(edgeKeV);
            muBelow += e->Part() * mu;
            muAbove += e->Part() * mu;
        }
    }
    const double ro = Material.Density();
    Energy = edgeKeV;
    // Optical thicknesses of 0.5 below and 2 above the edge give 0.787 / 0.432 = 1.82.
    Coefficient = SelfAbsorption(muBelow * ro * Thick) / SelfAbsorption(muAbove * ro * Thick);
}

void LayersTransmissionCorrection(const TLayersList& Layers, bool SourceInLayer, double& K, double& dK,
                                  double Height, double Distance, double EffDistance, double Energy)
{
    K = 1;
    dK = 0;
    if (Layers.Count() == 0)
        return;
    double totalWidth = 0;
    for (int i = 0; i < Layers.Count(); ++i)
        totalWidth += Layers.GetLayerByIdx(i)->Width();
    const double L = totalWidth + Distance + EffDistance;
    // A slanted path lengthens each layer alike: L = 4 and Height = 3 give 5 / 4 = 1.25. L
    // includes the first layer's width even when the loop below leaves that layer out.
    const double obliquity = L > 0 ? std::sqrt(L * L + Height * Height) / L : 1.0;
    double exponent = 0, variance = 0;
    for (int i = SourceInLayer ? 1 : 0; i < Layers.Count(); ++i) {
        const TLayer& layer = *Layers.GetLayerByIdx(i);
        const double mu = LayerMu(layer, Energy);
        if (mu <= 0 || layer.Ro() <= 0)
            continue;
        const double x = mu * layer.Ro() * layer.Width() * obliquity;
        const double dxMu = x * AttenuationRelUncertainty;
        const double dxWidth = mu * layer.Ro() * layer.DWidth() * obliquity;
        exponent += x;
        // Layers are treated as independent, so their variances add. For a single x = 0.4 with
        // exact width, dx = 0.01, K = 0.670 and dK = 0.0067.
        variance += dxMu * dxMu + dxWidth * dxWidth;
    }
    K = std::exp(-exponent);
    dK = K * std::sqrt(variance);
}

// Unlike LayersTransmissionCorrection, the early returns leave K and dK untouched, so the caller
// must set them beforehand.
void FirstLayerCorrection(const TLayersList& Layers, bool SourceInLayer, double& K, double& dK,
                          double /*Distance*/, double Energy)
{
    if (Layers.Count() == 0 || !SourceInLayer)
        return;
    const TLayer& first = *Layers.GetLayerByIdx(0);
    if (first.LinesList().Count() == 0)
        return;
    const double x = LayerMu(first, Energy) * first.Ro() * first.Width();
    K = SelfAbsorption(x);
    if (x == 0) {
        dK = 0;
        return;
    }
    // dK/dx = (x e^(-x) - (1 - e^(-x))) / x^2, times the 2.5 % uncertainty of x.
    const double slope = (x * std::exp(-x) + std::expm1(-x)) / (x * x);
    // The slope is negative, hence the absolute value. For x = 1 it is -0.264, giving dK = 0.264 *
    // 0.025 = 0.0066.
    dK = std::abs(slope) * x * AttenuationRelUncertainty;
}

} // namespace effreg
