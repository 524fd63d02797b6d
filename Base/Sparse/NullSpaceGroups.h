#pragma once
// Linear dependencies among the linear fit factors of the zone-fit engine: the weighted design
// matrix is factorised by the sparse LU, one null-space relation is taken per dependent column, and
// relations that share columns are joined into degenerate groups. The routines on degenerate
// nuclides (ranges, reduced line lists, marks, combined nuclides) work on the groups found here.

#include "LUSOL.h"
#include "ChannelRows.h"
#include "Uf_ActBaseTypes.h"

// One degenerate group. A relation says sum_k relationsR[r][k] * column relationsI[r][k] = 0 and
// has coefficient 1 at its own dependent column (the only dependent column it holds).
struct TDegenerGroupe
{
    TInteger1DArray members;    // every column of the group's relations, in order of first appearance
    TInteger1DArray delMembers; // the members that are dependent columns, in members order
    int nRelation = 0;
    TInteger2DArray relationsI; // per relation: its columns (0-based, increasing)
    TReal2DArray relationsR;    // per relation: their coefficients
};

using TDegenerGroupes = std::vector<TDegenerGroupe>;

struct TMinMaxDouble
{
    double minR = 0;
    double maxR = 0;
};

using TMinMaxArray = std::vector<TMinMaxDouble>;
using TMinMax2DArray = std::vector<TMinMaxArray>;

// The factors of the engine in the numbering of the design columns (or of the fitted values):
// simple-factor lists 1 to 3, then the nuclide factors. List 3 holds the lines of single-line
// nuclides, whose activity follows from the line's area.
struct TFactorLists
{
    TSimpleFactors List1, List2, List3;
    TNucData Nucs;

    int Count() const { return static_cast<int>(List1.size() + List2.size() + List3.size() + Nucs.size()); }
};

// Weighted design of the factors as 1-based triplets (position 0 empty) with unit column norms:
// one entry sqrt(W[k]) Design[f][k] per (zone not neglected, factor f of the zone with
// FactorColumn[f] >= 0, point k of the zone), row k + 1, column FactorColumn[f] + 1, divided by the
// column's scale (the column norm; 1 for a norm square <= 5e-16). ColScale covers every column that
// FactorColumn assigns; a column without any entry is kept in the matrix (as an empty column), so
// that the factorisation finds it dependent wherever it lies.
// Design is a TDoubleMatrixe or TChannelRows.
template <class TRows>
void BuildWeightedDesignTriplets(const TRows& Design, const TDblVectr& W,
                                 const TInteger2DArray& ZoneFactors, TReal1DArray& ColScale,
                                 TReal1DArray& Aij, TInteger1DArray& jA, TInteger1DArray& iA,
                                 const TInteger1DArray& FactorColumn, const TZoneArr& Zones);

// Factorises the triplets and collects one relation per dependent column (Dependent: the 0-based
// dependent columns in relation order) and the degenerate groups. Both are empty for full column
// rank. LU holds the factorisation afterwards; the caller frees it with FreeLuArrays. False when the
// factorisation itself failed (LU.luparm[luInform] >= luIndexError: bad index, repeated entry, no
// memory): then no analysis is made and Dependent and Groups are empty; the caller reports it and
// goes on without the analysis.
[[nodiscard]] bool LuNullSpaceGroups(const TInteger1DArray& iA, const TInteger1DArray& jA,
                                     const TReal1DArray& Aij, TLUSOLrec& LU, TInteger1DArray& Dependent,
                                     TDegenerGroupes& Groups);

// Brings the relations from the scaled columns back to the factors: coefficients divided by their
// column's scale, then by the coefficient of the relation's dependent column.
void ScaleGroupRelations(const TReal1DArray& ColScale, TDegenerGroupes& Groups);

// Idx[i] := Map[Idx[i]].
void RemapIndices(const TInteger1DArray& Map, TInteger1DArray& Idx);
