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

#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

// A window the main form opens (a chooser, the results browser), by the form's command that opens
// it: its commands are swept beside the main form's.
template <class TForm> struct TOpenedWindow {
    QString Title;
    std::function<void(TForm&)> Open;
};

// Starts program name with the keys (English edition) over folder's databases on the server and
// sweeps the commands of its main form, less the excluded ones, and of the windows it opens, with
// the server away and back.
template <class TSession, class TProgram,
          class TForm = std::remove_pointer_t<decltype(std::declval<TProgram&>().MainForm())>>
void SweepMainFormOnServer(TProgramTestFolder& folder, const QString& name, const QString& keys,
                           const suite::test::TExclusions& excluded, const std::vector<TOpenedWindow<TForm>>& opened = {})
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
    std::vector<suite::test::TSweptWindow> windows{{name + " main form", form, excluded}};
    for (const TOpenedWindow<TForm>& w : opened) {
        QWidget* window = suite::test::OpenedWindow([&] { w.Open(*program.MainForm()); });
        EXPECT_NE(window, nullptr) << w.Title.toStdString() << " did not open";
        if (window)
            windows.push_back({w.Title, window, {}});
    }
    messages.Clear();
    const std::vector<int> told = suite::test::SweepAwayAndBack(
        windows, {lab.Database, "on the server " + lab.Host}, messages, [&] { return server.Halt(); },
        [&] { return server.Resume(); });
    EXPECT_GT(told.front(), 0) << "the main form's commands read the server";
    EXPECT_TRUE(form && form->isVisible()) << "the program goes on";
}
