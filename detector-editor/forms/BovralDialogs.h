#pragma once
// The small dialogs of the detector editor: the material chooser TForm5 (a library material and its
// relative weight become a component of the material being edited; a material that is not built in
// can be removed from the library), TConfirm (the edited mixture is added to the library with a
// formula and a second name) and the about box TAbout. Each disables the window that opened it while
// it is open and frees itself when it closes.

#include "BovralLanguage.h"
#include "MaterialChooser.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace bovral {

class TForm5 final : public QDialog
{
    Q_OBJECT
public:
    // editor: the layer editor's material, which an accepted choice extends; editedName: the name in
    // its name field (that material is not offered).
    TForm5(const TBovralLanguage& language, MatLibrary& library, TLayerMaterialEditor& editor,
           const QString& editedName, QWidget* parent);

    TMaterialChooser& Chooser() { return FChooser; }
    void ChooseRow(int libraryIndex);
    void AcceptChoice();
    void RemoveFromLibrary();

signals:
    // A component was added to the edited material.
    void Added();
    // The library lost a material: the opener shows a new chooser.
    void Reopen();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Chosen();
    QString T(const TText& text) const { return FLanguage(text); }

    const TBovralLanguage& FLanguage;
    MatLibrary& FLibrary;
    TLayerMaterialEditor& FEditor;
    TMaterialChooser FChooser;
    QComboBox* FList;
    QLineEdit* FSecondName;
    QLineEdit* FDensity;
    QLineEdit* FFormula;
    QTableWidget* FGrid;
    QLineEdit* FWeight;
    QLabel* FWeightLabel;
    QPushButton* FAccept;
    QPushButton* FCancel;
    QPushButton* FRemove;
};

class TConfirm final : public QDialog
{
    Q_OBJECT
public:
    TConfirm(const TBovralLanguage& language, MatLibrary& library, const MatWorking& material, QWidget* parent);

    // "Добавить": a copy of the material with the formula and second name goes into the library.
    bool Add();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    const TBovralLanguage& FLanguage;
    MatLibrary& FLibrary;
    MatWorking FMaterial;
    QLineEdit* FFormula;
    QLineEdit* FSecondName;
};

class TAbout final : public QDialog
{
    Q_OBJECT
public:
    TAbout(const TBovralLanguage& language, QWidget* parent);
};

} // namespace bovral
