#pragma once
// Plain array types of the fitting numerics and the constants they share.
// The dynamic arrays of the original numerical library become std::vector; the first index of a
// two-dimensional array is the row.

#include <vector>

using TReal1DArray = std::vector<double>;
using TReal2DArray = std::vector<std::vector<double>>;
using TInteger1DArray = std::vector<int>;
using TInteger2DArray = std::vector<std::vector<int>>;
using TBoolean1DArray = std::vector<bool>;

// The machine precision the numerics use for pivot thresholds and for floors of column scales and
// uncertainties (a little above the double epsilon, so that rounding noise never passes a test).
inline constexpr double kMachinePrecision = 5e-16;
