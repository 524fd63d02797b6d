// Degeneracy stage: before the first pass minimises anything, the free linear factors (areas of
// unidentified, special and single-line peaks, activities of nuclides without an a-priori activity)
// are analysed for linear dependence with the rank-revealing sparse LU of the weighted design
// matrix. Dependent factors leave the fit with their peaks; the groups stay, and after the fit their
// members get activity intervals instead of single values. The stage also builds the combined
// nuclides of the activity ratios.
#include "UfFitZonesEngine.h"

#include <algorithm>

namespace uf_engine {

// Gives the factor lists in the order in which PrepareDegeneracyColumns numbers its columns:
// unidentified, special, single-line, nuclides. A-priori nuclides are dropped only when the caller
// asks for it and s.flAprioriAct is still set.
TFactorLists TUfFitEngine::CurrentFactorLists(bool withoutAprioriNucs) const
{
    TFactorLists lists{s.unidentFactors, s.specialFactors, s.singleLineFactors, {}};
    for (std::size_t k = 0; k < s.fitNucs.size(); ++k) {
        const bool apriori = std::find(s.aprioriNucIdxs.begin(), s.aprioriNucIdxs.end(),
                                       static_cast<int>(k)) != s.aprioriNucIdxs.end();
        if (!(withoutAprioriNucs && s.flAprioriAct && apriori))
            lists.Nucs.push_back(s.fitNucs[k]);
    }
    return lists;
}

// Uses degColumnNucs_ instead of s.degFitNucs because the latter also holds a-priori nuclides,
// which have no column, and would shift every index behind them.
TFactorLists TUfFitEngine::SavedColumnLists() const
{
    return TFactorLists{s.degUnidentFactors, s.degSpecialFactors, s.degSingleLineFactors, degColumnNucs_};
}

// Sets up the linear model and numbers its free factors. colMap leads from factor to column, with
// -1 for factors left out, and cols leads back. A return of false means that fewer than two free
// columns remain, so no dependence between columns is possible.
bool TUfFitEngine::PrepareDegeneracyColumns(TIntVectr& colMap, TIntVectr& cols, int& firstFree)
{
    colMap.clear();
    cols.clear();
    s.flPeakPriors = ListPeakPriors();
    // Background coefficients and a-priori peaks take the lowest factor numbers and are kept out
    // of the analysis.
    firstFree = s.nBackFactors + s.nAprioriPeaks;
    ListUnidentFactors();
    ListSpecialFactors();
    BuildNucData(s.nucs);
    const int special = static_cast<int>(s.unidentFactors.size() + s.specialFactors.size());
    if (special + static_cast<int>(s.nucs.size()) < 2)
        return false;
    // The list must be empty when the switch is off, since its size is subtracted from the column
    // count below.
    if (s.flAprioriAct)
        s.flAprioriAct = SelectAprioriNucs();
    else
        s.aprioriNucs.clear();
    // With 3 nuclides, 1 special or unidentified peak and 3 a-priori nuclides, c is 1 and the
    // analysis is skipped.
    int c = static_cast<int>(s.nucs.size()) + special - static_cast<int>(s.aprioriNucs.size());
    if (c <= 1)
        return false;
    if (s.flMegaActive) {
        s.flMegaActive = SelectUsableRatios();
        if (s.flMegaActive) {
            BuildMegaNuclides();
            RenameMegaPeaks();
            BuildNucData(s.nucs);
            // Combining nuclides can shorten s.nucs, so the count is taken again after the
            // rebuild.
            c = static_cast<int>(s.nucs.size()) + special - static_cast<int>(s.aprioriNucs.size());
            // The rest of the first pass fits every combined nuclide as an ordinary nuclide.
            s.flMegaActive = false;
            if (c < 2)
                return false;
        }
    }
    // Every return of false lies above this line, so AnalyseDegeneracy may leave early without
    // giving the yields their scale back.
    NormalizeLineYields();
    SplitNuclides();
    s.aprioriNucIdxs.clear();
    if (s.flAprioriAct)
        ScaleAprioriNucs();
    s.nLineFactors = 0;
    AllocateLinearArrays(false);
    s.nFactors = s.firstNucFactor + s.nFitNucs;
    ComputePeakShapes();
    ComputeNucShapes();
    // The three lists must be walked in this order: RemoveFactorPeaks derives its index ranges
    // from the same sequence.
    int f = firstFree;
    for (const TSimpleFactors* list : {&s.unidentFactors, &s.specialFactors, &s.singleLineFactors})
        for (const TSimpleFactor& sf : *list)
            s.basis[static_cast<std::size_t>(f++)] = s.shapes[static_cast<std::size_t>(sf.lineIdx)];
    for (int k = 0; k < s.nFitNucs; ++k)
        s.basis[static_cast<std::size_t>(s.firstNucFactor + k)] = s.nucShapes[static_cast<std::size_t>(k)];
    BuildZoneFactorsAct();

    // Example: firstFree 4, firstNucFactor 6 and three nuclides with the second one a-priori give
    // nFactors 9, colMap {-1, -1, -1, -1, 0, 1, 2, -1, 3} and cols {4, 5, 6, 8}.
    colMap.assign(static_cast<std::size_t>(s.nFactors), -1);
    int column = 0;
    for (int k = firstFree; k < s.firstNucFactor; ++k)
        colMap[static_cast<std::size_t>(k)] = column++;
    for (int k = 0; k < s.nFitNucs; ++k) {
        // An a-priori nuclide keeps its row in s.basis but gets no column.
        const bool apriori = s.flAprioriAct && std::find(s.aprioriNucIdxs.begin(), s.aprioriNucIdxs.end(),
                                                         k) != s.aprioriNucIdxs.end();
        if (!apriori)
            colMap[static_cast<std::size_t>(s.firstNucFactor + k)] = column++;
    }
    for (int k = 0; k < s.nFactors; ++k)
        if (colMap[static_cast<std::size_t>(k)] >= 0)
            cols.push_back(k);
    return true;
}

// Takes factor numbers, not column numbers, and drops the peaks behind them. The snapshots come
// first, because later stages read the removed peaks and nuclides from them. Only s.peaks shrinks
// here: the lineIdx and nucLineIdxs values still refer to the order kept in s.degPeaks.
void TUfFitEngine::RemoveFactorPeaks(const TIntVectr& factorIdxs, int firstFree)
{
    s.degPeaks = s.peaks;
    s.degUnidentFactors = s.unidentFactors;
    s.degSpecialFactors = s.specialFactors;
    s.degSingleLineFactors = s.singleLineFactors;
    s.degFitNucs = s.fitNucs;
    s.degNucs = s.nucs;
    // With firstFree 4 and list sizes 2, 1 and 1 the bounds are 4, 6, 7 and 8, so factor 9 is
    // s.fitNucs[1] and all its lines go.
    const int u0 = firstFree;
    const int u1 = u0 + static_cast<int>(s.unidentFactors.size());
    const int u2 = u1 + static_cast<int>(s.specialFactors.size());
    const int u3 = u2 + static_cast<int>(s.singleLineFactors.size());
    // Marking first and copying afterwards keeps the line indices valid during the loop and lets a
    // peak be named twice.
    std::vector<bool> removed(s.peaks.size(), false);
    for (int v : factorIdxs) {
        if (v >= u0 && v < u1)
            removed[static_cast<std::size_t>(s.unidentFactors[static_cast<std::size_t>(v - u0)].lineIdx)] =
                true;
        else if (v >= u1 && v < u2)
            removed[static_cast<std::size_t>(s.specialFactors[static_cast<std::size_t>(v - u1)].lineIdx)] =
                true;
        else if (v >= u2 && v < u3)
            removed[static_cast<std::size_t>(s.singleLineFactors[static_cast<std::size_t>(v - u2)].lineIdx)] =
                true;
        else if (v >= u3 && v - u3 < s.nFitNucs)
            for (int l : s.fitNucs[static_cast<std::size_t>(v - u3)].nucLineIdxs)
                removed[static_cast<std::size_t>(l)] = true;
    }
    TPeaksData kept;
    for (std::size_t i = 0; i < s.peaks.size(); ++i)
        if (!removed[i])
            kept.push_back(s.peaks[i]);
    s.peaks = std::move(kept);
}

// Leaves all degeneracy results empty when there is nothing to analyse or the LU fails, and the
// fit then runs with its full set of peaks. Otherwise it stores the groups, removes the dependent
// peaks and rescales the yields.
void TUfFitEngine::AnalyseDegeneracy()
{
    s.degGroups.clear();
    s.degUnidentFactors.clear();
    s.degSpecialFactors.clear();
    s.degPeaks.clear();
    s.degNucs.clear();
    s.degFitNucs.clear();
    s.degSingleLineFactors.clear();
    degColumnNucs_.clear();
    TIntVectr colMap, cols;
    int firstFree = 0;
    if (!PrepareDegeneracyColumns(colMap, cols, firstFree))
        return;

    TReal1DArray colScale, Aij;
    TInteger1DArray iA, jA, dependent;
    BuildWeightedDesignTriplets(s.basis, s.allWeights, s.zoneFactors, colScale, Aij, jA, iA, colMap, s.zones);
    TLUSOLrec LU;
    if (!LuNullSpaceGroups(iA, jA, Aij, LU, dependent, s.degGroups)) {
        s.warnings.push_back("The analysis of degenerate peaks and nuclides failed (sparse LU code " +
                             std::to_string(LU.luparm[luInform]) + "); the fit went on without it");
        s.degGroups.clear();
        dependent.clear();
    }
    // The relations were found on scaled columns, so colScale is passed on to them. The nuclide
    // columns are saved now because the groups are read later against SavedColumnLists.
    if (!s.degGroups.empty()) {
        ScaleGroupRelations(colScale, s.degGroups);
        degColumnNucs_ = CurrentFactorLists(true).Nucs;
    }
    // The LU worked on column numbers, while RemoveFactorPeaks expects factor numbers, so the
    // mapping through cols has to come first.
    if (!dependent.empty()) {
        RemapIndices(cols, dependent);
        RemoveFactorPeaks(dependent, firstFree);
    }
    FreeLuArrays(LU);

    // The yields get their own scale back for the passes to come.
    auto restore = [&](const TNucDatum* nuc, TPeakDatum& p) {
        if (nuc && nuc->maxYeld > 0) {
            p.I *= nuc->maxYeld;
            p.dI *= nuc->maxYeld;
        }
    };
    // Once peaks have been removed, nucLineIdxs no longer fits s.peaks, so the nuclide is looked
    // up by name among the saved ones. Without a removal the indices still hold and are used
    // directly.
    if (!s.degPeaks.empty()) {
        for (TPeakDatum& p : s.peaks) {
            if (IsSpecialForFit(p))
                continue;
            const auto nuc = std::find_if(s.degNucs.begin(), s.degNucs.end(),
                                          [&](const TNucDatum& d) { return d.Name == p.NuclName; });
            restore(nuc == s.degNucs.end() ? nullptr : &*nuc, p);
        }
    } else {
        for (const TNucDatum& nuc : s.nucs)
            for (int l : nuc.nucLineIdxs)
                restore(&nuc, s.peaks[static_cast<std::size_t>(l)]);
    }
}

} // namespace uf_engine
