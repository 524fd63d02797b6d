#include "DovazMainForm.h"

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
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace dovaz {

namespace {

TDovazTexts English()
{
    TDovazTexts t;
    t.File = QStringLiteral("&File");
    t.Calibration = QStringLiteral("&Calibration");
    t.Open = QStringLiteral("Open...");
    t.AddData = QStringLiteral("Add data from file...");
    t.Save = QStringLiteral("Save");
    t.SaveAs = QStringLiteral("Save as...");
    t.SaveEfa = QStringLiteral("Save calibration file as...");
    t.SaveEfaFilterNew = QStringLiteral("Calibration files (*.efa)");
    t.SaveEfaFilterOld = QStringLiteral("(EffEngine material format) Calibration files (*.efa)");
    t.OpenSrc = QStringLiteral("Open etalons file...");
    t.Clear = QStringLiteral("Clear");
    t.New = QStringLiteral("New");
    t.Report = QStringLiteral("Report...");
    t.Exit = QStringLiteral("Exit");
    t.StartCalibration = QStringLiteral("Start calibration");
    t.ApplyToSpectrum = QStringLiteral("Apply to spectrum");
    t.StartSrcbook = QStringLiteral("Launch Srcbook...");
    t.ViewModeWarning = QStringLiteral("Calibration in view mode!\nTo start calibration press \"Start calibration\" button.");
    t.OpenFilter = QStringLiteral("Dovazovizi registration and calibration files (*.efr *.efa);;"
                                  "Dovazovizi registration files (*.efr);;Calibration files (*.efa);;All files (*)");
    t.SaveFilterNew = QStringLiteral("Dovazovizi registration files (*.efr)");
    t.SaveFilterOld = QStringLiteral("(EffEngine material format) Dovazovizi registration files (*.efr)");
    t.SrcFilter = QStringLiteral("Etalon sources files (*.src);;All files (*)");
    t.Geometry = QStringLiteral("Geometry: ");
    t.Distance = QStringLiteral("Distance, cm: ");
    t.ChiSquare = QStringLiteral("Chi-square: ");
    return t;
}

TDovazTexts Russian()
{
    TDovazTexts t;
    t.File = QStringLiteral("&Файл");
    t.Calibration = QStringLiteral("&Калибровка");
    t.Open = QStringLiteral("Открыть...");
    t.AddData = QStringLiteral("Добавить данные из файла...");
    t.Save = QStringLiteral("Сохранить");
    t.SaveAs = QStringLiteral("Сохранить как...");
    t.SaveEfa = QStringLiteral("Сохранить файл калибровки как...");
    t.SaveEfaFilterNew = QStringLiteral("Файлы калибровки (*.efa)");
    t.SaveEfaFilterOld = QStringLiteral("(формат материала EffEngine) Файлы калибровки (*.efa)");
    t.OpenSrc = QStringLiteral("Открыть файл эталонов...");
    t.Clear = QStringLiteral("Очистить");
    t.New = QStringLiteral("Новая");
    t.Report = QStringLiteral("Отчёт...");
    t.Exit = QStringLiteral("Выход");
    t.StartCalibration = QStringLiteral("Начать калибровку");
    t.ApplyToSpectrum = QStringLiteral("Применить к спектру");
    t.StartSrcbook = QStringLiteral("Запустить Srcbook...");
    t.ViewModeWarning = QStringLiteral("Калибровка в режиме просмотра!\nЧтобы начать калибровку, нажмите кнопку \"Начать калибровку\".");
    t.OpenFilter = QStringLiteral("Файлы регистрации и калибровки (*.efr *.efa);;"
                                  "Файлы регистрации эффективности (*.efr);;Файлы калибровки (*.efa);;Все файлы (*)");
    t.SaveFilterNew = QStringLiteral("Файлы регистрации эффективности (*.efr)");
    t.SaveFilterOld = QStringLiteral("(формат материала EffEngine) Файлы регистрации эффективности (*.efr)");
    t.SrcFilter = QStringLiteral("Файлы эталонных источников (*.src);;Все файлы (*)");
    t.Geometry = QStringLiteral("Геометрия: ");
    t.Distance = QStringLiteral("Расстояние, см: ");
    t.ChiSquare = QStringLiteral("Хи-квадрат: ");
    return t;
}

} // namespace

const TDovazTexts& TDovazTexts::For(const QString& language)
{
    static const TDovazTexts english = English();
    static const TDovazTexts russian = Russian();
    return language.compare(QLatin1String("Russian"), Qt::CaseInsensitive) == 0 ? russian : english;
}

QStringList TDovazFileDialogs::OpenFiles(const QString& dir)
{
    return QFileDialog::getOpenFileNames(FParent, FTexts.Open, dir, FTexts.OpenFilter);
}

std::optional<IDovazDialogs::TSaveChoice> TDovazFileDialogs::SaveEfr(const QString& dir, const QString& proposedName)
{
    QString filter = FTexts.SaveFilterNew;
    const QString name = QFileDialog::getSaveFileName(FParent, FTexts.Save, dir + u'/' + proposedName,
                                                      FTexts.SaveFilterNew + QStringLiteral(";;") + FTexts.SaveFilterOld,
                                                      &filter);
    if (name.isEmpty())
        return std::nullopt;
    TSaveChoice choice;
    choice.FileName = name.endsWith(QLatin1String(".efr"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".efr");
    choice.Format = filter == FTexts.SaveFilterOld ? effreg::TMaterialFormat::FMOld : effreg::TMaterialFormat::FMNew;
    return choice;
}

std::optional<IDovazDialogs::TSaveChoice> TDovazFileDialogs::SaveEfa(const QString& dir, const QString& proposedName)
{
    QString filter = FTexts.SaveEfaFilterNew;
    const QString name = QFileDialog::getSaveFileName(FParent, FTexts.Save, dir + u'/' + proposedName,
                                                      FTexts.SaveEfaFilterNew + QStringLiteral(";;") + FTexts.SaveEfaFilterOld,
                                                      &filter);
    if (name.isEmpty())
        return std::nullopt;
    TSaveChoice choice;
    choice.FileName = name.endsWith(QLatin1String(".efa"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".efa");
    choice.Format = filter == FTexts.SaveEfaFilterOld ? effreg::TMaterialFormat::FMOld : effreg::TMaterialFormat::FMNew;
    return choice;
}

QString TDovazFileDialogs::OpenSourceFile(const QString& dir)
{
    return QFileDialog::getOpenFileName(FParent, FTexts.Open, dir, FTexts.SrcFilter);
}

TFrmEffEngine::TFrmEffEngine(TDovazSession& session, TDovazExchange* exchange, QWidget* parent)
    : QMainWindow(parent), FSession(session), FExchange(exchange),
      FTexts(TDovazTexts::For(session.Settings.Language)), FDialogs(this, session, FTexts),
      FMainTexts(TMainTexts::For(session.Settings.Language)), FActions(std::make_unique<TMainActions>(session))
{
    setObjectName(QStringLiteral("FrmEffEngine"));
    setAcceptDrops(true);
    resize(1100, 700);
    BuildForm();
    RestorePlacement();
    FSession.SetDialogs(&FDialogs);
    FSession.OnChanged = [this] {
        if (!FActions->ConsumeFresh())
            FActions->Recompute();
        const bool measured = FActions->TakeNewMeasurement();
        Refresh();
        if (measured)
            NewMeasurement();
    };
    if (FExchange)
        FExchange->OnActivate = [this] { BringToFront(this); };
    Refresh();
}

TFrmEffEngine::~TFrmEffEngine()
{
    FSession.OnChanged = nullptr;
    FSession.SetDialogs(nullptr);
    if (FExchange)
        FExchange->OnActivate = nullptr;
    // The windows over the window's logic go before it does.
    delete FZones;
    delete FPlot;
    delete FLines;
}

QAction* TFrmEffEngine::AddAction(const QString& name, const QString& text, const QKeySequence& shortcut)
{
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

void TFrmEffEngine::BuildForm()
{
    QAction* open = AddAction(QStringLiteral("actOpen"), FTexts.Open, QKeySequence(Qt::CTRL | Qt::Key_O));
    QAction* add = AddAction(QStringLiteral("actAddData"), FTexts.AddData);
    FSaveAction = AddAction(QStringLiteral("actSave"), FTexts.Save, QKeySequence(Qt::CTRL | Qt::Key_S));
    FSaveAsAction = AddAction(QStringLiteral("actSaveAs"), FTexts.SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    FSaveEfaAction = AddAction(QStringLiteral("actSaveEFAas"), FTexts.SaveEfa);
    QAction* openSrc = AddAction(QStringLiteral("actOpenSRC"), FTexts.OpenSrc);
    QAction* clear = AddAction(QStringLiteral("actClear"), FTexts.Clear);
    QAction* fresh = AddAction(QStringLiteral("actNew"), FTexts.New, QKeySequence(Qt::CTRL | Qt::Key_N));
    QAction* exit = AddAction(QStringLiteral("actExit"), FTexts.Exit);
    // Kept in the menu for a report of the calibration; it does nothing and is neither shown nor
    // enabled.
    QAction* report = AddAction(QStringLiteral("actReport"), FTexts.Report);
    report->setVisible(false);
    report->setEnabled(false);
    FStartAction = AddAction(QStringLiteral("actMayReceiveLVData"), FTexts.StartCalibration);
    FApplyAction = AddAction(QStringLiteral("actSendEfrToLV"), FTexts.ApplyToSpectrum);
    FSrcbookAction = AddAction(QStringLiteral("actStartSrcbook"), FTexts.StartSrcbook);

    connect(open, &QAction::triggered, this, [this] { FSession.OpenFilesAction(); });
    connect(add, &QAction::triggered, this, [this] {
        const QStringList names = FDialogs.OpenFiles(FSession.Engine().CommonData.DefaultDir);
        if (!names.isEmpty())
            FSession.AddEfrFiles(names);
    });
    connect(FSaveAction, &QAction::triggered, this, [this] { FSession.SaveAction(); });
    connect(FSaveAsAction, &QAction::triggered, this, [this] { FSession.SaveAsAction(); });
    connect(FSaveEfaAction, &QAction::triggered, this, [this] { FSession.SaveCalibrationAsAction(); });
    connect(openSrc, &QAction::triggered, this, [this] { FSession.OpenSourceAction(); });
    connect(clear, &QAction::triggered, this, [this] {
        FSession.ClearAction();
        FActions->ClearAllZones();
        FActions->DocumentChanged();
    });
    connect(fresh, &QAction::triggered, this, [this] {
        if (FSession.NewAction())
            FActions->Reset();
    });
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

    QMenu* file = menuBar()->addMenu(FTexts.File);
    file->setObjectName(QStringLiteral("mniFile"));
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
    tools->addActions({open, FSaveAction, FStartAction, FApplyAction});
    addToolBar(tools);
    FToolsPanel = tools;

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* viewMode = new QFrame(central);
    viewMode->setObjectName(QStringLiteral("pnlViewMode"));
    viewMode->setStyleSheet(QStringLiteral("#pnlViewMode { background: rgb(255, 246, 146); border: 1px solid rgb(152, 151, 42); }"));
    auto* viewLayout = new QHBoxLayout(viewMode);
    auto* warning = new QLabel(FTexts.ViewModeWarning, viewMode);
    warning->setObjectName(QStringLiteral("lblViewMode"));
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
        statusBar()->addWidget(FStatus[i], i == 5 ? 1 : 0);
    }
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    BuildView();
    BuildMenus();
}

void TFrmEffEngine::Refresh()
{
    setWindowTitle(FSession.Caption());
    FViewModePanel->setVisible(FSession.ViewMode());
    FToolsPanel->setVisible(!FSession.ViewMode());
    const QStringList& panels = FSession.StatusPanels();
    const TDovazTexts& english = TDovazTexts::For(QStringLiteral("English"));
    for (std::size_t i = 0; i < FStatus.size(); ++i) {
        QString text = static_cast<qsizetype>(i) < panels.size() ? panels[static_cast<qsizetype>(i)] : QString();
        for (const auto& [from, to] : {std::pair{english.Geometry, FTexts.Geometry}, std::pair{english.Distance, FTexts.Distance},
                                       std::pair{english.ChiSquare, FTexts.ChiSquare}})
            if (text.startsWith(from))
                text = to + text.mid(from.size());
        FStatus[i]->setText(text);
    }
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
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    ini.WriteInteger(PlacementSection, QStringLiteral("Left"), normal.x());
    ini.WriteInteger(PlacementSection, QStringLiteral("Top"), normal.y());
    ini.WriteInteger(PlacementSection, QStringLiteral("Width"), normal.width());
    ini.WriteInteger(PlacementSection, QStringLiteral("Height"), normal.height());
    ini.WriteBool(PlacementSection, QStringLiteral("Maximized"), isMaximized());
}

void TFrmEffEngine::closeEvent(QCloseEvent* event)
{
    // The placement goes into the settings file, which the close request saves.
    StorePlacement();
    if (FSession.CloseQuery())
        event->accept();
    else
        event->ignore();
}

void TFrmEffEngine::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TFrmEffEngine::dropEvent(QDropEvent* event)
{
    QStringList names;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            names << url.toLocalFile();
    FSession.DropFiles(names);
    event->acceptProposedAction();
}

} // namespace dovaz
