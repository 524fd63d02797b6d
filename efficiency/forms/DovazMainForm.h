#pragma once
// The Dovazovizi main window: a frame of actions, the view-mode bar and the status bar over a
// TDovazSession and its message exchange. The trees, the plot and the dialogs of the calculation
// live in their own forms.

#include "DovazLanguage.h"
#include "DovazMainActions.h"
#include "DovazSession.h"
#include "EfOptions.h"
#include "EfSmallDialogsForm.h"

#include "SettingsKeeper.h"

#include <QMainWindow>

#include <array>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QWidget;

namespace dovaz {

class TDovazExchange;
class TDovazPlot;
class TLinesTree;
class TManualPage;
class TSourcesTree;
class TFrmZones;
class TToolColumn;

// File dialogs over QFileDialog.
class TDovazFileDialogs final : public TDovazDialogs {
public:
    TDovazFileDialogs(QWidget* parent, TDovazSession& session, const TDovazLanguage& language)
        : TDovazDialogs(parent, session), FParent(parent), FLanguage(language)
    {
    }
    QStringList OpenFiles(const QString& dir) override;
    std::optional<TSaveChoice> SaveEfr(const QString& dir, const QString& proposedName) override;
    std::optional<TSaveChoice> SaveEfa(const QString& dir, const QString& proposedName) override;
    QString OpenSourceFile(const QString& dir) override;

private:
    QWidget* FParent;
    const TDovazLanguage& FLanguage;
};

class TFrmEffEngine final : public QMainWindow {
    Q_OBJECT
public:
    // exchange may be null (no messages: the start calibration and apply actions stay disabled).
    TFrmEffEngine(TDovazSession& session, TDovazExchange* exchange, QWidget* parent = nullptr);
    ~TFrmEffEngine() override;

    // Fills the window from the session (caption, view mode, status, trees, plot, actions).
    void Refresh();

    TMainActions& Actions() { return *FActions; }
    TDovazPlot* Plot() const { return FPlot; }
    TLinesTree* LinesTree() const { return FLines; }
    TSourcesTree* SourcesTree() const { return FSources; }
    TManualPage* ManualPage() const { return FManual; }
    // The actions of the window by their names (tests and scripts trigger them).
    QAction* ActionNamed(const QString& name) const;
    // The language of the window's texts; switching it sets them all again.
    TDovazLanguage& Language() { return FLanguage; }
    // What the preferences apply to this window (columns, source pages, the view, the language).
    TPreferencesHost PreferencesHost();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // An action named name whose text follows the language.
    QAction* AddAction(const QString& name, QString TDovazTexts::*text, const QKeySequence& shortcut = {});
    QAction* AddAction(const QString& name, QString TMainTexts::*text, const QKeySequence& shortcut = {});
    void BuildForm();
    // The calculation, trees, plot, tool column and their menus (DovazMainFormView.cpp).
    void BuildView();
    void BuildMenus();
    void RefreshView();
    void UpdateActions();
    void LinesFocusChanged();
    // The status texts of the focused section in the language in force.
    void FocusTexts();
    void CalculateFromSources();
    void CalculateManually();
    // A measurement arrived: the manual page starts afresh and the declared sources are calculated.
    void NewMeasurement();
    // The zones window exists exactly while the calculation is approximated.
    void SyncZonesDialog();
    void EnsureZonesDialog();
    // The zones window again in the language of the settings, where it was.
    void RebuildZonesDialog();
    // The source pages the settings ask for.
    void ShowSourcePages();
    // The source pages and the tool column as wide as their texts.
    void FitWidths();
    // The plot and the trees again after the zones window changed the zones (the window itself is
    // not called back).
    void RefreshFromZones();
    void ChooseColor(int which);
    void ChooseDisplayColor(TColor& color);
    // The window's place and size, kept in the settings file.
    void RestorePlacement();
    void StorePlacement();
    // The window with its frame inside the screen's free area.
    void FitScreen();

    TDovazSession& FSession;
    TDovazExchange* FExchange;
    TDovazLanguage FLanguage;
    TDovazFileDialogs FDialogs;
    QWidget* FViewModePanel = nullptr;
    QWidget* FToolsPanel = nullptr;
    std::array<QLabel*, 6> FStatus{};
    QAction* FSaveAction = nullptr;
    QAction* FSaveAsAction = nullptr;
    QAction* FSaveEfaAction = nullptr;
    QAction* FStartAction = nullptr;
    QAction* FApplyAction = nullptr;
    QAction* FSrcbookAction = nullptr;

    std::unique_ptr<TMainActions> FActions;
    std::unique_ptr<ICalcQuestions> FQuestions;
    TDovazPlot* FPlot = nullptr;
    TLinesTree* FLines = nullptr;
    TSourcesTree* FSources = nullptr;
    TManualPage* FManual = nullptr;
    TToolColumn* FToolColumn = nullptr;
    QTabWidget* FSourcePages = nullptr;
    QWidget* FCentral = nullptr;
    QMenu* FEditMenu = nullptr;
    QMenu* FActionsMenu = nullptr;
    QMenu* FApproximationMenu = nullptr;
    QString FFocusGeometry, FFocusDistance; // status texts of the focused section
    bool FRefreshing = false;
    bool FNoColorDialog = false;
    TFrmZones* FZones = nullptr;
    bool FZonesCall = false;
    // The settings saved as the user changes them; the last member, so that it goes first.
    TSettingsKeeper FKeeper{[this] {
        if (isVisible())
            StorePlacement();
        FSession.SaveSettings();
    }};
};



} // namespace dovaz
