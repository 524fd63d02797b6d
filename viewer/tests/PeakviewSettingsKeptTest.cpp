// What the user changes in Peakview's window is saved the moment it changes: a Peakview killed
// right after the change starts again with it.
#include "PeakviewWindowFixture.h"

#include "EventWait.h"
#include "KilledProcess.h"
#include "SettingsKeeper.h"

#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each case pairs a change made in a live window with a check of the settings file it leaves. The
// second test below runs the first one in a child process, once per case index; the child reports
// its paths, makes the change and is killed. The parent then reads the file the child left, so
// nothing saved only at an orderly exit can pass.
const struct {
    const char* Name;
    std::function<void(TNIVOMain&, const QString& spectrum)> Change;
    std::function<void(const TIniFile&, const QString& spectrum)> Check;
} kPeakviewKeptCases[] = {
    {"a spectrum closed goes to the recent list",
     [](TNIVOMain& w, const QString& spectrum) {
         ASSERT_TRUE(w.OpenFiles({spectrum}));
         // No wait follows, so the list has to be in the file by the time closing returns.
         w.findChild<QMdiArea*>()->closeAllSubWindows();
     },
     [](const TIniFile& ini, const QString& spectrum) {
         TRecentFiles recent;
         recent.Load(ini);
         ASSERT_FALSE(recent.Items().isEmpty());
         EXPECT_EQ(recent.Items().front(), spectrum);
     }},
    {"the window's place",
     [](TNIVOMain& w, const QString&) {
         w.setGeometry(QRect(60, 50, 1000, 640));
         // The condition is never true, so the wait runs to its limit of three pauses.
         suite::test::WaitUntil([] { return false; }, 3 * TSettingsKeeper::PauseMs); // saved once it pauses
     },
     [](const TIniFile& ini, const QString&) {
         // The place is stored as left, top, right, bottom: 60 + 1000 = 1060 and 50 + 640 = 690.
         EXPECT_EQ(ini.ReadString(QStringLiteral("MainWindow"), QStringLiteral("NormPos"), {}), "60,50,1060,690");
     }},
};

class PeakviewSettingsKept : public pvtest::PeakviewWindow
{
};

TEST_F(PeakviewSettingsKept, DISABLED_ChangeThenKilled)
{
    if (!TestKill::InChild())
        GTEST_SKIP() << "run by PeakviewSettingsKept.AChangeSurvivesAKillRightAfterIt";
    const QString spectrum = SpectrumFile(QStringLiteral("kept.spe"));
    auto window = Window();
    // The paths go out before the change, since nothing after the kill can run.
    TestKill::Tell({FDir.path(), spectrum});
    kPeakviewKeptCases[TestKill::Case()].Change(*window, spectrum);
    TestKill::Now();
}

TEST_F(PeakviewSettingsKept, AChangeSurvivesAKillRightAfterIt)
{
    for (std::size_t i = 0; i < std::size(kPeakviewKeptCases); ++i) {
        SCOPED_TRACE(kPeakviewKeptCases[i].Name);
        // The text must match the suite and test name above, or the child finds no test to run.
        const QStringList paths = TestKill::RunCase("PeakviewSettingsKept.DISABLED_ChangeThenKilled", int(i));
        ASSERT_EQ(paths.size(), 2);
        kPeakviewKeptCases[i].Check(TIniFile(QDir(paths[0]).filePath(QStringLiteral("NIVO.INI"))), paths[1]);
        QDir(paths[0]).removeRecursively(); // the killed program left it behind
    }
}

} // namespace
