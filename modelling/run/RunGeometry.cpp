/*
 * Works out the numbers that describe a run's geometry: the detector axis as two angles, line
 * texts with scaled intensities, and a scaling factor for each part. ScaleFactors asks
 * ScalesByLayer whether a part not given per mass is scaled at all, and carries the depth from one
 * part to the next, so the order of the parts matters.
 */
#include "RunGeometry.h"

#include "ConfigAxis.h"

#include <QStringList>

#include <cmath>

namespace {

using scene::TVec3;

// Infinite or NaN input also becomes 0, though the result is then still true; the callers here use
// only the value.
bool ReadNumber(QString word, double& value)
{
    word.replace(u',', u'.');
    bool ok = false;
    value = word.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        value = 0;
    return ok;
}

} // namespace

TDetectorAngles ComputeDetectorAngles(const TVec3& v, const TVec3& axis, bool aimed)
{
    const orvella::config::Vector crystal{v.X, v.Y, v.Z};
    // When aimed is set, the axis argument is ignored and the direction is derived from the
    // crystal's position.
    const orvella::config::Angles a = orvella::config::StoredAngles(
        crystal, aimed ? orvella::config::AimedAxis(crystal) : orvella::config::Vector{axis.X, axis.Y, axis.Z});
    return {a.Phi, a.Theta};
}

QString ScaleSpectrumText(const QString& text, double factor)
{
    QString result;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        // A word without a colon is an energy with intensity 0: "59.5:0,4 662" with factor 0.5
        // becomes "59.5:0.2 662:0 ".
        const qsizetype colon = word.indexOf(u':');
        double e = 0, i = 0;
        ReadNumber(colon < 0 ? word : word.left(colon), e);
        if (colon >= 0)
            ReadNumber(word.mid(colon + 1), i);
        result += QString::number(e, 'g', 12) + QLatin1Char(':') + QString::number(i * factor, 'g', 6) +
                  QLatin1Char(' ');
    }
    return result;
}

bool ScalesByLayer(int nPattern)
{
    switch (nPattern) {
    case 1:  // cone
    case 4:  // partly filled cistern
    case 9:  // angle bar
    case 10: // double tee
    case 15: // exponential plate
        return true;
    default: return false;
    }
}

std::vector<TScaleFactor> ScaleFactors(const std::vector<TScalePart>& parts, int nPattern, double rootVolume,
                                       double expAlpha)
{
    std::vector<TScaleFactor> factors;
    double depth = 0;
    for (const TScalePart& p : parts) {
        TScaleFactor f;
        f.PerMass = p.PerMass || nPattern == 9;
        if (!p.PerMass && !ScalesByLayer(nPattern)) {
            factors.push_back(f);
            continue;
        }
        f.Scaled = true;
        double e = 1;
        if (nPattern == 15) {
            // The layer's own thickness is added before the exponent is taken, so depth reaches
            // its far side. Layers of 1 and 2 cm with expAlpha 0.5 have depths 1 and 3 and e of
            // about 0.607 and 0.223; with -0.5 they get 0.393 and 0.777.
            depth += p.Thickness;
            // A plate without a gradient (α = 0) holds the source evenly.
            e = expAlpha > 0   ? std::exp(-expAlpha * depth)
                : expAlpha < 0 ? 1 - std::exp(expAlpha * depth)
                               : 1;
        }
        // Dividing by 1000 turns grams into kilograms: 500 cm3 at 1.2 g/cm3 gives 0.6. The
        // exponential term e plays no part in this branch.
        if (f.PerMass)
            f.Factor = p.NetVolume * p.Density / 1000;
        else
            f.Factor = rootVolume > 0 ? p.NetVolume / rootVolume * e : 0;
        factors.push_back(f);
    }
    return factors;
}
