// Two physical spectrum programs saving into the same Orvellas table at once, on a SQLite file and
// on a database server: every spectrum each one saved is there whole, and the one both keep
// replacing is one of theirs, never a mixture of two saves or a half.

#include "OrvellasTable.h"
#include "SuiteSchema.h"
#include "TestPgServer.h"

#include <gtest/gtest.h>

namespace {

constexpr int kOrvellaSaves = 100;
constexpr int kSharedConfig = 1; // the configuration both writers replace
const char* const kOrvellasLinkVariable = "SUITE_TEST_ORVELLAS_LINK";
const char* const kOrvellasWriterVariable = "SUITE_TEST_ORVELLAS_WRITER";

// A spectrum of lines lines whose every value says which writer saved it.
TPhysicalSpectrum WriterSpectrum(int config, int lines, int writer)
{
    TPhysicalSpectrum s;
    s.ConfigId = config;
    s.Nmin = writer;
    s.Nmax = 1000;
    for (int i = 0; i < lines; ++i) {
        s.EPeaks.push_back(0.1 * (i + 1));
        s.IPeaks.push_back(writer);
        s.SPeaks.push_back(writer);
        s.DSPeaks.push_back(writer);
    }
    s.EContinuum = {0.5, 1.5};
    s.SContinuum = {static_cast<double>(writer), static_cast<double>(writer)};
    return s;
}

// One writer; the test below runs it in two processes of their own.
TEST(OrvellasConcurrentWriter, Run)
{
    const QString link = qEnvironmentVariable(kOrvellasLinkVariable);
    if (link.isEmpty())
        GTEST_SKIP() << "run as a writer process by OrvellasConcurrentSaves.TwoProgramsLoseNothing";
    const int writer = qEnvironmentVariableIntValue(kOrvellasWriterVariable);
    TDbConnection db = TDbConnection::Open(ParseConnectionString(link, {}));
    for (int i = 0; i < kOrvellaSaves; ++i) {
        OrvellasTable::Replace(db, WriterSpectrum(1000 * writer + i, 3, writer));
        OrvellasTable::Replace(db, WriterSpectrum(kSharedConfig, 1 + i % 4, writer));
    }
}

class OrvellasConcurrentSaves : public ::testing::TestWithParam<TDbProvider>
{
};

TEST_P(OrvellasConcurrentSaves, TwoProgramsLoseNothing)
{
    SUITE_PROVIDER_PLACE(place);
    const TDbLink link = place.Link(QStringLiteral("OrvellasDB.sqlite"), QStringLiteral("orvellasdb"));
    TDbConnection db = TDbConnection::Open(link);
    SuiteSchema::EnsureSchema(db, SuiteSchema::TSuiteBase::OrvellasDB);

    std::vector<QMap<QString, QString>> writers;
    for (int writer : {1, 2})
        writers.push_back({{QString::fromLatin1(kOrvellasLinkVariable), ConnectionString(link)},
                           {QString::fromLatin1(kOrvellasWriterVariable), QString::number(writer)}});
    TestPg::RunWriterProcesses(QStringLiteral("OrvellasConcurrentWriter.Run"), writers);

    for (int writer : {1, 2})
        for (int i = 0; i < kOrvellaSaves; ++i) {
            const std::optional<TPhysicalSpectrum> s = OrvellasTable::Read(db, 1000 * writer + i);
            ASSERT_TRUE(s) << writer << " " << i;
            EXPECT_EQ(s->NPeaks(), 3);
            EXPECT_EQ(s->Nmin, writer);
        }
    const std::optional<TPhysicalSpectrum> shared =
        OrvellasTable::Read(db, kSharedConfig); // throws on a half row
    ASSERT_TRUE(shared);
    for (const double v : shared->IPeaks)
        EXPECT_EQ(v, shared->Nmin) << "a mixture of two saves";
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Orvellas")).toInt(), 2 * kOrvellaSaves + 1);
}

INSTANTIATE_TEST_SUITE_P(Providers, OrvellasConcurrentSaves,
                         ::testing::Values(TDbProvider::SQLite, TDbProvider::PostgreSQL),
                         TestPg::ProviderName);

} // namespace
