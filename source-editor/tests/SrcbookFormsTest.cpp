// Srcbook's windows driven as a user drives them: the whole road of a file from Dovazovizi's start
// to the hand-back, later starts, the spectrum program's result.txt, the clipboard, the dialogs,
// and the screenshots of every window in both languages.

#include "ActivityDialogs.h"
#include "ActivityMath.h"
#include "SrcbookNumbers.h"
#include "SettingsDialogs.h"
#include "SourceDialogs.h"
#include "SrcbookInstance.h"
#include "SrcbookLanguage.h"
#include "SrcbookMainForm.h"
#include "SrcbookTestFolder.h"

#include "../../Base/tests/TestLibraries.h"
#include "Clipboard.h"
#include "EventWait.h"
#include "KilledProcess.h"
#include "MessageBox.h"
#include "ProgramStart.h"
#include "Screenshots.h"
#include "SettingsKeeper.h"
#include "TextCodec.h"
#include "TypeIntoBox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSpinBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QTimeEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace srcbook;

namespace {

// Puts the program's language back to English on every way out of a test, also when a failed
// ASSERT returns early. The language lives in one shared instance, so a test that left it Russian
// would change the captions the next tests compare. It is declared before the window so that it is
// destroyed after it.
struct TLanguageGuard
{
    ~TLanguageGuard() { TSrcbookLanguage::Instance().SetLanguage(TLanguage::English); }
};

// Makes the tree row of a source in the first set, the way the frame names rows: kind, set,
// source, nuclide, property. A source row has no nuclide and no property, hence the null pointer
// and -1. The name is looked up in set 0 only, so sources of other sets cannot be reached through
// it.
TRow SourceRowOf(TEtFileFrame& frame, const QString& name)
{
    TSourceSet* set = frame.Document().Storage().GetSetByIndex(0);
    return {TRowKind::Source, set, set->GetSourceByName(name), nullptr, -1};
}

} // namespace

// Follows one file through the whole round: opened with a window handle, a nuclide added, the set
// recalculated to a later date, saved, handed back on closing, then loaded afresh from disk. The
// last checks read the reloaded file, so they prove what was written and not just what the window
// held.
TEST(SrcbookProgram, EditedFileGoesBackToDovazoviziWhenSrcbookCloses)
{
    TLanguageGuard language;
    TMemoryClipboard clipboard;
    TMessageRecorder messages;
    TSrcbookFolder folder;

    // The stand-in Dovazovizi window takes code 4 as Dovazovizi does: from the process it started,
    // UTF-16 ending in its zero, naming an existing file.
    std::vector<QString> received;
    TCopyDataChannel dovazovizi([&](const TCopyDataMessage& m) -> std::int32_t {
        // The null test comes before the size and ending tests because || stops at the first true
        // term, and those terms dereference lpData. cbData has to count the closing zero as well,
        // since it is compared with the full size. A message failing any term returns 1 and is not
        // recorded.
        if (m.dwData != 4 || m.SenderPid != QCoreApplication::applicationPid() || !m.lpData || m.lpData->size() % 2 != 0 ||
            !m.lpData->endsWith(QByteArray(2, '\0')) || m.cbData != static_cast<std::uint32_t>(m.lpData->size()))
            return 1;
        // The last two bytes are the closing UTF-16 zero. They are cut before decoding, otherwise
        // the path would end in a null character and name no file.
        const QString path = DecodeUtf16LE(m.lpData->left(m.lpData->size() - 2));
        if (!QFileInfo(path).isFile())
            return 1;
        // Only a message that passed every test gets here, so the count of received paths checked
        // after closing also vouches for the form of the message.
        received.push_back(path);
        return 0;
    });

    // The window is held by a pointer so that the test can destroy it before reading the file
    // back. The second word is the handle of the channel above, which makes this a start with
    // somewhere to return the file to.
    auto window = std::make_unique<TMainSrcbook>(QStringList{folder.src, QString::number(dovazovizi.Handle())}, folder.ini, folder.dir.path());
    window->FirstShow();
    TEtFileFrame* frame = window->ActiveFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(window->ActiveChild()->FilePath(), folder.src);

    // Add a nuclide to R2 through the dialog, as the command does.
    frame->Select({SourceRowOf(*frame, QStringLiteral("R2"))});
    // Taken from the frame's selection and not from the storage, so the assertion also shows that
    // Select really made R2 the selected source.
    TStandartSource* r2 = frame->SelectedSource();
    ASSERT_TRUE(r2);
    {
        TAddNuclideForm dialog(*frame, r2, window.get());
        auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("cbbNuclide"));
        ASSERT_GT(combo->findText(QStringLiteral("Co-60"), Qt::MatchStartsWith), -1) << "the library's nuclides are offered";
        // The list's entries begin with the nuclide's name and go on after it, so the entry is
        // found by its beginning and its whole text is put into the box. The check of the name
        // further down expects plain Co-60, so BuildNuclide has to cut the rest.
        combo->setEditText(combo->itemText(combo->findText(QStringLiteral("Co-60"), Qt::MatchStartsWith)));
        dialog.findChild<QLineEdit*>(QStringLiteral("ceActivity"))->setText(QStringLiteral("400"));
        dialog.findChild<QDoubleSpinBox*>(QStringLiteral("ceError"))->setValue(4);
        // An empty Problem means the dialog has nothing to refuse. It is asked before
        // BuildNuclide, so that a nuclide is only built from accepted fields.
        ASSERT_EQ(dialog.Problem(), QString());
        ASSERT_TRUE(frame->AddNuclide(r2, dialog.BuildNuclide()));
    }
    EXPECT_EQ(r2->GetNuclideByIdx(0)->Name, QStringLiteral("Co-60"));

    // The calibration set holds Co-60 and Cs-137: decay it by one Co-60 half-life as the library
    // file keeps it (5.27 years there).
    TSourceSet* set = frame->Document().Storage().GetSetByIndex(0);
    TSourceNuclide* co60 = r2->GetNuclideByIdx(0);
    // The half-life is read from the same library file the dialog uses, so the expected factors
    // rest on the program's own number. The 1 % tolerance on the next line only guards the order
    // of size and the unit, seconds.
    const double T = HalfLifeFromLibrary(folder.library, QStringLiteral("Co-60"));
    ASSERT_NEAR(T, 5.27 * SecondsPerYear, 0.01 * SecondsPerYear);
    // Moments are counted in days, so the half-life in seconds is divided by 86400: 5.27 years is
    // about 1925 days. Multiplying by 86400, rounding and dividing again brings the sum to a whole
    // second. Without that the date read back from the file could differ from the one asked for.
    const TDateTime newMoment = std::round((folder.attestation + T / 86400) * 86400) / 86400; // whole seconds, as the file keeps
    {
        TCalcActivity dialog(window->Context(), frame, co60, set, window.get());
        dialog.SetCalculationMoment(newMoment);
        dialog.Calculate();
        ASSERT_TRUE(dialog.Calculated());
        // R2 holds 400 of Co-60, and one half-life leaves 400 / 2 = 200. The label is compared as
        // text, so the rounding for display is checked too.
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lblResActivity"))->text(), QStringLiteral("200"));
        // The answer is set before CloseQuery asks its question. Yes applies the decay to the
        // whole set and not only to the nuclide the dialog was opened for: the checks at the end
        // expect both nuclides of R1 decayed and the set's attestation date moved.
        messages.Answer(mbYes);
        EXPECT_TRUE(dialog.CloseQuery());
    }
    // The moment was rounded, so the time passed is measured again and not taken to be exactly T.
    // Half a second in about 1.66e8 seconds shifts the factor by some 1e-9, far inside the 1e-7
    // allowed for 0.5 below.
    const double elapsed = ValueInDataTime(newMoment) - ValueInDataTime(folder.attestation);
    const double co60Factor = std::exp2(-elapsed / T);
    // Each nuclide decays by its own half-life over the same time. With about 30 years for Cs-137,
    // the 5.27 years leave 2^(-5.27/30), roughly 0.89, so R1's 2400 must not be halved along with
    // the Co-60.
    const double cs137Factor = std::exp2(-elapsed / HalfLifeFromLibrary(folder.library, QStringLiteral("Cs-137")));
    EXPECT_NEAR(co60Factor, 0.5, 1e-7);
    EXPECT_TRUE(frame->Modified());

    // Saved before closing, so that close finds no unsaved changes to ask about and the file
    // handed back already holds the new activities.
    ASSERT_TRUE(window->SaveChild(window->ActiveChild(), false));
    window->close();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front(), folder.src);
    // The window is gone before the file is loaded again, so nothing it still held in memory can
    // stand in for what is on disk.
    window.reset();

    const std::unique_ptr<TSourceStorage> back = TSourceStorage::Load(folder.src);
    const TSourceSet* s = back->GetSetByName(QStringLiteral("Point sources"));
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->GetSourceByName(QStringLiteral("R1"))->GetNuclideByName(QStringLiteral("Co-60"))->Activity, 1000 * co60Factor, 1e-5);
    EXPECT_NEAR(s->GetSourceByName(QStringLiteral("R1"))->GetNuclideByName(QStringLiteral("Cs-137"))->Activity, 2400 * cs137Factor, 1e-5);
    EXPECT_NEAR(s->GetSourceByName(QStringLiteral("R2"))->GetNuclideByName(QStringLiteral("Co-60"))->Activity, 200, 1e-4);
    // The tolerance 1.0 / 86400 is one second expressed in days.
    EXPECT_NEAR(s->AttDate(), newMoment, 1.0 / 86400) << "the new attestation date and time";
    EXPECT_EQ(back->GetSetByName(QStringLiteral("Marinelli"))->AttDate(), folder.attestation) << "other sets keep theirs";
    // No step above copied anything, so the clipboard must still be without a text, which is not
    // the same as holding an empty one.
    EXPECT_EQ(clipboard.Text(), std::nullopt);
}

// Three ways of leaving are tried against one counting channel: a handle of 0, a valid handle with
// no file window left, and a valid handle with a file marked as changed. Only the last, once the
// question is answered No, may raise the count.
TEST(SrcbookProgram, NothingGoesBackWithoutAHandleAWindowOrConsent)
{
    TMemoryClipboard clipboard;
    TSrcbookFolder folder;
    int received = 0;
    TCopyDataChannel dovazovizi([&](const TCopyDataMessage&) {
        ++received;
        return 0;
    });
    {
        TMainSrcbook window({folder.src, QStringLiteral("0")}, folder.ini, folder.dir.path());
        window.FirstShow();
        window.close();
    }
    {
        // The handle is valid here, but all file windows are closed before the program is, so
        // there is no file to hand back.
        TMainSrcbook window({folder.src, QString::number(dovazovizi.Handle())}, folder.ini, folder.dir.path());
        window.FirstShow();
        window.Mdi()->closeAllSubWindows();
        window.close();
    }
    EXPECT_EQ(received, 0);

    // Unsaved changes: Cancel keeps the program and its file open and sends nothing; No (discard the
    // changes) closes it.
    TMessageRecorder messages;
    TMainSrcbook window({folder.src, QString::number(dovazovizi.Handle())}, folder.ini, folder.dir.path());
    window.FirstShow();
    // Only the mark is set and the document itself stays as loaded. That is enough to make close
    // ask, and the file on disk remains the one that is sent after No.
    window.ActiveFrame()->SetModified(true);
    messages.Answer(mbCancel);
    EXPECT_FALSE(window.close());
    EXPECT_EQ(window.Children().size(), 1);
    EXPECT_EQ(received, 0);
    messages.Answer(mbNo);
    EXPECT_TRUE(window.close());
    EXPECT_EQ(received, 1) << "the file on disk goes back";
    // One question for each of the two calls of close: the Cancel did not silence the second one.
    EXPECT_EQ(messages.Texts().size(), 2);
}

TEST(SrcbookProgram, LaterStartsOpenTheirFileInTheRunningInstance)
{
    TMemoryClipboard clipboard;
    TSrcbookFolder folder;
    QTemporaryDir runtime;
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    // The running instance and the later starts find each other through this folder. A temporary
    // one keeps the test apart from a Srcbook the user may have open, and the started programs get
    // the same folder through their environment below.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    {
        TSingleInstance instance(InstanceName);
        ASSERT_TRUE(instance.IsPrimary());
        TMainSrcbook window({folder.src}, folder.ini, folder.dir.path());
        window.FirstShow();
        // The channel is kept until the end of the block because it is what receives the file
        // names of later starts. Were the returned pointer dropped, it would be destroyed at once
        // and the starts below would reach nobody.
        const std::unique_ptr<TCopyDataChannel> channel = ReceiveLaterStarts(window, instance);
        ASSERT_EQ(window.Children().size(), 1);

        const QString other = folder.dir.filePath(QStringLiteral("Other.src"));
        QFile::copy(folder.src, other);
        const QString upper = folder.dir.filePath(QStringLiteral("Upper.SRC"));
        QFile::copy(folder.src, upper);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // The started program gets the offscreen platform so that it needs no display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Upper.SRC goes first. Had it been opened, the count after the loop would be 3, or the
        // last window would not be the only new one.
        for (const QString& file : {upper, other}) {
            QProcess later;
            later.setProcessEnvironment(env);
            later.setWorkingDirectory(folder.dir.path());
            // The file is passed as a bare name and the working directory is set to its folder.
            // The check below expects the full path in the running window, so the name has to be
            // resolved from the later start's folder.
            later.start(QStringLiteral(SUITE_BIN_DIR "/Srcbook"), {QFileInfo(file).fileName()});
            // The running instance lives in this very process, so its events must be served while
            // the later start waits to hand over its file. QProcess::waitForFinished would block
            // them, hence a wait on the state with a limit of 30 seconds.
            ASSERT_TRUE(suite::test::WaitUntil([&] { return later.state() == QProcess::NotRunning; }, 30000));
            EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().constData();
        }
        ASSERT_EQ(window.Children().size(), 2) << "Upper.SRC is not a .src file name; Other.src opened";
        EXPECT_EQ(window.Children().back()->FilePath(), other);
        // Two sets is what the copied example file holds, so the file was loaded and not merely
        // given a window.
        EXPECT_EQ(window.Children().back()->EtFileFrame()->Document().Storage().SetsCount(), 2);

        // A start by Dovazovizi (its handle as the second word) keeps a window of its own, since
        // Dovazovizi takes the file back only from the process it started.
        QProcess fromDovazovizi;
        fromDovazovizi.setProcessEnvironment(env);
        fromDovazovizi.start(QStringLiteral(SUITE_BIN_DIR "/Srcbook"), {other, QStringLiteral("4242")});
        ASSERT_TRUE(fromDovazovizi.waitForStarted(10000));
        // The expected outcome is that the wait runs out: after 1.5 seconds the program is still
        // running with a window of its own. A start that forwards its file exits, as the two above
        // did.
        EXPECT_FALSE(suite::test::WaitUntil([&] { return fromDovazovizi.state() == QProcess::NotRunning; }, 1500));
        EXPECT_EQ(window.Children().size(), 2) << "nothing was forwarded";
        // The program would go on running by itself, so it is ended here, before the temporary
        // folders it uses are removed.
        fromDovazovizi.kill();
        fromDovazovizi.waitForFinished(5000);
    }
    // Restored after the block, when the instance, the window and the channel made with the
    // temporary folder have been destroyed.
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

TEST(SrcbookProgram, RunsWhenTheUserConfigFolderCannotBeMade)
{
    // A read-only home: the settings beside the program serve and the program runs, where the
    // config folder's error used to end it with an uncaught exception.
    EXPECT_TRUE(suite::test::RunsWithoutAConfigFolder(QStringLiteral(SUITE_BIN_DIR "/Srcbook")));
}

TEST(SrcbookProgram, ResultTxtOpensTheConfigurationsFileInRussian)
{
    TLanguageGuard language;
    TMemoryClipboard clipboard;
    TSrcbookFolder folder;
    const QString config = folder.dir.filePath(QStringLiteral("Config/HPGe.cnf"));
    // The Config folder has to exist before the configuration can be written into it.
    QDir().mkpath(QFileInfo(config).absolutePath());
    {
        TIniFile cnf(config);
        // The configuration names the source file without a folder, and the configuration itself
        // lies in the Config subfolder. The window is expected to open folder.src by its full
        // path, so the program must find the folder by itself.
        cnf.WriteString(QStringLiteral("FilePaths"), QStringLiteral("Etalons"), QStringLiteral("Point sources.src"));
        cnf.UpdateFile();
    }
    const QString result = folder.dir.filePath(QStringLiteral("Result.txt"));
    QFile f(result);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Written in the ANSI code page with Windows line ends. The Russian labels survive only if the
    // reader decodes the file by the same code page, and the second line is the one that leads to
    // the configuration.
    f.write(EncodeText(QStringLiteral("Спектр: a.spe\r\nФайл конфигурации: %1\r\n").arg(config), TTextEncoding::Ansi, false, TTextCodec::DefaultAnsi()));
    f.close();

    TMainSrcbook window({result}, folder.ini, folder.dir.path());
    // The constructor alone leaves the language English. The switch to Russian belongs to
    // FirstShow, which is why the same question is asked again right after it.
    EXPECT_FALSE(TSrcbookLanguage::Instance().Russian());
    window.FirstShow();
    EXPECT_TRUE(TSrcbookLanguage::Instance().Russian());
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Редактор файлов эталонов - "))) << window.windowTitle().toStdString();
    // The path must stand in the title exactly once: a count of 0 would mean it is missing, 2 that
    // both the program and the file window added it.
    EXPECT_EQ(window.windowTitle().count(folder.src), 1) << window.windowTitle().toStdString();
    ASSERT_TRUE(window.ActiveChild());
    EXPECT_EQ(window.ActiveChild()->FilePath(), folder.src);
    EXPECT_EQ(window.ActiveFrame()->Tree()->headerItem()->text(0), QStringLiteral("Свойство"));
}

TEST(SrcbookProgram, TheSystemClipboardIsNeverEmptied)
{
    // This test uses the real clipboard of the application and makes no TMemoryClipboard, since
    // the point is what happens to a text that another program left there.
    QClipboard* system = QGuiApplication::clipboard();
    system->setText(QStringLiteral("another program's text"));
    TSrcbookFolder folder;
    {
        TMainSrcbook window({folder.src}, folder.ini, folder.dir.path());
        window.FirstShow();
        TEtFileFrame* frame = window.ActiveFrame();
        // A drag-copy inside the tree goes through the document, not the clipboard.
        TSourceSet* set = frame->Document().Storage().GetSetByIndex(0);
        frame->Select({{TRowKind::Set, set, nullptr, nullptr, -1}});
        // The set is dropped after itself with the last argument true, a copy. The file's two sets
        // become three, which shows the drag really copied before the clipboard is looked at.
        frame->Drop(*frame, TRow{TRowKind::Set, set, nullptr, nullptr, -1}, TEtalonsDocument::TAttach::After, true);
        EXPECT_EQ(frame->Document().Storage().SetsCount(), 3);
        EXPECT_EQ(system->text(), QStringLiteral("another program's text"));
        // The copy changed the document. Clearing the mark lets close go through without a
        // question, for which this test has no answer prepared.
        frame->Document().SetModified(false);
        window.close();
    }
    // Checked once more after the window is destroyed, since a program may also touch the
    // clipboard on its way out.
    EXPECT_EQ(system->text(), QStringLiteral("another program's text"));
}

TEST(SrcbookProgram, CommandsActOnTheSelectedRow)
{
    TMemoryClipboard clipboard;
    TMessageRecorder messages;
    TSrcbookFolder folder;
    TMainSrcbook window({folder.src}, folder.ini, folder.dir.path());
    window.FirstShow();
    TEtFileFrame* frame = window.ActiveFrame();
    TSourceSet* set = frame->Document().Storage().GetSetByIndex(0);
    TStandartSource* r1 = set->GetSourceByName(QStringLiteral("R1"));

    // The Copy caption names the selected object; a pasted copy of R1 lands after it as Copy R1.
    frame->Select({SourceRowOf(*frame, QStringLiteral("R1"))});
    // Captions and enabled states are worked out from the current selection and clipboard when
    // UpdateActions runs. The test calls it after each change, after Select here and after Copy
    // below, before reading a caption.
    window.UpdateActions();
    EXPECT_EQ(window.Action(QStringLiteral("actCopy"))->text(), QStringLiteral("Copy 'R1'"));
    EXPECT_EQ(window.Action(QStringLiteral("actDelete"))->text(), QStringLiteral("Delete source 'R1'"));
    frame->Copy();
    window.UpdateActions();
    EXPECT_TRUE(window.Action(QStringLiteral("actPaste"))->isEnabled());
    EXPECT_EQ(window.Action(QStringLiteral("actPaste"))->text(), QStringLiteral("Paste 'R1'"));
    frame->Paste();
    // The set held R1 and R2, so with the copy there are three. Index 1 is the place straight
    // after R1, with R2 moved to index 2.
    ASSERT_EQ(set->SourceCount(), 3);
    EXPECT_EQ(set->GetSourceByIndex(1)->SourceName, QStringLiteral("Copy R1"));

    // Delete asks, then removes exactly the selected nuclide.
    frame->Select({{TRowKind::Nuclide, set, r1, r1->GetNuclideByIdx(1), -1}});
    messages.Answer(mbYes);
    window.DeleteCommand();
    ASSERT_EQ(r1->NuclideCount(), 1);
    EXPECT_EQ(r1->GetNuclideByIdx(0)->Name, QStringLiteral("Co-60"));
    // The pasted source was made from R1 while it had two nuclides. Still finding two shows the
    // copy is deep and shares nothing with the source just cut down.
    EXPECT_EQ(set->GetSourceByIndex(1)->NuclideCount(), 2) << "the copy keeps its own nuclides";

    // A set's property row: the pasted source goes to the end of that set.
    frame->Select({{TRowKind::SetProperty, set, nullptr, nullptr, spGeometry}});
    frame->Paste();
    EXPECT_EQ(set->GetSourceByIndex(3)->SourceName, QStringLiteral("Copy2 R1"));

    // Renaming a set to its sibling's name is refused with a message; the thickness row edits.
    TSourceSet* marinelli = frame->Document().Storage().GetSetByIndex(1);
    // The name differs from the first set's only in the case of its letters, so the comparison has
    // to ignore case for it to be refused.
    frame->Commit({TRowKind::Set, marinelli, nullptr, nullptr, -1}, 0, QStringLiteral("point SOURCES"), 0);
    EXPECT_EQ(marinelli->SetName, QStringLiteral("Marinelli"));
    EXPECT_FALSE(messages.Messages().empty());
    // Column 2 holds the error of the thickness, so dThick is what changes. The thickness itself
    // is in column 1.
    frame->Commit({TRowKind::SetProperty, marinelli, nullptr, nullptr, spThick}, 2, QStringLiteral("0.25"), 0);
    EXPECT_EQ(marinelli->dThick, 0.25);
    frame->Document().SetModified(false);
}

TEST(SrcbookProgram, PropertyCaptionsAreNotCutInEitherLanguage)
{
    // The saved column width fits the English captions; "Эфф. толщина, абс. погрешность, мм" was cut.
    TLanguageGuard guard;
    TMemoryClipboard clipboard;
    TSrcbookFolder folder;
    TMainSrcbook window({folder.src}, folder.ini, folder.dir.path());
    window.resize(1100, 700);
    window.FirstShow();
    TEtFileFrame* frame = window.ActiveFrame();
    ASSERT_NE(frame, nullptr);
    for (TLanguage language : {TLanguage::English, TLanguage::Russian}) {
        // The language changes while the window is open, so the column must be widened for the new
        // captions by the program itself, without the window being built again.
        TSrcbookLanguage::Instance().SetLanguage(language);
        // Collapsed rows do not count towards the width a column needs, so everything is opened to
        // bring the long property captions into the measurement.
        frame->ExpandAll(true);
        QApplication::processEvents();
        QTreeWidget* tree = frame->Tree();
        // The width the program chose is noted before resizeColumnToContents overwrites it. The
        // resized width is then the least that cuts nothing, and the noted one must not be
        // smaller.
        const int shown = tree->columnWidth(0);
        tree->resizeColumnToContents(0);
        EXPECT_GE(shown, tree->columnWidth(0)) << (language == TLanguage::Russian ? "ru" : "en");
        // Gives the column back the program's own width, so that the Russian round measures what
        // the program does and not the width left by this test.
        tree->setColumnWidth(0, shown);
    }
}

TEST(SrcbookProgram, WindowCommandsArrangeTheFileWindows)
{
    // "Tile Horizontally" and "Tile Vertically" did the same grid; "Cascade" shrank a lone window
    // to the bare tree's size hint, a quarter of its columns.
    TLanguageGuard guard;
    TMemoryClipboard clipboard;
    TSrcbookFolder folder;
    TMainSrcbook window({folder.src}, folder.ini, folder.dir.path());
    window.resize(1100, 700);
    window.show();
    window.FirstShow();
    QApplication::processEvents();
    ASSERT_EQ(window.Children().size(), 1);

    window.Action(QStringLiteral("actCascade"))->trigger();
    QApplication::processEvents();
    const QTreeWidget* tree = window.ActiveFrame()->Tree();
    int columns = 0;
    for (int i = 0; i < tree->columnCount(); ++i)
        columns += tree->columnWidth(i);
    // The viewport is compared and not the window, as frame, border and scroll bar take part of
    // the window's width.
    EXPECT_GE(tree->viewport()->width(), columns) << "every column shows in a cascaded window";

    // The same file is opened a second time, which the argument true allows, because tiling can
    // only be judged with two windows.
    window.OpenEtalonFile(folder.src, true);
    QApplication::processEvents();
    const QList<QMdiSubWindow*> subs = window.Mdi()->subWindowList();
    ASSERT_EQ(subs.size(), 2);
    const QRect area = window.Mdi()->viewport()->rect();
    window.Action(QStringLiteral("actTileHorizontally"))->trigger();
    for (QMdiSubWindow* sub : subs) {
        EXPECT_EQ(sub->width(), area.width()) << "one above the other";
        // An odd height cannot be split evenly: 651 pixels give 325 and 326, each half a pixel
        // from 325.5. One pixel of tolerance covers that.
        EXPECT_NEAR(sub->height(), area.height() / 2.0, 1);
    }
    // Two windows of the right size could still lie on top of each other, so their positions have
    // to differ as well.
    EXPECT_NE(subs[0]->y(), subs[1]->y());
    window.Action(QStringLiteral("actTileVertically"))->trigger();
    for (QMdiSubWindow* sub : subs) {
        EXPECT_EQ(sub->height(), area.height()) << "side by side";
        EXPECT_NEAR(sub->width(), area.width() / 2.0, 1);
    }
    EXPECT_NE(subs[0]->x(), subs[1]->x());
}

TEST(SrcbookProgram, CellsAreEditedInPlace)
{
    TMemoryClipboard clipboard;
    TMessageRecorder messages;
    TSrcbookFolder folder;
    TMainSrcbook window({folder.src}, folder.ini, folder.dir.path());
    window.show();
    TEtFileFrame* frame = window.ActiveFrame();
    ASSERT_TRUE(frame);
    TSourceSet* set = frame->Document().Storage().GetSetByIndex(0);
    TStandartSource* r1 = set->GetSourceByName(QStringLiteral("R1"));
    QTreeWidget* tree = frame->Tree();

    // Typing into a cell's editor and pressing Enter stores the value; the rows are rebuilt.
    const auto type = [&](const TRow& row, int column, const QString& text) {
        // The item is looked up anew on every call, since the rows are rebuilt after a change and
        // an item kept from before would no longer exist. The row itself is made of pointers into
        // the document, which stay good.
        QTreeWidgetItem* item = frame->ItemOf(row);
        ASSERT_TRUE(item);
        tree->setCurrentItem(item, column);
        tree->editItem(item, column);
        QWidget* editor = tree->indexWidget(tree->currentIndex());
        if (!editor)
            editor = QApplication::focusWidget();
        // A failed ASSERT leaves only this lambda and not the test, so the checks after the call
        // still run and will fail as well.
        ASSERT_TRUE(editor);
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            combo->setEditText(text);
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        // Work that Return leaves in the event queue is carried out here, so the checks after the
        // call see the stored value and the rebuilt rows. The second pass takes up events posted
        // during the first.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    type({TRowKind::Nuclide, set, r1, r1->GetNuclideByIdx(0), -1}, 1, QStringLiteral("1234.5"));
    EXPECT_EQ(r1->GetNuclideByIdx(0)->Activity, 1234.5);
    type({TRowKind::Nuclide, set, r1, r1->GetNuclideByIdx(0), -1}, 2, QStringLiteral("100.5"));
    EXPECT_EQ(r1->GetNuclideByIdx(0)->dActivity, 2.5) << "an error above 100 % is dropped";
    // Values beyond their limits are refused with the limit named; the stored values stay.
    struct Refused {
        int column;
        const char* typed;
        const char* limit;
    };
    // Column 1 is the activity and column 2 its error in percent. The negative activity expects
    // 1E18 in its message too, so the message has to name the upper limit also when the lower one
    // was crossed.
    for (const Refused& c : {Refused{1, "1E20", "1E18"}, Refused{1, "-5", "1E18"}, Refused{2, "100.5", "100 %"}}) {
        SCOPED_TRACE(c.typed);
        // Without this the count of exactly one message would also include the refusal of 100.5
        // above and those of earlier cases.
        messages.Clear();
        type({TRowKind::Nuclide, set, r1, r1->GetNuclideByIdx(0), -1}, c.column, QString::fromLatin1(c.typed));
        EXPECT_EQ(r1->GetNuclideByIdx(0)->Activity, 1234.5);
        EXPECT_EQ(r1->GetNuclideByIdx(0)->dActivity, 2.5);
        ASSERT_EQ(messages.Messages().size(), 1u);
        EXPECT_TRUE(messages.Texts()[0].contains(QLatin1String(c.limit))) << messages.Texts()[0].toStdString();
    }
    type({TRowKind::SetProperty, set, nullptr, nullptr, spMass}, 1, QStringLiteral("12.5"));
    EXPECT_EQ(set->Mass, 12.5);
    type({TRowKind::SetProperty, set, nullptr, nullptr, spThick}, 1, QStringLiteral("2.5"));
    EXPECT_EQ(set->Thick, 2.5);
    type({TRowKind::Source, set, r1, nullptr, -1}, 0, QStringLiteral("Reference 1"));
    EXPECT_EQ(r1->SourceName, QStringLiteral("Reference 1"));
    // The text has the form of a library entry, with the half-life after the name. Only Eu-152 may
    // be stored, and the rebuilt row must show the short name as well.
    type({TRowKind::Nuclide, set, r1, r1->GetNuclideByIdx(1), -1}, 0, QStringLiteral("Eu-152 (13.52 (year))"));
    EXPECT_EQ(r1->GetNuclideByIdx(1)->Name, QStringLiteral("Eu-152"));
    EXPECT_EQ(frame->ItemOf({TRowKind::Nuclide, set, r1, r1->GetNuclideByIdx(1), -1})->text(0), QStringLiteral("Eu-152"));
    EXPECT_TRUE(frame->Modified());
    // The edits were real, so the mark is taken off to let the window go without asking whether to
    // save.
    frame->Document().SetModified(false);
}

TEST(SrcbookDialogs, FreeCalculationTakesEveryLibraryUnit)
{
    TMemoryClipboard clipboard;
    TMessageRecorder messages;
    QTemporaryDir dir;
    TSrcbookContext context;
    context.Settings.Library = dir.filePath(QStringLiteral("units.lib"));
    TLibrary library(QStringLiteral("Units"));
    // Three nuclides in units far apart, milliseconds, nanoseconds and hours, so that a unit which
    // the dialog failed to carry over would show as an error by powers of ten.
    library.AddNuclide(std::make_unique<TLibNuclide>(QStringLiteral("Ms-1"), 5.5, hlMSecond, 0.0, TNucType()));
    library.AddNuclide(std::make_unique<TLibNuclide>(QStringLiteral("Ns-2"), 6.75, hlNSecond, 0.0, TNucType()));
    library.AddNuclide(std::make_unique<TLibNuclide>(QStringLiteral("Hr-3"), 2.5, hlHour, 0.0, TNucType()));
    library.WriteLibraryFile(context.Settings.Library);

    // With no frame, nuclide or set the dialog calculates freely from what is typed. The label
    // says so, and at the end no recalculation may be offered, as there is no set to write it to.
    TCalcActivity dialog(context, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("LblNucl"))->text(), QStringLiteral("No nuclide"));
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("cbbNuclide"));
    auto* period = dialog.findChild<QLineEdit*>(QStringLiteral("edtPeriod"));
    auto* unit = dialog.findChild<QComboBox*>(QStringLiteral("cbbSizeSel"));
    // With the box ticked the half-life comes from the library, so its field is closed to typing.
    dialog.findChild<QCheckBox*>(QStringLiteral("chkNuklDB"))->setChecked(true);
    EXPECT_FALSE(period->isEnabled());
    struct Case
    {
        const char* Name;
        double Seconds;
    };
    // The expected seconds follow from the library above: 5.5 ms is 5.5e-3 s, 6.75 ns is 6.75e-9
    // s, and 2.5 hours are 2.5 * 3600 = 9000 s.
    for (const Case& c : {Case{"Ms-1", 5.5e-3}, Case{"Ns-2", 6.75e-9}, Case{"Hr-3", 9000}}) {
        const int i = combo->findText(QString::fromLatin1(c.Name), Qt::MatchStartsWith);
        ASSERT_GE(i, 0) << c.Name;
        combo->setEditText(combo->itemText(i));
        double value = 0;
        ASSERT_TRUE(ReadNumber(period->text(), value)) << qPrintable(period->text());
        // Number and unit are read from the two fields together, so the dialog may choose the unit
        // as long as the pair gives the right time. The tolerance is relative, since the values
        // run from nanoseconds to hours and no fixed one would suit them all.
        EXPECT_NEAR(TimeToSeconds(unit->currentIndex(), value), c.Seconds, c.Seconds * 1e-9) << c.Name;
    }
    // 2.5 hours later an activity of 800 is half as much.
    dialog.findChild<QLineEdit*>(QStringLiteral("edtActivity"))->setText(QStringLiteral("800"));
    dialog.findChild<QDateEdit*>(QStringLiteral("dtpDateAt"))->setDate(QDate(1890, 5, 1));
    dialog.findChild<QTimeEdit*>(QStringLiteral("dtpTimeAt"))->setTime(QTime(22, 0));
    // The loop ended with Hr-3, so its 2.5 hours are still the half-life. From 22:00 to 00:30 the
    // next day (0.5 / 24 of a day) is 2.5 hours, so 800 becomes 400.
    dialog.SetCalculationMoment(ComposeDateTime(DateFromQDate(QDate(1890, 5, 2)), 0.5 / 24));
    dialog.Calculate();
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lblResActivity"))->text(), QStringLiteral("400"))
        << "across midnight, before the date origin";
    EXPECT_FALSE(dialog.RecalculationOffered());
}

// The calculated activity stands only beside the values it came from: a changed value takes it
// away, and values that cannot be calculated are refused with their limits named.
TEST(SrcbookDialogs, TheCalculatedActivityBelongsToTheValuesShown)
{
    TMemoryClipboard clipboard;
    TMessageRecorder messages;
    TSrcbookContext context;
    TCalcActivity dialog(context, nullptr, nullptr, nullptr, nullptr);
    auto* period = dialog.findChild<QLineEdit*>(QStringLiteral("edtPeriod"));
    auto* activity = dialog.findChild<QLineEdit*>(QStringLiteral("edtActivity"));
    auto* result = dialog.findChild<QLabel*>(QStringLiteral("lblResActivity"));
    // The number typed as the half-life is read in the chosen unit, so hours are set once here for
    // all the cases.
    dialog.findChild<QComboBox*>(QStringLiteral("cbbSizeSel"))->setCurrentIndex(huHour);
    dialog.findChild<QDateEdit*>(QStringLiteral("dtpDateAt"))->setDate(QDate(2024, 5, 1));
    dialog.findChild<QTimeEdit*>(QStringLiteral("dtpTimeAt"))->setTime(QTime(10, 0));
    struct Case {
        const char* period;
        const char* activity;
        const char* shown;  // the result after Calculate
        const char* said;   // the message, none when empty
    };
    // The first case repeats the right values and must give a result with no message. The others
    // change one field each: not a number, zero, above the upper limit, below zero.
    const Case cases[] = {
        {"2.5", "800", "400", ""},
        {"abc", "800", "", "half-life must be a number above 0"},
        {"0", "800", "", "half-life must be a number above 0"},
        {"2.5", "1E20", "", "from 0 to 1E18"},
        {"2.5", "-1", "", "from 0 to 1E18"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.period << " " << c.activity);
        // A result of the right values first, then the case's values typed: the result goes.
        period->setText(QStringLiteral("2.5"));
        activity->setText(QStringLiteral("800"));
        // From 10:00 to 12:30 (12.5 / 24 of a day) is 2.5 hours, one half-life, hence the 400.
        // Every case starts from this valid result, so that there is something to be taken away.
        dialog.SetCalculationMoment(ComposeDateTime(DateFromQDate(QDate(2024, 5, 1)), 12.5 / 24));
        dialog.Calculate();
        ASSERT_EQ(result->text(), QStringLiteral("400"));
        period->setText(QString::fromLatin1(c.period));
        activity->setText(QString::fromLatin1(c.activity));
        // In the first case the same texts are typed again and nothing changes, so the result may
        // stay. For the others it has to be gone already, before Calculate is pressed.
        if (QLatin1String(c.period) != QLatin1String("2.5") || QLatin1String(c.activity) != QLatin1String("800")) {
            EXPECT_EQ(result->text(), QString()) << "no result beside values it did not come from";
            EXPECT_FALSE(dialog.Calculated());
        }
        messages.Clear();
        dialog.Calculate();
        EXPECT_EQ(result->text(), QString::fromLatin1(c.shown));
        if (*c.said) {
            ASSERT_EQ(messages.Messages().size(), 1u);
            EXPECT_TRUE(messages.Texts()[0].contains(QLatin1String(c.said))) << messages.Texts()[0].toStdString();
        } else {
            EXPECT_TRUE(messages.Messages().empty());
        }
    }
}

TEST(SrcbookDialogs, ConvertAndSettings)
{
    TConvertForm convert(nullptr);
    auto* bq = convert.findChild<QLineEdit*>(QStringLiteral("edtBq"));
    auto* ci = convert.findChild<QLineEdit*>(QStringLiteral("edtCi"));
    auto* cbbBq = convert.findChild<QComboBox*>(QStringLiteral("cbbBq"));
    auto* cbbCi = convert.findChild<QComboBox*>(QStringLiteral("cbbCi"));
    auto* toCi = convert.findChild<QPushButton*>(QStringLiteral("btnBqtoCi"));
    EXPECT_FALSE(toCi->isEnabled());
    bq->setText(QStringLiteral("1"));
    EXPECT_TRUE(toCi->isEnabled());
    toCi->click();
    // One curie is 3.7E10 Bq, so 1 Bq is 1 / 3.7E10 = 2.7027E-11 Ci, shown with five significant
    // digits.
    EXPECT_EQ(ci->text(), QStringLiteral("2.7027E-11"));
    // A micro unit is a millionth, so the shown number grows by 1E6, from 2.7027E-11 to
    // 2.7027E-05. Choosing another unit converts the shown value without the button being pressed.
    cbbCi->setCurrentIndex(3); // µCi
    EXPECT_EQ(ci->text(), QStringLiteral("2.7027E-05"));
    bq->setText(QStringLiteral("5"));
    cbbBq->setCurrentIndex(4); // kBq: the shown value is re-expressed
    EXPECT_EQ(bq->text(), QStringLiteral("0.005"));
    // Going back to Bq must give 5 exactly, so a change of unit and its reversal lose no digits.
    cbbBq->setCurrentIndex(3);
    EXPECT_EQ(bq->text(), QStringLiteral("5"));
    bq->setText(QStringLiteral("0"));
    // Zero has no size to scale and must stay a plain 0 in any unit. The button is off for it, as
    // it was for the empty field.
    cbbBq->setCurrentIndex(6);
    EXPECT_EQ(bq->text(), QStringLiteral("0"));
    EXPECT_FALSE(toCi->isEnabled());

    TSrcbookFolder folder;
    TSrcbookContext context;
    context.Settings.Library = folder.library;
    context.Settings.DataBase = QStringLiteral(SUITE_BIN_DIR "/Isotrove.udl");
    // The connection is opened before the form is built, since the form marks a path that does not
    // work and the check below expects this one unmarked. No materials path was set, so that one
    // is marked.
    context.Data.OpenIsotroveConnection(context.Settings.DataBase);
    TFSettings settings(context, nullptr);
    EXPECT_FALSE(settings.LibraryMarked()) << "a library with its version header passes";
    EXPECT_FALSE(settings.IsotroveMarked());
    EXPECT_TRUE(settings.MaterialsMarked());
    // Typing changes nothing until the field is left.
    auto* isotrove = settings.findChild<QLineEdit*>(QStringLiteral("edtSelIsotrove"));
    isotrove->setText(folder.dir.filePath(QStringLiteral("nothing.udl")));
    EXPECT_TRUE(context.Data.IsoConnected());
    // ApplyAll takes over the typed paths. The file named does not exist, so the connection that
    // survived the typing is now lost and the field becomes marked.
    settings.ApplyAll();
    EXPECT_FALSE(context.Data.IsoConnected());
    EXPECT_TRUE(settings.IsotroveMarked());
}

TEST(SrcbookDialogs, AddDialogsRefuseTakenOrBlankNames)
{
    TMemoryClipboard clipboard;
    TMessageRecorder messages;
    TSrcbookFolder folder;
    TMainSrcbook window({folder.src}, folder.ini, folder.dir.path());
    window.FirstShow();
    TEtFileFrame* frame = window.ActiveFrame();
    TAddSourceSetForm set(*frame, &window);
    auto* name = set.findChild<QLineEdit*>(QStringLiteral("edtSourceSetName"));
    auto* geometry = set.findChild<QComboBox*>(QStringLiteral("cbbGeometry"));
    EXPECT_GT(geometry->findText(QStringLiteral("Point, 10 cm")), -1) << "the file's geometries are recent";
    name->setText(QStringLiteral("   "));
    EXPECT_EQ(set.Problem(), QStringLiteral("You have to specify source set name!"));
    // The file has a set called Marinelli. The capitals show that names are compared without
    // regard to case.
    name->setText(QStringLiteral("MARINELLI"));
    EXPECT_EQ(set.Problem(), QStringLiteral("Etalons file has source set with the same name!"));
    name->setText(QStringLiteral("New set"));
    // A geometry of blanks counts as none, just like the name of blanks above. The name is valid
    // by now, so this message can only come from the geometry.
    geometry->setEditText(QStringLiteral(" "));
    EXPECT_EQ(set.Problem(), QStringLiteral("Enter geometry name!"));
    geometry->setEditText(QStringLiteral("Petri dish"));
    EXPECT_EQ(set.Problem(), QString());
    const std::unique_ptr<TSourceSet> built = set.BuildSet();
    // No amount was ticked, and the set says so by its values: the mass is -1, which tells a mass
    // not given from a mass of 0, while the thickness is simply 0.
    EXPECT_EQ(built->Mass, -1);
    EXPECT_EQ(built->Material, QString());
    EXPECT_EQ(built->Thick, 0);

    TSourceSet* marinelli = frame->Document().Storage().GetSetByIndex(1);
    TAddSourceForm source(*frame, marinelli, &window);
    EXPECT_TRUE(source.findChild<QCheckBox*>(QStringLiteral("chbMass"))->isChecked()) << "the set's mass is offered";
    EXPECT_EQ(source.BuildSource()->Mass, 1000);

    TSourceSet* point = frame->Document().Storage().GetSetByIndex(0);
    TAddNuclideForm nuclide(*frame, point->GetSourceByName(QStringLiteral("R1")), &window);
    auto* ok = nuclide.findChild<QPushButton*>(QStringLiteral("btnOk"));
    auto* combo = nuclide.findChild<QComboBox*>(QStringLiteral("cbbNuclide"));
    combo->setEditText(QStringLiteral("  "));
    EXPECT_FALSE(ok->isEnabled());
    // The text differs from the stored Cs-137 in case and in the half-life after it. The button
    // only asks for a name that is not blank, so it is enabled, while Problem compares the bare
    // names and finds the nuclide taken.
    combo->setEditText(QStringLiteral("cs-137 (30.08 (year))"));
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(nuclide.Problem(), QStringLiteral("Source R1 has nuclide with the same name!"));

    QStringList list{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    TListEditForm editor(list, nullptr);
    auto* box = editor.findChild<QListWidget*>(QStringLiteral("ListBox"));
    EXPECT_FALSE(editor.findChild<QPushButton*>(QStringLiteral("btnMoveUp"))->isEnabled());
    box->setCurrentRow(2);
    // Moving the last of a, b, c up gives a, c, b. Deleting row 0 after the Yes then takes a and
    // leaves c, b.
    editor.MoveSelected(-1);
    messages.Answer(mbYes);
    box->setCurrentRow(0);
    editor.DeleteSelected();
    EXPECT_EQ(editor.Items(), (QStringList{QStringLiteral("c"), QStringLiteral("b")}));
}

// The amounts of the add dialogs refuse a number typed beyond their limits with the field and the
// limit named in the program's language: the field keeps its number and Return takes nothing.
TEST(SrcbookDialogs, AmountsBeyondTheirLimitsAreRefusedWithTheLimitNamed)
{
    TLanguageGuard guard;
    TMemoryClipboard clipboard;
    TSrcbookFolder folder;
    TMainSrcbook window({folder.src}, folder.ini, folder.dir.path());
    window.FirstShow();
    TEtFileFrame* frame = window.ActiveFrame();
    TSourceSet* point = frame->Document().Storage().GetSetByIndex(0);
    enum TDialog { Set, Source, Nuclide };
    // Each case names the dialog, the box, a number beyond its limit and the full message in both
    // languages. The messages start with the field's own caption, so a warning about the wrong
    // field fails too. A null Check means the box is enabled from the start.
    const struct
    {
        TDialog Dialog;
        const char* Box;
        const char* Check; // the box's check box, ticked first
        const char* Typed;
        const char* En;
        const char* Ru;
    } cases[] = {
        {Set, "ceMass", "chbMass", "2000000000", "Mass, g: 2000000000 is more than the largest value allowed here, 1000000000.",
         "Масса, г: 2000000000 больше наибольшего допустимого здесь значения, 1000000000."},
        {Set, "ceVolume", "chbVolume", "5000000000", "Volume, ml: 5000000000 is more than the largest value allowed here, 1000000000.",
         "Объем, мл: 5000000000 больше наибольшего допустимого здесь значения, 1000000000."},
        {Set, "ceThick", "chbThick", "1500000000", "Thick, mm: 1500000000 is more than the largest value allowed here, 1000000000.",
         "Толщина, мм: 1500000000 больше наибольшего допустимого здесь значения, 1000000000."},
        {Set, "ceThickError", "chbThick", "3000000000",
         "Abs.Thick error: 3000000000 is more than the largest value allowed here, 1000000000.",
         "Абс. погрешность толщины: 3000000000 больше наибольшего допустимого здесь значения, 1000000000."},
        {Source, "ceMass", "chbMass", "1100000000", "Mass, g: 1100000000 is more than the largest value allowed here, 1000000000.",
         "Масса, г: 1100000000 больше наибольшего допустимого здесь значения, 1000000000."},
        {Nuclide, "ceError", nullptr, "150", "Activity error, %: 150 is more than the largest value allowed here, 100.",
         "Погрешность активности, %: 150 больше наибольшего допустимого здесь значения, 100."},
    };
    for (TLanguage language : {TLanguage::English, TLanguage::Russian}) {
        // Set before the dialog is built, so that its captions, which the message quotes, are in
        // the language of this round.
        TSrcbookLanguage::Instance().SetLanguage(language);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Box) + (language == TLanguage::Russian ? " ru" : " en"));
            // A new recorder for each case, so that the single warning expected below cannot come
            // from the case before.
            TMessageRecorder messages;
            std::unique_ptr<QDialog> dialog;
            if (c.Dialog == Set)
                dialog = std::make_unique<TAddSourceSetForm>(*frame, &window);
            else if (c.Dialog == Source)
                dialog = std::make_unique<TAddSourceForm>(*frame, point, &window);
            else
                dialog = std::make_unique<TAddNuclideForm>(*frame, point->GetSourceByName(QStringLiteral("R1")), &window);
            dialog->show();
            QCoreApplication::processEvents();
            if (c.Check)
                dialog->findChild<QCheckBox*>(QString::fromLatin1(c.Check))->setChecked(true);
            auto* box = dialog->findChild<QDoubleSpinBox*>(QString::fromLatin1(c.Box));
            ASSERT_TRUE(box);
            // A known good value goes in first. The box must still hold 7 after the refusal, which
            // rules out both taking the typed number and cutting it down to the limit.
            box->setValue(7);
            suite::test::TypeIntoBox(*box, QString::fromLatin1(c.Typed));
            const bool russian = language == TLanguage::Russian;
            EXPECT_TRUE(suite::test::OneWarning(messages, russian ? QStringLiteral("Внимание!") : QStringLiteral("Warning!"),
                                                QString::fromUtf8(russian ? c.Ru : c.En)));
            EXPECT_DOUBLE_EQ(box->value(), 7);
            EXPECT_TRUE(dialog->isVisible()) << "Return with a refused number takes nothing";
            // Rejected is also the result of a dialog that has not been closed yet, so this line
            // alone proves little. Together with isVisible it shows that Return neither accepted
            // the dialog nor shut it.
            EXPECT_EQ(dialog->result(), QDialog::Rejected);
            dialog->reject();
        }
    }
}

TEST(SrcbookDialogs, ReturnInAFieldPressesOk)
{
    // Return in the set's name pressed the geometry list's "..." button (the first button of the
    // dialog took the default when shown) instead of "Ok".
    TMemoryClipboard clipboard;
    TMessageRecorder messages;
    TSrcbookFolder folder;
    TMainSrcbook window({folder.src}, folder.ini, folder.dir.path());
    window.FirstShow();
    TEtFileFrame* frame = window.ActiveFrame();
    TSourceSet* point = frame->Document().Storage().GetSetByIndex(0);
    // Collects the names of all default buttons after the dialog is shown, since showing it is
    // what settles the default. Returning a list lets the comparison with a single btnOk catch
    // both a wrong default and a second one.
    const auto defaultButton = [](QDialog& dialog) {
        dialog.show();
        QCoreApplication::processEvents();
        QStringList names;
        for (const QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->isDefault())
                names << b->objectName();
        dialog.reject();
        return names;
    };
    TAddSourceSetForm set(*frame, &window);
    EXPECT_EQ(defaultButton(set), QStringList{"btnOk"});
    TAddSourceForm source(*frame, point, &window);
    EXPECT_EQ(defaultButton(source), QStringList{"btnOk"});
    TAddNuclideForm nuclide(*frame, point->GetSourceByName(QStringLiteral("R1")), &window);
    EXPECT_EQ(defaultButton(nuclide), QStringList{"btnOk"});
    QStringList list{QStringLiteral("a")};
    TListEditForm editor(list, nullptr);
    EXPECT_EQ(defaultButton(editor), QStringList{"btnOk"});

    // Typed through the keyboard: Return takes the set.
    TAddSourceSetForm typed(*frame, &window);
    typed.show();
    QCoreApplication::processEvents();
    auto* name = typed.findChild<QLineEdit*>(QStringLiteral("edtSourceSetName"));
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("Typed set"));
    // A set without a geometry is refused, so one is filled in. Otherwise Return would press Ok
    // and the dialog would still not be accepted.
    typed.findChild<QComboBox*>(QStringLiteral("cbbGeometry"))->setEditText(QStringLiteral("Petri dish"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(typed.result(), QDialog::Accepted);
}

namespace {

// Builds every window of the program in the language with the example document and hands each to
// visit(window, name).
void ForEachWindow(TLanguage language, const std::function<void(QWidget&, const QString&)>& visit)
{
    TMemoryClipboard clipboard;
    TSrcbookFolder folder;
    {
        TMainSrcbook window({folder.src}, folder.ini, folder.dir.path());
        // The main window is already built when the language changes, so it has to translate
        // itself in place. The dialogs below are built afterwards and take the language from the
        // start.
        TSrcbookLanguage::Instance().SetLanguage(language);
        window.resize(1100, 700);
        window.FirstShow();
        TEtFileFrame* frame = window.ActiveFrame();
        frame->ExpandAll(true);
        TSourceSet* set = frame->Document().Storage().GetSetByIndex(0);
        TStandartSource* r1 = set->GetSourceByName(QStringLiteral("R1"));
        frame->Select({{TRowKind::Nuclide, set, r1, r1->GetNuclideByIdx(0), -1}});
        // Select marks the row for the commands and setCurrentItem makes it the tree's current
        // item. UpdateActions then fits the captions to it before the window is visited.
        frame->Tree()->setCurrentItem(frame->ItemOf({TRowKind::Nuclide, set, r1, r1->GetNuclideByIdx(0), -1}));
        window.UpdateActions();
        visit(window, QStringLiteral("main"));

        // The dialogs are children of the main window but live on the stack. They are declared
        // after it and so destroyed before it, which takes them off its list of children and keeps
        // it from deleting them again.
        TAddSourceSetForm addSet(*frame, &window);
        addSet.findChild<QLineEdit*>(QStringLiteral("edtSourceSetName"))->setText(QStringLiteral("Soil 2024"));
        visit(addSet, QStringLiteral("add-set"));
        TAddSourceForm addSource(*frame, set, &window);
        addSource.findChild<QLineEdit*>(QStringLiteral("edtSourceName"))->setText(QStringLiteral("R3"));
        visit(addSource, QStringLiteral("add-source"));
        TAddNuclideForm addNuclide(*frame, r1, &window);
        addNuclide.findChild<QComboBox*>(QStringLiteral("cbbNuclide"))->setEditText(QStringLiteral("Eu-152 (13.52 (year))"));
        addNuclide.findChild<QLineEdit*>(QStringLiteral("ceActivity"))->setText(QStringLiteral("1520"));
        visit(addNuclide, QStringLiteral("add-nuclide"));
        TListEditForm list({QStringLiteral("Point, 10 cm"), QStringLiteral("Marinelli 1 l"), QStringLiteral("Petri dish")}, &window);
        visit(list, QStringLiteral("list-editor"));
        TCalcActivity calc(window.Context(), frame, r1->GetNuclideByIdx(1), set, &window);
        calc.SetCalculationMoment(EncodeDate(2024, 6, 1));
        // Calculated before the visit, so that the result is filled in and its texts are seen too.
        calc.Calculate();
        visit(calc, QStringLiteral("calc-activity"));
        TConvertForm convert(&window);
        convert.findChild<QLineEdit*>(QStringLiteral("edtBq"))->setText(QStringLiteral("1000"));
        convert.BqToCiClicked();
        visit(convert, QStringLiteral("convert-activity"));
        TFSettings settings(window.Context(), &window);
        visit(settings, QStringLiteral("settings"));
        TfrmPassportProperties passport(&window);
        passport.Sigma()->setValue(2);
        visit(passport, QStringLiteral("passport"));
        TFrmAbout about(&window);
        visit(about, QStringLiteral("about"));
        // The mark is cleared before the main window is destroyed at the end of the block, so no
        // question about saving can come up.
        frame->Document().SetModified(false);
    }
}

} // namespace

TEST(Screenshots, SrcbookWindows)
{
    // Leaves the test as skipped when no screenshots are wanted, before any window is built.
    SUITE_SCREENSHOTS_OR_SKIP();
    TLanguageGuard guard;
    for (TLanguage language : {TLanguage::English, TLanguage::Russian})
        ForEachWindow(language, [language](QWidget& window, const QString& name) {
            suite::test::SaveScreenshot(window, QStringLiteral("Srcbook"), name,
                                        language == TLanguage::Russian ? QStringLiteral("ru") : QStringLiteral("en"));
        });
}

// In Russian no caption, title, column title, menu item or tip of any window reads English.
TEST(SrcbookForms, RussianWindowsShowNoEnglishTexts)
{
    TLanguageGuard guard;
    ForEachWindow(TLanguage::Russian, [](QWidget& window, const QString& name) {
        // The texts found are joined into one string and compared with an empty one, so a failure
        // prints every English text of the window at once.
        EXPECT_EQ(suite::test::EnglishTexts(window).join(u'\n').toStdString(), "") << name.toStdString();
    });
}

namespace {

// What the user changes in Srcbook's window is saved the moment it changes: a Srcbook killed right
// after the change starts again with it.
const struct {
    const char* Name;
    // Runs in the child program that is then killed, on its own window and folder.
    std::function<void(TMainSrcbook&, TSrcbookFolder&)> Change;
    // Runs in the parent on settings loaded from the file the child left. It gets the folder as a
    // path, because the TSrcbookFolder object existed only in the child.
    std::function<void(const TSrcbookSettings&, const QString& folder)> Check;
} kSrcbookKeptCases[] = {
    {"the language", [](TMainSrcbook& w, TSrcbookFolder&) { w.findChild<QAction*>("actLanguageRussian")->trigger(); },
     [](const TSrcbookSettings& s, const QString&) { EXPECT_EQ(s.LastLanguage, "Russian"); }},
    {"a file opened",
     [](TMainSrcbook& w, TSrcbookFolder& f) {
         const QString second = f.dir.filePath("Second.src");
         QFile::copy(f.src, second);
         // Replaces the question for a file name by a fixed answer, so that the command runs
         // through without a file dialog waiting for the user.
         w.ChooseOpenFile = [second] { return second; };
         w.findChild<QAction*>("actOpen")->trigger();
     },
     [](const TSrcbookSettings& s, const QString& folder) {
         // Must be an ASSERT: front() of an empty list is undefined, so the check has to stop here
         // when nothing was saved.
         ASSERT_FALSE(s.RecentFiles.isEmpty());
         EXPECT_EQ(s.RecentFiles.front(), QDir(folder).filePath("Second.src"));
     }},
    {"a column's width",
     [](TMainSrcbook& w, TSrcbookFolder&) {
         w.ActiveFrame()->Tree()->setColumnWidth(0, 333);
         // The condition is never true, so this always runs for the full time of three pauses
         // while events are served.
         suite::test::WaitUntil([] { return false; }, 3 * TSettingsKeeper::PauseMs); // saved once the drag pauses
     },
     [](const TSrcbookSettings& s, const QString&) { EXPECT_EQ(s.ColumnWidths[0], 333); }},
};

// The child's half of the test below. The DISABLED_ prefix keeps it out of ordinary runs, and the
// check on its first line skips it when disabled tests are run by hand, since it ends by killing
// its own process.
TEST(SrcbookSettingsKept, DISABLED_ChangeThenKilled)
{
    if (!TestKill::InChild())
        GTEST_SKIP() << "run by SrcbookSettingsKept.AChangeSurvivesAKillRightAfterIt";
    auto clipboard = std::make_unique<TMemoryClipboard>();
    auto folder = std::make_unique<TSrcbookFolder>();
    auto window = std::make_unique<TMainSrcbook>(QStringList{folder->src}, folder->ini, folder->dir.path());
    window->FirstShow();
    // The folder is told before the change is made, because nothing can be said after the kill and
    // the parent needs the path to find the settings.
    TestKill::Tell({folder->dir.path()});
    kSrcbookKeptCases[TestKill::Case()].Change(*window, *folder);
    // Ends the process with no destructor run and no window closed, so whatever is saved on
    // closing cannot help: only what was written at the change itself remains.
    TestKill::Now();
}

TEST(SrcbookSettingsKept, AChangeSurvivesAKillRightAfterIt)
{
    for (std::size_t i = 0; i < std::size(kSrcbookKeptCases); ++i) {
        SCOPED_TRACE(kSrcbookKeptCases[i].Name);
        // Starts the child test for case i and returns the lines it told, here just its folder.
        // The index picks the same entry of the table in both processes.
        const QStringList told = TestKill::RunCase("SrcbookSettingsKept.DISABLED_ChangeThenKilled", int(i));
        ASSERT_EQ(told.size(), 1);
        const QString folder = told[0];
        // Fresh settings for each case, filled only from the file on disk, as the next start of
        // the program would do.
        TSrcbookSettings next;
        next.Load(TIniFile(QDir(folder).filePath("Srcbook.ini")), folder);
        kSrcbookKeptCases[i].Check(next, folder);
        QDir(folder).removeRecursively(); // the killed program left it behind
    }
}

} // namespace
