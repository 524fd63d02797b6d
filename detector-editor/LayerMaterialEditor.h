#pragma once
// The layer material editor without its window: a copy of one layer's material that the user mixes
// from library materials, with its density and name; "Принять" hands it back to the layer, "Отмена"
// drops it. A layer of a record that may not be edited is shown read-only.

#include "BovralRecords.h"

#include <QString>

namespace bovral {

class TLayerMaterialEditor
{
public:
    TLayerMaterialEditor(TLayerKey key, const MatWorking& material, const MatLibrary& library, bool readOnly)
        : FKey(key), FMaterial(material), FLibrary(library), FReadOnly(readOnly)
    {
    }

    TLayerKey Key() const { return FKey; }
    const MatWorking& Material() const { return FMaterial; }
    bool ReadOnly() const { return FReadOnly; }

    enum class TAddResult
    {
        Added,
        NoMaterial, // no library material chosen
        BadWeight,  // not a positive number
        ReadOnly
    };
    // Adds the library material with the relative weight (typed text).
    TAddResult AddComponent(int libraryIndex, const QString& weightText);
    TAddResult AddComponent(int libraryIndex, double weight);
    bool RemoveComponent(int index);
    // Leaving the density field: a positive number becomes the density; false (and nothing changes)
    // otherwise.
    bool SetDensityText(const QString& text);
    // The name typed in the name field becomes the material's long name in both languages.
    void SetName(const QString& name);

    enum class TLibraryCheck
    {
        Ok,
        NeedsName, // empty or "Смесь"
        NameTaken
    };
    // Whether the material may be stored in the library under its name.
    TLibraryCheck CheckForLibrary() const;

    // The value texts of the window: a value that is not positive shows "0".
    static QString ValueText(double value, int digits);

private:
    TLayerKey FKey;
    MatWorking FMaterial;
    const MatLibrary& FLibrary;
    bool FReadOnly;
};

} // namespace bovral
