#include "CountPrecision.h"

#include <algorithm>
#include <cmath>

double PoissonPrecision(double count)
{
    return count > 0 ? 100.0 / std::sqrt(count) : 0.0;
}

double CountOfPoissonPrecision(double precision)
{
    if (!(precision > 0))
        return 0.0;
    const double root = 100.0 / precision;
    return root * root;
}

double BinomialPrecision(double count, double histories)
{
    if (!(count > 0) || !(histories > 0))
        return 0.0;
    // A count read back from a rounded precision may come out a hair above the histories; a count of
    // every history estimates no spread at all, so 1 - p is taken as at least one history's share
    // (which also keeps the precision positive: 0 stands for no counts).
    const double p = std::min(count / histories, 1.0);
    return 100.0 * std::sqrt(std::max(1.0 - p, 1.0 / histories) / count);
}
