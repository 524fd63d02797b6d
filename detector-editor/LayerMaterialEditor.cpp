/*
 * Applies the user's edits to a private copy of one layer's material, turning typed text into
 * numbers and refusing input the copy must not take. The mutators check the read-only flag before
 * they touch the copy; the copy itself recomputes its derived values when its components change.
 * The library is held by reference and only read here, so it must outlive the editor.
 */
#include "LayerMaterialEditor.h"

#include "DimensionRules.h"

namespace bovral {

TLayerMaterialEditor::TAddResult TLayerMaterialEditor::AddComponent(int libraryIndex, const QString& weightText)
{
    if (FReadOnly)
        return TAddResult::ReadOnly;
    const std::optional<double> weight = ParseNumber(weightText);
    // Text that does not parse becomes weight 0, which the other overload refuses, but only after
    // its index check: a bad index with bad text gives NoMaterial, not BadWeight.
    return AddComponent(libraryIndex, weight.value_or(0));
}

TLayerMaterialEditor::TAddResult TLayerMaterialEditor::AddComponent(int libraryIndex, double weight)
{
    if (FReadOnly)
        return TAddResult::ReadOnly;
    if (libraryIndex < 0 || libraryIndex >= FLibrary.MaterialCount())
        return TAddResult::NoMaterial;
    // The negated comparison also refuses NaN, which a test for weight <= 0 would let through.
    if (!(weight > 0))
        return TAddResult::BadWeight;
    FMaterial.AddComponent(FLibrary.Material(libraryIndex), weight);
    return TAddResult::Added;
}

bool TLayerMaterialEditor::RemoveComponent(int index)
{
    if (FReadOnly || index < 0 || index >= FMaterial.ComponentCount())
        return false;
    FMaterial.RemoveComponent(index);
    return true;
}

bool TLayerMaterialEditor::SetDensityText(const QString& text)
{
    const std::optional<double> v = ParseNumber(text);
    if (FReadOnly || !v || !(*v > 0))
        return false;
    FMaterial.SetDensity(*v);
    return true;
}

void TLayerMaterialEditor::SetName(const QString& name)
{
    // A name the user gives is the layer's one stored name: it stands in both languages.
    if (!FReadOnly)
        FMaterial.LongNameRu = FMaterial.LongNameEn = name;
}

TLayerMaterialEditor::TLibraryCheck TLayerMaterialEditor::CheckForLibrary() const
{
    const QString& name = FMaterial.LongNameRu;
    // Only the Russian long name is judged, and the placeholder given to a mixture of several
    // components counts as no name.
    if (name.trimmed().isEmpty() || name == QStringLiteral("Смесь"))
        return TLibraryCheck::NeedsName;
    if (!FLibrary.IsNameFree(name))
        return TLibraryCheck::NameTaken;
    return TLibraryCheck::Ok;
}

QString TLayerMaterialEditor::ValueText(double value, int digits)
{
    if (!(value > 0))
        return QStringLiteral("0");
    return QString::asprintf("%.*g", digits, value);
}

} // namespace bovral
