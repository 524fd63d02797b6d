// Every command of Srcbook's main window and the Ok of its add dialogs, run once as a user runs them
// (the action behind the menu item, the shortcut and the pop-up item), with the effect on the file,
// the windows or the settings; files that are not calibration-source files are refused and kept;
// cell editors take Up, Down and a double click; closing with changes offers save, discard or
// going on; the window fits a 1366x768 screen.

#include "ActivityDialogs.h"
#include "SrcbookMainForm.h"
#include "SrcbookTestFolder.h"

#include "Clipboard.h"
#include "IniFile.h"
#include "MessageBox.h"
#include "ObjectStorage.h"
#include "SuiteVersion.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

using namespace srcbook;

namespace {

// Answers the next modal window of the application once it is up (closing it with one of its
// own buttons).
class CmdModal {
public:
    // Polls for the window instead of waiting for it: a command that opens a modal dialog does not
    // return until the dialog closes, so the answer has to come from a timer that fires while the
    // command is still running. The object must therefore exist before the command is triggered.
    explicit CmdModal(std::function<void(QWidget&)> answer) : FAnswer(std::move(answer))
    {
        // An empty function means no window is expected; the timer stays off and Seen stays empty.
        if (!FAnswer)
            return;
        FTimer.setInterval(5);
        // The connection has no context object but ends with FTimer, a member of this object, so
        // the captured this cannot outlive it.
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            // The window is not up yet, so the next tick, 5 ms later, looks again.
            if (!w)
                return;
            // Stopped before the answer runs, because the answer may process events itself;
            // another tick would then answer the same window twice.
            FTimer.stop();
            // The name is taken before the answer, which usually closes the window and may end its
            // life.
            Seen = w->objectName();
            FAnswer(*w);
        });
        FTimer.start();
    }
    // Object name of the answered window, empty as long as none was seen. Read it before this
    // object goes out of scope.
    QString Seen;

private:
    std::function<void(QWidget&)> FAnswer;
    QTimer FTimer;
};

// Presses a button found by its object name. The assertion returns from this helper alone, so
// after a missing button the caller goes on with its next line.
void CmdClick(QWidget& window, const char* button)
{
    auto* b = window.findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    b->click();
}

// Whether a cell editor of the tree is open on its current cell.
bool Editing(const QTreeWidget* tree)
{
    // The view returns an open cell editor as the widget of its index, and null for a cell that
    // has none.
    const QWidget* editor = tree->indexWidget(tree->currentIndex());
    return editor && editor->isVisible();
}

// Sets the language back to English when the test ends, also when an assertion returns early. The
// language belongs to one instance shared by the whole program, so a switch would otherwise carry
// over into tests that compare English texts.
struct CmdLanguageBack
{
    ~CmdLanguageBack() { TSrcbookLanguage::Instance().SetLanguage(TLanguage::English); }
};

// One run: the example file open in a window, its files and messages answered.
struct CmdRun {
    // The three references point to objects of the current round, which are declared before the
    // run and so outlive it.
    TSrcbookFolder& folder;
    TMainSrcbook& window;
    TMessageRecorder& messages;
    // modal is filled in after the command has returned; modalText is free for a dialog step to
    // keep something for the check, as the dialog is closed by then.
    QString modal, modalText;
    // Looks up the active window at each call, so after a command that opens a file the checks see
    // the new window. It needs an open file window, as the pointer is not tested.
    TEtFileFrame& Frame() { return *window.ActiveFrame(); }
    TSourceStorage& Storage() { return Frame().Document().Storage(); }
    // Found by name anew each time, so no pointer is kept over a command that changes the storage
    // or switches the window.
    TSourceSet* Point() { return Storage().GetSetByName(QStringLiteral("Point sources")); }
    TStandartSource* Source(const char* name) { return Point()->GetSourceByName(QString::fromLatin1(name)); }
    // A row is named by its kind and the path down to it: set, source, nuclide. Parts that do not
    // apply are null, and the last number is -1.
    void SelectSource(const char* name) { Frame().Select({{TRowKind::Source, Point(), Source(name), nullptr, -1}}); }
    void SelectSet() { Frame().Select({{TRowKind::Set, Point(), nullptr, nullptr, -1}}); }
    // File windows open after the preparation and before the command, so that checks can count
    // relative to it: a new file gives windows + 1, a close windows - 1.
    int windows = 0;
};

// The example file open in a shown window of a size a user has.
std::unique_ptr<TMainSrcbook> CmdShownWindow(TSrcbookFolder& folder)
{
    auto window = std::make_unique<TMainSrcbook>(QStringList{folder.src}, folder.ini, folder.dir.path());
    window->resize(1100, 700);
    window->show();
    // Runs the events the show has queued, as callers ask for the active frame or the sub-windows
    // straight away.
    QApplication::processEvents();
    return window;
}

// One row of the command table. prepare runs before the windows are counted and the actions
// updated, modal runs inside the command while its dialog is up, and check runs after the command
// has returned. prepare and modal may be null; check is called without a test and must be set.
struct CmdCase {
    const char* action;
    std::function<void(CmdRun&)> prepare;
    std::function<void(CmdRun&, QWidget&)> modal;
    std::function<void(CmdRun&)> check;
};

// Runs a table of commands, one row per round, on a fresh folder and window. An action may have
// several rows, as actAddNuclide has for an accepted and a refused activity. A separate pass first
// compares the table with the window's own actions, so a new action without a row fails the test.
TEST(SrcbookCommands, EveryCommandOfTheMainWindowDoesWhatItSays)
{
    CmdLanguageBack language;
    // Opens the example file again in a window of its own; without the true it would be loaded
    // into the open window. Commands that arrange or close several windows need the two.
    const auto secondWindow = [](CmdRun& r) { r.window.OpenEtalonFile(r.folder.src, true); };
    // Qt lists sub-windows in order of creation by default, so index 0 is the file opened at the
    // start and index 1 the one from secondWindow.
    const auto subs = [](CmdRun& r) { return r.window.Mdi()->subWindowList(); };
    const CmdCase cases[] = {
        // File
        {"actNew", nullptr, nullptr,
         [](CmdRun& r) {
             EXPECT_EQ(r.window.Children().size(), r.windows + 1);
             EXPECT_EQ(r.window.ActiveFrame()->Document().Storage().SetsCount(), 0);
         }},
        {"actOpen",
         [](CmdRun& r) {
             QFile::copy(r.folder.src, r.folder.dir.filePath("copy.src"));
             // Takes the place of the file dialog. The capture refers to the run object itself and
             // not to the parameter, so it is still good after this step has returned.
             r.window.ChooseOpenFile = [&r] { return r.folder.dir.filePath("copy.src"); };
         },
         nullptr,
         [](CmdRun& r) {
             EXPECT_EQ(r.window.Children().size(), r.windows + 1);
             // The window keeps an absolute path, so the expected one is made absolute before
             // comparing.
             EXPECT_EQ(r.window.ActiveChild()->FilePath(), QFileInfo(r.folder.dir.filePath("copy.src")).absoluteFilePath());
             EXPECT_EQ(r.Storage().SetsCount(), 2);
         }},
        {"actSave", [](CmdRun& r) { r.Point()->Geometry = QStringLiteral("Saved geometry"); r.Frame().SetModified(); }, nullptr,
         [](CmdRun& r) {
             EXPECT_FALSE(r.Frame().Modified());
             // Loaded again from disk: the storage in memory holds the new geometry whether or not
             // the save wrote anything.
             EXPECT_EQ(TSourceStorage::Load(r.folder.src)->GetSetByName("Point sources")->Geometry, "Saved geometry");
         }},
        {"actSaveAll",
         [=](CmdRun& r) {
             secondWindow(r);
             // Both windows are marked as changed, so saving the active one alone would leave the
             // other marked and fail the check.
             for (TEChildWindow* c : r.window.Children())
                 c->EtFileFrame()->SetModified();
         },
         nullptr,
         [](CmdRun& r) {
             for (TEChildWindow* c : r.window.Children())
                 EXPECT_FALSE(c->EtFileFrame()->Modified());
         }},
        {"actSaveAs", [](CmdRun& r) { r.window.ChooseSaveFile = [&r] { return r.folder.dir.filePath("as.src"); }; }, nullptr,
         [](CmdRun& r) {
             EXPECT_TRUE(QFileInfo(r.folder.dir.filePath("as.src")).isFile());
             EXPECT_EQ(r.window.ActiveChild()->FilePath(), QFileInfo(r.folder.dir.filePath("as.src")).absoluteFilePath());
         }},
        {"actExit", nullptr, nullptr, [](CmdRun& r) { EXPECT_FALSE(r.window.isVisible()); }},
        // Edit
        {"actDelete",
         [](CmdRun& r) {
             r.SelectSource("R1");
             // The answer is queued ahead, because the question comes up inside the command.
             r.messages.Answer(mbYes);
         },
         nullptr, [](CmdRun& r) { EXPECT_EQ(r.Source("R1"), nullptr); }},
        {"actAddSourceSet", nullptr,
         [](CmdRun&, QWidget& w) {
             w.findChild<QLineEdit*>("edtSourceSetName")->setText("Petri dishes");
             // Typed into the box rather than picked, so the geometry need not be in its list.
             w.findChild<QComboBox*>("cbbGeometry")->setEditText("Petri dish");
             CmdClick(w, "btnOk");
         },
         [](CmdRun& r) {
             EXPECT_EQ(r.modal, "AddSourceSetForm");
             ASSERT_NE(r.Storage().GetSetByName("Petri dishes"), nullptr);
             EXPECT_EQ(r.Storage().GetSetByName("Petri dishes")->Geometry, "Petri dish");
         }},
        {"actAddSource", [](CmdRun& r) { r.SelectSet(); },
         [](CmdRun&, QWidget& w) {
             w.findChild<QLineEdit*>("edtSourceName")->setText("R3");
             CmdClick(w, "btnOk");
         },
         [](CmdRun& r) { EXPECT_NE(r.Source("R3"), nullptr); }},
        {"actAddNuclide", [](CmdRun& r) { r.SelectSource("R2"); },
         [](CmdRun&, QWidget& w) {
             w.findChild<QComboBox*>("cbbNuclide")->setEditText("Am-241");
             w.findChild<QLineEdit*>("ceActivity")->setText("500");
             CmdClick(w, "btnOk");
         },
         [](CmdRun& r) {
             // R2 starts without nuclides, so a count of 1 is the one just added; the refused case
             // below expects 0 for the same reason.
             ASSERT_EQ(r.Source("R2")->NuclideCount(), 1);
             EXPECT_EQ(r.Source("R2")->GetNuclideByIdx(0)->Name, "Am-241");
             EXPECT_EQ(r.Source("R2")->GetNuclideByIdx(0)->Activity, 500);
         }},
        // An activity beyond the largest one is refused with the limit named; the dialog stays
        // until cancelled and adds nothing.
        {"actAddNuclide", [](CmdRun& r) { r.SelectSource("R2"); },
         [](CmdRun& r, QWidget& w) {
             w.findChild<QComboBox*>("cbbNuclide")->setEditText("Am-241");
             w.findChild<QLineEdit*>("ceActivity")->setText("1E20");
             CmdClick(w, "btnOk");
             // Noted while the dialog is up; by the time of the check it is gone in either case.
             r.modalText = w.isVisible() ? "stayed" : "closed";
             // The refused Ok left the dialog open, and the command returns once it is closed, so
             // Cancel has to follow.
             CmdClick(w, "btnCancel");
         },
         [](CmdRun& r) {
             EXPECT_EQ(r.modalText, "stayed");
             EXPECT_EQ(r.Source("R2")->NuclideCount(), 0);
             // Asserted before the text is read, since index 0 needs a message to be there. 1E20
             // lies above the limit of 1E18 that the text must name.
             ASSERT_EQ(r.messages.Messages().size(), 1u);
             EXPECT_TRUE(r.messages.Texts()[0].contains("1E18")) << r.messages.Texts()[0].toStdString();
         }},
        {"actDuplicate", [](CmdRun& r) { r.SelectSource("R1"); }, nullptr,
         [](CmdRun& r) { EXPECT_EQ(r.Point()->SourceCount(), 3); }},
        {"actCopy", [](CmdRun& r) { r.SelectSource("R1"); }, nullptr,
         [](CmdRun& r) {
             ASSERT_TRUE(TObjectStorage::ClipboardHasList());
             EXPECT_EQ(TObjectStorage::LoadListFromClipboard().GetOneobjName(), "R1");
             // Still the two sources of the example: copying takes nothing out of the set, unlike
             // the cut below.
             EXPECT_EQ(r.Point()->SourceCount(), 2);
         }},
        {"actCut", [](CmdRun& r) { r.SelectSource("R1"); }, nullptr,
         [](CmdRun& r) {
             EXPECT_TRUE(TObjectStorage::ClipboardHasList());
             EXPECT_EQ(r.Source("R1"), nullptr);
         }},
        {"actPaste",
         [](CmdRun& r) {
             r.SelectSource("R1");
             // Each round starts with a clipboard of its own, so a source is copied first to give
             // the paste something to insert. R1 is still in the set, so the pasted one appears as
             // "Copy R1".
             r.Frame().Copy();
             r.window.UpdateActions();
         },
         nullptr, [](CmdRun& r) { EXPECT_NE(r.Source("Copy R1"), nullptr); }},
        {"actEdit",
         [](CmdRun& r) {
             r.Frame().ExpandAll(true);
             // Editing starts on the current cell, not on the selection, so the row is made
             // current with its column.
             r.Frame().Tree()->setCurrentItem(r.Frame().ItemOf({TRowKind::Source, r.Point(), r.Source("R1"), nullptr, -1}), 0);
             r.window.UpdateActions();
         },
         nullptr, [](CmdRun& r) { EXPECT_TRUE(Editing(r.Frame().Tree())); }},
        {"actExpand", [](CmdRun& r) { r.SelectSet(); }, nullptr,
         [](CmdRun& r) { EXPECT_TRUE(r.Frame().ItemOf({TRowKind::Set, r.Point(), nullptr, nullptr, -1})->isExpanded()); }},
        {"actCollapse",
         [](CmdRun& r) {
             // Expanded first; on a tree that was closed from the start the check would pass
             // without the command doing anything.
             r.Frame().ExpandAll(true);
             r.SelectSet();
         },
         nullptr,
         [](CmdRun& r) { EXPECT_FALSE(r.Frame().ItemOf({TRowKind::Set, r.Point(), nullptr, nullptr, -1})->isExpanded()); }},
        {"actExpandAll", nullptr, nullptr,
         [](CmdRun& r) {
             EXPECT_TRUE(r.Frame().ItemOf({TRowKind::Source, r.Point(), r.Source("R1"), nullptr, -1})->isExpanded());
         }},
        {"actCollapseAll", [](CmdRun& r) { r.Frame().ExpandAll(true); }, nullptr,
         [](CmdRun& r) { EXPECT_FALSE(r.Frame().ItemOf({TRowKind::Set, r.Point(), nullptr, nullptr, -1})->isExpanded()); }},
        {"actSelectAll", nullptr, nullptr, [](CmdRun& r) { EXPECT_GE(r.Frame().Selection().size(), 2u); }},
        {"actMoveUp", [](CmdRun& r) { r.SelectSource("R2"); }, nullptr,
         [](CmdRun& r) { EXPECT_EQ(r.Point()->GetSourceByIndex(0)->SourceName, "R2"); }},
        {"actMoveDown", [](CmdRun& r) { r.SelectSource("R1"); }, nullptr,
         [](CmdRun& r) { EXPECT_EQ(r.Point()->GetSourceByIndex(1)->SourceName, "R1"); }},
        {"actEditGeometries", nullptr,
         [](CmdRun&, QWidget& w) {
             auto* list = w.findChild<QListWidget*>("ListBox");
             // Guards the selection of row 0: an empty list would have nothing to select.
             ASSERT_GT(list->count(), 0);
             list->setCurrentRow(0);
             CmdClick(w, "btnOk");
         },
         [](CmdRun& r) { EXPECT_EQ(r.modal, "ListEditForm"); }},
        {"actEditMaterials", nullptr, [](CmdRun&, QWidget& w) { CmdClick(w, "btnCancel"); },
         [](CmdRun& r) { EXPECT_EQ(r.modal, "ListEditForm"); }},
        // Settings
        {"actLanguageRussian", nullptr, nullptr,
         [](CmdRun& r) {
             // The language outlives the window of this round. The next row sets Russian itself
             // and ends in English, so later rows can look for English words such as
             // "recalculate".
             EXPECT_TRUE(TSrcbookLanguage::Instance().Russian());
             EXPECT_EQ(r.window.Action("actOpen")->text(), "Открыть");
         }},
        {"actLanguageEnglish", [](CmdRun&) { TSrcbookLanguage::Instance().SetLanguage(TLanguage::Russian); }, nullptr,
         [](CmdRun& r) { EXPECT_EQ(r.window.Action("actOpen")->text(), "Open"); }},
        {"actSettings", nullptr, [](CmdRun&, QWidget& w) { CmdClick(w, "btnClose"); },
         [](CmdRun& r) { EXPECT_EQ(r.modal, "FSettings"); }},
        {"actPassport", nullptr, [](CmdRun&, QWidget& w) { CmdClick(w, "btnOk"); },
         [](CmdRun& r) {
             EXPECT_EQ(r.modal, "frmPassportProperties");
             // Ok marks the file as changed even though nothing was typed in the dialog.
             EXPECT_TRUE(r.Frame().Modified());
         }},
        // Additional
        {"actCalcActivity",
         [](CmdRun& r) {
             TStandartSource* r1 = r.Source("R1");
             r.Frame().ExpandAll(true);
             // The dialog works on the current nuclide, so the first one of R1 is made current;
             // the tree is expanded beforehand.
             r.Frame().Tree()->setCurrentItem(r.Frame().ItemOf({TRowKind::Nuclide, r.Point(), r1, r1->GetNuclideByIdx(0), -1}));
         },
         [](CmdRun&, QWidget& w) { CmdClick(w, "btnExit"); }, [](CmdRun& r) { EXPECT_EQ(r.modal, "CalcActivity"); }},
        // After a calculation, leaving asks whether the whole set is recalculated: Cancel keeps the
        // dialog, Yes recalculates the set to the calculation date.
        {"actCalcActivity",
         [](CmdRun& r) {
             TStandartSource* r1 = r.Source("R1");
             r.Frame().ExpandAll(true);
             r.Frame().Tree()->setCurrentItem(r.Frame().ItemOf({TRowKind::Nuclide, r.Point(), r1, r1->GetNuclideByIdx(0), -1}));
         },
         [](CmdRun& r, QWidget& w) {
             // The cast gives access to SetCalculationMoment, which the plain widget lacks, and
             // confirms that the right dialog is up.
             auto* calc = qobject_cast<TCalcActivity*>(&w);
             ASSERT_NE(calc, nullptr);
             // Dates count in days: 365 after the set's own date is a year of decay, enough to
             // lower the activity.
             calc->SetCalculationMoment(r.Point()->AttDate() + 365);
             CmdClick(w, "btnCalc");
             // Cancel is queued for the first Exit and Yes for the second. Whether the dialog
             // stayed is noted between the two, as after Yes it is closed.
             r.messages.Answer(mbCancel);
             CmdClick(w, "btnExit");
             r.modalText = w.isVisible() ? "stayed" : "closed";
             r.messages.Answer(mbYes);
             CmdClick(w, "btnExit");
         },
         [](CmdRun& r) {
             EXPECT_EQ(r.modalText, "stayed") << "Cancel keeps the dialog";
             ASSERT_EQ(r.messages.Messages().size(), 2u) << "asked at each leaving";
             EXPECT_TRUE(r.messages.Texts()[1].contains("recalculate")) << r.messages.Texts()[1].toStdString();
             EXPECT_LT(r.Source("R1")->GetNuclideByIdx(0)->Activity, 1000) << "the set decayed by a year";
             EXPECT_TRUE(r.Frame().Modified());
         }},
        {"actConvertActivity", nullptr,
         [](CmdRun& r, QWidget& w) {
             // 3.7E10 Bq are 1 Ci by definition. The check asks for a result other than "0", which
             // a field left untouched or rounded away would show.
             w.findChild<QLineEdit*>("edtBq")->setText("37000000000");
             CmdClick(w, "btnBqtoCi");
             r.modalText = w.findChild<QLineEdit*>("edtCi")->text();
             CmdClick(w, "btnClose");
         },
         [](CmdRun& r) { EXPECT_NE(r.modalText, "0"); }},
        // Window
        {"actCascade", secondWindow, nullptr,
         [=](CmdRun& r) { EXPECT_NE(subs(r)[0]->pos(), subs(r)[1]->pos()); }},
        {"actTileHorizontally", secondWindow, nullptr,
         [=](CmdRun& r) { EXPECT_EQ(subs(r)[0]->width(), r.window.Mdi()->viewport()->width()); }},
        {"actTileVertically", secondWindow, nullptr,
         [=](CmdRun& r) { EXPECT_EQ(subs(r)[0]->height(), r.window.Mdi()->viewport()->height()); }},
        {"actClose", nullptr, nullptr,
         [](CmdRun& r) {
             // Closed windows are deleted later, and processEvents does not deliver such deletions
             // by itself. They are sent here so that the count no longer includes the closed
             // window.
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             EXPECT_EQ(r.window.Children().size(), r.windows - 1);
         }},
        {"actCloseAll", secondWindow, nullptr,
         [](CmdRun& r) {
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             EXPECT_TRUE(r.window.Children().isEmpty());
         }},
        {"actMinimize", nullptr, nullptr, [=](CmdRun& r) { EXPECT_TRUE(subs(r)[0]->isMinimized()); }},
        {"actMinimizeAll", secondWindow, nullptr,
         [=](CmdRun& r) {
             for (QMdiSubWindow* w : subs(r))
                 EXPECT_TRUE(w->isMinimized());
         }},
        {"actRestore", secondWindow, nullptr,
         [=](CmdRun& r) { EXPECT_TRUE(r.window.Mdi()->activeSubWindow()->isMaximized()); }},
        {"actRestoreAll",
         [=](CmdRun& r) {
             secondWindow(r);
             // Both windows are minimised first, so that the command has something to restore.
             for (QMdiSubWindow* w : subs(r))
                 w->showMinimized();
         },
         nullptr,
         [=](CmdRun& r) {
             // Restored means the normal state: a window that came back maximised fails as well.
             for (QMdiSubWindow* w : subs(r))
                 EXPECT_FALSE(w->isMinimized() || w->isMaximized());
         }},
        // Help
        {"actAbout", nullptr,
         [](CmdRun& r, QWidget& w) {
             // Read while the dialog is open, as the label goes with it.
             r.modalText = w.findChild<QLabel*>("lblVersion")->text();
             CmdClick(w, "btnOk");
         },
         [](CmdRun& r) { EXPECT_TRUE(r.modalText.endsWith(QString::fromLatin1(kSuiteVersion))) << r.modalText.toStdString(); }},
    };
    {
        // Every named action of the window is in the table.
        TMemoryClipboard clipboard;
        TSrcbookFolder folder;
        TMainSrcbook window({folder.src}, folder.ini, folder.dir.path());
        QStringList missing;
        // The search goes through all levels below the window, so actions owned by menus or tool
        // bars are found too. Names without the "act" prefix are skipped.
        for (const QAction* a : window.findChildren<QAction*>()) {
            const QString name = a->objectName();
            if (name.startsWith(QLatin1String("act"))
                && std::none_of(std::begin(cases), std::end(cases), [&](const CmdCase& c) { return name == QLatin1String(c.action); }))
                missing << name;
        }
        // Compared as one joined string, so that a failure prints the names of the actions without
        // a row.
        EXPECT_EQ(missing.join(u' ').toStdString(), "");
    }
    // Each row gets its own clipboard, messages, folder and window, so no command depends on what
    // an earlier one left. The window is declared last of these and so is destroyed first, while
    // the things it uses still exist.
    for (const CmdCase& c : cases) {
        SCOPED_TRACE(c.action);
        TMemoryClipboard clipboard;
        TMessageRecorder messages;
        TSrcbookFolder folder;
        const std::unique_ptr<TMainSrcbook> shown = CmdShownWindow(folder);
        TMainSrcbook& window = *shown;
        ASSERT_NE(window.ActiveFrame(), nullptr);
        CmdRun run{folder, window, messages, {}, {}, 0};
        if (c.prepare)
            c.prepare(run);
        // Counted after the preparation, which may have opened a second window: closing the active
        // window must then be measured against what was really open.
        run.windows = int(window.Children().size());
        // Whether an action is enabled depends on the selection and the clipboard that the
        // preparation has just changed.
        window.UpdateActions();
        QAction* action = window.Action(QString::fromLatin1(c.action));
        // Actions that the window does not hand out by name are looked for among its children.
        if (!action)
            action = window.findChild<QAction*>(QString::fromLatin1(c.action));
        ASSERT_NE(action, nullptr);
        // Triggering a disabled action does nothing in Qt; without this the check would fail with
        // no hint of the cause.
        ASSERT_TRUE(action->isEnabled());
        {
            // Set up before the trigger, as a modal dialog holds the trigger until it is closed.
            // Rows without a dialog step pass an empty function, which keeps the timer off.
            CmdModal answer(c.modal ? std::function<void(QWidget&)>([&](QWidget& w) { c.modal(run, w); }) : nullptr);
            action->trigger();
            QApplication::processEvents();
            // Copied inside this block, because answer and its name are gone after it.
            run.modal = answer.Seen;
        }
        c.check(run);
        // Closing a changed window asks a question, so the marks are cleared before the round's
        // window goes away. Windows opened by the command are covered too.
        for (TEChildWindow* child : window.Children())
            child->EtFileFrame()->Document().SetModified(false);
    }
}

// The main window names the active file once: with its window maximised or not, and after the
// title changed with the language.
TEST(SrcbookCommands, TheCaptionNamesTheFileOnce)
{
    CmdLanguageBack language;
    TMemoryClipboard clipboard;
    TMessageRecorder messages;
    TSrcbookFolder folder;
    const std::unique_ptr<TMainSrcbook> shown = CmdShownWindow(folder);
    TMainSrcbook& window = *shown;
    ASSERT_FALSE(window.Mdi()->subWindowList().isEmpty());
    QMdiSubWindow* sub = window.Mdi()->subWindowList().front();
    // The steps below use both actions without a test, so a missing one ends the test here.
    ASSERT_NE(window.findChild<QAction*>("actLanguageRussian"), nullptr);
    ASSERT_NE(window.findChild<QAction*>("actLanguageEnglish"), nullptr);
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    // The order matters, as each step starts from the state the one before it left. Qt adds the
    // title of a maximised sub-window to that of the main window, so a caption that also names the
    // file would show it twice. The language changes while maximised, when that addition is in
    // force.
    const Step steps[] = {
        {"opened", [] {}},
        {"restored", [&] { sub->showNormal(); }},
        {"maximised", [&] { sub->showMaximized(); }},
        {"in Russian", [&] { window.findChild<QAction*>("actLanguageRussian")->trigger(); }},
        {"in English", [&] { window.findChild<QAction*>("actLanguageEnglish")->trigger(); }},
        {"restored again", [&] { sub->showNormal(); }},
    };
    const QString name = QFileInfo(folder.src).fileName();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        QApplication::processEvents();
        // Exactly one: 0 means the file is not named, 2 that the caption and the sub-window both
        // name it.
        EXPECT_EQ(window.windowTitle().count(name), 1) << window.windowTitle().toStdString();
    }
}

// A database link that does not connect when the program starts is offered to the link editor;
// still not connected, it is said, and the program goes on without the database.
TEST(SrcbookCommands, AReferenceLinkThatFailsAtStartIsOfferedToTheLinkEditor)
{
    TMemoryClipboard clipboard;
    TMessageRecorder messages;
    TSrcbookFolder folder;
    const QString link = folder.dir.filePath("Broken.udl");
    {
        QFile f(link);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The folder "gone" does not exist. SQLite may create a missing file but not a missing
        // folder, so this link cannot connect.
        f.write(("Provider=SQLite;Data Source=" + folder.dir.filePath("gone/Isotrove.sqlite")).toUtf8());
    }
    {
        TIniFile ini(folder.ini);
        ini.WriteString(QStringLiteral("Environment"), QStringLiteral("DataBase"), link);
        // Written out before the window is made, because the window reads its settings from the
        // file.
        ini.UpdateFile();
    }
    TMainSrcbook window({folder.src}, folder.ini, folder.dir.path());
    // Ready before the show, during which the link editor comes up; Cancel leaves the link as it
    // is.
    CmdModal answer([](QWidget& w) { CmdClick(w, "btCancel"); });
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(answer.Seen, "LinkEditorForm");
    EXPECT_FALSE(window.Context().Data.IsoConnected());
    // Two messages in order: the first asks for the parameters of the link, the second, after the
    // cancelled editor, says it still does not connect.
    ASSERT_EQ(messages.Messages().size(), 2u) << messages.Texts().join("; ").toStdString();
    EXPECT_TRUE(messages.Texts()[0].contains("Broken")) << "the parameters of the link are asked for";
    EXPECT_TRUE(messages.Texts()[1].contains("Broken.udl")) << messages.Texts()[1].toStdString();
    EXPECT_NE(window.ActiveChild(), nullptr) << "the file still opens";
}

// A file that is not there, a folder, or bytes that are no calibration-source file are refused
// with a message naming the file, open no window and stay as they were; reopening one from the
// recent files is refused alike.
TEST(SrcbookCommands, FilesThatAreNotSourceFilesAreRefusedAndKept)
{
    TMemoryClipboard clipboard;
    TMessageRecorder messages;
    TSrcbookFolder folder;
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(57);
    QByteArray noise;
    for (int i = 0; i < 3000; ++i)
        noise.append(char(random() & 0xFF));
    const QString noiseFile = folder.dir.filePath("noise.src");
    {
        QFile f(noiseFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(noise);
    }
    const QString letter = folder.dir.filePath("letter.src");
    {
        QFile f(letter);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Readable text, unlike the noise: this one is refused with the line where reading
        // stopped, not as a foreign kind of file.
        f.write("Dear colleagues,\r\nthe sources are attached.\r\n");
    }
    QDir(folder.dir.path()).mkdir("folder.src");
    // A path and a piece of the message that tells this reason from the others.
    struct Refused {
        QString file;
        const char* said;
    };
    const Refused cases[] = {
        {folder.dir.filePath("missing.src"), "does not exist"},
        {folder.dir.filePath("folder.src"), "folder"},
        {noiseFile, "not a calibration-source file"},
        {letter, "(line 1)"},
    };
    TMainSrcbook window({}, folder.ini, folder.dir.path());
    window.show();
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.said);
        // The recorder lives through all the cases, so it is emptied to count the messages of this
        // file alone.
        messages.Clear();
        const int before = int(window.Children().size());
        window.ChooseOpenFile = [&] { return c.file; };
        window.Action("actOpen")->trigger();
        // Had a window been opened and dropped again, it might still wait for its deletion;
        // sending it first lets the count show what really remains.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window.Children().size(), before) << "no window for a refused file";
        ASSERT_EQ(messages.Messages().size(), 1u);
        EXPECT_TRUE(messages.Texts()[0].contains(c.file)) << messages.Texts()[0].toStdString();
        EXPECT_TRUE(messages.Texts()[0].contains(c.said)) << messages.Texts()[0].toStdString();
        // A refused file must not be offered again under "Reopen".
        EXPECT_FALSE(window.Context().Settings.RecentFiles.contains(QFileInfo(c.file).absoluteFilePath()));
    }
    // A file of the recent files opens again from "Reopen".
    window.OpenEtalonFile(folder.src, true);
    QMenu* reopen = window.findChild<QMenu*>("mnuReopen");
    ASSERT_FALSE(reopen->actions().isEmpty());
    EXPECT_EQ(reopen->actions().first()->text(), QFileInfo(folder.src).absoluteFilePath());
    reopen->actions().first()->trigger();
    // One window from the call above and one from the menu, both on the same file.
    EXPECT_EQ(window.Children().size(), 2);
    // Loaded into the open window, the refused file changes nothing there, and a save keeps it.
    TEChildWindow* child = window.ActiveChild();
    ASSERT_NE(child, nullptr);
    messages.Clear();
    // Called without the second argument, so it loads into the active window and returns that same
    // window even though the file is refused.
    EXPECT_EQ(window.OpenEtalonFile(noiseFile), child);
    EXPECT_EQ(child->FilePath(), QFileInfo(folder.src).absoluteFilePath());
    EXPECT_EQ(child->EtFileFrame()->Document().Storage().SetsCount(), 2);
    // Marked as changed to give the save something to write. It must go to the window's own path:
    // had the refused load left its path behind, this save would overwrite the noise file.
    child->EtFileFrame()->SetModified();
    ASSERT_TRUE(window.SaveChild(child, false));
    QFile f(noiseFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared byte by byte with what was written at the start, which covers both the refusals and
    // the save.
    EXPECT_EQ(f.readAll(), noise);
}

// Up or Down in a cell's editor stores what was typed and moves to the row above or below; a
// double click on a value cell edits it.
TEST(SrcbookCommands, CellEditorsTakeUpDownAndDoubleClicks)
{
    TMemoryClipboard clipboard;
    TMessageRecorder messages;
    TSrcbookFolder folder;
    TMainSrcbook window({folder.src}, folder.ini, folder.dir.path());
    window.resize(1100, 700);
    window.show();
    QApplication::processEvents();
    TEtFileFrame& frame = *window.ActiveFrame();
    frame.ExpandAll(true);
    QTreeWidget* tree = frame.Tree();
    TSourceSet* set = frame.Document().Storage().GetSetByIndex(0);
    TStandartSource* r1 = set->GetSourceByName("R1");
    // Looks the row up at each use, so no tree item is kept over an edit.
    const auto item = [&](int n) { return frame.ItemOf({TRowKind::Nuclide, set, r1, r1->GetNuclideByIdx(n), -1}); };
    const auto editor = [&] {
        QWidget* e = tree->indexWidget(tree->currentIndex());
        // Falls back to the widget with the focus when the view has no editor for the current
        // cell.
        return e ? e : QApplication::focusWidget();
    };

    struct Key {
        const char* what;
        int startNuclide;
        Qt::Key key;
        const char* typed;
        int storedIn;   // the nuclide that takes the value
        int nextNuclide; // the row current afterwards
    };
    // Down from nuclide 0 stores 1111 there and makes row 1 current; Up then starts from row 1,
    // stores 2222 in it and returns to row 0. The value must land in the row that was left, not in
    // the one reached.
    const Key keys[] = {
        {"Down", 0, Qt::Key_Down, "1111", 0, 1},
        {"Up", 1, Qt::Key_Up, "2222", 1, 0},
    };
    for (const Key& k : keys) {
        SCOPED_TRACE(k.what);
        // Column 1 holds the activity. The cell is made current first, because the editor is
        // looked up through the current index.
        tree->setCurrentItem(item(k.startNuclide), 1);
        tree->editItem(item(k.startNuclide), 1);
        auto* edit = qobject_cast<QLineEdit*>(editor());
        ASSERT_NE(edit, nullptr);
        edit->setText(QString::fromLatin1(k.typed));
        QTest::keyClick(edit, k.key);
        // Storing and moving may finish through queued events, so a second pass takes in what the
        // first one posted.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(r1->GetNuclideByIdx(k.storedIn)->Activity, QString::fromLatin1(k.typed).toDouble());
        EXPECT_EQ(tree->currentItem(), item(k.nextNuclide));
        EXPECT_FALSE(Editing(tree));
    }

    // A double click on the activity cell edits it.
    QTreeWidgetItem* nuclide = item(0);
    // The row's rectangle cut with that of column 1 leaves the visible activity cell. Both are in
    // viewport coordinates, so the click goes to the viewport and not to the tree.
    const QRect cell = tree->visualItemRect(nuclide).intersected(tree->visualRect(tree->indexFromItem(nuclide, 1)));
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(Editing(tree));
    EXPECT_EQ(tree->currentIndex().column(), 1);
    // Escape closes the editor without storing anything.
    QTest::keyClick(editor(), Qt::Key_Escape);
    frame.Document().SetModified(false);
}

// Closing a window with changes: Cancel goes on editing, No discards them, Yes saves them.
TEST(SrcbookCommands, ClosingWithChangesSavesDiscardsOrGoesOn)
{
    TMemoryClipboard clipboard;
    TMessageRecorder messages;
    TSrcbookFolder folder;
    struct Answer {
        TMsgButton button;
        bool closes;
        const char* geometryOnDisk;
    };
    // Yes has to come last: all rounds share one folder, and saving replaces the geometry that the
    // two rounds before expect to find on disk.
    const Answer answers[] = {
        {mbCancel, false, "Point, 10 cm"},
        {mbNo, true, "Point, 10 cm"},
        {mbYes, true, "Changed"},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.geometryOnDisk);
        TMainSrcbook window({folder.src}, folder.ini, folder.dir.path());
        // The window is not shown in this test, so the work of its first show is called directly;
        // the active frame is needed right after it.
        window.FirstShow();
        TEtFileFrame* frame = window.ActiveFrame();
        frame->Document().Storage().GetSetByIndex(0)->Geometry = QStringLiteral("Changed");
        // The geometry was set straight in the storage, so the change has to be reported by hand,
        // or closing would not ask.
        frame->SetModified();
        messages.Clear();
        messages.Answer(a.button);
        // close() returns false when the window refuses to close, which is what Cancel must bring
        // about.
        EXPECT_EQ(window.close(), a.closes);
        ASSERT_EQ(messages.Messages().size(), 1u);
        EXPECT_TRUE(messages.Texts()[0].contains("Point sources.src")) << messages.Texts()[0].toStdString();
        EXPECT_EQ(messages.Messages()[0].Buttons, mbYesNoCancel);
        EXPECT_EQ(TSourceStorage::Load(folder.src)->GetSetByIndex(0)->Geometry, a.geometryOnDisk);
        // The frame is touched again only where the window stayed open; after a close it may be
        // gone. Clearing the mark avoids a second question when the window is destroyed.
        if (!a.closes)
            frame->Document().SetModified(false);
    }
}

// Started by Dovazovizi on a 1366x768 screen the window lies wholly on the screen's free area.
TEST(SrcbookCommands, TheWindowFitsTheScreen)
{
    TMemoryClipboard clipboard;
    TSrcbookFolder folder;
    TMainSrcbook window({folder.src, QStringLiteral("0")}, folder.ini, folder.dir.path());
    // Larger than the screen in both directions and moved past its top left corner, so both size
    // and position have to be corrected at the show.
    window.resize(3000, 2000);
    window.move(-50, -50);
    window.show();
    QApplication::processEvents();
    const QRect free = window.screen()->availableGeometry();
    // Measured with the window's frame and title bar, against the screen without task bars; the
    // client area alone could fit while the title bar lies outside.
    EXPECT_TRUE(free.contains(window.frameGeometry())) << "free " << free.width() << "x" << free.height();
    window.ActiveFrame()->Document().SetModified(false);
}

} // namespace
