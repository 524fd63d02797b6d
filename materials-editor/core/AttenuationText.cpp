/*
 * Turns attenuation numbers into text. AttenuationFileText sends three values of each list line
 * through ScientificField, which gives finite numbers one layout so that the columns line up.
 * RoundedCoefficient works apart from these and shortens a value by its error. The functions share
 * no state.
 */
#include "AttenuationText.h"

#include "LFormatNIVO.h"

#include <cmath>
#include <cstdio>

QString ScientificField(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("%1").arg(QString::number(value), 23);
    int exponent = 0;
    double mantissa = 0;
    if (value != 0) {
        exponent = static_cast<int>(std::floor(std::log10(std::abs(value))));
        mantissa = value / std::pow(10.0, exponent);
        // Rounding to 15 digits may carry the mantissa to 10.
        char probe[32];
        // The probe prints as many decimals as the final text: a mantissa of 9.999999999999999
        // shows as "10.00000000000000" and becomes 1 with the next exponent.
        std::snprintf(probe, sizeof probe, "%.14f", std::abs(mantissa));
        if (probe[0] == '1' && probe[1] == '0') {
            ++exponent;
            mantissa /= 10;
        } else if (probe[0] == '0') {
            // log10 may round up to a whole number just below a power of ten, which leaves a
            // mantissa under 1.
            --exponent;
            mantissa *= 10;
        }
    }
    char text[48];
    std::snprintf(text, sizeof text, "%c%.14fE%c%04d", value < 0 ? '-' : ' ', std::abs(mantissa),
                  exponent < 0 ? '-' : '+', std::abs(exponent));
    return QString::fromLatin1(text);
}

QByteArray AttenuationFileText(const TLinesList& lines)
{
    QByteArray text;
    for (int i = 0; i < lines.Count(); ++i) {
        const TLine& l = lines.GetLineByIdx(i);
        text += (ScientificField(l.Energy) + QStringLiteral("    ") + ScientificField(l.Section) +
                 QStringLiteral("   ") + ScientificField(l.DSection) + QStringLiteral("\r\n"))
                    .toLatin1();
    }
    return text;
}

QString RoundedCoefficient(double value, double relativeErrorPercent)
{
    const double error = std::abs(value * relativeErrorPercent / 100);
    // Written as a negation so that a NaN error also takes this exit.
    if (!(error > 0) || !std::isfinite(error))
        return FloatToTextGeneral(value);
    int digits = 0;
    bool ok = false;
    SignificantDigitsExponent(error, digits, ok);
    if (!ok)
        return FloatToTextGeneral(value);
    // With digits = -2 the scale is 0.01, so 1.2345 becomes 1.23.
    const double scale = std::pow(10.0, digits);
    const double rounded = std::round(value / scale) * scale;
    return digits < 0 ? FloatToTextDecimals(digits, rounded) : FloatToTextGeneral(rounded);
}

QString AttenuationFileName(const QString& chosen)
{
    return chosen + QStringLiteral(".txt");
}
