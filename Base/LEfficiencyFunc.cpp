// Geometry corrections of efficiency for one spectrum.

#include "LEfficiencyFunc.h"

#include "CContainers.h"
#include "LAlphaOps.h"
#include "LEfficiency.h"
#include "LMaterials.h"
#include "LSpectrum.h"
#include "LSpectrumUtils.h"

#include "IniFile.h"
#include "NumberFormat.h"

#include <QDir>

#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586477;
// Equal to 1 / 1.96; CalcEfficiency multiplies its uncertainty by it, so 0.0196 comes out as 0.01.
constexpr double kOneOver196 = 0.510204081632653;
constexpr double kFixedDMu = 2.5; // per cent, of the public layer routines

// A correction factor with its absolute uncertainty.
struct TFactor
{
    // The defaults 1 and 0 are neutral in a product, so a correction that does not apply returns
    // {} and changes neither the efficiency nor its uncertainty.
    double K = 1;
    double dK = 0;
};

// "0", "1", any integer (non-zero is true) or the words true and false.
bool ParseBool(const QString& name, const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    int v = 0;
    if (TryStrToInt(t, v))
        return v != 0;
    throw EConvertError(
        QStringLiteral("Calculation parameter \"%1\": '%2' is not a Boolean value").arg(name, text).toStdString());
}

// The calculation parameters the corrections read; the spectrum is only read.
struct TCorrectionParams
{
    // A parameter that is absent counts as false or 0. A malformed flag throws EConvertError
    // through ParseBool, while a malformed number falls back to 0.
    bool SourceInLayer = false;
    bool NotContCorrect = false;
    bool ExtensiveObject = false;
    bool NotExtensiveCorrect = false;
    double DetectorHeight = 0; // cm
    double SourceHeight = 0;   // cm

    explicit TCorrectionParams(TSpectrum& s)
    {
        const auto params = s.CalcParameters();
        const auto flag = [&](const char* n) {
            const QString name = QLatin1String(n);
            return params->Exists(name) && ParseBool(name, params->GetValue(name));
        };
        const auto number = [&](const char* n) {
            const QString name = QLatin1String(n);
            return params->Exists(name) ? StrToFloatDef(params->GetValue(name).trimmed(), 0, TFormatSettings()) : 0.0;
        };
        SourceInLayer = flag("Source in layer");
        NotContCorrect = flag("Not cont correct");
        ExtensiveObject = flag("Extensive object");
        NotExtensiveCorrect = flag("Not extensive correct");
        DetectorHeight = number("Detector Height");
        SourceHeight = number("Source Height");
    }
};

// The entry whose distance the distance and extensive-object corrections use: the spectrum's first
// entry, or the given one when the spectrum has none.
const TEffEntry& DistanceEntry(const TSpectrum& s, const TEffEntry& entry)
{
    // Geometry is measured against this entry even when GetEntryEfficiency was handed a different
    // one for the efficiency curve itself.
    const TEffEntry* first = s.EffEntries().GetEffEntry(0);
    return first ? *first : entry;
}

double GetSourceOffset(const TSpectrum& s, const TCorrectionParams& p)
{
    const double h = p.DetectorHeight - s.Container().HD() - p.SourceHeight;
    // Subtracting decimal heights leaves rounding residue: 0.3 - 0.1 - 0.2 gives about -2.8e-17
    // instead of 0. Snapping it to 0 makes an aligned source give an exactly straight path.
    return std::fabs(h) < 1e-11 ? 0 : h;
}

// (exp(-x), d/dMu, d/dT) of exp(-Mu Ro T), with the small-argument forms below 1e-10.
void AttenuationDerivatives(double Mu, double Ro, double T, double& E, double& EMu, double& ET)
{
    const double x = Mu * Ro * T;
    if (x < 1e-10) {
        E = x / 2;
        EMu = Ro * T / 2;
        ET = Mu * Ro / 2;
        return;
    }
    const double e = std::exp(-x);
    E = e;
    EMu = -Ro * T * e;
    ET = -Mu * Ro * e;
}

// Uncertainty of R = (us / ue) * MuE RoE / (MuS RoS), where u = 1 - exp(-Mu Ro T) for the spectrum
// (S) and entry (E) materials. A_t, A_e and A_s are the partial derivatives by T, MuE and MuS with
// the common factor MuE RoE / (MuS RoS) taken out, which is why it multiplies the root at the end.
// Both attenuations must be above 0, since the code divides by ue, MuE, MuS and RoS;
// SelfAbsorptionRatio checks this before calling.
double SelfAbsorptionRatioError(double MuE, double MuS, double dMuE, double dMuS, double RoE, double RoS, double T,
                                double dT)
{
    double Ts = 0, Ts_mu = 0, Ts_t = 0, Te = 0, Te_mu = 0, Te_t = 0;
    AttenuationDerivatives(MuS, RoS, T, Ts, Ts_mu, Ts_t);
    AttenuationDerivatives(MuE, RoE, T, Te, Te_mu, Te_t);
    const double ue = 1 - Te, us = 1 - Ts;
    const double A_t = (us * Te_t - ue * Ts_t) / (ue * ue);
    const double A_e = (ue + MuE * Te_mu) * us / (MuE * ue * ue);
    const double A_s = (Ts - MuS * Ts_mu - 1) / (MuS * ue);
    return std::sqrt(std::pow(A_t * dT, 2) + std::pow(A_e * dMuE, 2) + std::pow(A_s * dMuS, 2)) * MuE * RoE /
           (MuS * RoS);
}

// Uncertainty of the slab factor (1 - e^-x) / x with x = Mu Ro w. Here dw is the absolute error of
// the width, but r is the relative error of Mu as a fraction, so B is multiplied by Mu * r.
double SlabFactorError(double Mu, double Ro, double w, double r, double dw)
{
    const double k = Mu * Ro;
    const double x = k * w;
    // For tiny x the factor is close to 1 - x / 2, so its derivatives reduce to halves. The
    // general form would divide by x squared, which is 0 for a layer of no width.
    if (x < 1e-10)
        return std::sqrt(std::pow(k * dw / 2, 2) + std::pow(x * r / 2, 2));
    const double e = std::exp(-x);
    const double A = ((k * k * w + k) * e - k) / (x * x);
    const double Rw = Ro * w;
    const double B = ((Rw * Rw * Mu + Rw) * e - Rw) / (x * x);
    return std::sqrt(std::pow(A * dw, 2) + std::pow(B * Mu * r, 2));
}

TFactor LayerFirstCorrection(const TLayer& layer, double E, double X, double dMu)
{
    const double mu = layer.LinesList().InterpolateSection(E);
    // dMu arrives in per cent and SlabFactorError wants a fraction, hence the division by 100; the
    // layer's DWidth goes in as it is.
    return {ExtendedSourceFactor(X, layer.Width(), layer.Ro(), mu),
            SlabFactorError(mu, layer.Ro(), layer.Width(), dMu / 100, layer.DWidth())};
}

bool UsableLayers(const TLayersList& layers)
{
    // Only the first layer is tested. When this is false the callers treat the whole wall as
    // absent for attenuation, whatever the later layers hold.
    return layers.Count() > 0 && layers.GetLayerByIdx(0)->LinesList().Count() > 0;
}

// Sums over the wall layers (the first left out when the source sits in it): M the attenuation
// exponent, W the thickness (cm), V the variance of M.
void LayersAttenuation(const TLayersList& layers, bool sourceInLayer, double dMu, double E, double& M, double& W,
                       double& V)
{
    // The zeros are also the valid answer when the loop has nothing to add, as with a single layer
    // that holds the source.
    M = W = V = 0;
    for (int i = sourceInLayer ? 1 : 0; i < layers.Count(); ++i) {
        const TLayer& l = *layers.GetLayerByIdx(i);
        const double mu = l.LinesList().InterpolateSection(E);
        const double w = l.Width();
        M += l.Ro() * mu * w;
        W += w;
        // Errors of section and width are independent and add as squares. With Ro 2, mu 0.5, w
        // 0.1, dMu 5 and an exact width, M is 0.1 and V is 0.005 squared, so the exponent has a 5
        // per cent error.
        V += std::pow(l.Ro() * mu, 2) * (std::pow(w * dMu / 100, 2) + std::pow(l.DWidth(), 2));
    }
}

// The transmission along the slant path from a source offset sideways by Offset to a detector at
// W + Distance + D; a path of length 0 counts as straight.
TFactor SlantTransmission(double M, double V, double W, double Distance, double Offset, double D)
{
    const double L = W + Distance + D;
    // q is the slant length over the straight length, and it stretches the attenuation exponent. L
    // = 4 with Offset = 3 gives q = 1.25, so M = 0.8 transmits exp(-1), about 0.37. The sign of
    // Offset has no effect.
    const double q = L == 0 ? 1 : std::sqrt(L * L + Offset * Offset) / L;
    const double T = std::exp(-q * M);
    return {T, q * std::sqrt(V) * T};
}

// The distance correction F1 and the source-to-detector path R it uses.
TFactor DistanceCorrection(const TSpectrum& s, const TEffEntry& first, const TCorrectionParams& p, double D, double& R)
{
    const TLayersList& layers = s.Container().LayersList();
    // Widths are added here without the UsableLayers test, because a wall without section data
    // still moves the source away from the detector.
    double W = 0;
    for (int i = p.SourceInLayer ? 1 : 0; i < layers.Count(); ++i)
        W += layers.GetLayerByIdx(i)->Width();
    const double h = GetSourceOffset(s, p);
    R = std::sqrt(h * h + std::pow(W + s.Distance() + D, 2));
    // L is the distance the efficiency entry was taken at, R the actual one in this spectrum. The
    // inverse square law gives the factor: L = 10 and R = 20 yield 0.25. Both are divided by, so 0
    // in either one throws.
    const double L = first.Distance() + D;
    if (R == 0 || L == 0)
        throw ESpectrumDomainError("The distance correction needs a source-to-detector distance other than 0");
    const double F1 = L * L / (R * R);
    // The uncertainty grows with the gap between L and R and vanishes when they are equal, as no
    // distance scaling is then needed.
    return {F1, std::fabs(L - R) * 2 * F1 * s.Config().dEffDistanceDefault() / L / (R + D)};
}

TFactor SpectrumSelfAbsorption(const TSpectrum& s, const TEffEntry& entry, double E)
{
    // Checking the volume first also protects the division for RoS below. A missing mass, volume
    // or entry thickness means no correction, not an error.
    if (!entry.UseSection() || s.SampleVolume() == 0 || s.SampleMass() == 0 || entry.Thick() <= 0)
        return {};
    double MuE = 0, pE = 0, MuS = 0, pS = 0;
    entry.GetCorrection(E, entry.EffSectList(), MuE, pE);
    entry.GetCorrection(E, entry.SpeSectList(), MuS, pS);
    const double RoE = entry.Density();
    const double RoS = s.SampleMass() / s.SampleVolume();
    // A density that is unknown (not positive) leaves the ratio undefined.
    if (MuE == 0 || MuS == 0 || RoE <= 0 || RoS <= 0)
        return {};
    // pE and pS are per cent of their own coefficients and are turned into absolute errors here.
    // Thickness and its error are divided by the same 10 so that they stay in one unit.
    TFactor f;
    SelfAbsorptionRatio(f.K, f.dK, MuE, MuS, MuE * pE / 100, MuS * pS / 100, RoE, RoS, entry.Thick() / 10,
                        entry.DThick() / 10);
    return f;
}

TFactor SpectrumLayersTransmission(const TSpectrum& s, const TCorrectionParams& p, double D, double E)
{
    if (p.NotContCorrect)
        return {};
    // Without usable layers M and V stay 0, and SlantTransmission then returns exactly 1 with no
    // uncertainty for any offset.
    double M = 0, W = 0, V = 0;
    const TLayersList& layers = s.Container().LayersList();
    if (UsableLayers(layers))
        LayersAttenuation(layers, p.SourceInLayer, s.Config().DMu(), E, M, W, V);
    return SlantTransmission(M, V, W, s.Distance(), GetSourceOffset(s, p), D);
}

TFactor SpectrumFirstLayerCorrection(const TSpectrum& s, const TCorrectionParams& p, double X, double E)
{
    const TLayersList& layers = s.Container().LayersList();
    // This is the counterpart of the skipped index 0 in LayersAttenuation: a layer that holds the
    // source is handled here and not as a wall in front of it. Changing one condition without the
    // other would count that layer twice or not at all.
    if (p.NotContCorrect || !UsableLayers(layers) || !p.SourceInLayer)
        return {};
    return LayerFirstCorrection(*layers.GetLayerByIdx(0), E, X, s.Config().DMu());
}

TFactor ExtensiveObjectCorrection(TSpectrum& s, const TEffEntry& first, const TCorrectionParams& p, double D, double E)
{
    const double L = first.Distance() + D;
    if (L == 0 || p.NotExtensiveCorrect || !p.ExtensiveObject)
        return {};
    const TLinesList& lines = s.ExtSectLines();
    if (lines.Count() == 0)
        return {};
    double S = 0, pct = 0;
    first.GetCorrection(E, lines, S, pct);
    if (S == 0)
        return {};
    // The factor is 2 pi L^2 / S, with S interpolated at E, and its relative error is that of S. L
    // = 10 and S = 1256.6 give 0.5, and a pct of 4 makes the uncertainty 0.02.
    return {kTwoPi * L * L / S, kTwoPi * L * L * (S * pct / 100) / (S * S)};
}

double EdgeCorrection(const TEffEntry& entry, double E)
{
    const double edge = entry.EdgeCorrectionEnergy();
    const double c = entry.EdgeCorrectionCoeff();
    if (edge == 0)
        return 1;
    // A coefficient above 1 acts only above the edge and one below 1 only below it; exactly at the
    // edge the result is 1. With an edge of 100, c = 1.2 gives 1.2 at 120 and 1 at 90, while c =
    // 0.8 gives 0.8 at 90 and 1 at 120.
    if ((c > 1 && E > edge) || (c < 1 && E < edge))
        return c;
    return 1;
}

// Eff and dEff stay as they were when the key or its value is empty, so the caller can still
// recognise "not found" by Eff being 0.
void ReadEfficiencyFromIni(const QString& fileName, const QString& key, double& Eff, double& dEff)
{
    if (key.isEmpty())
        return;
    const TIniFile ini(fileName);
    const QString value = ini.ReadString(QStringLiteral("Dovazovizi"), key, QString()).trimmed();
    if (value.isEmpty())
        return;
    const TFormatSettings dot;
    // The value was trimmed, so the first blank separates the two numbers: "0.25 0.01" gives Eff
    // 0.25 and dEff 0.01. Extra blanks between them are trimmed from the second part.
    const qsizetype blank = value.indexOf(u' ');
    if (blank < 0)
        throw EConvertError(QStringLiteral("Efficiency of \"%1\" in %2: '%3' is not two numbers")
                                .arg(key, fileName, value)
                                .toStdString());
    Eff = StrToFloat(value.left(blank).trimmed(), dot);
    dEff = StrToFloat(value.mid(blank + 1).trimmed(), dot);
}

// The spectrum's own alpha options come first, then the ini file keyed by geometry. Eff must be 0
// on entry, as CalcEfficiency ensures, because with empty options the incoming value decides
// whether the file is read.
int GetAlphaEfficiency(TSpectrum& s, double& Eff, double& dEff)
{
    if (!s.Alpha().isEmpty()) {
        TAlphaOpts opts(&s, QString());
        try {
            opts.convert2Values(s.Alpha());
        } catch (const EAlphaConvertOptsError&) {
            // Options that cannot be converted end the search at once; the ini file is not
            // consulted. The 1 with an error of 1 keeps Eff usable as a divisor, and the return
            // code tells that it is no real efficiency.
            Eff = 1;
            dEff = 1;
            return EffAlphaUnavailable;
        }
        Eff = opts.EffReg();
        dEff = opts.DEffReg();
    }
    if (Eff != 0)
        return EffOk;
    const QString configDir = s.Config().ConfigDir();
    if (!configDir.isEmpty())
        ReadEfficiencyFromIni(QDir(configDir).filePath(AlphaOptionsFileName), s.Geometry(), Eff, dEff);
    if (Eff == 0) {
        Eff = 1;
        dEff = 1;
        return EffAlphaUnavailable;
    }
    return EffOk;
}

} // namespace

void SelfAbsorptionRatio(double& R, double& dR, double MuE, double MuS, double dMuE, double dMuS, double RoE,
                         double RoS, double T, double dT)
{
    // Identical materials absorb alike, so the ratio is exactly 1 and errors of the coefficients
    // or the thickness cancel.
    if (MuE == MuS && RoE == RoS) {
        R = 1;
        dR = 0;
        return;
    }
    // The ratio of the two slab factors (1 - e^-x) / x, each tending to 1 for a material that does
    // not absorb (a coefficient, density or thickness of 0) rather than to 0/0.
    const auto slab = [T](double Mu, double Ro) {
        const double x = Mu * Ro * T;
        // expm1 keeps its precision for small x, where 1 - exp(-x) would lose digits to
        // cancellation.
        return x > 0 ? -std::expm1(-x) / x : 1.0;
    };
    // The spectrum's material stands on top, so a sample that absorbs more gives R below 1:
    // exponents of 2 for the spectrum and 1 for the entry give 0.432 / 0.632, about 0.68.
    R = slab(MuS, RoS) / slab(MuE, RoE);
    if (MuE * RoE * T <= 0 || MuS * RoS * T <= 0)
        dR = 0; // the derivatives below divide by both attenuations
    else if (MuE == MuS)
        dR = std::sqrt(std::pow(dMuE * MuE * (RoE - RoS) * T, 2) + std::pow((MuE * RoE - MuS * RoS) * dT, 2));
    else
        dR = SelfAbsorptionRatioError(MuE, MuS, dMuE, dMuS, RoE, RoS, T, dT);
}

// K and dK are left untouched when the correction does not apply, so the caller has to set them to
// 1 and 0 beforehand.
void FirstLayerCorrection(const TLayersList& Layers, bool SourceInLayer, double& K, double& dK, double Energy,
                          double X)
{
    if (!UsableLayers(Layers) || !SourceInLayer)
        return;
    const TFactor f = LayerFirstCorrection(*Layers.GetLayerByIdx(0), Energy, X, kFixedDMu);
    K = f.K;
    dK = f.dK;
}

void LayersTransmissionCorrection(const TLayersList& Layers, bool SourceInLayer, double& T, double Energy, double D,
                                  double Distance, double Offset, double& dT)
{
    // Unlike FirstLayerCorrection, this assigns its results in any case: without usable layers T
    // becomes 1 and dT 0.
    double M = 0, W = 0, V = 0;
    if (UsableLayers(Layers))
        LayersAttenuation(Layers, SourceInLayer, kFixedDMu, Energy, M, W, V);
    const TFactor f = SlantTransmission(M, V, W, Distance, Offset, D);
    T = f.K;
    dT = f.dK;
}

// Finds the highest absorption edge of the heaviest element, then compares self-absorption in a
// thickness X just below and just above it. R stays 1 and EdgeEnergy 0 when X is 0 or when there
// are no elements or no edge lines.
void EdgeSelfAbsorptionRatio(const TMaterial& Material, double& EdgeEnergy, double& R, double X)
{
    R = 1;
    EdgeEnergy = 0;
    if (X == 0 || Material.ElementCount() == 0)
        return;
    const TElement* heaviest = Material.GetElement(0);
    for (int i = 1; i < Material.ElementCount(); ++i)
        if (Material.GetElement(i)->Number() > heaviest->Number())
            heaviest = Material.GetElement(i);
    const TLinesList& abs = heaviest->Absorption();
    bool found = false;
    for (int i = 0; i < abs.Count(); ++i) {
        const TLine& l = abs.GetLineByIdx(i);
        // found lets the first edge line in whatever its energy; after that only a higher one
        // replaces it. The stored energy is in keV, so the candidate is converted before the
        // comparison.
        if (l.Egde == 1 && (!found || l.Energy * 1000 > EdgeEnergy)) {
            EdgeEnergy = l.Energy * 1000; // MeV -> keV
            found = true;
        }
    }
    if (!found)
        return;
    double muMinus = 0, muPlus = 0, d = 0;
    // The section jumps at the edge, so one energy has two values; the first argument, -1 or 1,
    // selects the side.
    Material.SectionList().InterpolateLineSection(-1, muMinus, d, EdgeEnergy);
    Material.SectionList().InterpolateLineSection(1, muPlus, d, EdgeEnergy);
    const double ro = Material.Density();
    const double den = muMinus * (1 - std::exp(-muPlus * ro * X));
    // EdgeEnergy keeps the edge that was found even though R stays 1 here.
    if (den == 0)
        return;
    // Ratio of the slab factors (1 - e^-x) / x below and above the edge, with ro * X cancelled
    // from the prefactors. For ro * X = 1, sections of 1 below and 2 above give 2 * 0.632 / 0.865,
    // about 1.46.
    R = muPlus * (1 - std::exp(-muMinus * ro * X)) / den;
}

int GetEntryEfficiency(TSpectrum& Spectrum, const TEffEntry* Entry, std::uint8_t Mode, double& Eff, double& dEff,
                       double Energy)
{
    Eff = 0;
    dEff = 0;
    // A null entry is reported by the code with both outputs at 0, and this test precedes the
    // energy check, so it never throws.
    if (!Entry)
        return EffNoEntry;
    if (Energy <= 0)
        throw ESpectrumDomainError(
            QStringLiteral("Efficiency asked at %1 keV: the energy must be above 0").arg(Energy).toStdString());
    const TEffEntry& entry = *Entry;
    const TEffEntry& first = DistanceEntry(Spectrum, entry);
    const TCorrectionParams params(Spectrum);
    TFactor F[5]; // distance, self-absorption, layers, first layer, extensive object

    double p = 0;
    // The curve is evaluated at log10 of the energy, which is why energies of 0 or less were
    // refused above. Its error p is in per cent and joins the systematic one in quadrature: 3 and
    // 4 give 5, and an Eff of 0.02 then has dEff 0.001.
    entry.Dovazovizi(std::log10(Energy), Eff, p);
    p = std::sqrt(p * p + std::pow(Spectrum.Config().SysEffErr(), 2));
    dEff = Eff * p / 100;

    F[1] = SpectrumSelfAbsorption(Spectrum, entry, Energy);
    const double D = Spectrum.GetEffDistance(Energy);
    // Only Mode 1 applies geometry; other modes keep self-absorption and the edge factor. An
    // extensive object takes its own factor in place of the distance, layer and first-layer ones.
    if (Mode == 1 && entry.Distance() + D != 0) {
        if (params.ExtensiveObject)
            F[4] = ExtensiveObjectCorrection(Spectrum, first, params, D, Energy);
        else {
            F[2] = SpectrumLayersTransmission(Spectrum, params, D, Energy);
            // Without a defined distance the first layer is seen from the entry's own distance.
            double R = first.Distance() + D;
            // DistanceCorrection overwrites R with the real path, so it has to run before the
            // first-layer correction that uses R.
            if (Spectrum.IsDistanceDefined())
                F[0] = DistanceCorrection(Spectrum, first, params, D, R);
            F[3] = SpectrumFirstLayerCorrection(Spectrum, params, R, Energy);
        }
    }
    const double G = EdgeCorrection(first, Energy);

    double K = G;
    for (const TFactor& f : F)
        K *= f.K;
    // Each term is one factor's error times the product of the other four. This avoids dividing by
    // a factor that may be 0. With 0.5 ± 0.01 and 0.8 ± 0.02 and the rest neutral, the terms are
    // 0.008 and 0.01, so S is about 0.0128.
    double S2 = 0;
    for (int i = 0; i < 5; ++i) {
        double others = 1;
        for (int j = 0; j < 5; ++j)
            if (j != i)
                others *= F[j].K;
        S2 += std::pow(F[i].dK * others, 2);
    }
    const double S = std::sqrt(S2); // the edge factor carries no uncertainty
    // Both terms need the uncorrected Eff and dEff, so this must come before Eff is scaled by K.
    dEff = std::sqrt(std::pow(S * Eff, 2) + std::pow(K * dEff, 2));
    Eff = K * Eff;

    if (Spectrum.CorrectDetectorEfficiency() && Spectrum.ConfigPointEntry() && Spectrum.SpectrumPointEntry()) {
        // Separate results are needed because Eff and dEff are inputs of the same call.
        double e = 0, de = 0;
        EfficiencyRatioCorrection(*Spectrum.ConfigPointEntry(), *Spectrum.SpectrumPointEntry(), Eff, dEff, Energy, e,
                                  de);
        Eff = e;
        dEff = de;
    }
    // The floor keeps Eff above 0 for callers that divide by it; negative values end here too. The
    // error is set to twice the value.
    if (Eff < 1e-50) {
        Eff = 1e-50;
        dEff = 2e-50;
        return EffTooSmall;
    }
    return EffOk;
}

int CalcEfficiency(TSpectrum& Spectrum, std::uint8_t Mode, double& Eff, double& dEff, double Energy)
{
    // The alpha branch relies on these zeros, since GetAlphaEfficiency reads Eff before assigning
    // it.
    Eff = 0;
    dEff = 0;
    int result = EffOk;
    switch (Spectrum.Config().ConfigType()) {
    case ctPPD:
    case ctScinti:
    case ctCZT:
        if (Spectrum.EffEntries().Count() == 0)
            result = EffNoEntry;
        else
            result = GetEntryEfficiency(Spectrum, Spectrum.EffEntries().GetEffEntry(0), Mode, Eff, dEff, Energy);
        break;
    case ctAlpha:
        result = GetAlphaEfficiency(Spectrum, Eff, dEff);
        break;
    default:
        result = EffNoRule;
        break;
    }
    // The scaling covers the fallback values too: an unavailable alpha efficiency leaves as 1 with
    // an error of about 0.51. Calling GetEntryEfficiency directly yields the unscaled uncertainty,
    // so the two must not be mixed.
    dEff *= kOneOver196;
    return result;
}

int GetEfficiency(TSpectrum& Spectrum, double& Eff, double& dEff, double Energy)
{
    // Mode 1 requests the geometry corrections as well.
    return CalcEfficiency(Spectrum, 1, Eff, dEff, Energy);
}
