#pragma once
// The example databases folder: every suite database with a small, complete set of records on which
// the modelling chain runs.
//
// - Detectors: 1 the default coaxial HPGe detector of the detector editor, 2 a 63 x 63 mm NaI(Tl)
//   scintillator, each with its five layers, their compositions and components.
// - Collimators: 1 a lead collimator of type 1 whose opening frames the cap, 2 no collimator.
// - Analyzers: 1 an analyzer of 8192 channels of 0.5 keV.
// - Objects: 1 a point source in a small air cylinder, 2 a 200 ml water cylinder in a thin
//   polyethylene beaker; both built as the template editor builds them, with a source of Cs-137,
//   Co-60 and Am-241 (10 kBq each at its attestation date).
// - Configs: one configuration of the HPGe detector for each object: the point source 25 cm in front
//   of the collimated detector, the water cylinder standing on the bare detector.
// - Isotrove: the nuclides of that source with their daughters, decays and gamma lines.
// - Patterns, Containers and the result databases: empty, with all their tables.
// The materials come from the materials database through TExampleMaterials.

#include "ExampleMaterials.h"

#include <QString>

namespace Example {

constexpr int HpgeDetector = 1;
constexpr int NaiDetector = 2;
constexpr int LeadCollimator = 1;
constexpr int NoCollimator = 2;
constexpr int Analyzer = 1;
constexpr int PointObject = 1;
constexpr int WaterObject = 2;
constexpr int PointConfig = 1;
constexpr int WaterConfig = 2;
constexpr double WaterVolume = 200.0; // cm3

// Writes every suite database except Materials and Absorptions into databasesFolder
// (<BaseName>.sqlite each, replacing what is there). Throws on the first failure; a database file
// is only ever replaced whole.
void WriteDatabases(const QString& databasesFolder, const TExampleMaterials& materials);

} // namespace Example
