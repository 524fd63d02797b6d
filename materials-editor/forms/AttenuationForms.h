#pragma once
// The attenuation table of a material (energy and total mass attenuation coefficient, saved as a
// text file) and the coefficient at one energy.

#include "LLinesList.h"
#include "LMaterials.h"

#include <QDialog>

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TIniFile;
class TTessarinSession;

class TAdsForm : public QDialog {
    Q_OBJECT
public:
    TAdsForm(TTessarinSession& session, const QString& materialName, TIniFile& ini, QWidget* parent = nullptr);
    const TLinesList& Lines() const { return FLines; }
    // Writes the table to the file (".txt" is appended to the name); false with a message on failure.
    bool SaveTo(const QString& chosenName);

protected:
    void done(int result) override;

private:
    TIniFile& FIni;
    TLinesList FLines;
    QTableWidget* FGrid;
};

class TfrmSectionByEn : public QDialog {
    Q_OBJECT
public:
    TfrmSectionByEn(TTessarinSession& session, int materialNumber, TIniFile& ini, QWidget* parent = nullptr);
    void SetEnergy(double keV);
    QString Result() const;

protected:
    void done(int result) override;

private:
    TIniFile& FIni;
    TMaterial FMaterial;
    QDoubleSpinBox* FEnergy;
    QLineEdit* FResult;
};
