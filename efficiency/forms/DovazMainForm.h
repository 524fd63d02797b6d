#pragma once
// The Dovazovizi main window: a frame of actions, the view-mode bar and the status bar over a
// TDovazSession and its message exchange. The trees, the plot and the dialogs of the calculation
// live in their own forms.

#include "DovazSession.h"

#include <QMainWindow>

#include <array>

class QAction;
class QLabel;
class QWidget;

namespace dovaz {

class TDovazExchange;

// The window's texts in English and Russian.
struct TDovazTexts {
    QString File, Calibration, Open, AddData, Save, SaveAs, SaveEfa, OpenSrc, Clear, New, Exit;
    QString SaveEfaFilterNew, SaveEfaFilterOld;
    QString StartCalibration, ApplyToSpectrum, StartSrcbook, ViewModeWarning, Placeholder;
    QString OpenFilter, SaveFilterNew, SaveFilterOld, SrcFilter;
    QString Geometry, Distance, ChiSquare; // status bar captions (the session's are English)
    static const TDovazTexts& For(const QString& language);
};

// File dialogs over QFileDialog.
class TDovazFileDialogs final : public IDovazDialogs {
public:
    explicit TDovazFileDialogs(QWidget* parent, const TDovazTexts& texts) : FParent(parent), FTexts(texts) {}
    QStringList OpenFiles(const QString& dir) override;
    std::optional<TSaveChoice> SaveEfr(const QString& dir, const QString& proposedName) override;
    std::optional<TSaveChoice> SaveEfa(const QString& dir, const QString& proposedName) override;
    QString OpenSourceFile(const QString& dir) override;

private:
    QWidget* FParent;
    const TDovazTexts& FTexts;
};

class TFrmEffEngine final : public QMainWindow {
    Q_OBJECT
public:
    // exchange may be null (no messages: the start calibration and apply actions stay disabled).
    TFrmEffEngine(TDovazSession& session, TDovazExchange* exchange, QWidget* parent = nullptr);
    ~TFrmEffEngine() override;

    // Fills the window from the session (caption, view mode, status, actions).
    void Refresh();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QAction* AddAction(const QString& name, const QString& text, const QKeySequence& shortcut = {});
    void BuildForm();
    // The window's place and size, kept in the settings file.
    void RestorePlacement();
    void StorePlacement();

    TDovazSession& FSession;
    TDovazExchange* FExchange;
    const TDovazTexts& FTexts;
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
};

} // namespace dovaz
