// Quillet's windows, offscreen: a run through the buttons of the main form, the Attention window,
// the detector chooser, the response browser, the parameters window, the edits and the hidden run's
// progress window.

#include "QuilletDialogs.h"
#include "QuilletMainForm.h"
#include "QuilletProgram.h"
#include "QuilletTestFolder.h"

#include "ExampleDatabases.h"
#include "MessageBox.h"
#include "OpenWindows.h"
#include "PlacementKept.h"
#include "ProgramForms.h"
#include "NumericEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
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
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>

#include "DialogExits.h"

#include <gtest/gtest.h>

#include <functional>

using B = SuiteSchema::TSuiteBase;

namespace {

// Finds a series by its name, since the form keeps its series private. The names "Grid", "Calc"
// and "Approx" are therefore relied on here, and renaming one in the form means changing these
// tests.
QXYSeries* Series(QChartView* view, const char* name)
{
    for (QAbstractSeries* s : view->chart()->series())
        if (s->name() == QLatin1String(name))
            return qobject_cast<QXYSeries*>(s);
    ADD_FAILURE() << name;
    return nullptr;
}

// The session, the program, its main form, the test folder and the recorder that answers message
// boxes come from the base class; this class only fixes the program's name.
class QuilletForms : public TProgramForms<TQuilletTestFolder, TQuilletSession, TQuilletProgram>
{
protected:
    void Start(const QString& keys) { StartProgram(QStringLiteral("Quillet"), keys); }
};

// Follows one run from start to close: inputs open, inputs locked while calculating, results
// waiting for Save or Reset, then the starting state again. Each click depends on the state the
// one before it left.
TEST_F(QuilletForms, KeyedStartRunsThroughTheButtonsAndShowsTheContinuum)
{
    // The trial limits are in thousands. NMAX=1 is below the edit's lower limit of 100, and the
    // log further down reports 100000 trials for a point, which is that limit.
    Start("DN=1 DT=\"\" VI=1 CALC=0 NP=3 EMIN=200 EMAX=1500 NMIN=0 NMAX=1");
    auto* calculate = Find<QPushButton>(form, "Button2");
    auto* save = Find<QPushButton>(form, "Button1");
    auto* reset = Find<QPushButton>(form, "Button4");
    auto* load = Find<QPushButton>(form, "Button5");
    auto* chart = Find<QChartView>(form, "Chart1");
    EXPECT_EQ(form->windowTitle(), "Quillet - Detector response generator");
    // The window fits a 1366 x 768 screen with its title bar and a panel; the menus have mnemonics.
    EXPECT_LE(form->width(), 1366);
    EXPECT_LE(form->height(), 700);
    for (const QAction* menu : form->menuBar()->actions())
        EXPECT_TRUE(menu->text().startsWith(u'&')) << menu->text().toStdString();
    EXPECT_EQ(Find<QLabel>(form, "LabelDetector")->text(), "HPGe coaxial");
    EXPECT_EQ(Find<QLabel>(form, "LabelDetector")->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_TRUE(calculate->isEnabled());
    EXPECT_FALSE(load->isEnabled()); // a keyed start keeps its detector
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(Find<QLineEdit>(form, "Edit6")->text(), "3");
    // Before a run the chart shows the grid: three bars.
    EXPECT_EQ(chart->chart()->title(), "Energy grid");
    // The whole grid is one line series in which each bar takes three points, so three energies
    // give nine.
    EXPECT_EQ(Series(chart, "Grid")->count(), 3 * 3);

    // The click only starts the run and returns while it is going on, which is why the locked
    // inputs can be checked before the wait below.
    QTest::mouseClick(calculate, Qt::LeftButton);
    EXPECT_FALSE(session->Idle());
    EXPECT_FALSE(Find<QLineEdit>(form, "Edit3")->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(form, "CheckBox1")->isEnabled());
    // Save becomes available when the run has ended with results, so it serves as the sign that
    // the calculation is over.
    ASSERT_TRUE(WaitFor([&] { return save->isEnabled(); }));
    EXPECT_TRUE(reset->isEnabled());
    EXPECT_FALSE(calculate->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>(form, "Edit3")->isEnabled()); // the inputs wait for Reset
    EXPECT_NE(Find<QLabel>(form, "LabelEfficiencyFep")->text(), "0.00");
    EXPECT_NE(Find<QLabel>(form, "LabelRegion1")->text(), "0.00");
    const QString memo = Find<QPlainTextEdit>(form, "Memo1")->toPlainText();
    EXPECT_TRUE(memo.contains("Point 3 from 3 (1500 keV) => 100000 trials for ")) << memo.toStdString();
    EXPECT_TRUE(memo.contains("Time left: "));
    EXPECT_TRUE(memo.contains("Calculation completed: 3 points calculated for "));
    EXPECT_EQ(chart->chart()->title(), "Continuum, 1/MeV");
    // The form has a linear and a logarithmic energy axis. Only one may be visible at a time, or
    // the chart would show two scales for the same energies.
    int energyAxes = 0;
    for (QAbstractAxis* axis : chart->chart()->axes(Qt::Horizontal))
        energyAxes += axis->isVisible() ? 1 : 0;
    EXPECT_EQ(energyAxes, 1);
    EXPECT_GT(Series(chart, "Calc")->count(), 1000);
    EXPECT_GT(Series(chart, "Approx")->count(), 1000);
    // The grid series is emptied during a run, because its bars and the continuum share one chart.
    EXPECT_EQ(Series(chart, "Grid")->count(), 0);

    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_FALSE(save->isEnabled());
    // The result is read through a connection of the test's own, so it must have reached the
    // database and not only the session.
    TDbConnection detectors = folder.Open(B::Detectors);
    EXPECT_EQ(QuilletResponseTables::Read(detectors, Example::HpgeDetector)->PointsDone(), 3);

    // Reset after saving asks nothing and shows the grid again.
    QTest::mouseClick(reset, Qt::LeftButton);
    // Form6 is the Attention window, which guards unsaved results. Here they have just been saved,
    // so Reset goes through at once.
    EXPECT_EQ(OpenWindow<QDialog>("Form6"), nullptr);
    EXPECT_TRUE(calculate->isEnabled());
    EXPECT_TRUE(Find<QLineEdit>(form, "Edit3")->isEnabled());
    EXPECT_EQ(Find<QLabel>(form, "LabelEfficiencyFep")->text(), "0.00");
    EXPECT_EQ(chart->chart()->title(), "Energy grid");

    QSignalSpy closed(form, &TQuilletMainForm::Closed);
    form->close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(folder.Text("Quillet.log").contains("\r\nLog ended: "));
    EXPECT_TRUE(folder.Text("Quillet.ini").startsWith("[0,1,"));
}

// Every menu item, button and box of the main form once, in the order a user meets them, each with
// what it did to the windows, the run or the databases.
TEST_F(QuilletForms, EveryCommandOfTheMainFormOnce)
{
    // No detector is named, so the load button is enabled and the first step can choose one. A
    // start with DN would leave it disabled.
    Start("");
    const auto set = [this](const char* edit, const char* text) { Find<QLineEdit>(form, edit)->setText(text); };
    // Closes the window if it is open, then lets the queued events run, so that the next step does
    // not meet a window that is still going away.
    const auto closeWindow = [](const char* name) {
        if (QDialog* w = OpenWindow<QDialog>(name))
            w->close();
        QCoreApplication::processEvents();
    };
    auto* save = Find<QPushButton>(form, "Button1");
    QSignalSpy closed(form, &TQuilletMainForm::Closed);
    // The order of the steps matters. Calculate needs the detector chosen in the first step, Save
    // needs that run's results, and Reset after Save asks nothing. The terminated run then leaves
    // unsaved results, so Exit has something to ask about.
    const struct
    {
        const char* Control;
        std::function<void()> Before;
        std::function<bool()> Done;
        std::function<void()> After;
    } steps[] = {
        {"Button5", {}, [] { return OpenWindow<TDetectorChooser>("Form3") != nullptr; },
         [] {
             auto* chooser = OpenWindow<TDetectorChooser>("Form3");
             // This picks the HPGe detector, the one the Save step looks for. Index 1 of the grid
             // itself is the NaI detector in the chooser test, so SelectRow and the grid's own
             // indices count differently.
             chooser->SelectRow(1);
             chooser->Act();
         }},
        {"Open1", {}, [] { return OpenWindow<TResponseBrowser>("Form4") != nullptr; }, [&] { closeWindow("Form4"); }},
        {"Settings", {}, [] { return OpenWindow<TParametersForm>("Form7") != nullptr; }, [&] { closeWindow("Form7"); }},
        {"About1", {}, [] { return OpenWindow<QDialog>("Form2") != nullptr; }, [&] { closeWindow("Form2"); }},
        {"CheckBox1", {}, [this] { return !Find<QCheckBox>(form, "CheckBox1")->isChecked(); }, {}},
        {"CheckBox2", {}, [this] { return !Find<QCheckBox>(form, "CheckBox2")->isChecked(); }, {}},
        {"CheckBox3", {}, [this] { return !Find<QCheckBox>(form, "CheckBox3")->isChecked(); }, {}},
        {"Button6", {}, [this] { return !form->LogarithmicAxis(); }, {}},
        {"Button2",
         [&] {
             set("Edit6", "2");
             set("Edit3", "300");
             set("Edit5", "600");
             set("Edit4", "0");
             set("Edit1", "1");
         },
         [&] { return WaitFor([&] { return save->isEnabled(); }) && session->Result()->PointsDone() == 2; }, {}},
        {"Button1", {},
         [&] {
             // Save is judged twice: by the stored response, seen through a separate connection,
             // and by the button, which is disabled again once nothing is left to save.
             TDbConnection detectors = folder.Open(B::Detectors);
             return QuilletResponseTables::Has(detectors, Example::HpgeDetector) && !save->isEnabled();
         },
         {}},
        {"Button4", {}, [&] { return !session->HasResults() && Find<QPushButton>(form, "Button2")->isEnabled(); }, {}},
        {"Button3",
         [&] {
             set("Edit4", "100000");
             set("Edit1", "100000");
             // Both limits are 100000 thousand, a hundred million trials for a point, so the run
             // is still going when Terminate is clicked. The answer must be given beforehand,
             // because the question is asked during the click.
             RunCommand(form, "Button2");
             recorder.Answer(mbYes);
         },
         [&] {
             // Termination is not immediate: after the Yes the session needs the event loop until
             // it is idle. The last message is checked, since earlier steps may have left others.
             return WaitFor([&] { return session->Idle(); }) && !recorder.Messages().empty() &&
                    recorder.Messages().back().Text == "Do you want to terminate the calculation ?";
         },
         {}},
        {"Exit1", {}, [&] { return OpenWindow<QDialog>("Form6") != nullptr && closed.count() == 0; },
         [&] {
             // Button2 is looked up inside the Attention window, where it means Yes. The main
             // form's Button2 is Calculate.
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
    // Exit alone closed nothing, as its step checked; the one signal comes from the Yes in the
    // Attention window.
    EXPECT_EQ(closed.count(), 1);
}

// Covers the ways to lose a result: closing during a run, terminating, resetting and closing
// afterwards. Nothing may be dropped before the user has agreed to it.
TEST_F(QuilletForms, AttentionGuardsUnsavedResultsOnResetAndClose)
{
    Start("DN=2 NP=2 EMIN=300 EMAX=600 NMIN=0 NMAX=1");
    auto* save = Find<QPushButton>(form, "Button1");
    QSignalSpy closed(form, &TQuilletMainForm::Closed);
    form->ClickCalculate();
    // While the calculation runs a close is refused without a word; Terminate asks first.
    form->close();
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(OpenWindow<QDialog>("Form6"), nullptr);
    // The recorder answers the next message box, so the answer has to be set before the click that
    // opens it.
    recorder.Answer(mbNo);
    form->ClickTerminate();
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_EQ(recorder.Messages()[0].Caption, "Quillet: Confirm");
    EXPECT_EQ(recorder.Messages()[0].Text, "Do you want to terminate the calculation ?");
    ASSERT_TRUE(WaitFor([&] { return save->isEnabled(); }));
    EXPECT_EQ(session->Result()->PointsDone(), 2); // "No" let it run to its end

    form->ClickReset();
    auto* attention = OpenWindow<QDialog>("Form6");
    ASSERT_NE(attention, nullptr);
    EXPECT_EQ(attention->windowTitle(), "Attention");
    QTest::keyClick(attention, Qt::Key_Escape); // Esc keeps the results
    QCoreApplication::processEvents();
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(session->HasResults());

    // close() returns while the question is still open, so the form has to refuse this close and
    // finish it later, when Yes is clicked. That is why no Closed signal has arrived yet.
    form->close();
    EXPECT_EQ(closed.count(), 0);
    attention = OpenWindow<QDialog>("Form6");
    ASSERT_NE(attention, nullptr);
    QTest::mouseClick(Find<QPushButton>(attention, "Button2"), Qt::LeftButton); // Yes
    QCoreApplication::processEvents();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(folder.Text("Quillet.log").contains("\r\nLog ended: "));
}

// Starts from a response stored for the NaI detector only, so the chooser has one row with a
// response and one without, and the browser has a single entry to delete.
TEST_F(QuilletForms, ChooserLoadsByRowAndBrowserDeletesAfterAsking)
{
    {
        // The response is written before the program starts, and the connection ends with this
        // block, so the windows find the data already in place.
        TDbConnection db = folder.Open(B::Detectors);
        TStoredResponse r;
        r.Detector = Example::NaiDetector;
        r.Emin = 0.0405;
        r.Emax = 3.0;
        r.Energies = {0.0405, 3.0};
        r.Blocks.resize(2);
        QuilletResponseTables::Replace(db, r);
    }
    Start(QString());
    EXPECT_EQ(Find<QLabel>(form, "LabelDetector")->text(), "Not loaded");
    EXPECT_FALSE(Find<QPushButton>(form, "Button2")->isEnabled());
    form->OpenChooser();
    auto* chooser = OpenWindow<TDetectorChooser>("Form3");
    ASSERT_NE(chooser, nullptr);
    QTableWidget* grid = chooser->Grid();
    // The grid is filled up with empty rows to a fixed minimum, so the row count does not tell how
    // many detectors there are.
    EXPECT_EQ(grid->rowCount(), 19); // with the header row: at least 20
    EXPECT_EQ(grid->item(1, 1)->text(), "NaI(Tl) 63x63");
    // This column tells whether a response is stored: Yes for the NaI detector, and an empty text
    // for the HPGe detector in the row above.
    EXPECT_EQ(grid->item(1, 3)->text(), "Yes");
    EXPECT_EQ(grid->item(0, 3)->text(), "");
    // An empty filler row can be selected but has nothing to load, so the action button must stay
    // disabled there.
    chooser->SelectRow(3);
    EXPECT_FALSE(chooser->ActionButton()->isEnabled());
    grid->setCurrentCell(1, 0);
    EXPECT_TRUE(chooser->ActionButton()->isEnabled());
    QTest::mouseClick(chooser->ActionButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(OpenWindow<QDialog>("Form3"), nullptr);
    EXPECT_EQ(Find<QLabel>(form, "LabelDetector")->text(), "NaI(Tl) 63x63");
    EXPECT_TRUE(Find<QPushButton>(form, "Button2")->isEnabled());

    form->OpenBrowser();
    auto* browser = OpenWindow<TResponseBrowser>("Form4");
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->Grid()->item(0, 1)->text(), "NaI(Tl) 63x63");
    // The tables hold MeV and the browser shows whole keV. 0.0405 MeV is 40.5 keV and appears as
    // 40, so the half is not rounded up.
    EXPECT_EQ(browser->Grid()->item(0, 3)->text(), "40 - 3000");
    ASSERT_TRUE(browser->ActionButton()->isEnabled());
    recorder.Answer(mbNo);
    QTest::mouseClick(browser->ActionButton(), Qt::LeftButton);
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_EQ(recorder.Messages()[0].Caption, "Quillet: Confirm");
    EXPECT_EQ(recorder.Messages()[0].Text, "Do you want to delete the response ?");
    EXPECT_EQ(browser->Grid()->item(0, 1)->text(), "NaI(Tl) 63x63");
    recorder.Answer(mbYes);
    QTest::mouseClick(browser->ActionButton(), Qt::LeftButton);
    // After the Yes the cell has no item at all, not one with an empty text. It was the only
    // response, so the button has nothing left to act on.
    EXPECT_EQ(browser->Grid()->item(0, 1), nullptr);
    EXPECT_FALSE(browser->ActionButton()->isEnabled());
    TDbConnection db = folder.Open(B::Detectors);
    EXPECT_FALSE(QuilletResponseTables::Has(db, Example::NaiDetector));
    browser->close();
}

// The parameters window, each threshold changed and the window left by every road: saved, asked
// about, refused on its field or kept, never dropped without a word.
TEST_F(QuilletForms, NoRoadOutOfTheParametersDropsAChangeSilently)
{
    Start("DN=1");
    // The case gives a way to make the window and not a window, so the helper can open a fresh one
    // for each road. Button1 is the button that accepts, and the edits are the three thresholds it
    // changes.
    const std::vector<suite::test::TDialogCase> cases = {
        {"parameters", [this] { return std::make_unique<TParametersForm>(*session, form); }, "Button1", nullptr,
         {{"Edit1"}, {"Edit2"}, {"Edit3"}}},
    };
    suite::test::ExpectNoChangeDroppedSilently(cases);
}

TEST_F(QuilletForms, ParametersAcceptNumbersOnlyAndEditsKeepTheirBounds)
{
    Start("DN=1");
    form->OpenParameters();
    auto* parameters = OpenWindow<TParametersForm>("Form7");
    ASSERT_NE(parameters, nullptr);
    // The window works in keV with two decimals while the session keeps MeV: 100.00 here is
    // ContinuumEmin 0.1, and 150 typed below becomes 0.15.
    EXPECT_EQ(parameters->Edit(0)->text(), "100.00");
    EXPECT_EQ(parameters->Edit(1)->text(), "1300.00");
    EXPECT_EQ(parameters->Edit(2)->text(), "200.00");
    EXPECT_EQ(parameters->findChildren<QLineEdit*>().size(), 3) << "three thresholds and nothing else";
    // Accepting is possible only after a change. A wrong value also counts as one, so it is
    // refused with a message on accepting and not by a disabled button.
    EXPECT_FALSE(parameters->AcceptButton()->isEnabled());
    parameters->Edit(0)->setText("-5");
    ASSERT_TRUE(parameters->AcceptButton()->isEnabled());
    parameters->AcceptValues();
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_EQ(recorder.Messages()[0].Text, "Compton continuum (Emin): invalid value: -5");
    // The refusal leaves the session's value untouched and the window open, so the next value can
    // be typed into the same edit.
    EXPECT_DOUBLE_EQ(session->Parameters().ContinuumEmin, 0.1);
    parameters->Edit(0)->setText("150");
    parameters->AcceptValues();
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(session->Parameters().ContinuumEmin, 0.15);
    EXPECT_DOUBLE_EQ(session->SourceDistance(), DefaultSourceDistance) << "a detector the keys name";
    EXPECT_EQ(OpenWindow<QDialog>("Form7"), nullptr);

    // A number beyond a limit (Emin above Emax 3000, below 1 keV; histories below 100) or text that
    // is no number is refused when the edit is left: the value stays, and the status line names the
    // field and the limit. Nothing is cut to the range silently.
    const struct
    {
        const char* Edit;
        const char* Typed;
        const char* Said;
    } refused[] = {
        {"Edit3", "5000", "Emin (Energy grid, keV): 5000 is refused, it must be at most 3000. The value stays 40."},
        {"Edit3", "0.5", "Emin (Energy grid, keV): 0.5 is refused, it must be at least 1. The value stays 40."},
        {"Edit3", "99999999", "Emin (Energy grid, keV): 99999999 is refused, it must be at most 3000. The value stays 40."},
        {"Edit3", "abc", "Emin (Energy grid, keV): \"abc\" is not a number; the value stays 40."},
        {"Edit1", "-5", "Nmax (Number of trials, thousand): -5 is refused, it must be at least 100. The value stays 10000."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Typed);
        auto* line = Find<QLineEdit>(form, c.Edit);
        // The visible line edit sits inside a TNumericEdit, which holds the limits and the value,
        // so the test goes from the line to its parent to reach Commit.
        auto* edit = qobject_cast<TNumericEdit*>(line->parentWidget());
        ASSERT_NE(edit, nullptr);
        const QString before = line->text();
        line->setText(QString::fromLatin1(c.Typed));
        // Setting the text checks nothing yet. Commit does what leaving the edit does, and a
        // refused text is then replaced by the value that stood there before.
        edit->Commit();
        EXPECT_EQ(line->text(), before);
        EXPECT_EQ(form->statusBar()->currentMessage(), QString::fromUtf8(c.Said));
    }
    // A number taken later, in any edit, takes the old refusal out of the status line.
    auto* emax = Find<QLineEdit>(form, "Edit5");
    // The last refusal came from Edit1 and this number goes into Edit5, so the message must go
    // even when another edit caused it.
    emax->setText("2500");
    qobject_cast<TNumericEdit*>(emax->parentWidget())->Commit();
    EXPECT_EQ(form->statusBar()->currentMessage(), QString());
    // PageUp in the points edit steps by 10; Esc restores the value the edit was entered with.
    auto* points = Find<QLineEdit>(form, "Edit6");
    // Taking the focus fixes the value Esc returns to, here 20. PageUp makes it 30 and typing
    // makes it 7, yet Esc goes back to 20 and not to the 30 in between.
    points->setFocus();
    QTest::keyClick(points, Qt::Key_PageUp);
    EXPECT_EQ(points->text(), "30");
    points->setText("7");
    QTest::keyClick(points, Qt::Key_Escape);
    EXPECT_EQ(points->text(), "20");

    // Log X switches the grid's energy axis.
    EXPECT_TRUE(form->LogarithmicAxis());
    auto* logX = Find<QPushButton>(form, "Button6");
    // The button names the scale a click switches to, not the present one: "Lin X" while the axis
    // is logarithmic.
    EXPECT_EQ(logX->text(), "Lin X");
    QTest::mouseClick(logX, Qt::LeftButton);
    EXPECT_FALSE(form->LogarithmicAxis());
    EXPECT_EQ(logX->text(), "Log X");
}

TEST_F(QuilletForms, HiddenRunShowsOnlyTheProgressWindow)
{
    // The session and the program are built by hand because a hidden run has no main form to work
    // through. The first word stands for the program's path and the keys follow it.
    session = std::make_unique<TQuilletSession>(
        folder.Path(),
        QStringList{"/opt/suite/bin/Quillet", "DN=2", "VI=0", "NP=2", "EMIN=300", "EMAX=600", "NMIN=0", "NMAX=1"},
        TEdition::English);
    program = std::make_unique<TQuilletProgram>(*session, folder.File("Quillet.ini"));
    // The spy is set before Start, so the end of the run cannot slip by unnoticed.
    QSignalSpy done(program.get(), &TQuilletProgram::Finished);
    ASSERT_TRUE(program->Start());
    EXPECT_EQ(program->MainForm(), nullptr);
    TProgressForm* progress = program->Progress();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->windowTitle(), "Quillet: Response calculation");
    QSignalSpy changes(session.get(), &TQuilletSession::ProgressChanged);
    ASSERT_TRUE(WaitFor([&] { return done.count() > 0; }));
    // Status 0 in an unattended run means calculated and saved, so the stored response is checked
    // as well. No message may appear, since nobody is there to answer it.
    EXPECT_EQ(done[0][0].toInt(), 0);
    EXPECT_GE(changes.count(), 3);
    EXPECT_EQ(progress->Calculated()->text(), "2 from 2");
    EXPECT_EQ(progress->Gauge()->value(), 2);
    EXPECT_EQ(progress->CurrentPoint()->text(), "600 keV");
    EXPECT_TRUE(recorder.Messages().empty());
    TDbConnection db = folder.Open(B::Detectors);
    EXPECT_TRUE(QuilletResponseTables::Has(db, Example::NaiDetector));
}

// The window's place is saved as the user moves the window: a Quillet killed right after the move
// starts where it was left.
TEST_F(QuilletForms, DISABLED_MoveThenKilled)
{
    // The DISABLED_ prefix keeps this test out of an ordinary run, and the check skips it when
    // someone runs the disabled tests by hand. Only the child process started by the next test
    // goes further.
    if (!TestKill::InChild())
        GTEST_SKIP() << "run by QuilletForms.AMovedWindowSurvivesAKillRightAfterTheMove";
    TQuilletSession quillet(folder.Path(), CommandLineWords("/opt/suite/bin/Quillet"), TEdition::English);
    TQuilletProgram started(quillet, PlacementKept::File("Quillet"));
    ASSERT_TRUE(started.Start());
    ASSERT_NE(started.MainForm(), nullptr);
    // The process ends here without closing the form, so a place found afterwards must have been
    // written at the move itself and not on the way out.
    PlacementKept::MoveThenKill(*started.MainForm());
}

TEST_F(QuilletForms, AMovedWindowSurvivesAKillRightAfterTheMove)
{
    // The child is chosen by its full test name, given here as text. Renaming the test above
    // without changing this string would leave nothing to run.
    PlacementKept::Expect("QuilletForms.DISABLED_MoveThenKilled", "Quillet");
}

} // namespace
