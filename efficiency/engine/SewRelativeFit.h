#pragma once
// The relative-efficiency sewing fit: one weighted least-squares system of a polynomial in
// x = lg(E / 1 keV) for every approximation zone together with one additive offset in
// lg(efficiency) for every group of relative points, whose activity (and so whose efficiency) is
// known only up to a factor. The relative points are then moved by their group's offset onto the
// absolute curve. Plain numerics: no knowledge of the calculation document, no Qt.

#include "T4Point.h"

// Points: X = lg E, Y = lg efficiency, W = uncertainty of Y (sigma, decimal-log units), P = group
// (0 absolute, 1 .. G relative, numbered without gaps). Zones: X = left bound, Y = right bound,
// P = number of coefficients (at least 1); W receives the index of the zone's first coefficient.
//
// Returns 0 when the system was solved: every relative point then has Y lowered by its group's
// offset, W = sqrt(sigma^2 + var(offset) n_group) and P = 0; absolute points keep Y and sigma.
// Returns -1, with the points unchanged, when a point's sigma is not a positive finite number, a
// group number is outside 0 .. G, a zone has fewer than one coefficient, two overlapping zones have
// no point in their overlap, an offset or coefficient is fed by no point, or the normal matrix is
// not positive definite in working precision.
int SewRelativeEfficiency(T4PointArr& Points, int PointCount, T4PointArr& Zones, int ZoneCount);
