#pragma once
// The materials the template editor offers: every row of the Materials database with its short
// names and density, listed by short name in the editor's language. A part's material is chosen by
// name; an object is built only from materials the database holds (a typed name it does not know
// is refused at build time with a message saying so: a material without a composition would reach
// the generator without attenuation data).

#include "IsoObjects.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class TDbConnection;

enum class TEditorLanguage
{
    Russian,
    English,
};

class TTemplateMaterials
{
public:
    struct TEntry
    {
        int Number = -1;
        QString ShortRu, ShortEn, LongRu, LongEn;
        double Density = 0; // g/cm3
    };

    // Reads the list from the Materials database; the connection serves later loads and must
    // outlive this object.
    explicit TTemplateMaterials(TDbConnection& materials);
    // A fixed list without a database (loads then refuse every name).
    explicit TTemplateMaterials(std::vector<TEntry> entries);

    // Short names in the language, ordered by them, without "not essential" and empty names.
    QStringList Names(TEditorLanguage language) const;
    // The entry whose short name (either language) or English long name is the text.
    const TEntry* Find(const QString& name) const;
    std::optional<double> Density(const QString& name) const;
    // The short name of an entry in the language (its other short name when that is empty).
    static QString NameIn(const TEntry& e, TEditorLanguage language);
    // The short name of a material in the language (its other short name when that is empty).
    static QString ShortName(const TMaterial& m, TEditorLanguage language);
    static QString LongName(const TMaterial& m, TEditorLanguage language);
    // The whole material from the database; ETemplateError naming it when the database has none.
    TMaterial Load(const QString& name) const;

private:
    TDbConnection* FDb = nullptr;
    std::vector<TEntry> FEntries;
};
