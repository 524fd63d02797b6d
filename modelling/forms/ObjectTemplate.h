#pragma once
// The template editor window: the page of one template kind (dimensions, content level or source
// position, layers, materials with their densities, part names) on the left, the object in three
// dimensions on the right, Save and Cancel. The page's logic lives in TTemplateEditor
// (modelling/templates); this window shows its fields, passes the user's input to it and shows
// its preview.
//
// The modelling program opens it with EditObjectTemplate: on a new object of a kind, or on a
// stored object made from a template.

#include "SceneView.h"
#include "SettingsKeeper.h"
#include "TemplateEditor.h"

#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTableWidget;
class TDbConnection;
class TIsoObjectsData;
class TfrmObjTemplateAddLayer;

struct TTemplateEditorSetup
{
    TDbConnection* Materials = nullptr; // the Materials database (required)
    TIsoObjectsData* Objects = nullptr; // the Objects database with its Patterns connection (required)
    QString SettingsFile;               // the program's settings file; empty: nothing is kept
    TEditorLanguage Language = TEditorLanguage::English;
};

// Opens the editor modally on a new object of kind (0 .. 14) or, with objectNumber, on that stored
// object. True when the user saved the object; savedObject then holds its N_Object. A kind or
// object that cannot be opened is reported to the user (MessageBox) and gives false.
bool EditObjectTemplate(QWidget* parent, const TTemplateEditorSetup& setup, int kind,
                        std::optional<int> objectNumber = std::nullopt, int* savedObject = nullptr);

class TfrmObjectTemplate : public QDialog
{
    Q_OBJECT
public:
    // ETemplateError for a kind outside 0 .. 14; std::invalid_argument without the databases.
    TfrmObjectTemplate(const TTemplateEditorSetup& setup, int kind, QWidget* parent = nullptr);
    ~TfrmObjectTemplate() override;

    // Shows a stored object; false with the reason when it cannot be read.
    bool OpenObject(int nObject, QString* error = nullptr);

    TTemplateEditor& Editor() { return *FEditor; }
    scene::TSceneView& View() { return *FView; }
    TfrmObjTemplateAddLayer& LayerDialog() { return *FLayerDialog; }
    int SavedObjectNumber() const { return FSaved ? FEditor->SavedObjectNumber() : -1; }
    bool Saved() const { return FSaved; }

    // Shows the editor's values again after a change made on it directly.
    void Refresh() { Fill(); }
    // The buttons' work, for the window and for tests.
    void Save();
    void AddLayer();
    void EditLayer();
    void DeleteLayer();

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct TFieldWidgets
    {
        QLabel* Caption = nullptr;
        QWidget* Editor = nullptr;
        QSlider* Slider = nullptr;
    };

    QWidget* BuildPage();
    QGroupBox* BuildGroup(TFieldGroup group, const QString& objectName);
    QWidget* BuildLayers();
    void AddField(const TFieldSpec& f, class QGridLayout* grid, int& row);
    // The caption a field's label shows when it is asked (the field's name in a warning).
    std::function<QString()> FieldCaption(const QString& name) const;
    void Commit(const QString& name, const QVariant& value, bool leave);
    void Fill();
    // tell: a file that cannot be written is told (at the close), else logged.
    void WriteSettings(bool tell = true);
    QString LayerName(const char* part) const;

    TTemplateEditorSetup FSetup;
    std::unique_ptr<TTemplateMaterials> FMaterials;
    std::unique_ptr<TTemplateEditor> FEditor;
    std::map<QString, TFieldWidgets> FWidgets;
    std::map<TFieldGroup, QGroupBox*> FGroups;
    QLineEdit* FName = nullptr;
    QLineEdit* FSlices = nullptr;
    QLabel* FProblem = nullptr;
    scene::TSceneView* FView = nullptr;
    QTableWidget* FLayerGrid = nullptr;
    QGroupBox* FLayerGroup = nullptr;
    std::vector<QPushButton*> FLayerButtons;
    TfrmObjTemplateAddLayer* FLayerDialog = nullptr;
    bool FFilling = false;
    bool FSaved = false;
    // The values the editor keeps, saved as they change; the last member, so that it goes first.
    TSettingsKeeper FKeeper{[this] { WriteSettings(false); }};
};
