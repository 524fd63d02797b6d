#pragma once
// Calibration sources (etalons): the contents of a calibration-source file as a storage of sets,
// each set a group of sources of one geometry, material, mass or volume and attestation date with
// one activity unit; each source holds the certified activities of its nuclides.
// Masses are in grams, volumes in millilitres, thicknesses in millimetres; unset numbers are -1.
// The file, text, stream and clipboard forms are in LEtalonsFile.cpp.

#include "BinaryStream.h"
#include "TextWords.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class TIniFile;
struct TFormatSettings;

// Unit of every activity of a set. The ordinal is stored where the unit is stored as a number.
enum class TActivityUnit : std::uint8_t
{
    auBq,
    auBqKg,
    auCi,
    auCiKq,
    auBqL,
    auBqG,
    auCiG,
    auCiL,
    auBqCubM,
    auCiCubM,
    auBqMl,
    auCiMl,
    aukBq,
    aukBqG,
    aukBqKg,
};
inline constexpr int ActivityUnitCount = 15;

// Where a moved element goes relative to its target.
enum class EEAttachMode : std::uint8_t
{
    NoWhere,
    InsertBefore,
    InsertAfter,
};

// Invalid calibration-source data (file contents, stream contents, unit texts, dates).
class EInvaldEtalonsFile : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The text of a unit in English or Russian; empty for a value outside the enumeration.
QString ActivityUnitToText(TActivityUnit Unit, bool Russian);

// The unit whose English or Russian text equals Text ignoring case (surrounding spaces ignored).
// Both the Cyrillic "Ки/куб.м" and the mixed "Ci/куб.м" name Ci per cubic metre. An empty text
// means Bq, the unit of a set that names none; any other text matches no unit: nullopt.
std::optional<TActivityUnit> TryTextToActivityUnit(const QString& Text);

// As TryTextToActivityUnit, raising EInvaldEtalonsFile "Unknown activity unit "%s"" for a text that
// names no unit.
TActivityUnit TextToActivityUnit(const QString& Text);

// One nuclide of a source with its certified activity (in the set's unit) and its uncertainty at
// the confidence of the storage's Sigma.
class TSourceNuclide
{
public:
    TSourceNuclide(const QString& Name, double Activity, double dActivity);
    // A new nuclide with the same values; empty and zero for no nuclide.
    static std::unique_ptr<TSourceNuclide> Copy(const TSourceNuclide* SourceNuclide);

    QString Name;
    double Activity = 0;
    double dActivity = 0;

    // Activity (ten significant digits), ",", uncertainty (three significant digits).
    QString ActivityAsString() const;
    // The line N=activity,uncertainty and CR LF.
    QString ContentAsText() const;
    // Places a serialised copy and the content text on the clipboard.
    void CopyToClipboard() const;

    // Name, activity and uncertainty (the serialised form of the clipboard copy).
    void SaveToStream(TStream& Stream) const;
    static std::unique_ptr<TSourceNuclide> ReadFromStream(TStream& Stream);
};

class TStandartSource
{
public:
    explicit TStandartSource(const QString& Name);
    static std::unique_ptr<TStandartSource> Copy(const TStandartSource* Source);
    void CopyFrom(const TStandartSource* Source);

    QString SourceName;
    double Mass = 0; // g; -1 when not given

    int NuclideCount() const { return static_cast<int>(FNuclides.size()); }
    void AddNuclide(std::unique_ptr<TSourceNuclide> Nuclide);
    // Inserts before position Ind (0 .. NuclideCount); another position raises EListError.
    void InsertNuclide(int Ind, std::unique_ptr<TSourceNuclide> Nuclide);
    // Appends every nuclide of the list in order (empty entries are skipped).
    void AddNuclides(std::vector<std::unique_ptr<TSourceNuclide>> Nuclides);
    // Removes every nuclide of that name.
    void DeleteNuclide(const QString& NuclideName);
    // Removes that very nuclide (not its same-named siblings); false when it is not one of ours.
    bool RemoveNuclide(const TSourceNuclide* Nuclide);
    // The position of that very nuclide, -1 when it is not one of ours.
    int IndexOfNuclide(const TSourceNuclide* Nuclide) const;
    void ClearNuclides() { FNuclides.clear(); }
    TSourceNuclide* GetNuclideByIdx(int Idx) const;
    // The last nuclide of that name, or none.
    TSourceNuclide* GetNuclideByName(const QString& Name) const;
    bool HaveNuclide(const QString& NuclideName) const { return GetNuclideByName(NuclideName) != nullptr; }
    void MoveNuclide(int CurInd, int NewInd);
    void MoveNuclideByName(const QString& Source, const QString& Target, EEAttachMode AttachMode);

    // The section [SetName,SourceName,Act] with the mass and the nuclides (CR LF after every line).
    QString ContentAsText(const QString& SetName) const;
    void CopyToClipboard() const;

    void SaveToStream(TStream& Stream) const;
    static std::unique_ptr<TStandartSource> ReadFromStream(TStream& Stream);

private:
    std::vector<std::unique_ptr<TSourceNuclide>> FNuclides;
};

class TSourceSet
{
public:
    TSourceSet(const QString& SetName, const QString& Geometry, const QString& Material, double Mass,
               double Volume, double Thick, double dThick, double Date, TActivityUnit Unit);
    static std::unique_ptr<TSourceSet> Copy(const TSourceSet* Set);
    void CopyFrom(const TSourceSet* Set);

    QString SetName;
    QString Geometry;
    QString Material;   // short name of a material; empty when not given
    double Volume = -1; // ml
    double Mass = -1;   // g
    TActivityUnit ActivityUnit = TActivityUnit::auBq;
    double Thick = 0;  // mm
    double dThick = 0; // mm

    // Attestation date and time as days since 30 Dec 1899: the whole days and the time of day are
    // kept apart, as the file writes them.
    double AttDate() const;
    void SetAttDate(double Value);

    int SourceCount() const { return static_cast<int>(FSources.size()); }
    void AddSource(std::unique_ptr<TStandartSource> Source);
    void InsertSource(int Ind, std::unique_ptr<TStandartSource> Source);
    void AddSources(std::vector<std::unique_ptr<TStandartSource>> Sources);
    void DeleteSource(const QString& SourceName);
    // Removes that very source (not its same-named siblings); false when it is not one of ours.
    bool RemoveSource(const TStandartSource* Source);
    int IndexOfSource(const TStandartSource* Source) const;
    void ClearSources() { FSources.clear(); }
    TStandartSource* GetSourceByIndex(int Idx) const;
    TStandartSource* GetSourceByName(const QString& Name) const;
    bool HaveSource(const QString& SourceName) const { return GetSourceByName(SourceName) != nullptr; }
    void MoveSource(int CurInd, int NewInd);
    void MoveSourceByName(const QString& Source, const QString& Target, EEAttachMode AttachMode);

    // Thickness (ten significant digits), ",", its uncertainty (three significant digits).
    QString ThickAsString() const;

    // Reads the set named SectionName from the sections of a calibration-source INI text.
    static std::unique_ptr<TSourceSet> CreateFromIniSection(const TIniFile& Ini, const QString& SectionName);
    // Writes [S], then [S,structure] and one [S,R,Act] per source.
    void SaveToIniSection(TIniFile& Ini, bool Russian = false) const;
    QString ContentAsText(bool Russian = false) const;
    void CopyToClipboard() const;

    void SaveToStream(TStream& Stream) const;
    static std::unique_ptr<TSourceSet> ReadFromStream(TStream& Stream);

private:
    double FDate = 0; // whole days
    double FTime = 0; // fraction of a day
    std::vector<std::unique_ptr<TStandartSource>> FSources;
};

class TSourceStorage
{
public:
    TSourceStorage() = default;
    // The storage of a calibration-source file. A file that does not exist gives no sets;
    // unreadable contents raise EInvaldEtalonsFile.
    static std::unique_ptr<TSourceStorage> Load(const QString& FileName);
    static std::unique_ptr<TSourceStorage> Copy(const TSourceStorage* Storage);
    void CopyFrom(const TSourceStorage* Storage);

    int Sigma = 2; // confidence setting of the activity uncertainties
    QString FileName() const { return FFileName; }

    int SetsCount() const { return static_cast<int>(FSets.size()); }
    // Removes every set and the file name; Sigma stays.
    void Clear();
    void AddSet(std::unique_ptr<TSourceSet> Set);
    void InsertSet(int Ind, std::unique_ptr<TSourceSet> Set);
    void DeleteSet(const QString& SetName);
    // Removes that very set (not its same-named siblings); false when it is not one of ours.
    bool RemoveSet(const TSourceSet* Set);
    int IndexOfSet(const TSourceSet* Set) const;
    TSourceSet* GetSetByIndex(int Idx) const;
    // The first set of that name, or none.
    TSourceSet* GetSetByName(const QString& Name) const;
    bool HaveSet(const QString& SetName) const { return GetSetByName(SetName) != nullptr; }
    void MoveSet(int CurInd, int NewInd);
    void MoveSetByName(const QString& SourceName, const QString& TargetName, EEAttachMode AttachMode);

    // Appends the sets of a calibration-source file; Sigma becomes the file's.
    void LoadFromIni(const QString& IniFileName);
    // Replaces the file by this storage; the old file stays intact when writing fails.
    void SaveToIni(const QString& IniFileName, bool Russian = false) const;
    // Writes the storage into INI access: [General], [Sets] and the sets' sections.
    void WriteStorageIni(TIniFile& Ini, bool Russian = false) const;
    // Appends the sets held by an INI access; Sigma becomes its [General] Sigma (2 when absent).
    void ReadStorageIni(const TIniFile& Ini);

    QString ContentAsText() const;
    // Appends the sets of a content text; Sigma becomes the text's (2 when absent).
    void ContentFromText(const QString& Text);
    void SaveToStream(TStream& Stream) const;
    void LoadFromStream(TStream& Stream);
    void CopyToClipboard() const;

private:
    std::vector<std::unique_ptr<TSourceSet>> FSets;
    QString FFileName;
};

// The serialised copy of one object placed under "CF_OneOb": a kind byte (0 nuclide, 1 source,
// 2 set, 3 storage) and the object's stream form. Reading it builds fresh objects.
enum class TEtalonObjectKind : std::uint8_t
{
    okNuclide,
    okSource,
    okSet,
    okStorage,
};
struct TEtalonClipboardObject
{
    TEtalonObjectKind Kind = TEtalonObjectKind::okNuclide;
    std::unique_ptr<TSourceNuclide> Nuclide;
    std::unique_ptr<TStandartSource> Source;
    std::unique_ptr<TSourceSet> Set;
    std::unique_ptr<TSourceStorage> Storage;
};
// The object on the clipboard under "CF_OneOb"; nullopt when the clipboard holds none.
std::optional<TEtalonClipboardObject> EtalonObjectFromClipboard();
