#pragma once
// Internal header of the zone-fit engine: the working state of one call and the stages that share
// it. Only the engine's sources and its tests include it.
//
// Channel arrays are concatenations of the zones in call order: a zone's channel c has index
// zOffset + (c - zBeg); a channel shared by two adjacent zones occurs once per zone.
//
// Factors (the linear parameters) are numbered in one vector: the background coefficients of all
// zones, the areas of special lines with an a-priori area, the areas of unidentified peaks, of other
// special lines and of single-line nuclides (so far both layouts agree, up to firstNucFactor), then
// either one activity factor per fitted nuclide (activity layout) or one area factor per line of
// every good nuclide, one activity factor per bad nuclide and one per good nuclide (line layout);
// combined nuclides follow when they are coupled to their members. An activity factor carries the
// activity times the nuclide's largest yield, because the yields are divided by it while a pass
// works.

#include "NullSpaceGroups.h"
#include "UfFitZones.h"

#include <map>
#include <string>

namespace uf_engine {

inline constexpr double kTinyUncertainty = 5e-16; // a-priori uncertainties at or below it count as none
// Smallest sigma of a prior or tie, relative to its target: a yield or activity given without
// uncertainty is held to a tenth of a percent instead of an infinite weight.
inline constexpr double kMinRelativeSigma = 1e-3;
inline constexpr double kSignificance = 1.96; // 95 % two-sided, in standard deviations

// Line types whose position is never fitted alone.
inline constexpr TLineTypeOrdinal kLnAnnigl = 2, kLnBackScattering = 4, kLnSummation = 8, kLnXEscape = 14;

extern const std::u16string kUnidentified; // "Unidentified"

struct TUfFitState
{
    // Call switches.
    bool flSeveralZones = false;
    bool flSewRequested = false;
    bool flSewActive = false;
    bool flAprioriAct = false;
    bool flMegaActive = false;
    bool flPeakPriors = false;
    bool flDegDone = false;
    bool separate = false;
    bool useIntRatio = true;
    const IZoneFitPattern* pattern = nullptr;
    TFitOptions options;

    // Zones and channels.
    TZoneArr zones;
    int nChannels = 0;
    TDblVectr allData, allWeights;
    TDblVectr residualGrad; // 2 w (model - data) of the last objective evaluation
    TDoubleMatrixe stepParams, stepParams0;
    double reducedChi2 = 0;

    // Peaks and factor lists.
    TPeaksData peaks;
    TIntVectr aprioriPeakIdxs;
    int nAprioriPeaks = 0;
    TSimpleFactors unidentFactors, specialFactors, singleLineFactors;
    TPeakFactors peakPriors;
    int nPeakPriors = 0;
    TNucData nucs, singleLineNucs, fitNucs;
    int nFitNucs = 0;
    TBriefNucs inAprioriNucs, aprioriNucs;
    TIntVectr aprioriNucIdxs;
    TNucRatios inRatios, usableRatios;
    TMegaNucs megas;
    int nMegas = 0;
    TIntVectr nucOrder;
    TPeaksData peaksBeforeMega;
    // Names of nuclides without a positive yield: their lines are fitted as plain peaks.
    std::vector<std::u16string> zeroYieldNames;
    // Fit-time names (with zone or energy marks) back to the nuclides' own names.
    std::map<std::u16string, std::u16string> originalNames;

    // Linear system.
    int nBackFactors = 0;
    int firstNucFactor = 0;
    int nLineFactors = 0, nGoodNucs = 0, nBadNucs = 0;
    int nFactors = 0;
    TChannelRows basis, shapes, nucShapes;
    TInteger2DArray zoneFactors;
    TReal2DArray normalMatrix;
    TReal1DArray normalRhs, factorValues, factorVar;
    TReal2DArray sewRows;
    TInteger2DArray patternAct, patternLine, sewColsAct, sewColsLine;
    bool flPatternActValid = false, flPatternLineValid = false;
    // While the minimiser tries points only the solution of the linear stage is needed: the
    // variances of the factors are left as they were and come with the next full solve.
    bool flValuesOnly = false;
    bool flSewColsActValid = false, flSewColsLineValid = false;
    TBoolVectr lastBadAct;
    int lastLinearCode = -1; // code of the latest linear solve

    // Nonlinear groups.
    TSpFitGroups fitGroups;
    TReal1DArray groupScales;
    std::vector<bool> zoneNotConverged; // per zone: some minimisation of its group did not converge

    // Degeneracy copies.
    TDegenerGroupes degGroups, degGroupsSaved;
    TPeaksData degPeaks;
    TSimpleFactors degUnidentFactors, degSpecialFactors, degSingleLineFactors;
    TNucData degFitNucs, degNucs;

    std::vector<std::string> warnings;
};

// One engine call. The stages are public so that the tests can drive them one by one.
class TUfFitEngine
{
public:
    TUfFitState s;

    // Driver.
    TUfFitReport Run(bool Sew, bool Separate, bool UseIntRatio, TPeaksData& Peaks, TNucData& NucData,
                     TZoneArr& Zones, const TBriefNucs& BriefNucs, const TNucRatios& NucRatios,
                     const TFitOptions& Options, TLibNucs& LibNucs, TPeaksData& DegPeaks, TNucData& DegNucs);
    // Validates the input and fills the state up to the fit switches (driver steps 1 to 9); false
    // when the zones overlap.
    bool Prepare(bool Sew, bool Separate, bool UseIntRatio, const TPeaksData& Peaks, const TZoneArr& Zones,
                 const TBriefNucs& BriefNucs, const TNucRatios& NucRatios, const TFitOptions& Options);
    bool IsWeakBackgroundLine(TPeakDatum& peak) const;
    bool IsSpecialForFit(const TPeakDatum& peak) const;
    void SetUnfittedPeakErrors();
    void FillMissingPeakErrors();
    void ScaleResults();
    void StripAndMergeNuclides(TLibNucs& LibNucs);
    double KeVPerChannel() const;

    // Peak extents and zone ranges.
    void PeakExtent(TLineTypeOrdinal LineType, double& Right, double& Left, double Energy) const;
    void AssignPeakZones();
    bool AdjustPeakZones();
    bool JointSewn(int leftZone) const;

    // Factor kinds and nuclide lists.
    void SetupFactors();
    bool ListPeakPriors();
    void ListUnidentFactors();
    void ListSpecialFactors();
    void BuildNucData(TNucData& list) const;
    bool SelectAprioriNucs();
    void NormalizeLineYields();
    void SplitNuclides();
    void ScaleAprioriNucs();
    void AllocateLinearArrays(bool withBackground);

    // Combined nuclides.
    bool SelectUsableRatios();
    void BuildMegaNuclides();
    void RenameMegaPeaks();
    void LinkMegaMembers();

    // Linear stage.
    int SolveLinearStage();
    // With FinalWeightsFromModel: the weights from the model at the current factors, then the
    // linear stage and the objective again (after the first solve and before the final one).
    void ReweightFromModel();
    void FillBackgroundBasis();
    void ComputePeakShapes();
    void ComputeNucShapes();
    void BuildZoneFactorsAct();
    void BuildZoneFactorsLine();
    void ClassifyNucActivities();
    // sigma of a prior or tie of the given target, floored (0: the term is left out).
    static double TieSigma(double sigma, double target);
    void AddPrior(int factor, double target, double sigma);
    void AddTie(int u, int v, double c, double sigma);
    int SolveNormalSystem(bool activityLayout);

    // Sewing constraints and sparsity patterns.
    void BuildNormalPattern(TInteger2DArray& pattern, bool activityLayout) const;
    void BuildSewRows(TInteger2DArray* sewCols);

    // Objective, parameters and gradients.
    int GroupValues(const std::vector<TReal1DArray>& Params, const std::vector<bool>& Active,
                    TReal1DArray& Values);
    void GroupGradient(int n, TReal1DArray& Grad, int GroupIdx) const;
    void ComputeObjective(TReal1DArray* PerGroup, double& ReducedChi2);
    void ApplyGroupParams(const std::vector<TReal1DArray>& Params, const std::vector<bool>& Active);
    static double StepShape(double FW, double d);
    double ShapeAt(const TPeakDatum& p, double pos, double fw, int channel) const;

    // Group minimisation.
    double UfMinimizeGroups(TLibNucs& LibNucs);
    void BuildSpFitGroups(std::vector<TReal1DArray>& params);
    bool DropIdleGroups();
    bool HasStepAndShapeGroups() const;
    bool MarkLoosePositions(std::vector<bool>& marks) const;
    void RestoreMarkedOptions(const TPeaksData& kept, const std::vector<bool>& marks);
    void PrepareGroupMinimisation(std::vector<TReal1DArray>& params, TReal2DArray& typsizes,
                                  TReal2DArray& lower, TReal2DArray& upper);
    double GroupEdgePosition(const TIntVectr& members, bool fromLeft) const;
    // FromCurrent: the parameters start where the peaks stand (positions and widths already moved
    // by an earlier phase of the same pass) instead of at the pass's starting values.
    void MinimisePhase(bool FromCurrent = false);
    // The parameters of the current groups that give the peaks' present positions and widths.
    void CurrentGroupParams(std::vector<TReal1DArray>& params) const;
    // The lockstep L-BFGS-B road of MinimisePhase; codes get the trust-region codes of non-convergence.
    void MinimiseGroupsLockstep(std::vector<TReal1DArray>& params, const TReal2DArray& lower,
                                const TReal2DArray& upper, TInteger1DArray& codes);

    // Degeneracy stage.
    void AnalyseDegeneracy();
    bool PrepareDegeneracyColumns(TIntVectr& colMap, TIntVectr& cols, int& firstFree);
    void RemoveFactorPeaks(const TIntVectr& factorIdxs, int firstFree);
    TFactorLists CurrentFactorLists(bool withoutAprioriNucs) const;

private:
    TNucData degColumnNucs_; // the fitted nuclides that were analysed as columns
    TFactorLists SavedColumnLists() const;
};

} // namespace uf_engine
