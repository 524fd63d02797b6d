// The matrix generator reads an analyzer that the editor saved exactly as the example database's
// analyzer of the same values. (In the test program of the physical-spectrum generator's loader: the
// matrix generator's response tables share a header name with the response library.)

#include "../BovralProviderFolder.h"
#include "ResponseLibrary.h"

#include <gtest/gtest.h>

using namespace bovral;

namespace {

// With the editor's databases in SQLite files and on a server.
class MatrixGeneratorReadsBovral : public ::testing::TestWithParam<TDbProvider>
{
};

TEST_P(MatrixGeneratorReadsBovral, TheMatrixGeneratorGetsTheSameAnalyzerAsFromTheExample)
{
    BOVRAL_PROVIDER_FOLDER(t);
    TBovralModel model; // the new analyzer: the example's values
    const int saved = SaveRecordAs(*t.Databases, TRecordKind::Analyzer, "made", model);
    TDbConnection& analyzers = t.Db(SuiteSchema::TSuiteBase::Analyzers);
    const auto mine = ResponseLibrary::ReadAnalyzer(analyzers, saved);
    const auto example = ResponseLibrary::ReadAnalyzer(analyzers, 1);
    ASSERT_TRUE(mine && example);
    EXPECT_EQ(mine->Channels, example->Channels);
    EXPECT_EQ(mine->ChannelWidth, example->ChannelWidth);
    EXPECT_EQ(mine->Fwhm122, example->Fwhm122);
    EXPECT_EQ(mine->Fwhm1332, example->Fwhm1332);
}

INSTANTIATE_TEST_SUITE_P(Providers, MatrixGeneratorReadsBovral, ::testing::Values(TDbProvider::SQLite, TDbProvider::PostgreSQL),
                         TestPg::ProviderName);

} // namespace
