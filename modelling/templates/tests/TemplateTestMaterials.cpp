/*
 * Gives the editor tests their materials, either from a short list in memory or from SQLite
 * databases in a test folder. The list is built once and shared by reference, while each
 * TDatabases opens connections of its own and joins them in one data module.
 */
#include "TemplateTestMaterials.h"

#include "SuiteSchema.h"

#include <QSqlQuery>

namespace TemplateTest {

const TTemplateMaterials& FixedMaterials()
{
    static const TTemplateMaterials m(std::vector<TTemplateMaterials::TEntry>{
        {1, QStringLiteral("Вода"), QStringLiteral("Water"), QStringLiteral("Вода"), QStringLiteral("Water, liquid"), 1.0},
        {2, QStringLiteral("Воздух"), QStringLiteral("Air"), QStringLiteral("Воздух"), QStringLiteral("Air, dry"), 0.0012},
        {6, QStringLiteral("Свинец"), QStringLiteral("Lead"), QStringLiteral("Свинец"), QStringLiteral("Lead"), 11.35},
        {10, QStringLiteral("Сталь"), QStringLiteral("Steel"), QStringLiteral("Сталь"), QStringLiteral("Stainless steel"), 8.0},
    });
    return m;
}

namespace {

using B = SuiteSchema::TSuiteBase;

// The schema is put in place before the connection is handed out, so queries find their tables
// though these hold no objects yet.
TDbConnection OpenEmpty(const TProgramTestFolder& folder, const char* file, B base)
{
    TDbConnection db = TDbConnection::OpenSQLite(folder.File(QString::fromLatin1(file)));
    SuiteSchema::EnsureSchema(db, base);
    return db;
}

} // namespace

// Members are initialised in the order of their declaration: the folder first, because the
// connections open files in it, and Data last, because it is given two of them.
TDatabases::TDatabases()
    : Folder(std::vector<B>{}), Materials(Folder.Open(B::Materials)),
      Objects(OpenEmpty(Folder, "EmptyObjects.sqlite", B::Objects)),
      Patterns(OpenEmpty(Folder, "EmptyPatterns.sqlite", B::Patterns)), Catalogue(Materials), Data(Objects, &Materials)
{
    Data.SetPatterns(&Patterns);
}

int TDatabases::Count(const QString& sql, const QVariantList& params)
{
    return Objects.Scalar(sql, params).toInt();
}

} // namespace TemplateTest
