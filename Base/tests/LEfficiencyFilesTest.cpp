/*
 * Checks how efficiency entries survive the sectioned text format, the polynomial text format and
 * the binary stream. A helper builds a calibrated entry with two overlapping zones, which the
 * tests save, load again and evaluate at the same energies. Hand-written texts cover the rules of
 * the readers: which markers decide the file kind, how fields are split, and what is dropped,
 * defaulted or reported as an error. Text formats round, so computed values are compared with
 * tolerances there, while the binary stream must return identical numbers.
 */
#include "LEfficiency.h"

#include "BinaryStream.h"
#include "FormatSettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Opened without text mode, so line ends reach the disk exactly as given, including the CRLF of
// the legacy sample. The file closes when f leaves scope, before the caller reads it. The
// assertion ends just this helper, not the calling test.
void WriteText(const QString& fileName, const char* text)
{
    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Gives an empty string when the file cannot be opened, so a search for expected text then fails
// instead of crashing.
QString ReadText(const QString& fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

// A calibrated entry: two zones refitted to points on a smooth curve, with every field set.
std::unique_ptr<TEffEntry> CalibratedEntry()
{
    auto e = std::make_unique<TEffEntry>();
    e->SetDetector(QStringLiteral("HPGe-1"));
    e->SetGeometry(QStringLiteral("Marinelli 1L"));
    e->SetVolume(-1);
    e->SetDensity(1.02);
    e->SetMaterial(QStringLiteral("Water"));
    e->SetThick(12.5);
    e->SetDThick(0.5);
    e->SetDistance(2.5);
    e->SetCorrectionFile(QStringLiteral("tcs.cor"));
    e->SetEdgeCorrectionCoefficient(120, 1.25);
    e->POM().SetName(QStringLiteral("P1"));
    e->POM().SetSide(QStringLiteral("Top"));
    e->POM().SetZ(-3);
    for (double energy : {59.54, 88.03, 122.06, 244.7, 344.28, 661.66, 778.9, 1115.5, 1173.2, 1332.5, 1836.1}) {
        const double x = std::log10(energy);
        e->EffPoints().AddPoint(energy, std::pow(10.0, -1.1 + 0.8 * x - 0.28 * x * x), 2.5, QStringLiteral("Mix"),
                                12345.678, 1.5, 99.85);
    }
    auto zones = std::make_unique<TEffDataList>();
    // The zones overlap between 300 and 400 keV and have different powers, so a reload also
    // exercises the choice of zone and the size of each matrix.
    zones->AddData(std::make_unique<TEffData>(3, std::log10(50.0), std::log10(400.0), 0));
    zones->AddData(std::make_unique<TEffData>(2, std::log10(300.0), std::log10(2000.0), 0));
    e->SetEffDataList(std::move(zones));
    // A separate copy is passed, so the argument does not alias the entry's own point list during
    // the refit.
    const TEffPoints points = e->EffPoints();
    // EXPECT is needed here: the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_EQ(e->Recalibrate(&points, true), 0);
    return e;
}

TEST(EfaFile, RecalibratedEntryReloadsWithTheSameEfficiency)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cal.efa"));
    TEffEntryList list;
    list.AddEntry(CalibratedEntry());
    list.SaveEfaFile(file);

    const TEffEntryList read = TEffEntryList::Load(file);
    ASSERT_EQ(read.Count(), 1);
    const TEffEntry& a = *list.GetEffEntry(0);
    const TEffEntry& b = *read.GetEffEntry(0);
    // 40 and 2500 keV lie outside both zones and 350 keV lies in their overlap, so extrapolation
    // and zone choice are compared as well as the plain interior.
    for (double energy : {40.0, 59.54, 150.0, 350.0, 661.66, 1332.5, 2500.0}) {
        double effA = 0, dA = 0, effB = 0, dB = 0;
        a.Dovazovizi(std::log10(energy), effA, dA, true);
        b.Dovazovizi(std::log10(energy), effB, dB, true);
        // Relative tolerances allow for the limited digits of the text; a fixed one would mean
        // different strictness at each energy.
        EXPECT_NEAR(effB, effA, 1e-8 * effA) << energy;
        EXPECT_NEAR(dB, dA, 1e-7 * dA) << energy;
    }
    EXPECT_EQ(b.Detector(), a.Detector());
    EXPECT_EQ(b.Geometry(), a.Geometry());
    // -1 must come back as -1, not as zero or as a missing field.
    EXPECT_EQ(b.Volume(), -1);
    EXPECT_EQ(b.Density(), 1.02);
    EXPECT_EQ(b.Material(), a.Material());
    EXPECT_EQ(b.Thick(), 12.5);
    EXPECT_EQ(b.DThick(), 0.5);
    EXPECT_EQ(b.Distance(), 2.5);
    EXPECT_EQ(b.CorrectionFile(), a.CorrectionFile());
    EXPECT_EQ(b.EdgeCorrectionEnergy(), 120);
    EXPECT_EQ(b.EdgeCorrectionCoeff(), 1.25);
    EXPECT_EQ(b.POM(), a.POM());
    // CalibratedEntry never calls SetEntryType, yet the reloaded entry has to be a curve.
    EXPECT_EQ(b.EntryType(), effCurve);
    ASSERT_EQ(b.EffPoints().Count(), a.EffPoints().Count());
    // Index 5 is the 661.66 keV point, the sixth one added.
    const TEffPoint& p = *b.EffPoints().GetEffPoint(5);
    EXPECT_NEAR(p.Energy(), 661.66, 1e-9);
    EXPECT_NEAR(p.Eff(), a.EffPoints().GetEffPoint(5)->Eff(), 1e-6 * p.Eff());
    EXPECT_EQ(p.Nuclide(), QStringLiteral("Mix"));
    EXPECT_NEAR(p.Area(), 12345.678, 1e-9);
    EXPECT_EQ(p.Intensity(), 99.85);
}

TEST(EfaFile, PointsKeepTheirFieldsEnergiesAndExactZeros)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("points.efa"));
    auto e = std::make_unique<TEffEntry>();
    e->SetDetector(QStringLiteral("D"));
    e->SetGeometry(QStringLiteral("G"));
    e->SetEntryType(effValues);
    e->EffPoints().AddPoint(661.6571, 0.01, 2, QString(), 1000, 2, 85.1);   // no nuclide name
    // The two energies differ by 0.0003 keV and share a rounded key. Both points must survive with
    // their own energy, so neither may overwrite the other.
    e->EffPoints().AddPoint(661.6574, 0.02, 2, QStringLiteral("Cs-137"), 1000, 2, 85.1); // writes alike
    e->EffPoints().AddPoint(1332.5, 0.005, 3, QStringLiteral("Co-60"), 500, 3, 99.98);
    // Here even the full energies are equal; the points differ in efficiency and name, and their
    // order has to be kept.
    e->EffPoints().AddPoint(1332.5, 0.006, 3, QStringLiteral("Co-60b"), 600, 3, 99.98); // same energy
    // A zone whose basis and coefficients hold exact zeros inside their used part.
    TMatrix m(2, 2);
    m.SetValue(0, 0, 1);
    // Each column holds one polynomial, highest power first. This zero is the factor of x in the
    // second polynomial and 2.5 below it is the constant term. A writer that stops at zeros or
    // skips them would lose the 2.5.
    m.SetValue(0, 1, 0);
    m.SetValue(1, 1, 2.5);
    TVector v(2);
    v.SetValue(0, 0);
    v.SetValue(1, -0.75);
    auto zones = std::make_unique<TEffDataList>();
    zones->AddData(std::make_unique<TEffData>(2, 2, 3, 0.01, &m, &v));
    e->SetEffDataList(std::move(zones));
    TEffEntryList list;
    list.AddEntry(std::move(e));
    list.SaveEfaFile(file);

    const TEffEntryList read = TEffEntryList::Load(file);
    ASSERT_EQ(read.Count(), 1);
    const TEffPoints& points = read.GetEffEntry(0)->EffPoints();
    ASSERT_EQ(points.Count(), 4);
    // The empty name must keep its place between the commas, otherwise area and intensity would
    // shift by one field.
    EXPECT_TRUE(points.GetEffPoint(0)->Nuclide().isEmpty());
    EXPECT_EQ(points.GetEffPoint(0)->Area(), 1000);
    EXPECT_EQ(points.GetEffPoint(0)->Intensity(), 85.1);
    EXPECT_NEAR(points.GetEffPoint(1)->Energy(), 661.6574, 1e-9);
    EXPECT_EQ(points.GetEffPoint(1)->Nuclide(), QStringLiteral("Cs-137"));
    EXPECT_EQ(points.GetEffPoint(2)->Nuclide(), QStringLiteral("Co-60"));
    EXPECT_EQ(points.GetEffPoint(3)->Eff(), 0.006);

    const TEffData& zone = *read.GetEffEntry(0)->EffDataList()->GetEffData(0);
    EXPECT_EQ(zone.Matrix()->GetValue(1, 1), 2.5);
    EXPECT_EQ(zone.Vector()->GetValue(1), -0.75);
    // With a zero first coefficient and no x term, the value is -0.75 * 2.5 = -1.875 at any x.
    EXPECT_EQ(zone.ValueAt(2.4), -0.75 * 2.5);
}

TEST(EfaFile, SectionReaderRules)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rules.efa"));
    // The first section mixes padded values, a textual volume, two distance units and unsorted
    // points. The second has incomplete zones, and the third has neither points nor a zone count.
    // A zone line gives the polynomial degree, not the number of coefficients: degree 1 goes with
    // two coefficients.
    WriteText(file, "[HPGe;Point]\n"
                    "Detector= HPGe \n"
                    "Geometry=Point\n"
                    "Volume,ml=Not Essential\n"
                    "Distance,cm=3\n"
                    "Distance,mm=50\n"
                    "1332.5=0.005,3,Co-60,500,3,99.98\n"
                    "122.06=0.05,2,Co-57,500,3,85.6\n"
                    "661.66=0.01,2,Cs-137,500,3,85.1\n"
                    "59.54=0.03,2,Am-241,500,3,35.9\n"
                    "Zones=0\n"
                    "\n"
                    "[HPGe;Keep]\n"
                    "Geometry=Keep\n"
                    "Distance,cm=1\n"
                    "Zones=2\n"
                    "Zone_1=1,2,3,0.01\n"
                    "Curve_1_1=1\n"
                    "Curve_1=-1.5,0.25\n"
                    "Zone_2=1,3,3.5,0.01\n"
                    "Curve_2_2=1,-2\n"
                    "Curve_2=-1,1\n"
                    "\n"
                    "[HPGe;Marinelli]\n"
                    "EffReg=0.05\n"
                    "DEffReg=3\n");
    const TEffEntryList read = TEffEntryList::Load(file);
    ASSERT_EQ(read.Count(), 3);

    const TEffEntry& points = *read.GetEffEntry(0);
    EXPECT_EQ(points.Detector(), QStringLiteral("HPGe"));
    // The text "Not Essential" reads as -1, the same value the round trip keeps for an entry with
    // that volume.
    EXPECT_EQ(points.Volume(), -1);
    // Distances are held in cm: the 50 mm line becomes 5 and takes precedence over the 3 cm line
    // before it.
    EXPECT_EQ(points.Distance(), 5);
    EXPECT_EQ(points.EntryType(), effValues);
    ASSERT_EQ(points.EffPoints().Count(), 4);
    // The file lists 1332.5, 122.06, 661.66 and 59.54; after loading the energies must rise
    // strictly.
    for (int i = 1; i < 4; ++i)
        EXPECT_LT(points.EffPoints().GetEffPoint(i - 1)->Energy(), points.EffPoints().GetEffPoint(i)->Energy());

    // Zone 1 misses only its last basis line (kept, column zero); zone 2 misses its first (dropped).
    const TEffEntry& keep = *read.GetEffEntry(1);
    ASSERT_EQ(keep.EffDataList()->Count(), 1);
    EXPECT_EQ(keep.EffDataList()->GetEffData(0)->Matrix()->GetValue(1, 1), 0);
    // The second polynomial is all zeros, so its coefficient 0.25 adds nothing: -1.5 * 1 + 0.25 *
    // 0 = -1.5.
    EXPECT_EQ(keep.EffDataList()->GetEffData(0)->ValueAt(2.5), -1.5);

    const TEffEntry& simple = *read.GetEffEntry(2);
    // EffReg alone, without a type key or zones, makes the section a simple entry.
    EXPECT_EQ(simple.EntryType(), effSimple);
    EXPECT_EQ(simple.SimpleEff(), 0.05);
    EXPECT_EQ(simple.SimpleDEff(), 3);
}

TEST(EfaFile, SimpleEntryKeepsItsValueThroughASave)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("simple.efa"));
    auto e = std::make_unique<TEffEntry>();
    e->SetDetector(QStringLiteral("NaI"));
    e->SetGeometry(QStringLiteral("Box"));
    e->SetEntryType(effSimple);
    e->SetSimpleEff(0.0421);
    e->SetSimpleDEff(4.5);
    TEffEntryList list;
    list.AddEntry(std::move(e));
    list.SaveEfaFile(file);
    const TEffEntryList read = TEffEntryList::Load(file);
    ASSERT_EQ(read.Count(), 1);
    EXPECT_EQ(read.GetEffEntry(0)->EntryType(), effSimple);
    EXPECT_EQ(read.GetEffEntry(0)->SimpleEff(), 0.0421);
    EXPECT_EQ(read.GetEffEntry(0)->SimpleDEff(), 4.5);
}

// After a free first line come the fields, then the zones. A zone header holds the number of
// coefficients, the lg bounds and the quality; here 1.69897 to 2.60206 is 50 to 400 keV.
// Triangular rows follow, row n with n values, highest power first, and a last row gives the
// coefficients. Numbers may start with a bare point, and .1E+1 means 1.
const char* const LegacyPol = "Calibration of 12.03.2009\r\n"
                              "POLINOM:\r\n"
                              "DATA:\r\n"
                              "DETECTOR= GC2018 \r\n"
                              "GEOMETRY=Marinelli\r\n"
                              "DENSITY=1.00\r\n"
                              "VOLUME=1000.00\r\n"
                              "MATERIAL=Water\r\n"
                              "THICK,mm=0.00\r\n"
                              "HEIGHT=3.5\r\n"
                              "EFF_SUMM=0.25\r\n"
                              "END.\r\n"
                              "EFF:\r\n"
                              "   2  1.69897000000  2.60205999133  0.01000000000\r\n"
                              " .100000000E+1\r\n"
                              " .100000000E+1 -.200000000E+1\r\n"
                              " -.150000000E+1 .500000000E+0\r\n"
                              "   1  2.50000000000  3.50000000000  0.02000000000\r\n"
                              " .100000000E+1\r\n"
                              " -.220000000E+1\r\n"
                              "END.\r\n"
                              "END.\r\n";

TEST(PolFile, LegacyFileReads)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("old.pol"));
    WriteText(file, LegacyPol);
    EXPECT_EQ(DetectFileKind(file), efkPolynomial);
    const TEffEntryList read = TEffEntryList::Load(file);
    ASSERT_EQ(read.Count(), 1);
    const TEffEntry& e = *read.GetEffEntry(0);
    // The file pads the name with spaces on both sides; they must be trimmed.
    EXPECT_EQ(e.Detector(), QStringLiteral("GC2018"));
    EXPECT_EQ(e.Geometry(), QStringLiteral("Marinelli"));
    EXPECT_EQ(e.Volume(), 1000);
    EXPECT_EQ(e.Height(), 3.5);
    EXPECT_EQ(e.EffSumm(), 0.25);
    EXPECT_EQ(e.EntryType(), effCurve);
    ASSERT_EQ(e.EffDataList()->Count(), 2);
    // Zone 0: P0 = 1, P1 = x - 2; y = -1.5 + 0.5 (x - 2).
    double eff = 0, deff = 0;
    // 2.2 lies in zone 0 alone, because zone 1 starts at 2.5. The lg efficiency is -1.5 + 0.5 *
    // 0.2 = -1.4.
    e.Dovazovizi(2.2, eff, deff);
    EXPECT_NEAR(std::log10(eff), -1.5 + 0.5 * 0.2, 1e-12);
    e.Dovazovizi(3.0, eff, deff);
    EXPECT_NEAR(std::log10(eff), -2.2, 1e-12);
    // Zone 1 has a single constant polynomial, so its deviation is the quality itself, and the
    // reported value is 230 * 0.02 = 4.6.
    EXPECT_NEAR(deff, 230 * 0.02, 1e-12);
}

TEST(PolFile, SaveReplacesTheFileUnlessAskedToAppend)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cal.pol"));
    TEffEntryList list;
    list.AddEntry(CalibratedEntry());
    list.SavePolFile(file);
    // The second save to the same name must overwrite; appending would make the count below 2.
    list.SavePolFile(file);
    TEffEntryList read = TEffEntryList::Load(file);
    ASSERT_EQ(read.Count(), 1);
    double a = 0, b = 0, d = 0;
    list.GetEffEntry(0)->Dovazovizi(2.8, a, d);
    read.GetEffEntry(0)->Dovazovizi(2.8, b, d);
    EXPECT_NEAR(b, a, 1e-8 * a);
    // This format writes the volume of -1 as 0.00, unlike the sectioned one, which brings the -1
    // back.
    EXPECT_TRUE(ReadText(file).contains(QStringLiteral("VOLUME=0.00")));

    // Passing true appends, so the file now holds the same entry twice.
    list.SavePolFile(file, true);
    EXPECT_EQ(TEffEntryList::Load(file).Count(), 2);
}

TEST(EfficiencyFiles, KindIsDecidedByMarkersPastTheFirstLine)
{
    QTemporaryDir dir;
    struct Case {
        const char* text;
        int kind;
    };
    // A marker on the first line does not count, so the first text has no kind although it
    // contains Zones. When both kinds of marker occur, as in the fourth text, the polynomial one
    // that comes first wins.
    const Case cases[] = {
        {"Zones=0\n1=2\n", efkNone},
        {"[a]\nZones=0\n", efkSectioned},
        {"[a]\nEffReg=0.1\n", efkSectioned},
        {"x\nPOLINOM:\nDATA:\n[a]\nZones=1\n", efkPolynomial},
        {"some text\n", efkNone},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString file = dir.filePath(QStringLiteral("k%1.txt").arg(n++));
        WriteText(file, c.text);
        EXPECT_EQ(DetectFileKind(file), c.kind) << c.text;
    }
    // A file that cannot be opened has no kind; detection does not throw.
    EXPECT_EQ(DetectFileKind(dir.filePath(QStringLiteral("missing"))), efkNone);

    const QString other = dir.filePath(QStringLiteral("other.txt"));
    WriteText(other, "some text\n");
    TEffEntryList list;
    // One entry is present beforehand, to show that a refused file leaves the list unchanged.
    list.AddEntry(std::make_unique<TEffEntry>());
    EXPECT_THROW(list.AddEntries(other), ELoadEfficiencyError);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_THROW(TEffEntryList::Load(other), ELoadEfficiencyError);
}

TEST(EfficiencyFiles, UnreadableNumbersNameTheirPlace)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bad.efa"));
    // The key 12x.5 stands where a point's energy belongs. It must raise an error rather than be
    // skipped as an unknown key.
    WriteText(file, "[D;G]\nDistance,cm=1\n12x.5=0.1,2\nZones=0\n");
    try {
        TEffEntryList::Load(file);
        // Reached when Load returns normally; it fails the test instead of letting a silent
        // acceptance pass.
        FAIL() << "accepted";
    } catch (const ELoadEfficiencyError& e) {
        // The message has to carry both the offending text and the file name, so a user can find
        // the bad line.
        EXPECT_NE(std::string(e.what()).find("12x.5 not valid floating point value"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("bad.efa"), std::string::npos) << e.what();
    }
}

TEST(EffPointParse, FieldsAreTakenByPosition)
{
    const TFormatSettings fs;
    // The energy comes from the first argument, since in a file it is the key; the text holds the
    // remaining six fields.
    const TEffPoint full = TEffPoint::Parse(1332.49, QStringLiteral("0.0123,1.5,Co-60,1000,2,99.85"), fs);
    EXPECT_EQ(full.Eff(), 0.0123);
    EXPECT_EQ(full.dEff(), 1.5);
    EXPECT_EQ(full.Nuclide(), QStringLiteral("Co-60"));
    EXPECT_EQ(full.Area(), 1000);
    EXPECT_EQ(full.dArea(), 2);
    EXPECT_EQ(full.Intensity(), 99.85);
    // A decimal comma is not recognised: "1,5" splits into an uncertainty of 1 and a nuclide named
    // 5.
    const TEffPoint empty = TEffPoint::Parse(1332.49, QStringLiteral("0.0123,1,5,,1000,2"), fs);
    EXPECT_EQ(empty.Nuclide(), QStringLiteral("5"));
    // The same rule makes "0,0123" an efficiency of 0, with 0123 falling into the uncertainty
    // field.
    const TEffPoint noName = TEffPoint::Parse(100, QStringLiteral("0,0123,1.5,,1000,2,99.85"), fs);
    EXPECT_EQ(noName.Eff(), 0);
    const TEffPoint blank = TEffPoint::Parse(100, QStringLiteral("0.0123,1.5,,1000,2,99.85"), fs);
    EXPECT_TRUE(blank.Nuclide().isEmpty());
    EXPECT_EQ(blank.Area(), 1000);
    EXPECT_EQ(blank.Intensity(), 99.85);
    // Fields missing at the end become -1, which keeps them distinct from a stored zero.
    const TEffPoint shortText = TEffPoint::Parse(100, QStringLiteral("0.5"), fs);
    EXPECT_EQ(shortText.dEff(), -1);
    EXPECT_EQ(shortText.Intensity(), -1);
}

TEST(EntryStream, RoundTripAndSizeOfAnEmptyEntry)
{
    TEffEntry empty;
    TMemoryStream bare;
    empty.SaveToStream(bare);
    TMemoryStream pom;
    empty.POM().SaveToStream(pom);
    // Fixes the layout of an entry with no variable content. The size of the POM part is measured
    // separately, so the 130 covers just the entry's own data and changes whenever a field is
    // added or widened.
    EXPECT_EQ(bare.Size(), 130 + pom.Size());

    TEffEntryList list;
    list.AddEntry(CalibratedEntry());
    // Two coefficients make a polynomial of degree 1, which is checked after reading.
    list.GetEffEntry(0)->SetSysError({0.1, 0.02});
    list.GetEffEntry(0)->SpeSectList().AddLine(0.1, 0.17, 2.5);
    // A second entry follows the filled one, so the reader must consume exactly the bytes of the
    // first or the second is misread.
    list.AddEntry(std::make_unique<TEffEntry>(empty));
    TMemoryStream stream;
    list.SaveToStream(stream);
    stream.Seek(0);
    TEffEntryList read;
    read.LoadFromStream(stream);
    ASSERT_EQ(read.Count(), 2);
    const TEffEntry& e = *read.GetEffEntry(0);
    EXPECT_EQ(e.SysErrorDegree(), 1);
    EXPECT_EQ(e.SysErrorCoeff()[1], 0.02);
    EXPECT_EQ(e.SpeSectList().Count(), 1);
    EXPECT_EQ(e.POM().Name(), list.GetEffEntry(0)->POM().Name());
    EXPECT_EQ(e.POM().Z(), list.GetEffEntry(0)->POM().Z());
    double a = 0, b = 0, d = 0;
    list.GetEffEntry(0)->Dovazovizi(2.7, a, d);
    e.Dovazovizi(2.7, b, d);
    // Exact equality is right here: the binary stream stores the numbers without rounding to text.
    EXPECT_EQ(a, b);

    std::vector<std::byte> bytes = stream.Data();
    // The last entry takes at least 130 bytes, so losing 20 breaks it after the first has been
    // read whole. The list must still hold its earlier two entries, not a partial result.
    bytes.resize(bytes.size() - 20);
    TMemoryStream truncated(bytes);
    EXPECT_THROW(read.LoadFromStream(truncated), EStreamError);
    EXPECT_EQ(read.Count(), 2);
}

} // namespace
