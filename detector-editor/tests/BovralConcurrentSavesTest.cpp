// Two detector editors saving into the same databases at once, on SQLite files and on a database
// server: every new record each one saved is there whole under a number of its own, and the record
// both keep overwriting is one of theirs, never a mixture.

#include "BovralProviderFolder.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace bovral;
using SuiteSchema::TSuiteBase;

namespace {

// Used by the writers and by the final checks alike, so both sides agree on how many records to
// expect.
constexpr int kBovralSaves = 15;
// The three variables hand a writer process its program folder, its writer number and the number
// of the record both overwrite.
const char* const kBovralFolderVariable = "SUITE_TEST_BOVRAL_FOLDER";
const char* const kBovralWriterVariable = "SUITE_TEST_BOVRAL_WRITER";
const char* const kBovralSharedVariable = "SUITE_TEST_BOVRAL_SHARED";

// The editor's new coaxial detector whose crystal diameter says which writer saved it.
TBovralModel BovralWriterModel(const MatLibrary& library, int writer)
{
    // Both dimensions get the same number, so a record holding 1 in one and 2 in the other reveals
    // two interleaved saves.
    TBovralModel m;
    m.NewDetector(library);
    m.Detector[DC_CrystalDiameter] = writer;
    m.Detector[DC_CrystalHeight] = writer;
    return m;
}

// One editor; the test below runs it in two processes of their own on one program folder.
TEST(BovralConcurrentWriter, Run)
{
    const QString folder = qEnvironmentVariable(kBovralFolderVariable);
    // In an ordinary run of the whole suite the variable is unset and this case skips itself.
    if (folder.isEmpty())
        GTEST_SKIP() << "run as a writer process by BovralConcurrentSaves.TwoEditorsLoseNothing";
    const int writer = qEnvironmentVariableIntValue(kBovralWriterVariable);
    const int shared = qEnvironmentVariableIntValue(kBovralSharedVariable);
    TBovralDatabases dbs = TBovralDatabases::Open(folder);
    const MatLibrary library(dbs.Of(TSuiteBase::Materials));
    const TBovralModel model = BovralWriterModel(library, writer);
    for (int i = 0; i < kBovralSaves; ++i) {
        // Each pass adds a new record and then overwrites the shared one, so the writers compete
        // both for new numbers and for the same rows.
        SaveRecordAs(dbs, TRecordKind::Detector, QStringLiteral("writer %1 detector %2").arg(writer).arg(i), model);
        SaveRecord(dbs, TRecordKind::Detector, shared, model);
    }
}

class BovralConcurrentSaves : public ::testing::TestWithParam<TDbProvider>
{
};

TEST_P(BovralConcurrentSaves, TwoEditorsLoseNothing)
{
    BOVRAL_PROVIDER_FOLDER(t);
    // Saved as writer 0, so a final value of 1 or 2 proves that a writer has replaced it.
    const int shared = SaveRecordAs(*t.Databases, TRecordKind::Detector, QStringLiteral("shared"),
                                    BovralWriterModel(*t.Library, 0));

    std::vector<QMap<QString, QString>> writers;
    for (const int writer : {1, 2})
        writers.push_back({{QString::fromLatin1(kBovralFolderVariable), t.Folder.Path()},
                           {QString::fromLatin1(kBovralWriterVariable), QString::number(writer)},
                           {QString::fromLatin1(kBovralSharedVariable), QString::number(shared)}});
    TestPg::RunWriterProcesses(QStringLiteral("BovralConcurrentWriter.Run"), writers);

    TDbConnection& detectors = t.Db(TSuiteBase::Detectors);
    // A table name cannot be bound as a parameter, so it is put into the text, while the number is
    // bound.
    const auto count = [&](const char* table, int number) {
        return detectors.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Det_N = ?").arg(table), {number}).toInt();
    };
    const auto expectWhole = [&](int number, int writer) {
        TBovralModel loaded;
        const auto report = LoadRecord(*t.Databases, TRecordKind::Detector, number, {}, *t.Library, loaded);
        ASSERT_TRUE(report);
        EXPECT_TRUE(report->Warnings.isEmpty()) << report->Warnings.join('\n').toStdString();
        EXPECT_EQ(count("Dimensions", number), 1);
        // A lost layer row makes this count too small, and rows left from another save make it too
        // large.
        EXPECT_EQ(count("Mat_Table", number), static_cast<int>(DetectorLayerRows(DetectorCoaxial).size()));
        EXPECT_EQ(loaded.Detector[DC_CrystalDiameter], writer);
        EXPECT_EQ(loaded.Detector[DC_CrystalHeight], writer) << "a mixture of two saves";
    };
    for (const int writer : {1, 2})
        for (int i = 0; i < kBovralSaves; ++i) {
            SCOPED_TRACE(QStringLiteral("writer %1 detector %2").arg(writer).arg(i).toStdString());
            // Looked up by name because the numbers depend on how the two processes happened to
            // interleave.
            const QVariant number = detectors.Scalar(QStringLiteral("SELECT Det_N FROM Detectors WHERE Name = ?"),
                                                     {QStringLiteral("writer %1 detector %2").arg(writer).arg(i)});
            ASSERT_TRUE(number.isValid());
            expectWhole(number.toInt(), writer);
        }
    // Either writer may have saved last, so the stored diameter names the winner and the whole
    // record is then checked against it.
    const double last = detectors.Scalar("SELECT DC_CrystalDiameter FROM Dimensions WHERE Det_N = ?", {shared}).toDouble();
    EXPECT_TRUE(last == 1 || last == 2) << last;
    expectWhole(shared, static_cast<int>(last));
    // Two example records, the shared one and 15 from each writer make 33.
    EXPECT_EQ(detectors.Scalar("SELECT COUNT(*) FROM Detectors").toInt(), 2 + 1 + 2 * kBovralSaves);
}

INSTANTIATE_TEST_SUITE_P(Providers, BovralConcurrentSaves, ::testing::Values(TDbProvider::SQLite, TDbProvider::PostgreSQL),
                         TestPg::ProviderName);

} // namespace
