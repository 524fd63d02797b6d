#pragma once
// Fit zones of a spectrum and the spectrum's owned list of them.
//
// A zone is a contiguous range of channels fitted as one unit: a background polynomial, the peaks
// in it (shapes from the spectrum's peak-shape pattern) and a step under each peak. It keeps copies
// of the spectrum's peaks that concern it, its own copy of the counts and weights, the model
// coefficients, the residuals of the last fit and a list of change listeners. TZone is abstract;
// TSCDZone supplies the fit and is the zone the system creates.
//
// Channels: ChBegin, ChEnd and a peak's Channel are absolute spectrum channels; the zone's arrays
// and the model functions use zone-relative positions x = channel - ChBegin. Zone bounds are
// channel indices while a peak's Channel is a channel number, one above the index of the channel it
// lies in: a peak belongs to the zones by Channel - 1.
//
// Files of this unit:
//   LSpectrumZones.cpp         the zone: bounds, data, peaks, handlers, copies, stream record
//   LSpectrumZonesFit.cpp      TSCDZone: models, designs, linear and step fits, searches
//   LSpectrumZonesList.cpp     the list: ids, look-ups, adding and removing, peak links, stream
//   LSpectrumZonesEdit.cpp     the list: merging, splitting, rearranging, fitting all zones

#include "LConfig.h"
#include "LLibrary.h"
#include "LPeaks.h"
#include "UfFitZones.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class TSpectrum;
class TStream;
class TPeakPattern;
class TMatrix;
class TVector;

class EZoneError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TZone;

// A zone change listener: a method of some object kept as its two parts (code and object), so that
// the same pair can be found and removed again. Make one with Of<&Class::Method>(object), the method
// being void (T::*)(TZone* Zone, TZoneChangeType ChangeType).
struct TZoneChangeEvent {
    using TCode = void (*)(void* object, TZone* zone, TZoneChangeType changeType);

    TCode Code = nullptr;
    void* Object = nullptr;

    bool Assigned() const { return Code != nullptr; }
    bool operator==(const TZoneChangeEvent&) const = default;
    void operator()(TZone* zone, TZoneChangeType changeType) const { Code(Object, zone, changeType); }

    template <auto Method, typename T> static TZoneChangeEvent Of(T& object)
    {
        return {[](void* o, TZone* zone, TZoneChangeType changeType) { (static_cast<T*>(o)->*Method)(zone, changeType); },
                &object};
    }
};

// Where a channel lies with respect to a zone.
enum TZoneEdge : std::uint8_t
{
    zeNone,
    zeOutside,
    zeInside,
    zeLeft,
    zeRight
};

// How one zone lies with respect to another.
enum TZoneOverlap : std::uint8_t
{
    zoNoOverlap,
    zoConsist,
    zoLeft,
    zoRight,
    zoInside,
    zoNearLeft,
    zoNearRight
};

class TZone
{
public:
    // The bounds (absolute channels, inclusive) and arrays of that length; no spectrum yet.
    TZone(int AChBegin, int AChEnd);
    virtual ~TZone();
    TZone(const TZone&) = delete;
    TZone& operator=(const TZone&) = delete;

    // A new zone equal to this one (Copy): never fitted, without change handlers.
    virtual std::unique_ptr<TZone> Clone() const = 0;
    // Makes this zone a copy of AZone (nothing for nullptr); keeps LeftCmpt/RightCmpt.
    virtual void CopyFrom(const TZone* AZone);

    virtual bool FitZone() = 0;
    // Model parts at zone-relative channel ACh, counts.
    virtual double BackgroundModel(double ACh) const = 0;
    virtual double PeaksModel(double ACh) const = 0;
    virtual double StepModel(double ACh) const = 0;

    virtual void SaveToStream(TStream& Stream) const;
    virtual void LoadFromStream(TStream& Stream);
    // Raises BackFactor to AZone's and adds AZone's minimise options.
    virtual void StrongestMinParameters(const TZone* AZone);
    // Relinks the spectrum's peaks with this zone and refills the own peak list.
    virtual void UpdateZonePeaks();
    // The automatic choice of the background degree.
    virtual void SetBackground();
    virtual void DoZoneChange(TZoneChangeType ChangeType);
    // Appends a copy of the peak and recomputes MaxPeakIndex.
    virtual void AddPeak(const TPeak& Peak);

    // Recomputes Length, resizes the arrays and reloads counts and weights from the spectrum.
    void CheckZone();
    // Moves one edge to ACnt (keeping at least two channels), clears DoneFitting, notifies zcResize.
    void ChangeZone(int ACnt, TZoneEdge AZoneEdge);
    // Moves one edge by Delta channels outwards, then CheckZone and UpdateZonePeaks.
    void Resize(int Delta, TZoneEdge AZoneEdge);
    // Largest count in ABeg .. AEnd - 1 (clipped to the zone); Idx its zone-relative position.
    double GetMaxCount(int ABeg, int AEnd, int& Idx) const;
    int GetMaxPeakIdxBounds(int Left, int Right) const;
    // Deletes the own peaks from the spectrum and from the zone, then runs the peaks handlers.
    void ClearPeaks();
    void RemovePeaks(int Zid);
    void AddZoneChangeHandler(const TZoneChangeEvent& Handler);
    void RemoveZoneChangeHandler(const TZoneChangeEvent& Handler);
    int ZoneChangeHandlersCount() const { return FZoneChangeHandlers ? int(FZoneChangeHandlers->size()) : 0; }
    void RevertMinimizeOptions();
    bool ShortZone() const;
    double ErrorArea() const;
    void CalcAreaAndError(double& Area, double& dArea) const;
    void UpdateSpectrumPeaks();
    void RestoreOrgWidths();
    void UpdateCanYeldsRatio();
    void FillNucLibrary();

    int ChBegin() const { return FChBegin; }
    int ChEnd() const { return FChEnd; }
    void SetChBegin(int Value) { FChBegin = Value; }
    void SetChEnd(int Value) { FChEnd = Value; }
    int Length() const { return FLength; }
    int BackFactor() const { return FBackFactor; }
    void SetBackFactor(int Value);
    int PrevBackFactor() const { return FPrevBackFactor; }
    const std::vector<double>& Data() const { return FData; }
    const std::vector<double>& Weights() const { return FWeights; }
    std::vector<double>& BgData() { return FBgData; }
    std::vector<double>& PeakData() { return FPeakData; }
    const std::vector<double>& Deviations() const { return FDeviations; }
    double MaxDev() const { return FMaxDev; }
    double MinDev() const { return FMinDev; }
    TPeakPattern* Pattern() const { return FPattern; }
    void SetPattern(TPeakPattern* Value) { FPattern = Value; }
    TPeaksList& Peaks() { return FPeaks; }
    const TPeaksList& Peaks() const { return FPeaks; }
    // Unique within the zones list; -1 until assigned. The setter writes only while it is -1.
    int ZoneId() const { return FZoneId; }
    void SetZoneId(int Value)
    {
        if (FZoneId == -1)
            FZoneId = Value;
    }
    double ChiSquare() const { return FChiSquare; }
    void SetChiSquare(double Value) { FChiSquare = Value; }
    // Sum over the zone of each count rounded to the nearest integer.
    std::int64_t Counts() const;
    const std::vector<double>& BackgrCoeff() const { return FBackgrCoeff; }
    // Copies BackFactor + 1 values (missing ones 0).
    void SetBackgrCoeff(const std::vector<double>& Value);
    bool DoneFitting() const { return FDoneFitting; }
    void SetDoneFitting(bool Value) { FDoneFitting = Value; }
    // How the last fit by the zone-fit engine ended (a failed final solve, a minimisation that did
    // not converge); not part of the zone's copies or stream record.
    TZoneFitStatus FitStatus() const { return FFitStatus; }
    void SetFitStatus(TZoneFitStatus Value) { FFitStatus = Value; }
    TMinimizeOptions MinimizeOptions() const { return FMinimizeOptions; }
    void SetMinimizeOptions(TMinimizeOptions Value);
    // Writes the current set without moving it into the previous one.
    void WriteMinimizeOptions(TMinimizeOptions Value) { FMinimizeOptions = Value; }
    TMinimizeOptions PrevMinimizeOptions() const { return FPrevMinimizeOptions; }
    int MaxPeakIndex() const { return GetMaxPeakIndex(); }
    int MaxPeakIdx() const { return FMaxPeakIdx; }
    TSpectrum* Spectrum() const { return FSpectrum; }
    void SetSpectrum(TSpectrum* Value) { FSpectrum = Value; }
    bool CanYeldsRatio() const { return FCanYeldsRatio; }
    TLibrary& NucLibrary() { return *FLibrary; }
    const TLibrary& NucLibrary() const { return *FLibrary; }
    bool GroupByNucl() const { return FGroupByNucl; }
    void SetGroupByNucl(bool Value) { FGroupByNucl = Value; }
    // Own peaks fitted by this zone that are not summation peaks.
    int OwnPeakCount() const;
    bool LeftSew() const { return FLeftSew; }
    void SetLeftSew(bool Value) { FLeftSew = Value; }
    bool RightSew() const { return FRightSew; }
    void SetRightSew(bool Value) { FRightSew = Value; }
    double LeftCmpt() const { return FLeftCmpt; }
    void SetLeftCmpt(double Value) { FLeftCmpt = Value; }
    double RightCmpt() const { return FRightCmpt; }
    void SetRightCmpt(double Value) { FRightCmpt = Value; }

protected:
    // Builds and solves the weighted normal equations of XMatrix; the solver's code (0 success).
    virtual int SolveNormalEquations();
    virtual double CalcChiSquare() const;
    virtual int GetMaxPeakIndex() const;
    // Copies the fields Copy and CopyFrom share.
    void AssignFrom(const TZone& AZone, bool CopyCmpt);
    void RecalcMaxPeakIdx();
    void CalcDeviations();
    const TConfig* Config() const;

    int FChBegin;
    int FChEnd;
    int FLength;
    int FBackFactor = 0;
    int FPrevBackFactor = 0;
    std::vector<double> FData;
    std::vector<double> FWeights;
    std::vector<double> FBgData;
    std::vector<double> FPeakData;
    std::vector<double> FDeviations;
    double FMaxDev = 0;
    double FMinDev = 0;
    TPeaksList FPeaks;
    int FZoneId = -1;
    double FChiSquare = 0;
    std::vector<double> FBackgrCoeff;
    bool FDoneFitting = false;
    TZoneFitStatus FFitStatus = TZoneFitStatus::zfsOk;
    TPeakPattern* FPattern = nullptr;
    TMinimizeOptions FMinimizeOptions;
    TMinimizeOptions FPrevMinimizeOptions;
    std::unique_ptr<std::vector<TZoneChangeEvent>> FZoneChangeHandlers;
    int FMaxPeakIdx = -1;
    TSpectrum* FSpectrum = nullptr;
    // Exist only during one linear solve.
    std::unique_ptr<TVector> XSolution;
    std::unique_ptr<TVector> XdSolution;
    std::unique_ptr<TMatrix> XMatrix;
    int Rang = 0;
    bool FCanYeldsRatio = false;
    std::unique_ptr<TLibrary> FLibrary;
    bool FGroupByNucl = false;
    bool FLeftSew = false;
    bool FRightSew = false;
    double FLeftCmpt = 0;
    double FRightCmpt = 0;
};

// The concrete zone: background polynomial, pattern peak shapes and a step under each peak.
class TSCDZone : public TZone
{
public:
    TSCDZone(int AChBegin, int AChEnd);
    ~TSCDZone() override;
    // Copy of AZone; nullptr raises EZoneError "Cannot copy %s to %s".
    static std::unique_ptr<TSCDZone> Copy(const TZone* AZone);
    std::unique_ptr<TZone> Clone() const override;
    void CopyFrom(const TZone* AZone) override;

    bool FitZone() override;
    double BackgroundModel(double ACh) const override;
    double PeaksModel(double ACh) const override;
    double StepModel(double ACh) const override;
    void SaveToStream(TStream& Stream) const override;
    void LoadFromStream(TStream& Stream) override;
    void StrongestMinParameters(const TZone* AZone) override;
    void DoZoneChange(TZoneChangeType ChangeType) override;

    int StepPower() const { return FStepPower; }
    // Resizes the coefficients to StepPower + 1 (kept values, new ones 0).
    void SetStepPower(int Value);
    const std::vector<double>& StepParameters() const { return FStepParameters; }
    // Index outside 0 .. StepPower raises EZoneError "Index %d is out of zone parameters".
    double GetStepParameters(int Index) const;
    void SetStepParameters(int Index, double Value);
    bool AutoupdateStep() const { return FAutoupdateStep; }
    void SetAutoupdateStep(bool Value) { FAutoupdateStep = Value; }

    // The step value of a peak (p0 of the zone with moStep, the pattern's full step height, or 0),
    // stored in the peak's StepValue. Zone nullptr means this zone.
    double PeakStepValue(TPeak& Peak, const TSCDZone* Zone) const;
    void UpdatePeaksStepValue();
    // Takes the step from the pattern sections around the strongest own peak.
    void UpdateStep();
    // Weights 1 / mean raw count of the zone (1/3 when the mean is not positive).
    void ReWeights();

    // The fits and searches; each is usable on its own.
    double LinearFit();
    bool StepFit();
    bool FitWidthScale();
    bool FitWidthScaleWithStep();
    bool FitPeakPosition(int PeakIdx);
    bool FitPositions();
    bool Minimize();
    bool MinimizeWithStep();
    // The fit by the zone-fit engine (minimise options with moLinear).
    bool EngineFit();
    void SetFitPeakOptions();

    // The designs without a fitting path of their own, kept for the engine and diagnostics.
    void BuildDesignMatrixPosAlone();
    void BuildDesignMatrixPosTogether();
    void BuildDesignMatrixScale();
    // The current design matrix (nullptr outside a solve or after the Build* above).
    const TMatrix* DesignMatrix() const { return XMatrix.get(); }
    int DesignRank() const { return Rang; }

    // Least number of moves a position search may make before it gives up; it may make as many as
    // take it one peak width away.
    static constexpr int kMaxPositionMoves = 50;

protected:
    void BuildDesignMatrix();
    void BuildStepDesignMatrix();

private:
    // Rows 0 .. BackFactor of the design at channel x: x^k.
    void SetBackgroundRows(int x);
    bool FitWidthScaleImpl(bool WithStep);
    bool MinimizeImpl(bool WithStep);
    // Frees the design matrix and the solution vectors.
    void EndSolve();
    // Sets every own peak's FWHMChannel to Factor times its kept width.
    void ScaleWidths(const std::vector<double>& Widths, double Factor);
    bool FitAtScale(const std::vector<double>& Widths, double Factor, bool WithStep, double& Chi);
    bool FitAtPosition(TPeak& Peak, double Channel, double& Chi);
    double KeVPerChannel() const;

    int FStepPower = 0;
    std::vector<double> FStepParameters{0.0};
    bool FAutoupdateStep = true;
};


// Whether the zone's own list holds a peak with that PeakId.
bool ZoneHasPeak(const TZone& Zone, int PeakId);
// How Other lies with respect to Zone; OvBegin/OvEnd the overlap (or gap) bounds.
TZoneOverlap GetZonesOverlap(const TZone& Zone, const TZone& Other, int Gap, int& OvBegin, int& OvEnd);
// The width in keV of W channels centred on channel C (fractional channels allowed).
double EnergyWidthOfChannels(const TSpectrum& Spectrum, double W, double C);

// The spectrum's zones, kept sorted by ChBegin, then ChEnd.
class TZonesList
{
public:
    explicit TZonesList(TSpectrum* ASpectrum);
    virtual ~TZonesList();
    TZonesList(const TZonesList&) = delete;
    TZonesList& operator=(const TZonesList&) = delete;

    TSpectrum* Spectrum() const { return FSpectrum; }
    int ZonesCount() const { return static_cast<int>(FZonesList.size()); }
    // nullptr outside 0 .. ZonesCount - 1.
    TZone* GetZone(int Idx) const;
    // The first zone with that id, nullptr when none.
    TZone* GetZoneById(int Id) const;
    const TZoneChangeEvent& OnZoneChange() const { return FOnZoneChange; }
    // Also installs the handler on every zone already in the list, once, and takes the previous
    // handler off every zone (an empty event leaves the zones without the list's handler).
    void SetOnZoneChange(const TZoneChangeEvent& Value);
    TFitType FitType() const { return FFitType; }
    void SetFitType(TFitType Value) { FFitType = Value; }

    // ---- look-up (a zone holds a channel when ChBegin <= ACh < ChEnd)
    int IndexOfZone(int ACh) const;
    int IndexOfZone(const TZone* Zone) const;
    TZone* ZoneByChannel(int ACh) const;
    bool ChannelInZone(int ACh) const;
    int GetZoneEdge(int ACh, TZoneEdge& ZoneEdge) const;
    int GetNearestZone(int ACh, TZoneEdge ZoneEdge) const;
    TZone* ZoneByPeakEnergy(double AEnergy) const;
    TZone* NearestLeftZone(const TZone* Zone) const;
    TZone* NearestRightZone(const TZone* Zone) const;
    int NearestLeftEdge(const TZone* Zone) const;
    int NearestRightEdge(const TZone* Zone) const;
    bool Integrity() const;
    bool HasSew() const;
    void SinglePeakZoneIds(int PeakId, std::vector<int>& Ids) const;
    void MultiPeakZoneIds(int PeakId, std::vector<int>& Ids) const;

    // ---- adding and removing
    // Takes the zone: binds it to the spectrum and its pattern, loads its counts, gives it an id
    // when it has none, links its peaks, installs the handlers, notifies zcAdd, sorts, runs the
    // spectrum's zones handlers. Returns the zone.
    TZone* Add(std::unique_ptr<TZone> Zone);
    TZone* AddZone(std::unique_ptr<TZone> Zone) { return Add(std::move(Zone)); }
    void RemoveZone(TZone* AZone);
    void DeleteZoneByIndex(int ID);
    void DeleteZoneByChannel(int ACh);
    void DeleteZonesById(const std::vector<int>& Ids);
    int DeleteEmptyZones();
    // Every zone is told of its deletion, unlinked from the peaks and freed; the zones handlers run.
    void ClearAll();
    // Every zone is told of its deletion, unlinked from the peaks and freed; no zones handlers.
    void Clear();
    void DeletePeakWithIdx(int PeakIdx);
    void RemoveHigherPeaks(int Zid);

    // ---- peak links and refresh
    void SetPeaksZoneIndex(TPeaksList& PeakList) const;
    void UpdateZonesPeaks();
    void UpdatePeaksData();
    void UpdateZonesInfo();
    void UpdateZones();
    void UpdateZonesStep();
    void SetZonesBackground();
    void DoZonesChange(TZoneChangeType Zc);
    void SetMinimizeOptions(TMinimizeOptions AMinimizeOptions);
    void CorrectMinimizeOptions();

    // ---- fitting
    void FitZones();
    void FitZonesWithSew(bool Separate);

    // ---- merging and splitting (LSpectrumZonesEdit.cpp)
    void MergeZones(int ACh);
    bool CanMerge(int ACh) const;
    void MergeTwoZones(int Idx1, int Idx2);
    void MergeTwoZones(int Idx1, int Idx2, int BcFc);
    bool SplitZone(int ACh);
    bool SplitAutoZone(int ACh);
    bool CanSplit(int ACh) const;
    // Rearranges the zones around ChangedZone. When ChangedZone is absorbed into a zone that holds
    // it, ChangedZone is set to that zone; the result is ChangedZone's final value.
    TZone* RearrangeZones(TZone*& ChangedZone, bool Merge, bool ResetFW, bool Fit);

    // The stream form: the number of zones, then each zone's record.
    void SaveToStream(TStream& Stream) const;
    void LoadFromStream(TStream& Stream);

private:
    void SortZones();
    void MergePair(int Idx1, int Idx2, std::optional<int> BcFc);
    // The consecutive pair whose overlap holds the channel (the last such pair), (-1, -1).
    void FindJoint(int ACh, int& I, int& J) const;
    void InstallHandlers(TZone& Zone);
    // The spectrum's own handler: a deleted zone leaves its peaks' zone links.
    void SpectrumZoneHandler(TZone* Zone, TZoneChangeType ChangeType);
    // Removes every link of the spectrum's peaks and of the other zones' peaks to the zone.
    void ForgetZone(TZone* Zone);
    // Resets ZoneIdx of the spectrum peaks the zone holds.
    void ResetZoneLinks(const TZone& Zone);
    // Takes the zone out of the list (ownership passes to the caller).
    std::unique_ptr<TZone> Extract(TZone* Zone);
    void RefitNeighbour(TZone* Zone);
    TPeaksList* SpectrumPeaks() const;

    std::vector<std::unique_ptr<TZone>> FZonesList;
    TZoneChangeEvent FOnZoneChange;
    TSpectrum* FSpectrum;
    TFitType FFitType = ftNone;
};
