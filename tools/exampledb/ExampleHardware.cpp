// Detectors, collimators and the analyzer of the example: the defaults of the detector editor's
// "new detector", "new collimator" (with a wider opening, below) and "new analyzer", each layer a
// single library material of relative weight 1, stored as the editor stores a record.

#include "ExampleDatabases.h"
#include "ExampleRows.h"

#include <optional>

namespace Example {
namespace {

struct TLayer
{
    const char* Name; // Layer_Name
    int Number;       // Layer_N
    const char* Material;
    int Color;                 // 0x00BBGGRR
    std::optional<int> Color2; // the coaxial crystal's dead layers
};

// Writes the Mat_Table row of one layer and its Element_Fractions and Matter_Table rows; key is
// Det_N or Coll_N.
void writeLayer(TDbConnection& db, const QString& key, int number, const TLayer& layer,
                const TExampleMaterials& materials)
{
    const TExampleMaterial m = materials.Get(QString::fromUtf8(layer.Material));
    TRow row{{key, number},
             {QStringLiteral("Layer_Name"), QString::fromLatin1(layer.Name)},
             {QStringLiteral("Layer_N"), layer.Number},
             {QStringLiteral("Ro"), m.Density},
             {QStringLiteral("N_elements"), static_cast<int>(m.Elements.size())},
             {QStringLiteral("N_materials"), 1},
             {QStringLiteral("Mat_Name"), m.LongNameRu},
             {QStringLiteral("FractionType"), QStringLiteral("MASS")},
             {QStringLiteral("Color"), layer.Color}};
    if (layer.Color2)
        row.push_back({QStringLiteral("Color2"), *layer.Color2});
    Insert(db, QStringLiteral("Mat_Table"), row);
    for (std::size_t i = 0; i < m.Elements.size(); ++i)
        Insert(db, QStringLiteral("Element_Fractions"),
               {{key, number},
                {QStringLiteral("Layer_N"), layer.Number},
                {QStringLiteral("Element"), static_cast<int>(i)},
                {QStringLiteral("Fractions"), m.Elements[i].Fraction},
                {QStringLiteral("Z"), static_cast<double>(m.Elements[i].Z)}});
    Insert(db, QStringLiteral("Matter_Table"),
           {{key, number},
            {QStringLiteral("Layer_N"), layer.Number},
            {QStringLiteral("Mat_Number"), 0},
            {QStringLiteral("Mat_Name"), m.LongNameRu},
            {QStringLiteral("Mat_Index"), m.Number},
            {QStringLiteral("RelWeight"), 1.0}});
}

TRow dimensions(const QString& key, int number, std::initializer_list<std::pair<const char*, double>> values)
{
    TRow row{{key, number}};
    for (const auto& [name, value] : values)
        row.push_back({QString::fromLatin1(name), value});
    return row;
}

} // namespace

void FillDetectors(TDbConnection& db, const TExampleMaterials& materials)
{
    const QString det = QStringLiteral("Det_N");
    Insert(db, QStringLiteral("Detectors"),
           {{det, HpgeDetector},
            {QStringLiteral("Name"), QStringLiteral("HPGe coaxial")},
            {QStringLiteral("Type"), QStringLiteral("Coaxial")}});
    // Lengths in cm.
    Insert(db, QStringLiteral("Dimensions"),
           dimensions(det, HpgeDetector,
                      {{"DC_CrystalDiameter", 7.4},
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
                       {"DC_DetectorMountingThickness", 3.0}}));
    const TLayer coaxial[] = {
        {"Crystal", 0, "Германий", 13815650, 32768},
        {"Crystal Cladding", 1, "Алюминий", 33023, std::nullopt},
        {"Crystal Mounting", 2, "Алюминий", 12626070, std::nullopt},
        {"Detector Cap", 3, "Алюминий", 8355711, std::nullopt},
        {"Vacuum", 4, "Воздух", 16777215, std::nullopt},
    };
    for (const TLayer& layer : coaxial)
        writeLayer(db, det, HpgeDetector, layer, materials);

    Insert(db, QStringLiteral("Detectors"),
           {{det, NaiDetector},
            {QStringLiteral("Name"), QStringLiteral("NaI(Tl) 63x63")},
            {QStringLiteral("Type"), QStringLiteral("Scintillator")}});
    Insert(db, QStringLiteral("Dimensions"),
           dimensions(det, NaiDetector,
                      {{"DS_CrystalDiameter", 6.3},
                       {"DS_CrystalHeight", 6.3},
                       {"DS_CrystalFrontReflectorThickness", 0.1},
                       {"DS_CrystalSideReflectorThickness", 0.1},
                       {"DS_CrystalFrontCladdingThickness", 0.1},
                       {"DS_CrystalSideCladdingThickness", 0.1},
                       {"DS_DetectorFrontPackagingThickness", 0.7},
                       {"DS_DetectorSidePackagingThickness", 0.7},
                       {"DS_DetectorFrontCapThickness", 0.1},
                       {"DS_DetectorSideCapThickness", 0.1},
                       {"DS_DetectorMountingThickness", 3.0}}));
    const TLayer scintillator[] = {
        {"Crystal", 0, "Йодид натрия", 14141997, std::nullopt},
        {"Crystal Cladding", 1, "Алюминий", 33023, std::nullopt},
        {"Reflector", 2, "Оксид магния", 11152697, std::nullopt},
        {"Detector Packaging", 3, "Полиэтилен", 4248997, std::nullopt},
        {"Detector Cap", 4, "Алюминий", 8421504, std::nullopt},
    };
    for (const TLayer& layer : scintillator)
        writeLayer(db, det, NaiDetector, layer, materials);
}

void FillCollimators(TDbConnection& db, const TExampleMaterials& materials)
{
    const QString coll = QStringLiteral("Coll_N");
    Insert(db, QStringLiteral("Collimators"),
           {{coll, LeadCollimator},
            {QStringLiteral("Name"), QStringLiteral("Lead collimator type 1")},
            {QStringLiteral("Type"), QStringLiteral("Type1")}});
    // The opening is as wide as the editor allows in front of the 9 cm cap (the cap less 0.1 cm): the
    // front plate frames the cap, so a source on the axis sees the whole crystal and the lead only
    // screens what comes from the side. A narrower opening would shadow most of the crystal's front
    // face from the example's point source (a 2 cm opening leaves about 8 % of it open).
    Insert(db, QStringLiteral("Dimensions"),
           dimensions(coll, LeadCollimator,
                      {{"T1_CollSideThickness", 2.0},
                       {"T1_CollHoleDiameter", 8.9},
                       {"T1_CollFrontThickness", 2.0},
                       {"T1_CollHeight", 12.0}}));
    writeLayer(db, coll, LeadCollimator, {"Collimator", 0, "Свинец", 10132120, std::nullopt}, materials);
    // The detector inside the collimator has a colour only.
    Insert(db, QStringLiteral("Mat_Table"),
           {{coll, LeadCollimator},
            {QStringLiteral("Layer_Name"), QStringLiteral("Detector")},
            {QStringLiteral("Layer_N"), 1},
            {QStringLiteral("Color"), 16777215}});

    Insert(db, QStringLiteral("Collimators"),
           {{coll, NoCollimator},
            {QStringLiteral("Name"), QStringLiteral("No collimator")},
            {QStringLiteral("Type"), QStringLiteral("None")}});
    Insert(db, QStringLiteral("Dimensions"), {{coll, NoCollimator}});
}

void FillAnalyzers(TDbConnection& db)
{
    Insert(db, QStringLiteral("Analyzer_Data"),
           {{QStringLiteral("N_Anal"), Analyzer},
            {QStringLiteral("Name"), QStringLiteral("Analyzer 8192 channels")},
            {QStringLiteral("N_Ch"), 8192},
            {QStringLiteral("keV_per_Ch"), 0.5},
            {QStringLiteral("FWHM_122"), 1.0},
            {QStringLiteral("FWHM_1332"), 2.2}});
}

} // namespace Example
