#include "RunGeometry.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

using scene::TVec3;

double Dot(const TVec3& a, const TVec3& b)
{
    return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}

double Length(const TVec3& a)
{
    return std::sqrt(Dot(a, a));
}

TVec3 Scaled(const TVec3& a, double k)
{
    return {a.X * k, a.Y * k, a.Z * k};
}

TVec3 Cross(const TVec3& a, const TVec3& b)
{
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

TVec3 Normalised(const TVec3& a)
{
    const double l = Length(a);
    return l > 0 ? Scaled(a, 1 / l) : TVec3{};
}

// Rounded to the given decimals, halves up.
double Rounded(double x, int decimals)
{
    const double k = std::pow(10.0, decimals);
    return std::trunc(x * k + 0.5) / k;
}

double ArcSin(double x)
{
    x = std::clamp(x, -1.0, 1.0);
    return std::atan2(x, std::sqrt(1 - x * x));
}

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
    TDetectorAngles r;
    const TVec3 minusV = Scaled(v, -1);
    const TVec3 a = aimed ? Normalised(minusV) : axis;
    const TVec3 n = Normalised(minusV);
    if (n.X == 0 && n.Y == 0)
        return r;
    const double h = std::hypot(n.X, n.Y);
    const double t = n.Z / h;
    const TVec3 pv{t * n.X, t * n.Y, -h};
    const TVec3 qv = Cross(n, pv);
    double d = std::clamp(Dot(a, n), -1.0, 1.0);
    if (Rounded(d, 3) == 1)
        d = 1;
    r.Theta = ArcSin(d);
    const bool negative = (v.Z > 0 && v.X <= 0) || (v.Z <= 0 && v.X < 0);
    if (negative)
        r.Theta = -r.Theta;
    if (Rounded(r.Theta, 3) == 0)
        r.Theta = 0;
    const double A = Dot(a, pv);
    const double B = Dot(a, qv);
    // An axis along the line of sight has no component across it: A and B are rounding noise then,
    // and their ratio says nothing.
    const double norm = std::hypot(A, B);
    if (A + B == 0 || norm < 1e-9)
        return r;
    double s = A / norm;
    if (negative)
        s = -s;
    r.Phi = Rounded(std::fabs(s), 4) == 1 ? 0 : ArcSin(s);
    return r;
}

QString ScaleSpectrumText(const QString& text, double factor)
{
    QString result;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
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
            depth += p.Thickness;
            // A plate without a gradient (α = 0) holds the source evenly.
            e = expAlpha > 0   ? std::exp(-expAlpha * depth)
                : expAlpha < 0 ? 1 - std::exp(expAlpha * depth)
                               : 1;
        }
        if (f.PerMass)
            f.Factor = p.NetVolume * p.Density / 1000;
        else
            f.Factor = rootVolume > 0 ? p.NetVolume / rootVolume * e : 0;
        factors.push_back(f);
    }
    return factors;
}
