#pragma once
// The sources that can be attached to the parts of an object: energy spectra made of nuclides
// with activities and dates (or of an energy grid), each with its line text and its activity unit
// (Comment: "Bq", or a text holding "kg" / "кг" for activities per kilogram). The list owns them;
// every source has a key (TSourceKey) that parts use to name it, never reused while the program
// runs.

#include "SetupParts.h"

#include "IsoCalcEnergySpectrum.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TSourceList
{
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TEnergySpectrum* Source(int index);
    const TEnergySpectrum* Source(int index) const;
    TSourceKey Key(int index) const;
    int IndexOfKey(TSourceKey key) const;
    // Index of the first source with that stored number, or -1.
    int IndexOfId(int nEnergySpectrum) const;
    bool ContainsName(const QString& name) const;

    TSourceKey Add(std::unique_ptr<TEnergySpectrum> source);
    // Removes the source; false when the index is outside the list.
    bool Remove(int index);
    void Clear() { FItems.clear(); }

    // What the tree shows. Columns: 0 the name (or the nuclides' names when it has none), 1 the
    // unit ("Bq" or "Bq/kg", in Russian "Бк" or "Бк/кг"); for a nuclide: 0 its name, 1 "activity
    // (attestation date-measurement date)".
    static QString SourceText(const TEnergySpectrum& source, int column, bool russian = false);
    static QString NuclideText(const TNuclide& nuclide, int column);
    static bool PerKilogram(const TEnergySpectrum& source);

private:
    struct TItem
    {
        TSourceKey Key = 0;
        std::unique_ptr<TEnergySpectrum> Source;
    };
    std::vector<TItem> FItems;
    TSourceKey FNextKey = 1;
};

// What a source dialog gave back for an edited source: the name, nuclides and line text.
// The edited source keeps its unit text (Comment) and stored number.
void ApplyEdit(TEnergySpectrum& source, const TEnergySpectrum& edited);
