// Srcbook's reference databases (nuclides, materials) kept on a PostgreSQL server and reached
// through link files: the lists read as from the SQLite files.

#include "DbLink.h"
#include "ReferenceData.h"
#include "TestPgExample.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace srcbook;
using SuiteSchema::TSuiteBase;

// Puts the two example databases on one PostgreSQL server, writes a link file for each, and checks
// that a TReferenceData opened through the links yields the same lists as one opened on the
// example files. Both links come from a single TDbLink whose Schema is switched just before each
// WriteLinkFile, so those pairs of statements must stay together and in order. Nuclides are
// compared in the order they are read, materials only after sorting.
TEST(ReferenceDataOnServer, ListsReadAsFromTheFiles)
{
    SUITE_REQUIRE_PG();
    TDbLink server = TestPg::ExampleOnServer(TSuiteBase::Isotrove);
    TestPg::ExampleOnServer(TSuiteBase::Materials, server);
    QTemporaryDir dir;
    const QString isotrove = dir.filePath(QStringLiteral("Isotrove.udl"));
    const QString materials = dir.filePath(QStringLiteral("Materials.udl"));
    server.Schema = DefaultSchema(QStringLiteral("Isotrove"));
    WriteLinkFile(isotrove, server);
    server.Schema = DefaultSchema(QStringLiteral("Materials"));
    WriteLinkFile(materials, server);

    TReferenceData onServer, inFiles;
    ASSERT_TRUE(onServer.OpenIsotroveConnection(isotrove)) << qPrintable(onServer.LastError());
    ASSERT_TRUE(onServer.OpenMaterialsConnection(materials)) << qPrintable(onServer.LastError());
    ASSERT_TRUE(inFiles.OpenIsotroveConnection(TestPg::ExampleFile(TSuiteBase::Isotrove)));
    ASSERT_TRUE(inFiles.OpenMaterialsConnection(TestPg::ExampleFile(TSuiteBase::Materials)));

    QStringList display[2], names[2];
    onServer.LoadNuclides(display[0], names[0]);
    inFiles.LoadNuclides(display[1], names[1]);
    // Two empty lists would compare equal, so the file side must deliver something before the
    // comparison can prove anything.
    ASSERT_FALSE(names[1].isEmpty());
    EXPECT_EQ(display[0], display[1]);
    EXPECT_EQ(names[0], names[1]);
    for (const char* language : {"English", "Russian"}) {
        const QStringList fromFile = inFiles.LoadMaterials(QString::fromLatin1(language));
        ASSERT_FALSE(fromFile.isEmpty());
        // Rows without an order come in any order from a server.
        QStringList fromServer = onServer.LoadMaterials(QString::fromLatin1(language));
        // Sorting works in place, so the list read from the file is copied and stays as it was
        // read.
        QStringList expected = fromFile;
        fromServer.sort();
        expected.sort();
        EXPECT_EQ(fromServer, expected) << language;
    }
}
