#pragma once
// Srcbook's reference data: the names it offers instead of letting the user type them. Nuclides
// with their half-lives come from the nuclide library file and from the Isotrove nuclide database,
// materials from the materials database, and the geometries and materials used before from the
// recent lists kept in Srcbook.ini. Both databases are only read; they are reached through a link
// file (.udl) or named directly (a SQLite database file), always with bound parameters and without
// any built-in user name.

#include "DbConnection.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class TIniFile;

namespace srcbook {

enum class TDataType
{
    dtGeometry, // section "RecentGeometries"
    dtMaterial, // section "RecentMaterials"
};

// One entry of a name combo. Tagged entries (Tag 1) did not come from a database in this filling
// and are drawn in the regular font; entries from a database in bold.
struct TComboEntry
{
    QString Text;
    int Tag = 0;
    bool operator==(const TComboEntry&) const = default;
};

// True when the file is a nuclide library whose nuclides can be listed: its first nuclide line (a
// leading "<... Nuclide library Version=...>" header is skipped) is a name starting with a letter,
// a number and a unit word, blank- or parenthesis-separated.
bool CheckLib(const QString& file);

// Half-life in seconds of the library nuclide of that name (ignoring case); 0 when the file is not
// there, cannot be read, lacks the nuclide, gives it a half-life of 0 or in a unit it does not know.
double HalfLifeFromLibrary(const QString& libraryFile, const QString& nuclideName);

// Appends the text to the recent list when it is not blank and the list does not hold it
// (ignoring case); the text is stored as typed.
void GetRecentData(QStringList& list, const QString& text);
// The list of a recent section: the keys of the section.
QStringList LoadRecentData(const TIniFile& ini, TDataType type);
// Rewrites the section: one key per entry not blank, with an empty value.
void SaveRecentData(const QStringList& list, TIniFile& ini, TDataType type);

class TReferenceData
{
public:
    // Opens a database named by its file or link; false (and the flag clear) when it is not there
    // or not readable. Reasons of failures other than a missing file go to LastError().
    bool OpenIsotroveConnection(const QString& file);
    bool OpenMaterialsConnection(const QString& file);
    void CloseConnection();
    bool IsoConnected() const { return FIso.has_value(); }
    bool MConnected() const { return FMaterials.has_value(); }
    const QString& LastError() const { return FError; }

    // "Full_Name (T1_2)" per nuclide row and the names, in the database's order.
    void LoadNuclides(QStringList& display, QStringList& names);
    // The short names of the materials in the language ("Russian" or any other for English).
    QStringList LoadMaterials(const QString& language);

    // The entries of a nuclide combo: the library's nuclides sorted by name (tagged) with their
    // half-lives, then the database's (untagged). names receives the bare names in the same order.
    // A library nuclide whose half-life unit is unknown is left out (see LoadCheckedLibrary).
    std::vector<TComboEntry> FillNuclides(QStringList& names, const QString& libraryFile);
    // What the last FillNuclides left out of the library, once per library file and version (so
    // the user is told once); empty when nothing new was left out.
    QStringList TakeLibraryLeftOut();
    // The recent materials (untagged when the database knows them) then every database material.
    std::vector<TComboEntry> FillMaterials(const QStringList& recent, const QString& language);
    static std::vector<TComboEntry> FillGeometries(const QStringList& recent);
    // The activity units offered for a new set: Bq, Bq/kg, Bq/l.
    static QStringList ActivityUnits();

private:
    QStringList FLeftOut;
    QString FReportedLibrary;
    bool Open(const QString& file, std::optional<TDbConnection>& connection, const QString& probe);

    std::optional<TDbConnection> FIso;
    std::optional<TDbConnection> FMaterials;
    QString FError;
};

} // namespace srcbook
