// Registered full-energy-peak efficiencies from the peaks measured in the spectrum of a
// calibration source: identification against the library, decay of the certified activity from
// the attestation date to the measurement start and during the measurement, conversion of
// specific activities to the sample's activity, and the efficiency of every line with its
// relative uncertainty.

#include "UEffRegTypes.h"

#include "LCommon.h"

#include <cmath>
#include <numbers>

namespace effreg {

namespace {

constexpr double SecondsPerDay = 86400.0;
constexpr double BqPerCi = 3.7e10;

// How an activity unit relates to the activity of the whole source.
enum class TUnitBasis
{
    Absolute, // Bq of the source after the scale
    PerKg,    // Bq per kg after the scale: times Weight (g) / 1000
    PerLitre, // Bq per litre after the scale: times Volume (ml) / 1000
};

struct TUnitConversion
{
    TUnitBasis Basis;
    double Scale; // to Bq, Bq/kg or Bq/L
};

TUnitConversion UnitConversion(TActivityUnit Unit)
{
    switch (Unit) {
    case TActivityUnit::auBq:
        return {TUnitBasis::Absolute, 1};
    case TActivityUnit::auCi:
        return {TUnitBasis::Absolute, BqPerCi};
    case TActivityUnit::aukBq:
        return {TUnitBasis::Absolute, 1e3};
    case TActivityUnit::auBqKg:
        return {TUnitBasis::PerKg, 1};
    case TActivityUnit::auCiKq:
        return {TUnitBasis::PerKg, BqPerCi};
    case TActivityUnit::auBqG:
        return {TUnitBasis::PerKg, 1e3};
    case TActivityUnit::auCiG:
        return {TUnitBasis::PerKg, BqPerCi * 1e3};
    case TActivityUnit::aukBqG:
        return {TUnitBasis::PerKg, 1e6};
    case TActivityUnit::aukBqKg:
        return {TUnitBasis::PerKg, 1e3};
    case TActivityUnit::auBqL:
        return {TUnitBasis::PerLitre, 1};
    case TActivityUnit::auCiL:
        return {TUnitBasis::PerLitre, BqPerCi};
    case TActivityUnit::auBqCubM:
        return {TUnitBasis::PerLitre, 1e-3};
    case TActivityUnit::auCiCubM:
        return {TUnitBasis::PerLitre, BqPerCi * 1e-3};
    case TActivityUnit::auBqMl:
        return {TUnitBasis::PerLitre, 1e3};
    case TActivityUnit::auCiMl:
        return {TUnitBasis::PerLitre, BqPerCi * 1e3};
    }
    return {TUnitBasis::Absolute, 1};
}

// The activity (Bq) of the source from the certified value in the set's unit. A specific activity
// without the sample's mass or volume stays per kg or per litre: the caller is told by code -10 or
// -20 and rescales with CorrectToWeight or CorrectToVolume.
double SourceActivity(TActivityUnit Unit, double Activity, double Weight, double Volume)
{
    const TUnitConversion c = UnitConversion(Unit);
    const double a = Activity * c.Scale;
    switch (c.Basis) {
    case TUnitBasis::Absolute:
        return a;
    case TUnitBasis::PerKg:
        return Weight > 0 ? a * Weight / 1000.0 : a;
    case TUnitBasis::PerLitre:
        return Volume > 0 ? a * Volume / 1000.0 : a;
    }
    return a;
}

// Decay correction of a certified activity: from the attestation date to the measurement start
// (D seconds, negative when the measurement follows the attestation) and averaged over the real
// time T: K = e^(-lambda D) lambda T / (1 - e^(-lambda T)). The second factor is computed with
// expm1, so that a long-lived nuclide measured briefly still has its decay since the attestation
// applied (it tends to 1 as lambda T goes to 0, and e^(-lambda D) stays).
double DecayFactor(double HalfLifeSeconds, double D, double RealTime)
{
    if (!(HalfLifeSeconds > 0) || !std::isfinite(HalfLifeSeconds))
        return 1.0;
    const double lambda = std::numbers::ln2 / HalfLifeSeconds;
    const double x = lambda * RealTime;
    const double during = x > 0 ? x / -std::expm1(-x) : 1.0;
    return std::exp(-lambda * D) * during;
}

// Steps 1 and 2 of a line's efficiency: counts per emitted photon, decay-corrected.
void LineEfficiency(TNuclLine& Line, double A, double K, double LiveTime)
{
    const double product = Line.LibIntensity * A * LiveTime;
    if (product > 0)
        Line.SetEffReg(Line.Area * 100.0 / product);
    Line.SetEffReg(Line.EffReg() * K);
}

// The efficiency step of the source form: relative uncertainty from the activity, the peak area
// and the intensity, each in quadrature.
void SourceLineStep(TNuclLine& Line, double A, double dA, double K, double LiveTime)
{
    LineEfficiency(Line, A, K, LiveTime);
    double s = (dA / 100.0) * (dA / 100.0);
    if (!(Line.Area > 0))
        return;
    s += (Line.DArea / Line.Area) * (Line.DArea / Line.Area);
    if (!(Line.LibIntensity > 0))
        return;
    s += (Line.LibDIntensity / Line.LibIntensity) * (Line.LibDIntensity / Line.LibIntensity);
    Line.SetDEffReg(100.0 * std::sqrt(s));
    Line.IfIdent = true;
}

} // namespace

int TEffEngine::CalcEfficiency(const QString& SetName, const QString& SourceName, bool Identif)
{
    int code = 0;
    const double F = SigmaCoefficient(SourceSets->Sigma);
    const TSourceSet* set = SourceSets->GetSetByName(SetName);
    const TStandartSource* source = set ? set->GetSourceByName(SourceName) : nullptr;
    if (!set || !source)
        return 1;

    const TUnitBasis basis = UnitConversion(set->ActivityUnit).Basis;
    if (basis == TUnitBasis::PerKg && !(CommonData.Weight > 0))
        code = -10;
    else if (basis == TUnitBasis::PerLitre && !(CommonData.Volume > 0))
        code = -20;
    if (set->Geometry.isEmpty())
        code = -1;
    else if (set->Geometry.compare(CommonData.Geometry, Qt::CaseInsensitive) != 0)
        code = -2;

    const double D = (set->AttDate() - CommonData.MesDate - CommonData.MesTime) * SecondsPerDay;
    if (source->NuclideCount() == 0)
        return 1;

    for (int n = 0; n < source->NuclideCount(); ++n) {
        const TSourceNuclide* sn = source->GetNuclideByIdx(n);
        const double dA = sn->dActivity / F;
        const double A =
            SourceActivity(set->ActivityUnit, sn->Activity, CommonData.Weight, CommonData.Volume);
        if (!NuclLibrary)
            continue;
        for (int li = 0; li < NuclLibrary->NucCount(); ++li) {
            const TLibNuclide* ln = NuclLibrary->GetNuclideByIdx(li);
            if (ln->Name() != sn->Name)
                continue;
            const double K = DecayFactor(ln->HalfLifeInSeconds(), D, CommonData.RealTime);
            for (int k = 0; k < ln->LineCount(); ++k) {
                const TNuclideLine& libLine = ln->GetNucLine(k);
                const double Elib = libLine.Energy;
                for (auto& m : NuclLinesList) {
                    const double W = IdentificationWindow(m->Energy, CommonData.IdWin);
                    const bool inWindow = std::abs(Elib - m->Energy) < W;
                    if (m->NuclName.compare(sn->Name, Qt::CaseInsensitive) == 0) {
                        if (m->LibIntensity == 0) {
                            if (!inWindow)
                                continue;
                            m->LibIntensity = libLine.LibYeld;
                            if (m->LibDIntensity == 0)
                                m->LibDIntensity = libLine.dLibYeld;
                        }
                        m->NuclAct = A;
                        m->NuclDAct = dA;
                        SourceLineStep(*m, A, dA, K, CommonData.LiveTime);
                    } else if (m->NuclName.isEmpty() && Identif && inWindow && !m->AprIdent && m->Area != 0 &&
                               A != 0) {
                        m->NuclName = ln->Name();
                        m->NuclAct = A;
                        m->NuclDAct = dA;
                        m->SetLibEnergy(Elib);
                        m->LibIntensity = libLine.LibYeld;
                        m->LibDIntensity = libLine.dLibYeld;
                        SourceLineStep(*m, A, dA, K, CommonData.LiveTime);
                    }
                }
            }
        }
    }

    bool computed = false;
    for (int n = 0; n < source->NuclideCount() && !computed; ++n) {
        const QString name = source->GetNuclideByIdx(n)->Name.toLower();
        for (const auto& m : NuclLinesList)
            if (m->NuclName.toLower() == name && m->IfIdent && !m->AddToEff) {
                computed = true;
                break;
            }
    }
    return computed ? code : 1;
}

int TEffEngine::CalcEfficiency(const TNuclLines& LinesList, double Activity, double DActivity, double DateAt)
{
    int code = 1;
    try {
        for (const auto& l : LinesList) {
            for (auto& m : NuclLinesList) {
                if (m->NuclName != l->NuclName || m->LibEnergy() != l->LibEnergy() || !NuclLibrary)
                    continue;
                const TLibNuclide* ln = nullptr;
                for (int li = 0; li < NuclLibrary->NucCount() && !ln; ++li)
                    if (NuclLibrary->GetNuclideByIdx(li)->Name() == m->NuclName)
                        ln = NuclLibrary->GetNuclideByIdx(li);
                if (!ln)
                    continue;
                const double D = (DateAt - CommonData.MesDate - CommonData.MesTime) * SecondsPerDay;
                const double K = DecayFactor(ln->HalfLifeInSeconds(), D, CommonData.RealTime);
                if (m->LibIntensity == 0) {
                    const double W = IdentificationWindow(m->Energy, CommonData.IdWin);
                    for (int k = 0; k < ln->LineCount(); ++k) {
                        const TNuclideLine& libLine = ln->GetNucLine(k);
                        if (std::abs(libLine.Energy - m->Energy) < W) {
                            m->LibIntensity = libLine.LibYeld;
                            if (m->LibDIntensity == 0)
                                m->LibDIntensity = libLine.dLibYeld;
                            break;
                        }
                    }
                }
                m->NuclAct = Activity;
                m->NuclDAct = DActivity;
                LineEfficiency(*m, Activity, K, CommonData.LiveTime);
                const double I = m->LibIntensity;
                if (m->Area > 0 && I > 0) {
                    const double ra = m->DArea / m->Area, ri = m->LibDIntensity / I, rA = DActivity / 100.0;
                    m->SetDEffReg(100.0 * std::sqrt(ra * ra + ri * ri + rA * rA));
                    m->IfIdent = true;
                } else {
                    m->NuclName.clear();
                }
                code = 0;
            }
        }
    } catch (const std::exception&) {
        return 2;
    }
    return code;
}

} // namespace effreg
