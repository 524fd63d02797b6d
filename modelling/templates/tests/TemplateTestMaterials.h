#pragma once
// Materials the editor tests use: a fixed list without a database for pages and previews, and the
// example Materials database with empty Objects and Patterns databases beside it for saves.

#include "IsoObjectsDataModule.h"
#include "TemplateMaterials.h"

#include "ProgramTestFolder.h"

#include <memory>

namespace TemplateTest {

// Water, Air, Lead and Steel with their densities; Russian names too.
const TTemplateMaterials& FixedMaterials();

struct TDatabases
{
    TDatabases();
    TProgramTestFolder Folder;
    TDbConnection Materials;
    TDbConnection Objects;
    TDbConnection Patterns;
    TTemplateMaterials Catalogue;
    TIsoObjectsData Data;

    int Count(const QString& sql, const QVariantList& params = {});
};

} // namespace TemplateTest
