#pragma once
// The check that a generator keeps its window's place through a kill right after the user moved
// it: a child process of the test shows the program's main window over a settings file of the
// parent's folder, moves it, waits for the move to pause, tells where the window stands and
// kills itself; the parent then reads the settings file as the next start would.
//
//   TEST_F(XForms, DISABLED_MoveThenKilled) {
//       if (!TestKill::InChild()) GTEST_SKIP();
//       ...session...;  TXMainForm form(session, PlacementKept::File("X"));
//       PlacementKept::MoveThenKill(form);
//   }
//   TEST_F(XForms, AMovedWindowSurvivesAKillRightAfterTheMove) {
//       PlacementKept::Expect("XForms.DISABLED_MoveThenKilled", "X");
//   }

#include "KilledProcess.h"
#include "SettingsKeeper.h"
#include "WindowPlacement.h"

#include "EventWait.h"

#include <QDir>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace PlacementKept {

inline const char* const FolderVariable = "PLACEMENT_KEPT_FOLDER";

// In the child: the settings file of program ("Kernmat") in the parent's folder.
inline QString File(const QString& program)
{
    return QDir(TestKill::Value(FolderVariable)).filePath(program + QStringLiteral(".ini"));
}

// In the child: moves the shown window as its user would, lets the move pause, writes where the
// window stands and is killed.
inline void MoveThenKill(QWidget& form)
{
    form.show();
    suite::test::WaitUntil([] { return false; }, 50);
    form.setGeometry(QRect(QPoint(60, 50), form.size()));
    suite::test::WaitUntil([] { return false; }, 3 * TSettingsKeeper::PauseMs); // the move pauses
    const QRect shown = form.normalGeometry();
    TestKill::Tell({QStringLiteral("%1 %2 %3 %4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())});
    TestKill::Now();
}

// In the parent: runs the child test and expects the settings file to hold the place where the
// window stood when it was killed. The child's temporary folders (its databases) go into the
// parent's, which is removed with them.
inline void Expect(const QString& test, const QString& program)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString temp = folder.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    const QStringList told =
        TestKill::RunCase(test, 0, {{QString::fromLatin1(FolderVariable), folder.path()}, {QStringLiteral("TMPDIR"), temp}});
    ASSERT_EQ(told.size(), 1); // where the window stood
    const QStringList shown = told[0].split(u' ');
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0], "60");
    EXPECT_EQ(shown[1], "50");
    WWindowPlacement placement;
    ASSERT_TRUE(ReadPlacementFile(folder.filePath(program + QStringLiteral(".ini")), placement));
    EXPECT_EQ(placement.rcNormalPosition.Left, 60);
    EXPECT_EQ(placement.rcNormalPosition.Top, 50);
    EXPECT_EQ(placement.rcNormalPosition.Right, 60 + shown[2].toInt());
    EXPECT_EQ(placement.rcNormalPosition.Bottom, 50 + shown[3].toInt());
}

} // namespace PlacementKept
