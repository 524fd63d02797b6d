// Quillet's data: the detector loader on copies of the example databases, the detector-response
// tables (a stored block reads back byte for byte; a replacement is whole or nothing) and the
// geometry log section.

#include "QuilletDetector.h"
#include "QuilletGeometryLog.h"
#include "QuilletResponseTables.h"
#include "QuilletTestFolder.h"

#include "ExampleDatabases.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <random>

using B = SuiteSchema::TSuiteBase;
using namespace response;

namespace {

// Both kinds are loaded through one connection, the scintillator first, so that anything the
// loader kept from one call to the next would show up in the coaxial record.
TEST(QuilletDetector, LoadsEitherKindIntoFreshRecords)
{
    TQuilletTestFolder folder;
    TDbConnection db = folder.Open(B::Detectors);

    const std::optional<TQuilletDetector> nai = LoadQuilletDetector(db, Example::NaiDetector);
    ASSERT_TRUE(nai);
    EXPECT_FALSE(nai->Coaxial);
    EXPECT_EQ(nai->Geometry.DetectorType, DetectorScintillation);
    EXPECT_DOUBLE_EQ(nai->Geometry.DS_CrystalDiameter, 6.3);
    EXPECT_DOUBLE_EQ(nai->Geometry.DS_DetectorMountingThickness, 3.0);
    EXPECT_EQ(nai->Materials.Blocks[BlockScintillationCrystal].ElementCount, 2); // Na, I
    EXPECT_GT(nai->Materials.Blocks[BlockScintillationReflector].Density, 0.0);
    // The record has blocks for both detector kinds; those of the kind that was not loaded stay at
    // zero elements.
    EXPECT_EQ(nai->Materials.Blocks[BlockCoaxialCrystal].ElementCount, 0);

    // The third argument is a name the stored detector must match exactly. The same number with
    // "hpge coaxial" gives no detector further down.
    const std::optional<TQuilletDetector> hpge =
        LoadQuilletDetector(db, Example::HpgeDetector, "HPGe coaxial");
    ASSERT_TRUE(hpge);
    EXPECT_TRUE(hpge->Coaxial);
    EXPECT_EQ(hpge->Name, "HPGe coaxial");
    EXPECT_DOUBLE_EQ(hpge->Geometry.DC_CrystalDiameter, 7.4);
    EXPECT_DOUBLE_EQ(hpge->Geometry.DC_DetectorMountingThickness, 3.0);
    // Nothing of the scintillator loaded before remains.
    EXPECT_EQ(hpge->Geometry.DS_CrystalDiameter, 0.0);
    EXPECT_EQ(hpge->Materials.Blocks[BlockScintillationCrystal].ElementCount, 0);
    const MaterialBlock& ge = hpge->Materials.Blocks[BlockCoaxialCrystal];
    EXPECT_EQ(ge.ElementCount, 1);
    EXPECT_EQ(ge.Z[0], 32);
    EXPECT_EQ(ge.FractionType, 0);
    EXPECT_NEAR(ge.Density, 5.32, 0.01);
    EXPECT_GT(hpge->Materials.Blocks[BlockCoaxialInsideCap].ElementCount, 0);
    // Air has four elements and the last of them, at index 3, is argon (Z 18), so this also checks
    // that the elements arrive in their stored order.
    const MaterialBlock& air = hpge->Materials.Blocks[BlockEnvironment];
    EXPECT_EQ(air.ElementCount, 4);
    EXPECT_EQ(air.Z[3], 18);
    EXPECT_DOUBLE_EQ(air.Density, 0.001205);

    EXPECT_FALSE(LoadQuilletDetector(db, Example::HpgeDetector, "hpge coaxial")); // case counts
    // A number with no detector gives an empty result, whereas a detector whose rows are damaged
    // throws ELoadError, as the next test shows.
    EXPECT_FALSE(LoadQuilletDetector(db, 99));
}

// Each case damages one thing about detector 1 and then loads it. A refusal must be an ELoadError
// that starts with the detector's number and contains the given fragment, so a user can find the
// row at fault.
TEST(QuilletDetector, RowsTheRecordsCannotHoldAreRefusedByName)
{
    struct
    {
        const char* Name;
        const char* Change;
        const char* Error; // empty: loads
    } cases[] = {
        {"no dimensions", "DELETE FROM Dimensions WHERE Det_N = 1", "no row of table Dimensions"},
        {"element index 20", "UPDATE Element_Fractions SET Element = 20 WHERE Det_N = 1 AND Layer_N = 0",
         "element index 20 is outside 0..19"},
        {"21 elements", "UPDATE Mat_Table SET N_elements = 21 WHERE Det_N = 1 AND Layer_N = 0",
         "21 elements do not fit"},
        {"atomic number 0", "UPDATE Element_Fractions SET Z = 0.5 WHERE Det_N = 1 AND Layer_N = 0",
         "atomic number 0 is outside 1..100"},
        {"Z truncated", "UPDATE Element_Fractions SET Z = 31.9 WHERE Det_N = 1 AND Layer_N = 0", ""},
        {"lower-case layer ignored",
         "UPDATE Mat_Table SET Layer_Name = 'crystal' WHERE Det_N = 1 AND Layer_N = 0", ""},
    };
    for (const auto& c : cases) {
        // The changes delete or overwrite rows, so each case gets its own copy of the databases
        // and the order of the cases does not matter.
        TQuilletTestFolder folder;
        TDbConnection db = folder.Open(B::Detectors);
        db.Execute(QString::fromLatin1(c.Change));
        // The first character of an empty string is its terminating zero, so the cases with no
        // expected error skip this branch and are checked after it.
        if (*c.Error) {
            try {
                LoadQuilletDetector(db, Example::HpgeDetector);
                // Reached only when the load did not throw. The failure is recorded without
                // leaving the test, so the remaining cases still run.
                ADD_FAILURE() << c.Name;
            } catch (const ELoadError& e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(c.Error)))
                    << c.Name << ": " << e.what();
                EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Detector 1")) << e.what();
            }
            continue;
        }
        const auto d = LoadQuilletDetector(db, Example::HpgeDetector);
        ASSERT_TRUE(d) << c.Name;
        // Two cases load. Z = 31.9 is cut to 31 and not rounded to 32, by the same rule that turns
        // 0.5 into the refused atomic number 0. A layer renamed to 'crystal' is not recognised, so
        // the crystal block stays without elements.
        const MaterialBlock& crystal = d->Materials.Blocks[BlockCoaxialCrystal];
        if (QLatin1String(c.Name) == QLatin1String("Z truncated"))
            EXPECT_EQ(crystal.Z[0], 31);
        else
            EXPECT_EQ(crystal.ElementCount, 0) << c.Name;
    }
}

// A block with every field set to a different value and n X-ray escape lines.
ResponsePointBlock Filled(int lines, unsigned seed)
{
    // The same seed gives the same block, so a failing comparison can be repeated, and different
    // seeds keep two points from being mistaken for each other.
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> value(-1e3, 1e3);
    ResponsePointBlock b{};
    for (double* d : {&b.FepEfficiency, &b.SepEfficiency, &b.DepEfficiency, &b.AnnihilationEfficiency,
                      &b.FepPrecision, &b.SepPrecision, &b.DepPrecision, &b.AnnihilationPrecision,
                      &b.FepFraction, &b.SepFraction, &b.DepFraction, &b.AnnihilationFraction,
                      &b.XepTotalEfficiency, &b.XepTotalPrecision, &b.XepTotalFraction})
        *d = value(random);
    // These coefficients lie within ±0.0001, far smaller than the other values, so rounding to a
    // fixed number of decimals on the way to the table would change them.
    for (auto& region : b.ContinuumCoefficients)
        for (double& a : region)
            a = value(random) * 1e-7;
    for (auto& set : b.BackscatterCoefficients)
        for (double& a : set)
            a = value(random);
    // Entries from this count upwards keep the zeros of the initialisation. They take part in the
    // comparison too, so a block read back must have zeros there as well.
    b.XepCount = lines;
    for (int i = 0; i < lines; ++i) {
        b.XepEnergy[i] = value(random);
        b.XepEfficiency[i] = value(random);
        b.XepPrecision[i] = value(random);
        b.XepFraction[i] = value(random);
    }
    return b;
}

// Builds a response for the HPGe detector with the first points of a 20-point logarithmic grid.
// With fewer than 20 points it stands for a run that stopped early, which the tables must accept.
TStoredResponse Response(int points, int lines)
{
    TStoredResponse r;
    r.Detector = Example::HpgeDetector;
    r.Emin = 0.04;
    r.Emax = 3.0;
    r.GridPoints = 20;
    r.LogScale = true;
    r.Nmin = 100;
    r.Nmax = 10000;
    r.PrecPeak = 1;
    r.AllPeaks = false;
    r.PrecContinuum = 10;
    r.AllRegions = true;
    r.SourceDistance = 1000;
    for (int i = 0; i < points; ++i) {
        // Point i = 0 gives 0.04, i = 1 about 0.0502 and i = 19 gives 0.04 * 75 = 3.0, which are
        // Emin and Emax of the response.
        r.Energies.push_back(0.04 * std::pow(75.0, i / 19.0));
        // The first point has no escape lines whatever was asked for, so each response also covers
        // the empty case. Tests that look at the line count must use a later point.
        r.Blocks.push_back(Filled(i == 0 ? 0 : lines, static_cast<unsigned>(i + 1)));
    }
    return r;
}

TEST(QuilletResponseTables, StoredBlocksReadBackByteForByte)
{
    TQuilletTestFolder folder;
    TDbConnection db = folder.Open(B::Detectors);
    TStoredResponse stored = Response(3, 12);
    stored.FepOutsideShares = {0.0625, 0.0, std::nullopt}; // beside the blocks; 0 is not unknown
    QuilletResponseTables::Replace(db, stored);

    const std::optional<TStoredResponse> read = QuilletResponseTables::Read(db, Example::HpgeDetector);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->PointsDone(), 3);
    EXPECT_EQ(read->GridPoints, 20);
    EXPECT_EQ(read->SourceDistance, 1000.0);
    EXPECT_FALSE(read->AllPeaks);
    // Compared without a tolerance: the energies must come back as the same doubles, not merely
    // close ones.
    EXPECT_EQ(read->Energies, stored.Energies);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SerialisePointBlock(read->Blocks[static_cast<std::size_t>(i)]),
                  SerialisePointBlock(stored.Blocks[static_cast<std::size_t>(i)]))
            << "point " << i + 1;
    EXPECT_EQ(read->FepOutsideShares, stored.FepOutsideShares);

    // The stored form: N_xep doubles per BLOB, none for a point without lines.
    QSqlQuery q = db.Query(
        QStringLiteral("SELECT Point, N_xep, length(E_xep), length(_XEP), a05, b18 FROM Calc_Results "
                       "WHERE Det_N = 1 ORDER BY Point"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(1).toInt(), 0);
    EXPECT_EQ(q.value(2).toInt(), 0);
    // The column names carry the indices: a05 is coefficient 5 of continuum region 0, and b18 is
    // coefficient 8 of backscatter set 1.
    EXPECT_EQ(q.value(4).toDouble(), stored.Blocks[0].ContinuumCoefficients[0][5]);
    EXPECT_EQ(q.value(5).toDouble(), stored.Blocks[0].BackscatterCoefficients[1][8]);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);
    // Twelve lines of eight bytes each make 96.
    EXPECT_EQ(q.value(2).toInt(), 96);
    EXPECT_EQ(q.value(3).toInt(), 96);
    // The main row counts the points stored, 3, and not the 20 points of the grid.
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT nn FROM Main_Calc_Results WHERE Det_N = 1")).toInt(), 3);
}

TEST(QuilletResponseTables, AReplacementIsWholeOrNothing)
{
    TQuilletTestFolder folder;
    TDbConnection db = folder.Open(B::Detectors);
    // Four points are replaced by two. If the old rows were only overwritten, points 3 and 4 would
    // remain and the count would be 4.
    QuilletResponseTables::Replace(db, Response(4, 2));
    QuilletResponseTables::Replace(db, Response(2, 3));
    auto count = [&db] {
        return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Calc_Results WHERE Det_N = 1")).toInt();
    };
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Main_Calc_Results")).toInt(), 1);

    // A block the tables cannot hold fails the whole replacement: the stored response stays.
    TStoredResponse bad = Response(5, 1);
    // The last of the five blocks is the bad one, so four good blocks come before it and none of
    // them may be left behind.
    bad.Blocks[4].XepCount = MaxXRayEscapeLines + 1;
    EXPECT_THROW(QuilletResponseTables::Replace(db, bad), EDatabaseError);
    TStoredResponse unmatched = Response(5, 1);
    // The shares go with the blocks one to one; two shares for five blocks are refused.
    unmatched.FepOutsideShares = {0.1, 0.1};
    EXPECT_THROW(QuilletResponseTables::Replace(db, unmatched), EDatabaseError);
    // A failure inside the transaction (a point written twice) rolls back as well.
    db.Execute(QStringLiteral("DROP INDEX Calc_Results_Point"));
    // What fails here is the insert of point 3, which the trigger aborts, while the response has
    // five points to write.
    db.Execute(QStringLiteral("CREATE TRIGGER refuse_third BEFORE INSERT ON Calc_Results WHEN NEW.Point = 3 "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_THROW(QuilletResponseTables::Replace(db, Response(5, 1)), EDatabaseError);
    // The response left after three failed replacements must be the second one: two points, with
    // three lines at its second point.
    const auto kept = QuilletResponseTables::Read(db, Example::HpgeDetector);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->PointsDone(), 2);
    EXPECT_EQ(kept->Blocks[1].XepCount, 3);

    // A missing point is an error of the stored response, not a shorter response.
    db.Execute(QStringLiteral("DELETE FROM Calc_Results WHERE Det_N = 1 AND Point = 1"));
    // The main row still promises two points while one row is left, so reading throws. Remove does
    // not need a complete response: it clears the rest and returns true, and then false once
    // nothing is stored.
    EXPECT_THROW(QuilletResponseTables::Read(db, Example::HpgeDetector), EDatabaseError);
    EXPECT_TRUE(QuilletResponseTables::Remove(db, Example::HpgeDetector));
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(QuilletResponseTables::Remove(db, Example::HpgeDetector));
}

TEST(QuilletGeometryLog, SectionListsTheDimensionsAndLayersOfEitherKind)
{
    TQuilletTestFolder folder;
    TDbConnection db = folder.Open(B::Detectors);
    const QString hpge =
        GeometryLogSection(*LoadQuilletDetector(db, Example::HpgeDetector), 2, TEdition::English);
    // The number passed in appears in the heading, and the section starts with an empty line that
    // separates it from the text before it in the log.
    EXPECT_TRUE(
        hpge.startsWith("\nCALCULATION #2\n\nDETECTOR: HPGe coaxial\nType                  : Coaxial\n"
                        "Crystal diameter      : 7.4 cm\n"))
        << hpge.toStdString();
    EXPECT_TRUE(hpge.contains("Crystal mounting      : 3 cm\n\nCrystal material:\n  Elements: 1\n"));
    EXPECT_TRUE(hpge.contains("  Z: 32 => 1\n"));
    // Five blocks: the environment around the detector is not logged.
    EXPECT_TRUE(hpge.contains("Vacuum:\n"));
    EXPECT_EQ(hpge.count("  Elements: "), 5);

    const QString nai =
        GeometryLogSection(*LoadQuilletDetector(db, Example::NaiDetector), 1, TEdition::English);
    // Labels are padded one column less than for the coaxial kind, so the width belongs to the
    // kind and the two expected texts cannot share a prefix.
    EXPECT_TRUE(nai.contains("Type                 : Scintillation\n"));
    // Counts the lines that end in a length, so a dimension that is added or lost is noticed
    // without listing all eleven.
    EXPECT_EQ(nai.count(" cm\n"), 11);
    for (const char* heading : {"Crystal material:\n", "Cladding material:\n", "Reflector material:\n",
                                "Packaging material:\n", "Detector cap material:\n"})
        EXPECT_TRUE(nai.contains(QLatin1String(heading))) << heading;
}

} // namespace
