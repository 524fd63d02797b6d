#pragma once
// The layer dialog of the template editor: a layer's name, thickness and material, for adding a
// layer to a layered template or editing one. It keeps the values it showed last (and, through
// the editor's settings file, from one run to the next), so Add opens with the last values and
// Edit with the layer's own, a thickness of 0 included.

#include "TemplateMaterials.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TIniFile;

class TfrmObjTemplateAddLayer : public QDialog
{
    Q_OBJECT
public:
    TfrmObjTemplateAddLayer(const TTemplateMaterials& materials, TEditorLanguage language, QWidget* parent = nullptr);

    // The values the dialog shows next.
    void SetValues(const QString& name, const QString& material, double thickness);
    QString LayerName() const;
    QString LayerMaterial() const;
    double LayerThickness() const;

    void ReadSettings(const TIniFile& ini);
    void WriteSettings(TIniFile& ini) const;
    static QString SettingsSection() { return QStringLiteral("frmObjTemplateAddLayer"); }

private:
    void ShowDensity();

    const TTemplateMaterials& FMaterials;
    QLineEdit* FName;
    QDoubleSpinBox* FThickness;
    QComboBox* FMaterial;
    QLineEdit* FDensity;
};
