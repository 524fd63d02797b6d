#pragma once
// The container editor window: a standard container is picked from the kits' menus, its walls are
// shown (and, when allowed, their widths changed) beside a three-dimensional preview of the nested
// cylinders, and OK writes the result files and stores the container as an object. The logic lives
// in TContainerEditorSession; this window only shows it and passes the user's commands on.
//
// The modelling program opens it with ExecuteContainerEditor.

#include "ContainerEditorSession.h"
#include "SettingsKeeper.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolButton;
class TIsoObjectsData;
namespace scene {
class TSceneView;
}

// Opens the container editor modally on the options' databases folder. objects: the program's
// Objects module (not owned), or nullptr for the Objects database of that folder. Returns whether
// an object was stored. When the databases cannot be opened it says so and returns false.
bool ExecuteContainerEditor(const TContainerEditorOptions& options, TIsoObjectsData* objects = nullptr,
                            QWidget* parent = nullptr);

class TFormCont : public QDialog
{
    Q_OBJECT
public:
    // session: started (TContainerEditorSession::Start), outlives the window.
    explicit TFormCont(TContainerEditorSession& session, QWidget* parent = nullptr);

    bool Stored() const { return FStored; }
    TContainerEditorSession& Session() { return FSession; }
    scene::TSceneView* Preview() { return FViewer; }

    // The commands of the controls.
    void ChooseContainer(int number);
    void SelectKit(int kit);
    void RestoreDefault();
    void SetEditing(bool editing);
    // Leaving wall edit k (1 .. 9); false when its value was refused (the focus goes back to it).
    bool CommitWall(int k);
    void Ok();
    void Cancel();
    void StartContainerList();
    // The menu of kit 1 or 3.
    QMenu* KitMenu(int kit) { return kit == 1 ? FMenu1 : FMenu3; }

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    void KeepSettings();
    void BuildMenus();
    void ShowParams();
    void ShowEditing();
    void ShowWarnings();
    void ShowScene();
    QString Text(int id) const;

    TContainerEditorSession& FSession;
    bool FStored = false;
    bool FClosing = false;
    bool FCommitting = false;
    bool FShownWarnings = false;

    QRadioButton *FKit1 = nullptr, *FKit3 = nullptr;
    QLineEdit* FSetType = nullptr;
    QToolButton* FMenuDown = nullptr;
    QMenu *FMenu1 = nullptr, *FMenu3 = nullptr;
    QLabel* FKitName = nullptr;
    std::array<QLabel*, kMaxContainerWalls> FWallLabels{};
    std::array<QLineEdit*, kMaxContainerWalls> FWallEdits{};
    QCheckBox* FEditParams = nullptr;
    QPushButton *FDefault = nullptr, *FAddCont = nullptr;
    QLabel *FR = nullptr, *FH = nullptr, *FCavityHeight = nullptr, *FHeightToCavity = nullptr;
    scene::TSceneView* FViewer = nullptr;
    QPushButton *FOk = nullptr, *FCancel = nullptr;
    // The editor's choices saved as they change; the last member, so that it goes first.
    TSettingsKeeper FKeeper{[this] { KeepSettings(); }};
};
