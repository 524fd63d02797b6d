/*
 * Builds the boxes in which a measurement set-up is edited and keeps that set-up: the object's
 * parts with their sources, the detector's shape and placement, and the stored configurations.
 * ChooseSetup loads it from the databases, ShowStoredConfiguration lays a stored placement and its
 * sources over it, and the placement controls then change it, offsets and aiming after a clearance
 * check. Such changes end in Rebuild, which makes the scene anew from the members and writes the
 * placement back into the controls. FUpdating is set during those writes, so that the controls'
 * handlers do not take them for the user's input. The boxes are made on first request and the same
 * widget is returned afterwards.
 */
#include "SetupPanels.h"

#include "CommandGuard.h"
#include "IsoAddNuclideForm.h"
#include "IsoGammaConst.h"
#include "LMaterialsDataModule.h"
#include "ObjectTemplate.h"
#include "ObjectFile.h"
#include "PlacementClearance.h"
#include "SourceFile.h"

#include "DateTimeFormat.h"
#include "IniFile.h"
#include "MeshFile.h"
#include "MessageBox.h"
#include "ObjectName.h"
#include "SceneView.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QDoubleValidator>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

using B = SuiteSchema::TSuiteBase;

namespace {

// A distance with that many decimals; a value that rounds to zero reads "0.0", never "-0.0".
QString PlacementText(double cm, int decimals)
{
    // With 3 decimals -0.0004 becomes "-0.000"; without its minus, zeros and point nothing is
    // left, so the minus goes and "0.000" remains. "-0.010" leaves a "1" and keeps its sign.
    QString text = QString::number(cm, 'f', decimals);
    if (text.startsWith(u'-') && text.mid(1).remove(u'0').remove(u'.').isEmpty())
        text.remove(0, 1);
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TSourceDropTree::TSourceDropTree(QWidget* parent)
    : QTreeWidget(parent)
{
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // DropOnly keeps the tree's own items from being dragged.
    setDragDropMode(QAbstractItemView::DropOnly);
}

// The drag is judged by the widget it comes from, not by its data. DragSource stays null until
// SourceBox sets it, and until then a drag is refused.
void TSourceDropTree::dragEnterEvent(QDragEnterEvent* event)
{
    if (DragSource && event->source() == DragSource)
        event->acceptProposedAction();
    else
        event->ignore();
}

// The base class would judge the position by item flags and data format; with this override the
// source widget remains the one test while the drag moves over the tree.
void TSourceDropTree::dragMoveEvent(QDragMoveEvent* event)
{
    if (DragSource && event->source() == DragSource)
        event->acceptProposedAction();
    else
        event->ignore();
}

// The base class is not called, so no dragged item is inserted into the tree. What leaves here is
// the row index stored in the item under the pointer, or -1 for empty space, which DropSource
// takes as a request to clear the current item.
void TSourceDropTree::dropEvent(QDropEvent* event)
{
    if (!DragSource || event->source() != DragSource) {
        event->ignore();
        return;
    }
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    // With a move action the source view would remove the dragged rows from its own tree after the
    // drop.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit SourceDropped(item ? item->data(0, Qt::UserRole).toInt() : -1);
}

// ---------------------------------------------------------------------------------------------

TSetupPanels::TSetupPanels(TGeodraftSession& session, QWidget* form)
    : QObject(form), FSession(session), FForm(form)
{
    setObjectName(QStringLiteral("SetupPanels"));
}

TSetupPanels::~TSetupPanels() = default;

void TSetupPanels::Tell(const QString& text, bool error) const
{
    if (error)
        MessageBox::Error(QStringLiteral("Geodraft"), text);
    else
        MessageBox::Information(QStringLiteral("Geodraft"), text);
}

// Parts and containers share one place as pages of a stack; FillPartTrees decides which of the two
// is in front. Both trees exist from here on, even when the object has no containers.
QWidget* TSetupPanels::PartsBox()
{
    if (FPartsBox)
        return FPartsBox;
    FPartsBox = Named(new QGroupBox, "GroupBoxParts");
    auto* layout = new QVBoxLayout(FPartsBox);
    layout->setContentsMargins(4, 4, 4, 4);
    FPageVST = Named(new QStackedWidget, "PageVST");
    FParts = Named(new TSourceDropTree, "VST");
    FContainers = Named(new TSourceDropTree, "VSTNew");
    for (TSourceDropTree* tree : {FParts, FContainers}) {
        tree->setHeaderHidden(true);
        tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
        tree->setContextMenuPolicy(Qt::ActionsContextMenu);
        // Two actions get the same object name, one under each tree, so they have to be looked up
        // through their tree, as ApplyLanguage does.
        auto* remove = Named(new QAction(tree), "MDelSource");
        tree->addAction(remove);
        // In the parts tree the whole selection loses its sources; in the containers tree -1 makes
        // DropSource clear the current item.
        CommandGuard::Connect(remove, &QAction::triggered, this, [this, tree] {
            if (tree == FParts)
                RemoveSourcesOfSelection();
            else
                DropSource(true, -1);
        });
        FPageVST->addWidget(tree);
    }
    CommandGuard::Connect(FParts, &TSourceDropTree::SourceDropped, this, [this](int row) { DropSource(false, row); });
    CommandGuard::Connect(FContainers, &TSourceDropTree::SourceDropped, this, [this](int row) { DropSource(true, row); });
    CommandGuard::Connect(FParts, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        // itemChanged also fires for the texts, fonts and ticks that FillPartTrees sets.
        if (FUpdating)
            return;
        // Ticked parts are shown, cleared ones hidden.
        const int part = item->data(0, Qt::UserRole).toInt();
        // Erased before it is perhaps added again, so a part stands in FHidden at most once.
        // Rebuild does not refill the trees, so the item whose signal is being handled stays
        // alive.
        std::erase(FHidden, part);
        if (item->checkState(0) == Qt::Unchecked)
            FHidden.push_back(part);
        Rebuild();
    });
    CommandGuard::Connect(FParts, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        FHighlighted = item->data(0, Qt::UserRole).toInt();
        // The index is checked against the parts before it is used; an index outside them leaves
        // FClickedMaterial as it was, while the highlight still follows the click.
        if (FHighlighted >= 0 && FHighlighted < static_cast<int>(FSetup.Parts().size()))
            FClickedMaterial = FSetup.Parts()[static_cast<std::size_t>(FHighlighted)].N_Matter;
        Rebuild();
    });
    layout->addWidget(FPageVST, 1);
    FPartsWarning = Named(new QLabel, "lblPartsWarning");
    FPartsWarning->setWordWrap(true);
    FPartsWarning->setStyleSheet(QStringLiteral("color: #b03020;"));
    FPartsWarning->hide();
    layout->addWidget(FPartsWarning);
    return FPartsBox;
}

QWidget* TSetupPanels::ConfigBox()
{
    if (FConfigBox)
        return FConfigBox;
    FConfigBox = Named(new QGroupBox, "GroupBox3");
    auto* layout = new QVBoxLayout(FConfigBox);
    layout->setContentsMargins(4, 4, 4, 4);
    FConfList = Named(new QListWidget, "ConfList");
    // Clearing the list reports row -1, and ChooseSetup sets rows itself; neither is a choice by
    // the user.
    CommandGuard::Connect(FConfList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!FUpdating && row >= 0)
            ChooseConfiguration(row);
    });
    layout->addWidget(FConfList);
    FConfList->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* remove = Named(new QAction(FConfList), "DelConf");
    FConfList->addAction(remove);
    CommandGuard::Connect(remove, &QAction::triggered, this, [this] { DeleteConfiguration(); });
    // A connection of its own, without the FUpdating test: the command has to follow the current
    // row also when the program sets it.
    CommandGuard::Connect(FConfList, &QListWidget::currentRowChanged, remove, [this, remove] { remove->setEnabled(FConfList->currentRow() >= 0); });
    remove->setEnabled(false);
    return FConfigBox;
}

QWidget* TSetupPanels::SourceBox()
{
    if (FSourceBox)
        return FSourceBox;
    FSourceBox = Named(new QGroupBox, "SourceBox");
    auto* layout = new QVBoxLayout(FSourceBox);
    layout->setContentsMargins(4, 4, 4, 4);
    FSourcesTree = Named(new QTreeWidget, "VSTEnergySpectra");
    FSourcesTree->setColumnCount(2);
    FSourcesTree->header()->resizeSection(0, 150);
    FSourcesTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FSourcesTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    FSourcesTree->setDragEnabled(true);
    FSourcesTree->setDragDropMode(QAbstractItemView::DragOnly);
    FSourcesTree->setDefaultDropAction(Qt::CopyAction);
    CommandGuard::Connect(FSourcesTree, &QTreeWidget::itemSelectionChanged, this, &TSetupPanels::UpdateSourceCommands);
    layout->addWidget(FSourcesTree);
    // Makes the two trees if they do not exist yet, so the boxes may be requested in either order
    // before DragSource is set.
    PartsBox();
    FParts->DragSource = FSourcesTree;
    FContainers->DragSource = FSourcesTree;
    return FSourceBox;
}

QWidget* TSetupPanels::ScenePlace()
{
    if (FScenePlace)
        return FScenePlace;
    FScenePlace = Named(new QWidget, "Panel2");
    auto* layout = new QVBoxLayout(FScenePlace);
    layout->setContentsMargins(0, 0, 0, 0);
    FView = Named(new scene::TSceneView, "GLViewer");
    layout->addWidget(FView, 1);
    // The file is noted before the rebuild. Rebuild then finds it in FFailedModels and leaves it
    // out of the scene, so the same failure does not start another round.
    CommandGuard::Connect(FView, &scene::TSceneView::ModelFileFailed, this, [this](const QString& file) {
        FFailedModels.insert(file);
        Rebuild();
    });

    auto* group = Named(new QGroupBox, "DetGroup");
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(6, 4, 6, 4);
    FSide = Named(new QRadioButton, "DetPol0");
    FAbove = Named(new QRadioButton, "DetPol1");
    auto* views = new QButtonGroup(group);
    views->addButton(FSide);
    views->addButton(FAbove);
    // Checked before the signal is connected, so building the box places no detector.
    FSide->setChecked(true);
    // The two buttons exclude each other, so the signal of one is enough: choosing FAbove switches
    // FSide off and arrives here with false.
    CommandGuard::Connect(FSide, &QRadioButton::toggled, this, [this](bool on) {
        if (!FUpdating)
            SetView(on ? TDetectorView::Side : TDetectorView::Top);
    });
    auto* origin = Named(new QGroupBox, "rdgAxesCenter");
    auto* ol = new QHBoxLayout(origin);
    ol->setContentsMargins(4, 0, 4, 0);
    FCentre = Named(new QRadioButton, "rdgAxesCenter0");
    FLeft = Named(new QRadioButton, "rdgAxesCenter1");
    FLeft->setChecked(true);
    ol->addWidget(FCentre);
    ol->addWidget(FLeft);
    CommandGuard::Connect(FCentre, &QRadioButton::toggled, this, [this](bool on) {
        if (!FUpdating)
            SetCentreOrigin(on);
    });
    // The detector's model: a file the user chooses, or the detector drawn from its dimensions.
    auto* model = Named(new QToolButton, "btnDetModel");
    model->setPopupMode(QToolButton::InstantPopup);
    auto* modelMenu = new QMenu(model);
    auto* chooseModel = Named(modelMenu->addAction(QString()), "acDetModelFile");
    CommandGuard::Connect(chooseModel, &QAction::triggered, this, [this] {
        // The suffixes become one filter: a and b would give "*.a *.b".
        const QString filter = QStringLiteral("*.") + scene::MeshFileSuffixes().join(QStringLiteral(" *."));
        const QString file = QFileDialog::getOpenFileName(FForm, QString(), MediaFolder(), filter);
        if (!file.isEmpty())
            SetDetectorModelFile(file);
    });
    auto* builtModel = Named(modelMenu->addAction(QString()), "acDetModelBuilt");
    CommandGuard::Connect(builtModel, &QAction::triggered, this, [this] { SetDetectorModelFile(QString()); });
    model->setMenu(modelMenu);
    grid->addWidget(FSide, 0, 0);
    grid->addWidget(FAbove, 0, 1);
    grid->addWidget(origin, 0, 2);
    grid->addWidget(model, 0, 3);
    const char* edits[3] = {"edtLX", "edtLY", "edtLZ"};
    const char* sliders[3] = {"DetSdwigX", "DetSdwigY", "DetSdwigZ"};
    for (int axis = 0; axis < 3; ++axis) {
        auto* label = FAxisLabels[axis] = new QLabel; // "X, cm" in the language (ApplyLanguage)
        FEdits[axis] = Named(new QLineEdit, edits[axis]);
        // Any number passes the box; one beyond the limits is refused with a word when entered
        // (a range in the validator would leave it in the box, silently unapplied).
        auto* validator = new QDoubleValidator(-1e9, 1e9, 3, FEdits[axis]);
        validator->setLocale(QLocale::c());
        validator->setNotation(QDoubleValidator::StandardNotation);
        FEdits[axis]->setValidator(validator);
        FEdits[axis]->setMaximumWidth(90);
        FSliders[axis] = Named(new QSlider(Qt::Horizontal), sliders[axis]);
        // Sliders count in whole units, OffsetUnitsPerCm to the centimetre, while the boxes show
        // centimetres. If a centimetre had 100 units, slider value 250 would mean 2.5 cm.
        FSliders[axis]->setRange(-OffsetLimit, OffsetLimit);
        FSliders[axis]->setSingleStep(100);
        FSliders[axis]->setPageStep(1000);
        CommandGuard::Connect(FEdits[axis], &QLineEdit::editingFinished, this, [this, axis] {
            if (FUpdating)
                return;
            const double cm = FEdits[axis]->text().toDouble();
            // The slider's limit in centimetres; the cast keeps the division from being done in
            // integers.
            const double limit = OffsetLimit / double(OffsetUnitsPerCm);
            if (std::abs(cm) > limit) {
                // The box is put back before the message appears. The message takes the focus,
                // which can raise editingFinished again, and the refused number would then be told
                // twice.
                ShowPlacement(); // the box shows the place kept
                Tell(Text("The offset %1 cm lies beyond ±%2 cm: the detector stays where it was.",
                          "Смещение %1 см выходит за пределы ±%2 см: детектор остаётся на месте.")
                         .arg(cm)
                         .arg(limit));
                return;
            }
            SetOffset(axis, cm);
        });
        // ShowPlacement moves the slider too, and without the test that would come back as a new
        // offset rounded to slider units.
        CommandGuard::Connect(FSliders[axis], &QSlider::valueChanged, this, [this, axis](int units) {
            if (!FUpdating)
                SetOffset(axis, units / double(OffsetUnitsPerCm));
        });
        grid->addWidget(label, 1 + axis, 0);
        grid->addWidget(FEdits[axis], 1 + axis, 1);
        grid->addWidget(FSliders[axis], 1 + axis, 2, 1, 2);
    }
    auto* opposite = Named(new QPushButton, "btnDetOppositeObj");
    CommandGuard::Connect(opposite, &QPushButton::clicked, this, &TSetupPanels::DetectorOpposite);
    FAim = Named(new QCheckBox, "BoxCentr");
    CommandGuard::Connect(FAim, &QCheckBox::toggled, this, [this](bool on) {
        if (!FUpdating)
            SetAimed(on);
    });
    auto* distance = Named(new QGroupBox, "GroupBox5");
    auto* dl = new QHBoxLayout(distance);
    dl->setContentsMargins(4, 0, 4, 0);
    FDistance = Named(new QLabel, "lblObjDetDist");
    dl->addWidget(FDistance);
    grid->addWidget(opposite, 4, 0, 1, 2);
    grid->addWidget(FAim, 4, 2);
    grid->addWidget(distance, 4, 3);
    grid->setColumnStretch(2, 1);
    layout->addWidget(group);
    // ShowPlacement tests just FScenePlace, which is set at the top of this method, and then uses
    // the controls unchecked. It may therefore run only here, when they have been made.
    ShowPlacement();
    return FScenePlace;
}

void TSetupPanels::AttachActions()
{
    const auto action = [this](const char* name) { return FForm->findChild<QAction*>(QString::fromLatin1(name)); };
    // Enables an action the form has made and connects it; one the form lacks is passed over.
    // Calling AttachActions twice would connect the handlers twice, and a click would then run
    // them twice.
    const auto bind = [&](const char* name, auto handler) {
        if (QAction* a = action(name)) {
            a->setEnabled(true);
            CommandGuard::Connect(a, &QAction::triggered, this, handler);
        }
    };
    bind("acSource", [this] { AddSource(1); });
    bind("acEnerg", [this] { AddSource(2); });
    bind("acEditSource", [this] { EditSource(); });
    bind("acDelSource", [this] { DeleteSelectedSources(); });
    bind("acPasport", [this] {
        const QString file = QFileDialog::getOpenFileName(FForm, QString(), FSession.Paths().ProgramFolder,
                                                          QStringLiteral("*.src"));
        if (!file.isEmpty())
            ImportSourceFile(file);
    });
    bind("TBLoadObj", [this] {
        const QString file = QFileDialog::getOpenFileName(FForm, QString(), FSession.Paths().ProgramFolder, QStringLiteral("*.ob"));
        if (!file.isEmpty())
            ImportObjectFile(file);
    });
    if (auto* objects = FForm->findChild<QMenu*>(QStringLiteral("HObject"))) {
        auto* save = Named(new QAction(FForm), "TBSaveObj");
        // Placed before the load command; if that action is not found, insertAction appends at the
        // end.
        objects->insertAction(action("TBLoadObj"), save);
        CommandGuard::Connect(save, &QAction::triggered, this, [this] {
            if (FSetup.Parts().empty())
                return;
            // An object named Barrel in program folder C:/G suggests C:/G/Barrel.ini; without an
            // object the name is "object".
            const QString suggested = FSession.Paths().ProgramFolder + QLatin1Char('/') +
                                      (FObject ? FObject->Name : QStringLiteral("object")) + QStringLiteral(".ini");
            const QString file = QFileDialog::getSaveFileName(FForm, QString(), suggested, QStringLiteral("*.ini *.ob"));
            if (!file.isEmpty())
                ExportObjectFile(file);
        });
    }
    // bind has just enabled the edit and delete commands; this sets them back to what the
    // selection allows.
    UpdateSourceCommands();
}

void TSetupPanels::ApplyLanguage()
{
    // Requesting the boxes makes them if needed, so the members used below without a test are not
    // null.
    PartsBox();
    SourceBox();
    ScenePlace();
    ConfigBox();
    static_cast<QGroupBox*>(FPartsBox)->setTitle(Text("Parts", "Составные части"));
    // The parts' material names in the new language; the set-up (place, sources) stays.
    TIsoObjectsData* data = FSession.ObjectsData();
    if (FObject && data && FSession.Databases().Connected() && !FSetup.Parts().empty()) {
        try {
            if (const std::optional<int> root = data->ObjectRoot(FObject->Number)) {
                // The parts are read again for their names in the new language; FSetup takes over
                // the material names and is not replaced.
                const TPartsLoad load = LoadObjectParts(*data, FSession.Databases().Get(B::Objects), *root, FSession.Russian());
                FSetup.TakeMaterialNames(load.Parts, BuildContainers(FPattern, load.Parts, FTemplate.get()));
                FillPartTrees();
            }
        } catch (const std::exception&) {
            // the names stay as they were
        }
    }
    FSourcesTree->setHeaderLabels({Text("Nuclide", "Нуклид"), Text("Activity", "Активность")});
    FView->SetRussian(FSession.Russian());
    // The letter comes from the axis index, so axis 0 gives "X, cm".
    for (int axis = 0; axis < 3; ++axis)
        if (FAxisLabels[axis])
            FAxisLabels[axis]->setText(QString(QChar(u"XYZ"[axis])) + Text(", cm", ", см"));
    for (QTreeWidget* tree : {static_cast<QTreeWidget*>(FParts), static_cast<QTreeWidget*>(FContainers)})
        if (QAction* a = tree->findChild<QAction*>(QStringLiteral("MDelSource")))
            a->setText(Text("Remove sources", "Убрать источники"));
    if (QAction* save = FForm->findChild<QAction*>(QStringLiteral("TBSaveObj")))
        save->setText(Text("Save to a file", "Сохранить в файл"));
    if (QAction* remove = FConfList->findChild<QAction*>(QStringLiteral("DelConf")))
        remove->setText(Text("Delete", "Удалить"));
    FillPartTrees();
    FillSourcesTree();
    ShowPlacement();
}

// ---------------------------------------------------------------------------------------------
// Choosing the set-up

void TSetupPanels::ChooseSetup(const std::optional<TListedRecord>& detector, const std::optional<TListedRecord>& collimator,
                               const std::optional<TListedRecord>& object, std::optional<int> analyzer)
{
    // The old set-up is taken down completely before the new one is read, so a read that fails
    // halfway cannot leave parts, configurations or a template of the previous object behind.
    // Empty optionals are valid arguments: without an object no parts are loaded, and without a
    // detector or collimator no configurations are listed.
    FAnalyzer = analyzer;
    FConfigRow = -1;
    FShownConfig = 0;
    // Sent before loading, so listeners let go of the old configuration even when the new set-up
    // has none.
    emit ConfigurationShown(0);
    FDetector = detector;
    FCollimator = collimator;
    FObject = object;
    FError.clear();
    FReadFailure.clear();
    FSetup.Clear();
    FTemplate.reset();
    FConfigs.clear();
    FHidden.clear();
    FHighlighted = -1;
    FPattern = object ? object->Pattern : 0;
    FAimed = false;
    TIsoObjectsData* data = FSession.ObjectsData();
    TGeodraftDatabases& dbs = FSession.Databases();
    if (object && data && dbs.Connected()) {
        try {
            const std::optional<int> root = data->ObjectRoot(object->Number);
            TPartsLoad load;
            // An object without a root keeps an empty parts list and an error text; the detector
            // is still read below.
            if (root)
                load = LoadObjectParts(*data, dbs.Get(B::Objects), *root, FSession.Russian());
            else
                load.Error = Text("The object has no stored parts", "У объекта нет сохранённых частей");
            FError = load.Error;
            if (!load.Parts.empty()) {
                if (DrawnFromTemplateRecord(FPattern)) {
                    // Pattern numbers start at 1 and the argument at 0: pattern 3 asks for
                    // template 2.
                    std::unique_ptr<TObjectTemplate> t = CreateTemplate(FPattern - 1);
                    try {
                        // FTemplate is set only when the record was loaded. Otherwise it stays
                        // null, which TemplateRecordMissing reports for such a pattern.
                        if (t && data->LoadTemplate(*t, object->Number))
                            FTemplate = std::move(t);
                    } catch (const std::exception&) {
                        FTemplate.reset(); // drawn part by part with a warning
                    }
                }
                // Set before the detector is read: if that read throws, the object's parts are
                // still there to be drawn.
                FSetup.SetParts(load.Parts, BuildContainers(FPattern, load.Parts, FTemplate.get()));
            }
            FShape = TDetectorShape(); // no spectrometer: a typical coaxial detector stands in
            if (detector) {
                // A collimator number of -1 stands for no collimator.
                FShape = ReadDetectorShape(dbs.Get(B::Detectors), detector->Number, &dbs.Get(B::Collimators),
                                           collimator ? collimator->Number : -1);
                if (collimator) {
                    const TSetupChoice choice(dbs.Get(B::Configs), &dbs.Get(B::AppSpecsDB), FAnalyzer);
                    FConfigs = choice.Configurations(detector->Number, collimator->Number, object->Number);
                    MarkObjectsWithResults(choice.ObjectsWithResults(detector->Number, collimator->Number));
                }
            }
        } catch (const std::exception& e) {
            FError = QString::fromUtf8(e.what());
            // FError also carries messages from loading the parts; FReadFailure is set just for
            // exceptions, so the two cases can be told apart.
            FReadFailure = FError;
        }
    }
    if (!FSetup.Parts().empty()) {
        FPlacement = TDetectorPlacement();
        // A new placement knows nothing of the radio buttons, so the chosen origin is passed on
        // before object and detector are set.
        FPlacement.SetCentreOrigin(FCentre && FCentre->isChecked());
        FPlacement.SetObject(FSetup.Parts().front());
        FPlacement.SetDetector(FShape.Coaxial, FShape.CollimatorKind, CrystalDepth(FShape));
    }
    // Filling the list changes its current row, which must not load a configuration halfway
    // through.
    FUpdating = true;
    if (FConfList) {
        FConfList->clear();
        for (const TConfigEntry& c : FConfigs)
            FConfList->addItem(c.Name);
    }
    FUpdating = false;
    if (!FConfigs.empty()) {
        if (FConfList) {
            // The row is set with the handler silenced and the configuration then chosen directly.
            // That way it is loaded once, and also when the list box has not been made.
            FUpdating = true;
            FConfList->setCurrentRow(0);
            FUpdating = false;
        }
        ChooseConfiguration(0);
        return;
    }
    if (!FSetup.Parts().empty()) {
        // Without a stored configuration the detector starts at the side of the object, close to
        // it.
        PlaceTouching(TDetectorView::Side);
        if (FSession.Automation()) {
            // The automation start names the detector's offsets (cm).
            const TMeasurementPoint& point = FSession.MeasurementPoint();
            // Set after PlaceTouching, so that the named offsets have the last word.
            FPlacement.SetOffsetCm(0, point.X());
            FPlacement.SetOffsetCm(1, point.Y());
            FPlacement.SetOffsetCm(2, point.Z());
        }
    }
    FillPartTrees();
    Rebuild();
}

void TSetupPanels::MarkObjectsWithResults(const QSet<int>& objects)
{
    // The objects with computed results for the detector and collimator are drawn bold.
    auto* list = FForm->findChild<QListWidget*>(QStringLiteral("ObjBox"));
    const auto& records = FSession.ObjectList();
    if (!list)
        return;
    for (int row = 0; row < list->count() && row < static_cast<int>(records.size()); ++row) {
        QFont f = list->item(row)->font();
        // Set in both directions, so bold marks left from another detector or collimator
        // disappear. Rows and records run in parallel, as in the form's object list.
        f.setBold(objects.contains(records[static_cast<std::size_t>(row)].Number));
        list->item(row)->setFont(f);
    }
}

// The row indexes FConfigs, which the list mirrors. Without parts nothing is shown, since there is
// no object to place the detector against.
void TSetupPanels::ChooseConfiguration(int row)
{
    if (row < 0 || row >= static_cast<int>(FConfigs.size()) || FSetup.Parts().empty())
        return;
    FConfigRow = row;
    ShowStoredConfiguration(FConfigs[static_cast<std::size_t>(row)].Id);
}

// Searches by number, not by name. A listed configuration goes through ChooseConfiguration so that
// FConfigRow points to it; one that is not listed is shown all the same, with FConfigRow at -1,
// and DeleteConfiguration then refuses to act.
void TSetupPanels::RestoreConfiguration(qint64 id)
{
    for (std::size_t i = 0; i < FConfigs.size(); ++i)
        if (FConfigs[i].Id == id) {
            ChooseConfiguration(static_cast<int>(i));
            return;
        }
    if (FSetup.Parts().empty())
        return;
    // Not one of ConfList's: nothing there is the shown configuration.
    FConfigRow = -1;
    if (FConfList) {
        // The handler is silenced here, but other listeners of the list still learn that no row is
        // current.
        FUpdating = true;
        FConfList->setCurrentRow(-1);
        FUpdating = false;
    }
    ShowStoredConfiguration(id);
}

void TSetupPanels::ShowStoredConfiguration(qint64 id)
{
    try {
        TGeodraftDatabases& dbs = FSession.Databases();
        const TSetupChoice choice(dbs.Get(B::Configs), &dbs.Get(B::AppSpecsDB), FAnalyzer);
        const std::optional<TConfigRow> config = choice.Configuration(id);
        // A number that is not found gives 0 and leaves placement and sources as they were.
        FShownConfig = config ? config->Id : 0;
        if (config) {
            FPlacement.Show(config->Above ? TDetectorView::Top : TDetectorView::Side, config->X, config->Y, config->Z);
            // The stored sources are looked up by the configuration's source group and matched
            // with the help of FSources, so ReloadSources has to run before a configuration is
            // shown.
            FSetup.SetStoredSources(StoredSources(dbs.Get(B::Objects), config->SourceGroup), FSources);
            FAimed = config->Aimed();
            if (FConfList)
                FConfList->setToolTip(config->Name);
        }
    } catch (const std::exception& e) {
        // The failure may come after FShownConfig was set, for instance while the sources are
        // read. It is set back to 0, so a half-loaded configuration does not count as shown.
        FShownConfig = 0;
        FError = QString::fromUtf8(e.what());
        FReadFailure = FError;
    }
    FillPartTrees();
    Rebuild();
    // Emitted last, when members, trees and scene agree, because a listener may at once ask for
    // ShownConfiguration and write its results.
    emit ConfigurationShown(FShownConfig);
}

// False when no listed configuration is current and also when the session did not delete it; in
// both cases the set-up stays as it is.
bool TSetupPanels::DeleteConfiguration()
{
    if (FConfigRow < 0 || FConfigRow >= static_cast<int>(FConfigs.size()))
        return false;
    const TConfigEntry config = FConfigs[static_cast<std::size_t>(FConfigRow)];
    if (!FSession.DeleteConfiguration(config.Id, config.Name))
        return false;
    // The object chosen again: its remaining configurations, the first one shown.
    const auto detector = FDetector, collimator = FCollimator, object = FObject;
    // ChooseSetup takes its arguments by reference and overwrites FDetector, FCollimator and
    // FObject, so it is given copies.
    ChooseSetup(detector, collimator, object, FAnalyzer);
    return true;
}

void TSetupPanels::ReloadSources()
{
    FSources.Clear();
    if (TIsoObjectsData* data = FSession.ObjectsData()) {
        TEnergySpectra loaded;
        try {
            data->LoadEnergySpectra(loaded);
        } catch (const std::exception& e) {
            FError = QString::fromUtf8(e.what());
        }
        // The list takes the spectra over one by one.
        for (int i = 0; i < loaded.Count(); ++i) {
            // The list takes ownership of what it is given, while the loaded collection keeps its
            // own spectra; hence a copy. Comment holds the unit, such as the "Bq" set in
            // AddSource, and is carried over explicitly.
            auto copy = TEnergySpectrum::CreateCopy(loaded.GetItem(i));
            copy->Comment = loaded.GetItem(i)->Comment;
            FSources.Add(std::move(copy));
        }
    }
    FillSourcesTree();
}

// ---------------------------------------------------------------------------------------------
// Trees

void TSetupPanels::FillPartTrees()
{
    if (!FParts)
        return;
    // The flag is a plain switch, not a counter: the end of this method sets it to false. A caller
    // that needs it set must therefore set it again after the call.
    FUpdating = true;
    // Part Lid of Steel with source Cs-137 reads "Lid  ( Steel)(Cs-137)"; without a source the
    // last bracket is missing.
    const auto text = [](const TObjParam& p) {
        QString t = p.Name_Sample + QStringLiteral("  ( ") + p.MaterialName + QLatin1Char(')');
        if (p.HasSource())
            t += QStringLiteral("(") + p.SourceName + QLatin1Char(')');
        return t;
    };
    const auto decorate = [&](QTreeWidgetItem* item, const TObjParam& p, int index) {
        item->setText(0, text(p));
        // The index stored here is what clicks, ticks and drops read back to find the part or
        // container. It is valid until the parts change, which is why the trees are refilled then.
        item->setData(0, Qt::UserRole, index);
        QFont f = item->font(0);
        f.setBold(p.HasSource());
        item->setFont(0, f);
        item->setToolTip(0, QStringLiteral("%1 cm³").arg(p.Volume, 0, 'f', 3));
    };
    FParts->clear();
    const auto& parts = FSetup.Parts();
    std::vector<QTreeWidgetItem*> items;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Part 0 is the root. Any later part must name a parent that comes before it: part 2 with
        // parent 1 hangs under items[1], whereas an index not yet filled makes at() throw.
        QTreeWidgetItem* parent = i == 0 ? nullptr : items.at(static_cast<std::size_t>(parts[i].ParentIndex));
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(FParts);
        decorate(item, parts[i], static_cast<int>(i));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The ticks are restored from FHidden, so hidden parts stay unticked after a refill.
        item->setCheckState(0, std::find(FHidden.begin(), FHidden.end(), int(i)) == FHidden.end() ? Qt::Checked : Qt::Unchecked);
        items.push_back(item);
    }
    FParts->expandAll();
    FContainers->clear();
    const auto& containers = FSetup.Containers();
    for (std::size_t i = 0; i < containers.size(); ++i)
        decorate(new QTreeWidgetItem(FContainers), containers[i], static_cast<int>(i));
    // An object with containers shows these instead of its single parts.
    FPageVST->setCurrentWidget(containers.empty() ? static_cast<QWidget*>(FParts) : FContainers);
    ShowWarning();
    FUpdating = false;
}

void TSetupPanels::FillSourcesTree()
{
    if (!FSourcesTree)
        return;
    FSourcesTree->clear();
    for (int i = 0; i < FSources.Count(); ++i) {
        const TEnergySpectrum& s = *FSources.Source(i);
        auto* item = new QTreeWidgetItem(FSourcesTree, {TSourceList::SourceText(s, 0), TSourceList::SourceText(s, 1, FSession.Russian())});
        // The key is stored and not the position, since positions shift when a source is deleted.
        item->setData(0, Qt::UserRole, FSources.Key(i));
        QFont f = item->font(0);
        f.setBold(s.LineText.isEmpty());
        item->setFont(0, f);
        // The nuclide rows carry no key of their own; SelectedSourceIndex climbs to their parent
        // to find the source.
        for (int n = 0; n < s.Nuclides.Count(); ++n)
            new QTreeWidgetItem(item, {TSourceList::NuclideText(*s.Nuclides.GetItem(n), 0),
                                       TSourceList::NuclideText(*s.Nuclides.GetItem(n), 1)});
    }
    // Clearing the tree has dropped the selection, and the commands have to follow.
    UpdateSourceCommands();
}

// The current item counts if it is also selected, otherwise the first selected one. A nuclide row
// stands for its source. The result is a position in FSources, or -1 when nothing is selected.
int TSetupPanels::SelectedSourceIndex() const
{
    if (!FSourcesTree)
        return -1;
    QTreeWidgetItem* item = FSourcesTree->currentItem();
    if (!item || !item->isSelected()) {
        const auto selected = FSourcesTree->selectedItems();
        item = selected.isEmpty() ? nullptr : selected.front();
    }
    if (!item)
        return -1;
    if (item->parent())
        item = item->parent();
    return FSources.IndexOfKey(item->data(0, Qt::UserRole).toInt());
}

std::vector<int> TSetupPanels::SelectedRows(QTreeWidget* tree) const
{
    std::vector<int> rows;
    for (QTreeWidgetItem* item : tree->selectedItems())
        rows.push_back(item->data(0, Qt::UserRole).toInt());
    return rows;
}

void TSetupPanels::UpdateSourceCommands()
{
    const int index = SelectedSourceIndex();
    // With nothing selected the index is -1, and the null tests on s below cover that case.
    const TEnergySpectrum* s = FSources.Source(index);
    // A source can be edited when its first nuclide is one of the nuclide database.
    bool editable = false;
    if (s && s->Nuclides.Count() > 0 && FSession.NuclideData()) {
        TNuclide probe;
        // GetNuclide answers 0 when the nuclide was found; probe receives the data and is then
        // dropped.
        editable = FSession.NuclideData()->GetNuclide(s->Nuclides.GetItem(0)->Name, 0, &probe) == 0;
    }
    if (QAction* edit = FForm->findChild<QAction*>(QStringLiteral("acEditSource")))
        edit->setEnabled(editable);
    if (QAction* del = FForm->findChild<QAction*>(QStringLiteral("acDelSource")))
        del->setEnabled(s != nullptr);
}

// ---------------------------------------------------------------------------------------------
// Sources on parts

void TSetupPanels::DropSource(bool onContainers, int row)
{
    // One method serves drops and removal: a row of 0 or more attaches the selected source, and a
    // negative row clears the source of the tree's current item.
    QTreeWidget* tree = onContainers ? static_cast<QTreeWidget*>(FContainers) : FParts;
    const int index = SelectedSourceIndex();
    const TEnergySpectrum* source = FSources.Source(index);
    if (row >= 0) {
        if (!source)
            return;
        // A selection of two or more rows wins over the row under the pointer. With rows 1 and 3
        // selected, a drop on row 5 goes to 1 and 3; with one row selected it goes to 5 alone.
        std::vector<int> targets = tree ? SelectedRows(tree) : std::vector<int>{};
        if (targets.size() < 2)
            targets = {row};
        if (onContainers)
            FSetup.AttachToContainers(targets, *source, FSources.Key(index));
        else
            FSetup.AttachToParts(targets, *source, FSources.Key(index));
    } else if (tree && tree->currentItem()) {
        const int current = tree->currentItem()->data(0, Qt::UserRole).toInt();
        if (onContainers)
            FSetup.ClearContainers({current});
        else
            FSetup.ClearParts({current});
    }
    FillPartTrees();
}

// Two or more selected parts are cleared together. Below that the current item counts, even if it
// is not selected; with neither, the list is empty.
void TSetupPanels::RemoveSourcesOfSelection()
{
    std::vector<int> rows = SelectedRows(FParts);
    if (rows.size() < 2 && FParts->currentItem())
        rows = {FParts->currentItem()->data(0, Qt::UserRole).toInt()};
    FSetup.ClearParts(rows);
    FillPartTrees();
}

void TSetupPanels::AddSource(int mode)
{
    TIsoData* nuclides = FSession.NuclideData();
    if (!nuclides) {
        Tell(Text("The nuclide database is not connected", "База нуклидов не подключена"));
        return;
    }
    auto source = std::make_unique<TEnergySpectrum>();
    source->Comment = QStringLiteral("Bq");
    // A new source starts from the activity and grid of the last one (kept in the settings).
    TGeodraftSettings& settings = FSession.Settings();
    // The dialog starts from these values and writes the user's back into kept.
    TSourceDialogValues kept{settings.SourceActivity, settings.SourcePoints};
    if (EditEnergySpectrum(*source, *nuclides, FForm, mode, FSession.Russian(), &kept) != 1)
        return;
    // Kept once the dialog is confirmed, even when the source is refused below for lack of lines.
    settings.SourceActivity = kept.Activity;
    settings.SourcePoints = kept.Points;
    if (source->LineText.isEmpty()) {
        Tell(Text("The source gives no lines and is not added", "Источник не даёт линий и не добавлен"), true);
        return;
    }
    // Saved before it joins the list, so a failed save leaves no source there that the database
    // lacks. Without an objects database the source lives in the list alone.
    try {
        if (FSession.ObjectsData())
            FSession.ObjectsData()->SaveEnergySpectrum(*source);
    } catch (const std::exception& e) {
        Tell(QString::fromUtf8(e.what()));
        return;
    }
    FSources.Add(std::move(source));
    FillSourcesTree();
}

void TSetupPanels::EditSource()
{
    const int index = SelectedSourceIndex();
    TEnergySpectrum* source = FSources.Source(index);
    TIsoData* nuclides = FSession.NuclideData();
    if (!source || !nuclides)
        return;
    // The dialog works on a copy, so cancelling leaves the source untouched.
    std::unique_ptr<TEnergySpectrum> copy = TEnergySpectrum::CreateCopy(source);
    // Emptied first, so text found after the dialog must have been made by it; otherwise the old
    // lines would hide an edit that gives none.
    copy->LineText.clear();
    if (EditEnergySpectrum(*copy, *nuclides, FForm, 0, FSession.Russian()) != 1)
        return;
    if (copy->LineText.isEmpty()) {
        Tell(Text("The source gives no lines and stays as it was", "Источник не даёт линий и остаётся прежним"), true);
        return;
    }
    // A second object takes the edit to the database, with the source's unit and record number.
    // The source in the list changes after the save has succeeded, so list and database do not
    // part when it throws.
    TEnergySpectrum edited;
    ApplyEdit(edited, *copy);
    edited.Comment = source->Comment; // the unit stays the source's
    edited.N_EnergySpectrum = source->N_EnergySpectrum;
    try {
        if (FSession.ObjectsData())
            FSession.ObjectsData()->SaveEnergySpectrum(edited);
    } catch (const std::exception& e) {
        Tell(QString::fromUtf8(e.what()));
        return;
    }
    ApplyEdit(*source, edited);
    // The number is taken from the saved object, so the source refers to the record that was
    // written.
    source->N_EnergySpectrum = edited.N_EnergySpectrum;
    FillSourcesTree();
}

void TSetupPanels::DeleteSelectedSources()
{
    std::vector<int> indexes;
    for (QTreeWidgetItem* item : FSourcesTree->selectedItems()) {
        // A selected nuclide row counts as its source. Selecting a source together with two of its
        // nuclides puts the same index into the list three times.
        QTreeWidgetItem* top = item->parent() ? item->parent() : item;
        indexes.push_back(FSources.IndexOfKey(top->data(0, Qt::UserRole).toInt()));
    }
    const QString prefix = Text("Delete ", "Удалить ") + QLatin1Char(' ') + Text("Source", "Источник").toLower();
    try {
        // The first function asks the user about a source, the second removes its record. Sources
        // numbered below 1 have no record to delete, and without an objects database the second
        // function does nothing.
        DeleteSources(
            FSources, FSetup, indexes,
            [&](const TEnergySpectrum& s) {
                return MessageBox::Confirm(QString(), prefix + QLatin1Char(' ') + TSourceList::SourceText(s, 0) + QLatin1Char('?'));
            },
            [&](const TEnergySpectrum& s) {
                if (s.N_EnergySpectrum >= 1 && FSession.ObjectsData())
                    FSession.ObjectsData()->DeleteEnergySpectrum(s.N_EnergySpectrum);
            });
    } catch (const std::exception& e) {
        Tell(QString::fromUtf8(e.what()));
    }
    // Whatever was answered, the trees show only sources that exist.
    FillSourcesTree();
    FillPartTrees();
}

bool TSetupPanels::ImportSourceFile(const QString& fileName)
{
    TIsoData* nuclides = FSession.NuclideData();
    if (!nuclides) {
        Tell(Text("The nuclide database is not connected", "База нуклидов не подключена"));
        return false;
    }
    try {
        // The file is read as a whole, and parsing is left to ImportSources. It works through
        // three functions: one finds a nuclide, one computes the lines and one saves the source.
        const QString text = TIniFile(fileName, TIniFile::TWriteMode::Deferred).Text();
        const auto lookup = [nuclides](const QString& name) -> std::optional<TNuclide> {
            TNuclide n;
            // Any answer but 0 means the nuclide is unknown, which the importer receives as an
            // empty optional.
            if (nuclides->GetNuclide(name, 0, &n) != 0)
                return std::nullopt;
            return n;
        };
        const bool russian = FSession.Russian();
        ImportSources(
            FSources, text, lookup, Now(),
            [nuclides, russian](TEnergySpectrum& s) {
                const std::vector<TNuclideWithoutLines> silent = CalcSourceLineSpectrum(&s, *nuclides);
                // A nuclide without lines is turned into an exception that names the source; it
                // ends up in the message below.
                if (!silent.empty())
                    throw ESourceFileError(
                        (QStringLiteral("%1 \"%2\": ").arg(russian ? QStringLiteral("Источник") : QStringLiteral("Source"), s.Name) +
                         NoLinesText(silent, russian))
                            .toStdString());
            },
            [this](TEnergySpectrum& s) {
                if (FSession.ObjectsData())
                    FSession.ObjectsData()->SaveEnergySpectrum(s);
            });
    } catch (const std::exception& e) {
        Tell(QString::fromUtf8(e.what()));
        // Refilled after a failure as well, because sources ahead of the faulty one may already be
        // in the list.
        FillSourcesTree();
        return false;
    }
    FillSourcesTree();
    return true;
}

bool TSetupPanels::ImportObjectFile(const QString& fileName)
{
    try {
        // The leading :: selects the free function; without it the name would mean this method.
        // The object is stored and announced by its number, but it is not chosen here.
        const TImportedObject imported = ::ImportObjectFile(FSession.Databases().Get(B::Objects), fileName);
        emit ObjectImported(imported.N_Object);
        return true;
    } catch (const std::exception& e) {
        Tell(QString::fromUtf8(e.what()));
        return false;
    }
}

bool TSetupPanels::ExportObjectFile(const QString& fileName)
{
    try {
        ::ExportObjectFile(FSetup.Parts(), fileName);
        return true;
    } catch (const std::exception& e) {
        Tell(QString::fromUtf8(e.what()));
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// The detector's placement and the scene

bool TSetupPanels::Refused(const TDetectorPlacement& proposed, bool aimed) const
{
    // The proposal is checked against the parts with the current detector shape and nothing is
    // changed. The reason for a refusal is told here, so callers just put their controls back.
    const TPlaceCheck check = CheckPlacement(proposed, aimed, FShape, FSetup.Parts(), FSession.Russian());
    if (!check.Clear)
        Tell(check.Message);
    return !check.Clear;
}

// Places the detector for the view and, if it would collide, shifts it along the one axis the
// check names. With axis 0 and a nearest offset of 2.5 the X offset becomes 2.5 cm. When the check
// offers no offset, the placement stays as Place made it.
void TSetupPanels::PlaceTouching(TDetectorView view)
{
    FPlacement.Place(view);
    const TPlaceCheck check = CheckPlacement(FPlacement, false, FShape, FSetup.Parts(), FSession.Russian());
    if (!check.Clear && check.NearestOffset)
        FPlacement.SetOffsetCm(check.Axis, *check.NearestOffset);
}

void TSetupPanels::SetView(TDetectorView view)
{
    if (FSetup.Parts().empty())
        return;
    // A new view starts unaimed, which is also how PlaceTouching checks it.
    FAimed = false;
    PlaceTouching(view);
    Rebuild();
}

void TSetupPanels::SetCentreOrigin(bool centre)
{
    // SwitchOrigin converts a placement in use, whereas ChooseSetup sets the origin on a new one
    // before it has an object.
    FPlacement.SwitchOrigin(centre);
    Rebuild();
}

void TSetupPanels::SetOffset(int axis, double cm)
{
    // The offset is tried on a copy. If it is refused, FPlacement is still the old place, and
    // ShowPlacement moves box and slider back to it.
    TDetectorPlacement proposed = FPlacement;
    proposed.SetOffsetCm(axis, cm);
    if (Refused(proposed, false)) {
        ShowPlacement();
        return;
    }
    // Moving the detector by hand ends the aiming; the check above was made for an unaimed
    // detector.
    FAimed = false;
    FPlacement = proposed;
    Rebuild();
}

void TSetupPanels::DetectorOpposite()
{
    // Works like SetOffset: tried on a copy, taken over if clear, and unaimed afterwards.
    TDetectorPlacement proposed = FPlacement;
    proposed.Opposite();
    if (Refused(proposed, false)) {
        ShowPlacement();
        return;
    }
    FAimed = false;
    FPlacement = proposed;
    Rebuild();
}

void TSetupPanels::SetAimed(bool aimed)
{
    // The place stays the same, but turning the detector can bring it into contact with the
    // object, so the new state of the box is checked there. After a refusal ShowPlacement resets
    // the tick from FAimed.
    if (Refused(FPlacement, aimed)) {
        ShowPlacement();
        return;
    }
    FAimed = aimed;
    Rebuild();
}

void TSetupPanels::ShowPlacement()
{
    if (!FScenePlace)
        return;
    // Setting the controls fires their signals; without the flag each of them would change the
    // placement that is being shown.
    FUpdating = true;
    for (int axis = 0; axis < 3; ++axis) {
        FEdits[axis]->setText(PlacementText(FPlacement.OffsetCm(axis), 3));
        // The slider takes the stored units directly, while the box takes centimetres.
        FSliders[axis]->setValue(FPlacement.Offsets()[static_cast<std::size_t>(axis)]);
    }
    (FPlacement.View() == TDetectorView::Side ? FSide : FAbove)->setChecked(true);
    (FPlacement.CentreOrigin() ? FCentre : FLeft)->setChecked(true);
    FAim->setChecked(FAimed);
    // Before the detector has been placed there is no distance to show, and the label stays empty.
    FDistance->setText(FPlacement.Placed() ? PlacementText(FPlacement.ObjectDetectorDistance(), 1) : QString());
    FUpdating = false;
}

// Makes the scene from the current members, so callers change these first and then call it. It
// does not refill the trees, so tree handlers can call it while their item is in use.
void TSetupPanels::Rebuild()
{
    TSetupSceneInput in;
    in.Parts = FSetup.Parts();
    in.NPattern = FPattern;
    in.Template = FTemplate.get();
    in.CentreOrigin = FPlacement.CentreOrigin();
    in.Highlighted = FHighlighted;
    in.HiddenParts = FHidden;
    // Without parts there is nothing to place the detector against, and the scene is built without
    // one. The model file is then not looked for either.
    if (FPlacement.Placed() && !FSetup.Parts().empty())
        in.Detector = FPlacement;
    in.Shape = FShape;
    in.Aimed = FAimed;
    // A model the user supplied stands for the detector; one the view could not read does not.
    FModelWarning.clear();
    if (in.Detector) {
        // A file the user chose comes first; otherwise the media folder is searched for one that
        // suits the placement. When neither gives a name, the detector is drawn from FShape.
        QString model = FModelFile.isEmpty() ? FindDetectorModelFile(MediaFolder(), FPlacement.Model()) : FModelFile;
        if (!model.isEmpty() && FFailedModels.contains(model)) {
            FModelWarning = Text("The detector model %1 could not be read: the detector is drawn from its dimensions",
                                 "Модель детектора %1 не читается: детектор построен по его размерам")
                                .arg(QDir::toNativeSeparators(model));
            model.clear();
        }
        in.DetectorModelFile = model;
    }
    // Stored before the view and the warning are updated, because CameraTargetPoint and Warning
    // read FScene.
    FScene = BuildSetupScene(in);
    if (FView) {
        FView->SetScene(FScene.Scene);
        FView->SetCameraTarget(CameraTargetPoint());
    }
    ShowPlacement();
    ShowWarning();
}

// Up to three messages, one to a line: loading, scene and detector model. Empty ones are left out,
// so an empty result means there is nothing to warn of.
QString TSetupPanels::Warning() const
{
    QStringList lines;
    for (const QString& line : {FError, FScene.Warning, FModelWarning})
        if (!line.isEmpty())
            lines << line;
    return lines.join(QLatin1Char('\n'));
}

void TSetupPanels::ShowWarning()
{
    if (!FPartsWarning)
        return;
    const QString warning = Warning();
    FPartsWarning->setText(warning);
    FPartsWarning->setVisible(!warning.isEmpty());
}

void TSetupPanels::SetCameraTarget(TCameraTarget target)
{
    FCameraTarget = target;
    // Moves the camera alone; the scene is not rebuilt. The choice is remembered, and Rebuild
    // applies it again to the new scene.
    if (FView)
        FView->SetCameraTarget(CameraTargetPoint());
}

scene::TVec3 TSetupPanels::CameraTargetPoint() const
{
    const scene::TSceneDescription& s = FScene.Scene;
    // Finds a node of the scene by name and gives its origin in world coordinates, or nothing when
    // the scene has no such node, as with "Detector" before one is placed.
    const auto origin = [&](const char* name) -> std::optional<scene::TVec3> {
        const int i = s.Find(QString::fromLatin1(name));
        if (i < 0)
            return std::nullopt;
        return s.WorldFrame(i).Origin;
    };
    std::optional<scene::TVec3> point;
    if (FCameraTarget == TCameraTarget::Detector)
        point = origin("Detector");
    else if (FCameraTarget == TCameraTarget::Table)
        point = origin("WorkPlace");
    // The object, also when the detector or the table is not there.
    return point ? *point : FScene.RootPosition;
}

bool TSetupPanels::TemplateRecordMissing() const
{
    // True for a pattern that needs a template record when the parts are loaded but the record is
    // not. An object without parts does not count.
    return DrawnFromTemplateRecord(FPattern) && !FSetup.Parts().empty() && !FTemplate;
}

QString TSetupPanels::MediaFolder() const
{
    return QDir(FSession.Paths().SuiteFolder).filePath(QStringLiteral("media"));
}

void TSetupPanels::SetDetectorModelFile(const QString& file)
{
    FModelFile = file;
    // Choosing a file clears its earlier failure, so a file that has been corrected meanwhile is
    // tried again.
    FFailedModels.remove(file);
    Rebuild();
}
