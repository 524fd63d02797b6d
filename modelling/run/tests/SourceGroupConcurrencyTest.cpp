// Two modelling runs on two machines storing their source groups into the same Objects table at
// once, on a SQLite file and on a database server: every group is there whole under a number of
// its own, never two runs' rows under one number.

#include "ModellingRun.h"
#include "SuiteSchema.h"
#include "TestPgServer.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <map>

namespace {

constexpr int kStores = 100;
const char* const kSourceGroupLinkVariable = "SUITE_TEST_SOURCE_GROUP_LINK";
const char* const kSourceGroupWriterVariable = "SUITE_TEST_SOURCE_GROUP_WRITER";

// One writer; the test below runs it in two processes of their own. Each group's two rows say
// which writer stored them in which store.
TEST(SourceGroupConcurrentWriter, Run)
{
    const QString link = qEnvironmentVariable(kSourceGroupLinkVariable);
    if (link.isEmpty())
        GTEST_SKIP() << "run as a writer process by SourceGroupConcurrency.TwoRunsLoseNothing";
    const int writer = qEnvironmentVariableIntValue(kSourceGroupWriterVariable);
    TDbConnection db = TDbConnection::Open(ParseConnectionString(link, {}));
    for (int i = 0; i < kStores; ++i) {
        const QString name = QStringLiteral("%1-%2").arg(writer).arg(i);
        StoreSourceGroup(db, {{name, writer, i, true}, {name, writer, i, false}});
    }
}

class SourceGroupConcurrency : public ::testing::TestWithParam<TDbProvider>
{
};

TEST_P(SourceGroupConcurrency, TwoRunsLoseNothing)
{
    SUITE_PROVIDER_PLACE(place);
    const TDbLink link = place.Link(QStringLiteral("Objects.sqlite"), QStringLiteral("objects"));
    TDbConnection db = TDbConnection::Open(link);
    SuiteSchema::EnsureSchema(db, SuiteSchema::TSuiteBase::Objects);

    std::vector<QMap<QString, QString>> writers;
    for (int writer : {1, 2})
        writers.push_back({{QString::fromLatin1(kSourceGroupLinkVariable), ConnectionString(link)},
                           {QString::fromLatin1(kSourceGroupWriterVariable), QString::number(writer)}});
    TestPg::RunWriterProcesses(QStringLiteral("SourceGroupConcurrentWriter.Run"), writers);

    // group -> the stores whose rows it holds
    std::map<int, QStringList> groups;
    QSqlQuery q =
        db.Query(QStringLiteral("SELECT N_Source, Name_Source, N_Sample, N_EnergySpectrum FROM Source"));
    while (q.next())
        groups[q.value(0).toInt()] << QStringLiteral("%1 %2/%3")
                                          .arg(q.value(1).toString())
                                          .arg(q.value(2).toInt())
                                          .arg(q.value(3).toInt());
    q.finish();
    EXPECT_EQ(groups.size(), 2u * kStores);
    QSet<QString> stores;
    for (const auto& [group, rows] : groups) {
        ASSERT_EQ(rows.size(), 2) << "group " << group << ": " << rows.join(u'|').toStdString();
        EXPECT_EQ(rows[0], rows[1]) << "group " << group << " holds two runs' rows";
        stores.insert(rows[0]);
    }
    EXPECT_EQ(stores.size(), 2 * kStores);
}

INSTANTIATE_TEST_SUITE_P(Providers, SourceGroupConcurrency,
                         ::testing::Values(TDbProvider::SQLite, TDbProvider::PostgreSQL),
                         TestPg::ProviderName);

} // namespace
