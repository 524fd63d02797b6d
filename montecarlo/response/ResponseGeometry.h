#pragma once
// The measurement geometry of a response calculation: the surfaces, cells and materials of a bare
// coaxial or scintillation detector in its cap and its surroundings, and the point source on the
// detector axis. The axis is z; z = 0 is the outer back face of the cap and the source lies in front.
// Lengths in cm, energies in MeV.

#include "Response.h"

#include "Cell.h"
#include "Matter.h"
#include "Photon.h"
#include "PhotonLibrary.h"
#include "RandomStream.h"

#include <memory>
#include <stdexcept>
#include <vector>

namespace response {

// Settings the library has no geometry for (a collimator, an unknown detector kind, a material block
// that cannot describe a material). Code() is ResponseCollimated or ResponseInvalidSettings.
class EResponseSettings : public std::invalid_argument
{
public:
    EResponseSettings(int code, const std::string& message) : std::invalid_argument(message), FCode(code) {}
    int Code() const { return FCode; }

private:
    int FCode;
};

// Checks that the records describe a geometry the library can build: DetectorType 0 or 1,
// CollimatorType 0, and every material block read for the detector kind holding 0..20 elements with
// atomic numbers 1..100, finite fractions and a finite, non-negative density. Throws EResponseSettings.
void ValidateSettings(const GeometrySettings& geometry, const MaterialSettings& materials);

// The material blocks a detector kind reads, in block order.
std::vector<int> BlocksInUse(const GeometrySettings& geometry);
// The distinct atomic numbers of those blocks.
std::vector<int> ElementsInUse(const GeometrySettings& geometry, const MaterialSettings& materials);

class MeasurementGeometry
{
public:
    static constexpr int CrystalCell = 0; // the cell in which deposited energy is scored
    static constexpr double SphereRadius = 100.0;

    // Builds surfaces, materials and cells for the detector kind of the settings, which must have
    // passed ValidateSettings; library holds the photon data of every element in use. Throws
    // EPhotonDataError (DataGlecsMissing) when a material's scattering data cannot be built.
    MeasurementGeometry(const GeometrySettings& geometry, const MaterialSettings& materials,
                        std::shared_ptr<const transport::PhotonLibrary> library);
    MeasurementGeometry(const MeasurementGeometry&) = delete;
    MeasurementGeometry& operator=(const MeasurementGeometry&) = delete;

    int CellCount() const { return FCells.CellCount(); }
    int SurfaceCount() const { return FCells.SurfaceCount(); }
    int OuterCell() const { return CellCount() - 1; } // outside the sphere: histories end there
    // The environment inside the sphere: everything outside the cap's cylinder (a convex body that
    // holds every other cell but the outer one).
    int EnvironmentCell() const { return CellCount() - 2; }
    // Whether the environment's material cannot interact (no elements or no density). A photon that
    // passes from the cap's cylinder into such an environment has escaped: a straight line that leaves
    // a convex body never meets it again.
    bool TransparentEnvironment() const { return FTransparentEnvironment; }
    // Whether p lies in the environment cell: inside the sphere and outside the cap's cylinder (the
    // same sides of the same surfaces as the cell's expression).
    bool InEnvironment(const transport::Vec3& p) const
    {
        return Dot(p, p) < SphereRadius * SphereRadius &&
               (p.z < 0.0 || p.z >= FFrontZ || p.x * p.x + p.y * p.y >= FCapRadius * FCapRadius);
    }
    // The boundary a source photon meets first when the source lies in the environment in front of
    // the cap: the plane of the cap's outer front face, which every direction of the cone meets
    // within the face's disc (the distance from the axis grows along the flight up to the rim, and
    // the sphere lies beyond). -1 when the source lies elsewhere.
    int SourceFlightSurface() const { return FSourceFlightSurface; }
    const transport::CellGeometry& Cells() const { return FCells; }
    const transport::matter& Material(int cellIndex) const
    {
        return FMaterials[static_cast<std::size_t>(FCellMaterial[static_cast<std::size_t>(cellIndex)])];
    }
    // Index of the first cell containing p, CellCount() when none does.
    int Locate(const transport::Vec3& p) const { return FCells.Locate(p); }

    double SourceZ() const { return FSourceZ; }     // z_s = z_f + SourceDistance
    double FrontFaceZ() const { return FFrontZ; }   // z_f, outer front face of the cap
    double CapRadius() const { return FCapRadius; } // R
    // Cosine of the half-angle of the cone from the source to the rim of the cap's outer front face.
    double ConeCosine() const { return FConeCosine; }

    // The source photon of one history: at (0, 0, z_s), direction drawn inside the cone toward the
    // detector (one number), energy E0, time 0, cell located.
    transport::Photon EmitSourcePhoton(double E0, transport::RandomStream& rng) const;

    // The K X-ray line energies of the crystal's material (MeV): the eight lines of every element in
    // block order (0 for a line the element lacks), sorted descending; on equal energies the earlier
    // stays first. 8 x ElementCount values.
    std::vector<double> CrystalKLines() const;

private:
    void BuildCoaxial(const GeometrySettings& g);
    void BuildScintillation(const GeometrySettings& g);
    void AddCells(const char* const* expressions, const int* blocks, int count);

    std::shared_ptr<const transport::PhotonLibrary> FLibrary;
    transport::CellGeometry FCells;
    std::vector<transport::matter> FMaterials; // one per material block in use
    std::vector<int> FBlockMaterial;           // block -> index into FMaterials, -1 unused
    std::vector<int> FCellMaterial;            // cell -> index into FMaterials
    std::vector<int> FCrystalZ;                // elements of the crystal block, in block order
    int FCrystalMaterial = 0;
    double FSourceZ = 0.0, FFrontZ = 0.0, FCapRadius = 0.0, FConeCosine = 0.0;
    int FSourceCell = 0;
    bool FTransparentEnvironment = false;
    int FFrontSurface = 0, FSourceFlightSurface = -1;
};

} // namespace response
