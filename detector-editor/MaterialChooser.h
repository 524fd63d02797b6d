#pragma once
// The material chooser of the layer material editor, without its window: the library materials
// offered (all but those named as the material being edited), the chosen material's second name,
// formula, density and composition, the relative weight typed for it, and adding it to the edited
// material.

#include "LayerMaterialEditor.h"

#include <QString>

#include <optional>
#include <vector>

namespace bovral {

// A positive value with six significant digits; a value that is not positive gives an empty text.
QString RoundText(double value);

class TMaterialChooser
{
public:
    // editedName: the edited material's own (stored) name.
    TMaterialChooser(const MatLibrary& library, QString editedName) : FLibrary(library), FEditedName(std::move(editedName)) {}

    struct TItem
    {
        QString Text;
        int Index; // in the library
    };
    // The materials offered, sorted by their text (the Russian or English long name; a material without
    // an English name shows its Russian one).
    std::vector<TItem> Items(bool russian) const;

    void Choose(int libraryIndex);
    std::optional<int> Chosen() const { return FChosen; }
    // The chosen material's short name in the language (the other language's where it has none).
    QString SecondName(bool russian) const;
    QString Formula() const;
    QString DensityText() const;
    struct TCompositionRow
    {
        QString Z, Symbol, Percent; // empty for an element entry without an atomic number
    };
    // One row per element of the chosen material, as many as it has.
    std::vector<TCompositionRow> Composition() const;
    // A material that is not built in may be removed from the library.
    bool Removable() const;

    double Weight() const { return FWeight; }
    // Leaving the weight field: a positive number becomes the weight; anything else keeps the previous
    // one. Returns the text the field shows.
    QString LeaveWeight(const QString& text);

    enum class TAccept
    {
        Added,
        NoMaterial,
        BadWeight // not positive: nothing is added
    };
    TAccept Accept(TLayerMaterialEditor& editor) const;

private:
    const MatLibrary& FLibrary;
    QString FEditedName;
    std::optional<int> FChosen;
    double FWeight = 0;
};

} // namespace bovral
