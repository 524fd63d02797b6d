// Two Quillet processes storing responses into the same tables at once, on a SQLite file and on a
// database server: every response each one stored is there whole, and the response both keep
// replacing is one of theirs, never a mixture or a half.

#include "QuilletResponseTables.h"
#include "SuiteSchema.h"
#include "TestPgServer.h"

#include <gtest/gtest.h>

namespace {

constexpr int kSaves = 100;
constexpr int kShared = 1; // the detector both writers replace
const char* const kLinkVariable = "SUITE_TEST_WRITER_LINK";
const char* const kWriterVariable = "SUITE_TEST_WRITER";

// A response of points points whose values say which writer stored it.
TStoredResponse WriterResponse(int detector, int points, int writer)
{
    TStoredResponse r;
    r.Detector = detector;
    r.Emin = 0.05;
    r.Emax = 3;
    r.GridPoints = points;
    r.Nmin = writer;
    r.Nmax = 1000;
    for (int i = 0; i < points; ++i) {
        r.Energies.push_back(0.1 * (i + 1));
        response::ResponsePointBlock block{};
        block.FepEfficiency = writer;
        r.Blocks.push_back(block);
    }
    return r;
}

// One writer; the test below runs it in two processes of their own.
TEST(QuilletConcurrentWriter, Run)
{
    const QString link = qEnvironmentVariable(kLinkVariable);
    if (link.isEmpty())
        GTEST_SKIP() << "run as a writer process by QuilletConcurrentSaves.TwoProcessesLoseNothing";
    const int writer = qEnvironmentVariableIntValue(kWriterVariable);
    TDbConnection db = TDbConnection::Open(ParseConnectionString(link, {}));
    for (int i = 0; i < kSaves; ++i) {
        QuilletResponseTables::Replace(db, WriterResponse(1000 * writer + i, 3, writer));
        QuilletResponseTables::Replace(db, WriterResponse(kShared, 1 + i % 4, writer));
    }
}

class QuilletConcurrentSaves : public ::testing::TestWithParam<TDbProvider> {};

TEST_P(QuilletConcurrentSaves, TwoProcessesLoseNothing)
{
    SUITE_PROVIDER_PLACE(place);
    const TDbLink link = place.Link(QStringLiteral("Detectors.sqlite"), QStringLiteral("detectors"));
    TDbConnection db = TDbConnection::Open(link);
    SuiteSchema::EnsureSchema(db, SuiteSchema::TSuiteBase::Detectors);

    std::vector<QMap<QString, QString>> writers;
    for (int writer : {1, 2})
        writers.push_back({{QString::fromLatin1(kLinkVariable), ConnectionString(link)},
                           {QString::fromLatin1(kWriterVariable), QString::number(writer)}});
    TestPg::RunWriterProcesses(QStringLiteral("QuilletConcurrentWriter.Run"), writers);

    for (int writer : {1, 2})
        for (int i = 0; i < kSaves; ++i) {
            const auto stored = QuilletResponseTables::Read(db, 1000 * writer + i);
            ASSERT_TRUE(stored) << writer << " " << i;
            EXPECT_EQ(stored->PointsDone(), 3);
            EXPECT_EQ(stored->Nmin, writer);
        }
    const auto shared = QuilletResponseTables::Read(db, kShared); // throws on a half response
    ASSERT_TRUE(shared);
    for (const auto& block : shared->Blocks)
        EXPECT_EQ(block.FepEfficiency, shared->Nmin) << "a mixture of two saves";
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Main_Calc_Results")).toInt(), 2 * kSaves + 1);
}

INSTANTIATE_TEST_SUITE_P(Providers, QuilletConcurrentSaves,
                         ::testing::Values(TDbProvider::SQLite, TDbProvider::PostgreSQL), TestPg::ProviderName);

} // namespace
