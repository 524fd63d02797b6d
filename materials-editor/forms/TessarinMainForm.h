#pragma once
// Tessarin's main window: the grid of all materials, the composition of the current one, the field
// list that shows and hides columns, the language switch and the commands.

#include "CompoundSearch.h"
#include "MaterialsTableModel.h"
#include "TessarinSession.h"
#include "TessarinSettings.h"

#include "SettingsKeeper.h"

#include <QMainWindow>

#include <array>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableView;
class QSplitter;
class TIniFile;

class TfrmTessarin : public QMainWindow {
    Q_OBJECT
public:
    // session: open databases; ini: cont.ini (written as the user changes the settings, and on close).
    TfrmTessarin(TTessarinSession& session, TIniFile& ini, QWidget* parent = nullptr);
    ~TfrmTessarin() override;

    TMaterialsTableModel& Model() { return FModel; }
    TMaterialListLoader& Loader() { return FLoader; }
    TRecentConditions& Recent() { return FRecent; }
    int CurrentNumber() const;
    void SelectNumber(int number);
    // Stores a material handed over by another start ("-add"); the table is reloaded.
    TAddStatus AddFromCommandLine(const QString& material, QString& message);

    // The commands.
    void NewMaterial();
    void EditMaterial();
    void CopyMaterial();
    void DeleteMaterial();
    void SearchByCompound();
    void ShowAttenuation();
    void ShowPeriodicTable();
    void ShowCoefficient();
    void FindText();
    void SortOn(int column);
    void SwitchLanguage();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Runs a command; a failure is shown in a message and the table reloaded. False then.
    bool Guarded(const std::function<void()>& run);
    void SetTexts();
    void Reload(int selectNumber);
    void ShowComposition();
    void ApplyColumnVisibility();
    // Widens every shown column that is narrower than its title in the current language.
    void FitColumnTitles();
    QStringList ColumnTitles() const;
    // What the window shows of the settings, into cont.ini (EIniFileError when it cannot be written).
    void SaveSettings();

    TTessarinSession& FSession;
    TIniFile& FIni;
    TTessarinSettings FSettings;
    TMaterialsTableModel FModel;
    TMaterialListLoader FLoader;
    TRecentConditions FRecent;

    QSplitter* FSplitter = nullptr;
    QTableView* FGrid = nullptr;
    QGroupBox* FCompound = nullptr;
    QListWidget* FCompoundList = nullptr;
    QGroupBox* FFieldList = nullptr;
    std::array<QCheckBox*, kMaterialColumns> FFieldChecks{};
    QPushButton *FSearch, *FSearch2, *FNew, *FEdit, *FCopy, *FAds, *FMendel, *FClose, *FDelete, *FAbsEnergy;
    QPushButton *FColumnList, *FLanguage;
    // The settings saved as the user changes them; the last member, so that it goes first.
    TSettingsKeeper FKeeper{[this] { SaveSettings(); }};
};
