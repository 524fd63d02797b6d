// Wendal's windows over the session: the main form through an interactive run (the two choosers,
// Calculate, the chart and its Log-Y switch, Save, the results browser).

#include "WendalDialogs.h"
#include "WendalMainForm.h"
#include "WendalTestSetup.h"

#include "ExampleDatabases.h"
#include "MessageBox.h"
#include "OpenWindows.h"
#include "PlacementKept.h"
#include "ProgramForms.h"
#include "QtWarnings.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QPushButton>
#include <QTableWidget>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The stages unlock one another: a spectrum enables the matrix button, a matrix enables Calculate,
// and a calculation enables Save and Log-Y. The test therefore cannot be reordered, and it stops
// at once where a failed stage would make the later ones meaningless.
TEST(WendalForms, InteractiveRunThroughTheWindows)
{
    TProgramTestFolder folder(WendalLinks());
    int n = 0;
    PrepareWendalFolder(folder, n);
    TMessageRecorder recorder;
    TWendalSession session(folder.Path(), QStringList{QStringLiteral("Wendal")}, TEdition::English);
    ASSERT_TRUE(session.Create());
    TWendalMainForm form(session, folder.File("Wendal.ini"));
    form.show();
    QApplication::processEvents();
    auto* spectrumButton = Find<QPushButton>(&form, "Button1");
    auto* matrixButton = Find<QPushButton>(&form, "Button5");
    auto* calculate = Find<QPushButton>(&form, "Button7");
    auto* save = Find<QPushButton>(&form, "Button9");
    auto* logY = Find<QPushButton>(&form, "Button14");
    ASSERT_TRUE(spectrumButton && matrixButton && calculate && save && logY);
    EXPECT_TRUE(spectrumButton->isEnabled());
    EXPECT_FALSE(matrixButton->isEnabled());
    EXPECT_EQ(Find<QLabel>(&form, "LabelDetector")->text(), "None");

    // The call returns with the chooser still open, so the test can look the window up and act in
    // it as a user would.
    form.OpenSpectrumChooser();
    auto* spectra = OpenWindow<TSpectrumChooser>();
    ASSERT_NE(spectra, nullptr);
    EXPECT_EQ(spectra->Grid()->item(0, 1)->text(), "Point source; 25 cm; Lead collimator type 1");
    spectra->Act();
    // Let pending events run before the labels and buttons are read, so that they show the outcome
    // of the choice.
    QApplication::processEvents();
    EXPECT_EQ(Find<QLabel>(&form, "LabelSpectrum")->text(), "Loaded");
    EXPECT_NE(Find<QLabel>(&form, "LabelDetector")->text(), "None");
    ASSERT_TRUE(matrixButton->isEnabled());

    form.OpenMatrixChooser();
    auto* matrices = OpenWindow<TMatrixChooser>();
    ASSERT_NE(matrices, nullptr);
    EXPECT_TRUE(matrices->TopText()->text().startsWith("Set of matrices for detector "));
    EXPECT_EQ(matrices->Grid()->item(0, 1)->text(), "Test analyzer");
    matrices->Act();
    QApplication::processEvents();
    EXPECT_EQ(Find<QLabel>(&form, "LabelMatrix")->text(), "Loaded from d1a9.mtx");
    ASSERT_TRUE(calculate->isEnabled());

    // Recording starts before Calculate, so Qt's warnings from the first plot count as well as
    // those from the axis switches below.
    suite::test::TQtWarningRecorder warnings;
    form.ClickCalculate();
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(logY->isEnabled());
    // One point per channel: empty channels stay in the series on the linear axis too.
    EXPECT_EQ(form.Series()->count(), TestChannels);
    form.ClickLogY();
    EXPECT_TRUE(form.LogarithmicAxis());
    // The button names the scale that the next click brings, so it reads "Lin" while the axis is
    // logarithmic.
    EXPECT_EQ(logY->text(), "Lin");
    const auto vertical = form.Series()->chart()->axes(Qt::Vertical);
    // Switching must take the old axis off the chart and the series, not just add the new one. A
    // linear axis left behind would give two vertical axes here, or three attached to the series
    // instead of one horizontal and one vertical.
    ASSERT_EQ(vertical.size(), 1);
    EXPECT_EQ(vertical[0]->type(), QAbstractAxis::AxisTypeLogValue);
    EXPECT_EQ(form.Series()->attachedAxes().size(), 2);

    form.ClickLogY();
    EXPECT_FALSE(form.LogarithmicAxis());
    // The spectrum has empty channels: neither axis may be handed them while the other is shown.
    form.ClickLogY();
    // The fourth click ends the second round trip: logarithmic, linear, logarithmic, linear. A
    // fault that shows only when an axis is used again would come up here.
    form.ClickLogY();
    // Events are processed before the warnings are taken, so that complaints raised while the
    // chart repaints are included.
    QApplication::processEvents();
    const QStringList complaints = warnings.Take();
    EXPECT_TRUE(complaints.isEmpty()) << complaints.join(u'\n').toStdString();

    form.ClickSave();
    // Once the result is stored the button goes off, so the same calculation is not offered for
    // saving twice.
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(QFile::exists(folder.File("eff.txt")));

    form.OpenBrowser();
    auto* browser = OpenWindow<TResultsBrowser>();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->Grid()->item(0, 2)->text(), "Test analyzer");
    ASSERT_TRUE(browser->ActionButton()->isEnabled());
    // The answer has to be lined up before Act, because the question is asked while Act runs.
    recorder.Answer(mbYes);
    browser->Act();
    EXPECT_FALSE(browser->ActionButton()->isEnabled());
    browser->close();
    form.close();
    EXPECT_TRUE(QFile::exists(folder.File("Wendal.ini")));
}

// Every menu item and button of the main form once, in the order a user meets them, each with what
// it did to the windows, the spectrum or the databases.
TEST(WendalForms, EveryCommandOfTheMainFormOnce)
{
    TProgramTestFolder folder(WendalLinks());
    int n = 0;
    PrepareWendalFolder(folder, n);
    TMessageRecorder recorder;
    TWendalSession session(folder.Path(), QStringList{QStringLiteral("Wendal")}, TEdition::English);
    ASSERT_TRUE(session.Create());
    TWendalMainForm window(session, folder.File("Wendal.ini"));
    TWendalMainForm* form = &window;
    QSignalSpy closed(form, &TWendalMainForm::Closed);
    form->show();
    QApplication::processEvents();
    // Does nothing if the window is not open: the step's Done has already reported that, and the
    // remaining steps still run.
    const auto closeWindow = [](const char* name) {
        if (QDialog* w = OpenWindow<QDialog>(name))
            w->close();
        QApplication::processEvents();
    };
    // Control is the object name of the menu item or button, Done is checked right after the
    // command, and After, which may be empty, prepares the window for the next step. The order
    // matters: Button5 needs the spectrum accepted after Button1, Button7 needs the matrix,
    // Button14 and Button9 need the calculated result, and Button10 clears the spectrum, so it
    // follows them all. Exit1 closes the form and must stay last.
    const struct
    {
        const char* Control;
        std::function<bool()> Done;
        std::function<void()> After;
    } steps[] = {
        {"SpectrumTemplatesDB1", [] { return OpenWindow<TResultsBrowser>("Form5") != nullptr; }, [&] { closeWindow("Form5"); }},
        {"About1", [] { return OpenWindow<QDialog>("Form9") != nullptr; }, [&] { closeWindow("Form9"); }},
        {"Button1", [] { return OpenWindow<TSpectrumChooser>("Form8") != nullptr; },
         [] {
             OpenWindow<TSpectrumChooser>("Form8")->Act();
             QApplication::processEvents();
         }},
        {"Button5", [] { return OpenWindow<TMatrixChooser>("Form6") != nullptr; },
         [] {
             OpenWindow<TMatrixChooser>("Form6")->Act();
             QApplication::processEvents();
         }},
        {"Button7", [&] { return form->Series()->count() == TestChannels; }, {}},
        {"Button14", [&] { return form->LogarithmicAxis(); }, {}},
        {"Button9", [&] { return QFile::exists(folder.File("eff.txt")); }, {}},
        {"Button10", [&] { return Find<QLabel>(form, "LabelSpectrum")->text() == "Not loaded"; }, {}},
        {"Exit1", [&] { return closed.count() == 1; }, {}},
    };
    for (const auto& step : steps) {
        // Names the control in a failure message, since the same check serves the whole table.
        SCOPED_TRACE(step.Control);
        RunCommand(form, step.Control);
        EXPECT_TRUE(step.Done());
        if (step.After)
            step.After();
    }
    EXPECT_TRUE(QFile::exists(folder.File("Wendal.ini")));
}

// The window's place is saved as the user moves the window: a Wendal killed right after the move
// starts where it was left.
TEST(WendalForms, DISABLED_MoveThenKilled)
{
    // GoogleTest leaves out tests with the DISABLED_ prefix unless asked for them. If they are
    // asked for directly, this one skips itself, because it ends by killing its own process.
    if (!TestKill::InChild())
        GTEST_SKIP() << "run by WendalForms.AMovedWindowSurvivesAKillRightAfterTheMove";
    TProgramTestFolder folder(WendalLinks());
    TMessageRecorder recorder;
    TWendalSession session(folder.Path(), QStringList{QStringLiteral("Wendal")}, TEdition::English);
    ASSERT_TRUE(session.Create());
    // The placement file comes from PlacementKept, not from this test's folder, so that the
    // process that outlives the kill can find it under the same name.
    TWendalMainForm form(session, PlacementKept::File("Wendal"));
    // The form is never closed, so only a save made during the move itself can have written the
    // place.
    PlacementKept::MoveThenKill(form);
}

TEST(WendalForms, AMovedWindowSurvivesAKillRightAfterTheMove)
{
    // The first argument must match the suite and name of the test above, prefix included, and the
    // second the name it passes to PlacementKept::File. Rename them together.
    PlacementKept::Expect("WendalForms.DISABLED_MoveThenKilled", "Wendal");
}

} // namespace
