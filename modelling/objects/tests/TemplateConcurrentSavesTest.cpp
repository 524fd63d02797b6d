// Two template editors storing new objects of a kind kept in the template database at once, on
// SQLite files and on a database server: every object each one stored is there with its one
// template row under numbers of its own, and loads back.

#include "IsoObjectsDataModule.h"
#include "TemplateTestSupport.h"

#include "SuiteSchema.h"
#include "TestPgServer.h"

#include <gtest/gtest.h>

using namespace TemplateTest;

namespace {

// The writer's loop and the checks after it both run to this count, so two writers must leave 2 *
// 12 = 24 objects and as many cone rows.
constexpr int kTemplateSaves = 12;
// These names carry the setup from the parent test to its writer processes. A non-empty objects
// link is also what turns TemplateConcurrentWriter.Run from a skipped test into a writer.
const char* const kTemplateObjectsVariable = "SUITE_TEST_TEMPLATE_OBJECTS";
const char* const kTemplatePatternsVariable = "SUITE_TEST_TEMPLATE_PATTERNS";
const char* const kTemplateWriterVariable = "SUITE_TEST_TEMPLATE_WRITER";

QString TemplateObjectName(int writer, int i)
{
    // The checks find an object again by this text alone, so it must differ for every save: writer
    // 2 with i = 3 gives "writer 2 cone 3".
    return QStringLiteral("writer %1 cone %2").arg(writer).arg(i);
}

// One editor; the test below runs it in two processes of their own.
TEST(TemplateConcurrentWriter, Run)
{
    const QString objectsLink = qEnvironmentVariable(kTemplateObjectsVariable);
    // In a plain run of the whole test program the variable is unset and there are no databases to
    // write to, so the test skips instead of failing.
    if (objectsLink.isEmpty())
        GTEST_SKIP() << "run as a writer process by TemplateConcurrentSaves.TwoEditorsLoseNothing";
    const int writer = qEnvironmentVariableIntValue(kTemplateWriterVariable);
    // Each process opens connections of its own, so the two editors meet only in the databases.
    TDbConnection objects = TDbConnection::Open(ParseConnectionString(objectsLink, {}));
    TDbConnection patterns =
        TDbConnection::Open(ParseConnectionString(qEnvironmentVariable(kTemplatePatternsVariable), {}));
    TIsoObjectsData data(objects);
    data.SetPatterns(&patterns);
    for (int i = 0; i < kTemplateSaves; ++i) {
        const std::unique_ptr<TObjectTemplate> cone = TemplateTest::Example(tkCone, Fake());
        data.StoreTemplate(*cone, -1, TemplateObjectName(writer, i));
    }
}

class TemplateConcurrentSaves : public ::testing::TestWithParam<TDbProvider>
{
};

TEST_P(TemplateConcurrentSaves, TwoEditorsLoseNothing)
{
    SUITE_PROVIDER_PLACE(place);
    const TDbLink objectsLink = place.Link(QStringLiteral("Objects.sqlite"), QStringLiteral("objects"));
    const TDbLink patternsLink = place.Link(QStringLiteral("Patterns.sqlite"), QStringLiteral("patterns"));
    TDbConnection objects = TDbConnection::Open(objectsLink);
    TDbConnection patterns = TDbConnection::Open(patternsLink);
    // Both schemas are made before a writer starts, so the processes compete over saving rows and
    // not over creating tables.
    SuiteSchema::EnsureSchema(objects, SuiteSchema::TSuiteBase::Objects);
    SuiteSchema::EnsureSchema(patterns, SuiteSchema::TSuiteBase::Patterns);

    std::vector<QMap<QString, QString>> writers;
    for (const int writer : {1, 2})
        writers.push_back({{QString::fromLatin1(kTemplateObjectsVariable), ConnectionString(objectsLink)},
                           {QString::fromLatin1(kTemplatePatternsVariable), ConnectionString(patternsLink)},
                           {QString::fromLatin1(kTemplateWriterVariable), QString::number(writer)}});
    // The test is named by its text, which must follow any renaming of the writer test. The counts
    // below are final only once both processes have ended.
    TestPg::RunWriterProcesses(QStringLiteral("TemplateConcurrentWriter.Run"), writers);

    TIsoObjectsData data(objects);
    data.SetPatterns(&patterns);
    for (const int writer : {1, 2})
        for (int i = 0; i < kTemplateSaves; ++i) {
            SCOPED_TRACE(TemplateObjectName(writer, i).toStdString());
            const QVariant n = objects.Scalar(QStringLiteral("SELECT N_Object FROM Objects WHERE Name = ?"),
                                              {TemplateObjectName(writer, i)});
            // An object that was lost has no number to look up, so the test stops here instead of
            // loading number 0.
            ASSERT_TRUE(n.isValid());
            // A count of 0 would mean a lost template row, and 2 that both editors gave their
            // objects the same number.
            EXPECT_EQ(patterns.Scalar(QStringLiteral("SELECT COUNT(*) FROM Cone WHERE Object_N = ?"), {n}).toInt(), 1);
            TCone loaded;
            ASSERT_TRUE(data.LoadTemplate(loaded, n.toInt()));
            EXPECT_EQ(loaded.Name, TemplateObjectName(writer, i));
        }
    EXPECT_EQ(objects.Scalar(QStringLiteral("SELECT COUNT(*) FROM Objects")).toInt(), 2 * kTemplateSaves);
    // Cone rows sharing an id would bring the distinct count below 24 even if every row were
    // there.
    EXPECT_EQ(patterns.Scalar(QStringLiteral("SELECT COUNT(DISTINCT id) FROM Cone")).toInt(), 2 * kTemplateSaves);
}

INSTANTIATE_TEST_SUITE_P(Providers, TemplateConcurrentSaves,
                         ::testing::Values(TDbProvider::SQLite, TDbProvider::PostgreSQL), TestPg::ProviderName);

} // namespace
