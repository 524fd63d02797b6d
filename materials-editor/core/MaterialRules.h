#pragma once
// What Tessarin lets into the materials database and takes out of it: compositions from element
// values and from mixtures of materials, the checks a material passes before it is stored, the
// protection of built-in materials and of materials that detectors and collimators use, and the
// material given on the command line ("-add").

#include "DbConnection.h"
#include "FormulaParser.h"
#include "LMaterials.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// A material or composition Tessarin refuses; the message says why, in the program's language, and
// English() in English (the command line's language).
class ETessarinRefusal : public std::runtime_error {
public:
    explicit ETessarinRefusal(const QString& message, const QString& english = QString())
        : std::runtime_error(message.toStdString()), FEnglish(english.isEmpty() ? message : english)
    {
    }
    const QString& English() const { return FEnglish; }

private:
    QString FEnglish;
};

// How far the fractions given for a material may sum away from 1 before they are refused rather
// than normalised.
inline constexpr double kFractionSumTolerance = 0.01;

// The element of an atomic number with its data from the database, or nullptr.
using TElementByNumber = std::function<std::unique_ptr<TElement>(int z, double part)>;
// A material of the database by name with its composition, or nullptr.
using TMaterialByName = std::function<std::unique_ptr<TMaterial>(const QString& name)>;

struct TElementValue {
    int Z = 0;
    double Value = 0; // any positive weight: the fractions are the values over their sum
};
struct TMixtureShare {
    QString Name;
    double Share = 0;
};

// Elements with mass fractions value / sum. Refused: no row, a row without element, an element
// twice, a negative value, a sum of 0, an atomic number the database does not know.
std::vector<std::unique_ptr<TElement>> ElementsFromValues(const std::vector<TElementValue>& rows,
                                                          const TElementByNumber& element);
// The composition of a mixture: each material's fractions times its share over the sum of the
// shares. Refused: no row, an unknown material (named), a negative share, a sum of 0.
std::vector<std::unique_ptr<TElement>> MixMaterials(const std::vector<TMixtureShare>& rows,
                                                    const TMaterialByName& material);
// What a user is told when the values or shares of a composition did not sum to 1 and were scaled
// by their sum (the composition's fractions are each value over the sum): empty when they summed to
// 1 within what stored fractions shown to 5 decimals in ten rows may lose (0.0001).
QString ShareSumNote(double sum);
// Fractions that sum to 1 within kFractionSumTolerance are scaled to sum to 1 exactly; otherwise,
// or when one is not positive, ETessarinRefusal naming the sum.
void NormaliseFractions(TMaterial& material);
// ETessarinRefusal when the material may not be stored: no short name, a density not in
// (0, 100] g/cm3, no elements, fractions not summing to 1.
void ValidateMaterial(const TMaterial& material);

// The materials database with the detector and collimator databases that may use its materials.
class TMaterialStore {
public:
    // hardware: the detectors and collimators databases (those that could be opened; may be empty).
    TMaterialStore(TDbConnection& materials, TDbConnection* absorptions, std::vector<TDbConnection*> hardware);

    TDbConnection& Materials() { return FMaterials; }
    TDbConnection* Absorptions() { return FAbsorptions; }

    bool IsBuiltIn(int number);
    // Where detectors or collimators use the material (one text per use; empty when unused).
    QStringList Uses(int number);
    // The number of the material stored under the short name the material would be saved under
    // (Russian, else English), or -1.
    int NumberByShortName(const TMaterial& material);

    // Saves an edited material: a material with a number updates that row (also when its name
    // changed), a new one is inserted. Refused before anything is written: invalid material
    // (ValidateMaterial), a built-in or used material, a new material whose short name is taken.
    // Returns the material's number.
    int SaveEdited(TMaterial& material);
    // Stores a material under its short name: the material of that name is updated, else a new
    // one inserted (the command line's "-add"). Refused as SaveEdited. updated tells which.
    int SaveByName(TMaterial& material, bool& updated);
    // Deletes a material; refused for a built-in or used material.
    void Delete(int number);

    TElementByNumber ElementLookup();
    // Elements by symbol with the atomic masses of the Elements table, for formulas.
    TElementBySymbol SymbolLookup();
    TMaterialByName MaterialLookup();

private:
    void RefuseProtected(int number);

    TDbConnection& FMaterials;
    TDbConnection* FAbsorptions;
    std::vector<TDbConnection*> FHardware;
};

// The material of the command line: the JSON form of a material, or the list
// "short name ru;long name ru;short name en;long name en;density;Z;fraction;Z;fraction..." (runs
// of ';' count as one; a fraction may use ',' for the decimal point; a trailing Z without fraction
// is ignored; an element given twice keeps its first fraction). Refused with a message: fewer than
// five fields, a density or fraction that is not a number, an atomic number that is not a whole
// number or unknown, fractions that do not sum to 1.
std::unique_ptr<TMaterial> MaterialFromCommandLine(const QString& text, TMaterialStore& store);

// The value that follows the last "-add" or "-a" (any letter case) of the arguments; nothing when
// there is none. present tells whether the key occurs at all (also without a value).
std::optional<QString> AddArgument(const QStringList& arguments, bool* present = nullptr);
