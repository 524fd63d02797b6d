#pragma once
// The run rules of a detector-response calculation: the energy grid, the histories of a pass and
// the precision rules that decide whether another pass runs at a point.
//
// At each grid point the library is called with 1000 histories at a time, up to 100 calls a pass;
// passes follow one another while fewer than Nmin histories have run, or while fewer than Nmax have
// run and the continuum rule or the peak rule does not hold.
//
// Continuum rule. The library reports per continuum region the relative uncertainty (%) of the
// region's mean channel content (channels of 1 keV), 0 for a region that holds no count: a region
// that lies outside the spectrum at this energy, or every region when the continuum is not tallied
// (below the continuum threshold). The "all regions" form holds when no region exceeds the limit, so
// regions without counts never hold a point back; the "any region" form holds when one region with
// counts is below the limit, or when no region has counts.
// Peak rule, over the precisions of the full-energy, single- and double-escape, 511 keV and total
// X-ray escape peaks (0 for a peak not tallied at this energy): the same two forms. The full-energy
// peak is tallied at every energy, so its precision 0 means that no full-energy event was counted:
// the rule never holds then (behind a thick dead layer a point may count none in Nmin histories,
// and its fractions, 0 or a ratio of a handful of events, say nothing).

#include "Response.h"

#include <QString>

inline constexpr int HistoriesPerCall = 1000;
inline constexpr int CallsPerPass = 100;
inline constexpr double ChannelWidth = 0.001; // MeV

// The energy (MeV) of point i of a grid of n points from emin to emax (MeV): logarithmic
// emin * (emax/emin)^(i/(n-1)) or linear emin + i (emax - emin)/(n-1). A grid of one point is emin.
double GridEnergy(double emin, double emax, int n, int i, bool logarithmic);

// The "all" form: every value at most the limit. The "any" form: one value non-zero and below the
// limit, or every value 0.
bool PrecisionRuleHolds(const double* precisions, int count, double limit, bool all);
bool ContinuumRuleHolds(const response::ResponseResult& result, double limit, bool allRegions);
bool PeakRuleHolds(const response::ResponsePointBlock& block, double limit, bool allPeaks);

struct TPointLimits
{
    long long MinHistories = 0;
    long long MaxHistories = 0;
    double PeakLimit = 0;      // %
    double ContinuumLimit = 0; // %
    bool AllPeaks = true;
    bool AllRegions = true;
};

bool AnotherPass(long long histories, const TPointLimits& limits, bool continuumHolds, bool peakHolds);

// Full-energy events counted at a point, from the peak's precision 100/sqrt(n) (%); 0 when none.
long long FullEnergyEvents(const response::ResponsePointBlock& block);
// A point whose full-energy fraction rests on fewer events than this (a relative uncertainty above
// 10 %) is named in the calculation log: the efficiencies interpolated from it are not reliable.
inline constexpr long long MinFullEnergyEvents = 100;
bool TooFewFullEnergyEvents(const response::ResponsePointBlock& block);

// "hh:mm:ss" of a duration in milliseconds.
QString DurationText(long long milliseconds);
