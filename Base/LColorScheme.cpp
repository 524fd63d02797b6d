/*
 * Assigns colours to nuclide names and optionally keeps them in an INI file. A lookup scans the
 * entry list; an unknown name takes the next colour of a shuffled table and is appended, so the
 * eighth new name reuses the first colour. Changing the background rebuilds the table but leaves
 * assigned entries alone. A bound scheme loads in its constructor and writes only when SaveSheme
 * is called, so the INI object must outlive that use.
 */
#include "LColorScheme.h"

#include "IniFile.h"
#include "TextWords.h"

#include <chrono>
#include <random>

namespace {

// These strings, with their spelling, are the keys in existing settings files; changing them would
// orphan stored colours.
const QString kSection = QStringLiteral("ColorSheme");
const QString kCount = QStringLiteral("NumKNuclids");
const QString kUnid = QStringLiteral("Unid");

// Entry keys; the name key ends with a space, as the settings files have always written it.
QString NameKey(int i)
{
    return QStringLiteral("NumKNuclid_%1_Name ").arg(i);
}
QString ColorKey(int i)
{
    return QStringLiteral("NumKNuclid_%1_Color").arg(i);
}

} // namespace

TColorScheme::TColorScheme()
{
    MakeContrastColors();
}

// A null file is accepted: loading and saving then do nothing.
TColorScheme::TColorScheme(TIniFile* AIniFile) : FSchemeType(TSchemeType::stLoad), FIniFile(AIniFile)
{
    MakeContrastColors();
    LoadScheme();
}

void TColorScheme::MakeContrastColors()
{
    // The target array has a fixed size, so no more than ContrastCount colours may come back here.
    const std::vector<TColor> colors = ContrastColors(FFonColor, ContrastCount);
    std::copy(colors.begin(), colors.end(), FContrastSheme2.begin());
    Shuffle();
}

void TColorScheme::Shuffle()
{
    // One generator serves all schemes and is seeded once from the clock, so the colour order
    // differs between runs.
    static std::mt19937 generator(
        static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int i = ContrastCount - 1; i >= 1; --i) {
        std::uniform_int_distribution<int> pick(0, i);
        std::swap(FContrastSheme2[static_cast<std::size_t>(i)],
                  FContrastSheme2[static_cast<std::size_t>(pick(generator))]);
    }
}

int TColorScheme::IndexOfName(const QString& Name) const
{
    for (int i = 0; i < static_cast<int>(FSchemeList.size()); ++i) {
        const QString& entry = FSchemeList[static_cast<std::size_t>(i)].FName;
        // The second test makes different names holding the "Unid" marker share one entry; unlike
        // the first, it is case-sensitive.
        if (SameTextLatin(entry, Name) || (entry.contains(kUnid) && Name.contains(kUnid)))
            return i;
    }
    return -1;
}

TColor TColorScheme::GetColor(const QString& NucName)
{
    const int i = IndexOfName(NucName);
    if (i >= 0)
        return FSchemeList[static_cast<std::size_t>(i)].FColor;
    const TColor color = FContrastSheme2[static_cast<std::size_t>(FLastNumber)];
    FSchemeList.push_back({NucName, color});
    FLastNumber = (FLastNumber + 1) % ContrastCount;
    return color;
}

void TColorScheme::SetColor(const QString& NucName, TColor NucColor)
{
    const int i = IndexOfName(NucName);
    if (i >= 0)
        FSchemeList[static_cast<std::size_t>(i)].FColor = NucColor;
}

void TColorScheme::SetMainColor(TColor FonColor)
{
    FFonColor = FonColor;
    MakeContrastColors();
}

void TColorScheme::EraseSameNames()
{
    // Running k downwards keeps the indices still to be visited valid after an erase. For an empty
    // list the outer loop never starts, so size() - 1 is not evaluated.
    for (std::size_t i = 0; i < FSchemeList.size(); ++i)
        for (std::size_t k = FSchemeList.size() - 1; k > i; --k)
            if (SameTextLatin(FSchemeList[k].FName, FSchemeList[i].FName))
                FSchemeList.erase(FSchemeList.begin() + static_cast<std::ptrdiff_t>(k));
}

void TColorScheme::LoadScheme()
{
    if (!FIniFile)
        return;
    const int count = FIniFile->ReadInteger(kSection, kCount, 0);
    for (int i = 0; i < count; ++i) {
        QString name = FIniFile->ReadString(kSection, NameKey(i), QStringLiteral("AAA"));
        // Reduced to the bare marker so that EraseSameNames, which compares whole names, merges
        // these entries.
        if (name.contains(kUnid))
            name = kUnid;
        const TColor color =
            StringToColor(FIniFile->ReadString(kSection, ColorKey(i), QStringLiteral("clWhite")));
        FSchemeList.push_back({name, color});
    }
    if (count > 0)
        EraseSameNames();
}

void TColorScheme::SaveSheme()
{
    if (FSchemeType != TSchemeType::stLoad || !FIniFile)
        return;
    // Clearing the section first removes numbered keys left from a longer list.
    FIniFile->EraseSection(kSection);
    FIniFile->WriteInteger(kSection, kCount, static_cast<int>(FSchemeList.size()));
    for (int i = 0; i < static_cast<int>(FSchemeList.size()); ++i) {
        const TShemeNuclide& entry = FSchemeList[static_cast<std::size_t>(i)];
        FIniFile->WriteString(kSection, NameKey(i), entry.FName);
        FIniFile->WriteString(kSection, ColorKey(i), ColorToString(entry.FColor));
    }
    FIniFile->UpdateFile();
}
