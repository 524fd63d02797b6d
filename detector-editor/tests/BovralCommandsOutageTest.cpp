// Every command of Bovral's main form while the server of its databases is away: the program goes
// on, each command tells at most one message naming the database, the server and the reason, and
// once the server is back the same commands work without a new start.

#include "BovralMainForm.h"
#include "BovralSession.h"
#include "BovralStore.h"

#include "CommandSweep.h"
#include "MessageBox.h"
#include "ProgramTestFolder.h"
#include "TestPgHaltable.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace bovral;

namespace {

TEST(BovralCommandsOutage, EveryCommandOfTheMainFormToldOnceAndWorksWhenTheServerIsBack)
{
    SUITE_REQUIRE_PG();
    TestPg::THaltableServer server;
    ASSERT_TRUE(server.Available()) << server.Reason().toStdString();
    TProgramTestFolder folder({TBovralDatabases::Order.begin(), TBovralDatabases::Order.end()});
    const TDbLink lab = server.NewDatabase();
    folder.MoveToServer(lab);
    TMessageRecorder messages;
    TBovralLanguage language(TLanguage::English);
    TBovralSession session(folder.Path(), {}, language);
    ASSERT_TRUE(session.Create()) << messages.Texts().join('\n').toStdString();
    TBovralMainForm form(session, folder.File("Bovral.ini"));
    form.show();
    form.FirstActivation();
    QCoreApplication::processEvents();
    // The windows the form opens, open beside it: the list of stored detectors and the material
    // editor of the crystal.
    QWidget* list = form.OpenList(TRecordKind::Detector, TListFunction::Load);
    QWidget* material = form.OpenMaterialEditor(M_DC_Crystal);
    QCoreApplication::processEvents();
    messages.Clear();

    const std::vector<int> told = suite::test::SweepAwayAndBack(
        {{"main form", &form, {{"action Exit1", "closes the window and ends the program"}}},
         {"detector list", list, {}},
         {"material editor", material, {}}},
        {lab.Database, "on the server " + lab.Host}, messages, [&] { return server.Halt(); },
        [&] { return server.Resume(); });
    EXPECT_GT(told.front(), 0) << "the main form's commands read the server";
    EXPECT_TRUE(form.isVisible()) << "the program goes on";
}

} // namespace
