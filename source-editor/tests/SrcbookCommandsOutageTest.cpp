// Every command of Srcbook's main window (menus, tool bars, the file window's tree) while the server
// of its reference databases (nuclides, materials) is away: the program goes on, each command tells
// at most one message naming the database, the server and the reason, and once the server is back
// the same commands work without a new start.

#include "SourceDialogs.h"
#include "SrcbookMainForm.h"
#include "SrcbookTestFolder.h"

#include "Clipboard.h"
#include "CommandSweep.h"
#include "DbLink.h"
#include "IniFile.h"
#include "MessageBox.h"
#include "SuiteSchema.h"
#include "TestPgExample.h"
#include "TestPgHaltable.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace srcbook;
using SuiteSchema::TSuiteBase;

namespace {

TEST(SrcbookCommandsOutage, EveryCommandOfTheWindowToldOnceAndWorksWhenTheServerIsBack)
{
    SUITE_REQUIRE_PG();
    TestPg::THaltableServer server;
    ASSERT_TRUE(server.Available()) << server.Reason().toStdString();
    TSrcbookFolder folder;
    TDbLink lab = server.NewDatabase();
    {
        TIniFile settings(folder.ini);
        for (const auto& [base, key] : {std::pair{TSuiteBase::Isotrove, "DataBase"}, std::pair{TSuiteBase::Materials, "MaterialsDB"}}) {
            const TDbLink onServer = TestPg::ExampleOnServer(base, lab);
            const QString link = folder.dir.filePath(SuiteSchema::Schema(base).BaseName + QStringLiteral(".udl"));
            WriteLinkFile(link, onServer);
            settings.WriteString(QStringLiteral("Environment"), QString::fromLatin1(key), link);
        }
        settings.UpdateFile();
    }
    TMemoryClipboard clipboard;
    TMessageRecorder messages;
    TMainSrcbook window({folder.src}, folder.ini, folder.dir.path());
    window.resize(1100, 700);
    window.show();
    QApplication::processEvents();
    ASSERT_NE(window.ActiveFrame(), nullptr);
    // The dialog of a new set (its material list reads the server), open beside the window.
    TAddSourceSetForm newSet(*window.ActiveFrame(), &window);
    newSet.show();
    QApplication::processEvents();
    messages.Clear();

    const std::vector<int> told = suite::test::SweepAwayAndBack(
        {{"main window", &window, {{"action actExit", "closes the window and ends the program"},
                                    {"action actClose", "closes the file window the other commands work on"},
                                    {"action actCloseAll", "closes the file window the other commands work on"}}},
         {"new set", &newSet, {}}},
        {lab.Database, "on the server " + lab.Host}, messages, [&] { return server.Halt(); },
        [&] { return server.Resume(); });
    EXPECT_GT(told.front(), 0) << "the window's commands read the server";
    EXPECT_TRUE(window.isVisible()) << "the program goes on";
}

} // namespace
