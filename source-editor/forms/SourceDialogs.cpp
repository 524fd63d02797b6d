/*
 * Builds the modal dialogs that create a source set, a source or a nuclide, and the one that edits
 * a plain list of strings. In the three add dialogs Ok leads to accept, which asks Problem for the
 * first failing check and closes the dialog when there is none. The Execute functions then call
 * the matching Build method while the dialog object still exists and hand the new object to the
 * caller, or null after a cancel. The recent geometry and material lists live in the context
 * shared by the frame, so edits made here reach its other users.
 */
#include "SourceDialogs.h"

#include "ActivityMath.h"
#include "ComboBoxEdit.h"
#include "DateTimeEdits.h"
#include "DialogWindow.h"
#include "LimitSpinBox.h"
#include "SrcbookNumbers.h"
#include "MessageBox.h"
#include "ObjectName.h"
#include "SrcbookLanguage.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace srcbook {

namespace {

// A text holds English first and Russian second. The three captions serve twice, as the window
// title and as the title of the error box shown by accept.
const TText kAddSetCaption{"Adding source set", "Добавление набора"};
const TText kAddSourceCaption{"Adding source", "Добавление источника"};
const TText kAddNuclideCaption{"Adding nuclide", "Добавление нуклида"};
const TText kSetName{"Source set name", "Имя набора"};
const TText kSourceName{"Source name", "Имя источника"};
const TText kNuclide{"Nuclide", "Нуклид"};
const TText kGeometry{"Geometry", "Геометрия"};
const TText kMaterial{"Material", "Материал"};
const TText kAttDate{"Attestation date", "Дата аттестации"};
const TText kAttTime{"Attestation time", "Время аттестации"};
const TText kMass{"Mass, g", "Масса, г"};
const TText kVolume{"Volume, ml", "Объем, мл"};
const TText kThick{"Thick, mm", "Толщина, мм"};
const TText kThickError{"Abs.Thick error", "Абс. погрешность толщины"};
const TText kUnit{"Activity unit", "Единица активности"};
const TText kActivity{"Activity ", "Активность "};
const TText kActivityError{"Activity error, %", "Погрешность активности, %"};
const TText kNoSetName{"You have to specify source set name!", "Необходимо задать имя набора!"};
const TText kNoGeometry{"Enter geometry name!", "Введите название геометрии!"};
const TText kNoSourceName{"Enter source name!", "Введите имя источника!"};
const TText kNoNuclide{"Enter nuclide name!", "Введите имя нуклида!"};
const TText kListCaption{"Edit list value", "Редактирование списка"};
const TText kMoveUp{"Move up item", "Переместить вверх"};
const TText kMoveDown{"Move down item", "Переместить вниз"};
const TText kDeleteItem{"Delete item", "Удалить"};
// %1 takes the text of the list item, so the placeholder has to stay in both languages.
const TText kDeleteQuestion{"Delete item: %1 from list?", "Удалить элемент %1 из списка?"};
const TText kNewItem{"New item", "Новый элемент"};
const TText kOk{"Ok", "Ок"};
const TText kCancel{"Cancel", "Отмена"};
const TText kLimitWarning{"Warning!", "Внимание!"};

// A number box that refuses a number typed beyond its limits with a warning naming the field and the
// limit, never cutting the number to the digits that fit.
TLimitDoubleSpinBox* LimitBox(const char* name, const TText& field)
{
    auto* box = Named(new TLimitDoubleSpinBox, name);
    box->SetLimitTexts(TLimitTexts::For(TSrcbookLanguage::Instance().Russian()));
    // The warning title is translated when the warning appears, while the field name is translated
    // once here and kept by the lambda.
    WarnBeyondLimits(box, [] { return Tr(kLimitWarning); }, [fieldName = Tr(field)] { return fieldName; });
    return box;
}

// Makes a box for the range 0 to 1e9. It starts disabled because the check box beside it starts
// unticked; the caller connects that check box to setEnabled.
QDoubleSpinBox* Amount(const char* name, const TText& field, int decimals = 2)
{
    auto* box = LimitBox(name, field);
    box->setRange(0, 1e9);
    box->setDecimals(decimals);
    box->setEnabled(false);
    return box;
}

QDialogButtonBox* OkCancel(QDialog* dialog)
{
    // Made inside the dialog at once: "Ok" becomes the dialog's default only when the dialog is
    // known as it is marked, else the dialog makes its first button (a "..." beside a field) the
    // default when shown, and Return in a field pressed that one.
    auto* buttons = new QDialogButtonBox(dialog);
    // TAddNuclideForm finds this button again by the object name btnOk, so a changed name would
    // leave its pointer null.
    auto* ok = Named(buttons->addButton(Tr(kOk), QDialogButtonBox::AcceptRole), "btnOk");
    Named(buttons->addButton(Tr(kCancel), QDialogButtonBox::RejectRole), "btnCancel");
    ok->setDefault(true);
    // The call through the pointer to QDialog::accept is still virtual, so a dialog that overrides
    // accept runs its own check before it closes.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    AskBeforeDroppingChanges(*dialog, *ok, TSrcbookLanguage::Instance().Russian(), [dialog] { return dialog->windowTitle(); });
    return buttons;
}

// The first blank-separated word of a nuclide text: a listed entry "Cs-137 (30.08 (year))" gives
// its bare name.
QString FirstWord(const QString& text)
{
    // Runs of blanks count as one separator, and a text of blanks alone gives an empty string.
    return text.trimmed().section(u' ', 0, 0, QString::SectionSkipEmpty);
}

} // namespace

// ---- add source set

TAddSourceSetForm::TAddSourceSetForm(TEtFileFrame& frame, QWidget* owner) : QDialog(owner), FFrame(frame)
{
    setObjectName(QStringLiteral("AddSourceSetForm"));
    setWindowTitle(Tr(kAddSetCaption));
    TSrcbookContext& c = frame.Context();
    // The fields are made without a parent. They become children of the dialog, which then deletes
    // them, when the layout holding them is installed on it below.
    edtSourceSetName = Named(new QLineEdit, "edtSourceSetName");
    cbbGeometry = Named(new TComboBoxEdit, "cbbGeometry");
    chbMaterial = Named(new QCheckBox(Tr(kMaterial)), "chbMaterial");
    cbbMaterial = Named(new TComboBoxEdit, "cbbMaterial");
    cbbMaterial->setEnabled(false);
    dtpAttDate = NewDateEdit("dtpAttDate");
    // A new set starts with today's date at midnight until the user changes it.
    dtpAttDate->setDate(QDate::currentDate());
    AttTimedtp = NewTimeEdit("AttTimedtp");
    AttTimedtp->setTime(QTime(0, 0));
    cmbActivityUnit = Named(new QComboBox, "cmbActivityUnit");
    const bool russian = TSrcbookLanguage::Instance().Russian();
    // The first unit added to the empty box becomes the selected one, so auBq is the default.
    // BuildSet reads the choice back from its text, not from its index.
    for (TActivityUnit u : {TActivityUnit::auBq, TActivityUnit::auBqKg, TActivityUnit::auBqL})
        cmbActivityUnit->addItem(ActivityUnitToText(u, russian));
    chbMass = Named(new QCheckBox(Tr(kMass)), "chbMass");
    ceMass = Amount("ceMass", kMass);
    chbVolume = Named(new QCheckBox(Tr(kVolume)), "chbVolume");
    ceVolume = Amount("ceVolume", kVolume);
    chbThick = Named(new QCheckBox(Tr(kThick)), "chbThick");
    ceThick = Amount("ceThick", kThick, 3);
    // The thickness error has no check box of its own and follows chbThick, both for being enabled
    // and in BuildSet.
    ceThickError = Amount("ceThickError", kThickError, 3);

    // The lists are loaded before the boxes are filled from them, and the destructor saves these
    // same lists.
    c.LoadRecent(TDataType::dtGeometry);
    cbbGeometry->SetEntries(TReferenceData::FillGeometries(c.RecentGeometries));
    c.LoadRecent(TDataType::dtMaterial);
    cbbMaterial->SetEntries(c.Data.FillMaterials(c.RecentMaterials, c.LanguageWord()));

    auto* geometryRow = new QHBoxLayout;
    geometryRow->addWidget(cbbGeometry, 1);
    auto* btnGeometries = Named(new QPushButton(QStringLiteral("...")), "btnGeometries");
    btnGeometries->setFixedWidth(32);
    geometryRow->addWidget(btnGeometries);
    auto* materialRow = new QHBoxLayout;
    materialRow->addWidget(cbbMaterial, 1);
    auto* btnMaterials = Named(new QPushButton(QStringLiteral("...")), "btnMaterials");
    btnMaterials->setFixedWidth(32);
    materialRow->addWidget(btnMaterials);

    auto* form = new QFormLayout;
    form->addRow(Tr(kSetName), edtSourceSetName);
    form->addRow(Tr(kGeometry), geometryRow);
    // The check box stands in the label column of the row. Unticking it disables the material box
    // but not the "..." button, so the list can be edited for a set without material.
    form->addRow(chbMaterial, materialRow);
    form->addRow(Tr(kAttDate), dtpAttDate);
    form->addRow(Tr(kAttTime), AttTimedtp);
    form->addRow(Tr(kUnit), cmbActivityUnit);
    form->addRow(chbMass, ceMass);
    form->addRow(chbVolume, ceVolume);
    form->addRow(chbThick, ceThick);
    form->addRow(Tr(kThickError), ceThickError);
    // Creating the layout on the dialog and adding the form to it gives the widgets made above
    // their parent.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(OkCancel(this));
    setMinimumWidth(420);

    connect(chbMaterial, &QCheckBox::toggled, cbbMaterial, &QWidget::setEnabled);
    connect(chbMass, &QCheckBox::toggled, ceMass, &QWidget::setEnabled);
    connect(chbVolume, &QCheckBox::toggled, ceVolume, &QWidget::setEnabled);
    connect(chbThick, &QCheckBox::toggled, ceThick, &QWidget::setEnabled);
    // One check box drives two fields: thickness and its error are enabled and disabled together.
    connect(chbThick, &QCheckBox::toggled, ceThickError, &QWidget::setEnabled);
    connect(btnGeometries, &QPushButton::clicked, this, [this] { EditList(TDataType::dtGeometry); });
    connect(btnMaterials, &QPushButton::clicked, this, [this] { EditList(TDataType::dtMaterial); });
    // Leaving a name field remembers what was typed there.
    connect(cbbGeometry->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { GetRecentData(FFrame.Context().RecentGeometries, cbbGeometry->currentText()); });
    connect(cbbMaterial->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { GetRecentData(FFrame.Context().RecentMaterials, cbbMaterial->currentText()); });
}

// Runs at the end of ExecuteAddSourceSet, after BuildSet has read the fields, because the dialog
// is a local variable there.
TAddSourceSetForm::~TAddSourceSetForm()
{
    // List edits and entries typed here persist even when the dialog is cancelled.
    FFrame.Context().SaveRecent(TDataType::dtGeometry);
    FFrame.Context().SaveRecent(TDataType::dtMaterial);
}

// Opens the list editor on the context's own list, not on a copy. After Ok the box of the same
// type is refilled so that it offers the edited entries; after a cancel neither list nor box
// changes.
void TAddSourceSetForm::EditList(TDataType type)
{
    TSrcbookContext& c = FFrame.Context();
    QStringList& list = type == TDataType::dtGeometry ? c.RecentGeometries : c.RecentMaterials;
    if (EditStringList(list, this) != QDialog::Accepted)
        return;
    if (type == TDataType::dtGeometry)
        cbbGeometry->SetEntries(TReferenceData::FillGeometries(list));
    else
        cbbMaterial->SetEntries(c.Data.FillMaterials(list, c.LanguageWord()));
}

// Call it after Problem has returned an empty text: it makes the set from whatever the fields hold
// and checks nothing itself.
std::unique_ptr<TSourceSet> TAddSourceSetForm::BuildSet() const
{
    // The time becomes a fraction of a day: 06:00 is 21,600,000 ms out of 86,400,000, which is
    // 0.25, and midnight is 0.
    const TDateTime moment =
        ComposeDateTime(DateFromQDate(dtpAttDate->date()), AttTimedtp->time().msecsSinceStartOfDay() / MSecsPerDay);
    // A unit text that cannot be read back falls to auBq at the end of the call.
    const std::optional<TActivityUnit> unit = TryTextToActivityUnit(cmbActivityUnit->currentText());
    // An unticked field is passed as a marker value: an empty material, -1 for mass or volume, 0
    // for thickness and its error. A ticked mass of 0 therefore stays distinct from no mass, and
    // TAddSourceForm relies on this when it tests Mass >= 0.
    return std::make_unique<TSourceSet>(edtSourceSetName->text().trimmed(), cbbGeometry->currentText(),
                                        chbMaterial->isChecked() ? cbbMaterial->currentText() : QString(),
                                        chbMass->isChecked() ? ceMass->value() : -1,
                                        chbVolume->isChecked() ? ceVolume->value() : -1,
                                        chbThick->isChecked() ? ceThick->value() : 0,
                                        chbThick->isChecked() ? ceThickError->value() : 0, moment,
                                        unit.value_or(TActivityUnit::auBq));
}

// The checks run in field order and stop at the first failure, so the user sees one message at a
// time.
QString TAddSourceSetForm::Problem() const
{
    if (edtSourceSetName->text().trimmed().isEmpty())
        return Tr(kNoSetName);
    // An empty answer means the name may be used. A set has no parent object to pass, whereas the
    // source dialog passes its set and the nuclide dialog its source.
    const QString problem = FFrame.Document().NameProblem(TNameLevel::Set, edtSourceSetName->text(), nullptr, nullptr);
    if (!problem.isEmpty())
        return problem;
    if (cbbGeometry->currentText().trimmed().isEmpty())
        return Tr(kNoGeometry);
    return {};
}

// Reached from the Ok button, also when Return presses it as the default. On a problem the dialog
// stays open with the input kept.
void TAddSourceSetForm::accept()
{
    const QString problem = Problem();
    if (!problem.isEmpty()) {
        MessageBox::Error(Tr(kAddSetCaption), problem);
        return;
    }
    QDialog::accept();
}

// ---- add source

TAddSourceForm::TAddSourceForm(TEtFileFrame& frame, TSourceSet* set, QWidget* owner)
    : QDialog(owner), FFrame(frame), FSet(set)
{
    setObjectName(QStringLiteral("AddSourceForm"));
    setWindowTitle(Tr(kAddSourceCaption));
    edtSourceName = Named(new QLineEdit, "edtSourceName");
    chbMass = Named(new QCheckBox(Tr(kMass)), "chbMass");
    ceMass = Amount("ceMass", kMass);
    // The set's mass is offered as the source's when the set has one.
    const bool hasMass = set && set->Mass >= 0;
    // A set without mass holds -1, which shows here as 0 with the box unticked; a set mass of 50
    // shows as 50, ticked and ready to edit.
    ceMass->setValue(hasMass ? set->Mass : 0);
    chbMass->setChecked(hasMass);
    // Set by hand because the toggled signal is connected only at the end of the constructor,
    // after setChecked has already run.
    ceMass->setEnabled(hasMass);
    auto* form = new QFormLayout;
    form->addRow(Tr(kSourceName), edtSourceName);
    form->addRow(chbMass, ceMass);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(OkCancel(this));
    setMinimumWidth(340);
    connect(chbMass, &QCheckBox::toggled, ceMass, &QWidget::setEnabled);
}

// Carries name and mass only; an unticked mass is stored as -1, the same marker a set uses.
std::unique_ptr<TStandartSource> TAddSourceForm::BuildSource() const
{
    auto source = std::make_unique<TStandartSource>(edtSourceName->text().trimmed());
    source->Mass = chbMass->isChecked() ? ceMass->value() : -1;
    return source;
}

// The empty name is caught first, then the name is checked with FSet as its parent.
QString TAddSourceForm::Problem() const
{
    if (edtSourceName->text().trimmed().isEmpty())
        return Tr(kNoSourceName);
    return FFrame.Document().NameProblem(TNameLevel::Source, edtSourceName->text(), FSet, nullptr);
}

void TAddSourceForm::accept()
{
    const QString problem = Problem();
    if (!problem.isEmpty()) {
        MessageBox::Error(Tr(kAddSourceCaption), problem);
        return;
    }
    QDialog::accept();
}

// ---- add nuclide

TAddNuclideForm::TAddNuclideForm(TEtFileFrame& frame, TStandartSource* source, QWidget* owner)
    : QDialog(owner), FFrame(frame), FSource(source)
{
    setObjectName(QStringLiteral("AddNuclideForm"));
    setWindowTitle(Tr(kAddNuclideCaption));
    TSrcbookContext& c = frame.Context();
    cbbNuclide = Named(new TComboBoxEdit, "cbbNuclide");
    cbbNuclide->SetNuclides(c.Data, c.NuclideNames, c.Settings.Library);
    cbbNuclide->setMinimumWidth(260);
    ceActivity = Named(new QLineEdit, "ceActivity");
    // The validator takes numbers such as 1.5e4 with a decimal point whatever the system language,
    // because its locale is the C one.
    auto* validator = new QDoubleValidator(0, MaxActivity, 7, ceActivity);
    validator->setNotation(QDoubleValidator::ScientificNotation);
    validator->setLocale(QLocale::c());
    ceActivity->setValidator(validator);
    ceError = LimitBox("ceError", kActivityError);
    ceError->setRange(0, 100);
    ceError->setDecimals(2);
    auto* form = new QFormLayout;
    form->addRow(Tr(kNuclide), cbbNuclide);
    form->addRow(Tr(kActivity), ceActivity);
    form->addRow(Tr(kActivityError), ceError);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    QDialogButtonBox* buttons = OkCancel(this);
    // Kept so that the button can be switched off while no nuclide is named.
    btnOk = buttons->findChild<QPushButton*>(QStringLiteral("btnOk"));
    layout->addWidget(buttons);
    const auto update = [this] { btnOk->setEnabled(!cbbNuclide->currentText().trimmed().isEmpty()); };
    connect(cbbNuclide, &QComboBox::editTextChanged, this, update);
    // Run once by hand, since setting up the box above happened before the signal was connected.
    update();
}

// Stores the bare nuclide name without the half-life shown in the list entry, the same word
// Problem has checked.
std::unique_ptr<TSourceNuclide> TAddNuclideForm::BuildNuclide() const
{
    // Problem lets an empty activity through, so the value starts at 0, and the maximum below
    // keeps a negative number out.
    double activity = 0;
    ReadNumber(ceActivity->text(), activity);
    return std::make_unique<TSourceNuclide>(FirstWord(cbbNuclide->currentText()), std::max(activity, 0.0), ceError->value());
}

QString TAddNuclideForm::Problem() const
{
    if (cbbNuclide->currentText().trimmed().isEmpty())
        return Tr(kNoNuclide);
    // The validator leaves unfinished texts such as "1e" in the field, so a text that is not empty
    // is read again here. An empty field passes.
    if (!ceActivity->text().trimmed().isEmpty() && !ReadActivity(ceActivity->text()))
        return Tr(ActivityRangeText);
    // The check uses the bare name: "Cs-137 (30.08 (year))" is compared as "Cs-137", which is also
    // what gets stored.
    return FFrame.Document().NameProblem(TNameLevel::Nuclide, FirstWord(cbbNuclide->currentText()), FSource, nullptr);
}

void TAddNuclideForm::accept()
{
    const QString problem = Problem();
    if (!problem.isEmpty()) {
        MessageBox::Error(Tr(kAddNuclideCaption), problem);
        return;
    }
    QDialog::accept();
}

// ---- list editor

TListEditForm::TListEditForm(const QStringList& list, QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("ListEditForm"));
    setWindowTitle(Tr(kListCaption));
    ListBox = Named(new QListWidget, "ListBox");
    // Each item is created with the list box as owner, which appends it at once. Editing must be
    // allowed item by item, because a list widget's items are not editable by default.
    for (const QString& s : list) {
        auto* item = new QListWidgetItem(s, ListBox);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    // Typing a letter or pressing F2 starts no edit; InsertItem opens the editor by an explicit
    // call instead.
    ListBox->setEditTriggers(QAbstractItemView::DoubleClicked);
    // The filter sees key presses before the list box does, which lets it take over Insert, Delete
    // and Ctrl with the arrows.
    ListBox->installEventFilter(this);
    btnUp = Named(new QPushButton(Tr(kMoveUp)), "btnMoveUp");
    btnDown = Named(new QPushButton(Tr(kMoveDown)), "btnMoveDown");
    btnDelete = Named(new QPushButton(Tr(kDeleteItem)), "btnDeleteItem");
    for (QPushButton* b : {btnUp, btnDown, btnDelete})
        b->setMinimumWidth(b->sizeHint().width() + 24);
    auto* side = new QVBoxLayout;
    side->addWidget(btnUp);
    side->addWidget(btnDown);
    side->addWidget(btnDelete);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(ListBox, 1);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(OkCancel(this));
    setMinimumWidth(480);
    connect(btnUp, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
    connect(btnDown, &QPushButton::clicked, this, [this] { MoveSelected(+1); });
    connect(btnDelete, &QPushButton::clicked, this, &TListEditForm::DeleteSelected);
    connect(ListBox, &QListWidget::currentRowChanged, this, &TListEditForm::UpdateButtons);
    // Both signals are needed: an item can stay current while it loses its selection, and then the
    // current row does not change.
    connect(ListBox, &QListWidget::itemSelectionChanged, this, &TListEditForm::UpdateButtons);
    // Opens with no current row, so the three buttons start disabled.
    ListBox->setCurrentRow(-1);
    UpdateButtons();
}

QStringList TListEditForm::Items() const
{
    QStringList items;
    for (int i = 0; i < ListBox->count(); ++i)
        items << ListBox->item(i)->text();
    return items;
}

void TListEditForm::UpdateButtons()
{
    // A current row that is not selected counts as none. With three items, row 0 allows only
    // moving down, row 2 only moving up, and both can be deleted.
    const int row = ListBox->selectedItems().isEmpty() ? -1 : ListBox->currentRow();
    btnUp->setEnabled(row > 0);
    btnDown->setEnabled(row >= 0 && row < ListBox->count() - 1);
    btnDelete->setEnabled(row >= 0);
}

// Shared by the buttons and by Ctrl with the arrows. The keys can arrive at the first or last row,
// hence the bounds check here too.
void TListEditForm::MoveSelected(int step)
{
    const int row = ListBox->currentRow();
    const int to = row + step;
    if (row < 0 || to < 0 || to >= ListBox->count())
        return;
    // takeItem passes the item to this method and insertItem gives it back to the list. With A, B,
    // C and row 0 moved down, taking A leaves B, C, and inserting at 1 gives B, A, C.
    QListWidgetItem* item = ListBox->takeItem(row);
    ListBox->insertItem(to, item);
    // The current row follows the item, so repeated presses carry the same item further.
    ListBox->setCurrentRow(to);
}

void TListEditForm::DeleteSelected()
{
    QListWidgetItem* item = ListBox->currentItem();
    // An item that is current but not selected is left alone, in line with the disabled button.
    if (!item || !item->isSelected())
        return;
    // takeItem removes the item without freeing it, hence the delete.
    if (MessageBox::Question(Tr(kListCaption), Tr(kDeleteQuestion).arg(item->text()), mbYesNo) == mbYes)
        delete ListBox->takeItem(ListBox->row(item));
    UpdateButtons();
}

// Appends the new item at the end whatever row is selected, then opens its editor for the real
// text.
void TListEditForm::InsertItem()
{
    auto* item = new QListWidgetItem(Tr(kNewItem), ListBox);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    ListBox->setCurrentItem(item);
    ListBox->editItem(item);
}

// Returning true ends the handling, so the list's own reaction to these keys is suppressed. Insert
// and Delete work with any modifier, the arrows with Ctrl alone.
bool TListEditForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListBox && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Insert) {
            InsertItem();
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            DeleteSelected();
            return true;
        }
        if (key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            MoveSelected(key->key() == Qt::Key_Up ? -1 : +1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- open functions

int ExecuteAddSourceSet(TEtFileFrame& frame, std::unique_ptr<TSourceSet>& set, QWidget* owner)
{
    // The dialog lives on the stack, so its fields are read before the return. The output pointer
    // is replaced in either case, so an object it held before is freed.
    TAddSourceSetForm dialog(frame, owner);
    const int result = dialog.exec();
    set = result == QDialog::Accepted ? dialog.BuildSet() : nullptr;
    return result;
}

int ExecuteAddSource(TEtFileFrame& frame, TSourceSet* set, std::unique_ptr<TStandartSource>& source, QWidget* owner)
{
    TAddSourceForm dialog(frame, set, owner);
    const int result = dialog.exec();
    source = result == QDialog::Accepted ? dialog.BuildSource() : nullptr;
    return result;
}

int ExecuteAddNuclide(TEtFileFrame& frame, TStandartSource* source, std::unique_ptr<TSourceNuclide>& nuclide, QWidget* owner)
{
    TAddNuclideForm dialog(frame, source, owner);
    const int result = dialog.exec();
    nuclide = result == QDialog::Accepted ? dialog.BuildNuclide() : nullptr;
    return result;
}

int EditStringList(QStringList& list, QWidget* owner)
{
    // The form works on copies of the strings, so the caller's list stays as it was until Ok.
    TListEditForm dialog(list, owner);
    const int result = dialog.exec();
    if (result == QDialog::Accepted)
        list = dialog.Items();
    return result;
}

} // namespace srcbook
