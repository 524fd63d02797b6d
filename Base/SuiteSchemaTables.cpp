// The tables of every suite database: names, columns and types as the programs that write them use
// them, with the keys and cascading relations the deletes and saves of those programs rely on.
//
// Relations: a program that deletes a main row leaves the dependent rows to the database.
// - Detectors and Collimators: deleting a Detectors (Collimators) row removes its Dimensions,
//   Mat_Table, Element_Fractions and Matter_Table rows (the detector editor's Save deletes the main
//   row and writes every row anew; its delete list deletes only the main row).
// - Detectors: deleting a Main_Calc_Results row removes the detector's Calc_Results rows (the
//   response generator replaces a response that way; the modelling program deletes only that row).
// - Objects: deleting a Sample row removes its SampleParameters row, the SampleComponents rows that
//   name it as parent or child, and the Objects row whose root it is (the modelling program deletes an
//   object by deleting the Sample rows of its parts); deleting a SampleEnergySpectrum row removes its
//   SampleNuclides rows.
// Child tables are read "in table order" by the programs: they keep rowid tables with non-unique
// indexes on the parent key, so rows come back in the order they were written.

#include "SuiteSchema.h"

namespace SuiteSchema {
namespace {

const QString kInteger = QStringLiteral("INTEGER");
const QString kReal = QStringLiteral("REAL");
const QString kText = QStringLiteral("TEXT");
const QString kBlob = QStringLiteral("BLOB");
const QString kBoolean = QStringLiteral("BOOLEAN");
// Date-times hold TDateTime doubles (days since 1899-12-30).
const QString kDateTime = QStringLiteral("REAL");

const QString kPrimaryKey = QStringLiteral("PRIMARY KEY");

QString cascadeTo(const QString& table, const QString& column)
{
    return QStringLiteral("REFERENCES \"%1\"(\"%2\") ON DELETE CASCADE").arg(table, column);
}

TColumn col(const QString& name, const QString& type, const QString& constraint = {})
{
    return TColumn{name, type, constraint};
}

void addReals(std::vector<TColumn>& columns, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        columns.push_back(col(QString::fromLatin1(n), kReal));
}

const std::initializer_list<const char*> kCoaxialDimensions = {
    "DC_CrystalDiameter",           "DC_CrystalHeight",
    "DC_CrystalHoleDiameter",       "DC_CrystalHoleHeight",
    "DC_CrystalFrontDeadLayer",     "DC_CrystalSideDeadLayer",
    "DC_CrystalBackDeadLayer",      "DC_CrystalHoleBottomDeadLayer",
    "DC_CrystalHoleSideDeadLayer",  "DC_CrystalSideCladdingThickness",
    "DC_CapToCrystalDistance",      "DC_DetectorCapDiameter",
    "DC_DetectorCapFrontThickness", "DC_DetectorCapSideThickness",
    "DC_DetectorCapBackThickness",  "DC_DetectorMountingThickness"};

const std::initializer_list<const char*> kScintillatorDimensions = {"DS_CrystalDiameter",
                                                                    "DS_CrystalHeight",
                                                                    "DS_CrystalFrontReflectorThickness",
                                                                    "DS_CrystalSideReflectorThickness",
                                                                    "DS_CrystalFrontCladdingThickness",
                                                                    "DS_CrystalSideCladdingThickness",
                                                                    "DS_DetectorFrontPackagingThickness",
                                                                    "DS_DetectorSidePackagingThickness",
                                                                    "DS_DetectorFrontCapThickness",
                                                                    "DS_DetectorSideCapThickness",
                                                                    "DS_DetectorMountingThickness"};

const std::initializer_list<const char*> kCollimatorDimensions = {
    "T1_CollSideThickness",   "T1_CollHoleDiameter",    "T1_CollFrontThickness",
    "T1_CollHeight",          "T2_CollHeight",          "T2_CollFrontThickness",
    "T2_X_CollSideThickness", "T2_Y_CollSideThickness", "T2_CollFilterThickness"};

// The layer tables shared by the detectors and collimators databases; key is Det_N or Coll_N,
// main the table whose rows own the layers.
std::vector<TTable> layerTables(const QString& key, const QString& main)
{
    const QString owner = cascadeTo(main, key);
    TTable mat{QStringLiteral("Mat_Table"),
               {col(key, kInteger, QStringLiteral("NOT NULL ") + owner),
                col(QStringLiteral("Layer_Name"), kText), col(QStringLiteral("Layer_N"), kInteger),
                col(QStringLiteral("Ro"), kReal), col(QStringLiteral("N_elements"), kInteger),
                col(QStringLiteral("N_materials"), kInteger), col(QStringLiteral("Mat_Name"), kText),
                col(QStringLiteral("FractionType"), kText), col(QStringLiteral("Color"), kInteger),
                col(QStringLiteral("Color2"), kInteger)},
               {},
               {TIndex{QStringLiteral("Mat_Table_Owner"), {key}}}};
    // Z is an atomic number stored as a real number, as the editor writes it.
    TTable fractions{QStringLiteral("Element_Fractions"),
                     {col(key, kInteger, QStringLiteral("NOT NULL ") + owner),
                      col(QStringLiteral("Layer_N"), kInteger), col(QStringLiteral("Element"), kInteger),
                      col(QStringLiteral("Fractions"), kReal), col(QStringLiteral("Z"), kReal)},
                     {},
                     {TIndex{QStringLiteral("Element_Fractions_Owner"), {key}}}};
    TTable matter{QStringLiteral("Matter_Table"),
                  {col(key, kInteger, QStringLiteral("NOT NULL ") + owner),
                   col(QStringLiteral("Layer_N"), kInteger), col(QStringLiteral("Mat_Number"), kInteger),
                   col(QStringLiteral("Mat_Name"), kText), col(QStringLiteral("Mat_Index"), kInteger),
                   col(QStringLiteral("RelWeight"), kReal)},
                  {},
                  {TIndex{QStringLiteral("Matter_Table_Owner"), {key}}}};
    return {mat, fractions, matter};
}

// The highest record number each main table has given, so that the number of a deleted record is
// never given again (configurations and results elsewhere may still name it).
TTable recordNumbersTable()
{
    return {QStringLiteral("Record_Numbers"),
            {col(QStringLiteral("Table_Name"), kText, kPrimaryKey), col(QStringLiteral("Last_Number"), kInteger)}};
}

std::vector<TTable> detectorsTables()
{
    const QString det = QStringLiteral("Det_N");
    std::vector<TTable> t;
    t.push_back({QStringLiteral("Detectors"),
                 {col(det, kInteger, kPrimaryKey), col(QStringLiteral("Name"), kText),
                  col(QStringLiteral("Type"), kText)}});
    TTable dims{
        QStringLiteral("Dimensions"),
        {col(det, kInteger, kPrimaryKey + QLatin1Char(' ') + cascadeTo(QStringLiteral("Detectors"), det))}};
    addReals(dims.Columns, kCoaxialDimensions);
    addReals(dims.Columns, kScintillatorDimensions);
    t.push_back(dims);
    for (TTable& layer : layerTables(det, QStringLiteral("Detectors")))
        t.push_back(std::move(layer));

    // The response library: one Main_Calc_Results row per detector (the grid, the run settings and
    // the source distance the response belongs to) and one Calc_Results row per calculated energy
    // point. Results do not hang on the Detectors row: the editor re-inserts that row on every save.
    t.push_back({QStringLiteral("Main_Calc_Results"),
                 {col(det, kInteger, kPrimaryKey), col(QStringLiteral("nn"), kInteger),
                  col(QStringLiteral("Emin"), kReal), col(QStringLiteral("Emax"), kReal),
                  col(QStringLiteral("N_Points"), kInteger), col(QStringLiteral("Log_Scale"), kBoolean),
                  col(QStringLiteral("Nmin"), kInteger), col(QStringLiteral("Nmax"), kInteger),
                  col(QStringLiteral("Prec_Peak"), kReal), col(QStringLiteral("All_Peaks"), kBoolean),
                  col(QStringLiteral("Prec_Continuum"), kReal), col(QStringLiteral("All_Regions"), kBoolean),
                  // cm from the cap's outer front face to the point source on the axis: part of the response.
                  col(QStringLiteral("Source_Distance"), kReal)}});
    TTable calc{QStringLiteral("Calc_Results"),
                {col(det, kInteger,
                     QStringLiteral("NOT NULL ") + cascadeTo(QStringLiteral("Main_Calc_Results"), det)),
                 col(QStringLiteral("Point"), kInteger), col(QStringLiteral("Energy"), kReal)},
                {},
                {TIndex{QStringLiteral("Calc_Results_Point"), {det, QStringLiteral("Point")}, true}}};
    addReals(calc.Columns,
             {"fep", "sep", "dep", "p511", "dfep", "dsep", "ddep", "dp511", "_FEP", "_SEP", "_DEP", "_P511"});
    // Continuum coefficients a<region 0..5><power 0..8>.
    for (int r = 0; r < 6; ++r)
        for (int k = 0; k < 9; ++k)
            calc.Columns.push_back(col(QStringLiteral("a%1%2").arg(r).arg(k), kReal));
    calc.Columns.push_back(col(QStringLiteral("N_xep"), kInteger));
    for (const char* blob : {"E_xep", "xep", "dxep", "_XEP"})
        calc.Columns.push_back(col(QString::fromLatin1(blob), kBlob));
    addReals(calc.Columns, {"xep_total", "dxep_total", "_XEP_total"});
    // Backscatter coefficients b<set 0..1><power 0..8>.
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 9; ++k)
            calc.Columns.push_back(col(QStringLiteral("b%1%2").arg(s).arg(k), kReal));
    // The share of the full-energy peak's events that the normalising count of the fractions leaves
    // out, which the uncertainty of the full-energy fraction needs; NULL where it is unknown (rows
    // of older files, which get the column when opened).
    addReals(calc.Columns, {"_FEP_out"});
    t.push_back(calc);
    t.push_back(recordNumbersTable());
    return t;
}

std::vector<TTable> collimatorsTables()
{
    const QString coll = QStringLiteral("Coll_N");
    std::vector<TTable> t;
    t.push_back({QStringLiteral("Collimators"),
                 {col(coll, kInteger, kPrimaryKey), col(QStringLiteral("Name"), kText),
                  col(QStringLiteral("Type"), kText)}});
    TTable dims{QStringLiteral("Dimensions"),
                {col(coll, kInteger,
                     kPrimaryKey + QLatin1Char(' ') + cascadeTo(QStringLiteral("Collimators"), coll))}};
    addReals(dims.Columns, kCollimatorDimensions);
    t.push_back(dims);
    for (TTable& layer : layerTables(coll, QStringLiteral("Collimators")))
        t.push_back(std::move(layer));
    t.push_back(recordNumbersTable());
    return t;
}

std::vector<TTable> analyzersTables()
{
    return {{QStringLiteral("Analyzer_Data"),
             {col(QStringLiteral("N_Anal"), kInteger, kPrimaryKey), col(QStringLiteral("Name"), kText),
              col(QStringLiteral("N_Ch"), kInteger), col(QStringLiteral("keV_per_Ch"), kReal),
              col(QStringLiteral("FWHM_122"), kReal), col(QStringLiteral("FWHM_1332"), kReal)}},
            recordNumbersTable()};
}

std::vector<TTable> configsTables()
{
    // ID is an autonumber that is never reused: physical and instrument spectra in other databases
    // are keyed by it and must not attach to a later configuration.
    return {{QStringLiteral("Config"),
             {col(QStringLiteral("ID"), kInteger, QStringLiteral("PRIMARY KEY AUTOINCREMENT")),
              col(QStringLiteral("ConfigName"), kText), col(QStringLiteral("Det_N"), kInteger),
              col(QStringLiteral("Col_N"), kInteger), col(QStringLiteral("Object_N"), kInteger),
              col(QStringLiteral("Source_N"), kInteger), col(QStringLiteral("X"), kReal),
              col(QStringLiteral("Y"), kReal), col(QStringLiteral("Z"), kReal),
              col(QStringLiteral("Phi"), kReal), col(QStringLiteral("Theta"), kReal),
              col(QStringLiteral("Vector"), kBoolean), col(QStringLiteral("Effect"), kText)},
             {},
             {TIndex{QStringLiteral("Config_Detector"), {QStringLiteral("Det_N")}},
              TIndex{QStringLiteral("Config_Object"), {QStringLiteral("Object_N")}}}}};
}

std::vector<TTable> objectsTables()
{
    const QString sample = QStringLiteral("N_Sample");
    const QString toSample = cascadeTo(QStringLiteral("Sample"), sample);
    const QString spectrum = QStringLiteral("N_EnergySpectrum");
    std::vector<TTable> t;
    // Is_Embedded is true for a sample without sub-samples and empty otherwise.
    t.push_back({QStringLiteral("Sample"),
                 {col(sample, kInteger, kPrimaryKey), col(QStringLiteral("Name_Sample"), kText),
                  col(QStringLiteral("N_Form"), kInteger), col(QStringLiteral("N_Matter"), kInteger),
                  col(QStringLiteral("Is_Embedded"), kBoolean)}});
    // N_Pattern: the template kind + 1, or empty for an object made outside the template editor.
    t.push_back({QStringLiteral("Objects"),
                 {col(QStringLiteral("N_Object"), kInteger, kPrimaryKey), col(QStringLiteral("Name"), kText),
                  col(sample, kInteger, toSample), col(QStringLiteral("N_Pattern"), kInteger)},
                 {},
                 {TIndex{QStringLiteral("Objects_Root"), {sample}}}});
    t.push_back({QStringLiteral("SampleParameters"),
                 {col(sample, kInteger, kPrimaryKey + QLatin1Char(' ') + toSample),
                  col(QStringLiteral("SampleParam1"), kReal), col(QStringLiteral("SampleParam2"), kReal),
                  col(QStringLiteral("SampleParam3"), kReal)}});
    t.push_back({QStringLiteral("SampleComponents"),
                 {col(sample, kInteger, QStringLiteral("NOT NULL ") + toSample),
                  col(QStringLiteral("N_SampleComponent"), kInteger, QStringLiteral("NOT NULL ") + toSample),
                  col(QStringLiteral("R"), kReal), col(QStringLiteral("Phi"), kReal),
                  col(QStringLiteral("Z"), kReal)},
                 {},
                 {TIndex{QStringLiteral("SampleComponents_Parent"), {sample}},
                  TIndex{QStringLiteral("SampleComponents_Child"), {QStringLiteral("N_SampleComponent")}}}});
    // One group of rows (one N_Source) per modelling run: which sample emits which spectrum.
    t.push_back({QStringLiteral("Source"),
                 {col(QStringLiteral("N_Source"), kInteger), col(QStringLiteral("Name_Source"), kText),
                  col(sample, kInteger), col(spectrum, kInteger), col(QStringLiteral("Enabled"), kBoolean)},
                 {},
                 {TIndex{QStringLiteral("Source_Group"), {QStringLiteral("N_Source")}}}});
    // EnergySpectrum: the line text, blank-separated "E:I" pairs with E in keV.
    t.push_back({QStringLiteral("SampleEnergySpectrum"),
                 {col(spectrum, kInteger, kPrimaryKey), col(QStringLiteral("EnergySpectrum"), kText),
                  col(QStringLiteral("Comments"), kText)}});
    t.push_back(
        {QStringLiteral("SampleNuclides"),
         {col(spectrum, kInteger,
              QStringLiteral("NOT NULL ") + cascadeTo(QStringLiteral("SampleEnergySpectrum"), spectrum)),
          col(QStringLiteral("N_Nuclide"), kInteger), col(QStringLiteral("Name_Nuclide"), kText),
          col(QStringLiteral("Activity"), kReal), col(QStringLiteral("AttDate"), kDateTime),
          col(QStringLiteral("MesDate"), kDateTime)},
         {},
         {TIndex{QStringLiteral("SampleNuclides_Spectrum"), {spectrum}}}});
    return t;
}

// The template parameters of the five kinds whose sample tree does not hold them: one table per
// kind, one row per object.
std::vector<TTable> patternsTables()
{
    const QString varchar = QStringLiteral("VARCHAR(255)");
    auto head = [&] {
        return std::vector<TColumn>{col(QStringLiteral("id"), kInteger, kPrimaryKey),
                                    col(QStringLiteral("Object_N"), kInteger),
                                    col(QStringLiteral("ObjectName"), varchar)};
    };
    auto table = [&](const char* name, std::vector<TColumn> rest) {
        TTable t{QString::fromLatin1(name), head()};
        t.Columns.insert(t.Columns.end(), rest.begin(), rest.end());
        t.Indexes.push_back(
            TIndex{QString::fromLatin1(name) + QStringLiteral("_Object"), {QStringLiteral("Object_N")}});
        return t;
    };
    auto dbl = [](const char* n) { return col(QString::fromLatin1(n), QStringLiteral("double")); };
    auto intg = [](const char* n) { return col(QString::fromLatin1(n), kInteger); };
    auto vc = [&](const char* n) { return col(QString::fromLatin1(n), varchar); };
    return {
        table("Cistern", {dbl("Height"), dbl("Radius"), dbl("TWalls"), dbl("TCap1"), dbl("TCap2"),
                          intg("SliceN"), dbl("FilledHeight"), intg("CisternMaterial"),
                          intg("ContentMaterial"), vc("CisternName"), vc("ContentName")}),
        table("Cone", {dbl("Height"), dbl("RUpper"), dbl("RBottom"), dbl("T1"), dbl("T2"),
                       intg("OuterMaterial_N"), intg("InnerMaterial1_N"), intg("InnerMaterial2_N"),
                       vc("OuterLayer"), vc("InnerLayer1"), vc("InnerLayer2")}),
        table("Corner", {dbl("Height"), dbl("Thickness"), dbl("Length1"), dbl("Length2"), intg("Material"),
                         vc("CornerName"), vc("ContaminationName")}),
        table("DoubleTShape", {dbl("W1"), dbl("W2"), dbl("W3"), dbl("H1"), dbl("H2"), dbl("H3"), dbl("L"),
                               intg("Material"), vc("DTShapeName"), vc("ContaminationName")}),
        table("ExpPlate", {dbl("Height"), dbl("Radius"), intg("Material"), dbl("alpha"),
                           col(QStringLiteral("increase"), kBoolean), intg("NPlates")}),
    };
}

// The containers database is maintained outside the suite; a new one gets the tables and columns
// the modelling program reads (Matter and En_section are only opened, never read).
std::vector<TTable> containersTables()
{
    const QString cont = QStringLiteral("N_cont");
    const QString toContainer = cascadeTo(QStringLiteral("Containers"), cont);
    return {
        {QStringLiteral("Containers"),
         {col(cont, kInteger, kPrimaryKey), col(QStringLiteral("Name_cont"), kText),
          col(QStringLiteral("Name_lev1"), kText), col(QStringLiteral("Level1"), kInteger),
          col(QStringLiteral("Level2"), kInteger), col(QStringLiteral("Name_cont_en"), kText),
          col(QStringLiteral("Name_lev1_en"), kText)}},
        {QStringLiteral("Parameter"),
         {col(cont, kInteger, kPrimaryKey + QLatin1Char(' ') + toContainer),
          col(QStringLiteral("H_cont"), kReal), col(QStringLiteral("R_cont"), kReal),
          col(QStringLiteral("HP_cont"), kReal), col(QStringLiteral("HD_cont"), kReal)}},
        {QStringLiteral("Layers"),
         {col(cont, kInteger, QStringLiteral("NOT NULL ") + toContainer),
          col(QStringLiteral("N_sl"), kInteger), col(QStringLiteral("N_Matter"), kInteger),
          col(QStringLiteral("R_sl"), kReal)},
         {},
         {TIndex{QStringLiteral("Layers_Container"), {cont, QStringLiteral("N_sl")}, true}}},
        {QStringLiteral("Level1"), {col(QStringLiteral("N_lev1"), kInteger, kPrimaryKey)}},
        {QStringLiteral("Level2"),
         {col(QStringLiteral("N_lev1"), kInteger), col(QStringLiteral("N_lev2"), kInteger),
          col(QStringLiteral("Name_lev"), kText), col(QStringLiteral("Name_lev_en"), kText),
          col(QStringLiteral("ARCH"), kBoolean)},
         {QStringLiteral("PRIMARY KEY (\"N_lev1\", \"N_lev2\")")}},
        {QStringLiteral("Distance"),
         {col(QStringLiteral("Energy"), kReal), col(QStringLiteral("Dist"), kReal)}},
        {QStringLiteral("Matter"), {col(QStringLiteral("N_Matter"), kInteger, kPrimaryKey)}},
        {QStringLiteral("En_section"), {col(QStringLiteral("N_Matter"), kInteger)}},
    };
}

// The nuclide database is the maker's; a new one gets its newest layout (the one with the format
// columns and DDecay_Branch), with the tables and columns the nuclide reader uses.
std::vector<TTable> isotroveTables()
{
    const QString nuc = QStringLiteral("Nuclides_Num");
    const QString decay = QStringLiteral("Decays_Num");
    return {
        {QStringLiteral("Nuclides"),
         {col(nuc, kInteger, kPrimaryKey), col(QStringLiteral("Full_Name"), kText),
          col(QStringLiteral("Name"), kText), col(QStringLiteral("A"), kInteger),
          col(QStringLiteral("Z"), kInteger), col(QStringLiteral("T_sec"), kReal),
          col(QStringLiteral("T1_2"), kText), col(QStringLiteral("DT_Plus"), kReal),
          col(QStringLiteral("DT_Minus"), kReal), col(QStringLiteral("MetaStable"), kInteger),
          col(QStringLiteral("Energy"), kReal), col(QStringLiteral("DEnergy"), kReal),
          col(QStringLiteral("EFormat"), kText), col(QStringLiteral("DEnergyFormat"), kText),
          col(QStringLiteral("DTFormat"), kText)},
         {},
         {TIndex{QStringLiteral("Nuclides_Name"), {QStringLiteral("Full_Name")}}}},
        {QStringLiteral("Decays"),
         {col(decay, kInteger, kPrimaryKey), col(nuc, kInteger), col(QStringLiteral("Child_Num"), kInteger),
          col(QStringLiteral("Decay_Branch"), kReal), col(QStringLiteral("DDecay_Branch"), kReal),
          col(QStringLiteral("Decay_Mode"), kText), col(QStringLiteral("J"), kText),
          col(QStringLiteral("Energy"), kReal), col(QStringLiteral("DEnergy"), kReal)},
         {},
         {TIndex{QStringLiteral("Decays_Parent"), {nuc}},
          TIndex{QStringLiteral("Decays_Child"), {QStringLiteral("Child_Num")}}}},
        {QStringLiteral("DecaysSuppl"),
         {col(decay, kInteger, kPrimaryKey), col(QStringLiteral("Decay_BranchB"), kReal),
          col(QStringLiteral("DDecay_BranchB"), kReal), col(QStringLiteral("Decay_BranchEC"), kReal),
          col(QStringLiteral("DDecay_BranchEC"), kReal)}},
        {QStringLiteral("DecaysMetastable"),
         {col(decay, kInteger, kPrimaryKey), col(QStringLiteral("DataDecays_Num"), kInteger)}},
        // Energy keV; I, IT per cent per decay.
        {QStringLiteral("Lines"),
         {col(nuc, kInteger), col(decay, kInteger), col(QStringLiteral("Levels_Num"), kInteger),
          col(QStringLiteral("FinLevels_Num"), kInteger), col(QStringLiteral("LineType"), kText),
          col(QStringLiteral("XLineType"), kText), col(QStringLiteral("Energy"), kReal),
          col(QStringLiteral("DEnergy"), kReal), col(QStringLiteral("I"), kReal),
          col(QStringLiteral("DI"), kReal), col(QStringLiteral("IT"), kReal),
          col(QStringLiteral("DIT"), kReal), col(QStringLiteral("EFormat"), kText),
          col(QStringLiteral("DEnergyFormat"), kText), col(QStringLiteral("DIFormat"), kText),
          col(QStringLiteral("DITFormat"), kText)},
         {},
         {TIndex{QStringLiteral("Lines_Nuclide"), {nuc}}}},
        {QStringLiteral("Levels"),
         {col(QStringLiteral("Levels_Num"), kInteger, kPrimaryKey), col(nuc, kInteger)}},
        {QStringLiteral("Element"),
         {col(QStringLiteral("Z"), kInteger, kPrimaryKey), col(QStringLiteral("Name"), kText)}},
    };
}

// One physical spectrum per configuration (Config_ID is the ID of the Config row).
std::vector<TTable> orvellasTables()
{
    TTable t{QStringLiteral("Orvellas"),
             {col(QStringLiteral("Config_ID"), kInteger, kPrimaryKey), col(QStringLiteral("Nmin"), kInteger),
              col(QStringLiteral("Nmax"), kInteger), col(QStringLiteral("Prec_Peak"), kReal),
              col(QStringLiteral("Prec_Continuum"), kReal),
              col(QStringLiteral("Exp_Transformation"), kBoolean)}};
    addReals(t.Columns, {"p_parameter", "func", "dfunc", "fcol", "dfcol"});
    t.Columns.push_back(col(QStringLiteral("nChannels"), kInteger));
    t.Columns.push_back(col(QStringLiteral("nPeaks"), kInteger));
    t.Columns.push_back(col(QStringLiteral("dE"), kReal));
    for (const char* blob : {"EPeaks", "IPeaks", "SPeaks", "dSPeaks", "EContinuum", "SContinuum"})
        t.Columns.push_back(col(QString::fromLatin1(blob), kBlob));
    return {t};
}

// One instrument spectrum with line efficiencies per configuration and analyzer.
std::vector<TTable> appSpecsTables()
{
    return {{QStringLiteral("AppSpecs"),
             {col(QStringLiteral("Config_ID"), kInteger, QStringLiteral("NOT NULL")),
              col(QStringLiteral("N_Anal"), kInteger, QStringLiteral("NOT NULL")),
              col(QStringLiteral("Energy"), kBlob), col(QStringLiteral("Spectrum"), kBlob),
              col(QStringLiteral("NPeaks"), kInteger), col(QStringLiteral("Peaks"), kBlob),
              col(QStringLiteral("Efficiencies"), kBlob), col(QStringLiteral("dEfficiencies"), kBlob),
              col(QStringLiteral("Efficiencies_txt"), kText)},
             {QStringLiteral("PRIMARY KEY (\"Config_ID\", \"N_Anal\")")}}};
}

// One response matrix per detector and analyzer; the matrix itself is the file File_Name.
std::vector<TTable> resMatricesTables()
{
    return {{QStringLiteral("Matrix_Main"),
             {col(QStringLiteral("N_Matrix"), kInteger, kPrimaryKey), col(QStringLiteral("N_Det"), kInteger),
              col(QStringLiteral("N_Anal"), kInteger), col(QStringLiteral("N_Ch"), kInteger),
              col(QStringLiteral("keV_per_Ch"), kReal), col(QStringLiteral("File_Name"), kText)},
             {},
             {TIndex{QStringLiteral("Matrix_Main_Pair"),
                     {QStringLiteral("N_Det"), QStringLiteral("N_Anal")},
                     true}}}};
}

std::vector<TBaseSchema> buildBases()
{
    using B = TSuiteBase;
    using O = TBaseOwner;
    return {
        {B::Materials, QStringLiteral("Materials"), O::Materials, {}},
        {B::Absorptions, QStringLiteral("Absorptions"), O::Materials, {}},
        {B::Collimators, QStringLiteral("Collimators"), O::Suite, collimatorsTables()},
        {B::Detectors, QStringLiteral("Detectors"), O::Suite, detectorsTables()},
        {B::Objects, QStringLiteral("Objects"), O::Suite, objectsTables()},
        {B::AppSpecsDB, QStringLiteral("AppSpecsDB"), O::Suite, appSpecsTables()},
        {B::Configs, QStringLiteral("Configs"), O::Suite, configsTables()},
        {B::Analyzers, QStringLiteral("Analyzers"), O::Suite, analyzersTables()},
        {B::ResMatrices, QStringLiteral("ResMatrices"), O::Suite, resMatricesTables()},
        {B::OrvellasDB, QStringLiteral("OrvellasDB"), O::Suite, orvellasTables()},
        {B::Isotrove, QStringLiteral("Isotrove"), O::Outside, isotroveTables()},
        {B::Patterns, QStringLiteral("Patterns"), O::Suite, patternsTables()},
        {B::Containers, QStringLiteral("Containers"), O::Outside, containersTables()},
    };
}

} // namespace

const std::vector<TBaseSchema>& AllBases()
{
    static const std::vector<TBaseSchema> bases = buildBases();
    return bases;
}

} // namespace SuiteSchema
