#pragma once
// The detector (a coaxial semiconductor crystal or a cylindrical scintillator in its cap) with its
// collimator as surfaces, cells and one material per cell, and its placement in the object frame.
// Photons are never transported here: the geometry answers the point-flux scorer's questions (a point
// on the active crystal's surface, the cosine with that surface, the optical thickness along a line).
//
// The detector frame: z is the detector axis, pointing out of the detector's front face toward the
// object; z = 0 is the outer back face of the cap. Cell 0 is always the active crystal, the last cell
// the outside of the assembly. Lengths in cm, energies in MeV.

#include "CacheAligned.h"
#include "Orvella.h"

#include "Cell.h"
#include "Matter.h"
#include "PhotonLibrary.h"
#include "RandomStream.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace orvella {

// Attenuation coefficients of the cells of one geometry (1/cm), remembered for the energy last asked of
// each cell. One per thread. Coherent scattering attenuates in every cell but one. The object's cells
// have none left out: coherent scattering there is transported and scored like any other collision.
// The detector's cells (made with NarrowBeam) leave out the active crystal: the line flux is the flux
// of photons that reach the active crystal without scattering in the detector's outer layers, the flux
// the detector response's fractions are normalised by; in the crystal a coherent scattering only
// delays the interaction that leaves energy there.
class AttenuationMemo
{
public:
    static constexpr int NoActiveCell = -1;

    explicit AttenuationMemo(int cells = 0, int activeCell = NoActiveCell)
        : FEnergy(static_cast<std::size_t>(cells), -1.0), FMu(FEnergy.size()), FActive(activeCell)
    {
    }
    static AttenuationMemo NarrowBeam(int cells, int activeCell) { return AttenuationMemo(cells, activeCell); }

    double operator()(const transport::matter& material, int cell, double E)
    {
        const auto c = static_cast<std::size_t>(cell);
        if (FEnergy[c] != E) {
            FEnergy[c] = E;
            const transport::MacroscopicCrossSections xs = material.Tabulated(E);
            FMu[c] = cell == FActive ? xs.TotalNoCoherent : xs.Total;
        }
        return FMu[c];
    }

private:
    CacheAlignedVector<double> FEnergy, FMu;
    int FActive;
};

// The active crystal as a surface: outer radius R, height H, hole radius r and depth h of the active
// volume, which starts at z = Bottom; Centre is the z of the crystal's centre (cm). The five faces in
// the order side, front, back, hole side, hole bottom.
struct ActiveCrystal
{
    static constexpr int Faces = 5;
    static constexpr double Pi = 3.1415926535898;

    double R = 0.0, H = 0.0, r = 0.0, h = 0.0;
    double Bottom = 0.0;
    double Centre = 0.0;
    double Area = 0.0;                     // cm2
    std::array<double, Faces> Cumulated{}; // running sum of the face areas over Area
    std::array<int, Faces> FaceSurface{};  // surface of the cell table each face lies on

    void SetAreas();
    // An active volume remains: positive outer radius and height, a hole inside them.
    bool HasVolume() const;
};

// A point on the active crystal's surface, relative to the crystal's centre, and its surface.
struct CrystalPoint
{
    transport::Vec3 Position;
    int Surface = 0;
};

// Optical thicknesses along a line toward the crystal: Tau up to the first entry into the active
// crystal, Q through the active crystal over all its passes (Passes of them; 0 when the line misses).
struct CrystalTrack
{
    double Tau = 0.0;
    double Q = 0.0;
    int Passes = 0;
};

// The surfaces and cells of a detector with its collimator, without their materials: the cell table
// the transport builds (cell 0 the active crystal, the last the outside of the assembly), the material
// block of each cell (BlockEnvironment where the assembly holds air: the collimator's opening, the
// space behind the detector, a collimator of kind "none") and the active crystal.
struct DetectorLayout
{
    transport::CellGeometry Cells;
    std::vector<int> Blocks; // per cell
    ActiveCrystal Crystal;
};

class DetectorGeometry
{
public:
    // geometry and materials are the library's copies. Throws EOrvellaSettings for a detector or
    // collimator kind outside the known ones, an active crystal without surface or a material block
    // the library cannot use.
    DetectorGeometry(const GeometrySettings& geometry, const MaterialSettings& materials,
                     const transport::PhotonLibrary& library);

    // Throws EOrvellaSettings for a detector or collimator kind outside the known ones.
    static void CheckKinds(const GeometrySettings& geometry);
    // The cells as the transport builds them (the same kinds checked). Also what a set-up's check
    // of where the detector may stand reads.
    static DetectorLayout Layout(const GeometrySettings& geometry);
    // The material blocks the set-up reads, for loading the photon data of their elements.
    static std::vector<int> BlocksInUse(const GeometrySettings& geometry);

    const transport::CellGeometry& Cells() const { return FCells; }
    int CellCount() const { return FCells.CellCount(); }
    int OutsideCell() const { return FCells.CellCount() - 1; }
    static constexpr int ActiveCell = 0; // the active crystal
    const transport::matter& Material(int cell) const { return *FMaterial[static_cast<std::size_t>(cell)]; }
    const ActiveCrystal& Crystal() const { return FCrystal; }

    // A point drawn uniformly on the active crystal's surface (relative to the crystal's centre).
    CrystalPoint SamplePoint(transport::RandomStream& rng) const;
    // |cos| between a direction and the normal of the point's surface.
    double Cosine(const CrystalPoint& point, const transport::Vec3& direction) const;
    // Optical thicknesses at energy E (MeV) along a line from start (relative to the crystal's centre)
    // in direction; all 0 when the line never reaches the active crystal.
    CrystalTrack Track(double E, const transport::Vec3& start, const transport::Vec3& direction,
                       AttenuationMemo& memo) const;

private:
    transport::CellGeometry FCells;
    std::vector<std::shared_ptr<const transport::matter>> FMaterial; // per cell; cells of one block share
    ActiveCrystal FCrystal;
};

// The detector's place in the object frame: the crystal's centre P and the matrices M1 (axis toward
// the object's origin) and M2 (tilt by theta and phi). A point p relative to the crystal's centre in
// the detector frame lies at M1 (M2 p) + P in the object frame.
class DetectorPlacement
{
public:
    explicit DetectorPlacement(const GeometrySettings& geometry);

    const transport::Vec3& Position() const { return FP; }
    transport::Vec3 ToObject(const transport::Vec3& p) const;
    // An object-frame point, relative to the crystal's centre in the detector frame.
    transport::Vec3 PointToDetector(const transport::Vec3& q) const;
    transport::Vec3 DirectionToDetector(const transport::Vec3& d) const;

private:
    using Matrix = std::array<std::array<double, 3>, 3>;
    static transport::Vec3 Apply(const Matrix& m, const transport::Vec3& v);
    static transport::Vec3 ApplyTransposed(const Matrix& m, const transport::Vec3& v);

    transport::Vec3 FP;
    Matrix FM1{}, FM2{};
};

} // namespace orvella
