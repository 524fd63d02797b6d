#pragma once
// What the set-up tests share: an empty Objects database beside a copy of the example materials,
// and a small stored object (a cylinder holding a box and a sphere, the sphere embedded).

#include "IsoObjectsDataModule.h"

#include "ProgramTestFolder.h"
#include "SuiteSchema.h"

#include <QStringList>

namespace SetupTest {

struct TObjectsFixture
{
    TObjectsFixture();
    // Every row of the sample tables, for comparing before and after.
    QStringList Dump();
    // Stores "Drum": cylinder r 5 h 10 (Water) with a box 2 x 3 x 4 (Steel) and an embedded
    // sphere r 1 (Lead) at R 2, Phi pi/2, Z 1. Returns the root's N_Sample.
    int StoreDrum(const QString& name = QStringLiteral("Drum"));

    TProgramTestFolder Folder;
    TDbConnection Materials;
    TDbConnection Objects;
    TIsoObjectsData Data;
};

} // namespace SetupTest
