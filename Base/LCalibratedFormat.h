#pragma once
// The number formats of the calibration and pattern text forms, in one place, and the small numeric
// helpers the calibration files share. Writers always use '.'; readers accept '.' and then ','.
// Internal to the LCalibrated, LPattern and LRebinning units.

#include "FormatSettings.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

class TZoneDataList;

namespace calibrated_format {

// x^n for a small non-negative integer n (x^0 = 1).
inline double IntPower(double x, int n)
{
    double r = 1;
    for (int i = 0; i < n; ++i)
        r *= x;
    return r;
}

// '.' as decimal separator, no thousands separator.
const TFormatSettings& PointSettings();

// The goodness of a zoned fit: S (the sum of squared normalised residuals of the n points inside
// the zones) per degree of freedom, the zones' powers averaged over their points (pointsInZone(z)
// gives zone z's count). -1 when it is undefined (no zones, no points, no degrees of freedom).
// Rounded to 5 decimals, halves to even.
double ZonedXi2(double S, int n, const TZoneDataList& zones, const std::function<int(int)>& pointsInZone);

// "%<width>.<decimals>f": fixed, padded with spaces on the left to width.
QString Fixed(double x, int width, int decimals);
// "%.<precision>g": the shortest of fixed and scientific with at most precision significant
// digits; 0 is "0".
QString General(double x, int precision);
// The coefficients of the classic energy lines: general format, 7 significant digits, an exponent
// of at least 2 digits.
QString Coeff7(double x);
// "%<width>d".
QString Integer(int n, int width = 0);

// A number with '.' or ',' as decimal separator, blanks around allowed.
bool TryFloat(QStringView text, double& value);
// A decimal integer, blanks around allowed.
bool TryInt(QStringView text, int& value);
// The number or ECalibrationError naming what was being read.
double Float(QStringView text, const char* what);
int Int(QStringView text, const char* what);

} // namespace calibrated_format
