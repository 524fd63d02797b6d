// Every command of the main window and of the zones window, run once the way a user runs it (the
// action, whose menu item, toolbar button and tool-column button are the same), with the effect it
// must have on the document, the settings or the files; the dialogs it opens are answered by their
// own buttons. The zones window also keeps out of the way of the main window's dialogs.
#include "DovazTestSupport.h"
#include "DovazWindowExample.h"

#include "Clipboard.h"
#include "DovazClipboard.h"
#include "DovazMainActions.h"
#include "DovazTreeTexts.h"
#include "EfZonesForm.h"
#include "LEfficiency.h"
#include "LMaterials.h"
#include "SuiteVersion.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace dovaz;
using dovaztest::Example;

namespace {

// The file dialogs answered with names of the test folder.
struct CmdFiles final : IDovazDialogs {
    // OpenFiles hands back this list whatever it is asked for, so a case fills it before its
    // command runs. A list left empty stands for a file dialog closed without a choice.
    QStringList open;
    // The save answers wrap these names in a TSaveChoice even when they are empty. A case that
    // wants a cancelled Save dialog therefore leaves the name unset, and the program has to treat
    // the empty name as "nothing saved".
    QString efr, efa, src;
    QStringList OpenFiles(const QString&) override { return open; }
    std::optional<TSaveChoice> SaveEfr(const QString&, const QString&) override
    {
        return TSaveChoice{efr, effreg::TMaterialFormat::FMNew};
    }
    std::optional<TSaveChoice> SaveEfa(const QString&, const QString&) override
    {
        return TSaveChoice{efa, effreg::TMaterialFormat::FMNew};
    }
    QString OpenSourceFile(const QString&) override { return src; }
};

// Answers the next modal window of the application once it is up; the window is closed by the
// answer (a button of its own).
class CmdModal {
public:
    explicit CmdModal(std::function<void(QWidget&)> answer) : FAnswer(std::move(answer))
    {
        // An empty answer leaves the timer unarmed, which suits commands that open no modal
        // window; Seen then stays empty.
        if (!FAnswer)
            return;
        // A modal dialog runs its own event loop inside trigger(), so the test's next statement is
        // not reached until the dialog closes. The timer still fires in that inner loop, and it
        // looks for the dialog every 5 ms.
        FTimer.setInterval(5);
        // The lambda keeps a pointer to this object. That holds because the timer is a member:
        // when the object goes, the timer and its connection go with it.
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w)
                return;
            // The timer stops before the answer runs. The answer may click buttons that process
            // events, and another tick would answer the same window a second time.
            FTimer.stop();
            // The name is taken before the answer, which closes the window and may lead to its
            // destruction. A window without an object name is recorded by its class name instead.
            Seen = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
            FAnswer(*w);
        });
        FTimer.start();
    }
    QString Seen;

private:
    std::function<void(QWidget&)> FAnswer;
    QTimer FTimer;
};

// Finds a child button by object name at any depth and clicks it. ASSERT_NE returns only from this
// helper, so a missing button is reported with its name while the caller carries on with its next
// statement.
void CmdClick(QWidget& window, const char* button)
{
    auto* b = window.findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    b->click();
}

// The same colour in Qt's type and in the program's. The three components differ, so a conversion
// that swapped red and blue would give 0x56, 0x34, 0x12 and fail the comparisons.
const QColor CmdChosen(0x12, 0x34, 0x56);
constexpr TColor CmdChosenColor = RGBColor(0x12, 0x34, 0x56);

void CmdChooseColor(QWidget& w)
{
    auto* dialog = qobject_cast<QColorDialog*>(&w);
    ASSERT_NE(dialog, nullptr);
    // The colour must be current before accept(), because accepting is what turns the current
    // colour into the dialog's result.
    dialog->setCurrentColor(CmdChosen);
    dialog->accept();
}

// A material of one element whose table has an absorption edge at 88 keV.
TMaterial CmdEdgeMaterial()
{
    TMaterial m;
    m.SetShortNameRu(QStringLiteral("Lead glass"));
    m.SetShortNameEn(QStringLiteral("Lead glass"));
    m.SetDensity(2.0);
    auto pb = std::make_unique<TElement>(QStringLiteral("Pb"), QStringLiteral("Свинец"), QStringLiteral("Lead"), 82, 207, 1.0);
    // The table is filled through this reference while pb still owns the element. Moving the
    // pointer into the material later hands over ownership without moving the element itself.
    TLinesList& t = pb->Absorption();
    t.AddLine(0.05, 8.0, 0);
    // Two entries share the energy 0.088 (88 keV) and differ in the last argument: -1 goes with
    // 1.9 just below the edge, 1 with 7.7 just above it. Around that jump the values fall with
    // energy, from 8.0 to 1.9 and from 7.7 to 0.4.
    t.AddLine(0.088, 1.9, 0, -1);
    t.AddLine(0.088, 7.7, 0, 1);
    t.AddLine(0.3, 0.4, 0);
    m.AddElement(std::move(pb));
    // The material's own absorption is worked out from its elements, so this comes after the
    // element has been added.
    m.CalcAbsorption();
    return m;
}

// Adds up the lines of every section whether or not they are valid. Marking a line invalid or
// hiding it leaves the count alone, while deleting one lowers it, and the delete, undo and redo
// cases rely on that difference.
std::size_t CmdLineCount(const effreg::TEffEngine& e)
{
    std::size_t n = 0;
    for (const auto& s : e.EffNuclideList)
        n += s->Nuclide.LinesList.size();
    return n;
}

// One run: a fresh window, its files answered, the clipboard private.
struct CmdRun {
    Example& ex;
    CmdFiles& files;
    TMemoryClipboard& clipboard;
    QString modal;      // the modal window the command opened
    QString modalText;  // what the answer read from it
    // The engine is asked of the session at every call and not kept, so a check that runs after a
    // command sees the document the session holds by then.
    effreg::TEffEngine& Doc() { return ex.session->Engine(); }
    TDovazSession& session() { return *ex.session; }
    TFrmEffEngine& Form() { return *ex.form; }
    QAction* Action(const char* name) { return ex.form->ActionNamed(QString::fromLatin1(name)); }
    // Dereferences the section it finds without testing it, so it may be called only while the
    // focused section exists in the document, not after a case that empties it.
    const effreg::TSection& Focused() { return *Doc().SectionByNo(ex.form->LinesTree()->FocusedSection()); }
    // Both counts are taken after the preparation and just before the command, so the checks
    // measure the command's effect alone.
    std::size_t lines = 0, sections = 0;
    TSettings before; // the settings when the command ran
};

// One row of the table. The loop runs prepare, takes the counts and settings, triggers the action
// with modal answering its dialog, then runs check. prepare and modal may be null; check is called
// without a test and must be given.
struct CmdCase {
    const char* action;
    // Passed to the Example. With true the run starts with two zones, so adding one gives 3; with
    // false it has none, and opening the zones window makes the first.
    bool zones;
    std::function<void(CmdRun&)> prepare;
    std::function<void(CmdRun&, QWidget&)> modal;
    std::function<void(CmdRun&)> check;
};

using DovazCommands = dovaztest::DovazFixture;

TEST_F(DovazCommands, EveryCommandOfTheMainWindowDoesWhatItSays)
{
    // Marks the first line of the first section invalid, naming it by section number, energy and
    // EffReg. It leaves exactly one line for the filtering commands to act on, which is why
    // deleting the filtered lines must lower the count by 1.
    const auto invalidLine = [](CmdRun& r) {
        const effreg::TSection& s = *r.Doc().EffNuclideList.front();
        r.ex.form->Actions().SetLineValid(s.SectNo, s.Nuclide.LinesList[0]->LibEnergy(), s.Nuclide.LinesList[0]->EffReg(),
                                         false);
    };
    // Deletes by the user's own action, so the document gains both an undo step and a change that
    // has not been saved. The undo and redo cases need the first, the exit and new cases the
    // second.
    const auto deleteFocused = [](CmdRun& r) { r.Action("actDelete")->trigger(); };
    const auto waterSections = [](CmdRun& r) {
        TMaterial water;
        water.SetShortNameEn(QStringLiteral("Water"));
        water.SetShortNameRu(QStringLiteral("Вода"));
        water.SetDensity(1.0);
        for (auto& s : r.Doc().EffNuclideList) {
            s->Thick = 5;
            s->CommonData.Material = water;
            s->CommonData.Density = 1.0;
        }
        // The sections were written to directly, behind the window's back. Refresh lets the window
        // take up the new state before the loop asserts that the action is enabled.
        r.ex.form->Refresh();
    };
    // Checks the sections for the chosen colour and leaves out the focused one when focusedToo is
    // false. The caller then has to check the focused section itself, since skipping it says
    // nothing about its colour.
    const auto allColored = [](CmdRun& r, bool focusedToo) {
        for (const auto& s : r.Doc().EffNuclideList) {
            if (focusedToo || s->SectNo != r.ex.form->LinesTree()->FocusedSection()) {
                EXPECT_EQ(s->Nuclide.Color, CmdChosenColor) << s->SectName.toStdString();
            }
        }
    };
    const CmdCase cases[] = {
        // File
        {"actOpen", false,
         [](CmdRun& r) {
             // The document is saved to a file and that same file is then opened, so the number of
             // sections must not change. The next case adds such a file instead: with 3 sections,
             // opening leaves 3 and adding gives 6.
             r.Doc().SaveEfrFile(r.ex.dir.filePath("opened.efr"), effreg::TMaterialFormat::FMNew, "English");
             r.files.open = {r.ex.dir.filePath("opened.efr")};
         },
         nullptr,
         [](CmdRun& r) {
             EXPECT_TRUE(r.ex.session->Caption().contains("opened.efr"));
             EXPECT_EQ(r.Doc().EffNuclideList.size(), r.sections);
         }},
        {"actAddData", false,
         [](CmdRun& r) {
             r.Doc().SaveEfrFile(r.ex.dir.filePath("added.efr"), effreg::TMaterialFormat::FMNew, "English");
             r.files.open = {r.ex.dir.filePath("added.efr")};
         },
         nullptr, [](CmdRun& r) { EXPECT_EQ(r.Doc().EffNuclideList.size(), 2 * r.sections); }},
        {"actSave", false, [](CmdRun& r) { r.files.efr = r.ex.dir.filePath("saved.efr"); }, nullptr,
         [](CmdRun& r) { EXPECT_TRUE(QFileInfo(r.files.efr).isFile()); }},
        {"actSaveAs", false, [](CmdRun& r) { r.files.efr = r.ex.dir.filePath("saved as.efr"); }, nullptr,
         [](CmdRun& r) { EXPECT_TRUE(QFileInfo(r.files.efr).isFile()); }},
        {"actSaveEFAas", true, [](CmdRun& r) { r.files.efa = r.ex.dir.filePath("curve.efa"); }, nullptr,
         [](CmdRun& r) { EXPECT_EQ(TEffEntryList::Load(r.files.efa).Count(), 1); }},
        {"actOpenSRC", false,
         [](CmdRun& r) {
             r.files.src = r.ex.dir.filePath("other.src");
             efftest::WriteSourceFile(r.files.src);
         },
         nullptr, [](CmdRun& r) { EXPECT_EQ(r.Doc().CommonData.SRCFile, r.files.src); }},
        {"actClear", false, nullptr, nullptr, [](CmdRun& r) { EXPECT_TRUE(r.Doc().EffNuclideList.empty()); }},
        {"actNew", true,
         [](CmdRun& r) {
             // Two refusals are queued, so up to two questions about saving are declined and the
             // command can go on to empty the document and the zones.
             r.ex.messages->Answer(mbNo);
             r.ex.messages->Answer(mbNo);
         },
         nullptr,
         [](CmdRun& r) {
             EXPECT_TRUE(r.Doc().EffNuclideList.empty());
             EXPECT_EQ(r.Doc().ZonesList.Count(), 0);
         }},
        {"actExit", false, [](CmdRun& r) { r.ex.messages->Answer(mbNo); }, nullptr,
         [](CmdRun& r) { EXPECT_FALSE(r.ex.form->isVisible()); }},
        // Yes to saving, then the Save dialog cancelled: nothing was saved, so nothing closes or
        // is cleared.
        {"actExit", false,
         [=](CmdRun& r) {
             // The deletion leaves a change to save, so the window has to ask. files.efr is left
             // unset, and the Yes therefore leads to a Save dialog that returns an empty name.
             deleteFocused(r);
             r.ex.messages->Answer(mbYes);
         },
         nullptr,
         [](CmdRun& r) {
             EXPECT_TRUE(r.ex.form->isVisible());
             // Exactly one message means that only the save question was put: no error followed
             // the cancelled dialog and the question was not repeated.
             EXPECT_EQ(r.ex.messages->Messages().size(), 1u) << r.ex.messages->Texts().join("; ").toStdString();
             // r.lines was counted after the deletion in the preparation, so equality says the
             // edited document is kept as it was, with the deletion neither lost nor undone.
             EXPECT_EQ(CmdLineCount(r.Doc()), r.lines);
         }},
        {"actNew", false,
         [=](CmdRun& r) {
             deleteFocused(r);
             r.ex.messages->Answer(mbYes);
         },
         nullptr,
         [](CmdRun& r) {
             EXPECT_EQ(r.Doc().EffNuclideList.size(), r.sections) << "the document stays";
             EXPECT_EQ(CmdLineCount(r.Doc()), r.lines);
         }},
        {"actMayReceiveLVData", false, nullptr, nullptr,
         [](CmdRun& r) {
             EXPECT_EQ(r.Doc().EffNuclideList.size(), r.sections) << "no spectrum program: the document stays";
             EXPECT_TRUE(r.ex.messages->Messages().empty());
         }},
        {"actSendEfrToLV", true, nullptr, nullptr,
         [](CmdRun& r) {
             // The assertion comes first because back() on an empty list is undefined.
             ASSERT_FALSE(r.ex.messages->Messages().empty());
             EXPECT_TRUE(r.ex.messages->Texts().back().contains("Lumivane not running"));
         }},
        {"actStartSrcbook", false,
         [](CmdRun& r) {
             const QString program = r.ex.dir.filePath("Srcbook");
             // A small script stands in for the program: it writes its first argument to the file
             // "started". QString::arg replaces only %1, so the shell's $1 stays as it is.
             efftest::WriteText(program, QStringLiteral("#!/bin/sh\necho \"$1\" > \"%1\"\n").arg(r.ex.dir.filePath("started")));
             // The script must carry the execute permission, or the system will not start it as a
             // program.
             QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             r.ex.session->Settings.SrcbookEXE = program;
             r.ex.form->Refresh();
         },
         nullptr,
         [](CmdRun& r) {
             // The program runs as a process of its own, so its effect has to be waited for. The
             // size is tested and not mere existence, because the shell creates the file empty
             // before echo writes to it.
             EXPECT_TRUE(dovaztest::WaitUntil([&] { return QFileInfo(r.ex.dir.filePath("started")).size() > 0; }));
         }},
        // Edit
        {"actSetColor", false, nullptr, [](CmdRun&, QWidget& w) { CmdChooseColor(w); },
         [](CmdRun& r) { EXPECT_EQ(r.Focused().Nuclide.Color, CmdChosenColor); }},
        {"actChangeAllColorEx", false, nullptr, [](CmdRun&, QWidget& w) { CmdChooseColor(w); },
         [=](CmdRun& r) {
             allColored(r, false);
             // allColored skipped the focused section, so this line alone proves that the command
             // left it out.
             EXPECT_NE(r.Focused().Nuclide.Color, CmdChosenColor);
         }},
        {"actChangeAllColor", false, nullptr, [](CmdRun&, QWidget& w) { CmdChooseColor(w); },
         [=](CmdRun& r) { allColored(r, true); }},
        {"actDelete", false, nullptr, nullptr, [](CmdRun& r) { EXPECT_EQ(CmdLineCount(r.Doc()), r.lines - 1); }},
        {"actDeleteFilteringLines", false, invalidLine, nullptr,
         [](CmdRun& r) { EXPECT_EQ(CmdLineCount(r.Doc()), r.lines - 1); }},
        {"actHideFilteringLines", false, invalidLine, nullptr,
         [](CmdRun& r) { EXPECT_TRUE(r.ex.session->Settings.FilterHideFiltered); }},
        {"actFullCollapse", false, nullptr, nullptr,
         [](CmdRun& r) { EXPECT_FALSE(r.ex.form->LinesTree()->isExpanded(r.ex.form->LinesTree()->Model().index(0, 0))); }},
        {"actFullExpand", false, [](CmdRun& r) { r.ex.form->LinesTree()->collapseAll(); }, nullptr,
         [](CmdRun& r) { EXPECT_TRUE(r.ex.form->LinesTree()->isExpanded(r.ex.form->LinesTree()->Model().index(0, 0))); }},
        {"actCopy", false,
         [](CmdRun& r) {
             TLinesTree& tree = *r.ex.form->LinesTree();
             tree.setCurrentIndex(tree.Model().index(0, 0));
             // The row is added to the selection across all its columns. Being a top-level row it
             // stands for a whole section, so the copy must appear on the clipboard in the
             // sections format.
             tree.selectionModel()->select(tree.Model().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
             r.ex.form->Refresh();
         },
         nullptr, [](CmdRun& r) { EXPECT_TRUE(r.clipboard.HasFormat(SectionsClipboardFormat)); }},
        {"actPaste", false,
         [](CmdRun& r) { r.ex.form->Actions().CopySections({r.Doc().EffNuclideList.front()->SectNo}); }, nullptr,
         [](CmdRun& r) { EXPECT_EQ(r.Doc().EffNuclideList.size(), r.sections + 1); }},
        {"actUndo", false, deleteFocused, nullptr, [](CmdRun& r) { EXPECT_EQ(CmdLineCount(r.Doc()), r.lines + 1); }},
        {"actRedo", false,
         [=](CmdRun& r) {
             // The line count is taken after both steps. With 10 lines, deleting gives 9 and
             // undoing gives 10 again, so the redo must end at 10 - 1 = 9. In the undo case before
             // it the count is taken at 9, and the undo must end at 9 + 1.
             deleteFocused(r);
             r.Action("actUndo")->trigger();
         },
         nullptr, [](CmdRun& r) { EXPECT_EQ(CmdLineCount(r.Doc()), r.lines - 1); }},
        // Actions
        {"actAutoCalcEfficiency", false,
         [](CmdRun& r) {
             // The document is emptied first, so the 4 sections expected afterwards all come from
             // the calculation and no existing group raises the question whether to replace it.
             r.session().ClearAction();
             QTreeWidget& sources = *r.ex.form->SourcesTree();
             sources.setCurrentItem(sources.topLevelItem(0));
         },
         nullptr, [](CmdRun& r) { EXPECT_EQ(r.Doc().EffNuclideList.size(), 4u); }},
        {"actCorrectionEdge", false,
         [](CmdRun& r) {
             for (auto& s : r.Doc().EffNuclideList) {
                 s->Thick = 5;
                 s->CommonData.Material = CmdEdgeMaterial();
                 // The section carries its own density beside the material's, so it is set to the
                 // same 2.0 that CmdEdgeMaterial uses.
                 s->CommonData.Density = 2.0;
             }
             r.ex.form->Refresh();
         },
         nullptr,
         [](CmdRun& r) {
             for (const auto& s : r.Doc().EffNuclideList)
                 EXPECT_TRUE(s->FEdgeCorrection) << s->SectName.toStdString();
         }},
        {"actCorrectionContainer", false,
         [](CmdRun& r) {
             for (auto& s : r.Doc().EffNuclideList)
                 s->CommonData.Layers = QStringLiteral("Water;0.5;0.02;1}");
             r.ex.form->Refresh();
         },
         nullptr,
         [](CmdRun& r) {
             for (const auto& s : r.Doc().EffNuclideList)
                 EXPECT_TRUE(s->FContainerCorrection) << s->SectName.toStdString();
         }},
        {"actMatRecalcOne", false, waterSections, [](CmdRun&, QWidget& w) { CmdClick(w, "btnCancel"); },
         [](CmdRun& r) { EXPECT_EQ(r.modal, "FrmMaterialsRecalc"); }},
        {"actMatRecalc", false, waterSections, [](CmdRun&, QWidget& w) { CmdClick(w, "btnCancel"); },
         [](CmdRun& r) { EXPECT_EQ(r.modal, "FrmMaterialsRecalc"); }},
        {"actShowCalibrations", true,
         [](CmdRun& r) {
             r.files.efa = r.ex.dir.filePath("two.efa");
             ASSERT_TRUE(r.session().SaveCalibrationAsAction());
             // The geometry is changed between the two saves so that the second calibration
             // differs from the first. MakeEntry has to follow the change, so that the entry being
             // saved is built from the new geometry.
             for (auto& s : r.Doc().EffNuclideList)
                 s->CommonData.Geometry = QStringLiteral("Marinelli 1 l");
             r.session().MakeEntry();
             ASSERT_TRUE(r.session().SaveCalibrationAsAction());
             // Both saves went to the same file name, so a count of 2 shows that the second was
             // added beside the first. The selection window needs a file with more than one
             // calibration to choose from.
             ASSERT_EQ(TEffEntryList::Load(r.files.efa).Count(), 2);
             r.ex.messages->Answer(mbNo);
             ASSERT_TRUE(r.session().OpenEfaFile(r.files.efa));
             r.ex.form->Refresh();
         },
         nullptr,
         [](CmdRun& r) {
             // This window is not modal, so CmdModal does not answer it. It is looked up among the
             // form's children after the command, and the check closes it with its own Cancel.
             auto* select = r.ex.form->findChild<QDialog*>("FrmSelectCalibr");
             ASSERT_NE(select, nullptr);
             EXPECT_TRUE(select->isVisible());
             // A tool window of the main window, above no other window of the desktop.
             EXPECT_EQ(select->parentWidget(), r.ex.form.get());
             EXPECT_EQ(select->windowType(), Qt::Tool);
             EXPECT_FALSE(select->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
             CmdClick(*select, "btnCancel");
         }},
        {"actShowNuclProperties", false, nullptr, [](CmdRun&, QWidget& w) { CmdClick(w, "btnCancel"); },
         [](CmdRun& r) { EXPECT_EQ(r.modal, "FrmNuclProp"); }},
        {"actShowCalcEfficiency", true, nullptr,
         [](CmdRun& r, QWidget& w) {
             // The calculation runs with the range just as the window offers it, and the values
             // are read while the window is still up, because btnClose ends it.
             CmdClick(w, "btnCalc");
             // The range offered: the begin and end boxes and the end slider's reach.
             r.modalText = QStringLiteral("%1 %2 %3")
                               .arg(w.findChild<QDoubleSpinBox*>("edtBeginVal")->value(), 0, 'f', 2)
                               .arg(w.findChild<QDoubleSpinBox*>("edtEndVal")->value(), 0, 'f', 2)
                               .arg(w.findChild<QSlider*>("trckbrEnd")->maximum());
             CmdClick(w, "btnClose");
         },
         [](CmdRun& r) {
             EXPECT_EQ(r.modal, "frmCalculationEff");
             // The whole approximated range, from the first zone's start to the last zone's end.
             const double lo = std::pow(10.0, r.Doc().ZonesList.Min()), hi = std::pow(10.0, r.Doc().ZonesList.Max());
             // The zones keep their bounds as decimal logarithms, hence the powers of ten. Bounds
             // of 2 and 3 would give "100.00 1000.00 10000": the slider reaches ten times the
             // rounded end value, ten steps to one unit of energy.
             EXPECT_EQ(r.modalText, QStringLiteral("%1 %2 %3").arg(lo, 0, 'f', 2).arg(hi, 0, 'f', 2).arg(std::lround(hi) * 10));
         }},
        // Approximation
        {"actRelative", false, nullptr, nullptr, [](CmdRun& r) { EXPECT_NE(r.Focused().Nuclide.RelativeNucl, 1); }},
        {"actAbsolute", false, [](CmdRun& r) { r.ex.form->Actions().SetRelative(r.ex.form->LinesTree()->FocusedSection()); },
         nullptr, [](CmdRun& r) { EXPECT_EQ(r.Focused().Nuclide.RelativeNucl, 1); }},
        {"actShowZones", false, nullptr, nullptr,
         [](CmdRun& r) {
             EXPECT_EQ(r.Doc().ZonesList.Count(), 1);
             auto* zones = r.ex.form->findChild<TFrmZones*>("FrmZones");
             ASSERT_NE(zones, nullptr);
             EXPECT_TRUE(zones->isVisible());
         }},
        {"actAddZone", true, nullptr, nullptr, [](CmdRun& r) { EXPECT_EQ(r.Doc().ZonesList.Count(), 3); }},
        {"actDeleteAllZones", true, nullptr, nullptr,
         [](CmdRun& r) {
             EXPECT_EQ(r.Doc().ZonesList.Count(), 0);
             // Without zones there is nothing approximated, so the state has to fall back to
             // esNormal together with the count.
             EXPECT_EQ(r.Doc().EffState, effreg::TEffState::esNormal);
         }},
        // View
        {"actFullScreen", false, nullptr, nullptr,
         [](CmdRun& r) { EXPECT_FALSE(r.ex.form->findChild<QTabWidget*>("pgcSource")->isVisible()); }},
        {"actZoomAll", false,
         [](CmdRun& r) {
             TDovazPlot& plot = *r.ex.form->Plot();
             // Grabbing paints the plot at once, so it has been drawn before the mouse positions
             // are used on it.
             plot.grab();
             // A drag from a third to a half of the plot, from 300 to 450 on a width of 900, marks
             // a rectangle to zoom into. The assertion after it makes sure there is a zoom for the
             // command to undo.
             QTest::mousePress(&plot, Qt::LeftButton, {}, QPoint(plot.width() / 3, plot.height() / 3));
             QTest::mouseMove(&plot, QPoint(plot.width() / 2, plot.height() / 2));
             QTest::mouseRelease(&plot, Qt::LeftButton, {}, QPoint(plot.width() / 2, plot.height() / 2));
             ASSERT_EQ(plot.Zoom(), TDovazPlot::TZoom::ZZoom);
             r.ex.form->Refresh();
         },
         nullptr, [](CmdRun& r) { EXPECT_EQ(r.ex.form->Plot()->Zoom(), TDovazPlot::TZoom::ZAll); }},
        {"mniGrid", false, nullptr, nullptr,
         [](CmdRun& r) { EXPECT_NE(r.ex.session->Settings.ShowMainGrid, r.before.ShowMainGrid); }},
        {"mniAdditionalGrid", false, nullptr, nullptr,
         [](CmdRun& r) { EXPECT_NE(r.ex.session->Settings.ShowAdditionalGrid, r.before.ShowAdditionalGrid); }},
        {"mniGridColor", false, nullptr, [](CmdRun&, QWidget& w) { CmdChooseColor(w); },
         [](CmdRun& r) { EXPECT_EQ(r.ex.session->Settings.GridColor, CmdChosenColor); }},
        {"mniColor1", false, nullptr, [](CmdRun&, QWidget& w) { CmdChooseColor(w); },
         [](CmdRun& r) { EXPECT_EQ(r.ex.session->Settings.FirstColor, CmdChosenColor); }},
        {"mniCurveColor", false, nullptr, [](CmdRun&, QWidget& w) { CmdChooseColor(w); },
         [](CmdRun& r) { EXPECT_EQ(r.ex.session->Settings.CurveColor, CmdChosenColor); }},
        {"mniErrorCurveColor", false, nullptr, [](CmdRun&, QWidget& w) { CmdChooseColor(w); },
         [](CmdRun& r) { EXPECT_EQ(r.ex.session->Settings.ErrorCurveColor, CmdChosenColor); }},
        // The filter panel's buttons
        {"actFiltr", false, nullptr, nullptr, [](CmdRun& r) { EXPECT_TRUE(r.ex.session->Settings.FilterDEff); }},
        {"actSkipFiltr", false,
         [](CmdRun& r) {
             // The limit is set very low before the filter is applied, so that it has lines to
             // reject. The check then asks for every line to be valid again, and for the filter
             // setting to be off.
             r.ex.session->Settings.FilterMaxdEff = 0.001;
             r.ex.form->Actions().ApplyUncertaintyFilter();
         },
         nullptr,
         [](CmdRun& r) {
             EXPECT_FALSE(r.ex.session->Settings.FilterDEff);
             for (const auto& s : r.Doc().EffNuclideList)
                 for (const auto& l : s->Nuclide.LinesList)
                     EXPECT_TRUE(l->Valid);
         }},
        // Options and Help
        {"actPreferences", false, nullptr, [](CmdRun&, QWidget& w) { CmdClick(w, "btnOk"); },
         [](CmdRun& r) { EXPECT_EQ(r.modal, "FrmOptions"); }},
        {"actAbout", false, nullptr,
         [](CmdRun& r, QWidget& w) {
             r.modalText = w.findChild<QLabel*>("lblVersion")->text();
             CmdClick(w, "btnClose");
         },
         [](CmdRun& r) {
             // The suite's one version, as every program's About box shows it.
             EXPECT_EQ(r.modalText, QStringLiteral("Version: ") + QString::fromLatin1(kSuiteVersion));
         }},
    };
    {
        // Every action of the window is in the table but the report, which is never shown.
        Example ex(QStringLiteral("English"), QSize(1280, 800), false, true);
        // Keeps the table complete: a named action added to the window without a case of its own
        // ends up in this list and fails the test with its name. Actions without an object name
        // are passed over.
        QStringList missing;
        for (const QAction* a : ex.form->findChildren<QAction*>()) {
            const QString name = a->objectName();
            if (name.isEmpty() || name == QLatin1String("actReport"))
                continue;
            if (std::none_of(std::begin(cases), std::end(cases), [&](const CmdCase& c) { return name == QLatin1String(c.action); }))
                missing << name;
        }
        EXPECT_EQ(missing.join(u' ').toStdString(), "");
        EXPECT_FALSE(ex.form->ActionNamed("actReport")->isVisible());
        // The quantity is named as such; the program's name names only the program.
        EXPECT_EQ(ex.form->LinesTree()->model()->headerData(tcEffReg, Qt::Horizontal).toString(), "Efficiency");
        EXPECT_EQ(ex.form->findChild<QMenu*>("mniEfficiency")->title(), "Efficiency");
        // Every menu of the menu bar opens with Alt and a letter of its own.
        for (const char* language : {"English", "Russian"}) {
            Example named(QString::fromLatin1(language), QSize(1280, 800), false, true);
            QStringList letters;
            for (const QAction* menu : named.form->menuBar()->actions()) {
                const QString title = menu->text();
                // The mnemonic is the letter after the first ampersand: "&File" gives "f" and
                // "E&dit" gives "d". Letters are compared in lower case, since Alt does not tell
                // the cases apart.
                const qsizetype amp = title.indexOf(u'&');
                EXPECT_GE(amp, 0) << title.toStdString() << " has no mnemonic";
                if (amp >= 0)
                    letters << title.mid(amp + 1, 1).toLower();
            }
            // The count is kept before duplicates are removed. Six menus of which two share a
            // letter would shrink from 6 to 5 and fail.
            const qsizetype all = letters.size();
            letters.removeDuplicates();
            EXPECT_EQ(letters.size(), all) << language;
        }
    }
    for (const CmdCase& c : cases) {
        SCOPED_TRACE(c.action);
        // Declared before the Example and so destroyed after it: the window can still reach the
        // clipboard while it is being torn down.
        TMemoryClipboard clipboard;
        Example ex(QStringLiteral("English"), QSize(1280, 800), c.zones, true);
        CmdFiles files;
        ex.session->SetDialogs(&files);
        CmdRun run{ex, files, clipboard, {}, {}, 0, 0, ex.session->Settings};
        ex.form->Refresh();
        if (c.prepare)
            c.prepare(run);
        // An ASSERT inside a preparation returns only from that lambda. Without this test the
        // command would run on a half-prepared document and report a misleading failure.
        if (HasFatalFailure())
            return;
        // The starting values are read here and not at construction, because the preparation may
        // have deleted lines or changed settings.
        run.lines = CmdLineCount(ex.session->Engine());
        run.sections = ex.session->Engine().EffNuclideList.size();
        run.before = ex.session->Settings;
        QAction* action = ex.form->ActionNamed(QString::fromLatin1(c.action));
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        // Drops the messages recorded during the preparation, so the checks that count or read
        // messages see only what the command said.
        ex.messages->Clear();
        {
            // The answerer is armed before the trigger, since trigger() does not return while a
            // modal window is open. The inner block ends its life, and its timer's, before the
            // check runs.
            CmdModal answer(c.modal ? std::function<void(QWidget&)>([&](QWidget& w) { c.modal(run, w); }) : nullptr);
            action->trigger();
            // Lets work the command has queued run while the answerer is still alive, so that a
            // dialog opened a little later is answered too.
            QCoreApplication::processEvents();
            run.modal = answer.Seen;
        }
        c.check(run);
        // The session holds a bare pointer to files, which is destroyed before ex because it was
        // declared later. The pointer must be cleared before the window is torn down.
        ex.session->SetDialogs(nullptr);
        // Whatever the command left unsaved is dropped without a question.
        ex.session->Settings.LoadEfa = false;
        ex.messages->Answer(mbNo);
        ex.messages->Answer(mbNo);
    }
}

} // namespace

namespace {

// Returns copies of the bounds, as decimal logarithms of energy, so that a list taken before a
// command can be compared with the zones after it.
std::vector<std::pair<double, double>> CmdZoneBounds(Example& ex)
{
    std::vector<std::pair<double, double>> bounds;
    const effreg::TZonesList& zones = ex.session->Engine().ZonesList;
    for (int i = 0; i < zones.Count(); ++i)
        bounds.emplace_back(zones.GetZone(i)->LeftBound(), zones.GetZone(i)->RightBound());
    return bounds;
}

// The energy of the highest valid line.
double CmdTopEnergy(Example& ex)
{
    // Stays 0 when no line is valid. The case that takes the logarithm of the result therefore
    // needs a document with at least one valid line.
    double top = 0;
    for (const auto& s : ex.session->Engine().EffNuclideList)
        for (const auto& l : s->Nuclide.LinesList)
            if (l->Valid)
                top = std::max(top, l->LibEnergy());
    return top;
}

QPushButton* CmdRowButton(TFrmZones& zones, int row)
{
    // Rows are found by the name of their frame, counted from 0, and a row that does not exist
    // gives null. The button is looked up anew after each change, because removing a row renumbers
    // those that remain.
    QWidget* frame = zones.findChild<QWidget*>(QStringLiteral("FrmZone%1").arg(row));
    return frame ? frame->findChild<QPushButton*>("btnDelete") : nullptr;
}

// The zones window's buttons and keys, each on a window of two zones, with its effect; "-" of the
// last row and of the only row free the row (and the window) once, never twice.
TEST_F(DovazCommands, EveryButtonOfTheZonesWindowDoesWhatItSays)
{
    struct CmdZonesCase {
        const char* what;
        std::function<void(Example&, TFrmZones&)> run;
        std::function<void(Example&)> check;
    };
    const auto zonesOf = [](Example& ex) { return ex.form->findChild<TFrmZones*>("FrmZones"); };
    // The table is built before these are filled, so the lambda that needs them captures them by
    // reference; a copy would hold two empty lists. The loop refills them for every case.
    std::vector<std::pair<double, double>> zonesAtStart;
    std::vector<double> outsideAtStart;
    const CmdZonesCase cases[] = {
        {"+", [](Example&, TFrmZones& z) { CmdClick(z, "btnAddZone"); },
         [=](Example& ex) {
             EXPECT_EQ(ex.session->Engine().ZonesList.Count(), 3);
             EXPECT_EQ(zonesOf(ex)->RowCount(), 3);
         }},
        {"- of the last row",
         [](Example&, TFrmZones& z) {
             ASSERT_NE(CmdRowButton(z, 1), nullptr);
             CmdRowButton(z, 1)->click();
         },
         [=](Example& ex) {
             EXPECT_EQ(ex.session->Engine().ZonesList.Count(), 1);
             ASSERT_NE(zonesOf(ex), nullptr);
             EXPECT_EQ(zonesOf(ex)->RowCount(), 1);
             EXPECT_NE(CmdRowButton(*zonesOf(ex), 0), nullptr);
         }},
        {"- of the first row",
         [](Example&, TFrmZones& z) { CmdRowButton(z, 0)->click(); },
         [=](Example& ex) {
             EXPECT_EQ(ex.session->Engine().ZonesList.Count(), 1);
             EXPECT_EQ(zonesOf(ex)->RowCount(), 1);
             // The row that was second is now the only one, and its button must carry the number
             // 0. With its old number 1 the next click would point at a zone that no longer
             // exists.
             EXPECT_EQ(CmdRowButton(*zonesOf(ex), 0)->property("Tag").toInt(), 0);
         }},
        {"- of the only row",
         [](Example&, TFrmZones& z) {
             CmdRowButton(z, 1)->click();
             // Events are processed between the two clicks so that the window finishes removing
             // row 1 before row 0 is looked up and clicked as the only one left.
             QCoreApplication::processEvents();
             ASSERT_NE(CmdRowButton(z, 0), nullptr);
             CmdRowButton(z, 0)->click();
         },
         [=](Example& ex) {
             EXPECT_EQ(ex.session->Engine().ZonesList.Count(), 0);
             EXPECT_EQ(ex.session->Engine().EffState, effreg::TEffState::esNormal);
             EXPECT_EQ(zonesOf(ex), nullptr);
         }},
        {"+ then - of the new row, twice",
         [](Example& ex, TFrmZones& z) {
             for (int cycle = 0; cycle < 2; ++cycle) {
                 CmdClick(z, "btnAddZone");
                 QCoreApplication::processEvents();
                 // The new row is the last one: two zones become three, so its index is 3 - 1 = 2.
                 // The second cycle shows that a removed row leaves nothing behind to disturb the
                 // next.
                 ASSERT_NE(CmdRowButton(z, ex.session->Engine().ZonesList.Count() - 1), nullptr);
                 CmdRowButton(z, ex.session->Engine().ZonesList.Count() - 1)->click();
                 QCoreApplication::processEvents();
             }
         },
         [&zonesAtStart, &outsideAtStart, zonesOf](Example& ex) {
             EXPECT_EQ(CmdZoneBounds(ex), zonesAtStart) << "the zones are as they were";
             EXPECT_EQ(zonesOf(ex)->Logic().OutsideEnergies(), outsideAtStart) << "no point lost";
         }},
        {"a point outside every zone",
         [](Example& ex, TFrmZones& z) {
             // The last zone ends below the highest point.
             effreg::TZonesList& zones = ex.session->Engine().ZonesList;
             // Bounds are logarithms, so taking off 0.01 puts the end about 2.3 % below the
             // highest point: for 1408 the zone would end near 1376. That leaves the point
             // outside, and the update and the repaint after it let the label and the plot show
             // this.
             zones.SetRightBound(zones.Count() - 1, std::log10(CmdTopEnergy(ex)) - 0.01);
             z.CheckAndUpdateZones();
             ex.form->Plot()->grab();
         },
         [=](Example& ex) {
             auto* outside = zonesOf(ex)->findChild<QLabel*>("lblOutside");
             // isHidden() asks only whether the label itself was hidden, whatever the state of its
             // window.
             EXPECT_FALSE(outside->isHidden());
             const QString top = QString::number(CmdTopEnergy(ex), 'f', 1);
             EXPECT_TRUE(outside->text().contains(top)) << outside->text().toStdString();
             const std::vector<double> drawn = ex.form->Plot()->OutsideDrawn();
             EXPECT_NE(std::find(drawn.begin(), drawn.end(), CmdTopEnergy(ex)), drawn.end()) << "drawn hollow";
         }},
        {"Enter in a Power box",
         [](Example&, TFrmZones& z) {
             auto* spin = z.findChild<QWidget*>("FrmZone0")->findChild<QSpinBox*>("jvSpinEdtPower");
             z.activateWindow();
             spin->setFocus();
             spin->setValue(1);
             QTest::keyClick(spin, Qt::Key_Return);
         },
         [=](Example& ex) {
             EXPECT_EQ(ex.session->Engine().ZonesList.Count(), 2) << "Enter adds no zone";
             EXPECT_EQ(ex.session->Engine().ZonesList.GetZone(0)->Power(), 2);
             EXPECT_TRUE(zonesOf(ex)->isVisible());
         }},
        {"Sew",
         [](Example& ex, TFrmZones& z) {
             const effreg::TSection& first = *ex.session->Engine().EffNuclideList.front();
             // Making the first section relative is what creates something to sew. The zones are
             // then checked again, and the state must be esSew before the button can be expected
             // to be enabled.
             ex.form->Actions().SetRelative(first.SectNo);
             z.CheckAndUpdateZones();
             ASSERT_EQ(ex.session->Engine().EffState, effreg::TEffState::esSew);
             ASSERT_TRUE(z.findChild<QPushButton*>("btnSew")->isEnabled());
             CmdClick(z, "btnSew");
         },
         [](Example& ex) {
             // Sewn: every nuclide is absolute, or the sewing was refused with its message.
             bool relative = false;
             for (const auto& s : ex.session->Engine().EffNuclideList)
                 relative = relative || s->Nuclide.RelativeNucl != 1;
             EXPECT_TRUE(!relative || ex.messages->Texts().join(' ').contains("sewing cannot be executed"));
         }},
        {"Save calibration file as...",
         [](Example& ex, TFrmZones& z) {
             static CmdFiles files;
             files.efa = ex.dir.filePath("from zones.efa");
             ex.session->SetDialogs(&files);
             CmdClick(z, "btnSaveEfa");
             ex.session->SetDialogs(nullptr);
         },
         [](Example& ex) { EXPECT_EQ(TEffEntryList::Load(ex.dir.filePath("from zones.efa")).Count(), 1); }},
        {"F5",
         [](Example&, TFrmZones& z) {
             z.activateWindow();
             // Keyboard shortcuts are matched against the active window, so the key is sent only
             // once the system has really activated it.
             ASSERT_TRUE(QTest::qWaitForWindowActive(&z));
             QTest::keyClick(&z, Qt::Key_F5);
         },
         [=](Example& ex) {
             EXPECT_FALSE(zonesOf(ex)->isVisible());
             EXPECT_TRUE(ex.form->ActionNamed("actShowZones")->isEnabled()) << "the window can be opened again";
         }},
    };
    for (const CmdZonesCase& c : cases) {
        SCOPED_TRACE(c.what);
        Example ex(QStringLiteral("English"), QSize(1280, 800));
        TFrmZones* zones = zonesOf(ex);
        ASSERT_NE(zones, nullptr);
        ASSERT_EQ(zones->RowCount(), 2);
        // Taken afresh from each new window before its case runs, for the comparison that the
        // zones and the points outside them came back unchanged.
        zonesAtStart = CmdZoneBounds(ex);
        outsideAtStart = EnergiesOutsideZones(ex.session->Engine());
        c.run(ex, *zones);
        QCoreApplication::processEvents();
        // processEvents() does not carry out deleteLater(), so deferred deletions are delivered by
        // hand. Without this the closed zones window would still be found as a child and the check
        // for null would fail.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        c.check(ex);
        ex.session->Settings.LoadEfa = false;
    }
}

// What a question sees: whether the zones window showed while it was asked.
struct CmdZonesAtQuestion final : IMessageHandler {
    // Has to be set before the handler is installed, because calling an empty std::function
    // throws.
    std::function<bool()> zonesVisible;
    std::vector<bool> seen;
    TMsgButton answer = mbCancel;
    TMsgButton Show(const TMessage&) override
    {
        // The visibility is recorded at the moment of the question. Looking afterwards would prove
        // nothing, since the zones window is shown again once the question is answered.
        seen.push_back(zonesVisible());
        return answer;
    }
};

// The zones window is a tool window of the main window (not above every window of the desktop),
// and it is out of the way while the main window asks whether to save.
TEST_F(DovazCommands, TheZonesWindowGivesWayToTheMainWindowsQuestions)
{
    Example ex(QStringLiteral("English"), QSize(1280, 800));
    TFrmZones* zones = ex.form->findChild<TFrmZones*>("FrmZones");
    ASSERT_NE(zones, nullptr);
    EXPECT_EQ(zones->parentWidget(), ex.form.get());
    EXPECT_EQ(zones->windowType(), Qt::Tool);
    EXPECT_FALSE(zones->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // A default or autoDefault button would be pressed by Enter in one of the boxes; in a dialog
    // Qt makes push buttons autoDefault unless told otherwise. This is what keeps Enter in a Power
    // box from adding a zone.
    for (QPushButton* b : zones->findChildren<QPushButton*>())
        EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->objectName().toStdString();

    CmdZonesAtQuestion questions;
    questions.zonesVisible = [&] { return zones->isVisible(); };
    IMessageHandler* previous = MessageBox::SetHandler(&questions);
    // "New" and closing the window ask; Cancel keeps everything, the zones window shows again.
    ex.form->ActionNamed("actNew")->trigger();
    // close() returns false when the window refuses to close, which is what Cancel must bring
    // about.
    EXPECT_FALSE(ex.form->close());
    // The earlier handler is put back before questions goes out of scope, because questions asked
    // while the window is torn down must not reach a destroyed object.
    MessageBox::SetHandler(previous);
    // An assertion and not an expectation, since the next lines read both elements by index.
    ASSERT_EQ(questions.seen.size(), 2u);
    EXPECT_FALSE(questions.seen[0]);
    EXPECT_FALSE(questions.seen[1]);
    EXPECT_TRUE(zones->isVisible());
    EXPECT_EQ(ex.session->Engine().ZonesList.Count(), 2);
    ex.session->Settings.LoadEfa = false;
}

} // namespace

namespace {

// The same source calculated twice (the second time added): each nuclide has two groups of
// results, drawn in two colours and named apart in the lines tree.
TEST_F(DovazCommands, TwoGroupsOfOneNuclideDifferInColourAndName)
{
    const QString src = Path("sources.src");
    efftest::WriteSourceFile(src);
    auto session = NewSession();
    session->ReplaceEngine(efftest::MeasuredDocument(src, QString()));
    ASSERT_TRUE(session->Engine().LoadSRCFile());
    TMainActions actions(*session);
    ASSERT_TRUE(actions.CalculateFromSource(efftest::SetName, efftest::SourceName));
    const std::size_t once = session->Engine().EffNuclideList.size();
    // The marks are cleared between the two runs, so the second calculation starts with no line
    // already counted as added, just as the first did.
    for (auto& l : session->Engine().NuclLinesList)
        l->AddToEff = false;
    for (std::size_t i = 0; i < once; ++i)
        messages->Answer(mbNo); // add, not replace
    ASSERT_TRUE(actions.CalculateFromSource(efftest::SetName, efftest::SourceName));
    const effreg::TEffEngine& e = session->Engine();
    // Guards the index i + once below. The second group follows the first in the same order, so
    // with 2 nuclides the pairs are 0 with 2 and 1 with 3; the comparison of names confirms the
    // pairing.
    ASSERT_EQ(e.EffNuclideList.size(), 2 * once);
    QStringList titles;
    for (std::size_t i = 0; i < once; ++i) {
        const effreg::TSection& first = *e.EffNuclideList[i];
        const effreg::TSection& second = *e.EffNuclideList[i + once];
        ASSERT_EQ(first.Nuclide.NuclName, second.Nuclide.NuclName);
        EXPECT_NE(first.Nuclide.Color, second.Nuclide.Color) << first.Nuclide.NuclName.toStdString();
        titles << SectionTitle(e, first) << SectionTitle(e, second);
    }
    // All titles go into one list, so they must differ between nuclides as well as between the two
    // groups of one nuclide: 2 nuclides need 4 distinct titles.
    titles.removeDuplicates();
    EXPECT_EQ(titles.size(), qsizetype(2 * once)) << titles.join("; ").toStdString();

    // Titles say no more than they must: a nuclide of one group reads "nuclide (source)".
    effreg::TEffEngine single;
    auto s = std::make_unique<effreg::TSection>();
    s->Nuclide.NuclName = QStringLiteral("Cs-137");
    s->SourceName = QStringLiteral("OSGI-4");
    single.EffNuclideList.push_back(std::move(s));
    EXPECT_EQ(SectionTitle(single, *single.EffNuclideList[0]), "Cs-137 (OSGI-4)");
}

} // namespace
