#pragma once
// The analysis configuration of one spectrometer: which calibration, efficiency, library, pattern
// and correction files belong to it, and every setting of peak search, identification, fitting,
// activity and detection-limit reporting, spectrometer corrections and radiometer windows. The
// configuration records a change mark for every edit so that an editor can save only the changed
// sections.
//
// Files of this unit:
//   LConfig.cpp        construction, setters and marks, Assign, inadequacy points, parameter view
//   LConfigFiles.cpp   the configuration folder: "nivo.cnf" (INI) read, full and sectioned save
//   LConfigRecord.cpp  the older binary record "setgam." (read only)
//   LConfigJson.cpp    the JSON text and the stream form that wraps it

#include "LCommon.h"
#include "LIParamList.h"

#include <QString>
#include <QStringList>

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>

class TClEnergy;
class TClFw;
class TCommonMCA;
class TEffEntryList;
class TNuclideRatios;
class TStream;
class TTemplateList;

// Number format in which results are shown (stored as its ordinal).
enum TResultFormat : std::uint8_t
{
    rfMetrologic,
    rfScientific
};

// Which configuration files a folder holds.
enum TConfigExist : std::uint8_t
{
    ceNone,
    ceNew,
    ceOld,
    ceBoth
};

enum TPeakSearchMethod : std::uint8_t
{
    psmGeometry3,
    psmGeometry5,
    psmMoments,
    psmBreak
};

enum TFWHMSearchMethod : std::uint8_t
{
    fwsmGeometry,
    fwsmMoments
};

// Peak parameters the fit minimises.
enum TMinimizeOption : std::uint8_t
{
    moFWHM,
    moPosition,
    moStep,
    moLinear,
    moYeld
};
using TMinimizeOptions = TEnumSet<TMinimizeOption>;

enum TBackgroundSubtractType : std::uint8_t
{
    bstNone,
    bstPeaks,
    bstCounts
};

enum TConfigAttribyte : std::uint8_t
{
    caHidden,
    caDefault
};
using TConfigAttributes = TEnumSet<TConfigAttribyte>;

// The sections of the INI form (INI names: ConfigSectionName).
enum TConfigSection : std::uint8_t
{
    csGeneral,
    csComments,
    csMCA,
    csSpectrometer,
    csInadequacy,
    csCalibrationFiles,
    csProcessing,
    csIdentification,
    csRepresentation,
    csActivity,
    csFitting,
    csFilePaths,
    csCalibrationSettings,
    csReport,
    csMeasuringTypes,
    csSpectrumParameters,
    csCalcPlugins,
    csTemplateCalc,
    csRadiometer,
    csDetector,
    csGeneralDetector
};
inline constexpr int ConfigSectionCount = csGeneralDetector + 1;

// The change marks; the member order is part of the set's byte form (bit n = member n).
enum TConfigChange : std::uint8_t
{
    ccSearch,
    ccPLE,
    ccPRE,
    ccIdWin,
    ccLibFW,
    ccLibIdent,
    ccBckgSpe,
    ccPattern,
    ccPatternFile,
    ccEtalon,
    ccSpeDir,
    ccSpeBounds,
    ccDefDir,
    ccBackgr,
    ccName,
    ccManf,
    ccDescr,
    ccULD,
    ccLLD,
    ccChW,
    ccBuff,
    ccSubBack,
    ccMinAct,
    ccMinActErr,
    ccSysEff,
    ccFileEff,
    ccIntRatio,
    ccDetector,
    ccComment,
    ccEnFile,
    ccFwFile,
    ccPeakSearch,
    ccFWHMSearch,
    ccMinimize,
    ccConfigType,
    ccStepDegree,
    ccPatternStep,
    ccReptUseFile,
    ccEffEntry,
    ccScenDir,
    ccBckgSubType,
    ccTcCorr,
    ccTcFile,
    ccParamList,
    ccReportFile,
    ccReportDir,
    ccApplZone,
    ccFitGroup,
    ccMarkup,
    ccZoneLength,
    ccAutoBackgr,
    ccEtalonSpectra,
    ccMesType,
    ccErrUpLevel,
    ccCalcPlugin,
    ccNuclides,
    ccDiffNonlin,
    ccIntegralNonlin,
    ccTimeInstab,
    ccInadequacy,
    ccDozeFile,
    ccSigma,
    ccUseChiSquare,
    ccFilterNuclides,
    ccHighLoadCorrection,
    ccTemplatePar,
    ccConsiderMeasTime,
    ccRadiometer,
    ccZeroShift,
    ccSummCorrection,
    ccMCAEnabled,
    ccEffDistance,
    ccEffDistanceFile,
    ccResultFormat,
    ccDetectorInFile,
    ccGeneralEfficiency,
    ccProbabilityMDA,
    ccXEscCorrection,
    ccGeneralCalibrSpectrum,
    ccUseInadequacy,
    ccUseUndefined,
    ccCalcBackgroundMDA,
    ccDeleteWeakLines,
    ccJoinNearestLines,
    ccConsiderUncompletness,
    ccComptonPeakCalibr,
    ccdEffDistance,
    ccUseSingleEscape,
    ccUseDoubleEscape,
    ccUseTrueSummation,
    ccEscapeProbability
};
inline constexpr int ConfigChangeCount = ccEscapeProbability + 1;

// A set of an enumeration with more than eight members (bit n = member n).
template <typename E, int N> class TWideSet
{
public:
    TWideSet() = default;
    TWideSet(std::initializer_list<E> members)
    {
        for (E m : members)
            Include(m);
    }
    bool Contains(E m) const { return FBits.test(static_cast<std::size_t>(m)); }
    void Include(E m) { FBits.set(static_cast<std::size_t>(m)); }
    void Exclude(E m) { FBits.reset(static_cast<std::size_t>(m)); }
    bool IsEmpty() const { return FBits.none(); }
    int Size() const { return static_cast<int>(FBits.count()); }
    void Clear() { FBits.reset(); }
    bool operator==(const TWideSet&) const = default;

private:
    std::bitset<N> FBits;
};
using TConfigSections = TWideSet<TConfigSection, ConfigSectionCount>;
using TConfigChanges = TWideSet<TConfigChange, ConfigChangeCount>;

// All sections of the INI form.
TConfigSections AllConfigSections();
// The INI section name of a section value ("General", "Model Inadequacy" ...).
QString ConfigSectionName(TConfigSection section);

// The change record.
struct TConfChRec
{
    bool Saved = true;
    TConfigChanges Changes;
};

// Errors of the configuration: a folder without configuration file, an unreadable record, an
// index outside the inadequacy points, a JSON text that lacks a member.
class EConfigError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The file names inside a configuration folder.
inline const QString ConfigIniFileName = QStringLiteral("nivo.cnf");
inline const QString ConfigRecordFileName = QStringLiteral("setgam.");
// The size of the binary record, bytes.
inline constexpr int ConfigRecordSize = 2048;

// The "Minimize" text: the words FWHM, Position, Step, Linear and Yeld of the options in the set,
// in that order, separated by single spaces; reading takes every word found anywhere in the text.
QString MinimizeToText(TMinimizeOptions options);
TMinimizeOptions MinimizeFromText(const QString& text);

class TConfig
{
public:
    TConfig();
    ~TConfig();
    TConfig(const TConfig&) = delete;
    TConfig& operator=(const TConfig&) = delete;

    // Copies another configuration (see LConfig.cpp for what is left out); nothing when absent.
    void Assign(const TConfig* Source);

    // ---- change record
    bool ChangesSaved() const { return F.Changes.Saved; }
    const TConfigChanges& Changes() const { return F.Changes.Changes; }
    const TConfChRec& ChangeRecord() const { return F.Changes; }
    // Forgets all marks: Changes empty, ChangesSaved true.
    void DropChanges();

    // ---- owner's state
    TCommonMCA* MCA() const { return F.MCA; } // not owned
    void SetMCA(TCommonMCA* Value) { F.MCA = Value; }
    bool MCABusy() const { return F.MCABusy; }
    void SetMCABusy(bool Value) { F.MCABusy = Value; }
    const QString& ConfigDir() const { return F.ConfigDir; } // with a trailing '/' once read
    void SetConfigDir(const QString& Value) { F.ConfigDir = Value; }
    // The program folder against which the binary record's names and the default folders are taken.
    QString XExeDir;
    int Tag() const { return F.Tag; }
    void SetTag(int Value) { F.Tag = Value; }
    TConfigAttributes Attributes() const { return F.ConfigAttributes; }
    void SetAttributes(TConfigAttributes Value) { F.ConfigAttributes = Value; }
    const QString& LinkedConf() const { return F.LinkedConf; }

    // ---- general
    const QString& Name() const { return F.Name; }
    void SetName(const QString& Value) { Update(F.Name, Value, ccName); }
    const QString& Detector() const { return F.Detector; }
    void SetDetector(const QString& Value) { Update(F.Detector, Value, ccDetector); }
    // Several lines joined by CR LF.
    const QString& Comment() const { return F.Comment; }
    void SetComment(const QString& Value) { Update(F.Comment, Value, ccComment); }
    TConfigType ConfigType() const { return F.ConfigType; }
    void SetConfigType(TConfigType Value) { Update(F.ConfigType, Value, ccConfigType); }

    // ---- calibrations (owned)
    TClFw& ClFw() { return *FClFw; }
    const TClFw& ClFw() const { return *FClFw; }
    TClEnergy& ClEn() { return *FClEn; }
    const TClEnergy& ClEn() const { return *FClEn; }
    const QString& EnCalibrFile() const { return F.EnCalibrFile; }
    void SetEnCalibrFile(const QString& Value) { Update(F.EnCalibrFile, Value, ccEnFile); }
    const QString& FwCalibrFile() const { return F.FwCalibrFile; }
    void SetFwCalibrFile(const QString& Value) { Update(F.FwCalibrFile, Value, ccFwFile); }
    const QString& FWLibraryFile() const { return F.FWLibraryFile; }
    void SetFWLibraryFile(const QString& Value) { Update(F.FWLibraryFile, Value, ccLibFW); }

    // ---- report
    bool RepUseFile() const { return F.RepUseFile; }
    void SetRepUseFile(bool Value) { Update(F.RepUseFile, Value, ccReptUseFile); }
    const QString& RepFileName() const { return F.RepFileName; }
    void SetRepFileName(const QString& Value) { Update(F.RepFileName, Value, ccReportFile); }
    const QString& ReportsFile() const { return F.ReportsFile; }
    void SetReportsFile(const QString& Value) { Update(F.ReportsFile, Value, ccReportDir); }

    // ---- processing; channels counted from 0, peak edges in peak widths (FWHM)
    int SpectrumLeft() const { return F.SpectrumLeft; }
    void SetSpectrumLeft(int Value) { Update(F.SpectrumLeft, Value, ccSpeBounds); }
    int SpectrumRight() const { return F.SpectrumRight; }
    void SetSpectrumRight(int Value) { Update(F.SpectrumRight, Value, ccSpeBounds); }
    double PeakLeftEdge() const { return F.PeakLeftEdge; }
    void SetPeakLeftEdge(double Value) { Update(F.PeakLeftEdge, Value, ccPLE); }
    double PeakRightEdge() const { return F.PeakRightEdge; }
    void SetPeakRightEdge(double Value) { Update(F.PeakRightEdge, Value, ccPRE); }
    // Peak search sensitivity in standard deviations; a change recomputes FirstKindErrorProbability.
    double SearchSens() const { return F.SearchSens; }
    void SetSearchSens(double Value);
    const QString& BackgrSpectrumFile() const { return F.BackgrSpectrumFile; }
    void SetBackgrSpectrumFile(const QString& Value) { Store(F.BackgrSpectrumFile, Value, {ccBckgSpe}); }
    TBackgroundSubtractType BackgrSubType() const { return F.BackgrSubType; }
    void SetBackgrSubType(TBackgroundSubtractType Value) { Update(F.BackgrSubType, Value, ccBckgSubType); }
    bool SubBackgr() const { return F.BackgrSubType != bstNone; }
    const QString& MarkupMethod() const { return F.MarkupMethod; }
    void SetMarkupMethod(const QString& Value) { Update(F.MarkupMethod, Value, ccMarkup); }
    int MaxZoneLength() const { return F.MaxZoneLength; } // channels
    void SetMaxZoneLength(int Value) { Update(F.MaxZoneLength, Value, ccZoneLength); }

    // ---- identification
    double IdWindow() const { return F.IdWindow; }
    void SetIdWindow(double Value) { Update(F.IdWindow, Value, ccIdWin); }
    const QString& IdentLibraryFile() const { return F.IdentLibraryFile; }
    void SetIdentLibraryFile(const QString& Value) { Store(F.IdentLibraryFile, Value, {ccLibIdent}); }
    bool TcCorrection() const { return F.TcCorrection; }
    void SetTcCorrection(bool Value) { Update(F.TcCorrection, Value, ccTcCorr); }
    const QString& TcFile() const { return F.TcFile; }
    void SetTcFile(const QString& Value) { Store(F.TcFile, Value, {ccTcFile}); }
    bool DeleteWeakLines() const { return F.DeleteWeakLines; }
    void SetDeleteWeakLines(bool Value) { Update(F.DeleteWeakLines, Value, ccDeleteWeakLines); }
    bool JoinNearestLines() const { return F.JoinNearestLines; }
    void SetJoinNearestLines(bool Value) { Update(F.JoinNearestLines, Value, ccJoinNearestLines); }
    bool ConsiderUncompletness() const { return F.ConsiderUncompletness; }
    void SetConsiderUncompletness(bool Value)
    {
        Update(F.ConsiderUncompletness, Value, ccConsiderUncompletness);
    }

    // ---- analyser
    const QString& Manufacturer() const { return F.Manufacturer; }
    void SetManufacturer(const QString& Value) { Update(F.Manufacturer, Value, ccManf); }
    const QString& Description() const { return F.Description; }
    void SetDescription(const QString& Value) { Update(F.Description, Value, ccDescr); }
    int ULD() const { return F.ULD; }
    void SetULD(int Value) { Update(F.ULD, Value, ccULD); }
    int LLD() const { return F.LLD; }
    void SetLLD(int Value) { Update(F.LLD, Value, ccLLD); }
    int ChannelWidth() const { return F.ChannelWidth; } // amplification
    void SetChannelWidth(int Value) { Update(F.ChannelWidth, Value, ccChW); }
    int BufferSize() const { return F.BufferSize; } // channels
    void SetBufferSize(int Value) { Update(F.BufferSize, Value, ccBuff); }
    int ZeroShift() const { return F.ZeroShift; }
    void SetZeroShift(int Value) { Update(F.ZeroShift, Value, ccZeroShift); }
    bool MCAEnabled() const { return F.MCAEnabled; }
    void SetMCAEnabled(bool Value) { Update(F.MCAEnabled, Value, ccMCAEnabled); }

    // ---- spectrometer corrections
    double DiffNonlin() const { return F.DiffNonlin; }
    void SetDiffNonlin(double Value) { Update(F.DiffNonlin, Value, ccDiffNonlin); }
    double IntegralNonlin() const { return F.IntegralNonlin; }
    void SetIntegralNonlin(double Value) { Update(F.IntegralNonlin, Value, ccIntegralNonlin); }
    double TimeInstability() const { return F.TimeInstability; }
    void SetTimeInstability(double Value) { Update(F.TimeInstability, Value, ccTimeInstab); }
    bool UseInadequacy() const { return F.UseInadequacy; }
    void SetUseInadequacy(bool Value) { Update(F.UseInadequacy, Value, ccUseInadequacy); }
    bool HighLoadCorrection() const { return F.HighLoadCorrection; }
    void SetHighLoadCorrection(bool Value) { Update(F.HighLoadCorrection, Value, ccHighLoadCorrection); }
    double HighLoadA() const { return F.HighLoadA; }
    void SetHighLoadA(double Value) { Update(F.HighLoadA, Value, ccHighLoadCorrection); }
    double HighLoadB() const { return F.HighLoadB; }
    void SetHighLoadB(double Value) { Update(F.HighLoadB, Value, ccHighLoadCorrection); }
    double HighLoadError() const { return F.HighLoadError; }
    void SetHighLoadError(double Value) { Update(F.HighLoadError, Value, ccHighLoadCorrection); }
    bool SummCorrection() const { return F.SummCorrection; }
    void SetSummCorrection(bool Value) { Update(F.SummCorrection, Value, ccSummCorrection); }
    double SummCoeffA() const { return F.SummCoeffA; }
    void SetSummCoeffA(double Value) { Update(F.SummCoeffA, Value, ccSummCorrection); }
    double SummCoeffB() const { return F.SummCoeffB; }
    void SetSummCoeffB(double Value) { Update(F.SummCoeffB, Value, ccSummCorrection); }
    double SummError() const { return F.SummError; }
    void SetSummError(double Value) { Update(F.SummError, Value, ccSummCorrection); }
    bool XEscCorrection() const { return F.XEscCorrection; }
    void SetXEscCorrection(bool Value) { Update(F.XEscCorrection, Value, ccXEscCorrection); }
    double XEscCoeffA() const { return F.XEscCoeffA; }
    void SetXEscCoeffA(double Value) { Update(F.XEscCoeffA, Value, ccXEscCorrection); }
    double XEscCoeffB() const { return F.XEscCoeffB; }
    void SetXEscCoeffB(double Value) { Update(F.XEscCoeffB, Value, ccXEscCorrection); }
    double EffDistanceDefault() const { return F.EffDistanceDefault; }
    void SetEffDistanceDefault(double Value) { Update(F.EffDistanceDefault, Value, ccEffDistance); }
    double dEffDistanceDefault() const { return F.dEffDistanceDefault; }
    void SetdEffDistanceDefault(double Value) { Update(F.dEffDistanceDefault, Value, ccdEffDistance); }
    const QString& EffDistanceFile() const { return F.EffDistanceFile; }
    void SetEffDistanceFile(const QString& Value) { Update(F.EffDistanceFile, Value, ccEffDistanceFile); }
    const QString& DetectorInFile() const { return F.DetectorInFile; }
    void SetDetectorInFile(const QString& Value) { Update(F.DetectorInFile, Value, ccDetectorInFile); }
    bool UseSingleEscape() const { return F.UseSingleEscape; }
    void SetUseSingleEscape(bool Value) { Update(F.UseSingleEscape, Value, ccUseSingleEscape); }
    bool UseDoubleEscape() const { return F.UseDoubleEscape; }
    void SetUseDoubleEscape(bool Value) { Update(F.UseDoubleEscape, Value, ccUseDoubleEscape); }
    bool UseTrueSummation() const { return F.UseTrueSummation; }
    void SetUseTrueSummation(bool Value) { Update(F.UseTrueSummation, Value, ccUseTrueSummation); }
    double EscapeProbability() const { return F.EscapeProbability; }
    void SetEscapeProbability(double Value) { Update(F.EscapeProbability, Value, ccEscapeProbability); }
    const QString& DetectorGeneralEfficiencyFile() const { return F.DetectorGeneralEfficiencyFile; }
    // Frees the held list and, when the file exists, loads a new one (even for the same name).
    void SetDetectorGeneralEfficiencyFile(const QString& Value);
    TEffEntryList* DetectorGeneralEfficiency() const { return FDetectorGeneralEfficiency.get(); }
    const QString& DetectorGeneralCalibrSpectrum() const { return F.DetectorGeneralCalibrSpectrum; }
    void SetDetectorGeneralCalibrSpectrum(const QString& Value)
    {
        Update(F.DetectorGeneralCalibrSpectrum, Value, ccGeneralCalibrSpectrum);
    }
    const QString& ComptonPeakFile() const { return F.ComptonPeakFile; }
    void SetComptonPeakFile(const QString& Value) { Update(F.ComptonPeakFile, Value, ccComptonPeakCalibr); }

    // ---- model inadequacy: X energy (keV), Y coefficient (per cent), sorted by X
    int InadequacyCnt() const { return static_cast<int>(F.Inadequacy.size()); }
    // EConfigError "Invalid inadequacy point index - %d" outside 0 .. count - 1.
    T2Point GetInadequacy(int Idx) const;
    void SetInadequacy(int Idx, const T2Point& Value);
    // False, changing nothing, when a point lies within 1e-5 keV of AEnergy.
    bool AddInadequacyCoeff(double AEnergy, double ACoeff);
    void DeleteInadequacyCoeff(double AEnergy);
    void DeleteAllInadequacy();
    // The coefficient at an energy (keV) as a fraction: linear between the points, the end
    // values outside them.
    double InadequacyValue(double E) const;

    // ---- reporting and activity
    double MinActivity() const { return F.MinActivity; }
    void SetMinActivity(double Value) { Update(F.MinActivity, Value, ccMinAct); }
    double MaxActivity() const { return F.MaxActivity; }
    void SetMaxActivity(double Value) { F.MaxActivity = Value; }
    double MinActError() const { return F.MinActError; }
    void SetMinActError(double Value) { Update(F.MinActError, Value, ccMinActErr); }
    double SysEffErr() const { return F.SysEffErr; }
    void SetSysEffErr(double Value) { Update(F.SysEffErr, Value, ccSysEff); }
    int Sigma() const { return F.Sigma; }
    void SetSigma(int Value) { Update(F.Sigma, Value, ccSigma); }
    bool UseChiSquare() const { return F.UseChiSquare; }
    void SetUseChiSquare(bool Value) { Update(F.UseChiSquare, Value, ccUseChiSquare); }
    bool ConsiderMeasTime() const { return F.ConsiderMeasTime; }
    void SetConsiderMeasTime(bool Value) { Update(F.ConsiderMeasTime, Value, ccConsiderMeasTime); }
    // Per cent: false detection (from SearchSens) and missed detection.
    double FirstKindErrorProbability() const { return F.FirstKindErrorProbability; }
    double SecondKindErrorProbability() const { return F.SecondKindErrorProbability; }
    void SetSecondKindErrorProbability(double Value)
    {
        Update(F.SecondKindErrorProbability, Value, ccProbabilityMDA);
    }
    bool CalcBackgroundMDA() const { return F.CalcBackgroundMDA; }
    void SetCalcBackgroundMDA(bool Value) { Update(F.CalcBackgroundMDA, Value, ccCalcBackgroundMDA); }
    double ErrorUpperLevel() const { return F.ErrorUpperLevel; } // per cent
    void SetErrorUpperLevel(double Value) { Update(F.ErrorUpperLevel, Value, ccErrUpLevel); }
    TResultFormat ResultFormat() const { return F.ResultFormat; }
    void SetResultFormat(TResultFormat Value) { Update(F.ResultFormat, Value, ccResultFormat); }
    const QString& EffFile() const { return F.EffFile; }
    // Stores the name and reloads EffEntryList (even for the same name).
    void SetEffFile(const QString& Value);
    TEffEntryList* EffEntryList() const { return FEffEntryList.get(); }
    // Replaces the held list (which is freed); no mark.
    void SetEffEntryList(std::unique_ptr<TEffEntryList> Value);
    const QString& Nuclides() const { return F.Nuclides; }
    void SetNuclides(const QString& Value) { Update(F.Nuclides, Value, ccNuclides); }
    const QString& FilterNuclides() const { return F.FilterNuclides; }
    void SetFilterNuclides(const QString& Value) { Update(F.FilterNuclides, Value, ccFilterNuclides); }
    const QString& EtalonSpectraLib() const { return F.EtalonSpectraLib; }
    // Stores the name and reloads EtalonSpectra (even for the same name).
    void SetEtalonSpectraLib(const QString& Value);
    TTemplateList* EtalonSpectra() const { return FEtalonSpectra.get(); }
    void SetEtalonSpectra(std::unique_ptr<TTemplateList> Value);
    double PatternError() const { return F.PatternError; }
    void SetPatternError(double Value) { F.PatternError = Value; }
    // The chi-square per degree of freedom beyond which the search-and-fit drivers count a zone's
    // fit as poor (they then try a peak where the residuals show one). A setting of the program,
    // not stored in the configuration's files; no change mark.
    double PoorFitChiSquare() const { return F.PoorFitChiSquare; }
    void SetPoorFitChiSquare(double Value) { F.PoorFitChiSquare = Value; }
    const QString& DozeMatrixFile() const { return F.DozeMatrixFile; }
    void SetDozeMatrixFile(const QString& Value) { Update(F.DozeMatrixFile, Value, ccDozeFile); }

    // ---- fitting
    int Backgr() const { return F.Backgr; } // power of the background polynomial
    void SetBackgr(int Value) { Update(F.Backgr, Value, ccBackgr); }
    bool UseIntRatio() const { return F.UseIntRatio; }
    void SetUseIntRatio(bool Value) { Update(F.UseIntRatio, Value, ccIntRatio); }
    const QString& PatternFile() const { return F.PatternFile; }
    void SetPatternFile(const QString& Value) { Store(F.PatternFile, Value, {ccPattern, ccPatternFile}); }
    TMinimizeOptions Minimize() const { return F.Minimize; }
    void SetMinimize(TMinimizeOptions Value) { Update(F.Minimize, Value, ccMinimize); }
    // Options the fit can minimise for this configuration type.
    TMinimizeOptions SupportedMinimize() const;
    int StepDegree() const { return F.StepDegree; }
    void SetStepDegree(int Value) { Update(F.StepDegree, Value, ccStepDegree); }
    bool StepFromPattern() const { return F.StepFromPattern; }
    void SetStepFromPattern(bool Value) { Update(F.StepFromPattern, Value, ccPatternStep); }
    double ApplZone() const { return F.ApplZone; }
    void SetApplZone(double Value) { Update(F.ApplZone, Value, ccApplZone); }
    bool GroupByNucl() const { return F.GroupByNucl; }
    void SetGroupByNucl(bool Value) { Update(F.GroupByNucl, Value, ccFitGroup); }
    bool AutoBackgr() const { return F.AutoBackgr; }
    void SetAutoBackgr(bool Value) { Update(F.AutoBackgr, Value, ccAutoBackgr); }
    int MaxFitIterations() const { return F.MaxFitIterations; }
    void SetMaxFitIterations(int Value) { F.MaxFitIterations = Value; }

    // ---- files and folders
    const QString& EtalonsFile() const { return F.EtalonsFile; }
    void SetEtalonsFile(const QString& Value) { Update(F.EtalonsFile, Value, ccEtalon); }
    const QString& SpectrumDir() const { return F.SpectrumDir; }
    void SetSpectrumDir(const QString& Value) { Update(F.SpectrumDir, Value, ccSpeDir); }
    const QString& DefaultDir() const { return F.DataDir; }
    void SetDefaultDir(const QString& Value) { Update(F.DataDir, Value, ccDefDir); }
    const QString& ScenarioDir() const { return F.ScenarioDir; }
    void SetScenarioDir(const QString& Value) { Update(F.ScenarioDir, Value, ccScenDir); }

    // ---- calibration search methods
    TPeakSearchMethod PeakSearchMethod() const { return F.PeakSearchMethod; }
    void SetPeakSearchMethod(TPeakSearchMethod Value) { Update(F.PeakSearchMethod, Value, ccPeakSearch); }
    TFWHMSearchMethod FWHMSearchMethod() const { return F.FWHMSearchMethod; }
    void SetFWHMSearchMethod(TFWHMSearchMethod Value) { Update(F.FWHMSearchMethod, Value, ccFWHMSearch); }

    // ---- lists
    const QStringList& MesTypes() const { return F.MesTypes; }
    // Appends a type the list does not hold yet (compared without regard to case).
    void AddMeasType(const QString& MeasType);
    void DeleteMeasType(const QString& MeasType);
    // The additional spectrum parameters as name=value lines.
    const QStringList& ParameterLines() const { return F.Parameters; }
    // A new view of the parameter list bound to this configuration (which must outlive it).
    std::shared_ptr<IParametersList> Parameters();
    // Plug-in name=value lines (value "True" or "False").
    const QStringList& CalcPluginsName() const { return F.CalcPluginsName; }
    void SetCalcPluginsName(const QStringList* List);

    // ---- template calculation, spline nodes and powers
    int PeakSplainN() const { return F.PeakSplainN; }
    void SetPeakSplainN(int Value) { Update(F.PeakSplainN, Value, ccTemplatePar); }
    int PeakSplainPower() const { return F.PeakSplainPower; }
    void SetPeakSplainPower(int Value) { Update(F.PeakSplainPower, Value, ccTemplatePar); }
    int ConSplainN() const { return F.ConSplainN; }
    void SetConSplainN(int Value) { Update(F.ConSplainN, Value, ccTemplatePar); }
    int ConSplainPower() const { return F.ConSplainPower; }
    void SetConSplainPower(int Value) { Update(F.ConSplainPower, Value, ccTemplatePar); }
    bool UseUndefined() const { return F.UseUndefined; }
    void SetUseUndefined(bool Value) { Update(F.UseUndefined, Value, ccUseUndefined); }

    // ---- other settings without a mark
    double NeutronFluxCoeff() const { return F.NeutronFluxCoeff; }
    void SetNeutronFluxCoeff(double Value) { F.NeutronFluxCoeff = Value; }
    double DMu() const { return F.DMu; }
    void SetDMu(double Value) { F.DMu = Value; }
    bool EnableJointProcessing() const { return F.EnableJointProcessing; }
    void SetEnableJointProcessing(bool Value) { F.EnableJointProcessing = Value; }
    TNuclideRatios& NuclideRatios() { return *FNuclideRatios; }
    const TNuclideRatios& NuclideRatios() const { return *FNuclideRatios; }

    // ---- radiometer: channel windows, coefficients, backgrounds, detector area
    int AlphaBegin() const { return F.AlphaBegin; }
    void SetAlphaBegin(int Value) { Update(F.AlphaBegin, Value, ccRadiometer); }
    int AlphaEnd() const { return F.AlphaEnd; }
    void SetAlphaEnd(int Value) { Update(F.AlphaEnd, Value, ccRadiometer); }
    int BetaBegin() const { return F.BetaBegin; }
    void SetBetaBegin(int Value) { Update(F.BetaBegin, Value, ccRadiometer); }
    int BetaEnd() const { return F.BetaEnd; }
    void SetBetaEnd(int Value) { Update(F.BetaEnd, Value, ccRadiometer); }
    double AlphaCoeff() const { return F.AlphaCoeff; }
    void SetAlphaCoeff(double Value) { Update(F.AlphaCoeff, Value, ccRadiometer); }
    double BetaCoeff() const { return F.BetaCoeff; }
    void SetBetaCoeff(double Value) { Update(F.BetaCoeff, Value, ccRadiometer); }
    double AlphaBackground() const { return F.AlphaBackground; }
    void SetAlphaBackground(double Value) { Update(F.AlphaBackground, Value, ccRadiometer); }
    double BetaBackground() const { return F.BetaBackground; }
    void SetBetaBackground(double Value) { Update(F.BetaBackground, Value, ccRadiometer); }
    double DetectorArea() const { return F.DetectorArea; }
    void SetDetectorArea(double Value) { Update(F.DetectorArea, Value, ccRadiometer); }

    // ---- loaded lists
    // Frees EffEntryList; loads a new one when the name is not empty and the file exists. The
    // loader's error goes through (the list is absent then). Adds ccEffEntry to Changes only.
    void LoadEffEntryList(const QString& Value);
    // The same for the template list (ccEtalonSpectra).
    void LoadEtalonSpectra(const QString& Value);

    // ---- files (LConfigFiles.cpp, LConfigRecord.cpp)
    // Which configuration files the folder holds.
    static TConfigExist ConfigExists(const QString& AConfDir);
    // Reads the folder's INI file (ceNew, ceBoth) or binary record (ceOld); ceNone raises
    // EConfigError "Configuration file in directory %s isn't found!".
    void Load(const QString& AConfDir, TConfigExist AConfExists);
    void Load(const QString& AConfDir);
    // Reads "nivo.cnf" (or another INI file of that form). Lists that fail to load stay absent
    // and their errors are collected in LoadErrors and reported through the message facade.
    void LoadIni(const QString& FileName);
    // Reads the binary record file; a file that is not exactly 2048 bytes raises EConfigError and
    // changes nothing.
    void LoadRecord(const QString& FileName);
    // Reads the record's fields from its 2048 bytes (relative names against baseDir).
    void LoadRecord(std::span<const std::byte> Record, const QString& BaseDir);
    // Errors of the list loads of the last INI read (file and reason per line).
    const QStringList& LoadErrors() const { return FLoadErrors; }
    // Full save of "nivo.cnf" into AConfDir (ConfigDir when empty): every setting the reader
    // reads, the nuclide ratios included; ChangesSaved becomes true. The file is replaced whole.
    void Save(const QString& AConfDir);
    // Sectioned save: the sections of the set, each removing the marks of what it writes.
    void Save(const QString& AConfDir, const TConfigSections& Sections);

    // ---- JSON text and stream (LConfigJson.cpp)
    QString SaveToString() const;
    // Reads the JSON text. A text that is not a JSON object changes nothing (result false). A text
    // that lacks a member or holds one of the wrong type raises EConfigError and changes nothing.
    bool LoadFromString(const QString& AConfString);
    // A 32-bit count of UTF-16 code units, then the JSON text in UTF-16LE.
    void SaveToStream(TStream& AStream) const;
    void LoadFromStream(TStream& AStream);

private:
    friend class TConfigParameters;
    friend struct TConfigIni;
    friend struct TConfigRecordReader;
    friend struct TConfigJson;

    void Mark(TConfigChange Change);
    template <typename T> void Update(T& Field, const T& Value, TConfigChange Change)
    {
        if (Field != Value) {
            Field = Value;
            Mark(Change);
        }
    }
    void Store(QString& Field, const QString& Value, std::initializer_list<TConfigChange> Changes)
    {
        Field = Value;
        for (TConfigChange c : Changes)
            Mark(c);
    }
    void UpdateFirstKindErrorProbability();
    void SortInadequacy();
    void CheckInadequacyIndex(int Idx) const;

public:
    // Every plain setting, copied as a whole: loads read into a copy and commit it on success.
    // The type is visible to the file forms of this unit; the settings themselves stay private.
    struct TFields
    {
        TConfChRec Changes;
        TCommonMCA* MCA = nullptr;
        bool MCABusy = false;
        QString ConfigDir;
        QString Name;
        QString Detector;
        QString Comment;
        TConfigType ConfigType = ctPPD;
        QString EnCalibrFile;
        QString FwCalibrFile;
        QString FWLibraryFile;
        bool RepUseFile = false;
        QString RepFileName;
        QString ReportsFile;
        int SpectrumLeft = 0;
        int SpectrumRight = 0;
        double PeakLeftEdge = 0;
        double PeakRightEdge = 0;
        double SearchSens = 0;
        QString BackgrSpectrumFile;
        TBackgroundSubtractType BackgrSubType = bstNone;
        QString MarkupMethod;
        int MaxZoneLength = 0;
        double IdWindow = 0;
        QString IdentLibraryFile;
        bool TcCorrection = false;
        QString TcFile;
        bool DeleteWeakLines = false;
        bool JoinNearestLines = false;
        bool ConsiderUncompletness = false;
        QString Manufacturer;
        QString Description;
        int ULD = 0;
        int LLD = 0;
        int ChannelWidth = 0;
        int BufferSize = 0;
        int ZeroShift = 0;
        bool MCAEnabled = false;
        double DiffNonlin = 0;
        double IntegralNonlin = 0;
        double TimeInstability = 0;
        bool UseInadequacy = false;
        T2PointArr Inadequacy;
        bool HighLoadCorrection = false;
        double HighLoadA = 0;
        double HighLoadB = 0;
        double HighLoadError = 0;
        bool SummCorrection = false;
        double SummCoeffA = 0;
        double SummCoeffB = 0;
        bool XEscCorrection = false;
        double XEscCoeffA = 0;
        double XEscCoeffB = 0;
        double SummError = 0;
        double EffDistanceDefault = 0;
        double dEffDistanceDefault = 0;
        QString EffDistanceFile;
        QString DetectorInFile;
        bool UseSingleEscape = false;
        bool UseDoubleEscape = false;
        bool UseTrueSummation = false;
        double EscapeProbability = 0;
        QString DetectorGeneralEfficiencyFile;
        QString DetectorGeneralCalibrSpectrum;
        QString ComptonPeakFile;
        double MinActivity = 0;
        double MaxActivity = 0;
        double MinActError = 0;
        double SysEffErr = 0;
        int Sigma = 0;
        bool UseChiSquare = false;
        bool ConsiderMeasTime = false;
        double FirstKindErrorProbability = 0;
        double SecondKindErrorProbability = 0;
        bool CalcBackgroundMDA = false;
        double ErrorUpperLevel = 0;
        TResultFormat ResultFormat = rfMetrologic;
        QString EffFile;
        QString Nuclides;
        QString FilterNuclides;
        QString EtalonSpectraLib;
        double PatternError = 0;
        double PoorFitChiSquare = 3;
        QString DozeMatrixFile;
        int Backgr = 0;
        bool UseIntRatio = false;
        QString PatternFile;
        TMinimizeOptions Minimize;
        int StepDegree = 0;
        bool StepFromPattern = false;
        double ApplZone = 0;
        bool GroupByNucl = false;
        bool AutoBackgr = false;
        int MaxFitIterations = 0;
        QString EtalonsFile;
        QString SpectrumDir;
        QString DataDir;
        QString ScenarioDir;
        TPeakSearchMethod PeakSearchMethod = psmGeometry3;
        TFWHMSearchMethod FWHMSearchMethod = fwsmGeometry;
        QStringList MesTypes;
        QStringList Parameters;
        QStringList CalcPluginsName;
        double NeutronFluxCoeff = 0;
        int PeakSplainN = 0;
        int PeakSplainPower = 0;
        int ConSplainN = 0;
        int ConSplainPower = 0;
        double DMu = 0;
        int AlphaBegin = 0;
        int AlphaEnd = 0;
        int BetaBegin = 0;
        int BetaEnd = 0;
        double AlphaCoeff = 0;
        double BetaCoeff = 0;
        double AlphaBackground = 0;
        double BetaBackground = 0;
        double DetectorArea = 0;
        bool EnableJointProcessing = false;
        bool UseUndefined = false;
        int Tag = 0;
        QString LinkedConf;
        TConfigAttributes ConfigAttributes;
    };

private:
    TFields F;
    std::unique_ptr<TClFw> FClFw;
    std::unique_ptr<TClEnergy> FClEn;
    std::unique_ptr<TEffEntryList> FDetectorGeneralEfficiency;
    std::unique_ptr<TEffEntryList> FEffEntryList;
    std::unique_ptr<TTemplateList> FEtalonSpectra;
    std::unique_ptr<TNuclideRatios> FNuclideRatios;
    QStringList FLoadErrors;
};

// The configuration's parameter list seen through the parameter-list interface. Names compare
// without regard to case; Add, GetValue, Delete and Exists take the name in upper case.
class TConfigParameters final : public IParametersList
{
public:
    explicit TConfigParameters(TConfig* AConfig) : FConfig(AConfig) {}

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

private:
    TConfig* FConfig; // not owned
};
