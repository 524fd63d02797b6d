/*
 * Offers library materials for mixing into a layer and carries the chosen one, with its typed
 * weight, to the editor. The choice is kept as a library index that the text getters read through
 * at each call, giving empty results until something is chosen. Choose and LeaveWeight have to
 * succeed before Accept can, since there is no choice at first and the weight starts at 0.
 */
#include "MaterialChooser.h"

#include "DimensionRules.h"

#include <algorithm>

namespace bovral {

QString RoundText(double value)
{
    return value > 0 ? FormatValue(value) : QString();
}

std::vector<TMaterialChooser::TItem> TMaterialChooser::Items(bool russian) const
{
    std::vector<TItem> items;
    for (int i = 0; i < FLibrary.MaterialCount(); ++i) {
        const Matter& m = FLibrary.Material(i);
        // The comparison uses the Russian long name whichever language is shown.
        if (m.LongNameRu == FEditedName)
            continue;
        items.push_back({LongNameIn(m, russian), i});
    }
    // Each item carries its library index, so sorting does not change which material it means;
    // items with equal text stay in library order.
    std::stable_sort(items.begin(), items.end(),
                     [](const TItem& a, const TItem& b) { return QString::localeAwareCompare(a.Text, b.Text) < 0; });
    return items;
}

void TMaterialChooser::Choose(int libraryIndex)
{
    if (libraryIndex >= 0 && libraryIndex < FLibrary.MaterialCount())
        FChosen = libraryIndex;
}

QString TMaterialChooser::SecondName(bool russian) const
{
    return FChosen ? MaterialNames::Short(FLibrary.Material(*FChosen), russian) : QString();
}

QString TMaterialChooser::Formula() const
{
    return FChosen ? FLibrary.Material(*FChosen).Formula : QString();
}

QString TMaterialChooser::DensityText() const
{
    return FChosen ? RoundText(FLibrary.Material(*FChosen).Density) : QString();
}

std::vector<TMaterialChooser::TCompositionRow> TMaterialChooser::Composition() const
{
    std::vector<TCompositionRow> rows;
    if (!FChosen)
        return rows;
    for (const TMatterElement& e : FLibrary.Material(*FChosen).Elements) {
        if (e.Z == 0) {
            rows.push_back({});
            continue;
        }
        const TElementEntry* element = FLibrary.Element(e.Z);
        rows.push_back({QString::number(e.Z), element ? element->SymbolicName : QString(), FormatValue(e.Fraction * 100)});
    }
    return rows;
}

bool TMaterialChooser::Removable() const
{
    return FChosen && !FLibrary.Material(*FChosen).Arch;
}

QString TMaterialChooser::LeaveWeight(const QString& text)
{
    const std::optional<double> v = ParseNumber(text);
    if (v && *v > 0)
        FWeight = *v;
    // The text is made from the stored weight, so after refused input the field returns to the
    // last accepted value.
    return FormatValue(FWeight);
}

TMaterialChooser::TAccept TMaterialChooser::Accept(TLayerMaterialEditor& editor) const
{
    if (!FChosen)
        return TAccept::NoMaterial;
    if (!(FWeight > 0))
        return TAccept::BadWeight;
    return editor.AddComponent(*FChosen, FWeight) == TLayerMaterialEditor::TAddResult::Added ? TAccept::Added
                                                                                              : TAccept::NoMaterial;
}

} // namespace bovral
