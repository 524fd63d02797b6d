/*
 * Builds the editor's main window and passes the user's actions to the session, which holds the
 * model. A typed value goes from its edit through Commit to the session and comes back as stored
 * text or as a refusal; changes in the session arrive through its Changed signal at Refresh, which
 * rewrites the widgets from the model. The pages and menus are built without texts, which SetTexts
 * fills in from maps of widget to text, again at each language change. List and material windows
 * open over the disabled form, and their destruction enables and refreshes it.
 */
#include "BovralMainForm.h"

#include "BovralCrossSectionView.h"
#include "BovralDialogs.h"
#include "BovralListForm.h"
#include "BovralMaterialForm.h"
#include "BovralValueEdit.h"
#include "MessageBox.h"
#include "WindowPlacement.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace bovral {

namespace {

// Captions of the value edits.
const std::map<TEditField, TText>& Captions()
{
    // SetTexts, Commit and StepField look captions up with at(), which throws on a missing key, so
    // a field placed in a ValueGrid needs an entry here. The map is built on first use and then
    // kept.
    static const std::map<TEditField, TText> captions = {
        {Field(DC_CrystalDiameter), {"Диаметр кристалла", "Crystal diameter"}},
        {Field(DC_CrystalHeight), {"Высота кристалла", "Crystal height"}},
        {Field(DC_CrystalHoleDiameter), {"Диаметр отверстия кристалла", "Hole diameter"}},
        {Field(DC_CrystalHoleHeight), {"Глубина отверстия кристалла", "Hole depth"}},
        {Field(DC_CrystalFrontDeadLayer), {"Толщина мертвого слоя 1", "Dead layer 1 (front)"}},
        {Field(DC_CrystalSideDeadLayer), {"Толщина мертвого слоя 2", "Dead layer 2 (side)"}},
        {Field(DC_CrystalBackDeadLayer), {"Толщина мертвого слоя 3", "Dead layer 3 (back)"}},
        {Field(DC_CrystalHoleBottomDeadLayer), {"Толщина мертвого слоя 4", "Dead layer 4 (hole bottom)"}},
        {Field(DC_CrystalHoleSideDeadLayer), {"Толщина мертвого слоя 5", "Dead layer 5 (hole side)"}},
        {Field(DC_CrystalSideCladdingThickness), {"Толщина упаковки сбоку", "Side cladding thickness"}},
        {Field(DC_CapToCrystalDistance), {"Расстояние кристалл-крышка", "Crystal to cap distance"}},
        {Field(DC_DetectorCapDiameter), {"Диаметр крышки", "Cap diameter"}},
        {Field(DC_DetectorCapFrontThickness), {"Толщина крышки сверху", "Cap front thickness"}},
        {Field(DC_DetectorCapSideThickness), {"Толщина крышки сбоку", "Cap side thickness"}},
        {Field(DC_DetectorCapBackThickness), {"Толщина крышки снизу", "Cap back thickness"}},
        {Field(DC_DetectorMountingThickness), {"Толщина рассеивателя", "Mounting thickness"}},
        {Field(DS_CrystalDiameter), {"Диаметр кристалла", "Crystal diameter"}},
        {Field(DS_CrystalHeight), {"Высота кристалла", "Crystal height"}},
        {Field(DS_CrystalFrontReflectorThickness), {"Толщина отражателя спереди", "Front reflector thickness"}},
        {Field(DS_CrystalSideReflectorThickness), {"Толщина отражателя сбоку", "Side reflector thickness"}},
        {Field(DS_CrystalFrontCladdingThickness), {"Толщина упаковки спереди", "Front cladding thickness"}},
        {Field(DS_CrystalSideCladdingThickness), {"Толщина упаковки сбоку", "Side cladding thickness"}},
        {Field(DS_DetectorMountingThickness), {"Толщина рассеивателя", "Mounting thickness"}},
        {Field(DS_DetectorFrontPackagingThickness), {"Толщина уплотнителя спереди", "Front packaging thickness"}},
        {Field(DS_DetectorSidePackagingThickness), {"Толщина уплотнителя сбоку", "Side packaging thickness"}},
        {Field(DS_DetectorFrontCapThickness), {"Толщина стакана спереди", "Front cap thickness"}},
        {Field(DS_DetectorSideCapThickness), {"Толщина стакана сбоку", "Side cap thickness"}},
        {FieldT1Height, {"Длина коллиматора", "Collimator length"}},
        {FieldT1Front, {"Толщина коллиматора спереди", "Front thickness"}},
        {FieldT1Side, {"Толщина коллиматора сбоку", "Side thickness"}},
        {FieldT1Hole, {"Диаметр отверстия", "Opening diameter"}},
        {FieldT2Height, {"Длина коллиматора", "Collimator length"}},
        {FieldT2Side, {"Толщина коллиматора сбоку", "Side thickness"}},
        {FieldT2CutWidth, {"Ширина среза", "Cut width"}},
        {FieldT2CutHeight, {"Высота среза", "Cut height"}},
        {FieldT2Filter, {"Толщина фильтра", "Filter thickness"}},
        {FieldN_Ch, {"Число каналов", "Number of channels"}},
        {FieldKeVPerCh, {"Цена канала, кэВ", "Channel width, keV"}},
        {FieldFwhm122, {"ПШПВ(122 кэВ), кэВ", "FWHM (122 keV), keV"}},
        {FieldFwhm1332, {"ПШПВ(1332 кэВ), кэВ", "FWHM (1332 keV), keV"}},
    };
    return captions;
}

// Each pair is Russian, then English. Texts kept in the widget maps are set by SetTexts; the
// others are read through T when they are needed.
constexpr TText Title{"Bovral - Редактор блока детектирования Attestor", "Bovral - Attestor detector unit editor"};
constexpr TText PageDetector{"Детектор", "Detector"};
constexpr TText PageCollimator{"Коллиматор", "Collimator"};
constexpr TText PageAnalyzer{"Анализатор", "Analyzer"};
constexpr TText TabDimensions{"Размеры, см", "Dimensions, cm"};
constexpr TText TabMaterials{"Материалы", "Materials"};
constexpr TText LoadText{"Загрузить", "Load"};
constexpr TText SaveText{"Сохранить", "Save"};
constexpr TText SaveAsText{"Сохранить как", "Save as"};
constexpr TText TypeLabel{"Тип:", "Type:"};
constexpr TText NameLabel{"Название:", "Name:"};
constexpr TText Choose{"Выбор", "Choose"};
constexpr TText NoCollimator{"Коллиматор не задан.", "No collimator."};
constexpr TText Coaxial{"Коаксиал/Планар", "Coaxial/Planar"};
constexpr TText Scintillator{"Сцинтиллятор", "Scintillator"};
constexpr TText Type1{"Тип 1", "Type 1"};
constexpr TText Type2{"Тип 2", "Type 2"};
constexpr TText TypeNone{"Нет", "None"};
constexpr TText ZoomInText{"Приблизить", "Zoom in"};
constexpr TText ZoomOutText{"Отдалить", "Zoom out"};
constexpr TText FitText{"Подогнать окно", "Fit window"};
constexpr TText Density{"г/см³", "g/cm³"};
// Qt takes the part in parentheses as the file pattern, so it must be the same in both languages.
constexpr TText InFilter{"Файлы детектора (*.in)", "Detector files (*.in)"};


} // namespace

TBovralMainForm::TBovralMainForm(TBovralSession& session, QString placementFile, QWidget* parent)
    : QMainWindow(parent), FSession(session), FPlacementFile(std::move(placementFile))
{
    setObjectName(QStringLiteral("Form1"));
    BuildMenu();
    // The pages are added in the order detector, collimator, analyzer. ShowPage, FirstActivation
    // and the handler below use these positions as numbers, so the order cannot change alone.
    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("PageControl1"));
    FPages->addTab(BuildDetectorPage(), QString());
    FPages->addTab(BuildCollimatorPage(), QString());
    FPages->addTab(BuildAnalyzerPage(), QString());
    setCentralWidget(FPages);
    // Connected after the tabs are added, because adding the first tab already changes the current
    // index. Page 1 is the collimator, whose fitting is left to the session; a change made during
    // a Refresh does not ask for it.
    connect(FPages, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1 && !FRefreshing)
            FSession.FitCollimator();
    });
    // From here on the session drives the form: whatever raises Changed has the widgets rewritten
    // from the model, so handlers need not update them one by one.
    connect(&FSession, &TBovralSession::Changed, this, &TBovralMainForm::Refresh);
    connect(&FSession.Language(), &TBovralLanguage::Changed, this, &TBovralMainForm::SetTexts);
    // The dimension captions carry the names by which the views' labels are known.
    for (TViewCode view : {ViewCoaxial, ViewScintillator, ViewCollimator1, ViewCollimator2})
        for (const THoverEntry& e : HoverOrder(view))
            FCaptions.at(e.Field)->setObjectName(QString::fromLatin1(e.Caption));
    // The labels in the drawings show the text of the edits, typed but uncommitted text included,
    // so both views are repainted at each keystroke.
    for (auto& [field, edit] : FEdits)
        connect(edit, &QLineEdit::textChanged, this, [this] {
            FDetectorView->update();
            FCollimatorView->update();
        });
    // The colour and file dialogs are held as functions, so a caller with access to them can put
    // another chooser in their place. A cancelled colour dialog returns an invalid colour, and the
    // current one is given back instead.
    FColorChooser = [](const QColor& current, QWidget* parent) {
        const QColor chosen = QColorDialog::getColor(current, parent);
        return chosen.isValid() ? chosen : current;
    };
    // Both dialogs return an empty path when they are cancelled, which ImportIn and ExportIn take
    // as "do nothing". The suggested name is used for saving only.
    FFileChooser = [this](bool save, const QString& suggested, QWidget* parent) {
        return save ? QFileDialog::getSaveFileName(parent, QString(), suggested, T(InFilter))
                    : QFileDialog::getOpenFileName(parent, QString(), QString(), T(InFilter));
    };
    resize(1120, 700);
    // Sets the texts and, through the Refresh at its end, the first values. It reaches the pages,
    // both views and the menu entries, so it can run only after all of them are built.
    SetTexts();
    // A placement read from the file replaces the default size set above; if none can be read, the
    // default stands.
    WWindowPlacement placement;
    if (ReadPlacementFile(FPlacementFile, placement))
        placement.ApplyTo(*this);
    // The placement is kept as the user moves the window.
    if (!FPlacementFile.isEmpty())
        FKeeper.WatchWindow(this);
}

TBovralMainForm::~TBovralMainForm()
{
    // A dialog still open (the program quits over it) goes first, without the refresh its end asks
    // of a form that is no longer whole.
    for (QDialog* dialog : findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        // The destroyed handlers have this form as their context, so removing the connections to
        // it removes them too. Left in place, they would call Refresh, while Qt's own deletion of
        // the children would come only after the form's members are gone.
        disconnect(dialog, nullptr, this, nullptr);
        delete dialog;
    }
}

// Creates the menus with empty titles and notes each text for SetTexts. The save and delete
// entries and the three section menus are also kept in FSectionWidgets, because Refresh and
// FirstActivation switch them on and off.
void TBovralMainForm::BuildMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // Adds an entry, registers its text and connects its slot. The entry is returned for those
    // callers that have to keep it.
    auto action = [this](QMenu* menu, const char* name, const TText& text, auto slot) {
        QAction* a = menu->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        FActionTexts[a] = text;
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // Adds a submenu to parent, or a top-level menu to top when parent is null, so one of the two
    // has to be given.
    auto menu = [this](QMenu* parent, QMenuBar* top, const char* name, const TText& text) {
        QMenu* m = parent ? parent->addMenu(QString()) : top->addMenu(QString());
        m->setObjectName(QString::fromLatin1(name));
        FMenuTexts[m] = text;
        return m;
    };
    QMenu* file = menu(nullptr, bar, "File1", {"Файл", "File"});

    QMenu* det = menu(file, nullptr, "DetectorMenu", PageDetector);
    action(det, "N3", {"Создать", "New"}, [this] { NewRecord(TRecordKind::Detector); });
    QMenu* from = menu(det, nullptr, "LoadFrom", {"Загрузить из", "Load from"});
    action(from, "N4", {"базы данных", "database"}, [this] { OpenLoad(TRecordKind::Detector); });
    action(from, "ini1", {"ini-файла", "in-file"}, [this] { ImportIn(); });
    TSectionWidgets& d = FSectionWidgets[TBovralSession::Index(TRecordKind::Detector)];
    // Kept beside the page's Save button: Refresh gives both the same state.
    d.SaveAction = action(det, "N7", SaveText, [this] { Save(TRecordKind::Detector); });
    action(det, "N1", SaveAsText, [this] { OpenList(TRecordKind::Detector, TListFunction::SaveAs); });
    action(det, "SaveIni", {"Сохранить как in-файл", "Save as in-file"}, [this] { ExportIn(); });
    d.DeleteAction = action(det, "N8", {"Удалить", "Delete"}, [this] { OpenList(TRecordKind::Detector, TListFunction::Delete); });
    d.Menu = det;

    QMenu* col = menu(file, nullptr, "CollimatorMenu", PageCollimator);
    action(col, "N5", {"Создать", "New"}, [this] { NewRecord(TRecordKind::Collimator); });
    action(col, "N9", LoadText, [this] { OpenLoad(TRecordKind::Collimator); });
    TSectionWidgets& c = FSectionWidgets[TBovralSession::Index(TRecordKind::Collimator)];
    c.SaveAction = action(col, "N10", SaveText, [this] { Save(TRecordKind::Collimator); });
    action(col, "N15", SaveAsText, [this] { OpenList(TRecordKind::Collimator, TListFunction::SaveAs); });
    c.DeleteAction = action(col, "N11", {"Удалить", "Delete"}, [this] { OpenList(TRecordKind::Collimator, TListFunction::Delete); });
    c.Menu = col;

    QMenu* an = menu(file, nullptr, "AnalyzerMenu", PageAnalyzer);
    action(an, "N16", {"Создать", "New"}, [this] { NewRecord(TRecordKind::Analyzer); });
    action(an, "N12", LoadText, [this] { OpenLoad(TRecordKind::Analyzer); });
    TSectionWidgets& a = FSectionWidgets[TBovralSession::Index(TRecordKind::Analyzer)];
    a.SaveAction = action(an, "N13", SaveText, [this] { Save(TRecordKind::Analyzer); });
    action(an, "N17", SaveAsText, [this] { OpenList(TRecordKind::Analyzer, TListFunction::SaveAs); });
    a.DeleteAction = action(an, "N14", {"Удалить", "Delete"}, [this] { OpenList(TRecordKind::Analyzer, TListFunction::Delete); });
    a.Menu = an;

    file->addSeparator();
    QAction* exit = action(file, "Exit1", {"Выход", "Exit"}, [this] { close(); });
    exit->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));

    QMenu* language = menu(nullptr, bar, "Language1", {"Язык", "Language"});
    // The language names are not registered in FActionTexts, so each stays written in its own
    // language, whichever one is in use.
    FRussian = language->addAction(QStringLiteral("Русский"));
    FRussian->setObjectName(QStringLiteral("Russian1"));
    FEnglish = language->addAction(QStringLiteral("English"));
    FEnglish->setObjectName(QStringLiteral("English1"));
    connect(FRussian, &QAction::triggered, this, [this] { FSession.Language().SetLanguage(TLanguage::Russian); });
    connect(FEnglish, &QAction::triggered, this, [this] { FSession.Language().SetLanguage(TLanguage::English); });

    // This entry sits directly on the menu bar without a menu of its own, so its text is
    // registered by hand rather than through the helper.
    QAction* about = bar->addAction(QString());
    about->setObjectName(QStringLiteral("About1"));
    about->setShortcut(QKeySequence(Qt::Key_F1));
    FActionTexts[about] = {"О программе", "About"};
    connect(about, &QAction::triggered, this, [this] { OpenAbout(); });
}

// Builds the top of a page: the type list, the record's name and the three record buttons. The
// analyzer has no type and passes null, which leaves that row out. The widgets that Refresh
// changes later are stored under the kind's index.
QWidget* TBovralMainForm::RecordHeader(TRecordKind kind, QComboBox* type)
{
    static const char* const labels[] = {"Label2", "Label4", "Label6"};
    static const char* const buttons[][3] = {
        {"Button2", "Button1", "Button3"}, {"Button4", "Button5", "Button6"}, {"Button7", "Button8", "Button9"}};
    const std::size_t i = TBovralSession::Index(kind);
    TSectionWidgets& w = FSectionWidgets[i];
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    int row = 0;
    if (type) {
        auto* typeLabel = new QLabel;
        FTexts[typeLabel] = TypeLabel;
        grid->addWidget(typeLabel, row, 0);
        // The row is used and then advanced, so the name line moves up when there is no type. The
        // list spans columns 1 to 3, which hold the buttons further down.
        grid->addWidget(type, row++, 1, 1, 3);
    }
    auto* nameLabel = new QLabel;
    FTexts[nameLabel] = NameLabel;
    w.Name = new QLabel;
    w.Name->setObjectName(QString::fromLatin1(labels[i]));
    QFont bold = w.Name->font();
    bold.setBold(true);
    w.Name->setFont(bold);
    grid->addWidget(nameLabel, row, 0);
    grid->addWidget(w.Name, row++, 1, 1, 3);
    // Makes a button without text and registers the text for SetTexts.
    auto make = [&](const char* name, const TText& text) {
        auto* b = new QPushButton;
        b->setObjectName(QString::fromLatin1(name));
        FTexts[b] = text;
        return b;
    };
    w.Load = make(buttons[i][0], LoadText);
    w.Save = make(buttons[i][1], SaveText);
    w.SaveAs = make(buttons[i][2], SaveAsText);
    grid->addWidget(w.Load, row, 1);
    grid->addWidget(w.Save, row, 2);
    grid->addWidget(w.SaveAs, row, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(3, 1);
    // The kind is captured by value, since this method's arguments are gone when a button is
    // clicked.
    connect(w.Load, &QPushButton::clicked, this, [this, kind] { OpenLoad(kind); });
    connect(w.Save, &QPushButton::clicked, this, [this, kind] { Save(kind); });
    connect(w.SaveAs, &QPushButton::clicked, this, [this, kind] { OpenList(kind, TListFunction::SaveAs); });
    return box;
}

// Lays out one row per field: caption, edit and up-down. Object names come from the field's rule,
// and the three widgets are entered in maps by field, through which the rest of the form finds
// them. A field may stand in one grid only, as a second entry would replace the first.
QWidget* TBovralMainForm::ValueGrid(std::initializer_list<TEditField> fields)
{
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setVerticalSpacing(3);
    int row = 0;
    for (TEditField f : fields) {
        const TEditRule& rule = Rule(f);
        auto* caption = new QLabel;
        auto* edit = new TValueEdit(QString::fromLatin1(rule.Edit));
        auto* upDown = new TUpDown(QString::fromLatin1(rule.UpDown));
        FCaptions[f] = caption;
        FEdits[f] = edit;
        FUpDowns[f] = upDown;
        // Makes the edit the caption's partner, so a shortcut letter in the caption, if it has
        // one, would move the focus to the edit.
        caption->setBuddy(edit);
        grid->addWidget(caption, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(upDown, row++, 2);
        // The edit itself changes nothing in the model: it asks for a commit, a step or a restore,
        // and these handlers carry it out. The up-down shares the step handler, so arrows and keys
        // behave alike.
        connect(edit, &TValueEdit::CommitRequested, this, [this, f] { Commit(f); });
        connect(edit, &TValueEdit::StepRequested, this, [this, f](int d) { StepField(f, d); });
        connect(edit, &TValueEdit::RestoreRequested, this, [this, f] { Restore(f); });
        connect(upDown, &TUpDown::StepRequested, this, [this, f](int d) { StepField(f, d); });
    }
    // The empty row below takes up the spare height and keeps the value rows together at the top.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(0, 1);
    return box;
}

// Builds the box of one layer: the material's name, its colour swatches and the button that opens
// the material editor. Without a key there is no material to name or choose, and only the swatches
// appear; the collimator page shows the detector's colour this way.
QWidget* TBovralMainForm::LayerGroup(std::optional<TLayerKey> key, std::initializer_list<TSwatch> swatches,
                                     const TText& caption)
{
    auto* group = new QGroupBox;
    FTexts[group] = caption;
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(8, 4, 8, 4);
    if (key) {
        auto* name = new QLabel;
        name->setObjectName(QStringLiteral("Name_%1").arg(QLatin1String(LayerKeyText(*key))));
        name->setMinimumWidth(180);
        FLayerNames[*key] = name;
        row->addWidget(name, 1);
    } else {
        row->addStretch(1);
    }
    for (TSwatch s : swatches) {
        auto* swatch = new QLabel;
        swatch->setObjectName(QString::fromLatin1(Swatches()[s].ObjectName));
        swatch->setFixedSize(34, 20);
        // Refresh colours a swatch through the Window role of its palette, which a label paints
        // only when it fills its own background.
        swatch->setAutoFillBackground(true);
        swatch->setFrameShape(QFrame::Box);
        swatch->setCursor(Qt::PointingHandCursor);
        // A QLabel has no clicked signal, so the form watches its mouse events in eventFilter.
        swatch->installEventFilter(this);
        FSwatches[s] = swatch;
        row->addWidget(swatch);
    }
    if (key) {
        auto* button = new QPushButton;
        button->setObjectName(QStringLiteral("Choose_%1").arg(QLatin1String(LayerKeyText(*key))));
        FTexts[button] = Choose;
        FLayerButtons[*key] = button;
        row->addWidget(button);
        const TLayerKey k = *key;
        connect(button, &QPushButton::clicked, this, [this, k] { OpenMaterialEditor(k); });
    }
    return group;
}

// Puts the zoom in, zoom out and fit buttons above a view. The three object names must come in
// that order, as the index decides both the text and the slot.
QWidget* TBovralMainForm::ViewPanel(TCrossSectionView* view, const char* const (&buttons)[3])
{
    auto* panel = new QWidget;
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    auto* tools = new QHBoxLayout;
    const TText* texts[3] = {&ZoomInText, &ZoomOutText, &FitText};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton;
        b->setObjectName(QString::fromLatin1(buttons[i]));
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        FTexts[b] = *texts[i];
        tools->addWidget(b);
        if (i == 0)
            connect(b, &QToolButton::clicked, view, &TCrossSectionView::ZoomIn);
        else if (i == 1)
            connect(b, &QToolButton::clicked, view, &TCrossSectionView::ZoomOut);
        else
            connect(b, &QToolButton::clicked, view, &TCrossSectionView::Fit);
    }
    tools->addStretch(1);
    v->addLayout(tools);
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    auto* inside = new QVBoxLayout(frame);
    inside->setContentsMargins(1, 1, 1, 1);
    inside->addWidget(view);
    v->addWidget(frame, 1);
    // Both views work on the same zoom and pan, so a change made in one has to repaint the other
    // as well.
    connect(view, &TCrossSectionView::ViewChanged, this, [this] {
        FDetectorView->update();
        FCollimatorView->update();
    });
    return panel;
}

// Gives a view the text for a label: what stands in the field's edit, even if it is not committed
// yet, so that the drawing follows the typing. A field without an edit shows the model's value.
QString TBovralMainForm::LabelText(TEditField field) const
{
    const auto it = FEdits.find(field);
    return it != FEdits.end() ? it->second->text() : FieldText(FSession.Model(), field);
}

QWidget* TBovralMainForm::BuildDetectorPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto* h = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    FDetectorType = new QComboBox;
    FDetectorType->setObjectName(QStringLiteral("ComboBox1"));
    // Two empty items are placeholders: SetTexts fills their texts by position, and the position
    // is the type number used by the session and the model.
    FDetectorType->addItems({QString(), QString()});
    // The activated signal reports the user's pick alone, so the setCurrentIndex in Refresh does
    // not come back here as a new choice.
    connect(FDetectorType, &QComboBox::activated, this, [this](int index) { FSession.SetDetectorType(index); });
    left->addWidget(RecordHeader(TRecordKind::Detector, FDetectorType));
    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("PageControl2"));
    // The page number in this stack is the detector type, 0 for coaxial and 1 for scintillator,
    // and Refresh sets it straight from the model. The material stack below has to keep the same
    // order.
    FDetectorDims = new QStackedWidget;
    FDetectorDims->addWidget(ValueGrid({Field(DC_CrystalDiameter), Field(DC_CrystalHeight),
                                        Field(DC_CrystalHoleDiameter), Field(DC_CrystalHoleHeight),
                                        Field(DC_CrystalFrontDeadLayer), Field(DC_CrystalSideDeadLayer),
                                        Field(DC_CrystalBackDeadLayer), Field(DC_CrystalHoleBottomDeadLayer),
                                        Field(DC_CrystalHoleSideDeadLayer), Field(DC_CrystalSideCladdingThickness),
                                        Field(DC_CapToCrystalDistance), Field(DC_DetectorCapDiameter),
                                        Field(DC_DetectorCapFrontThickness), Field(DC_DetectorCapSideThickness),
                                        Field(DC_DetectorCapBackThickness), Field(DC_DetectorMountingThickness)}));
    FDetectorDims->addWidget(ValueGrid(
        {Field(DS_CrystalDiameter), Field(DS_CrystalHeight), Field(DS_CrystalFrontReflectorThickness),
         Field(DS_CrystalSideReflectorThickness), Field(DS_CrystalFrontCladdingThickness),
         Field(DS_CrystalSideCladdingThickness), Field(DS_DetectorFrontPackagingThickness),
         Field(DS_DetectorSidePackagingThickness), Field(DS_DetectorFrontCapThickness),
         Field(DS_DetectorSideCapThickness), Field(DS_DetectorMountingThickness)}));
    tabs->addTab(FDetectorDims, QString());
    FDetectorMaterials = new QStackedWidget;
    // Each layer box pairs a material key with the swatches of that layer; the crystal has two,
    // one for its active part and one for its dead layers.
    auto* coaxial = new QWidget;
    auto* cv = new QVBoxLayout(coaxial);
    cv->addWidget(LayerGroup(M_DC_Crystal, {DC_Color_Crystal_Active, DC_Color_Crystal_Inactive},
                             {"Кристалл (акт, неакт)", "Crystal (active, dead)"}));
    cv->addWidget(LayerGroup(M_DC_Crystal_Cladding, {DC_Color_Crystal_Cladding}, {"Держатель кристалла", "Crystal holder"}));
    cv->addWidget(LayerGroup(M_DC_Crystal_Mounting, {DC_Color_Crystal_Mounting}, {"Рассеиватель", "Mounting"}));
    cv->addWidget(LayerGroup(M_DC_Detector_Cap, {DC_Color_Detector_Cap}, {"Крышка детектора", "Detector cap"}));
    cv->addWidget(LayerGroup(M_DC_Vacuum, {DC_Color_Crystal_Vacuum}, {"Вакуум", "Vacuum"}));
    cv->addStretch(1);
    auto* scintillator = new QWidget;
    auto* sv = new QVBoxLayout(scintillator);
    sv->addWidget(LayerGroup(M_DS_Crystal, {DS_Color_Crystal}, {"Кристалл", "Crystal"}));
    sv->addWidget(LayerGroup(M_DS_Crystal_Cladding, {DS_Color_Cladding}, {"Упаковка кристалла", "Crystal cladding"}));
    sv->addWidget(LayerGroup(M_DS_Reflector, {DS_Color_Reflector}, {"Отражатель", "Reflector"}));
    sv->addWidget(LayerGroup(M_DS_Crystal_Packaging, {DS_Color_Packaging}, {"Уплотнитель", "Packaging"}));
    sv->addWidget(LayerGroup(M_DS_Detector_Cap, {DS_Color_Cap}, {"Крышка", "Cap"}));
    sv->addStretch(1);
    FDetectorMaterials->addWidget(coaxial);
    FDetectorMaterials->addWidget(scintillator);
    tabs->addTab(FDetectorMaterials, QString());
    FTexts[tabs] = TabDimensions; // the tab texts are set by SetTexts
    FDetectorTabs = tabs;
    left->addWidget(tabs, 1);
    left->addWidget(RefusalLabel(TSection::Detector));
    h->addLayout(left, 0);
    // The view gets its label texts through a function, so it needs no knowledge of the edits. It
    // works on FViewState, the same object that the collimator's view is given.
    FDetectorView = new TCrossSectionView(FSession, FViewState, TCrossSectionView::TPage::Detector,
                                          [this](TEditField f) { return LabelText(f); });
    // The flag true stands for the detector page; the collimator page connects the same handlers
    // with false.
    connect(FDetectorView, &TCrossSectionView::LabelHovered, this, [this](TEditField f) { HoverLabel(true, f); });
    connect(FDetectorView, &TCrossSectionView::NoLabelHovered, this, [this] { HoverLabel(true, std::nullopt); });
    connect(FDetectorView, &TCrossSectionView::Clicked, this, [this] { ViewClicked(true); });
    static const char* const buttons[3] = {"ToolButton3", "ToolButton4", "ToolButton6"};
    h->addWidget(ViewPanel(FDetectorView, buttons), 1);
    return page;
}

QWidget* TBovralMainForm::BuildCollimatorPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet3"));
    auto* h = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    FCollimatorType = new QComboBox;
    FCollimatorType->setObjectName(QStringLiteral("ComboBox2"));
    // Three placeholders for type 1, type 2 and none. The two stacks below hold their pages in the
    // same order, so the collimator type serves as the index for the list and both stacks.
    FCollimatorType->addItems({QString(), QString(), QString()});
    connect(FCollimatorType, &QComboBox::activated, this, [this](int index) { FSession.SetCollimatorType(index); });
    left->addWidget(RecordHeader(TRecordKind::Collimator, FCollimatorType));
    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("PageControl3"));
    FCollimatorDims = new QStackedWidget;
    FCollimatorDims->addWidget(ValueGrid({FieldT1Height, FieldT1Front, FieldT1Side, FieldT1Hole}));
    FCollimatorDims->addWidget(ValueGrid({FieldT2Height, FieldT2Side, FieldT2CutWidth, FieldT2CutHeight, FieldT2Filter}));
    // The third page has no edits but a plain message. It must exist, or the type "none" would
    // have no page to switch to.
    auto* none = new QLabel;
    none->setAlignment(Qt::AlignCenter);
    FTexts[none] = NoCollimator;
    FCollimatorDims->addWidget(none);
    tabs->addTab(FCollimatorDims, QString());
    FCollimatorMaterials = new QStackedWidget;
    auto* one = new QWidget;
    auto* ov = new QVBoxLayout(one);
    ov->addWidget(LayerGroup(M_CM_Collimator, {CM_Color_Cal}, {"Коллиматор", "Collimator"}));
    // This box has no key: it sets the colour in which the detector is drawn here, while the
    // detector's materials are chosen on its own page.
    ov->addWidget(LayerGroup(std::nullopt, {CP_Color_Det}, {"Детектор", "Detector"}));
    ov->addStretch(1);
    auto* two = new QWidget;
    auto* tv = new QVBoxLayout(two);
    tv->addWidget(LayerGroup(M_C2M_Collimator, {C2M_Color_Cal}, {"Коллиматор", "Collimator"}));
    tv->addWidget(LayerGroup(M_C2F_Collimator, {C2F_Color_Cal}, {"Фильтр", "Filter"}));
    tv->addWidget(LayerGroup(std::nullopt, {C2_Color_Cal}, {"Детектор", "Detector"}));
    tv->addStretch(1);
    auto* noLayers = new QLabel;
    noLayers->setAlignment(Qt::AlignCenter);
    FTexts[noLayers] = NoCollimator;
    FCollimatorMaterials->addWidget(one);
    FCollimatorMaterials->addWidget(two);
    FCollimatorMaterials->addWidget(noLayers);
    tabs->addTab(FCollimatorMaterials, QString());
    FTexts[tabs] = TabDimensions;
    FCollimatorTabs = tabs;
    left->addWidget(tabs, 1);
    left->addWidget(RefusalLabel(TSection::Collimator));
    h->addLayout(left, 0);
    FCollimatorView = new TCrossSectionView(FSession, FViewState, TCrossSectionView::TPage::Collimator,
                                            [this](TEditField f) { return LabelText(f); });
    connect(FCollimatorView, &TCrossSectionView::LabelHovered, this, [this](TEditField f) { HoverLabel(false, f); });
    connect(FCollimatorView, &TCrossSectionView::NoLabelHovered, this, [this] { HoverLabel(false, std::nullopt); });
    connect(FCollimatorView, &TCrossSectionView::Clicked, this, [this] { ViewClicked(false); });
    static const char* const buttons[3] = {"ToolButton1", "ToolButton5", "ToolButton7"};
    h->addWidget(ViewPanel(FCollimatorView, buttons), 1);
    return page;
}

// The analyzer has neither a type, nor materials, nor a drawing, so its page is a single column of
// limited width.
QWidget* TBovralMainForm::BuildAnalyzerPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet2"));
    auto* v = new QVBoxLayout(page);
    auto* column = new QWidget;
    column->setMaximumWidth(520);
    auto* cv = new QVBoxLayout(column);
    cv->addWidget(RecordHeader(TRecordKind::Analyzer, nullptr));
    cv->addWidget(ValueGrid({FieldN_Ch, FieldKeVPerCh, FieldFwhm122, FieldFwhm1332}));
    cv->addWidget(RefusalLabel(TSection::Analyzer));
    v->addWidget(column);
    v->addStretch(1);
    return page;
}

// Writes all the texts in the current language, at construction and at each language change. It
// ends in Refresh, because material names depend on the language too.
void TBovralMainForm::SetTexts()
{
    setWindowTitle(T(Title));
    FPages->setTabText(0, T(PageDetector));
    FPages->setTabText(1, T(PageCollimator));
    FPages->setTabText(2, T(PageAnalyzer));
    FDetectorType->setItemText(0, T(Coaxial));
    FDetectorType->setItemText(1, T(Scintillator));
    FCollimatorType->setItemText(0, T(Type1));
    FCollimatorType->setItemText(1, T(Type2));
    FCollimatorType->setItemText(2, T(TypeNone));
    // The map holds widgets of several classes that share no text setter, so the class is tested
    // for each. A widget class not listed here would keep its old text without any error.
    for (auto& [widget, text] : FTexts) {
        // A tab widget has two texts and gets both here; the text stored with it in the map is not
        // used.
        if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            tabs->setTabText(0, T(TabDimensions));
            tabs->setTabText(1, T(TabMaterials));
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(T(text));
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            button->setText(T(text));
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            group->setTitle(T(text));
        } else if (auto* tool = qobject_cast<QToolButton*>(widget)) {
            tool->setText(T(text));
        }
    }
    for (auto& [field, caption] : FCaptions)
        caption->setText(T(Captions().at(field)));
    for (auto& [action, text] : FActionTexts)
        action->setText(T(text));
    for (auto& [menu, text] : FMenuTexts)
        menu->setTitle(T(text));
    // An action has to be checkable before it can carry a check mark, so this comes before
    // setChecked.
    FRussian->setCheckable(true);
    FEnglish->setCheckable(true);
    FRussian->setChecked(FSession.Language().Russian());
    FEnglish->setChecked(!FSession.Language().Russian());
    Refresh();
}

// Rewrites the widgets from the model and the session's section states. It runs on each Changed
// signal and at the end of most edits, so it must be cheap to repeat and must not start a change
// itself.
void TBovralMainForm::Refresh()
{
    // Setting indexes and texts raises signals, some of which can lead back here; the inner call
    // returns at once and the outer one finishes the work.
    if (FRefreshing)
        return;
    FRefreshing = true;
    const TBovralModel& m = FSession.Model();
    FDetectorType->setCurrentIndex(m.Detector.Type);
    FCollimatorType->setCurrentIndex(m.Collimator.Type);
    FDetectorDims->setCurrentIndex(m.Detector.Type);
    FDetectorMaterials->setCurrentIndex(m.Detector.Type);
    FCollimatorDims->setCurrentIndex(m.Collimator.Type);
    FCollimatorMaterials->setCurrentIndex(m.Collimator.Type);
    for (auto& [field, edit] : FEdits) {
        // SectionOf and TRecordKind number the three parts alike, which is what makes this cast
        // valid.
        const bool editable = FSession.Section(static_cast<TRecordKind>(SectionOf(field))).Editable;
        if (!(edit->hasFocus() && edit->isModified())) // not over a value being typed
            edit->setText(FieldText(m, field));
        edit->setEnabled(editable);
        FUpDowns[field]->setEnabled(editable);
    }
    for (auto& [swatch, label] : FSwatches) {
        QPalette p = label->palette();
        p.setColor(QPalette::Window, SwatchColor(m.Colors[swatch]));
        label->setPalette(p);
        label->setToolTip(QStringLiteral("#%1").arg(m.Colors[swatch], 6, 16, QLatin1Char('0')));
    }
    for (auto& [key, label] : FLayerNames) {
        // The caption is the material's name ("none" without one); its hint the full name and density.
        const MatWorking& layer = m.Layer(key);
        const QString& name = LongNameIn(layer, FSession.Language().Russian());
        label->setText(name.isEmpty() ? QStringLiteral("none") : name);
        label->setToolTip(name.isEmpty() ? QString()
                                         : QStringLiteral("%1, %2 %3").arg(name, FormatValue(layer.Density()), T(Density)));
    }
    for (TRecordKind kind : {TRecordKind::Detector, TRecordKind::Collimator, TRecordKind::Analyzer}) {
        const TSectionState& s = FSession.Section(kind);
        TSectionWidgets& w = FSectionWidgets[TBovralSession::Index(kind)];
        w.Name->setText(FSession.NameLabel(kind));
        // Button and menu entry take their state from the same flag, so they cannot disagree.
        w.Save->setEnabled(s.SaveEnabled);
        w.SaveAction->setEnabled(s.SaveEnabled);
        w.DeleteAction->setEnabled(s.Editable);
    }
    FDetectorType->setEnabled(FSession.Section(TRecordKind::Detector).Editable);
    FCollimatorType->setEnabled(FSession.Section(TRecordKind::Collimator).Editable);
    // Cleared before the fitting below, so that signals from that step are handled as usual again.
    FRefreshing = false;
    // A new kind of drawing is fitted to its view, and so is any change while the view is as a fit
    // left it; a view the user zoomed or panned is painted as it stands.
    if (bovral::DetectorView(m) != FShownDetectorView || bovral::CollimatorView(m) != FShownCollimatorView ||
        FViewState.Fitted) {
        // The kinds of drawing now shown are stored, so the next Refresh refits for a further
        // change of kind and not for this one again.
        FShownDetectorView = bovral::DetectorView(m);
        FShownCollimatorView = bovral::CollimatorView(m);
        FitVisibleView();
    }
    FDetectorView->update();
    FCollimatorView->update();
}

// Fits just the view on screen. The two views share one zoom and pan, so fitting the hidden one to
// its own size would overwrite the result for the one the user sees.
void TBovralMainForm::FitVisibleView()
{
    if (FDetectorView->isVisible())
        FDetectorView->Fit();
    if (FCollimatorView->isVisible())
        FCollimatorView->Fit();
}

// Answers the pointer in a drawing. Over a label the matching caption turns blue and its edit
// takes the focus, so the value can be typed at once; with no field the captions are reset. In a
// section that cannot be edited nothing happens.
void TBovralMainForm::HoverLabel(bool detectorPage, std::optional<TEditField> field)
{
    const TRecordKind kind = detectorPage ? TRecordKind::Detector : TRecordKind::Collimator;
    if (!FSession.Section(kind).Editable)
        return;
    QTabWidget* tabs = detectorPage ? FDetectorTabs : FCollimatorTabs;
    const bool dimensionsOnTop = tabs->currentIndex() == 0;
    auto paint = [](QLabel* caption, const QColor& color) {
        QPalette p = caption->palette();
        p.setColor(QPalette::WindowText, color);
        caption->setPalette(p);
    };
    if (field) {
        // With the materials tab on top the captions and edits are hidden, so there is nothing to
        // highlight or focus.
        if (!dimensionsOnTop)
            return;
        paint(FCaptions.at(*field), Qt::blue);
        FEdits.at(*field)->setFocus(Qt::MouseFocusReason);
        return;
    }
    // Over empty space: the captions turn black again (the collimator's whatever tab is on top) and the
    // view takes the focus, which commits a value being typed.
    if (dimensionsOnTop || !detectorPage) {
        TCrossSectionView* view = detectorPage ? FDetectorView : FCollimatorView;
        // The detector resets the captions of the drawing it shows, while the collimator resets
        // those of both its types, whichever is shown.
        const std::vector<TViewCode> views =
            detectorPage ? std::vector<TViewCode>{view->View()} : std::vector<TViewCode>{ViewCollimator1, ViewCollimator2};
        for (TViewCode v : views)
            for (const THoverEntry& e : HoverOrder(v))
                paint(FCaptions.at(e.Field), Qt::black);
    }
    (detectorPage ? FDetectorView : FCollimatorView)->setFocus(Qt::MouseFocusReason);
}

// A click in a drawing moves the focus out of the edits. On the collimator page it goes to the
// tabs; on the detector page to the crystal diameter's up-down, if the dimensions are on top and
// that control is enabled.
void TBovralMainForm::ViewClicked(bool detectorPage)
{
    if (!detectorPage) {
        FCollimatorTabs->setFocus(Qt::MouseFocusReason);
        return;
    }
    if (FDetectorTabs->currentIndex() != 0)
        return;
    // The two detector types have separate diameter fields, and only the one for the present type
    // is on the visible stack page.
    const TEditField diameter =
        Field(FSession.Model().Detector.Type == DetectorCoaxial ? DC_CrystalDiameter : DS_CrystalDiameter);
    if (FUpDowns.at(diameter)->isEnabled())
        FUpDowns.at(diameter)->setFocus(Qt::MouseFocusReason);
}

// Asks for a new colour if the swatch's section can be edited. A cancelled dialog gives the
// current colour back, so SetColor may be called with the value already stored.
void TBovralMainForm::ChooseColor(TSwatch swatch)
{
    const TRecordKind kind = IsDetectorSwatch(swatch) ? TRecordKind::Detector : TRecordKind::Collimator;
    if (!FSession.Section(kind).Editable)
        return;
    const int current = FSession.Model().Colors[swatch];
    // Swatch values keep red in the low byte, so they pass through the two conversions: orange
    // with red 255, green 128 and blue 0 is 0x0080FF, or 33023.
    FSession.SetColor(swatch, SwatchValue(FColorChooser(SwatchColor(current), this)));
}

bool TBovralMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // Reacts to the release of any mouse button on a swatch and consumes it; other events and
    // watched objects take the usual way.
    if (event->type() == QEvent::MouseButtonRelease) {
        for (auto& [swatch, label] : FSwatches)
            if (label == watched) {
                ChooseColor(swatch);
                return true;
            }
    }
    return QMainWindow::eventFilter(watched, event);
}

QWidget* TBovralMainForm::OpenAbout()
{
    auto* about = new TAbout(FSession.Language(), this);
    // Disabling a window disables its children as well, the new dialog included. The dialog is a
    // window of its own and can be enabled again, so the second call has to follow the first.
    setEnabled(false);
    about->setEnabled(true);
    // The dialog deletes itself on closing, so its destruction is the sign that the form may be
    // used again. The returned pointer is dead from then on.
    connect(about, &QObject::destroyed, this, [this] { setEnabled(true); });
    about->show();
    return about;
}

// Applies the layout that the session decides on: which pages and menus are available and which
// page comes first. The form is then filled, and Started is set last, once this is done.
void TBovralMainForm::FirstActivation()
{
    FLayout = FSession.FirstActivation();
    FPages->setTabVisible(0, FLayout.Detector);
    FPages->setTabVisible(1, FLayout.Collimator);
    FPages->setTabVisible(2, FLayout.Analyzer);
    // The numbers 0, 1 and 2 are both tab positions and section indexes, in the order detector,
    // collimator, analyzer.
    FSectionWidgets[0].Menu->setEnabled(FLayout.Detector);
    FSectionWidgets[1].Menu->setEnabled(FLayout.Collimator);
    FSectionWidgets[2].Menu->setEnabled(FLayout.Analyzer);
    ShowPage(FLayout.Selected);
    Refresh();
    FViewState.Started = true;
}

void TBovralMainForm::ShowPage(TRecordKind kind)
{
    FPages->setCurrentIndex(static_cast<int>(TBovralSession::Index(kind)));
}

// Makes the message field of a section and enters it in FRefusals. It starts hidden and takes no
// room until ShowRefusal has a text for it.
QLabel* TBovralMainForm::RefusalLabel(TSection section)
{
    static const char* const names[] = {"RefusalDetector", "RefusalCollimator", "RefusalAnalyzer"};
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(names[static_cast<int>(section)]));
    label->setWordWrap(true);
    label->setMaximumWidth(460);
    label->setFrameShape(QFrame::StyledPanel);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(0xa0, 0, 0));
    label->setPalette(p);
    label->hide();
    FRefusals[section] = label;
    return label;
}

// Shows a message or, with an empty text, hides the field; callers clear a message by passing
// nothing.
void TBovralMainForm::ShowRefusal(TSection section, const QString& text)
{
    QLabel* label = FRefusals.at(section);
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

// Hands the typed text to the session and shows the outcome. Returns false for a refused value, on
// which closeEvent relies to keep the window open.
bool TBovralMainForm::Commit(TEditField field)
{
    TValueEdit* edit = FEdits.at(field);
    // Kept aside because the edit is overwritten below, while the refusal message still needs what
    // the user typed.
    const QString typed = edit->text();
    const TEditResult r = FSession.CommitEdit(field, typed);
    // A refused value never stays on screen: the edit, the views' labels and Save all show the stored one.
    const QString stored = FieldText(FSession.Model(), field);
    // An accepted value is shown as the session returns it, which may be written differently from
    // what was typed.
    edit->setText(r.Outcome == TOutcome::Refused ? stored : r.Text);
    // The flag has to be down before Refresh, which leaves a focused, modified edit alone, and
    // before closing, where such an edit would be committed again.
    edit->setModified(false);
    // Called for accepted values too: a message left from an earlier refusal is replaced, and an
    // empty text hides the field.
    ShowRefusal(SectionOf(field), RefusalMessage(field, r, T(Captions().at(field)), typed, stored,
                                                 FSession.Language().Russian()));
    Refresh();
    return r.Outcome != TOutcome::Refused;
}

// Moves a value one step in the given direction. The session gets the field and the direction but
// not the text of the edit, and its returned text replaces whatever stands there.
void TBovralMainForm::StepField(TEditField field, int direction)
{
    TValueEdit* edit = FEdits.at(field);
    // Steps arrive from keys and from the up-down alike, so a field that cannot be edited is
    // turned away here for both.
    if (!edit->isEnabled())
        return;
    const TEditResult r = FSession.StepEdit(field, direction);
    edit->setText(r.Text);
    edit->setModified(false);
    // A step has no typed text, so an empty one is passed, and the text now shown stands for the
    // stored value.
    ShowRefusal(SectionOf(field), RefusalMessage(field, r, T(Captions().at(field)), {}, r.Text,
                                                 FSession.Language().Russian()));
    Refresh();
}

// Drops what was typed: the model's value returns to the edit and the section's message goes away.
// The model is not touched.
void TBovralMainForm::Restore(TEditField field)
{
    TValueEdit* edit = FEdits.at(field);
    edit->setText(FieldText(FSession.Model(), field));
    edit->setModified(false);
    ShowRefusal(SectionOf(field), {});
}

// Starts an empty record once the user agrees to lose unsaved changes. The question comes first,
// so that a "no" leaves the record and the message on screen as they were.
void TBovralMainForm::NewRecord(TRecordKind kind)
{
    if (!FSession.ConfirmDiscard(kind, true))
        return;
    ShowRefusal(static_cast<TSection>(TBovralSession::Index(kind)), {});
    FSession.NewRecord(kind);
    ShowPage(kind);
}

// A record that has no name yet cannot be stored in place; the session answers NeedsName, and the
// save-as list opens to ask for one.
void TBovralMainForm::Save(TRecordKind kind)
{
    ShowPage(kind);
    if (FSession.Save(kind) == TSaveOutcome::NeedsName)
        OpenList(kind, TListFunction::SaveAs);
}

// Asks about unsaved changes before the list opens, not when a record is picked in it, so a "no"
// spares the user the list.
void TBovralMainForm::OpenLoad(TRecordKind kind)
{
    if (!FSession.ConfirmDiscard(kind))
        return;
    ShowPage(kind);
    OpenList(kind, TListFunction::Load);
}

// Opens the record list over the disabled form and returns at once, without waiting for the user.
// The list works on the session directly; the form catches up when the list is destroyed.
QWidget* TBovralMainForm::OpenList(TRecordKind kind, TListFunction function)
{
    ShowPage(kind);
    auto* list = new TBovralListForm(FSession, kind, function, this);
    setEnabled(false);
    list->setEnabled(true);
    // The current record may have been replaced by then, so messages about earlier values are
    // cleared, the widgets are rewritten and the drawing is fitted anew, even if the user had
    // zoomed it.
    connect(list, &QObject::destroyed, this, [this] {
        setEnabled(true);
        for (auto& [section, label] : FRefusals)
            ShowRefusal(section, {});
        Refresh();
        FitVisibleView();
    });
    list->show();
    return list;
}

// Opens the editor for a layer's material, with the same disabling and enabling as a list. In a
// section that cannot be edited it still opens, but is told so by its third argument.
QWidget* TBovralMainForm::OpenMaterialEditor(TLayerKey key)
{
    const TRecordKind kind = IsDetectorLayer(key) ? TRecordKind::Detector : TRecordKind::Collimator;
    auto* editor = new TBovralMaterialForm(FSession, key, !FSession.Section(kind).Editable, this);
    setEnabled(false);
    editor->setEnabled(true);
    connect(editor, &QObject::destroyed, this, [this] {
        setEnabled(true);
        Refresh();
        FitVisibleView();
    });
    editor->show();
    return editor;
}

// Replaces the detector by one read from a file. The question about unsaved changes comes before
// the file dialog, and a cancelled dialog changes nothing.
void TBovralMainForm::ImportIn()
{
    if (!FSession.ConfirmDiscard(TRecordKind::Detector))
        return;
    const QString path = FFileChooser(false, QString(), this);
    if (path.isEmpty())
        return;
    FSession.Import(path);
    ShowPage(TRecordKind::Detector);
}

void TBovralMainForm::ExportIn()
{
    // The record's name is offered as the file name. No question about unsaved changes is needed,
    // since writing a file discards nothing.
    const QString name = FSession.Section(TRecordKind::Detector).Name;
    const QString path = FFileChooser(true, name, this);
    if (!path.isEmpty())
        FSession.Export(path);
}

// Closing runs in a fixed order: take the value being typed, ask about unsaved changes, write the
// placement, accept. A "no" at either of the first two steps ignores the event, and the window
// stays.
void TBovralMainForm::closeEvent(QCloseEvent* event)
{
    // A value still being typed is taken first, so that the question about unsaved changes knows it; a
    // refused one keeps the window open on its field with the reason shown.
    for (const auto& [field, edit] : FEdits)
        if (edit->hasFocus() && edit->isModified() && !Commit(field)) {
            event->ignore();
            return;
        }
    FViewState.Closing = true; // no zooming in while the close handler runs
    if (!FSession.ConfirmClose()) {
        // The window lives on after a cancelled close, so the flag has to be taken back or zooming
        // in would stay blocked.
        FViewState.Closing = false;
        event->ignore();
        return;
    }
    // The placement is taken while the window still exists.
    WritePlacementFile(FPlacementFile, WWindowPlacement(*this));
    event->accept();
}

} // namespace bovral
