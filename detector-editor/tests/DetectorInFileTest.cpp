// The detector text file: the writer's text and numbers, the round trip of the editor's detectors of
// both types, files written by earlier writers, what an import reports, and the export of a detector
// kept on a database server.

#include "BovralInFile.h"
#include "BovralTestFolder.h"
#include "TestPgServer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bovral;
using namespace DetectorInFile;

namespace {

// Pins the number format that the exact round trips below rest on: at most 15 significant digits,
// no trailing zeros, and an exponent with a capital E and neither plus sign nor padding zeros.
TEST(DetectorInFile, RealsAsTheFileWritesThem)
{
    // The pairs sit on both sides of the switches to exponent form: 0.00001 stays in plain digits
    // while 0.000002 becomes 2E-6, and the 15-digit 123456789012345 stays plain while 1.5e15,
    // which needs 16, becomes 1.5E15. One third is cut to fifteen threes.
    const std::pair<double, const char*> cases[] = {
        {3.0, "3"},         {0.070, "0.07"},       {0.000002, "2E-6"},  {7.4, "7.4"},
        {-0.5, "-0.5"},     {0.00001, "0.00001"},  {1.5e15, "1.5E15"},  {123456789012345.0, "123456789012345"},
        {0.0, "0"},         {1.0 / 3.0, "0.333333333333333"},          {2.5e-7, "2.5E-7"},
    };
    // The conversion to std::string makes the check compare characters; two bare char pointers
    // would be compared by address.
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FormatReal(value).toStdString(), text) << value;
}

// The extension test ignores case, so a path ending in .IN comes back unchanged instead of
// becoming Ge1.IN.in.
TEST(DetectorInFile, ExtensionAddedOnlyWhenMissing)
{
    EXPECT_EQ(WithInExtension("/tmp/Ge1"), "/tmp/Ge1.in");
    EXPECT_EQ(WithInExtension("/tmp/Ge1.in"), "/tmp/Ge1.in");
    EXPECT_EQ(WithInExtension("/tmp/Ge1.IN"), "/tmp/Ge1.IN");
}

// GoogleTest builds a new fixture for each test, so the material library, the databases and the
// output folder start afresh and a file written by one test is not seen by another.
class InFileTest : public ::testing::Test
{
protected:
    // Gives a detector whose layers are filled from the library. It is returned by value, so a
    // test can change its copy and call again for an unchanged one.
    TBovralModel NewModel()
    {
        TBovralModel m;
        m.NewDetector(*t.Library);
        return m;
    }
    TBovralTestFolder t;
    QTemporaryDir dir;
};

// Saves a changed detector, imports it over a model of the opposite type and compares the two.
// Starting from the opposite type shows that the import sets the type itself and clears the layers
// that do not belong to it.
TEST_F(InFileTest, TheEditorsDetectorsOfBothTypesComeBackFromTheirFile)
{
    for (int type : {DetectorCoaxial, DetectorScintillator}) {
        SCOPED_TRACE(type);
        TBovralModel saved = NewModel();
        saved.Detector.Type = type;
        // Nine digits are within the 15 the writer keeps, so this value must come back exactly and
        // not merely close.
        saved.Detector[type == DetectorCoaxial ? DC_CrystalHoleDiameter : DS_DetectorSideCapThickness] = 0.123456789;
        // A reference into the saved model: the component added next changes the detector that is
        // written.
        MatWorking& cap = saved.Layer(type == DetectorCoaxial ? M_DC_Detector_Cap : M_DS_Detector_Cap);
        // Makes the cap a mixture, so that the component count, the numbered name and weight keys
        // and a weight other than 1 all pass through the file.
        cap.AddComponent(t.Library->Material(*t.Library->FindByName("Полиэтилен")), 0.25);
        // The base name matters: the import reports it as the detector's name, so coax.in must
        // give "coax".
        const QString path = dir.filePath(type == DetectorCoaxial ? "coax.in" : "nai.in");
        WriteFile(path, InDetectorFromModel(saved, *t.Library));

        TBovralModel read; // another detector, with every layer filled
        read.NewDetector(*t.Library);
        // One minus the type is the other type only while the two constants are 0 and 1; the check
        // of the emptied layers further down relies on the same.
        read.Detector.Type = 1 - type;
        const TImportReport report = ImportInFile(path, *t.Library, read);
        EXPECT_EQ(report.Name, type == DetectorCoaxial ? "coax" : "nai");
        EXPECT_TRUE(report.Missing.isEmpty()) << report.Missing.join(", ").toStdString();
        EXPECT_TRUE(report.Warnings.isEmpty());
        // Fatal on failure, since the dimensions and layers compared next are chosen by this type.
        ASSERT_EQ(read.Detector.Type, type);
        // Only the dimensions of the saved type are compared, because the file holds no others.
        for (int d = 0; d < DetectorDimensionCount; ++d)
            if (IsCoaxialDimension(d) == (type == DetectorCoaxial)) {
                EXPECT_EQ(read.Detector.Dimensions[d], saved.Detector.Dimensions[d]) << DetectorDimensions()[d].Column;
            }
        for (const TLayerRow& row : DetectorLayerRows(type)) {
            SCOPED_TRACE(row.Name);
            const MatWorking& a = saved.Layer(*row.Material);
            const MatWorking& b = read.Layer(*row.Material);
            // Must stop the test on a mismatch: the loop below uses the count of one layer to
            // index both.
            ASSERT_EQ(a.ComponentCount(), b.ComponentCount());
            for (int c = 0; c < a.ComponentCount(); ++c) {
                // The file carries material names, not numbers, so equal numbers show that each
                // name led back to the same library material.
                EXPECT_EQ(a.Component(c).Number, b.Component(c).Number);
                EXPECT_EQ(a.Weight(c), b.Weight(c));
            }
            EXPECT_EQ(a.Elements(), b.Elements());
            // A density may have more digits than the file keeps. Rounding to 15 significant
            // digits shifts a value by at most 5 parts in 1e15, so the relative bound of 1e-13
            // leaves room for that and little else.
            EXPECT_NEAR(b.Density(), a.Density(), 1e-13 * a.Density());
            EXPECT_EQ(a.LongNameRu, b.LongNameRu);
        }
        // The layers of the other type are emptied by an import.
        for (const TLayerRow& row : DetectorLayerRows(1 - type))
            EXPECT_EQ(read.Layer(*row.Material).ComponentCount(), 0) << row.Name;
    }
}

// Checks the literal text rather than a round trip, which would still pass if the writer and the
// reader changed a key together.
TEST_F(InFileTest, TheTextHasTheKeysOfItsType)
{
    TBovralModel m = NewModel();
    m.Detector.Type = DetectorScintillator;
    const QString text = Text(InDetectorFromModel(m, *t.Library));
    // Where a key ends with the line break, the whole value is pinned: "= 3\r\n" would not match
    // 3.5. One material but two elements is right for the crystal, as NaI is a single library
    // material made of sodium (Z = 11) and iodine.
    for (const char* key : {"DetectorType = SCINTILLATOR", "// Scintillation detector materials:",
                            "DS_RoCrystal = 3.667\r\n", "M_DS_Crystal.Nmaterials = 1", "DS_RoCrystalCladding = ",
                            "DS_RoCrystalReflector = ", "M_DS_Crystal_Packaging.MName = ", "DS_RoCrystalPackaging = ",
                            "M_DS_Detector_Cap.MatRelWeight[0] = 1\r\n", "DS_ZCrystal[0] = 11", "pdistance = 25 cm",
                            "DS_DetectorMountingThickness = 3\r\n"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(key))) << key;
    // The opening is compared exactly, blank lines included. The coaxial heading is written even
    // though no coaxial dimension follows it.
    EXPECT_TRUE(text.startsWith("//---------------------------------\r\n//DETECTOR PARAMETERS BLOCK:\r\n"
                                "//---------------------------------\r\n//Detector types: COAXIAL, SCINTILLATOR\r\n"
                                "\r\n\r\nDetectorType = SCINTILLATOR\r\n\r\n// Coaxial detector\r\n\r\n"
                                "// Scintillator detector\r\nDS_CrystalDiameter = 6.3\r\n"))
        << text.left(400).toStdString();
    EXPECT_TRUE(text.contains("DS_DetectorMountingThickness = 3\r\n\r\n\r\n\r\n//------------------------"
                              "---------\r\n//SOURCE PARAMETERS BLOCK:\r\n"));
    EXPECT_TRUE(text.contains("pdistance = 25 cm\r\n//---------------------------------\r\n//MATERIAL PARAMETERS "
                              "BLOCK:\r\n//---------------------------------\r\n// Scintillation detector "
                              "materials:\r\n//---------------------------\r\n\r\n\r\n// Crystal\r\n"
                              "DS_nCrystalElements = 2\r\n"));
    // Only the detector's own dimensions; the comment between the two sets stays.
    EXPECT_FALSE(text.contains("DC_CrystalDiameter"));
    EXPECT_TRUE(text.contains("// Scintillator detector"));
    // The cap is the last layer written, and nothing follows its last weight, not even a blank
    // line.
    EXPECT_TRUE(text.endsWith("M_DS_Detector_Cap.MatRelWeight[0] = 1\r\n"));

    // The same model can be switched over because it has the layers of both types filled; the type
    // alone decides which set is written.
    m.Detector.Type = DetectorCoaxial;
    const QString coaxial = Text(InDetectorFromModel(m, *t.Library));
    for (const char* key : {"DetectorType = COAXIAL", "//Coaxial detector materials:", "DC_nCrystalElements = 1",
                            "DC_RoCrystalSideCladding = ", "M_DC_Crystal_Cladding.MName = ", "DC_RoDetectorCap = ",
                            "M_DC_Detector_Cap.MName = ", "DC_nVacuum = ", "DC_CrystalFrontDeadLayer = 0.07\r\n"})
        EXPECT_TRUE(coaxial.contains(QString::fromUtf8(key))) << key;
}

TEST_F(InFileTest, AScintillatorFileOfTheEarlierWriterIsReadWhole)
{
    // The earlier writer spelled the cladding and reflector densities and the packaging's keys by its
    // general rule. Keys are found anywhere, even in a comment line.
    const QString text = QStringLiteral(
        "DetectorType = SCINTILLATOR\r\n"
        "DS_CrystalDiameter = 7.62\r\nDS_CrystalHeight = 7.62\r\n"
        "// Crystal\r\nDS_RoCrystal = 3.67\r\nM_DS_Crystal.MName = NaI\r\nM_DS_Crystal.Nmaterials = 1\r\n"
        "M_DS_Crystal.Name[0] = NaI   \r\nM_DS_Crystal.MatRelWeight[0] = 1\r\n"
        "DS_RoCrystalSideCladding = 2.7\r\nM_DS_Crystal_Cladding.Nmaterials = 1\r\n"
        "M_DS_Crystal_Cladding.Name[0] = Aluminium\r\nM_DS_Crystal_Cladding.MatRelWeight[0] = 1\r\n"
        "DS_RoReflector = 3.2\r\nM_DS_Reflector.Nmaterials = 1\r\nM_DS_Reflector.Name[0] = MgO\r\n"
        "M_DS_Reflector.MatRelWeight[0] = 1\r\n"
        "DS_RoDetector Packaging = 0.93\r\nM_DS_Detector Packaging.MName = Polyethylene\r\n"
        "M_DS_Detector Packaging.Nmaterials = 2\r\nM_DS_Detector Packaging.Name[0] = Polyethylene\r\n"
        "M_DS_Detector Packaging.MatRelWeight[0] = 3\r\nM_DS_Detector Packaging.Name[1] = Aluminium\r\n"
        "M_DS_Detector Packaging.MatRelWeight[1] = 1\r\n"
        "// M_DS_Detector_Cap.MName = Cap in a comment\r\n");
    // Starts from a filled model, so that a dimension missing from the text can be seen to keep
    // its value and a layer without components can be seen to be emptied.
    TBovralModel m = NewModel();
    const double coaxialDiameter = m.Detector[DC_CrystalDiameter];
    const TImportReport report = ImportInText(TInText(text), "old", *t.Library, m);
    EXPECT_EQ(m.Detector.Type, DetectorScintillator);
    EXPECT_EQ(m.Detector[DS_CrystalDiameter], 7.62);
    EXPECT_EQ(m.Detector[DS_DetectorMountingThickness], 3.0); // absent: kept
    EXPECT_EQ(m.Detector[DC_CrystalDiameter], coaxialDiameter);
    // Taken from DS_RoCrystalSideCladding, while the present writer uses DS_RoCrystalCladding; the
    // reader has to accept both spellings.
    EXPECT_EQ(m.Layer(M_DS_Crystal_Cladding).Density(), 2.7);
    EXPECT_EQ(m.Layer(M_DS_Reflector).Density(), 3.2);
    // Here the key contains a space, "DS_RoDetector Packaging", so the reader must not end a key
    // at the first blank.
    EXPECT_EQ(m.Layer(M_DS_Crystal_Packaging).Density(), 0.93);
    EXPECT_EQ(m.Layer(M_DS_Crystal_Packaging).ComponentCount(), 2);
    // With two components the layer is named as a mixture, and the MName of the file,
    // Polyethylene, is not used.
    EXPECT_EQ(m.Layer(M_DS_Crystal_Packaging).LongNameRu, "Смесь");
    // Weights are relative and stay as written: 3 and 1 are not scaled to 0.75 and 0.25.
    EXPECT_EQ(m.Layer(M_DS_Crystal_Packaging).Weight(0), 3.0);
    // The cap has only its name (from the comment line): no components.
    EXPECT_EQ(m.Layer(M_DS_Detector_Cap).ComponentCount(), 0);
    EXPECT_EQ(m.Layer(M_DS_Detector_Cap).LongNameEn, "Cap in a comment");
    // The crystal's name with trailing blanks is found.
    EXPECT_EQ(m.Layer(M_DS_Crystal).ComponentCount(), 1);
    EXPECT_TRUE(report.Missing.isEmpty()) << report.Missing.join(", ").toStdString();
}

TEST_F(InFileTest, ImportReportsWhatItCannotTake)
{
    // The first crystal material is unknown to the library and the second is known, so the import
    // has to skip one and go on. The vacuum's absurd count has no names behind it and must leave
    // an empty layer.
    const QString text = QStringLiteral("DetectorType = COAXIAL\r\nM_DC_Crystal.Nmaterials = 2\r\n"
                                        "M_DC_Crystal.Name[0] = Unobtainium\r\nM_DC_Crystal.MatRelWeight[0] = 1\r\n"
                                        "M_DC_Crystal.Name[1] = Germanium\r\nM_DC_Crystal.MatRelWeight[1] = 1\r\n"
                                        "M_DC_Vacuum.Nmaterials = 1000000000\r\n");
    TBovralModel m = NewModel();
    const TImportReport report = ImportInText(TInText(text), "x", *t.Library, m);
    EXPECT_EQ(report.Missing, QStringList{"Unobtainium"});
    EXPECT_EQ(report.Warnings.size(), 1);
    EXPECT_EQ(m.Layer(M_DC_Crystal).ComponentCount(), 1);
    EXPECT_EQ(m.Layer(M_DC_Crystal).LongNameRu, "Германий"); // one component: its own names
    EXPECT_EQ(m.Layer(M_DC_Vacuum).ComponentCount(), 0);

    // A file that cannot be opened must throw before the import changes anything; both a dimension
    // and a layer are checked, since a successful import empties layers.
    TBovralModel untouched = NewModel();
    const double before = untouched.Detector[DC_CrystalDiameter];
    EXPECT_THROW(ImportInFile(dir.filePath("missing.in"), *t.Library, untouched), EDetectorInFileError);
    EXPECT_EQ(untouched.Detector[DC_CrystalDiameter], before);
    EXPECT_EQ(untouched.Layer(M_DC_Crystal).ComponentCount(), 1);
}

TEST_F(InFileTest, DimensionsNoDetectorHasAreLeftAsTheyWereAndReported)
{
    // A damaged file's dimensions would overflow the cross-section views' drawing units.
    const QString text = QStringLiteral("DetectorType = COAXIAL\r\nDC_CrystalDiameter = 1e50\r\n"
                                        "DC_CrystalHeight = -7.1\r\nDC_CrystalHoleDiameter = 1.25\r\n");
    TBovralModel m = NewModel();
    // A full copy taken before the import, to compare the refused dimensions with.
    const TBovralModel before = m;
    const TImportReport report = ImportInText(TInText(text), "x", *t.Library, m);
    EXPECT_EQ(m.Detector[DC_CrystalDiameter], before.Detector[DC_CrystalDiameter]);
    EXPECT_EQ(m.Detector[DC_CrystalHeight], before.Detector[DC_CrystalHeight]);
    // The valid dimension after the two refused ones is still taken, so a bad value does not end
    // the import.
    EXPECT_EQ(m.Detector[DC_CrystalHoleDiameter], 1.25);
    // Fatal, because the next lines index the list.
    ASSERT_EQ(report.Warnings.size(), 2);
    // The warnings follow the order of the dimensions and show the number as parsed, 1e+50, not as
    // the file spelled it.
    EXPECT_TRUE(report.Warnings[0].startsWith("DC_CrystalDiameter = 1e+50")) << report.Warnings[0].toStdString();
    EXPECT_TRUE(report.Warnings[1].startsWith("DC_CrystalHeight = -7.1")) << report.Warnings[1].toStdString();
}

TEST_F(InFileTest, TheModellingProgramsExportFromTheDatabaseReadsBackAsTheStoredDetector)
{
    // The example's NaI detector, exported from the database as the modelling program does it.
    TDbConnection& db = t.Db(SuiteSchema::TSuiteBase::Detectors);
    // The database stores its own material names; the callback turns each into the name the file
    // uses, which the import can then find in the library.
    const TInDetector fromDb = FromDatabase(db, 2, [&](const QString& name) { return InFileMaterialName(*t.Library, name); });
    const QString path = dir.filePath("NaI.in");
    WriteFile(path, fromDb);
    TBovralModel read = NewModel();
    ImportInFile(path, *t.Library, read);
    // Loaded directly from the database without passing through the file, so it serves as the
    // independent reference.
    TBovralModel stored;
    ASSERT_TRUE(LoadRecord(*t.Databases, TRecordKind::Detector, 2, {}, *t.Library, stored));
    EXPECT_EQ(read.Detector.Type, DetectorScintillator);
    // The scintillator dimensions follow the coaxial ones in the shared array, so they start at
    // the coaxial count.
    for (int d = CoaxialDimensionCount; d < DetectorDimensionCount; ++d)
        EXPECT_EQ(read.Detector.Dimensions[d], stored.Detector.Dimensions[d]) << DetectorDimensions()[d].Column;
    for (const TLayerRow& row : DetectorLayerRows(DetectorScintillator)) {
        EXPECT_EQ(read.Layer(*row.Material).Elements(), stored.Layer(*row.Material).Elements()) << row.Name;
        EXPECT_EQ(read.Layer(*row.Material).Density(), stored.Layer(*row.Material).Density()) << row.Name;
    }
    // A number without a record must throw instead of exporting an empty detector.
    EXPECT_THROW(FromDatabase(db, 99, [](const QString&) { return QString(); }), EDetectorInFileError);

    // A file that cannot be written leaves the one there as it was.
    const QByteArray old = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_THROW(WriteFile(dir.filePath("no/such/folder/x.in"), fromDb), EDetectorInFileError);
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), old);
}

// The export reads the dimensions by the names the database gives: a server's (lower case, with its
// column of the row order) must give the same file as the SQLite file.
TEST(InFileOnServer, TheExampleDetectorsExportAsFromTheFile)
{
    SUITE_REQUIRE_PG();
    TBovralTestFolder files;
    TBovralTestFolder server(TestPg::NewDatabase());
    QTemporaryDir dir;
    // Both sources write to the same path, so the bytes are read back and returned before the next
    // call overwrites the file. Names are translated with the library of the folder the detector
    // comes from.
    const auto exported = [&](TBovralTestFolder& from, int detector) {
        const QString path = dir.filePath(QStringLiteral("exported.in"));
        WriteFile(path, FromDatabase(from.Db(SuiteSchema::TSuiteBase::Detectors), detector,
                                     [&](const QString& name) { return InFileMaterialName(*from.Library, name); }));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    for (const int detector : {1, 2}) {
        SCOPED_TRACE(detector);
        const QByteArray fromFile = exported(files, detector);
        // Guards the comparison below: two exports that both lacked their dimensions would be
        // equal as well.
        EXPECT_TRUE(fromFile.contains(detector == 1 ? "DC_CrystalDiameter = " : "DS_CrystalDiameter = "));
        EXPECT_EQ(exported(server, detector), fromFile);
    }
}

} // namespace
