#pragma once
// The program's connections to the Materials and Absorptions databases and the questions forms and
// calculations ask about materials by name or number: names for choice lists, density, number, short
// name in a language, the attenuation table of a material. A program keeps one instance
// (MaterialsData()) and opens it with OpenDatabase from its folder. Names reach every statement as
// bound parameters.

#include "DbConnection.h"
#include "LLinesList.h"
#include "LanguageSwitch.h"

#include <QString>

#include <optional>
#include <vector>

// A name of a choice list with the number it stands for (a material's Number, an element's Z).
struct TNumberedName
{
    QString Name;
    int Number = 0;
    bool operator==(const TNumberedName&) const = default;
};
using TNumberedNames = std::vector<TNumberedName>;

class TMaterialsData
{
public:
    // OpenDatabase(launchDir, "Materials") then OpenDatabaseAbs(launchDir, "Absorptions"); the result
    // is the first one's (the absorption database is optional).
    int OpenDatabase(const QString& launchDir);
    // 0 when connected; -1 after the message "Database %s connection error" (caption "Error"), in
    // the language last set.
    int OpenDatabase(const QString& launchDir, const QString& bName);
    // The same on the absorption connection. quiet: a database that is not there or does not open is
    // passed over without a message (for a program to which the absorption database is optional).
    int OpenDatabaseAbs(const QString& launchDir, const QString& bName, bool quiet = false);
    void CloseDatabase();

    // The language of the module's own messages (English until set): the program's interface
    // language, set before opening and again when the program switches.
    void SetLanguage(TFormLanguage language) { FLanguage = language; }
    TFormLanguage Language() const { return FLanguage; }

    bool OpenedDatabase() const { return FMatConnection.has_value(); }
    // nullptr while closed.
    TDbConnection* matConnection() { return FMatConnection ? &*FMatConnection : nullptr; }
    // The absorption connection when it is open, else the materials connection.
    TDbConnection* absConnection() { return FConAbsorption ? &*FConAbsorption : matConnection(); }

    // Every element symbol with its atomic number, in table order.
    void GetElements(TNumberedNames& elements);
    // "not essential" first, then every material's name (Russian for "Russian", English otherwise;
    // long or short; the other language's where it has none in this one) with its number, ordered by the
    // short name of that language; optionally only the materials that contain element elementNumber.
    void GetMaterials(TNumberedNames& materials, const QString& language = QStringLiteral("English"),
                      bool longName = false);
    void GetMaterials(TNumberedNames& materials, const QString& language, int elementNumber, bool longName);

    // A name that is neither empty nor "not essential" (ASCII case ignored).
    static bool UseMaterial(const QString& material);
    // Density (g/cm3) of the named material; false when no material has the name (density kept);
    // true with density kept for "not essential".
    bool GetMaterialDensity(const QString& materialName, double& density);
    // The total attenuation table (MeV, cm2/g) of a material given by name or JSON description;
    // true with an empty table for "not essential"; false for an unknown material or any error.
    bool GetSection(const QString& material, TLinesList* sections);
    // As GetSection, but a database that cannot be read (closed, away, broken) throws instead of
    // giving no table; false only for an unknown material.
    bool ReadSection(const QString& material, TLinesList* sections);
    // Exactly one row with that short name (either language).
    bool HasMaterial(const QString& materialName);
    // The number of the one row with that short or English long name; -1 unless exactly one.
    int GetMaterialNumber(const QString& materialName);
    // The English short name of the material of that number; empty unless exactly one.
    QString GetMaterialName(int number);
    // The atomic number of the one element with that symbol; -1 unless exactly one.
    int GetElementNumber(const QString& elementName);
    // The short name ("Russian": Russian, otherwise English; the other language's where it has none
    // in this one) of the one material with that short or long name, or with that number; empty
    // unless exactly one.
    QString MaterialShortName(const QString& materialName, const QString& language);
    QString MaterialShortName(int materialNumber, const QString& language);

private:
    TDbConnection& Materials();
    int Open(const QString& launchDir, const QString& bName, std::optional<TDbConnection>& connection,
             bool quiet = false);

    std::optional<TDbConnection> FMatConnection;
    std::optional<TDbConnection> FConAbsorption;
    TFormLanguage FLanguage = TFormLanguage::English;
};

// The program's instance, created on first use.
TMaterialsData& MaterialsData();
