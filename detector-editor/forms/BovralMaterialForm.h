#pragma once
// The layer material editor's window: the components with their relative weights, the gross
// composition, effective Z, electrons per gram and per cm3, density and name of one layer's material,
// "Добавить" opens the material chooser, "Запомнить" the dialog that adds the mixture to the library.
// "Принять" gives the material to the layer; "Отмена" drops it.

#include "BovralSession.h"
#include "LayerMaterialEditor.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace bovral {

class TBovralMaterialForm final : public QDialog
{
    Q_OBJECT
public:
    TBovralMaterialForm(TBovralSession& session, TLayerKey key, bool readOnly, QWidget* parent);

    TLayerMaterialEditor& Editor() { return FEditor; }
    void Fill();
    // "Добавить": opens the material chooser over this editor; returns it.
    QWidget* OpenChooser();
    // "Запомнить": checks the name, then opens the add-to-library dialog; returns it (or nothing).
    QWidget* AddToLibrary();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Add();
    void Remove();
    void Accept();
    void TakeName();
    void OpenOver(QDialog* dialog);
    QString T(const TText& text) const { return FSession.Language()(text); }

    TBovralSession& FSession;
    TLayerMaterialEditor FEditor;
    QTableWidget* FComponents;
    QTableWidget* FComposition;
    QLabel* FEffectiveZ;
    QLabel* FPerGram;
    QLabel* FPerCm3;
    QLineEdit* FDensity;
    QLineEdit* FName;
    QPushButton* FAdd;
    QPushButton* FRemove;
    QPushButton* FRemember;
    QPushButton* FAccept;
    QPushButton* FCancel;
};

} // namespace bovral
