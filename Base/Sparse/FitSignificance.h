#pragma once
// Tail probabilities of the F and chi-square distributions: the tests that decide whether a zone's
// chi-square is beyond what its degrees of freedom allow, and whether one more parameter set
// explains a zone's residuals better than chance would.

// The probability that a variable of the F distribution with D1 and D2 degrees of freedom exceeds
// F; 1 for F <= 0 or degrees of freedom that are not positive.
double FisherUpperTail(double D1, double D2, double F);

// The probability that a chi-square variable of Dof degrees of freedom exceeds X; 1 for X <= 0 or
// Dof <= 0.
double ChiSquareUpperTail(double Dof, double X);

// The upper tail of the standard normal distribution beyond Sigmas standard deviations: the
// probability of a false alarm of a test at that many standard deviations.
double NormalUpperTail(double Sigmas);

// Whether a model with P2 parameters and chi-square Chi2 explains N channels better than one with
// P1 < P2 parameters and chi-square Chi1 by more than chance at the false-alarm rate Alpha (the F
// test of the extra parameters); false when the larger model leaves no degree of freedom.
bool FitSignificantlyBetter(double Chi1, int P1, double Chi2, int P2, int N, double Alpha);
