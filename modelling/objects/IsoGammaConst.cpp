#include "IsoGammaConst.h"

#include "IsoCalcEnergySpectrum.h"
#include "IsoDataModule.h"
#include "IsoEnsdfFunctions.h"

#include <cmath>
#include <cstdio>

namespace {

// E (MeV), mu_en / rho (cm2/g) of air.
constexpr double kAir[30][2] = {
    {0.01, 4.57},   {0.02, 0.501},  {0.03, 0.139},  {0.04, 0.0616}, {0.05, 0.0374}, {0.06, 0.0283},
    {0.08, 0.0231}, {0.1, 0.0227},  {0.142, 0.0244}, {0.15, 0.0247}, {0.2, 0.0265}, {0.279, 0.0258},
    {0.3, 0.0287},  {0.4, 0.0294},  {0.412, 0.0294}, {0.5, 0.0298}, {0.6, 0.0295}, {0.661, 0.0293},
    {0.8, 0.0287},  {1.0, 0.0278},  {1.25, 0.0256}, {1.5, 0.0254},  {2.0, 0.0234}, {2.75, 0.0212},
    {3.0, 0.0205},  {4.0, 0.0187},  {5.0, 0.0174},  {6.0, 0.0165},  {8.0, 0.0153}, {10.0, 0.0146}};

QString Scientific(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.3E", v); // d.dddE+xx, two exponent digits at least
    return QString::fromLatin1(text);
}

// A line of the nuclide data that a source's line text can take: its intensity is known and not 0.
bool SourceLineCounts(const iso::TLine& line)
{
    return !IsLimit(line.IntensityUncertainty) && line.Intensity != 0;
}

// The least rate (per second) a source's line text lists: a nuclide gives the source a line only
// at or above it.
constexpr double kSourceLeastRate = 1e-5;

} // namespace

QString FormatLineEnergy(double keV)
{
    if (!(keV >= 0.01))
        return Scientific(keV);
    QString t = QString::number(keV, 'f', 3);
    while (t.endsWith('0') && t.indexOf('.') < t.size() - 2)
        t.chop(1);
    return t;
}

QString FormatLineRate(double rate)
{
    return Scientific(rate);
}

double AirAbsorptionCoefficient(double keV)
{
    const double e = keV / 1000;
    int i = 0;
    while (i < 30 && kAir[i][0] < e)
        ++i;
    if (i == 0 || i == 30)
        return 0;
    const double l0 = std::log(kAir[i - 1][1]), l1 = std::log(kAir[i][1]);
    return std::exp(l0 + (l1 - l0) / (std::log(kAir[i][0]) - std::log(kAir[i - 1][0])) * (std::log(e) - std::log(kAir[i - 1][0])));
}

int CalcGammaConstant(TNuclide* nuclide, double threshold)
{
    if (!nuclide)
        return -1;
    double gamma = 0;
    for (int i = 0; i < nuclide->Lines.Count(); ++i) {
        const iso::TLine& l = *nuclide->Lines.GetItem(i);
        if (l.LineType < 3 && l.Energy >= threshold)
            gamma += AirAbsorptionCoefficient(l.Energy) * (l.Energy / 1000) * (l.Intensity / 100);
    }
    gamma = gamma * 3.7e7 * 1.6 * 1e-6 * 3600 / 4 / M_PI / 88;
    nuclide->GammaConstant = gamma;
    return 0;
}

std::vector<TNuclideWithoutLines> CalcSourceLineSpectrum(TEnergySpectrum* spectrum, TIsoData& data)
{
    std::vector<TNuclideWithoutLines> silent;
    if (!spectrum)
        return silent;
    const TFilter filter{0x7, 2};
    iso::TLines result;
    for (int k = 0; k < spectrum->Nuclides.Count(); ++k) {
        const TNuclide& p = *spectrum->Nuclides.GetItem(k);
        TCircuit circuit(p.Name, &filter, p.Number);
        circuit.Build(data); // on failure the circuit holds what was read
        // Whole seconds between attestation and measurement; the source is decayed forward.
        const long double seconds = std::trunc(std::abs(static_cast<long double>(p.MeasurementDate) - p.AttestationDate) * 86400.0L);
        circuit.Calc(p.Activity, seconds);
        const bool noGrowth = p.AttestationDate == p.MeasurementDate;
        bool gave = false;
        for (int m = 0; m < circuit.Nuclides.Count(); ++m) {
            TNuclide& q = *circuit.Nuclides.GetItem(m);
            if (m > 0 && noGrowth)
                continue; // no time for daughters to grow in
            data.GetLines(&q, filter.LineTypes, 0);
            const long double a = circuit.GetActivity(q);
            for (int i = 0; i < q.Lines.Count(); ++i) {
                iso::TLine line = *q.Lines.GetItem(i);
                if (!SourceLineCounts(line))
                    continue;
                line.Emission = static_cast<double>(line.Intensity * a / 100);
                gave = gave || line.Emission >= kSourceLeastRate;
                // A line at the energy of one already listed (the same X-ray from a parent and its
                // daughter) adds its rate to it.
                bool merged = false;
                for (int r = 0; r < result.Count() && !merged; ++r)
                    if (std::abs(result.GetItem(r)->Energy - line.Energy) < 1e-4) {
                        result.GetItem(r)->Emission += line.Emission;
                        merged = true;
                    }
                if (!merged)
                    result.Add(line);
            }
        }
        if (gave)
            continue;
        TNuclideWithoutLines missing{p.Name, !(p.Activity > 0), {}, 0};
        for (int m = 1; noGrowth && missing.Daughter.isEmpty() && m < circuit.Nuclides.Count(); ++m) {
            TNuclide& q = *circuit.Nuclides.GetItem(m);
            data.GetLines(&q, filter.LineTypes, 0);
            for (int i = 0; i < q.Lines.Count() && missing.Daughter.isEmpty(); ++i)
                if (SourceLineCounts(*q.Lines.GetItem(i))) {
                    missing.Daughter = q.Name;
                    missing.DaughterHalfLifeSeconds = q.HalfLifeSeconds;
                }
        }
        silent.push_back(missing);
    }
    result.MergeCloseLines();
    QStringList tokens;
    for (int i = 0; i < result.Count(); ++i) {
        const iso::TLine& l = *result.GetItem(i);
        if (l.Emission >= kSourceLeastRate)
            tokens << FormatLineEnergy(l.Energy) + QStringLiteral(":") + FormatLineRate(l.Emission);
    }
    spectrum->LineText = tokens.join(QLatin1Char(' '));
    return silent;
}
