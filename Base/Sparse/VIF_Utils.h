#pragma once
// Variance inflation factors of the rows of a design matrix: the VIF of a factor is large when a
// weighted least-squares combination of the other factors reproduces it.

#include "NumericTypes.h"

// The value that stands for "reproduced exactly" (the residual is zero).
inline constexpr double kInfiniteInflation = 1e300;

// Design: NFactors rows of NPoints values; W: the points' weights. VIF (resized to NFactors)
// receives TSS'/RSS per factor: RSS the weighted residual of the factor regressed on the others, TSS'
// its weighted spread around sum(W y) / (NPoints sum W). Special values: 1 when the others cannot be
// solved for (they are collinear themselves) or when the factor has no spread (TSS' = 0);
// kInfiniteInflation when the others reproduce it (RSS <= 5e-16 TSS'). Other factors without any
// weight on the points (a zero row) take no part in the regression.
void VarianceInflationAnalysis(int NFactors, int NPoints, const TReal2DArray& Design, const TReal1DArray& W,
                               TReal1DArray& VIF);

// RSS / TSS' of y against the coefficients x of the rows X (see VarianceInflationAnalysis).
double WeightedRatioOfResiduals(const TReal1DArray& x, const std::vector<double>& y, const TReal1DArray& W,
                                const std::vector<const std::vector<double>*>& X, int NPoints);
