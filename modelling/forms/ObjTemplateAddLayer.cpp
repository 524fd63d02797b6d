/*
 * Builds the layer dialog and carries its three values between the fields, the caller and the
 * settings. The density is only shown: ShowDensity looks it up from the material's name whenever
 * that name may have changed. The materials are held by reference, so they must outlive the
 * dialog.
 */
#include "ObjTemplateAddLayer.h"

#include "DialogWindow.h"
#include "GeodraftLimitBox.h"

#include "TemplateEditor.h"

#include "IniFile.h"
#include "ObjectName.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The Russian text comes first here, the reverse of MainFormText.
QString Text(const char* ru, const char* en, TEditorLanguage l)
{
    return QString::fromUtf8(l == TEditorLanguage::Russian ? ru : en);
}

} // namespace

TfrmObjTemplateAddLayer::TfrmObjTemplateAddLayer(const TTemplateMaterials& materials, TEditorLanguage language,
                                                 QWidget* parent)
    : QDialog(parent), FMaterials(materials)
{
    setObjectName(QStringLiteral("frmObjTemplateAddLayer"));
    KeepDialogButtons(*this);
    setWindowTitle(EditorText(TEditorText::AddLayerCaption, language));
    FName = Named(new QLineEdit(QStringLiteral("Layer")), "edtLayerName");
    // A thickness typed beyond the limit is refused with the limit named, never cut to fit.
    const QString thickness = Text("Толщина [см]", "Thickness [cm]", language);
    // The label is captured by value, because the box may ask for it long after the constructor's
    // local string is gone.
    FThickness = NewGeodraftLimitBox(nullptr, "edtLayerT", language == TEditorLanguage::Russian,
                                     [thickness] { return thickness; });
    FThickness->setDecimals(2);
    // The range has to be set before larger values arrive, since a spin box limits setValue to its
    // range, by default 99.99 at most. Zero is allowed, and two decimals turn 1.234 into 1.23.
    FThickness->setRange(0, 1e6);
    FThickness->setValue(5);
    FMaterial = Named(new QComboBox, "cbbLayerMaterial");
    FMaterial->setEditable(true);
    // A material may be typed freely, but pressing Enter does not add it to the list.
    FMaterial->setInsertPolicy(QComboBox::NoInsert);
    FMaterial->addItems(materials.Names(language));
    // The second material is the default if there are at least two, otherwise the first.
    FMaterial->setCurrentIndex(FMaterial->count() > 1 ? 1 : 0);
    FDensity = Named(new QLineEdit, "edtLayerMaterialD");
    FDensity->setReadOnly(true);
    FDensity->setEnabled(false);

    auto* form = new QFormLayout;
    form->addRow(Text("Название слоя", "Layer name", language), FName);
    form->addRow(thickness, FThickness);
    form->addRow(Text("Материал", "Material", language), FMaterial);
    form->addRow(EditorText(TEditorText::Density, language), FDensity);
    auto* buttons = new QDialogButtonBox;
    auto* ok = Named(buttons->addButton(EditorText(TEditorText::Ok, language), QDialogButtonBox::AcceptRole), "btnOk");
    Named(buttons->addButton(EditorText(TEditorText::Cancel, language), QDialogButtonBox::RejectRole), "btnCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    AskBeforeDroppingChanges(*this, *ok, language == TEditorLanguage::Russian, [this] { return windowTitle(); });
    connect(FMaterial, &QComboBox::currentTextChanged, this, [this] { ShowDensity(); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The default material was chosen before the signal was connected, so its density has to be
    // shown by hand.
    ShowDensity();
}

void TfrmObjTemplateAddLayer::ShowDensity()
{
    const std::optional<double> d = FMaterials.Density(FMaterial->currentText());
    // A density of 7.8 appears as 7.80000. An unknown material leaves the field empty, so it
    // cannot be mistaken for a density of 0.
    FDensity->setText(d ? QString::number(*d, 'f', 5) : QString());
}

void TfrmObjTemplateAddLayer::SetValues(const QString& name, const QString& material, double thickness)
{
    FName->setText(name);
    FThickness->setValue(thickness);
    FMaterial->setCurrentText(material);
    // Setting the text that is already there emits no change signal, hence the direct call.
    ShowDensity();
}

QString TfrmObjTemplateAddLayer::LayerName() const
{
    return FName->text();
}

QString TfrmObjTemplateAddLayer::LayerMaterial() const
{
    return FMaterial->currentText();
}

double TfrmObjTemplateAddLayer::LayerThickness() const
{
    return FThickness->value();
}

void TfrmObjTemplateAddLayer::ReadSettings(const TIniFile& ini)
{
    const QString s = SettingsSection();
    // The present value serves as the default, so a missing key leaves the field as it was. The
    // keys must match those in WriteSettings.
    FName->setText(ini.ReadString(s, QStringLiteral("edtLayerName.Value"), FName->text()));
    FThickness->setValue(ini.ReadFloat(s, QStringLiteral("edtLayerT.Value"), FThickness->value()));
    const QString material = ini.ReadString(s, QStringLiteral("cbbLayerMaterial.Text"), QString());
    // The names depend on the language, so one saved in the other language may not be found; the
    // current material then stays.
    if (FMaterial->findText(material) >= 0)
        FMaterial->setCurrentText(material);
    ShowDensity();
}

void TfrmObjTemplateAddLayer::WriteSettings(TIniFile& ini) const
{
    const QString s = SettingsSection();
    ini.WriteString(s, QStringLiteral("edtLayerName.Value"), FName->text());
    ini.WriteFloat(s, QStringLiteral("edtLayerT.Value"), FThickness->value());
    // The text is saved even if it is not in the list, but ReadSettings will then pass over it.
    ini.WriteString(s, QStringLiteral("cbbLayerMaterial.Text"), FMaterial->currentText());
}
