/*
 * Builds the program's main window and keeps its lists, buttons and set-up in step with the
 * session. Menus come first, then the tool bars that reuse their actions, then the lists, object
 * pages and scene place. A row chosen by the user is stored as a tag in the session's settings,
 * and ChooseSetup hands the chosen records to the set-up panels. FillLists rebuilds the lists and
 * RefreshLists looks for changes made elsewhere; both lead to DetBoxClick, which goes on to
 * ListAnalClick. FFilling is set while lists are refilled, so that their signals do not overwrite
 * the stored tags.
 */
#include "MainForm.h"

#include "MainFormTexts.h"
#include "ResultsPage.h"
#include "ResultsPageLink.h"
#include "SetupPanels.h"

#include "AppPaths.h"
#include "DbConnection.h"
#include "MessageBox.h"
#include "ObjectName.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kToolbarsKey = QStringLiteral("Software\\NIVO\\My Program\\Toolbars");

// The parent and the name both matter: BuildToolBars finds menu actions again through findChild,
// which searches the window's children by object name. The caption is left empty here, as it
// depends on the language.
QAction* NewAction(QObject* parent, const char* name, bool enabled = true)
{
    auto* a = Named(new QAction(parent), name);
    a->setEnabled(enabled);
    return a;
}

QPushButton* NewButton(const char* name)
{
    return Named(new QPushButton, name);
}

} // namespace

TForm2::TForm2(TGeodraftSession& session, QWidget* parent)
    : QMainWindow(parent)
    , FSession(session)
{
    setObjectName(QStringLiteral("TForm2"));
    setWindowTitle(QStringLiteral("Geodraft"));
    // The menus must come before the tool bars, which reuse acObjCreate and acDelObj and look up
    // TBEdCr, TBObj and others by name; the other way round there would be no actions to put on
    // them.
    BuildMenus();
    BuildToolBars();
    // Made before the pages and the scene place, since BuildObjectPages and BuildScenePlace take
    // widgets from it.
    FSetup = new TSetupPanels(FSession, this);

    auto* split = Named(new QSplitter(Qt::Horizontal), "MainSplitter");
    split->addWidget(BuildSetupPanel());
    split->addWidget(BuildObjectPages());
    split->addWidget(BuildScenePlace());
    // Only the scene, the third pane, takes the width gained when the window grows; the two panes
    // before it keep theirs.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 0);
    split->setStretchFactor(2, 1);
    split->setSizes({300, 360, 600});
    setCentralWidget(split);
    // PageControl4 can be found by name only after setCentralWidget has made the splitter a child
    // of the window, and FResults exists only once BuildObjectPages has run.
    FResultsLink = new TResultsPageLink(*this, *FResults, *findChild<QTabWidget*>(QStringLiteral("PageControl4")));

    FStatusFolder = Named(new QLabel, "StatusFolder");
    statusBar()->addWidget(FStatusFolder, 1);
    resize(1280, 720);
    ConnectCameraTargets();

    connect(&FSession, &TGeodraftSession::ListsChanged, this, &TForm2::FillLists);
    // The response and matrix programs run alongside: what they computed shows once they end.
    auto* watch = new QTimer(this);
    watch->setInterval(1000);
    // The timer asks once a second whether a started program has ended; only then are the lists
    // refreshed, so that the response and matrix buttons change without a click.
    connect(watch, &QTimer::timeout, this, [this] {
        if (FSession.Applications().TakeEndedStarts())
            RefreshLists();
    });
    watch->start();
    // Events are let through by hand because nothing is painted while long work keeps the event
    // loop waiting. User input is held back, so a click cannot start a second command in the
    // middle of the first one.
    connect(&FSession, &TGeodraftSession::Busy, this, [this](bool busy) {
        Busy(busy);
        if (busy) // the wait cursor shows before the long work begins
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    connect(&FSession, &TGeodraftSession::Progress, this, [this](const QString& line) {
        statusBar()->showMessage(line);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    connect(FSetup, &TSetupPanels::ObjectImported, this, [this] {
        FSession.ReloadHardwareLists();
        FillLists();
        // The imported object is taken to be the last row. FFilling is off by now, so moving to
        // that row also stores it as ObjectTag and chooses the set-up.
        ObjBox->setCurrentRow(ObjBox->count() - 1); // the imported object
    });
    FSetup->AttachActions();
    connect(&FSession, &TGeodraftSession::FolderChanged, this, [this](const QString& folder) {
        JvSetDB->setText(QDir::toNativeSeparators(folder));
        FStatusFolder->setText(QDir::toNativeSeparators(folder));
        CleanInterruptedRuns();
    });
    ApplyLanguage();
}

void TForm2::BuildMenus()
{
    QMenuBar* bar = menuBar();
    QMenu* set = Named(bar->addMenu(QString()), "TBSet");
    TBLang = Named(set->addMenu(QString()), "TBLang");
    auto* languages = new QActionGroup(this);
    TBRus = NewAction(this, "TBRus");
    TBeng = NewAction(this, "TBeng");
    for (QAction* a : {TBRus, TBeng}) {
        a->setCheckable(true);
        languages->addAction(a);
        TBLang->addAction(a);
    }
    // Unlike toggled, triggered is not emitted by setChecked, so FirstActivation can show the
    // stored language without that acting as a click.
    connect(TBRus, &QAction::triggered, this, [this] { TBRusClick(true); });
    connect(TBeng, &QAction::triggered, this, [this] { TBRusClick(false); });
    TBItem1 = NewAction(this, "TBItem1");
    connect(TBItem1, &QAction::triggered, this, &TForm2::TBItem1Click);
    set->addAction(TBItem1);
    QMenu* camera = Named(set->addMenu(QString()), "TBKamera");
    auto* cameras = new QActionGroup(this);
    for (const char* name : {"TBObj", "TBDet", "TBStol"}) {
        QAction* a = NewAction(this, name);
        a->setCheckable(true);
        cameras->addAction(a);
        camera->addAction(a);
        a->setVisible(QByteArray(name) != "TBStol");
    }
    cameras->actions().front()->setChecked(true);
    QAction* edCr = set->addAction(QString());
    edCr->setObjectName(QStringLiteral("TBEdCr"));
    edCr->setCheckable(true);
    set->addSeparator();
    QAction* exit = NewAction(this, "TBExit");
    connect(exit, &QAction::triggered, this, &QWidget::close);
    set->addAction(exit);

    QMenu* objects = Named(bar->addMenu(QString()), "HObject");
    QMenu* templates = Named(objects->addMenu(QString()), "TBSchablon");
    // The template editor on a new object of each kind, in the order of the kinds.
    int kind = 0;
    // The number passed to TemplateClick is the place in this list, counted from 0, not a number
    // in the name: TBItem8 sends 5 and TBExpPlate sends 14. Inserting or moving a name therefore
    // shifts the kinds of the names after it. The lambda copies kind, because the variable goes on
    // counting.
    for (const char* name : {"TBICone", "TBSimpleCylinder", "TBBohka", "TBCist", "TBpro", "TBItem8", "TBItem13", "TBItem14",
                             "TBItem15", "TBItem16", "TBComplexBox", "TBRectPlate", "TBComplexCylinder", "TBRoundPlate",
                             "TBExpPlate"}) {
        QAction* item = NewAction(this, name);
        connect(item, &QAction::triggered, this, [this, kind] { TemplateClick(kind); });
        templates->addAction(item);
        ++kind;
    }
    templates->addSeparator();
    QAction* container = NewAction(this, "TBCont");
    connect(container, &QAction::triggered, this, &TForm2::TBContClick);
    templates->addAction(container);
    objects->addAction(NewAction(this, "TBLoadObj", false));
    objects->addSeparator();
    acObjCreate = NewAction(this, "acObjCreate");
    connect(acObjCreate, &QAction::triggered, this, &TForm2::CreateBtnClick);
    acDelObj = NewAction(this, "acDelObj");
    connect(acDelObj, &QAction::triggered, this, &TForm2::DelBtnClick);
    objects->addAction(acObjCreate);
    objects->addAction(acDelObj);
    objects->addSeparator();
    QAction* onSpectr = NewAction(this, "TBOnSpectr");
    onSpectr->setCheckable(true);
    // Calling setChecked(false) within the handler runs the handler again at once with on false.
    // That inner run fills the spectrometers and chooses the set-up, and the outer one then
    // repeats this with the action already unchecked, so both end in the same state.
    connect(onSpectr, &QAction::toggled, this, [this, onSpectr](bool on) {
        // Spectra are generated only with response matrices at hand.
        if (on && QDir(FSession.Paths().MatrixFolder()).entryList({QStringLiteral("*.mtx")}, QDir::Files).isEmpty())
            onSpectr->setChecked(false);
        // The spectrometers are detectors alone or detector-analyzer pairs.
        FillSpectrometerList();
        ChooseSetup();
    });
    objects->addAction(onSpectr);

    QMenu* source = Named(bar->addMenu(QString()), "HSource");
    for (const char* name : {"acSource", "acEnerg", "acEditSource", "acDelSource", "acPasport"})
        source->addAction(NewAction(this, name, false));

    Named(bar->addMenu(QString()), "HToolbars");
    QMenu* additional = Named(bar->addMenu(QString()), "HAdditional");
    QAction* copy = NewAction(this, "TBDBCopyWithoutCalc");
    connect(copy, &QAction::triggered, this, &TForm2::TBDBCopyWithoutCalcClick);
    additional->addAction(copy);
    QMenu* help = Named(bar->addMenu(QString()), "HMenu");
    QAction* about = NewAction(this, "HAbout");
    about->setShortcut(QKeySequence(Qt::Key_F1));
    connect(about, &QAction::triggered, this, &TForm2::HAboutClick);
    help->addAction(about);
}

void TForm2::BuildToolBars()
{
    auto* databases = Named(addToolBar(QString()), "TBDatabases");
    databases->addWidget(Named(new QLabel, "lblDatabasesFolder"));
    JvSetDB = Named(new QLineEdit, "JvSetDB");
    JvSetDB->setMinimumWidth(340);
    databases->addWidget(JvSetDB);
    // Only Enter switches the folder, so a half-typed path is not tried.
    connect(JvSetDB, &QLineEdit::returnPressed, this, [this] { JvSetDBConfirmed(JvSetDB->text()); });
    auto* browse = Named(new QToolButton, "JvSetDBBrowse");
    browse->setText(QStringLiteral("…"));
    connect(browse, &QToolButton::clicked, this, [this] {
        // Matrices computed since the last switch reach the folder that is left.
        FSession.SaveComputedMatrices();
        const QString folder = QFileDialog::getExistingDirectory(this, windowTitle(), JvSetDB->text());
        if (!folder.isEmpty())
            JvSetDBConfirmed(folder);
    });
    databases->addWidget(browse);
    // A laboratory's database server: its link file (.udl) stands for the databases folder.
    auto* server = Named(new QToolButton, "JvSetDBServer");
    connect(server, &QToolButton::clicked, this, [this] {
        FSession.SaveComputedMatrices();
        const QString link = QFileDialog::getOpenFileName(this, windowTitle(), JvSetDB->text(),
                                                          QStringLiteral("*.udl"));
        if (!link.isEmpty())
            JvSetDBConfirmed(link);
    });
    databases->addWidget(server);

    BuildSpectrometerBox(Named(addToolBar(QString()), "TBSpectrometer"));

    auto* conf = Named(addToolBar(QString()), "TBConf");
    Conf_L = Named(new QComboBox, "Conf_L");
    Conf_L->setMinimumWidth(140);
    conf->addWidget(Conf_L);
    // UpdateSpectrumProgram clears and refills this box, which moves its index through -1 and 0;
    // without the FFilling test those steps would overwrite the stored ConfigurationTag.
    connect(Conf_L, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!FFilling)
            FSession.Settings().ConfigurationTag = index;
    });

    // The work tool bars on a second row, so that no command hides behind an overflow button.
    addToolBarBreak();
    auto* eff = Named(addToolBar(QString()), "TBEff");
    acMaterial = NewAction(this, "acMaterial");
    connect(acMaterial, &QAction::triggered, this, &TForm2::acMaterialExecute);
    acViewSpe = NewAction(this, "acViewSpe", false);
    eff->addAction(acMaterial);
    eff->addAction(acViewSpe);
    eff->addAction(NewAction(this, "acCalcEff", false));
    eff->addAction(NewAction(this, "acEff", false));
    AttachRunActions();

    // The camera: the same actions as the Settings menu's, so both show the same check.
    auto* view = Named(addToolBar(QString()), "TBView");
    for (const char* name : {"TBObj", "TBDet"})
        view->addAction(findChild<QAction*>(QString::fromLatin1(name)));

    auto* object = Named(addToolBar(QString()), "TBObject");
    object->addAction(acObjCreate);
    object->addAction(acDelObj);

    // The sources: the same actions as the Source menu's.
    auto* source = Named(addToolBar(QString()), "TBSource");
    for (const char* name : {"acSource", "acEnerg", "acDelSource"})
        source->addAction(findChild<QAction*>(QString::fromLatin1(name)));

    // The spectrometer's records in the detector editor; Settings > Edit/Create spectrometer shows
    // and hides this bar (hidden until asked for).
    auto* spectr = Named(addToolBar(QString()), "TBSpectr");
    const std::pair<const char*, TRecordKind> records[] = {{"SpDetItem", TRecordKind::Detector},
                                                           {"SpAnalItem", TRecordKind::Analyzer},
                                                           {"SpCollItem", TRecordKind::Collimator}};
    for (const auto& record : records) {
        QAction* a = NewAction(this, record.first);
        // Copied, because the lambda runs after the loop's record is gone.
        const TRecordKind kind = record.second;
        connect(a, &QAction::triggered, this, [this, kind] { EditRecordClick(kind, true); });
        spectr->addAction(a);
    }
    spectr->hide();
    QAction* edCr = findChild<QAction*>(QStringLiteral("TBEdCr"));
    connect(edCr, &QAction::toggled, spectr, &QToolBar::setVisible);
    // The bar can also be shown or hidden from the HToolbars menu, so its state goes back to the
    // check. isVisibleTo asks whether the bar itself is hidden; isVisible would also be false
    // while the whole window is hidden, and the check would be lost. The two connections do not
    // chase each other, as setChecked to the state already held emits no toggled.
    connect(spectr, &QToolBar::visibilityChanged, edCr, [edCr, spectr] { edCr->setChecked(spectr->isVisibleTo(spectr->parentWidget())); });

    QMenu* bars = findChild<QMenu*>(QStringLiteral("HToolbars"));
    // Runs last so that it meets the bars made above; a bar added after this loop would have
    // neither the text-only buttons nor an entry in the menu.
    for (QToolBar* bar : findChildren<QToolBar*>()) {
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bars->addAction(bar->toggleViewAction());
    }
}

QWidget* TForm2::BuildSetupPanel()
{
    auto* panel = Named(new QWidget, "Panel4");
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 4, 4, 4);
    SetupTabs = Named(new QTabWidget, "PageControl1");
    layout->addWidget(SetupTabs, 3);

    // Makes one tab: the list across both columns of row 0 and the buttons below it, two to a row.
    // The fifth button, i = 4, goes to row 1 + 4 / 2 = 3, column 0. list is a reference to the
    // member pointer, which is how ListDet, ListAnal and ListColl get set.
    auto page = [&](const char* name, QListWidget*& list, const char* listName, std::initializer_list<QPushButton*> buttons) {
        auto* p = Named(new QWidget, name);
        auto* grid = new QGridLayout(p);
        list = Named(new QListWidget, listName);
        grid->addWidget(list, 0, 0, 1, 2);
        int i = 0;
        for (QPushButton* b : buttons) {
            grid->addWidget(b, 1 + i / 2, i % 2);
            ++i;
        }
        SetupTabs->addTab(p, QString());
    };
    QPushButton* editDet = NewButton("btnEditCreateDetector");
    QPushButton* viewDet = NewButton("btnViewDetector");
    QPushButton* delDet = NewButton("btnDeleteDetector");
    btnResponse = NewButton("btnResponse");
    QPushButton* saveIni = NewButton("btnSaveIni");
    page("DetectorList", ListDet, "ListDet", {editDet, viewDet, delDet, btnResponse, saveIni});
    QPushButton* editAnal = NewButton("btnEditCreateAnalyzer");
    QPushButton* viewAnal = NewButton("btnViewAnalyzer");
    QPushButton* delAnal = NewButton("btnDeleteAnalyzer");
    btnMatrix = NewButton("btnMatrix");
    btnDeleteMatrix = NewButton("btnDeleteMatrix");
    page("Analayzer", ListAnal, "ListAnal", {editAnal, viewAnal, delAnal, btnMatrix, btnDeleteMatrix});
    QPushButton* editColl = NewButton("btnEditCreateCollimator");
    QPushButton* viewColl = NewButton("btnViewCollimator");
    QPushButton* delColl = NewButton("btnDeleteCollimator");
    page("Collimators", ListColl, "ListColl", {editColl, viewColl, delColl});

    connect(editDet, &QPushButton::clicked, this, [this] { EditRecordClick(TRecordKind::Detector, true); });
    connect(viewDet, &QPushButton::clicked, this, [this] { EditRecordClick(TRecordKind::Detector, false); });
    connect(editAnal, &QPushButton::clicked, this, [this] { EditRecordClick(TRecordKind::Analyzer, true); });
    connect(viewAnal, &QPushButton::clicked, this, [this] { EditRecordClick(TRecordKind::Analyzer, false); });
    connect(editColl, &QPushButton::clicked, this, [this] { EditRecordClick(TRecordKind::Collimator, true); });
    connect(viewColl, &QPushButton::clicked, this, [this] { EditRecordClick(TRecordKind::Collimator, false); });
    connect(delDet, &QPushButton::clicked, this, &TForm2::btnDeleteDetectorClick);
    connect(saveIni, &QPushButton::clicked, this, &TForm2::btnSaveIniClick);
    connect(delAnal, &QPushButton::clicked, this, &TForm2::btnDeleteAnalyzerClick);
    connect(delColl, &QPushButton::clicked, this, &TForm2::btnDeleteCollimatorClick);
    connect(btnResponse, &QPushButton::clicked, this, &TForm2::btnResponseClick);
    connect(btnMatrix, &QPushButton::clicked, this, &TForm2::btnMatrixClick);
    connect(btnDeleteMatrix, &QPushButton::clicked, this, &TForm2::btnDeleteMatrixClick);
    // The detector tab shows a record's state; the set-up's detector is the spectrometer's.
    connect(ListDet, &QListWidget::currentRowChanged, this, [this] { DetBoxClick(); });
    connect(ListAnal, &QListWidget::currentRowChanged, this, [this] { ListAnalClick(); });
    // The commands follow the row even during filling, but the tag and the set-up do not:
    // FillLists takes the row from the tag and calls ChooseSetup once at its end.
    connect(ListColl, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!FFilling)
            FSession.Settings().CollimatorTag = row;
        UpdateRecordCommands();
        if (!FFilling)
            ChooseSetup();
    });

    TreeConfig = Named(new QTreeWidget, "TreeConfig");
    TreeConfig->setHeaderHidden(true);
    // These two roots are addressed by position, 0 for the detector and 1 for the analyzer, in
    // DetBoxClick, ListAnalClick and ApplyLanguage, so they must exist before the first of these
    // runs.
    TreeConfig->addTopLevelItem(new QTreeWidgetItem);
    TreeConfig->addTopLevelItem(new QTreeWidgetItem);
    layout->addWidget(TreeConfig, 1);
    return panel;
}

QWidget* TForm2::BuildObjectPages()
{
    auto* pages = Named(new QTabWidget, "PageControl4");
    auto* obj = Named(new QWidget, "PageObj");
    auto* layout = new QVBoxLayout(obj);
    auto* objects = Named(new QGroupBox, "GroupBox2");
    auto* objectsLayout = new QVBoxLayout(objects);
    ObjBox = Named(new QListWidget, "ObjBox");
    // Several objects can be marked at once, but SelectedObject goes by the current row, so the
    // set-up concerns a single object.
    ObjBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    objectsLayout->addWidget(ObjBox);
    auto* row = new QHBoxLayout;
    for (QAction* a : {acObjCreate, acDelObj}) {
        auto* b = new QToolButton;
        b->setDefaultAction(a);
        row->addWidget(b);
    }
    row->addStretch();
    objectsLayout->addLayout(row);
    layout->addWidget(objects, 2);
    connect(ObjBox, &QListWidget::currentRowChanged, this, [this](int r) {
        if (!FFilling)
            FSession.Settings().ObjectTag = r;
        UpdateObjectCommands();
        if (!FFilling)
            ChooseSetup();
    });
    // CreateBtnClick is called directly, past the action, so the action's enabled state has to be
    // tested here.
    connect(ObjBox, &QListWidget::itemDoubleClicked, this, [this] {
        if (acObjCreate->isEnabled())
            CreateBtnClick();
    });

    // The parts of the chosen object, its stored geometries and the sources.
    layout->addWidget(FSetup->PartsBox(), 2);
    layout->addWidget(FSetup->ConfigBox(), 1);
    layout->addWidget(FSetup->SourceBox(), 2);
    pages->addTab(obj, QString());

    // The results of the efficiency calculations and the plot of a simulated spectrum.
    FResults = new TResultsPage(FSession);
    pages->addTab(FResults, QString());
    return pages;
}

QWidget* TForm2::BuildScenePlace()
{
    return FSetup->ScenePlace();
}

// Matches a list row with the session's records by position, so both must be in the same order.
// Without a current row, or when the session's records have become too few for the row shown, the
// answer is nullopt. The record is returned as a copy, so a later reload of the lists does not
// touch it.
std::optional<TListedRecord> TForm2::Selected(const QListWidget* list, const std::vector<TListedRecord>& records)
{
    const int row = list->currentRow();
    if (row < 0 || row >= static_cast<int>(records.size()))
        return std::nullopt;
    return records[static_cast<std::size_t>(row)];
}

std::optional<TListedRecord> TForm2::SelectedDetector() const
{
    return Selected(ListDet, FSession.DetectorList());
}

std::optional<TListedRecord> TForm2::SelectedAnalyzer() const
{
    return Selected(ListAnal, FSession.AnalyzerList());
}

std::optional<TListedRecord> TForm2::SelectedCollimator() const
{
    return Selected(ListColl, FSession.CollimatorList());
}

std::optional<TListedRecord> TForm2::SelectedObject() const
{
    return Selected(ObjBox, FSession.ObjectList());
}

// Puts the stored state into the finished window. This has to be over before FKeeper starts to
// watch, or the restoring could itself be taken for a change by the user.
void TForm2::FirstActivation()
{
    const TGeodraftSettings& s = FSession.Settings();
    if (s.Window.isValid())
        setGeometry(s.Window);
    TBLang->menuAction()->setVisible(!s.EnglishOnly);
    (FSession.Russian() ? TBRus : TBeng)->setChecked(true);
    JvSetDB->setText(QDir::toNativeSeparators(FSession.Databases().Folder()));
    FStatusFolder->setText(JvSetDB->text());
    // The layout is the Base64 text written by SaveToolbarLayout. restoreState finds the bars by
    // object name, so it works only after BuildToolBars. An empty value keeps the arrangement the
    // bars were built with.
    const QByteArray layout =
        QByteArray::fromBase64(ReadRegistryValue(kToolbarsKey, QStringLiteral("Layout")).toString().toLatin1());
    if (!layout.isEmpty())
        restoreState(layout);
    CleanInterruptedRuns();
    FillLists();
    // Comes after restoreState, because that also restores which bars are visible, while TBConf is
    // to show only when there are configurations to choose from.
    UpdateSpectrumProgram();
    ApplyLanguage();
    if (FSession.Automation()) {
        // The detector's place of the automation start (cm), shown where the scene places it.
        const TMeasurementPoint& point = FSession.MeasurementPoint();
        const std::pair<const char*, double> places[] = {{"edtLX", point.X()}, {"edtLY", point.Y()}, {"edtLZ", point.Z()}};
        for (const auto& [name, value] : places)
            findChild<QLineEdit*>(QString::fromLatin1(name))->setText(QString::number(value, 'g', 10));
    }
    // From now on the window shows what the settings hold: what the user changes is saved.
    FKeeper.WatchWindow(this);
    FKeeper.WatchCommands(this);
}

// Rebuilds the four lists from the session. DetBoxClick runs with FFilling off again, so the
// detector and analyzer rows really shown go back into the settings. One ChooseSetup at the end
// serves all the lists, instead of one per changed row.
void TForm2::FillLists()
{
    FFilling = true;
    auto fill = [](QListWidget* list, const std::vector<TListedRecord>& records, int tag) {
        // Read before clear, which drops the current row. The stored tag wins if it is a valid
        // row, then the old row, then row 0: with 5 records, tag 7 and old row 3 the choice is 3;
        // with only 2 records left it is 0.
        const int keep = list->currentRow();
        list->clear();
        for (const TListedRecord& r : records)
            list->addItem(r.Name);
        const int row = tag >= 0 && tag < list->count() ? tag : keep >= 0 && keep < list->count() ? keep : 0;
        if (list->count() > 0)
            list->setCurrentRow(row);
    };
    const TGeodraftSettings& s = FSession.Settings();
    fill(ListDet, FSession.DetectorList(), s.DetectorTag);
    fill(ListAnal, FSession.AnalyzerList(), s.AnalyzerTag);
    fill(ListColl, FSession.CollimatorList(), s.CollimatorTag);
    fill(ObjBox, FSession.ObjectList(), s.ObjectTag);
    FFilling = false;
    DetBoxClick();
    FillSpectrometerList();
    UpdateObjectCommands();
    FSetup->ReloadSources();
    ChooseSetup();
}

// Detector and analyzer come from the spectrometer, not from the rows of ListDet and ListAnal, so
// browsing these lists leaves the set-up alone. The panels take the set-up before the results link
// is told of the object.
void TForm2::ChooseSetup()
{
    FSetup->ChooseSetup(SpectrometerDetector(), SelectedCollimator(), SelectedObject(), SpectrometerAnalyzer());
    FResultsLink->ObjectChosen();
}

void TForm2::UpdateRecordCommands()
{
    // Viewing and deleting need a record; Edit/Create without one makes a new record.
    const std::pair<const char*, bool> commands[] = {
        {"btnViewDetector", SelectedDetector().has_value()},   {"btnDeleteDetector", SelectedDetector().has_value()},
        {"btnSaveIni", SelectedDetector().has_value()},
        {"btnViewAnalyzer", SelectedAnalyzer().has_value()},   {"btnDeleteAnalyzer", SelectedAnalyzer().has_value()},
        {"btnViewCollimator", SelectedCollimator().has_value()}, {"btnDeleteCollimator", SelectedCollimator().has_value()},
    };
    for (const auto& [name, enabled] : commands)
        if (auto* button = findChild<QPushButton*>(QString::fromLatin1(name)))
            button->setEnabled(enabled);
}

// Creating needs only connected databases, as a new object can be made without a chosen one;
// deleting needs a record.
void TForm2::UpdateObjectCommands()
{
    const auto object = SelectedObject();
    acObjCreate->setEnabled(FSession.Databases().Connected());
    acDelObj->setEnabled(object.has_value());
}

// Stores the detector row and shows whether that detector has a response. It ends in ListAnalClick
// because a matrix belongs to a pair of detector and analyzer, so another detector changes the
// matrix state too.
void TForm2::DetBoxClick()
{
    if (!FFilling && ListDet->currentRow() >= 0)
        FSession.Settings().DetectorTag = ListDet->currentRow();
    const auto detector = SelectedDetector();
    bool hasResponse = false;
    bool read = true;
    if (detector && FSession.Databases().Connected()) {
        try {
            hasResponse = FSession.Databases().HasResponse(detector->Number);
        } catch (const std::exception& e) {
            // Unknown is not absent: the button neither offers a calculation nor a deletion.
            read = false;
            TellUnreadable(e);
        }
    }
    // After a failed read hasResponse is still false, so the button carries the text for
    // calculating but is disabled.
    btnResponse->setEnabled(read);
    // With a response the button deletes it.
    btnResponse->setProperty("Tag", hasResponse ? 0 : 1);
    btnResponse->setText(hasResponse ? MainFormText(FSession.Russian(), "Delete response", "Удалить отклик")
                                     : MainFormText(FSession.Russian(), "Calculate response", "Рассчитать отклик"));
    QTreeWidgetItem* node = TreeConfig->topLevelItem(0);
    // takeChildren hands the items over to the caller, so they have to be deleted here.
    qDeleteAll(node->takeChildren());
    if (detector)
        node->addChild(new QTreeWidgetItem(QStringList{detector->Name}));
    node->setExpanded(true);
    ListAnalClick();
}

// Shows the analyzer under its root with the state of the matrix for the chosen pair. Nothing is
// listed unless both records are chosen and the databases are connected.
void TForm2::ListAnalClick()
{
    if (!FFilling && ListAnal->currentRow() >= 0)
        FSession.Settings().AnalyzerTag = ListAnal->currentRow();
    QTreeWidgetItem* node = TreeConfig->topLevelItem(1);
    qDeleteAll(node->takeChildren());
    const auto detector = SelectedDetector();
    const auto analyzer = SelectedAnalyzer();
    bool matrix = false;
    bool read = true;
    if (detector && analyzer && FSession.Databases().Connected()) {
        try {
            matrix = !FSession.Databases()
                          .MatrixFile(detector->Number, analyzer->Number, FSession.Paths().MatrixFolder())
                          .isEmpty();
        } catch (const std::exception& e) {
            // A matrix that cannot be looked up is not said to be missing: it may well be there.
            read = false;
            TellUnreadable(e);
        }
        const QString state = !read  ? MainFormText(FSession.Russian(), "(matrix cannot be read)", "(матрица не читается)")
                              : matrix ? QString()
                                       : MainFormText(FSession.Russian(), "(no matrix)", "(нет матрицы)");
        node->addChild(new QTreeWidgetItem(QStringList{analyzer->Name + state}));
    }
    // The two matrix buttons exclude each other: with a matrix only deletion is offered, without
    // one only calculation, and after a failed look-up neither, because read is false and matrix
    // has stayed false.
    btnMatrix->setEnabled(read && detector && analyzer && !matrix);
    UpdateRecordCommands();
    btnDeleteMatrix->setEnabled(matrix);
    node->setExpanded(true);
}

// DetBoxClick and UpdateSpectrumProgram belong to a change of language because their texts depend
// on the chosen record or program as well, and so are composed anew there. The minimum size is
// worked out last, from the final texts.
void TForm2::ApplyLanguage()
{
    const bool russian = FSession.Russian();
    ApplyMainFormCaptions(*this, russian);
    TreeConfig->topLevelItem(0)->setText(0, MainFormText(russian, "Detector", "Детектор"));
    TreeConfig->topLevelItem(1)->setText(0, MainFormText(russian, "Analyzer", "Анализатор"));
    if (auto* tree = findChild<QTreeWidget*>(QStringLiteral("VSTEnergySpectra")))
        tree->setHeaderLabels({MainFormText(russian, "Nuclide", "Нуклид"), MainFormText(russian, "Activity", "Активность")});
    FResults->ApplyLanguage();
    if (auto* spectrometer = findChild<QToolBar*>(QStringLiteral("TBSpectrometer")))
        SpectrBox->setToolTip(spectrometer->windowTitle());
    UpdateSpectrumProgram();
    DetBoxClick();
    FSetup->ApplyLanguage();
    UpdateMinimumSize(); // the texts of the new language
}

// Qt sends ActivationChange both when the window becomes active and when it stops being so;
// isActiveWindow leaves only the first. Coming back is the moment to look for what other programs
// changed meanwhile.
void TForm2::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        UpdateSpectrumProgram();
        // While a database server is away the window reads nothing on its own account: closing the
        // message that told it activates the window again. The user's next command tries again.
        if (!ServerOutage())
            RefreshLists();
    }
}

// Only an unreachable database is shown to the user, in the status bar and in a box. The callers
// have cleared their read flag before and go on with the state unknown.
void TForm2::TellUnreadable(const std::exception& error)
{
    if (!dynamic_cast<const EDatabaseUnreachable*>(&error))
        return; // a database busy with another program: the next refresh reads it
    const QString text = QString::fromUtf8(error.what());
    statusBar()->showMessage(text);
    MessageBox::Error(QStringLiteral("Geodraft"), text);
}

// Does nothing during filling or without a connection. Otherwise the hardware lists are tried
// first, since their reload brings the spectrometers and button states up to date as well.
void TForm2::RefreshLists()
{
    if (FFilling || !FSession.Databases().Connected())
        return;
    if (FSession.RefreshHardwareLists())
        return; // the lists were filled again, spectrometers and all
    if (ServerOutage()) {
        // The lists stay as they were read; the user is told once that they cannot be read now.
        statusBar()->showMessage(ServerOutageMessage());
        MessageBox::Error(QStringLiteral("Geodraft"), ServerOutageMessage());
        return;
    }
    statusBar()->clearMessage();
    const auto same = [](const std::vector<TSpectrometerEntry>& a, const std::vector<TSpectrometerEntry>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
            return x.Detector == y.Detector && x.Analyzer == y.Analyzer && x.Text == y.Text;
        });
    };
    // A copy, since FillSpectrometerList renews FSpectrometers. The set-up is chosen again only
    // when the entries differ, so merely returning to the window does not rebuild it. The
    // std::equal with four iterators also reports lists of different length as different.
    const std::vector<TSpectrometerEntry> before = FSpectrometers;
    FillSpectrometerList();
    DetBoxClick(); // the response and matrix state of the chosen records
    if (!same(before, FSpectrometers))
        ChooseSetup();
}

// Compares before writing, so repeated calls with an unchanged layout leave the registry alone.
// The state is binary and is therefore stored as Base64 text.
void TForm2::SaveToolbarLayout()
{
    const QString layout = QString::fromLatin1(saveState().toBase64());
    if (ReadRegistryValue(kToolbarsKey, QStringLiteral("Layout")).toString() != layout)
        WriteRegistryValue(kToolbarsKey, QStringLiteral("Layout"), layout);
}

// The window's place goes into the settings before SaveSettings writes them. While the window is
// hidden, the place stored earlier is kept.
void TForm2::KeepSettings()
{
    SaveToolbarLayout();
    if (isVisible())
        FSession.Settings().Window = geometry();
    FSession.SaveSettings();
}

// Shows the spectrum program's file name in the menu and offers its configurations. A stored tag
// beyond the new list is left in the settings, and the box then stays on its first entry.
void TForm2::UpdateSpectrumProgram()
{
    const QString path = FSession.Applications().GetPath(spSpectrum);
    TBItem1->setText(MainFormText(FSession.Russian(), "Spectrum processing(", "Обработка спектра(") +
                     QFileInfo(path).fileName() + QLatin1Char(')'));
    FFilling = true;
    Conf_L->clear();
    Conf_L->addItems(AnalysisConfigurations(path));
    const int tag = FSession.Settings().ConfigurationTag;
    if (tag >= 0 && tag < Conf_L->count())
        Conf_L->setCurrentIndex(tag);
    FFilling = false;
    if (auto* conf = findChild<QToolBar*>(QStringLiteral("TBConf")))
        conf->setVisible(Conf_L->count() > 0);
}
