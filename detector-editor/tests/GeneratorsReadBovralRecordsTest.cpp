// The response generator reads a detector that the editor saved exactly as the example database's
// detector of the same values: the same geometry and material records go to the Monte Carlo library,
// so it computes the same responses (and the matrix built from them is the same).

#include "BovralProviderFolder.h"
#include "QuilletDetector.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace bovral;

namespace {

// With the editor's databases in SQLite files and on a server.
class ResponseGeneratorReadsBovral : public ::testing::TestWithParam<TDbProvider>
{
};

TEST_P(ResponseGeneratorReadsBovral, TheResponseGeneratorGetsTheSameRecordsAsFromTheExample)
{
    BOVRAL_PROVIDER_FOLDER(t);
    TDbConnection& detectors = t.Db(SuiteSchema::TSuiteBase::Detectors);
    struct Case
    {
        int Example; // the example's detector of the editor's default values
        int Type;
    };
    for (const Case c : {Case{1, DetectorCoaxial}, Case{2, DetectorScintillator}}) {
        SCOPED_TRACE(c.Example);
        TBovralModel model;
        model.NewDetector(*t.Library);
        model.Detector.Type = c.Type;
        const int saved = SaveRecordAs(*t.Databases, TRecordKind::Detector, QStringLiteral("made %1").arg(c.Example),
                                       model);
        const std::optional<TQuilletDetector> mine = LoadQuilletDetector(detectors, saved);
        const std::optional<TQuilletDetector> example = LoadQuilletDetector(detectors, c.Example);
        ASSERT_TRUE(mine && example);
        EXPECT_EQ(mine->Coaxial, example->Coaxial);
        // The records the library takes, byte for byte (both start from zero bytes).
        EXPECT_EQ(std::memcmp(&mine->Geometry, &example->Geometry, sizeof(mine->Geometry)), 0);
        for (int b = 0; b < response::MaterialBlockCount; ++b) {
            SCOPED_TRACE(b);
            const response::MaterialBlock& x = mine->Materials.Blocks[b];
            const response::MaterialBlock& y = example->Materials.Blocks[b];
            EXPECT_EQ(x.ElementCount, y.ElementCount);
            EXPECT_EQ(x.FractionType, y.FractionType);
            EXPECT_DOUBLE_EQ(x.Density, y.Density);
            for (int e = 0; e < x.ElementCount; ++e) {
                EXPECT_EQ(x.Z[e], y.Z[e]);
                EXPECT_NEAR(x.Fraction[e], y.Fraction[e], 1e-15);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Providers, ResponseGeneratorReadsBovral, ::testing::Values(TDbProvider::SQLite, TDbProvider::PostgreSQL),
                         TestPg::ProviderName);

} // namespace
