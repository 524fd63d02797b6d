#pragma once
// Tessarin's settings in "cont.ini" (shared with the container editor, which writes the language
// and the material to open before it starts Tessarin): the databases' base names, the material
// selected at start, the main window's placement, columns and sorting, the recent search conditions,
// the language, and the sizes and values the dialogs keep.

#include <QLocale>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>

class TIniFile;

inline constexpr int kMaterialColumns = 9;

struct TTessarinSettings {
    QString MaterialName = QStringLiteral("Materials");
    QString AbsorptionName = QStringLiteral("Absorptions");
    int SelectedMaterial = 1; // N_Matter
    QRect Window;             // empty: the design size
    // Visibility of Number, Color, ShortNameRu, LongNameRu, ShortNameEn, LongNameEn, Density,
    // AtomicMass, Formula.
    std::array<bool, kMaterialColumns> ColumnVisible{true, true, true, true, true, true, true, true, true};
    bool FieldListShown = true;
    int CompoundWidth = 0; // 0: design width
    bool SortAscending = false;
    int SortColumn = 0;
    std::array<int, kMaterialColumns> ColumnWidths{}; // 0: design width
    QString Language = QStringLiteral("Russian"); // Load: the locale's when the file names none
    QStringList RecentConditions; // newest first

    // Reads the settings; missing or empty values take the defaults. Without a language in the
    // file, the program speaks the language of the user's locale (UserLocale).
    void Load(const TIniFile& ini, const QLocale& UserLocale = QLocale::system());
    // Writes them back (the recent conditions' section is rewritten whole, empty entries left out).
    void Save(TIniFile& ini) const;
};

// The interface language for a locale: "Russian" in a Russian locale, else "English".
QString LanguageOfLocale(const QLocale& locale);

// The settings keys of the visibility of each grid column, in column order.
const std::array<QString, kMaterialColumns>& ColumnSettingKeys();

// Sizes and values the dialogs keep in section "MatterConfig".
int ReadDialogInt(const TIniFile& ini, const QString& key, int defaultValue);
double ReadDialogFloat(const TIniFile& ini, const QString& key, double defaultValue);
void WriteDialogInt(TIniFile& ini, const QString& key, int value);
void WriteDialogFloat(TIniFile& ini, const QString& key, double value);
// A dialog's size kept as "<name>Width" and "<name>Height".
QSize ReadDialogSize(const TIniFile& ini, const QString& name, const QSize& defaultSize);
// Writes it back; a settings file that cannot be written keeps the old size.
void WriteDialogSize(TIniFile& ini, const QString& name, const QSize& size);
