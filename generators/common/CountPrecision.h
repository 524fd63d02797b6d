#pragma once
// The statistical precision (%) of an efficiency counted by Monte Carlo: count histories of the
// histories run scored (in the full-energy peak, say).
//
// The count is a binomial share of the histories, not a Poisson number: its relative standard
// deviation is sqrt((1 - p) / count) with p = count / histories. The Poisson figure 100 / sqrt(count)
// overstates it by 1 / sqrt(1 - p), which is large where most histories score: a bare crystal at low
// energies, where nearly every photon sent toward it ends in the full-energy peak (five times and
// more at 60 keV). A run that stops on the Poisson figure runs far longer there than it needs.
//
// The response records and the stored responses keep the Poisson figure (`dfep` and the other peak
// precisions): the count of a point is read back from it, and the instrument-spectrum folding forms
// its own binomial uncertainty from it and the peak fraction.

// 100 / sqrt(count), 0 without counts.
double PoissonPrecision(double count);
// The count behind a Poisson precision (%); 0 for a precision that is not positive.
double CountOfPoissonPrecision(double precision);
// 100 sqrt((1 - p) / count), p = count / histories, 1 - p at least 1 / histories; 0 without counts
// or histories.
double BinomialPrecision(double count, double histories);
