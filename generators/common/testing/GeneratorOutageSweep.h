#pragma once
// Every command of a generator program's main form, run while the server of its databases is away
// (CommandSweep.h): the program started as a user starts it, over the folder's databases moved onto
// a server of the test's own, which stops and starts again under the open window. Needs
// SUITE_REQUIRE_PG() first.

#include "CommandSweep.h"
#include "GeneratorKeys.h"
#include "MessageBox.h"
#include "ProgramTestFolder.h"
#include "TestPgHaltable.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

// Starts program name with the keys (English edition) over folder's databases on the server and
// sweeps the commands of its main form, less the excluded ones, with the server away and back.
template <class TSession, class TProgram>
void SweepMainFormOnServer(TProgramTestFolder& folder, const QString& name, const QString& keys,
                           const suite::test::TExclusions& excluded)
{
    TestPg::THaltableServer server;
    ASSERT_TRUE(server.Available()) << server.Reason().toStdString();
    const TDbLink lab = server.NewDatabase();
    folder.MoveToServer(lab);
    TMessageRecorder messages;
    TSession session(folder.Path(), CommandLineWords("/opt/suite/bin/" + name + " " + keys), TEdition::English);
    TProgram program(session, folder.File(name + ".ini"));
    ASSERT_TRUE(program.Start()) << messages.Texts().join('\n').toStdString();
    const QPointer<QWidget> form = program.MainForm();
    ASSERT_TRUE(form);
    QCoreApplication::processEvents();
    const std::vector<int> told = suite::test::SweepAwayAndBack(
        {{name + " main form", form, excluded}}, {lab.Database, "on the server " + lab.Host}, messages,
        [&] { return server.Halt(); }, [&] { return server.Resume(); });
    EXPECT_GT(told.front(), 0) << "the main form's commands read the server";
    EXPECT_TRUE(form && form->isVisible()) << "the program goes on";
}
