// What the user changes in Dovazovizi's window is saved the moment it changes: a Dovazovizi killed
// right after the change starts again with it.
#include "DovazMainForm.h"
#include "DovazSettings.h"
#include "DovazTestSupport.h"
#include "EventWait.h"
#include "IniFile.h"
#include "KilledProcess.h"
#include "NextModal.h"
#include "SettingsKeeper.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

using namespace dovaz;

namespace {

// Each kind of change is made in a child process that is killed straight afterwards; the parent
// then opens a fresh session on the same settings file and checks what was stored. A table entry
// pairs a Change, run on the child's window, with a Check, run on the parent's session and ini.
// Both processes index the table by the same case number: the disabled test is the child's body
// and the enabled one drives it.
const struct {
    const char* Name;
    std::function<void(TFrmEffEngine&)> Change;
    std::function<void(const TSettings&, const TIniFile&)> Check;
} kDovazKeptCases[] = {
    {"the main grid", [](TFrmEffEngine& w) { w.ActionNamed(QStringLiteral("mniGrid"))->trigger(); },
     [](const TSettings& s, const TIniFile&) { EXPECT_FALSE(s.ShowMainGrid); }},
    {"the language",
     [](TFrmEffEngine& w) {
         // The answer is set up before the action is triggered, because trigger() does not return
         // until the modal dialog closes.
         suite::test::OnNextModal([](QWidget& dialog) {
             auto* languages = dialog.findChild<QComboBox*>(QStringLiteral("cbbLang"));
             languages->setCurrentIndex(languages->findData(QStringLiteral("Russian")));
             dialog.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
         });
         w.ActionNamed(QStringLiteral("actPreferences"))->trigger();
     },
     [](const TSettings& s, const TIniFile&) { EXPECT_EQ(s.Language, "Russian"); }},
    {"the window's place",
     [](TFrmEffEngine& w) {
         w.show();
         w.setGeometry(QRect(30, 40, 640, 480)); // within the screen, which the window is fitted to
         // The condition never holds, so the wait lasts its full three pauses.
         suite::test::WaitUntil([] { return false; }, 3 * TSettingsKeeper::PauseMs); // saved once it pauses
     },
     [](const TSettings&, const TIniFile& ini) {
         // The fallback 0 differs from both expected numbers, so an unwritten key fails.
         EXPECT_EQ(ini.ReadInteger(QStringLiteral("Main_window_settings"), QStringLiteral("Width"), 0), 640);
         EXPECT_EQ(ini.ReadInteger(QStringLiteral("Main_window_settings"), QStringLiteral("Left"), 0), 30);
     }},
};

class DovazSettingsKept : public dovaztest::DovazFixture {
};

TEST_F(DovazSettingsKept, DISABLED_ChangeThenKilled)
{
    if (!TestKill::InChild())
        GTEST_SKIP() << "run by DovazSettingsKept.AChangeSurvivesAKillRightAfterIt";
    auto session = NewSession();
    session->Settings.ShowMainGrid = true;
    session->Settings.Language = QStringLiteral("English");
    auto window = std::make_unique<TFrmEffEngine>(*session, nullptr);
    // Reported before the change, since nothing can be sent after the kill; the parent reads the
    // folder as paths[0] and the file as paths[1].
    TestKill::Tell({root.path(), SettingsFile()});
    root.setAutoRemove(false);
    kDovazKeptCases[TestKill::Case()].Change(*window);
    TestKill::Now();
}

TEST_F(DovazSettingsKept, AChangeSurvivesAKillRightAfterIt)
{
    for (std::size_t i = 0; i < std::size(kDovazKeptCases); ++i) {
        SCOPED_TRACE(kDovazKeptCases[i].Name);
        const QStringList paths = TestKill::RunCase("DovazSettingsKept.DISABLED_ChangeThenKilled", int(i));
        ASSERT_EQ(paths.size(), 2);
        {
            // The block ends this session before its settings folder is deleted.
            TDovazSession next(LaunchDir(), paths[1]);
            kDovazKeptCases[i].Check(next.Settings, next.Ini());
        }
        QDir(paths[0]).removeRecursively(); // the killed program left it behind
    }
}

} // namespace
