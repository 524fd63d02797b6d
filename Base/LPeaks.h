#pragma once
// Peaks of a spectrum and the owned list of them.
//
// A peak carries its position (fractional channel number) and energy (keV), widths at half, tenth
// and fiftieth of the maximum (channels and keV), gross and net areas (counts), the efficiency,
// activity (Bq) and line intensity derived from it, the channel bounds it covers, its identifier,
// validity and line type, the library lines assigned to it and the fit zones it lies in. Values
// with an uncertainty have a companion prefixed by `d`; the position and half-width values also
// keep an `Org` copy of the value the peak was created with, before fitting.
//
// Forms: a binary record (inside the spectrum's mark-up stream) and a one-line text (the native
// spectrum file's peak table and reports). The peak table of a list is one sfFullList line per
// valid peak, lines separated by CR LF.
//
// In memory dArea is one standard deviation, whoever computed it. Both forms hold the area
// uncertainty at 1.96 standard deviations, as the files always have (kStoredAreaCoverage): writing
// multiplies by it and reading divides by it, so files and results keep their meaning.

#include "LCommon.h"
#include "LLibrary.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

class TStream;
class TZone;
class TZonesList;

// The coverage factor at which the stored forms of a peak hold its area uncertainty.
inline constexpr double kStoredAreaCoverage = 1.96;

class EPeakException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Stored as one byte. A valid peak takes part in counts, tables and the text forms; psInvalid marks
// a peak that lies in no zone.
enum TPeakState : std::uint8_t
{
    psValid,
    psInvalid,
    psInvalidUsed
};

// How the fitting engine treats the peak's position and width, alone or with other peaks.
enum TFitPeakOption : std::uint8_t
{
    fpoPosAlone,
    fpoPosTogether,
    fpoFwAlone,
    fpoFwTogether
};
using TFitPeakOptions = TEnumSet<TFitPeakOption>;

// Layouts of the text form.
enum TStringFormat : std::uint8_t
{
    sfList,
    sfBSI,
    sfFullList,
    sfListIntens
};

// Columns of the sfList layout.
enum TStringFormatOption : std::uint8_t
{
    sfoChannel,
    sfodChannel,
    sfoEnergy,
    sfodEnergy,
    sfoLibraryEnergy,
    sfoFWHMChannel,
    sfodFWHMChannel,
    sfoFWHM,
    sfodFWHM,
    sfoChiSquare,
    sfoArea,
    sfodArea,
    sfoActivity,
    sfodActivity,
    sfoIntencity,
    sfodIntencity,
    sfoLeftBound,
    sfoRightBound,
    sfoPeakId,
    sfoNuclides,
    sfoStep
};

// A set of columns (bit n for member n, 21 bits).
class TStringFormatOptions
{
public:
    constexpr TStringFormatOptions() = default;
    constexpr TStringFormatOptions(std::initializer_list<TStringFormatOption> members)
    {
        for (TStringFormatOption m : members)
            FBits |= 1u << m;
    }
    constexpr bool Contains(TStringFormatOption m) const { return (FBits >> m) & 1u; }
    constexpr std::uint32_t Bits() const { return FBits; }

private:
    std::uint32_t FBits = 0;
};

// A library line assigned to a peak, with the nuclide it belongs to; the peak owns both.
struct TNuclideLineRec
{
    QString NuclideName;
    std::unique_ptr<TNuclideLine> NuclideLine;
};

// A look at one assigned line: the name and the peak's own line object.
struct TNuclideLineRef
{
    QString NuclideName;
    TNuclideLine* NuclideLine = nullptr;
};

// The values of a peak that copy as a whole (everything but lines, zones and the free texts).
// Channels are fractional channel numbers; energies and widths keV; areas counts.
struct TPeakValues
{
    double Channel = 0, dChannel = 0;
    double OrgChannel = 0, OrgdChannel = 0;
    double Energy = 0, dEnergy = 0;
    double OrgEnergy = 0, OrgdEnergy = 0;
    double LibraryEnergy = 0, dLibraryEnergy = 0; // 0 when no library line is set
    double FWHMChannel = 0, dFWHMChannel = 0;
    double OrgFWHMChannel = 0, OrgdFWHMChannel = 0;
    double FWTMChannel = 0, dFWTMChannel = 0;
    double FWHM = 0, dFWHM = 0;
    double FWTM = 0, dFWTM = 0;
    double dFWFMChannel = 0, FWFM = 0, FWFMChannel = 0, dFWFM = 0;
    double OrgFWHM = 0, OrgdFWHM = 0;
    std::uint32_t GrossArea = 0;
    double Area = 0, dArea = 0;
    double AprioriArea = 0, dAprioriArea = 0;
    double Dovazovizi = 0, dEfficiency = 0; // detection efficiency at the peak
    double Activity = 0, dActivity = 0;     // Bq
    // Line intensity used for the peak; 0 makes the text form show the first line's library yield.
    double Intensity = 0, dIntensity = 0;
    std::int32_t LeftBound = 0, RightBound = 0; // first and last channel of the peak region
    std::int32_t PeakId = 0;                    // unique within the peak list
    TPeakState PeakState = psValid;
    double ChiSquare = 0;
    double StepValue = 0; // height of the background step under the peak
    TFitPeakOptions fitPeakOptions;
    std::int32_t fitIdfPeakGroup = 0;
    // ZoneId of the zone that fits the peak and of the zones on its left and right; -1 for none.
    std::int32_t ZoneIdx = -1, LeftZoneIdx = -1, RightZoneIdx = -1;
    TLineType LineType = lnGamma;
    double Loading = 0; // loading value of the measurement
    double LibraryIntensity = 0, dLibraryIntensity = 0;
};

class TPeak : public TPeakValues
{
public:
    TPeak() = default;
    TPeak(double AChannel, double AdChannel, double AEnergy, double AFWHMChannel, double AFWHM, double AdFWHM,
          double AArea, double AdArea, int ALeftBound, int ARightBound, int APeakId);
    virtual ~TPeak() = default;
    TPeak(const TPeak&) = delete;
    TPeak& operator=(const TPeak&) = delete;

    // A new peak with every field of APeak except XZoneId, Ident and Duplicate; deep copies of the
    // lines, the same zone objects.
    static std::unique_ptr<TPeak> Copy(const TPeak& APeak);
    // Copies into DestPeak what Copy copies, except Dovazovizi and dEfficiency, which it keeps.
    // Nothing for no destination.
    void CopyTo(TPeak* DestPeak) const;

    // Free identification text; when Duplicate is set NuclideNames lists a name once per line.
    QString Ident;
    bool Duplicate = false;
    // Zone identifiers read from a stream, waiting for the list's FixupZones.
    std::vector<std::int32_t> XZoneId;

    // Assigned lines. AddNuclideLine does nothing when a record with that exact name and line index
    // exists; otherwise it appends the name and a copy of the line. LineType then follows the first
    // line.
    void AddNuclideLine(const QString& NuclideName, const TNuclideLine& NuclideLine);
    void DeleteNuclideLine(int Number); // a position outside the list is ignored
    void ClearLines();
    // ClearLines, then deep copies of APeak's lines; LineType follows the first copied line (it
    // stays when APeak has none).
    void CopyLines(const TPeak& APeak);
    // EPeakException "Invalide line index - %d" outside 0 .. LinesCount - 1.
    TNuclideLineRef GetNuclideLine(int Idx) const;
    int LinesCount() const { return static_cast<int>(FLines.size()); }
    bool HasNuclide(const QString& Nuclide) const; // exact, case-sensitive
    // Names joined by ";"; without Duplicate a name already contained in the text is left out.
    QString NuclideNames() const;

    // Zones that contain the peak (not owned).
    const std::vector<TZone*>& Zones() const { return FZones; }
    // The zone's position in Zones, appending it when absent; a psInvalid peak with zones becomes
    // psValid. -1 for no zone.
    int AddZone(TZone* Zone);
    // Removes the zone; ZoneIdx becomes -1 when it held the removed zone's id; no zone left makes
    // the peak psInvalid.
    void DeleteZone(TZone* Zone);
    // Forgets every zone without touching the state (the zones are being freed).
    void ClearZones() { FZones.clear(); }

    // Uncertainties of position and widths from the relative area uncertainty.
    void SetErrors();
    // Widths at a tenth and a fiftieth of the maximum (channels) and their uncertainties from the
    // counts over LeftBound..RightBound (channel indices). False, with the peak unchanged, when the
    // region is outside the counts, shorter than three channels, has its maximum on an end channel
    // or a flat top.
    bool CalcTensAndFifth(const TDWordArray& AData);

    // One text line (NSigma does not change it). Numbers use '.' as decimal separator.
    QString AsString(int NSigma, bool UseChi2, TStringFormat Sf, TStringFormatOptions Sfo) const;

    // The binary record. Loading replaces the lines and stores the zone ids in XZoneId; Zones stays.
    void SaveToStream(TStream& Stream) const;
    void LoadFromStream(TStream& Stream);

private:
    // The energy a table shows: Energy without lines, else LibraryEnergy or the first line's.
    double DisplayEnergy() const;

    std::vector<TNuclideLineRec> FLines;
    std::vector<TZone*> FZones;
};

// The owned, ordered peaks of one spectrum or zone. "ByIndex" operations take a PeakId.
class TPeaksList
{
public:
    TPeaksList() = default;
    TPeaksList(const TPeaksList&) = delete;
    TPeaksList& operator=(const TPeaksList&) = delete;
    virtual ~TPeaksList() = default;

    int Count() const { return static_cast<int>(FList.size()); }
    // Valid peaks with a positive area.
    int ValidCount() const;

    int Add(std::unique_ptr<TPeak> APeak); // returns the position
    void Delete(int Idx);                  // EListError outside the list
    void DeleteByPeakIndex(int PeakIndex); // the last peak in list order with that id
    void Clear();
    // Clears Dest and appends a copy of every peak.
    void CopyTo(TPeaksList& Dest) const;

    // The peak at a position, nullptr outside the list.
    TPeak* Peak(int Idx) const;
    // Copies Value into the peak at Idx (the list keeps its object); EListError outside the list.
    void SetPeak(int Idx, const TPeak& Value);
    TPeak* GetPeakByIndex(int Idx) const;
    void SetPeakByIndex(int Idx, const TPeak& Value);
    int IndexOfPeak(const TPeak* Peak) const;
    int IByIndex(int Idx) const;
    // 1 + the largest PeakId, counting from 0.
    int CreatePeakIndex() const;
    void SortByChannel();

    // Positions of the first peak that matches, -1 when none.
    int FindPeakByEnergy(double AEnergy, double ADelta) const;
    int FindUnidentifiedPeakByEnergy(double AEnergy, double ADelta) const;
    int FindPeakByLibraryEnergy(double AEnergy, double ADelta) const;
    int FindPeakByOrgEnergy(double AEnergy) const;
    int FindPeakByNuclideLine(const QString& ANucName, double ALineEnergy) const;
    int FindPeakNumberByLineIndex(const QString& ANucName, int ALineIndex) const;
    int NearestPeak(double AChannel) const;
    int StrongestInRange(double AEnergy, double ADeltaEnergy) const;

    bool AtLeastOneID() const;
    // Every nuclide name of every peak, each followed by ";", names already contained left out.
    QString NuclideNames() const;
    // Removes the lines of that exact nuclide name from every peak.
    void ClearNuclides(const QString& Nuclide);
    void ClearNuclides();
    // Takes Yeld and dYeld of every assigned line from the library line at its energy.
    void UpdateYeldValue(const TLibrary& NucLibrary);
    void ResetAllZoneIdx();
    void ResetZoneIdx(const TPeaksList& PeakList);
    // Resolves every peak's XZoneId through the zones list; nothing without a list.
    void FixupZones(const TZonesList* Zones);

    // The peak table text (valid peaks with a positive area).
    QString AsString(int NSigma, bool UseChi2) const;
    // Reads a peak table text, replacing the list.
    void FromString(const QString& Str);

    void SaveToStream(TStream& Stream) const;
    void LoadFromStream(TStream& Stream);

    auto begin() const { return FList.begin(); }
    auto end() const { return FList.end(); }

private:
    void CheckIndex(int Idx) const;

    std::vector<std::unique_ptr<TPeak>> FList;
};
