/*
 * Conversions run through channel values held as doubles: a packed colour is split into channels,
 * turned into hue, saturation and value, and rebuilt on the way back. A NaN hue marks grey, and
 * both directions rely on that convention. The contrast palette takes the base colour's HSV form,
 * adjusts it and steps only the hue. Separately, colours are written to and parsed from text
 * through one shared name table.
 */
#include "LContrastColor.h"

#include <algorithm>
#include <cmath>
#include <limits>

void RGBtoHSV(double R, double G, double B, double& H, double& S, double& V)
{
    const double max = std::max({R, G, B});
    const double min = std::min({R, G, B});
    const double delta = max - min;
    // Black has max 0, so the test avoids dividing by zero. A nonzero S also implies a nonzero
    // delta, which the hue divisions below depend on.
    S = max != 0 ? delta / max : 0.0;
    if (S != 0) {
        if (R == max)
            H = 60.0 * (G - B) / delta;
        else if (G == max)
            H = 60.0 * (B - R) / delta + 120.0;
        else
            H = 60.0 * (R - G) / delta + 240.0;
        // Reds leaning to blue come out negative: 255, 0, 128 gives about -30.1, stored as 329.9.
        if (H < 0)
            H += 360.0;
    } else {
        H = std::numeric_limits<double>::quiet_NaN();
    }
    V = max / 255.0;
}

void HSVtoRGB(double H, double S, double V, double& R, double& G, double& B)
{
    const double v = 255.0 * V;
    if (S == 0) {
        if (!std::isnan(H))
            throw EColorError("HSVtoRGB: S = 0 and H has a value");
        R = G = B = v;
        return;
    }
    // Hues outside 0..360 wrap around the colour circle.
    double h = std::fmod(H, 360.0);
    if (h < 0)
        h += 360.0;
    h /= 60.0;
    // The whole part picks a 60-degree sector, the fraction the position in it. H = 90 with S = V
    // = 1 gives sector 1 and f = 0.5, hence 127.5, 255, 0.
    const int sector = static_cast<int>(h);
    const double f = h - sector;
    const double p = v * (1 - S);
    const double q = v * (1 - S * f);
    const double t = v * (1 - S * (1 - f));
    switch (sector) {
    case 0:
        R = v, G = t, B = p;
        break;
    case 1:
        R = q, G = v, B = p;
        break;
    case 2:
        R = p, G = v, B = t;
        break;
    case 3:
        R = p, G = q, B = v;
        break;
    case 4:
        R = t, G = p, B = v;
        break;
    default:
        R = v, G = p, B = q;
        break;
    }
}

void ColorToHSV(TColor Color, double& H, double& S, double& V)
{
    // Bits above the lowest 24 are dropped, so clNone (0x1FFFFFFF) converts like white.
    RGBtoHSV(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF, H, S, V);
}

TColor HSVToColor(double H, double S, double V)
{
    double r = 0, g = 0, b = 0;
    HSVtoRGB(H, S, V, r, g, b);
    return RGBColor(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b));
}

std::vector<TColor> ContrastColors(TColor BaseColor, int Count)
{
    double h = 0, s = 0, v = 0;
    ColorToHSV(BaseColor, h, s, v);
    if (std::isnan(h)) {
        // Grey backgrounds, white and black included, start from pure red.
        h = 0;
        // Saturation must leave 0 here, since HSVtoRGB throws for S = 0 with a real hue.
        s = 1;
        v = 1;
    } else {
        v = std::max(v, 0.8);
        s = std::max(s, 0.2);
    }
    // Dividing by Count + 1 keeps the base hue out of the result: three colours from hue 0 get 90,
    // 180 and 270.
    const double step = 360.0 / (Count + 1);
    std::vector<TColor> colors;
    for (int i = 0; i < Count; ++i) {
        h += step;
        if (h > 360)
            h -= 360;
        colors.push_back(HSVToColor(h, s, v));
    }
    return colors;
}

namespace {

struct NamedColor
{
    const char* Name;
    TColor Color;
};

constexpr NamedColor kColorNames[] = {
    {"clBlack", 0x000000},      {"clMaroon", 0x000080},    {"clGreen", 0x008000}, {"clOlive", 0x008080},
    {"clNavy", 0x800000},       {"clPurple", 0x800080},    {"clTeal", 0x808000},  {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},     {"clRed", 0x0000FF},       {"clLime", 0x00FF00},  {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},       {"clFuchsia", 0xFF00FF},   {"clAqua", 0xFFFF00},  {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},   {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
    {"clNone", 0x1FFFFFFF},     {"clDefault", 0x20000000},
};

} // namespace

QString ColorToString(TColor Color)
{
    // The whole 32-bit value must match; 0x010000FF is not clRed and becomes "$010000FF".
    for (const auto& named : kColorNames)
        if (named.Color == Color)
            return QLatin1String(named.Name);
    return QStringLiteral("$%1").arg(Color, 8, 16, QLatin1Char('0')).toUpper();
}

TColor StringToColor(const QString& Text)
{
    const QString text = Text.trimmed();
    for (const auto& named : kColorNames)
        if (text.compare(QLatin1String(named.Name), Qt::CaseInsensitive) == 0)
            return named.Color;
    bool ok = false;
    qlonglong value = 0;
    if (text.startsWith(QLatin1Char('$')))
        value = text.mid(1).toLongLong(&ok, 16);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toLongLong(&ok, 16);
    else
        value = text.toLongLong(&ok, 10);
    // Negative values down to the int32 minimum pass and wrap in the cast, so "-1" yields
    // 0xFFFFFFFF.
    if (!ok || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::uint32_t>::max())
        throw EColorError(QStringLiteral("\"%1\" is not a valid colour").arg(Text).toStdString());
    return static_cast<TColor>(value);
}
