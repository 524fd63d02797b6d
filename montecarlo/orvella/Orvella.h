#pragma once
// The Orvella library: the physical spectrum that a measured object presents to a collimated detector,
// computed by Monte Carlo photon transport with point-flux (next-event) scoring. For every gamma line
// of the object it gives the flux of photons that reach the active crystal with the line's energy
// (unscattered, or scattered coherently in the object) and interact there, and the continuum of
// Compton-scattered photons that do the same, per MeV, with their precisions.
//
// The settings records and the result record cross the boundary between the library and its caller
// field by field: every field in the order given, natural alignment, pointers with the platform's
// width. On a 32-bit build the records have the historical sizes (GeometrySettings 352 bytes,
// ObjectCell 104, FluxSpectrumResult 72); lengths are in cm, energies in MeV, densities in g/cm3,
// angles in radians. Padding fields exist only for alignment; the library neither reads nor writes them.
//
// Life of a calculation: Orvella_Prepare, any number of Orvella_Calculate, Orvella_Reset. All state is
// held once per process: one calculation per process at a time, and the operations must not be called
// from two threads at once. One Orvella_Calculate spreads its histories over the cores the process
// may use and that other programs leave it: history i is one of 64 random streams (the generator
// jumped 2^128 numbers ahead per stream), each with its own tallies, summed in the order of the
// streams at the end, whichever thread ran them. Between calls of up to 16384 histories the threads
// go on with the histories of a next call of the same histories, which a call with other histories
// discards. Environment variables read at Orvella_Prepare: ORVELLA_THREADS caps the number of
// threads; ORVELLA_SEED, a positive whole number, fixes the generator's seed (otherwise it comes from
// the clock and the system's entropy source), so that a run with the same seed repeats exactly, on
// any number of threads and in any batches.

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define ORVELLA_API __declspec(dllexport)
#else
#define ORVELLA_API __attribute__((visibility("default")))
#endif

namespace orvella {

// GeometrySettings::DetectorType.
enum DetectorKind : std::int32_t
{
    DetectorCoaxial = 0,      // coaxial semiconductor detector
    DetectorScintillation = 1 // cylindrical scintillation detector
};

// GeometrySettings::CollimatorType.
enum CollimatorKind : std::int32_t
{
    CollimatorCylindrical = 0, // Type 1: a cylinder with a front plate and a round opening
    CollimatorConical = 1,     // Type 2: a conical opening in front of a filter
    CollimatorNone = 2
};

// ObjectCell::Shape.
enum CellShape : std::int32_t
{
    ShapePoint = 1,
    ShapeCylinder = 2, // axis along z
    ShapeSphere = 3,
    ShapeBox = 4 // edges along the axes
};

// One cell of the measured object. Cell 0 must enclose all others. The caller owns the arrays; the
// library copies them at Orvella_Prepare.
struct ObjectCell
{
    std::int32_t OuterCell;         // index of the enclosing cell (not read by the library)
    std::int32_t InnerCount;        // number of cells directly inside this one
    const std::int32_t* InnerCells; // InnerCount cell indices, 0-based
    std::int32_t Shape;             // CellShape
    double Size1;                   // cylinder: height; sphere: radius; box: extent along z
    double Size2;                   // cylinder: radius; box: extent along x
    double Size3;                   // box: extent along y
    double PosX;                    // centre (a point cell: the point itself)
    double PosY;
    double PosZ;
    std::int32_t LineCount;      // gamma lines emitted in this cell
    const double* LineEnergy;    // LineCount energies, MeV
    const double* LineIntensity; // LineCount emission rates (any consistent unit)
    double Density;              // of the cell's material
    std::int32_t ElementCount;
    const std::int32_t* ElementZ;  // ElementCount atomic numbers, 1..100
    const double* ElementFraction; // ElementCount mass fractions, normalised by the library
};

// Only the detector group that matches DetectorType and the collimator group that matches
// CollimatorType are read. Lengths in cm.
struct GeometrySettings
{
    std::int32_t DetectorType; // DetectorKind
    std::int32_t Padding0;
    double DC_CrystalDiameter;     // outer diameter of the coaxial crystal
    double DC_CrystalHeight;       // length of the crystal
    double DC_CrystalHoleDiameter; // diameter of the central hole
    double DC_CrystalHoleHeight;   // depth of the hole from the back face
    double DC_CrystalFrontDeadLayer;
    double DC_CrystalSideDeadLayer;
    double DC_CrystalBackDeadLayer;
    double DC_CrystalHoleBottomDeadLayer;
    double DC_CrystalHoleSideDeadLayer;
    double DC_CrystalSideCladdingThickness;
    double DC_CapToCrystalDistance; // gap between crystal front and the cap's inner front face
    double DC_DetectorCapDiameter;  // outer diameter of the cap
    double DC_DetectorCapFrontThickness;
    double DC_DetectorCapSideThickness;
    double DC_DetectorCapBackThickness;
    double DC_DetectorMountingThickness; // between the cap's back wall and the crystal
    double DS_CrystalDiameter;
    double DS_CrystalHeight;
    double DS_CrystalFrontReflectorThickness;
    double DS_CrystalSideReflectorThickness;
    double DS_CrystalFrontCladdingThickness;
    double DS_CrystalSideCladdingThickness;
    double DS_DetectorFrontPackagingThickness;
    double DS_DetectorSidePackagingThickness;
    double DS_DetectorFrontCapThickness;
    double DS_DetectorSideCapThickness;
    double DS_DetectorMountingThickness; // slab behind the crystal, made of the cap material
    std::int32_t CollimatorType;         // CollimatorKind
    std::int32_t Padding1;
    double T1_CollHeight;         // length of the collimator along the axis
    double T1_CollSideThickness;  // wall thickness beyond the detector's outer radius
    double T1_CollFrontThickness; // front plate in front of the detector
    double T1_CollHoleDiameter;   // opening in the front plate
    double T2_CollHeight;
    double T2_Y_CollSideThickness; // wall thickness beyond the detector's outer radius
    double T2_CollFrontThickness;  // front part holding the conical opening
    double T2_X_CollSideThickness; // widening of the opening's radius over the front part
    double T2_CollFilterThickness; // filter between the detector's front face and the opening
    double X;                      // crystal centre in the object frame
    double Y;
    double Z;
    double phi;   // azimuth of the tilt of the detector axis
    double theta; // tilt from the direction toward the object's origin
    std::int32_t CellCount;
    const ObjectCell* Cells; // CellCount cells, owned by the caller
};

// One material given as a list of elements.
struct MaterialBlock
{
    std::int32_t ElementCount; // 0 to 20
    std::int32_t Z[20];        // atomic numbers, 1..100
    std::int32_t FractionType; // 0: Fraction holds mass fractions; any other value: atom fractions
    double Fraction[20];       // shares, normalised by the library
    double Density;
};

// MaterialSettings::Blocks index: the material of each part of the set-up.
enum MaterialBlockIndex : int
{
    BlockCoaxialCrystal = 0, // crystal with its inactive layers
    BlockCoaxialCladding = 1,
    BlockCoaxialMounting = 2,
    BlockCoaxialCap = 3,
    BlockCoaxialInside = 4, // the hole and the space around the crystal inside the cap
    BlockScintillator = 5,
    BlockScintillatorCladding = 6,
    BlockScintillatorReflector = 7,
    BlockScintillatorPackaging = 8,
    BlockScintillatorCap = 9, // cap and mounting slab
    BlockCollimatorType1 = 10,
    BlockCollimatorType2 = 11,
    BlockFilterType2 = 12,
    BlockEnvironment = 13, // air around the detector, in the openings and outside the object
    MaterialBlockCount = 14
};

struct MaterialSettings
{
    MaterialBlock Blocks[MaterialBlockCount];
};

struct CalculationParameters
{
    double EnergyThreshold;    // lines below it are dropped, only lines above it are emitted (MeV)
    double MaxLineEnergy;      // upper end of the continuum channels, raised to 1.0 when below (MeV)
    double ChannelWidth;       // width of a continuum channel (MeV), above 0
    std::uint8_t ExpTransform; // 0 off, any other value on: the exponential transform of free paths
    std::uint8_t Padding0[7];
    double ExpTransformP; // the transform's parameter p, 0 <= p < 1
};

// Owned by the library; it and its arrays stay readable until the next Orvella_Prepare, also after
// Orvella_Reset. The fluxes are expected numbers of photons that reach the active crystal and interact
// in it, in the unit of the line intensities.
struct FluxSpectrumResult
{
    std::int32_t LineCount;         // lines, including the 0.511 MeV annihilation line when kept
    const double* LineIntensity;    // merged intensity of each line
    const double* LineEnergy;       // ascending, MeV
    const double* LineFlux;         // flux of each line
    const double* LineFluxError;    // absolute standard error of each line's flux
    double UncollidedFlux;          // total flux of all lines
    double UncollidedError;         // its relative standard error, %
    std::int32_t ChannelCount;      // continuum channels reported
    const double* ChannelEnergy;    // channel centres, MeV
    const double* CollidedSpectrum; // collided flux density of each channel, per MeV
    double CollidedFlux;            // total collided flux
    double CollidedError;           // its relative standard error, %
};

// Orvella_Prepare result codes. 0 to 5 are the codes every caller knows; 7 refuses settings the
// library cannot compute with (the same code as the Response library's).
enum OrvellaCode : std::int32_t
{
    OrvellaReady = 0,
    OrvellaMemoryError = 1,
    OrvellaXcomMissing = 2,
    OrvellaGlecsMissing = 3,
    OrvellaEccbindxMissing = 4,
    OrvellaNoLines = 5,
    OrvellaInvalidSettings = 7
};

// The text a caller shows for an Orvella_Prepare code.
inline const char* OrvellaCodeText(std::int32_t code)
{
    switch (code) {
    case OrvellaReady:
        return "";
    case OrvellaMemoryError:
        return "Memory allocation error.";
    case OrvellaXcomMissing:
        return "Library XCOM not found.";
    case OrvellaGlecsMissing:
        return "Library GLECS not found.";
    case OrvellaEccbindxMissing:
        return "Library ECCBINDX not found.";
    case OrvellaNoLines:
        return "All gamma-ray energies are below threshold.";
    case OrvellaInvalidSettings:
        return "Invalid object, detector or calculation settings.";
    default:
        return "Unknown error.";
    }
}

// The layouts: 32-bit sizes and offsets on a 32-bit build, the same fields with 8-byte pointers here.
static_assert(sizeof(MaterialBlock) == 256);
static_assert(offsetof(MaterialBlock, FractionType) == 84);
static_assert(offsetof(MaterialBlock, Fraction) == 88);
static_assert(offsetof(MaterialBlock, Density) == 248);
static_assert(sizeof(MaterialSettings) == 3584);
static_assert(sizeof(CalculationParameters) == 40);
static_assert(offsetof(CalculationParameters, ExpTransform) == 24);
static_assert(offsetof(CalculationParameters, ExpTransformP) == 32);
static_assert(offsetof(GeometrySettings, DC_CrystalDiameter) == 8);
static_assert(offsetof(GeometrySettings, DS_DetectorMountingThickness) == 216);
static_assert(offsetof(GeometrySettings, CollimatorType) == 224);
static_assert(offsetof(GeometrySettings, T1_CollHeight) == 232);
static_assert(offsetof(GeometrySettings, X) == 304);
static_assert(offsetof(GeometrySettings, theta) == 336);
static_assert(offsetof(GeometrySettings, CellCount) == 344);
static_assert(sizeof(void*) != 4 || sizeof(GeometrySettings) == 352);
static_assert(sizeof(void*) != 4 || sizeof(ObjectCell) == 104);
static_assert(sizeof(void*) != 4 || sizeof(FluxSpectrumResult) == 72);
static_assert(sizeof(void*) != 8 || sizeof(GeometrySettings) == 360);
static_assert(sizeof(void*) != 8 || sizeof(ObjectCell) == 128);
static_assert(sizeof(void*) != 8 || sizeof(FluxSpectrumResult) == 96);

} // namespace orvella

extern "C" {

// Copies the three records and the object cells with their arrays, checks and loads the photon data
// under LIB/ beside the calling program, builds the detector and object geometries and new tallies.
// Returns an OrvellaCode; on any code but 0 the library is left as after Orvella_Reset (with the
// previous result still readable).
ORVELLA_API std::int32_t Orvella_Prepare(const orvella::GeometrySettings* geometry,
                                         const orvella::MaterialSettings* materials,
                                         const orvella::CalculationParameters* parameters);

// Runs histories more histories (0 or more) and, with finish set, computes the result from all
// histories since Orvella_Prepare (all zero before the first history). Returns the library's result
// record, the same address on every call; its line and channel lists are valid from Orvella_Prepare
// on. Returns null when a history cannot be followed (the library then needs a new Orvella_Prepare);
// outside a prepared calculation it runs nothing and returns the record as it stands.
ORVELLA_API const orvella::FluxSpectrumResult* Orvella_Calculate(std::int32_t histories, bool finish);

// Frees the geometries, the photon data and the generators; the result record keeps its values.
ORVELLA_API void Orvella_Reset();
}
