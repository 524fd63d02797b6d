#pragma once
// The ticks and labels of every chart axis in the suite, without widgets: round values (1, 2 or 5
// times a power of ten on a linear axis, decades with their 2 and 5 on a logarithmic one), as many
// as the axis' length allows without two labels touching, and label texts that stay short
// ("2500", "0.05", "1e6", "2e-5").
//
// The caller says how long the axis is in pixels and how much room a label takes along it (its
// width on a horizontal axis, its height on a vertical one); the result gives each tick's pixel
// offset from the low end of the axis and where its label goes, so that a painter only maps
// offsets to its own coordinates.

#include <QString>

#include <functional>
#include <vector>

enum class TAxisScale { Linear, Logarithmic };

struct TAxisSpan
{
    double Lo = 0;                  // the axis' low end (a logarithmic axis needs Lo > 0)
    double Hi = 1;                  // its high end
    TAxisScale Scale = TAxisScale::Linear;
    bool BinarySteps = false;       // a linear axis stepped by powers of two (channels of an analyzer)
    double MinStep = 0;             // the finest step of a linear axis (1: whole numbers only)
    double Pixels = 0;              // the axis' length
    // The room one label takes along the axis, pixels.
    std::function<double(const QString&)> Extent;
    double Gap = 0;                 // the least free room between two labels, pixels
};

struct TAxisTick
{
    double Value = 0;
    double Pos = 0;         // pixels from the axis' low end
    bool Major = false;     // a tick of a linear axis or a decade of a logarithmic one
    QString Label;          // empty: a tick without a label
    double LabelFrom = 0;   // the label's edge towards the low end, pixels from it (inside 0 .. Pixels)
};

// The ticks of an axis from its low end to its high end. Nothing for an axis without length or
// with bounds that are not finite, equal or reversed, or below zero on a logarithmic scale.
std::vector<TAxisTick> ChooseTicks(const TAxisSpan& Axis);

// The smallest round step (1, 2 or 5 times a power of ten) not below Least (> 0).
double RoundStep(double Least);

// The label of a tick of a linear axis stepped by Step whose largest tick is MaxAbs in size:
// plain digits with the decimals the step needs, or a short exponent form for very large or very
// small values ("1.5e6", "5e-5").
QString LinearTickLabel(double Value, double Step, double MaxAbs);
// The label of a tick of a logarithmic axis (a mantissa 1 .. 9 times a power of ten): plain digits
// from 0.001 to 9000, else "1e4", "2e-5".
QString LogTickLabel(double Value);
