// The responses the matrix and spectrum generators read are the ones the response generator
// stores: a response written by its table writer comes back field by field.

#include "ResponseLibrary.h"

#include "ExampleDatabases.h"
#include "ProgramTestFolder.h"
#include "QuilletResponseTables.h"

#include <gtest/gtest.h>

#include <cmath>

using B = SuiteSchema::TSuiteBase;

TEST(ResponseLibrary, ReadsWhatTheResponseGeneratorStores)
{
    TProgramTestFolder folder({B::Detectors});
    TDbConnection db = folder.Open(B::Detectors);
    TStoredResponse stored;
    stored.Detector = Example::HpgeDetector;
    stored.Emin = 0.05;
    stored.Emax = 3.0;
    stored.GridPoints = 5;
    stored.LogScale = true;
    stored.SourceDistance = 25;
    for (int m = 0; m < 3; ++m) { // three of the five points were calculated
        response::ResponsePointBlock b{};
        b.FepEfficiency = 0.01 * (m + 1);
        b.FepFraction = 0.3 / (m + 1);
        b.SepFraction = 0.02;
        b.DepFraction = 0.01;
        b.AnnihilationFraction = 0.005;
        for (int r = 0; r < 6; ++r)
            for (int k = 0; k < 9; ++k)
                b.ContinuumCoefficients[r][k] = r + 0.1 * k + m;
        b.XepCount = 2;
        b.XepEnergy[0] = 0.04;
        b.XepEnergy[1] = 0.045;
        b.XepFraction[0] = 1e-3;
        b.XepFraction[1] = 2e-4;
        b.XepTotalFraction = 1.2e-3;
        stored.Blocks.push_back(b);
        stored.Energies.push_back(0.05 * std::pow(60.0, m / 4.0));
    }
    // A known share of 0 is not an unknown one.
    stored.FepOutsideShares = {0.125, 0.0, std::nullopt};
    QuilletResponseTables::Replace(db, stored);

    const std::optional<respmatrix::TDetectorResponse> read = ResponseLibrary::Read(db, Example::HpgeDetector);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Grid().nn, 3);
    EXPECT_EQ(read->Grid().NPoints, 5);
    EXPECT_TRUE(read->Grid().LogScale);
    EXPECT_DOUBLE_EQ(read->Grid().Emax, 3.0);
    for (int m = 0; m < 3; ++m) {
        const auto& p = read->Point(m);
        const auto& b = stored.Blocks[static_cast<std::size_t>(m)];
        EXPECT_DOUBLE_EQ(p.Fep, b.FepEfficiency);
        EXPECT_DOUBLE_EQ(p.FepFraction, b.FepFraction);
        EXPECT_DOUBLE_EQ(p.SepFraction, b.SepFraction);
        EXPECT_DOUBLE_EQ(p.DepFraction, b.DepFraction);
        EXPECT_DOUBLE_EQ(p.P511Fraction, b.AnnihilationFraction);
        EXPECT_DOUBLE_EQ(p.ContinuumCoefficients[4][7], b.ContinuumCoefficients[4][7]);
        ASSERT_EQ(p.EscapeCount, 2);
        EXPECT_DOUBLE_EQ(p.EscapeEnergy[1], 0.045);
        EXPECT_DOUBLE_EQ(p.EscapeFraction[0], 1e-3);
        EXPECT_DOUBLE_EQ(p.EscapeTotalFraction, 1.2e-3);
        EXPECT_EQ(p.FepOutsideShare, stored.FepOutsideShares[static_cast<std::size_t>(m)]);
    }
    // The point past the last calculated one reads as zero.
    EXPECT_EQ(read->Point(3).FepFraction, 0.0);
}

// A Detectors file made before the share of the full-energy peak outside the normalising count was
// kept: both readers take its points as they are, the share unknown, before the file is upgraded and
// after, when the column is there and empty.
TEST(ResponseLibrary, ResponsesStoredWithoutTheFullEnergyShareReadItAsUnknown)
{
    TProgramTestFolder folder({B::Detectors});
    const respmatrix::TResponseGrid grid{2, 0.05, 1.0, 2, true};
    std::vector<respmatrix::TResponsePoint> points(2);
    for (std::size_t m = 0; m < points.size(); ++m) {
        points[m].DFep = 2.0;
        points[m].FepFraction = 0.9 - 0.4 * static_cast<double>(m);
        points[m].FepOutsideShare = 0.05;
    }
    const auto expectUnknown = [&](TDbConnection& db) {
        const auto read = ResponseLibrary::Read(db, Example::HpgeDetector);
        ASSERT_TRUE(read);
        for (int m = 0; m < 2; ++m) {
            EXPECT_FALSE(read->Point(m).FepOutsideShare) << m;
            EXPECT_DOUBLE_EQ(read->Point(m).FepFraction, points[static_cast<std::size_t>(m)].FepFraction);
        }
        const auto quillet = QuilletResponseTables::Read(db, Example::HpgeDetector);
        ASSERT_TRUE(quillet);
        EXPECT_EQ(quillet->FepOutsideShares,
                  (std::vector<std::optional<double>>{std::nullopt, std::nullopt}));
        EXPECT_DOUBLE_EQ(quillet->Blocks[1].FepFraction, points[1].FepFraction);
    };
    {
        TDbConnection db = folder.Open(B::Detectors);
        ResponseLibrary::Store(db, Example::HpgeDetector, grid, points);
        db.Execute("ALTER TABLE Calc_Results DROP COLUMN _FEP_out"); // the older layout
        ASSERT_FALSE(db.HasColumn("Calc_Results", "_FEP_out"));
        expectUnknown(db);
    }
    TDbConnection db = folder.Open(B::Detectors); // the schema adds the column
    ASSERT_TRUE(db.HasColumn("Calc_Results", "_FEP_out"));
    expectUnknown(db);
    // What is stored now keeps its share.
    ResponseLibrary::Store(db, Example::HpgeDetector, grid, points);
    EXPECT_EQ(ResponseLibrary::Read(db, Example::HpgeDetector)->Point(1).FepOutsideShare, 0.05);
}
