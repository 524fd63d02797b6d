/*
 * Keeps a list of chosen nuclides and turns it, or a grid of energy lines, into the content of a
 * source spectrum. Add, Edit and BuildGrid write the current activity and dates into list entries,
 * Select reads them back, and the two date setters keep attestation from passing measurement.
 * ApplyTo comes last; for a grid it needs the text that BuildGrid returned, because the object
 * does not keep it.
 */
#include "IsoAddNuclide.h"

#include "IsoCalcEnergySpectrum.h"
#include "IsoGammaConst.h"

#include <cmath>

bool TAddNuclideChoice::Add(const QString& name, int number, double halfLifeSeconds)
{
    if (Nuclides.FindByName(name))
        return false;
    auto n = std::make_unique<TNuclide>();
    n->Name = name;
    n->Number = number;
    n->HalfLifeSeconds = halfLifeSeconds;
    n->Activity = Activity;
    n->AttestationDate = Attestation;
    n->MeasurementDate = Measurement;
    Nuclides.Add(std::move(n));
    return true;
}

void TAddNuclideChoice::Delete(int index)
{
    Nuclides.Delete(index);
}

void TAddNuclideChoice::Select(int index)
{
    if (const TNuclide* n = Nuclides.GetItem(index)) {
        Activity = static_cast<double>(n->Activity);
        Attestation = n->AttestationDate;
        Measurement = n->MeasurementDate;
    }
}

void TAddNuclideChoice::Edit(int index)
{
    if (TNuclide* n = Nuclides.GetItem(index)) {
        n->Activity = Activity;
        n->AttestationDate = Attestation;
        n->MeasurementDate = Measurement;
    }
}

void TAddNuclideChoice::SetAttestation(double dateTime)
{
    // The limit is the measurement date held at this moment, so the order of calls matters. With
    // dates 10 and 20, moving to 30 and 40 needs SetMeasurement first; the other way round the
    // attestation stops at 20.
    Attestation = dateTime > Measurement ? Measurement : dateTime;
}

void TAddNuclideChoice::SetMeasurement(double dateTime)
{
    Measurement = Attestation > dateTime ? Attestation : dateTime;
}

QString TAddNuclideChoice::BuildGrid(double eMin, double& eMax, int points, bool logarithmic)
{
    QStringList tokens;
    if (points < 2) {
        eMax = eMin;
        tokens << FormatLineEnergy(eMin) + QStringLiteral(":") + FormatLineRate(Activity);
    } else {
        for (int i = 0; i < points; ++i) {
            const double f = static_cast<double>(i) / (points - 1);
            // Dividing by points - 1 puts the last point on eMax. From 100 to 1000 with 3 points
            // the middle one is 550 in linear steps and about 316.2 in logarithmic ones, which
            // need limits above zero.
            const double e = logarithmic ? eMin * std::pow(eMax / eMin, f) : eMin + i * (eMax - eMin) / (points - 1);
            tokens << FormatLineEnergy(e) + QStringLiteral(":") + FormatLineRate(Activity);
        }
    }
    auto n = std::make_unique<TNuclide>();
    // ApplyTo cuts the source name at "(" and trims the padding that the field widths add, so the
    // bracket must stay behind the limits.
    n->Name = QString::asprintf("%5.0f - %5.0f(%2d - %3s)", eMin, eMax, points, logarithmic ? "Log" : "Lin");
    n->Activity = Activity;
    n->AttestationDate = n->MeasurementDate = Measurement;
    n->Number = 0;
    Nuclides.Add(std::move(n));
    return tokens.join(QLatin1Char(' '));
}

void TAddNuclideChoice::ApplyTo(TEnergySpectrum& spectrum, bool gridMode, const QString& gridText, TIsoData* data) const
{
    spectrum.Nuclides.Clear();
    spectrum.Nuclides.AddCopies(Nuclides);
    spectrum.Name = spectrum.GetNuclideNames();
    if (gridMode) {
        spectrum.LineText = gridText;
        const int bracket = spectrum.Name.indexOf('(');
        if (bracket >= 0)
            spectrum.Name = spectrum.Name.left(bracket).trimmed();
    } else {
        spectrum.LineText.clear();
        // Without a database the line text stays empty.
        if (data)
            CalcSourceLineSpectrum(&spectrum, *data);
    }
}

bool TAddNuclideChoice::DaughtersLeftOut() const
{
    // Exact comparison works because the setters copy one date into the other when they limit it;
    // one such nuclide is enough.
    for (int i = 0; i < Nuclides.Count(); ++i)
        if (Nuclides.GetItem(i)->AttestationDate == Nuclides.GetItem(i)->MeasurementDate)
            return true;
    return false;
}
