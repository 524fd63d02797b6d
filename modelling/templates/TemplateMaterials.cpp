/*
 * Builds an in-memory list of materials, either from the database or from given entries, and
 * answers name lookups from it. The list is filled in the constructors and not changed later, so
 * the pointers from Find stay valid as long as the object. Density and Load both resolve a name
 * through Find; Load then goes back to the database with the entry's number.
 */
#include "TemplateMaterials.h"

#include "DbConnection.h"
#include "LMaterials.h"

#include <algorithm>

TTemplateMaterials::TTemplateMaterials(TDbConnection& materials) : FDb(&materials)
{
    TMaterialList list;
    list.LoadNamesFromDB(materials, TLanguage::lnEnglish);
    for (int i = 0; i < list.MaterialCount(); ++i) {
        const TMaterial* m = list.GetMaterial(i);
        FEntries.push_back({m->Number(), m->ShortNameRu(), m->ShortNameEn(), m->LongNameRu(), m->LongNameEn(), m->Density()});
    }
}

TTemplateMaterials::TTemplateMaterials(std::vector<TEntry> entries) : FEntries(std::move(entries)) {}

QStringList TTemplateMaterials::Names(TEditorLanguage language) const
{
    QStringList names;
    for (const TEntry& e : FEntries) {
        // An entry without a name in one language can fall back to the other, so two entries may
        // give the same text; the name is listed once.
        const QString name = NameIn(e, language);
        if (!name.isEmpty() && !SameTextAscii(name, QStringLiteral("not essential")) && !names.contains(name))
            names << name;
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::localeAwareCompare(a, b) < 0;
    });
    return names;
}

const TTemplateMaterials::TEntry* TTemplateMaterials::Find(const QString& name) const
{
    if (name.trimmed().isEmpty())
        return nullptr;
    // Short names of the whole list are tried before long ones, so an earlier entry's long name
    // cannot hide a later short name.
    for (const TEntry& e : FEntries)
        if (e.ShortRu == name || e.ShortEn == name)
            return &e;
    for (const TEntry& e : FEntries)
        if (e.LongEn == name)
            return &e;
    return nullptr;
}

std::optional<double> TTemplateMaterials::Density(const QString& name) const
{
    const TEntry* e = Find(name);
    if (!e)
        return std::nullopt;
    return e->Density;
}

QString TTemplateMaterials::NameIn(const TEntry& e, TEditorLanguage language)
{
    return MaterialNames::InLanguage(language == TEditorLanguage::Russian, e.ShortRu, e.ShortEn);
}

QString TTemplateMaterials::ShortName(const TMaterial& m, TEditorLanguage language)
{
    return m.ShortName(language == TEditorLanguage::Russian);
}

QString TTemplateMaterials::LongName(const TMaterial& m, TEditorLanguage language)
{
    return m.LongName(language == TEditorLanguage::Russian);
}

TMaterial TTemplateMaterials::Load(const QString& name) const
{
    // With a fixed list FDb is null, so a name that Find knows is refused as well.
    const TEntry* e = Find(name);
    if (!e || !FDb)
        throw ETemplateError(QStringLiteral("The materials database has no material named \"%1\"; add it with the "
                                            "materials editor first")
                                 .arg(name)
                                 .toStdString());
    return MaterialFromDatabase(e->Number, *FDb);
}
