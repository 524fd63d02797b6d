#pragma once
// The dialogs that grow a calibration-source file (a new set, source or nuclide) and the editor of
// the recent geometry and material lists. Each Execute function shows its dialog modally and hands
// back the new object on Ok; the dialogs check names against the file before they close.

#include "EtFileFrame.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimeEdit;

namespace srcbook {

class TComboBoxEdit;

class TAddSourceSetForm final : public QDialog
{
    Q_OBJECT
public:
    TAddSourceSetForm(TEtFileFrame& frame, QWidget* owner);
    ~TAddSourceSetForm() override;
    // The set the fields describe.
    std::unique_ptr<TSourceSet> BuildSet() const;
    // The first failing check's message (empty when the fields may be taken).
    QString Problem() const;
    void accept() override;

private:
    void EditList(TDataType type);
    TEtFileFrame& FFrame;
    QLineEdit* edtSourceSetName;
    TComboBoxEdit* cbbGeometry;
    QCheckBox* chbMaterial;
    TComboBoxEdit* cbbMaterial;
    QDateEdit* dtpAttDate;
    QTimeEdit* AttTimedtp;
    QComboBox* cmbActivityUnit;
    QCheckBox* chbMass;
    QDoubleSpinBox* ceMass;
    QCheckBox* chbVolume;
    QDoubleSpinBox* ceVolume;
    QCheckBox* chbThick;
    QDoubleSpinBox* ceThick;
    QDoubleSpinBox* ceThickError;
};

class TAddSourceForm final : public QDialog
{
    Q_OBJECT
public:
    TAddSourceForm(TEtFileFrame& frame, TSourceSet* set, QWidget* owner);
    std::unique_ptr<TStandartSource> BuildSource() const;
    QString Problem() const;
    void accept() override;

private:
    TEtFileFrame& FFrame;
    TSourceSet* FSet;
    QLineEdit* edtSourceName;
    QCheckBox* chbMass;
    QDoubleSpinBox* ceMass;
};

class TAddNuclideForm final : public QDialog
{
    Q_OBJECT
public:
    TAddNuclideForm(TEtFileFrame& frame, TStandartSource* source, QWidget* owner);
    std::unique_ptr<TSourceNuclide> BuildNuclide() const;
    QString Problem() const;
    void accept() override;

private:
    TEtFileFrame& FFrame;
    TStandartSource* FSource;
    TComboBoxEdit* cbbNuclide;
    QLineEdit* ceActivity;
    QDoubleSpinBox* ceError;
    QPushButton* btnOk;
};

class TListEditForm final : public QDialog
{
    Q_OBJECT
public:
    TListEditForm(const QStringList& list, QWidget* owner);
    QStringList Items() const;
    void MoveSelected(int step);
    void DeleteSelected();
    void InsertItem();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateButtons();
    QListWidget* ListBox;
    QPushButton* btnUp;
    QPushButton* btnDown;
    QPushButton* btnDelete;
};

int ExecuteAddSourceSet(TEtFileFrame& frame, std::unique_ptr<TSourceSet>& set, QWidget* owner);
int ExecuteAddSource(TEtFileFrame& frame, TSourceSet* set, std::unique_ptr<TStandartSource>& source, QWidget* owner);
int ExecuteAddNuclide(TEtFileFrame& frame, TStandartSource* source, std::unique_ptr<TSourceNuclide>& nuclide, QWidget* owner);
// Edits the list; on Ok its contents are replaced by the edited items.
int EditStringList(QStringList& list, QWidget* owner);

} // namespace srcbook
