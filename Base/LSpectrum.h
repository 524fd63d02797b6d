#pragma once
// One measured or simulated gamma spectrum in memory: counts of up to MaxChannels channels with
// their statistical weights, the measurement header, energy and width calibrations, peaks, fit
// zones, the nuclide libraries of an activity calculation, the point of measurement and a private
// copy of the analysis configuration.
//
// Channels: a channel index (0 .. Size - 1) addresses the counts; a channel number (1 .. Size) is
// the index + 1 (GetDataByChannel, the channel integrals and the maximum/minimum searches).
// Times in seconds, energies keV, distances cm, masses and volumes as the header gives them.
//
// Files of this unit:
//   LSpectrum.cpp            creation, copying, counts, weights, integrals
//   LSpectrumHeader.cpp      header read from a reader, setters with their change marks
//   LSpectrumParameters.cpp  the two parameter-list views
//   LSpectrumStreams.cpp     counts, header and mark-up streams, default name
//   LSpectrumWriters.cpp     native, WSP, BSI and GreenStar files
//   LSpectrumResults.cpp     calibration-source templates and the results kept for the programs
//   LSpectrumSearch.cpp      peak search (with the filter of LPeakFilter)
//   LSpectrumDrivers.cpp     search-and-fit drivers, unreliable peaks, activities
//   LSpectrumInsert.cpp      special, library and inserted peaks, inserted zones
//   LSpectrumZones*.cpp      fit zones and their list
//   LSpectrumNotify.cpp      change handlers, activity change notes, peak and zone editing,
//                            the peak pattern and the calibration setters that refit the zones

#include "CContainers.h"
#include "LCalibrated.h"
#include "LCommon.h"
#include "LConfig.h"
#include "LIParamList.h"
#include "LISpectraReader.h"
#include "LLibrary.h"
#include "LLinesList.h"
#include "LMeasurementPoint.h"
#include "LModelData.h"
#include "LPeaks.h"
#include "LSpectrumZones.h"
#include "StrPropHandler.h"

#include "DateTimeFormat.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

class TStream;
class TTemplateList;
class TPeakPattern;
class TSpectrum;
class TEffEntry;
class TEffEntryList;

// Asks for the three energies (keV) of a spectrum synthesis: E1 of this spectrum's line, E2 of the
// other spectrum's line and Ex of the line to synthesise. The values come in with the defaults and
// go out as edited; false cancels the synthesis. Library code never shows a window: a program
// passes a query that shows its dialog.
using TSynthesisQuery = std::function<bool(double& E1, double& E2, double& Ex)>;

// A division the spectrum routines cannot make (a zero live time, equal line energies, a zero
// efficiency or yield); the message names the quantity.
class ESpectrumDomainError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class ESpectrumSaveError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class ESpectrumCreateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class EInvalidConfigType : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Header items changed since the marks were cleared (member k = bit k of a 32-bit mask).
enum TSpectrumChange : std::uint8_t
{
    scEnCalibr,
    scFWCalibr,
    scComment,
    scDetector,
    scDistance,
    scGeometry,
    scMaterial,
    scParameter,
    scAlpha,
    scMesType,
    scOperator,
    scConfigName,
    scPeakList,
    scMass,
    scVolume,
    scConfig,
    scSample,
    scPrepBegin,
    scPrepEnd,
    scMeasStart,
    scLiveTime,
    scRealTime,
    scContainer,
    scCalcPlugins,
    scChangeMaterials,
    scNeedEffUpdate
};

class TSpectrumChanges
{
public:
    constexpr TSpectrumChanges() = default;
    constexpr TSpectrumChanges(std::initializer_list<TSpectrumChange> members)
    {
        for (TSpectrumChange m : members)
            Include(m);
    }
    constexpr bool Contains(TSpectrumChange m) const { return (FBits >> m) & 1u; }
    constexpr void Include(TSpectrumChange m) { FBits |= 1u << m; }
    constexpr void Exclude(TSpectrumChange m) { FBits &= ~(1u << m); }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr std::uint32_t Bits() const { return FBits; }
    constexpr bool operator==(const TSpectrumChanges&) const = default;

private:
    std::uint32_t FBits = 0;
};

// Changes that invalidate an activity result (member k = bit k).
enum TActivitySpectrumChange : std::uint8_t
{
    ascEnergy,
    ascFWHM,
    ascPattern,
    ascEfficiency,
    ascZoneEdge,
    ascPeaks,
    ascAddNuclides,
    ascDelNuclides,
    ascBounds
};

class TActivitySpectrumChanges
{
public:
    constexpr TActivitySpectrumChanges() = default;
    constexpr TActivitySpectrumChanges(std::initializer_list<TActivitySpectrumChange> members)
    {
        for (TActivitySpectrumChange m : members)
            Include(m);
    }
    constexpr bool Contains(TActivitySpectrumChange m) const { return (FBits >> m) & 1u; }
    constexpr void Include(TActivitySpectrumChange m) { FBits = static_cast<std::uint16_t>(FBits | (1u << m)); }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr bool operator==(const TActivitySpectrumChanges&) const = default;

private:
    std::uint16_t FBits = 0;
};

// Listeners of the spectrum's peak list and zone list: a method of some object kept as its two
// parts (code and object), so that the same pair can be found and removed again. Make one with
// Of<&Class::Method>(object), the method taking (TSpectrum* Sender, TPeaksList* Peaks), respectively
// (TSpectrum* Sender, TZonesList* Zones).
template <typename TList> struct TSpectrumListChange {
    using TCode = void (*)(void* object, TSpectrum* sender, TList* list);

    TCode Code = nullptr;
    void* Object = nullptr;

    bool Assigned() const { return Code != nullptr; }
    bool operator==(const TSpectrumListChange&) const = default;
    void operator()(TSpectrum* sender, TList* list) const { Code(Object, sender, list); }

    template <auto Method, typename T> static TSpectrumListChange Of(T& object)
    {
        return {[](void* o, TSpectrum* sender, TList* list) { (static_cast<T*>(o)->*Method)(sender, list); },
                &object};
    }
};
using TPeaksListChange = TSpectrumListChange<TPeaksList>;
using TZonesListChange = TSpectrumListChange<TZonesList>;

enum TBoundType : std::uint8_t
{
    btLeft,
    btRight
};

// The spectrum's single events (one listener each, as a form assigns it): the efficiency entries
// were renewed, the container or the geometry changed, a bound of the processing range (a channel
// index) was set.
using TEfficiencyChange = std::function<void(TSpectrum* Sender, TEffEntryList* EffEntries)>;
using TCommonChange = std::function<void(TSpectrum* Sender)>;
using TProcessingZoneChange = std::function<void(TSpectrum* Sender, int Value, TBoundType Bound)>;

enum TSampleType : std::uint8_t
{
    stRaw,
    stProbe,
    stSample
};

enum TWasteCategory : std::uint8_t
{
    wcNoWaste,
    wcVeryLowWaste,
    wcLowWaste,
    wcMiddleWaste,
    wcHighWaste
};

class TSpectrum
{
public:
    // A spectrum of ASize channels from the counts (all 0 without counts) and an optional
    // configuration. More than MaxChannels channels raise ESpectrumCreateError before anything
    // is copied.
    TSpectrum(const std::uint32_t* AData, int ASize, const TConfig* AConfig = nullptr);
    // A spectrum from a reader that has read its file, with an optional configuration. fileName is
    // the path the reader was given (the spectrum's FileName); a name written inside the file is
    // never taken for it. No reader: ESpectraReaderError "Error reading spectrum!"; no channels:
    // "Zero spectrum size!"; more than MaxChannels: an error naming the count.
    static std::unique_ptr<TSpectrum> Load(const ISpectraReader* Reader, const TConfig* AConfig = nullptr,
                                           const QString& fileName = QString());
    // A copy with its mark-up and handlers; no source raises ESpectrumCreateError "Cannot create spectrum!".
    static std::unique_ptr<TSpectrum> Copy(const TSpectrum* ASpectr, bool CopyMarkUp);
    ~TSpectrum();
    TSpectrum(const TSpectrum&) = delete;
    TSpectrum& operator=(const TSpectrum&) = delete;

    // Makes this spectrum a copy of another; peaks and zones only with CopyMarkUp; the peaks and
    // zones handlers and the zone list's change event only with CopyHandlers.
    void CopyFrom(const TSpectrum* ASpectrum, bool CopyMarkUp, bool CopyHandlers = false);
    // Counts and weights 0, zones and peaks removed, MaxCount 10 at channel 1.
    void ClearData();
    // Size channels from AData; more than MaxChannels raise ESpectrumCreateError, nothing changed.
    void SetSpeData(const std::uint32_t* AData, int Size);

    // ---- counts and weights
    int Size() const { return FSize; }
    std::uint32_t GetChannel(int Index) const;        // channel index; 0 outside the buffer
    void SetChannel(int Index, std::uint32_t AValue); // EListError outside the buffer
    std::uint32_t GetDataByChannel(int Index) const;  // channel number; 0 outside 1..Size
    const TDWordArray& Data() const { return *FData; }
    double GetWeights(int Index) const;
    double GetSubData(int Index) const;
    double GetSubWeights(int Index) const;
    TPeak* GetPeak(int Index) const { return FPeaks->Peak(Index); }
    double GetMaxCount(int ABeg, int AEnd, bool Recalc);
    double GetMinCount(int ABeg, int AEnd, bool Recalc);
    double MaxCount() const { return FMaxCount; }
    double MinCount() const { return FMinCount; }
    int MaxCountChannel() const { return FMaxCountChannel; }
    int MinCountChannel() const { return FMinCountChannel; }
    double GetIntegral() const;
    std::uint32_t GetIntegral(int FromCh, int ToCh) const;
    std::uint32_t GetIntegral(double FromEn, double ToEn) const;
    double GetIntegralChannel() const;
    double GetIntegralError(double FromEn, double ToEn) const;
    double CPS() const;
    bool IsEmpty() const;
    void ReWeight();
    // FWHM in channels at a channel position.
    double GetFWN(double AValue) const;
    // The channels a peak of Width channels at Channel lends its zone: the configured edges in
    // widths on either side, never fewer than three channels (an under-sampled peak keeps some
    // background on both sides), within the spectrum's range.
    int PeakLeftBound(double Channel, double Width) const;
    int PeakRightBound(double Channel, double Width) const;
    double FullIntegral() const { return FFullIntegral; }
    double FullIntegralChannel() const { return FFullIntegralChannel; }
    int ChBegin() const { return FChBegin; }
    int ChEnd() const { return FChEnd; }
    // Store the bound, note ascBounds and fire OnProcessingZoneChange.
    void SetChBegin(int Value);
    void SetChEnd(int Value);
    const std::vector<double>& Deviations() const { return FDeviations; }

    // ---- mark-up and calibrations
    TPeaksList& Peaks() { return *FPeaks; }
    const TPeaksList& Peaks() const { return *FPeaks; }
    int PeakCount() const { return FPeaks->Count(); }
    TZonesList& Zones() { return *FZones; }
    const TZonesList& Zones() const { return *FZones; }
    TClEnergy& EnCLbr() { return *FEnClbr; }
    const TClEnergy& EnCLbr() const { return *FEnClbr; }
    TClFw& FWClbr() { return *FFWClbr; }
    const TClFw& FWClbr() const { return *FFWClbr; }
    TCalibrationState CalibrationState() const { return FCalibrationState; }
    void CheckCalibrations();
    // The peak table text carried in the header.
    QStringList& HeaderPeaks() { return FSpePeaks; }
    const QStringList& HeaderPeaks() const { return FSpePeaks; }

    // ---- configuration
    TConfig& Config() { return *FConfig; }
    const TConfig& Config() const { return *FConfig; }
    // Takes a copy of the configuration with its bounds, calibrations and parameters; nothing for
    // no configuration.
    void SetConfig(const TConfig* AConfig);

    // ---- parameter lists
    std::shared_ptr<IParametersList> Parameters();
    std::shared_ptr<IParametersList> CalcParameters();
    void ClearParameters();
    // Whether the header parameter list holds an entry of that name (without regard to case).
    bool HasParameter(const QString& AName) const;
    const QStringList& ParameterLines() const { return FSpeProp; }
    const QStringList& CalcParameterLines() const { return FCalcProp; }

    // ---- header
    TSpectrumChanges Changes() const { return FChanges; }
    void SetChanges(TSpectrumChanges Value) { FChanges = Value; }
    void AddChange(TSpectrumChange Change) { FChanges.Include(Change); }
    const QString& FileName() const { return FFileName; }
    void ClearFileName() { FFileName.clear(); }
    const QString& Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }
    const QString& Shifr() const { return FShifr; }
    void SetShifr(const QString& Value) { FShifr = Value; }
    int Number() const { return FNumber; }
    void SetNumber(int Value) { FNumber = Value; }
    int InnerType() const { return FInnerType; }
    void SetInnerType(int Value) { FInnerType = Value; }
    TSpType SpType() const { return FSpType; }
    TDateTime MesDateTime() const { return FMesDateTime; }
    void SetMesDateTime(TDateTime Value) { Update(FMesDateTime, Value, scMeasStart); }
    TDateTime PrepBegin() const { return FPrepBegin; }
    void SetPrepBegin(TDateTime Value) { Update(FPrepBegin, Value, scPrepBegin); }
    TDateTime PrepEnd() const { return FPrepEnd; }
    void SetPrepEnd(TDateTime Value) { Update(FPrepEnd, Value, scPrepEnd); }
    double LiveTime() const { return FLiveTime; }
    void SetLiveTime(double Value) { Update(FLiveTime, Value, scLiveTime); }
    double RealTime() const { return FRealTime; }
    void SetRealTime(double Value) { Update(FRealTime, Value, scRealTime); }
    double OriginalLiveTime() const { return FOriginalLiveTime; }
    // Stores the measured live time and derives LiveTime from it (CorrectOnHighLoad).
    void SetOriginalLiveTime(double Value);
    const QString& Geometry() const { return FGeometry; }
    // Asks the geometry handlers first (also for an unchanged value); a refused change changes
    // nothing.
    void SetGeometry(const QString& Value);
    const QString& Detector() const { return FDetector; }
    // A changed value is stored only when the detector handlers allow it.
    void SetDetector(const QString& Value);
    const QString& Material() const { return FMaterial; }
    // Asks the material handlers first (also for an unchanged value).
    void SetMaterial(const QString& Value);
    const QString& ContainerName() const { return FContainerName; }
    // A changed name is stored, marks scContainer and fires OnContainerChange.
    void SetContainerName(const QString& Value);
    const QString& SetContainer() const { return FSetContainer; }
    void SetSetContainer(const QString& Value) { Update(FSetContainer, Value, scContainer); }
    double Distance() const { return FDistance.Value; }
    bool IsDistanceDefined() const { return FDistance.IsDefined; }
    void SetDistance(double Value);
    void UndefineDistance();
    const QString& Weight() const { return FWeight; }
    void SetWeight(const QString& Value) { FWeight = Value; }
    void SetMassValue(double Value, double dValue, TSampleType SampleType);
    void SetVolumeValue(double Value, double dValue, TSampleType SampleType);
    double GetMassValue(TSampleType SampleType) const;
    double GetVolumeValue(TSampleType SampleType) const;
    double RawMass() const { return FRawMass; }
    double dRawMass() const { return FdRawMass; }
    double ProbeMass() const { return FProbeMass; }
    double dProbeMass() const { return FdProbeMass; }
    double SampleMass() const { return FSampleMass; }
    double dSampleMass() const { return FdSampleMass; }
    double RawVolume() const { return FRawVolume; }
    double dRawVolume() const { return FdRawVolume; }
    double ProbeVolume() const { return FProbeVolume; }
    double dProbeVolume() const { return FdProbeVolume; }
    double SampleVolume() const { return FSampleVolume; }
    double dSampleVolume() const { return FdSampleVolume; }
    const QString& Comment() const { return FComment; }
    void SetComment(const QString& Value) { Update(FComment, Value, scComment); }
    const QString& Operator() const { return FOperator; }
    void SetOperator(const QString& Value) { Update(FOperator, Value, scOperator); }
    const QString& Alpha() const { return FAlpha; }
    void SetAlpha(const QString& Value) { Update(FAlpha, Value, scAlpha); }
    const QString& MesType() const { return FMesType; }
    void SetMesType(const QString& Value) { Update(FMesType, Value, scMesType); }
    const QString& ConfigName() const { return FConfigName; }
    void SetConfigName(const QString& Value) { Update(FConfigName, Value, scConfigName); }
    const QString& EnergyCalibrationFile() const { return FEnergyCalibrationFile; }
    void SetEnergyCalibrationFile(const QString& Value) { FEnergyCalibrationFile = Value; }
    const QString& FWHMCalibrationFile() const { return FFWHMCalibrationFile; }
    void SetFWHMCalibrationFile(const QString& Value) { FFWHMCalibrationFile = Value; }
    double DoseRate() const { return FDoseRate; }
    double dDoseRate() const { return FdDoseRate; }
    void SetDoseRate(double Value, double dValue)
    {
        FDoseRate = Value;
        FdDoseRate = dValue;
    }
    double NeutronFlux() const { return FNeutronFlux; }
    void SetNeutronFlux(double Value) { FNeutronFlux = Value; }
    double Latitude() const { return FLatitude; }
    double Longitude() const { return FLongitude; }
    void SetLatitude(double Value) { FLatitude = Value; }
    void SetLongitude(double Value) { FLongitude = Value; }
    int Amplification() const { return FAmplification; }
    void SetAmplification(int Value) { FAmplification = Value; }
    TMeasurementPoint& POM() { return *FPOM; }
    const TMeasurementPoint& POM() const { return *FPOM; }
    TContainer& Container() { return *FContainer; }
    const TContainer& Container() const { return *FContainer; }
    TLinesList& EffCenterList() { return FEffCenterList; }
    TLinesList& ExtSectLines() { return FExtSectLines; }
    TLibrary& CurrentLibrary() { return *FCurrentLibrary; }
    TLibrary& CalcLibrary() { return *FCalcLibrary; }
    TLibrary& ResultLibrary() { return *FResultLibrary; }
    bool NeedMue() const { return FNeedMue; }
    void SetNeedMue(bool Value) { FNeedMue = Value; }
    bool IterateCalculation() const { return FIterateCalculation; }
    bool HandlersEnabled() const { return FHandlersEnabled; }
    void SetHandlersEnabled(bool Value) { FHandlersEnabled = Value; }
    TBackgroundSubtractType BackgrSubType() const { return FBackgrSubType; }
    bool ChannelsSubtracted() const { return FBackgrSubType == bstCounts; }
    bool PeaksSubtracted() const { return FBackgrSubType == bstPeaks; }
    bool UseIntensityRatio() const { return FUseIntensityRatio; }
    void SetUseIntensityRatio(bool Value) { FUseIntensityRatio = Value; }
    const QString& AprioriActivitiesFile() const { return FAprioriActivitiesFile; }
    void SetAprioriActivitiesFile(const QString& Value) { FAprioriActivitiesFile = Value; }

    // ---- change notification, peak and zone editing (LSpectrumNotify.cpp)
    void AddPeaksHandler(const TPeaksListChange& Handler);
    void RemovePeaksHandler(const TPeaksListChange& Handler);
    bool HasPeaksHandler(const TPeaksListChange& Handler) const;
    void RemoveAllPeaksHandlers();
    void AddZonesHandler(const TZonesListChange& Handler);
    void RemoveZonesHandler(const TZonesListChange& Handler);
    bool HasZonesHandler(const TZonesListChange& Handler) const;
    void RemoveAllZonesHandlers();
    // Marks scPeakList, then (when enabled) calls every peaks handler in registration order.
    void RunPeaksHandlers(TSpectrum* ASender, TPeaksList* APeaks);
    void RunPeaksHandlers() { RunPeaksHandlers(this, FPeaks.get()); }
    void RunZonesHandlers(TSpectrum* ASender, TZonesList* AZones);
    void RunZonesHandlers() { RunZonesHandlers(this, FZones.get()); }
    // A token that expires when the spectrum is destroyed: an object that keeps a pointer to the
    // spectrum and registered handlers in it (a plot) can tell whether it is still there.
    std::weak_ptr<const void> LifeToken() const { return FLifeToken; }
    void AddGeometryHandler(const TStringPropertyChange& Handler);
    void RemoveGeometryHandler(const TStringPropertyChange& Handler);
    void AddDetectorHandler(const TStringPropertyChange& Handler);
    void RemoveDetectorHandler(const TStringPropertyChange& Handler);
    void AddMaterialHandler(const TStringPropertyChange& Handler);
    void RemoveMaterialHandler(const TStringPropertyChange& Handler);
    bool HasGeometryHandlers() const { return FGeometryHandlers != nullptr; }
    // Single events; an empty function is "not assigned". None is copied with the spectrum.
    const TEfficiencyChange& OnEfficiencyChange() const { return FOnChangeEfficiency; }
    void SetOnEfficiencyChange(TEfficiencyChange Value) { FOnChangeEfficiency = std::move(Value); }
    const TCommonChange& OnContainerChange() const { return FOnChangeContainer; }
    void SetOnContainerChange(TCommonChange Value) { FOnChangeContainer = std::move(Value); }
    const TCommonChange& OnGeometryChange() const { return FOnChangeGeometry; }
    void SetOnGeometryChange(TCommonChange Value) { FOnChangeGeometry = std::move(Value); }
    const TProcessingZoneChange& OnProcessingZoneChange() const { return FOnProcessingZoneChange; }
    void SetOnProcessingZoneChange(TProcessingZoneChange Value) { FOnProcessingZoneChange = std::move(Value); }
    // Always false: setting it true asks the efficiency listener (OnEfficiencyChange) to renew
    // what it shows of EffEntries.
    bool ContainerChanged() const { return FContainerChanged; }
    void SetContainerChanged(bool Value);

    TActivityCalcType ActivityCalcType() const { return FActivityCalcType; }
    void SetActivityCalcType(TActivityCalcType Value) { FActivityCalcType = Value; }
    TActivitySpectrumChanges ActivityChanges() const { return FActivityChanges; }
    // Adds the change unless ActivityCalcType is acNone.
    void NoteActivityChange(TActivitySpectrumChange Change);
    void ClearActivityChanges() { FActivityChanges = {}; }

    // The peak-shape pattern (nullptr when the spectrum has none).
    TPeakPattern* PeakPattern() const { return FPeakPattern.get(); }
    // Takes a copy (nullptr frees the pattern); every zone follows it.
    void SetPeakPattern(const TPeakPattern* Value);
    // Takes a copy of the calibration, recomputes every peak and refits the zones.
    void SetEnCLbr(const TClEnergy& Value);
    void SetFWClbr(const TClFw& Value);

    // Appends the peak with the next PeakId and sorts the peaks by channel; no handler runs.
    void AddPeak(const TPeak& Peak);
    void DeletePeak(int Index);
    void DeleteAllPeaks();
    int NearestPeak(double Channel) const;
    int PeakFromChannel(double Channel, int Active) const;
    // Adds the zone to the zone list (which takes it); with Rearrange, rearranges the zones around
    // it without merging, width reset or fit. Returns the zone that holds it afterwards.
    TZone* AddZone(std::unique_ptr<TZone> Zone, bool Rearrange);
    void ClearZones();
    void DeleteZoneByChannel(int Channel);
    // A new zone with the configuration's fit settings, not yet in the list; nullptr for a
    // configuration type without fitting (ctRadiometer).
    std::unique_ptr<TZone> CreateZone(int AChBegin, int AChEnd) const;
    // Clears the zones and marks the spectrum up anew with the configured (or given) method.
    void ReMarkup();
    void ReMarkup(int MethodIdx);
    void ClearNucInfoFromMarkUp();
    void ClearNucInfoFromMarkUp(const QString& ANuclideName);
    void ClearNucInfoFromMarkUpByLibrary();
    void UpdateYeldsInMarkUp(const TLibrary& NuclideLibrary);
    // ---- efficiency
    // The efficiency entries of the configuration that match the detector, geometry and point of
    // measurement.
    TEffEntryList& EffEntries() { return *FEffEntries; }
    const TEffEntryList& EffEntries() const { return *FEffEntries; }
    // Fills EffEntries from the list (empties it without one); NeedMue becomes true, ascEfficiency
    // is noted and OnEfficiencyChange fires.
    void SetEfficiency(const TEffEntryList* EffEntrList);
    // Entries chosen for the configuration's and the spectrum's point of measurement; referenced,
    // not owned (they belong to the configuration's lists).
    TEffEntry* ConfigPointEntry() const { return FConfigPointEntry; }
    void SetConfigPointEntry(TEffEntry* Value) { FConfigPointEntry = Value; }
    TEffEntry* SpectrumPointEntry() const { return FSpectrumPointEntry; }
    void SetSpectrumPointEntry(TEffEntry* Value) { FSpectrumPointEntry = Value; }
    bool CorrectDetectorEfficiency() const { return FCorrectDetectorEfficiency; }
    void SetCorrectDetectorEfficiency(bool Value) { FCorrectDetectorEfficiency = Value; }

    // ---- load, linearity and efficiency-distance corrections (LSpectrumCorrections.cpp)
    // LiveTime from OriginalLiveTime, corrected for the count rate when the configuration asks.
    void CorrectOnHighLoad();
    // The experimental pile-up model: redistributes counts in place by the settings of the header
    // parameters ("CorrLoad", "T0", ...). ESpectrumDomainError for a zero live time or a zero
    // "FwGauss" where a variant divides by it.
    void CorrectOnHighLoadNew();
    // Re-bins the counts so that E = B x channel; B 0 takes the slope of the present calibration.
    // Returns B.
    double Linearization(int ASize, double B);
    double Linearization1(const T3PointList& FPoint, double Ch, double Eng, int ASize);
    void CheckDetectorCorrection(const QString& ADetector, const QString& AGeometry);
    // Effective depths of interaction (cm) by energy from the configuration's EffDistanceFile.
    void LoadEffCenterList();
    // The effective depth of interaction (cm) at an energy (keV): the list's value, or the
    // configuration's default with an empty list; a value not above 0 becomes 0.1.
    double GetEffDistance(double Energy) const;
    bool IsZeroEffDistance() const;

    // ---- background subtraction and synthesis (LSpectrumBackground.cpp)
    TSpectrum* BgSpectrum() const { return FBgSpectrum.get(); }
    // A background spectrum loaded by the reader with this spectrum's configuration; its peaks
    // come from its header peak table. Nothing without a reader.
    void SetBackgroundSpectrum(const ISpectraReader* SpectraReader);
    // Takes the spectrum as background; its empty peak list is filled from its header peak table.
    void SetBackgroundSpectrum(std::unique_ptr<TSpectrum> SubSpectrum);
    void ClearBackground();
    TPeaksList& SubPeaks() { return *FSubPeaks; }
    const TPeaksList& SubPeaks() const { return *FSubPeaks; }
    void SubtractBackground(TBackgroundSubtractType BSType);
    void ResetSubtraction();
    // Subtracts the other spectrum re-binned by energy and scaled by the live-time ratio. The
    // other spectrum's energy calibration gets the bounds 0..its Size - 1. ESpectrumDomainError
    // when the other live time is not positive (nothing changed).
    void SubtractSpectrum(TSpectrum& SubSpectrum, bool SuppressNegative);
    // Channel by channel, without scaling or re-binning.
    void SubtractSpectrum2(const TSpectrum& SubSpectrum, bool SuppressNegative);
    // Subtracts the background spectrum's peaks, each modelled with this spectrum's peak shape at
    // its energy and scaled by the live-time ratio, into the subtracted values over ChBegin..ChEnd.
    // Nothing without a background spectrum; ESpectrumDomainError (nothing changed) for a background
    // live time or a peak width that is not positive.
    void SubBackgrPeaksModel();

    // ---- spectrum synthesis (LSpectrumSynthesis.cpp)
    // Replaces the counts by the spectrum of a line at Ex keV interpolated between this spectrum (a
    // line at E1) and SubSpectrum (a line at E2): the continuum region by region (below half the
    // backscatter energy, backscatter, Compton continuum), the peak by SubSpectrum's peak pattern.
    // Query is asked for E1, E2 and Ex (starting at 530, 700 and 661.66 keV); a query that cancels,
    // or none, leaves everything as it was and gives false. Refused with ESpectrumDomainError
    // before anything changes: E1 = E2, an energy that is not finite, a spectrum without energy and
    // width calibrations, a width that is not positive at a line; EPatternError when SubSpectrum has
    // no peak pattern. BackgrSubType stays.
    bool CreateSpectrum(const TSpectrum& SubSpectrum, const TSynthesisQuery& Query);

    // ---- streams (LSpectrumStreams.cpp)
    void SaveDataToStream(TStream& Stream) const;
    // DataSize bytes of counts from the stream's position; more than the counts buffer holds, or a
    // negative size, is refused before anything is read.
    void LoadDataFromStream(TStream& Stream, std::int64_t DataSize);
    void LoadDataFromStream(TStream& Stream);
    // Re-reads header and calibrations from a reader; nothing without a reader.
    void LoadHeader(const ISpectraReader* Reader);
    void SaveMarkupToStream(TStream& Stream) const;
    void LoadMarkupFromStream(TStream& Stream);
    void ClearMarkup();
    QString GetDefaultName(bool UseGeometryAndDistance) const;

    // ---- files (LSpectrumWriters.cpp)
    // Writes the spectrum in a format; AName may be empty (FileName is then used). Every file is
    // written to a temporary and renamed over the target, so a failed write leaves the old file.
    // An unsupported type raises ESpectrumSaveError "Not implemented!". Changes are cleared only
    // after a successful write.
    void Save(const QString& AName, TSpType sptype);
    // The native header (UTF-16 when Unicode, else the ANSI code page) at the stream's position.
    void SaveHeaderToStream(TStream& Stream, bool Unicode) const;
    // The native header text.
    QString HeaderText() const;

    // ---- calibration-source templates and results kept for the programs (LSpectrumResults.cpp)
    // The templates of the detector and geometry (nullptr until SetEtalonSpectra).
    TTemplateList* EtalonSpectra() const { return FEtalonSpectra.get(); }
    // Creates the template list when absent; with a list, fills it with copies of that list's
    // templates for Detector and Geometry (without one the list stays as it is).
    void SetEtalonSpectra(const TTemplateList* TemplateList);
    bool Locked() const { return FLocked; }
    void SetLocked(bool Value) { FLocked = Value; }
    // Chi-square of the last activity fit.
    double ChiSquare() const { return FChiSquare; }
    void SetChiSquare(double Value) { FChiSquare = Value; }
    // Description of material substitutions; a changed text marks scChangeMaterials.
    const QString& ChangeMaterials() const { return FChangeMaterials; }
    void SetChangeMaterials(const QString& Value) { Update(FChangeMaterials, Value, scChangeMaterials); }
    TWasteCategory WasteCategory() const { return FWasteCategory; }
    void SetWasteCategory(TWasteCategory Value) { FWasteCategory = Value; }
    // Tracer nuclide with its activity (Bq), the activity's uncertainty and the tracer yield.
    double TracerActivity() const { return FTracerActivity; }
    void SetTracerActivity(double Value) { FTracerActivity = Value; }
    double dTracerActivity() const { return FdTracerActivity; }
    void SetdTracerActivity(double Value) { FdTracerActivity = Value; }
    double TracerYeld() const { return FTracerYeld; }
    void SetTracerYeld(double Value) { FTracerYeld = Value; }
    const QString& TracerName() const { return FTracerName; }
    void SetTracerName(const QString& Value) { FTracerName = Value; }
    // The nuclide taken as background: an owned copy (nullptr when none).
    const TLibNuclide* BackgroundNuclide() const { return FBackgroundNuclide.get(); }
    // Stores a copy of the nuclide (nullptr for none) and frees the previous one.
    void SetBackgroundNuclide(const TLibNuclide* Value);
    // Model curves drawn over the spectrum.
    TModelDataList& Models() { return FModels; }
    const TModelDataList& Models() const { return FModels; }
    // Compton continuum model, a value per channel index, and the energy (keV) it was made for.
    const std::vector<double>& ComptonPeak() const { return FComptonPeak; }
    void SetComptonPeak(const std::vector<double>& Value) { FComptonPeak = Value; }
    double ComptonPeakEnergy() const { return FComptonPeakEnergy; }
    void SetComptonPeakEnergy(double Value) { FComptonPeakEnergy = Value; }

    // ---- peak search (LSpectrumSearch.cpp)
    // Searches channel indices ABeg..AEnd and appends the peaks found (AddPeak). The work buffers
    // of the searched range are cleared first, so a repeated search finds what the first found. A
    // spectrum without an energy or a width calibration raises ESpectrumDomainError and is left as
    // it was.
    void SearchPeaksInZone(double Sens, int ABeg, int AEnd);
    // The search over ChBegin..ChEnd, the configured mark-up, then the peaks handlers.
    void Search(double Sens);
    // Gross and net area of a peak from its bounds (channel indices); nothing for bounds that do
    // not span at least two channels of the counts buffer.
    void RoughArea(TPeak& Peak) const;
    // The search's work values at a channel index (0 before any search or outside the buffer):
    // the correlation, its variance and the low-count significance.
    double Convol(int Index) const;
    double dConvol(int Index) const;
    double ConvolEx(int Index) const;

    // ---- search and fit drivers (LSpectrumDrivers.cpp)
    // Search alone, or search and fit with the driver that FitType and SearchType select.
    void Search(bool Fit, TFitType FitType, TPeakSearchType SearchType);
    void SimpleSearchAndFit(double Sens);
    void PrecisionSearchAndFit(double Sens);
    void SimpleSearchAndFitAllZones(double Sens);
    void PrecisionSearchAndFitAllZones(double Sens);
    void FitAllZones(bool ReMarkup);
    void FitAllZones_Empty(bool ReMarkup);
    void FitSpectrum(TFitType FitType);
    // The one-zone fit of the zone-fit engine.
    void FitOneZone(TZone* OneZone);
    // Deletes peaks whose area is not significant or that lie on or beyond the processing bounds
    // (never Compton or backscatter peaks); with DeleteZones also their zone links and empty zones.
    void DeleteUnreliablePeaks(bool DeleteZones);
    // The chi-square of a fitted zone per degree of freedom: its channels less its background
    // terms, each peak's area and position, and the common width when the zone fits it.
    static double ZoneChiSquarePerDof(const TZone& Zone);
    // The degrees of freedom of a zone's fit: its channels less the parameters counted above (0 or
    // less when the zone's model has as many parameters as it has channels).
    static int ZoneDegreesOfFreedom(const TZone& Zone);
    // Marks the fitted zones: zfsWidthMismatch where an own gamma peak's width is more than 20 %
    // away from the width calibration's, else zfsUnresolved where two own gamma peaks sit closer
    // than the calibration's FWHM, else zfsPoorFit where the chi-square per degree of
    // freedom is beyond the configuration's PoorFitChiSquare and the chi-square beyond what the
    // zone's degrees of freedom allow at the search sensitivity's confidence (a zone fitted well
    // again loses its mark). Zones marked zfsResidualUndone or by the engine keep their status.
    // The number of zones that carry a mark.
    int MarkPoorZones();
    // Activities of the nuclides of a library whose lines carry areas, for one efficiency.
    // ESpectrumDomainError for a live time, efficiency or sum of yields that is not positive
    // (the library is then unchanged).
    void RecalcLibraryActivity(TLibrary& ALibrary, double Eff, double dEff);
    // CalcLibrary from the zones' nuclide activities, the identified peaks and the spectrum's
    // efficiency; ALib (may be nullptr) supplies half-lives.
    void UpdateActivities(const TLibrary* ALib);

    // ---- special, library and inserted peaks (LSpectrumInsert.cpp)
    // Peak-inserting functions return the new peak's PeakId, -2 outside the processing range and
    // -1 when the line is already present.
    bool InsertAnniglPeak();
    bool AddCompton();
    bool AddBackScattering();
    bool InsertComptonPeak(double E);
    bool InsertBackScatteringPeak(double E, double Area);
    bool ComptonSignificant(const TPeak& Peak, double& Sign) const;
    bool BackScatteringSignificant(const TPeak& Peak, double& Sign, double& Area) const;
    bool EscapeSingleSignificant(const TPeak& Peak, double& Sign) const;
    int InsertPeak(double Channel, bool Merge, bool InNewZone, TLineType PeakLineType);
    int InsertPeak(const TPeak& APeak, bool Merge, bool InNewZone);
    int InsertPeakInList(double Channel);
    int InsertPeaks(const TPeaksList& APeaks);
    int InsertFromLibLine(const TNuclideLine& aNucLine, const QString& aNucName, bool Merge, bool CheckExistence,
                          bool CheckZone);
    void InsertLinesFromLibrary(const TLibrary& NucLibrary, bool CheckPosition, bool flMergeZones);
    // Adds the zone, fitting it into the zones it overlaps (or freeing it when it only stretches them).
    void InsertZone(std::unique_ptr<TZone> AZone);
    void ChangeOrg();
    void ChangePosOrg();
    void AddUnidentLines();

private:
    friend class TSpectrumParameters;
    friend class TCalcPluginParameters;

    TSpectrum();
    void AllocateBuffers();
    void CreateOwnedObjects();
    void ReadSpectrumHeader(const ISpectraReader& Reader);
    void MergeConfigParameters();
    void ApplyConfigCalibrations(bool FromLoad);
    void ScanMaxMin();
    void EnsureSubBuffers();
    void ApplyLinearCalibration(TClEnergy& Target, int ASize);
    void SubtractByEnergy(TSpectrum& Other, bool SuppressNegative, bool Background);
    template <typename T> void Update(T& Field, const T& Value, TSpectrumChange Change)
    {
        if (Field != Value) {
            Field = Value;
            FChanges.Include(Change);
        }
    }

    void RecomputePeakEnergy(TPeak& Peak) const;
    void RecomputePeakWidths(TPeak& Peak) const;
    void RefitZones();
    void AfterMarkUp();
    // Asks the handlers of a string property; true when the change is allowed.
    bool AskHandlers(const std::unique_ptr<TStringPropertyHandler>& Handlers, const QString& OldValue,
                     const QString& NewValue);

    void SaveNative(const QString& FileName, bool Unicode) const;
    void SaveWSP(const QString& FileName) const;
    void SaveBSI(const QString& FileName) const;
    void SaveGreen(const QString& FileName) const;

    // ---- peak search, drivers and inserted peaks
    void EnsureSearchBuffers();
    void ClearSearchBuffers(int ABeg, int AEnd);
    void CorrelationPass(int& ABeg, int& AEnd);
    // GetFWN at every channel ABeg..AEnd, computed in one pass over the range.
    std::vector<double> SearchWidths(int ABeg, int AEnd) const;
    bool NextSearchMaximum(double Sens, int& p, int AEnd, double& Position, double& Amplitude) const;
    // Lines that the fitted peaks leave in the counts: the search's correlation on the counts less
    // the fitted peaks' shapes (the counts giving the variance), over the processing range, and its
    // maxima whose own significance exceeds Sens. A line the search took for a shoulder of its
    // stronger neighbour stands out there. Maxima within half a calibration width of a peak tell
    // that peak's shape and are left out. Channel numbers, most significant first; none without a
    // peak-shape pattern.
    std::vector<double> ResidualSearch(double Sens) const;
    void ConfiguredMarkUp();
    void InsertSpecialPeaks();
    // The verdict both drivers give on their peaks: Fit; merge unresolved pairs of unreliable
    // peaks (MergeUnreliablePairs) and fit again when any was merged; delete the unreliable peaks
    // with their zones (DeleteUnreliablePeaks); until a pass deletes none. False when no peak is
    // left.
    bool FitUntilReliable(const std::function<void()>& Fit);
    // Two neighbouring peaks of one line type, closer than their mean width and both unreliable at
    // the sensitivity Sens, become one at their area-weighted channel holding both areas (the
    // zones' copies follow). The number of peaks merged away.
    int MergeUnreliablePairs(double Sens);
    // DeleteUnreliablePeaks with the significance limit Sens instead of the configuration's.
    void DeleteUnreliablePeaks(bool DeleteZones, double Sens);
    // The residual step (ResidualStepInZone) in every zone that a line of the residual search
    // (ResidualSearch) reaches, at that line, and in every other poor zone; the number of zones
    // whose fit it changed.
    int ResidualPeakStep();
    // Tries a free width for the zone's peaks and one more peak at Channel (when it is negative, at
    // the window, one width long, of the zone's largest positive residuals away from its peaks; the
    // zone widened to that peak's channels); keeps the peak when it is significant, costs no
    // significant peak and explains the residuals better than the free width (F-test at the
    // search's confidence), else the free width when it explains them better than before, else the
    // zone as it was (marked zfsResidualUndone when the peak would have cost a significant one).
    // True when the zone's fit changed.
    bool ResidualStepInZone(TZone& Zone, double Channel = -1);
    // The first run of the zone's own gamma peaks closer than one and a half of the calibration's
    // widths to each other (a line wider than the calibration says splits into peaks a little more
    // than one calibration width apart), fitted alone as they are and as one peak of free width
    // holding their area, on the zone widened to the channels that the one peak's fitted width asks
    // for: true when the one peak is significant and the run does not explain the channels
    // significantly better (F-test at the search's confidence); the zone then keeps that fit and
    // range. Otherwise the zone and its peaks are as they were.
    bool JoinSplitLine(TZone& Zone);
    // What both drivers do once their peaks stand: the residual step in the poor zones
    // (ResidualPeakStep, at most twice), one peak of free width for every split line
    // (JoinSplitLine), the handlers, and the marks on the zones (MarkPoorZones).
    void SettleZones();
    // Removes a peak from the list and from every zone's own list.
    void RemoveTrialPeak(int PeakId);
    int PlacePeak(TPeak& Peak, bool Merge, bool Rough, bool InNewZone, bool Fit);
    bool InsertSpecialPeak(double E, TLineType LineType, double WidthFactor, double Area);
    double NoiseAround(double E, double Centre) const;

    std::unique_ptr<TDWordArray> FData;
    std::unique_ptr<TData> FWeights;
    int FSize = 0;
    double FMaxCount = 0;
    double FMinCount = 0;
    int FMaxCountChannel = 0;
    int FMinCountChannel = 0;
    std::unique_ptr<TPeaksList> FPeaks;
    std::unique_ptr<TPeaksList> FSubPeaks;
    std::unique_ptr<TData> FSubData;
    std::unique_ptr<TData> FSubWeights;
    std::unique_ptr<TSpectrum> FBgSpectrum;
    std::unique_ptr<TEffEntryList> FEffEntries;
    TEffEntry* FConfigPointEntry = nullptr;
    TEffEntry* FSpectrumPointEntry = nullptr;
    bool FCorrectDetectorEfficiency = false;
    TSpectrumChanges FChanges;
    QString FFileName;
    QString FName;
    QString FShifr;
    int FNumber = 0;
    int FInnerType = 0;
    TDateTime FMesDateTime = 0;
    TDateTime FPrepBegin = 0;
    TDateTime FPrepEnd = 0;
    double FLiveTime = 0;
    double FRealTime = 0;
    double FOriginalLiveTime = 0;
    QString FGeometry;
    std::unique_ptr<TContainer> FContainer;
    TLinesList FEffCenterList;
    QString FContainerName;
    QString FSetContainer;
    QString FDetector;
    QString FMaterial;
    TDefinedValue FDistance;
    QString FWeight;
    double FRawVolume = 0, FdRawVolume = 0, FProbeVolume = 0, FdProbeVolume = 0, FSampleVolume = 0,
           FdSampleVolume = 0;
    double FRawMass = 0, FdRawMass = 0, FProbeMass = 0, FdProbeMass = 0, FSampleMass = 0, FdSampleMass = 0;
    QString FComment;
    QString FOperator;
    QString FAlpha;
    QStringList FSpeProp;
    QStringList FCalcProp;
    QStringList FSpePeaks;
    std::unique_ptr<TClFw> FFWClbr;
    std::unique_ptr<TClEnergy> FEnClbr;
    TSpType FSpType = stUnknown;
    int FChBegin = 0;
    int FChEnd = 0;
    std::unique_ptr<TConfig> FConfig;
    std::unique_ptr<TZonesList> FZones;
    std::unique_ptr<TLibrary> FCurrentLibrary;
    std::unique_ptr<TLibrary> FCalcLibrary;
    std::unique_ptr<TLibrary> FResultLibrary;
    QString FMesType;
    QString FConfigName;
    bool FNeedMue = true;
    TBackgroundSubtractType FBackgrSubType = bstNone;
    bool FUseIntensityRatio = false;
    QString FEnergyCalibrationFile;
    QString FFWHMCalibrationFile;
    TLinesList FExtSectLines;
    QString FAprioriActivitiesFile;
    std::unique_ptr<TTemplateList> FEtalonSpectra;
    bool FLocked = false;
    double FChiSquare = 0;
    QString FChangeMaterials;
    TWasteCategory FWasteCategory = wcNoWaste;
    double FdTracerActivity = 0, FTracerYeld = 0, FTracerActivity = 0;
    QString FTracerName;
    std::unique_ptr<TLibNuclide> FBackgroundNuclide;
    TModelDataList FModels;
    std::vector<double> FComptonPeak;
    double FComptonPeakEnergy = 0;
    // Work buffers of the peak search (allocated by the first search).
    std::unique_ptr<TData> FConvol;
    std::unique_ptr<TData> FdConvol;
    std::unique_ptr<TData> FConvolEx;
    bool FIterateCalculation = true;
    double FFullIntegral = 0;
    double FFullIntegralChannel = 0;
    bool FHandlersEnabled = true;
    double FDoseRate = 0, FdDoseRate = 0, FNeutronFlux = 0, FLatitude = 0, FLongitude = 0;
    int FAmplification = 0;
    std::unique_ptr<TMeasurementPoint> FPOM;
    std::vector<double> FDeviations;
    TCalibrationState FCalibrationState = clsEmpty;
    std::unique_ptr<TPeakPattern> FPeakPattern;
    TActivityCalcType FActivityCalcType = acNone;
    TActivitySpectrumChanges FActivityChanges;
    std::unique_ptr<std::vector<TPeaksListChange>> FPeaksHandlers;
    std::unique_ptr<std::vector<TZonesListChange>> FZonesHandlers;
    std::unique_ptr<TStringPropertyHandler> FGeometryHandlers;
    std::unique_ptr<TStringPropertyHandler> FDetectorHandlers;
    std::unique_ptr<TStringPropertyHandler> FMaterialHandlers;
    TEfficiencyChange FOnChangeEfficiency;
    TCommonChange FOnChangeContainer;
    TCommonChange FOnChangeGeometry;
    TProcessingZoneChange FOnProcessingZoneChange;
    bool FContainerChanged = false;
    std::shared_ptr<const int> FLifeToken = std::make_shared<const int>(0);
};

// The views of the spectrum's two parameter lists (Parameters, CalcParameters). A view holds no
// data: every operation works on the spectrum's list at once and marks the change.
class TSpectrumParameters : public IParametersList
{
public:
    explicit TSpectrumParameters(TSpectrum* Spectrum) : FSpectrum(Spectrum) {}
    QString GetCaption() const override;
    int GetCount() const override;
    QString GetValue(const QString& Name) const override;
    void SetValue(const QString& Name, const QString& Value) override;
    QString GetValueFromIndex(int Index) const override;
    void SetValueFromIndex(int Index, const QString& Value) override;
    QString GetName(int Index) const override;
    void Add(const QString& Name, const QString& Value) override;
    void Delete(const QString& Name) override;
    bool Exists(const QString& Name) const override;
    void Assign(const IParametersList* Source) override;
    void Clear() override;

protected:
    virtual QStringList& List() const { return FSpectrum->FSpeProp; }
    // Marks a change of the entry Name (the name before the change).
    virtual void Changed(const QString& Name, bool Deleted) const;
    virtual bool SameValue(const QString& A, const QString& B) const { return A == B; }

    TSpectrum* FSpectrum;
};

class TCalcPluginParameters final : public TSpectrumParameters
{
public:
    using TSpectrumParameters::TSpectrumParameters;
    QString GetCaption() const override;

protected:
    QStringList& List() const override { return FSpectrum->FCalcProp; }
    void Changed(const QString& Name, bool Deleted) const override;
    bool SameValue(const QString& A, const QString& B) const override
    {
        return A.compare(B, Qt::CaseInsensitive) == 0;
    }
};
