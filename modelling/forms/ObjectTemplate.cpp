/*
 * Keeps a generated page of controls and a TTemplateEditor in step. AddField makes the controls
 * from the editor's field list and files them in FWidgets by field name. Input from them goes
 * through Commit to the editor, after which Fill reads values, captions, visibility, layers and
 * preview back into the window. FFilling is raised during Fill, so that signals caused by the
 * refresh are not taken for input. Opening, saving and layer changes call the editor directly and
 * then Fill too. Both accepting and rejecting end in done, which writes the settings before the
 * dialog closes.
 */
#include "ObjectTemplate.h"

#include "ObjTemplateAddLayer.h"

#include "DialogWindow.h"
#include "GeodraftLimitBox.h"
#include "IniFile.h"
#include "IsoObjectsDataModule.h"
#include "MessageBox.h"
#include "ObjectName.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <stdexcept>

namespace {

const QString Caption = QStringLiteral("Geodraft");

// The array returned is a temporary that lives to the end of the full expression.
// Latin(...).constData() may therefore be passed straight into a call, but the bare pointer must
// not be kept in a variable.
QByteArray Latin(const QString& s)
{
    return s.toLatin1();
}

// The stem of the layer controls of the layered kinds ("CmplxB" for btnCmplxBAddLayer ...).
QString LayerStem(int kind)
{
    // A kind without layers gives an empty stem. BuildLayers is the one user of the stem and is
    // called only when the editor says the kind is layered.
    switch (kind) {
    case tkComplexBox:
        return QStringLiteral("CmplxB");
    case tkRectPlate:
        return QStringLiteral("RP");
    case tkComplexCylinder:
        return QStringLiteral("CC");
    case tkRoundPlate:
        return QStringLiteral("RndP");
    default:
        return {};
    }
}

// Box names depend on the kind only for the content and source groups. The last name in each of
// those cases serves as the fallback for all other kinds, so a new kind with such a group needs
// its own branch here if it is to have its own name.
QString GroupName(int kind, TFieldGroup group)
{
    switch (group) {
    case TFieldGroup::Geometry:
        return QStringLiteral("grpGeometry");
    case TFieldGroup::Materials:
        return QStringLiteral("grpMaterials");
    case TFieldGroup::Names:
        return QStringLiteral("grpNames");
    case TFieldGroup::Content:
        return kind == tkPartlyFilledCistern ? QStringLiteral("grpPFCContent")
               : kind == tkTestTube          ? QStringLiteral("grpTTContent")
                                             : QStringLiteral("grpSBContent");
    case TFieldGroup::Source:
        return kind == tkComplexBox ? QStringLiteral("grpCmplxBSourcePosition") : QStringLiteral("grpCCSourcePosition");
    case TFieldGroup::Profile:
        return QStringLiteral("grpEPExpParameters");
    }
    return {};
}

QString Number2(double v)
{
    // Fixed notation keeps both decimals: 3 gives "3.00" and 12.3456 gives "12.35".
    // QString::number ignores the locale, so the separator is a point.
    return QString::number(v, 'f', 2);
}

} // namespace

bool EditObjectTemplate(QWidget* parent, const TTemplateEditorSetup& setup, int kind, std::optional<int> objectNumber,
                        int* savedObject)
{
    // The constructor throws when a database pointer is null or the kind cannot be created.
    // Catching here turns that into a message and a false result, so callers need no handler of
    // their own for std::exception.
    try {
        TfrmObjectTemplate form(setup, kind, parent);
        if (objectNumber) {
            QString error;
            if (!form.OpenObject(*objectNumber, &error)) {
                MessageBox::Error(Caption, error);
                return false;
            }
        }
        form.exec();
        // The caller's number is written only after a save. On a cancel or an error it keeps
        // whatever value it had before the call.
        if (savedObject && form.Saved())
            *savedObject = form.SavedObjectNumber();
        return form.Saved();
    } catch (const std::exception& e) {
        MessageBox::Error(Caption, QString::fromStdString(e.what()));
        return false;
    }
}

// The order of building matters: the materials come before the editor that takes them, the
// settings are read before the controls that start from them, and Fill comes after the name,
// problem and view widgets it writes to.
TfrmObjectTemplate::TfrmObjectTemplate(const TTemplateEditorSetup& setup, int kind, QWidget* parent)
    : QDialog(parent), FSetup(setup)
{
    // FSetup copies the pointers and not the databases, so the Objects data must outlive the
    // dialog: OpenObject and Save use it long after construction. The test comes first because the
    // next statement dereferences Materials.
    if (!setup.Materials || !setup.Objects)
        throw std::invalid_argument("The template editor needs the Materials and Objects databases");
    FMaterials = std::make_unique<TTemplateMaterials>(*setup.Materials);
    FEditor = TTemplateEditor::Create(kind, *FMaterials, setup.Language);
    setObjectName(QStringLiteral("frmObjectTemplate"));
    setWindowTitle(KindCaption(kind, setup.Language));
    setSizeGripEnabled(true);

    FLayerDialog = new TfrmObjTemplateAddLayer(*FMaterials, setup.Language, this);
    if (!setup.SettingsFile.isEmpty()) {
        try {
            const TIniFile ini(setup.SettingsFile);
            FEditor->ReadSettings(ini);
            FLayerDialog->ReadSettings(ini);
        } catch (const std::exception&) {
            // An unreadable settings file leaves the defaults; closing writes it anew.
        }
    }

    // Name, page and buttons on the left.
    FName = Named(new QLineEdit(FEditor->ObjectName()), "edtName");
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(Named(new QLabel(EditorText(TEditorText::ObjectName, setup.Language)), "lblName"));
    nameRow->addWidget(FName, 1);
    // textEdited reports typing only. When Fill puts the editor's name into the box with setText,
    // nothing comes back through this connection.
    connect(FName, &QLineEdit::textEdited, this, [this](const QString& t) { FEditor->SetObjectName(t); });

    FProblem = Named(new QLabel, "lblProblem");
    FProblem->setWordWrap(true);
    FProblem->setStyleSheet(QStringLiteral("color: #a00000"));
    auto* save = Named(new QPushButton(EditorText(TEditorText::Save, setup.Language)), "btnSave");
    auto* cancel = Named(new QPushButton(EditorText(TEditorText::Cancel, setup.Language)), "btnCancel");
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, [this] { Save(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    AskBeforeDroppingChanges(*this, *save, setup.Language == TEditorLanguage::Russian, [this] { return windowTitle(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);

    auto* left = new QVBoxLayout;
    left->addLayout(nameRow);
    left->addWidget(BuildPage(), 1);
    left->addWidget(FProblem);
    left->addLayout(buttons);

    // The preview on the right.
    FView = Named(new scene::TSceneView, "GLSceneViewer");
    FView->SetRussian(setup.Language == TEditorLanguage::Russian);
    FView->setMinimumSize(320, 320);
    auto* zoomIn = Named(new QPushButton(QStringLiteral("+")), "btnZoomIn");
    auto* zoomOut = Named(new QPushButton(QStringLiteral("-")), "btnZoomOut");
    for (QPushButton* b : {zoomIn, zoomOut})
        b->setFixedWidth(32);
    connect(zoomIn, &QPushButton::clicked, FView, &scene::TSceneView::ZoomIn);
    connect(zoomOut, &QPushButton::clicked, FView, &scene::TSceneView::ZoomOut);
    FSlices = Named(new QLineEdit(FEditor->SliceCountText()), "edtN");
    FSlices->setToolTip(EditorText(TEditorText::SliceCount, setup.Language));
    FSlices->setMaximumWidth(60);
    // The slice count starts hidden. The view's ControlPressed signal shows it, and a double click
    // caught by eventFilter puts it away again.
    FSlices->hide();
    FSlices->installEventFilter(this);
    connect(FSlices, &QLineEdit::textEdited, this, [this](const QString& t) { FEditor->SetSliceCountText(t); });
    connect(FView, &scene::TSceneView::ControlPressed, FSlices, &QWidget::show);
    auto* zoom = new QHBoxLayout;
    zoom->addWidget(zoomIn);
    zoom->addWidget(zoomOut);
    zoom->addStretch();
    zoom->addWidget(FSlices);
    auto* right = new QVBoxLayout;
    right->addWidget(FView, 1);
    right->addLayout(zoom);

    auto* main = new QHBoxLayout(this);
    main->addLayout(left);
    main->addLayout(right, 1);
    // This first Fill gives the empty controls their values and the view its scene. The camera is
    // reset after it, the same order as in OpenObject.
    Fill();
    FView->ResetCamera();
    // Watching starts last. The keeper's callback is WriteSettings, which reads FSlices and
    // FLayerDialog, so both must exist by the time it can be called.
    FKeeper.WatchWindow(this);
    FKeeper.WatchCommands(this);
}

TfrmObjectTemplate::~TfrmObjectTemplate() = default;

QWidget* TfrmObjectTemplate::BuildPage()
{
    auto* page = new QWidget;
    page->setObjectName(KindPage(FEditor->Kind()));
    auto* first = new QVBoxLayout;
    auto* second = new QVBoxLayout;
    // The order of groups in these two lists is the order of the boxes on the page. A kind has no
    // box for a group it has no fields in, because BuildGroup then returns null. A new TFieldGroup
    // value must be added to one of the lists, or its fields get no controls.
    for (TFieldGroup g : {TFieldGroup::Geometry, TFieldGroup::Content, TFieldGroup::Source, TFieldGroup::Profile}) {
        if (QGroupBox* box = BuildGroup(g, GroupName(FEditor->Kind(), g)))
            first->addWidget(box);
    }
    for (TFieldGroup g : {TFieldGroup::Materials, TFieldGroup::Names}) {
        if (QGroupBox* box = BuildGroup(g, GroupName(FEditor->Kind(), g)))
            second->addWidget(box);
    }
    first->addStretch();
    second->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addLayout(first);
    columns->addLayout(second);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(columns);
    // The layer list spans the page: four columns of names and materials.
    if (FEditor->Layered())
        layout->addWidget(BuildLayers(), 1);
    return page;
}

QGroupBox* TfrmObjectTemplate::BuildGroup(TFieldGroup group, const QString& objectName)
{
    // The fields are searched before the box is created, so a kind without fields in this group
    // gets neither an empty frame nor a widget left without a parent.
    bool any = false;
    for (const TFieldSpec& f : FEditor->Fields())
        any = any || f.Group == group;
    if (!any)
        return nullptr;
    auto* box = new QGroupBox;
    box->setObjectName(objectName);
    auto* grid = new QGridLayout(box);
    int row = 0;
    // The editor's field order is the order of rows. It also has a meaning for AddField: a density
    // must come directly after its material, since it is placed on the row just used.
    for (const TFieldSpec& f : FEditor->Fields())
        if (f.Group == group)
            AddField(f, grid, row);
    FGroups[group] = box;
    return box;
}

// Creates the control for one field, wires it to Commit and places it in the grid. The row passed
// by reference is the next free one and is advanced here, except for a density. The handlers copy
// the field's name instead of keeping a reference to f, so they do not depend on how long the
// field list lives.
void TfrmObjectTemplate::AddField(const TFieldSpec& f, QGridLayout* grid, int& row)
{
    TFieldWidgets w;
    const QByteArray name = Latin(f.Name);
    switch (f.Kind) {
    case TFieldKind::Length:
    case TFieldKind::Diameter:
    case TFieldKind::Amount:
    case TFieldKind::Ratio: {
        // Dimensions typed beyond their limits are refused with the field and the limit named.
        auto* spin = NewGeodraftLimitBox(nullptr, name.constData(), FSetup.Language == TEditorLanguage::Russian,
                                         FieldCaption(f.Name));
        // A ratio runs from 0 to 1 in steps of 0.05 with six decimals; the other numbers take two
        // decimals and go up to ten million. With two decimals a ratio such as 0.125 would lose
        // its last digit.
        spin->setDecimals(f.Kind == TFieldKind::Ratio ? 6 : 2);
        spin->setRange(0, f.Kind == TFieldKind::Ratio ? 1 : 1e7);
        spin->setSingleStep(f.Kind == TFieldKind::Ratio ? 0.05 : 1);
        spin->setKeyboardTracking(false);
        spin->setMinimumWidth(100);
        // The value is committed when editing ends, by Enter or by leaving the box. Committing
        // every keystroke would let Fill rewrite the box in the middle of a number.
        connect(spin, &QDoubleSpinBox::editingFinished, this, [this, n = f.Name, spin] { Commit(n, spin->value(), true); });
        w.Editor = spin;
        break;
    }
    case TFieldKind::Whole: {
        auto* spin = NewGeodraftWholeLimitBox(nullptr, name.constData(), FSetup.Language == TEditorLanguage::Russian,
                                              FieldCaption(f.Name));
        // This wide span belongs to the box alone. The limits that depend on the object are set on
        // the slider, in Fill.
        spin->setRange(-1000000, 1000000);
        spin->setKeyboardTracking(false);
        connect(spin, &QSpinBox::editingFinished, this, [this, n = f.Name, spin] { Commit(n, spin->value(), true); });
        // The three-letter prefix is exchanged: a field named edtX gets a slider named tbX.
        const QByteArray slider = "tb" + name.mid(3);
        w.Slider = Named(new QSlider(Qt::Horizontal), slider.constData());
        // Dragging commits each position as a finished entry, so the box and the preview follow
        // the slider. Fill moves the slider with its signals blocked and does not start this
        // again.
        connect(w.Slider, &QSlider::valueChanged, this, [this, n = f.Name](int v) { Commit(n, v, true); });
        w.Editor = spin;
        break;
    }
    case TFieldKind::Text: {
        auto* edit = Named(new QLineEdit, name.constData());
        // Typing passes each text on without leaving the field; the end of editing passes it once
        // more with leave set, so the editor's Leave runs only when the entry is complete.
        connect(edit, &QLineEdit::textEdited, this, [this, n = f.Name](const QString& t) { Commit(n, t, false); });
        connect(edit, &QLineEdit::editingFinished, this, [this, n = f.Name, edit] { Commit(n, edit->text(), true); });
        w.Editor = edit;
        break;
    }
    case TFieldKind::Material: {
        auto* combo = Named(new QComboBox, name.constData());
        combo->setEditable(true);
        // A name typed by hand is passed to the editor but is not added to the drop-down list when
        // Enter is pressed.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(FEditor->MaterialNames());
        combo->setMinimumWidth(140);
        // This signal covers both picking from the list and typing. Leave is not called for a
        // material; the Fill at the end of Commit is what brings its density up to date on the
        // page.
        connect(combo, &QComboBox::currentTextChanged, this, [this, n = f.Name](const QString& t) { Commit(n, t, false); });
        w.Editor = combo;
        break;
    }
    case TFieldKind::Density: {
        auto* edit = Named(new QLineEdit, name.constData());
        edit->setReadOnly(true);
        edit->setEnabled(false);
        // Wide enough for the whole number: a narrow box shows only its last digits.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00000.00000")) + 16);
        edit->setMaximumWidth(edit->minimumWidth() + 20);
        w.Editor = edit;
        break;
    }
    case TFieldKind::Check: {
        auto* check = Named(new QCheckBox, name.constData());
        // clicked comes from the user's action and not from setChecked, so Fill can set the state
        // without causing a commit.
        connect(check, &QCheckBox::clicked, this, [this, n = f.Name](bool on) { Commit(n, on, true); });
        w.Editor = check;
        break;
    }
    case TFieldKind::Option: {
        auto* option = Named(new QRadioButton, name.constData());
        option->setAutoExclusive(false); // the editor keeps a group's buttons exclusive
        // The value sent is true whatever state the button has after the click. The editor settles
        // which option of the group is on, and Fill shows that on all of them.
        connect(option, &QRadioButton::clicked, this, [this, n = f.Name] { Commit(n, true, true); });
        w.Editor = option;
        break;
    }
    case TFieldKind::Display: {
        auto* label = Named(new QLabel, name.constData());
        w.Editor = label;
        break;
    }
    }
    const bool ownCaption = f.Kind == TFieldKind::Check || f.Kind == TFieldKind::Option;
    if (f.Kind == TFieldKind::Density) {
        // Beside its material, on the material's row.
        w.Caption = new QLabel;
        // The row counter already points past the material: with the material on row 2 the counter
        // is 3, and the density goes to row 2, columns 2 and 3. The counter stays as it is. A
        // density placed first in its group would give row -1.
        grid->addWidget(w.Caption, row - 1, 2);
        grid->addWidget(w.Editor, row - 1, 3);
    } else if (ownCaption) {
        // Check boxes and radio buttons carry their own text, so they take both columns and get no
        // label. Their Caption pointer stays null, which Fill and FieldCaption test for.
        grid->addWidget(w.Editor, row++, 0, 1, 2);
    } else {
        w.Caption = new QLabel;
        // Long captions wrap rather than widen the page.
        w.Caption->setWordWrap(true);
        w.Caption->setMaximumWidth(240);
        // A field named edtX gets a label named lblX. Fields with another prefix leave their label
        // unnamed.
        if (f.Name.startsWith(QLatin1String("edt")))
            w.Caption->setObjectName(QStringLiteral("lbl") + f.Name.mid(3));
        grid->addWidget(w.Caption, row, 0);
        grid->addWidget(w.Editor, row, 1);
        if (w.Slider)
            grid->addWidget(w.Slider, row, 2, 1, 2);
        ++row;
    }
    // Only pointers are stored; the widgets belong to the group box once the grid has them. Fill
    // finds the controls by this key, so field names must be unique within a kind.
    FWidgets[f.Name] = w;
}

std::function<QString()> TfrmObjectTemplate::FieldCaption(const QString& name) const
{
    // The lookup happens when the caption is asked for. At the time the box is created the field
    // is not yet in FWidgets, and its label gets its text only in Fill. An unknown field, or one
    // without a label, gives an empty string.
    return [this, name] {
        const auto w = FWidgets.find(name);
        return w != FWidgets.end() && w->second.Caption ? w->second.Caption->text() : QString();
    };
}

QWidget* TfrmObjectTemplate::BuildLayers()
{
    // Called for layered kinds only. For the others FLayerGrid stays null, which is why Fill,
    // EditLayer and DeleteLayer test it.
    const QString stem = LayerStem(FEditor->Kind());
    const TEditorLanguage l = FSetup.Language;
    // The stem goes in the middle of each object name: for a rectangular plate "RP" gives
    // grpRPLayers, sgRPLayers and btnRPAddLayer.
    FLayerGroup = Named(new QGroupBox(EditorText(TEditorText::Layers, l)), Latin("grp" + stem + "Layers").constData());
    FLayerGrid = Named(new QTableWidget(0, 4), Latin("sg" + stem + "Layers").constData());
    FLayerGrid->setHorizontalHeaderLabels({EditorText(TEditorText::LayerNumber, l), EditorText(TEditorText::LayerName, l),
                                           EditorText(TEditorText::LayerThickness, l),
                                           EditorText(TEditorText::LayerMaterial, l)});
    FLayerGrid->verticalHeader()->hide();
    FLayerGrid->verticalHeader()->setDefaultSectionSize(20);
    FLayerGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FLayerGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FLayerGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FLayerGrid->setColumnWidth(0, 28);
    FLayerGrid->setColumnWidth(1, 180);
    FLayerGrid->setColumnWidth(2, 110);
    FLayerGrid->horizontalHeader()->setStretchLastSection(true);
    FLayerGrid->setMinimumHeight(120);
    // The delete button's name does not follow one pattern: btnCmplxBDelete for the complex box,
    // but btnRPDeleteLayer and the like for the other layered kinds.
    const QString deleteName = FEditor->Kind() == tkComplexBox ? "btn" + stem + "Delete" : "btn" + stem + "DeleteLayer";
    auto* add = Named(new QPushButton(EditorText(TEditorText::Add, l)), Latin("btn" + stem + "AddLayer").constData());
    auto* edit = Named(new QPushButton(EditorText(TEditorText::Edit, l)), Latin("btn" + stem + "EditLayer").constData());
    auto* del = Named(new QPushButton(EditorText(TEditorText::Delete, l)), Latin(deleteName).constData());
    connect(add, &QPushButton::clicked, this, [this] { AddLayer(); });
    connect(edit, &QPushButton::clicked, this, [this] { EditLayer(); });
    connect(del, &QPushButton::clicked, this, [this] { DeleteLayer(); });
    connect(FLayerGrid, &QTableWidget::cellDoubleClicked, this, [this] { EditLayer(); });
    FLayerButtons = {add, edit, del};
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : FLayerButtons)
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(FLayerGroup);
    layout->addWidget(FLayerGrid, 1);
    layout->addLayout(buttons);
    return FLayerGroup;
}

// The single way from a field's control to the editor. With leave set the entry counts as finished
// and the editor's Leave, or Click for buttons, runs after the value is stored.
void TfrmObjectTemplate::Commit(const QString& name, const QVariant& value, bool leave)
{
    // Fill can itself raise signals: hiding or disabling the box that has the focus may end its
    // editing, for example. Without this test such a signal would write a half-refreshed value
    // back and start a second Fill inside the first.
    if (FFilling)
        return;
    const TFieldSpec* f = FEditor->Field(name);
    if (!f)
        return;
    FEditor->SetValue(name, value);
    if (leave) {
        if (f->Kind == TFieldKind::Check || f->Kind == TFieldKind::Option)
            FEditor->Click(name);
        else
            FEditor->Leave(name);
    }
    // The whole page is read back and not just this field, because one value can change the
    // captions, visibility, densities, problem text and preview that the editor reports.
    Fill();
}

void TfrmObjectTemplate::Fill()
{
    FFilling = true;
    const TEditorLanguage l = FSetup.Language;
    for (auto& [group, box] : FGroups)
        box->setTitle(FEditor->GroupCaption(group));
    for (const TFieldSpec& f : FEditor->Fields()) {
        TFieldWidgets& w = FWidgets[f.Name];
        // The subscript above adds an empty entry for a field that got no controls. The null
        // editor marks it, and the field is passed over.
        if (!w.Editor)
            continue;
        const QVariant v = FEditor->Value(f.Name);
        const QString caption = f.Kind == TFieldKind::Density ? EditorText(TEditorText::Density, l) : FEditor->Caption(f.Name);
        if (auto* spin = qobject_cast<QDoubleSpinBox*>(w.Editor))
            spin->setValue(v.toDouble());
        else if (auto* whole = qobject_cast<QSpinBox*>(w.Editor))
            whole->setValue(v.toInt());
        else if (auto* combo = qobject_cast<QComboBox*>(w.Editor)) {
            // A combo box emits currentTextChanged for changes made by code as well, unlike
            // textEdited of a line edit, so its signals are held back while it is set.
            QSignalBlocker block(combo);
            // A material from the list is chosen by its index; any other name is kept as typed
            // text, so a stored object may show a material the list does not have.
            const int index = combo->findText(v.toString());
            if (index >= 0)
                combo->setCurrentIndex(index);
            else
                combo->setEditText(v.toString());
        } else if (auto* check = qobject_cast<QCheckBox*>(w.Editor)) {
            check->setChecked(v.toBool());
            check->setText(caption);
        } else if (auto* option = qobject_cast<QRadioButton*>(w.Editor)) {
            option->setChecked(v.toBool());
            option->setText(caption);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w.Editor)) {
            // An unset density shows an empty box and not a zero. A known one has five decimals:
            // 7.85 is shown as "7.85000".
            const QString text = f.Kind == TFieldKind::Density ? (v.isValid() ? QString::number(v.toDouble(), 'f', 5) : QString())
                                                                : v.toString();
            // Fill also runs after every typed character. Setting an equal text again would move
            // the cursor to the end while the user is typing in the middle.
            if (edit->text() != text) {
                edit->setText(text);
                if (!edit->hasFocus())
                    edit->setCursorPosition(0); // its beginning in view, not its last digits
            }
        } else if (auto* label = qobject_cast<QLabel*>(w.Editor))
            label->setText(Number2(v.toDouble()));
        if (w.Caption)
            w.Caption->setText(caption);
        const bool visible = FEditor->Visible(f.Name);
        w.Editor->setVisible(visible);
        if (w.Caption)
            w.Caption->setVisible(visible);
        // Densities are left out here because AddField disabled them for good; they are shown and
        // never typed.
        if (f.Kind != TFieldKind::Density)
            w.Editor->setEnabled(FEditor->Enabled(f.Name));
    }
    // Source track bars run from -limit to +limit.
    const std::vector<int> limits = FEditor->SourceLimits();
    // Sliders are matched with the limits by position, and axis advances only on fields that have
    // a slider. With limits 50 and 30 the first slider runs from -50 to 50 and the second from -30
    // to 30. A slider beyond the last limit keeps its range.
    int axis = 0;
    for (const TFieldSpec& f : FEditor->Fields()) {
        TFieldWidgets& w = FWidgets[f.Name];
        if (!w.Slider || axis >= static_cast<int>(limits.size()))
            continue;
        // Narrowing the range can shift the slider's value by itself, and that would emit
        // valueChanged before the editor's value is set below.
        QSignalBlocker block(w.Slider);
        w.Slider->setRange(-limits[static_cast<std::size_t>(axis)], limits[static_cast<std::size_t>(axis)]);
        w.Slider->setValue(FEditor->Value(f.Name).toInt());
        ++axis;
    }
    if (FLayerGrid) {
        const std::vector<TLayerRow> rows = FEditor->LayerRows();
        // The selection is kept by row position, not by layer. After the last of three rows is
        // deleted, position 2 no longer exists and is not selected again.
        const int selected = FLayerGrid->currentRow();
        FLayerGrid->setRowCount(static_cast<int>(rows.size()));
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            const TLayerRow& row = rows[static_cast<std::size_t>(r)];
            const QString cells[4] = {QString::number(row.Number), row.Name, row.Thickness, row.Material};
            for (int c = 0; c < 4; ++c)
                FLayerGrid->setItem(r, c, new QTableWidgetItem(cells[c]));
        }
        if (selected >= 0 && selected < FLayerGrid->rowCount())
            FLayerGrid->selectRow(selected);
    }
    // Compared first for the same reason as the text fields: the name box keeps its cursor while
    // it is being typed in.
    if (FName->text() != FEditor->ObjectName())
        FName->setText(FEditor->ObjectName());
    FProblem->setText(FEditor->Problem());
    FProblem->setVisible(!FEditor->Problem().isEmpty());
    FView->SetScene(FEditor->Preview());
    FFilling = false;
}

void TfrmObjectTemplate::Save()
{
    // Both texts normally arrive through textEdited, but that signal does not report text set by
    // code. Reading the boxes here makes the editor save what they show.
    FEditor->SetObjectName(FName->text());
    FEditor->SetSliceCountText(FSlices->text());
    // The editor may need the user's consent while saving. It asks through this callback, and only
    // a Yes counts as agreement.
    const TSaveOutcome out = FEditor->Save(*FSetup.Objects, [](const QString& question) {
        return MessageBox::Question(Caption, question, mbYesNo) == mbYes;
    });
    // Done before the outcome is looked at, so the page shows the editor's state and its problem
    // text in all three cases.
    Fill();
    switch (out.Status) {
    case TSaveOutcome::Saved:
        // Set before accept, because EditObjectTemplate reads Saved and SavedObjectNumber as soon
        // as exec returns. After a declined or failed save the window stays open with the entries
        // kept.
        FSaved = true;
        if (!out.Message.isEmpty())
            MessageBox::Information(Caption, out.Message);
        accept();
        break;
    case TSaveOutcome::Declined:
        break;
    case TSaveOutcome::Failed:
        MessageBox::Error(Caption, out.Message);
        break;
    }
}

void TfrmObjectTemplate::AddLayer()
{
    if (FLayerDialog->exec() != QDialog::Accepted)
        return;
    QString message;
    // The editor explains itself through message, which stays empty when there is nothing to tell.
    // The page is refreshed first, so the warning appears over the current list.
    FEditor->AddLayer(FLayerDialog->LayerName(), FLayerDialog->LayerMaterial(), FLayerDialog->LayerThickness(), message);
    Fill();
    if (!message.isEmpty())
        MessageBox::Warning(Caption, message);
}

void TfrmObjectTemplate::EditLayer()
{
    if (!FLayerGrid)
        return;
    // Fill writes the layers in the editor's order, so a grid row is also the layer's index there.
    // Without a current row the index is -1; a refusal from LayerValues ends the edit before the
    // dialog opens.
    const int index = FLayerGrid->currentRow();
    QString name, material;
    double thickness = 0;
    if (!FEditor->LayerValues(index, name, material, thickness))
        return;
    FLayerDialog->SetValues(name, material, thickness);
    if (FLayerDialog->exec() != QDialog::Accepted)
        return;
    QString message;
    FEditor->EditLayer(index, FLayerDialog->LayerName(), FLayerDialog->LayerMaterial(), FLayerDialog->LayerThickness(),
                       message);
    Fill();
    if (!message.isEmpty())
        MessageBox::Warning(Caption, message);
}

void TfrmObjectTemplate::DeleteLayer()
{
    if (!FLayerGrid)
        return;
    FEditor->DeleteLayer(FLayerGrid->currentRow());
    Fill();
}

// A missing object and an exception while reading both end as false with a reason. Only a
// successful opening refreshes the page and resets the camera.
bool TfrmObjectTemplate::OpenObject(int nObject, QString* error)
{
    QString why;
    try {
        if (FEditor->Open(*FSetup.Objects, nObject)) {
            Fill();
            FView->ResetCamera();
            return true;
        }
        why = (FSetup.Language == TEditorLanguage::Russian ? QStringLiteral("Нет объекта с номером %1")
                                                            : QStringLiteral("There is no object number %1"))
                  .arg(nObject);
    } catch (const std::exception& e) {
        why = QString::fromStdString(e.what());
    }
    // The reason is optional: a caller that passes no pointer learns just that the opening failed.
    if (error)
        *error = why;
    return false;
}

void TfrmObjectTemplate::WriteSettings(bool tell)
{
    if (FSetup.SettingsFile.isEmpty())
        return;
    try {
        // The writes are gathered and reach the disk only through UpdateFile below, so the file is
        // not rewritten for each value.
        TIniFile ini(FSetup.SettingsFile, TIniFile::TWriteMode::Deferred);
        FEditor->SetSliceCountText(FSlices->text());
        FEditor->WriteSettings(ini);
        FLayerDialog->WriteSettings(ini);
        // Saved at every change the user makes: a file that already holds all this is left alone.
        if (ini.Modified() || !QFileInfo::exists(FSetup.SettingsFile))
            ini.UpdateFile();
    } catch (const std::exception& e) {
        if (tell)
            MessageBox::Warning(Caption, QString::fromStdString(e.what()));
        else
            qWarning("%s", e.what());
    }
}

bool TfrmObjectTemplate::eventFilter(QObject* watched, QEvent* event)
{
    // A double click hides the slice count again.
    if (watched == FSlices && event->type() == QEvent::MouseButtonDblClick) {
        // The count is handed over before the box disappears. Returning true keeps the double
        // click from the line edit, which would otherwise select a word.
        FEditor->SetSliceCountText(FSlices->text());
        FSlices->hide();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmObjectTemplate::wheelEvent(QWheelEvent* event)
{
    // The wheel zooms the preview wherever it is turned over the window.
    FView->Wheel(event->angleDelta().y());
    // Accepting the event ends its way up through the parents. One notch of a common mouse wheel
    // reports an angle of 120.
    event->accept();
}

void TfrmObjectTemplate::done(int result)
{
    // accept and reject both come through here, so the settings are written whether or not the
    // object was saved. A failure is shown to the user at this point, as tell is true by default.
    WriteSettings();
    QDialog::done(result);
}
