// Every command of the main window and of the zones window, run once the way a user runs it (the
// action, whose menu item, toolbar button and tool-column button are the same), with the effect it
// must have on the document, the settings or the files; the dialogs it opens are answered by their
// own buttons. The zones window also keeps out of the way of the main window's dialogs.
#include "DovazTestSupport.h"
#include "DovazWindowExample.h"

#include "Clipboard.h"
#include "DovazClipboard.h"
#include "EfZonesForm.h"
#include "LMaterials.h"
#include "SuiteVersion.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

using namespace dovaz;
using dovaztest::Example;

namespace {

// The file dialogs answered with names of the test folder.
struct ScriptedFiles final : IDovazDialogs {
    QStringList open;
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
class ModalAnswer {
public:
    explicit ModalAnswer(std::function<void(QWidget&)> answer) : FAnswer(std::move(answer))
    {
        if (!FAnswer)
            return;
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w)
                return;
            FTimer.stop();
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

void Click(QWidget& window, const char* button)
{
    auto* b = window.findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    b->click();
}

const QColor Chosen(0x12, 0x34, 0x56);
constexpr TColor ChosenColor = RGBColor(0x12, 0x34, 0x56);

void ChooseColor(QWidget& w)
{
    auto* dialog = qobject_cast<QColorDialog*>(&w);
    ASSERT_NE(dialog, nullptr);
    dialog->setCurrentColor(Chosen);
    dialog->accept();
}

// A material of one element whose table has an absorption edge at 88 keV.
TMaterial EdgeMaterial()
{
    TMaterial m;
    m.SetShortNameRu(QStringLiteral("Lead glass"));
    m.SetShortNameEn(QStringLiteral("Lead glass"));
    m.SetDensity(2.0);
    auto pb = std::make_unique<TElement>(QStringLiteral("Pb"), QStringLiteral("Свинец"), QStringLiteral("Lead"), 82, 207, 1.0);
    TLinesList& t = pb->Absorption();
    t.AddLine(0.05, 8.0, 0);
    t.AddLine(0.088, 1.9, 0, -1);
    t.AddLine(0.088, 7.7, 0, 1);
    t.AddLine(0.3, 0.4, 0);
    m.AddElement(std::move(pb));
    m.CalcAbsorption();
    return m;
}

std::size_t LineCount(const effreg::TEffEngine& e)
{
    std::size_t n = 0;
    for (const auto& s : e.EffNuclideList)
        n += s->Nuclide.LinesList.size();
    return n;
}

// One run: a fresh window, its files answered, the clipboard private.
struct Run {
    Example& ex;
    ScriptedFiles& files;
    TMemoryClipboard& clipboard;
    QString modal;      // the modal window the command opened
    QString modalText;  // what the answer read from it
    effreg::TEffEngine& Doc() { return ex.session->Engine(); }
    TDovazSession& session() { return *ex.session; }
    TFrmEffEngine& Form() { return *ex.form; }
    QAction* Action(const char* name) { return ex.form->ActionNamed(QString::fromLatin1(name)); }
    const effreg::TSection& Focused() { return *Doc().SectionByNo(ex.form->LinesTree()->FocusedSection()); }
    std::size_t lines = 0, sections = 0;
    TSettings before; // the settings when the command ran
};

struct Case {
    const char* action;
    bool zones;
    std::function<void(Run&)> prepare;
    std::function<void(Run&, QWidget&)> modal;
    std::function<void(Run&)> check;
};

using DovazCommands = dovaztest::DovazFixture;

TEST_F(DovazCommands, EveryCommandOfTheMainWindowDoesWhatItSays)
{
    const auto invalidLine = [](Run& r) {
        const effreg::TSection& s = *r.Doc().EffNuclideList.front();
        r.ex.form->Actions().SetLineValid(s.SectNo, s.Nuclide.LinesList[0]->LibEnergy(), s.Nuclide.LinesList[0]->EffReg(),
                                         false);
    };
    const auto deleteFocused = [](Run& r) { r.Action("actDelete")->trigger(); };
    const auto waterSections = [](Run& r) {
        TMaterial water;
        water.SetShortNameEn(QStringLiteral("Water"));
        water.SetShortNameRu(QStringLiteral("Вода"));
        water.SetDensity(1.0);
        for (auto& s : r.Doc().EffNuclideList) {
            s->Thick = 5;
            s->CommonData.Material = water;
            s->CommonData.Density = 1.0;
        }
        r.ex.form->Refresh();
    };
    const auto allColored = [](Run& r, bool focusedToo) {
        for (const auto& s : r.Doc().EffNuclideList)
            if (focusedToo || s->SectNo != r.ex.form->LinesTree()->FocusedSection())
                EXPECT_EQ(s->Nuclide.Color, ChosenColor) << s->SectName.toStdString();
    };
    const Case cases[] = {
        // File
        {"actOpen", false,
         [](Run& r) {
             r.Doc().SaveEfrFile(r.ex.dir.filePath("opened.efr"), effreg::TMaterialFormat::FMNew, "English");
             r.files.open = {r.ex.dir.filePath("opened.efr")};
         },
         nullptr,
         [](Run& r) {
             EXPECT_TRUE(r.ex.session->Caption().contains("opened.efr"));
             EXPECT_EQ(r.Doc().EffNuclideList.size(), r.sections);
         }},
        {"actAddData", false,
         [](Run& r) {
             r.Doc().SaveEfrFile(r.ex.dir.filePath("added.efr"), effreg::TMaterialFormat::FMNew, "English");
             r.files.open = {r.ex.dir.filePath("added.efr")};
         },
         nullptr, [](Run& r) { EXPECT_EQ(r.Doc().EffNuclideList.size(), 2 * r.sections); }},
        {"actSave", false, [](Run& r) { r.files.efr = r.ex.dir.filePath("saved.efr"); }, nullptr,
         [](Run& r) { EXPECT_TRUE(QFileInfo(r.files.efr).isFile()); }},
        {"actSaveAs", false, [](Run& r) { r.files.efr = r.ex.dir.filePath("saved as.efr"); }, nullptr,
         [](Run& r) { EXPECT_TRUE(QFileInfo(r.files.efr).isFile()); }},
        {"actSaveEFAas", true, [](Run& r) { r.files.efa = r.ex.dir.filePath("curve.efa"); }, nullptr,
         [](Run& r) { EXPECT_EQ(TEffEntryList::Load(r.files.efa).Count(), 1); }},
        {"actOpenSRC", false,
         [](Run& r) {
             r.files.src = r.ex.dir.filePath("other.src");
             efftest::WriteSourceFile(r.files.src);
         },
         nullptr, [](Run& r) { EXPECT_EQ(r.Doc().CommonData.SRCFile, r.files.src); }},
        {"actClear", false, nullptr, nullptr, [](Run& r) { EXPECT_TRUE(r.Doc().EffNuclideList.empty()); }},
        {"actNew", true,
         [](Run& r) {
             r.ex.messages->Answer(mbNo);
             r.ex.messages->Answer(mbNo);
         },
         nullptr,
         [](Run& r) {
             EXPECT_TRUE(r.Doc().EffNuclideList.empty());
             EXPECT_EQ(r.Doc().ZonesList.Count(), 0);
         }},
        {"actExit", false, [](Run& r) { r.ex.messages->Answer(mbNo); }, nullptr,
         [](Run& r) { EXPECT_FALSE(r.ex.form->isVisible()); }},
        {"actMayReceiveLVData", false, nullptr, nullptr,
         [](Run& r) {
             ASSERT_EQ(r.ex.messages->Messages().size(), 1u);
             EXPECT_TRUE(r.ex.messages->Texts()[0].contains("Lumivane not running"));
             EXPECT_EQ(r.Doc().EffNuclideList.size(), r.sections) << "no spectrum program: the document stays";
         }},
        {"actSendEfrToLV", true, nullptr, nullptr,
         [](Run& r) {
             ASSERT_FALSE(r.ex.messages->Messages().empty());
             EXPECT_TRUE(r.ex.messages->Texts().back().contains("Lumivane not running"));
         }},
        {"actStartSrcbook", false,
         [](Run& r) {
             const QString program = r.ex.dir.filePath("Srcbook");
             efftest::WriteText(program, QStringLiteral("#!/bin/sh\necho \"$1\" > \"%1\"\n").arg(r.ex.dir.filePath("started")));
             QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             r.ex.session->Settings.SrcbookEXE = program;
             r.ex.form->Refresh();
         },
         nullptr,
         [](Run& r) {
             EXPECT_TRUE(dovaztest::WaitUntil([&] { return QFileInfo(r.ex.dir.filePath("started")).size() > 0; }));
         }},
        // Edit
        {"actSetColor", false, nullptr, [](Run&, QWidget& w) { ChooseColor(w); },
         [](Run& r) { EXPECT_EQ(r.Focused().Nuclide.Color, ChosenColor); }},
        {"actChangeAllColorEx", false, nullptr, [](Run&, QWidget& w) { ChooseColor(w); },
         [=](Run& r) {
             allColored(r, false);
             EXPECT_NE(r.Focused().Nuclide.Color, ChosenColor);
         }},
        {"actChangeAllColor", false, nullptr, [](Run&, QWidget& w) { ChooseColor(w); },
         [=](Run& r) { allColored(r, true); }},
        {"actDelete", false, nullptr, nullptr, [](Run& r) { EXPECT_EQ(LineCount(r.Doc()), r.lines - 1); }},
        {"actDeleteFilteringLines", false, invalidLine, nullptr,
         [](Run& r) { EXPECT_EQ(LineCount(r.Doc()), r.lines - 1); }},
        {"actHideFilteringLines", false, invalidLine, nullptr,
         [](Run& r) { EXPECT_TRUE(r.ex.session->Settings.FilterHideFiltered); }},
        {"actFullCollapse", false, nullptr, nullptr,
         [](Run& r) { EXPECT_FALSE(r.ex.form->LinesTree()->isExpanded(r.ex.form->LinesTree()->Model().index(0, 0))); }},
        {"actFullExpand", false, [](Run& r) { r.ex.form->LinesTree()->collapseAll(); }, nullptr,
         [](Run& r) { EXPECT_TRUE(r.ex.form->LinesTree()->isExpanded(r.ex.form->LinesTree()->Model().index(0, 0))); }},
        {"actCopy", false,
         [](Run& r) {
             TLinesTree& tree = *r.ex.form->LinesTree();
             tree.setCurrentIndex(tree.Model().index(0, 0));
             tree.selectionModel()->select(tree.Model().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
             r.ex.form->Refresh();
         },
         nullptr, [](Run& r) { EXPECT_TRUE(r.clipboard.HasFormat(SectionsClipboardFormat)); }},
        {"actPaste", false,
         [](Run& r) { r.ex.form->Actions().CopySections({r.Doc().EffNuclideList.front()->SectNo}); }, nullptr,
         [](Run& r) { EXPECT_EQ(r.Doc().EffNuclideList.size(), r.sections + 1); }},
        {"actUndo", false, deleteFocused, nullptr, [](Run& r) { EXPECT_EQ(LineCount(r.Doc()), r.lines + 1); }},
        {"actRedo", false,
         [=](Run& r) {
             deleteFocused(r);
             r.Action("actUndo")->trigger();
         },
         nullptr, [](Run& r) { EXPECT_EQ(LineCount(r.Doc()), r.lines - 1); }},
        // Actions
        {"actAutoCalcEfficiency", false,
         [](Run& r) {
             r.session().ClearAction();
             QTreeWidget& sources = *r.ex.form->SourcesTree();
             sources.setCurrentItem(sources.topLevelItem(0));
         },
         nullptr, [](Run& r) { EXPECT_EQ(r.Doc().EffNuclideList.size(), 4u); }},
        {"actCorrectionEdge", false,
         [](Run& r) {
             for (auto& s : r.Doc().EffNuclideList) {
                 s->Thick = 5;
                 s->CommonData.Material = EdgeMaterial();
                 s->CommonData.Density = 2.0;
             }
             r.ex.form->Refresh();
         },
         nullptr,
         [](Run& r) {
             for (const auto& s : r.Doc().EffNuclideList)
                 EXPECT_TRUE(s->FEdgeCorrection) << s->SectName.toStdString();
         }},
        {"actCorrectionContainer", false,
         [](Run& r) {
             for (auto& s : r.Doc().EffNuclideList)
                 s->CommonData.Layers = QStringLiteral("Water;0.5;0.02;1}");
             r.ex.form->Refresh();
         },
         nullptr,
         [](Run& r) {
             for (const auto& s : r.Doc().EffNuclideList)
                 EXPECT_TRUE(s->FContainerCorrection) << s->SectName.toStdString();
         }},
        {"actMatRecalcOne", false, waterSections, [](Run&, QWidget& w) { Click(w, "btnCancel"); },
         [](Run& r) { EXPECT_EQ(r.modal, "FrmMaterialsRecalc"); }},
        {"actMatRecalc", false, waterSections, [](Run&, QWidget& w) { Click(w, "btnCancel"); },
         [](Run& r) { EXPECT_EQ(r.modal, "FrmMaterialsRecalc"); }},
        {"actShowCalibrations", true,
         [](Run& r) {
             r.files.efa = r.ex.dir.filePath("two.efa");
             ASSERT_TRUE(r.session().SaveCalibrationAsAction());
             for (auto& s : r.Doc().EffNuclideList)
                 s->CommonData.Geometry = QStringLiteral("Marinelli 1 l");
             r.session().MakeEntry();
             ASSERT_TRUE(r.session().SaveCalibrationAsAction());
             ASSERT_EQ(TEffEntryList::Load(r.files.efa).Count(), 2);
             r.ex.messages->Answer(mbNo);
             ASSERT_TRUE(r.session().OpenEfaFile(r.files.efa));
             r.ex.form->Refresh();
         },
         nullptr,
         [](Run& r) {
             auto* select = r.ex.form->findChild<QDialog*>("FrmSelectCalibr");
             ASSERT_NE(select, nullptr);
             EXPECT_TRUE(select->isVisible());
             Click(*select, "btnCancel");
         }},
        {"actShowNuclProperties", false, nullptr, [](Run&, QWidget& w) { Click(w, "btnCancel"); },
         [](Run& r) { EXPECT_EQ(r.modal, "FrmNuclProp"); }},
        {"actShowCalcEfficiency", true, nullptr,
         [](Run&, QWidget& w) {
             Click(w, "btnCalc");
             Click(w, "btnClose");
         },
         [](Run& r) { EXPECT_EQ(r.modal, "frmCalculationEff"); }},
        // Approximation
        {"actRelative", false, nullptr, nullptr, [](Run& r) { EXPECT_NE(r.Focused().Nuclide.RelativeNucl, 1); }},
        {"actAbsolute", false, [](Run& r) { r.ex.form->Actions().SetRelative(r.ex.form->LinesTree()->FocusedSection()); },
         nullptr, [](Run& r) { EXPECT_EQ(r.Focused().Nuclide.RelativeNucl, 1); }},
        {"actShowZones", false, nullptr, nullptr,
         [](Run& r) {
             EXPECT_EQ(r.Doc().ZonesList.Count(), 1);
             auto* zones = r.ex.form->findChild<TFrmZones*>("FrmZones");
             ASSERT_NE(zones, nullptr);
             EXPECT_TRUE(zones->isVisible());
         }},
        {"actAddZone", true, nullptr, nullptr, [](Run& r) { EXPECT_EQ(r.Doc().ZonesList.Count(), 3); }},
        {"actDeleteAllZones", true, nullptr, nullptr,
         [](Run& r) {
             EXPECT_EQ(r.Doc().ZonesList.Count(), 0);
             EXPECT_EQ(r.Doc().EffState, effreg::TEffState::esNormal);
         }},
        // View
        {"actFullScreen", false, nullptr, nullptr,
         [](Run& r) { EXPECT_FALSE(r.ex.form->findChild<QTabWidget*>("pgcSource")->isVisible()); }},
        {"actZoomAll", false,
         [](Run& r) {
             TDovazPlot& plot = *r.ex.form->Plot();
             plot.grab();
             QTest::mousePress(&plot, Qt::LeftButton, {}, QPoint(plot.width() / 3, plot.height() / 3));
             QTest::mouseMove(&plot, QPoint(plot.width() / 2, plot.height() / 2));
             QTest::mouseRelease(&plot, Qt::LeftButton, {}, QPoint(plot.width() / 2, plot.height() / 2));
             ASSERT_EQ(plot.Zoom(), TDovazPlot::TZoom::ZZoom);
             r.ex.form->Refresh();
         },
         nullptr, [](Run& r) { EXPECT_EQ(r.ex.form->Plot()->Zoom(), TDovazPlot::TZoom::ZAll); }},
        {"mniGrid", false, nullptr, nullptr,
         [](Run& r) { EXPECT_NE(r.ex.session->Settings.ShowMainGrid, r.before.ShowMainGrid); }},
        {"mniAdditionalGrid", false, nullptr, nullptr,
         [](Run& r) { EXPECT_NE(r.ex.session->Settings.ShowAdditionalGrid, r.before.ShowAdditionalGrid); }},
        {"mniGridColor", false, nullptr, [](Run&, QWidget& w) { ChooseColor(w); },
         [](Run& r) { EXPECT_EQ(r.ex.session->Settings.GridColor, ChosenColor); }},
        {"mniColor1", false, nullptr, [](Run&, QWidget& w) { ChooseColor(w); },
         [](Run& r) { EXPECT_EQ(r.ex.session->Settings.FirstColor, ChosenColor); }},
        {"mniCurveColor", false, nullptr, [](Run&, QWidget& w) { ChooseColor(w); },
         [](Run& r) { EXPECT_EQ(r.ex.session->Settings.CurveColor, ChosenColor); }},
        {"mniErrorCurveColor", false, nullptr, [](Run&, QWidget& w) { ChooseColor(w); },
         [](Run& r) { EXPECT_EQ(r.ex.session->Settings.ErrorCurveColor, ChosenColor); }},
        // The filter panel's buttons
        {"actFiltr", false, [](Run& r) { r.ex.session->Settings.FilterMaxdEff = 0.001; }, nullptr,
         [](Run& r) {
             for (const auto& s : r.Doc().EffNuclideList)
                 for (const auto& l : s->Nuclide.LinesList)
                     EXPECT_FALSE(l->Valid);
         }},
        {"actSkipFiltr", false,
         [](Run& r) {
             r.ex.session->Settings.FilterMaxdEff = 0.001;
             r.ex.form->Actions().ApplyUncertaintyFilter();
         },
         nullptr,
         [](Run& r) {
             for (const auto& s : r.Doc().EffNuclideList)
                 for (const auto& l : s->Nuclide.LinesList)
                     EXPECT_TRUE(l->Valid);
         }},
        // Options and Help
        {"actPreferences", false, nullptr, [](Run&, QWidget& w) { Click(w, "btnOk"); },
         [](Run& r) { EXPECT_EQ(r.modal, "FrmOptions"); }},
        {"actAbout", false, nullptr,
         [](Run& r, QWidget& w) {
             r.modalText = w.findChild<QLabel*>("lblVersion")->text();
             Click(w, "btnClose");
         },
         [](Run& r) {
             const QStringList v = QString::fromLatin1(kSuiteVersion).split(u'.');
             ASSERT_EQ(v.size(), 4);
             EXPECT_TRUE(r.modalText.endsWith(v[0] + u'.' + v[1] + u'.' + v[3])) << r.modalText.toStdString();
         }},
    };
    {
        // Every action of the window is in the table but the report, which is never shown.
        Example ex(QStringLiteral("English"), QSize(1280, 800), false, true);
        QStringList missing;
        for (const QAction* a : ex.form->findChildren<QAction*>()) {
            const QString name = a->objectName();
            if (name.isEmpty() || name == QLatin1String("actReport"))
                continue;
            if (std::none_of(std::begin(cases), std::end(cases), [&](const Case& c) { return name == QLatin1String(c.action); }))
                missing << name;
        }
        EXPECT_EQ(missing.join(u' ').toStdString(), "");
        EXPECT_FALSE(ex.form->ActionNamed("actReport")->isVisible());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        TMemoryClipboard clipboard;
        Example ex(QStringLiteral("English"), QSize(1280, 800), c.zones, true);
        ScriptedFiles files;
        ex.session->SetDialogs(&files);
        Run run{ex, files, clipboard};
        ex.form->Refresh();
        if (c.prepare)
            c.prepare(run);
        if (HasFatalFailure())
            return;
        run.lines = LineCount(ex.session->Engine());
        run.sections = ex.session->Engine().EffNuclideList.size();
        run.before = ex.session->Settings;
        QAction* action = ex.form->ActionNamed(QString::fromLatin1(c.action));
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        ex.messages->Clear();
        {
            ModalAnswer answer(c.modal ? std::function<void(QWidget&)>([&](QWidget& w) { c.modal(run, w); }) : nullptr);
            action->trigger();
            QCoreApplication::processEvents();
            run.modal = answer.Seen;
        }
        c.check(run);
        ex.session->SetDialogs(nullptr);
        // Whatever the command left unsaved is dropped without a question.
        ex.session->Settings.LoadEfa = false;
        ex.messages->Answer(mbNo);
        ex.messages->Answer(mbNo);
    }
}

} // namespace

namespace {

QPushButton* RowButton(TFrmZones& zones, int row)
{
    QWidget* frame = zones.findChild<QWidget*>(QStringLiteral("FrmZone%1").arg(row));
    return frame ? frame->findChild<QPushButton*>("btnDelete") : nullptr;
}

// The zones window's buttons and keys, each on a window of two zones, with its effect; "-" of the
// last row and of the only row free the row (and the window) once, never twice.
TEST_F(DovazCommands, EveryButtonOfTheZonesWindowDoesWhatItSays)
{
    struct ZonesCase {
        const char* what;
        std::function<void(Example&, TFrmZones&)> run;
        std::function<void(Example&)> check;
    };
    const auto zonesOf = [](Example& ex) { return ex.form->findChild<TFrmZones*>("FrmZones"); };
    const ZonesCase cases[] = {
        {"+", [](Example&, TFrmZones& z) { Click(z, "btnAddZone"); },
         [=](Example& ex) {
             EXPECT_EQ(ex.session->Engine().ZonesList.Count(), 3);
             EXPECT_EQ(zonesOf(ex)->RowCount(), 3);
         }},
        {"- of the last row",
         [](Example&, TFrmZones& z) {
             ASSERT_NE(RowButton(z, 1), nullptr);
             RowButton(z, 1)->click();
         },
         [=](Example& ex) {
             EXPECT_EQ(ex.session->Engine().ZonesList.Count(), 1);
             ASSERT_NE(zonesOf(ex), nullptr);
             EXPECT_EQ(zonesOf(ex)->RowCount(), 1);
             EXPECT_NE(RowButton(*zonesOf(ex), 0), nullptr);
         }},
        {"- of the first row",
         [](Example&, TFrmZones& z) { RowButton(z, 0)->click(); },
         [=](Example& ex) {
             EXPECT_EQ(ex.session->Engine().ZonesList.Count(), 1);
             EXPECT_EQ(zonesOf(ex)->RowCount(), 1);
             EXPECT_EQ(RowButton(*zonesOf(ex), 0)->property("Tag").toInt(), 0);
         }},
        {"- of the only row",
         [](Example&, TFrmZones& z) {
             RowButton(z, 1)->click();
             QCoreApplication::processEvents();
             ASSERT_NE(RowButton(z, 0), nullptr);
             RowButton(z, 0)->click();
         },
         [=](Example& ex) {
             EXPECT_EQ(ex.session->Engine().ZonesList.Count(), 0);
             EXPECT_EQ(ex.session->Engine().EffState, effreg::TEffState::esNormal);
             EXPECT_EQ(zonesOf(ex), nullptr);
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
             ex.form->Actions().SetRelative(first.SectNo);
             z.CheckAndUpdateZones();
             ASSERT_EQ(ex.session->Engine().EffState, effreg::TEffState::esSew);
             ASSERT_TRUE(z.findChild<QPushButton*>("btnSew")->isEnabled());
             Click(z, "btnSew");
         },
         [](Example& ex) {
             // Sewn: every nuclide is absolute, or the sewing was refused with its message.
             bool relative = false;
             for (const auto& s : ex.session->Engine().EffNuclideList)
                 relative = relative || s->Nuclide.RelativeNucl != 1;
             EXPECT_TRUE(!relative || ex.messages->Texts().join(' ').contains("sewing cannot be executed"));
             EXPECT_NE(ex.session->Engine().EffState, effreg::TEffState::esSew);
         }},
        {"Save calibration file as...",
         [](Example& ex, TFrmZones& z) {
             static ScriptedFiles files;
             files.efa = ex.dir.filePath("from zones.efa");
             ex.session->SetDialogs(&files);
             Click(z, "btnSaveEfa");
             ex.session->SetDialogs(nullptr);
         },
         [](Example& ex) { EXPECT_EQ(TEffEntryList::Load(ex.dir.filePath("from zones.efa")).Count(), 1); }},
        {"F5", [](Example&, TFrmZones& z) { QTest::keyClick(&z, Qt::Key_F5); },
         [=](Example& ex) {
             EXPECT_FALSE(zonesOf(ex)->isVisible());
             EXPECT_TRUE(ex.form->ActionNamed("actShowZones")->isEnabled()) << "the window can be opened again";
         }},
    };
    for (const ZonesCase& c : cases) {
        SCOPED_TRACE(c.what);
        Example ex(QStringLiteral("English"), QSize(1280, 800));
        TFrmZones* zones = zonesOf(ex);
        ASSERT_NE(zones, nullptr);
        ASSERT_EQ(zones->RowCount(), 2);
        c.run(ex, *zones);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        c.check(ex);
        ex.session->Settings.LoadEfa = false;
    }
}

// What a question sees: whether the zones window showed while it was asked.
struct ZonesAtQuestion final : IMessageHandler {
    std::function<bool()> zonesVisible;
    std::vector<bool> seen;
    TMsgButton answer = mbCancel;
    TMsgButton Show(const TMessage&) override
    {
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
    for (QPushButton* b : zones->findChildren<QPushButton*>())
        EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->objectName().toStdString();

    ZonesAtQuestion questions;
    questions.zonesVisible = [&] { return zones->isVisible(); };
    IMessageHandler* previous = MessageBox::SetHandler(&questions);
    // "New" and closing the window ask; Cancel keeps everything, the zones window shows again.
    ex.form->ActionNamed("actNew")->trigger();
    EXPECT_FALSE(ex.form->close());
    MessageBox::SetHandler(previous);
    ASSERT_EQ(questions.seen.size(), 2u);
    EXPECT_FALSE(questions.seen[0]);
    EXPECT_FALSE(questions.seen[1]);
    EXPECT_TRUE(zones->isVisible());
    EXPECT_EQ(ex.session->Engine().ZonesList.Count(), 2);
    ex.session->Settings.LoadEfa = false;
}

} // namespace
