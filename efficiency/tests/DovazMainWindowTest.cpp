// The main window at work: a whole calibration driven through its actions with the stand-in
// spectrum program, ending in the files the engine writes headless for the same inputs; painting
// that leaves the document alone; and the window's pictures.
#include "DovazDocumentCompare.h"
#include "DovazTestSupport.h"
#include "DovazWindowExample.h"

#include "Clipboard.h"
#include "DovazClipboard.h"
#include "DovazExchange.h"
#include "DovazMainForm.h"
#include "DovazPlotWidget.h"
#include "DovazTrees.h"
#include "EfOptions.h"
#include "EfZonesForm.h"
#include "LEfficiency.h"
#include "Screenshots.h"

#include <QAbstractButton>
#include <QAction>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QTreeView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cmath>
#include <map>

using namespace dovaz;

namespace {

// The file dialogs answered with files of the test folder.
struct ScriptedFiles final : IDovazDialogs {
    QString efr, efa;
    std::optional<TSaveChoice> SaveEfr(const QString&, const QString&) override
    {
        return TSaveChoice{efr, effreg::TMaterialFormat::FMNew};
    }
    std::optional<TSaveChoice> SaveEfa(const QString&, const QString&) override
    {
        return TSaveChoice{efa, effreg::TMaterialFormat::FMNew};
    }
};

using DovazMainWindow = dovaztest::StandinFixture;
using dovaztest::Example;

void Trigger(TFrmEffEngine& form, const char* name)
{
    QAction* a = form.ActionNamed(QString::fromLatin1(name));
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
}

// The sections of an .efr file by nuclide name.
std::map<QString, const effreg::TSection*> ByNuclide(const effreg::TEffEngine& e)
{
    std::map<QString, const effreg::TSection*> m;
    for (const auto& s : e.EffNuclideList)
        m[s->Nuclide.NuclName] = s.get();
    return m;
}

TEST_F(DovazMainWindow, AWholeCalibrationAtTheWindowSavesWhatTheEngineComputesHeadless)
{
    ASSERT_TRUE(StartStandin());
    auto session = NewSession();
    TDovazExchange exchange(*session);
    TFrmEffEngine form(*session, &exchange);
    form.resize(1280, 800);
    form.show();
    ScriptedFiles files;
    files.efr = Path("window.efr");
    files.efa = Path("window.efa");
    session->SetDialogs(&files);

    // "Start calibration": the spectrum program answers with the measurement.
    Trigger(form, "actMayReceiveLVData");
    ASSERT_TRUE(dovaztest::WaitUntil([&] { return !session->Engine().NuclLinesList.empty(); }));
    ASSERT_EQ(form.SourcesTree()->topLevelItemCount(), 1);

    // The source is chosen and calculated; the lines are filtered and shown.
    form.SourcesTree()->setCurrentItem(form.SourcesTree()->topLevelItem(0));
    Trigger(form, "actAutoCalcEfficiency");
    ASSERT_EQ(session->Engine().EffNuclideList.size(), 4u);
    EXPECT_EQ(form.LinesTree()->SectionCount(), 4);
    EXPECT_TRUE(form.ActionNamed("actUndo")->isEnabled());

    // Zones: the first spans the plot, the second starts in its middle; the curve is fitted.
    Trigger(form, "actShowZones");
    Trigger(form, "actAddZone");
    ASSERT_EQ(session->Engine().ZonesList.Count(), 2);
    EXPECT_EQ(session->Engine().EffState, effreg::TEffState::esApprox);
    ASSERT_NE(form.Actions().Curve(), nullptr);
    EXPECT_NE(form.findChild<QWidget*>("LeftM_1"), nullptr);
    const QString chi = form.findChild<QLabel*>("StatusPanel3")->text();
    EXPECT_TRUE(chi.startsWith(" Chi-square: ")) << chi.toStdString();
    EXPECT_GT(chi.size(), 14);

    Trigger(form, "actSaveAs");
    Trigger(form, "actSaveEFAas");
    ASSERT_TRUE(QFileInfo(files.efr).isFile());
    ASSERT_TRUE(QFileInfo(files.efa).isFile());

    // The same inputs, headless, with the zones the window ended with.
    auto headless = efftest::MeasuredDocument(src, QString());
    headless->NuclLibrary = TLibrary::Load(library, TLibraryType::ltLib);
    headless->NonCorrectNuclLibrary = TLibrary::Load(library, TLibraryType::ltLib);
    ASSERT_TRUE(headless->LoadSRCFile());
    ASSERT_EQ(headless->CalcEfficiency(efftest::SetName, efftest::SourceName, true), 0);
    efftest::BuildSections(*headless, efftest::SourceName, efftest::Geometry);
    headless->ZonesList = session->Engine().ZonesList;
    const QString expectedEfr = Path("headless.efr");
    headless->SaveEfrFile(expectedEfr, effreg::TMaterialFormat::FMNew, QStringLiteral("English"));

    effreg::TEffEngine saved, expected;
    QStringList errors;
    ASSERT_TRUE(saved.LoadEfrFiles({files.efr}, false, errors));
    ASSERT_TRUE(expected.LoadEfrFiles({expectedEfr}, false, errors));
    const auto a = ByNuclide(saved), b = ByNuclide(expected);
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [name, s] : a) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(b.contains(name));
        const effreg::TSection& t = *b.at(name);
        EXPECT_EQ(s->SectName, t.SectName);
        EXPECT_EQ(s->Nuclide.Activity, t.Nuclide.Activity);
        EXPECT_EQ(s->Nuclide.RelativeNucl, t.Nuclide.RelativeNucl);
        ASSERT_EQ(s->Nuclide.LinesList.size(), t.Nuclide.LinesList.size());
        for (std::size_t i = 0; i < s->Nuclide.LinesList.size(); ++i) {
            EXPECT_EQ(s->Nuclide.LinesList[i]->LibEnergy(), t.Nuclide.LinesList[i]->LibEnergy());
            EXPECT_EQ(s->Nuclide.LinesList[i]->EffReg(), t.Nuclide.LinesList[i]->EffReg());
            EXPECT_EQ(s->Nuclide.LinesList[i]->DEffReg(), t.Nuclide.LinesList[i]->DEffReg());
            EXPECT_EQ(s->Nuclide.LinesList[i]->Area, t.Nuclide.LinesList[i]->Area);
        }
    }

    // The headless curve goes through the same file writer and reader.
    auto fitted = std::make_unique<TEffEntry>();
    fitted->SetEffDataList(headless->ZonesList.ToEffDataList());
    headless->AddEffPointsToEntry(*fitted, 1, QStringLiteral("English"));
    ASSERT_EQ(fitted->Recalibrate(&fitted->EffPoints(), true), 0);
    fitted->EffPoints().Sort();
    TEffEntryList headlessList;
    headlessList.AddEntry(std::move(fitted));
    headlessList.SaveEfaFile(Path("headless.efa"));
    const TEffEntryList expectedEfa = TEffEntryList::Load(Path("headless.efa"));
    const TEffEntry& curve = *expectedEfa.GetEffEntry(0);
    const TEffEntryList efa = TEffEntryList::Load(files.efa);
    ASSERT_EQ(efa.Count(), 1);
    const TEffEntry& entry = *efa.GetEffEntry(0);
    EXPECT_EQ(entry.EntryType(), effCurve);
    EXPECT_EQ(entry.Detector(), efftest::Detector);
    EXPECT_EQ(entry.Geometry(), efftest::Geometry);
    ASSERT_EQ(entry.EffPoints().Count(), curve.EffPoints().Count());
    for (int i = 0; i < curve.EffPoints().Count(); ++i) {
        EXPECT_EQ(entry.EffPoints().GetEffPoint(i)->Energy(), curve.EffPoints().GetEffPoint(i)->Energy());
        EXPECT_EQ(entry.EffPoints().GetEffPoint(i)->Eff(), curve.EffPoints().GetEffPoint(i)->Eff());
    }
    for (const double energy : {60.0, 122.0, 344.0, 662.0, 1173.0, 1408.0}) {
        SCOPED_TRACE(energy);
        double e1 = 0, d1 = 0, e2 = 0, d2 = 0;
        entry.Dovazovizi(std::log10(energy), e1, d1);
        curve.Dovazovizi(std::log10(energy), e2, d2);
        EXPECT_EQ(e1, e2);
        EXPECT_EQ(d1, d2);
        EXPECT_GT(e1, 0);
    }
    messages->Answer(mbNo);
    form.close();
}

// A window asked larger than the screen (a placement kept from a larger screen, a size asked for
// the whole screen) is shown with its frame inside the screen's free area.
TEST_F(DovazMainWindow, TheWindowWithItsFrameFitsTheScreen)
{
    Example example(QStringLiteral("English"), QSize(4000, 3000));
    QCoreApplication::processEvents();
    const TFrmEffEngine& form = *example.form;
    const QRect free = form.screen()->availableGeometry();
    const QRect outer = form.frameGeometry();
    EXPECT_LE(outer.width(), std::max(free.width(), form.minimumWidth()));
    EXPECT_LE(outer.height(), std::max(free.height(), form.minimumHeight()));
    EXPECT_TRUE(free.contains(outer.topLeft()));
}

TEST_F(DovazMainWindow, PaintingNeverChangesTheDocument)
{
    Example example(QStringLiteral("English"), QSize(1280, 800));
    effreg::TEffEngine& doc = example.session->Engine();
    ASSERT_EQ(doc.ZonesList.Count(), 2);
    // Powers above the points and a zone without points would be "mended" by a paint that fits.
    doc.ZonesList.GetZone(0)->SetPower(9);
    const auto before = effreg::TEffEngine::Copy(doc);
    for (const QSize size : {QSize(1280, 800), QSize(700, 480), QSize(1600, 1000)}) {
        example.form->resize(size);
        example.form->grab();
        example.form->Plot()->grab();
    }
    dovaztest::ExpectSameDocument(doc, *before);
    EXPECT_EQ(doc.ZonesList.GetZone(0)->Power(), 9);
}

TEST_F(DovazMainWindow, TheTreesFollowTheDocumentAndClicksReachIt)
{
    Example example(QStringLiteral("English"), QSize(1280, 800));
    TFrmEffEngine& form = *example.form;
    effreg::TEffEngine& doc = example.session->Engine();
    TLinesTree& tree = *form.LinesTree();
    TLinesModel& model = tree.Model();
    ASSERT_EQ(tree.SectionCount(), 4);
    const QModelIndex section = model.index(0, 0);
    EXPECT_EQ(section.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(section.data().toString().endsWith(QStringLiteral("(%1)").arg(efftest::SourceName)));
    // Unticking a line makes it not valid, and the section's box mixed.
    const int sectNo = section.data(rrSection).toInt();
    int withLines = -1;
    for (int i = 0; i < model.rowCount(); ++i)
        if (model.rowCount(model.index(i, 0)) > 1)
            withLines = i;
    ASSERT_GE(withLines, 0);
    const effreg::TSection* s = doc.SectionByNo(model.index(withLines, 0).data(rrSection).toInt());
    model.setData(model.index(0, 0, model.index(withLines, 0)), Qt::Unchecked, Qt::CheckStateRole);
    QCoreApplication::processEvents(); // the change reaches the document after the view's signal
    EXPECT_FALSE(s->Nuclide.LinesList[0]->Valid);
    EXPECT_EQ(model.index(withLines, 0).data(Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);
    EXPECT_EQ(model.index(0, 0, model.index(withLines, 0)).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 200, 200));
    // "Delete unchecked" removes the line; "Undo" brings it back (in a new document: s goes).
    const int mixed = s->SectNo;
    Trigger(form, "actDeleteFilteringLines");
    const std::size_t lines = doc.SectionByNo(mixed)->Nuclide.LinesList.size();
    Trigger(form, "actUndo");
    ASSERT_NE(example.session->Engine().SectionByNo(sectNo), nullptr);
    EXPECT_EQ(example.session->Engine().SectionByNo(mixed)->Nuclide.LinesList.size(), lines + 1);
    // A click on the plot selects the nearest point and focuses its row.
    TDovazPlot& plot = *form.Plot();
    plot.grab();
    const TPlotView view = plot.View();
    const effreg::TNuclLine& target = *example.session->Engine().EffNuclideList[0]->Nuclide.LinesList[0];
    ASSERT_TRUE(plot.SelectNearestPoint(QPoint(view.Px(target.LgLibEnergy()), view.Py(target.LgEffReg()))));
    EXPECT_TRUE(target.Selected);
    int focusSect = -1;
    double energy = 0, eff = 0;
    ASSERT_TRUE(tree.FocusedLine(focusSect, energy, eff));
    EXPECT_EQ(energy, target.LibEnergy());
}

TEST(Screenshots, DovazoviziMainWindow)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    // The full size: the 1366x768 screen the program is made for, less the task bar.
    for (const char* language : {"en", "ru"}) {
        const QString name = QLatin1String(language) == QLatin1String("ru") ? QStringLiteral("Russian")
                                                                             : QStringLiteral("English");
        {
            Example example(name, QSize(1366, 740));
            EXPECT_FALSE(suite::test::SaveScreenshot(*example.form, "Dovazovizi", "main", language).isEmpty());
        }
        {
            Example example(name, QSize(960, 600));
            EXPECT_FALSE(suite::test::SaveScreenshot(*example.form, "Dovazovizi", "main-small", language).isEmpty());
        }
        {
            // Built in the other language and switched by the preferences.
            Example example(QLatin1String(language) == QLatin1String("ru") ? QStringLiteral("English")
                                                                          : QStringLiteral("Russian"),
                            QSize(1366, 740));
            TPreferencesLogic preferences(*example.session, example.form->PreferencesHost());
            preferences.SelectedLanguage = name;
            preferences.Apply();
            EXPECT_FALSE(suite::test::SaveScreenshot(*example.form, "Dovazovizi", "main-switched", language).isEmpty());
        }
    }
}

} // namespace

namespace {

TEST_F(DovazMainWindow, TheZonesWindowLivesWhileTheCurveIsApproximated)
{
    Example example(QStringLiteral("English"), QSize(1280, 800));
    TFrmEffEngine& form = *example.form;
    effreg::TEffEngine* doc = &example.session->Engine();
    auto* zones = form.findChild<TFrmZones*>("FrmZones");
    ASSERT_NE(zones, nullptr);
    EXPECT_TRUE(zones->isVisible());
    EXPECT_EQ(zones->RowCount(), 2);

    // A zone deleted in the window: one zone left, its markers follow, one undo step brings it back.
    zones->Logic().DeleteZone(1);
    doc = &example.session->Engine();
    EXPECT_EQ(doc->ZonesList.Count(), 1);
    EXPECT_EQ(form.findChild<QWidget*>("LeftM_1"), nullptr);
    Trigger(form, "actUndo");
    EXPECT_EQ(example.session->Engine().ZonesList.Count(), 2);
    EXPECT_NE(form.findChild<QWidget*>("LeftM_1"), nullptr);

    // "Cancel approximation" closes the window; undo opens it again.
    Trigger(form, "actDeleteAllZones");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form.findChild<TFrmZones*>("FrmZones"), nullptr);
    EXPECT_EQ(example.session->Engine().EffState, effreg::TEffState::esNormal);
    Trigger(form, "actUndo");
    zones = form.findChild<TFrmZones*>("FrmZones");
    ASSERT_NE(zones, nullptr);
    EXPECT_TRUE(zones->isVisible());
    EXPECT_EQ(example.session->Engine().EffState, effreg::TEffState::esApprox);

    // The last zone deleted in the window ends the approximation and the window with it.
    zones->Logic().DeleteZone(0);
    zones->Logic().DeleteZone(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form.findChild<TFrmZones*>("FrmZones"), nullptr);
    EXPECT_EQ(example.session->Engine().ZonesList.Count(), 0);
}

} // namespace

namespace {

TEST_F(DovazMainWindow, ACalibrationFileIsShownAsItsCurves)
{
    QString efa;
    {
        Example example(QStringLiteral("English"), QSize(1280, 800));
        ScriptedFiles files;
        files.efa = efa = Path("shown.efa");
        example.session->SetDialogs(&files);
        ASSERT_TRUE(example.session->SaveCalibrationAsAction());
        example.session->SetDialogs(nullptr);
    }
    auto session = NewSession();
    TFrmEffEngine form(*session, nullptr);
    form.resize(1000, 700);
    form.show();
    ASSERT_TRUE(session->OpenEfaFile(efa));
    ASSERT_TRUE(session->Settings.LoadEfa);
    form.grab();
    // The view spans the entry's points (60 .. 1408 keV), rounded outwards.
    const TPlotView& view = form.Plot()->View();
    EXPECT_LT(view.MinX, std::log10(59.0));
    EXPECT_GT(view.MaxX, std::log10(1408.0));
    EXPECT_LT(view.MinX, view.MaxX);
    EXPECT_LT(view.MinY, view.MaxY);
    EXPECT_TRUE(session->Engine().EffNuclideList.empty());
    messages->Answer(mbNo);
}

} // namespace

namespace {

TEST_F(DovazMainWindow, DraggingAMarkerMovesItsBoundWithinItsNeighboursAndRefitsOnRelease)
{
    Example example(QStringLiteral("English"), QSize(1280, 800));
    TFrmEffEngine& form = *example.form;
    TDovazPlot& plot = *form.Plot();
    plot.grab();
    auto* marker = plot.findChild<TZoneMarker*>("RightM_0");
    ASSERT_NE(marker, nullptr);
    const effreg::TEffEngine& doc = example.session->Engine();
    const double leftBound = doc.ZonesList.GetZone(0)->LeftBound();
    const double chiBefore = form.Actions().ChiSquare();
    example.session->ClearUndoRedo();

    // A right-button press starts nothing.
    plot.MarkerPressed(marker, 4, Qt::RightButton);
    plot.MarkerMoved(marker, -400);
    EXPECT_FALSE(example.session->HasUndo());

    plot.MarkerPressed(marker, 4, Qt::LeftButton);
    EXPECT_TRUE(example.session->HasUndo()) << "one undo step when the drag starts";
    EXPECT_NE(plot.findChild<QLabel*>("EnergyHint"), nullptr);
    plot.MarkerMoved(marker, -5000); // far across its own left bound
    const TPlotView& view = plot.View();
    EXPECT_EQ(marker->x(), view.Px(leftBound) + 8);
    EXPECT_EQ(form.Actions().ChiSquare(), chiBefore) << "no refit while the marker moves";
    plot.MarkerReleased(marker, Qt::LeftButton);
    EXPECT_EQ(plot.findChild<QLabel*>("EnergyHint"), nullptr);
    EXPECT_EQ(view.Px(doc.ZonesList.GetZone(0)->RightBound()), view.Px(leftBound) + 8);
    EXPECT_NE(form.Actions().ChiSquare(), chiBefore) << "the curve follows the new bound";
}

} // namespace

namespace {

// The window active, as a user's keys need it.
void Activate(QWidget& window)
{
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

std::size_t LineCount(const effreg::TEffEngine& e)
{
    std::size_t n = 0;
    for (const auto& s : e.EffNuclideList)
        n += s->Nuclide.LinesList.size();
    return n;
}

// Del edits the number or text of the box that has the focus and deletes nothing of the document;
// in the lines tree itself it deletes the current line.
TEST_F(DovazMainWindow, DelInANumberBoxDeletesNoSection)
{
    Example example(QStringLiteral("English"), QSize(1280, 800), false);
    TFrmEffEngine& form = *example.form;
    Activate(form);
    const effreg::TEffEngine& doc = example.session->Engine();
    const std::size_t sections = doc.EffNuclideList.size(), lines = LineCount(doc);
    ASSERT_GT(sections, 1u);
    form.findChild<QTabWidget*>("pgcSource")->setCurrentIndex(1); // the manual page's boxes
    for (const char* name : {"edtDEffMax", "edtEngMin", "edtEngMax", "edtActivity", "edtDActivity"}) {
        SCOPED_TRACE(name);
        auto* box = form.findChild<QDoubleSpinBox*>(name);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isEnabled() && box->isVisible());
        box->setValue(12.5);
        box->setFocus();
        box->selectAll();
        const QString before = box->text();
        QTest::keyClick(box, Qt::Key_Delete);
        QCoreApplication::processEvents();
        EXPECT_NE(box->text(), before) << "the box took the key";
        EXPECT_EQ(example.session->Engine().EffNuclideList.size(), sections);
        EXPECT_EQ(LineCount(example.session->Engine()), lines);
    }
    // An editor inside the lines tree: the geometry cell of the current section.
    TLinesTree& tree = *form.LinesTree();
    const QModelIndex geometry = tree.Model().index(0, 2);
    tree.setCurrentIndex(geometry);
    tree.edit(geometry);
    auto* editor = tree.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    EXPECT_TRUE(editor->text().isEmpty());
    EXPECT_EQ(example.session->Engine().EffNuclideList.size(), sections);
    QTest::keyClick(editor, Qt::Key_Escape);

    // The tree itself: Del deletes its current line.
    const effreg::TSection& last = *doc.EffNuclideList.back();
    tree.FocusLine(last.SectNo, last.Nuclide.LinesList[0]->LibEnergy(), last.Nuclide.LinesList[0]->EffReg());
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_Delete);
    EXPECT_EQ(LineCount(example.session->Engine()), lines - 1);
}

// A number typed beyond the limits of a box of the main window is refused with its field and the
// limit named, in the language in force, and the box keeps the number it had: a plain box cut "150" in an error box
// of 0 ... 100 % to "15" without a word.
TEST_F(DovazMainWindow, NumberBoxesRefuseANumberBeyondTheirLimits)
{
    struct Case {
        const char* language;
        const char* box;
        const char* typed;
        const char* said; // a part of the message
    };
    const Case cases[] = {
        {"English", "edtActivity", "2000000000000000", "Activity: 2e+15 is more than the largest value allowed here, 1e+15"},
        {"English", "edtDActivity", "150", "Error, %: 150 is more than the largest value allowed here, 100"},
        {"English", "edtEngMin", "250000", "Min energy: 250000 is more than the largest value allowed here, 100000"},
        {"English", "edtEngMax", "-5", "Max energy: -5 is less than the smallest value allowed here, 0"},
        {"English", "edtDEffMax", "5000", "Uncertainty filter: 5000 is more than the largest value allowed here, 1000"},
        {"Russian", "edtDActivity", "150", "Погрешность, %: 150 больше наибольшего допустимого здесь значения, 100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.box);
        Example example(QString::fromLatin1(c.language), QSize(1280, 800), false);
        TFrmEffEngine& form = *example.form;
        Activate(form);
        form.findChild<QTabWidget*>("pgcSource")->setCurrentIndex(1); // the manual page's boxes
        auto* box = form.findChild<QDoubleSpinBox*>(c.box);
        ASSERT_NE(box, nullptr);
        box->setValue(12.5);
        example.messages->Clear();
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        QTest::keyClick(box, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_DOUBLE_EQ(box->value(), 12.5);
        ASSERT_EQ(example.messages->Messages().size(), 1u);
        EXPECT_TRUE(example.messages->Texts()[0].contains(QString::fromUtf8(c.said)))
            << example.messages->Texts()[0].toStdString();
        EXPECT_EQ(example.messages->Messages()[0].Caption,
                  QString::fromUtf8(std::string_view(c.language) == "Russian" ? "Внимание" : "Attention"));
    }
}

// Sections copied from the lines tree come back by a paste with numbers of their own; text that is
// not a faultless registration file changes nothing and says so.
TEST_F(DovazMainWindow, SectionsTravelThroughTheClipboardAndForeignTextPastesNothing)
{
    TMemoryClipboard clipboard;
    Example example(QStringLiteral("English"), QSize(1280, 800), false);
    TFrmEffEngine& form = *example.form;
    Activate(form);
    TLinesTree& tree = *form.LinesTree();
    const std::size_t count = example.session->Engine().EffNuclideList.size();
    ASSERT_GE(count, 3u);
    tree.setFocus();
    tree.setCurrentIndex(tree.Model().index(0, 0));
    tree.selectionModel()->select(tree.Model().index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(tree.SelectedSections().size(), 2u);
    QTest::keyClick(&tree, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(clipboard.HasFormat(SectionsClipboardFormat));
    ASSERT_TRUE(clipboard.Text().has_value());
    const QString copied = *clipboard.Text();
    EXPECT_TRUE(copied.startsWith(u'['));

    // In a cell editor of the tree the keys belong to the editor's text.
    const QModelIndex geometry = tree.Model().index(1, 2);
    tree.setCurrentIndex(geometry);
    tree.edit(geometry);
    auto* editor = tree.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(example.session->Engine().EffNuclideList.size(), count);
    QTest::keyClick(editor, Qt::Key_Escape);
    tree.setFocus();

    int highest = 0;
    for (const auto& s : example.session->Engine().EffNuclideList)
        highest = std::max(highest, s->SectNo);
    QTest::keyClick(&tree, Qt::Key_V, Qt::ControlModifier);
    const effreg::TEffEngine& doc = example.session->Engine();
    ASSERT_EQ(doc.EffNuclideList.size(), count + 2);
    for (const std::size_t k : {std::size_t(0), std::size_t(1)}) {
        const effreg::TSection& original = *doc.EffNuclideList[k == 0 ? 0 : 2];
        const effreg::TSection& pasted = *doc.EffNuclideList[count + k];
        EXPECT_GT(pasted.SectNo, highest);
        EXPECT_EQ(pasted.SectName, original.SectName);
        EXPECT_EQ(pasted.Nuclide.NuclName, original.Nuclide.NuclName);
        ASSERT_EQ(pasted.Nuclide.LinesList.size(), original.Nuclide.LinesList.size());
        for (std::size_t i = 0; i < pasted.Nuclide.LinesList.size(); ++i) {
            EXPECT_NEAR(pasted.Nuclide.LinesList[i]->LibEnergy(), original.Nuclide.LinesList[i]->LibEnergy(), 1e-3);
            EXPECT_NEAR(pasted.Nuclide.LinesList[i]->EffReg() / original.Nuclide.LinesList[i]->EffReg(), 1, 1e-6);
        }
    }
    EXPECT_NE(doc.EffNuclideList[count]->SectNo, doc.EffNuclideList[count + 1]->SectNo);
    // Plain text of the same sections pastes as well (from another window or an editor).
    clipboard.SetText(copied);
    form.ActionNamed("actPaste")->trigger();
    EXPECT_EQ(example.session->Engine().EffNuclideList.size(), count + 4);
    // One undo step per paste.
    form.ActionNamed("actUndo")->trigger();
    form.ActionNamed("actUndo")->trigger();
    EXPECT_EQ(example.session->Engine().EffNuclideList.size(), count);
    EXPECT_TRUE(example.messages->Messages().empty()) << example.messages->Texts().join("; ").toStdString();

    QStringList cut = copied.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    cut.last() = cut.last().left(cut.last().indexOf(u'=') + 4); // a record broken off
    const struct {
        const char* what;
        TClipboardData data;
    } foreign[] = {
        {"a letter", {{}, QStringLiteral("Dear colleagues,\nthe calibration is attached.")}},
        {"nothing", {}},
        {"a broken record", {{}, cut.join(QStringLiteral("\r\n"))}},
        {"bytes under the sections' name", {{{SectionsClipboardFormat, QByteArray("\x01\x02[x")}}, std::nullopt}},
    };
    for (const auto& f : foreign) {
        SCOPED_TRACE(f.what);
        example.messages->Clear();
        clipboard.SetData(f.data);
        const auto before = effreg::TEffEngine::Copy(example.session->Engine());
        form.ActionNamed("actPaste")->trigger();
        dovaztest::ExpectSameDocument(example.session->Engine(), *before);
        ASSERT_EQ(example.messages->Messages().size(), 1u);
        EXPECT_TRUE(example.messages->Texts()[0].startsWith("Nothing was pasted")) << example.messages->Texts()[0].toStdString();
    }
    EXPECT_FALSE(form.ActionNamed("actReport")->isVisible());
    EXPECT_FALSE(form.ActionNamed("actReport")->isEnabled());
}

} // namespace

namespace {

// A key for an object that is the same in two windows built alike: the names of its named
// ancestors, or the class and place of an unnamed one among its parent's children.
QString KeyOf(const QObject* o)
{
    QString key;
    for (; o; o = o->parent()) {
        QString part = o->objectName();
        if (part.isEmpty() && o->parent())
            part = QStringLiteral("%1#%2").arg(QString::fromLatin1(o->metaObject()->className()))
                       .arg(o->parent()->children().indexOf(const_cast<QObject*>(o)));
        key = part + u'/' + key;
    }
    return key;
}

// Every text the window shows, by the object that shows it.
std::map<QString, QString> ShownTexts(TFrmEffEngine& form)
{
    std::map<QString, QString> texts;
    texts[QStringLiteral("caption")] = form.windowTitle();
    for (const QAction* a : form.findChildren<QAction*>())
        texts[KeyOf(a) + QStringLiteral(" text")] = a->text();
    for (const QMenu* m : form.findChildren<QMenu*>())
        texts[KeyOf(m) + QStringLiteral(" title")] = m->title();
    for (const QGroupBox* g : form.findChildren<QGroupBox*>())
        texts[KeyOf(g) + QStringLiteral(" title")] = g->title();
    for (const QLabel* l : form.findChildren<QLabel*>())
        texts[KeyOf(l) + QStringLiteral(" text")] = l->text();
    for (const QAbstractButton* b : form.findChildren<QAbstractButton*>())
        texts[KeyOf(b) + QStringLiteral(" text")] = b->text();
    for (const QTabWidget* t : form.findChildren<QTabWidget*>())
        for (int i = 0; i < t->count(); ++i)
            texts[KeyOf(t) + QStringLiteral(" tab %1").arg(i)] = t->tabText(i);
    for (const QTreeView* v : form.findChildren<QTreeView*>())
        for (int i = 0; i < v->model()->columnCount(); ++i)
            texts[KeyOf(v) + QStringLiteral(" column %1").arg(i)] = v->model()->headerData(i, Qt::Horizontal).toString();
    texts[QStringLiteral("plot energy unit")] = form.Plot()->EnergyUnit();
    texts[QStringLiteral("plot energy axis")] = form.Plot()->EnergyTitle();
    texts[QStringLiteral("plot efficiency axis")] = form.Plot()->EfficiencyTitle();
    return texts;
}

// The status panels show values of the document; of them only the captions are compared.
void ExpectSameTexts(const std::map<QString, QString>& shown, const std::map<QString, QString>& built)
{
    EXPECT_EQ(shown.size(), built.size());
    for (const auto& [key, text] : built) {
        const auto it = shown.find(key);
        if (it == shown.end()) {
            ADD_FAILURE() << "missing: " << key.toStdString();
            continue;
        }
        const bool status = key.contains(QLatin1String("StatusPanel"));
        const QString a = status ? it->second.section(u':', 0, 0) : it->second;
        const QString b = status ? text.section(u':', 0, 0) : text;
        if (a != b)
            ADD_FAILURE() << key.toStdString() << ": \"" << a.toStdString() << "\" instead of \"" << b.toStdString() << '"';
    }
}

// The preferences switch the window's language at once: every menu, action, column title, panel,
// label and the plot's unit then read as in a window built in that language, and back again;
// dialogs opened afterwards take the language from the settings.
TEST_F(DovazMainWindow, ThePreferencesSwitchTheWindowsLanguageWithoutARestart)
{
    Example english(QStringLiteral("English"), QSize(1280, 800));
    const auto englishTexts = ShownTexts(*english.form);
    std::map<QString, QString> russianTexts;
    {
        Example russian(QStringLiteral("Russian"), QSize(1280, 800));
        russianTexts = ShownTexts(*russian.form);
    }
    EXPECT_NE(englishTexts.at(QStringLiteral("plot energy unit")), russianTexts.at(QStringLiteral("plot energy unit")));

    struct Step {
        const char* language;
        const std::map<QString, QString>& expected;
    };
    for (const Step& step : {Step{"Russian", russianTexts}, Step{"English", englishTexts}}) {
        SCOPED_TRACE(step.language);
        TPreferencesLogic preferences(*english.session, english.form->PreferencesHost());
        preferences.SelectedLanguage = QString::fromLatin1(step.language);
        preferences.Apply();
        EXPECT_EQ(english.session->Settings.Language, step.language) << "the language of dialogs opened later";
        ExpectSameTexts(ShownTexts(*english.form), step.expected);
    }
}

// Every column of the lines tree is as wide as its title in the language shown (the Russian titles are
// longer than the default widths), whether built in that language or switched to it.
TEST_F(DovazMainWindow, TheLinesColumnsShowTheirWholeTitles)
{
    const auto cut = [](TFrmEffEngine& form) {
        QStringList found;
        QHeaderView* header = form.LinesTree()->header();
        for (int i = 0; i < header->count(); ++i) {
            const QString title = header->model()->headerData(i, Qt::Horizontal).toString();
            if (header->sectionSize(i) < header->fontMetrics().horizontalAdvance(title) + 8)
                found << title;
        }
        return found.join(u'\n').toStdString();
    };
    for (const char* language : {"English", "Russian"}) {
        Example built(QString::fromLatin1(language), QSize(1280, 800));
        EXPECT_EQ(cut(*built.form), "") << language;
    }
    Example switched(QStringLiteral("English"), QSize(1280, 800));
    TPreferencesLogic preferences(*switched.session, switched.form->PreferencesHost());
    preferences.SelectedLanguage = QStringLiteral("Russian");
    preferences.Apply();
    EXPECT_EQ(cut(*switched.form), "");
}

// In Russian no caption, title, column title, menu item or tip of the window or its pages reads
// English, whether built in Russian or switched to it; nor does a source's activity unit.
TEST_F(DovazMainWindow, InRussianNoTextReadsEnglish)
{
    const auto english = [](TFrmEffEngine& form) {
        QStringList found;
        for (QTabWidget* tabs : form.findChildren<QTabWidget*>())
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                found << suite::test::EnglishTexts(form);
            }
        const QTreeWidget* sources = form.findChild<QTreeWidget*>(QStringLiteral("vstSources"));
        for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(sources)); *it; ++it)
            if ((*it)->text(tcSGeometry).contains(QStringLiteral("Bq")))
                found << (*it)->text(tcSGeometry);
        found.removeDuplicates();
        return found;
    };
    Example russian(QStringLiteral("Russian"), QSize(1280, 800));
    EXPECT_EQ(english(*russian.form).join(u'\n').toStdString(), "");
    Example switched(QStringLiteral("English"), QSize(1280, 800));
    TPreferencesLogic preferences(*switched.session, switched.form->PreferencesHost());
    preferences.SelectedLanguage = QStringLiteral("Russian");
    preferences.Apply();
    EXPECT_EQ(english(*switched.form).join(u'\n').toStdString(), "");
}

} // namespace

namespace {

// The manual-input page shows as the settings ask; a measurement that came without its
// calibration-source file turns it on and brings it to the front.
TEST_F(DovazMainWindow, AMeasurementWithoutItsSourceFileOpensTheManualPage)
{
    auto session = NewSession();
    TFrmEffEngine form(*session, nullptr);
    form.show();
    auto* pages = form.findChild<QTabWidget*>("pgcSource");
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(pages->isTabVisible(0));
    EXPECT_FALSE(pages->isTabVisible(1));
    session->ReplaceEngine(efftest::MeasuredDocument(Path("missing.src"), QString()));
    session->Settings.ViewManualPage = true; // as the exchange sets it for such a measurement
    session->Changed();
    EXPECT_TRUE(pages->isTabVisible(1));
    EXPECT_EQ(pages->currentWidget(), form.ManualPage());
    messages->Answer(mbNo);
}

} // namespace
