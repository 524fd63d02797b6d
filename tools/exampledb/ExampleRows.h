#pragma once
// Row writing for the example databases: one parameterised INSERT per row.

#include "ExampleMaterials.h"

#include "DbConnection.h"

#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

namespace Example {

using TRow = std::vector<std::pair<QString, QVariant>>;

// Inserts one row into table; throws EExampleError naming the table and the driver's error.
void Insert(TDbConnection& db, const QString& table, const TRow& row);

// The water cylinder: water of radius 3.5 cm and the example's volume in a polyethylene beaker with
// 1 mm walls and covers. Lengths in cm.
constexpr double WaterRadius = 3.5;
constexpr double BeakerWall = 0.1;
double WaterHeight();
double BeakerHeight();
// Distance from the outer front face of the example HPGe detector's cap to its crystal's centre,
// which is the point a configuration places: half the crystal, the gap to the cap and the cap.
constexpr double HpgeFrontToCrystalCentre = 5.3 / 2 + 0.35 + 0.15;

void FillDetectors(TDbConnection& db, const TExampleMaterials& materials);
void FillCollimators(TDbConnection& db, const TExampleMaterials& materials);
void FillAnalyzers(TDbConnection& db);
void FillObjects(TDbConnection& db, const TExampleMaterials& materials);
void FillConfigs(TDbConnection& db);
void FillIsotrove(TDbConnection& db);

} // namespace Example
