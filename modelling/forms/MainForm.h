#pragma once
// Geodraft's main form: the set-up panel with the detector, analyzer and collimator lists and their
// commands, the object page, the databases tool bar with the databases folder, the menus, and the
// places of the set-up scene, the sources, the configurations and the results. The form is thin:
// every command is a call of the session (GeodraftSession.h).

#include "GeodraftSession.h"
#include "ModellingRun.h"
#include "SetupChoice.h"
#include "SettingsKeeper.h"

#include <QMainWindow>

#include <optional>

class QAction;
class QActionGroup;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QComboBox;
class QLabel;
class QToolBar;
class TSetupPanels;
class TResultsPage;
class TResultsPageLink;

class TForm2 : public QMainWindow
{
    Q_OBJECT
public:
    explicit TForm2(TGeodraftSession& session, QWidget* parent = nullptr);

    TGeodraftSession& Session() { return FSession; }
    // The set-up panels: the object's parts, configurations, sources and the set-up scene.
    TSetupPanels* SetupPanels() const { return FSetup; }
    // The efficiency page: the results grid and the simulated spectra.
    TResultsPage* ResultsPage() const { return FResults; }

    // The first activation after the session's start-up: the stored layout and selections, the
    // lists, the language.
    void FirstActivation();
    void ApplyLanguage();

    std::optional<TListedRecord> SelectedDetector() const;
    std::optional<TListedRecord> SelectedAnalyzer() const;
    std::optional<TListedRecord> SelectedCollimator() const;
    std::optional<TListedRecord> SelectedObject() const;

    // Commands of the menus and buttons (also driven by tests).
    void TBRusClick(bool russian);
    void TBItem1Click();
    void EditRecordClick(TRecordKind kind, bool edit);
    void btnResponseClick();
    void btnMatrixClick();
    void btnDeleteDetectorClick();
    // The selected detector written as a detector text file where the user chooses.
    void btnSaveIniClick();
    void btnDeleteAnalyzerClick();
    void btnDeleteCollimatorClick();
    void btnDeleteMatrixClick();
    void DelBtnClick();
    void acMaterialExecute();
    void TBDBCopyWithoutCalcClick();
    // The databases folder field: a confirmed entry (Enter or the browse dialog).
    void JvSetDBConfirmed(const QString& folder);
    void HAboutClick();
    // Objects > Edit/Create: an object made outside the template editor (or a new one) goes to the
    // outside object-creation program.
    void CreateBtnClick();
    // Objects > Template > Container: the container editor on the databases folder; the object it
    // stores shows in the lists.
    void TBContClick();
    // Objects > Template > a kind (0 .. 14, the menu's order): the template editor on a new object.
    void TemplateClick(int kind);
    // Objects > Calculate the efficiency: the run of the set-up on the form; Result.efr is opened
    // in the efficiency program when it holds efficiencies. (MainFormRun.cpp)
    TRunOutcome RaschClick();
    // The rows of a modelling run that was killed (its journal left in the databases folder) are
    // removed, and the user told; at the first activation and after a folder switch.
    void CleanInterruptedRuns();
    // The current Result.efr in the efficiency program.
    void BtView1Click();
    QString ResultFile() const;

    // The spectrometer of the set-up (SpectrBox): a detector with a computed response, in the
    // generate-spectra mode with an analyzer whose matrix is at hand.
    const std::vector<TSpectrometerEntry>& Spectrometers() const { return FSpectrometers; }
    std::optional<TListedRecord> SpectrometerDetector() const;
    // The spectrometer's analyzer in the generate-spectra mode; nothing otherwise.
    std::optional<int> SpectrometerAnalyzer() const;
    bool GenerateSpectra() const;
    // What other programs changed shows: the lists when their records changed, the spectrometers
    // when a response or a matrix came or went. Runs at every activation and when a program
    // started alongside (the response or matrix program) ends.
    void RefreshLists();
    // Double click in SpectrBox: asks for the chosen detector's new name, then renames it.
    void SpectrBoxDblClick();
    // Renames the chosen detector in the Detectors database; the lists follow, the same entry
    // stays chosen. A name that is empty or another detector's is told and changes nothing.
    bool RenameSpectrometerDetector(const QString& name);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Every activation reads the spectrum program's analysis configurations again.
    void changeEvent(QEvent* event) override;

private:
    void BuildMenus();
    void BuildToolBars();
    QWidget* BuildSetupPanel();
    QWidget* BuildObjectPages();
    QWidget* BuildScenePlace();
    void FillLists();
    // The set-up panel's own part of the form (MainFormSetup.cpp).
    void BuildSpectrometerBox(QToolBar* bar);
    void FillSpectrometerList();
    void SpectrBoxClick();
    void ConnectCameraTargets();
    // The smallest size that keeps the detector's placement and a usable scene in view.
    void UpdateMinimumSize();
    void DetBoxClick();
    void ListAnalClick();
    void UpdateSpectrumProgram();
    void Busy(bool busy);
    // A record's state that could not be read because its database server is away: told (once per
    // command) and shown in the status bar.
    void TellUnreadable(const std::exception& error);
    void UpdateObjectCommands();
    void UpdateRecordCommands();
    // Opens the template editor on a kind, for a new or a stored object; the lists follow.
    void EditTemplate(int kind, std::optional<int> object);
    void SaveToolbarLayout();
    void KeepSettings();
    void AttachRunActions();
    static std::optional<TListedRecord> Selected(const QListWidget* list, const std::vector<TListedRecord>& records);

    TGeodraftSession& FSession;
    bool FFilling = false;
    TSetupPanels* FSetup = nullptr;
    TResultsPage* FResults = nullptr;
    TResultsPageLink* FResultsLink = nullptr;
    std::vector<TSpectrometerEntry> FSpectrometers;
    // The chosen detector, collimator and object to the set-up panels.
    void ChooseSetup();

    QListWidget* ListDet = nullptr;
    QListWidget* ListAnal = nullptr;
    QListWidget* ListColl = nullptr;
    QListWidget* ObjBox = nullptr;
    QTreeWidget* TreeConfig = nullptr;
    QTabWidget* SetupTabs = nullptr;
    QPushButton* btnResponse = nullptr;
    QPushButton* btnMatrix = nullptr;
    QPushButton* btnDeleteMatrix = nullptr;
    QLineEdit* JvSetDB = nullptr;
    QComboBox* SpectrBox = nullptr;
    QComboBox* Conf_L = nullptr;
    QAction* TBRus = nullptr;
    QAction* TBeng = nullptr;
    QAction* TBItem1 = nullptr;
    QAction* acObjCreate = nullptr;
    QAction* acDelObj = nullptr;
    QAction* acMaterial = nullptr;
    QAction* acViewSpe = nullptr;
    QMenu* TBLang = nullptr;
    QLabel* FStatusFolder = nullptr;
    // The window's choices (placement, tool bars, the lists' selection ...) saved as they change;
    // the last member, so that it goes first.
    TSettingsKeeper FKeeper{[this] { KeepSettings(); }};
};
