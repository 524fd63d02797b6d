#pragma once
// Example settings of the library: a coaxial HPGe and a 3" x 3" NaI(Tl) detector with their
// materials, and the calculation parameters callers start from. The library's copies of the records
// hold them before the first Prepare; tests and benchmarks calculate with them.

#include "Response.h"

#include <initializer_list>
#include <utility>

namespace response {

// A material block from (Z, fraction) pairs; fractionType 0 mass fractions, else atom fractions.
MaterialBlock MaterialOf(std::initializer_list<std::pair<int, double>> elements, double density,
                         int fractionType = 0);

MaterialBlock ExampleGermanium();                    // 5.323 g/cm3
MaterialBlock ExampleAluminium();                    // 2.699 g/cm3
MaterialBlock ExampleAir(double density = 0.001205); // dry air by mass
MaterialBlock ExampleSodiumIodide();                 // NaI by atoms, 3.67 g/cm3

// A coaxial HPGe crystal of 7.4 cm x 5.3 cm (about 70 % relative efficiency) with a 0.86 cm x 4 cm
// hole, in a 9 cm aluminium cap, the source on the axis sourceDistance cm from the cap.
GeometrySettings ExampleCoaxialGeometry(double sourceDistance, double frontDeadLayer = 0.07);
// Germanium (or the given crystal) with aluminium cladding, mounting and cap, near-vacuum (air of
// 1e-6 g/cm3) inside the cap, air around.
MaterialSettings ExampleCoaxialMaterials(const MaterialBlock& crystal = ExampleGermanium());

// A 3" x 3" NaI(Tl) crystal behind 0.1 cm of reflector and 0.05 cm each of cladding, packaging and
// cap, on a 1 cm slab.
GeometrySettings ExampleScintillationGeometry(double sourceDistance);
MaterialSettings ExampleScintillationMaterials();

// A bare crystal cylinder in vacuum: a scintillation-type detector whose every layer but the crystal
// has zero thickness and every material but the crystal's is vacuum; the source on its axis
// sourceDistance cm from its face.
GeometrySettings BareCylinderGeometry(double diameter, double height, double sourceDistance);
MaterialSettings BareCylinderMaterials(const MaterialBlock& crystal = ExampleGermanium());

// The thresholds callers start from: continuum from 0.1 MeV, escape peaks above 1.3 MeV, X-ray
// escape peaks below 0.2 MeV.
CalculationParameters ExampleParameters();

} // namespace response
