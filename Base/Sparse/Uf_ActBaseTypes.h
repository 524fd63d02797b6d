#pragma once
// Plain value records that carry zones, peaks, nuclides and fit groups between the spectrum model
// and the zone-fit engine. Indices held in the records are positions in the arrays of the same fit
// call, counted from 0; -1 means none.
//
// The enumerations and sets of the shared data model and the spectrum model that the records carry
// (line type, half-life unit, nuclide kinds, peak fit options, zone minimise options) are held as
// their one-byte stream forms: an enumeration as its member's ordinal, a set as a bit mask with bit
// n for the n-th member. The numerics pass them on unchanged and never depend on those libraries.

#include "LDinMatrUtil.h"

#include <cstdint>
#include <string>
#include <vector>

using TLineTypeOrdinal = std::uint8_t;    // ordinal of TLineType (lnGamma = 0, ...)
using THalfLifeOrdinal = std::uint8_t;    // ordinal of THalfLifeType
using TNucTypeBits = std::uint8_t;        // TNucType: bit n = n-th member of TNucTypes
using TFitPeakOptionBits = std::uint8_t;  // TFitPeakOptions
using TMinimizeOptionBits = std::uint8_t; // TMinimizeOptions

// Bits of TFitPeakOptions and TMinimizeOptions, in the members' declaration order.
namespace fit_bits {
inline constexpr TFitPeakOptionBits PosAlone = 1u << 0, PosTogether = 1u << 1, FwAlone = 1u << 2,
                                    FwTogether = 1u << 3;
inline constexpr TMinimizeOptionBits FWHM = 1u << 0, Position = 1u << 1, Step = 1u << 2, Linear = 1u << 3,
                                     Yeld = 1u << 4;
} // namespace fit_bits

using TIntVectr = std::vector<int>;
using TBoolVectr = std::vector<bool>;
using TDoubleMatrixe = std::vector<std::vector<double>>;

struct TZoneUf
{
    int zBeg = 0; // first and last channel, as indices into the spectrum's counts
    int zEnd = 0;
    int zLength = 0;
    int zOffset = 0;    // first channel's position in the engine's concatenated arrays
    TVectr backgrCoeff; // background degree + 1 values
    TVectr stepCoeff;   // step degree + 1 values; empty without a step
    TMinimizeOptionBits zMinOpts = 0;
    bool flSewL = false;
    bool flSewR = false;
    double zChi2 = 0; // reduced chi-square after the fit
    int spectrIdx = 0;
    int originIdx = 0;
    bool flNeglect = false; // left out of the linear system
    int zId = -1;
    double LeftCompton = 0;
    double RightCompton = 0;
    TDblVectr zData;    // counts of the zone's channels
    TDblVectr zWeights; // statistical weights of the zone's channels
};

struct TPeakDatum
{
    double P = 0, dP = 0;   // position, channels (a channel number: one above the index of its channel)
    double E = 0, dE = 0;   // energy, keV
    double FW = 0, dFw = 0; // FWHM, channels
    double S = 0, dS = 0;   // area, counts
    double SF = 0, dSF = 0;
    double Saprior = 0, dSaprior = 0;
    double P0 = 0, Fw0 = 0; // position and FWHM at the start of the fit
    TFitPeakOptionBits fitPeakOptions = 0;
    int idfPosPeakGroup = 0;
    int idfFwPeakGroup = 0;
    std::u16string NuclName;
    double A = 0, dA = 0; // activity
    double I = 0, dI = 0; // yield used in the fit
    double lib_I = 0, lib_dI = 0;
    TLineTypeOrdinal LineType = 0;
    bool presens = false;
    int lZone = -1;
    int rZone = -1;
    int ownZoneIdx = -1;
    int peakId = -1;
    int identPeakId = 0;
    int libIdx = 0;
    double pChi2 = 0;
    std::u16string Ident;
    bool flChange = false;
    int spectrIdx = 0;
    bool flSpecialLine = false;
};

struct TPeakFactor
{
    int peakIdx = 0;
    int factorIdx = 0;
};

struct TNucDatum
{
    std::u16string Name;
    double act = 0, dAct = 0;
    int LineCount = 0;
    TIntVectr nucLineIdxs; // indices of the nuclide's lines in the peak data
    bool flBadAct = false; // act < dAct
    double maxYeld = 0;
    int factId = 0;
};

struct TBriefNuc
{
    std::u16string Name;
    double act = 0, dAct = 0;
};

struct TLibLine
{
    double En = 0, Yeld = 0, dYeld = 0, Act = 0, dAct = 0, Area = 0, dArea = 0, lib_Yeld = 0, lib_dYeld = 0,
           ChI2 = 0, MDA = 0;
    bool presens = false;
    int peakIdx = 0; // identifier of the peak the line is assigned to
    int libIdx = 0;
    int spectrIdx = 0;
    std::u16string NuclName;
    TLineTypeOrdinal LineType = 0;
};

using TLibLines = std::vector<TLibLine>;

struct TLibNuc
{
    std::u16string Name;
    int LineCount = 0;
    double Act = 0, dAct = 0, aprAct = 0, aprDAct = 0, MDA = 0;
    int idxMinMDA = -1; // in degenerate-group lists: identifier of the peak of the entry, -1 while free
    TLibLines Lines;
    bool flBadIdent = false;
    double HalfLife = 0;
    THalfLifeOrdinal HLUnit = 0;
    double Gamma = 0;
    TNucTypeBits NucType = 0;
    bool Required = false;
};

struct TSimpleFactor
{
    int lineIdx = 0; // index in the peak data
    int factId = 0;  // identifier of the factor (the peak's identifier)
};

struct TFitGroup
{
    int idfGroup = 0;
    TIntVectr groupLineIdxs; // member peaks in the peak data
};

using TFitGroups = std::vector<TFitGroup>;

// The nonlinear parameters of one zone, ordered step, lone positions, position groups, FWHM groups.
struct TSpFitGroup
{
    int ownZoneIdx = 0;
    int nFactStep = 0;
    TIntVectr fitStepIdxs;
    int nFactPosAlone = 0;
    TIntVectr posAloneIdxs;
    int nFactPosGroup = 0;
    TFitGroups fitPosGroups;
    int nFactFwGroup = 0;
    TFitGroups fitFwGroups;
    double maxArea = 0;
    double maxFw0 = 0;
};

struct TNucRatio
{
    std::u16string Name1, Name2;
    double ratio = 0, dRatio = 0;
};

using TBriefNucs = std::vector<TBriefNuc>;

struct TMegaNuc
{
    std::u16string megaName;
    int nucCount = 0;
    TBriefNucs nucs; // members with relative activities
    TIntVectr nucIdxs;
    double estimat = 0, dEstimat = 0, value = 0, dValue = 0;
};

using TPeaksData = std::vector<TPeakDatum>;
using TPeakFactors = std::vector<TPeakFactor>;
using TZoneArr = std::vector<TZoneUf>;
using TNucData = std::vector<TNucDatum>;
using TLibNucs = std::vector<TLibNuc>;
using TSimpleFactors = std::vector<TSimpleFactor>;
using TSpFitGroups = std::vector<TSpFitGroup>;
using TNucRatios = std::vector<TNucRatio>;
using TMegaNucs = std::vector<TMegaNuc>;
