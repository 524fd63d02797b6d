/*
 * Keeps the spectra in insertion order, each paired with a key, and produces the texts shown for
 * them. An index is only a current position and shifts when an earlier source is removed, while a
 * key stays with its source, so lasting references go through IndexOfKey. Lookups are linear
 * scans.
 */
#include "SourceList.h"

#include "DateTimeFormat.h"

#include <QDate>

// The pointer is borrowed: the list keeps ownership, and removing the source or clearing the list
// invalidates it.
TEnergySpectrum* TSourceList::Source(int index)
{
    return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].Source.get() : nullptr;
}

const TEnergySpectrum* TSourceList::Source(int index) const
{
    return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].Source.get() : nullptr;
}

// 0 means no source, since keys start at 1.
TSourceKey TSourceList::Key(int index) const
{
    return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].Key : 0;
}

int TSourceList::IndexOfKey(TSourceKey key) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[static_cast<std::size_t>(i)].Key == key)
            return i;
    return -1;
}

int TSourceList::IndexOfId(int nEnergySpectrum) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[static_cast<std::size_t>(i)].Source->N_EnergySpectrum == nEnergySpectrum)
            return i;
    return -1;
}

// The match is exact, including case.
bool TSourceList::ContainsName(const QString& name) const
{
    for (const TItem& item : FItems)
        if (item.Source->Name == name)
            return true;
    return false;
}

TSourceKey TSourceList::Add(std::unique_ptr<TEnergySpectrum> source)
{
    if (!source)
        return 0;
    // The counter only moves forward, here: after keys 1 and 2, removing 2 still makes the next
    // key 3.
    const TSourceKey key = FNextKey++;
    FItems.push_back({key, std::move(source)});
    return key;
}

bool TSourceList::Remove(int index)
{
    if (index < 0 || index >= Count())
        return false;
    FItems.erase(FItems.begin() + index);
    return true;
}

// Case matters: "Bq/kg" counts as per kilogram, "Bq/KG" does not.
bool TSourceList::PerKilogram(const TEnergySpectrum& source)
{
    return source.Comment.contains(QStringLiteral("кг")) || source.Comment.contains(QLatin1String("kg"));
}

QString TSourceList::SourceText(const TEnergySpectrum& source, int column, bool russian)
{
    // The language affects only the unit column; a column other than 0 and 1 gives empty text.
    if (column == 0)
        return source.Name.isEmpty() ? source.GetNuclideNames() : source.Name;
    if (column == 1 && russian)
        return PerKilogram(source) ? QStringLiteral("Бк/кг") : QStringLiteral("Бк");
    if (column == 1)
        return PerKilogram(source) ? QStringLiteral("Bq/kg") : QStringLiteral("Bq");
    return {};
}

namespace {

QString ShortDate(double days)
{
    return DateTimeToQDateTime(days).date().toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

QString TSourceList::NuclideText(const TNuclide& nuclide, int column)
{
    if (column == 0)
        return nuclide.Name;
    if (column == 1) {
        // Five significant digits, a signed exponent of at least two digits: 1.2340E+03.
        const QString activity = QString::asprintf("%.4E", static_cast<double>(nuclide.Activity));
        return QStringLiteral("%1(%2-%3)").arg(activity, ShortDate(nuclide.AttestationDate), ShortDate(nuclide.MeasurementDate));
    }
    return {};
}

// Writes into the existing object, so a source held by a list keeps its key and position, and
// parts that refer to it stay attached.
void ApplyEdit(TEnergySpectrum& source, const TEnergySpectrum& edited)
{
    source.Name = edited.Name;
    source.LineText = edited.LineText;
    source.Nuclides = edited.Nuclides;
}
