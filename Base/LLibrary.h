#pragma once
// Nuclide library: the radionuclides an analysis looks for, each with its half-life and emission
// lines, and the results an analysis finds for them (activities, areas, identification states).
// Energies are in keV; line intensities (LibYeld and dLibYeld) in percent per decay.
// The model is here and in LLibrary.cpp; the library text, the fixed-column import
// (LLibraryText.cpp) and the byte streams and clipboard (LLibraryStream.cpp) are its persistent forms.

#include "BinaryStream.h"
#include "IntList.h"
#include "LCommon.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// Library file errors: missing file, unsupported kind, unreadable import, failed write.
class ELoadLibError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Bad line index or bad copy of a nuclide.
class ENuclideError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Enumerations: each is stored as one byte holding the ordinal; a set as one byte, bit i = member i.
enum class TSortLineType : std::uint8_t
{
    slEnergy,
    slYeld,
};
enum class TIdentificationState : std::uint8_t
{
    isIdentified,
    isUnidentified,
    isBackground,
    isSummation,
    isTrueSummation,
    isEscape,
    isXEsc,
};
enum class TSortType : std::uint8_t
{
    slAsc,
    slDesc,
};
enum class TNucLineState : std::uint8_t
{
    lsTCCorrected,
    lsWeak,
    lsJoined,
};
enum class TLibraryChange : std::uint8_t
{
    lcAddNuclide,
    lcDeleteNuclide,
    lcAddLine,
    lcDeleteLine,
};
enum class TActivityType : std::uint8_t
{
    atAbs,
    atKg,
    atG,
    atL,
    atCubm,
};
enum class TNuclideStates : std::uint8_t
{
    nsAvailable,
    nsRequired,
    nsSignificant,
};
enum class TLibraryType : std::uint8_t
{
    ltLib,
    ltXML,
    ltDat,
    ltTca,
    ltFactors,
};

using TNucLineStateSet = TEnumSet<TNucLineState>;
using TLibraryChanges = TEnumSet<TLibraryChange>;
using TNuclideState = TEnumSet<TNuclideStates>;

class TNuclideLine;
class TLibNuclide;
class TLibrary;

// A nuclide's line was added (AddLine true) or is about to be deleted.
using TNuclideChangeEvent = std::function<void(TNuclideLine& ALine, bool AddLine)>;
// A nuclide was added or deleted (ALine none), or a line of a member nuclide changed (ANuclide none).
using TLibraryChangeEvent =
    std::function<void(TLibrary& ALibrary, TLibNuclide* ANuclide, TNuclideLine* ALine)>;
// Selects nuclides (ALine none) or lines when copying a library.
using TLibraryFilter = std::function<bool(const TLibNuclide& ANuclide, const TNuclideLine* ALine)>;

// True for the names of the pseudo-nuclides that hold peaks no real nuclide explains.
bool IsVirtualNuclideName(const QString& Name);

// Unit texts of half-lives; ms, us, ns and ps have their own words so that they read back scaled.
QString HalfLifeUnitTextEn(THalfLifeType Unit);
QString HalfLifeUnitTextRu(THalfLifeType Unit);
// Seconds per unit of a half-life held in Unit (1 for units without a time scale: eV, unknown, stable).
double HalfLifeUnitSeconds(THalfLifeType Unit);

// One emission line of a nuclide and what an analysis found for it.
class TNuclideLine
{
public:
    TNuclideLine();
    TNuclideLine(double AEnergy, double AdEnergy, double ALibYeld, double AdLibYeld, double ACascade,
                 bool ATreat, TLineType ALineType);
    virtual ~TNuclideLine() = default;
    TNuclideLine(const TNuclideLine&) = delete;
    TNuclideLine& operator=(const TNuclideLine&) = delete;

    // A new line holding the values CopyFrom takes.
    static std::unique_ptr<TNuclideLine> Copy(const TNuclideLine* ALine);
    // Takes the line's data and results; Chi2, the MDA bounds, CID, Required, Weak and the line
    // state are not copied. Nothing for no line.
    void CopyFrom(const TNuclideLine* ALine);

    bool Treat = false; // the line takes part in the analysis
    double Cascade = 0, DCascade = 0;
    double EffReg = 0, DEffReg = 0;
    double Energy = 0; // keV
    double dYeld = 0;
    double dLibYeld = 0; // percent
    double dTransitionYeld = 0;
    double Activity = 0;
    double Area = 0;
    double Yeld = 0;    // working intensity of an analysis
    double LibYeld = 0; // percent per decay, from the library
    double TransitionYeld = 0;
    double dArea = 0, dActivity = 0, dEnergy = 0;
    int LineIndex = -1; // number of the line within its nuclide (-1: not yet numbered)
    TLineType LineType = TLineType::lnGamma;
    double Chi2 = 0;
    TIdentificationState IdentificationState = TIdentificationState::isIdentified;
    double ContributionDose = 0, dContributionDose = 0;
    double MDA = 0, MDA_Max = 0, MDA_Min = 0;
    double CID = 0;
    int PeakIdx = -1; // index of the assigned peak; 0 for a line made empty
    bool Required = false, Weak = false;
    TNucLineStateSet LineState;

    TIntegerList& IdxList() { return FIdxList; }
    const TIntegerList& IdxList() const { return FIdxList; }

    // False for Compton edges, backscatter, escape and summation peaks.
    bool IsRealLine() const;
    // Ebeg <= Energy < Eend.
    bool Between(double Ebeg, double Eend) const { return Ebeg <= Energy && Energy < Eend; }
    // " Energy: 661.657 Intensity: 85.1" with the captions in the interface language.
    QString GetLineHint(const QString& ALanguage) const;

    // The line of the library text in the current layout (with dEnergy) and in the old one.
    virtual QString AsString() const;
    virtual QString AsStringOld() const;
    // The 135-byte line stream.
    void SaveToStream(TStream& Stream) const;
    void LoadFromStream(TStream& Stream);

    static constexpr int StreamSize = 135;

private:
    TIntegerList FIdxList;
};

// One nuclide with its half-life and its lines (owned).
class TLibNuclide
{
public:
    TLibNuclide(const QString& AName, double AHalfLife, THalfLifeType AHLType, double AGamma,
                TNucType ANucType);
    TLibNuclide(const QString& AName, double AActivity, double AdActivity);
    virtual ~TLibNuclide() = default;
    TLibNuclide(const TLibNuclide&) = delete;
    TLibNuclide& operator=(const TLibNuclide&) = delete;

    static std::unique_ptr<TLibNuclide> Copy(const TLibNuclide* Nuclide);
    // Takes every value and copies of the lines and the interfering names; ActivityType,
    // OnLineChange and the line-numbering flag stay. No nuclide raises ENuclideError.
    void CopyFrom(const TLibNuclide* Nuclide);

    // The name; files and streams hold it in the system code page, so a name that code page cannot
    // hold fails to be written.
    const QString& Name() const { return FName; }
    void SetName(const QString& AName);

    TSortLineType SortType() const { return FSortType; }
    // Stores the order and sorts the lines: by energy or by Yeld, ascending.
    void SetSortType(TSortLineType Value);

    double HalfLife = 0; // in HLUnit
    THalfLifeType HLUnit = THalfLifeType::hlSecond;
    double DHLPlus = 0, DHLMinus = 0;
    double Gamma = 0;
    TNucType NucType;
    TNuclideState NuclideState;
    double NaturalConcentration = 1;
    double Activity = 0, AprActivity = 0, ContributionDose = 0;
    double dActivity = 0, dAprActivity = 0, dContributionDose = 0;
    double dActivityRandom = 0, dActivitySys = 0;
    double Area = 0, dArea = 0;
    double MassPart = 0, dMassPart = 0;
    double MDA = 0, CID = 0;
    TActivityType ActivityType = TActivityType::atAbs;
    TIdentificationState IdentificationState = TIdentificationState::isIdentified;
    TNuclideChangeEvent OnLineChange;
    double dMass = 0, Mass = 0;

    QStringList& BadNuclides() { return FBadNuclides; }
    const QStringList& BadNuclides() const { return FBadNuclides; }

    int LineCount() const { return static_cast<int>(FLines.size()); }
    // The line at Index; another index raises ENuclideError.
    TNuclideLine& GetNucLine(int Index) const;
    TNuclideLine& operator[](int Index) const { return GetNucLine(Index); }
    // Appends the line (owned); a negative LineIndex becomes its position; OnLineChange follows.
    void AddLine(std::unique_ptr<TNuclideLine> Line);
    // OnLineChange first, then the line is freed; nothing for an index outside the list.
    void DeleteLine(int LineIdx);
    void ClearLines() { FLines.clear(); }

    double SumIntens() const;
    int NucTypeCount() const;
    double AtomicMass() const;
    bool Auxiliary() const { return NucType.Contains(TNucTypes::ntAuxiliary); }
    bool VirtualNuclide() const { return IsVirtualNuclideName(FName); }
    bool Available() const { return NuclideState.Contains(TNuclideStates::nsAvailable); }
    bool Required() const { return NuclideState.Contains(TNuclideStates::nsRequired); }
    bool Significant() const { return NuclideState.Contains(TNuclideStates::nsSignificant); }
    void SetAvailable(bool Value) { SetState(TNuclideStates::nsAvailable, Value); }
    void SetRequired(bool Value) { SetState(TNuclideStates::nsRequired, Value); }
    void SetSignificant(bool Value) { SetState(TNuclideStates::nsSignificant, Value); }

    // LineIndex of the first line within EnergyTolerance of Energy; -1 when none.
    int LineIdxByEnergy(double Energy) const;
    // The first line within Delta keV of Energy; none when no line is.
    TNuclideLine* LineByEnergy(double Energy, double Delta) const;
    void CalcArea();
    // Activity from the summed areas over the summed working intensities; a nuclide without lines
    // or with no intensity gets activity 0 and uncertainty 0.
    void RecalcActivity();
    QString HalfLifeAsString(const QString& ALanguage) const;
    double HalfLifeInSeconds() const;

    // The nuclide line and the lines of the library text, CR LF between them.
    virtual QString AsString() const;
    virtual QString AsStringOld() const;
    // The nuclide line of the library text alone.
    QString HeaderAsString() const;

    void SaveToStream(TStream& Stream) const;
    // Replaces the header values and appends the lines of a nuclide stream.
    void LoadFromStream(TStream& Stream);
    // Places the nuclide stream on the clipboard under "Lumivane nuclide".
    void CopyToClipboard() const;
    // Replaces values and lines by the clipboard's nuclide, lines numbered 0, 1, ...; nothing when
    // the clipboard holds none. A malformed block raises and leaves the lines cleared.
    void CopyFromClipboard();

protected:
    virtual void WriteNuclideHeader(TStream& Stream) const;
    virtual void WriteNuclideLines(TStream& Stream) const;
    virtual void ReadNuclideHeader(TStream& Stream);
    virtual void ReadNuclideLines(TStream& Stream);
    // The line object the stream reader fills; a derived nuclide may return derived lines.
    virtual std::unique_ptr<TNuclideLine> CreateLine() const;

private:
    void SetState(TNuclideStates State, bool Value)
    {
        if (Value)
            NuclideState.Include(State);
        else
            NuclideState.Exclude(State);
    }

    std::vector<std::unique_ptr<TNuclideLine>> FLines;
    TSortLineType FSortType = TSortLineType::slEnergy;
    QString FName;
    bool FResetLineID = false;
    QStringList FBadNuclides;
};

// A nuclide library: nuclides (owned) in library order.
class TLibrary
{
public:
    explicit TLibrary(const QString& AName = QString());
    virtual ~TLibrary() = default;
    TLibrary(const TLibrary&) = delete;
    TLibrary& operator=(const TLibrary&) = delete;

    // A library read from a file: ltLib the library text, ltDat the fixed-column import, ltFactors
    // an empty library; ltXML and ltTca raise "Not implemented!". A missing file raises
    // "Library %s does not exist"; an unreadable import raises ELoadLibError.
    static std::unique_ptr<TLibrary> Load(const QString& AFileName, TLibraryType LibType);
    // A new library with the name, file name, version and contents of ALibrary (empty for none).
    static std::unique_ptr<TLibrary> Copy(const TLibrary* ALibrary);

    double Version = 1.5;
    QString Name;
    double RefDate = 0, RefTime = 0; // date-time values
    TSortType SortType = TSortType::slAsc;
    TLibraryChanges Changes;
    TLibraryChangeEvent OnLibraryChange;

    bool FlagIfLibtca() const { return FFlagIfLibtca; }
    const QString& FileName() const { return FFileName; }
    TActivityType ActivityType() const { return FActivityType; }
    // Sets the library's and every nuclide's activity basis.
    void SetActivityType(TActivityType Value);

    int NucCount() const { return static_cast<int>(FNuclides.size()); }
    int LineCount() const;
    TLibNuclide* GetNuclideByIdx(int Idx) const;
    // The last nuclide whose name equals Name ignoring case.
    TLibNuclide* GetNuclide(const QString& Name) const;
    int GetNuclideIdx(const QString& Name) const;
    bool HasNuclide(const QString& Name) const { return GetNuclideIdx(Name) >= 0; }

    // Appends the nuclide (owned), marking the change and telling OnLibraryChange first.
    void AddNuclide(std::unique_ptr<TLibNuclide> ANuclide);
    // Adds a copy unless a nuclide of that name exists; Replace deletes that one first.
    void InsertNuclide(const TLibNuclide& ANuclide, bool Replace);
    void AddNuclideFromLibrary(const TLibrary& SourceLib, int Idx, bool Replace);
    void AddNuclideFromLibrary(const TLibrary& SourceLib, const QString& Name, bool Replace);
    void DelNuclide(int Idx);
    void Clear() { FNuclides.clear(); }

    // Replaces the contents by copies of ALibrary's nuclides (no events, no change marks).
    void CopyFrom(const TLibrary* ALibrary);
    // Only the nuclides named by the words of ANuclides (separators ' ', ',', ';').
    void CopyFrom(const TLibrary* ALibrary, const QString& ANuclides);
    // The nuclides (or, with ConsiderLines, the lines) NuclideFilter accepts, added with events.
    void CopyFrom(const TLibrary* ALibrary, const TLibraryFilter& NuclideFilter, bool ConsiderLines);

    // The first line within 0.0005 keV of Energy among the nuclides of that name.
    TNuclideLine* FindLine(const QString& NuclideName, double Energy) const;
    void SetRequired(const TLibrary* ALibrary);
    void SetRequired(const QString& ANuclides);
    void AddIfRequired(const TLibrary& ALibrary);
    bool HasRequired() const;
    void ClearRequired();
    void DeleteNotRequired();
    QString GetRequiredNames() const;
    void ClearAprioriActivity();
    // Keeps the nuclides whose names occur in ANuclides (substring, case-sensitive).
    void FilterLibrary(const QString& ANuclides);
    // Keeps the lines from BeginEnergy to EndEnergy keV (both included) and the nuclides left with lines.
    void FilterLibrary(double BeginEnergy, double EndEnergy);
    void CalcNuclideArea();
    void RecalcNuclideActivity();
    void CalcSummActivity(double ErrorLevel, double& SummActivity, double& dSummActivity) const;
    // Moves Compton edges and backscatter peaks out of "Unidentified" into nuclides of their own.
    void NulidesFromUnidentified();
    void SortByActivity();
    void SortByArea();
    void SortByDoseContribution();
    void SortByNucName();
    bool HasUnidentified() const;
    QStringList NuclideNames() const;
    QStringList GetNuclideNames() const { return NuclideNames(); }
    QString NuclideNamesString(const QString& HalfLifeSeparator, const QString& NuclideSeparator,
                               const QString& Language, bool IncludeHalfLife) const;

    // The library text (header and nuclides, CR LF between lines, none after the last).
    virtual QString AsString() const;
    // The library text in the system code page, as files and streams hold it.
    QByteArray AsBytes() const;
    // Parses library text from the stream's position to its end, appending nuclides.
    virtual void ReadLibraryText(TStream& Stream);
    void ReadLibraryText(const QByteArray& Text);
    void ReInitialize(TStream& AStream);
    // Reads the file FileName again when it exists and is not empty.
    void ReLoad();
    // Writes the library text for ltLib (other kinds write nothing).
    void Save(const QString& AFileName, TLibraryType LibType);
    // Replaces the file atomically; the change marks are cleared only when the write succeeded,
    // a failure raises ELoadLibError and leaves the old file.
    virtual void WriteLibraryFile(const QString& AFileName);
    void SaveToStream(TStream& Stream) const;
    void LoadFromStream(TStream& Stream);

protected:
    // Reads AFileName of the given kind into this library (Load's work).
    void LoadFile(const QString& AFileName, TLibraryType LibType);
    void ReadFixedColumnLibrary(const QString& AFileName);
    virtual std::unique_ptr<TLibNuclide> CreateNuclide(const QString& AName, double AHalfLife,
                                                       THalfLifeType AHLType, double AGamma,
                                                       TNucType ANucType);
    virtual std::unique_ptr<TNuclideLine> CreateLine();

private:
    void LineChanged(TNuclideLine& Line, bool AddLine);
    // Appends without events or change marks.
    void AppendDirectly(std::unique_ptr<TLibNuclide> ANuclide);
    template <typename Key> void SortDescendingBy(Key key);

    std::vector<std::unique_ptr<TLibNuclide>> FNuclides;
    bool FFlagIfLibtca = false;
    QString FFileName;
    TActivityType FActivityType = TActivityType::atAbs;
};

// Half-life unit of a unit word of the library text ("year", "сут", "msec" ...); seconds for others.
THalfLifeType HalfLifeUnitFromText(const QString& Word);
// Nuclide kinds named by the letters of a library text's "[...]" (Latin or Cyrillic).
TNucType LettersToNucType(const QString& Text);
// The kind letters of a nuclide line in the order M, N, E, B, A.
QString NucTypeToLetters(TNucType Types);
