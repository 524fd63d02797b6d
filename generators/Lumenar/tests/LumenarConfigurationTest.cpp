// Loading a configuration of the example databases into Orvella's records, line texts, refusals of
// broken references and material blocks, the detector's axis from the stored angles, and the
// geometry log of a loaded configuration.

#include "LumenarConfiguration.h"
#include "LumenarGeometryLog.h"
#include "LumenarTestFolder.h"

#include "DetectorGeometry.h"
#include "ExampleDatabases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>

using namespace orvella;
using B = SuiteSchema::TSuiteBase;

namespace {

// Opens the databases that a load reads, all from one test folder. Tests change rows through these
// same connections, so the next load sees the change. The folder is declared before its TBases, so
// the connections are destroyed first.
struct TBases
{
    explicit TBases(const TLumenarTestFolder& folder)
        : Configs(folder.Open(B::Configs)), Detectors(folder.Open(B::Detectors)),
          Collimators(folder.Open(B::Collimators)), Objects(folder.Open(B::Objects)),
          Materials(folder.Open(B::Materials))
    {
    }
    // The braces are filled by position and all five members have the same type, so a swapped pair
    // would still compile and send queries to the wrong database.
    TLoaderBases Loader() { return {Configs, Detectors, Collimators, Objects, Materials}; }

    TDbConnection Configs, Detectors, Collimators, Objects, Materials;
};

// Entries are energy:intensity, separated by spaces or tabs. The energy goes from keV to MeV and
// the intensity stays as written, so 661.657:0.851 becomes {0.661657, 0.851}. A decimal comma
// reads like a point. An energy that is no number gives 0 but keeps its line, as x:5 gives {0, 5},
// while an entry without a colon gives no line.
TEST(LumenarEnergySpectrum, LinesOfASourceText)
{
    struct
    {
        const char* Text;
        std::vector<TGammaLine> Lines;
    } cases[] = {
        {"122.06:0.856 661.657:0.851", {{0.12206, 0.856}, {0.661657, 0.851}}},
        {"661,657:0,851", {{0.661657, 0.851}}},
        {"  59.5409:3.592E+03\t1332.492:9.95E+03 ", {{0.0595409, 3592}, {1.332492, 9950}}},
        {"x:5 100:2", {{0, 5}, {0.1, 2}}},
        {"", {}},
        {"661.657", {}},
    };
    for (const auto& c : cases) {
        const std::vector<TGammaLine> lines = ParseEnergySpectrum(QString::fromLatin1(c.Text));
        ASSERT_EQ(lines.size(), c.Lines.size()) << c.Text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_DOUBLE_EQ(lines[i].Energy, c.Lines[i].Energy) << c.Text;
            EXPECT_DOUBLE_EQ(lines[i].Intensity, c.Lines[i].Intensity) << c.Text;
        }
    }
}

TEST(LumenarConfiguration, StartValuesHoldDryAirAroundTheSetUp)
{
    GeometrySettings g{};
    MaterialSettings m{};
    // A leftover count is planted in a block that the start values do not fill. The records above
    // are zeroed already, so without it the check for 0 would pass even if SetStartValues cleared
    // nothing.
    m.Blocks[3].ElementCount = 7;
    SetStartValues(g, m);
    EXPECT_EQ(m.Blocks[3].ElementCount, 0);
    const MaterialBlock& air = m.Blocks[BlockEnvironment];
    EXPECT_EQ(air.ElementCount, 4);
    EXPECT_EQ(air.Z[3], 18);
    EXPECT_DOUBLE_EQ(air.Fraction[1], 0.755268);
    EXPECT_DOUBLE_EQ(air.Density, 0.001205);
    const CalculationParameters p = StartParameters();
    EXPECT_DOUBLE_EQ(p.EnergyThreshold, 0.01);
    EXPECT_DOUBLE_EQ(p.MaxLineEnergy, 1.5);
    EXPECT_DOUBLE_EQ(p.ChannelWidth, 0.01);
    EXPECT_EQ(p.ExpTransform, 0);
    EXPECT_DOUBLE_EQ(p.ExpTransformP, 0.9);
}

TEST(LumenarConfiguration, PointSourceBehindALeadCollimator)
{
    TLumenarTestFolder folder;
    TBases bases(folder);
    const auto c = LoadConfiguration(bases.Loader(), Example::PointConfig);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->ConfigName, "Point source; 25 cm; Lead collimator type 1");
    EXPECT_EQ(c->DetectorName, "HPGe coaxial");
    EXPECT_EQ(c->CollimatorName, "Lead collimator type 1");
    EXPECT_EQ(c->ObjectName, "Point source");
    EXPECT_EQ(c->DetectorNumber, Example::HpgeDetector);

    const GeometrySettings& g = c->Geometry;
    EXPECT_EQ(g.DetectorType, DetectorCoaxial);
    EXPECT_DOUBLE_EQ(g.DC_CrystalDiameter, 7.4);
    EXPECT_DOUBLE_EQ(g.DC_DetectorMountingThickness, 3.0);
    EXPECT_DOUBLE_EQ(g.DS_CrystalDiameter, 0.0);
    EXPECT_EQ(g.CollimatorType, CollimatorCylindrical);
    EXPECT_DOUBLE_EQ(g.T1_CollHeight, 12.0);
    EXPECT_DOUBLE_EQ(g.T1_CollHoleDiameter, 8.9);
    // Z is larger than the 25 cm in the configuration's name, because it also spans the other
    // parts of the sum: 25 + 2.65 + 0.35 + 0.15 = 28.15 cm.
    EXPECT_DOUBLE_EQ(g.Z, 25.0 + 5.3 / 2 + 0.35 + 0.15);

    // Germanium crystal, aluminium cladding, mounting and cap, air inside the cap, lead collimator.
    const MaterialBlock* b = c->Materials.Blocks;
    EXPECT_EQ(b[BlockCoaxialCrystal].ElementCount, 1);
    EXPECT_EQ(b[BlockCoaxialCrystal].Z[0], 32);
    EXPECT_EQ(b[BlockCoaxialCap].Z[0], 13);
    EXPECT_EQ(b[BlockCoaxialInside].ElementCount, 4);
    EXPECT_EQ(b[BlockCollimatorType1].Z[0], 82);
    EXPECT_NEAR(b[BlockCollimatorType1].Density, 11.35, 0.1);
    EXPECT_EQ(b[BlockCollimatorType1].FractionType, 0);
    EXPECT_EQ(b[BlockScintillator].ElementCount, 0);
    EXPECT_EQ(b[BlockEnvironment].Z[3], 18);

    // The tree: the complex cylinder holds the air cylinder, which holds the point.
    ASSERT_EQ(g.CellCount, 3);
    // Geometry does not own its cells: the pointer leads into the vector kept in the same
    // configuration. Settings copied out of it are valid only while that configuration lives and
    // its vector is not resized.
    ASSERT_EQ(g.Cells, c->Cells.data());
    // Cells refer to each other by index from 0, and -1 marks the outermost cell. The geometry log
    // further down prints the same links counted from 1, so OuterCell 1 of the point appears as 2
    // and -1 as 0.
    EXPECT_EQ(c->Cells[0].OuterCell, -1);
    EXPECT_EQ(c->Cells[0].InnerCount, 1);
    EXPECT_EQ(c->Cells[0].InnerCells[0], 1);
    EXPECT_EQ(c->Cells[2].OuterCell, 1);
    EXPECT_EQ(c->Cells[2].Shape, ShapePoint);
    EXPECT_EQ(c->Cells[0].Shape, ShapeCylinder);
    EXPECT_DOUBLE_EQ(c->Cells[0].Size1, 2.0);
    EXPECT_EQ(c->Cells[0].LineCount, 0);
    ASSERT_EQ(c->Cells[2].LineCount, 5);
    EXPECT_NEAR(c->Cells[2].LineEnergy[0], 0.026345, 1e-9); // keV written with 3 decimals
    EXPECT_DOUBLE_EQ(c->HighestLineEnergy, 1.332492);
    EXPECT_GT(c->Cells[2].ElementCount, 1); // air
    EXPECT_NEAR(c->Cells[2].Density, 0.0012, 0.0001);

    // The optional third argument must match the stored name for the load to succeed. A different
    // name or an unknown ID gives an empty result, in contrast to the broken references below,
    // which throw ELoadError.
    EXPECT_FALSE(LoadConfiguration(bases.Loader(), Example::PointConfig, "Another name"));
    EXPECT_TRUE(LoadConfiguration(bases.Loader(), Example::PointConfig, c->ConfigName));
    EXPECT_FALSE(LoadConfiguration(bases.Loader(), 99));
}

// The counterpart of the set-up above, without a collimator: the collimator's height and material
// block stay zero, and of the two cells the second one carries all five lines.
TEST(LumenarConfiguration, WaterCylinderOnTheBareDetector)
{
    TLumenarTestFolder folder;
    TBases bases(folder);
    const auto c = LoadConfiguration(bases.Loader(), Example::WaterConfig);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Geometry.CollimatorType, CollimatorNone);
    EXPECT_DOUBLE_EQ(c->Geometry.T1_CollHeight, 0.0);
    EXPECT_EQ(c->Materials.Blocks[BlockCollimatorType1].ElementCount, 0);
    ASSERT_EQ(c->Geometry.CellCount, 2);
    EXPECT_EQ(c->Cells[1].LineCount, 5);
    EXPECT_EQ(c->Cells[0].LineCount, 0);
    EXPECT_NEAR(c->Cells[1].Density, 1.0, 1e-6);
    EXPECT_LT(c->Geometry.Z, 0.0);
}

TEST(LumenarConfiguration, TheStoredAnglesTurnTheDetectorToTheAxisTheyWereWrittenFor)
{
    // Rows as the modelling program writes them (its angles against the line of sight, the view in
    // Vector), as earlier runs left them, and with another writer's tilt. The transport's detector
    // must point along the axis the row was written for, its front towards the object.
    const double halfPi = std::numbers::pi / 2, r = 1 / std::sqrt(2.0);
    // A case gives the stored row and what must come out of it. An Axis left at {} skips the check
    // of the direction, and empty tilts skip the exact check of the angles. The axis is a unit
    // vector: from (0, 10, 10) aimed at the origin it is (0, -r, -r), with r = 0.7071.
    struct TCase
    {
        const char* What;
        double X, Y, Z, Phi, Theta;
        bool Top;                        // Vector
        transport::Vec3 Axis;            // where the detector's front must face
        std::optional<double> TiltTheta; // the transport's angles, exactly, where they are known
        std::optional<double> TiltPhi;
    } cases[] = {
        {"beside, on the axis", 0, 20, 0, 0, halfPi, false, {0, -1, 0}, 0.0, 0.0},
        {"beside and higher up, along the view", 0, 10, 10, 0, -halfPi / 2, false, {0, -1, 0}, {}, {}},
        {"the same angles above, along the view", 0, 10, 10, 0, -halfPi / 2, true, {0, 0, -1}, {}, {}},
        {"aimed from higher up", 0, 10, 10, 0, -halfPi, false, {0, -r, -r}, 0.0, 0.0},
        {"aimed, zero angles of earlier runs", 0, 10, 10, 0, 0, false, {0, -r, -r}, 0.0, 0.0},
        {"straight above, zero angles", 0, 0, 28.15, 0, 0, true, {0, 0, -1}, 0.0, 0.0},
        {"straight below, zero angles", 0, 0, -6, 0, 0, true, {0, 0, 1}, 0.0, 0.0},
        {"another writer's tilt", 0, 10, 10, 1.1, 0.3, false, {}, 0.3, 1.1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TLumenarTestFolder folder;
        TBases bases(folder);
        // Position, angles and Vector are written together, since the same angles mean another
        // direction with another Vector, as the second and third cases show.
        bases.Configs.Execute("UPDATE Config SET X = ?, Y = ?, Z = ?, Phi = ?, Theta = ?, Vector = ? WHERE ID = ?",
                              {c.X, c.Y, c.Z, c.Phi, c.Theta, c.Top, Example::PointConfig});
        const auto loaded = LoadConfiguration(bases.Loader(), Example::PointConfig);
        ASSERT_TRUE(loaded);
        const GeometrySettings& g = loaded->Geometry;
        EXPECT_EQ(g.X, c.X);
        EXPECT_EQ(g.Y, c.Y);
        EXPECT_EQ(g.Z, c.Z);
        // Both tilts are read once TiltTheta is set, so a case must fill both or neither. They are
        // compared exactly, because the expected angles must arrive without rounding.
        if (c.TiltTheta) {
            EXPECT_EQ(g.theta, *c.TiltTheta);
            EXPECT_EQ(g.phi, *c.TiltPhi);
        }
        if (c.Axis.x == 0 && c.Axis.y == 0 && c.Axis.z == 0)
            continue;
        const DetectorPlacement placement(g);
        // The detector's own front is its +z direction. Mapping the point (0, 0, 1) into the
        // object's frame and subtracting the detector's position removes the shift and leaves just
        // the turned direction.
        const transport::Vec3 front = placement.ToObject({0, 0, 1}) - placement.Position();
        EXPECT_NEAR(front.x, c.Axis.x, 1e-9);
        EXPECT_NEAR(front.y, c.Axis.y, 1e-9);
        EXPECT_NEAR(front.z, c.Axis.z, 1e-9);
    }
}

// The configuration is switched to the scintillation detector by its Det_N alone; the rest of the
// row stays as it was. A layer's name leads it to its block, so renaming layer 3 is enough to test
// the mounting.
TEST(LumenarConfiguration, ScintillatorLayersGoToTheirBlocks)
{
    TLumenarTestFolder folder;
    TBases bases(folder);
    bases.Configs.Execute("UPDATE Config SET Det_N = ? WHERE ID = ?",
                          {Example::NaiDetector, Example::PointConfig});
    // A scintillator's mounting layer fills the block of the coaxial mounting.
    bases.Detectors.Execute(
        "UPDATE Mat_Table SET Layer_Name = 'Crystal Mounting' WHERE Det_N = ? AND Layer_N = 3",
        {Example::NaiDetector});
    const auto c = LoadConfiguration(bases.Loader(), Example::PointConfig);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Geometry.DetectorType, DetectorScintillation);
    EXPECT_DOUBLE_EQ(c->Geometry.DS_CrystalHeight, 6.3);
    EXPECT_DOUBLE_EQ(c->Geometry.DC_CrystalDiameter, 0.0);
    const MaterialBlock* b = c->Materials.Blocks;
    EXPECT_EQ(b[BlockScintillator].ElementCount, 2); // NaI
    EXPECT_GT(b[BlockScintillatorReflector].ElementCount, 0);
    EXPECT_GT(b[BlockCoaxialMounting].ElementCount, 0);
    EXPECT_EQ(b[BlockScintillatorPackaging].ElementCount, 0);
    EXPECT_EQ(b[BlockScintillatorCap].Z[0], 13);
}

// Breakages of the databases that a load must refuse, each naming what is wrong.
struct TBrokenCase
{
    // Becomes the last part of the test's name, so it must be unique within the list and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* Name;
    std::function<void(TBases&)> Break;
    const char* Expected; // part of the message
};

class BrokenDatabases : public ::testing::TestWithParam<TBrokenCase>
{
};

// FAIL records the failure and returns, so a load that goes through is not mistaken for the caught
// error. An exception of another type passes the handler and fails the test as well.
TEST_P(BrokenDatabases, RefuseTheLoadAndNameTheFault)
{
    TLumenarTestFolder folder;
    TBases bases(folder);
    GetParam().Break(bases);
    try {
        LoadConfiguration(bases.Loader(), Example::PointConfig);
        FAIL() << "the load went through";
    } catch (const ELoadError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().Expected), std::string::npos) << e.what();
    }
}

// The cases break references to rows, numbers that a material block cannot take, and the tree of
// samples. The expected text names the table or value at fault, which also proves that the load
// stopped at the intended check.
INSTANTIATE_TEST_SUITE_P(
    Loader, BrokenDatabases,
    ::testing::Values(
        TBrokenCase{"MissingDetector",
                    [](TBases& b) { b.Configs.Execute("UPDATE Config SET Det_N = 77 WHERE ID = 1"); },
                    "no row of table Detectors with Det_N = 77"},
        TBrokenCase{"MissingDetectorDimensions",
                    [](TBases& b) { b.Detectors.Execute("DELETE FROM Dimensions WHERE Det_N = 1"); },
                    "no row of table Dimensions with Det_N = 1"},
        TBrokenCase{"MissingCollimator",
                    [](TBases& b) { b.Configs.Execute("UPDATE Config SET Col_N = 9 WHERE ID = 1"); },
                    "no row of table Collimators with Coll_N = 9"},
        TBrokenCase{"MissingObject",
                    [](TBases& b) { b.Configs.Execute("UPDATE Config SET Object_N = 5 WHERE ID = 1"); },
                    "no row of table Objects with N_Object = 5"},
        TBrokenCase{
            "MissingMaterial",
            [](TBases& b) { b.Objects.Execute("UPDATE Sample SET N_Matter = 99999 WHERE N_Sample = 3"); },
            "no row of table Materials with Number = 99999"},
        TBrokenCase{"MissingSampleParameters",
                    [](TBases& b) {
                        // SQLite could otherwise enforce the foreign keys and refuse the delete or
                        // carry it on to other rows. Switched off for this connection, the sample
                        // stays while its parameters vanish.
                        b.Objects.Execute("PRAGMA foreign_keys = OFF");
                        b.Objects.Execute("DELETE FROM SampleParameters WHERE N_Sample = 2");
                    },
                    "no row of table SampleParameters with N_Sample = 2"},
        TBrokenCase{"ElementIndexBeyondTheBlock",
                    [](TBases& b) {
                        // 20 is the first index past the end: a block has 20 places, counted
                        // 0..19.
                        b.Detectors.Execute(
                            "UPDATE Element_Fractions SET Element = 20 WHERE Det_N = 1 AND Layer_N = 0");
                    },
                    "element index 20 is outside 0..19"},
        TBrokenCase{"NegativeElementIndex",
                    [](TBases& b) {
                        b.Collimators.Execute("UPDATE Element_Fractions SET Element = -1 WHERE Coll_N = 1");
                    },
                    "element index -1 is outside 0..19"},
        TBrokenCase{
            "TooManyElements",
            [](TBases& b) { b.Detectors.Execute("UPDATE Mat_Table SET N_elements = 21 WHERE Det_N = 1"); },
            "21 elements do not fit the 20 places"},
        TBrokenCase{
            "AtomicNumberOutOfRange",
            [](TBases& b) { b.Detectors.Execute("UPDATE Element_Fractions SET Z = 0 WHERE Det_N = 1"); },
            "atomic number 0 is outside 1..100"},
        TBrokenCase{"SampleContainsItself",
                    [](TBases& b) {
                        // Makes sample 1 a part of sample 3, which is itself nested inside sample
                        // 1, so a walk down the components would come back to its start and never
                        // end.
                        b.Objects.Execute(
                            "INSERT INTO SampleComponents (N_Sample, N_SampleComponent, R, Phi, Z) "
                            "VALUES (3, 1, 0, 0, 0)");
                    },
                    "sample 1 contains itself"}),
    [](const ::testing::TestParamInfo<TBrokenCase>& info) { return std::string(info.param.Name); });

// Many of the expected pieces span several lines, line breaks included, so they check the order of
// the entries as well as the values. The number passed in, 2, appears in the heading as
// CALCULATION #2.
TEST(LumenarGeometryLog, SectionTracesEveryValueOfTheRecords)
{
    TLumenarTestFolder folder;
    TBases bases(folder);
    const auto c = LoadConfiguration(bases.Loader(), Example::PointConfig);
    ASSERT_TRUE(c);
    const QString english = GeometryLogSection(*c, 2, TEdition::English);
    for (const char* line :
         {"\nCALCULATION #2\n\nDETECTOR: HPGe coaxial\nType                  : Coaxial\n",
          "Crystal diameter      : 7.4 cm\n",
          "Crystal mounting      : 3 cm\n\nCrystal material:\n"
          "  Elements: 1\n",
          "\nCOLLIMATOR: Lead collimator type 1\nType      : Type 1\nLength    : 12 cm\n",
          "Collimator material:\n  Elements: 1\n", "  Z: 82 => 1\n",
          "\nOBJECT: Point source\nNumber of cells: 3\n", "\nCell #3:\n  Geometry: point\n",
          "  Outer cell: 2\n  Inner cells: none\n  Number of gamma-lines: 5\n",
          "\nCell #1:\n  Geometry: cylinder\n  Dimensions: R = 1, H = 2\n",
          "  Position: (0, 0, 0)\n  Outer cell: 0\n  Inner cells: 2\n",
          "\nSPACE BETWEEN DETECTOR AND OBJECT:\n  Elements: 4\n  Density : 0.001205\n"
          "  Z: 6 => 0.000124\n"})
        EXPECT_TRUE(english.contains(QString::fromLatin1(line))) << line << "\n---\n"
                                                                 << english.toStdString();

    const QString russian = GeometryLogSection(*c, 1, TEdition::Russian);
    EXPECT_TRUE(russian.startsWith(QString::fromUtf8("\nРАСЧЕТ №1\n\nДЕТЕКТОР: HPGe coaxial\n")));
    EXPECT_TRUE(russian.contains(QString::fromUtf8("Тип     : Тип 1\n")));

    // A set-up without collimator writes only the collimator's name.
    const auto water = LoadConfiguration(bases.Loader(), Example::WaterConfig);
    ASSERT_TRUE(water);
    const QString section = GeometryLogSection(*water, 1, TEdition::English);
    EXPECT_TRUE(section.contains("\nCOLLIMATOR: No collimator\n\nOBJECT: Water cylinder 200 ml\n"));
    EXPECT_FALSE(section.contains("Collimator material"));
}

} // namespace
