// The main window's calculation view: the source pages (calibration sources, manual input), the
// plot above the lines tree, the tool column with the filters, their menus and pop-ups, and how
// they follow the document.
#include "DovazMainForm.h"

#include "CommandGuard.h"
#include "DovazExchange.h"
#include "DovazMainTexts.h"
#include "DovazPlotWidget.h"
#include "DovazToolColumn.h"
#include "DateTimeFormat.h"
#include "DovazTrees.h"
#include "EfCalculation.h"
#include "EfCalculationForm.h"
#include "EfMaterialsRecalcForm.h"
#include "EfNuclPropertiesForm.h"
#include "EfOptionsForm.h"
#include "EfSelectCalibrationForm.h"
#include "EfSmallDialogsForm.h"
#include "EfZonesForm.h"
#include "LEfficiency.h"
#include "MessageBox.h"
#include "NumberFormat.h"
#include "ObjectName.h"
#include "SuiteVersion.h"

#include <QAction>
#include <QActionGroup>
#include <QColorDialog>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <numeric>

namespace dovaz {

// Searches all descendants and gives null for an unknown name. UpdateActions uses several results
// without a test, so the names given in BuildMenus must not change on one side alone.
QAction* TFrmEffEngine::ActionNamed(const QString& name) const { return findChild<QAction*>(name); }

// Builds the view from left to right: source pages, plot above the lines tree, tool column. It
// needs FCentral with its layout and FActions, and it must end before BuildMenus, which connects
// to these controls.
void TFrmEffEngine::BuildView()
{
    FQuestions = std::make_unique<TDovazCalcQuestions>(this, FSession);
    // Only a plain pointer is passed; FQuestions keeps the ownership.
    FActions->SetQuestions(FQuestions.get());
    FSourcePages = Named(new QTabWidget(FCentral), "pgcSource");
    auto* etalons = Named(new QWidget(FSourcePages), "tsEtalons");
    auto* etalonsLayout = new QVBoxLayout(etalons);
    etalonsLayout->setContentsMargins(2, 2, 2, 2);
    auto* srcFile = Named(new QLabel(etalons), "lblSrcFile");
    srcFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    etalonsLayout->addWidget(srcFile);
    FSources = new TSourcesTree(FLanguage, FSession.Settings, etalons);
    etalonsLayout->addWidget(FSources, 1);
    // The tabs start without titles and get them from the binding below. Their order counts: index
    // 0 and 1 are used there and in ShowSourcePages.
    FSourcePages->addTab(etalons, QString());
    FManual = new TManualPage(FLanguage, FSourcePages);
    FSourcePages->addTab(FManual, QString());
    FLanguage.Bind(FSourcePages, [this](const TDovazLanguage& l) {
        FSourcePages->setTabText(0, l.Main().EtalonsPage);
        FSourcePages->setTabText(1, l.Main().ManualPage);
    });

    auto* paint = Named(new QWidget(FCentral), "pnlPaint");
    auto* paintLayout = new QVBoxLayout(paint);
    paintLayout->setContentsMargins(0, 8, 0, 0);
    FPlot = new TDovazPlot(*FActions, paint);
    // Bind runs this once at once, so the plot has its unit and axis titles before it is first
    // painted; update() matters for later switches, when the plot is already on the screen.
    FLanguage.Bind(FPlot, [this](const TDovazLanguage& l) {
        FPlot->SetEnergyUnit(l.Main().KeV);
        FPlot->SetAxisTitles(l.Main().PlotEnergyAxis, l.Main().PlotEfficiencyAxis);
        FPlot->update();
    });
    paintLayout->addWidget(FPlot);
    FLines = new TLinesTree(FLanguage, FSession.Settings, FCentral);
    // The model gets callables instead of an engine and a curve, so it can ask for the present
    // ones whenever it needs them.
    FLines->Model().SetDocument([this] { return &FSession.Engine(); }, [this] { return FActions->Curve(); });
    // A Qt view does not take ownership of a delegate, so the tree is also made its parent.
    FLines->setItemDelegateForColumn(tcMaterial, new TLinesMaterialDelegate(FSession, FLines));

    auto* middle = Named(new QSplitter(Qt::Vertical, FCentral), "splPlot");
    middle->addWidget(paint);
    middle->addWidget(FLines);
    // The plot is favoured 3 to 2 over the lines tree when the height is shared out.
    middle->setStretchFactor(0, 3);
    middle->setStretchFactor(1, 2);
    FToolColumn = new TToolColumn(FLanguage, FCentral);
    auto* outer = Named(new QSplitter(Qt::Horizontal, FCentral), "splMain");
    outer->addWidget(FSourcePages);
    outer->addWidget(middle);
    outer->addWidget(FToolColumn);
    outer->setStretchFactor(0, 1);
    outer->setStretchFactor(1, 4);
    // With stretch 0 the tool column keeps its width when the window is resized; the source pages
    // and the middle take up the difference.
    outer->setStretchFactor(2, 0);
    ShowSourcePages();
    FitWidths();
    // The cast relies on BuildForm having given FCentral a QVBoxLayout. Stretch 1 leaves the
    // splitter the height that the view-mode bar does not need.
    static_cast<QVBoxLayout*>(FCentral->layout())->addWidget(outer, 1);

    // A point chosen in the plot leads to its row, named by section, energy and efficiency, and
    // the tree then gets the keyboard.
    CommandGuard::Connect(FPlot, &TDovazPlot::PointSelected, this, [this](int sectNo, double energy, double effReg) {
        FLines->FocusLine(sectNo, energy, effReg);
        FLines->setFocus();
    });
    // Queued: the rows are rebuilt after a change, never inside the tree's own signal of the row.
    CommandGuard::Connect(
        &FLines->Model(), &TLinesModel::SectionChecked, this,
        [this](int sectNo, bool valid) {
            // Ticking or expanding a row can be part of a double click. The flag keeps
            // doubleClicked from opening the colour dialog until LinesFocusChanged clears it.
            FNoColorDialog = true;
            FActions->SetSectionValid(sectNo, valid);
        },
        Qt::QueuedConnection);
    CommandGuard::Connect(
        &FLines->Model(), &TLinesModel::LineChecked, this,
        [this](int sectNo, double e, double eff, bool valid) {
            FNoColorDialog = true;
            // A line carries no number here: section, energy and efficiency together name it.
            FActions->SetLineValid(sectNo, e, eff, valid);
        },
        Qt::QueuedConnection);
    CommandGuard::Connect(
        &FLines->Model(), &TLinesModel::SectionCellEdited, this,
        [this](int sectNo, int column, const QString& text) { FActions->EditSectionCell(sectNo, column, text); },
        Qt::QueuedConnection);
    // Connected directly, unlike the edits above: it writes one flag of the section and starts no
    // rebuild. A section number the engine does not know is ignored.
    CommandGuard::Connect(FLines, &TLinesTree::SectionExpanded, this, [this](int sectNo, bool expanded) {
        FNoColorDialog = true;
        if (effreg::TSection* s = FSession.Engine().SectionByNo(sectNo))
            s->Nuclide.Expand = expanded;
    });
    CommandGuard::Connect(FLines, &TLinesTree::FocusChanged, this, [this] { LinesFocusChanged(); });
    CommandGuard::Connect(FLines, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() != 0 && !FNoColorDialog)
            ChooseColor(0);
    });
    CommandGuard::Connect(FSources, &QTreeWidget::itemDoubleClicked, this, [this] { CalculateFromSources(); });
    // RefreshView rebuilds this tree, which can move its current item. The flag spares an update
    // for each such move, as RefreshView calls UpdateActions itself once the rebuild is over.
    CommandGuard::Connect(FSources, &QTreeWidget::currentItemChanged, this, [this] {
        if (!FRefreshing)
            UpdateActions();
    });
    CommandGuard::Connect(FManual, &TManualPage::Calculate, this, [this] { CalculateManually(); });
    // Keeps the driver's name in step with the page; CalculateManually copies it once more just
    // before it calculates.
    CommandGuard::Connect(FManual, &TManualPage::SourceNameChanged, this,
            [this](const QString& name) { FActions->Driver().ManualySourceName = name; });
    CommandGuard::Connect(FToolColumn, &TToolColumn::ListTicked, this,
            [this](TFilterKind kind, const QStringList& ticked) { FActions->FilterListTicked(kind, ticked); });
    // This switch and the limit below are just stored in the settings; nothing is recalculated
    // here.
    CommandGuard::Connect(FToolColumn, &TToolColumn::ApplyToAllChanged, this,
            [this](bool on) { FSession.Settings.FilterApplyAllNuclide = on; });
    CommandGuard::Connect(FToolColumn, &TToolColumn::MaxDEffChanged, this, [this](double v) { FSession.Settings.FilterMaxdEff = v; });
    CommandGuard::Connect(FToolColumn, &TToolColumn::EnergyFilterChanged, this, [this](bool on) { FActions->SetEnergyFilter(on); });
    CommandGuard::Connect(FToolColumn, &TToolColumn::EnergyLimitsChanged, this,
            [this](double minEng, double maxEng, bool run) { FActions->SetEnergyLimits(minEng, maxEng, run); });
}

// Collects callbacks into this window for the preferences dialog. Each of them captures this, so
// the host must not be used after the window is gone.
TPreferencesHost TFrmEffEngine::PreferencesHost()
{
    TPreferencesHost host;
    host.ApplyColumns = [this] {
        FLines->ApplyColumns();
        FSources->ApplyColumns();
    };
    host.ShowSourcePages = [this] { ShowSourcePages(); };
    host.Refresh = [this] { FActions->DocumentChanged(); };
    // The window's texts switch at once; dialogs opened later take the language of the settings.
    host.SetLanguage = [this](const QString& language) { FLanguage.SetLanguage(language); };
    return host;
}

// Creates the remaining actions, connects them, and then places the same objects in the menu bar,
// the pop-ups and the tool panels. The lambdas copy local action and menu pointers; these stay
// valid after the return because the objects are owned by the window or its menus.
void TFrmEffEngine::BuildMenus()
{
    auto act = [this](const char* name, QString TMainTexts::*text, const QKeySequence& key = {}) {
        return AddAction(QString::fromLatin1(name), text, key);
    };
    // A menu whose title follows the language.
    auto titled = [this](QMenu* menu, QString TMainTexts::*title) {
        FLanguage.SetText(menu, &QMenu::setTitle, title);
        return menu;
    };
    QAction* setColor = act("actSetColor", &TMainTexts::CurrentNuclide);
    QAction* colorEx = act("actChangeAllColorEx", &TMainTexts::AllExcept);
    QAction* colorAll = act("actChangeAllColor", &TMainTexts::AllNuclides);
    QAction* del = act("actDelete", &TMainTexts::Delete, QKeySequence(Qt::Key_Delete));
    // Del deletes only from the lines tree and the plot: in an edit box it edits the text.
    del->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Made and connected in BuildForm; fetched by name so that the Edit menu, the pop-ups and the
    // tool panel share one action.
    QAction* clear = ActionNamed(QStringLiteral("actClear"));
    QAction* delUnchecked = act("actDeleteFilteringLines", &TMainTexts::DeleteUnchecked);
    QAction* hide = act("actHideFilteringLines", &TMainTexts::HideUnchecked);
    hide->setCheckable(true);
    QAction* collapse = act("actFullCollapse", &TMainTexts::Collapse, QKeySequence(Qt::CTRL | Qt::Key_E));
    QAction* expand = act("actFullExpand", &TMainTexts::Expand, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    // Sections to and from the clipboard from the lines tree and the plot; in an edit box the keys
    // copy and paste its text.
    QAction* copy = act("actCopy", &TMainTexts::Copy, QKeySequence(QKeySequence::Copy));
    QAction* paste = act("actPaste", &TMainTexts::Paste, QKeySequence(QKeySequence::Paste));
    for (QAction* a : {copy, paste})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QAction* undo = act("actUndo", &TMainTexts::Undo, QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction* redo = act("actRedo", &TMainTexts::Redo, QKeySequence(Qt::CTRL | Qt::Key_Y));
    QAction* edge = act("actCorrectionEdge", &TMainTexts::EdgeCorrection);
    edge->setCheckable(true);
    QAction* container = act("actCorrectionContainer", &TMainTexts::ContainerCorrection);
    container->setCheckable(true);
    QAction* calcSource = act("actAutoCalcEfficiency", &TMainTexts::CalculateEfficiency);
    QAction* absolute = act("actAbsolute", &TMainTexts::Absolute);
    QAction* relative = act("actRelative", &TMainTexts::Relative);
    // An action group is exclusive by default, so checking one of the two unchecks the other.
    // Absolute is the starting state; UpdateActions later follows the focused section.
    auto* group = new QActionGroup(this);
    for (QAction* a : {absolute, relative}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    absolute->setChecked(true);
    QAction* zones = act("actShowZones", &TMainTexts::ChangeZones, QKeySequence(Qt::Key_F5));
    QAction* properties = act("actShowNuclProperties", &TMainTexts::Properties, QKeySequence(Qt::CTRL | Qt::Key_P));
    CommandGuard::Connect(properties, &QAction::triggered, this, [this] {
        // With LoadEfa set the command shows an entry instead of a section, and just when exactly
        // one is chosen and the list has it. It returns in any case, so the section's dialog is
        // not reached.
        if (FSession.Settings.LoadEfa) {
            const TEffEntryList* list = FSession.EntryList();
            if (list && FSession.EntryIndexes().size() == 1)
                if (const TEffEntry* entry = list->GetEffEntry(FSession.EntryIndexes().front()))
                    ShowViewProperties(this, FSession, *entry);
            return;
        }
        FSession.PutToUndoList();
        const int sectNo = FLines->FocusedSection();
        if (sectNo < 0)
            return;
        // Any result but 1 leaves the filter lists and the calculation alone. After a 1 the filter
        // lists are renewed first, then the change is announced.
        if (ShowSectionProperties(this, FSession, sectNo) == 1) {
            RefreshFilterLists(FSession.Engine(), 1, FSession.Settings.Language);
            FActions->DocumentChanged();
        }
    });
    // One routine for both recalculation commands: a section number for the focused one, -1 for
    // all of them.
    auto recalc = [this](int sectNo) {
        // The undo step is stored before the dialog opens, because afterwards the earlier state
        // could no longer be captured.
        FSession.PutToUndoList();
        if (ShowMatRecalcFrm(this, FSession, sectNo) == 1) {
            BuildFilterList(FSession.Engine(), TFilterKind::Material, 2, FSession.Settings.Language);
            FActions->DocumentChanged();
        }
    };
    QAction* recalcOne = act("actMatRecalcOne", &TMainTexts::RecalcOne, QKeySequence(Qt::CTRL | Qt::Key_M));
    CommandGuard::Connect(recalcOne, &QAction::triggered, this, [this, recalc] {
        // Without a focused section the number is negative. It must not get through, because -1
        // would start the recalculation of all sections.
        if (FLines->FocusedSection() >= 0)
            recalc(FLines->FocusedSection());
    });
    QAction* recalcAll = act("actMatRecalc", &TMainTexts::RecalcAll, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
    CommandGuard::Connect(recalcAll, &QAction::triggered, this, [recalc] { recalc(-1); });
    QAction* preferences = act("actPreferences", &TMainTexts::Preferences, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    CommandGuard::Connect(preferences, &QAction::triggered, this, [this] { ShowPreferences(this, FSession, PreferencesHost()); });
    QAction* about = act("actAbout", &TMainTexts::About);
    CommandGuard::Connect(about, &QAction::triggered, this, [this] {
        TFrmAbout box(FSession.Settings.Language, QString::fromLatin1(kSuiteVersion), QString(), this);
        box.exec();
    });
    QAction* calibrations = act("actShowCalibrations", &TMainTexts::ShowCalibrations);
    CommandGuard::Connect(calibrations, &QAction::triggered, this, [this, properties] {
        TSelectCalibrHost host;
        host.RedrawPlot = [this] { FPlot->ZoomAll(); };
        host.EnableSaveCalibrationAs = [this](bool on) { FSaveEfaAction->setEnabled(on); };
        auto* dialog = new TFrmSelectCalibr(FSession, std::move(host), properties, this);
        // Together with the parent given above this settles the dialog's lifetime: it is freed
        // when closed, or with the window, and no pointer to it is kept here.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->ShowSelectCalibrForm(false);
    });
    QAction* calcDialog = act("actShowCalcEfficiency", &TMainTexts::CalculateDialog);
    CommandGuard::Connect(calcDialog, &QAction::triggered, this, [this] {
        FSession.MakeEntry();
        auto calc = CalculationForSession(FSession);
        // A null result means there is nothing to calculate with, and no dialog opens. Otherwise
        // the calculation is moved into the dialog, so calc must not be used after that.
        if (!calc)
            return;
        TfrmCalculationEff dialog(std::move(calc), &FSession, FSession.Settings.Language, this);
        dialog.exec();
    });
    QAction* addZone = act("actAddZone", &TMainTexts::AddZone);
    QAction* cancelApprox = act("actDeleteAllZones", &TMainTexts::CancelApproximation, QKeySequence(Qt::Key_F6));
    QAction* fullScreen = act("actFullScreen", &TMainTexts::FullScreen);
    QAction* zoomAll = act("actZoomAll", &TMainTexts::CancelZoom);
    QAction* filter = act("actFiltr", &TMainTexts::Apply);
    QAction* skipFilter = act("actSkipFiltr", &TMainTexts::Skip);
    QAction* grid = act("mniGrid", &TMainTexts::Scale);
    QAction* additional = act("mniAdditionalGrid", &TMainTexts::AdditionalScale);
    for (QAction* a : {grid, additional})
        a->setCheckable(true);
    // The check marks are set before the toggled signals are connected, so taking them over from
    // the settings runs no handler.
    grid->setChecked(FSession.Settings.ShowMainGrid);
    additional->setChecked(FSession.Settings.ShowAdditionalGrid);
    QAction* gridColor = act("mniGridColor", &TMainTexts::ScaleColor);
    QAction* backColor = act("mniColor1", &TMainTexts::BackgroundColor);
    QAction* curveColor = act("mniCurveColor", &TMainTexts::CurveColor);
    QAction* errorColor = act("mniErrorCurveColor", &TMainTexts::ErrorCurveColor);

    // The argument selects the target in ChooseColor: 0 the focused section, 1 all sections except
    // it, 2 all sections.
    CommandGuard::Connect(setColor, &QAction::triggered, this, [this] { ChooseColor(0); });
    CommandGuard::Connect(colorEx, &QAction::triggered, this, [this] { ChooseColor(1); });
    CommandGuard::Connect(colorAll, &QAction::triggered, this, [this] { ChooseColor(2); });
    CommandGuard::Connect(del, &QAction::triggered, this, [this] {
        int sectNo = -1;
        double energy = 0, effReg = 0;
        // A focused line is deleted alone; with the focus on a section's own row the whole section
        // goes. A negative section number means no focus, and nothing is deleted.
        if (FLines->FocusedLine(sectNo, energy, effReg))
            FActions->DeleteLine(sectNo, energy, effReg);
        else if ((sectNo = FLines->FocusedSection()) >= 0)
            FActions->DeleteSection(sectNo);
    });
    CommandGuard::Connect(delUnchecked, &QAction::triggered, this, [this] { FActions->DeleteUnchecked(); });
    CommandGuard::Connect(hide, &QAction::triggered, this, [this] { FActions->ToggleHideUnchecked(); });
    connect(collapse, &QAction::triggered, FLines, &QTreeView::collapseAll);
    connect(expand, &QAction::triggered, FLines, &QTreeView::expandAll);
    CommandGuard::Connect(copy, &QAction::triggered, this, [this] { FActions->CopySections(FLines->SelectedSections()); });
    CommandGuard::Connect(paste, &QAction::triggered, this, [this] { FActions->PasteSections(); });
    CommandGuard::Connect(undo, &QAction::triggered, this, [this] { FActions->Undo(); });
    CommandGuard::Connect(redo, &QAction::triggered, this, [this] { FActions->Redo(); });
    CommandGuard::Connect(edge, &QAction::triggered, this, [this] { FActions->ToggleEdgeCorrection(); });
    CommandGuard::Connect(container, &QAction::triggered, this, [this] { FActions->ToggleContainerCorrection(); });
    CommandGuard::Connect(calcSource, &QAction::triggered, this, [this] { CalculateFromSources(); });
    // Connected to triggered, not toggled: UpdateActions calls setChecked on these two as the
    // focus moves, which emits toggled. With that signal, merely walking through the tree would
    // change the sections.
    CommandGuard::Connect(absolute, &QAction::triggered, this, [this] { FActions->SetAbsolute(FLines->FocusedSection()); });
    CommandGuard::Connect(relative, &QAction::triggered, this, [this] { FActions->SetRelative(FLines->FocusedSection()); });
    CommandGuard::Connect(zones, &QAction::triggered, this, [this] {
        // This may start the approximation and can still leave FZones null, hence the test below.
        EnsureZonesDialog();
        const TSettings& st = FSession.Settings;
        if (FZones)
            FZones->ShowFrmZones(st.PolyTop, st.PolyLeft, st.PolyWidth, st.PolyHeight);
    });
    CommandGuard::Connect(addZone, &QAction::triggered, this, [this] { FActions->AddZone(FPlot->CurrentView()); });
    CommandGuard::Connect(cancelApprox, &QAction::triggered, this, [this] { FActions->CancelApproximation(); });
    // What the command does is hide or show the source pages, which gives their width to the rest
    // of the splitter; the window's own state is not touched.
    CommandGuard::Connect(fullScreen, &QAction::triggered, this, [this] { FSourcePages->setVisible(!FSourcePages->isVisible()); });
    CommandGuard::Connect(zoomAll, &QAction::triggered, this, [this] {
        FPlot->ZoomAll();
        FPlot->SyncMarkers();
    });
    CommandGuard::Connect(filter, &QAction::triggered, this, [this] { FActions->ApplyUncertaintyFilter(); });
    CommandGuard::Connect(skipFilter, &QAction::triggered, this, [this] { FActions->SkipUncertaintyFilter(); });
    // Here toggled is wanted: it fires for setChecked as well as for a click, so unchecking the
    // additional grid from this handler also runs that action's own handler.
    CommandGuard::Connect(grid, &QAction::toggled, this, [this, additional](bool on) {
        FSession.Settings.ShowMainGrid = on;
        if (!on) {
            // The additional grid goes off together with the main one. Switching the main one on
            // again does not bring it back.
            additional->setChecked(false);
            FSession.Settings.ShowAdditionalGrid = false;
        }
        FPlot->update();
    });
    CommandGuard::Connect(additional, &QAction::toggled, this, [this](bool on) {
        FSession.Settings.ShowAdditionalGrid = on;
        FPlot->update();
    });
    CommandGuard::Connect(gridColor, &QAction::triggered, this, [this] { ChooseDisplayColor(FSession.Settings.GridColor); });
    CommandGuard::Connect(backColor, &QAction::triggered, this, [this] {
        ChooseDisplayColor(FSession.Settings.FirstColor);
        // The scheme holds a main colour of its own and has to be told the new background; an
        // engine may have no scheme. After a cancelled dialog the unchanged colour is simply
        // passed again.
        if (FSession.Engine().ColorScheme)
            FSession.Engine().ColorScheme->SetMainColor(FSession.Settings.FirstColor);
    });
    CommandGuard::Connect(curveColor, &QAction::triggered, this, [this] { ChooseDisplayColor(FSession.Settings.CurveColor); });
    CommandGuard::Connect(errorColor, &QAction::triggered, this, [this] { ChooseDisplayColor(FSession.Settings.ErrorCurveColor); });

    // Menus in the order of the menu bar: File (built with the frame), Edit, Actions,
    // Approximation, Options, Help.
    FEditMenu = Named(titled(menuBar()->addMenu(QString()), &TMainTexts::Edit), "mniEdit");
    QMenu* colors = Named(titled(FEditMenu->addMenu(QString()), &TMainTexts::SelectColor), "mniSelectColor");
    colors->addActions({setColor, colorEx, colorAll});
    FEditMenu->addActions({del, clear, delUnchecked, hide});
    FEditMenu->addSeparator();
    FEditMenu->addActions({collapse, expand});
    FEditMenu->addSeparator();
    FEditMenu->addActions({copy, paste});
    FEditMenu->addSeparator();
    FEditMenu->addActions({undo, redo});

    FActionsMenu = Named(titled(menuBar()->addMenu(QString()), &TMainTexts::Actions), "mniActions");
    FActionsMenu->addAction(FStartAction);
    FActionsMenu->addSeparator();
    QMenu* recalcMenu = Named(titled(FActionsMenu->addMenu(QString()), &TMainTexts::RecalcMenu), "mniRecalc");
    recalcMenu->addActions({recalcOne, recalcAll});
    FActionsMenu->addSeparator();
    FActionsMenu->addActions({edge, container});
    FActionsMenu->addSeparator();
    FActionsMenu->addActions({calcDialog, calcSource, FSrcbookAction});

    FApproximationMenu = Named(titled(menuBar()->addMenu(QString()), &TMainTexts::Approximation), "mniApproximation");
    QMenu* kind = Named(titled(FApproximationMenu->addMenu(QString()), &TMainTexts::Dovazovizi), "mniEfficiency");
    kind->addActions({absolute, relative});
    FApproximationMenu->addSeparator();
    FApproximationMenu->addActions({zones, addZone, cancelApprox, FApplyAction});
    FApproximationMenu->addSeparator();
    FApproximationMenu->addAction(calibrations);


    QMenu* view = Named(titled(menuBar()->addMenu(QString()), &TMainTexts::View), "mniView");
    view->addActions({fullScreen, zoomAll});
    QMenu* display = Named(titled(view->addMenu(QString()), &TMainTexts::DisplayOptions), "mniDisplayOptions");
    display->addActions({grid, additional, gridColor, backColor, curveColor, errorColor});
    QMenu* options = Named(titled(menuBar()->addMenu(QString()), &TMainTexts::Options), "mniOptions");
    options->addActions({preferences, properties});
    QMenu* help = Named(titled(menuBar()->addMenu(QString()), &TMainTexts::Help), "mniHelp");
    help->addAction(about);
    // Each colour item shows a swatch of its colour (a colour never set shows its default).
    CommandGuard::Connect(display, &QMenu::aboutToShow, this, [=, this] {
        const TSettings& st = FSession.Settings;
        // A stored 0 selects the default. Red sits in the lowest byte of a TColor, so 0x800000 is
        // blue 128 without red or green, and 0xFFFF00 is cyan, not yellow.
        const std::pair<QAction*, TColor> swatches[] = {{gridColor, st.GridColor ? st.GridColor : 0x800000},
                                                        {backColor, st.FirstColor ? st.FirstColor : 0x00410E08},
                                                        {curveColor, st.CurveColor ? st.CurveColor : 0x00FF00},
                                                        {errorColor, st.ErrorCurveColor ? st.ErrorCurveColor : 0xFFFF00}};
        for (const auto& [action, color] : swatches) {
            // The swatches are painted anew at each opening, so they show colours changed since
            // the last one, whether the menu is opened from the bar or from the plot's pop-up.
            QPixmap pixmap(16, 16);
            pixmap.fill(ToQColor(color));
            QPainter painter(&pixmap);
            painter.setPen(Qt::black);
            // A one-pixel pen draws the right and bottom edges at coordinate 15, the last pixel of
            // 16; a size of 16 would put them outside the pixmap.
            painter.drawRect(0, 0, 15, 15);
            action->setIcon(QIcon(pixmap));
        }
    });

    // Pop-ups of the plot, the lines tree and the sources tree.
    FPlot->setContextMenuPolicy(Qt::CustomContextMenu);
    CommandGuard::Connect(FPlot, &QWidget::customContextMenuRequested, this, [=, this](const QPoint& at) {
        // The pop-up is built for each request and lives on the stack, which is enough because
        // exec() returns after it has closed.
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("pmPoints"));
        menu.addActions({del, clear});
        menu.addSeparator();
        // This title is read directly instead of being bound, since the submenu disappears with
        // the pop-up.
        QMenu* approx = menu.addMenu(FLanguage.Main().Approximation);
        // Adding an existing menu does not pass its ownership, so the shared submenus survive the
        // pop-up and stay in the menu bar.
        approx->addMenu(kind);
        approx->addActions({zones, addZone, cancelApprox});
        menu.addSeparator();
        menu.addActions({undo, redo});
        menu.addSeparator();
        menu.addMenu(display);
        menu.addSeparator();
        menu.addAction(properties);
        menu.exec(FPlot->mapToGlobal(at));
    });
    FLines->setContextMenuPolicy(Qt::CustomContextMenu);
    CommandGuard::Connect(FLines, &QWidget::customContextMenuRequested, this, [=, this](const QPoint& at) {
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("PmLines"));
        menu.addMenu(FLines->ColumnsMenu(&menu));
        menu.addSeparator();
        menu.addMenu(kind);
        menu.addMenu(recalcMenu);
        menu.addSeparator();
        menu.addMenu(colors);
        menu.addActions({del, clear, delUnchecked, hide});
        menu.addSeparator();
        menu.addActions({collapse, expand});
        menu.addSeparator();
        menu.addActions({copy, paste});
        menu.addSeparator();
        menu.addActions({undo, redo});
        menu.addSeparator();
        menu.addAction(properties);
        // A scroll area reports the position relative to its viewport, so the viewport does the
        // mapping; mapping by the tree itself would be off by its header. The plot is a plain
        // widget and maps its own position.
        menu.exec(FLines->viewport()->mapToGlobal(at));
    });
    FSources->setContextMenuPolicy(Qt::CustomContextMenu);
    CommandGuard::Connect(FSources, &QWidget::customContextMenuRequested, this, [=, this](const QPoint& at) {
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("pmSource"));
        menu.addMenu(FSources->ColumnsMenu(&menu));
        menu.addSeparator();
        menu.addActions({calcSource, FSrcbookAction});
        menu.exec(FSources->viewport()->mapToGlobal(at));
    });

    // Needed for the keys: with the WidgetWithChildrenShortcut context they work just where the
    // action has been added, here the lines tree and the plot.
    FLines->addActions({del, copy, paste});
    FPlot->addActions({del, copy, paste});
    FToolColumn->AddPanel("ctgpnlView", &TMainTexts::View, {fullScreen, zoomAll});
    FToolColumn->AddPanel("ctgpnlFile", &TMainTexts::FilePanel,
                          {ActionNamed(QStringLiteral("actOpen")), FSaveAsAction, ActionNamed(QStringLiteral("actAddData"))});
    FToolColumn->AddPanel("ctgpnlApproximation", &TMainTexts::Approximation, {zones, addZone, cancelApprox, FApplyAction});
    FToolColumn->AddPanel("ctgpnlEdit", &TMainTexts::EditPanel, {clear, hide, delUnchecked, undo, redo});
    FToolColumn->AddFilterPanels(filter, skipFilter);
    // The panels came in after BuildView had fitted the widths, so the tool column has to be
    // measured again.
    FitWidths();
}

void TFrmEffEngine::ShowSourcePages()
{
    FSourcePages->setTabVisible(0, FSession.Settings.ViewEtalonsPage);
    // The manual page also appears when the settings ask for neither page, so one tab is left in
    // every case: with both off, tab 0 is hidden and tab 1 shown.
    FSourcePages->setTabVisible(1, FSession.Settings.ViewManualPage || !FSession.Settings.ViewEtalonsPage);
}

void TFrmEffEngine::FitWidths()
{
    // The source pages as wide as their tab titles, the tool column as wide as its panels; the
    // plot takes what is left.
    FSourcePages->setMinimumWidth(FSourcePages->tabBar()->sizeHint().width() + 8);
    FToolColumn->FitWidth();
    // BuildView keeps no member for this splitter, so it is found by its object name; renaming it
    // there would silently end the fitting here.
    if (auto* outer = findChild<QSplitter*>(QStringLiteral("splMain"))) {
        const QList<int> sizes = outer->sizes();
        const int total = std::accumulate(sizes.begin(), sizes.end(), 0);
        // A width the user has dragged wider is kept; a narrower one is raised to the minimum.
        const int left = std::max(sizes.value(0), FSourcePages->minimumWidth());
        const int right = FToolColumn->minimumWidth();
        // With a total of 1100, 250 on the left and 200 on the right, the middle gets 650. When
        // the total does not exceed both sides, for example 0, the middle asks for 760 instead.
        outer->setSizes({left, total > left + right ? total - left - right : 760, right});
    }
}

void TFrmEffEngine::RefreshView()
{
    // FLines is null until BuildView has made the tree. FRefreshing turns away a nested call,
    // which would otherwise rebuild the trees in the middle of a rebuild.
    if (!FLines || FRefreshing)
        return;
    FRefreshing = true;
    effreg::TEffEngine& e = FSession.Engine();
    FLines->Rebuild(e);
    FSources->Rebuild(*e.SourceSets);
    // The source pages serve only while there are measured lines or calibration sources.
    ShowSourcePages();
    // Either measured lines or calibration sources keep the pages usable, but the manual page
    // calculates from chosen lines and so needs the lines themselves.
    FSourcePages->setEnabled(!e.NuclLinesList.empty() || e.SourceSets->SetsCount() > 0);
    FManual->setEnabled(!e.NuclLinesList.empty());
    if (auto* label = findChild<QLabel*>(QStringLiteral("lblSrcFile"))) {
        label->setText(QFileInfo(e.CommonData.SRCFile).fileName());
        label->setToolTip(e.CommonData.SRCFile);
    }
    FManual->RebuildList(e);
    FToolColumn->Fill(e, FSession.Settings);
    FPlot->SyncMarkers();
    FPlot->update();
    // The focused section's geometry and distance take precedence over the texts Refresh has just
    // put into panels 0 and 1, as long as the document has sections.
    if (e.CheckEffNuclideList() && !FFocusGeometry.isNull()) {
        FStatus[0]->setText(FFocusGeometry);
        FStatus[1]->setText(FFocusDistance);
    }
    FStatus[3]->setText(FActions->ChiSquareText(FLanguage.Main().ChiSquare));
    UpdateActions();
    // The flag covers the rebuilding of the controls only; the work with the zones window below is
    // guarded by FZonesCall.
    FRefreshing = false;
    SyncZonesDialog();
    // The zones window follows every change: its rows, the sewing state and its trial chi-square.
    if (FZones && FZones->isVisible() && !FZonesCall) {
        // While the window updates itself, a change it makes may come back here through
        // RefreshFromZones; the flag keeps that second pass from calling the window again.
        FZonesCall = true;
        FZones->CheckAndUpdateZones();
        if (e.EffState == effreg::TEffState::esSew)
            FZones->SewChi();
        FZonesCall = false;
    }
}

// Makes sure the approximation is on and its window exists. Both can fail to happen, so callers
// test FZones afterwards. The window is created but not shown; that is left to the caller.
void TFrmEffEngine::EnsureZonesDialog()
{
    // Without zones, or with the approximation off, the plot's present view is handed over as the
    // starting point.
    if (FSession.Engine().ZonesList.Count() == 0 || !FActions->Approximating())
        FActions->ChangeZones(FPlot->CurrentView());
    // An existing window is kept, and none is made if the approximation did not start.
    if (FZones || !FActions->Approximating())
        return;
    TZonesHost host;
    host.AddZone = [this] { FActions->AddZone(FPlot->CurrentView()); };
    host.DeleteZone = [this](int k) { FActions->DeleteZone(k, false); };
    host.ClearAllZones = [this] {
        FActions->ClearAllZones();
        FActions->DocumentChanged();
    };
    host.PutToUndoList = [this] { FSession.PutToUndoList(); };
    host.RefreshPlot = [this] { RefreshFromZones(); };
    host.CancelZoom = [this] { FPlot->ZoomAll(); };
    host.SaveCalibrationAs = [this] { FSession.SaveCalibrationAsAction(); };
    // Writes a trial value over panel 3; the next RefreshView puts the chi-square of the
    // calculation back.
    host.ShowChiSquare = [this](std::optional<double> chi) {
        FStatus[3]->setText(TZonesLogic::ChiSquareText(chi, FLanguage.Main().ChiSquare));
    };
    FZones = new TFrmZones(FSession, std::move(host), this);
    FZones->setObjectName(QStringLiteral("FrmZones"));
    // UpdateActions disables the zones command while this window is visible, so it has to run
    // again when the window closes.
    CommandGuard::Connect(FZones, &TFrmZones::Closed, this, [this] { UpdateActions(); });
}

void TFrmEffEngine::RebuildZonesDialog()
{
    // A set flag means that a call from or into the window is still running; deleting the window
    // now would destroy an object whose method has yet to return.
    if (!FZones || FZonesCall)
        return;
    // Visibility and place are read before the deletion, since the new window starts hidden and
    // knows neither.
    const bool visible = FZones->isVisible();
    const QRect place = FZones->geometry();
    delete FZones;
    // EnsureZonesDialog returns early while FZones is set, so without this line no new window
    // would be made, and the pointer would lead to a deleted one.
    FZones = nullptr;
    EnsureZonesDialog();
    if (FZones && visible)
        FZones->ShowFrmZones(place.top(), place.left(), place.width(), place.height());
}

void TFrmEffEngine::SyncZonesDialog()
{
    if (FActions->Approximating() && !FZones && FSession.Engine().ZonesList.Count() > 0) {
        // An undo or redo to a document with zones: the window again, where it was.
        EnsureZonesDialog();
        if (FZones)
            FZones->ShowFrmZones(-1, -1, -1, -1);
    } else if (!FActions->Approximating() && FZones) {
        // The window may be the caller (its last zone deleted): it goes once its call is over.
        FZones->close();
        // The object is freed later from the event loop, but the pointer is cleared at once, so
        // the rest of the refresh treats the window as gone.
        FZones->deleteLater();
        FZones = nullptr;
    }
}

void TFrmEffEngine::RefreshFromZones()
{
    // The old value is restored instead of false, because the call can come from within
    // RefreshView's own update of the window, where the flag is already set and must stay so.
    const bool was = FZonesCall;
    FZonesCall = true;
    FActions->Recompute();
    Refresh();
    FZonesCall = was;
}

// Works out the states of the actions afresh from the document, the focus and the settings, so a
// caller need not know which actions its change touches. It runs after each rebuild and on focus
// moves, and it needs the actions from BuildMenus.
void TFrmEffEngine::UpdateActions()
{
    const effreg::TEffEngine& e = FSession.Engine();
    const bool sections = e.CheckEffNuclideList();
    const bool focused = FLines->currentIndex().isValid();
    // A single unticked line in any section is enough; a document without lines leaves it false.
    bool someInvalid = false;
    for (const auto& s : e.EffNuclideList)
        for (const auto& l : s->Nuclide.LinesList)
            someInvalid = someInvalid || !l->Valid;
    auto enable = [this](const char* name, bool on) {
        if (QAction* a = ActionNamed(QString::fromLatin1(name)))
            a->setEnabled(on);
    };
    enable("actSetColor", focused);
    enable("actChangeAllColorEx", focused);
    enable("actDelete", sections && focused);
    enable("actClear", sections);
    enable("actDeleteFilteringLines", someInvalid);
    enable("actHideFilteringLines", someInvalid);
    ActionNamed(QStringLiteral("actHideFilteringLines"))->setChecked(FSession.Settings.FilterHideFiltered);
    enable("actCopy", sections && !FLines->SelectedSections().empty());
    // Pasting asks for no sections, since it can also fill an empty document.
    enable("actPaste", !FSession.Settings.LoadEfa);
    enable("actFullCollapse", sections);
    enable("actFullExpand", sections);
    enable("actUndo", FSession.HasUndo());
    enable("actRedo", FSession.HasRedo());
    bool applied = false;
    // The call answers whether the command is available and reports through applied whether the
    // correction is on. The variable is shared with the container correction, so it is read before
    // the next call.
    enable("actCorrectionEdge", FActions->EdgeCorrectionEnabled(&applied));
    ActionNamed(QStringLiteral("actCorrectionEdge"))->setChecked(applied);
    enable("actCorrectionContainer", FActions->ContainerCorrectionEnabled(&applied));
    ActionNamed(QStringLiteral("actCorrectionContainer"))->setChecked(applied);
    QString set, source;
    // Only the answer counts here; the two names are filled in but not used.
    enable("actAutoCalcEfficiency", FSources->FocusedSource(set, source));
    enable("actAbsolute", focused);
    enable("actRelative", focused);
    // RelativeNucl equal to 1 marks Absolute, any other value Relative. Without a focused section
    // the last mark stays.
    if (const effreg::TSection* s = e.SectionByNo(FLines->FocusedSection()))
        ActionNamed(s->Nuclide.RelativeNucl == 1 ? QStringLiteral("actAbsolute") : QStringLiteral("actRelative"))
            ->setChecked(true);
    enable("actShowZones", sections && !(FZones && FZones->isVisible()));
    bool someValid = false;
    for (const auto& s : e.EffNuclideList)
        for (const auto& l : s->Nuclide.LinesList)
            someValid = someValid || l->Valid;
    const effreg::TSection* focusedSection = e.SectionByNo(FLines->FocusedSection());
    const bool oneEntry = FSession.Settings.LoadEfa && FSession.EntryIndexes().size() == 1;
    enable("actShowNuclProperties", oneEntry || (sections && focusedSection));
    // The order of the conditions matters: focusedSection is tested before it is dereferenced. A
    // thickness of 0 rules the section out.
    enable("actMatRecalcOne", e.MaterialsConnected() && focusedSection && e.CheckMaterial(focusedSection->SectNo)
                                  && focusedSection->Thick > 0);
    enable("actMatRecalc", e.MaterialsConnected() && e.CheckMaterials() && e.CheckThicks());
    // A choice needs at least two entries, and the list pointer is tested before it is asked for
    // its count.
    enable("actShowCalibrations", FSession.Settings.LoadEfa && FSession.EntryList() && FSession.EntryList()->Count() > 1);
    enable("actShowCalcEfficiency",
           someValid || (FSession.Settings.LoadEfa && FSession.EntryIndexes().size() == 1));
    enable("actAddZone", sections && FActions->Approximating());
    const TMainTexts& t = FLanguage.Main();
    // Without zones the command is named after the approximation, with the menu's "&" mnemonic
    // mark taken out of a copy. A language switch sets the text back to ChangeZones through its
    // binding, and the Refresh that follows corrects it.
    ActionNamed(QStringLiteral("actShowZones"))->setText(e.ZonesList.Count() > 0 ? t.ChangeZones
                                                                                  : QString(t.Approximation).remove(u'&'));
    // Left-over zones can be cancelled even when the state is already esNormal.
    enable("actDeleteAllZones", e.EffState != effreg::TEffState::esNormal || e.ZonesList.Count() > 0);
    enable("actZoomAll", FPlot->Zoom() != TDovazPlot::TZoom::ZAll);
    enable("actFullScreen", e.SourceSets->SetsCount() > 0 || !e.NuclLinesList.empty());
    // Refresh sets this too, but focus moves come here without going through Refresh.
    FSaveEfaAction->setEnabled(FSession.SaveCalibrationEnabled());
}

// Carries the tree's focus over to the engine's selection marks, the status panels, the actions
// and the plot. If the section cannot be found it stops early, and the earlier selection and focus
// texts remain.
void TFrmEffEngine::LinesFocusChanged()
{
    FNoColorDialog = false;
    effreg::TEffEngine& e = FSession.Engine();
    int sectNo = -1;
    double energy = 0, effReg = 0;
    const bool line = FLines->FocusedLine(sectNo, energy, effReg);
    if (!line)
        sectNo = FLines->FocusedSection();
    const effreg::TSection* s = e.SectionByNo(sectNo);
    if (!s)
        return;
    if (line) {
        e.UnSelNuclides(-1);
        // Selected is written for each line of the section, true or false. The exact comparison
        // relies on the tree handing back the line's own numbers unrounded; two lines equal in
        // both values would both be marked.
        if (effreg::TSection* owner = e.SectionByNo(sectNo))
            for (const auto& l : owner->Nuclide.LinesList)
                l->Selected = l->LibEnergy() == energy && l->EffReg() == effReg;
    } else {
        e.UnSelNuclides(sectNo);
    }
    // FocusTexts looks up its section through SelNucl, so this comes first.
    FActions->SelNucl = sectNo;
    FocusTexts();
    FStatus[0]->setText(FFocusGeometry);
    FStatus[1]->setText(FFocusDistance);
    UpdateActions();
    FPlot->update();
}

// Only builds the two strings; LinesFocusChanged and RefreshView put them into the panels. If the
// section is gone, the old strings stay.
void TFrmEffEngine::FocusTexts()
{
    const effreg::TSection* s = FSession.Engine().SectionByNo(FActions->SelNucl);
    if (!s)
        return;
    const TMainTexts& t = FLanguage.Main();
    FFocusGeometry = t.Geometry + QStringLiteral(": ") + s->CommonData.Geometry;
    FFocusDistance = t.Distance + QStringLiteral(": ") + FloatToStr(s->CommonData.Distance, TFormatSettings());
}

void TFrmEffEngine::CalculateFromSources()
{
    QString set, source;
    if (!FSources->FocusedSource(set, source))
        return;
    // After a successful calculation the last section's row gets the focus: with 3 sections that
    // is row 2. The count is tested because an empty tree has no such row.
    if (FActions->CalculateFromSource(set, source) && FLines->SectionCount() > 0)
        FLines->setCurrentIndex(FLines->Model().index(FLines->SectionCount() - 1, 0));
}

void TFrmEffEngine::NewMeasurement()
{
    const effreg::TEffEngine& e = FSession.Engine();
    FManual->Fill(e);
    // The attestation date of manual input: the measurement's start, else now.
    const double start = e.CommonData.MesDate + e.CommonData.MesTime;
    // Without a date the sum would be a bare time of day, so the clock is used even if MesTime is
    // set.
    FSession.Settings.DateAt = e.CommonData.MesDate > 0 ? start : Now();
    FManual->SetDateAt(FSession.Settings.DateAt);
    // A measurement without its calibration-source file is calculated by hand.
    if (!QFileInfo(e.CommonData.SRCFile).isFile())
        FSourcePages->setCurrentWidget(FManual);
    // Handed to Post instead of being called here, because this method runs inside the session's
    // OnChanged, and the calculation changes the document that is just being announced.
    if (FSession.Settings.AddDecladedNucls && e.DeclareSs() && e.DeclareSs()->SetsCount() > 0)
        CommandGuard::Post(this, [this] { FActions->CalculateDeclared(); });
}

void TFrmEffEngine::CalculateManually()
{
    if (!FManual->CalculateEnabled())
        return;
    std::vector<effreg::TNuclLine*> chosen;
    effreg::TEffEngine& e = FSession.Engine();
    // The page's numbers index NuclLinesList; those outside it are dropped. The collected pointers
    // are not owned, so they hold only while the engine keeps these lines.
    for (const int i : FManual->SelectedLines())
        if (i >= 0 && i < static_cast<int>(e.NuclLinesList.size()))
            chosen.push_back(e.NuclLinesList[static_cast<std::size_t>(i)].get());
    // The source name is not among the arguments of CalculateManually, so it has to be in the
    // driver before the call.
    FActions->Driver().ManualySourceName = FManual->SourceName();
    FActions->CalculateManually(chosen, FManual->Identification(), FManual->Relative(), FManual->Activity(),
                                FManual->DActivity(), FManual->DateAt());
}

void TFrmEffEngine::ChooseColor(int which)
{
    const int focused = FLines->FocusedSection();
    const effreg::TSection* s = FSession.Engine().SectionByNo(focused);
    // Colouring all sections needs no focus; the other two choices do.
    if (which != 2 && !s)
        return;
    const QColor start = s ? ToQColor(s->Nuclide.Color) : Qt::white;
    const QColor c = QColorDialog::getColor(start, this);
    // Qt returns an invalid colour when the dialog is cancelled.
    if (!c.isValid())
        return;
    const TColor color = RGBColor(c.red(), c.green(), c.blue());
    if (which == 0)
        FActions->SetSectionColor(focused, color);
    else if (which == 1)
        FActions->SetColorExcept({focused}, color);
    else
        FActions->SetAllColors(color);
}

// Writes straight into the setting behind the reference, but only after the dialog was accepted.
// The plot is then repainted without any recalculation.
void TFrmEffEngine::ChooseDisplayColor(TColor& color)
{
    const QColor c = QColorDialog::getColor(ToQColor(color), this);
    if (!c.isValid())
        return;
    color = RGBColor(c.red(), c.green(), c.blue());
    FPlot->update();
}

} // namespace dovaz
