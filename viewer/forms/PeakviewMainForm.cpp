/*
 * Runs the main window: spectra open as child windows in an MDI area, menu commands act on the
 * active child, and at most one analyzer child shows the device. Files from the menu, a drop, a
 * hand-over or the program start end in OpenFiles(), which stops at the first failure. FAnalyzer
 * and FProxy carry the device state; the analyzer's polling must be detached before its proxy is
 * replaced. UpdateActions() derives the enabled states afresh from those members and the child
 * list, so it has to run after they change. Settings are read in the constructor and saved on
 * closing.
 */
#include "PeakviewMainForm.h"

#include "AboutDialog.h"
#include "ChildTiling.h"
#include "HandOver.h"
#include "PictureExport.h"
#include "SpectrumChild.h"
#include "SpectrumExport.h"
#include "SpectrumFiles.h"
#include "StatusPanels.h"

#include "ColorSelectDialog.h"
#include "PlotSettingsDialog.h"
#include "ScarLibrary.h"

#include "IniFile.h"
#include "LSpectrum.h"
#include "LSpectrumFit.h"
#include "MessageBox.h"
#include "ObjectName.h"
#include "SingleInstance.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStatusBar>
#include <QTimer>

namespace {

const QString kError = QStringLiteral("Peakview error");
const QString kMainWindowSection = QStringLiteral("MainWindow");

// The background behind the child windows: a quiet tile of the suite's blue.
QPixmap BackgroundTile()
{
    QPixmap tile(48, 48);
    tile.fill(QColor(58, 76, 104));
    QPainter p(&tile);
    p.setPen(QColor(66, 86, 116));
    // The lines rise at 45 degrees every 8 pixels. As 8 divides 48, each one meets its
    // continuation in the next tile and no seam shows.
    for (int i = -48; i < 48; i += 8)
        p.drawLine(i, 48, i + 48, 0);
    return tile;
}

// Keeps the wait cursor for a scope.
class TWaitCursor
{
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// Ini and Library are kept by reference and pointer, so both must outlive the window; Library may
// be null, which counts as no device. The settings are read before the menus are built because the
// states of the actions depend on them.
TNIVOMain::TNIVOMain(TIniFile& Ini, const TScarLibrary* Library, QWidget* Parent)
    : QMainWindow(Parent), FIni(Ini), FLibrary(Library)
{
    setObjectName(QStringLiteral("NIVOMain"));
    setWindowTitle(QStringLiteral("Peakview"));
    // The viewer's zone refits minimise all fit groups together under their bounds.
    SetBoundedLockstepFit(true);
    FLanguage = ReadLanguage(FIni);
    FRecent.Load(FIni);
    FRecentDir = ReadRecentDir(FIni);
    FDeviceParam = ReadDeviceParam(FIni);

    FMdi = Named(new QMdiArea, "ClientArea");
    FMdi->setBackground(QBrush(BackgroundTile()));
    FMdi->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    setCentralWidget(FMdi);
    FStatus = new TStatusPanels;
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->addWidget(FStatus, 1);
    statusBar()->setSizeGripEnabled(true);
    setAcceptDrops(true);
    // The menus come before the first UpdateActions(), which finds its actions by name and uses
    // them at once.
    BuildMenus();
    // The signal also comes with a null window when no child is active; the cast then gives null
    // and just the actions are refreshed.
    connect(FMdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
        if (auto* child = qobject_cast<TSpectrumChild*>(window))
            child->View()->MoveMarker(0);
        UpdateActions();
    });
    UpdateActions();
    resize(1000, 680);
}

TNIVOMain::~TNIVOMain()
{
    // The windows go first: the analyzer's polling ends before the proxy is let go. Their going
    // reaches this window no more (it is half destroyed).
    disconnect(FMdi, nullptr, this, nullptr);
    FAnalyzer = nullptr;
    // Children() returns a list of its own, so deleting a child, which takes it out of the MDI
    // area, does not disturb the loop.
    for (TSpectrumChild* child : Children())
        delete child;
    FProxy.reset();
}

// ---------------------------------------------------------------- menus

void TNIVOMain::BuildMenus()
{
    // Each action gets an object name, and Action() finds it by that name later. A misspelt name
    // in UpdateActions() would give a null pointer there.
    auto action = [this](QMenu* menu, const QString& caption, const char* name, auto slot,
                         const QKeySequence& key = QKeySequence()) {
        QAction* a = Named(menu->addAction(caption), name);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu* spectrum = Named(menuBar()->addMenu(QStringLiteral("&Spectrum")), "SpectrumMenu");
    action(spectrum, QStringLiteral("&Open spectrum"), "OpenAction", [this] { OpenDialog(); });
    QMenu* saveAs = Named(spectrum->addMenu(QStringLiteral("Save &as ...")), "SaveAsMenu");
    action(saveAs, QStringLiteral("Text file "), "SaveTextAction", [this] { ExportWithDialog(TExportKind::Text); });
    action(saveAs, QStringLiteral("Picture"), "SavePictureAction", [this] { ExportWithDialog(TExportKind::Picture); });
    action(saveAs, QStringLiteral("Excel workbook"), "SaveExcelAction",
           [this] { ExportWithDialog(TExportKind::Excel); });
    FRecentMenu = Named(spectrum->addMenu(QStringLiteral("Recent spectra")), "RecentMenu");
    connect(FRecentMenu, &QMenu::aboutToShow, this, &TNIVOMain::UpdateRecentMenu);
    spectrum->addSeparator();
    action(spectrum, QStringLiteral("E&xit"), "ExitAction", [this] { close(); });

    FAnalyzerMenu = Named(menuBar()->addMenu(QStringLiteral("&Analyzer")), "AnalyzerMenu");
    action(FAnalyzerMenu, QStringLiteral("Select &device"), "SelDevAction", [this] { SelectDevice(); });
    action(FAnalyzerMenu, QStringLiteral("Open"), "OpenDevAction", [this] { OpenDevice(); });
    FAnalyzerMenu->addSeparator();
    action(FAnalyzerMenu, QStringLiteral("Start"), "StartAction", [this] { StartDevice(); }, QKeySequence(Qt::Key_F3));
    action(FAnalyzerMenu, QStringLiteral("Stop"), "StopAction", [this] { StopDevice(); },
           QKeySequence(Qt::CTRL | Qt::Key_F3));
    action(FAnalyzerMenu, QStringLiteral("Clear"), "ClearAction", [this] { ClearDevice(); }, QKeySequence(Qt::Key_F2));
    FAnalyzerMenu->menuAction()->setVisible(DeviceAvailable());

    QMenu* options = Named(menuBar()->addMenu(QStringLiteral("&Options")), "OptionsMenu");
    action(options, QStringLiteral("&Change colors"), "ColorsAction", [this] { ShowColours(); });
    action(options, QStringLiteral("&Settings..."), "SettingsAction", [this] { ShowSettings(); });

    QMenu* windows = Named(menuBar()->addMenu(QStringLiteral("&Windows")), "WindowsMenu");
    action(windows, QStringLiteral("&Arrange"), "ArrangeAction", [this] { FMdi->tileSubWindows(); });
    action(windows, QStringLiteral("&Cascade"), "CascadeAction", [this] { Cascade(); });
    action(windows, QStringLiteral("C&lose"), "CloseAction", [this] { FMdi->closeActiveSubWindow(); });
    action(windows, QStringLiteral("&Minimize All"), "MinimizeAllAction", [this] {
        for (QMdiSubWindow* w : FMdi->subWindowList())
            w->showMinimized();
    });
    action(windows, QStringLiteral("Tile &Horizontally"), "TileHorAction", [this] { TileHorizontally(); });
    action(windows, QStringLiteral("&Tile Vertically"), "TileVerAction", [this] { TileVertically(); });
    windows->addSeparator();
    // The window list is rebuilt on each opening, so its entries match the children of that
    // moment. The property marks them, which keeps the fixed commands above the separator from
    // being removed.
    connect(windows, &QMenu::aboutToShow, this, [this, windows] {
        for (QAction* a : windows->actions())
            if (a->property("childWindow").toBool())
                windows->removeAction(a), a->deleteLater();
        int n = 0;
        for (QMdiSubWindow* w : FMdi->subWindowList()) {
            QAction* a = windows->addAction(QStringLiteral("&%1 %2").arg(++n).arg(w->windowTitle()));
            a->setProperty("childWindow", true);
            a->setCheckable(true);
            a->setChecked(w == FMdi->activeSubWindow());
            connect(a, &QAction::triggered, this, [this, w] { FMdi->setActiveSubWindow(w); });
        }
    });

    QMenu* help = Named(menuBar()->addMenu(QStringLiteral("&Help")), "HelpMenu");
    action(help, QStringLiteral("&Help"), "HelpAction", [] {
        MessageBox::Information(QStringLiteral("Peakview"), QStringLiteral("There is no online help for Peakview."));
    });
    action(help, QStringLiteral("&About"), "AboutAction", [this] { ShowAbout(); });
    // A device can stop by itself, for example at a preset, so the states are worked out again
    // just before one of these menus opens.
    for (QMenu* menu : {spectrum, FAnalyzerMenu, options})
        connect(menu, &QMenu::aboutToShow, this, &TNIVOMain::UpdateActions);
}

QAction* TNIVOMain::Action(const char* Name) const
{
    return findChild<QAction*>(QString::fromLatin1(Name));
}

void TNIVOMain::UpdateRecentMenu()
{
    FRecentMenu->clear();
    int n = 0;
    for (const QString& file : FRecent.Items()) {
        QAction* a = FRecentMenu->addAction(QStringLiteral("&%1 %2").arg(++n).arg(file));
        connect(a, &QAction::triggered, this, [this, file] {
            // Removed before the attempt, so a file that can no longer be opened does not stay in
            // the list. The name is captured by value, as the list it came from changes here.
            FRecent.Remove(file);
            OpenFiles({file});
        });
    }
}

bool TNIVOMain::DeviceAvailable() const
{
    return FLibrary && FLibrary->Available();
}

bool TNIVOMain::DeviceRunning() const
{
    return FProxy && FProxy->Running();
}

void TNIVOMain::UpdateActions()
{
    const bool children = !FMdi->subWindowList().isEmpty();
    TSpectrumChild* active = ActiveChild();
    const bool running = DeviceRunning();
    // Text and Excel exports are off while the active child is the analyzer and its device runs. A
    // picture needs just an open child, so it can be saved during an acquisition too.
    const bool exportable = children && !(active && active->IsAnalyzer() && running);
    Action("SaveTextAction")->setEnabled(exportable);
    Action("SaveExcelAction")->setEnabled(exportable);
    Action("SavePictureAction")->setEnabled(children);
    FRecentMenu->setEnabled(!FRecent.Items().isEmpty());
    Action("SelDevAction")->setEnabled(!FAnalyzer || !running);
    Action("OpenDevAction")->setEnabled(DeviceNameSet(FDeviceParam.Name) && !FAnalyzer);
    Action("StartAction")->setEnabled(FAnalyzer && FProxy && !running);
    Action("StopAction")->setEnabled(FAnalyzer && FProxy && running);
    Action("ClearAction")->setEnabled(FAnalyzer != nullptr);
    Action("ColorsAction")->setEnabled(children);
    Action("SettingsAction")->setEnabled(children);
}

// ---------------------------------------------------------------- spectra

TSpectrumChild* TNIVOMain::OpenSpectrum(const QString& FileName)
{
    // Loading comes first: if it throws, no window has been made yet and the caller gets the
    // reader's message.
    std::unique_ptr<TSpectrum> spectrum = LoadSpectrumFile(FileName);
    auto* child = new TSpectrumChild(*this);
    try {
        // Stored view settings replace the viewer's look only when there are any.
        if (FIni.SectionExists(kSpeWindowSection))
            child->View()->LoadSettings(FIni, kSpeWindowSection);
        child->SetSpectrum(std::move(spectrum), FileName);
        FMdi->addSubWindow(child);
        child->showMaximized();
        if (FMdi->subWindowList().size() > 1)
            TileHorizontally();
    } catch (...) {
        // If a step above throws, the half-made child is taken out of the area and deleted before
        // the error goes on to the caller; otherwise an empty window could stay behind.
        FMdi->removeSubWindow(child);
        delete child;
        throw;
    }
    UpdateActions();
    return child;
}

bool TNIVOMain::OpenFiles(const QStringList& Files)
{
    // The first failure ends the run: of A, B and C with B unreadable, A is opened, B is reported
    // and C is not tried.
    for (const QString& file : Files) {
        try {
            OpenSpectrum(file);
        } catch (const std::exception& e) {
            ShowError(QString::fromUtf8(e.what()));
            return false;
        }
    }
    return true;
}

std::int32_t TNIVOMain::HandOver(const QStringList& Arguments)
{
    QueueFiles(FilesToOpen(Arguments), true);
    return 1;
}

void TNIVOMain::QueueFiles(const QStringList& Files, bool BringForward)
{
    FHandOvers.Add(Files);
    // Once asked for, bringing forward stays asked for until the queue is worked off; a drop
    // queued later does not cancel it.
    FBringForward = FBringForward || BringForward;
    // A queued call: it runs after the handler that queued the files has returned.
    QMetaObject::invokeMethod(this, &TNIVOMain::OpenQueuedFiles, Qt::QueuedConnection);
}

void TNIVOMain::OpenQueuedFiles()
{
    // Two hand-overs queue two calls; the first clears the flag, so the window is raised once for
    // both.
    if (FBringForward) {
        FBringForward = false;
        BringToFront(this);
    }
    FHandOvers.OpenAll([this](const QStringList& batch) { return OpenFiles(batch); });
}

void TNIVOMain::ShowError(const QString& Message)
{
    MessageBox::Error(QStringLiteral("Peakview"), Message);
}

void TNIVOMain::OpenDialog()
{
    QFileDialog dialog(this, QStringLiteral("Open spectrum"), StartFolder());
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters({QStringLiteral("Spectrum files (*.spe *.spex *.spc *.txt *.n42 *.cnf *.chn *.spm *.mca)"),
                           QStringLiteral("All files (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QStringList files = dialog.selectedFiles();
    // The first file's folder becomes the next start folder, even when opening the files fails
    // afterwards.
    const QString folder = QFileInfo(files.constFirst()).absolutePath();
    if (folder != FRecentDir)
        FRecentDir = folder;
    OpenFiles(files);
}

QList<TSpectrumChild*> TNIVOMain::Children() const
{
    QList<TSpectrumChild*> children;
    for (QMdiSubWindow* w : FMdi->subWindowList())
        if (auto* c = qobject_cast<TSpectrumChild*>(w))
            children << c;
    return children;
}

TSpectrumChild* TNIVOMain::ActiveChild() const
{
    // Three steps, each looser than the last: the active child, then the one that was current
    // before the area lost the focus, then the last one created. A command so finds its target
    // while another window has the focus. Null remains when there is no child, or when it is not a
    // TSpectrumChild.
    QMdiSubWindow* w = FMdi->activeSubWindow();
    if (!w)
        w = FMdi->currentSubWindow();
    if (!w && !FMdi->subWindowList().isEmpty())
        w = FMdi->subWindowList().constLast();
    return qobject_cast<TSpectrumChild*>(w);
}

int TNIVOMain::SpectrumWindowCount() const
{
    int n = 0;
    for (TSpectrumChild* c : Children())
        if (!c->IsAnalyzer())
            ++n;
    return n;
}

void TNIVOMain::ChildClosed(TSpectrumChild* Child)
{
    ShowMarkerStatus(TMarkerStatusRec());
    if (Child == FAnalyzer) {
        // FAnalyzer must be null before the status is shown, because the lamp is worked out from
        // it; the empty status then goes out with the lamp at None.
        FAnalyzer = nullptr;
        ShowDeviceStatus(TDeviceStatus());
    }
    // The child list is looked at again from the event loop, after the call that reports the
    // closing has returned.
    QTimer::singleShot(0, this, &TNIVOMain::UpdateActions);
}

void TNIVOMain::Tile(bool OneAboveTheOther)
{
    // Minimized children get no tile. An empty result of TileRects() makes Arrange() cascade
    // instead.
    Arrange(TileRects(int(ShownChildren().size()), FMdi->viewport()->rect(), OneAboveTheOther));
}

void TNIVOMain::Cascade()
{
    Arrange({});
}

QList<QMdiSubWindow*> TNIVOMain::ShownChildren() const
{
    QList<QMdiSubWindow*> shown;
    for (QMdiSubWindow* w : FMdi->subWindowList())
        if (!w->isMinimized())
            shown << w;
    return shown;
}

void TNIVOMain::Arrange(std::vector<QRect> Rects)
{
    const QList<QMdiSubWindow*> shown = ShownChildren();
    const bool cascade = Rects.empty();
    if (cascade) // too many to tile readably: cascaded, each keeps a plot that can be read
        Rects = CascadeRects(int(shown.size()), FMdi->viewport()->rect(),
                             style()->pixelMetric(QStyle::PM_TitleBarHeight) + 4);
    // Both bounds are checked, so a list shorter than the number of children leaves the remaining
    // windows where they are.
    for (int i = 0; i < shown.size() && i < int(Rects.size()); ++i) {
        shown[i]->showNormal();
        shown[i]->setGeometry(Rects[std::size_t(i)]);
        if (cascade)
            shown[i]->raise(); // the last one on top, every title bar in sight
    }
}

// ---------------------------------------------------------------- status line

void TNIVOMain::ShowMarkerStatus(const TMarkerStatusRec& Status)
{
    FStatus->SetMarker(Status);
}

void TNIVOMain::ShowDeviceStatus(const TDeviceStatus& Status)
{
    // Stored before the lamp is refreshed, as RefreshDeviceLamp() sends the stored status on and
    // is also called without a new one.
    FDeviceStatus = Status;
    RefreshDeviceLamp();
    UpdateActions();
}

void TNIVOMain::RefreshDeviceLamp()
{
    // Without an analyzer window the lamp is off, even if a proxy exists and its device runs.
    const TDeviceLamp lamp = !FAnalyzer ? TDeviceLamp::None
                             : DeviceRunning() ? TDeviceLamp::Running
                                               : TDeviceLamp::Stopped;
    FStatus->SetDevice(lamp, FDeviceStatus);
}

// ---------------------------------------------------------------- device

const TScarApi* TNIVOMain::DeviceApi() const
{
    return DeviceAvailable() ? &FLibrary->Api() : nullptr;
}

QStringList TNIVOMain::DeviceResources() const
{
    return DeviceAvailable() ? FLibrary->Resources() : QStringList();
}

void TNIVOMain::SetProxy(std::shared_ptr<TTract> Proxy)
{
    // No polling thread may go on with the proxy that is let go.
    if (FAnalyzer && FAnalyzer->Acquisition().Tract() && FAnalyzer->Acquisition().Tract() != Proxy)
        FAnalyzer->Acquisition().Detach();
    // Setting the proxy that is already in use leaves the polling alone; the check above compares
    // the pointers, not the names.
    FProxy = std::move(Proxy);
}

// Returns a new proxy but leaves setting FProxy to the caller. Null means the user has already
// been told why.
std::shared_ptr<TTract> TNIVOMain::ConnectDevice(const QString& Name)
{
    if (!DeviceAvailable()) {
        MessageBox::Error(kError, FLibrary ? FLibrary->Error() : QStringLiteral("No acquisition device library."));
        return nullptr;
    }
    try {
        return std::make_shared<TTract>(FLibrary->Api(), Name);
    } catch (const std::exception&) {
        MessageBox::Error(kError, QStringLiteral("Cannot connect to device %1!").arg(Name));
        return nullptr;
    }
}

// Hands FProxy to the analyzer; both must be set. Called for a new analyzer, and again when the
// device or its parameters were confirmed in the dialog.
void TNIVOMain::AttachAnalyzer()
{
    TWaitCursor wait;
    FAnalyzer->SetDeviceName(FDeviceParam.Name);
    const QString error = FAnalyzer->Acquisition().Attach(FProxy);
    if (!error.isEmpty())
        ShowError(error);
    RefreshDeviceLamp();
}

void TNIVOMain::OpenDevice()
{
    if (FAnalyzer || !DeviceNameSet(FDeviceParam.Name))
        return;
    // The device dialog may have made a proxy already; it is used again instead of opening the
    // resource twice.
    if (!FProxy) {
        FProxy = ConnectDevice(FDeviceParam.Name);
        if (!FProxy)
            return;
    }
    auto* analyzer = new TAnalyzerChild(*this, FIni, FDeviceParam.Name);
    // FAnalyzer is set before the child enters the area, because AttachAnalyzer() and
    // UpdateActions() both read it.
    FAnalyzer = analyzer;
    if (FIni.ValueExists(kAnalyzerWindowSection, QStringLiteral("SpeColor")))
        analyzer->View()->LoadSettings(FIni, kAnalyzerWindowSection);
    FMdi->addSubWindow(analyzer);
    AttachAnalyzer();
    analyzer->show();
    if (FMdi->subWindowList().size() > 1)
        TileHorizontally();
    else
        analyzer->showMaximized();
    UpdateActions();
}

void TNIVOMain::SelectDevice()
{
    // The dialog works on a copy, so FDeviceParam and the ini file change on "Ok" alone. An open
    // analyzer is then connected to the chosen device; without one, the analyzer is opened.
    TDeviceParam param = FDeviceParam;
    if (ShowDeviceDialog(*this, param, this) != 1) {
        UpdateActions();
        return;
    }
    FDeviceParam = param;
    WriteDeviceParam(FIni, FDeviceParam);
    if (!FAnalyzer) {
        OpenDevice();
        return;
    }
    // A proxy of the chosen name, such as the one the dialog has just made, is kept. Otherwise the
    // polling is detached first, then the old proxy is let go, then the new one is opened.
    if (!FProxy || FProxy->Name() != FDeviceParam.Name) {
        FAnalyzer->Acquisition().Detach();
        FProxy.reset();
        FProxy = ConnectDevice(FDeviceParam.Name);
        if (!FProxy) {
            FAnalyzer->close();
            return;
        }
    }
    AttachAnalyzer();
    UpdateActions();
}

void TNIVOMain::StartDevice()
{
    if (!FAnalyzer)
        return;
    const QString error = FAnalyzer->Acquisition().StartDevice();
    if (!error.isEmpty())
        ShowError(error);
    // Refreshed after a failure too: the lamp follows DeviceRunning(), not what was asked of the
    // device.
    RefreshDeviceLamp();
    UpdateActions();
}

void TNIVOMain::StopDevice()
{
    if (!FAnalyzer)
        return;
    TWaitCursor wait;
    FAnalyzer->Acquisition().StopDevice();
    RefreshDeviceLamp();
    UpdateActions();
}

void TNIVOMain::ClearDevice()
{
    if (!FAnalyzer)
        return;
    TWaitCursor wait;
    FAnalyzer->Acquisition().ClearDevice();
    RefreshDeviceLamp();
}

// ---------------------------------------------------------------- exports

QString TNIVOMain::StartFolder() const
{
    // The remembered folder may have been removed or be on a drive that is gone, so it is checked
    // each time and the home folder takes its place.
    return !FRecentDir.isEmpty() && QDir(FRecentDir).exists() ? FRecentDir : QDir::homePath();
}

QString TNIVOMain::ProposedName(const QString& Extension) const
{
    TSpectrumChild* active = ActiveChild();
    if (!active || active->IsAnalyzer() || active->FileName().isEmpty())
        return QStringLiteral("noname.") + Extension;
    // completeBaseName() cuts at the last dot: "run.01.spe" is proposed as "run.01.txt".
    return QFileInfo(active->FileName()).completeBaseName() + u'.' + Extension;
}

// The caller gets the dialog unshown and must delete it; the parent would otherwise keep it until
// the main window goes.
QFileDialog* TNIVOMain::MakeSaveDialog(TExportKind Kind)
{
    auto* dialog = new QFileDialog(this);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    TSpectrumChild* active = ActiveChild();
    switch (Kind) {
    case TExportKind::Text:
        dialog->setObjectName(QStringLiteral("SaveTextDialog"));
        dialog->setWindowTitle(QStringLiteral("Save spectrum as text"));
        dialog->setDirectory(StartFolder());
        dialog->setNameFilters({QStringLiteral("Spectra in text format (*.txt)")});
        dialog->setDefaultSuffix(QStringLiteral("txt"));
        dialog->selectFile(ProposedName(QStringLiteral("txt")));
        break;
    case TExportKind::Excel:
        dialog->setObjectName(QStringLiteral("SaveExcelDialog"));
        dialog->setWindowTitle(QStringLiteral("Save spectrum as an Excel workbook"));
        dialog->setDirectory(StartFolder());
        dialog->setNameFilters({QStringLiteral("Microsoft Excel files (*.xlsx)"), QStringLiteral("All files (*)")});
        dialog->setDefaultSuffix(QStringLiteral("xlsx"));
        dialog->selectFile(ProposedName(QStringLiteral("xlsx")));
        break;
    case TExportKind::Picture: {
        dialog->setObjectName(QStringLiteral("SavePictureDialog"));
        dialog->setWindowTitle(QStringLiteral("Save spectr as picture"));
        const QString file = active ? active->FileName() : QString();
        // Pictures start in the folder of the spectrum itself; text and Excel files start in the
        // recent folder.
        dialog->setDirectory(file.isEmpty() ? StartFolder() : QFileInfo(file).absolutePath());
        QStringList filters;
        for (const TPictureFilter& f : PictureFilters())
            filters << f.Filter;
        dialog->setNameFilters(filters);
        dialog->setDefaultSuffix(PictureFilters().front().Suffix);
        // A name typed without an extension gets the chosen filter's.
        connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& filter) {
            for (const TPictureFilter& f : PictureFilters())
                if (f.Filter == filter)
                    dialog->setDefaultSuffix(f.Suffix);
        });
        dialog->selectFile(file.isEmpty() ? QStringLiteral("noname") : QFileInfo(file).completeBaseName());
        break;
    }
    }
    return dialog;
}

void TNIVOMain::ExportWithDialog(TExportKind Kind)
{
    UpdateActions();
    if (!ActiveChild())
        return;
    QFileDialog* dialog = MakeSaveDialog(Kind);
    const bool accepted = dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
    const QString file = accepted ? dialog->selectedFiles().constFirst() : QString();
    const QString filter = dialog->selectedNameFilter();
    delete dialog;
    if (!accepted)
        return;
    bool saved = false;
    switch (Kind) {
    case TExportKind::Text:
        saved = SaveText(file);
        break;
    case TExportKind::Picture:
        saved = SavePicture(file, filter);
        break;
    case TExportKind::Excel:
        saved = SaveExcel(file);
        break;
    }
    if (saved)
        activateWindow();
}

bool TNIVOMain::SaveText(const QString& FileName)
{
    TSpectrumChild* active = ActiveChild();
    // With nothing to save the answer is false without a message; a failure while writing is shown
    // here, so ExportWithDialog() need not report it.
    if (!active || !active->Spectrum())
        return false;
    try {
        SaveTextLines(FileName, SpectrumTextLines(*active->Spectrum(), ViewerFormats()));
        return true;
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
}

bool TNIVOMain::SavePicture(const QString& FileName, const QString& Filter)
{
    TSpectrumChild* active = ActiveChild();
    if (!active)
        return false;
    try {
        WritePicture(active->View()->Picture(), PictureTarget(FileName, Filter));
        return true;
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
}

bool TNIVOMain::SaveExcel(const QString& FileName)
{
    TSpectrumChild* active = ActiveChild();
    if (!active || !active->Spectrum())
        return false;
    try {
        // Declared inside the try block, so the cursor is back to normal before the catch block
        // opens its message.
        TWaitCursor wait;
        ExportSpectrumToExcel(FileName, *active->Spectrum());
        return true;
    } catch (const std::exception& e) {
        MessageBox::Error(kError, QStringLiteral("Error saving to Excel format!\n%1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

// ---------------------------------------------------------------- dialogs

void TNIVOMain::ShowColours()
{
    TSpectrumChild* active = ActiveChild();
    if (!active)
        return;
    TViewColours colours = active->View()->GetColours();
    if (ShowColorDialog(colours, this) == 1)
        active->View()->SetColours(colours, true);
}

void TNIVOMain::ShowSettings()
{
    TSpectrumChild* active = ActiveChild();
    if (!active)
        return;
    const TSpectrumViewSettings& s = active->View()->Settings();
    // The dialog starts with the active child's settings, but on "Ok" they go to all children, so
    // differing settings of the others are replaced.
    TPlotSettingsRecord record{s.BinScaleX, s.AutoScale, s.FullSelect, std::uint32_t(FLanguage)};
    if (ShowSettingsDialog(record, this) != 1)
        return;
    const QList<TSpectrumChild*> children = Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        (*it)->View()->SetBinScaleX(record.BinScaleX);
        (*it)->View()->SetAutoScale(record.AutoScale);
        (*it)->View()->SetFullSelect(record.FullSelect);
    }
    if (int(record.Language) != FLanguage)
        WriteLanguage(FIni, int(record.Language));
}

void TNIVOMain::ShowAbout()
{
    TfrmAbout about(PeakviewFileVersion(), this);
    about.exec();
}

// ---------------------------------------------------------------- window events

void TNIVOMain::RestorePlacement()
{
    // The four numbers are left, top, right and bottom, the last two one past the edge, while
    // QRect counts its corner in. "100,50,1100,730" gives the corner 1099, 729 and so 1000 by 680
    // pixels. A missing entry splits into one part, and the centred default stays.
    const QStringList pos = FIni.ReadString(kMainWindowSection, QStringLiteral("NormPos"), QString()).split(u',');
    QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                   : QRect(0, 0, 1366, 768);
    QRect r(0, 0, width(), height());
    r.moveCenter(screen.center());
    if (pos.size() == 4) {
        const QRect stored(QPoint(pos[0].toInt(), pos[1].toInt()), QPoint(pos[2].toInt() - 1, pos[3].toInt() - 1));
        // A stored place that is too small to use or off the primary screen is ignored, for
        // example after a monitor was removed.
        if (stored.width() >= 300 && stored.height() >= 200 && screen.intersects(stored))
            r = stored;
    }
    setGeometry(r);
    // Maximized last, so that the geometry set above remains the size to go back to. 3 is what
    // SavePlacement() writes for maximized.
    if (FIni.ReadInteger(kMainWindowSection, QStringLiteral("ShowCmd"), 1) == 3)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TNIVOMain::KeepSettings()
{
    TIniBatch batch(FIni);
    FRecent.Save(FIni);
    WriteRecentDir(FIni, FRecentDir);
    if (isVisible())
        SavePlacement();
    batch.Save();
}

void TNIVOMain::SettingsChanged()
{
    FKeeper.Changed();
}

void TNIVOMain::SavePlacement()
{
    // normalGeometry() gives the place a maximized window returns to. The 1 added to right and
    // bottom is what RestorePlacement() takes off again.
    const QRect r = normalGeometry();
    FIni.WriteInteger(kMainWindowSection, QStringLiteral("ShowCmd"), isMaximized() ? 3 : 1);
    FIni.WriteString(kMainWindowSection, QStringLiteral("NormPos"),
                     QStringLiteral("%1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(r.right() + 1).arg(r.bottom() + 1));
}

void TNIVOMain::showEvent(QShowEvent* Event)
{
    // Placement is restored once, before the base class handles the event; later shows leave the
    // window where the user put it.
    if (!FPlacementRestored) {
        FPlacementRestored = true;
        RestorePlacement();
    }
    QMainWindow::showEvent(Event);
    if (FFirstActivation) {
        FFirstActivation = false;
        // From now on the window shows what the settings hold: what the user changes is saved.
        FKeeper.WatchWindow(this);
        FKeeper.WatchCommands(this);
        // The start files wait until the event loop runs, so the show event is finished before a
        // slow file or an error message holds things up.
        if (!FStartFiles.isEmpty())
            QTimer::singleShot(0, this, [this] { OpenFiles(FilesToOpen(FStartFiles)); });
    }
}

void TNIVOMain::closeEvent(QCloseEvent* Event)
{
    // A child may refuse to close. Then the main window stays too, and nothing is saved here; the
    // children already closed stay closed.
    FMdi->closeAllSubWindows();
    if (!FMdi->subWindowList().isEmpty()) {
        Event->ignore();
        return;
    }
    FRecent.Save(FIni);
    WriteRecentDir(FIni, FRecentDir);
    SavePlacement();
    QMainWindow::closeEvent(Event);
}

void TNIVOMain::dragEnterEvent(QDragEnterEvent* Event)
{
    // Without an accepted enter event Qt delivers no drop, so drags that carry no URLs are turned
    // away here.
    if (Event->mimeData()->hasUrls())
        Event->acceptProposedAction();
}

void TNIVOMain::dropEvent(QDropEvent* Event)
{
    Event->acceptProposedAction();
    DropFiles(Event->mimeData()->urls());
}

void TNIVOMain::DropFiles(const QList<QUrl>& Urls)
{
    QStringList files;
    // Addresses that are not local files are passed over without a message.
    for (const QUrl& url : Urls)
        if (url.isLocalFile())
            files << url.toLocalFile();
    // Queued because the program the files are dragged from may wait until the drop handler
    // returns; an error message opened here would hold it up. The window is not brought forward.
    QueueFiles(files, false);
}
