#pragma once
// The container editor's logic without a window: a standard container is picked from the
// Containers database, its wall widths may be changed, and accepting it writes the result files and
// stores it as an object of the Objects database. The editor keeps its choices in cont.ini.
//
// Everything the editor reads comes from its caller (TContainerEditorOptions): the databases
// folder, the language, the mode and the repeat file. It never reads the host program's command
// line and never ends the host. Numbers are read and written with explicit format settings; no
// process-wide format is touched.
//
// Files of the work folder (by default the folder of the suite's settings files):
//  - cont.ini: read at the start; on close the editor writes only its own keys: [ContConfig] NCont,
//    NameCont, HDet, DDet, [Common] Language, [BaseConfig] BaseName, BaseDir, MaterialName. Other
//    keys and sections stay as they were.
//  - repeat.txt (or the caller's repeat file): a container to start with instead of cont.ini.
//  - Distx.txt: optional x,y pairs for the energy list's Dist values.
//  - result2.txt, result.txt: written when the user accepts (ContainerResults.h), emptied when the
//    user cancels.

#include "CContainerDataModule.h"
#include "ContDM.h"
#include "ContParams.h"
#include "ContainerObject.h"
#include "SceneDescription.h"

#include "CContainers.h"
#include "LMaterials.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class TIsoObjectsData;

enum class TContainerEditorMode
{
    Normal,
    ReadOnly, // the walls cannot be edited or reloaded
    Write     // the container-list program may be started to maintain the Containers database
};

struct TContainerEditorOptions
{
    QString DatabasesFolder; // the Containers, Materials (and, unless given, Objects) databases
    QString WorkFolder;      // empty: the folder of the suite's settings files
    bool English = true;
    TContainerEditorMode Mode = TContainerEditorMode::Normal;
    QString RepeatFile;   // empty: <work folder>/repeat.txt when it exists
    QString ToolArgument; // passed to the container-list program
    QString ToolFolder;   // where the container-list program lies; empty: the program folder
};

class TContainerEditorSession
{
public:
    static constexpr int kDefaultKit1Container = 177;
    static constexpr int kDefaultKit3Container = 64;
    static constexpr double kDefaultDetectorDistance = 100; // cm

    // objects: the program's Objects module (not owned); nullptr: the editor opens the Objects
    // database of the databases folder when it stores.
    explicit TContainerEditorSession(TContainerEditorOptions options, TIsoObjectsData* objects = nullptr);
    ~TContainerEditorSession();
    TContainerEditorSession(const TContainerEditorSession&) = delete;
    TContainerEditorSession& operator=(const TContainerEditorSession&) = delete;

    // Connects the databases and loads the start container: from the repeat file, else from
    // cont.ini, else the default container of kit 1 (with the detector at 100 cm). False with the
    // reason in error when the databases cannot be opened.
    bool Start(QString& error);

    const TContainerEditorOptions& Options() const { return FOptions; }
    bool English() const { return FOptions.English; }
    QString WorkFolder() const;
    const TContParams& Params() const { return FParams; }
    int ContainerNumber() const { return FContainerNumber; }
    int SelectedKit() const { return FKit; } // 1 or 3
    int KitContainer(int kit) const { return kit == 1 ? FKit1Number : FKit3Number; }
    const TContainer& Container() const { return FContainer; }
    const TMaterialList& Materials() const { return FMaterials; }
    // The object of the current values; Root is null when they make none.
    const TContainerObject& Object() const { return FObject; }
    // The preview of that object (ContainerScene.h); empty when there is none.
    const scene::TSceneDescription& Scene() const { return FScene; }
    const std::vector<TDistanceRow>& EnergyTable() const { return FEnergyTable; }
    // Warnings gathered since the last call (a container or material that is missing, a repeat
    // file or Distx.txt that could not be read), for the window to show.
    QStringList TakeWarnings();

    // The groups and containers of kit 1 or 3 for the menus.
    std::vector<TContainerGroup> Menu(int kit);
    // A container of the menus: it becomes the remembered container of the selected kit.
    void ChooseContainer(int number);
    // The kit buttons: the remembered container of that kit.
    void SelectKit(int kit);
    // Reloads the container from the database, keeping the detector height.
    void RestoreDefault();

    bool Editing() const { return FEditing; }
    void SetEditing(bool editing);
    // A wall edit left with text (either '.' or ',' as decimal separator). Empty text: nothing
    // changes (the window shows the stored width again) and None. A text that is no number: the
    // width stays and BadWidth. Otherwise the width is taken, R recomputed and the problem of
    // Validate given; the object follows the values whenever they make one.
    TContainerProblem SetWallWidth(int k, const QString& text);

    enum class TAcceptResult
    {
        Stored,   // the result files are written and the object is stored
        Declined, // the result files are written; the user chose not to store the object
        Failed    // nothing stored; error says why (the editor stays open)
    };
    // OK: the result files, then the question whether to store (or, for a name already stored,
    // overwrite) the object, asked through MessageBox.
    TAcceptResult Accept(QString& error);
    // Cancel: empties the result files. False with the reason when they cannot be written.
    bool Cancel(QString& error);
    // On close: the editor's own keys of cont.ini. False with the reason when it cannot be saved.
    bool SaveSettings(QString& error);

    // The container-list program (Tarvick) of the tool folder, or empty when it is not there.
    QString ToolProgram() const;
    // Closes the databases while the container-list program runs, and reopens them after.
    void Disconnect();
    bool Reconnect(QString& error);

    QString SettingsFile() const;

private:
    bool ReadSettings();
    bool ReadRepeatFile(const QString& file);
    bool LoadContainer();
    void LoadDefault();
    void BuildEnergyTable();
    void RebuildObject();
    TIsoObjectsData& Objects();
    std::optional<int> FindMaterial(const QString& name, TMaterial& material);

    TContainerEditorOptions FOptions;
    TIsoObjectsData* FObjects;
    std::optional<TDbConnection> FOwnObjectsDb;
    std::unique_ptr<TIsoObjectsData> FOwnObjects;
    TContainerBases FBases;
    TDM FDM;
    std::unique_ptr<TContainerDataModule> FData;

    TContParams FParams;
    TContainer FContainer;
    TMaterialList FMaterials; // one per wall
    TContainerObject FObject;
    scene::TSceneDescription FScene;
    std::vector<TDistanceRow> FEnergyTable;
    QStringList FWarnings;
    int FContainerNumber = 0;
    int FKit1Number = kDefaultKit1Container;
    int FKit3Number = kDefaultKit3Container;
    int FKit = 1;
    bool FKeepHeights = false;
    bool FEditing = false;
};
