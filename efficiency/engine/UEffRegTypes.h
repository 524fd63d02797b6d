#pragma once
// The efficiency calculation document of the Dovazovizi program: the measurement and its sample,
// the peak lines measured in a calibration spectrum, the calibration sources with their certified
// activities, the nuclide library (as loaded and as corrected for true-coincidence summing), the
// efficiency sections built from identified lines, the approximation zones and the filter lists.
//
// Units: energies keV; efficiencies are fractions (counts per emitted photon) with relative
// uncertainties in per cent; masses g; volumes ml (millilitres, everywhere in the engine: the
// calibration-source file, the .efr file and the result stream hold millilitres, and a density is
// Weight / Volume in g/cm3); distances, heights cm; source thicknesses mm. A number that is not
// given holds -1.
//
// The calculations on the document are split by subject: UEffRegCalc.cpp (efficiencies from the
// measured lines), UEffRegCorrections.cpp (mass, volume, material, edge, container and
// true-coincidence corrections), UEffRegValidity.cpp (validity, filters, ranges, entry points,
// chi-square, relative nuclides), UEffRegEfr.cpp (the .efr file) and UEffRegResult.cpp (the
// measurement results of the spectrum program).

#include "LColorScheme.h"
#include "LEtalons.h"
#include "LLibrary.h"
#include "LLinesList.h"
#include "LMaterials.h"
#include "LMeasurementPoint.h"
#include "UEffRegZones.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class TEffEntry;
class TMaterialsData;
class TStream;

namespace effreg {

// A calibration file that cannot be read or written; the message names the file and the reason.
class EEfrFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A measurement-result stream of the spectrum program that is not complete or not consistent; the
// message names the item and the offset.
class EResultStreamError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class TEffState : std::uint8_t
{
    esNormal, // plain points
    esSew,    // relative nuclides present: zones are sewn
    esApprox, // approximated
};

// How a calibration file writes a material: its short name or its JSON text.
enum class TMaterialFormat : std::uint8_t
{
    FMOld,
    FMNew,
};

// The measurement (one in the document, an owned copy in every section).
struct TCommonData
{
    QString EfrFile;       // the current .efr file
    QString Configuration; // analysis configuration of the measurement
    double MesDate = 0;    // measurement start, whole days (days since 1899-12-30)
    double MesTime = 0;    // measurement start, time of day (fraction of a day)
    double LiveTime = 0;   // s
    double RealTime = 0;   // s
    QString Geometry;
    QString Detector;
    TMaterial Material;  // sample material
    double Density = -1; // g/cm3
    double Distance = 0; // cm
    double Weight = 0;   // g
    double Volume = -1;  // ml
    double IdWin = 0;    // identification window at 661 keV, keV
    bool TcCorrection = false;
    QString TcFileName; // true-coincidence correction file
    QString SRCFile;    // calibration-source file
    QString DefaultDir;
    QString LaunchDir;
    QString Layers; // container layers text; empty without a container
    bool SourceInLayer = false;
    double EffDistanceDef = 0; // cm
    QString EffDistanceFile;   // effective distances by energy
    double Height = 0;         // cm
};

// One measured peak line, or a line of a section.
class TNuclLine
{
public:
    TNuclLine() = default;
    // Energy and LibEnergy both AEnergy.
    explicit TNuclLine(double AEnergy) : Energy(AEnergy), FLibEnergy(AEnergy) {}
    // Every field except Selected, which starts false; EArgumentNil for no line.
    static std::unique_ptr<TNuclLine> Copy(const TNuclLine* ANuclLine);
    // Back to the state of a new line.
    void Clear() { *this = TNuclLine(); }

    double LibEnergy() const { return FLibEnergy; }
    void SetLibEnergy(double Value) { FLibEnergy = Value; }
    double EffReg() const { return FEffReg; }
    void SetEffReg(double Value) { FEffReg = Value; }
    double DEffReg() const { return FDEffReg; } // per cent
    void SetDEffReg(double Value) { FDEffReg = Value; }

    // log10 of the values, 0 for a value of exactly 0. The uncertainty of lg efficiency is
    // DEffReg / 230 (the established constant, not 100 ln 10).
    double LgLibEnergy() const;
    double LgEffReg() const;
    double LgDEffReg() const { return FDEffReg == 0 ? 0.0 : FDEffReg / 230.0; }

    double Energy = 0; // measured peak energy, keV
    bool Filtred = false;
    QString NuclName;
    double NuclAct = 0;  // Bq
    double NuclDAct = 0; // per cent at one standard deviation
    double Area = 0;
    double DArea = 0;
    double LibIntensity = 0; // photons per 100 decays
    double LibDIntensity = 0;
    bool IfIdent = false;
    bool AprIdent = false;
    bool AddToEff = false;
    bool Valid = true;
    bool Selected = false;
    int Group = 0;
    // The relative uncertainty (per cent) the container correction added in quadrature to
    // DEffReg, taken away again when the correction is removed; 0 while it is not applied.
    double ContainerDEff = 0;
    // The container factor last computed for the line and the relative uncertainty (per cent) it
    // carries; 0 until one is. Taking the correction off divides by the factor it was put on with,
    // whatever the tables say by then, and putting it back after such a removal uses it again.
    double ContainerFactor = 0;
    double ContainerFactorDEff = 0;

private:
    double FLibEnergy = 0;
    double FEffReg = 0;
    double FDEffReg = 0;
};

using TNuclLines = std::vector<std::unique_ptr<TNuclLine>>;

// The nuclide of one section.
class TNuclide
{
public:
    // Empty name and a random colour (red, green, blue each 0..249).
    TNuclide();
    TNuclide(const TNuclide& Other);
    TNuclide& operator=(const TNuclide& Other);
    // EArgumentNil for no nuclide.
    static std::unique_ptr<TNuclide> Copy(const TNuclide* ANuclide);

    void AddLine(std::unique_ptr<TNuclLine> Line) { LinesList.push_back(std::move(Line)); }
    void ClearLines() { LinesList.clear(); }
    // Name, numbers and IfIdent reset, RelativeNucl 1, Color 0, lines released.
    void Clear();
    void SetColor(TColor AColor) { Color = AColor; }

    bool Expand = false;
    QString NuclName;
    double Activity = 0;
    double DActivity = 0; // per cent
    double Mass = 0;
    bool IfIdent = false;
    // 1: the activity is absolute; 2, 3, ...: number of a group of relative nuclides.
    std::uint8_t RelativeNucl = 1;
    TNuclLines LinesList;
    TColor Color = 0;
};

// One nuclide of one source: the unit in which efficiencies are stored, shown and saved.
class TSection
{
public:
    TSection() = default;
    TSection(const TSection& Other);
    TSection& operator=(const TSection& Other);
    // EArgumentNil for no section.
    static std::unique_ptr<TSection> Copy(const TSection* ASection);
    // Selected of every line := Sel.
    void SetSelNucl(bool Sel);

    bool FEdgeCorrection = false;
    bool FContainerCorrection = false;
    int SectNo = 0;
    QString SectName; // "[" + detector + ";" + geometry + ";" + source + "]"
    QString SourceName;
    TNuclide Nuclide;
    TCommonData CommonData;
    double Thick = 0;  // mm
    double DThick = 0; // mm
    TMeasurementPoint POM;
};

using TSections = std::vector<std::unique_ptr<TSection>>;

// One point drawn in the efficiency plot: its pixel position and the values it shows.
struct TEffEnginePoint
{
    int X = 0, Y = 0;  // pixels
    double Energy = 0; // keV
    double EffReg = 0;
};

// A problem found while reading a calibration file that did not stop the reading.
struct TEfrWarning
{
    QString FileName;
    int Line = 0; // 1-based line of the file
    QString Message;
};

// The calculation document.
class TEffEngine
{
public:
    explicit TEffEngine(const QString& ALaunchDir = QString());
    // A complete copy (for undo): everything but the colour scheme and the materials database.
    TEffEngine(const TEffEngine& Other);
    TEffEngine& operator=(const TEffEngine&) = delete;
    // Saves a colour scheme bound to a settings file before it goes.
    ~TEffEngine();
    static std::unique_ptr<TEffEngine> Copy(const TEffEngine& AEffEngine)
    {
        return std::make_unique<TEffEngine>(AEffEngine);
    }

    // ---- data
    TSourceStorage* DeclareSs() const { return FDeclareSs.get(); }
    TEffState EffState = TEffState::esNormal;
    TZonesList ZonesList;
    std::unique_ptr<TSourceStorage> SourceSets; // never null
    // Filter lists of the main form; absent until the form creates them.
    std::optional<QStringList> GeometrList, ValidGeometry, MaterialList, ValidMaterial, DetectorList,
        ValidDetector;
    std::unique_ptr<TColorScheme> ColorScheme;
    TCommonData CommonData;
    TNuclLines NuclLinesList;
    std::unique_ptr<TLibrary> NuclLibrary; // null until a library is loaded
    std::unique_ptr<TLibrary> NonCorrectNuclLibrary;
    TSections EffNuclideList;
    // The materials and absorption databases (not owned); null or closed: not connected.
    TMaterialsData* MaterialsDb = nullptr;

    // ---- lookup and housekeeping
    void ClearEffNuclidesList();
    void ClearNuclLinesList() { NuclLinesList.clear(); }
    bool CheckEffNuclideList() const { return !EffNuclideList.empty(); }
    // False for no sections; otherwise removes the sections without lines and tells whether any remain.
    bool CheckAllEffLines();
    bool FindNuclide(const QString& SectName, const QString& NuclideName) const;
    void UnSelNuclides(int SectNo);
    void ResetIdentification();
    void ResetIdentificationNotAdd();
    // -1 for an empty text or one holding "not essential" (any case); the number ('.' separator);
    // 0 when the text holds none.
    static double EssentialValue(const QString& Value);
    // Loads CommonData.SRCFile into a new storage, which replaces SourceSets only when it was read;
    // on failure SourceSets is an empty storage and the result is false.
    bool LoadSRCFile();
    // The section with that number, or null.
    TSection* SectionByNo(int SectNo) const;
    // The section with that number, else the one at that position, else null.
    TSection* SectionByNoOrIndex(int SectNo) const;
    // A section number above every number in use.
    int NextSectNo() const;
    bool MaterialsConnected() const;

    // ---- efficiencies from the measured lines (UEffRegCalc.cpp)
    // Result codes: 0, -1 (set without geometry), -2 (other geometry), -10 (per-mass unit without
    // Weight), -20 (per-volume unit without Volume), 1 (nothing computed).
    int CalcEfficiency(const QString& SetName, const QString& SourceName, bool Identif);
    // Lines chosen by hand, with an activity (Bq, uncertainty per cent) at DateAt: 0 computed,
    // 1 nothing matched, 2 the calculation failed.
    int CalcEfficiency(const TNuclLines& LinesList, double Activity, double DActivity, double DateAt);

    // ---- corrections (UEffRegCorrections.cpp)
    // Rescale one section to a sample mass (g) after a per-kg activity was used as absolute.
    bool CorrectToWeight(TSection& ASection, double AWeight);
    // Rescale one section to a sample volume in millilitres after a per-litre activity was used
    // as absolute (a form that asks for litres converts at its boundary).
    bool CorrectToVolume(TSection& ASection, double AVolume);
    void RecalcToMaterial(const TMaterial& AMaterial, double ADensity, int ASectNo);
    bool CheckMaterial(int ASectNo) const;
    bool CheckMaterials() const;
    bool CheckThicks() const;
    bool CanCorrectionEdge(bool& Corrected, double& Energy, double& Coefficient) const;
    void CorrectionEdge();
    void SkipCorrectionEdge();
    bool CanCorrectionContainer(bool& Corrected) const;
    // ASkip true puts the container correction on, false takes it off. Every factor is known before
    // a line changes: a table that cannot be read throws with nothing changed. AAgain puts it back
    // with the factors a removal just used (lines without one read the tables).
    void CorrectionContainer(const QString& ALang, bool ASkip, bool AAgain = false);
    // Derives NuclLibrary from NonCorrectNuclLibrary and corrects it for true-coincidence summing;
    // false when the correction is off or the correction file has no block for the measurement.
    bool CorrectLibrary();

    // ---- validity, filters, ranges, entry, chi-square (UEffRegValidity.cpp)
    void SetLineValidValue(double Energy, double EffReg, int SectNo, bool Valid);
    void SetNuclValidValue(int SectNo, bool Valid);
    bool CheckNuclValidValue(int ASectNo) const;
    bool CheckNuclNonValidValue(int ASectNo) const;
    bool CheckNuclValidValue() const;
    bool CheckNuclNonValidValue() const;
    bool DeleteNuclidesManual(const QString& FGeometry, const QString& FDetector, const TMaterial& FMaterial);
    bool AddNuclidesManual(const QString& FGeometry, const QString& FDetector, const TMaterial& FMaterial,
                           const QString& Lang);
    bool FilteringLines(int SectNo, double MaxDEff, double MinEng, double MaxEng);
    void DeleteNonValid();
    void DeleteLine(double Energy, double EffReg, int SectNo);
    void DeleteNuclide(int SectNo);
    void RestoreDeleteLine(double Energy);
    double ExtremumValidLgLibEn(bool Max) const;
    double ExtremumValidLgEfReg(bool Max) const;
    double ExtremumValidLgEffError(bool Max) const;
    double ExtremumLibEn(bool Max) const;
    double ExtremumdEff(bool Max) const;
    void AddEffPointsToEntry(TEffEntry& AEntry, double ASigma, const QString& ALang);
    long double ChiSguare(const TEffEntry& AEntry) const;
    int CheckRelativeNucls();

    // ---- the .efr file (UEffRegEfr.cpp)
    // Writes all sections (a temporary file renamed over Name); EEfrFileError when writing fails.
    bool SaveEfrFile(const QString& Name, TMaterialFormat MFormat, const QString& Lang);
    // Replaces the sections by those of CommonData.EfrFile; false when it does not exist.
    bool LoadEfrFile();
    // Appends the sections of FileName; false when it does not exist.
    bool AddToEfrFromFile(const QString& FileName);
    // Opens several files: the first readable one replaces the sections (when Append is false),
    // the others are appended. A file that cannot be read is skipped and named in Errors; when no
    // file can be read the document is unchanged. True when some file was read.
    bool LoadEfrFiles(const QStringList& FileNames, bool Append, QStringList& Errors);
    // What the last read skipped (unknown keys, bad records, ignored blocks), with line numbers.
    const std::vector<TEfrWarning>& EfrWarnings() const { return FEfrWarnings; }

    // ---- measurement results of the spectrum program (UEffRegResult.cpp)
    // Reads the whole stream first and changes the document only when it was complete and
    // consistent: false (with Error set) otherwise, the document then unchanged. After the
    // document took the results the library is corrected for true-coincidence summing when the
    // measurement asks for it; an unreadable correction file raises ETcFileError then.
    // The library is taken as calculations take it (ReadCheckedLibrary): a nuclide of an unknown
    // half-life unit is left out, and LeftOut (when given) names it as TCheckedLibrary does.
    bool LoadResultFromStream(TStream& AStream, QString* Error = nullptr, QStringList* LeftOut = nullptr,
                              QStringList* LeftOutNuclides = nullptr);
    // One measured line per text line (TAB-separated peak rows), appended.
    void ParseResData(const QStringList& AFileList);

    // A material named by a short name or described by its JSON text: from the materials database
    // when it is connected and knows it, else as the text says. False for "not essential" or empty.
    bool LoadMaterial(const QString& Text, TMaterial& Material) const;

private:
    friend struct TEfrReader;
    friend struct TResultReader;
    // Reads FileName into Sections (appending; sections numbered from FirstSectNo on), without
    // touching the document's sections. EEfrFileError when the file cannot be read or decoded.
    void ReadEfrFile(const QString& FileName, TSections& Sections, std::vector<TEfrWarning>& Warnings,
                     int FirstSectNo) const;

    std::unique_ptr<TSourceStorage> FDeclareSs;
    std::vector<TEfrWarning> FEfrWarnings;
};

// The identification window at a measured energy E (keV): sqrt(E / 661) x IdWin.
double IdentificationWindow(double E, double IdWin);

// True when both short names are non-empty and not both "not essential" (the test of the .efr
// writer and of CheckMaterial).
bool MaterialIsNamed(const TMaterial& Material);

// The effective-distance table of a section (energies MeV, distances cm): empty when
// EffDistanceFile names no existing file.
void LoadEffDistanceTable(const TCommonData& CommonData, TLinesList& Table);
// EffDistanceDef for an empty table, else the table interpolated at Energy (keV, log-log); a
// value that is not positive gives 0.1.
double EffDistanceAt(const TCommonData& CommonData, const TLinesList& Table, double Energy);

} // namespace effreg
