#pragma once
// Uncertainties of the fitted peak positions and widths after the trust-region stage of the zone
// fit: for every nonlinear fit group (one per zone) the derivatives of the zone's model with respect
// to the group's position and width parameters are built, parameters that are linearly dependent
// or too collinear are removed, and the inverse of the weighted normal matrix of the rest gives the
// standard uncertainties (dP of positions, dFw of widths). Step parameters take no part.

#include "NumericTypes.h"
#include "PeakShapeModel.h"
#include "Uf_ActBaseTypes.h"

enum class TFactorKind
{
    fkPosAlone,
    fkPosGr,
    fkFwGr
};

struct TFactorState
{
    TFactorKind factorKind = TFactorKind::fkPosAlone;
    int orderIdx = 0; // position within its kind
    int factorId = 0; // peakId of a lone position, idfGroup of a group
    bool flDone = false;
};

// Changes only dP and dFw of the peaks that belong to a factor of some group, and only when every
// group could be analysed; when a normal matrix cannot be inverted (or has an empty diagonal: a
// parameter without any effect on the model), no peak is changed and the result is false. A
// dependent parameter whose relation names no other parameter keeps its previous uncertainty.
// Weights: the weights of all channels of all zones, zone z from its zOffset. SvdWhenSingular: a
// normal matrix that cannot be inverted gives its variances through SvdVariances instead.
bool NonLinearDispersions(const IPeakShapeModel& Pattern, const TZoneArr& Zones, const TDblVectr& Weights,
                          TPeaksData& Peaks, const TSpFitGroups& Groups, bool SvdWhenSingular = false);

// Variances of P parameters from their derivative rows J (P rows over the channels) and the
// channels' weights W through the truncated pseudo-inverse of the weighted normal matrix: the sum,
// over the singular values s above 5e-15 sqrt(P) s_max, of v_j^2 / s^2. A parameter outside the
// kept subspace gets 0. False (all 0) when every singular value is 0.
bool SvdVariances(const TReal2DArray& J, const TDblVectr& W, TReal1DArray& Var);

// A copy of Group without the factors whose indices (0 .. S-1, numbered lone positions, position
// groups, width groups) are in Dependent; the counts follow.
void ReduceFitGroup(const TIntVectr& Dependent, const TSpFitGroup& Group, int S, TSpFitGroup& Reduced);

// The factor states of a group in factor order.
std::vector<TFactorState> BuildFactorStates(const TSpFitGroup& Group, const TPeaksData& Peaks);
