// The physical-spectrum generator reads a detector and a collimator that the editor saved exactly as
// the example database's records of the same values: a configuration that names them gives the Monte
// Carlo library the same geometry and material records as the example's configuration.
// (A test program of its own: the two generators' loaders share names.)

#include "../BovralProviderFolder.h"
#include "LumenarConfiguration.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

using namespace bovral;
using SuiteSchema::TSuiteBase;

namespace {

// With the editor's databases in SQLite files and on a server.
class PhysicalGeneratorReadsBovral : public ::testing::TestWithParam<TDbProvider>
{
};

TEST_P(PhysicalGeneratorReadsBovral, ThePhysicalSpectrumGeneratorGetsTheSameRecordsAsFromTheExample)
{
    BOVRAL_PROVIDER_FOLDER(t);
    TBovralModel model;
    model.NewDetector(*t.Library);
    model.NewCollimator(*t.Library);
    // The example's collimator opens as wide as the cap allows.
    model.Collimator[T1_CollHoleDiameter] = 8.9;
    const int detector = SaveRecordAs(*t.Databases, TRecordKind::Detector, "made", model);
    const int collimator = SaveRecordAs(*t.Databases, TRecordKind::Collimator, "made", model);
    TDbConnection& configs = t.Db(TSuiteBase::Configs);
    configs.Execute("INSERT INTO Config (ConfigName, Det_N, Col_N, Object_N, Source_N, X, Y, Z, Phi, Theta, Vector, "
                    "Effect) SELECT ConfigName, ?, ?, Object_N, Source_N, X, Y, Z, Phi, Theta, Vector, Effect "
                    "FROM Config WHERE ID = 1",
                    {detector, collimator});
    const int made = configs.Scalar("SELECT MAX(ID) FROM Config").toInt();

    TDbConnection objects = t.Folder.Open(TSuiteBase::Objects);
    const TLoaderBases bases{configs, t.Db(TSuiteBase::Detectors), t.Db(TSuiteBase::Collimators), objects,
                             t.Db(TSuiteBase::Materials)};
    const std::unique_ptr<TLumenarConfiguration> mine = LoadConfiguration(bases, made);
    const std::unique_ptr<TLumenarConfiguration> example = LoadConfiguration(bases, 1);
    ASSERT_TRUE(mine && example);
    // Everything up to the object's cells (which are the same object's, elsewhere in memory).
    EXPECT_EQ(std::memcmp(&mine->Geometry, &example->Geometry, offsetof(orvella::GeometrySettings, CellCount)), 0);
    for (int b = 0; b < orvella::MaterialBlockCount; ++b) {
        SCOPED_TRACE(b);
        const orvella::MaterialBlock& x = mine->Materials.Blocks[b];
        const orvella::MaterialBlock& y = example->Materials.Blocks[b];
        EXPECT_EQ(x.ElementCount, y.ElementCount);
        EXPECT_EQ(x.FractionType, y.FractionType);
        EXPECT_DOUBLE_EQ(x.Density, y.Density);
        for (int e = 0; e < x.ElementCount; ++e) {
            EXPECT_EQ(x.Z[e], y.Z[e]);
            EXPECT_NEAR(x.Fraction[e], y.Fraction[e], 1e-15);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Providers, PhysicalGeneratorReadsBovral, ::testing::Values(TDbProvider::SQLite, TDbProvider::PostgreSQL),
                         TestPg::ProviderName);

} // namespace
