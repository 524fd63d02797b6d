// Lumenar's windows, offscreen: a whole run through the buttons of the main form, the Warning
// window, the chooser, the browser, the Parameters window and the hidden run's progress window.

#include "LumenarDialogs.h"
#include "LumenarMainForm.h"
#include "LumenarProgram.h"
#include "LumenarTestFolder.h"

#include "ExampleDatabases.h"
#include "KilledProcess.h"
#include "MessageBox.h"
#include "OpenWindows.h"
#include "ProgramForms.h"
#include "SettingsKeeper.h"
#include "WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>

#include "DialogExits.h"

#include <gtest/gtest.h>

#include <functional>

using B = SuiteSchema::TSuiteBase;

namespace {

// The base keeps the test folder, the session, the program with its form, and the recorder that
// answers message boxes. The folder is ready before Start, so rows a test writes first are there
// when the session opens its databases.
class LumenarForms : public TProgramForms<TLumenarTestFolder, TLumenarSession, TLumenarProgram>
{
protected:
    void Start(const QString& keys) { StartProgram(QStringLiteral("Lumenar"), keys); }
};

// One run from start to close, followed by which buttons are enabled. Calculate is open first; a
// finished run opens Save and Reset and closes Calculate; saving closes Save; Reset opens
// Calculate again and sets the flux back to 0.00. CN=2 names the configuration
// Example::WaterConfig, looked up after the save.
TEST_F(LumenarForms, KeyedStartRunsThroughTheButtonsAndShowsTheCharts)
{
    Start("CN=2 ON=2 NMIN=0 NMAX=1");
    auto* calculate = Find<QPushButton>(form, "Button2");
    auto* save = Find<QPushButton>(form, "Button1");
    auto* reset = Find<QPushButton>(form, "Button7");
    auto* load = Find<QPushButton>(form, "Button4");
    EXPECT_EQ(form->windowTitle(), "Lumenar - Physical spectrum generator");
    // The window fits a 1366 x 768 screen with its title bar and a panel; the menus have mnemonics.
    EXPECT_LE(form->width(), 1366);
    EXPECT_LE(form->height(), 700);
    for (const QAction* menu : form->menuBar()->actions())
        EXPECT_TRUE(menu->text().startsWith(u'&')) << menu->text().toStdString();
    EXPECT_EQ(Find<QLabel>(form, "LabelDetector")->text(), "HPGe coaxial");
    EXPECT_EQ(Find<QLabel>(form, "LabelObject")->text(), "Water cylinder 200 ml");
    EXPECT_TRUE(calculate->isEnabled());
    EXPECT_FALSE(load->isEnabled()); // a keyed start keeps its configuration
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(Find<QLineEdit>(form, "EditMaxTrials")->text(), "1");

    QTest::mouseClick(calculate, Qt::LeftButton);
    EXPECT_FALSE(session->Idle());
    EXPECT_FALSE(Find<QLineEdit>(form, "EditMinTrials")->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return save->isEnabled(); }));
    EXPECT_TRUE(reset->isEnabled());
    EXPECT_FALSE(calculate->isEnabled());
    EXPECT_NE(Find<QLabel>(form, "LabelFluxUncollided")->text(), "0.00");
    EXPECT_TRUE(Find<QPlainTextEdit>(form, "Memo1")->toPlainText().contains("Calculation completed."));

    auto* lines = Find<QChartView>(form, "Chart1");
    auto* continuum = Find<QChartView>(form, "Chart2");
    ASSERT_FALSE(lines->chart()->series().isEmpty());
    // A line is drawn as a peak of at least three points, so the five lines of the water give 3 *
    // 5 = 15 or more.
    EXPECT_GE(qobject_cast<QLineSeries*>(lines->chart()->series()[0])->count(), 3 * 5);
    EXPECT_GT(qobject_cast<QScatterSeries*>(continuum->chart()->series()[0])->count(), 10);

    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_FALSE(save->isEnabled());
    // Reads through a connection of its own, so the spectrum must really be in the database and
    // not just in the session.
    TDbConnection orvellas = folder.Open(B::OrvellasDB);
    EXPECT_TRUE(OrvellasTable::Has(orvellas, Example::WaterConfig));

    // Reset after saving asks nothing.
    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_EQ(OpenWindow<QDialog>("Form6"), nullptr);
    EXPECT_TRUE(calculate->isEnabled());
    EXPECT_EQ(Find<QLabel>(form, "LabelFluxUncollided")->text(), "0.00");

    QSignalSpy closed(form, &TLumenarMainForm::Closed);
    form->close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(folder.Text("Lumenar.log").contains("\r\nLog ended: "));
    EXPECT_TRUE(folder.Text("Lumenar.ini").startsWith("[0,1,"));
}

// Every menu item and button of the main form once, in the order a user meets them, each with what
// it did to the windows, the run or the databases.
TEST_F(LumenarForms, EveryCommandOfTheMainFormOnce)
{
    Start("");
    const auto set = [this](const char* edit, const char* text) { Find<QLineEdit>(form, edit)->setText(text); };
    // A window that did not open is skipped, so a failed step is reported by its Done check and
    // does not crash the clean-up.
    const auto closeWindow = [](const char* name) {
        if (QDialog* w = OpenWindow<QDialog>(name))
            w->close();
        QCoreApplication::processEvents();
    };
    auto* save = Find<QPushButton>(form, "Button1");
    QSignalSpy closed(form, &TLumenarMainForm::Closed);
    // The table is a sequence, not a set of independent cases: the configuration chosen in the
    // first step is the one calculated, saved and reset later, and the results of the terminated
    // run are what makes Exit ask. Control is an object name, of a button or a menu item alike.
    // Before and After may be empty; Done is called without a check, so each step needs one.
    const struct
    {
        const char* Control;
        std::function<void()> Before;
        std::function<bool()> Done;
        std::function<void()> After;
    } steps[] = {
        {"Button4", {}, [] { return OpenWindow<TConfigChooser>("Form3") != nullptr; },
         [] {
             auto* chooser = OpenWindow<TConfigChooser>("Form3");
             chooser->Grid()->setCurrentCell(1, 0);
             chooser->Act();
             QCoreApplication::processEvents();
         }},
        {"Open1", {}, [] { return OpenWindow<TSpectraBrowser>("Form2") != nullptr; }, [&] { closeWindow("Form2"); }},
        {"Settings", {}, [] { return OpenWindow<TParametersForm>("Form7") != nullptr; }, [&] { closeWindow("Form7"); }},
        {"About1", {}, [] { return OpenWindow<QDialog>("Form8") != nullptr; }, [&] { closeWindow("Form8"); }},
        {"Button2",
         [&] {
             set("EditMinTrials", "0");
             set("EditMaxTrials", "1");
         },
         [&] { return WaitFor([&] { return save->isEnabled(); }); }, {}},
        {"Button1", {},
         [&] {
             TDbConnection orvellas = folder.Open(B::OrvellasDB);
             return OrvellasTable::Has(orvellas, Example::WaterConfig) && !save->isEnabled();
         },
         {}},
        {"Button7", {}, [&] { return !session->HasResults() && Find<QPushButton>(form, "Button2")->isEnabled(); }, {}},
        {"Button3",
         [&] {
             set("EditMaxTrials", "100000");
             set("EditMinTrials", "100000");
             // The run starts here so that Button3, the control of this step, has something to
             // stop. The large limits keep it from ending in the meantime, and the answer is
             // stored before the question comes.
             RunCommand(form, "Button2");
             recorder.Answer(mbYes);
         },
         [&] {
             // Idle alone would also be true for a run that ended by itself; the last message
             // proves that the question was asked. The check for an empty list guards the call of
             // back.
             return WaitFor([&] { return session->Idle(); }) && !recorder.Messages().empty() &&
                    recorder.Messages().back().Text == "Do you want to terminate the calculation ?";
         },
         {}},
        {"Exit1", {}, [&] { return OpenWindow<QDialog>("Form6") != nullptr && closed.count() == 0; },
         [&] {
             QTest::mouseClick(Find<QPushButton>(OpenWindow<QDialog>("Form6"), "Button2"), Qt::LeftButton);
             QCoreApplication::processEvents();
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Control);
        if (step.Before)
            step.Before();
        RunCommand(form, step.Control);
        EXPECT_TRUE(step.Done());
        if (step.After)
            step.After();
    }
    EXPECT_EQ(closed.count(), 1);
}

// A configuration name of several lines never moves the controls below it; the whole name is in
// the label's tip.
TEST_F(LumenarForms, ALongConfigurationNameKeepsTheLeftColumnInPlace)
{
    // Long enough to wrap onto several lines. It is stored before Start; the position is measured
    // with no configuration loaded and again after the load, relative to the form.
    const QString name = QStringLiteral("Water cylinder of 200 ml standing on the bare detector, measured for the "
                                        "yearly check of the laboratory's efficiencies");
    folder.Open(B::Configs).Execute(QStringLiteral("UPDATE Config SET ConfigName = ? WHERE ID = ?"),
                                    {name, Example::WaterConfig});
    Start("");
    auto* trials = Find<QWidget>(form, "GroupBox2");
    const int before = trials->mapTo(form, QPoint()).y();
    form->OpenChooser();
    auto* chooser = OpenWindow<TConfigChooser>("Form3");
    ASSERT_NE(chooser, nullptr);
    chooser->Grid()->setCurrentCell(1, 0);
    chooser->Act();
    QCoreApplication::processEvents();
    auto* label = Find<QLabel>(form, "LabelConfiguration");
    ASSERT_EQ(label->text(), name);
    EXPECT_EQ(label->toolTip(), name);
    EXPECT_EQ(trials->mapTo(form, QPoint()).y(), before);
}

TEST_F(LumenarForms, ShownAutomaticRunSavesAndClosesItself)
{
    {
        // An older spectrum of the same configuration is stored without calculated values. After
        // the run Func must be above 0, which shows that the new spectrum took its place. The
        // block closes this connection before the program starts.
        TDbConnection orvellas = folder.Open(B::OrvellasDB);
        TPhysicalSpectrum old;
        old.ConfigId = Example::WaterConfig;
        OrvellasTable::Replace(orvellas, old);
    }
    // Built by hand, because the spy on Finished has to be in place before the program starts; an
    // automatic run ends without any click.
    session = std::make_unique<TLumenarSession>(
        folder.Path(), CommandLineWords("/opt/suite/bin/Lumenar CN=2 ON=2 CALC=1 NMIN=0 NMAX=1"), TEdition::English);
    program = std::make_unique<TLumenarProgram>(*session, folder.File("Lumenar.ini"));
    QSignalSpy done(program.get(), &TLumenarProgram::Finished);
    ASSERT_TRUE(program->Start());
    ASSERT_TRUE(WaitFor([&] { return done.count() > 0; }));
    EXPECT_EQ(done[0][0].toInt(), 0);
    EXPECT_TRUE(recorder.Messages().empty()); // the stored spectrum is replaced without a question
    TDbConnection orvellas = folder.Open(B::OrvellasDB);
    EXPECT_GT(OrvellasTable::Read(orvellas, Example::WaterConfig)->Func, 0.0);
    EXPECT_TRUE(QFile::exists(folder.File("Lumenar.ini")));
}

TEST_F(LumenarForms, TerminateAsksAndStopsTheRun)
{
    // A minimum of 1000 and a maximum of 2000 keep the run going through both questions; No leaves
    // it running, Yes ends it.
    Start("CN=2 NMIN=1000 NMAX=2000");
    form->ClickCalculate();
    recorder.Answer(mbNo);
    form->ClickTerminate();
    EXPECT_FALSE(session->Idle());
    recorder.Answer(mbYes);
    form->ClickTerminate();
    ASSERT_EQ(recorder.Messages().size(), 2u);
    EXPECT_EQ(recorder.Messages()[1].Caption, "Lumenar: Confirm");
    EXPECT_EQ(recorder.Messages()[1].Text, "Do you want to terminate the calculation ?");
    ASSERT_TRUE(WaitFor([&] { return session->Idle(); }));
    EXPECT_EQ(form->statusBar()->currentMessage(), "Calculation terminated...");
    EXPECT_TRUE(Find<QPlainTextEdit>(form, "Memo1")->toPlainText().endsWith("Calculation terminated."));
    // A terminated run keeps what it has calculated so far, and this can still be saved.
    EXPECT_TRUE(Find<QPushButton>(form, "Button1")->isEnabled());
}

// Unsaved results hold up both Reset and close. No keeps the results and leaves Save enabled. The
// close is refused while the Warning window waits and goes through on Yes, so Closed counts 0
// first and 1 after it.
TEST_F(LumenarForms, WarningGuardsUnsavedResultsOnResetAndClose)
{
    Start("CN=2 NMIN=0 NMAX=1");
    auto* save = Find<QPushButton>(form, "Button1");
    form->ClickCalculate();
    ASSERT_TRUE(WaitFor([&] { return save->isEnabled(); }));

    form->ClickReset();
    auto* warning = OpenWindow<QDialog>("Form6");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->windowTitle(), "Warning");
    QTest::mouseClick(Find<QPushButton>(warning, "Button1"), Qt::LeftButton); // No
    QCoreApplication::processEvents();
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(session->HasResults());

    QSignalSpy closed(form, &TLumenarMainForm::Closed);
    form->close();
    EXPECT_EQ(closed.count(), 0);
    warning = OpenWindow<QDialog>("Form6");
    ASSERT_NE(warning, nullptr);
    QTest::mouseClick(Find<QPushButton>(warning, "Button2"), Qt::LeftButton); // Yes
    QCoreApplication::processEvents();
    EXPECT_EQ(closed.count(), 1);
    // Closing through the warning still ends both logs and keeps the placement.
    EXPECT_TRUE(folder.Text("Lumenar.log").contains("\r\nLog ended: "));
    EXPECT_TRUE(QFile::exists(folder.File("Lumenar.ini")));
}

TEST_F(LumenarForms, ChooserListsConfigurationsAndLoadsTheChosenOne)
{
    Start("");
    EXPECT_EQ(Find<QLabel>(form, "LabelConfiguration")->text(), "No");
    form->OpenChooser();
    auto* chooser = OpenWindow<TConfigChooser>("Form3");
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->windowTitle(), "Database Configs.mdb");
    // rowCount leaves out the heading, hence the + 1: 19 rows and the heading make 20. That is
    // more than there are configurations, so rows at the end stay empty.
    EXPECT_EQ(chooser->Grid()->rowCount() + 1, 20);
    EXPECT_EQ(chooser->Grid()->item(1, 1)->text(), "Water cylinder 200 ml; on the detector; No collimator");
    EXPECT_EQ(chooser->Grid()->item(0, 5)->text(), "No");
    EXPECT_TRUE(chooser->ActionButton()->isEnabled());
    // Row 4 is one of the empty rows. The button is disabled on it, and Act, called here past the
    // button, loads nothing either.
    chooser->Grid()->setCurrentCell(4, 0);
    EXPECT_FALSE(chooser->ActionButton()->isEnabled());
    chooser->Act();
    EXPECT_FALSE(session->ConfigurationLoaded());

    chooser->Grid()->setCurrentCell(1, 0);
    QTest::mouseClick(chooser->ActionButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(OpenWindow<TConfigChooser>("Form3"), nullptr);
    EXPECT_EQ(session->Configuration()->ConfigId, Example::WaterConfig);
    EXPECT_EQ(Find<QLabel>(form, "LabelObject")->text(), "Water cylinder 200 ml");
    EXPECT_TRUE(Find<QPushButton>(form, "Button2")->isEnabled());
}

TEST_F(LumenarForms, BrowserDeletesTheChosenSpectrumByItsConfiguration)
{
    {
        TDbConnection orvellas = folder.Open(B::OrvellasDB);
        // Both spectra are listed, but only the one of the point source gets a row in AppSpecs.
        // That row turns its third column to Yes and locks the deletion, while the water spectrum
        // can still be deleted. The block closes both connections before Start.
        for (int id : {Example::PointConfig, Example::WaterConfig}) {
            TPhysicalSpectrum s;
            s.ConfigId = id;
            OrvellasTable::Replace(orvellas, s);
        }
        TDbConnection appSpecs = folder.Open(B::AppSpecsDB);
        appSpecs.Execute("INSERT INTO AppSpecs (Config_ID, N_Anal) VALUES (?, 1)", {Example::PointConfig});
    }
    Start("");
    form->OpenBrowser();
    auto* browser = OpenWindow<TSpectraBrowser>("Form2");
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->Grid()->rowCount() + 1, 20);
    EXPECT_EQ(browser->Grid()->item(0, 2)->text(), "Yes");
    EXPECT_FALSE(browser->ActionButton()->isEnabled()); // an instrument spectrum was derived from it
    browser->Grid()->setCurrentCell(1, 0);
    ASSERT_TRUE(browser->ActionButton()->isEnabled());

    // Deleting asks first: after No the row still shows configuration 2, after Yes it is gone from
    // the grid and the table.
    recorder.Answer(mbNo);
    browser->Act();
    EXPECT_EQ(browser->Grid()->item(1, 0)->text(), "2");
    recorder.Answer(mbYes);
    browser->Act();
    EXPECT_EQ(recorder.Messages().back().Text, "Do you want to delete physical spectrum ?");
    EXPECT_EQ(recorder.Messages().back().Caption, "Lumenar: Confirm");
    // The last row went: the selection stays on a row beyond the table.
    EXPECT_EQ(browser->Grid()->item(1, 0), nullptr);
    EXPECT_FALSE(browser->ActionButton()->isEnabled());
    TDbConnection orvellas = folder.Open(B::OrvellasDB);
    EXPECT_EQ(OrvellasTable::ConfigIds(orvellas), std::vector<int>{Example::PointConfig});
    browser->close();
}

// The parameters window, each field changed and the window left by every road: saved, asked about,
// refused on its field or kept, never dropped without a word.
TEST_F(LumenarForms, NoRoadOutOfTheParametersDropsAChangeSilently)
{
    Start("");
    // The case holds a factory instead of a window, so that a new one can be built for another
    // road out. The window works on the session's own parameters, and Edit2 and CheckBox1 are the
    // fields to change.
    const std::vector<suite::test::TDialogCase> cases = {
        {"parameters",
         [this] { return std::make_unique<TParametersForm>(session->Parameters(), session->Texts(), form); },
         "Button1", nullptr, {{"Edit2"}, {"CheckBox1"}}},
    };
    suite::test::ExpectNoChangeDroppedSilently(cases);
}

TEST_F(LumenarForms, ParametersKeepWholeHundredthsAndKeV)
{
    Start("");
    // A reference to the session's own parameters, so the checks below see what the window wrote.
    // They hold MeV while the window shows keV: a threshold of 0.01 stands in the edit as 10.
    orvella::CalculationParameters& p = session->Parameters();
    form->OpenParameters();
    auto* params = OpenWindow<TParametersForm>("Form7");
    ASSERT_NE(params, nullptr);
    EXPECT_FALSE(params->TransformBox()->isChecked());
    EXPECT_FALSE(params->PEdit()->isEnabled());
    EXPECT_TRUE(params->EnergyEdit()->isEnabled());
    EXPECT_EQ(params->PEdit()->text(), "0.9");
    EXPECT_EQ(params->EnergyEdit()->text(), "10");
    // Ticking and unticking the box moves only the p edit.
    params->TransformBox()->setChecked(true);
    EXPECT_TRUE(params->PEdit()->isEnabled());
    params->TransformBox()->setChecked(false);
    EXPECT_FALSE(params->PEdit()->isEnabled());
    EXPECT_TRUE(params->EnergyEdit()->isEnabled());

    params->TransformBox()->setChecked(true);
    // Values are cut to the step of their field, not rounded: 0.257 is 25.7 hundredths and becomes
    // 0.25, and 12.9 keV becomes 12 keV, stored as 0.012. Rounding would have given 0.26 and
    // 0.013.
    params->PEdit()->setText("0.257");
    params->EnergyEdit()->setText("12.9");
    params->AcceptValues();
    EXPECT_EQ(p.ExpTransform, 1);
    EXPECT_DOUBLE_EQ(p.ExpTransformP, 0.25);
    EXPECT_DOUBLE_EQ(p.EnergyThreshold, 0.012);

    form->OpenParameters();
    params = OpenWindow<TParametersForm>("Form7");
    ASSERT_NE(params, nullptr);
    params->PEdit()->setText("1.5"); // outside 0..1: the earlier value stays
    params->EnergyEdit()->setText("0.5");
    params->AcceptValues();
    EXPECT_DOUBLE_EQ(p.ExpTransformP, 0.25);
    EXPECT_DOUBLE_EQ(p.EnergyThreshold, 0.012);

    // Both parameters are set straight to the end of their range, p to 1 and the threshold to 1
    // keV. The outward arrows must then leave the edits alone; the inward clicks and the typed
    // values after them, one of them no number, are dropped by Cancel.
    p.ExpTransformP = 1.0;
    p.EnergyThreshold = 0.001;
    form->OpenParameters();
    params = OpenWindow<TParametersForm>("Form7");
    ASSERT_NE(params, nullptr);
    params->PUp()->click();
    EXPECT_EQ(params->PEdit()->text(), "1");
    params->EnergyDown()->click();
    EXPECT_EQ(params->EnergyEdit()->text(), "1");
    params->EnergyUp()->click();
    params->PDown()->click();
    params->PEdit()->setText("0.29");
    params->EnergyEdit()->setText("x");
    QTest::mouseClick(params->findChild<QPushButton*>("Button2"), Qt::LeftButton); // Cancel
    EXPECT_DOUBLE_EQ(p.ExpTransformP, 1.0);
    EXPECT_DOUBLE_EQ(p.EnergyThreshold, 0.001);
}

TEST(LumenarHiddenRun, ProgressWindowStandsInForTheMainForm)
{
    TLumenarTestFolder folder;
    TMessageRecorder recorder;
    // The recorder and the spy exist before the run starts, so an early message or end is not
    // missed. The program keeps a reference to the session, so the session is declared first and
    // destroyed after it.
    TLumenarSession session(folder.Path(), CommandLineWords("/opt/suite/bin/Lumenar CN=2 VI=0 CALC=1 NMIN=0 NMAX=1"),
                            TEdition::English);
    TLumenarProgram program(session, folder.File("Lumenar.ini"));
    QSignalSpy finished(&program, &TLumenarProgram::Finished);
    ASSERT_TRUE(program.Start());
    EXPECT_EQ(program.MainForm(), nullptr);
    ASSERT_NE(program.Progress(), nullptr);
    EXPECT_TRUE(program.Progress()->isVisible());
    EXPECT_EQ(program.Progress()->windowTitle(), "Physical spectrum calculation");
    ASSERT_TRUE(WaitFor([&] { return finished.count() > 0; }));
    EXPECT_EQ(finished[0][0].toInt(), 0);
    EXPECT_EQ(program.Progress()->Trials()->text(), "20000");
    EXPECT_TRUE(recorder.Messages().empty());
    TDbConnection orvellas = folder.Open(B::OrvellasDB);
    EXPECT_TRUE(OrvellasTable::Has(orvellas, Example::WaterConfig));
    EXPECT_TRUE(QFile::exists(folder.File("Lumenar.ini")));
}

// The window's place is saved as the user moves the window: a Lumenar killed right after the move
// starts where it was left.
TEST_F(LumenarForms, DISABLED_MoveThenKilled)
{
    // This case runs in a process of its own that gets killed, so it is disabled and skips itself
    // unless the test below started it.
    if (!TestKill::InChild())
        GTEST_SKIP() << "run by LumenarForms.AMovedWindowSurvivesAKillRightAfterTheMove";
    Start("CN=2 ON=2 NMIN=0 NMAX=1");
    form->setGeometry(QRect(QPoint(60, 50), form->size()));
    // The condition is never true: WaitFor serves as a pause of three times PauseMs, during which
    // events go on and the delayed save can happen. Without it the kill would come first.
    WaitFor([] { return false; }, 3 * TSettingsKeeper::PauseMs); // saved once the move pauses
    const QRect shown = form->normalGeometry();
    // Two lines go to the parent: the folder, then x, y, width and height. It reads them as
    // lines[0] and lines[1].
    TestKill::Tell({folder.Path(), QStringLiteral("%1 %2 %3 %4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())});
    // Ends the process without closing the form, so the placement in the file must come from the
    // save after the move.
    TestKill::Now();
}

TEST_F(LumenarForms, AMovedWindowSurvivesAKillRightAfterTheMove)
{
    const QStringList lines = TestKill::RunCase("LumenarForms.DISABLED_MoveThenKilled");
    ASSERT_EQ(lines.size(), 2);
    const QStringList shown = lines[1].split(u' '); // where the window was when it was killed
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0], "60");
    EXPECT_EQ(shown[1], "50");
    WWindowPlacement placement;
    ASSERT_TRUE(ReadPlacementFile(QDir(lines[0]).filePath("Lumenar.ini"), placement));
    EXPECT_EQ(placement.rcNormalPosition.Left, 60);
    EXPECT_EQ(placement.rcNormalPosition.Top, 50);
    // The file stores edges, not sizes: the right edge is 60 plus the width the child told, the
    // lower edge 50 plus its height.
    EXPECT_EQ(placement.rcNormalPosition.Right, 60 + shown[2].toInt());
    EXPECT_EQ(placement.rcNormalPosition.Bottom, 50 + shown[3].toInt());
    QDir(lines[0]).removeRecursively(); // the killed program left it behind
}

} // namespace
