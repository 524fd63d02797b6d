#pragma once
// The Response library: the pulse-height response of a bare detector (a coaxial semiconductor crystal
// or a cylindrical scintillator in its cap) to a monoenergetic point source on the detector axis,
// computed by Monte Carlo photon transport.
//
// The three settings records and the result record cross the boundary between the library and its
// caller byte by byte: little-endian, doubles IEEE 754, lengths in cm, energies in MeV, densities in
// g/cm3. Padding fields exist only for alignment; the library neither reads nor writes them.
// ResponsePointBlock, the pointer-free part of the result, is stored in the detector databases and
// therefore has one fixed layout on every platform; ResponseResult keeps its fields in the same order
// with the platform's pointer width, and adds fields of its own only after the point block.
//
// Life of a calculation: Response_Prepare, any number of Response_Calculate, Response_Reset. All state
// is held once per process: one calculation per process at a time, and the operations must not be
// called from two threads at once. One Response_Calculate spreads its histories over the cores the
// process may use and that other programs leave it: history i of an energy is one of 256 random
// streams (the generator jumped 2^128 numbers ahead per stream), whichever thread runs it, and the
// counts are summed exactly. Between calls of up to 16384 histories the threads go on with the
// histories of a next call of the same histories and energy, which a call with other arguments
// discards: the results are those of calls run one after the other, and the threads go to sleep
// within microseconds when no work is left. Environment variables read at Response_Prepare:
// RESPONSE_THREADS caps the number of threads; RESPONSE_SEED, a positive whole number, fixes the
// generator's seed (otherwise it comes from the clock and the system's entropy source), so that a run
// with the same seed repeats exactly, on any number of threads and in any batches.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(_WIN32)
#define RESPONSE_API __declspec(dllexport)
#else
#define RESPONSE_API __attribute__((visibility("default")))
#endif

namespace response {

// Detector kinds of GeometrySettings::DetectorType.
enum DetectorKind : std::int32_t
{
    DetectorCoaxial = 0,      // coaxial semiconductor detector
    DetectorScintillation = 1 // cylindrical scintillation detector
};

// Only the group of fields that matches DetectorType is read. The dimension fields carry the names of
// the detector database columns they are copied from. Lengths in cm.
struct GeometrySettings
{
    std::int32_t DetectorType;
    std::int32_t Padding0;
    double DC_CrystalDiameter;     // outer diameter of the crystal
    double DC_CrystalHeight;       // length of the crystal along the axis
    double DC_CrystalHoleDiameter; // central hole, open at the back of the crystal
    double DC_CrystalHoleHeight;   // depth of the hole from the back face of the crystal
    double DC_CrystalFrontDeadLayer;
    double DC_CrystalSideDeadLayer;
    double DC_CrystalBackDeadLayer;
    double DC_CrystalHoleBottomDeadLayer;
    double DC_CrystalHoleSideDeadLayer;
    double DC_CrystalSideCladdingThickness;
    double DC_CapToCrystalDistance; // gap between the crystal and the inner front face of the cap
    double DC_DetectorCapDiameter;  // outer diameter of the cap
    double DC_DetectorCapFrontThickness;
    double DC_DetectorCapSideThickness;
    double DC_DetectorCapBackThickness;
    double DC_DetectorMountingThickness; // slab between the back wall of the cap and the crystal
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
    std::int32_t CollimatorType;         // must be 0: Response models bare detectors only
    std::int32_t Padding1;
    double SourceDistance; // from the outer front face of the cap, on the axis
};

// One material as a list of elements.
struct MaterialBlock
{
    static constexpr int MaxElements = 20;

    std::int32_t ElementCount;    // 0..20
    std::int32_t Z[MaxElements];  // atomic numbers, 1..100
    std::int32_t FractionType;    // 0: mass fractions; any other value: atom fractions
    double Fraction[MaxElements]; // shares, normalised by the library
    double Density;               // g/cm3
};

// Material blocks by the part of the detector they describe.
enum MaterialBlockIndex : int
{
    BlockCoaxialCrystal = 0, // active volume and every inactive layer
    BlockCoaxialCladding = 1,
    BlockCoaxialMounting = 2,
    BlockCoaxialCap = 3,
    BlockCoaxialInsideCap = 4, // the hole and the space around the crystal (normally vacuum)
    BlockScintillationCrystal = 5,
    BlockScintillationCladding = 6,
    BlockScintillationReflector = 7,
    BlockScintillationPackaging = 8,
    BlockScintillationCap = 9, // cap and the mounting slab behind the crystal
    BlockEnvironment = 10,     // around the detector (normally air), read always
    MaterialBlockCount = 11
};

struct MaterialSettings
{
    MaterialBlock Blocks[MaterialBlockCount];
};

// Thresholds on the source energy E0 (MeV) that decide which tallies count.
struct CalculationParameters
{
    double ContinuumEmin; // continuum fitted only when E0 >= this (tallied at every E0)
    double
        AnnihilationEscapeEmin; // 511 keV, SEP and DEP windows count only when E0 > this (below 1.022: 1.5)
    double XRayEscapeEmax;      // X-ray escape windows count only when E0 < this
};

inline constexpr int ContinuumRegions = 6;
inline constexpr int BackscatterRegions = 2;
inline constexpr int FitCoefficients = 9;
inline constexpr int MaxXRayEscapeLines = 8 * MaterialBlock::MaxElements; // 160

// The pointer-free part of the result, kept by the caller for every energy point and stored in the
// databases. Efficiencies are per photon emitted isotropically into the full sphere; precisions are
// relative statistical uncertainties in per cent (0 where nothing was counted); fractions are counts
// over the normalising count of the tallies.
struct ResponsePointBlock
{
    double FepEfficiency;
    double SepEfficiency;
    double DepEfficiency;
    double AnnihilationEfficiency;
    double FepPrecision;
    double SepPrecision;
    double DepPrecision;
    double AnnihilationPrecision;
    double FepFraction;
    double SepFraction;
    double DepFraction;
    double AnnihilationFraction;
    double ContinuumCoefficients[ContinuumRegions][FitCoefficients]; // ascending powers
    std::int32_t XepCount;                                           // X-ray escape lines, <= 160
    std::int32_t Padding0;
    double XepEnergy[MaxXRayEscapeLines]; // E0 minus the X-ray line, descending line energy
    double XepEfficiency[MaxXRayEscapeLines];
    double XepPrecision[MaxXRayEscapeLines];
    double XepFraction[MaxXRayEscapeLines];
    double XepTotalEfficiency;
    double XepTotalPrecision;
    double XepTotalFraction;
    double BackscatterCoefficients[BackscatterRegions][FitCoefficients];
};

// The result of the latest calculation; the library owns it and the four arrays (LastChannel + 1
// doubles each). The arrays stay valid until a Response_Calculate with another energy, the next
// Response_Prepare or Response_Reset (which sets them to null and LastChannel to -1).
struct ResponseResult
{
    std::int32_t LastChannel;                 // n - 1
    double* ChannelEnergy;                    // centre energy of each channel, MeV
    double* Spectrum;                         // continuum, efficiency per MeV per emitted photon
    double* ContinuumFit;                     // six-region polynomial approximation of Spectrum
    double* BackscatterFit;                   // two-region approximation of the backscatter continuum
    double RegionPrecision[ContinuumRegions]; // %, of the mean channel count of each continuum region
    double TotalPrecision;                    // %, of the whole continuum count
    // The pointer-free rest of the record (bytes 80 to 5903 in the 32-bit layout).
    ResponsePointBlock Point;
    // After the record's fixed part, so that a caller that knows only that part reads it as before.
    // The share of the full-energy peak's events that the normalising count leaves out: those of
    // photons that scattered coherently outside the crystal before they entered it at full energy
    // (0 while the peak has no events). FepFraction alone cannot tell how far the peak count and
    // the normalising count go together, and the fraction's uncertainty depends on it.
    double FepOutsideShare;
};

// Response_Prepare result codes. 0 to 4 are the codes every caller knows; 6 and 7 refuse settings the
// library has no geometry for (5 is Orvella's "All gamma-ray energies are below threshold.").
enum ResponseCode : std::int32_t
{
    ResponseReady = 0,
    ResponseMemoryError = 1,
    ResponseXcomMissing = 2,
    ResponseGlecsMissing = 3,
    ResponseEccbindxMissing = 4,
    ResponseCollimated = 6,
    ResponseInvalidSettings = 7
};

// The text a caller shows for a Response_Prepare code.
inline const char* ResponseCodeText(std::int32_t code)
{
    switch (code) {
    case ResponseReady:
        return "";
    case ResponseMemoryError:
        return "Memory allocation error.";
    case ResponseXcomMissing:
        return "Library XCOM not found.";
    case ResponseGlecsMissing:
        return "Library GLECS not found.";
    case ResponseEccbindxMissing:
        return "Library ECCBINDX not found.";
    case ResponseCollimated:
        return "Detectors with a collimator are not supported by the response calculation.";
    case ResponseInvalidSettings:
        return "Invalid detector or material settings.";
    default:
        return "Unknown error.";
    }
}

// Record sizes and the offsets the stored layout fixes.
static_assert(sizeof(GeometrySettings) == 240);
static_assert(offsetof(GeometrySettings, DC_CrystalDiameter) == 8);
static_assert(offsetof(GeometrySettings, DC_DetectorMountingThickness) == 128);
static_assert(offsetof(GeometrySettings, DS_CrystalDiameter) == 136);
static_assert(offsetof(GeometrySettings, DS_DetectorMountingThickness) == 216);
static_assert(offsetof(GeometrySettings, CollimatorType) == 224);
static_assert(offsetof(GeometrySettings, SourceDistance) == 232);
static_assert(sizeof(MaterialBlock) == 256);
static_assert(offsetof(MaterialBlock, Z) == 4);
static_assert(offsetof(MaterialBlock, FractionType) == 84);
static_assert(offsetof(MaterialBlock, Fraction) == 88);
static_assert(offsetof(MaterialBlock, Density) == 248);
static_assert(sizeof(MaterialSettings) == 2816);
static_assert(sizeof(CalculationParameters) == 24);

inline constexpr std::size_t PointBlockSize = 5824;
static_assert(sizeof(ResponsePointBlock) == PointBlockSize);
static_assert(offsetof(ResponsePointBlock, FepEfficiency) == 0);
static_assert(offsetof(ResponsePointBlock, SepPrecision) == 40);
static_assert(offsetof(ResponsePointBlock, AnnihilationFraction) == 88);
static_assert(offsetof(ResponsePointBlock, ContinuumCoefficients) == 96);
static_assert(offsetof(ResponsePointBlock, XepCount) == 528);
static_assert(offsetof(ResponsePointBlock, XepEnergy) == 536);
static_assert(offsetof(ResponsePointBlock, XepEfficiency) == 1816);
static_assert(offsetof(ResponsePointBlock, XepPrecision) == 3096);
static_assert(offsetof(ResponsePointBlock, XepFraction) == 4376);
static_assert(offsetof(ResponsePointBlock, XepTotalEfficiency) == 5656);
static_assert(offsetof(ResponsePointBlock, XepTotalPrecision) == 5664);
static_assert(offsetof(ResponsePointBlock, XepTotalFraction) == 5672);
static_assert(offsetof(ResponsePointBlock, BackscatterCoefficients) == 5680);

// The point block ends the record's fixed part; the library's own additions follow it.
inline constexpr std::size_t PointBlockOffset = offsetof(ResponseResult, Point);
static_assert(offsetof(ResponseResult, FepOutsideShare) == PointBlockOffset + PointBlockSize);

namespace detail {

// Byte order of the stored form: each double swapped as a whole, the integer XepCount and its padding
// each on their own. A no-op on little-endian hosts.
inline void ToLittleEndian(std::array<std::byte, PointBlockSize>& bytes)
{
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t slot = 0; slot < PointBlockSize; slot += 8) {
            const std::size_t width = slot == offsetof(ResponsePointBlock, XepCount) ? 4 : 8;
            for (std::size_t at = slot; at < slot + 8; at += width)
                for (std::size_t a = at, b = at + width - 1; a < b; ++a, --b)
                    std::swap(bytes[a], bytes[b]);
        }
    }
}

} // namespace detail

// The stored form of a point block: 5824 little-endian bytes, padding written as 0.
inline std::array<std::byte, PointBlockSize> SerialisePointBlock(const ResponsePointBlock& block)
{
    ResponsePointBlock copy = block;
    copy.Padding0 = 0;
    std::array<std::byte, PointBlockSize> bytes;
    std::memcpy(bytes.data(), &copy, PointBlockSize);
    detail::ToLittleEndian(bytes);
    return bytes;
}

// The point block of its stored form (the inverse of SerialisePointBlock).
inline ResponsePointBlock ParsePointBlock(std::array<std::byte, PointBlockSize> bytes)
{
    detail::ToLittleEndian(bytes);
    ResponsePointBlock block;
    std::memcpy(&block, bytes.data(), PointBlockSize);
    block.Padding0 = 0;
    return block;
}

} // namespace response

extern "C" {

// Copies the three records, checks and loads the photon data under LIB/ beside the calling program
// and builds the detector geometry. Returns a ResponseCode; on any code but 0 the library is left as
// after Response_Reset.
RESPONSE_API std::int32_t Response_Prepare(const response::GeometrySettings* geometry,
                                           const response::MaterialSettings* materials,
                                           const response::CalculationParameters* parameters);

// Runs the histories (each a source photon emitted into the cone the detector subtends) at the energy
// (MeV) with the channel width (MeV) and returns the library's result record. The same energy as the
// previous call keeps adding to its tallies (the width is then ignored); another energy starts anew.
// Valid only after a Response_Prepare that returned 0.
RESPONSE_API response::ResponseResult* Response_Calculate(std::int32_t histories, double energy,
                                                          double width);

// Frees the geometry, the photon data and the tallies; the result record keeps its values.
RESPONSE_API void Response_Reset();
}
