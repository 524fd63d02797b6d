#pragma once
// The three hardware records the detector editor keeps in memory, as the Monte Carlo generators read
// them from the databases: the detector (type, 16 coaxial and 11 scintillator dimensions, ten layer
// materials, eleven swatch colours), the collimator (type, nine dimensions, three layer materials,
// five swatch colours) and the analyzer (four values kept in the detector record). Lengths are cm,
// densities g/cm3, energies and widths keV, colours 0x00BBGGRR integers.
//
// The tables below are the one place that names dimensions, layers and swatches: the database
// columns, the editor's controls, the detector text file and the defaults of a new record come from
// them.

#include "MatLibrary.h"

#include <QString>

#include <array>
#include <optional>

namespace bovral {

// The 27 dimensions of a detector, in the order of the record (coaxial first).
enum TDetectorDimension
{
    DC_CrystalDiameter,
    DC_CrystalHeight,
    DC_CrystalHoleDiameter,
    DC_CrystalHoleHeight,
    DC_CrystalFrontDeadLayer,
    DC_CrystalSideDeadLayer,
    DC_CrystalBackDeadLayer,
    DC_CrystalHoleBottomDeadLayer,
    DC_CrystalHoleSideDeadLayer,
    DC_CrystalSideCladdingThickness,
    DC_CapToCrystalDistance,
    DC_DetectorCapDiameter,
    DC_DetectorCapFrontThickness,
    DC_DetectorCapSideThickness,
    DC_DetectorCapBackThickness,
    DC_DetectorMountingThickness,
    DS_CrystalDiameter,
    DS_CrystalHeight,
    DS_CrystalFrontReflectorThickness,
    DS_CrystalSideReflectorThickness,
    DS_CrystalFrontCladdingThickness,
    DS_CrystalSideCladdingThickness,
    DS_DetectorMountingThickness,
    DS_DetectorFrontPackagingThickness,
    DS_DetectorSidePackagingThickness,
    DS_DetectorFrontCapThickness,
    DS_DetectorSideCapThickness,
    DetectorDimensionCount
};
constexpr int CoaxialDimensionCount = 16;

// The nine collimator dimensions.
enum TCollimatorDimension
{
    T1_CollHeight,
    T1_CollFrontThickness,
    T1_CollSideThickness,
    T1_CollHoleDiameter,
    T2_CollHeight,
    T2_CollFrontThickness,
    T2_X_CollSideThickness,
    T2_Y_CollSideThickness,
    T2_CollFilterThickness,
    CollimatorDimensionCount
};

struct TDimensionInfo
{
    const char* Column; // the Dimensions column, the record field and the text file key
    double Default;     // cm
};
const std::array<TDimensionInfo, DetectorDimensionCount>& DetectorDimensions();
const std::array<TDimensionInfo, CollimatorDimensionCount>& CollimatorDimensions();
inline bool IsCoaxialDimension(int d) { return d < CoaxialDimensionCount; }
// Whether the dimension belongs to the set of a collimator type (0 type 1, 1 type 2, 2 none).
bool BelongsToCollimatorType(int dimension, int collimatorType);

enum TDetectorType
{
    DetectorCoaxial = 0,
    DetectorScintillator = 1
};
enum TCollimatorType
{
    CollimatorType1 = 0,
    CollimatorType2 = 1,
    CollimatorNone = 2
};

// "Coaxial" or "Scintillator"; a stored text other than "Coaxial" is a scintillator.
QString DetectorTypeText(int type);
int DetectorTypeFromText(const QString& text);
// "Type1", "Type2", "None"; nothing for any other text.
QString CollimatorTypeText(int type);
std::optional<int> CollimatorTypeFromText(const QString& text);

// The thirteen layer materials, by their layer keys (the order of the default materials).
enum TLayerKey
{
    M_CM_Collimator,
    M_C2M_Collimator,
    M_C2F_Collimator,
    M_DC_Crystal,
    M_DC_Crystal_Cladding,
    M_DC_Crystal_Mounting,
    M_DC_Detector_Cap,
    M_DC_Vacuum,
    M_DS_Crystal,
    M_DS_Crystal_Cladding,
    M_DS_Reflector,
    M_DS_Crystal_Packaging,
    M_DS_Detector_Cap,
    LayerKeyCount
};
const char* LayerKeyText(TLayerKey key);
std::optional<TLayerKey> LayerKeyFromText(const QString& text);
// The library material (its Russian long name) a new record gives the layer.
QString DefaultLayerMaterial(TLayerKey key);
inline bool IsDetectorLayer(TLayerKey key) { return key >= M_DC_Crystal; }

// The colour swatches: the detector's eleven (the coaxial crystal has two) and the collimator's five.
enum TSwatch
{
    DC_Color_Crystal_Active,
    DC_Color_Crystal_Inactive,
    DC_Color_Crystal_Cladding,
    DC_Color_Crystal_Mounting,
    DC_Color_Detector_Cap,
    DC_Color_Crystal_Vacuum,
    DS_Color_Crystal,
    DS_Color_Cladding,
    DS_Color_Reflector,
    DS_Color_Packaging, // the form's StaticText39
    DS_Color_Cap,       // the form's StaticText37
    CM_Color_Cal,
    CP_Color_Det,
    C2M_Color_Cal,
    C2F_Color_Cal,
    C2_Color_Cal,
    SwatchCount
};
struct TSwatchInfo
{
    const char* ObjectName; // the swatch control's name
    int Default;            // 0x00BBGGRR
};
const std::array<TSwatchInfo, SwatchCount>& Swatches();
inline bool IsDetectorSwatch(TSwatch s) { return s < CM_Color_Cal; }

// One layer row of a record in Mat_Table: its name and number, the working material behind it (none
// for a collimator's "Detector" row, which carries a colour only) and its swatches.
struct TLayerRow
{
    const char* Name; // Layer_Name
    int Number;       // Layer_N
    std::optional<TLayerKey> Material;
    TSwatch Color;
    std::optional<TSwatch> Color2; // the coaxial crystal's dead layers
};
// The rows of a detector of the type, in the order they are written (Layer_N 0..4).
const std::array<TLayerRow, 5>& DetectorLayerRows(int detectorType);
// The rows of a collimator of the type (none for "no collimator").
std::vector<TLayerRow> CollimatorLayerRows(int collimatorType);
// The detector layer a stored Layer_Name goes to for a detector of the type (the mounting and the
// vacuum always to the coaxial set, the reflector and the packaging always to the scintillator set).
std::optional<TLayerRow> DetectorLayerByName(const QString& layerName, int detectorType);

// The detector record with the analyzer values.
struct DetectorRecord
{
    int N_Ch = 8192;
    double keV_per_Ch = 0.5;
    double FWHM_122 = 1.0;  // keV
    double FWHM_1332 = 2.2; // keV
    int Type = DetectorCoaxial;
    std::array<double, DetectorDimensionCount> Dimensions{}; // cm

    DetectorRecord();
    double& operator[](TDetectorDimension d) { return Dimensions[d]; }
    double operator[](TDetectorDimension d) const { return Dimensions[d]; }
    void SetDefaultDimensions();
    void SetDefaultAnalyzer();
};

struct TCollimatorRecord
{
    int Type = CollimatorType1;
    std::array<double, CollimatorDimensionCount> Dimensions{}; // cm

    TCollimatorRecord();
    double& operator[](TCollimatorDimension d) { return Dimensions[d]; }
    double operator[](TCollimatorDimension d) const { return Dimensions[d]; }
};

// Everything the editor holds of the three records: values, layer materials and colours.
struct TBovralModel
{
    DetectorRecord Detector;
    TCollimatorRecord Collimator;
    std::array<MatWorking, LayerKeyCount> Layers;
    std::array<int, SwatchCount> Colors{};

    TBovralModel();
    MatWorking& Layer(TLayerKey key) { return Layers[key]; }
    const MatWorking& Layer(TLayerKey key) const { return Layers[key]; }

    // The defaults of a new detector: type coaxial, every dimension and detector colour at its
    // default, each of the ten layers the library material of its default name, weight 1. A layer
    // whose default material the library lacks stays empty and its name is returned.
    QStringList NewDetector(const MatLibrary& library);
    // The same for the collimator (type 1, its dimensions, colours and three layers).
    QStringList NewCollimator(const MatLibrary& library);
    void NewAnalyzer() { Detector.SetDefaultAnalyzer(); }

    // Detector length (cm): the crystal and what lies in front of and behind it along the axis.
    double DetectorLength() const;
    // Detector outer diameter (cm): the cap, or the scintillator with its side layers.
    double DetectorOuterDiameter() const;
    // The collimator's outer diameter (cm): the detector's plus twice the type-1 side thickness.
    double CollimatorOuterDiameter() const;
    // Raises a collimator length below what the detector needs (its front or cut and filter plus the
    // detector length) to that sum and, when the hole of a type-1 collimator is wider than the
    // detector, narrows it to 0.1 cm below that width. True when anything changed.
    bool FitCollimatorToDetector();
};

// The default materials of a layer set into a working material (weight 1); false when the library
// has no material of that name (the layer is then empty).
bool SetDefaultLayer(MatWorking& layer, TLayerKey key, const MatLibrary& library);

} // namespace bovral
