#pragma once
// Peakview's main window: a multi-document window with the spectrum windows and the one analyzer
// window as children. It owns the settings file's state (language, recent spectra and folder,
// device parameters), the device proxy, the menu and actions, the status line with the marker of
// the active window and the state of the acquisition device, and the exports of the active
// window's spectrum as text, picture or workbook.

#include "CoAn2.h"
#include "DeviceDialog.h"
#include "DeviceThread.h"
#include "HandOver.h"
#include "PeakviewSettings.h"
#include "SettingsKeeper.h"
#include "SpectrumChild.h"
#include "SpectrumViewTypes.h"

#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <vector>

class QFileDialog;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class TAnalyzerChild;
class TIniFile;
class TScarLibrary;
class TSpectrumChild;
class TStatusPanels;

enum class TExportKind
{
    Text,
    Picture,
    Excel
};

class TNIVOMain : public QMainWindow, public IDeviceHost
{
    Q_OBJECT

public:
    // Ini: the settings file, kept open by the caller for the window's life. Library: the device
    // library (the menu "Analyzer" is shown only when it is available); may be null.
    TNIVOMain(TIniFile& Ini, const TScarLibrary* Library, QWidget* Parent = nullptr);
    ~TNIVOMain() override;

    // ---- spectra
    // Opens a spectrum file in a new window (the windows are tiled when there are several); the
    // reader's error when it cannot be read, no window left behind.
    TSpectrumChild* OpenSpectrum(const QString& FileName);
    // Opens the files in order; the first failure is shown and stops the rest. False then.
    bool OpenFiles(const QStringList& Files);
    // The files of the command line, opened when the window is first activated.
    void SetStartFiles(const QStringList& Files) { FStartFiles = Files; }
    // A later start's arguments, from the exchange channel's handler: answered (1) at once; the
    // window comes to the front and opens every argument whole after the handler has returned,
    // so that no message box opens inside it.
    std::int32_t HandOver(const QStringList& Arguments);
    // Files dropped from the file manager, opened in their order (local files only), likewise
    // after the drop's handler has returned.
    void DropFiles(const QList<QUrl>& Urls);
    // True while handed-over or dropped files wait to be opened or are being opened.
    bool HandOverPending() const { return !FHandOvers.Empty() || FHandOvers.Opening(); }
    void ShowError(const QString& Message);

    // ---- status line
    void ShowMarkerStatus(const TMarkerStatusRec& Status);
    void ShowDeviceStatus(const TDeviceStatus& Status);
    TStatusPanels* StatusPanels() const { return FStatus; }

    // ---- children
    QMdiArea* MdiArea() const { return FMdi; }
    QList<TSpectrumChild*> Children() const;
    TSpectrumChild* ActiveChild() const;
    TAnalyzerChild* Analyzer() const { return FAnalyzer; }
    int SpectrumWindowCount() const;
    void ChildClosed(TSpectrumChild* Child);
    void TileHorizontally() { Tile(true); }
    void TileVertically() { Tile(false); }
    // Children overlapping, each a title bar's height below and right of the one before.
    void Cascade();

    // ---- device
    void OpenDevice();
    void SelectDevice();
    void StartDevice();
    void StopDevice();
    void ClearDevice();
    bool DeviceRunning() const;
    const TDeviceParam& DeviceParam() const { return FDeviceParam; }
    bool DeviceAvailable() const;
    std::shared_ptr<TTract> Proxy() const override { return FProxy; }
    void SetProxy(std::shared_ptr<TTract> Proxy) override;
    const TScarApi* DeviceApi() const override;
    QStringList DeviceResources() const override;

    // ---- exports of the active window (after their dialogs); false after a shown error
    bool SaveText(const QString& FileName);
    // As PNG, JPEG or BMP by the name's extension, or by the chosen filter of the picture dialog
    // for a name without one (PictureTarget); any other extension is refused with a message.
    bool SavePicture(const QString& FileName, const QString& Filter = QString());
    bool SaveExcel(const QString& FileName);
    // The save dialog of an export, set up for the active window (not yet shown).
    QFileDialog* MakeSaveDialog(TExportKind Kind);

    // ---- settings
    TIniFile& Settings() { return FIni; }
    TRecentFiles& Recent() { return FRecent; }
    // A setting changed outside the window's own commands (a spectrum window closed and went to the
    // recent list): saved now.
    void SettingsChanged();
    const QString& RecentDir() const { return FRecentDir; }
    // The folder the open and save dialogs start in: the recent one, else the home folder.
    QString StartFolder() const;
    int Language() const { return FLanguage; }
    void ShowColours();
    void ShowSettings();
    void ShowAbout();

    // Enabled states of the actions from the children and the device.
    void UpdateActions();
    QAction* Action(const char* Name) const;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    void Tile(bool OneAboveTheOther);
    QList<QMdiSubWindow*> ShownChildren() const;
    // Puts the shown children into the rectangles; none: a cascade.
    void Arrange(std::vector<QRect> Rects);
    void BuildMenus();
    void UpdateRecentMenu();
    void OpenDialog();
    void ExportWithDialog(TExportKind Kind);
    void QueueFiles(const QStringList& Files, bool BringForward);
    void OpenQueuedFiles();
    void RestorePlacement();
    void SavePlacement();
    void KeepSettings();
    std::shared_ptr<TTract> ConnectDevice(const QString& Name);
    void AttachAnalyzer();
    void RefreshDeviceLamp();
    QString ProposedName(const QString& Extension) const;

    TIniFile& FIni;
    const TScarLibrary* FLibrary;
    int FLanguage = LangEnglish;
    TRecentFiles FRecent;
    QString FRecentDir;
    TDeviceParam FDeviceParam;
    std::shared_ptr<TTract> FProxy;
    QPointer<TAnalyzerChild> FAnalyzer;
    TDeviceStatus FDeviceStatus;
    QStringList FStartFiles;
    THandOverQueue FHandOvers;
    bool FBringForward = false;
    bool FFirstActivation = true;
    bool FPlacementRestored = false;
    QMdiArea* FMdi;
    TStatusPanels* FStatus;
    QMenu* FRecentMenu = nullptr;
    QMenu* FAnalyzerMenu = nullptr;
    // The settings saved as the user changes them; the last member, so that it goes first.
    TSettingsKeeper FKeeper{[this] { KeepSettings(); }};
};
