// Every command of Geodraft's main window (menus, tool bars, buttons, lists, the set-up panels, the
// efficiency page) run while the server of its databases folder is away: the program goes on, each
// command tells at most one message naming the database, the server and the reason, and once the
// server is back the same commands work without a new start. The commands that read the server on
// the set-up's behalf keep what the window showed: the Efficiency tab, the set-up's parts.

#include "ContainerEditorSession.h"
#include "ContainersFixture.h"
#include "DatabasesFolder.h"
#include "EffMainCont.h"
#include "GeodraftSession.h"
#include "GeodraftTestFolder.h"
#include "IsoAddNuclideForm.h"
#include "MainForm.h"
#include "ObjectTemplate.h"
#include "ResultsPage.h"
#include "SetupPanels.h"
#include "SuiteCopy.h"

#include "CommandSweep.h"
#include "DbLink.h"
#include "MessageBox.h"
#include "TestPgHaltable.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using B = SuiteSchema::TSuiteBase;

namespace {

// The example databases with a response and a matrix of the first detector, on a server of the
// test's own, as the databases folder of a Geodraft whose main window is open.
class TGeodraftOnServer {
public:
    explicit TGeodraftOnServer(TestPg::THaltableServer& server) : Server(server)
    {
        // The programs Geodraft starts, as stand-ins that end at once.
        Folder.AddStandIns({"Bovral", "Quillet", "Kernmat", "Tessarin", "Lumenar", "Wendal", "Dovazovizi"});
        const QString files = Folder.CopyExampleDatabases("Databases");
        TGeodraftTestFolder::AddResponses(files, {1});
        TGeodraftTestFolder::Open(files, B::ResMatrices)
            .Execute("INSERT INTO Matrix_Main (N_Det, N_Anal, File_Name) VALUES (1, 1, 'd1a1.mtx')");
        for (const QString& dir : {files + "/DRMatrix", Folder.Paths().MatrixFolder()}) {
            QDir().mkpath(dir);
            QFile matrix(dir + "/d1a1.mtx");
            EXPECT_TRUE(matrix.open(QIODevice::WriteOnly));
        }
        QDir().mkpath(Folder.File("Server"));
        Link = Folder.File("Server/lab.udl");
        Lab = server.NewDatabase();
        WriteLinkFile(Link, Lab);
        SuiteCopy::CopyDatabases(files, Link, {});
        QString error;
        EXPECT_TRUE(CopyFolderFiles(DatabasesMatrixFolder(files), DatabasesMatrixFolder(Link), true, error))
            << error.toStdString();
        TGeodraftSettings settings;
        settings.DatabasesFolder = Link;
        settings.Russian = false;
        settings.Save(Folder.Paths().GeodraftIni);
        Session = std::make_unique<TGeodraftSession>(Folder.Paths());
        EXPECT_TRUE(Session->StartUp({}).Connected);
        Form = std::make_unique<TForm2>(*Session);
        Form->FirstActivation();
        Form->show();
        QCoreApplication::processEvents();
    }

    // What a message that tells the server away names.
    QStringList Names() const { return {Lab.Database, "on the server " + Lab.Host}; }

    TestPg::THaltableServer& Server;
    TGeodraftTestFolder Folder;
    QString Link;
    TDbLink Lab;
    std::unique_ptr<TGeodraftSession> Session;
    std::unique_ptr<TForm2> Form;
};

// The Containers and Materials databases of the container editor's folder moved onto the server
// database lab (in schemas of their own beside Geodraft's), their links left in their place.
void MoveContainersToServer(const TContainersFixture& f, TDbLink lab)
{
    const QDir folder(f.DatabasesFolder());
    for (const B base : {B::Containers, B::Materials}) {
        const QString name = SuiteSchema::Schema(base).BaseName;
        const QString file = folder.filePath(SuiteSchema::DatabaseFileName(base));
        lab.Schema = QStringLiteral("editor_") + DefaultSchema(name);
        {
            TDbConnection from = TDbConnection::OpenSQLite(file);
            TDbConnection to = TDbConnection::Open(lab);
            SuiteCopy::CopyBase(from, to, base, {});
        }
        ASSERT_TRUE(QFile::remove(file));
        WriteLinkFile(folder.filePath(name + QStringLiteral(".udl")), lab);
    }
}

TEST(GeodraftCommandsOutage, EveryCommandOfEveryWindowToldOnceAndWorksWhenTheServerIsBack)
{
    SUITE_REQUIRE_PG();
    TestPg::THaltableServer server;
    ASSERT_TRUE(server.Available()) << server.Reason().toStdString();
    TMessageRecorder messages;
    TGeodraftOnServer geodraft(server);
    TForm2& form = *geodraft.Form;
    ASSERT_TRUE(messages.Messages().empty()) << messages.Texts().join('\n').toStdString();

    // The windows the main window opens, open beside it over the same databases: the source
    // dialog, the template editor (an object of layers) and the container editor.
    TGeodraftSession& session = *geodraft.Session;
    ASSERT_TRUE(session.NuclideData() && session.ObjectsData());
    TfrmAddNuclide source(*session.NuclideData(), TNuclides(), 0, false, &form);
    TTemplateEditorSetup setup;
    setup.Materials = &session.Databases().Get(B::Materials);
    setup.Objects = session.ObjectsData();
    TfrmObjectTemplate templates(setup, tkComplexCylinder, &form);
    TContainersFixture containers;
    MoveContainersToServer(containers, geodraft.Lab);
    TContainerEditorSession containerSession(containers.Options());
    QString error;
    ASSERT_TRUE(containerSession.Start(error)) << error.toStdString();
    TFormCont containerEditor(containerSession, &form);
    for (QWidget* w : std::initializer_list<QWidget*>{&source, &templates, &containerEditor})
        w->show();
    QCoreApplication::processEvents();
    messages.Clear();

    const std::vector<suite::test::TSweptWindow> windows{
        {"main window",
         &form,
         {{"action TBExit", "closes the window and ends the program"},
          {"action TBDBCopyWithoutCalc", "copies every database of the server for seconds; a server away is told by "
                                         "the copy's own test"}}},
        {"source dialog", &source, {}},
        {"template editor", &templates, {}},
        {"container editor", &containerEditor, {}},
    };
    const std::vector<int> told = suite::test::SweepAwayAndBack(
        windows, geodraft.Names(), messages, [&] { return server.Halt(); }, [&] { return server.Resume(); });
    EXPECT_GT(told[0], 0) << "the main window's commands read the server";
    EXPECT_TRUE(form.isVisible()) << "the program goes on";
}

// The commands that read the nuclide database for a source and the run of the set-up, while the
// server is away: each says why in one message (no abort, no silence), and the window keeps what it
// showed, the Efficiency tab among it; back, the run reads the set-up again.
TEST(GeodraftCommandsOutage, TheSourceCommandsAndTheRunSayWhyAndTheWindowKeepsItsPages)
{
    SUITE_REQUIRE_PG();
    TestPg::THaltableServer server;
    ASSERT_TRUE(server.Available()) << server.Reason().toStdString();
    TMessageRecorder messages;
    TGeodraftOnServer geodraft(server);
    TForm2& form = *geodraft.Form;
    auto* pages = form.findChild<QTabWidget*>("PageControl4");
    auto* objects = form.findChild<QListWidget*>("ObjBox");
    auto* sources = form.SetupPanels()->SourcesTree();
    ASSERT_TRUE(pages && objects && sources);
    ASSERT_GT(objects->count(), 1);
    ASSERT_GT(sources->topLevelItemCount(), 0);
    sources->setCurrentItem(sources->topLevelItem(0));
    QCoreApplication::processEvents();
    const auto action = [&](const char* name) { return form.findChild<QAction*>(QString::fromLatin1(name)); };
    ASSERT_TRUE(action("acEditSource")->isEnabled()) << "a source of the nuclide database is chosen";
    const bool efficiencyTab = pages->isTabVisible(pages->indexOf(form.ResultsPage()));
    const int parts = static_cast<int>(form.SetupPanels()->Setup().Parts().size());
    ASSERT_GT(parts, 0);
    messages.Clear();

    ASSERT_TRUE(server.Halt());
    const struct {
        const char* Name;
        std::function<void()> Run;
    } commands[] = {
        {"add a source", [&] { action("acSource")->trigger(); }},
        {"add an energy range", [&] { action("acEnerg")->trigger(); }},
        {"edit the source", [&] { action("acEditSource")->trigger(); }},
        {"another object", [&] { objects->setCurrentRow((objects->currentRow() + 1) % objects->count()); }},
        {"calculate the efficiency of a set-up not read", [&] { action("acCalcEff")->trigger(); }},
    };
    for (const auto& c : commands) {
        const suite::test::TSweepResult r = suite::test::RunSweptCommand({c.Name, &form, c.Run}, messages);
        suite::test::ExpectOutageTold(r, geodraft.Names());
        ASSERT_EQ(r.Messages.size(), 1) << c.Name << " says why";
        EXPECT_TRUE(IsServerOutageText(r.Messages.front())) << c.Name << ": " << r.Messages.front().toStdString();
        EXPECT_TRUE(form.isVisible()) << c.Name;
        EXPECT_EQ(pages->isTabVisible(pages->indexOf(form.ResultsPage())), efficiencyTab) << c.Name;
    }
    EXPECT_FALSE(form.SetupPanels()->ReadFailure().isEmpty()) << "the object chosen last could not be read";

    ASSERT_TRUE(server.Resume());
    const suite::test::TSweepResult r =
        suite::test::RunSweptCommand({"calculate", &form, [&] { action("acCalcEff")->trigger(); }}, messages);
    suite::test::ExpectWorks(r);
    EXPECT_TRUE(form.SetupPanels()->ReadFailure().isEmpty()) << "the run read the set-up again";
    EXPECT_FALSE(form.SetupPanels()->Setup().Parts().empty());
}

} // namespace
