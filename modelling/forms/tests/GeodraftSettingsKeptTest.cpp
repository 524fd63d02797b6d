// What the user changes in Geodraft's window is saved the moment it changes: a Geodraft killed
// right after the change starts again with it.

#include "GeodraftSession.h"
#include "GeodraftTestFolder.h"
#include "KilledProcess.h"
#include "MainForm.h"

#include "EventWait.h"
#include "MessageBox.h"
#include "SettingsKeeper.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// What a check gets from the second start. The session is only referred to, so it must outlive the
// check.
struct TGeodraftStarted
{
    TGeodraftSession& Session;
    QString Folder; // the program's folder
};

// Parent and child processes both read this table, and only the row's index passes between them.
// Each change must move away from the state the child starts in, or its check would pass with
// nothing saved.
const struct
{
    const char* Name;
    // Runs in the child, which is killed straight afterwards.
    std::function<void(TForm2&, TGeodraftTestFolder&)> Change;
    // Runs in the parent, on a fresh session, so it can see only what reached the disk.
    std::function<void(const TGeodraftStarted&)> Check;
} kGeodraftKeptCases[] = {
    {"the language", [](TForm2& form, TGeodraftTestFolder&) { form.findChild<QAction*>("TBRus")->trigger(); },
     [](const TGeodraftStarted& s) { EXPECT_TRUE(s.Session.Russian()); }},
    {"the databases folder",
     [](TForm2& form, TGeodraftTestFolder& test) {
         auto* field = form.findChild<QLineEdit*>("JvSetDB");
         field->setText(test.CopyExampleDatabases("Other"));
         // Return confirms the typed folder, as a user would.
         QTest::keyClick(field, Qt::Key_Return);
     },
     [](const TGeodraftStarted& s) { EXPECT_EQ(s.Session.Databases().Folder().toStdString(), NormalFolder(s.Folder + "/Other").toStdString()); }},
    {"the chosen detector", [](TForm2& form, TGeodraftTestFolder&) { form.findChild<QListWidget*>("ListDet")->setCurrentRow(1); },
     [](const TGeodraftStarted& s) { EXPECT_EQ(s.Session.Settings().DetectorTag, 1); }},
    {"the window's place",
     [](TForm2& form, TGeodraftTestFolder&) {
         form.show();
         form.setGeometry(QRect(40, 50, 1100, 700));
         // moving and resizing are saved once they pause
         suite::test::WaitUntil([] { return false; }, 3 * TSettingsKeeper::PauseMs);
     },
     [](const TGeodraftStarted& s) { EXPECT_EQ(s.Session.Settings().Window, QRect(40, 50, 1100, 700)); }},
};

// One change in a Geodraft of its own, killed right after it; its folder is named in the report.
TEST(GeodraftSettingsKept, DISABLED_ChangeThenKilled)
{
    // Should disabled tests be run directly, this keeps the kill from ending the whole test run.
    if (!TestKill::InChild())
        GTEST_SKIP() << "run by GeodraftSettingsKept.AChangeSurvivesAKillRightAfterIt";
    auto test = std::make_unique<TGeodraftTestFolder>();
    test->MakeTemplates();
    TGeodraftSettings settings;
    settings.DatabasesFolder = test->CopyExampleDatabases("Databases");
    // English at the start makes the switch to Russian a real change.
    settings.Russian = false;
    settings.Save(test->Paths().GeodraftIni);
    TMessageRecorder messages;
    TGeodraftSession session(test->Paths());
    session.StartUp({});
    TForm2 form(session);
    form.FirstActivation();
    // Told before the change, since nothing can be sent after the kill and the parent needs the
    // folder.
    TestKill::Tell({test->Path()});
    kGeodraftKeptCases[TestKill::Case()].Change(form, *test);
    // No destructor or close handler runs after this, so a save made only on exit would be lost
    // and the folder stays on disk.
    TestKill::Now();
}

TEST(GeodraftSettingsKept, AChangeSurvivesAKillRightAfterIt)
{
    for (std::size_t i = 0; i < std::size(kGeodraftKeptCases); ++i) {
        SCOPED_TRACE(kGeodraftKeptCases[i].Name);
        const QStringList told = TestKill::RunCase("GeodraftSettingsKept.DISABLED_ChangeThenKilled", int(i));
        // A child that failed before telling its folder stops the test here, before told[0] is
        // read.
        ASSERT_EQ(told.size(), 1);
        const QString folder = told[0];
        {
            TMessageRecorder messages;
            TGeodraftSession next(TGeodraftPaths::ForFolder(folder));
            // Started without arguments, so the language comes from the saved settings and not
            // from the command line.
            next.StartUp({});
            kGeodraftKeptCases[i].Check({next, folder});
        }
        QDir(folder).removeRecursively(); // the killed program left it behind
    }
}

} // namespace
