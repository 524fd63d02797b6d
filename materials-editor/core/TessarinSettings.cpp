/*
 * Carries the program's settings between the ini file and TTessarinSettings. Load starts from the
 * defaults and replaces them with usable stored values; Save writes the settings back, except the
 * two database names, which are only read. The dialog functions bypass the structure and go
 * straight to the ini file, but in the same MatterConfig section. Their keys must therefore differ
 * from those Load and Save use there, such as "Width" or "SortDirection".
 */
#include "TessarinSettings.h"

#include "IniFile.h"

namespace {
const QString kBase = QStringLiteral("BaseConfig");
const QString kMatter = QStringLiteral("MatterConfig");
const QString kCommon = QStringLiteral("Common");
// In this section the keys themselves are the data: each recent condition is stored as a key with
// an empty value.
const QString kRecent = QStringLiteral("RecentSearchElements");
} // namespace

const std::array<QString, kMaterialColumns>& ColumnSettingKeys()
{
    // The position is the column index, shared with ColumnVisible, ColumnWidths and the
    // "ColumnsWidth0", "ColumnsWidth1"... keys, so the order must stay that of the grid's columns.
    static const std::array<QString, kMaterialColumns> keys{
        QStringLiteral("Number"),      QStringLiteral("Color"),      QStringLiteral("ShortNameRu"),
        QStringLiteral("LongNameRu"),  QStringLiteral("ShortNameEn"), QStringLiteral("LongNameEn"),
        QStringLiteral("Density"),     QStringLiteral("AtomicMass"), QStringLiteral("Formula")};
    return keys;
}

QString LanguageOfLocale(const QLocale& locale)
{
    return locale.language() == QLocale::Russian ? QStringLiteral("Russian") : QStringLiteral("English");
}

// Resetting to the defaults first means that a second Load on the same object keeps nothing of the
// first; the recent conditions, which are appended, would otherwise pile up.
void TTessarinSettings::Load(const TIniFile& ini, const QLocale& UserLocale)
{
    *this = TTessarinSettings();
    // A blank name counts as missing and leaves the default in place.
    const QString material = ini.ReadString(kBase, QStringLiteral("MaterialName"), QString()).trimmed();
    if (!material.isEmpty())
        MaterialName = material;
    const QString absorption = ini.ReadString(kBase, QStringLiteral("AbsorptionName"), QString()).trimmed();
    if (!absorption.isEmpty())
        AbsorptionName = absorption;
    SelectedMaterial = ini.ReadInteger(kMatter, QStringLiteral("N_Matter"), 1);
    // The window rectangle is taken only when both sizes are positive: a width of 800 with a
    // height of 0 leaves the default, whatever Left and Top say.
    const int w = ini.ReadInteger(kMatter, QStringLiteral("Width"), 0);
    const int h = ini.ReadInteger(kMatter, QStringLiteral("Height"), 0);
    if (w > 0 && h > 0)
        Window = QRect(ini.ReadInteger(kMatter, QStringLiteral("Left"), 0), ini.ReadInteger(kMatter, QStringLiteral("Top"), 0), w, h);
    for (int i = 0; i < kMaterialColumns; ++i) {
        ColumnVisible[static_cast<std::size_t>(i)] = ini.ReadBool(kMatter, ColumnSettingKeys()[static_cast<std::size_t>(i)], true);
        // 0 stands for "no width stored"; Save does not write such widths.
        ColumnWidths[static_cast<std::size_t>(i)] = ini.ReadInteger(kMatter, QStringLiteral("ColumnsWidth%1").arg(i), 0);
    }
    FieldListShown = ini.ReadBool(kMatter, QStringLiteral("ColumnList"), true);
    CompoundWidth = ini.ReadInteger(kMatter, QStringLiteral("WidthCompound"), 0);
    // Only 1 means ascending; a missing key or any other number sorts descending.
    SortAscending = ini.ReadInteger(kMatter, QStringLiteral("SortDirection"), 0) == 1;
    SortColumn = ini.ReadInteger(kMatter, QStringLiteral("LastSortColumn"), 0);
    // The column is used as an index, so a number outside the grid's columns becomes 0.
    if (SortColumn < 0 || SortColumn >= kMaterialColumns)
        SortColumn = 0;
    const QString language = ini.ReadString(kCommon, QStringLiteral("Language"), QString()).trimmed();
    // The locale decides only while no language is stored. The comparison is exact, so "russian"
    // in lower case gives English.
    if (language.isEmpty())
        Language = LanguageOfLocale(UserLocale);
    else
        Language = language == QStringLiteral("Russian") ? QStringLiteral("Russian") : QStringLiteral("English");
    // Takes the first ten keys that are not blank, in the order ReadSection returns them; of
    // twelve, the last two are dropped and disappear from the file when Save next rewrites the
    // section.
    for (const QString& key : ini.ReadSection(kRecent))
        if (!key.trimmed().isEmpty() && RecentConditions.size() < 10)
            RecentConditions << key.trimmed();
}

void TTessarinSettings::Save(TIniFile& ini) const
{
    ini.WriteInteger(kMatter, QStringLiteral("N_Matter"), SelectedMaterial);
    // An empty rectangle is not written, so the position and size stored earlier stay in the file.
    if (!Window.isEmpty()) {
        ini.WriteInteger(kMatter, QStringLiteral("Left"), Window.left());
        ini.WriteInteger(kMatter, QStringLiteral("Top"), Window.top());
        ini.WriteInteger(kMatter, QStringLiteral("Width"), Window.width());
        ini.WriteInteger(kMatter, QStringLiteral("Height"), Window.height());
    }
    for (int i = 0; i < kMaterialColumns; ++i) {
        ini.WriteBool(kMatter, ColumnSettingKeys()[static_cast<std::size_t>(i)], ColumnVisible[static_cast<std::size_t>(i)]);
        // A width of 0 or less is skipped, which keeps an earlier stored width instead of
        // overwriting it.
        if (ColumnWidths[static_cast<std::size_t>(i)] > 0)
            ini.WriteInteger(kMatter, QStringLiteral("ColumnsWidth%1").arg(i), ColumnWidths[static_cast<std::size_t>(i)]);
    }
    ini.WriteBool(kMatter, QStringLiteral("ColumnList"), FieldListShown);
    if (CompoundWidth > 0)
        ini.WriteInteger(kMatter, QStringLiteral("WidthCompound"), CompoundWidth);
    ini.WriteInteger(kMatter, QStringLiteral("SortDirection"), SortAscending ? 1 : 0);
    ini.WriteInteger(kMatter, QStringLiteral("LastSortColumn"), SortColumn);
    ini.WriteString(kCommon, QStringLiteral("Language"), Language == QStringLiteral("Russian") ? Language : QStringLiteral("English"));
    QStringList recent;
    // Trimmed and freed of blanks as in Load, so that an unchanged list compares equal to the
    // stored keys below.
    for (const QString& text : RecentConditions)
        if (!text.trimmed().isEmpty())
            recent << text.trimmed();
    // Rewritten whole, and only when it changed: the settings are saved at every change the user makes.
    if (ini.ReadSection(kRecent) != recent || !ini.SectionExists(kRecent)) {
        // Erasing comes first because writing keys does not remove old ones: conditions no longer
        // in the list would stay.
        ini.EraseSection(kRecent);
        for (const QString& text : recent)
            ini.WriteString(kRecent, text, QString());
    }
}

int ReadDialogInt(const TIniFile& ini, const QString& key, int defaultValue)
{
    return ini.ReadInteger(kMatter, key, defaultValue);
}

double ReadDialogFloat(const TIniFile& ini, const QString& key, double defaultValue)
{
    return ini.ReadFloat(kMatter, key, defaultValue);
}

void WriteDialogInt(TIniFile& ini, const QString& key, int value)
{
    ini.WriteInteger(kMatter, key, value);
}

void WriteDialogFloat(TIniFile& ini, const QString& key, double value)
{
    ini.WriteFloat(kMatter, key, value);
}

QSize ReadDialogSize(const TIniFile& ini, const QString& name, const QSize& defaultSize)
{
    // The name is a key prefix: "Search" reads "SearchWidth" and "SearchHeight". Each falls back
    // to its own default, so one missing key does not discard the other.
    return QSize(ReadDialogInt(ini, name + QStringLiteral("Width"), defaultSize.width()),
                 ReadDialogInt(ini, name + QStringLiteral("Height"), defaultSize.height()));
}

void WriteDialogSize(TIniFile& ini, const QString& name, const QSize& size)
{
    // A failed write is dropped here and the caller is not told; if the width fails, the height is
    // not tried. WriteDialogInt and WriteDialogFloat called directly let the exception through.
    try {
        WriteDialogInt(ini, name + QStringLiteral("Width"), size.width());
        WriteDialogInt(ini, name + QStringLiteral("Height"), size.height());
    } catch (const std::exception&) {
    }
}
