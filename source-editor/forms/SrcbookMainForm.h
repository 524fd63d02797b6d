#pragma once
// TMainSrcbook, Srcbook's main window: a frame of child windows, one per calibration-source file
// (TEChildWindow around a TEtFileFrame), with the menus and commands, the Language menu, the
// settings and reference data, files dropped on the window or handed over by a second start, and
// the hand-back of the edited file to the Dovazovizi window that started the program.

#include "EtFileFrame.h"
#include "SrcbookContext.h"
#include "SrcbookLanguage.h"

#include "SettingsKeeper.h"

#include <QMainWindow>
#include <QMap>

#include <cstdint>
#include <functional>
#include <optional>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace srcbook {

class TEChildWindow final : public QWidget
{
    Q_OBJECT
public:
    TEChildWindow(TSrcbookContext& context, QWidget* parent = nullptr);
    TEtFileFrame* EtFileFrame() const { return FFrame; }
    // The full path of the file, or empty for a file not saved under a name yet.
    const QString& FilePath() const { return FPath; }
    void SetFilePath(const QString& path);
    void Retranslate();
    // The unsaved-changes question (save, discard, or go on editing); true when the window must
    // stay open.
    bool EtFrameModified();
    // Saves the window's file (asking for a name when it has none); true when saved.
    std::function<bool()> Save;
    // The size a cascaded or restored window takes: the tree's three columns and some twenty rows,
    // not the bare tree's few hundred pixels that showed only the property names.
    QSize sizeHint() const override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TSrcbookContext& FContext;
    TEtFileFrame* FFrame;
    QString FPath;
};

class TMainSrcbook final : public QMainWindow
{
    Q_OBJECT
public:
    // arguments: the command line without the program; settingsFile: Srcbook.ini; programDir: where
    // the database links are looked for.
    TMainSrcbook(const QStringList& arguments, const QString& settingsFile, const QString& programDir, QWidget* parent = nullptr);
    ~TMainSrcbook() override;

    TSrcbookContext& Context() { return FContext; }
    QMdiArea* Mdi() const { return FMdi; }
    QList<TEChildWindow*> Children() const;
    TEChildWindow* ActiveChild() const;
    TEtFileFrame* ActiveFrame() const;
    QAction* Action(const QString& name) const { return FActions.value(name); }

    // The first showing: the file of the command line (or of its result.txt), else the most
    // recently used file. Runs once.
    void FirstShow();
    // Loads the file into the active window, or into a new one when none is active (or newWindow),
    // and puts it at the top of the recent files. A file that is refused is said and leaves no new
    // window: null then.
    TEChildWindow* OpenEtalonFile(const QString& path, bool newWindow = false);
    TEChildWindow* NewChildWindow();
    // A second start's arguments: a .src file opens in a new window.
    void ReceiveSecondStart(const QStringList& arguments);
    void HandleDrop(const QStringList& files);
    // The file handed back to Dovazovizi at closing: the active window's file, else the file of
    // another open window; empty when no open window has one on disk.
    QString HandBackFile() const;
    void UpdateActions();
    void Retranslate();

    // The file dialogs, replaceable (tests answer them): the file to open, the file to save under
    // (".src" added for the file type's filter); empty when cancelled.
    std::function<QString()> ChooseOpenFile;
    std::function<QString()> ChooseSaveFile;

    // Commands (also reached through the actions).
    bool SaveChild(TEChildWindow* child, bool askName);
    void DeleteCommand();
    void AddSourceSetCommand();
    void AddSourceCommand();
    void AddNuclideCommand();
    void CalcActivityCommand();
    void PassportCommand();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QAction* MakeAction(const char* name, const QKeySequence& keys = {});
    void BuildMenus();
    void FillReopenMenu();
    void SetLanguage(TLanguage language);
    void KeepSettings();
    void TileByShape();
    // Shrinks and moves the window so that it lies wholly on its screen's free area.
    void FitScreen();

    TSrcbookContext FContext;
    QStringList FArguments;
    QString FProgramDir;
    bool FFirstRun = false;
    bool FShown = false;
    QMdiArea* FMdi;
    QMap<QString, QAction*> FActions;
    QMenu* FReopen = nullptr;
    QMenu* FMenus[6] = {};
    QMenu* FLanguageMenu = nullptr;
    QMenu* FPopup = nullptr;
    QAction* FWindowList = nullptr; // the separator above the list of file windows
    // The settings saved as the user changes them; the last member, so that it goes first.
    TSettingsKeeper FKeeper{[this] { KeepSettings(); }};
};

} // namespace srcbook
