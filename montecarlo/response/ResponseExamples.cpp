/*
 * Fills the library's settings records with fixed numbers, so that a calculation can be set up
 * without a detector database. The geometry and materials functions start from a zeroed record and
 * set only what their detector kind needs; everything else stays 0. Element lists go through
 * MaterialOf, and the resulting blocks are placed by index. A geometry must be paired with
 * materials of the same kind, since DetectorType decides which fields are read.
 */
#include "ResponseExamples.h"

namespace response {

MaterialBlock MaterialOf(std::initializer_list<std::pair<int, double>> elements, double density,
                         int fractionType)
{
    MaterialBlock b{};
    for (const auto& [Z, fraction] : elements) {
        // A list longer than the 20 slots is cut without a signal, and the shares kept are not
        // rescaled here.
        if (b.ElementCount == MaterialBlock::MaxElements)
            break;
        b.Z[b.ElementCount] = Z;
        b.Fraction[b.ElementCount] = fraction;
        ++b.ElementCount;
    }
    b.FractionType = fractionType;
    b.Density = density;
    return b;
}

MaterialBlock ExampleGermanium()
{
    return MaterialOf({{32, 1.0}}, 5.323);
}
MaterialBlock ExampleAluminium()
{
    return MaterialOf({{13, 1.0}}, 2.699);
}
MaterialBlock ExampleAir(double density)
{
    return MaterialOf({{6, 0.000124}, {7, 0.755268}, {8, 0.231781}, {18, 0.012827}}, density);
}
MaterialBlock ExampleSodiumIodide()
{
    // Type 1 makes the equal shares one sodium atom per iodine atom; as mass fractions they would
    // mean equal masses.
    return MaterialOf({{11, 1.0}, {53, 1.0}}, 3.67, 1);
}

GeometrySettings ExampleCoaxialGeometry(double sourceDistance, double frontDeadLayer)
{
    GeometrySettings g{};
    g.DetectorType = DetectorCoaxial;
    g.DC_CrystalDiameter = 7.4;
    g.DC_CrystalHeight = 5.3;
    g.DC_CrystalHoleDiameter = 0.86;
    g.DC_CrystalHoleHeight = 4.0;
    g.DC_CrystalFrontDeadLayer = frontDeadLayer;
    g.DC_CrystalSideDeadLayer = 0.07;
    g.DC_CrystalBackDeadLayer = 0.07;
    g.DC_CrystalHoleBottomDeadLayer = 0.0003;
    g.DC_CrystalHoleSideDeadLayer = 0.0003;
    g.DC_CrystalSideCladdingThickness = 0.1;
    g.DC_CapToCrystalDistance = 0.35;
    // Inner cap radius 4.5 - 0.15 = 4.35 cm, against 3.7 + 0.1 = 3.8 cm for the clad crystal,
    // leaves 0.55 cm around it.
    g.DC_DetectorCapDiameter = 9.0;
    g.DC_DetectorCapFrontThickness = 0.15;
    g.DC_DetectorCapSideThickness = 0.15;
    g.DC_DetectorCapBackThickness = 0.15;
    g.DC_DetectorMountingThickness = 0.5;
    g.SourceDistance = sourceDistance;
    return g;
}

MaterialSettings ExampleCoaxialMaterials(const MaterialBlock& crystal)
{
    MaterialSettings m{};
    m.Blocks[BlockCoaxialCrystal] = crystal;
    m.Blocks[BlockCoaxialCladding] = ExampleAluminium();
    m.Blocks[BlockCoaxialMounting] = ExampleAluminium();
    m.Blocks[BlockCoaxialCap] = ExampleAluminium();
    m.Blocks[BlockCoaxialInsideCap] = ExampleAir(1e-6);
    m.Blocks[BlockEnvironment] = ExampleAir();
    return m;
}

GeometrySettings ExampleScintillationGeometry(double sourceDistance)
{
    GeometrySettings g{};
    g.DetectorType = DetectorScintillation;
    g.DS_CrystalDiameter = 7.62;
    g.DS_CrystalHeight = 7.62;
    g.DS_CrystalFrontReflectorThickness = 0.1;
    g.DS_CrystalSideReflectorThickness = 0.1;
    g.DS_CrystalFrontCladdingThickness = 0.05;
    g.DS_CrystalSideCladdingThickness = 0.05;
    g.DS_DetectorFrontPackagingThickness = 0.05;
    g.DS_DetectorSidePackagingThickness = 0.05;
    g.DS_DetectorFrontCapThickness = 0.05;
    g.DS_DetectorSideCapThickness = 0.05;
    g.DS_DetectorMountingThickness = 1.0;
    g.SourceDistance = sourceDistance;
    return g;
}

MaterialSettings ExampleScintillationMaterials()
{
    MaterialSettings m{};
    m.Blocks[BlockScintillationCrystal] = ExampleSodiumIodide();
    m.Blocks[BlockScintillationCladding] = ExampleAluminium();
    // Shares by mass: magnesium has about 24.3 of the 40.3 mass units, hence 0.6.
    m.Blocks[BlockScintillationReflector] = MaterialOf({{8, 0.4}, {12, 0.6}}, 2.0); // MgO
    m.Blocks[BlockScintillationPackaging] = ExampleAluminium();
    m.Blocks[BlockScintillationCap] = ExampleAluminium();
    m.Blocks[BlockEnvironment] = ExampleAir();
    return m;
}

GeometrySettings BareCylinderGeometry(double diameter, double height, double sourceDistance)
{
    GeometrySettings g{};
    g.DetectorType = DetectorScintillation;
    g.DS_CrystalDiameter = diameter;
    g.DS_CrystalHeight = height;
    g.SourceDistance = sourceDistance;
    return g;
}

MaterialSettings BareCylinderMaterials(const MaterialBlock& crystal)
{
    MaterialSettings m{};
    // The blocks left at zero elements and zero density, the environment included, stand for
    // vacuum.
    m.Blocks[BlockScintillationCrystal] = crystal;
    return m;
}

CalculationParameters ExampleParameters()
{
    // The values go by position in the record's field order; all are doubles, so a reordering
    // there would still compile and swap thresholds.
    return {0.1, 1.3, 0.2};
}

} // namespace response
