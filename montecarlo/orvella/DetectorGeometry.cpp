/*
 * Builds the detector and collimator as numbered surfaces and cells, then answers questions about
 * points on the active crystal and lines toward it. Layout checks the kinds, lets BuildCoaxial or
 * BuildScintillator add the surfaces and fill in the crystal, and appends the matching cell
 * tables, whose expressions refer to surfaces by the order they were added. The constructor adds
 * the materials. SamplePoint, Cosine and Track exchange positions relative to the crystal's centre
 * and shift them by Centre to reach the cell table; DetectorPlacement converts such positions to
 * and from the object frame.
 */
#include "DetectorGeometry.h"

#include "OrvellaInput.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace orvella {

using transport::surface;
using transport::Vec3;

namespace {

// A zero front thickness or widening of the conical collimator is taken as this much (cm), so that the
// cone stays defined.
constexpr double ConeMinimum = 0.0001;
// The collimator opening stays this much (cm) inside the cap's radius.
constexpr double HoleMargin = 0.0001;
// Cell crossings followed along one line before it is given up as lost in the geometry.
constexpr int MaxCrossings = 10000;

surface PlaneZ(double z)
{
    return surface::Make(transport::PlaneZ, z);
}
surface CylinderZ(double radius)
{
    return surface::Make(transport::CylinderZ, radius, 0.0, 0.0);
}

// Cells of the detector and collimator: expression and material block. The collimator body is made of
// its block only when a Type 1 collimator is present ("none" keeps the environment there).
struct CellSpec
{
    // Numbers count surfaces from 0 in the order they are added; a minus selects the side below or
    // inside, a colon is a union. Surface 0 also takes a sign, which the text form keeps.
    const char* Expression;
    int Block;
};

constexpr int CollimatorBody = -1; // placeholder block: Type 1 collimator or environment

// Surfaces 0 to 9 are the planes from the cap's back face to its front face and 10 to 16 the
// cylinders from the hole outward, as BuildCoaxial adds them. Adding or moving one there shifts
// the numbers used here, in the collimator tables and in FaceSurface. The active crystal must stay
// first, since Track tests for cell 0.
constexpr CellSpec CoaxialCells[] = {
    {" 3 -6 -12 ( 5 : 11 ) ", BlockCoaxialCrystal},             // active crystal
    {" 2 -7 -13 ( 12 : 6 : ( -3 11 ) ) ", BlockCoaxialCrystal}, // outer dead layers
    {" -11 -5  2 ( 10 : 4 ) ", BlockCoaxialCrystal},            // dead layers of the hole
    {" 13 -14 -7  2 ", BlockCoaxialCladding},
    {" -4 -10  2 ", BlockCoaxialInside},           // hole
    {" 1 -8 -15 ( 14 : 7 ) ", BlockCoaxialInside}, // space inside the cap
    {" 1 -2 -14 ", BlockCoaxialMounting},
    {" 0 -16 -9 ( -1 : 15 : 8 ) ", BlockCoaxialCap},
    {" 17 -0 -16 ", BlockEnvironment}, // behind the detector in the collimator
};
// Surface 17 is the collimator's back plane, 18 its front plane, 19 the opening's cylinder and 20
// the outer cylinder. The outside must remain the last row, because OutsideCell is the last index.
constexpr CellSpec CoaxialType1Cells[] = {
    {" 9 -18 -19 ", BlockEnvironment}, // collimator opening
    {" 17 -18 -20 19 ( 16 : 9 ) ", CollimatorBody},
    {" -17 : 18 : 20 ", BlockEnvironment}, // outside
};
// Here 17 is the back plane, 18 the front of the filter, 19 the front of the collimator, 20 the
// cone and 21 the outer cylinder. The filter fills the whole cap radius in front of plane 9.
constexpr CellSpec CoaxialType2Cells[] = {
    {" 18 -19 -20 ", BlockEnvironment}, // conical opening
    {" 17 -19  20 16 -21 ", BlockCollimatorType2},
    {" 9 -18 -16 ", BlockFilterType2},
    {" -17 : 19 : 21 ", BlockEnvironment},
};
// Surfaces 0 to 6 are planes from back to front and 7 to 11 cylinders from the crystal outward.
// Each layer is a larger cylinder minus the one before it, which is why its union repeats the
// previous row's two surfaces.
constexpr CellSpec ScintillatorCells[] = {
    {" -2 -7 1 ", BlockScintillator},
    {" -3 -8 1 ( 2 : 7 ) ", BlockScintillatorReflector},
    {" -4 -9 1 ( 3 : 8 ) ", BlockScintillatorCladding},
    {" -5 -10 1 ( 4 : 9 ) ", BlockScintillatorPackaging},
    {" -6 -11 0 ( -1 : 10 : 5 ) ", BlockScintillatorCap},
    {" 12 -0 -11 ", BlockEnvironment},
};
// The same collimator cells as for the coaxial detector, with numbers five lower because this
// detector has 12 surfaces of its own instead of 17.
constexpr CellSpec ScintillatorType1Cells[] = {
    {" 6 -13 -14 ", BlockEnvironment},
    {" 12 -13 -15 14 ( 11 : 6 ) ", CollimatorBody},
    {" -12 : 13 : 15 ", BlockEnvironment},
};
constexpr CellSpec ScintillatorType2Cells[] = {
    {" 13 -14 -15 ", BlockEnvironment},
    {" 12 -14 -16 15 11 ", BlockCollimatorType2},
    {" 6 -13 -11 ", BlockFilterType2},
    {" -12 : 14 : 16 ", BlockEnvironment},
};

} // namespace

// Layout runs this first because its later branches are two-way: any type that is not coaxial
// would be built as a scintillator, and any collimator that is not conical with the Type 1
// surfaces.
void DetectorGeometry::CheckKinds(const GeometrySettings& g)
{
    if (g.DetectorType != DetectorCoaxial && g.DetectorType != DetectorScintillation)
        throw EOrvellaSettings("GeometrySettings.DetectorType is " + std::to_string(g.DetectorType) +
                               " (0 coaxial, 1 scintillation)");
    if (g.CollimatorType != CollimatorCylindrical && g.CollimatorType != CollimatorConical &&
        g.CollimatorType != CollimatorNone)
        throw EOrvellaSettings("GeometrySettings.CollimatorType is " + std::to_string(g.CollimatorType) +
                               " (0 cylindrical, 1 conical, 2 none)");
}

// Needs SetAreas to have run, since a NaN or infinite dimension is caught through Area. The hole
// must be strictly narrower and shallower than the active volume, so h = H is refused.
bool ActiveCrystal::HasVolume() const
{
    return std::isfinite(Area) && R > 0.0 && H > 0.0 && r >= 0.0 && h >= 0.0 && r < R && h < H;
}

// Fills the table SamplePoint searches. With R = 2, H = 4, r = 1 and h = 2 the areas are 16, 4, 3,
// 4 and 1 times Pi, 28 in all, and Cumulated becomes 0.571, 0.714, 0.821, 0.964 and 1. The back
// face is a ring because the hole opens through it.
void ActiveCrystal::SetAreas()
{
    const std::array<double, Faces> area = {2.0 * Pi * R * H, Pi * R * R, Pi * (R * R - r * r),
                                            2.0 * Pi * r * h, Pi * r * r};
    Area = 0.0;
    for (double a : area)
        Area += a;
    double running = 0.0;
    for (int i = 0; i < Faces; ++i) {
        running += area[static_cast<std::size_t>(i)];
        Cumulated[static_cast<std::size_t>(i)] = Area > 0.0 ? running / Area : 0.0;
    }
}

// Has to name every block the cell tables can use for the same settings; a block added to a table
// belongs here too. A collimator of kind "none" adds nothing, as its body is made of the
// environment block.
std::vector<int> DetectorGeometry::BlocksInUse(const GeometrySettings& geometry)
{
    std::vector<int> blocks;
    if (geometry.DetectorType == DetectorCoaxial)
        blocks = {BlockCoaxialCrystal, BlockCoaxialCladding, BlockCoaxialMounting, BlockCoaxialCap,
                  BlockCoaxialInside};
    else
        blocks = {BlockScintillator, BlockScintillatorCladding, BlockScintillatorReflector,
                  BlockScintillatorPackaging, BlockScintillatorCap};
    if (geometry.CollimatorType == CollimatorCylindrical)
        blocks.push_back(BlockCollimatorType1);
    else if (geometry.CollimatorType == CollimatorConical)
        blocks.insert(blocks.end(), {BlockCollimatorType2, BlockFilterType2});
    blocks.push_back(BlockEnvironment);
    return blocks;
}

namespace {

// Collimator surfaces in front of an assembly of outer front face front (z) and outer radius radius.
void AddCollimatorSurfaces(const GeometrySettings& g, double front, double radius, transport::CellGeometry& cells)
{
    if (g.CollimatorType == CollimatorConical) {
        const double filter = front + g.T2_CollFilterThickness;
        // The cone's radius is k times the distance from its apex, so it equals the cap radius at
        // the filter's front and is wider by T2_X_CollSideThickness at the collimator's front.
        // With radius 4, widening 1 and thickness 2, k is 0.5 and the apex lies 8 cm behind the
        // filter's front: radius 4 there, 5 at 2 cm further.
        const double k = g.T2_X_CollSideThickness / g.T2_CollFrontThickness; // widening per cm of depth
        cells.AddSurface(PlaneZ(std::min(0.0, filter + g.T2_CollFrontThickness - g.T2_CollHeight)));
        cells.AddSurface(PlaneZ(filter));
        cells.AddSurface(PlaneZ(filter + g.T2_CollFrontThickness));
        cells.AddSurface(surface::Make(transport::ConeZ, filter - radius / k, k * k, 1.0));
        cells.AddSurface(CylinderZ(radius + g.T2_Y_CollSideThickness));
    } else {
        // The back plane never lies in front of the cap's back face. With front 8 and front
        // thickness 1, a height of 12 puts it at -3, while a height of 5 would give 4 and is held
        // at 0, leaving the cell behind the detector empty. A collimator of kind "none" also comes
        // through here and gets these surfaces.
        cells.AddSurface(PlaneZ(std::min(0.0, front + g.T1_CollFrontThickness - g.T1_CollHeight)));
        cells.AddSurface(PlaneZ(front + g.T1_CollFrontThickness));
        // The opening is limited to the cap's radius: a hole diameter of 10 around a cap of radius
        // 4 gives 3.9999. The margin keeps this cylinder from coinciding with the cap's outer one.
        cells.AddSurface(CylinderZ(std::min(g.T1_CollHoleDiameter / 2.0, radius) - HoleMargin));
        cells.AddSurface(CylinderZ(radius + g.T1_CollSideThickness));
    }
}

// The order of the surfaces added here is the numbering that CoaxialCells and the collimator
// tables rely on, so the collimator's must follow the detector's 17.
void BuildCoaxial(const GeometrySettings& g, transport::CellGeometry& cells, ActiveCrystal& crystal)
{
    const double b = g.DC_DetectorCapBackThickness + g.DC_DetectorMountingThickness; // crystal's back face
    const double front = b + g.DC_CrystalHeight + g.DC_CapToCrystalDistance + g.DC_DetectorCapFrontThickness;
    for (double z : {0.0, g.DC_DetectorCapBackThickness, b, b + g.DC_CrystalBackDeadLayer,
                     b + g.DC_CrystalHoleHeight, b + g.DC_CrystalHoleHeight + g.DC_CrystalHoleBottomDeadLayer,
                     b + g.DC_CrystalHeight - g.DC_CrystalFrontDeadLayer, b + g.DC_CrystalHeight,
                     b + g.DC_CrystalHeight + g.DC_CapToCrystalDistance, front})
        cells.AddSurface(PlaneZ(z));
    for (double radius :
         {g.DC_CrystalHoleDiameter / 2.0, g.DC_CrystalHoleDiameter / 2.0 + g.DC_CrystalHoleSideDeadLayer,
          g.DC_CrystalDiameter / 2.0 - g.DC_CrystalSideDeadLayer, g.DC_CrystalDiameter / 2.0,
          g.DC_CrystalDiameter / 2.0 + g.DC_CrystalSideCladdingThickness,
          g.DC_DetectorCapDiameter / 2.0 - g.DC_DetectorCapSideThickness, g.DC_DetectorCapDiameter / 2.0})
        cells.AddSurface(CylinderZ(radius));
    AddCollimatorSurfaces(g, front, g.DC_DetectorCapDiameter / 2.0, cells);

    // The active volume is the crystal without its dead layers, and the hole is widened by its
    // own.
    crystal.R = g.DC_CrystalDiameter / 2.0 - g.DC_CrystalSideDeadLayer;
    crystal.H = g.DC_CrystalHeight - g.DC_CrystalBackDeadLayer - g.DC_CrystalFrontDeadLayer;
    crystal.r = g.DC_CrystalHoleDiameter / 2.0 + g.DC_CrystalHoleSideDeadLayer;
    // Depth is measured from the active volume's back face, not the crystal's: a hole of 4.0 with
    // a bottom dead layer of 0.1 and a back dead layer of 0.5 gives 3.6, so Bottom + h falls on
    // plane 5.
    crystal.h = g.DC_CrystalHoleHeight + g.DC_CrystalHoleBottomDeadLayer - g.DC_CrystalBackDeadLayer;
    crystal.Bottom = b + g.DC_CrystalBackDeadLayer;
    // The centre of the whole crystal, dead layers included, which need not be the middle of the
    // active volume.
    crystal.Centre = b + g.DC_CrystalHeight / 2.0;
    // In the face order of SetAreas, these are the surfaces that bound cell 0 in CoaxialCells.
    crystal.FaceSurface = {12, 6, 3, 11, 5};
    crystal.SetAreas();
}

void BuildScintillator(const GeometrySettings& g, transport::CellGeometry& cells, ActiveCrystal& crystal)
{
    double z = 0.0;
    // The settings give layer thicknesses, so each plane is the running sum; the leading 0.0
    // yields plane 0 at the cap's back. Seven planes and then five cylinders make the numbers
    // ScintillatorCells uses.
    for (double step : {0.0, g.DS_DetectorMountingThickness, g.DS_CrystalHeight,
                        g.DS_CrystalFrontReflectorThickness, g.DS_CrystalFrontCladdingThickness,
                        g.DS_DetectorFrontPackagingThickness, g.DS_DetectorFrontCapThickness}) {
        z += step;
        cells.AddSurface(PlaneZ(z));
    }
    const double front = z;
    double radius = 0.0;
    for (double step :
         {g.DS_CrystalDiameter / 2.0, g.DS_CrystalSideReflectorThickness, g.DS_CrystalSideCladdingThickness,
          g.DS_DetectorSidePackagingThickness, g.DS_DetectorSideCapThickness}) {
        radius += step;
        cells.AddSurface(CylinderZ(radius));
    }
    AddCollimatorSurfaces(g, front, radius, cells);

    crystal.R = g.DS_CrystalDiameter / 2.0;
    crystal.H = g.DS_CrystalHeight;
    // There is no hole, and the remaining faces cover the plain cylinder.
    crystal.r = crystal.h = 0.0;
    crystal.Bottom = g.DS_DetectorMountingThickness;
    crystal.Centre = crystal.Bottom + crystal.H / 2.0;
    crystal.FaceSurface = {7, 2, 1, 7, 1}; // the hole faces have no area and are never drawn
    crystal.SetAreas();
}

} // namespace

DetectorLayout DetectorGeometry::Layout(const GeometrySettings& geometry)
{
    CheckKinds(geometry);
    // Changed on a copy. A zero front thickness would divide by zero in the cone's slope, and a
    // zero widening would give slope 0 and put the apex at infinity.
    GeometrySettings g = geometry;
    if (g.T2_CollFrontThickness == 0.0)
        g.T2_CollFrontThickness = ConeMinimum;
    if (g.T2_X_CollSideThickness == 0.0)
        g.T2_X_CollSideThickness = ConeMinimum;

    DetectorLayout layout;
    std::vector<CellSpec> cells;
    if (g.DetectorType == DetectorCoaxial) {
        BuildCoaxial(g, layout.Cells, layout.Crystal);
        cells.assign(std::begin(CoaxialCells), std::end(CoaxialCells));
        if (g.CollimatorType == CollimatorConical)
            cells.insert(cells.end(), std::begin(CoaxialType2Cells), std::end(CoaxialType2Cells));
        else
            cells.insert(cells.end(), std::begin(CoaxialType1Cells), std::end(CoaxialType1Cells));
    } else {
        BuildScintillator(g, layout.Cells, layout.Crystal);
        cells.assign(std::begin(ScintillatorCells), std::end(ScintillatorCells));
        if (g.CollimatorType == CollimatorConical)
            cells.insert(cells.end(), std::begin(ScintillatorType2Cells), std::end(ScintillatorType2Cells));
        else
            cells.insert(cells.end(), std::begin(ScintillatorType1Cells), std::end(ScintillatorType1Cells));
    }
    // Cells and blocks are appended together, so Blocks[i] always describes cell i; the
    // constructor builds FMaterial in that order. The placeholder is replaced here and never
    // reaches the material lookup.
    for (const CellSpec& spec : cells) {
        int block = spec.Block;
        if (block == CollimatorBody)
            block = g.CollimatorType == CollimatorCylindrical ? BlockCollimatorType1 : BlockEnvironment;
        layout.Cells.AddCell(spec.Expression);
        layout.Blocks.push_back(block);
    }
    return layout;
}

DetectorGeometry::DetectorGeometry(const GeometrySettings& geometry, const MaterialSettings& materials,
                                   const transport::PhotonLibrary& library)
{
    DetectorLayout layout = Layout(geometry);
    FCells = std::move(layout.Cells);
    FCrystal = layout.Crystal;
    // Layout itself accepts such a crystal; the check stands here, before the materials are built.
    if (!FCrystal.HasVolume())
        throw EOrvellaSettings(
            "The active crystal of the detector has no surface: its diameter, height or dead "
            "layers leave no active volume");

    // One material per block, shared by the cells made of it (they never change).
    std::map<int, std::shared_ptr<const transport::matter>> built;
    for (const int block : layout.Blocks) {
        // A block seen for the first time yields an empty pointer, and the reference stores the
        // new material in the map for later cells of the same block.
        auto& material = built[block];
        if (!material)
            material = std::make_shared<const transport::matter>(
                DescribeBlock(materials.Blocks[block], "MaterialSettings block " + std::to_string(block)),
                library, transport::CoherentScattering::Ignored);
        FMaterial.push_back(material);
    }
}

// The first number picks a face in proportion to its area, the second a place on it and the third
// the azimuth, so every point takes three numbers whichever face is hit.
CrystalPoint DetectorGeometry::SamplePoint(transport::RandomStream& rng) const
{
    const ActiveCrystal& c = FCrystal;
    const double u = rng.Next();
    int face = ActiveCrystal::Faces - 1;
    // Takes the first face whose running sum exceeds u: with sums 0.571, 0.714 and 0.821, u = 0.75
    // picks face 2, the back. A face without area repeats the sum before it and is passed over. If
    // no sum exceeds u, the last face stands.
    for (int i = 0; i < ActiveCrystal::Faces; ++i)
        if (c.Cumulated[static_cast<std::size_t>(i)] > u) {
            face = i;
            break;
        }
    double z = 0.0, radius = 0.0;
    switch (face) {
    case 0:
        z = c.Bottom + c.H * rng.Next();
        radius = c.R;
        break;
    case 1:
        z = c.Bottom + c.H;
        radius = c.R * std::sqrt(rng.Next());
        break;
    case 2:
        z = c.Bottom;
        // Uniform in the squared radius between the hole and the rim: with R = 2, r = 1 and a draw
        // of 0.5 the radius is the root of 2.5, about 1.58.
        radius = std::sqrt(rng.Next() * (c.R * c.R - c.r * c.r) + c.r * c.r);
        break;
    case 3:
        z = c.Bottom + c.h * rng.Next();
        radius = c.r;
        break;
    default:
        z = c.Bottom + c.h;
        radius = c.r * std::sqrt(rng.Next());
        break;
    }
    const double azimuth = 2.0 * ActiveCrystal::Pi * rng.Next();
    return {{radius * std::cos(azimuth), radius * std::sin(azimuth), z - c.Centre},
            c.FaceSurface[static_cast<std::size_t>(face)]};
}

// The surface is defined in the detector frame, so the Centre that SamplePoint subtracted is added
// back first.
double DetectorGeometry::Cosine(const CrystalPoint& point, const Vec3& direction) const
{
    const Vec3 p = point.Position + Vec3{0.0, 0.0, FCrystal.Centre};
    return FCells.Surface(point.Surface).CosineToNormal(p, direction);
}

// Walks the line in two stages, up to the first entry into cell 0 and then until it leaves the
// assembly, with one crossing limit for both. Every failure returns an empty track, dropping what
// was summed, so Passes = 0 marks a line that gives no result. The memo must have been made for
// this geometry's cells.
CrystalTrack DetectorGeometry::Track(double E, const Vec3& start, const Vec3& direction,
                                     AttenuationMemo& memo) const
{
    const int outside = OutsideCell(), none = CellCount();
    const auto mu = [&](int cell) { return memo(Material(cell), cell, E); };
    Vec3 p = start + Vec3{0.0, 0.0, FCrystal.Centre};

    // Cell by cell to the crystal, from the cell the line starts in: usually the outside, whose first
    // step reaches the assembly's outer boundary; a start inside the assembly (a source in the
    // collimator's opening) walks on from its own cell instead of jumping to the outer boundary.
    CrystalTrack track;
    int cell = FCells.Locate(p);
    int crossings = 0;
    while (cell != 0) {
        // No cell has the number none, so it must be caught before the cell is used as an index.
        if (cell == none || ++crossings > MaxCrossings)
            return {};
        int crossed = -1;
        const double s = FCells.DistanceToBoundary(cell, p, direction, crossed);
        if (s >= transport::NoCrossing)
            return {};
        // The stretch through the outside cell counts too, with the environment's attenuation. A
        // start already inside the crystal skips this loop and leaves Tau at 0.
        track.Tau += s * mu(cell);
        p = p + s * direction;
        // p now lies on a boundary, so the next cell is looked up with the surface just crossed as
        // well as the position.
        cell = FCells.LocateAcross(crossed, p);
    }
    // Through the assembly until the line leaves it, summing every pass through the active crystal.
    track.Passes = 1;
    for (;;) {
        if (++crossings > MaxCrossings)
            return {};
        int crossed = -1;
        const double s = FCells.DistanceToBoundary(cell, p, direction, crossed);
        if (s >= transport::NoCrossing)
            return {};
        // Only the active crystal adds to Q; dead layers and the hole between two passes count in
        // neither Q nor Tau. A line crossing the hole with 1 cm of crystal on each side at 0.4 per
        // cm gives Q = 0.8 and Passes = 2.
        if (cell == 0)
            track.Q += s * mu(0);
        p = p + s * direction;
        const int next = FCells.LocateAcross(crossed, p);
        if (next == outside)
            return track;
        if (next == none)
            return {};
        if (next == 0 && cell != 0)
            ++track.Passes;
        cell = next;
    }
}

DetectorPlacement::DetectorPlacement(const GeometrySettings& geometry)
    : FP{geometry.X, geometry.Y, geometry.Z}
{
    const double d = std::sqrt(Dot(FP, FP));
    // A detector at the origin has no direction to it, so it is treated as lying on the positive z
    // axis.
    const double cosA = d > 0.0 ? FP.z / d : 1.0;
    const double sinA = std::sqrt(std::max(0.0, 1.0 - cosA * cosA));
    double cosB = 1.0, sinB = 0.0;
    // On the z axis the azimuth is undefined and would divide by zero; the preset values stand for
    // azimuth 0.
    if (sinA != 0.0) {
        cosB = FP.x / (d * sinA);
        sinB = FP.y / (d * sinA);
    }
    // The third column is -P/d, the image of the detector axis, so the front face looks at the
    // origin. For P = (3, 0, 4) it is (-0.6, 0, -0.8).
    FM1 = {{{-cosA * cosB, -sinB, -sinA * cosB}, {-cosA * sinB, cosB, -sinA * sinB}, {sinA, 0.0, -cosA}}};
    const double ct = std::cos(geometry.theta), st = std::sin(geometry.theta);
    const double cp = std::cos(geometry.phi), sp = std::sin(geometry.phi);
    // Acts before FM1, in the detector's own frame: the axis becomes (-cp st, -sp st, ct). The
    // angles are in radians, and both zero give the identity.
    FM2 = {{{ct * cp, -sp, -cp * st}, {ct * sp, cp, -sp * st}, {st, 0.0, ct}}};
}

Vec3 DetectorPlacement::Apply(const Matrix& m, const Vec3& v)
{
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

// FM1 and FM2 are rotations, so the transpose is the inverse and no matrix has to be inverted.
Vec3 DetectorPlacement::ApplyTransposed(const Matrix& m, const Vec3& v)
{
    return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z, m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
            m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z};
}

Vec3 DetectorPlacement::ToObject(const Vec3& p) const
{
    return Apply(FM1, Apply(FM2, p)) + FP;
}

// Undoes ToObject step by step in reverse: the shift first, then FM1, then FM2. The result is
// relative to the crystal's centre, as Track expects its start.
Vec3 DetectorPlacement::PointToDetector(const Vec3& q) const
{
    return ApplyTransposed(FM2, ApplyTransposed(FM1, q - FP));
}

// A direction has no position, so FP is left out; rotation keeps its length, and a unit vector
// stays one.
Vec3 DetectorPlacement::DirectionToDetector(const Vec3& d) const
{
    return ApplyTransposed(FM2, ApplyTransposed(FM1, d));
}

} // namespace orvella
