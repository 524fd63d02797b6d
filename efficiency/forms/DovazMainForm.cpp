/*
 * Runs the window's frame and the file dialogs the session asks for. Actions call the session or
 * the exchange; the session answers through OnChanged, which recomputes the calculation where
 * needed and then calls Refresh to redraw caption, panels, status and action states. The
 * constructor builds the controls before it hooks the session, since Refresh writes into them, and
 * starts the settings keeper last. The destructor takes the hooks away first, then deletes the
 * windows that work on FActions. The placement is read at construction and stored again before the
 * session decides on closing.
 */
#include "DovazMainForm.h"

#include "DialogWindow.h"
#include "DovazExchange.h"
#include "DovazMainTexts.h"
#include "DovazPlotWidget.h"
#include "DovazTrees.h"
#include "EfZonesForm.h"
#include "IniFile.h"
#include "SingleInstance.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSplitter>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace dovaz {

QStringList TDovazFileDialogs::OpenFiles(const QString& dir)
{
    const TDovazTexts& t = FLanguage.Frame();
    return QFileDialog::getOpenFileNames(FParent, t.Open, dir, t.OpenFilter);
}

std::optional<IDovazDialogs::TSaveChoice> TDovazFileDialogs::SaveEfr(const QString& dir, const QString& proposedName)
{
    const TDovazTexts& t = FLanguage.Frame();
    // Qt preselects the filter passed in through this variable and writes the user's choice back,
    // so it tells the format after the call.
    QString filter = t.SaveFilterNew;
    const QString name = QFileDialog::getSaveFileName(FParent, t.Save, dir + u'/' + proposedName,
                                                      t.SaveFilterNew + QStringLiteral(";;") + t.SaveFilterOld, &filter);
    // Qt returns an empty name when the dialog is cancelled.
    if (name.isEmpty())
        return std::nullopt;
    TSaveChoice choice;
    // The test ignores case: "a.EFR" stays as it is, "a" becomes "a.efr" and "a.txt" becomes
    // "a.txt.efr".
    choice.FileName = name.endsWith(QLatin1String(".efr"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".efr");
    // Anything but the old filter's text gives the new format. The two texts must differ in each
    // language, or every save would count as old.
    choice.Format = filter == t.SaveFilterOld ? effreg::TMaterialFormat::FMOld : effreg::TMaterialFormat::FMNew;
    return choice;
}

// Follows the steps of SaveEfr with its own suffix and filters; a changed rule for cancelling or
// for the suffix concerns both.
std::optional<IDovazDialogs::TSaveChoice> TDovazFileDialogs::SaveEfa(const QString& dir, const QString& proposedName)
{
    const TDovazTexts& t = FLanguage.Frame();
    QString filter = t.SaveEfaFilterNew;
    const QString name = QFileDialog::getSaveFileName(FParent, t.Save, dir + u'/' + proposedName,
                                                      t.SaveEfaFilterNew + QStringLiteral(";;") + t.SaveEfaFilterOld,
                                                      &filter);
    if (name.isEmpty())
        return std::nullopt;
    TSaveChoice choice;
    choice.FileName = name.endsWith(QLatin1String(".efa"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".efa");
    choice.Format = filter == t.SaveEfaFilterOld ? effreg::TMaterialFormat::FMOld : effreg::TMaterialFormat::FMNew;
    return choice;
}

QString TDovazFileDialogs::OpenSourceFile(const QString& dir)
{
    const TDovazTexts& t = FLanguage.Frame();
    return QFileDialog::getOpenFileName(FParent, t.Open, dir, t.SrcFilter);
}

// FDialogs keeps a reference to FLanguage, so FLanguage must stay declared before it. The session
// and the exchange are not owned and must outlive the window.
TFrmEffEngine::TFrmEffEngine(TDovazSession& session, TDovazExchange* exchange, QWidget* parent)
    : QMainWindow(parent), FSession(session), FExchange(exchange),
      FLanguage(session.Settings.Language), FDialogs(this, session, FLanguage),
      FActions(std::make_unique<TMainActions>(session))
{
    setObjectName(QStringLiteral("FrmEffEngine"));
    setAcceptDrops(true);
    // This size stays when RestorePlacement finds none saved, or one too small.
    resize(1100, 700);
    BuildForm();
    RestorePlacement();
    FSession.SetDialogs(&FDialogs);
    FSession.OnChanged = [this] {
        if (!FActions->ConsumeFresh())
            FActions->Recompute();
        // Asked before Refresh but acted on after it, so NewMeasurement works on controls already
        // filled from the new document.
        const bool measured = FActions->TakeNewMeasurement();
        Refresh();
        if (measured)
            NewMeasurement();
    };
    FSession.ShowToolWindows = [this](bool shown) {
        if (FZones)
            FZones->setVisible(shown);
    };
    if (FExchange)
        FExchange->OnActivate = [this] { BringToFront(this); };
    // After every control took its new text: the texts that follow the document and the focus.
    connect(&FLanguage, &TDovazLanguage::Changed, this, [this] {
        // Null until a section has been focused for the first time; before that there is nothing
        // to translate.
        if (!FFocusGeometry.isNull())
            FocusTexts();
        RebuildZonesDialog();
        // Qt runs slots in the order of connection. The text bindings were made in BuildForm,
        // ahead of this one, so the widths are measured on the new titles.
        FitWidths();
        Refresh();
    });
    Refresh();
    // From now on the window shows what the settings hold: what the user changes is saved.
    FKeeper.WatchWindow(this);
    FKeeper.WatchCommands(this);
}

TFrmEffEngine::~TFrmEffEngine()
{
    // The hooks capture this window and the session lives on, so they go before anything they use.
    FSession.OnChanged = nullptr;
    FSession.ShowToolWindows = nullptr;
    FSession.SetDialogs(nullptr);
    if (FExchange)
        FExchange->OnActivate = nullptr;
    // The windows over the window's logic go before it does.
    delete FZones;
    // Left to Qt, child widgets would be deleted by the base class destructor, when FActions is
    // already gone; the plot was built on *FActions and the lines tree asks it for the curve.
    delete FPlot;
    delete FLines;
}

namespace {

// Serves both AddAction overloads: the type of the text member decides which set of texts is read.
// ActionNamed later finds the action by this object name, so a name must be unique in the window.
template <typename TTexts>
QAction* NewAction(QWidget* owner, TDovazLanguage& language, const QString& name, QString TTexts::*text,
                   const QKeySequence& shortcut)
{
    auto* action = new QAction(owner);
    action->setObjectName(name);
    language.SetText(action, &QAction::setText, text);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

} // namespace

QAction* TFrmEffEngine::AddAction(const QString& name, QString TDovazTexts::*text, const QKeySequence& shortcut)
{
    return NewAction(this, FLanguage, name, text, shortcut);
}

QAction* TFrmEffEngine::AddAction(const QString& name, QString TMainTexts::*text, const QKeySequence& shortcut)
{
    return NewAction(this, FLanguage, name, text, shortcut);
}

void TFrmEffEngine::BuildForm()
{
    QAction* open = AddAction(QStringLiteral("actOpen"), &TDovazTexts::Open, QKeySequence(Qt::CTRL | Qt::Key_O));
    QAction* add = AddAction(QStringLiteral("actAddData"), &TDovazTexts::AddData);
    FSaveAction = AddAction(QStringLiteral("actSave"), &TDovazTexts::Save, QKeySequence(Qt::CTRL | Qt::Key_S));
    FSaveAsAction = AddAction(QStringLiteral("actSaveAs"), &TDovazTexts::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    FSaveEfaAction = AddAction(QStringLiteral("actSaveEFAas"), &TDovazTexts::SaveEfa);
    QAction* openSrc = AddAction(QStringLiteral("actOpenSRC"), &TDovazTexts::OpenSrc);
    QAction* clear = AddAction(QStringLiteral("actClear"), &TDovazTexts::Clear);
    QAction* fresh = AddAction(QStringLiteral("actNew"), &TDovazTexts::New, QKeySequence(Qt::CTRL | Qt::Key_N));
    QAction* exit = AddAction(QStringLiteral("actExit"), &TDovazTexts::Exit);
    // Kept in the menu for a report of the calibration; it does nothing and is neither shown nor
    // enabled.
    QAction* report = AddAction(QStringLiteral("actReport"), &TDovazTexts::Report);
    report->setVisible(false);
    report->setEnabled(false);
    FStartAction = AddAction(QStringLiteral("actMayReceiveLVData"), &TDovazTexts::StartCalibration);
    FApplyAction = AddAction(QStringLiteral("actSendEfrToLV"), &TDovazTexts::ApplyToSpectrum);
    FSrcbookAction = AddAction(QStringLiteral("actStartSrcbook"), &TDovazTexts::StartSrcbook);

    connect(open, &QAction::triggered, this, [this] { FSession.OpenFilesAction(); });
    connect(add, &QAction::triggered, this, [this] { FSession.AddDataAction(); });
    connect(FSaveAction, &QAction::triggered, this, [this] { FSession.SaveAction(); });
    connect(FSaveAsAction, &QAction::triggered, this, [this] { FSession.SaveAsAction(); });
    connect(FSaveEfaAction, &QAction::triggered, this, [this] { FSession.SaveCalibrationAsAction(); });
    connect(openSrc, &QAction::triggered, this, [this] { FSession.OpenSourceAction(); });
    // Document first, then the zones, and DocumentChanged last, so that it reports the state after
    // both.
    connect(clear, &QAction::triggered, this, [this] {
        FSession.ClearAction();
        FActions->ClearAllZones();
        FActions->DocumentChanged();
    });
    connect(fresh, &QAction::triggered, this, [this] {
        // When the session answers false, the calculation is kept as it was.
        if (FSession.NewAction())
            FActions->Reset();
    });
    // Closing goes through closeEvent, so Exit also stores the placement and can be refused by the
    // session.
    connect(exit, &QAction::triggered, this, &QWidget::close);
    connect(FStartAction, &QAction::triggered, this, [this] {
        if (FExchange)
            FExchange->StartCalibration();
    });
    connect(FApplyAction, &QAction::triggered, this, [this] {
        if (FExchange)
            FExchange->ApplyToSpectrum();
    });
    connect(FSrcbookAction, &QAction::triggered, this, [this] {
        if (FExchange)
            FExchange->StartSrcbook();
    });

    QMenu* file = menuBar()->addMenu(QString());
    file->setObjectName(QStringLiteral("mniFile"));
    FLanguage.SetText(file, &QMenu::setTitle, &TDovazTexts::File);
    file->addAction(openSrc);
    file->addSeparator();
    file->addActions({fresh, open, FSaveAction, FSaveAsAction});
    file->addSeparator();
    file->addActions({add, FSaveEfaAction});
    file->addSeparator();
    file->addAction(report);
    file->addSeparator()->setVisible(false);
    file->addAction(exit);
    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("cgpnlTools"));
    // Menu, tool bar and view-mode button share the same QAction objects, so one setEnabled in
    // Refresh reaches them all.
    tools->addActions({open, FSaveAction, FStartAction, FApplyAction});
    addToolBar(tools);
    FToolsPanel = tools;

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* viewMode = new QFrame(central);
    viewMode->setObjectName(QStringLiteral("pnlViewMode"));
    // The #pnlViewMode selector keeps the border off the label and the button inside the frame.
    viewMode->setStyleSheet(QStringLiteral("#pnlViewMode { background: rgb(255, 246, 146); border: 1px solid rgb(152, 151, 42); }"));
    auto* viewLayout = new QHBoxLayout(viewMode);
    auto* warning = new QLabel(viewMode);
    warning->setObjectName(QStringLiteral("lblViewMode"));
    FLanguage.SetText(warning, &QLabel::setText, &TDovazTexts::ViewModeWarning);
    viewLayout->addWidget(warning, 1);
    auto* start = new QToolButton(viewMode);
    start->setObjectName(QStringLiteral("btnStartCalibration"));
    start->setDefaultAction(FStartAction);
    start->setToolButtonStyle(Qt::ToolButtonTextOnly);
    viewLayout->addWidget(start);
    FViewModePanel = viewMode;
    layout->addWidget(viewMode);
    FCentral = central;
    setCentralWidget(central);

    for (std::size_t i = 0; i < FStatus.size(); ++i) {
        FStatus[i] = new QLabel(statusBar());
        FStatus[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // Panel 5, the last of the six, takes the spare width.
        statusBar()->addWidget(FStatus[i], i == 5 ? 1 : 0);
    }
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    // BuildMenus connects to and fills the trees, the plot and the tool column, which BuildView
    // creates, so this order is fixed.
    BuildView();
    BuildMenus();
}

void TFrmEffEngine::Refresh()
{
    setWindowTitle(FSession.Caption());
    FViewModePanel->setVisible(FSession.ViewMode());
    FToolsPanel->setVisible(!FSession.ViewMode());
    const QStringList& panels = FSession.StatusPanels();
    // The session's panels may start with an English label; that label is swapped and the rest
    // kept. With an English label "Distance", the text "Distance: 5" keeps its ": 5".
    const TDovazTexts& english = TDovazTexts::For(QStringLiteral("English"));
    const TDovazTexts& t = FLanguage.Frame();
    for (std::size_t i = 0; i < FStatus.size(); ++i) {
        // A panel the session gives no text for is emptied, so no old text stays behind.
        QString text = static_cast<qsizetype>(i) < panels.size() ? panels[static_cast<qsizetype>(i)] : QString();
        for (const auto& [from, to] : {std::pair{english.Geometry, t.Geometry}, std::pair{english.Distance, t.Distance},
                                       std::pair{english.ChiSquare, t.ChiSquare}})
            if (text.startsWith(from))
                text = to + text.mid(from.size());
        FStatus[i]->setText(text);
    }
    // Comes after the loop because it writes over panels 0, 1 and 3.
    RefreshView();
    FSaveAction->setEnabled(FSession.SaveEnabled());
    FSaveAsAction->setEnabled(FSession.SaveAsEnabled());
    FSaveEfaAction->setEnabled(FSession.SaveCalibrationEnabled());
    FStartAction->setEnabled(FExchange != nullptr);
    FApplyAction->setEnabled(FExchange && FExchange->ApplyToSpectrumEnabled());
    const bool srcbook = FExchange && FExchange->StartSrcbookEnabled();
    FSrcbookAction->setEnabled(srcbook);
    // The menu item shows the Srcbook program's own icon when the program is there.
    FSrcbookAction->setIcon(srcbook ? QFileIconProvider().icon(QFileInfo(FSession.Settings.SrcbookEXE)) : QIcon());
}

namespace {
const QString PlacementSection = QStringLiteral("Main_window_settings");
}

// Absent sizes read as 0 and fail the test below, which leaves the built size; exactly 200 by 150
// passes. Left and Top each fall back to the present position.
void TFrmEffEngine::RestorePlacement()
{
    const TIniFile& ini = FSession.Ini();
    const int width = ini.ReadInteger(PlacementSection, QStringLiteral("Width"), 0);
    const int height = ini.ReadInteger(PlacementSection, QStringLiteral("Height"), 0);
    if (width >= 200 && height >= 150)
        setGeometry(ini.ReadInteger(PlacementSection, QStringLiteral("Left"), x()),
                    ini.ReadInteger(PlacementSection, QStringLiteral("Top"), y()), width, height);
    if (ini.ReadBool(PlacementSection, QStringLiteral("Maximized"), false))
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TFrmEffEngine::StorePlacement()
{
    TIniFile& ini = FSession.Ini();
    // For a maximised window the rectangle it returns to is stored, not the screen-filling one;
    // geometry() serves while Qt has no valid normal one.
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    ini.WriteInteger(PlacementSection, QStringLiteral("Left"), normal.x());
    ini.WriteInteger(PlacementSection, QStringLiteral("Top"), normal.y());
    ini.WriteInteger(PlacementSection, QStringLiteral("Width"), normal.width());
    ini.WriteInteger(PlacementSection, QStringLiteral("Height"), normal.height());
    ini.WriteBool(PlacementSection, QStringLiteral("Maximized"), isMaximized());
}

void TFrmEffEngine::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    FitScreen();
    // The window manager's frame is known only once the window is on the screen: fit again then.
    QTimer::singleShot(0, this, &TFrmEffEngine::FitScreen);
}

void TFrmEffEngine::FitScreen()
{
    // The queued call may find the window hidden again.
    if (!isVisible())
        return;
    FitWindowToScreen(*this);
}

void TFrmEffEngine::closeEvent(QCloseEvent* event)
{
    // The placement goes into the settings file, which the close request saves.
    StorePlacement();
    // An ignored event is what keeps the window open when the session refuses.
    if (FSession.CloseQuery())
        event->accept();
    else
        event->ignore();
}

void TFrmEffEngine::dragEnterEvent(QDragEnterEvent* event)
{
    // Without this acceptance Qt would not deliver the drop; plain text, for one, is turned away.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TFrmEffEngine::dropEvent(QDropEvent* event)
{
    QStringList names;
    // Links that are not local files are skipped, so DropFiles can receive an empty list.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            names << url.toLocalFile();
    FSession.DropFiles(names);
    event->acceptProposedAction();
}

} // namespace dovaz
