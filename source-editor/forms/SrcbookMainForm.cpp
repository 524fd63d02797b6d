/*
 * Runs the main window with its file windows, menus, settings and start-up. Commands find their
 * target through ActiveChild or ActiveFrame, and UpdateActions recomputes titles, enabled states
 * and menu texts when selection, file state, clipboard or windows change. Opening and saving go
 * through OpenEtalonFile and SaveChild, which also keep the recent files. The constructor loads
 * settings and builds menus, the first show connects what is left and opens a file, and closing
 * asks about unsaved files before anything is given up. The file windows share the context held by
 * the main window, so they must be destroyed before it.
 */
#include "SrcbookMainForm.h"

#include "DialogWindow.h"
#include "ActivityDialogs.h"
#include "MdiTiling.h"
#include "MessageBox.h"
#include "ObjectName.h"
#include "SettingsDialogs.h"
#include "SourceDialogs.h"
#include "SrcbookLanguage.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace srcbook {

namespace {

const TText kTitle{"Etalons file editor", "Редактор файлов эталонов"};
const TText kNew{"New", "Новый"};
const TText kWarning{"Warning!", "Внимание!"};
// %1 takes the bare file name, or the word for a new file when there is no path yet.
const TText kUnsaved{"%1 has unsaved changes. Save them?\n\nYes: save, No: discard the changes, Cancel: go on editing.",
                     "В %1 есть несохранённые изменения. Сохранить их?\n\nДа: сохранить, Нет: отбросить изменения, "
                     "Отмена: продолжить правку."};
// ChooseSaveFile compares the chosen filter with the part before ";;", so the .src filter has to
// stay first.
const TText kFilter{"Etalon source files (*.src);;All files (*)", "Файлы эталонов (*.src);;Все файлы (*)"};
const TText kDeleting{"Deleting %1!", "Удаление %1!"};
// %1 takes the kind of object and %2 its name.
const TText kDeleteQuestion{"Do you want delete %1 %2 ?", "Удалить %1 %2 ?"};
const TText kKindSet{"Source set", "набор"};
const TText kKindSource{"Source", "источник"};
const TText kKindNuclide{"Nuclide", "нуклид"};
const TText kSelected{"Selected", "Выделенные"};
const TText kSets{"source sets", "наборы"};
const TText kSources{"sources", "источники"};
const TText kNuclides{"nuclides", "нуклиды"};
const TText kHandBackFailed{"The file could not be handed to Dovazovizi: %1", "Файл не передан в Dovazovizi: %1"};

// Name is both the object name of the action and its key in FActions, so the two spellings must
// agree.
struct TMenuText
{
    const char* Name;
    TText Text;
};
// Looked up by name, so the order has no effect here; the order in the menus comes from
// BuildMenus. An action left out of the table shows its internal name.
const TMenuText kActionTexts[] = {
    {"actNew", {"New", "Новый"}},
    {"actOpen", {"Open", "Открыть"}},
    {"actSave", {"Save", "Сохранить"}},
    {"actSaveAll", {"Save All", "Сохранить все"}},
    {"actSaveAs", {"Save As...", "Сохранить как..."}},
    {"actExit", {"Exit", "Выход"}},
    {"actDelete", {"Delete", "Удалить"}},
    {"actAddSourceSet", {"Add source set", "Добавить набор"}},
    {"actAddSource", {"Add source", "Добавить источник"}},
    {"actAddNuclide", {"Add nuclide", "Добавить нуклид"}},
    {"actDuplicate", {"Duplicate ", "Дублировать "}},
    {"actCopy", {"Copy", "Копировать"}},
    {"actCut", {"Cut", "Вырезать"}},
    {"actPaste", {"Paste", "Вставить"}},
    {"actEdit", {"Edit", "Редактировать"}},
    {"actExpand", {"Expand", "Развернуть"}},
    {"actExpandAll", {"Expand All", "Развернуть все"}},
    {"actCollapse", {"Collapse", "Свернуть"}},
    {"actCollapseAll", {"Collapse All", "Свернуть все"}},
    {"actSelectAll", {"Select all", "Выделить все"}},
    {"actMoveUp", {"Move up", "Переместить вверх"}},
    {"actMoveDown", {"Move down", "Переместить вниз"}},
    {"actEditGeometries", {"Edit geometries list", "Редактировать список геометрий"}},
    {"actEditMaterials", {"Edit materials list", "Редактировать список материалов"}},
    {"actSettings", {"Settings", "Настройки"}},
    {"actPassport", {"Passport properties...", "Свойства паспорта..."}},
    {"actCalcActivity", {"Calc activity", "Расчет активности"}},
    {"actConvertActivity", {"Convert activity", "Пересчет единиц активности"}},
    {"actCascade", {"Cascade", "Каскадом"}},
    {"actTileHorizontally", {"Tile Horizontally", "Слева направо"}},
    {"actTileVertically", {"Tile Vertically", "Сверху вниз"}},
    {"actClose", {"Close", "Закрыть"}},
    {"actCloseAll", {"Close All", "Закрыть все"}},
    {"actMinimize", {"Minimize", "Свернуть окно"}},
    {"actMinimizeAll", {"Minimize all", "Свернуть все окна"}},
    {"actRestore", {"Restore", "Развернуть окна"}},
    {"actRestoreAll", {"Restore all", "Восстановить окна"}},
    {"actAbout", {"About", "О программе"}},
};
// The index is the menu's place in FMenus: 0 is File, 1 Edit, and so on to 5 for Help. BuildMenus
// fills the menus by these numbers.
const TText kMenuTitles[6] = {{"&File", "&Файл"},         {"&Edit", "&Правка"},   {"&Settings", "&Настройки"},
                              {"&Additional", "&Дополнительно"}, {"&Window", "&Окно"}, {"&Help", "&Справка"}};
const TText kReopen{"Reopen", "Открыть повторно"};
const TText kLanguage{"Language", "Язык"};

// Gives the plain text of a command in the current language, to which UpdateActions may add the
// name of the selected object.
QString BaseText(const QString& name)
{
    for (const TMenuText& t : kActionTexts)
        if (name == QLatin1String(t.Name))
            return Tr(t.Text);
    return name;
}

// A name in single quotes with inner quotes doubled.
QString Quoted(const QString& name)
{
    // For example a'b becomes 'a''b', so the end of the name stays recognisable.
    QString q = name;
    q.replace(u'\'', QStringLiteral("''"));
    return u'\'' + q + u'\'';
}

} // namespace

// ---- child window

TEChildWindow::TEChildWindow(TSrcbookContext& context, QWidget* parent)
    : QWidget(parent), FContext(context), FFrame(new TEtFileFrame(context, this))
{
    setObjectName(QStringLiteral("EChildWindow"));
    // Closing the window frees it together with its frame, so no pointer to it may be kept past a
    // close.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FFrame);
    Retranslate();
}

// An empty path stands for a file that has not been saved yet, and the title then shows the word
// for new.
void TEChildWindow::SetFilePath(const QString& path)
{
    FPath = path;
    Retranslate();
}

void TEChildWindow::Retranslate()
{
    setWindowTitle(FPath.isEmpty() ? Tr(kNew) : FPath);
    FFrame->Retranslate();
}

// Answers whether the window has to stay open: true means the user cancelled or the save did not
// succeed. The main window calls it too, before it closes.
bool TEChildWindow::EtFrameModified()
{
    if (!FFrame->Modified())
        return false;
    const QString name = FPath.isEmpty() ? Tr(kNew) : QFileInfo(FPath).fileName();
    // Yes is the default button.
    switch (MessageBox::Question(Tr(kWarning), Tr(kUnsaved).arg(name), mbYesNoCancel, mbYes)) {
    case mbYes:
        // Saved, or the window stays (the save was cancelled or failed and said so).
        return !(Save && Save());
    case mbNo:
        // Clearing the mark means the same changes are not asked about again when the window
        // itself is closed later.
        FFrame->Document().SetModified(false);
        return false;
    default:
        return true;
    }
}

// Wide enough for the columns, the frame and a scroll bar, and high enough for twenty rows under
// the header. With a font 16 pixels high a row counts 20, so the rows take 400.
QSize TEChildWindow::sizeHint() const
{
    const QTreeWidget* tree = FFrame->Tree();
    int columns = 0;
    for (int i = 0; i < tree->columnCount(); ++i)
        columns += tree->columnWidth(i);
    const int frame = 2 * tree->frameWidth();
    const int scrollBar = tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
    const int row = tree->fontMetrics().height() + 4;
    return {columns + frame + scrollBar, 20 * row + tree->header()->sizeHint().height() + frame};
}

void TEChildWindow::closeEvent(QCloseEvent* event)
{
    // Asked before anything else, so a window that stays leaves the stored widths untouched.
    if (EtFrameModified()) {
        event->ignore();
        return;
    }
    // The widths go to settings shared by the file windows, so the window closed last decides
    // them.
    for (int i = 0; i < 3; ++i)
        FContext.Settings.ColumnWidths[i] = FFrame->Tree()->columnWidth(i);
    event->accept();
}

// ---- main window

TMainSrcbook::TMainSrcbook(const QStringList& arguments, const QString& settingsFile, const QString& programDir, QWidget* parent)
    : QMainWindow(parent), FArguments(arguments), FProgramDir(programDir), FMdi(Named(new QMdiArea(this), "MDIArea"))
{
    setObjectName(QStringLiteral("MainSrcbook"));
    setCentralWidget(FMdi);
    setAcceptDrops(true);
    resize(1000, 680);
    try {
        // In the deferred mode the writes reach the file when the context is flushed, which
        // KeepSettings and the destructor do.
        FContext.Ini = std::make_unique<TIniFile>(settingsFile, TIniFile::TWriteMode::Deferred);
    } catch (const std::exception& e) {
        qWarning("Srcbook: %s", e.what());
    }
    FContext.Settings.Load(*FContext.Ini, programDir);
    // Set before the menus are built and translated, so the window comes up in the language of the
    // last run.
    TSrcbookLanguage::Instance().SetLanguage(TSrcbookLanguage::FromName(FContext.Settings.LastLanguage));
    // The databases are tried here without a report of failure. FirstShow tries the ones still
    // unconnected again, once the window can own a dialog.
    FContext.Data.OpenMaterialsConnection(FContext.Settings.MaterialsDB);
    FContext.Data.OpenIsotroveConnection(FContext.Settings.DataBase);
    FContext.LoadRecent(TDataType::dtGeometry);
    FContext.LoadRecent(TDataType::dtMaterial);
    // True with a non-empty first argument or with no recent files. FirstShow looks at the
    // arguments only in that case.
    FFirstRun = (!arguments.isEmpty() && !arguments.front().isEmpty()) || FContext.Settings.RecentFiles.isEmpty();

    // Held as a replaceable callable, so the open command depends only on the returned path; an
    // empty string means the user cancelled.
    ChooseOpenFile = [this] {
        return QFileDialog::getOpenFileName(this, QString(), FContext.Settings.LastDir, Tr(kFilter));
    };
    ChooseSaveFile = [this] {
        QString selected;
        QString file = QFileDialog::getSaveFileName(this, QString(), FContext.Settings.LastDir, Tr(kFilter), &selected);
        // With the .src filter chosen another ending is replaced: "a.b.txt" becomes "a.b.src" and
        // "data" becomes "data.src". With all files chosen the typed name stays.
        if (!file.isEmpty() && selected == Tr(kFilter).section(QStringLiteral(";;"), 0, 0)
            && QFileInfo(file).suffix() != QLatin1String("src"))
            file = QDir(QFileInfo(file).absolutePath()).filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".src"));
        return file;
    };
    // Must come before Retranslate, which uses the menus and actions made here.
    BuildMenus();
    statusBar();
    connect(FMdi, &QMdiArea::subWindowActivated, this, &TMainSrcbook::UpdateActions);
    connect(&TSrcbookLanguage::Instance(), &TSrcbookLanguage::Changed, this, &TMainSrcbook::Retranslate);
    // A change of the clipboard can switch Paste on or off and alter its text, even when another
    // program made it.
    if (QGuiApplication::clipboard())
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TMainSrcbook::UpdateActions);
    // The menus were created with empty titles; this gives them their first texts and sets the
    // first state of the actions.
    Retranslate();
}

TMainSrcbook::~TMainSrcbook()
{
    // The file windows go first, while the actions they update still exist.
    for (TEChildWindow* c : Children()) {
        // Cuts the signals to this window, so that closing down the frames does not call
        // UpdateActions on a window half destroyed.
        c->EtFileFrame()->disconnect(this);
        c->disconnect(this);
    }
    FMdi->disconnect(this);
    if (QGuiApplication::clipboard())
        QGuiApplication::clipboard()->disconnect(this);
    // The file windows refer to FContext, a member. Left to the base class they would be deleted
    // only after the members were gone, so they are deleted here.
    delete FMdi;
    FContext.Settings.LastLanguage = TSrcbookLanguage::Name(TSrcbookLanguage::Instance().Language());
    // The settings are written first and the flush after them carries them out; the databases are
    // closed last.
    FContext.Settings.Save(*FContext.Ini);
    FContext.Flush();
    FContext.Data.CloseConnection();
}

// Saves while the program is still running what the destructor would save at its end. The column
// widths come from the active file window, if there is one.
void TMainSrcbook::KeepSettings()
{
    FContext.Settings.LastLanguage = TSrcbookLanguage::Name(TSrcbookLanguage::Instance().Language());
    if (TEChildWindow* c = ActiveChild())
        for (int i = 0; i < 3; ++i)
            FContext.Settings.ColumnWidths[i] = c->EtFileFrame()->Tree()->columnWidth(i);
    FContext.Settings.Save(*FContext.Ini);
    FContext.Flush();
}

QAction* TMainSrcbook::MakeAction(const char* name, const QKeySequence& keys)
{
    auto* action = Named(new QAction(this), name);
    if (!keys.isEmpty())
        action->setShortcut(keys);
    // The map is what Action looks in and what Retranslate walks through, so a command not made
    // here gets neither a handler nor a text.
    FActions.insert(QString::fromLatin1(name), action);
    return action;
}

// Works in a fixed order: menus and actions first, then the popup that reuses them, then the
// handlers, which look the actions up by name. Titles and texts are left to Retranslate.
void TMainSrcbook::BuildMenus()
{
    for (int i = 0; i < 6; ++i)
        FMenus[i] = menuBar()->addMenu(QString());
    QMenu* file = FMenus[0];
    file->addAction(MakeAction("actNew", QKeySequence::New));
    file->addAction(MakeAction("actOpen", QKeySequence::Open));
    file->addAction(MakeAction("actSave", QKeySequence::Save));
    file->addAction(MakeAction("actSaveAll", QKeySequence(QStringLiteral("Ctrl+Shift+A"))));
    file->addAction(MakeAction("actSaveAs", QKeySequence(QStringLiteral("Ctrl+Shift+S"))));
    FReopen = Named(file->addMenu(QString()), "mnuReopen");
    file->addSeparator();
    file->addAction(MakeAction("actExit", QKeySequence(QStringLiteral("Alt+F4"))));

    QMenu* edit = FMenus[1];
    // The order of this table is the order in the menu, and an empty pair of braces means no
    // shortcut.
    for (const auto& [name, keys] : std::initializer_list<std::pair<const char*, QKeySequence>>{
             {"actDelete", QKeySequence(QStringLiteral("Shift+Del"))},
             {"actAddSourceSet", {}},
             {"actAddSource", {}},
             {"actAddNuclide", {}},
             {"actDuplicate", QKeySequence(QStringLiteral("Ctrl+D"))},
             {"actCopy", QKeySequence(QStringLiteral("Ctrl+C"))},
             {"actCut", QKeySequence(QStringLiteral("Ctrl+X"))},
             {"actPaste", QKeySequence(QStringLiteral("Ctrl+V"))},
             {"actEdit", QKeySequence(QStringLiteral("Ctrl+E"))},
             {"actExpand", QKeySequence(QStringLiteral("Ctrl+Return"))},
             {"actExpandAll", QKeySequence(QStringLiteral("Ctrl+Shift+Return"))},
             {"actCollapse", QKeySequence(QStringLiteral("Ctrl+Backspace"))},
             {"actCollapseAll", QKeySequence(QStringLiteral("Ctrl+Shift+Backspace"))},
             {"actSelectAll", QKeySequence(QStringLiteral("Ctrl+A"))},
             {"actMoveUp", {}},
             {"actMoveDown", {}},
         })
        edit->addAction(MakeAction(name, keys));
    edit->addSeparator();
    edit->addAction(MakeAction("actEditGeometries"));
    edit->addAction(MakeAction("actEditMaterials"));

    QMenu* settings = FMenus[2];
    FLanguageMenu = Named(settings->addMenu(QString()), "mnuLanguage");
    // The group is exclusive, so ticking one language clears the other.
    auto* group = new QActionGroup(this);
    // Retranslate picks the entry to tick by its place, 0 for English and 1 for Russian, so this
    // order must be kept.
    for (TLanguage l : {TLanguage::English, TLanguage::Russian}) {
        auto* a = Named(FLanguageMenu->addAction(l == TLanguage::English ? QStringLiteral("English") : QStringLiteral("Русский")),
                        l == TLanguage::English ? "actLanguageEnglish" : "actLanguageRussian");
        a->setCheckable(true);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, l] { SetLanguage(l); });
    }
    settings->addAction(MakeAction("actSettings"));
    settings->addAction(MakeAction("actPassport", QKeySequence(QStringLiteral("Ctrl+P"))));
    FMenus[3]->addAction(MakeAction("actCalcActivity", QKeySequence(QStringLiteral("Ctrl+R"))));
    FMenus[3]->addAction(MakeAction("actConvertActivity"));
    QMenu* window = FMenus[4];
    window->addAction(MakeAction("actCascade", QKeySequence(QStringLiteral("Ctrl+Shift+C"))));
    window->addAction(MakeAction("actTileHorizontally", QKeySequence(QStringLiteral("Ctrl+Shift+H"))));
    window->addAction(MakeAction("actTileVertically", QKeySequence(QStringLiteral("Ctrl+Shift+V"))));
    for (const char* n : {"actClose", "actCloseAll", "actMinimize", "actMinimizeAll", "actRestore", "actRestoreAll"})
        window->addAction(MakeAction(n));
    FMenus[5]->addAction(MakeAction("actAbout"));
    // Marks where the fixed commands end; whatever follows it is the list of open windows and is
    // rebuilt.
    FWindowList = window->addSeparator();
    // The list is made anew whenever the menu is about to open, so it needs no upkeep when windows
    // open, close or change their titles.
    connect(window, &QMenu::aboutToShow, this, [this, window] {
        UpdateActions();
        // The open file windows follow the commands; the active one is ticked.
        const QList<QAction*> all = window->actions();
        // The list of actions is a copy, so deleting them does not shift the indices of this loop.
        // Deleting an action also removes it from the menu.
        for (qsizetype i = all.indexOf(FWindowList) + 1; i < all.size(); ++i)
            delete all[i];
        for (QMdiSubWindow* sub : FMdi->subWindowList()) {
            QAction* a = window->addAction(sub->windowTitle());
            a->setCheckable(true);
            a->setChecked(sub == FMdi->activeSubWindow());
            connect(a, &QAction::triggered, this, [this, sub] { FMdi->setActiveSubWindow(sub); });
        }
    });

    // The popup holds the same action objects as the menu bar, so one update of state and text
    // serves both.
    FPopup = Named(new QMenu(this), "PopupMenu");
    for (const char* n : {"actDelete", "actAddSourceSet", "actAddSource", "actAddNuclide", "actDuplicate", "actCopy",
                          "actCut", "actPaste", "actEdit", "actExpand", "actCollapse", "actCalcActivity"})
        FPopup->addAction(Action(QString::fromLatin1(n)));

    // Looks the action up at the time of the call, so each name used below must already have
    // passed through MakeAction.
    const auto on = [this](const char* name, auto slot) { connect(Action(QString::fromLatin1(name)), &QAction::triggered, this, slot); };
    on("actNew", [this] {
        if (TEChildWindow* c = NewChildWindow())
            c->EtFileFrame()->NewEtalons();
    });
    on("actOpen", [this] {
        const QString file = ChooseOpenFile();
        if (file.isEmpty())
            return;
        // The folder is remembered before loading, so it also counts when the file is then
        // refused.
        FContext.Settings.LastDir = QFileInfo(file).absolutePath();
        OpenEtalonFile(file, true);
    });
    on("actSave", [this] { SaveChild(ActiveChild(), false); });
    on("actSaveAs", [this] { SaveChild(ActiveChild(), true); });
    on("actSaveAll", [this] {
        // A window whose save fails or is cancelled does not stop the others from being saved.
        for (TEChildWindow* c : Children())
            SaveChild(c, false);
    });
    on("actExit", [this] { close(); });
    on("actDelete", [this] { DeleteCommand(); });
    on("actAddSourceSet", [this] { AddSourceSetCommand(); });
    on("actAddSource", [this] { AddSourceCommand(); });
    on("actAddNuclide", [this] { AddNuclideCommand(); });
    on("actDuplicate", [this] { if (TEtFileFrame* f = ActiveFrame()) f->Duplicate(); });
    // The states are refreshed directly after the copy, as Paste may have become possible.
    on("actCopy", [this] { if (TEtFileFrame* f = ActiveFrame()) f->Copy(); UpdateActions(); });
    on("actCut", [this] { if (TEtFileFrame* f = ActiveFrame()) f->Cut(); });
    on("actPaste", [this] { if (TEtFileFrame* f = ActiveFrame()) f->Paste(); });
    on("actEdit", [this] { if (TEtFileFrame* f = ActiveFrame()) f->Edit(); });
    on("actExpand", [this] { if (TEtFileFrame* f = ActiveFrame()) f->ExpandSelection(true); });
    on("actCollapse", [this] { if (TEtFileFrame* f = ActiveFrame()) f->ExpandSelection(false); });
    on("actExpandAll", [this] { if (TEtFileFrame* f = ActiveFrame()) f->ExpandAll(true); });
    on("actCollapseAll", [this] { if (TEtFileFrame* f = ActiveFrame()) f->ExpandAll(false); });
    on("actSelectAll", [this] { if (TEtFileFrame* f = ActiveFrame()) f->AllSelection(); });
    on("actMoveUp", [this] { if (TEtFileFrame* f = ActiveFrame()) f->MoveSelection(true); });
    on("actMoveDown", [this] { if (TEtFileFrame* f = ActiveFrame()) f->MoveSelection(false); });
    // One handler serves both lists. The list is loaded before the edit and saved only after Ok;
    // type is captured by value because the loop variable ends with each pass.
    for (TDataType type : {TDataType::dtGeometry, TDataType::dtMaterial})
        on(type == TDataType::dtGeometry ? "actEditGeometries" : "actEditMaterials", [this, type] {
            FContext.LoadRecent(type);
            if (EditStringList(type == TDataType::dtGeometry ? FContext.RecentGeometries : FContext.RecentMaterials, this) == QDialog::Accepted)
                FContext.SaveRecent(type);
        });
    on("actSettings", [this] { ExecuteSettings(FContext, this); });
    on("actPassport", [this] { PassportCommand(); });
    on("actCalcActivity", [this] { CalcActivityCommand(); });
    on("actConvertActivity", [this] { ExecuteConvertActivity(this); });
    on("actCascade", [this] { FMdi->cascadeSubWindows(); });
    on("actTileHorizontally", [this] { TileSubWindows(*FMdi, true); });
    on("actTileVertically", [this] { TileSubWindows(*FMdi, false); });
    on("actClose", [this] { FMdi->closeActiveSubWindow(); });
    on("actCloseAll", [this] { FMdi->closeAllSubWindows(); });
    on("actMinimize", [this] { if (QMdiSubWindow* w = FMdi->activeSubWindow()) w->showMinimized(); });
    on("actMinimizeAll", [this] { for (QMdiSubWindow* w : FMdi->subWindowList()) w->showMinimized(); });
    // The two commands differ in the state they set: this one maximises the windows, the next
    // gives them their normal size.
    on("actRestore", [this] { for (QMdiSubWindow* w : FMdi->subWindowList()) w->showMaximized(); });
    on("actRestoreAll", [this] { for (QMdiSubWindow* w : FMdi->subWindowList()) w->showNormal(); });
    on("actAbout", [this] {
        TFrmAbout about(this);
        about.exec();
    });
}

// Changing the language leads to Retranslate through the Changed signal connected in the
// constructor.
void TMainSrcbook::SetLanguage(TLanguage language)
{
    TSrcbookLanguage::Instance().SetLanguage(language);
    FContext.Settings.LastLanguage = TSrcbookLanguage::Name(language);
    // Until the first show the window does not yet reflect the settings, so nothing is reported
    // for saving.
    if (FShown)
        FKeeper.Changed();
}

// Renews the texts of the window, its menus and its file windows. It also runs once from the
// constructor, when the menus are still without titles.
void TMainSrcbook::Retranslate()
{
    setWindowTitle(Tr(kTitle));
    for (int i = 0; i < 6; ++i)
        FMenus[i]->setTitle(Tr(kMenuTitles[i]));
    FReopen->setTitle(Tr(kReopen));
    FLanguageMenu->setTitle(Tr(kLanguage));
    const bool russian = TSrcbookLanguage::Instance().Russian();
    FLanguageMenu->actions().at(russian ? 1 : 0)->setChecked(true);
    // Gives the actions their plain texts. UpdateActions at the end puts the selected object's
    // name back into some of them, so it has to come later.
    for (auto it = FActions.begin(); it != FActions.end(); ++it)
        it.value()->setText(BaseText(it.key()));
    for (TEChildWindow* c : Children())
        c->Retranslate();
    FillReopenMenu();
    UpdateActions();
}

// Rebuilt from the settings after an open or a save, since either can change the recent files. An
// empty list disables the submenu.
void TMainSrcbook::FillReopenMenu()
{
    FReopen->clear();
    for (const QString& path : FContext.Settings.RecentFiles)
        connect(FReopen->addAction(path), &QAction::triggered, this, [this, path] { OpenEtalonFile(path, true); });
    FReopen->setEnabled(!FContext.Settings.RecentFiles.isEmpty());
}

QList<TEChildWindow*> TMainSrcbook::Children() const
{
    QList<TEChildWindow*> children;
    // Goes through the sub-windows, as the MDI area holds those frames and not the file widgets
    // inside them.
    for (QMdiSubWindow* w : FMdi->subWindowList())
        if (auto* c = qobject_cast<TEChildWindow*>(w->widget()))
            children << c;
    return children;
}

// Null when no file window is open, or when several are open and none is active, so callers have
// to test the result.
TEChildWindow* TMainSrcbook::ActiveChild() const
{
    QMdiSubWindow* w = FMdi->activeSubWindow();
    if (!w && FMdi->subWindowList().size() == 1)
        w = FMdi->subWindowList().front(); // offscreen or unfocused: the only window is the one
    return w ? qobject_cast<TEChildWindow*>(w->widget()) : nullptr;
}

TEtFileFrame* TMainSrcbook::ActiveFrame() const
{
    TEChildWindow* c = ActiveChild();
    return c ? c->EtFileFrame() : nullptr;
}

// Creates, connects and shows an empty file window. The caller fills it afterwards by loading a
// file or starting new etalons.
TEChildWindow* TMainSrcbook::NewChildWindow()
{
    auto* child = new TEChildWindow(FContext);
    // Lets the child save through the main window, which owns the file dialog and the recent
    // files. Without this callback a Yes to the unsaved question would keep the window open.
    child->Save = [this, child] { return SaveChild(child, false); };
    QMdiSubWindow* sub = FMdi->addSubWindow(child);
    // Closing the frame window frees it and the child within it, instead of hiding them in the MDI
    // area.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    TEtFileFrame* frame = child->EtFileFrame();
    frame->Tree()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(frame->Tree(), &QWidget::customContextMenuRequested, this,
            [this, frame](const QPoint& p) { FPopup->popup(frame->Tree()->viewport()->mapToGlobal(p)); });
    connect(frame, &TEtFileFrame::SelectionChanged, this, &TMainSrcbook::UpdateActions);
    connect(frame, &TEtFileFrame::ModifiedChanged, this, &TMainSrcbook::UpdateActions);
    // destroyed is sent while the child is being torn down. The queued call runs later from the
    // event loop, so UpdateActions does not meet the dying window.
    connect(child, &QObject::destroyed, this, &TMainSrcbook::UpdateActions, Qt::QueuedConnection);
    connect(sub, &QMdiSubWindow::windowStateChanged, this, &TMainSrcbook::UpdateActions);
    FKeeper.WatchCommands(child); // its columns' widths
    sub->show();
    FMdi->setActiveSubWindow(sub);
    // A single window fills the area. From the second one on the windows are tiled, which the new
    // window must be shown and listed for.
    if (FMdi->subWindowList().size() > 1)
        TileByShape();
    else
        sub->showMaximized();
    return child;
}

// Returns the window now holding the file, or null when a window made for it was closed again
// after a failed load. A reused window is returned even if loading failed.
TEChildWindow* TMainSrcbook::OpenEtalonFile(const QString& path, bool newWindow)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Without a request for a new window the active one takes the file; if there is none, a window
    // is made all the same.
    TEChildWindow* child = newWindow ? nullptr : ActiveChild();
    // Remembers who made the window, because only one made here may be closed when loading fails.
    const bool made = !child;
    if (!child)
        child = NewChildWindow();
    if (child->EtFileFrame()->LoadEtalons(absolute)) {
        // Path and recent files change only after a successful load, so a refused file does not
        // enter the list.
        child->SetFilePath(absolute);
        AddRecentFile(FContext.Settings.RecentFiles, absolute);
    } else if (made) {
        // The refusal was said; no empty window stands for the file.
        if (QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(child->parentWidget()))
            sub->close();
        child = nullptr;
    }
    FillReopenMenu();
    UpdateActions();
    if (FShown)
        FKeeper.Changed(); // the recent files, also for a file dropped or handed over
    return child;
}

// Does the start-up work that needs a visible window. The FShown guard matters because showEvent
// comes again each time the window is hidden and shown.
void TMainSrcbook::FirstShow()
{
    if (FShown)
        return;
    FShown = true;
    // A database link that did not connect while the window was built is offered to the link
    // editor now that the window is there to own it.
    if (!FContext.Data.MConnected() && !FContext.Settings.MaterialsDB.isEmpty())
        ConnectReferenceData(FContext.Data, FContext.Settings.MaterialsDB, &TReferenceData::OpenMaterialsConnection, this, true);
    if (!FContext.Data.IsoConnected() && !FContext.Settings.DataBase.isEmpty())
        ConnectReferenceData(FContext.Data, FContext.Settings.DataBase, &TReferenceData::OpenIsotroveConnection, this, true);
    // A file named at the start is put into the recent files, and the code below opens the first
    // of these, so both ways of starting end in the same call.
    if (FFirstRun && !FArguments.isEmpty()) {
        const TStartFile start = ResolveStartArgument(FArguments.front());
        if (!start.Problem.isEmpty())
            qWarning("Srcbook: %s", qPrintable(start.Problem));
        if (start.Russian)
            SetLanguage(TLanguage::Russian);
        // A path that does not exist is passed over without changing the recent files.
        if (!start.File.isEmpty() && QFileInfo(start.File).isFile())
            AddRecentFile(FContext.Settings.RecentFiles, QFileInfo(start.File).absoluteFilePath());
    }
    FFirstRun = false;
    // Without a usable argument this opens the first file of the stored list; with an empty list
    // the window starts without a file.
    if (!FContext.Settings.RecentFiles.isEmpty())
        OpenEtalonFile(FContext.Settings.RecentFiles.front());
    // From now on the window shows what the settings hold: what the user changes is saved.
    FKeeper.WatchWindow(this);
    FKeeper.WatchCommands(this);
    // Reported once by hand, as the changes made above came before the watching began.
    FKeeper.Changed();
}

// Takes over the first argument of a later start and ignores the others. A name that is not an
// etalon file's has no effect. The path is expected to be absolute, which ForwardedArguments sees
// to for an existing file.
void TMainSrcbook::ReceiveSecondStart(const QStringList& arguments)
{
    if (arguments.isEmpty() || !IsEtalonFileName(arguments.front()))
        return;
    OpenEtalonFile(arguments.front(), true);
}

void TMainSrcbook::HandleDrop(const QStringList& files)
{
    const TDropAction action = ClassifyDrop(files);
    // A dropped library becomes the current one and is written and flushed at once, without
    // waiting for the window to close.
    if (!action.Library.isEmpty()) {
        FContext.Settings.Library = action.Library;
        FContext.Ini->WriteString(QStringLiteral("Environment"), QStringLiteral("Library"), action.Library);
        FContext.Flush();
    }
    // One drop may set the library and open several files, each in its own window.
    for (const QString& f : action.Open)
        OpenEtalonFile(f, true);
}

// Chooses the file handed over at closing: the active window's if it exists on disk, otherwise the
// first that does, or an empty string.
QString TMainSrcbook::HandBackFile() const
{
    QList<TEChildWindow*> children = Children();
    // The active window now stands in the list twice, which does no harm as the loop stops at the
    // first match. With A and B open and B active, the order is B, A, B.
    if (TEChildWindow* active = ActiveChild())
        children.prepend(active);
    for (TEChildWindow* c : children) {
        const QString file = c->EtFileFrame()->Document().FileName();
        // A new file that was never saved has no file on disk and is passed over.
        if (!file.isEmpty() && QFileInfo(file).isFile())
            return file;
    }
    return {};
}

// True means the file was written. EtFrameModified relies on this to decide whether a window may
// close, so a cancelled name dialog has to answer false.
bool TMainSrcbook::SaveChild(TEChildWindow* child, bool askName)
{
    if (!child)
        return false;
    QString file = child->FilePath();
    // A path not ending in .src also leads to the name dialog, so a plain Save of "data.txt" asks
    // for a name. The comparison is case sensitive.
    if (askName || file.isEmpty() || !file.endsWith(QLatin1String(".src"))) {
        file = ChooseSaveFile();
        if (file.isEmpty())
            return false;
        FContext.Settings.LastDir = QFileInfo(file).absolutePath();
    }
    // On failure the window keeps its old path and the recent files stay as they were.
    if (!child->EtFileFrame()->SaveEtalons(file))
        return false;
    child->SetFilePath(QFileInfo(file).absoluteFilePath());
    AddRecentFile(FContext.Settings.RecentFiles, QFileInfo(file).absoluteFilePath());
    FillReopenMenu();
    UpdateActions();
    FKeeper.Changed(); // the recent files, also for a save asked for by a closing window
    return true;
}

// Asks before deleting and does nothing without a selection or a name.
void TMainSrcbook::DeleteCommand()
{
    TEtFileFrame* f = ActiveFrame();
    if (!f)
        return;
    const TEtalonObjectType type = f->GetSelectionObjectType();
    const QString name = f->GetSelectionObjectName();
    if (type == TEtalonObjectType::otNone || name.isEmpty())
        return;
    // Anything that is not a single set, source or nuclide is a group here, since no selection was
    // ruled out above.
    const TText& kind = type == TEtalonObjectType::otSourceSet ? kKindSet
                        : type == TEtalonObjectType::otSource  ? kKindSource
                        : type == TEtalonObjectType::otNuclide ? kKindNuclide
                                                               : kSelected;
    if (MessageBox::Question(Tr(kDeleting).arg(name), Tr(kDeleteQuestion).arg(Tr(kind), name), mbYesNo) == mbYes)
        f->DeleteSelection();
}

void TMainSrcbook::AddSourceSetCommand()
{
    TEtFileFrame* f = ActiveFrame();
    if (!f)
        return;
    std::unique_ptr<TSourceSet> set;
    // The dialog has checked the name against the open file; the finished set is then moved into
    // the frame, which takes over its ownership.
    if (ExecuteAddSourceSet(*f, set, this) == QDialog::Accepted && set)
        f->AddSourceSet(std::move(set));
}

void TMainSrcbook::AddSourceCommand()
{
    TEtFileFrame* f = ActiveFrame();
    // A missing frame and a missing set lead to the same early return. UpdateActions offers the
    // command for a selected set or source.
    TSourceSet* set = f ? f->SelectedSet() : nullptr;
    if (!set)
        return;
    std::unique_ptr<TStandartSource> source;
    // The new source goes to the very set the dialog checked its name against.
    if (ExecuteAddSource(*f, set, source, this) == QDialog::Accepted && source)
        f->AddSource(set, std::move(source));
}

void TMainSrcbook::AddNuclideCommand()
{
    TEtFileFrame* f = ActiveFrame();
    // The parent source is fixed before the dialog opens and is used both for the name check and
    // for the insertion.
    TStandartSource* source = f ? f->SelectedSource() : nullptr;
    if (!source)
        return;
    std::unique_ptr<TSourceNuclide> nuclide;
    if (ExecuteAddNuclide(*f, source, nuclide, this) == QDialog::Accepted && nuclide)
        f->AddNuclide(source, std::move(nuclide));
}

void TMainSrcbook::CalcActivityCommand()
{
    TEtFileFrame* f = ActiveFrame();
    TSourceNuclide* nuclide = f ? f->FocusedNuclide() : nullptr;
    // The set is looked up only when a nuclide has the focus and the library passes its check. The
    // dialog opens in any case, with null for what is missing, even when no file is open.
    TSourceSet* set = nuclide && CheckLib(FContext.Settings.Library) ? f->Document().SetOf(nuclide) : nullptr;
    ExecuteCalcActivity(FContext, f, nuclide, set, this);
}

// The dialog writes straight into the document's storage, so the frame has to be told of the
// change; after a cancel the file stays unmodified.
void TMainSrcbook::PassportCommand()
{
    TEtFileFrame* f = ActiveFrame();
    if (f && ShowPassportProperties(f->Document().Storage(), this))
        f->SetModified(true);
}

// Works out the whole state afresh from the active frame, the selection and the clipboard, and
// stores nothing between calls. It can therefore be called after any change, in any order.
void TMainSrcbook::UpdateActions()
{
    TEtFileFrame* f = ActiveFrame();
    // A maximised file window shows no caption of its own: the main window names its file, in the
    // form the window system itself gives it ("title - [file]"), which keeps the file from being
    // named a second time when the main window's title changes.
    const TEChildWindow* active = ActiveChild();
    // The child's parent is the MDI frame window around it, which knows whether it is maximised.
    const QMdiSubWindow* sub = active ? qobject_cast<const QMdiSubWindow*>(active->parentWidget()) : nullptr;
    if (!active)
        setWindowTitle(Tr(kTitle));
    else if (sub && sub->isMaximized())
        setWindowTitle(Tr(kTitle) + QStringLiteral(" - [") + active->windowTitle() + u']');
    else
        setWindowTitle(Tr(kTitle) + QStringLiteral(" - ") + active->windowTitle());
    const TEtalonObjectType type = f ? f->GetSelectionObjectType() : TEtalonObjectType::otNone;
    const QString name = f ? f->GetSelectionObjectName() : QString();
    // Commands that act on the selection as a whole depend on this alone.
    const bool any = type != TEtalonObjectType::otNone;
    // A group has no single name, so a general word stands in its place without quotes.
    const QString named = type == TEtalonObjectType::otGroup ? Tr(kSelected) : Quoted(name);
    // An empty text puts back the plain command text, so a name left from the last selection does
    // not linger on a disabled action.
    const auto set = [this](const char* n, bool enabled, const QString& text = QString()) {
        QAction* a = Action(QString::fromLatin1(n));
        a->setEnabled(enabled);
        a->setText(text.isEmpty() ? BaseText(a->objectName()) : text);
    };
    const bool hasChild = f != nullptr;
    set("actSave", hasChild);
    set("actSaveAs", hasChild);
    set("actSaveAll", hasChild && Children().size() >= 2);
    // Stays empty when nothing is selected, and the action then falls back to its plain text.
    QString deleteText;
    switch (type) {
    case TEtalonObjectType::otSourceSet:
        deleteText = Tr(TText{"Delete source set", "Удалить набор"}) + u' ' + Quoted(name);
        break;
    case TEtalonObjectType::otSource:
        deleteText = Tr(TText{"Delete source", "Удалить источник"}) + u' ' + Quoted(name);
        break;
    case TEtalonObjectType::otNuclide:
        deleteText = Tr(TText{"Delete nuclide", "Удалить нуклид"}) + u' ' + Quoted(name);
        break;
    case TEtalonObjectType::otGroup:
        deleteText = Tr(TText{"Delete selected", "Удалить выделенные"});
        break;
    case TEtalonObjectType::otNone:
        break;
    }
    set("actDelete", any, deleteText);
    set("actAddSourceSet", hasChild);
    set("actAddSource", type == TEtalonObjectType::otSourceSet || type == TEtalonObjectType::otSource);
    set("actAddNuclide", type == TEtalonObjectType::otSource || type == TEtalonObjectType::otNuclide);
    // Trimmed because the text of actDuplicate ends in a blank: "Duplicate " and Cs-137 give
    // "Duplicate 'Cs-137'" with one blank between them.
    for (const char* n : {"actDuplicate", "actCopy", "actCut"})
        set(n, any, any ? BaseText(QString::fromLatin1(n)).trimmed() + u' ' + named : QString());
    // The frame itself decides whether its selection can be edited; without a frame the command is
    // off.
    const bool canEdit = f && f->CanEdit();
    set("actEdit", canEdit, canEdit ? BaseText(QStringLiteral("actEdit")) + u' ' + named : QString());
    const std::vector<TRow> rows = f ? f->Selection() : std::vector<TRow>{};
    // A nuclide has nothing to unfold. For a group the first selected row decides, and it must lie
    // above level 2.
    const bool expandable = (type == TEtalonObjectType::otSourceSet || type == TEtalonObjectType::otSource ||
                             type == TEtalonObjectType::otGroup) && !rows.empty() && rows.front().Level() < 2;
    set("actExpand", expandable, expandable ? BaseText(QStringLiteral("actExpand")) + u' ' + named : QString());
    set("actCollapse", expandable, expandable ? BaseText(QStringLiteral("actCollapse")) + u' ' + named : QString());
    // Expanding or collapsing everything needs at least one set in the file, not a selection.
    const bool hasSets = f && f->Document().Storage().SetsCount() > 0;
    set("actExpandAll", hasSets);
    set("actCollapseAll", hasSets);
    set("actSelectAll", hasChild);
    set("actMoveUp", any);
    set("actMoveDown", any);
    set("actPassport", hasChild);

    // Paste: what the clipboard holds decides, read without changing it.
    bool paste = false;
    QString pasteText;
    // The cheap question comes first, so the clipboard list is loaded only when there is one and a
    // file is open to take it.
    if (hasChild && TObjectStorage::ClipboardHasList()) {
        const TObjectStorage list = TObjectStorage::LoadListFromClipboard();
        const QString base = BaseText(QStringLiteral("actPaste"));
        // One object is shown by its name, several by their kind. The kinds are tried from sets
        // down to nuclides, so a list with sets is named after them.
        if (list.HaveOneObject())
            pasteText = base + u' ' + Quoted(list.GetOneobjName());
        else if (list.HaveSets())
            pasteText = base + u' ' + Tr(kSets);
        else if (list.HaveSources())
            pasteText = base + u' ' + Tr(kSources);
        else if (list.HaveNuclides())
            pasteText = base + u' ' + Tr(kNuclides);
        // Sets can be pasted into any open file, sources need a selected row, and nuclides need a
        // first row that has a source. The text may thus name nuclides while the command is
        // disabled.
        paste = list.HaveSets() || (list.HaveSources() && !rows.empty()) ||
                (list.HaveNuclides() && !rows.empty() && rows.front().Source);
    }
    set("actPaste", paste, pasteText);
    // The window commands need any open window, whether or not one is active.
    const bool windows = !FMdi->subWindowList().isEmpty();
    for (const char* n : {"actCascade", "actTileHorizontally", "actTileVertically", "actClose", "actCloseAll",
                          "actMinimize", "actMinimizeAll", "actRestore", "actRestoreAll"})
        set(n, windows);
}

// The size is fitted before FirstShow, so that windows opened there are laid out in the final
// area.
void TMainSrcbook::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    FitScreen();
    FirstShow();
}

void TMainSrcbook::FitScreen()
{
    FitWindowToScreen(*this);
}

// Closes in three steps: ask about unsaved changes, hand a file back if the start asked for it,
// then keep the column widths.
void TMainSrcbook::closeEvent(QCloseEvent* event)
{
    // Every file window is asked first; one that must stay keeps the program open.
    for (TEChildWindow* c : Children()) {
        // Asking does not close any window, so if one has to stay, the others are still open. The
        // first refusal ends the questions.
        if (c->EtFrameModified()) {
            event->ignore();
            return;
        }
    }
    // Present only when the arguments of this start carry a handle; the file is then sent to the
    // receiver it stands for.
    const std::optional<std::uint32_t> handle = HandBackHandle(FArguments);
    if (handle && !Children().isEmpty()) {
        const QString file = HandBackFile();
        if (!file.isEmpty()) {
            // Comes after the questions, so the file on disk already holds what the user chose to
            // save. A failure is logged and does not keep the window open.
            const TSendResult sent = SendFileToEfficiency(*handle, file);
            if (!sent.Ok())
                qWarning("Srcbook: %s", qPrintable(Tr(kHandBackFailed).arg(sent.Error)));
        }
    }
    // The file windows are not closed one by one here but deleted by the destructor, so their
    // closeEvent does not store the widths. The last window in the list decides.
    for (TEChildWindow* c : Children())
        for (int i = 0; i < 3; ++i)
            FContext.Settings.ColumnWidths[i] = c->EtFileFrame()->Tree()->columnWidth(i);
    event->accept();
}

void TMainSrcbook::dragEnterEvent(QDragEnterEvent* event)
{
    // Any link is accepted while dragging; which of them are local files is sorted out when it is
    // dropped.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TMainSrcbook::dropEvent(QDropEvent* event)
{
    QStringList files;
    // Links that do not point to local files are left out, so a dropped web link alone opens
    // nothing.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    HandleDrop(files);
    event->acceptProposedAction();
}

void TMainSrcbook::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    QMdiSubWindow* active = FMdi->activeSubWindow();
    // A maximised window follows the area by itself, and tiling would undo its state. A single
    // window is also left as it is.
    if (active && !active->isMaximized() && FMdi->subWindowList().size() > 1)
        TileByShape();
}

// The constructor's 1000 by 680 has height below width and so tiles horizontally; a square window
// does the same, as equality counts too.
void TMainSrcbook::TileByShape()
{
    // Tiled vertically (side by side) when the main window is higher than wide, horizontally (one
    // above the other) otherwise.
    TileSubWindows(*FMdi, height() <= width());
}

} // namespace srcbook
