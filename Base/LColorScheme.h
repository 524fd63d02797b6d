#pragma once
// Colours of nuclides in plots and tables: a name seen for the first time gets the next of seven
// contrast colours chosen against the background, the same name always the same colour. A scheme
// bound to an INI file keeps its assignments in the section "ColorSheme".

#include "LContrastColor.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class TIniFile;

enum class TSchemeType : std::uint8_t
{
    stContrast, // colours kept in memory only
    stLoad,     // read from and saved to an INI file
};

struct TShemeNuclide
{
    QString FName;
    TColor FColor = 0;
};

class TColorScheme
{
public:
    // An in-memory scheme against a white background.
    TColorScheme();
    // A scheme bound to AIniFile (not owned), with the entries the file holds.
    explicit TColorScheme(TIniFile* AIniFile);

    static constexpr int ContrastCount = 7;

    // The colour of the name (names compare ignoring the case of Latin letters; every name holding
    // "Unid" shares one colour); a new name gets the next contrast colour.
    TColor GetColor(const QString& NucName);
    // Changes the colour of an existing entry; nothing for a name without entry.
    void SetColor(const QString& NucName, TColor NucColor);
    // A new background: new contrast colours, shuffled; existing entries keep theirs.
    void SetMainColor(TColor FonColor);
    void ClearColorSheme() { FSchemeList.clear(); }
    // Removes later entries whose names repeat an earlier one (the first keeps its colour).
    void EraseSameNames();
    // Replaces the section of a bound scheme by its entries and saves the file.
    void SaveSheme();

    TSchemeType SchemeType() const { return FSchemeType; }
    const std::vector<TShemeNuclide>& Entries() const { return FSchemeList; }
    const std::array<TColor, ContrastCount>& ContrastSheme2() const { return FContrastSheme2; }

private:
    int IndexOfName(const QString& Name) const;
    void LoadScheme();
    void MakeContrastColors();
    void Shuffle();

    int FLastNumber = 0;
    TSchemeType FSchemeType = TSchemeType::stContrast;
    std::vector<TShemeNuclide> FSchemeList;
    TIniFile* FIniFile = nullptr;
    TColor FFonColor = RGBColor(255, 255, 255);
    std::array<TColor, ContrastCount> FContrastSheme2{};
};
