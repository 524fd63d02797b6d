/*
 * Runs the modal container editor: a dialog for picking a container of kit 1 or 3, changing its
 * wall widths and viewing it as a scene. The session holds the data, and the form passes each
 * command to it, then redraws from what the session reports. Commands that change the container
 * redraw first and show warnings afterwards. Closing goes through done, which raises FClosing so
 * that late field and settings events are ignored. While the container list program runs, the
 * session is disconnected and the form disabled; the menus are rebuilt after reconnecting.
 */
#include "EffMainCont.h"

#include "ContainerResults.h"
#include "ContainerTexts.h"
#include "DialogWindow.h"
#include "MessageBox.h"
#include "NumberFormat.h"
#include "ObjectName.h"
#include "SceneView.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Geodraft");

QString Number(double value)
{
    return ContainerNumber(value);
}

} // namespace

// Gives the form's Stored result, not the dialog code. A session that fails to start is reported
// and gives false without opening the form. The form keeps a reference to the session, so the
// session is declared first and destroyed last.
bool ExecuteContainerEditor(const TContainerEditorOptions& options, TIsoObjectsData* objects, QWidget* parent)
{
    TContainerEditorSession session(options, objects);
    QString error;
    if (!session.Start(error)) {
        MessageBox::Error(kCaption, ContText(1006, options.English) + QStringLiteral("\n") + error);
        return false;
    }
    TFormCont form(session, parent);
    form.exec();
    return form.Stored();
}

TFormCont::TFormCont(TContainerEditorSession& session, QWidget* parent) : QDialog(parent), FSession(session)
{
    setObjectName(QStringLiteral("FormCont"));
    setWindowTitle(Text(198));
    auto* main = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    main->addLayout(left);

    auto* kits = Named(new QGroupBox(Text(197), this), "grpContType");
    auto* kitsLayout = new QVBoxLayout(kits);
    FKit1 = Named(new QRadioButton(Text(196), kits), "RadioButton1");
    FKit3 = Named(new QRadioButton(Text(195), kits), "RadioButton2");
    kitsLayout->addWidget(FKit1);
    kitsLayout->addWidget(FKit3);
    auto* setRow = new QHBoxLayout;
    setRow->addWidget(Named(new QLabel(Text(193), kits), "lblSetType"));
    FSetType = Named(new QLineEdit(kits), "edtSetType");
    FSetType->setReadOnly(true);
    FSetType->setFocusPolicy(Qt::NoFocus);
    setRow->addWidget(FSetType, 1);
    FMenuDown = Named(new QToolButton(kits), "btnMenuDown");
    FMenuDown->setArrowType(Qt::DownArrow);
    setRow->addWidget(FMenuDown);
    kitsLayout->addLayout(setRow);
    auto* kitRow = new QHBoxLayout;
    kitRow->addWidget(Named(new QLabel(Text(197) + QLatin1Char(':'), kits), "lblContType"));
    FKitName = Named(new QLabel(kits), "lblContType2");
    kitRow->addWidget(FKitName, 1);
    kitsLayout->addLayout(kitRow);
    left->addWidget(kits);
    FMenu1 = Named(new QMenu(this), "PopupMenu1");
    FMenu3 = Named(new QMenu(this), "PopupMenu3");

    auto* params = Named(new QGroupBox(Text(180), this), "grpContParams");
    auto* walls = new QGridLayout(params);
    auto* header = Named(new QLabel(QStringLiteral("%1 [%2]").arg(Text(171).trimmed(), Text(189)), params),
                         "lblMaterialWidth");
    walls->addWidget(Named(new QLabel(Text(172), params), "lblMaterial"), 0, 0);
    walls->addWidget(header, 0, 1);
    // One validator serves all the width fields. It lets through digits with at most one point or
    // comma, such as 12,5 or .5, and no sign. Each part is optional, so empty text is acceptable
    // too and editingFinished still fires for it; CommitWall then puts a width back.
    const auto* validator =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*[.,]?[0-9]*")), this);
    // Rows for the largest number of walls are made once, and ShowParams hides the spare ones.
    // Walls count from 1 and the arrays from 0, so wall 1 is in slot 0; grid row 0 holds the
    // headings.
    for (int k = 1; k <= kMaxContainerWalls; ++k) {
        QLabel* label = new QLabel(params);
        label->setObjectName(QStringLiteral("Label_sloj%1").arg(k));
        QLineEdit* edit = new QLineEdit(params);
        edit->setObjectName(QStringLiteral("Edit_sloj%1").arg(k));
        edit->setValidator(validator);
        edit->setMaximumWidth(110);
        walls->addWidget(label, k, 0);
        walls->addWidget(edit, k, 1);
        FWallLabels[static_cast<std::size_t>(k - 1)] = label;
        FWallEdits[static_cast<std::size_t>(k - 1)] = edit;
        connect(edit, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
        // Both Enter and loss of focus can raise this signal, so CommitWall has to bear repeated
        // calls with the same text.
        connect(edit, &QLineEdit::editingFinished, this, [this, k] { CommitWall(k); });
    }
    walls->setColumnStretch(0, 1);
    FEditParams = Named(new QCheckBox(Text(179), params), "chkEditParams");
    walls->addWidget(FEditParams, kMaxContainerWalls + 1, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    FDefault = Named(new QPushButton(Text(178), params), "btnDefualt");
    FDefault->setToolTip(Text(176));
    FAddCont = Named(new QPushButton(Text(70), params), "btnAddCont");
    FAddCont->setToolTip(Text(194));
    buttons->addWidget(FDefault);
    buttons->addWidget(FAddCont);
    buttons->addStretch();
    walls->addLayout(buttons, kMaxContainerWalls + 2, 0, 1, 2);
    left->addWidget(params);

    auto* dims =
        Named(new QGroupBox(QStringLiteral("%1 [%2]").arg(Text(170), Text(189)), this), "lblParameters");
    auto* dimsLayout = new QGridLayout(dims);
    FR = Named(new QLabel(dims), "lblR");
    FH = Named(new QLabel(dims), "lblH");
    FCavityHeight = Named(new QLabel(dims), "lblCavityHeight2");
    FHeightToCavity = Named(new QLabel(dims), "lblHeightToCavity2");
    dimsLayout->addWidget(FR, 0, 0);
    dimsLayout->addWidget(FH, 0, 1);
    dimsLayout->addWidget(FCavityHeight, 1, 0);
    dimsLayout->addWidget(Named(new QLabel(Text(1009), dims), "lblCavityHeight"), 1, 1);
    dimsLayout->addWidget(FHeightToCavity, 2, 0);
    dimsLayout->addWidget(Named(new QLabel(Text(1010), dims), "lblHeightToCavity"), 2, 1);
    dimsLayout->setColumnStretch(1, 1);
    left->addWidget(dims);
    left->addStretch();

    auto* right = new QVBoxLayout;
    main->addLayout(right, 1);
    FViewer = Named(new scene::TSceneView(this), "GLViewer");
    FViewer->SetRussian(!FSession.English());
    FViewer->setMinimumSize(420, 420);
    right->addWidget(FViewer, 1);
    auto* panel = Named(new QWidget(this), "pnlButton");
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addStretch();
    FOk = Named(new QPushButton(QStringLiteral("Ok"), panel), "btnOk");
    FCancel = Named(new QPushButton(Text(174), panel), "btnCancel2");
    // QDialog may take an auto-default button as its default, which Enter then presses from
    // another field. Switching this off keeps Ok and Cancel from being picked that way.
    FOk->setAutoDefault(false);
    FCancel->setAutoDefault(false);
    panelLayout->addWidget(FOk);
    panelLayout->addWidget(FCancel);
    right->addWidget(panel);

    // Normal mode offers editing and restoring, Write mode offers adding containers, and any other
    // mode shows none of the three.
    const TContainerEditorMode mode = FSession.Options().Mode;
    FEditParams->setVisible(mode == TContainerEditorMode::Normal);
    FDefault->setVisible(mode == TContainerEditorMode::Normal);
    FAddCont->setVisible(mode == TContainerEditorMode::Write);

    (FSession.SelectedKit() == 1 ? FKit1 : FKit3)->setChecked(true);
    BuildMenus();
    ShowParams();

    // The clicked signal comes from the user's action and not from setChecked, so SelectKit can
    // set the buttons itself without being called again.
    connect(FKit1, &QRadioButton::clicked, this, [this] { SelectKit(1); });
    connect(FKit3, &QRadioButton::clicked, this, [this] { SelectKit(3); });
    connect(FMenuDown, &QToolButton::clicked, this, [this] {
        // The kit is read at the moment of the click, so the menu follows the current selection.
        // It opens just under the name field.
        QMenu* menu = KitMenu(FSession.SelectedKit());
        menu->popup(FSetType->mapToGlobal(QPoint(3, FSetType->height())));
    });
    connect(FEditParams, &QCheckBox::toggled, this, &TFormCont::SetEditing);
    connect(FDefault, &QPushButton::clicked, this, &TFormCont::RestoreDefault);
    connect(FAddCont, &QPushButton::clicked, this, &TFormCont::StartContainerList);
    connect(FOk, &QPushButton::clicked, this, &TFormCont::Ok);
    connect(FCancel, &QPushButton::clicked, this, &TFormCont::Cancel);
    AskBeforeDroppingChanges(*this, *FOk, !FSession.English(), [this] { return windowTitle(); });
    FKeeper.WatchWindow(this);
    FKeeper.WatchCommands(this);
}

// Saves while the form is open. A failure goes to the log alone, because done saves again and
// shows its error in a box; once FClosing is set, saving is left to done.
void TFormCont::KeepSettings()
{
    QString error;
    if (!FClosing && !FSession.SaveSettings(error))
        qWarning("%s", qPrintable(error)); // the close tells it
}

QString TFormCont::Text(int id) const
{
    return ContText(id, FSession.English());
}

// Also runs after the container list program has ended, so each menu is cleared first to keep its
// entries from appearing twice. Object names are built from numbers: kit 1 with group 2 gives N12,
// and container 57 gives C57.
void TFormCont::BuildMenus()
{
    for (int kit : {1, 3}) {
        QMenu* menu = KitMenu(kit);
        menu->clear();
        for (const TContainerGroup& group : FSession.Menu(kit)) {
            QMenu* sub = menu->addMenu(group.Caption);
            sub->setObjectName(QStringLiteral("N%1%2").arg(group.Kit).arg(group.Group));
            for (const TContainerChoice& choice : group.Containers) {
                QAction* action = sub->addAction(choice.Caption);
                action->setObjectName(QStringLiteral("C%1").arg(choice.Number));
                // The action outlives the loop, so the handler captures its own copy of the number
                // and not the loop's reference.
                const int number = choice.Number;
                connect(action, &QAction::triggered, this, [this, number] { ChooseContainer(number); });
            }
        }
    }
}

// Redraws the whole form from the session, and is the step to call after any change of container
// or kit.
void TFormCont::ShowParams()
{
    const TContParams& p = FSession.Params();
    for (int k = 1; k <= kMaxContainerWalls; ++k) {
        // With a Count of 3, rows 1 to 3 are shown and filled. The remaining rows are hidden and
        // not read, since the container has no such walls.
        const bool used = k <= p.Count;
        QLabel* label = FWallLabels[static_cast<std::size_t>(k - 1)];
        QLineEdit* edit = FWallEdits[static_cast<std::size_t>(k - 1)];
        label->setVisible(used);
        edit->setVisible(used);
        if (used) {
            label->setText(p.Wall(k).Name);
            // Filling the field from the session must not reach listeners as if the user had
            // typed.
            const QSignalBlocker block(edit);
            edit->setText(Number(p.Wall(k).Width));
        }
    }
    FSetType->setText(p.NameCont);
    // Setting the text leaves the cursor at the end, which would show the tail of a long name;
    // this brings its beginning into view.
    FSetType->setCursorPosition(0);
    FCavityHeight->setText(Number(p.HP));
    FHeightToCavity->setText(Number(p.HD));
    FKitName->setText(p.LevelName);
    FR->setText(QStringLiteral("R = ") + Number(p.R));
    FH->setText(QStringLiteral("H = ") + Number(p.H));
    {
        // Without the blocker a changed check mark would emit toggled and call SetEditing in the
        // middle of the redraw.
        const QSignalBlocker block(FEditParams);
        FEditParams->setChecked(FSession.Editing());
    }
    ShowEditing();
    ShowScene();
}

void TFormCont::ShowEditing()
{
    const bool editing = FSession.Editing();
    for (QLineEdit* edit : FWallEdits) {
        edit->setReadOnly(!editing);
        // Read-only fields take the button colour as background. Both colours come from the
        // application palette, not the field's own, so switching back and forth restores the
        // normal look.
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, editing ? QApplication::palette().color(QPalette::Base)
                                                 : QApplication::palette().color(QPalette::Button));
        edit->setPalette(palette);
    }
}

void TFormCont::ShowScene()
{
    FViewer->SetScene(FSession.Scene());
}

void TFormCont::ShowWarnings()
{
    const QStringList warnings = FSession.TakeWarnings();
    if (!warnings.isEmpty())
        MessageBox::Warning(kCaption, warnings.join(QLatin1Char('\n')));
}

void TFormCont::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can receive several show events, so the flag limits this to the first. The zero
    // timer lets the show event finish before a modal box opens; warnings left from starting the
    // session thus appear over the visible form.
    if (!FShownWarnings) {
        FShownWarnings = true;
        QTimer::singleShot(0, this, [this] { ShowWarnings(); });
    }
}

void TFormCont::ChooseContainer(int number)
{
    FSession.ChooseContainer(number);
    ShowParams();
    ShowWarnings();
}

void TFormCont::SelectKit(int kit)
{
    (kit == 1 ? FKit1 : FKit3)->setChecked(true);
    FSession.SelectKit(kit);
    ShowParams();
    ShowWarnings();
}

void TFormCont::RestoreDefault()
{
    FSession.RestoreDefault();
    ShowParams();
    ShowWarnings();
}

// The session decides whether editing is on. The box is then set to its answer, with signals
// blocked so that a correction does not call this method again.
void TFormCont::SetEditing(bool editing)
{
    FSession.SetEditing(editing);
    {
        const QSignalBlocker block(FEditParams);
        FEditParams->setChecked(FSession.Editing());
    }
    ShowEditing();
}

// Passes the width of wall k to the session. Gives true when it is accepted and also when there is
// nothing to commit: editing off, form closing, wall out of range, or a commit already running.
bool TFormCont::CommitWall(int k)
{
    if (FCommitting || FClosing || !FSession.Editing() || k < 1 || k > FSession.Params().Count)
        return true;
    QLineEdit* edit = FWallEdits[static_cast<std::size_t>(k - 1)];
    // The error box below takes the focus and can raise editingFinished again. The flag makes that
    // nested call return at once, so it stays set until the box is closed.
    FCommitting = true;
    const TContainerProblem problem = FSession.SetWallWidth(k, edit->text());
    const TContParams& p = FSession.Params();
    // A blank field gets the width the session now holds. Other rejected text stays as typed, so
    // the user can correct it.
    if (edit->text().trimmed().isEmpty())
        edit->setText(Number(p.Wall(k).Width));
    FR->setText(QStringLiteral("R = ") + Number(p.R));
    ShowScene();
    if (problem != TContainerProblem::None) {
        MessageBox::Error(Text(162), ProblemText(problem, FSession.English()));
        // The commit may run while the focus is still moving to another widget, so the return to
        // the field waits for the event loop. With edit as context, the call is dropped if the
        // field is destroyed first.
        QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
    }
    FCommitting = false;
    return problem == TContainerProblem::None;
}

void TFormCont::Ok()
{
    QString error;
    // Failed leaves the form open after the message, so nothing entered is lost. Stored sets the
    // flag before closing, and Declined closes as a rejection with the flag untouched.
    switch (FSession.Accept(error)) {
    case TContainerEditorSession::TAcceptResult::Failed:
        MessageBox::Error(kCaption, error);
        return;
    case TContainerEditorSession::TAcceptResult::Stored:
        FStored = true;
        accept();
        return;
    case TContainerEditorSession::TAcceptResult::Declined:
        reject();
        return;
    }
}

void TFormCont::Cancel()
{
    QString error;
    // An error is shown but does not hold the form open.
    if (!FSession.Cancel(error))
        MessageBox::Error(kCaption, error);
    reject();
}

// Both accept and reject end here, so the settings are saved however the dialog is closed. The
// flag goes up first, because hiding the window takes the focus from a width field and would
// otherwise commit it. A failed save is reported and closing continues.
void TFormCont::done(int result)
{
    FClosing = true;
    QString error;
    if (!FSession.SaveSettings(error))
        MessageBox::Error(kCaption, error);
    QDialog::done(result);
}

// Runs the external program and waits for it, with the session disconnected in the meantime. A
// missing program is reported before disconnecting, so the session stays usable.
void TFormCont::StartContainerList()
{
    const QString program = FSession.ToolProgram();
    if (program.isEmpty()) {
        MessageBox::Warning(kCaption, Text(40));
        return;
    }
    FSession.Disconnect();
    // The local loop below goes on delivering events. A disabled form keeps the user from giving
    // commands to a disconnected session.
    setEnabled(false);
    QProcess process;
    QEventLoop loop;
    connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // Without this the wait would outlast a request to quit the application.
    connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    const QString argument = FSession.Options().ToolArgument;
    process.start(program, argument.isEmpty() ? QStringList{} : QStringList{argument});
    const bool started = process.waitForStarted(10000);
    // A short program may have ended already during waitForStarted. Its finished signal is then
    // past, and entering the loop would wait for a quit that does not come.
    if (started && process.state() == QProcess::Running)
        loop.exec();
    setEnabled(true);
    if (!started)
        MessageBox::Error(
            kCaption, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(program), process.errorString()));
    QString error;
    // Reconnecting is needed even when the program did not start, since the session was
    // disconnected before the attempt. If it fails, the menus keep their former entries.
    if (!FSession.Reconnect(error)) {
        MessageBox::Error(kCaption, ContText(1006, FSession.English()) + QStringLiteral("\n") + error);
        return;
    }
    BuildMenus();
}
