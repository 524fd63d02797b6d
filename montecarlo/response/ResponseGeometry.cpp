/*
 * Checks the settings of a measurement and turns them into the geometry that photon histories run
 * through: numbered surfaces, cells written as expressions over those numbers, and one material
 * per block. The constructor makes the materials first, because AddCells looks them up by block,
 * then runs one of the two Build methods, and only then places the source, which needs the front
 * plane, the cap radius and the finished cells. Surface and cell numbers are simply the order of
 * insertion, so arrays, expressions and constants such as FFrontSurface have to change together.
 * EmitSourcePhoton afterwards only reads what the constructor stored.
 */
#include "ResponseGeometry.h"

#include "PhotonDataError.h"
#include "Surface.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <span>
#include <string>

namespace response {

using transport::surface;

namespace {

// The order here is the order in which the constructor creates materials, so the crystal gets
// material 0. Each block named by a Build method has to be listed for its detector kind, or its
// cells would be given the material index -1.
constexpr int CoaxialBlocks[] = {BlockCoaxialCrystal, BlockCoaxialCladding,  BlockCoaxialMounting,
                                 BlockCoaxialCap,     BlockCoaxialInsideCap, BlockEnvironment};
constexpr int ScintillationBlocks[] = {BlockScintillationCrystal,   BlockScintillationCladding,
                                       BlockScintillationReflector, BlockScintillationPackaging,
                                       BlockScintillationCap,       BlockEnvironment};

// Each type other than coaxial ends up with the scintillation list, so ValidateSettings rejects
// unknown types before it calls this. The span views a constant array of static duration and stays
// valid after the return.
std::span<const int> BlocksOf(int detectorType)
{
    if (detectorType == DetectorCoaxial)
        return CoaxialBlocks;
    return ScintillationBlocks;
}

void ValidateBlock(const MaterialBlock& b, int index)
{
    const std::string where = "Material block " + std::to_string(index) + ": ";
    // The count is checked before the loop because it bounds the indexing of Z and Fraction. A
    // count of 0 passes and describes a block without elements.
    if (b.ElementCount < 0 || b.ElementCount > MaterialBlock::MaxElements)
        throw EResponseSettings(ResponseInvalidSettings,
                                where + "ElementCount " + std::to_string(b.ElementCount) + " is outside 0.." +
                                    std::to_string(MaterialBlock::MaxElements));
    for (int i = 0; i < b.ElementCount; ++i) {
        if (b.Z[i] < 1 || b.Z[i] > 100)
            throw EResponseSettings(ResponseInvalidSettings,
                                    where + "element " + std::to_string(i) + " has atomic number " +
                                        std::to_string(b.Z[i]) + ", only 1..100 are known");
        // The finiteness test is needed beside the comparison: NaN < 0.0 is false, so a NaN would
        // otherwise pass.
        if (!std::isfinite(b.Fraction[i]) || b.Fraction[i] < 0.0)
            throw EResponseSettings(ResponseInvalidSettings,
                                    where + "the fraction of element " + std::to_string(i) + " is " +
                                        std::to_string(b.Fraction[i]) + ", not a non-negative number");
    }
    if (!std::isfinite(b.Density) || b.Density < 0.0)
        throw EResponseSettings(ResponseInvalidSettings, where + "Density " + std::to_string(b.Density) +
                                                             " is not a non-negative number");
}

} // namespace

void ValidateSettings(const GeometrySettings& geometry, const MaterialSettings& materials)
{
    if (geometry.DetectorType != DetectorCoaxial && geometry.DetectorType != DetectorScintillation)
        throw EResponseSettings(ResponseInvalidSettings, "DetectorType " +
                                                             std::to_string(geometry.DetectorType) +
                                                             " is neither 0 (coaxial) nor 1 (scintillation)");
    if (geometry.CollimatorType != 0)
        throw EResponseSettings(ResponseCollimated, "CollimatorType " +
                                                        std::to_string(geometry.CollimatorType) +
                                                        ": only bare detectors (0) can be calculated");
    // Only finiteness is asked of the distance; zero and negative values pass, and the constructor
    // handles a source that is not in front of the cap by leaving FSourceFlightSurface at -1.
    if (!std::isfinite(geometry.SourceDistance))
        throw EResponseSettings(ResponseInvalidSettings, "SourceDistance is not a number");
    // Only the blocks of the chosen detector kind are checked, so whatever the other blocks hold
    // cannot cause a rejection.
    for (int block : BlocksOf(geometry.DetectorType))
        ValidateBlock(materials.Blocks[block], block);
}

std::vector<int> BlocksInUse(const GeometrySettings& geometry)
{
    const std::span<const int> blocks = BlocksOf(geometry.DetectorType);
    return {blocks.begin(), blocks.end()};
}

std::vector<int> ElementsInUse(const GeometrySettings& geometry, const MaterialSettings& materials)
{
    // The set removes duplicates and sorts: blocks holding 32, then 13, then 6 and 13 give 6, 13,
    // 32. Elements with fraction 0 are included too.
    std::set<int> elements;
    for (int block : BlocksOf(geometry.DetectorType)) {
        const MaterialBlock& b = materials.Blocks[block];
        for (int i = 0; i < b.ElementCount; ++i)
            elements.insert(b.Z[i]);
    }
    return {elements.begin(), elements.end()};
}

MeasurementGeometry::MeasurementGeometry(const GeometrySettings& geometry, const MaterialSettings& materials,
                                         std::shared_ptr<const transport::PhotonLibrary> library)
    : FLibrary(std::move(library)), FBlockMaterial(MaterialBlockCount, -1)
{
    // One material per block in use; cells that share a block share its material (same content).
    for (int block : BlocksInUse(geometry)) {
        const MaterialBlock& b = materials.Blocks[block];
        // The cast relies on ValidateSettings having refused negative counts; a negative value
        // would become a huge span length.
        const auto n = static_cast<std::size_t>(b.ElementCount);
        const transport::MaterialDescription description{
            std::span<const int>(b.Z, n), std::span<const double>(b.Fraction, n), b.FractionType, b.Density};
        transport::matter m(description, *FLibrary, transport::CoherentScattering::Sampled);
        // Compton and Rayleigh sampling need the scattering data of every material that has elements.
        if (n > 0 && m.ScatteringStatus() != 0)
            throw transport::EPhotonDataError(transport::DataGlecsMissing,
                                              "Material block " + std::to_string(block) +
                                                  " has no scattering data: " + m.ScatteringMessage());
        // The size is read before the push, so it is the index the new material is about to take:
        // 0 for the first block, 1 for the second.
        FBlockMaterial[static_cast<std::size_t>(block)] = static_cast<int>(FMaterials.size());
        FMaterials.push_back(std::move(m));
    }
    if (geometry.DetectorType == DetectorCoaxial)
        BuildCoaxial(geometry);
    else
        BuildScintillation(geometry);

    // The cone from the source to the rim of the cap's outer front face.
    const double d = geometry.SourceDistance;
    FSourceZ = FFrontZ + d;
    // With d = 4 and a cap radius of 3 the distance to the rim is 5 and the cosine 0.8. A larger
    // distance brings it closer to 1 and narrows the cone.
    FConeCosine = d / std::sqrt(d * d + FCapRadius * FCapRadius);
    FSourceCell = Locate({0.0, 0.0, FSourceZ}); // every history starts there
    const transport::matter& environment = Material(EnvironmentCell());
    FTransparentEnvironment = environment.ElementCount() == 0 || !(environment.Density() > 0.0);
    // Both conditions are needed, since the environment also lies beside and behind the cap. The
    // comparison is strict because at distance 0 the source sits on the front plane itself, with
    // no flight towards it.
    if (FSourceCell == EnvironmentCell() && FSourceZ > FFrontZ)
        FSourceFlightSurface = FFrontSurface;
}

void MeasurementGeometry::AddCells(const char* const* expressions, const int* blocks, int count)
{
    // Expression and material index are appended in the same pass, so position i in FCellMaterial
    // stays the material of cell i. Cells naming the same block receive the same index; the three
    // coaxial crystal cells all get material 0.
    for (int i = 0; i < count; ++i) {
        FCells.AddCell(expressions[i]);
        FCellMaterial.push_back(FBlockMaterial[static_cast<std::size_t>(blocks[i])]);
    }
    FCrystalMaterial = FCellMaterial[CrystalCell];
}

void MeasurementGeometry::BuildCoaxial(const GeometrySettings& g)
{
    using transport::CylinderZ;
    using transport::PlaneZ;
    // For a cap back of 0.1, a mounting of 0.3, a crystal height of 5, a gap of 0.5 and a cap
    // front of 0.1, b is 0.4, the crystal ends at 5.4, the cap's inner face is at 5.9 and FFrontZ
    // is 6.0.
    const double b =
        g.DC_DetectorCapBackThickness + g.DC_DetectorMountingThickness; // back face of the crystal
    const double H = g.DC_CrystalHeight;
    FFrontZ = b + H + g.DC_CapToCrystalDistance + g.DC_DetectorCapFrontThickness;
    FCapRadius = g.DC_DetectorCapDiameter / 2.0;
    const double planes[] = {
        0.0,                                                          // 0 outer back face of the cap
        g.DC_DetectorCapBackThickness,                                // 1 inner back face of the cap
        b,                                                            // 2 back face of the crystal
        b + g.DC_CrystalBackDeadLayer,                                // 3
        b + g.DC_CrystalHoleHeight,                                   // 4 bottom of the hole
        b + g.DC_CrystalHoleHeight + g.DC_CrystalHoleBottomDeadLayer, // 5
        b + H - g.DC_CrystalFrontDeadLayer,                           // 6
        b + H,                                                        // 7 front face of the crystal
        b + H + g.DC_CapToCrystalDistance,                            // 8 inner front face of the cap
        FFrontZ,                                                      // 9 outer front face of the cap
    };
    // The planes go in before the cylinders, so an array position here equals the surface number
    // used in the cell expressions. Inserting a plane would shift all later numbers.
    for (double z : planes)
        FCells.AddSurface(surface::Make(PlaneZ, z));
    FFrontSurface = 9;
    const double radii[] = {
        g.DC_CrystalHoleDiameter / 2.0,                                 // 10
        g.DC_CrystalHoleDiameter / 2.0 + g.DC_CrystalHoleSideDeadLayer, // 11
        g.DC_CrystalDiameter / 2.0 - g.DC_CrystalSideDeadLayer,         // 12
        g.DC_CrystalDiameter / 2.0,                                     // 13
        g.DC_CrystalDiameter / 2.0 + g.DC_CrystalSideCladdingThickness, // 14
        g.DC_DetectorCapDiameter / 2.0 - g.DC_DetectorCapSideThickness, // 15
        FCapRadius,                                                     // 16
    };
    for (double r : radii)
        FCells.AddSurface(surface::Make(CylinderZ, r));
    FCells.AddSurface(surface::Make(transport::Sphere, SphereRadius)); // 17

    // A minus sign means below a plane or inside a cylinder or sphere, no sign the other side;
    // adjacent terms must all hold, and a colon means either. With a hole radius of 0.5 and a side
    // layer of 0.1, a point halfway up the hole at radius 0.2 satisfies -4 -10 2 and lies in cell
    // 4, while at radius 0.55 it is outside 10 but inside 11 and lies in cell 2.
    static const char* const cells[] = {
        " 3 -6 -12 ( 5 : 11 ) ",             // 0 active volume of the crystal
        " 2 -7 -13 ( 12 : 6 : ( -3 11 ) ) ", // 1 inactive layers on the side, front and back
        " -11 -5 2 ( 10 : 4 ) ",             // 2 inactive layer of the hole
        " 13 -14 -7 2 ",                     // 3 side cladding
        " -4 -10 2 ",                        // 4 the hole
        " 1 -8 -15 ( 14 : 7 ) ",             // 5 inside the cap around the crystal
        " 1 -2 -14 ",                        // 6 mounting
        " 0 -16 -9 ( -1 : 15 : 8 ) ",        // 7 cap
        " -17 ( -0 : 16 : 9 ) ",             // 8 environment inside the sphere
        " 17 ",                              // 9 outside the sphere
    };
    // Entry i belongs to expression i. The hole shares the material of the space inside the cap,
    // and the outer cell takes the environment's so that it too has a valid index. The crystal
    // must stay first and the environment and outer cells last, because CrystalCell,
    // EnvironmentCell and OuterCell rely on those positions.
    static const int blocks[] = {BlockCoaxialCrystal,  BlockCoaxialCrystal,   BlockCoaxialCrystal,
                                 BlockCoaxialCladding, BlockCoaxialInsideCap, BlockCoaxialInsideCap,
                                 BlockCoaxialMounting, BlockCoaxialCap,       BlockEnvironment,
                                 BlockEnvironment};
    AddCells(cells, blocks, 10);
}

void MeasurementGeometry::BuildScintillation(const GeometrySettings& g)
{
    using transport::CylinderZ;
    using transport::PlaneZ;
    const double m = g.DS_DetectorMountingThickness;
    const double H = g.DS_CrystalHeight;
    // Each plane adds one thickness to the one before. A mounting of 1, a height of 5 and front
    // layers of 0.2, 0.1, 0.3 and 0.1 give 0, 1, 6, 6.2, 6.3, 6.6 and 6.7. A zero thickness makes
    // two planes coincide, leaving that layer nothing in front.
    double planes[7];
    planes[0] = 0.0;
    planes[1] = m;     // back face of the crystal
    planes[2] = m + H; // front face of the crystal
    planes[3] = planes[2] + g.DS_CrystalFrontReflectorThickness;
    planes[4] = planes[3] + g.DS_CrystalFrontCladdingThickness;
    planes[5] = planes[4] + g.DS_DetectorFrontPackagingThickness;
    planes[6] = planes[5] + g.DS_DetectorFrontCapThickness; // z_f
    double radii[5];
    radii[0] = g.DS_CrystalDiameter / 2.0;
    radii[1] = radii[0] + g.DS_CrystalSideReflectorThickness;
    radii[2] = radii[1] + g.DS_CrystalSideCladdingThickness;
    radii[3] = radii[2] + g.DS_DetectorSidePackagingThickness;
    radii[4] = radii[3] + g.DS_DetectorSideCapThickness; // R
    FFrontZ = planes[6];
    FCapRadius = radii[4];
    for (double z : planes)
        FCells.AddSurface(surface::Make(PlaneZ, z)); // 0..6
    FFrontSurface = 6;
    for (double r : radii)
        FCells.AddSurface(surface::Make(CylinderZ, r));                // 7..11
    FCells.AddSurface(surface::Make(transport::Sphere, SphereRadius)); // 12

    // The layers are nested: each takes what lies within its own front plane and radius, less what
    // the previous layer's bounds enclose. The inner ones start at plane 1, because the slab
    // between planes 0 and 1 belongs to the cap across its whole radius, through the -1 in cell 4.
    static const char* const cells[] = {
        " -2 -7 1 ",                  // 0 crystal
        " -3 -8 1 ( 2 : 7 ) ",        // 1 reflector
        " -4 -9 1 ( 3 : 8 ) ",        // 2 cladding
        " -5 -10 1 ( 4 : 9 ) ",       // 3 packaging
        " -6 -11 0 ( -1 : 10 : 5 ) ", // 4 cap with the mounting slab
        " -12 ( -0 : 6 : 11 ) ",      // 5 environment inside the sphere
        " 12 ",                       // 6 outside the sphere
    };
    // The order follows the cells, with the reflector before the cladding, and differs from
    // ScintillationBlocks. That does no harm, as AddCells finds materials by block and not by list
    // position.
    static const int blocks[] = {BlockScintillationCrystal,
                                 BlockScintillationReflector,
                                 BlockScintillationCladding,
                                 BlockScintillationPackaging,
                                 BlockScintillationCap,
                                 BlockEnvironment,
                                 BlockEnvironment};
    AddCells(cells, blocks, 7);
}

transport::Photon MeasurementGeometry::EmitSourcePhoton(double E0, transport::RandomStream& rng) const
{
    transport::Photon p;
    p.Position = {0.0, 0.0, FSourceZ};
    // -w uniform between C and 1: the cosines of the cone toward the detector. The geometry is
    // symmetric about the axis, so no azimuth is drawn.
    const double w = rng.Next() * (1.0 - FConeCosine) - 1.0;
    // The direction has unit length, for example (0.6, 0, -0.8). The max keeps rounding from
    // putting a tiny negative number under the root.
    p.Direction = {std::sqrt(std::max(0.0, 1.0 - w * w)), 0.0, w};
    p.Energy = E0;
    p.Time = 0.0;
    p.Speed = 29.97925; // cm/ns
    p.Kind = transport::KindPhoton;
    p.Cell = FSourceCell;
    return p;
}

std::vector<double> MeasurementGeometry::CrystalKLines() const
{
    const transport::matter& crystal = FMaterials[static_cast<std::size_t>(FCrystalMaterial)];
    std::vector<double> lines;
    // Without K tables the result is empty, so callers cannot count on eight values per element in
    // that case.
    if (!crystal.HasKTables())
        return lines;
    for (int i = 0; i < crystal.ElementCount(); ++i) {
        const transport::KShellTables& k = crystal.KTables(i);
        lines.insert(lines.end(), k.LineEnergy.begin(), k.LineEnergy.end());
    }
    // Selection sort, descending: the largest remaining value is swapped to the front; among equal
    // values the first found stays.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        std::size_t best = i;
        for (std::size_t j = i + 1; j < lines.size(); ++j)
            if (lines[j] > lines[best])
                best = j;
        std::swap(lines[i], lines[best]);
    }
    return lines;
}

} // namespace response
