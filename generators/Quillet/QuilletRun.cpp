/*
 * Sets the energies of a calculation and decides from histories and precisions when a point is
 * finished; plain functions without state, where both precision rules end in PrecisionRuleHolds.
 */
#include "QuilletRun.h"

#include <cmath>

double GridEnergy(double emin, double emax, int n, int i, bool logarithmic)
{
    if (n < 2)
        return emin;
    // Point 1 of 4 from 0.01 to 10 MeV has t = 1/3, so the logarithmic grid gives 0.01 *
    // 1000^(1/3) = 0.1 MeV. The return above keeps n - 1 from being 0.
    const double t = static_cast<double>(i) / (n - 1);
    return logarithmic ? emin * std::pow(emax / emin, t) : emin + i * (emax - emin) / (n - 1);
}

bool PrecisionRuleHolds(const double* precisions, int count, double limit, bool all)
{
    bool allZero = true;
    bool oneBelow = false;
    bool noneAbove = true;
    for (int i = 0; i < count; ++i) {
        const double p = precisions[i];
        if (p != 0) {
            allZero = false;
            if (p < limit)
                oneBelow = true;
        }
        // Negated so that a NaN counts as above the limit. With {0, 3, 7} and limit 5 the "all"
        // form fails on 7 while the "any" form holds through 3.
        if (!(p <= limit))
            noneAbove = false;
    }
    return all ? noneAbove : oneBelow || allZero;
}

bool ContinuumRuleHolds(const response::ResponseResult& result, double limit, bool allRegions)
{
    return PrecisionRuleHolds(result.RegionPrecision, response::ContinuumRegions, limit, allRegions);
}

bool PeakRuleHolds(const response::ResponsePointBlock& b, double limit, bool allPeaks)
{
    if (!(b.FepPrecision > 0))
        return false; // no full-energy event yet
    const double peaks[] = {b.FepPrecision, b.SepPrecision, b.DepPrecision, b.AnnihilationPrecision,
                            b.XepTotalPrecision};
    return PrecisionRuleHolds(peaks, 5, limit, allPeaks);
}

bool AnotherPass(long long histories, const TPointLimits& limits, bool continuumHolds, bool peakHolds)
{
    if (histories < limits.MinHistories)
        return true;
    return histories < limits.MaxHistories && !(continuumHolds && peakHolds);
}

long long FullEnergyEvents(const response::ResponsePointBlock& block)
{
    if (!(block.FepPrecision > 0))
        return 0;
    // A precision of 5 % gives root 20, hence 400 events.
    const double root = 100.0 / block.FepPrecision;
    return std::llround(root * root);
}

bool TooFewFullEnergyEvents(const response::ResponsePointBlock& block)
{
    return FullEnergyEvents(block) < MinFullEnergyEvents;
}

QString DurationText(long long milliseconds)
{
    // Part seconds are dropped: 3725999 ms gives 01:02:05.
    const long long seconds = milliseconds / 1000;
    return QString::asprintf("%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
}
