#pragma once
// One calibration point as the calibration fits pass it to the numerics.

#include <vector>

struct T4Point
{
    double X = 0; // abscissa: a channel
    double Y = 0; // ordinate: an energy, keV
    double W = 0; // weight, 1/sigma^2
    int P = 0;    // group (spectrum) the point belongs to; 0 is the base spectrum
};

using T4PointArr = std::vector<T4Point>;
