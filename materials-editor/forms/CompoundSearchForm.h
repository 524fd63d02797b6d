/*
 * Declares the search dialog, which its owner runs and then asks for the chosen number. The result
 * model is a member, so it can be read as long as the dialog object exists.
 */
#pragma once
// Finding materials by composition: materials that contain all elements of a condition, or whose
// composition equals the current material's within a tolerance. Go returns the chosen material.

#include "CompoundSearch.h"
#include "MaterialsTableModel.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;
class TIniFile;
class TTessarinSession;

class TCompoundSearch : public QDialog {
    Q_OBJECT
public:
    TCompoundSearch(TTessarinSession& session, const TMaterial& source, TMaterialListLoader& loader,
                    TRecentConditions& recent, TIniFile& ini, QWidget* parent = nullptr);

    int ChosenNumber() const { return FChosen; }
    void Search();
    // Merely raises a flag; the composition search looks at it while it waits for the list and
    // once before comparing.
    void Stop() { FStopRequested = true; }
    void Go();
    void Delete();
    TMaterialsTableModel& Result() { return FResult; }

protected:
    void done(int result) override;

private:
    void SetTexts();
    void UpdateButtons();
    void SearchByElements();
    void SearchByComposition();

    TTessarinSession& FSession;
    // A reference to the caller's material, not a copy.
    const TMaterial& FSource;
    TMaterialListLoader& FLoader;
    TRecentConditions& FRecent;
    TIniFile& FIni;
    TMaterialsTableModel FResult;
    // Stays -1 until Go accepts a row, so a cancelled dialog reports no material.
    int FChosen = -1;
    // True from the start of Search to its end; guards against a nested call.
    bool FRunning = false;
    bool FStopRequested = false;

    QTabWidget* FTabs;
    QDoubleSpinBox* FError;
    QLabel *FSourceLabel, *FErrorLabel, *FElementsLabel, *FConditionLabel, *FResultLabel;
    QComboBox *FElements, *FCondition;
    QPushButton *FAdd, *FClear, *FSearch, *FStop, *FDelete, *FGo, *FClose;
    QTableView* FGrid;
};
