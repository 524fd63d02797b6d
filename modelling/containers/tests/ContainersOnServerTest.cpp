// The Containers database kept on a PostgreSQL server, reached through its link in the databases
// folder: the container editor offers and loads the same containers as from the SQLite file, with
// and without the English name columns.

#include "ContainerEditorSession.h"
#include "ContainersFixture.h"
#include "DbLink.h"
#include "SuiteCopy.h"
#include "TestPgServer.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using SuiteSchema::TSuiteBase;

// Moves the folder's Containers and Materials databases into schemas of a new server database
// and leaves links in their place.
void MoveToServer(const TContainersFixture& f, bool englishColumns)
{
    // Both bases go into one database. Each pass changes the Schema field alone, so the two copies
    // sit in separate schemas and each link written below carries its own.
    TDbLink server = TestPg::NewDatabase();
    const QDir folder(f.DatabasesFolder());
    for (const TSuiteBase base : {TSuiteBase::Containers, TSuiteBase::Materials}) {
        const QString name = SuiteSchema::Schema(base).BaseName;
        const QString file = folder.filePath(SuiteSchema::DatabaseFileName(base));
        server.Schema = DefaultSchema(name);
        {
            // The inner block ends both connections before the file is removed: on Windows a
            // SQLite file that is still open cannot be deleted.
            TDbConnection from = TDbConnection::OpenSQLite(file);
            TDbConnection to = TDbConnection::Open(server);
            SuiteCopy::CopyBase(from, to, base, {});
            // The drops alter tables that the copy has made, so they come after it. Each string
            // completes one statement, for example ALTER TABLE Level2 DROP COLUMN Name_lev_en.
            if (base == TSuiteBase::Containers && !englishColumns)
                for (const char* drop : {"Containers DROP COLUMN Name_cont_en", "Containers DROP COLUMN Name_lev1_en",
                                         "Level2 DROP COLUMN Name_lev_en"})
                    to.Execute(QStringLiteral("ALTER TABLE ") + QString::fromLatin1(drop));
        }
        // With the file gone, a session on this folder cannot pass the comparison by reading
        // SQLite. ASSERT_TRUE returns from the function, which is why the helper has to be void.
        ASSERT_TRUE(QFile::remove(file));
        WriteLinkFile(folder.filePath(name + QStringLiteral(".udl")), server);
    }
}

// What the editor shows of kit's menu and of each container in it.
QStringList Shown(TContainerEditorSession& session, int kit)
{
    // Everything is flattened to text, so one list comparison covers captions, order, dimensions
    // and walls, and a failure prints the differing lines.
    QStringList lines;
    for (const TContainerGroup& group : session.Menu(kit)) {
        lines << QStringLiteral("group %1 %2").arg(group.Group).arg(group.Caption);
        for (const TContainerChoice& choice : group.Containers) {
            // The choice changes the session's current container, so Params is read after it. The
            // session is left on the last container of the kit.
            session.ChooseContainer(choice.Number);
            const TContParams& p = session.Params();
            QString line = QStringLiteral("container %1 %2 / %3 / %4 H%5 HD%6 HP%7 R%8")
                               .arg(choice.Number)
                               .arg(choice.Caption, p.NameCont, p.LevelName)
                               .arg(p.H)
                               .arg(p.HD)
                               .arg(p.HP)
                               .arg(p.R);
            // Walls count from 1 to Count inclusive.
            for (int k = 1; k <= p.Count; ++k)
                line += QStringLiteral(" | %1 %2 %3 %4").arg(p.Wall(k).Width).arg(p.Wall(k).N_Matter).arg(p.Wall(k).Name).arg(p.Wall(k).Density);
            lines << line;
        }
    }
    return lines;
}

} // namespace

TEST(ContainersOnServer, TheEditorOffersAndLoadsTheContainersAsFromTheFile)
{
    SUITE_REQUIRE_PG();
    for (const bool englishColumns : {true, false}) {
        SCOPED_TRACE(englishColumns ? "English columns" : "no English columns");
        // Both fixtures start alike. Only onServer is moved, and inFile stays as the reference.
        TContainersFixture inFile(englishColumns), onServer(englishColumns);
        MoveToServer(onServer, englishColumns);
        // The sessions come after the move, so b finds links where the two files were.
        TContainerEditorSession a(inFile.Options()), b(onServer.Options());
        QString error;
        ASSERT_TRUE(a.Start(error)) << error.toStdString();
        ASSERT_TRUE(b.Start(error)) << error.toStdString();
        for (const int kit : {1, 3}) {
            const QStringList expected = Shown(a, kit);
            // Two empty lists would compare equal, so an empty reference fails here first.
            ASSERT_FALSE(expected.isEmpty());
            EXPECT_EQ(Shown(b, kit), expected) << kit;
        }
        // The loop indexes both tables by the size of a's, so a difference in size has to stop the
        // test before it.
        ASSERT_EQ(b.EnergyTable().size(), a.EnergyTable().size());
        for (std::size_t i = 0; i < a.EnergyTable().size(); ++i) {
            EXPECT_EQ(b.EnergyTable()[i].Energy, a.EnergyTable()[i].Energy);
            EXPECT_EQ(b.EnergyTable()[i].Dist, a.EnergyTable()[i].Dist);
        }
    }
}

TEST(ContainersOnServer, TheEditorTakesAServersLinkForItsDatabasesFolder)
{
    SUITE_REQUIRE_PG();
    TContainersFixture inFile(true), onServer(true);
    // Unlike the first test, the SQLite files stay in the folder and the session is pointed at a
    // link instead.
    TDbLink server = TestPg::NewDatabase();
    const QDir folder(onServer.DatabasesFolder());
    for (const TSuiteBase base : {TSuiteBase::Containers, TSuiteBase::Materials}) {
        server.Schema = DefaultSchema(SuiteSchema::Schema(base).BaseName);
        TDbConnection from = TDbConnection::OpenSQLite(folder.filePath(SuiteSchema::DatabaseFileName(base)));
        TDbConnection to = TDbConnection::Open(server);
        SuiteCopy::CopyBase(from, to, base, {});
    }
    // After the loop Schema still names that of Materials. One link has to serve both bases here,
    // so it is written without a schema.
    server.Schema.clear();
    const QString link = folder.filePath(QStringLiteral("lab.udl"));
    WriteLinkFile(link, server);
    TContainerEditorOptions options = onServer.Options();
    // The option holds the path of the link file in place of a folder. The other options stay
    // those of the fixture.
    options.DatabasesFolder = link;
    TContainerEditorSession a(inFile.Options()), b(options);
    QString error;
    ASSERT_TRUE(a.Start(error)) << error.toStdString();
    ASSERT_TRUE(b.Start(error)) << error.toStdString();
    const QStringList expected = Shown(a, 1);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(Shown(b, 1), expected);
}
