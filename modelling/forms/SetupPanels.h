#pragma once
// The set-up panels of Geodraft's main form: the parts of the chosen object (tree VST, or the
// containers in VSTNew for layered templates), its stored configurations (ConfList), the sources
// (VSTEnergySpectra) and the three-dimensional set-up with the detector's placement (Panel2 with
// GLViewer and DetGroup). The state lives in the set-up classes without widgets (ObjectSetup.h,
// SourceList.h, DetectorPlacement.h, SetupScene.h); these widgets show it and pass commands on.
// Messages go through the message facade (MessageBox.h).

#include "DetectorPlacement.h"
#include "GeodraftSession.h"
#include "ObjectSetup.h"
#include "SetupChoice.h"
#include "SetupScene.h"
#include "SourceList.h"

#include <QObject>
#include <QTreeWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSlider;
class QStackedWidget;
class QWidget;
namespace scene {
class TSceneView;
}

// A tree that takes sources dragged from the sources tree: a drop on a row attaches, a drop on
// the empty area clears the current row's source.
class TSourceDropTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TSourceDropTree(QWidget* parent = nullptr);
    QWidget* DragSource = nullptr;

signals:
    // row: the row under the drop (-1: the empty area).
    void SourceDropped(int row);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// What the camera of the set-up scene looks at and moves around.
enum class TCameraTarget
{
    Object,   // the object's root part
    Table,    // the work table
    Detector, // the detector's model, following it
};

class TSetupPanels : public QObject
{
    Q_OBJECT
public:
    TSetupPanels(TGeodraftSession& session, QWidget* form);
    ~TSetupPanels() override;

    // The widgets, created once, for the form's layout.
    QWidget* PartsBox();
    QWidget* ConfigBox();
    QWidget* SourceBox();
    QWidget* ScenePlace();
    // Connects the form's source and object-file actions (found by name) to the commands.
    void AttachActions();
    void ApplyLanguage();

    // The set-up chosen on the form: reloads the object's parts, configurations, preview and
    // placement. Nothing chosen empties them.
    // analyzer: in the generate-spectra mode, the spectrometer's analyzer (only its results count).
    void ChooseSetup(const std::optional<TListedRecord>& detector, const std::optional<TListedRecord>& collimator,
                     const std::optional<TListedRecord>& object, std::optional<int> analyzer = std::nullopt);
    void ChooseConfiguration(int row);
    // Shows the stored configuration of that Config row on the chosen set-up: its row in ConfList
    // when listed there, otherwise (a configuration without results of its own, which ConfList
    // does not list) its placement, view and sources from its row alone.
    void RestoreConfiguration(qint64 id);
    // The sources of the Objects database (after a connection or folder switch).
    void ReloadSources();

    // Commands (also driven by tests).
    void DropSource(bool onContainers, int row);
    void RemoveSourcesOfSelection();
    void AddSource(int mode);
    void EditSource();
    void DeleteSelectedSources();
    bool ImportSourceFile(const QString& fileName);
    bool ImportObjectFile(const QString& fileName);
    bool ExportObjectFile(const QString& fileName);
    void SetView(TDetectorView view);
    void SetCentreOrigin(bool centre);
    void SetOffset(int axis, double cm);
    void DetectorOpposite();
    void SetAimed(bool aimed);
    // The model file of the detector the user chose (empty: the one supplied in the media folder
    // for the detector's type and collimator, or none: the detector drawn from its dimensions).
    void SetDetectorModelFile(const QString& file);
    void SetCameraTarget(TCameraTarget target);
    TCameraTarget CameraTarget() const { return FCameraTarget; }
    // The point the camera target names in the current scene.
    scene::TVec3 CameraTargetPoint() const;
    // Deletes the configuration chosen in ConfList with its results and its source group (asking
    // first); the configurations are listed again. False when nothing was deleted.
    bool DeleteConfiguration();
    // What the set-up was chosen with.
    const std::optional<TListedRecord>& ChosenDetector() const { return FDetector; }
    const std::optional<TListedRecord>& ChosenCollimator() const { return FCollimator; }
    const std::optional<TListedRecord>& ChosenObject() const { return FObject; }
    std::optional<int> ChosenAnalyzer() const { return FAnalyzer; }
    // The object is of a template drawn from its own record (cone, pipe, cistern, duct, angle bar,
    // double tee, exponential plate) and that record is missing: its layers and depth profile are
    // not known, so a run must not share a source over them.
    bool TemplateRecordMissing() const;
    // Where users put the model files of the detectors, <suite folder>/media.
    QString MediaFolder() const;
    // The warning shown under the parts (a part, template or model that could not be shown).
    QString Warning() const;

    const TObjectSetup& Setup() const { return FSetup; }
    // The material (N_Matter) of the part clicked last in the parts tree; 0 before any click.
    int ClickedMaterial() const { return FClickedMaterial; }
    const TSourceList& Sources() const { return FSources; }
    const TDetectorPlacement& Placement() const { return FPlacement; }
    const TDetectorShape& DetectorShape() const { return FShape; }
    const TSetupScene& Scene() const { return FScene; }
    const std::vector<TConfigEntry>& Configurations() const { return FConfigs; }
    QString LastError() const { return FError; }
    scene::TSceneView* View() const { return FView; }
    QTreeWidget* SourcesTree() const { return FSourcesTree; }
    QTreeWidget* PartsTree() const { return FParts; }
    QTreeWidget* ContainersTree() const { return FContainers; }

    // The Config row whose placement and sources are shown; 0 while none is.
    qint64 ShownConfiguration() const { return FShownConfig; }

signals:
    // An object was imported or made in the template editor: the form reloads its object list and
    // selects the new object.
    void ObjectImported(int nObject);
    // A set-up choice or a configuration choice: the configuration now shown (0: none).
    void ConfigurationShown(qint64 id);

private:
    QString Text(const char* english, const char* russian) const { return FSession.Text(english, russian); }
    // The placement, view and sources of a stored Config row, then the trees and the scene.
    void ShowStoredConfiguration(qint64 id);
    void FillPartTrees();
    void FillSourcesTree();
    void ShowPlacement();
    void Rebuild();
    void ShowWarning();
    void UpdateSourceCommands();
    void MarkObjectsWithResults(const QSet<int>& objects);
    int SelectedSourceIndex() const;
    std::vector<int> SelectedRows(QTreeWidget* tree) const;
    void Tell(const QString& text, bool error = true) const;
    // A place where a body of the detector would stand in the object: told (what meets what, the
    // nearest offset at which nothing does), and the detector stays where it was.
    bool Refused(const TDetectorPlacement& proposed, bool aimed) const;
    // The detector touching the object beside or above it, moved back as far as its collimator
    // reaches beyond its cap.
    void PlaceTouching(TDetectorView view);

    TGeodraftSession& FSession;
    QWidget* FForm;
    TObjectSetup FSetup;
    TSourceList FSources;
    TDetectorPlacement FPlacement;
    TDetectorShape FShape;
    TSetupScene FScene;
    std::unique_ptr<TObjectTemplate> FTemplate;
    std::vector<TConfigEntry> FConfigs;
    std::vector<int> FHidden;
    int FHighlighted = -1;
    int FClickedMaterial = 0;
    int FPattern = 0;
    bool FAimed = false;
    bool FUpdating = false;
    QString FError;
    QString FModelFile;          // chosen by the user; empty: the media folder's
    QSet<QString> FFailedModels; // model files the view could not read
    QString FModelWarning;
    std::optional<TListedRecord> FDetector, FCollimator, FObject;
    std::optional<int> FAnalyzer;
    TCameraTarget FCameraTarget = TCameraTarget::Object;
    int FConfigRow = -1; // the configuration shown, in FConfigs
    qint64 FShownConfig = 0;

    QWidget* FPartsBox = nullptr;
    QStackedWidget* FPageVST = nullptr;
    TSourceDropTree* FParts = nullptr;
    TSourceDropTree* FContainers = nullptr;
    QLabel* FPartsWarning = nullptr;
    QWidget* FConfigBox = nullptr;
    QListWidget* FConfList = nullptr;
    QWidget* FSourceBox = nullptr;
    QTreeWidget* FSourcesTree = nullptr;
    QWidget* FScenePlace = nullptr;
    scene::TSceneView* FView = nullptr;
    QRadioButton* FSide = nullptr;
    QRadioButton* FAbove = nullptr;
    QRadioButton* FCentre = nullptr;
    QRadioButton* FLeft = nullptr;
    QLineEdit* FEdits[3] = {};
    QLabel* FAxisLabels[3] = {};
    QSlider* FSliders[3] = {};
    QCheckBox* FAim = nullptr;
    QLabel* FDistance = nullptr;
};
