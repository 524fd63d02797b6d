#pragma once
// The detector editor's material library and layer materials.
//
// MatLibrary is the whole materials database (Materials, Compounds, Elements) read once into memory;
// a Matter is one library material; a MatWorking is the material of one layer: a mixture of library
// materials with relative weights, from which it derives the gross composition (mass fractions by
// ascending atomic number, summing to 1), the density, electrons per gram and per cm3 and the
// effective atomic number. Densities g/cm3, atomic masses g/mol.

#include "DbConnection.h"
#include "LFormatNIVO.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace bovral {

// A library that cannot be read or changed; the message names the table or material at fault.
class EMatLibraryError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct TElementEntry
{
    QString SymbolicName;
    QString NameRu;
    double AtomicMass = 0; // g/mol
};

// One element of a composition; the atomic mass travels with it so that a copied material can
// compute its electron densities on its own.
struct TMatterElement
{
    int Z = 0;
    double Fraction = 0;   // mass fraction
    double AtomicMass = 0; // g/mol

    friend bool operator==(const TMatterElement&, const TMatterElement&) = default;
};

struct Matter
{
    int Number = -1; // Materials.Number
    QString LongNameRu, ShortNameRu, LongNameEn, ShortNameEn, Formula;
    double Density = 0;
    std::vector<TMatterElement> Elements; // in the order of its Compounds rows
    bool Arch = false;                    // built in: cannot be removed

    friend bool operator==(const Matter&, const Matter&) = default;
};

// The long name of a library or layer material to show in a language: the name in that language, or
// the other language's where it has none there.
template <typename M> const QString& LongNameIn(const M& material, bool russian)
{
    return MaterialNames::InLanguage(russian, material.LongNameRu, material.LongNameEn);
}

class MatWorking
{
public:
    QString LongNameRu, ShortNameRu, LongNameEn, ShortNameEn, Formula;

    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    const Matter& Component(int i) const { return FComponents.at(static_cast<std::size_t>(i)); }
    double Weight(int i) const { return FWeights.at(static_cast<std::size_t>(i)); }
    double Density() const { return FDensity; }
    // The stored density replaces the one computed from the components (until they next change).
    void SetDensity(double density) { FDensity = density; }
    double ElectronsPerGram() const { return FElectronsPerGram; }
    double ElectronsPerCm3() const { return FElectronsPerGram * FDensity; }
    double EffectiveZ() const { return FEffectiveZ; }
    // The gross composition: ascending Z, fractions summing to 1.
    const std::vector<TMatterElement>& Elements() const { return FElements; }
    int ElementCount() const { return static_cast<int>(FElements.size()); }

    // Appends a copy of the material with its relative weight: the first component gives the layer
    // its four names; a further one names it "Смесь" / "Mixture". Then recomputes.
    void AddComponent(const Matter& material, double weight);
    // Removes one component (an index outside the list does nothing) and recomputes; with none left
    // the names and every value become empty, with one left the layer takes its names again.
    void RemoveComponent(int index);
    void Clear();

    friend bool operator==(const MatWorking&, const MatWorking&) = default;

private:
    void Recompute();

    std::vector<Matter> FComponents;
    std::vector<double> FWeights;
    double FDensity = 0;
    double FElectronsPerGram = 0;
    double FEffectiveZ = 0;
    std::vector<TMatterElement> FElements;
};

class MatLibrary
{
public:
    MatLibrary() = default;
    // Reads the library from the materials database open on db, which stays with the caller (it is
    // used again by AddMaterial and RemoveMaterial). Elements take their slot by Number (Z); rows
    // outside 1..120 are skipped. A material whose composition names an element the Elements
    // table lacks is left out and reported in Warnings(). Throws EDatabaseError on a database
    // error.
    explicit MatLibrary(TDbConnection& db);

    int MaterialCount() const { return static_cast<int>(FMaterials.size()); }
    const Matter& Material(int i) const { return FMaterials.at(static_cast<std::size_t>(i)); }
    const std::vector<Matter>& Materials() const { return FMaterials; }
    const std::vector<TElementEntry>& Elements() const { return FElements; }
    // The element of atomic number z, or nullptr.
    const TElementEntry* Element(int z) const;
    const QStringList& Warnings() const { return FWarnings; }

    // The material of that name: the English long names are searched first, then the English short
    // names, the Russian long and the Russian short names; the first column that holds the name
    // decides and within it the last material. Nothing when no material has the name.
    std::optional<int> FindByName(const QString& name) const;
    // No material has this Russian long name (case counts).
    bool IsNameFree(const QString& longNameRu) const;

    // Stores the mixture as a new library material (the smallest free number, built-in false) in one
    // transaction, then appends it to the list; returns its index. Throws EMatLibraryError without a
    // database or with no composition, EDatabaseError when the database refuses (nothing changed).
    int AddMaterial(const MatWorking& mixture, const QString& formula, const QString& shortNameRu);
    // Removes a material that is not built in from the database (its composition with it, in one
    // transaction) and from the list. False for a built-in material (nothing changes).
    bool RemoveMaterial(int index);

private:
    TDbConnection* FDb = nullptr;
    std::vector<TElementEntry> FElements; // slot z - 1
    std::vector<Matter> FMaterials;
    QStringList FWarnings;
};

} // namespace bovral
