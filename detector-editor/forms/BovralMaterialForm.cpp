/*
 * Shows one layer's material in a modal window and lets the user rework it before it goes to the
 * layer. Buttons and fields change the material through FEditor, and Fill then rereads the editor
 * into both grids, the labels and the fields, so the widgets hold nothing of their own beyond text
 * still being typed. That pending text has to be taken, by TakeName or SetDensityText, before a
 * step that depends on it. The session receives the result only in Accept. The chooser and the
 * library dialog open through OpenOver, which locks this form while they exist.
 */
#include "BovralMaterialForm.h"

#include "DialogWindow.h"
#include "BovralDialogs.h"
#include "DimensionRules.h"
#include "MessageBox.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace bovral {

namespace {

// Each pair is Russian first, then English, and T picks one by the session's language; %1 takes
// the layer's caption.
constexpr TText Caption{"Редактор материалов: %1", "Material editor: %1"};
constexpr TText ComponentsText{"Компоненты:", "Components:"};
constexpr TText CompositionText{"Элементный состав:", "Elemental composition:"};
constexpr TText EffectiveZText{"Эффективный Z:", "Effective Z:"};
constexpr TText PerGramText{"Электрон/г:", "Electrons/g:"};
constexpr TText PerCm3Text{"Электрон/см^3:", "Electrons/cm^3:"};
constexpr TText DensityText{"Плотность, г/см^3:", "Density, g/cm^3:"};
constexpr TText NameText{"Название:", "Name:"};
constexpr TText AddText{"Добавить", "Add"};
constexpr TText RemoveText{"Удалить", "Delete"};
constexpr TText RememberText{"Запомнить", "Remember"};
constexpr TText AcceptText{"Принять", "Accept"};
constexpr TText CancelText{"Отмена", "Cancel"};
constexpr TText NeedsName{"Введите уникальное название материала.", "Enter a unique material name."};
constexpr TText NameTaken{"Такое название материала уже существует.", "A material of this name already exists."};

// The captions of the layers, as the main form's groups name them.
TText LayerCaption(TLayerKey key)
{
    // Indexed by the numeric value of the key, so the order must follow the values of TLayerKey,
    // and a new key needs its entry at the matching place. A list shorter than LayerKeyCount still
    // compiles and leaves the last captions unset. Different keys may share a caption, so a
    // caption doesn't identify a layer. The key isn't range-checked here.
    static const TText captions[LayerKeyCount] = {
        {"Коллиматор", "Collimator"},       {"Коллиматор", "Collimator"},
        {"Фильтр", "Filter"},               {"Кристалл", "Crystal"},
        {"Держатель кристалла", "Crystal holder"}, {"Рассеиватель", "Mounting"},
        {"Крышка детектора", "Detector cap"}, {"Вакуум", "Vacuum"},
        {"Кристалл", "Crystal"},            {"Упаковка кристалла", "Crystal cladding"},
        {"Отражатель", "Reflector"},        {"Уплотнитель", "Packaging"},
        {"Крышка", "Cap"}};
    return captions[key];
}

// The headers decide the number of columns, while Fill writes cells by fixed column numbers, so
// the two must change together.
QTableWidget* Grid(const char* name, const std::vector<TText>& headers, const TBovralLanguage& language)
{
    auto* grid = new QTableWidget;
    grid->setObjectName(QString::fromLatin1(name));
    grid->setColumnCount(static_cast<int>(headers.size()));
    QStringList texts;
    for (const TText& h : headers)
        texts << language(h);
    grid->setHorizontalHeaderLabels(texts);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells can't be typed in: the grid only mirrors the editor, and text put into a cell would be
    // lost at the next Fill.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

} // namespace

// The editor starts from the layer's present material; what is done in this window reaches the
// layer only when Accept hands the editor's material to the session.
TBovralMaterialForm::TBovralMaterialForm(TBovralSession& session, TLayerKey key, bool readOnly, QWidget* parent)
    : QDialog(parent), FSession(session), FEditor(key, session.Model().Layer(key), session.Library(), readOnly)
{
    setObjectName(QStringLiteral("FormMaterial"));
    // Closing destroys the form, so it must be created with new, and a caller must not use its
    // pointer after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(T(Caption).arg(T(LayerCaption(key))));

    FComponents = Grid("StringGrid1", {{"№", "No."}, {"Элемент/Соединение/Смесь", "Element/Compound/Mixture"},
                                       {"Относительный вес", "Relative weight"}},
                       session.Language());
    FComponents->setColumnWidth(0, 30);
    FComponents->setColumnWidth(1, 220);
    FComposition = Grid("StringGrid2", {{"№", "No."}, {"Z", "Z"}, {"Элемент", "Element"}, {"Удельный вес", "Mass fraction"}},
                        session.Language());
    FComposition->setColumnWidth(0, 30);
    FComposition->setColumnWidth(1, 36);
    FComposition->setColumnWidth(2, 64);
    FComposition->setMinimumWidth(300);

    auto make = [](const char* name, const QString& text) {
        auto* b = new QPushButton(text);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    FAdd = make("Button1", T(AddText));
    FRemove = make("Button2", T(RemoveText));
    FRemember = make("Button3", T(RememberText));
    FAccept = make("Button4", T(AcceptText));
    FCancel = make("Button5", T(CancelText));
    FEffectiveZ = new QLabel;
    FPerGram = new QLabel;
    FPerCm3 = new QLabel;
    FDensity = new QLineEdit;
    FDensity->setObjectName(QStringLiteral("Edit3"));
    FName = new QLineEdit;
    FName->setObjectName(QStringLiteral("Edit1"));

    // The grids, buttons, labels and fields were made without a parent. They become children of
    // the form once their layouts are joined to this one, and are then deleted with it; a widget
    // left out of the layouts would have no owner.
    auto* layout = new QVBoxLayout(this);
    auto* grids = new QGridLayout;
    grids->addWidget(new QLabel(T(ComponentsText)), 0, 0);
    grids->addWidget(new QLabel(T(CompositionText)), 0, 1);
    grids->addWidget(FComponents, 1, 0);
    grids->addWidget(FComposition, 1, 1);
    auto* adding = new QHBoxLayout;
    adding->addStretch(1);
    adding->addWidget(FAdd);
    adding->addWidget(FRemove);
    grids->addLayout(adding, 2, 0);
    auto* values = new QFormLayout;
    values->addRow(T(EffectiveZText), FEffectiveZ);
    values->addRow(T(PerGramText), FPerGram);
    values->addRow(T(PerCm3Text), FPerCm3);
    values->addRow(T(DensityText), FDensity);
    values->addRow(T(NameText), FName);
    grids->addLayout(values, 2, 1);
    grids->setColumnStretch(0, 1);
    grids->setColumnStretch(1, 1);
    layout->addLayout(grids, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FRemember);
    buttons->addStretch(1);
    buttons->addWidget(FAccept);
    buttons->addWidget(FCancel);
    layout->addLayout(buttons);
    resize(860, 480);

    // A read-only form keeps its cancel button working, and its two fields are made read-only
    // rather than disabled, so their text can still be selected and copied.
    const bool editable = !readOnly;
    for (QWidget* w : std::initializer_list<QWidget*>{FAdd, FRemove, FRemember, FAccept})
        w->setEnabled(editable);
    FDensity->setReadOnly(readOnly);
    FName->setReadOnly(readOnly);
    // Overrides the loop above even in an editable form, because no component is selected yet.
    FRemove->setEnabled(false);

    connect(FAdd, &QPushButton::clicked, this, &TBovralMaterialForm::OpenChooser);
    connect(FRemove, &QPushButton::clicked, this, &TBovralMaterialForm::Remove);
    connect(FRemember, &QPushButton::clicked, this, &TBovralMaterialForm::AddToLibrary);
    connect(FAccept, &QPushButton::clicked, this, &TBovralMaterialForm::Accept);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::close);
    // The grid has empty rows below the components, and these can be selected too. With 3
    // components in 8 rows, rows 0 to 2 enable the button and rows 3 to 7 disable it; row -1 means
    // that no cell is current.
    connect(FComponents, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        FRemove->setEnabled(!FEditor.ReadOnly() && row >= 0 && row < FEditor.Material().ComponentCount());
    });
    // Fill follows at once because the electrons per cm3 are shown from the same material, and the
    // field itself must show the density that the editor now holds.
    connect(FDensity, &QLineEdit::editingFinished, this, [this] {
        FEditor.SetDensityText(FDensity->text());
        Fill();
    });
    connect(FName, &QLineEdit::editingFinished, this, [this] { TakeName(); });
    // Enter in either field goes on to "Запомнить".
    for (QLineEdit* field : {FDensity, FName})
        connect(field, &QLineEdit::returnPressed, this, [this] { FRemember->setFocus(); });
    Fill();
    // "Отмена" closes the window as its close box does: both ask before a change is dropped.
    AskBeforeDroppingChanges(*this, *FAccept, FSession.Language().Russian(), [this] { return windowTitle(); });
}

void TBovralMaterialForm::Fill()
{
    const MatWorking& m = FEditor.Material();
    const MatLibrary& library = FSession.Library();
    // As many rows as the material has, and a few empty ones below.
    FComponents->setRowCount(std::max(m.ComponentCount() + 1, 8));
    FComponents->clearContents();
    for (int i = 0; i < m.ComponentCount(); ++i) {
        FComponents->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
        const Matter& c = m.Component(i);
        FComponents->setItem(i, 1, new QTableWidgetItem(LongNameIn(c, FSession.Language().Russian())));
        FComponents->setItem(i, 2, new QTableWidgetItem(FormatValue(m.Weight(i))));
    }
    // Padded like the grid above: 3 elements give max(4, 8) = 8 rows and 10 give max(11, 8) = 11,
    // so at least one empty row remains.
    FComposition->setRowCount(std::max(m.ElementCount() + 1, 8));
    FComposition->clearContents();
    for (int i = 0; i < m.ElementCount(); ++i) {
        const TMatterElement& e = m.Elements()[static_cast<std::size_t>(i)];
        // The lookup can give null, in which case the row keeps its Z and mass fraction and only
        // the symbol stays blank.
        const TElementEntry* element = library.Element(e.Z);
        FComposition->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
        FComposition->setItem(i, 1, new QTableWidgetItem(QString::number(e.Z)));
        FComposition->setItem(i, 2, new QTableWidgetItem(element ? element->SymbolicName : QString()));
        FComposition->setItem(i, 3, new QTableWidgetItem(TLayerMaterialEditor::ValueText(e.Fraction, 6)));
    }
    FEffectiveZ->setText(TLayerMaterialEditor::ValueText(m.EffectiveZ(), 3));
    FPerGram->setText(TLayerMaterialEditor::ValueText(m.ElectronsPerGram(), 3));
    FPerCm3->setText(TLayerMaterialEditor::ValueText(m.ElectronsPerCm3(), 3));
    // Setting text from code doesn't emit editingFinished, so the density handler can call Fill
    // without calling itself again. Any text typed but not yet taken is overwritten here and in
    // the name field.
    FDensity->setText(TLayerMaterialEditor::ValueText(m.Density(), 4));
    FName->setText(LongNameIn(m, FSession.Language().Russian()));
    // The rows have been rewritten, so removal stays off until the current cell changes again.
    FRemove->setEnabled(false);
}

void TBovralMaterialForm::TakeName()
{
    // The field shows the name in the window's language; only a text typed over it renames the
    // material, so that merely opening the window in English does not store the English name.
    if (FName->text() != LongNameIn(FEditor.Material(), FSession.Language().Russian()))
        FEditor.SetName(FName->text());
}

// Locks this form until the dialog object is destroyed, not merely hidden; a dialog passed here
// must therefore be deleted when it closes, or the form stays disabled.
void TBovralMaterialForm::OpenOver(QDialog* dialog)
{
    setEnabled(false);
    // Disabling a widget also disables its children, and a dialog parented to this form is one of
    // them. Being a window, it can be enabled again on its own, which has to happen after the line
    // above.
    dialog->setEnabled(true);
    connect(dialog, &QObject::destroyed, this, [this] { setEnabled(true); });
    dialog->show();
}

QWidget* TBovralMaterialForm::OpenChooser()
{
    if (FEditor.ReadOnly())
        return nullptr;
    // The name has to be taken first: the chooser is given the material's stored name below, and
    // the Fill that follows an addition would overwrite a name still being typed.
    TakeName();
    auto* chooser = new TForm5(FSession.Language(), FSession.Library(), FEditor, FEditor.Material().LongNameRu, this);
    connect(chooser, &TForm5::Added, this, &TBovralMaterialForm::Fill);
    // After a material left the library the chooser opens again with the list built anew.
    connect(chooser, &TForm5::Reopen, this, [this] { QMetaObject::invokeMethod(this, [this] { OpenChooser(); }, Qt::QueuedConnection); });
    OpenOver(chooser);
    return chooser;
}

void TBovralMaterialForm::Remove()
{
    // With no current cell the row is -1. The grids are redrawn only when the editor reports that
    // a component was removed.
    if (FEditor.RemoveComponent(FComponents->currentRow()))
        Fill();
}

QWidget* TBovralMaterialForm::AddToLibrary()
{
    // The check below looks at the editor's material, not at the field, so a name just typed must
    // be stored before it.
    TakeName();
    switch (FEditor.CheckForLibrary()) {
    case TLayerMaterialEditor::TLibraryCheck::NeedsName:
        MessageBox::Information(QStringLiteral("Bovral"), T(NeedsName));
        return nullptr;
    case TLayerMaterialEditor::TLibraryCheck::NameTaken:
        MessageBox::Information(QStringLiteral("Bovral"), T(NameTaken));
        return nullptr;
    case TLayerMaterialEditor::TLibraryCheck::Ok:
        break;
    }
    auto* confirm = new TConfirm(FSession.Language(), FSession.Library(), FEditor.Material(), this);
    OpenOver(confirm);
    return confirm;
}

// Takes both fields again, since the button can be triggered while a field's text is still
// pending. The material goes to the session before the close, which destroys the form and the
// editor with it. There is no read-only test here; the disabled button is what keeps a read-only
// form from getting this far.
void TBovralMaterialForm::Accept()
{
    TakeName();
    FEditor.SetDensityText(FDensity->text());
    FSession.AcceptLayerMaterial(FEditor.Key(), FEditor.Material());
    TakeFieldsAsUnchanged(*this); // handed to the layer: closing drops nothing
    close();
}

void TBovralMaterialForm::keyPressEvent(QKeyEvent* event)
{
    // A line edit passes Enter on to its dialog after handling it, and QDialog would then click
    // its default button. Stopping the key here leaves the fields' own returnPressed handling
    // intact.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return; // Enter in a field must not accept the material
    QDialog::keyPressEvent(event);
}

} // namespace bovral
