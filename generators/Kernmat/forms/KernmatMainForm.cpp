/*
 * Lays out the main window and keeps it in step with the session. User actions go from a button or
 * menu item through a small guarded method to the session or to a newly opened window; the results
 * come back as session signals, and UpdateState then redraws labels, enabled states and focus from
 * the session's current values. A calculation locks the central widget and the menu bar and shows
 * the progress window, and its end reverses both. BuildForm must run before the first UpdateState,
 * which uses the widgets it creates.
 */
#include "KernmatMainForm.h"

#include "CommandGuard.h"
#include "GeneratorWidgets.h"
#include "KernmatDialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

TKernmatMainForm::TKernmatMainForm(TKernmatSession& session, QString placementFile, QWidget* parent)
    : TGeneratorMainForm(session, std::move(placementFile), parent), FSession(session), FTexts(session.Texts())
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(FTexts.MainCaption);
    BuildForm();
    // Made once and reused: a run shows the window and its end hides it. The form is its parent
    // and frees it, and the QPointer turns null should it be deleted earlier.
    FProgress = new TKernmatProgressForm(FSession, this);
    FProgress->setWindowModality(Qt::NonModal);

    CommandGuard::Connect(&FSession, &TKernmatSession::StateChanged, this, &TKernmatMainForm::UpdateState);
    CommandGuard::Connect(&FSession, &TKernmatSession::StatusText, this, [this](const QString& text) { statusBar()->showMessage(text); });
    CommandGuard::Connect(&FSession, &TKernmatSession::CalculationStarted, this, [this](int) {
        // The main form stays disabled for the run; the progress window stays usable to stop it.
        centralWidget()->setEnabled(false);
        // Disabling the containers leaves each button's own flag alone. UpdateState may change
        // those flags during the run, but no button becomes usable until its container is enabled
        // again.
        menuBar()->setEnabled(false);
        FProgress->show();
        FProgress->raise();
    });
    CommandGuard::Connect(&FSession, &TKernmatSession::CalculationEnded, this, [this] {
        // Buttons that UpdateState disabled stay disabled here, since Qt enables only the children
        // that were not disabled themselves.
        centralWidget()->setEnabled(true);
        menuBar()->setEnabled(true);
        if (FProgress)
            FProgress->hide();
        raise();
    });
    // The status carried by the signal is dropped here; TKernmatProgram reads it from the session
    // through ExitStatus.
    CommandGuard::Connect(&FSession, &TKernmatSession::QuitRequested, this, [this](int) { CloseAccepted(); });
    // Shows the session's present state at once, without waiting for its first StateChanged.
    UpdateState();
}

// Creates the widgets in three steps: the value labels and buttons, the grid that places them,
// then menus and connections. The member pointers set here are used by UpdateState and the click
// methods without a null test.
void TKernmatMainForm::BuildForm()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* group = new QGroupBox(FTexts.CalculationGroup, central);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto* g = new QGridLayout(group);
    auto value = [group](const char* name) {
        auto* l = new QLabel(group);
        l->setObjectName(QString::fromLatin1(name));
        l->setMinimumWidth(220);
        return l;
    };
    FDetector = value("LabelDetector");
    FAnalyzer = value("LabelAnalyzer");
    FMatrix = value("LabelMatrix");
    auto button = [group](const QString& text, const char* name) {
        auto* b = MakeButton(text, name, group);
        b->setMinimumWidth(110);
        return b;
    };
    FDetectorButton = button(FTexts.DetectorButton, "Button1");
    FAnalyzerButton = button(FTexts.AnalyzerButton, "Button2");
    FCalculate = button(FTexts.Calculate, "Button3");
    FSave = button(FTexts.Save, "Button4");
    FReset = button(FTexts.Reset, "Button5");
    g->addWidget(new QLabel(FTexts.DetectorLabel, group), 0, 0);
    g->addWidget(FDetector, 0, 1);
    g->addWidget(FDetectorButton, 0, 2);
    g->addWidget(new QLabel(FTexts.AnalyzerLabel, group), 1, 0);
    g->addWidget(FAnalyzer, 1, 1);
    g->addWidget(FAnalyzerButton, 1, 2);
    g->addWidget(new QLabel(FTexts.MatrixLabel, group), 2, 0);
    g->addWidget(FMatrix, 2, 1);
    auto* actions = new QHBoxLayout;
    actions->addWidget(FCalculate);
    actions->addWidget(FSave);
    actions->addWidget(FReset);
    // The action buttons have a row layout of their own across all three columns, so their widths
    // do not stretch the columns above.
    g->addLayout(actions, 3, 0, 1, 3);
    layout->addWidget(group);
    setCentralWidget(central);

    auto* file = menuBar()->addMenu(Mnemonic(FTexts.FileMenu));
    // The menu's action is kept, not the menu: disabling it blocks the whole File menu from the
    // menu bar.
    FFileMenu = file->menuAction();
    FDatabaseItem = file->addAction(Mnemonic(FTexts.DatabaseItem), this, &TKernmatMainForm::OpenBrowser);
    FDatabaseItem->setObjectName(QStringLiteral("DetectorResponseDB1"));
    file->addSeparator();
    // Exit takes the same route as the window's close button, so both meet the same close
    // handling.
    file->addAction(Mnemonic(FTexts.ExitItem), this, &QWidget::close)->setObjectName(QStringLiteral("Exit1"));
    FAboutMenu = menuBar()->addAction(Mnemonic(FTexts.AboutItem), this, &TKernmatMainForm::OpenAbout);
    FAboutMenu->setObjectName(QStringLiteral("About1"));
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    // The size is fixed below, which leaves a grip nothing to do.
    statusBar()->setSizeGripEnabled(false);

    CommandGuard::Connect(FDetectorButton, &QPushButton::clicked, this, &TKernmatMainForm::OpenDetectorChooser);
    CommandGuard::Connect(FAnalyzerButton, &QPushButton::clicked, this, &TKernmatMainForm::OpenAnalyzerChooser);
    CommandGuard::Connect(FCalculate, &QPushButton::clicked, this, &TKernmatMainForm::ClickCalculate);
    CommandGuard::Connect(FSave, &QPushButton::clicked, this, &TKernmatMainForm::ClickSave);
    CommandGuard::Connect(FReset, &QPushButton::clicked, this, &TKernmatMainForm::ClickReset);
    setFixedSize(520, 230);
}

// Redraws everything from the session instead of tracking what changed, so it can run at any time
// after BuildForm and as often as needed.
void TKernmatMainForm::UpdateState()
{
    const TKernmatControls c = FSession.Controls();
    FDetectorButton->setEnabled(c.Detector);
    FAnalyzerButton->setEnabled(c.Analyzer);
    FCalculate->setEnabled(c.Calculate);
    FSave->setEnabled(c.Save);
    FReset->setEnabled(c.Reset);
    FFileMenu->setEnabled(c.FileAndAbout);
    FAboutMenu->setEnabled(c.FileAndAbout);
    FDatabaseItem->setEnabled(c.DatabaseItem);
    const std::pair<QLabel*, TValueLabel> labels[] = {{FDetector, FSession.DetectorLabel()},
                                                      {FAnalyzer, FSession.AnalyzerLabel()},
                                                      {FMatrix, FSession.MatrixLabel()}};
    // Blue marks a value that is loaded, red one that is not.
    for (const auto& [label, v] : labels)
        PaintLabel(label, v.Text, v.Loaded ? QColor(Qt::blue) : QColor(Qt::red));
    // Focus goes to the first enabled of Save, Reset and Calculate: with Save and Calculate both
    // enabled, Save gets it. With none enabled it stays where it is. This must follow the enabling
    // above, because Qt gives no focus to a disabled widget.
    if (c.Save)
        FSave->setFocus();
    else if (c.Reset)
        FReset->setFocus();
    else if (c.Calculate)
        FCalculate->setFocus();
}

void TKernmatMainForm::ClickCalculate()
{
    // The method is public and can be called without a click, so it repeats the button's test.
    // During a run the disabled central widget makes this false as well.
    if (FCalculate->isEnabled())
        FSession.Calculate();
}

void TKernmatMainForm::ClickSave()
{
    if (FSave->isEnabled())
        FSession.Save();
}

void TKernmatMainForm::Reset()
{
    FSession.Reset();
    // Comes after the session's reset, since a state change signalled during it may move the focus
    // through UpdateState.
    FDetectorButton->setFocus();
}

// Makes a new window for each request, so no earlier answer carries over.
QDialog* TKernmatMainForm::NewWarning()
{
    return new TKernmatWarningForm(FTexts, this);
}

void TKernmatMainForm::OpenDetectorChooser()
{
    // open() returns at once and nothing is read back here; a choice reaches the form through the
    // session's signals.
    if (FDetectorButton->isEnabled())
        (new TDetectorChooser(FSession, this))->open();
}

void TKernmatMainForm::OpenAnalyzerChooser()
{
    if (FAnalyzerButton->isEnabled())
        (new TAnalyzerChooser(FSession, this))->open();
}

void TKernmatMainForm::OpenBrowser()
{
    // Follows the menu item's state, which the session sets separately from that of the whole File
    // menu.
    if (FDatabaseItem->isEnabled())
        (new TMatrixBrowser(FSession, this))->open();
}

void TKernmatMainForm::OpenAbout()
{
    (new TKernmatAboutForm(FTexts, this))->open();
}

// Passes the event on to the session; a hidden run has no form, and TKernmatProgram posts the same
// call itself.
void TKernmatMainForm::FirstActivation()
{
    FSession.FirstActivation();
}

void TKernmatMainForm::CloseSession()
{
    // The session closes while the progress window still exists, so signals sent during closing
    // still find their receiver. The pointer is tested because the window may already be gone.
    FSession.Close();
    if (FProgress)
        FProgress->Finish();
}
