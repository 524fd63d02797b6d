#pragma once
// Materials of samples, containers and detector layers: a TMaterial is a named substance with
// density, colour, formula and an elemental composition by mass fractions; each TElement carries
// the element's attenuation and cross-section tables (energies in MeV, coefficients in cm2/g). From
// the elements' tables a material builds its own total, photoelectric and pair tables on a merged
// energy grid, weighting each element by its mass fraction. TMaterialList is an owned list with
// searches by name and by composition.
//
// Database storage (LoadFromDB, SaveToDB and their kin) lives in LMaterialsDB.cpp; the tables are
// those of LMaterialsSchema.h. Connections are the platform's (parameterised statements, database
// errors as EDatabaseError); a connection that is not given is a null pointer.

#include "DbConnection.h"
#include "LFormatNIVO.h"
#include "LLinesList.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// The declaration alone: the JSON library costs seconds in every file that includes it.
#include <nlohmann/json_fwd.hpp>

#include <bitset>
#include <functional>
#include <optional>
#include <memory>
#include <stdexcept>
#include <vector>

// A materials file that cannot be read; the message names it.
class EMaterialError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TLanguage { lnRussian, lnEnglish };
enum class TMaterialChange { mchProperty, mchElements };
// How much of a material a database load fills.
enum class TMaterialInfo { miMaterial, miCompound, miElements, miAbsorption };

class TMaterailChanges {
public:
    bool Contains(TMaterialChange c) const { return FBits.test(static_cast<std::size_t>(c)); }
    void Include(TMaterialChange c) { FBits.set(static_cast<std::size_t>(c)); }
    void Exclude(TMaterialChange c) { FBits.reset(static_cast<std::size_t>(c)); }
    bool Empty() const { return FBits.none(); }
    void Clear() { FBits.reset(); }

private:
    std::bitset<2> FBits;
};

class TElement
{
public:
    TElement() = default;
    TElement(const QString& elementName, const QString& nameRu, const QString& nameEn, int number, double aMass,
             double part);

    // An element of atomic number (or symbol) with mass fraction part; when db is given its names,
    // mass and tables come from the databases (CorrectFromDB, then CorrectAbsorption with dbAbs when
    // given, else with db).
    static std::unique_ptr<TElement> CreateFromDB(int number, double part, TDbConnection* db, TDbConnection* dbAbs);
    static std::unique_ptr<TElement> CreateFromDB(const QString& symbol, double part, TDbConnection* db,
                                                  TDbConnection* dbAbs);

    // Fills names, symbol or number and the mass number from the Elements table, looked up by symbol
    // (onName) or by atomic number. A missing row gives empty texts and zero numbers.
    void CorrectFromDB(TDbConnection& db, bool onName);
    // Appends the element's rows of the Absorption table (when dbAbs has one: all four tables, sorted,
    // edges marked) or of EnergySections (the total table only, in row order).
    void CorrectAbsorption(TDbConnection& dbAbs);

    double Part() const { return FPart; }
    void SetPart(double value) { FPart = value; }
    double AMass() const { return FAMass; }
    void SetAMass(double value) { FAMass = value; }
    int Number() const { return FNumber; }
    void SetNumber(int value) { FNumber = value; }
    const QString& ElementName() const { return FElementName; }
    void SetElementName(const QString& value) { FElementName = value; }
    const QString& NameEn() const { return FNameEn; }
    void SetNameEn(const QString& value) { FNameEn = value; }
    const QString& NameRu() const { return FNameRu; }
    void SetNameRu(const QString& value) { FNameRu = value; }
    TLinesList& Absorption() { return FAbsorption; }
    const TLinesList& Absorption() const { return FAbsorption; }
    TLinesList& PairInElectronField() { return FPairInElectronField; }
    const TLinesList& PairInElectronField() const { return FPairInElectronField; }
    TLinesList& PairInNuclearField() { return FPairInNuclearField; }
    const TLinesList& PairInNuclearField() const { return FPairInNuclearField; }
    TLinesList& PhotoelectricAbsorption() { return FPhotoelectricAbsorption; }
    const TLinesList& PhotoelectricAbsorption() const { return FPhotoelectricAbsorption; }
    const QVariant& AdditionalParam() const { return FAdditionalParam; }
    void SetAdditionalParam(const QVariant& value) { FAdditionalParam = value; }

private:
    double FPart = 0;  // mass fraction
    double FAMass = 0; // mass number: atomic mass to the nearest integer, 35.5 for chlorine
    int FNumber = 0;   // Z
    QString FElementName;
    QString FNameEn;
    QString FNameRu;
    TLinesList FAbsorption;
    TLinesList FPairInElectronField;
    TLinesList FPairInNuclearField;
    TLinesList FPhotoelectricAbsorption;
    QVariant FAdditionalParam;
};

class TMaterial
{
public:
    TMaterial() = default;
    // Copies every value, the elements and the tables; the change marks start empty.
    TMaterial(const TMaterial& other);
    TMaterial& operator=(const TMaterial& other);
    TMaterial(TMaterial&&) noexcept = default;
    TMaterial& operator=(TMaterial&&) noexcept = default;
    // As the copy, without the additional parameter.
    void CopyFrom(const TMaterial* other);

    int Number() const { return FNumber; }
    void SetNumber(int value) { FNumber = value; }
    double Density() const { return FDensity; } // g/cm3
    void SetDensity(double value);
    const QString& LongNameEn() const { return FLongNameEn; }
    void SetLongNameEn(const QString& value);
    const QString& LongNameRu() const { return FLongNameRu; }
    void SetLongNameRu(const QString& value);
    const QString& ShortNameEn() const { return FShortNameEn; }
    void SetShortNameEn(const QString& value);
    const QString& ShortNameRu() const { return FShortNameRu; }
    // The short name in one language, or in the other where it has none there (a material made in the
    // other language's editor), so that a list never shows an empty name.
    const QString& ShortName(bool Russian) const
    {
        return MaterialNames::InLanguage(Russian, FShortNameRu, FShortNameEn);
    }
    // The long name in one language; without one there, the short name in that language, and only
    // then the other language's names.
    const QString& LongName(bool Russian) const
    {
        const QString& wanted = Russian ? FLongNameRu : FLongNameEn;
        if (!wanted.isEmpty())
            return wanted;
        const QString& shortName = Russian ? FShortNameRu : FShortNameEn;
        if (!shortName.isEmpty())
            return shortName;
        const QString& otherLong = Russian ? FLongNameEn : FLongNameRu;
        return otherLong.isEmpty() ? ShortName(Russian) : otherLong;
    }
    void SetShortNameRu(const QString& value);
    const QString& Formula() const { return FFormula; }
    void SetFormula(const QString& value);
    int Color() const { return FColor; }
    void SetColor(int value);
    double AtomicMass() const { return FAtomicMass; }
    void SetAtomicMass(double value) { FAtomicMass = value; }
    const QVariant& AdditionalParam() const { return FAdditionalParam; }
    void SetAdditionalParam(const QVariant& value) { FAdditionalParam = value; }
    const TMaterailChanges& MaterialChanges() const { return FChange; }

    int ElementCount() const { return static_cast<int>(FElements.size()); }
    // nullptr outside 0 .. ElementCount - 1.
    TElement* GetElement(int idx);
    const TElement* GetElement(int idx) const;
    // The first element of atomic number z, or nullptr.
    TElement* ElementByNum(int z);
    // Appends the element unless one with the same symbol (ASCII case ignored) is there, in which
    // case the given element is discarded and nullptr returned. Marks mchElements either way.
    TElement* AddElement(std::unique_ptr<TElement> element);
    void ClearElements() { FElements.clear(); }

    // Names, mass numbers and tables of every element from the databases (dbAbs when given, else
    // db); removes mchElements.
    void CorrectElements(TDbConnection& db, TDbConnection* dbAbs, bool onName);

    // Total, photoelectric and pair tables of the material from those of its elements.
    void CalcAbsorption();
    void CalcPhotoelectricSections();
    void CalcPairSections();
    const TLinesList& SectionList() const { return FSectionList; }
    TLinesList& SectionList() { return FSectionList; }
    const TLinesList& PhotoelectricSection() const { return FPhotoelectricSection; }
    const TLinesList& PairSection() const { return FPairSection; }

    // Values of the three tables at energyKeV (log-log interpolation), cm2/g.
    double GetSection(double energyKeV) const { return FSectionList.InterpolateSection(energyKeV); }
    double GetPhotoelectricSection(double energyKeV) const
    {
        return FPhotoelectricSection.InterpolateSection(energyKeV);
    }
    double GetPairSection(double energyKeV) const { return FPairSection.InterpolateSection(energyKeV); }
    // Replaces the lines of target by copies of the total table; false when target is null.
    bool GetSection(TLinesList* target) const;
    // Sets every line's Section to the total coefficient at the line's Energy, which is in keV.
    void FindCoeff(TLinesList& lines) const;

    // A JSON description (ValidMaterial) through LoadFromString, otherwise a database load by name.
    bool Load(const QString& material, TDbConnection& db, TDbConnection* dbAbs, bool additionalSections);
    // Reads the JSON description: "Name" (all four names), "Ro", optional "Mass", and "Compound", an
    // array of objects whose keys are atomic numbers or symbols and whose values are mass fractions;
    // the elements are read from the databases. Text that is not such a description gives false and
    // changes nothing.
    bool LoadFromString(const QString& description, TDbConnection* db, TDbConnection* dbAbs, bool additionalSections);
    QString SaveToString(TLanguage language) const;
    nlohmann::ordered_json SaveToSuperObject(TLanguage language) const;
    // True when the text parses as a JSON object with "Name", "Ro" and "Compound".
    static bool ValidMaterial(const QString& description);

    // One line of a .dat file: "short name;formula;long name;density;Z;fraction;Z;fraction..."
    // (runs of ';' count as one; "-" for no formula or long name, which then stay as they were).
    // Elements carry only Z and fraction. EConvertError for a density that is not a number; the
    // material is then unchanged.
    void LoadFromDat(const QString& line);
    // A material from the name=value lines of a detector .in file: the name, the density, the
    // element count and, per element i, "<zField>[i] " and "<fractionField>[i] ". False when a
    // number does not convert (the elements read so far stay).
    bool LoadFromInFile(const QString& materialField, const QString& densityField, const QString& elCountField,
                        const QString& zField, const QString& fractionField, const QStringList& inFile);

    // Database storage (LMaterialsDB.cpp).
    bool LoadFromDB(const QString& name, TDbConnection& db, TDbConnection* dbAbs, bool additionalSections);
    bool LoadFromDB(int number, TDbConnection& db, TDbConnection* dbAbs, bool additionalSections);
    void LoadCompound(TDbConnection& db, TDbConnection* dbAbs, TMaterialInfo info);
    // Stores the material under its Russian short name (English when that is empty), replacing the
    // row and composition of a material stored under that name, or as a new material with the next
    // free number (which the material then takes), in one transaction. Returns the row's number, or
    // -1 when both short names are empty (nothing is stored).
    int SaveToDB(TDbConnection& db);
    // As SaveToDB, but the row with number idx is replaced when there is one.
    int SaveToDBByIdx(int idx, TDbConnection& db);
    // Always a new row with the next free number.
    int SaveCopyToDB(TDbConnection& db);
    // Removes the row and composition of the material's number.
    void DeleteFromDB(TDbConnection& db);

private:
    friend class TMaterialList;
    void SetProperty(QString& field, const QString& value);
    void CalcWeightedSections(TLinesList& target, TLinesList& (TElement::*source)());
    int SaveRow(TDbConnection& db, const std::function<int()>& findExisting);

    int FNumber = -1;
    std::vector<std::unique_ptr<TElement>> FElements;
    double FDensity = 0;
    QString FLongNameEn;
    QString FLongNameRu;
    QString FShortNameEn;
    QString FShortNameRu;
    QString FFormula;
    int FColor = 0;
    TLinesList FSectionList;
    TLinesList FPhotoelectricSection;
    TLinesList FPairSection;
    TMaterailChanges FChange;
    double FAtomicMass = 0;
    QVariant FAdditionalParam;
};

// Equal texts when ASCII letters are compared without regard to case (other characters exactly).
bool SameTextAscii(const QString& a, const QString& b);

// Same elements by atomic number, and every fraction of a within tolerance (relative to a's
// fraction) of b's; a zero fraction in a matches any. False when either is null.
bool SameComposition(const TMaterial* a, const TMaterial* b, double tolerance);

class TMaterialList
{
public:
    TMaterialList() = default;
    TMaterialList(const TMaterialList& other);
    TMaterialList& operator=(const TMaterialList& other);
    TMaterialList(TMaterialList&&) noexcept = default;
    TMaterialList& operator=(TMaterialList&&) noexcept = default;
    void CopyFrom(const TMaterialList* other);

    int MaterialCount() const { return static_cast<int>(FMaterials.size()); }
    TMaterial* GetMaterial(int idx);
    const TMaterial* GetMaterial(int idx) const;
    TMaterial* AddMaterial(std::unique_ptr<TMaterial> material);
    // Removes the material from the list and hands it to the caller (nullptr outside the list).
    std::unique_ptr<TMaterial> DeleteMaterial(int idx);
    void ClearMaterials() { FMaterials.clear(); }

    // The first material whose ShortNameEn, LongNameEn, ShortNameRu or LongNameRu equals the name,
    // case ignored; idx is its index or -1.
    bool HasMaterial(const QString& name, int& idx) const;
    // Whether a material of the list has the same composition (tolerance 0.001).
    bool HasMaterial(const TMaterial& material) const;
    QString MaterialNameByComp(const TMaterial& material) const;
    // Empty, "not essential", a JSON description or the name of a material of the list.
    bool IsValidMaterial(const QString& description) const;
    // Short names in list order: Russian for "Russian", English otherwise.
    void GetMaterials(QStringList& names, const QString& language) const;
    void CorrectElements(TDbConnection& db, TDbConnection* dbAbs);
    // Appends a material per line of a .dat file (blank lines skipped); nothing when the file does
    // not exist. EConvertError from a line stops the load (materials read before stay);
    // EMaterialError when the file exists but cannot be read.
    void LoadFromDat(const QString& fileName);

    // Database storage (LMaterialsDB.cpp).
    void LoadFromDB(TDbConnection& db, TDbConnection* dbAbs, TLanguage language, TMaterialInfo info);
    void LoadNamesFromDB(TDbConnection& db, TLanguage language);
    void LoadNamesFromDB(TDbConnection& db, int elementNumber, TLanguage language);
    void LoadNamesFromDB(TDbConnection& db, const std::vector<int>& elementNumbers, TLanguage language);

private:
    std::vector<std::unique_ptr<TMaterial>> FMaterials;
};
