#pragma once
// Results for degenerate groups of linear factors (NullSpaceGroups.h): admissible ranges of the
// members, the values and uncertainties written into lines and nuclides, the line lists of the
// groups, marks of the lines and nuclides involved and restoring the others, and the expansion of
// combined ("mega") nuclides into their members.

#include "NullSpaceGroups.h"

// Every member of every group gets the range [0, U]: U from the fitted values (act + 1.96 dAct, at
// least 0) through the first relation holding each dependent member (see the implementation).
// Fitted holds act and dAct of every factor in the value numbering of ValueLists.
void DegenerateActivityRanges(const TDegenerGroupes& Groups, const TFactorLists& ColumnLists,
                              TMinMax2DArray& Ranges, const TBriefNucs& Fitted,
                              const TFactorLists& ValueLists);

// Writes the middle of each member's range as value and the half range as a 1.96-sigma uncertainty
// into the lines (S, dS; A, dA for single-line nuclides) and the nuclides (act, dAct, and their
// lines), then copies the activities into NucResults. A line whose yield I is not positive keeps
// its activity (it cannot be derived from the area).
void ApplyDegenerateRanges(const TDegenerGroupes& Groups, const TMinMax2DArray& Ranges,
                           TFactorLists& ColumnLists, TNucData& NucResults, TPeaksData& Peaks);

// Per group, the lines of its independent members, each in an entry of its own (idxMinMDA = the
// line's key), with every line of the dependent members attached to the entry nearest in energy
// among those of its spectrum.
void ReduceDegenerateFactors(const TDegenerGroupes& Groups, const TFactorLists& ColumnLists,
                             TLibNucs& LineGroups, const TPeaksData& Peaks);

// Marks the lines and nuclides that take part in a degenerate group.
void MarkDegenerateLines(const TDegenerGroupes& Groups, const TFactorLists& ColumnLists, TBoolVectr& NucMarks,
                         TBoolVectr& LineMarks, const TPeaksData& Peaks, const TNucData& NucResults);

// False when a nuclide of NucList carries a mega's name; otherwise true and every mega's member
// indexes are set to -1.
bool MegaNamesAbsent(const TNucData& NucList, TMegaNucs& Megas);

// Unmarked lines are replaced by the saved line of the same peakId.
void RestorePeakData(const TBoolVectr& LineMarks, const TPeaksData& Saved, TPeaksData& Peaks);

// Unmarked nuclides are replaced by the saved nuclide of the same name, its line indexes re-pointed
// from OldPeaks to the NewPeaks line of the same peakId.
void RestoreNucData(const TBoolVectr& NucMarks, const TPeaksData& NewPeaks, const TPeaksData& OldPeaks,
                    TNucData& NucList, const TNucData& Saved);

// Replaces the combined nuclides found in NucList by records of their members.
void ExpandMegaNuclides(const TMegaNucs& Megas, const TPeaksData& NewPeaks, const TPeaksData& OldPeaks,
                        TNucData& NucList, const TNucData& Saved);
