// Kernmat's windows over the session: the main form through a whole interactive run (choosers,
// Calculate, Save, the browser) and the warning on closing with an unsaved matrix.

#include "KernmatDialogs.h"
#include "KernmatMainForm.h"

#include "ExampleDatabases.h"
#include "MessageBox.h"
#include "OpenWindows.h"
#include "PlacementKept.h"
#include "ProgramForms.h"
#include "ResponseTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QSignalSpy>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <functional>

using B = SuiteSchema::TSuiteBase;

namespace {

const std::vector<B> KernmatLinks = {B::Detectors, B::Analyzers, B::ResMatrices, B::AppSpecsDB, B::Configs};

class KernmatForms : public ::testing::Test
{
protected:
    KernmatForms()
    {
        TDbConnection db = folder.Open(B::Detectors);
        ResponseLibrary::Store(db, Example::HpgeDetector, Grid(8, 0.02, 0.2, false), GaussianPoints(8));
    }

    TProgramTestFolder folder{KernmatLinks};
    TMessageRecorder recorder;
};

// Follows one matrix from the choosers to its deletion in the browser. The steps build on each
// other: each button's state is checked where the previous step should have changed it.
TEST_F(KernmatForms, InteractiveRunThroughTheWindows)
{
    // Declared before the form that refers to it, so the form is destroyed first.
    TKernmatSession session(folder.Path(), QStringList{QStringLiteral("Kernmat")}, TEdition::English);
    ASSERT_TRUE(session.Create());
    TKernmatMainForm form(session, folder.File("Kernmat.ini"));
    form.show();
    QApplication::processEvents();
    auto* calculate = Find<QPushButton>(&form, "Button3");
    auto* save = Find<QPushButton>(&form, "Button4");
    auto* reset = Find<QPushButton>(&form, "Button5");
    ASSERT_TRUE(calculate && save && reset);
    // Nothing is chosen yet; the button becomes available only once both a detector and an
    // analyzer are set.
    EXPECT_FALSE(calculate->isEnabled());
    EXPECT_EQ(Find<QLabel>(&form, "LabelMatrix")->text(), "Not calculated");

    form.OpenDetectorChooser();
    auto* detectors = OpenWindow<TDetectorChooser>();
    ASSERT_NE(detectors, nullptr);
    EXPECT_EQ(detectors->Grid()->item(1, 3)->text(), "No");
    // Only one detector had a response stored by the fixture. This row has none, so the chooser
    // must refuse it, while the row selected next is accepted.
    detectors->SelectRow(2);
    EXPECT_FALSE(detectors->ActionButton()->isEnabled()) << "no response: cannot be chosen";
    detectors->SelectRow(1);
    ASSERT_TRUE(detectors->ActionButton()->isEnabled());
    detectors->Act();
    QApplication::processEvents();

    form.OpenAnalyzerChooser();
    auto* analyzers = OpenWindow<TAnalyzerChooser>();
    ASSERT_NE(analyzers, nullptr);
    EXPECT_EQ(analyzers->Grid()->item(0, 2)->text(), "8192");
    EXPECT_EQ(analyzers->Grid()->item(0, 3)->text(), "0.5");
    EXPECT_EQ(analyzers->Grid()->rowCount(), 19);
    analyzers->Act();
    QApplication::processEvents();
    EXPECT_EQ(Find<QLabel>(&form, "LabelAnalyzer")->text(), "Analyzer 8192 channels");
    ASSERT_TRUE(calculate->isEnabled());

    form.ClickCalculate();
    // No events are processed in between, so ClickCalculate has to return with the calculation
    // finished and its result shown.
    EXPECT_EQ(Find<QLabel>(&form, "LabelMatrix")->text(), "Calculated");
    EXPECT_TRUE(save->isEnabled());
    // The matrix already belongs to the current choice, so there is nothing new to calculate.
    EXPECT_FALSE(calculate->isEnabled());
    // The main window must be usable again and the progress window hidden once the rows are done.
    EXPECT_TRUE(form.centralWidget()->isEnabled());
    EXPECT_FALSE(form.Progress()->isVisible());
    // The size comes from the response, not from the analyzer's 8192 channels: the grid ends at
    // 0.2 MeV and a channel is 0.5 keV wide, so 20000 / 50 = 400.
    EXPECT_EQ(form.Progress()->Rows()->text(), "400 of 400");
    // The window's caption whole beside the title bar's icon and buttons (a window manager draws it
    // bold), never elided.
    QFont caption = form.Progress()->font();
    caption.setBold(true);
    EXPECT_EQ(form.Progress()->windowTitle(), "Response matrix calculation (400 x 400)");
    EXPECT_GE(form.Progress()->minimumWidth(), QFontMetrics(caption).horizontalAdvance(form.Progress()->windowTitle()) + 100);


    form.ClickSave();
    EXPECT_EQ(Find<QLabel>(&form, "LabelMatrix")->text(), "Saved in ResMatrices.mdb");
    EXPECT_FALSE(save->isEnabled());
    // Detector 1 and analyzer 1 give the name d1a1.mtx.
    EXPECT_TRUE(QFile::exists(folder.File("DRMatrix/d1a1.mtx")));

    // Resetting clears the form only: the saved matrix must still be listed by the browser opened
    // next.
    form.ClickReset();
    form.OpenBrowser();
    auto* browser = OpenWindow<TMatrixBrowser>();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->Grid()->item(0, 3)->text(), "400 x 400");
    ASSERT_TRUE(browser->ActionButton()->isEnabled());
    // Set before Act, because the question is asked and answered inside that call.
    recorder.Answer(mbYes);
    browser->Act();
    // The only matrix is gone, so the browser has nothing left to act on, and the file must go
    // together with its row.
    EXPECT_FALSE(browser->ActionButton()->isEnabled());
    EXPECT_FALSE(QFile::exists(folder.File("DRMatrix/d1a1.mtx")));
    browser->close();
    form.close();
    EXPECT_TRUE(QFile::exists(folder.File("Kernmat.ini")));
}

// Every menu item and button of the main form once, in the order a user meets them, each with what
// it did to the windows, the matrix or the databases.
TEST_F(KernmatForms, EveryCommandOfTheMainFormOnce)
{
    TKernmatSession session(folder.Path(), QStringList{QStringLiteral("Kernmat")}, TEdition::English);
    ASSERT_TRUE(session.Create());
    TKernmatMainForm window(session, folder.File("Kernmat.ini"));
    TKernmatMainForm* form = &window;
    // Attached before any command runs, so that the last step can count exactly one Closed signal.
    QSignalSpy closed(form, &TKernmatMainForm::Closed);
    form->show();
    QApplication::processEvents();
    const auto closeWindow = [](const char* name) {
        // A window that didn't open is passed over; the step's own check has already reported it.
        if (QDialog* w = OpenWindow<QDialog>(name))
            w->close();
        QApplication::processEvents();
    };
    // Control is the object name of a menu item or button, Done tells whether it took effect, and
    // After tidies up or finishes the choice. The order matters: Button3 needs the choices made
    // after Button1 and Button2, and Button4 needs the matrix of Button3.
    const struct
    {
        const char* Control;
        std::function<bool()> Done;
        std::function<void()> After;
    } steps[] = {
        {"DetectorResponseDB1", [] { return OpenWindow<TMatrixBrowser>("Form6") != nullptr; }, [&] { closeWindow("Form6"); }},
        {"About1", [] { return OpenWindow<QDialog>("Form9") != nullptr; }, [&] { closeWindow("Form9"); }},
        {"Button1", [] { return OpenWindow<TDetectorChooser>("Form4") != nullptr; },
         [] {
             auto* chooser = OpenWindow<TDetectorChooser>("Form4");
             chooser->SelectRow(1);
             chooser->Act();
             QApplication::processEvents();
         }},
        {"Button2", [] { return OpenWindow<TAnalyzerChooser>("Form2") != nullptr; },
         [] {
             OpenWindow<TAnalyzerChooser>("Form2")->Act();
             QApplication::processEvents();
         }},
        {"Button3", [&] { return Find<QLabel>(form, "LabelMatrix")->text() == "Calculated"; }, {}},
        {"Button4", [&] { return QFile::exists(folder.File("DRMatrix/d1a1.mtx")); }, {}},
        {"Button5", [&] { return Find<QLabel>(form, "LabelMatrix")->text() == "Not calculated"; }, {}},
        {"Exit1", [&] { return closed.count() == 1; }, {}},
    };
    for (const auto& step : steps) {
        // Adds the control's name to a failure, since all steps share the same check.
        SCOPED_TRACE(step.Control);
        RunCommand(form, step.Control);
        EXPECT_TRUE(step.Done());
        // Steps without a follow-up hold an empty function, and calling one would throw.
        if (step.After)
            step.After();
    }
    EXPECT_TRUE(QFile::exists(folder.File("Kernmat.ini")));
}

// Tries both answers to the warning: rejecting it keeps the form open, accepting it closes the
// form and drops the matrix.
TEST_F(KernmatForms, ClosingWithAnUnsavedMatrixAsksFirst)
{
    TKernmatSession session(folder.Path(), QStringList{QStringLiteral("Kernmat")}, TEdition::English);
    ASSERT_TRUE(session.Create());
    // The choices are made in the session before the form exists, so no chooser window is needed.
    ASSERT_TRUE(session.ChooseDetector(Example::HpgeDetector));
    ASSERT_TRUE(session.ChooseAnalyzer(Example::Analyzer));
    TKernmatMainForm form(session, folder.File("Kernmat.ini"));
    bool closed = false;
    QObject::connect(&form, &TKernmatMainForm::Closed, [&] { closed = true; });
    form.show();
    form.ClickCalculate();
    form.close();
    // close() must come back with the form still open and the warning showing; the answer is given
    // from here.
    auto* warning = OpenWindow<TKernmatWarningForm>();
    ASSERT_NE(warning, nullptr);
    EXPECT_FALSE(closed);
    warning->reject();
    QApplication::processEvents();
    EXPECT_TRUE(form.isVisible());
    // A rejected warning must not count as an answer for later: the second close has to ask again.
    form.close();
    warning = OpenWindow<TKernmatWarningForm>();
    ASSERT_NE(warning, nullptr);
    warning->accept();
    QApplication::processEvents();
    EXPECT_TRUE(closed);
    // An unsaved matrix lies in DRMatrix as a .part file, so none may remain after the form
    // closes.
    EXPECT_EQ(QDir(folder.File("DRMatrix")).entryList({"*.part"}, QDir::Files), QStringList()) << "the unsaved matrix is discarded";
    EXPECT_TRUE(QFile::exists(folder.File("Kernmat.ini"))) << "the placement is kept on the Yes path too";
}

// The window's place is saved as the user moves the window: a Kernmat killed right after the move
// starts where it was left.
TEST_F(KernmatForms, DISABLED_MoveThenKilled)
{
    // Covers a run that includes disabled tests: outside the child process the kill would end the
    // whole test program.
    if (!TestKill::InChild())
        GTEST_SKIP() << "run by KernmatForms.AMovedWindowSurvivesAKillRightAfterTheMove";
    TKernmatSession session(folder.Path(), QStringList{QStringLiteral("Kernmat")}, TEdition::English);
    ASSERT_TRUE(session.Create());
    TKernmatMainForm form(session, PlacementKept::File("Kernmat"));
    PlacementKept::MoveThenKill(form);
}

TEST_F(KernmatForms, AMovedWindowSurvivesAKillRightAfterTheMove)
{
    // The child is started by the full name of the test above, so renaming that test means
    // changing this string too.
    PlacementKept::Expect("KernmatForms.DISABLED_MoveThenKilled", "Kernmat");
}

} // namespace
