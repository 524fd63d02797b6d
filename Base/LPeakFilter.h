#pragma once
// The correlation filter of the peak search: a zero-mean kernel shaped like the negative second
// derivative of a Gaussian, normalised to unit Euclidean length. The search builds one per channel
// through the replaceable routine FilterProc.

#include "LCommon.h"

// Builds the filter for a Gaussian of sigma Dsp channels: on success F holds 2 HalfWidth + 1
// values and the result is true.
using TFilterProc = bool (*)(double Dsp, TDoubleArray& F, int& HalfWidth);

// HalfWidth = round(4.6 Dsp) (halves to even); false, with F empty, when that is below 1.
bool GaussFilter(double Dsp, TDoubleArray& F, int& HalfWidth);

// The filter builder the peak search uses (GaussFilter unless a program replaces it).
inline TFilterProc FilterProc = GaussFilter;
