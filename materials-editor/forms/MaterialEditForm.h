#pragma once
// The material editor: names, density, molecular mass, formula and colour of one material and its
// composition, given by element values, by a mixture of stored materials or by a chemical formula.
// Save stores the material (the checks and protections of TMaterialStore apply); Exit leaves the
// database as it was, after asking whether to save when the material was changed. A composition
// typed into a page (grid rows, a formula) and not yet applied counts as a change: Save applies it
// first, and leaving asks about it.

#include "LMaterials.h"

#include <QDialog>

class QDoubleSpinBox;
class TLimitDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class QGroupBox;
class TIniFile;
class TTessarinSession;

class TEditMaterialForm : public QDialog {
    Q_OBJECT
public:
    TEditMaterialForm(TTessarinSession& session, TMaterial& material, TIniFile& ini, QWidget* parent = nullptr);

    // The page commands (also reached by the buttons).
    bool ApplyCurrentPage();
    bool Calculate(); // formula page
    bool Mix();       // mixture page
    bool SaveMaterial();
    bool Modified() const;
    const TMaterial& Edited() const { return FEdited; }

protected:
    void done(int result) override;

private:
    void SetTexts();
    void ShowComposition();
    void FillElementRows();
    void UpdateModified();
    // A composition page was edited by the user: its edit waits for Apply.
    void CompositionEdited(int page);
    QString CompositionText() const;
    QDoubleSpinBox* NewShareCell(QTableWidget* grid, int page);
    static QString FieldName(const QLabel* label);

    TTessarinSession& FSession;
    TMaterial& FMaterial; // the caller's; changed only by a save
    TMaterial FEdited;    // the material as edited
    TIniFile& FIni;
    QString FOpeningComposition;
    bool FFilled = false;
    int FPendingPage = -1; // the page whose composition edit is not applied yet, or -1

    QLineEdit *FName, *FDescription, *FNameEn, *FDescriptionEn, *FFormula, *FColor;
    TLimitDoubleSpinBox *FDensity, *FAtomMass;
    QGroupBox* FCompound;
    QLabel* FCompoundText;
    QTabWidget* FPages;
    QSpinBox *FElementCount, *FMixtureCount;
    QTableWidget *FElementGrid, *FMixtureGrid;
    QLineEdit* FFormulaEntry;
    QLabel *FFormulaHint, *FFormulaResult, *FMixResult, *FStatus;
    QPushButton *FCalculate, *FMix, *FApply, *FPeriodic, *FSave, *FExit;
    QLabel *FLabels[12];
};
