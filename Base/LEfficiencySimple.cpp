/*
 * Keeps an owned, ordered list of counting geometries with their efficiencies and moves it between
 * memory and one section of a settings file. Lookups by name are linear first-match searches, so
 * duplicates may coexist and the earliest one answers. Loading parses the whole section before it
 * touches the list. Saving rewrites the section and folds names marked with "*" back to their base
 * names.
 */
#include "LEfficiencySimple.h"

#include "IniFile.h"
#include "TextWords.h"

#include <algorithm>

namespace {

const QString kSection = QStringLiteral("Dovazovizi");

// Shared by LoadFromIni and SaveToIni, so both use the same number format.
const TFormatSettings& FileFormat()
{
    static const TFormatSettings settings;
    return settings;
}

} // namespace

void TSimpleEffList::Add(std::unique_ptr<TSimpleEff> ASimpleEff)
{
    // Null is dropped here because the other methods dereference the items unchecked.
    if (ASimpleEff)
        FItems.push_back(std::move(ASimpleEff));
}

void TSimpleEffList::DeleteGeometry(const QString& AGeometry)
{
    const auto it =
        std::find_if(FItems.begin(), FItems.end(), [&](const auto& e) { return e->Geometry() == AGeometry; });
    if (it != FItems.end())
        FItems.erase(it);
}

TSimpleEff* TSimpleEffList::GetEff(const QString& Geometry) const
{
    // The list keeps ownership; the pointer survives later Add calls but not the deletion of its
    // item.
    for (const auto& e : FItems)
        if (e->Geometry() == Geometry)
            return e.get();
    return nullptr;
}

bool TSimpleEffList::EffByGeometry(const QString& AGeometry, double& AEff, double& AdEff) const
{
    const TSimpleEff* item = GetEff(AGeometry);
    if (!item)
        return false;
    AEff = item->Eff();
    AdEff = item->dEff();
    return true;
}

QString TSimpleEffList::GeometryByIndex(int I) const
{
    return I >= 0 && I < GeometriesCount() ? FItems[static_cast<std::size_t>(I)]->Geometry() : QString();
}

QStringList TSimpleEffList::FillGeometryList() const
{
    QStringList geometries;
    for (const auto& e : FItems)
        geometries.append(e->Geometry());
    return geometries;
}

void TSimpleEffList::LoadFromIni(const TIniFile& IniFile)
{
    // Items collect here first, so a bad value throws before FItems changes.
    std::vector<std::unique_ptr<TSimpleEff>> read;
    for (const QString& key : IniFile.ReadSection(kSection)) {
        const QString value = IniFile.ReadString(kSection, key, QStringLiteral("1.0 100.0"));
        const auto number = [&](int n, const char* what) {
            // "0.05  0.002" gives efficiency 0.05 as word 1 and uncertainty 0.002 as word 2.
            const QString word = ExtractWord(n, value, u" ");
            double x = 0;
            if (!TryStrToFloat(word, x, FileFormat()))
                throw ESimpleEffError(
                    QStringLiteral("Section \"%1\", geometry \"%2\": %3 \"%4\" is not a number")
                        .arg(kSection, key, QLatin1String(what), word)
                        .toStdString());
            return x;
        };
        const double eff = number(1, "efficiency");
        const double dEff = number(2, "uncertainty");
        read.push_back(std::make_unique<TSimpleEff>(key, eff, dEff));
    }
    for (auto& e : read)
        FItems.push_back(std::move(e));
}

void TSimpleEffList::SaveToIni(TIniFile& IniFile, int Idx) const
{
    IniFile.EraseSection(kSection);
    for (int k = 0; k < GeometriesCount(); ++k) {
        const TSimpleEff& item = *FItems[static_cast<std::size_t>(k)];
        QString key = item.Geometry();
        const qsizetype star = key.indexOf(u'*');
        if (star >= 0) {
            key = key.left(star);
            // With "Petri" and "Petri*" listed, "Petri*" is written as "Petri" only if it is the
            // item at Idx.
            if (k != Idx && GetEff(key))
                continue;
        }
        IniFile.WriteString(kSection, key,
                            FloatToStr(item.Eff(), FileFormat()) + QStringLiteral("  ") +
                                FloatToStr(item.dEff(), FileFormat()));
    }
}
