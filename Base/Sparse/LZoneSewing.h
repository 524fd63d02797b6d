#pragma once
// Sewing of the zones of a multi-zone calibration: the coefficients of all zones are changed as
// little as possible (least squares over the coefficients) so that linear joining conditions hold
// exactly, and the slope terms those conditions are built from.

#include "LMatrixDin.h"
#include "NumericTypes.h"

#include <span>

// What the sewing needs of a calibration's zone list: for every zone, in list order, the number of
// coefficients of its polynomial and the vector holding them (the first Power values are used and
// overwritten). The spectrum model's zone list implements it.
class ISewZoneList
{
public:
    virtual ~ISewZoneList() = default;
    virtual int SewZoneCount() const = 0;
    virtual int SewZonePower(int index) const = 0;
    virtual TVector& SewZoneVector(int index) = 0;
};

enum class TSewResult
{
    Done,                 // the zones satisfy every condition (or there was none)
    DependentConstraints, // the conditions are linearly dependent or not finite: nothing changed
};

// Replaces the stacked coefficient vector x of all zones (zone 0's Power values, then zone 1's, ...)
// by x - C^T (C C^T)^-1 C x, its orthogonal projection onto C x = 0, and writes it back. C has one
// row per joining condition and one column per stacked coefficient; an empty C changes nothing.
// A row of another length, or a zone vector shorter than its Power, raises EMatrixError
// "Invalid matrix or vector!" before anything changes.
[[nodiscard]] TSewResult SewZonePolynomials(ISewZoneList& List, const TReal2DArray& C);

// The derivative at X of the polynomial in column K - 1 of Coeffs (row i holds the coefficient of
// X^(K-1-i)): sum over c = 1..K-1 of Coeffs(c - 1, K - 1) (K - c) X^(K-c-1). 0 for K = 1.
double PolynomialDerivative(int K, const TMatrix& Coeffs, double X);
