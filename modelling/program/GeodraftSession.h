#pragma once
// The state of the modelling program without its windows: settings, language, the databases
// folder and its links, the hardware and object lists, the table of suite programs, and the
// commands of the main form that start programs, switch or copy the databases folder and delete
// set-up records. Questions and messages go through the message facade (MessageBox.h), so every
// command runs in tests with scripted answers.

#include "DApplications.h"
#include "DatabasesFolder.h"
#include "IsoDataModule.h"
#include "IsoObjectsDataModule.h"
#include "LMaterialsDataModule.h"
#include "LanguageSwitch.h"
#include "LMeasurementPoint.h"
#include "GeodraftCommandLine.h"
#include "GeodraftPaths.h"
#include "GeodraftSettings.h"
#include "MainDB.h"
#include "SetupDeletion.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum class TRecordKind
{
    Detector,
    Analyzer,
    Collimator
};

// The main window the spectrum-analysis program that started this one publishes ("LumivaneMap"),
// or 0.
std::uint32_t ReadParentMapHandle();

// The detector editor's command line for a record: "DN=3", "DT=HPGe 1", "DE=1" (analyzer AN/AT/AE,
// collimator CN/CT/CE); nothing for no record (the editor then makes a new one).
QStringList EditorArguments(TRecordKind kind, const std::optional<TListedRecord>& record, bool edit);
// The response generator's: "DN=", "DT=" (without a detector left out), "VI=1", "CALC=0".
QStringList ResponseArguments(const std::optional<TListedRecord>& detector);
// The matrix generator's: the pair when both numbers are above 0, then "VI=0".
QStringList MatrixArguments(const std::optional<TListedRecord>& detector, const std::optional<TListedRecord>& analyzer);

struct TStartUpReport
{
    QString Folder;      // the databases folder in use
    bool Connected = false;
    QStringList Done;    // what start-up did to the folders, told to the user
    QStringList LinksWritten; // the links made to name the folder (missing or naming another place)
};

enum class TFolderChange
{
    Unchanged, // the same folder, or the switch was declined
    Switched,  // links and connections moved to the folder
    Failed,    // told; links and connections stay where they were
};

class TGeodraftSession : public QObject
{
    Q_OBJECT
public:
    explicit TGeodraftSession(TGeodraftPaths paths, QObject* parent = nullptr);

    const TGeodraftPaths& Paths() const { return FPaths; }
    TGeodraftSettings& Settings() { return FSettings; }
    TApplications& Applications() { return FApplications; }
    TGeodraftDatabases& Databases() { return FDatabases; }
    const TGeodraftCommandLine& CommandLine() const { return FCommandLine; }

    // Creation and first activation: settings, language, the databases folder (a missing or empty
    // one is offered the template databases, and the user is told what was done), the working copy
    // of the response matrices, links and connections, the lists.
    TStartUpReport StartUp(const QStringList& arguments);
    // Shutdown: matrices computed since the last switch go to the databases folder; settings saved.
    void Shutdown();
    // Saves the settings now, as every change of them does (the language, the databases folder,
    // the spectrum program here; the window's choices through its form), so that a program that
    // ends without its shutdown loses none. False when the file cannot be written (logged).
    bool SaveSettings();

    bool Russian() const { return FLanguage.Russian(); }
    // Qt's own texts (standard buttons, file dialogs ...) follow: the language object installs
    // Qt's Russian translation while it shows Russian.
    void SetRussian(bool russian);
    TLanguageSwitch& Language() { return FLanguage; }
    QString Text(const char* english, const char* russian) const;
    QString MissingFileText() const;

    // The data modules over the connected folder (renewed by every switch): the objects and
    // template databases with the materials, the materials with their attenuation data, the
    // nuclides (not connected when the folder has no nuclide database). Null before a connection.
    TIsoObjectsData* ObjectsData() { return FObjectsData.get(); }
    TMaterialsData* MaterialsData() { return FMaterialsData.get(); }
    TIsoData* NuclideData() { return FNuclideData.get(); }

    // The lists of the set-up panel, reloaded from the databases.
    void ReloadHardwareLists();
    // Reloads the lists only when the databases hold other records than they show (another
    // program changed them); true then (ListsChanged was sent).
    bool RefreshHardwareLists();
    const std::vector<TListedRecord>& DetectorList() const { return FDetectors; }
    const std::vector<TListedRecord>& AnalyzerList() const { return FAnalyzers; }
    const std::vector<TListedRecord>& CollimatorList() const { return FCollimators; }
    const std::vector<TListedRecord>& ObjectList() const { return FObjects; }

    // The databases folder field: a confirmed new folder. A folder without databases is offered
    // the template databases first.
    TFolderChange SwitchFolder(const QString& folder);
    // Additional > database copy without calculations; the message tells the outcome.
    bool CopyWithoutCalculations();
    bool MatricesChanged() const { return FMatricesChanged; }
    // Matrices computed since the last switch go to the databases folder that is left.
    void SaveComputedMatrices();

    // Suite programs. The detector editor is waited for and the lists reloaded afterwards.
    TStartResult EditRecord(TRecordKind kind, const std::optional<TListedRecord>& record, bool edit);
    TStartResult CalculateResponse(const std::optional<TListedRecord>& detector);
    TStartResult CalculateMatrix(const std::optional<TListedRecord>& detector, const std::optional<TListedRecord>& analyzer);
    TStartResult OpenMaterials(int material);
    TStartResult ShowSpectrum(const QString& spectrumFile);
    void SetSpectrumProgram(const QString& path);
    bool SpectrumProgramExists() const;

    // The outside object-creation library (KubrandDll beside the suite programs): its settings get
    // the language and the object, then its form runs over the main window (window: its handle).
    // A library that cannot be loaded or lacks its entry point is told; the lists are reloaded.
    void CreateObjectOutside(const std::optional<TListedRecord>& object, quintptr window);
    QString ObjectLibraryPath() const;

    // The automation start: the point of measurement and the names of its command line.
    bool Automation() const { return FCommandLine.Automation; }
    const TMeasurementPoint& MeasurementPoint() const { return FMeasurementPoint; }
    // Why the command line's point of measurement cannot be read; empty when it reads (or names
    // no point, "{}"). The automation run is refused then.
    const QString& MeasurementPointError() const { return FMeasurementPointError; }
    // The main window of the spectrum-analysis program that started Geodraft (its published
    // record "<program>Map"); 0 when another program started it.
    std::uint32_t ParentWindow() const { return FParentWindow; }

    // The detector text file (.in) of a detector at the path a save dialog chose (".in" added unless
    // the name ends with it), written whole or not at all: an old file stays when writing fails.
    // The material names are the materials database's English short names (a blank for a name no
    // single material has). Returns the path written; empty, and told, when nothing was.
    QString ExportDetectorInFile(const TListedRecord& detector, const QString& chosenPath);

    // Deletions: each asks first; true when something was deleted. Failures are told.
    bool DeleteDetector(const TListedRecord& detector);
    bool DeleteResponse(const TListedRecord& detector);
    bool DeleteAnalyzer(const TListedRecord& analyzer);
    bool DeleteCollimator(const QString& name);
    bool DeleteMatrix(const TListedRecord& detector, const TListedRecord& analyzer);
    bool DeleteObject(const TListedRecord& object);
    bool DeleteConfiguration(qint64 id, const QString& name);
    // The deletion over the current databases folder and both matrix folders.
    TSetupDeletion Deletion() const;

signals:
    void ListsChanged();
    void LanguageChanged();
    void FolderChanged(const QString& folder);
    // Around work that takes long (a matrix that must be copied): the windows show the wait cursor.
    void Busy(bool busy);
    // A line of progress of work that takes long (the import of a laboratory's Access files).
    void Progress(const QString& line);

private:
    bool Confirm(const QString& caption, const QString& text) const;
    void Tell(const QString& text) const;
    void Error(const QString& text) const;
    bool RunDeletion(const std::function<TDeletionResult(TSetupDeletion&)>& work);
    QString PrepareStartFolder(const QString& stored, QStringList& done);
    bool ImportAccessFiles(const QString& folder, QStringList& done);
    void ConnectObjectsDatabase();
    void ReadMeasurementPoint();

    TGeodraftPaths FPaths;
    TGeodraftSettings FSettings;
    TGeodraftCommandLine FCommandLine;
    TApplications FApplications;
    TGeodraftDatabases FDatabases;
    // The program's one interface language (Russian until the settings are read).
    TLanguageSwitch FLanguage{TFormLanguage::Russian};
    bool FMatricesChanged = false;
    // The working matrix folder before the first matrix request since the last switch.
    std::optional<TMatrixFolderState> FMatricesBefore;
    TMeasurementPoint FMeasurementPoint;
    QString FMeasurementPointError;
    std::uint32_t FParentWindow = 0;
    std::vector<TListedRecord> FDetectors, FAnalyzers, FCollimators, FObjects;
    // Declared after the databases they use, so they end first.
    std::unique_ptr<TMaterialsData> FMaterialsData;
    std::unique_ptr<TIsoData> FNuclideData;
    std::unique_ptr<TIsoObjectsData> FObjectsData;
};
