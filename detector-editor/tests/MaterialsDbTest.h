/*
 * Gives each test a fresh SQLite file holding the materials schema and a short element table, to
 * which the test adds rows through Material or Standard. Tests insert their materials first and
 * construct the MatLibrary on *db afterwards.
 */
#pragma once
// A small materials database of known compositions in a temporary folder, for the material library,
// the layer editor and the material chooser.

#include "LMaterialsSchema.h"
#include "MatLibrary.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace bovral::test {

class MaterialsDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = std::make_unique<TDbConnection>(TDbConnection::OpenSQLite(dir.filePath("Materials.sqlite")));
        CreateMaterialsTables(db->Database());
        // A material naming an element outside this list, such as Z = 92, is left out of the
        // library with a warning.
        for (auto [z, symbol, mass] : {std::tuple{1, "H", 1.008}, {6, "C", 12.011}, {7, "N", 14.007},
                                       {8, "O", 15.999}, {13, "Al", 26.982}, {32, "Ge", 72.63}})
            db->Execute("INSERT INTO Elements (Number, SymbolicName, NameRu, NameEn, AtomicMass) VALUES (?, ?, ?, ?, ?)",
                        {z, symbol, symbol, symbol, mass});
    }
    // Elements are stored in the order given, not by Z; arch = true makes the material built in,
    // so RemoveMaterial refuses it.
    void Material(int number, const QString& longRu, const QString& shortRu, const QString& longEn,
                  const QString& shortEn, double density, std::vector<std::pair<int, double>> elements,
                  bool arch = true, const QString& formula = {})
    {
        db->Execute("INSERT INTO Materials (Number, LongNameRu, ShortNameRu, LongNameEn, ShortNameEn, Formula, "
                    "Density, Arch) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                    {number, longRu, shortRu, longEn, shortEn, formula, density, arch});
        for (auto [z, f] : elements)
            db->Execute("INSERT INTO Compounds (MaterialNumber, ElementNumber, ElementFraction) VALUES (?, ?, ?)",
                        {number, z, f});
    }
    // Numbers 1 to 4 become library indices 0 to 3, and the fractions of each material sum to 1.
    // Only hydrogen can be removed.
    void Standard()
    {
        Material(1, "Вода", "H2O", "Water", "H2O", 1.0, {{1, 0.111894}, {8, 0.888106}});
        Material(2, "Полиэтилен", "ПЭ", "Polyethylene", "PE", 0.94, {{6, 0.856281}, {1, 0.143719}});
        Material(3, "Алюминий", "Al", "Aluminium", "Al", 2.699, {{13, 1.0}});
        Material(4, "Водород", "H", "Hydrogen", "H", 8.37e-5, {{1, 1.0}}, false);
    }

    // Declared before db so that the connection is destroyed first and the folder is deleted after
    // it.
    QTemporaryDir dir;
    std::unique_ptr<TDbConnection> db;
};

} // namespace bovral::test
