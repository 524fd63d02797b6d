#pragma once
// Colour arithmetic of the nuclide colour scheme: red/green/blue to hue/saturation/value and back,
// and colours of evenly spaced hues that stand out against a background colour.
// Colours are 32-bit values with red in the lowest byte, green in the second and blue in the third.

#include <QString>

#include <cstdint>
#include <stdexcept>
#include <vector>

using TColor = std::uint32_t;

class EColorError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

constexpr TColor RGBColor(int R, int G, int B)
{
    return static_cast<TColor>(R & 0xFF) | static_cast<TColor>(G & 0xFF) << 8 |
           static_cast<TColor>(B & 0xFF) << 16;
}

// Channels 0..255 to hue in degrees (NaN for a grey colour, which has none), saturation and value 0..1.
void RGBtoHSV(double R, double G, double B, double& H, double& S, double& V);
// Hue in degrees (360 counts as 0; NaN with S = 0), saturation and value 0..1 to channels 0..255.
// A grey colour (S = 0) with a hue raises EColorError.
void HSVtoRGB(double H, double S, double V, double& R, double& G, double& B);
void ColorToHSV(TColor Color, double& H, double& S, double& V);
// Channels truncated to integers and packed into a colour.
TColor HSVToColor(double H, double S, double V);
// Count colours of hues spaced by 360 / (Count + 1) degrees from the base colour's hue.
std::vector<TColor> ContrastColors(TColor BaseColor, int Count);

// The colour text of settings files: a standard colour constant's name ("clWhite") or '$' and
// eight hexadecimal digits.
QString ColorToString(TColor Color);
// Reads a colour text (a constant's name, "$hex" or a decimal number); EColorError for another text.
TColor StringToColor(const QString& Text);
