// The Orvellas table: one physical spectrum per configuration, replaced in one transaction.

#include "OrvellasTable.h"

#include "SuiteSchema.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks how a physical spectrum is stored in, replaced in, read from and removed from the
// Orvellas table of a SQLite file. The numbers of a generated spectrum follow from its
// configuration, line count, channel count and scale alone, so a test can build the same spectrum
// again as its expected value. The fixture gives each test an empty database with the schema in a
// temporary folder, so no row passes from one test to another. Failure cases save a good row
// first, then check what a refused save or a damaged row leads to.
TPhysicalSpectrum Spectrum(int configId, int lines, int channels, double scale)
{
    TPhysicalSpectrum s;
    s.ConfigId = configId;
    s.Nmin = 100;
    s.Nmax = 10000;
    s.PrecPeak = 1;
    s.PrecContinuum = 10;
    s.ExpTransformation = true;
    s.PParameter = 0.9;
    s.Func = 12.5 * scale;
    s.DFunc = 0.8;
    s.Fcol = 3.25 * scale;
    s.DFcol = 4.5;
    s.DE = 0.001;
    for (int i = 0; i < lines; ++i) {
        s.EPeaks.push_back(0.1 * (i + 1));
        s.IPeaks.push_back(100.0 + i);
        s.SPeaks.push_back(scale * (i + 1));
        s.DSPeaks.push_back(0.01 * (i + 1));
    }
    for (int i = 0; i < channels; ++i) {
        s.EContinuum.push_back(0.001 * (i + 0.5));
        s.SContinuum.push_back(scale / (i + 1));
    }
    return s;
}

class OrvellasTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = std::make_unique<TDbConnection>(TDbConnection::OpenSQLite(dir.filePath("OrvellasDB.sqlite")));
        SuiteSchema::EnsureSchema(*db, SuiteSchema::TSuiteBase::OrvellasDB);
    }

    // Declared before the connection, so it is destroyed after it: the database is closed before
    // its folder is deleted.
    QTemporaryDir dir;
    std::unique_ptr<TDbConnection> db;
};

TEST_F(OrvellasTableTest, RowHoldsTheArraysAsRawDoubles)
{
    OrvellasTable::Replace(*db, Spectrum(7, 3, 1500, 1.0));
    QSqlQuery q = db->Query("SELECT nPeaks, nChannels, length(EPeaks), length(IPeaks), length(SPeaks), "
                            "length(dSPeaks), length(EContinuum), length(SContinuum) FROM Orvellas");
    ASSERT_TRUE(q.next());
    // A double takes 8 bytes: 3 lines give 24 bytes per peak array, 1500 channels give 12000 per
    // continuum array.
    const int expected[] = {3, 1500, 24, 24, 24, 24, 12000, 12000};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(q.value(i).toInt(), expected[i]) << i;

    const auto back = OrvellasTable::Read(*db, 7);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->SPeaks, Spectrum(7, 3, 1500, 1.0).SPeaks);
    EXPECT_EQ(back->SContinuum[1499], 1.0 / 1500);
    EXPECT_TRUE(back->ExpTransformation);
    EXPECT_DOUBLE_EQ(back->PParameter, 0.9);
    EXPECT_FALSE(OrvellasTable::Read(*db, 8).has_value());
}

TEST_F(OrvellasTableTest, ReplaceKeepsOneRowPerConfiguration)
{
    OrvellasTable::Replace(*db, Spectrum(1, 2, 10, 1.0));
    OrvellasTable::Replace(*db, Spectrum(2, 2, 10, 1.0));
    // Same configuration with other sizes and scale 2, so Func becomes 12.5 * 2 = 25 and the old
    // two lines must give way to four.
    OrvellasTable::Replace(*db, Spectrum(1, 4, 20, 2.0));
    EXPECT_EQ(OrvellasTable::ConfigIds(*db), (std::vector<int>{1, 2}));
    EXPECT_EQ(OrvellasTable::Read(*db, 1)->NPeaks(), 4);
    EXPECT_DOUBLE_EQ(OrvellasTable::Read(*db, 1)->Func, 25.0);
    EXPECT_TRUE(OrvellasTable::Remove(*db, 2));
    EXPECT_FALSE(OrvellasTable::Remove(*db, 2));
    EXPECT_FALSE(OrvellasTable::Has(*db, 2));
}

TEST_F(OrvellasTableTest, FailedReplaceLeavesTheStoredSpectrum)
{
    OrvellasTable::Replace(*db, Spectrum(1, 2, 10, 1.0));
    // The database refuses the new row after the old one was deleted inside the transaction.
    db->Execute("CREATE TRIGGER refuse BEFORE INSERT ON Orvellas WHEN NEW.nPeaks = 5 "
                "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_THROW(OrvellasTable::Replace(*db, Spectrum(1, 5, 10, 3.0)), EDatabaseError);
    const auto kept = OrvellasTable::Read(*db, 1);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->NPeaks(), 2);
    EXPECT_DOUBLE_EQ(kept->Func, 12.5);

    // Three peak arrays hold two values and DSPeaks one. The trigger refuses only nPeaks = 5, so
    // this exception comes from the unequal lengths.
    TPhysicalSpectrum uneven = Spectrum(1, 2, 10, 1.0);
    uneven.DSPeaks.pop_back();
    EXPECT_THROW(OrvellasTable::Replace(*db, uneven), EDatabaseError);
    EXPECT_EQ(OrvellasTable::Read(*db, 1)->NPeaks(), 2);
}

TEST_F(OrvellasTableTest, ReadRefusesArraysOfAnotherLength)
{
    OrvellasTable::Replace(*db, Spectrum(1, 2, 10, 1.0));
    // The continuum arrays still hold 10 doubles, 80 bytes, where 11 channels need 88.
    db->Execute("UPDATE Orvellas SET nChannels = 11 WHERE Config_ID = 1");
    try {
        OrvellasTable::Read(*db, 1);
        FAIL() << "a short EContinuum was read";
    } catch (const EDatabaseError& e) {
        // The message has to name the column that does not fit.
        EXPECT_NE(std::string(e.what()).find("EContinuum"), std::string::npos) << e.what();
    }
}

} // namespace
