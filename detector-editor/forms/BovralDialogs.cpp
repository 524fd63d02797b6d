/*
 * Builds the widgets of three dialogs in code and ties them to the library and the editor they
 * work on. In the chooser a picked list row goes through ChooseRow to the TMaterialChooser, and
 * Chosen then rewrites the fields, the grid and the buttons from it, so the widgets follow the
 * chooser and not each other. The weight travels the other way: its text passes through
 * LeaveWeight before Accept extends the editor's material. TConfirm writes its own copy of a
 * mixture to the library, and TAbout shows a picture and texts.
 */
#include "BovralDialogs.h"

#include "DialogWindow.h"
#include "DimensionRules.h"
#include "MessageBox.h"
#include "ObjectName.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace bovral {

namespace {

// Each pair holds the Russian wording first and the English one second. Labels and captions are
// taken in the constructors, so an open dialog keeps the language it was built in, while a message
// box uses the language of the moment it appears.
constexpr TText ChooserCaption{"Выберите элемент/материал", "Choose an element/material"};
constexpr TText SecondNameText{"Второе имя", "Second name"};
constexpr TText DensityText{"Плотность, г/см^3:", "Density, g/cm^3:"};
constexpr TText FormulaText{"Формула", "Formula"};
constexpr TText WeightText{"Отн. вес", "Rel. weight"};
constexpr TText AcceptText{"Принять", "Accept"};
constexpr TText CancelText{"Отмена", "Cancel"};
constexpr TText RemoveText{"Удалить из списка", "Remove from list"};
constexpr TText ChooseMaterial{"Выберите материал", "Choose a material"};
constexpr TText AreYouSure{"Вы уверены?", "Are you sure?"};
constexpr TText NumberHeader{"№", "No."};
constexpr TText ZHeader{"Z", "Z"};
constexpr TText ElementHeader{"Элемент", "Element"};
constexpr TText FractionHeader{"Удельный вес ", "Mass fraction, %"};

constexpr TText ConfirmCaption{"Добавление в список", "Adding to the library"};
constexpr TText NameLabel{"Название:", "Name:"};
constexpr TText FormulaLabel{"Формула:", "Formula:"};
constexpr TText SecondNameLabel{"Второе имя:", "Second name:"};
constexpr TText AddText{"Добавить", "Add"};

constexpr TText AboutCaption{"О программе", "About"};
constexpr TText AboutTitle{"Редактор блока детектирования", "Detector unit editor"};
constexpr TText AboutText{
    "Детекторы, коллиматоры и анализаторы для расчёта эффективности регистрации методом Монте-Карло: "
    "размеры, материалы слоёв и их цвета, библиотека материалов.",
    "Detectors, collimators and analyzers for Monte Carlo efficiency calculations: their dimensions, the "
    "materials and colours of their layers, and the material library."};
// TAbout puts the version in place of %1, so both wordings have to keep it.
constexpr TText VersionText{"Версия %1", "Version %1"};
constexpr TText CloseText{"Закрыть", "Close"};

// At least this many composition rows are shown; a material with more elements gets more rows.
constexpr int CompositionRows = 20;

// The about box's picture: a coaxial detector in its cap, in the default layer colours.
QPixmap DetectorPicture()
{
    QPixmap pixmap(96, 128);
    // A new pixmap has undefined pixels until it is filled. The transparent fill also lets the
    // dialog's background show in the margin of 4 pixels around the cap.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(Qt::NoPen);
    // The rectangles are x, y, width and height, painted in list order with the later ones over
    // the earlier, so the list must run from the cap inwards to the hole. The cap is 88 wide at x
    // = 4 and the white space in it 80 wide at x = 8, which leaves a wall of 4 pixels on both
    // sides.
    const std::pair<QRect, QColor> layers[] = {
        {{4, 4, 88, 120}, QColor(127, 127, 127)},  {{8, 8, 80, 112}, QColor(255, 255, 255)},
        {{14, 72, 68, 48}, QColor(150, 168, 192)}, {{14, 16, 68, 56}, QColor(255, 128, 0)},
        {{18, 16, 60, 56}, QColor(0, 128, 0)},     {{22, 20, 52, 48}, QColor(98, 207, 210)},
        {{42, 46, 12, 26}, QColor(0, 128, 0)},     {{44, 50, 8, 22}, QColor(255, 255, 255)}};
    for (const auto& [rect, color] : layers)
        p.fillRect(rect, color);
    return pixmap;
}

} // namespace

// ---- TForm5 ----

TForm5::TForm5(const TBovralLanguage& language, MatLibrary& library, TLayerMaterialEditor& editor,
               const QString& editedName, QWidget* parent)
    : QDialog(parent), FLanguage(language), FLibrary(library), FEditor(editor), FChooser(library, editedName)
{
    setObjectName(QStringLiteral("Form5"));
    // The dialog is deleted when it closes, so it has to be created with new, and a pointer kept
    // by the opener is dead after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(T(ChooserCaption));

    FList = Named(new QComboBox, "ComboBox1");
    // The library index travels as the item's data, because a row number need not equal it: the
    // list can leave a material out. Code that starts from a row must go through itemData, and
    // back through findData.
    for (const TMaterialChooser::TItem& item : FChooser.Items(language.Russian()))
        FList->addItem(item.Text, item.Index);
    // A combo box selects its first item as soon as it is filled. Without this reset it would show
    // a material that the user has not picked and the fields do not describe.
    FList->setCurrentIndex(-1);
    FList->setMinimumWidth(260);
    FSecondName = Named(new QLineEdit, "Edit1");
    FDensity = Named(new QLineEdit, "Edit2");
    FFormula = Named(new QLineEdit, "Edit3");
    for (QLineEdit* e : {FSecondName, FDensity, FFormula})
        e->setReadOnly(true);
    FGrid = Named(new QTableWidget(CompositionRows, 4), "StringGrid1");
    FGrid->setHorizontalHeaderLabels({T(NumberHeader), T(ZHeader), T(ElementHeader), T(FractionHeader)});
    FGrid->verticalHeader()->setVisible(false);
    FGrid->verticalHeader()->setDefaultSectionSize(20);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setColumnWidth(0, 34);
    FGrid->setColumnWidth(1, 40);
    FGrid->setColumnWidth(2, 80);
    FGrid->horizontalHeader()->setStretchLastSection(true);
    FGrid->setMinimumHeight(260);
    // The row numbers stand there before a choice is made; Chosen writes them anew for each
    // material.
    for (int r = 0; r < CompositionRows; ++r)
        FGrid->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
    FWeight = Named(new QLineEdit(FormatValue(0)), "Edit4");
    FWeight->setFixedWidth(90);
    // The weight's Enter key and its loss of focus are handled in eventFilter, which sees them
    // before the line edit does.
    FWeight->installEventFilter(this);
    FWeightLabel = Named(new QLabel(T(WeightText)), "Label1");
    FAccept = Named(new QPushButton(T(AcceptText)), "Button1");
    FCancel = Named(new QPushButton(T(CancelText)), "Button2");
    FRemove = Named(new QPushButton(T(RemoveText)), "Button3");
    // Both buttons wait for a material; Chosen enables them as the choice allows.
    FAccept->setEnabled(false);
    FRemove->setEnabled(false);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // one of them. Together with keyPressEvent this keeps Enter in a field from accepting or
    // removing anything.
    FAccept->setAutoDefault(false);
    FCancel->setAutoDefault(false);
    FRemove->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FList);
    auto* fields = new QFormLayout;
    fields->addRow(T(SecondNameText), FSecondName);
    fields->addRow(T(DensityText), FDensity);
    fields->addRow(T(FormulaText), FFormula);
    layout->addLayout(fields);
    layout->addWidget(FGrid, 1);
    auto* weight = new QHBoxLayout;
    weight->addWidget(FWeightLabel);
    weight->addWidget(FWeight);
    weight->addStretch(1);
    weight->addWidget(FRemove);
    layout->addLayout(weight);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FAccept);
    buttons->addWidget(FCancel);
    layout->addLayout(buttons);
    resize(420, 560);

    // The activated signal comes from the user's pick and not from setCurrentIndex, so ChooseRow
    // can move the list itself without being called again.
    connect(FList, &QComboBox::activated, this, [this](int row) { ChooseRow(FList->itemData(row).toInt()); });
    connect(FAccept, &QPushButton::clicked, this, &TForm5::AcceptChoice);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::close);
    AskBeforeDroppingChanges(*this, *FAccept, language.Russian(), [this] { return windowTitle(); });
    connect(FRemove, &QPushButton::clicked, this, &TForm5::RemoveFromLibrary);
}

// Takes a library index, not a list row. The chooser is told first, then the list is moved to the
// matching row, then the fields are rewritten.
void TForm5::ChooseRow(int libraryIndex)
{
    FChooser.Choose(libraryIndex);
    // findData gives -1 for a material that is not in the list; the list then stays where it is
    // instead of being cleared.
    const int row = FList->findData(libraryIndex);
    if (row >= 0 && FList->currentIndex() != row)
        FList->setCurrentIndex(row);
    Chosen();
}

// Brings the widgets in line with the chooser's present material. Nothing is carried over from the
// material shown before: cells past the new composition are overwritten with empty ones.
void TForm5::Chosen()
{
    FAccept->setEnabled(FChooser.Chosen().has_value());
    FSecondName->setText(FChooser.SecondName(FLanguage.Russian()));
    FFormula->setText(FChooser.Formula());
    FDensity->setText(FChooser.DensityText());
    const std::vector<TMaterialChooser::TCompositionRow> rows = FChooser.Composition();
    // With 3 elements the grid keeps 20 rows, 17 of them blank after the number; with 25 elements
    // it grows to 25.
    const int count = std::max(CompositionRows, static_cast<int>(rows.size()));
    FGrid->setRowCount(count);
    for (int r = 0; r < count; ++r) {
        // The table owns its items and deletes the old one when a new one takes its cell, so
        // filling it again leaks nothing.
        FGrid->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
        // This test must come before rows[r] is read, since r runs past the end of a short
        // composition.
        const bool filled = r < static_cast<int>(rows.size());
        FGrid->setItem(r, 1, new QTableWidgetItem(filled ? rows[r].Z : QString()));
        FGrid->setItem(r, 2, new QTableWidgetItem(filled ? rows[r].Symbol : QString()));
        FGrid->setItem(r, 3, new QTableWidgetItem(filled ? rows[r].Percent : QString()));
    }
    FRemove->setEnabled(FChooser.Removable());
}

// Hands the chosen material and its weight to the editor's material. The dialog closes after a
// success; after a bad weight or without a material it stays open with its fields kept.
void TForm5::AcceptChoice()
{
    // The text is taken here once more, because a call from code, or a click that does not move
    // the focus, reaches this point without a FocusOut from the weight field.
    FWeight->setText(FChooser.LeaveWeight(FWeight->text()));
    switch (FChooser.Accept(FEditor)) {
    case TMaterialChooser::TAccept::Added:
        // The signal goes out while the dialog is still whole, before close starts its deletion.
        emit Added();
        TakeFieldsAsUnchanged(*this); // added: closing drops nothing
        close();
        break;
    case TMaterialChooser::TAccept::BadWeight:
        // The label stays red until the next key press in the weight field, where eventFilter
        // clears the style.
        FWeightLabel->setStyleSheet(QStringLiteral("color: red;"));
        FWeight->setFocus();
        break;
    case TMaterialChooser::TAccept::NoMaterial:
        MessageBox::Information(QStringLiteral("Bovral"), T(ChooseMaterial));
        break;
    }
}

// Removes the chosen material after a question. A refusal, a failure or a "no" leaves the dialog
// open and the list as it was.
void TForm5::RemoveFromLibrary()
{
    const std::optional<int> chosen = FChooser.Chosen();
    if (!chosen) {
        MessageBox::Information(QStringLiteral("Bovral"), T(ChooseMaterial));
        return;
    }
    if (!MessageBox::Confirm(T(Msg::CaptionPlain), T(AreYouSure)))
        return;
    // RemoveMaterial reports failure in two ways: false ends the action without a message, and an
    // exception has its text shown.
    try {
        if (!FLibrary.RemoveMaterial(*chosen))
            return; // built in: left alone
    } catch (const std::exception& e) {
        MessageBox::Error(T(Msg::CaptionError), QString::fromUtf8(e.what()));
        return;
    }
    // The list was filled in the constructor and its stored indices belong to the library as it
    // was then. It is not repaired here: the opener is asked for a new chooser and this one
    // closes.
    emit Reopen();
    close();
}

// Watches the weight field alone; other objects and unhandled events go on to QDialog.
bool TForm5::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FWeight) {
        if (event->type() == QEvent::KeyPress) {
            FWeightLabel->setStyleSheet(QString());
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (!FChooser.Chosen()) {
                    MessageBox::Information(QStringLiteral("Bovral"), T(ChooseMaterial));
                } else {
                    // Moving the focus to the button also raises FocusOut on this field, so
                    // LeaveWeight runs a second time and has to cope with the text it has just
                    // returned.
                    FWeight->setText(FChooser.LeaveWeight(FWeight->text()));
                    FAccept->setFocus();
                }
                // The key ends here, with or without a material, so neither the line edit nor the
                // dialog acts on it.
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // The event is not consumed, since the line edit needs FocusOut itself, for instance
            // to stop its cursor.
            FWeight->setText(FChooser.LeaveWeight(FWeight->text()));
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Swallows Enter from either key block; the rest, Escape among them, keeps its QDialog meaning.
void TForm5::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return; // Enter never accepts by itself
    QDialog::keyPressEvent(event);
}

// ---- TConfirm ----

TConfirm::TConfirm(const TBovralLanguage& language, MatLibrary& library, const MatWorking& material, QWidget* parent)
    : QDialog(parent), FLanguage(language), FLibrary(library), FMaterial(material)
{
    // FMaterial is a copy made at construction, so changes to the caller's mixture while the
    // dialog is open do not reach what Add stores.
    setObjectName(QStringLiteral("Confirm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(language(ConfirmCaption));
    auto* name = Named(new QLineEdit(LongNameIn(material, language.Russian())), "Edit3");
    name->setReadOnly(true);
    // The hint shows the whole name where the read-only field is too narrow for it.
    name->setToolTip(name->text());
    FFormula = Named(new QLineEdit(QStringLiteral("-")), "Edit1");
    FSecondName = Named(new QLineEdit(QStringLiteral("-")), "Edit2");
    auto* add = Named(new QPushButton(language(AddText)), "Button1");
    auto* cancel = Named(new QPushButton(language(CancelText)), "Button2");
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    fields->addRow(language(NameLabel), name);
    fields->addRow(language(FormulaLabel), FFormula);
    fields->addRow(language(SecondNameLabel), FSecondName);
    layout->addLayout(fields);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(add);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    setMinimumWidth(380);
    // When Add fails, the dialog stays open with the typed formula and second name, so the user
    // can correct them and try again. The fields are marked as unchanged before close, in that
    // order, or the guard set below could still see them as changed.
    connect(add, &QPushButton::clicked, this, [this] {
        if (!Add())
            return;
        TakeFieldsAsUnchanged(*this); // added: closing drops nothing
        close();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    AskBeforeDroppingChanges(*this, *add, language.Russian(), [this] { return windowTitle(); });
}

// Turns an exception from the library into a message and false; true means that the material was
// added. The dialog is not closed here, which is left to the button's handler.
bool TConfirm::Add()
{
    try {
        FLibrary.AddMaterial(FMaterial, FFormula->text(), FSecondName->text());
    } catch (const std::exception& e) {
        MessageBox::Error(FLanguage(Msg::CaptionError), QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

// The buttons of this dialog keep their auto-default setting, so QDialog would answer Enter in a
// line edit with a click on the default one.
void TConfirm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return; // only "Добавить" adds
    QDialog::keyPressEvent(event);
}

// ---- TAbout ----

TAbout::TAbout(const TBovralLanguage& language, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("About"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(language(AboutCaption));
    auto* picture = new QLabel;
    picture->setPixmap(DetectorPicture());
    picture->setAlignment(Qt::AlignTop);
    auto* title = new QLabel(QStringLiteral("Bovral"));
    QFont big = title->font();
    // The title is scaled from the label's own font, so it follows the system's font size: 10
    // points become 16.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    title->setFont(big);
    auto* subtitle = new QLabel(language(AboutTitle));
    // An application that has set no version gives an empty string, and "1.0" is shown in its
    // place.
    const QString version = QCoreApplication::applicationVersion();
    auto* versionLabel = Named(new QLabel(language(VersionText).arg(version.isEmpty() ? QStringLiteral("1.0") : version)),
                               "VersionLabel");
    auto* text = new QLabel(language(AboutText));
    text->setWordWrap(true);
    auto* close = Named(new QPushButton(language(CloseText)), "OKButton");
    auto* column = new QVBoxLayout;
    column->addWidget(title);
    column->addWidget(subtitle);
    column->addWidget(versionLabel);
    column->addSpacing(8);
    column->addWidget(text);
    column->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addWidget(picture);
    row->addSpacing(12);
    row->addLayout(column, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    resize(440, 220);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
}

} // namespace bovral
