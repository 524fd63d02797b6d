/*
 * Shows a set of measurement properties and writes the edited ones back through FLogic. One of
 * ShowSection, ShowEntry or ShowView fills the logic and then calls Load, which copies its state
 * into the widgets. Later edits go through Edited to the logic, which decides whether the OK
 * button is enabled. ApplyClicked hands over the texts and the measurement point, and closes the
 * dialog only if the logic takes them. FLoading keeps the form's own changes to the boxes from
 * being treated as edits.
 */
#include "EfNuclPropertiesForm.h"

#include "DialogWindow.h"
#include "DovazDialogTexts.h"
#include "DovazPlotWidget.h"
#include "DovazSession.h"
#include "LComboBoxEdit.h"
#include "LMeasPointFrm.h"
#include "MessageBox.h"
#include "ObjectName.h"

#include <QColorDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace dovaz {

TNuclPropTexts TNuclPropTexts::English()
{
    // Filled by position: a string added here needs its field at the same place in the struct, and
    // the Russian list must follow the same order.
    return {QStringLiteral("Properties"),     QStringLiteral("Detector:"),   QStringLiteral("Geometry:"),
            QStringLiteral("Material:"),      QStringLiteral("Volume, ml:"), QStringLiteral("Density, g/cm3:"),
            QStringLiteral("Distance, cm:"),  QStringLiteral("Color:"),      QStringLiteral("Thick, mm:"),
            QStringLiteral("Error, mm:"),     QStringLiteral("Advanced"),    QStringLiteral("Apply"),
            QStringLiteral("Ok"),             QStringLiteral("Cancel")};
}

TNuclPropTexts TNuclPropTexts::Russian()
{
    return {QStringLiteral("Свойства"),           QStringLiteral("Детектор:"),        QStringLiteral("Геометрия:"),
            QStringLiteral("Материал:"),          QStringLiteral("Объём, мл:"),       QStringLiteral("Плотность, г/см3:"),
            QStringLiteral("Расстояние, см:"),    QStringLiteral("Цвет:"),            QStringLiteral("Толщина, мм:"),
            QStringLiteral("Погрешность, мм:"),   QStringLiteral("Дополнительно"),    QStringLiteral("Применить"),
            QStringLiteral("Ok"),                 QStringLiteral("Отмена")};
}

namespace {

// Object names of the boxes, indexed like FFields by the pf constants, so the order must match
// theirs.
const char* const FieldNames[pfCount] = {"cbbDetector", "cbbGeometry", "cbbMaterial", "cbbVolume",
                                         "cbbDensity",  "cbbDistance", "cbbThick",    "cbbDThick"};

} // namespace

TFrmNuclProp::TFrmNuclProp(TDovazSession& session, QWidget* parent)
    : QDialog(parent), FSession(session), FLogic(session),
      FTexts(TextsFor<TNuclPropTexts>(session.Settings.Language))
{
    setObjectName(QStringLiteral("FrmNuclProp"));
    setWindowTitle(FTexts.Caption);
    for (int f = 0; f < pfCount; ++f) {
        QComboBox* box = nullptr;
        // The two thickness boxes are plain editable combo boxes. NoInsert keeps a typed value out
        // of the drop-down list when Enter is pressed.
        if (f == pfThick || f == pfDThick) {
            box = new QComboBox;
            box->setEditable(true);
            box->setInsertPolicy(QComboBox::NoInsert);
        } else {
            box = new TComboBoxEdit;
        }
        box->setObjectName(QLatin1String(FieldNames[f]));
        box->setMinimumWidth(240);
        FFields[f] = box;
        // The field number is captured by value, so one handler serves the eight boxes and still
        // knows which of them changed.
        connect(box, &QComboBox::currentTextChanged, this, [this, f](const QString& text) { Edited(f, text); });
    }
    // The material can only be chosen from the list, not typed.
    FFields[pfMaterial]->setEditable(false);

    lblColor = Named(new QLabel(FTexts.Color), "lblColor");
    clrbtnNuclide = Named(new QPushButton, "clrbtnNuclide");
    clrbtnNuclide->setFixedWidth(60);
    auto* form = new QFormLayout;
    form->addRow(FTexts.Detector, FFields[pfDetector]);
    form->addRow(FTexts.Geometry, FFields[pfGeometry]);
    form->addRow(FTexts.Material, FFields[pfMaterial]);
    form->addRow(FTexts.Volume, FFields[pfVolume]);
    form->addRow(FTexts.Density, FFields[pfDensity]);
    form->addRow(FTexts.Distance, FFields[pfDistance]);
    form->addRow(lblColor, clrbtnNuclide);
    auto* thick = Named(new QGroupBox(FTexts.Thick), "grpThick");
    auto* tl = new QHBoxLayout(thick);
    tl->addWidget(FFields[pfThick], 1);
    tl->addWidget(new QLabel(FTexts.Error));
    tl->addWidget(FFields[pfDThick], 1);

    // Created without a parent; adding it to the root layout below makes the dialog its owner.
    MeasurementPointFrame = new TMeasurementPointFrame(nullptr, IsRussianLanguage(session.Settings.Language));
    btnAdvanced = Named(new QPushButton(FTexts.Advanced), "btnAdvanced");
    btnAdvanced->setCheckable(true);
    btnOk = Named(new QPushButton(FTexts.Apply), "btnOk");
    btnOk->setDefault(true);
    btnCancel = Named(new QPushButton(FTexts.Cancel), "btnCancel");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAdvanced);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addWidget(thick);
    root->addWidget(MeasurementPointFrame);
    root->addStretch(1);
    root->addLayout(buttons);
    // Ties the window to the layout's size hint, so it grows and shrinks as the advanced frame is
    // shown and hidden.
    root->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnAdvanced, &QPushButton::toggled, this, &TFrmNuclProp::ShowAdvanced);
    connect(clrbtnNuclide, &QPushButton::clicked, this, &TFrmNuclProp::ChooseColor);
    connect(btnOk, &QPushButton::clicked, this, &TFrmNuclProp::ApplyClicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ShowAdvanced(false);
    AskBeforeDroppingChanges(*this, *btnOk, IsRussianLanguage(session.Settings.Language), [this] { return windowTitle(); });
}

TFrmNuclProp::~TFrmNuclProp() = default;

// The logic must be filled before Load, which only copies what FLogic holds.
void TFrmNuclProp::ShowSection(int sectNo)
{
    FLogic.FillSection(sectNo, &FSession.Ini());
    Load();
}

void TFrmNuclProp::ShowEntry(TEffEntry& entry)
{
    FLogic.FillEntry(entry, &FSession.Ini());
    Load();
}

void TFrmNuclProp::ShowView(const TEffEntry& entry)
{
    FLogic.FillView(entry);
    Load();
}

// Copies the logic's state into the widgets. FLoading is set throughout, because clearing and
// filling the boxes emits currentTextChanged and Edited would send half-filled texts back to the
// logic.
void TFrmNuclProp::Load()
{
    FLoading = true;
    const bool view = FLogic.Mode() == TPropMode::View;
    for (int f = 0; f < pfCount; ++f) {
        const TPropList& l = FLogic.Field(TPropField(f));
        QComboBox* box = FFields[f];
        box->clear();
        box->addItems(l.Items);
        if (auto* edit = qobject_cast<TComboBoxEdit*>(box))
            edit->SetBoldBound(l.Bold);
        if (view)
            box->setEditable(false);
        // A text missing from the list gives index -1, which selects nothing; an editable box
        // still shows it through setEditText.
        const int index = l.Items.indexOf(l.Text);
        box->setCurrentIndex(index);
        if (box->isEditable())
            box->setEditText(l.Text);
        box->setStyleSheet(QString());
    }
    // Only section mode labels the button "Apply"; the entry and view modes label it "Ok".
    btnOk->setText(FLogic.Mode() == TPropMode::Section ? FTexts.Apply : FTexts.Ok);
    lblColor->setVisible(FLogic.ColorVisible());
    clrbtnNuclide->setVisible(FLogic.ColorVisible());
    ShowColor();
    MeasurementPointFrame->FillPoints(&FLogic.Points());
    MeasurementPointFrame->SelectItem(FLogic.PointToSelect());
    MeasurementPointFrame->SetReadOnly(view);
    btnOk->setEnabled(FLogic.OkEnabled());
    FLoading = false;
}

// Passes one changed text to the logic and drops the mark a refused Apply may have left on that
// box.
void TFrmNuclProp::Edited(int field, const QString& text)
{
    if (FLoading)
        return;
    FFields[field]->setStyleSheet(QString());
    FLogic.SetText(TPropField(field), text);
    if (field == pfMaterial) {
        // The material's density may have been proposed.
        FLoading = true;
        const TPropList& d = FLogic.Field(pfDensity);
        QComboBox* box = FFields[pfDensity];
        box->clear();
        box->addItems(d.Items);
        box->setEditText(d.Text);
        FLoading = false;
    }
    btnOk->setEnabled(FLogic.OkEnabled());
}

void TFrmNuclProp::ShowColor()
{
    clrbtnNuclide->setStyleSheet(QStringLiteral("background-color: %1").arg(ToQColor(FLogic.Color()).name()));
}

void TFrmNuclProp::ChooseColor()
{
    const QColor c = QColorDialog::getColor(ToQColor(FLogic.Color()), this);
    // An invalid colour means the colour dialog was cancelled; the old one stays.
    if (!c.isValid())
        return;
    FLogic.SetColor(FromQColor(c));
    ShowColor();
    btnOk->setEnabled(FLogic.OkEnabled());
}

// Runs both from the button's toggled signal and from direct calls. A direct ShowAdvanced(true)
// checks the button, which calls this again with true; the states then agree and the recursion
// ends.
void TFrmNuclProp::ShowAdvanced(bool on)
{
    MeasurementPointFrame->setVisible(on);
    if (btnAdvanced->isChecked() != on)
        btnAdvanced->setChecked(on);
}

bool TFrmNuclProp::AdvancedShown() const
{
    // isHidden reports the frame's own setting, whereas isVisible would also be false while the
    // dialog itself is not on screen.
    return !MeasurementPointFrame->isHidden();
}

bool TFrmNuclProp::ApplyClicked()
{
    // The texts are handed over once more from the boxes, so Apply judges what is on screen even
    // where no edit signal was handled.
    for (int f = 0; f < pfCount; ++f)
        FLogic.TakeText(TPropField(f), FFields[f]->currentText());
    const TPropApply r = FLogic.Apply(MeasurementPointFrame->Point(), &FSession.Ini());
    if (!r.Ok) {
        // The refused field is marked; nothing was written.
        if (r.Field >= 0) {
            FFields[r.Field]->setStyleSheet(QStringLiteral("QComboBox { background: #ffd6d6; }"));
            FFields[r.Field]->setFocus();
        }
        if (r.ShowAdvanced)
            ShowAdvanced(true);
        MessageBox::Warning(ProgramCaption, r.Message);
        return false;
    }
    accept();
    return true;
}

// Returns 1 when the dialog was accepted, which ApplyClicked does only after a successful Apply,
// and 2 when it was cancelled or closed.
int ShowSectionProperties(QWidget* parent, TDovazSession& session, int sectNo)
{
    TFrmNuclProp form(session, parent);
    form.ShowSection(sectNo);
    return form.exec() == QDialog::Accepted ? 1 : 2;
}

int ShowEntryProperties(QWidget* parent, TDovazSession& session, TEffEntry& entry)
{
    TFrmNuclProp form(session, parent);
    form.ShowEntry(entry);
    return form.exec() == QDialog::Accepted ? 1 : 2;
}

int ShowViewProperties(QWidget* parent, TDovazSession& session, const TEffEntry& entry)
{
    TFrmNuclProp form(session, parent);
    form.ShowView(entry);
    // The result is ignored: viewing reports 2 however the dialog was closed, so a caller does not
    // take it for a change.
    form.exec();
    return 2;
}

} // namespace dovaz
