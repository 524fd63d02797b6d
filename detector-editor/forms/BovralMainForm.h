#pragma once
// Bovral's main form: three pages (detector, collimator, analyzer) over the session, with the menu of
// record commands, the value edits of every dimension, the layer materials with their colours, and
// the area where the cross-section views go. The form fills itself from the session in one place
// (Refresh) and changes nothing but through it.

#include "BovralSession.h"
#include "CrossSectionLayout.h"

#include "SettingsKeeper.h"
#include "WindowPlacement.h"

#include <QColor>

#include <QMainWindow>

#include <functional>
#include <map>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QGroupBox;

namespace bovral {

class TValueEdit;
class TUpDown;
class TCrossSectionView;

// Asks for a colour with the current one preselected; a cancelled choice gives the preselected colour.
using TColorChooser = std::function<QColor(const QColor& current, QWidget* parent)>;
// Asks for a detector text file to read (save false) or to write (save true, suggested name given);
// an empty text when the user cancels.
using TFileChooser = std::function<QString(bool save, const QString& suggested, QWidget* parent)>;

enum class TListFunction
{
    Load,
    SaveAs,
    Delete
};

class TBovralMainForm final : public QMainWindow
{
    Q_OBJECT
public:
    // placementFile: the settings file with the window's placement line ("Bovral.ini").
    TBovralMainForm(TBovralSession& session, QString placementFile, QWidget* parent = nullptr);
    ~TBovralMainForm() override;

    TBovralSession& Session() { return FSession; }
    // The first activation: messages about requested records and the pages offered.
    void FirstActivation();
    void ShowPage(TRecordKind kind);
    // Opens a list form of the kind (it disables this form until it closes); returns it.
    QWidget* OpenList(TRecordKind kind, TListFunction function);
    // Opens the layer material editor of the layer.
    QWidget* OpenMaterialEditor(TLayerKey key);
    void Save(TRecordKind kind);
    void NewRecord(TRecordKind kind);
    void Refresh();
    // Opens the about box (it disables this form until it closes); returns it.
    QWidget* OpenAbout();
    // A click on a layer's colour swatch: the colour dialog, then the record takes the new colour.
    void ChooseColor(TSwatch swatch);
    void SetColorChooser(TColorChooser chooser) { FColorChooser = std::move(chooser); }
    void SetFileChooser(TFileChooser chooser) { FFileChooser = std::move(chooser); }
    TCrossSectionView* DetectorView() const { return FDetectorView; }
    TCrossSectionView* CollimatorView() const { return FCollimatorView; }
    const TViewState& ViewState() const { return FViewState; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu();
    QWidget* BuildDetectorPage();
    QWidget* BuildCollimatorPage();
    QWidget* BuildAnalyzerPage();
    QWidget* ValueGrid(std::initializer_list<TEditField> fields);
    QWidget* LayerGroup(std::optional<TLayerKey> key, std::initializer_list<TSwatch> swatches, const TText& caption);
    QWidget* ViewPanel(TCrossSectionView* view, const char* const (&buttons)[3]);
    void HoverLabel(bool detectorPage, std::optional<TEditField> field);
    void ViewClicked(bool detectorPage);
    void FitVisibleView();
    QString LabelText(TEditField field) const;
    QWidget* RecordHeader(TRecordKind kind, QComboBox* type);
    // Takes the typed text of the field: false when it was refused (the stored value is back and the
    // reason shown).
    bool Commit(TEditField field);
    void StepField(TEditField field, int direction);
    void Restore(TEditField field);
    // Says why a value of the section was refused (an empty text clears the message).
    void ShowRefusal(TSection section, const QString& text);
    QLabel* RefusalLabel(TSection section);
    void OpenLoad(TRecordKind kind);
    void ImportIn();
    void ExportIn();
    void SetTexts();
    QString T(const TText& text) const { return FSession.Language()(text); }

    TBovralSession& FSession;
    QString FPlacementFile;
    bool FRefreshing = false;
    TPageLayout FLayout;

    QTabWidget* FPages = nullptr;
    QComboBox* FDetectorType = nullptr;
    QComboBox* FCollimatorType = nullptr;
    QStackedWidget* FDetectorDims = nullptr;
    QStackedWidget* FDetectorMaterials = nullptr;
    QStackedWidget* FCollimatorDims = nullptr;
    QStackedWidget* FCollimatorMaterials = nullptr;
    std::map<TEditField, TValueEdit*> FEdits;
    std::map<TEditField, TUpDown*> FUpDowns;
    std::map<TEditField, QLabel*> FCaptions;
    std::map<TSection, QLabel*> FRefusals; // under each page's edits
    std::map<TSwatch, QLabel*> FSwatches;
    std::map<TLayerKey, QLabel*> FLayerNames;
    std::map<TLayerKey, QPushButton*> FLayerButtons;
    std::map<QWidget*, TText> FTexts; // labels, buttons and group boxes with fixed texts
    std::map<QAction*, TText> FActionTexts;
    std::map<QMenu*, TText> FMenuTexts;
    struct TSectionWidgets
    {
        QLabel* Name = nullptr;
        QPushButton* Load = nullptr;
        QPushButton* Save = nullptr;
        QPushButton* SaveAs = nullptr;
        QMenu* Menu = nullptr;
        QAction* SaveAction = nullptr;
        QAction* DeleteAction = nullptr;
    };
    std::array<TSectionWidgets, 3> FSectionWidgets;
    QTabWidget* FDetectorTabs = nullptr;
    QTabWidget* FCollimatorTabs = nullptr;
    TViewState FViewState;
    TCrossSectionView* FDetectorView = nullptr;
    TCrossSectionView* FCollimatorView = nullptr;
    TViewCode FShownDetectorView = ViewCoaxial;
    TViewCode FShownCollimatorView = ViewCollimator1;
    TColorChooser FColorChooser;
    TFileChooser FFileChooser;
    QAction* FRussian = nullptr;
    QAction* FEnglish = nullptr;
    // The placement saved as the user moves the window; the last member, so that it goes first.
    TSettingsKeeper FKeeper{[this] { WritePlacementFile(FPlacementFile, WWindowPlacement(*this)); }};
};

} // namespace bovral
