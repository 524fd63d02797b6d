/*
 * Keeps the tables of columns, layer keys, swatches and default values, and the rules that size a
 * detector and fit a collimator round it. The tables are indexed by the header's enums, so a row
 * moved or added in one must be moved or added in the other. NewDetector and NewCollimator copy
 * the defaults into the model and look up each layer's material in the library. Lengths and
 * diameters are worked out from the dimensions at every call, so no stored total can go stale.
 */
#include "BovralRecords.h"

#include <algorithm>

namespace bovral {

// Row n belongs to enumerator n of TDetectorDimension: row 0 is DC_CrystalDiameter, row 16 is
// DS_CrystalDiameter. The compiler does not check the order, so a misplaced row would give a
// dimension another one's column and default.
const std::array<TDimensionInfo, DetectorDimensionCount>& DetectorDimensions()
{
    static const std::array<TDimensionInfo, DetectorDimensionCount> table = {{
        {"DC_CrystalDiameter", 7.4},
        {"DC_CrystalHeight", 5.3},
        {"DC_CrystalHoleDiameter", 0.86},
        {"DC_CrystalHoleHeight", 1.63},
        {"DC_CrystalFrontDeadLayer", 0.07},
        {"DC_CrystalSideDeadLayer", 0.07},
        {"DC_CrystalBackDeadLayer", 0.07},
        {"DC_CrystalHoleBottomDeadLayer", 0.07},
        {"DC_CrystalHoleSideDeadLayer", 0.07},
        {"DC_CrystalSideCladdingThickness", 0.1},
        {"DC_CapToCrystalDistance", 0.35},
        {"DC_DetectorCapDiameter", 9.0},
        {"DC_DetectorCapFrontThickness", 0.15},
        {"DC_DetectorCapSideThickness", 0.15},
        {"DC_DetectorCapBackThickness", 0.15},
        {"DC_DetectorMountingThickness", 3.0},
        {"DS_CrystalDiameter", 6.3},
        {"DS_CrystalHeight", 6.3},
        {"DS_CrystalFrontReflectorThickness", 0.1},
        {"DS_CrystalSideReflectorThickness", 0.1},
        {"DS_CrystalFrontCladdingThickness", 0.1},
        {"DS_CrystalSideCladdingThickness", 0.1},
        {"DS_DetectorMountingThickness", 3.0},
        {"DS_DetectorFrontPackagingThickness", 0.7},
        {"DS_DetectorSidePackagingThickness", 0.7},
        {"DS_DetectorFrontCapThickness", 0.1},
        {"DS_DetectorSideCapThickness", 0.1},
    }};
    return table;
}

// The first four rows are the type 1 set and the other five the type 2 set, the split that
// BelongsToCollimatorType uses.
const std::array<TDimensionInfo, CollimatorDimensionCount>& CollimatorDimensions()
{
    static const std::array<TDimensionInfo, CollimatorDimensionCount> table = {{
        {"T1_CollHeight", 12.0},
        {"T1_CollFrontThickness", 2.0},
        {"T1_CollSideThickness", 2.0},
        {"T1_CollHoleDiameter", 2.0},
        {"T2_CollHeight", 12.0},
        {"T2_CollFrontThickness", 1.0},
        {"T2_X_CollSideThickness", 1.0},
        {"T2_Y_CollSideThickness", 1.0},
        {"T2_CollFilterThickness", 0.5},
    }};
    return table;
}

// Compares positions in the enum: T1_CollHoleDiameter (3) ends the type 1 run and T2_CollHeight
// (4) begins type 2, so a new dimension has to be put inside its own run. With no collimator
// nothing belongs.
bool BelongsToCollimatorType(int dimension, int collimatorType)
{
    if (collimatorType == CollimatorType1)
        return dimension <= T1_CollHoleDiameter;
    if (collimatorType == CollimatorType2)
        return dimension >= T2_CollHeight;
    return false;
}

QString DetectorTypeText(int type)
{
    return type == DetectorScintillator ? QStringLiteral("Scintillator") : QStringLiteral("Coaxial");
}

// The match is exact, case included, so "coaxial" reads as a scintillator. The fallback is the
// opposite of DetectorTypeText, which writes any number but DetectorScintillator as "Coaxial".
int DetectorTypeFromText(const QString& text)
{
    return text == QStringLiteral("Coaxial") ? DetectorCoaxial : DetectorScintillator;
}

QString CollimatorTypeText(int type)
{
    switch (type) {
    case CollimatorType1:
        return QStringLiteral("Type1");
    case CollimatorType2:
        return QStringLiteral("Type2");
    default:
        return QStringLiteral("None");
    }
}

// Unlike the detector's type, an unknown text gives nothing, so a caller can tell it from a stored
// "None".
std::optional<int> CollimatorTypeFromText(const QString& text)
{
    if (text == QStringLiteral("Type1"))
        return CollimatorType1;
    if (text == QStringLiteral("Type2"))
        return CollimatorType2;
    if (text == QStringLiteral("None"))
        return CollimatorNone;
    return std::nullopt;
}

namespace {

struct TLayerInfo
{
    const char* Key;
    const char* DefaultMaterial; // Russian long name
};

// The three collimator layers come first and the ten detector layers after them; NewDetector and
// NewCollimator fill their layers as ranges of this order.
const std::array<TLayerInfo, LayerKeyCount>& LayerInfo()
{
    static const std::array<TLayerInfo, LayerKeyCount> table = {{
        {"M_CM_Collimator", "Свинец"},
        {"M_C2M_Collimator", "Свинец"},
        {"M_C2F_Collimator", "Алюминий"},
        {"M_DC_Crystal", "Германий"},
        {"M_DC_Crystal_Cladding", "Алюминий"},
        {"M_DC_Crystal_Mounting", "Алюминий"},
        {"M_DC_Detector_Cap", "Алюминий"},
        {"M_DC_Vacuum", "Воздух"},
        {"M_DS_Crystal", "Йодид натрия"},
        {"M_DS_Crystal_Cladding", "Алюминий"},
        {"M_DS_Reflector", "Оксид магния"},
        {"M_DS_Crystal_Packaging", "Полиэтилен"},
        {"M_DS_Detector_Cap", "Алюминий"},
    }};
    return table;
}

} // namespace

const char* LayerKeyText(TLayerKey key)
{
    return LayerInfo()[key].Key;
}

std::optional<TLayerKey> LayerKeyFromText(const QString& text)
{
    for (int k = 0; k < LayerKeyCount; ++k)
        if (text == QLatin1String(LayerInfo()[static_cast<std::size_t>(k)].Key))
            return static_cast<TLayerKey>(k);
    return std::nullopt;
}

// The names are Cyrillic in UTF-8, so the Latin-1 reading that suits the layer keys would garble
// them and the library search would not match.
QString DefaultLayerMaterial(TLayerKey key)
{
    return QString::fromUtf8(LayerInfo()[key].DefaultMaterial);
}

// Red is the lowest byte: 33023 is 0x0080FF, that is red 255, green 128, blue 0. The rows before
// CM_Color_Cal are the detector's.
const std::array<TSwatchInfo, SwatchCount>& Swatches()
{
    static const std::array<TSwatchInfo, SwatchCount> table = {{
        {"DC_Color_Crystal_Active", 13815650},
        {"DC_Color_Crystal_Inactive", 32768},
        {"DC_Color_Crystal_Cladding", 33023},
        {"DC_Color_Crystal_Mounting", 12626070},
        {"DC_Color_Detector_Cap", 8355711},
        {"DC_Color_Crystal_Vacuum", 16777215},
        {"DS_Color_Crystal", 14141997},
        {"DS_Color_Cladding", 33023},
        {"DS_Color_Reflector", 11152697},
        {"StaticText39", 4248997},
        {"StaticText37", 8421504},
        {"CM_Color_Cal", 10132120},
        {"CP_Color_Det", 16777215},
        {"C2M_Color_Cal", 9737364},
        {"C2F_Color_Cal", 16241510},
        {"C2_Color_Cal", 16777215},
    }};
    return table;
}

// Both tables are static, so the returned reference stays valid. Any type but DetectorCoaxial gets
// the scintillator rows.
const std::array<TLayerRow, 5>& DetectorLayerRows(int detectorType)
{
    static const std::array<TLayerRow, 5> coaxial = {{
        {"Crystal", 0, M_DC_Crystal, DC_Color_Crystal_Active, DC_Color_Crystal_Inactive},
        {"Crystal Cladding", 1, M_DC_Crystal_Cladding, DC_Color_Crystal_Cladding, std::nullopt},
        {"Crystal Mounting", 2, M_DC_Crystal_Mounting, DC_Color_Crystal_Mounting, std::nullopt},
        {"Detector Cap", 3, M_DC_Detector_Cap, DC_Color_Detector_Cap, std::nullopt},
        {"Vacuum", 4, M_DC_Vacuum, DC_Color_Crystal_Vacuum, std::nullopt},
    }};
    static const std::array<TLayerRow, 5> scintillator = {{
        {"Crystal", 0, M_DS_Crystal, DS_Color_Crystal, std::nullopt},
        {"Crystal Cladding", 1, M_DS_Crystal_Cladding, DS_Color_Cladding, std::nullopt},
        {"Reflector", 2, M_DS_Reflector, DS_Color_Reflector, std::nullopt},
        {"Detector Packaging", 3, M_DS_Crystal_Packaging, DS_Color_Packaging, std::nullopt},
        {"Detector Cap", 4, M_DS_Detector_Cap, DS_Color_Cap, std::nullopt},
    }};
    return detectorType == DetectorCoaxial ? coaxial : scintillator;
}

std::vector<TLayerRow> CollimatorLayerRows(int collimatorType)
{
    if (collimatorType == CollimatorType1)
        return {{"Collimator", 0, M_CM_Collimator, CM_Color_Cal, std::nullopt},
                {"Detector", 1, std::nullopt, CP_Color_Det, std::nullopt}};
    if (collimatorType == CollimatorType2)
        // The detector row carries the filter's number: the generators read it that way.
        return {{"Collimator", 0, M_C2M_Collimator, C2M_Color_Cal, std::nullopt},
                {"Filter", 1, M_C2F_Collimator, C2F_Color_Cal, std::nullopt},
                {"Detector", 1, std::nullopt, C2_Color_Cal, std::nullopt}};
    return {};
}

// Some names stand in both sets, so the detector's own type is searched first: "Detector Cap"
// gives M_DS_Detector_Cap for a scintillator and M_DC_Detector_Cap for a coaxial detector.
// "Vacuum" for a scintillator (type 1) is missed there and found in set 1 - 1 = 0, the coaxial
// one. The subtraction needs a type of 0 or 1.
std::optional<TLayerRow> DetectorLayerByName(const QString& layerName, int detectorType)
{
    for (const TLayerRow& row : DetectorLayerRows(detectorType))
        if (layerName == QLatin1String(row.Name))
            return row;
    // The layers one type lacks still go to their own set.
    for (const TLayerRow& row : DetectorLayerRows(1 - detectorType))
        if (layerName == QLatin1String(row.Name))
            return row;
    return std::nullopt;
}

DetectorRecord::DetectorRecord()
{
    SetDefaultDimensions();
}

// Resets the coaxial and the scintillator set together, whatever the type, and leaves the type and
// the analyzer values alone.
void DetectorRecord::SetDefaultDimensions()
{
    for (int d = 0; d < DetectorDimensionCount; ++d)
        Dimensions[static_cast<std::size_t>(d)] = DetectorDimensions()[static_cast<std::size_t>(d)].Default;
}

// The same four values are the member initialisers in the header; if only one place is changed, a
// fresh record and a reset one will differ.
void DetectorRecord::SetDefaultAnalyzer()
{
    N_Ch = 8192;
    keV_per_Ch = 0.5;
    FWHM_122 = 1.0;
    FWHM_1332 = 2.2;
}

TCollimatorRecord::TCollimatorRecord()
{
    for (int d = 0; d < CollimatorDimensionCount; ++d)
        Dimensions[static_cast<std::size_t>(d)] = CollimatorDimensions()[static_cast<std::size_t>(d)].Default;
}

// The two records fill themselves in their own constructors, so only the colours are set here. The
// layers get no default material until NewDetector and NewCollimator, which have a library to
// search.
TBovralModel::TBovralModel()
{
    for (int s = 0; s < SwatchCount; ++s)
        Colors[static_cast<std::size_t>(s)] = Swatches()[static_cast<std::size_t>(s)].Default;
}

bool SetDefaultLayer(MatWorking& layer, TLayerKey key, const MatLibrary& library)
{
    // Cleared before the search, so a failed search leaves the layer empty and not with its former
    // material.
    layer.Clear();
    const std::optional<int> index = library.FindByName(DefaultLayerMaterial(key));
    if (!index)
        return false;
    layer.AddComponent(library.Material(*index), 1.0);
    return true;
}

// The analyzer values sit in the same record but are left alone. Layers of both detector types are
// filled, so a later switch of type finds its materials ready. A name is listed once for each
// layer that wanted it: a library without "Алюминий" returns it five times.
QStringList TBovralModel::NewDetector(const MatLibrary& library)
{
    Detector.Type = DetectorCoaxial;
    Detector.SetDefaultDimensions();
    QStringList missing;
    for (int s = 0; s < SwatchCount; ++s)
        if (IsDetectorSwatch(static_cast<TSwatch>(s)))
            Colors[static_cast<std::size_t>(s)] = Swatches()[static_cast<std::size_t>(s)].Default;
    for (int k = M_DC_Crystal; k < LayerKeyCount; ++k)
        if (!SetDefaultLayer(Layers[static_cast<std::size_t>(k)], static_cast<TLayerKey>(k), library))
            missing << DefaultLayerMaterial(static_cast<TLayerKey>(k));
    return missing;
}

// Assigning a fresh record resets the type and dimensions through its constructor. The colour loop
// starts at CM_Color_Cal and the layer loop ends at M_C2F_Collimator, which keeps both off the
// detector's entries.
QStringList TBovralModel::NewCollimator(const MatLibrary& library)
{
    Collimator = TCollimatorRecord{};
    QStringList missing;
    for (int s = CM_Color_Cal; s < SwatchCount; ++s)
        Colors[static_cast<std::size_t>(s)] = Swatches()[static_cast<std::size_t>(s)].Default;
    for (int k = M_CM_Collimator; k <= M_C2F_Collimator; ++k)
        if (!SetDefaultLayer(Layers[static_cast<std::size_t>(k)], static_cast<TLayerKey>(k), library))
            missing << DefaultLayerMaterial(static_cast<TLayerKey>(k));
    return missing;
}

// With the default dimensions a coaxial detector gives 5.3 + 3.0 + 0.35 + 0.15 + 0.15 = 8.95 cm
// and a scintillator 6.3 + 3.0 + 0.1 + 0.1 + 0.1 + 0.7 = 10.3 cm.
double TBovralModel::DetectorLength() const
{
    const DetectorRecord& d = Detector;
    if (d.Type == DetectorCoaxial)
        return d[DC_CrystalHeight] + d[DC_DetectorMountingThickness] + d[DC_CapToCrystalDistance] +
               d[DC_DetectorCapFrontThickness] + d[DC_DetectorCapBackThickness];
    return d[DS_CrystalHeight] + d[DS_DetectorMountingThickness] + d[DS_CrystalFrontReflectorThickness] +
           d[DS_CrystalFrontCladdingThickness] + d[DS_DetectorFrontCapThickness] +
           d[DS_DetectorFrontPackagingThickness];
}

// The coaxial cap diameter is already an outer size, while the scintillator's side layers are
// thicknesses and count twice: 6.3 + 2 * (0.1 + 0.1 + 0.7 + 0.1) = 8.3 cm by default.
double TBovralModel::DetectorOuterDiameter() const
{
    const DetectorRecord& d = Detector;
    if (d.Type == DetectorCoaxial)
        return d[DC_DetectorCapDiameter];
    return d[DS_CrystalDiameter] + 2 * (d[DS_CrystalSideReflectorThickness] + d[DS_CrystalSideCladdingThickness] +
                                        d[DS_DetectorSidePackagingThickness] + d[DS_DetectorSideCapThickness]);
}

double TBovralModel::CollimatorOuterDiameter() const
{
    return DetectorOuterDiameter() + 2 * Collimator[T1_CollSideThickness];
}

bool TBovralModel::FitCollimatorToDetector()
{
    TCollimatorRecord& c = Collimator;
    const double length = DetectorLength();
    bool changed = false;
    auto raise = [&](double& value, double least) {
        if (value < least) {
            value = least;
            changed = true;
        }
    };
    raise(c[T1_CollHeight], c[T1_CollFrontThickness] + length);
    raise(c[T2_CollHeight], c[T2_Y_CollSideThickness] + c[T2_CollFilterThickness] + length);
    const double width = DetectorOuterDiameter();
    // A hole of 10.0 cm over the default 9.0 cm detector becomes 8.9. The lower bound of zero
    // keeps a detector narrower than 0.1 cm from giving a negative hole.
    if (c[T1_CollHoleDiameter] > width) {
        c[T1_CollHoleDiameter] = std::max(0.0, width - 0.1);
        changed = true;
    }
    return changed;
}

} // namespace bovral
