#pragma once
// Uncertainties of the fitted peak positions and widths after the trust-region stage of the zone
// fit: for every nonlinear fit group (one per zone) the derivatives of the zone's model with respect
// to the group's position and width parameters are built, parameters that are linearly dependent
// or too collinear are removed, and the inverse of the weighted normal matrix of the rest, taken
// together with the zone's background terms and peak areas, gives the standard uncertainties (dP of
// positions, dFw of widths). The same matrix widens the areas' uncertainties (dS, dA) of the zone's
// own peaks by what their areas share with the positions and widths. Step parameters take no part.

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

// Changes dP and dFw only of the peaks that belong to a factor of some group, dS and dA only of
// peaks in a zone with such a group, and nothing at all unless every
// group could be analysed; when a normal matrix cannot be inverted (or has an empty diagonal: a
// parameter without any effect on the model), no peak is changed and the result is false. A
// dependent parameter whose relation names no other parameter keeps its previous uncertainty.
// Weights: the weights of all channels of all zones, zone z from its zOffset.
bool NonLinearDispersions(const IPeakShapeModel& Pattern, const TZoneArr& Zones, const TDblVectr& Weights,
                          TPeaksData& Peaks, const TSpFitGroups& Groups);

// A copy of Group without the factors whose indices (0 .. S-1, numbered lone positions, position
// groups, width groups) are in Dependent; the counts follow.
void ReduceFitGroup(const TIntVectr& Dependent, const TSpFitGroup& Group, int S, TSpFitGroup& Reduced);

// The factor states of a group in factor order.
std::vector<TFactorState> BuildFactorStates(const TSpFitGroup& Group, const TPeaksData& Peaks);
