/*
 * Builds the main window of Lumenar and ties it to a TLumenarSession, which holds the state and
 * does the calculation. Clicks and menu items lead to session calls, and the session answers by
 * signals that repaint the configuration, the enabled controls, the log, the result values and the
 * two charts. The run parameters stay in the edits as text and are gathered by RunTexts() when the
 * session needs them. BuildForm() has to run before anything else touches the widgets, because it
 * creates them all.
 */
#include "LumenarMainForm.h"

#include "ChartAxes.h"

#include "GeneratorWidgets.h"
#include "LumenarDialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <cmath>

namespace {

QLabel* ValueLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setMinimumWidth(90);
    return label;
}

} // namespace

// Creates the widgets, fills them from the session, connects the signals and then paints the
// current state, in that order.
TLumenarMainForm::TLumenarMainForm(TLumenarSession& session, QString placementFile, QWidget* parent)
    : TGeneratorMainForm(session, std::move(placementFile), parent), FSession(session), FTexts(session.Texts())
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(FTexts.MainCaption);
    BuildForm();

    const TRunTexts& texts = FSession.Start().Texts;
    // The starting texts come from the session and go into edits that BuildForm() has just
    // created.
    FConversionGain->SetText(texts.ConversionGain);
    FMaxTrials->SetText(texts.MaxTrials);
    FMinTrials->SetText(texts.MinTrials);
    FCollidedPrecision->SetText(texts.CollidedPrecision);
    FUncollidedPrecision->SetText(texts.UncollidedPrecision);
    InitFields();

    // The configuration and the controls are both refreshed on a state change, so code that
    // changes the session need not call these two methods itself.
    connect(&FSession, &TLumenarSession::StateChanged, this, [this] {
        ShowConfiguration();
        UpdateControls();
    });
    connect(&FSession, &TLumenarSession::StatusText, this,
            [this](const QString& text) { statusBar()->showMessage(text); });
    connect(&FSession, &TLumenarSession::LogListLine, this,
            [this](const QString& line) { FLogList->appendPlainText(line); });
    connect(&FSession, &TLumenarSession::CalculationStarted, this, &TLumenarMainForm::StartCharts);
    // The signal's second argument is not used here; the window shows only what is in the
    // spectrum.
    connect(&FSession, &TLumenarSession::ResultShown, this,
            [this](const TPhysicalSpectrum& result, qint64) { ShowResult(result); });
    connect(&FSession, &TLumenarSession::ResultDisplayReset, this, &TLumenarMainForm::InitFields);
    // The number that comes with the request is ignored, and the window is closed by the same
    // close() that the Exit menu item uses.
    connect(&FSession, &TLumenarSession::QuitRequested, this, [this](int) { close(); });
    // Called once by hand, since a state the session reached before the connections above sends no
    // signal to this window.
    ShowConfiguration();
    UpdateControls();
}

// Lays the window out in three columns: input and buttons, log and result values, charts. Only the
// chart column has a stretch factor, so spare width goes to the charts.
void TLumenarMainForm::BuildForm()
{
    auto* central = new QWidget(this);
    auto* columns = new QHBoxLayout(central);

    // Left: configuration, run parameters and buttons.
    auto* left = new QVBoxLayout;
    auto* configuration = new QGroupBox(FTexts.ConfigurationGroup, central);
    configuration->setObjectName(QStringLiteral("GroupBox1"));
    auto* cg = new QGridLayout(configuration);
    FConfigName = ValueLabel(QStringLiteral("LabelConfiguration"), configuration);
    FDetector = ValueLabel(QStringLiteral("LabelDetector"), configuration);
    FCollimator = ValueLabel(QStringLiteral("LabelCollimator"), configuration);
    FObject = ValueLabel(QStringLiteral("LabelObject"), configuration);
    const std::pair<QString, QLabel*> rows[] = {{FTexts.NameLabel, FConfigName},
                                                {FTexts.DetectorLabel, FDetector},
                                                {FTexts.CollimatorLabel, FCollimator},
                                                {FTexts.ObjectLabel, FObject}};
    // Each value keeps room for its lines whether a configuration is loaded or not (three for the
    // name, two for the others), so a long name never moves the controls below; a longer text is
    // cut at the bottom and shows whole in its tip.
    int r = 0;
    for (const auto& [caption, value] : rows) {
        auto* label = new QLabel(caption, configuration);
        cg->addWidget(label, r, 0, Qt::AlignTop);
        value->setWordWrap(true);
        value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The height is fixed from the label's own font. With a line spacing of 16 pixels the name
        // gets 3 x 16 + 2 = 50 and each other value 2 x 16 + 2 = 34.
        value->setFixedHeight(value->fontMetrics().lineSpacing() * (value == FConfigName ? 3 : 2) + 2);
        cg->addWidget(value, r++, 1);
    }
    FLoad = new QPushButton(FTexts.LoadConfiguration, configuration);
    FLoad->setObjectName(QStringLiteral("Button4"));
    // After the loop r is 4, the first free row, so the button sits below the four values and
    // spans both columns.
    cg->addWidget(FLoad, r, 0, 1, 2);
    left->addWidget(configuration);

    // Puts captioned edits into a group box. The edits are created without a parent and get one
    // here, so the group owns them; an edit left out would have neither an owner nor a place in
    // the window.
    auto editGroup = [&](const QString& title, const QString& name,
                         std::initializer_list<std::pair<QString, TNumericEdit*>> edits) {
        auto* group = new QGroupBox(title, central);
        group->setObjectName(name);
        auto* g = new QGridLayout(group);
        int row = 0;
        for (const auto& [caption, edit] : edits) {
            g->addWidget(new QLabel(caption, group), row, 0);
            // The name joins the edit's caption with the title of its group, since a caption such
            // as that of the minimum says little by itself.
            edit->SetFieldName(QStringLiteral("%1 (%2)").arg(caption, title));
            edit->setParent(group);
            g->addWidget(edit, row++, 1);
        }
        left->addWidget(group);
    };
    using namespace LumenarEdits;
    FMinTrials = new TNumericEdit(QStringLiteral("EditMinTrials"), MinTrials);
    FMaxTrials = new TNumericEdit(QStringLiteral("EditMaxTrials"), MaxTrials);
    // Each trials limit is read from the other edit when it is asked for, not fixed now: with 5000
    // in the maximum edit, 5000 is the most the minimum may be. Both edits must exist before these
    // functions are set, because each function uses the other edit.
    FMinTrials->SetMaxFunction([this] { return MaxTrials.Read(FMaxTrials->Text()); });
    FMaxTrials->SetMinFunction([this] { return MinTrials.Read(FMinTrials->Text()); });
    FUncollidedPrecision = new TNumericEdit(QStringLiteral("EditUncollidedPrecision"), Precision);
    FCollidedPrecision = new TNumericEdit(QStringLiteral("EditCollidedPrecision"), Precision);
    FConversionGain = new TNumericEdit(QStringLiteral("EditConversionGain"), ConversionGain);
    editGroup(FTexts.TrialsGroup, QStringLiteral("GroupBox2"),
              {{FTexts.MinimumLabel, FMinTrials}, {FTexts.MaximumLabel, FMaxTrials}});
    editGroup(FTexts.PrecisionGroup, QStringLiteral("GroupBox3"),
              {{FTexts.UncollidedPrecisionLabel, FUncollidedPrecision},
               {FTexts.CollidedPrecisionLabel, FCollidedPrecision}});
    editGroup(FTexts.GainGroup, QStringLiteral("GroupBox4"), {{FTexts.GainLabel, FConversionGain}});

    auto* buttons = new QGridLayout;
    auto button = [&](const QString& text, const char* name, int row, int column) {
        auto* b = new QPushButton(text, central);
        b->setObjectName(QString::fromLatin1(name));
        // The buttons stay disabled until UpdateControls() has asked the session what is allowed.
        b->setEnabled(false);
        buttons->addWidget(b, row, column);
        return b;
    };
    FCalculate = button(FTexts.Calculate, "Button2", 0, 0);
    FTerminate = button(FTexts.Terminate, "Button3", 0, 1);
    FSave = button(FTexts.Save, "Button1", 1, 0);
    FReset = button(FTexts.Reset, "Button7", 1, 1);
    left->addLayout(buttons);
    left->addStretch();
    columns->addLayout(left, 0);

    // Middle: the calculation log and the result values.
    auto* middle = new QVBoxLayout;
    auto* logGroup = new QGroupBox(FTexts.CalculationLog, central);
    auto* lg = new QVBoxLayout(logGroup);
    FLogList = new QPlainTextEdit(logGroup);
    FLogList->setObjectName(QStringLiteral("Memo1"));
    FLogList->setReadOnly(true);
    lg->addWidget(FLogList);
    middle->addWidget(logGroup, 1);
    // Makes a group with an uncollided and a collided value and hands the two labels back through
    // the references. The prefix forms their object names: LabelFlux gives LabelFluxUncollided and
    // LabelFluxCollided.
    auto valueGroup = [&](const QString& title, const QString& name, const QString& first,
                          QLabel*& firstValue, const QString& second, QLabel*& secondValue,
                          const QString& prefix) {
        auto* group = new QGroupBox(title, central);
        group->setObjectName(name);
        auto* g = new QGridLayout(group);
        firstValue = ValueLabel(prefix + QStringLiteral("Uncollided"), group);
        secondValue = ValueLabel(prefix + QStringLiteral("Collided"), group);
        g->addWidget(new QLabel(first, group), 0, 0);
        g->addWidget(firstValue, 0, 1);
        g->addWidget(new QLabel(second, group), 1, 0);
        g->addWidget(secondValue, 1, 1);
        middle->addWidget(group);
    };
    valueGroup(FTexts.FluxGroup, QStringLiteral("GroupBox5"), FTexts.UncollidedFluxLabel, FUncollidedFlux,
               FTexts.CollidedFluxLabel, FCollidedFlux, QStringLiteral("LabelFlux"));
    valueGroup(FTexts.AchievedGroup, QStringLiteral("GroupBox6"), FTexts.AchievedUncollidedLabel,
               FUncollidedError, FTexts.AchievedCollidedLabel, FCollidedError, QStringLiteral("LabelError"));
    columns->addLayout(middle, 0);

    // Right: the two charts.
    auto* right = new QVBoxLayout;
    FPeaks = new QLineSeries(this);
    FPeaks->setName(FTexts.PeaksSeries);
    FContinuum = new QScatterSeries(this);
    FContinuum->setMarkerSize(4);
    FContinuum->setBorderColor(Qt::transparent);
    // BuildChart() also sets the member for the energy axis, which StartCharts() needs later to
    // rescale it. The vertical axes are not kept; ShowResult() finds them through the series.
    right->addWidget(
        BuildChart(QStringLiteral("Chart1"), FTexts.LinesChartTitle, FTexts.LinesAxis, FPeaks, FLinesAxisX));
    right->addWidget(
        BuildChart(QStringLiteral("Chart2"), FTexts.ContinuumChartTitle, FTexts.ContinuumAxis, FContinuum, FContinuumAxisX));
    columns->addLayout(right, 1);
    setCentralWidget(central);

    // Menus.
    auto* file = menuBar()->addMenu(Mnemonic(FTexts.FileMenu));
    // The action of the menu is kept because UpdateControls() disables it together with the two
    // plain menu bar actions, which closes the whole File menu.
    FFileMenu = file->menuAction();
    file->addAction(Mnemonic(FTexts.DatabaseItem), this, &TLumenarMainForm::OpenBrowser)->setObjectName(QStringLiteral("Open1"));
    file->addSeparator();
    file->addAction(Mnemonic(FTexts.ExitItem), this, &QWidget::close)->setObjectName(QStringLiteral("Exit1"));
    FParametersMenu = menuBar()->addAction(Mnemonic(FTexts.ParametersItem), this, &TLumenarMainForm::OpenParameters);
    FParametersMenu->setObjectName(QStringLiteral("Settings"));
    FAboutMenu = menuBar()->addAction(Mnemonic(FTexts.AboutItem), this, &TLumenarMainForm::OpenAbout);
    FAboutMenu->setObjectName(QStringLiteral("About1"));
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    for (TNumericEdit* e : {FMinTrials, FMaxTrials, FUncollidedPrecision, FCollidedPrecision, FConversionGain})
        ShowRefusals(*e, *statusBar());

    connect(FCalculate, &QPushButton::clicked, this, &TLumenarMainForm::ClickCalculate);
    connect(FTerminate, &QPushButton::clicked, this, &TLumenarMainForm::ClickTerminate);
    connect(FSave, &QPushButton::clicked, this, &TLumenarMainForm::ClickSave);
    connect(FReset, &QPushButton::clicked, this, &TLumenarMainForm::ClickReset);
    connect(FLoad, &QPushButton::clicked, this, &TLumenarMainForm::OpenChooser);

    // Within a 1366 x 768 screen with its title bar and a panel.
    setFixedSize(QSize(1180, 680).expandedTo(minimumSizeHint()));
}

// Builds one chart with its two axes around the given series and returns the view. The chart takes
// over the series, and the view takes over the chart, so the series pointers kept in this form are
// valid only as long as the charts live.
QChartView* TLumenarMainForm::BuildChart(const QString& name, const QString& title, const QString& axisTitle,
                                         QAbstractSeries* series, QValueAxis*& axisX)
{
    auto* chart = new QChart;
    chart->setTitle(title);
    // The Russian titles are long for a half-width chart: a smaller title keeps them whole.
    QFont titleFont = chart->titleFont();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 0.85);
    chart->setTitleFont(titleFont);
    chart->legend()->hide();
    chart->addSeries(series);
    axisX = new QValueAxis(chart);
    axisX->setTitleText(FTexts.EnergyAxis);
    // These ranges only give an empty chart some scale; StartCharts() replaces the energy range
    // and ShowResult() the vertical one.
    SetRoundAxis(axisX, 1000, 8);
    auto* axisY = new QValueAxis(chart);
    axisY->setTitleText(axisTitle);
    SetRoundAxis(axisY, 1, 5);
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    // A series can be attached only to an axis of the same chart, so addSeries() and addAxis()
    // have to come first.
    series->attachAxis(axisX);
    series->attachAxis(axisY);
    auto* view = new QChartView(chart, centralWidget());
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(480, 300);
    return view;
}

// Copies the edits as text, without converting or checking them. ClickCalculate() therefore
// commits the edits before it calls this.
TRunTexts TLumenarMainForm::RunTexts() const
{
    TRunTexts t;
    t.ConversionGain = FConversionGain->Text();
    t.MinTrials = FMinTrials->Text();
    t.MaxTrials = FMaxTrials->Text();
    t.UncollidedPrecision = FUncollidedPrecision->Text();
    t.CollidedPrecision = FCollidedPrecision->Text();
    return t;
}

// Applies the session's view of what is allowed to the buttons, edits and menus. No rule is
// decided here, so a new condition belongs in the session's Controls().
void TLumenarMainForm::UpdateControls()
{
    const TLumenarControls c = FSession.Controls();
    FCalculate->setEnabled(c.Calculate);
    FTerminate->setEnabled(c.Terminate);
    FSave->setEnabled(c.Save);
    FReset->setEnabled(c.Reset);
    FLoad->setEnabled(c.LoadConfiguration);
    // The edits and the menus follow the same flag, so the Parameters window cannot be opened from
    // the menu while the edits are locked.
    for (TNumericEdit* e :
         {FMinTrials, FMaxTrials, FUncollidedPrecision, FCollidedPrecision, FConversionGain})
        e->setEnabled(c.Parameters);
    for (QAction* a : {FFileMenu, FParametersMenu, FAboutMenu})
        a->setEnabled(c.Parameters);
    // The focus goes to the first available of Terminate, Save and Calculate. This comes after the
    // enabling above because a disabled button cannot take the focus. If none of the three is
    // available, the focus is left alone.
    if (c.Terminate)
        FTerminate->setFocus();
    else if (c.Save)
        FSave->setFocus();
    else if (c.Calculate)
        FCalculate->setFocus();
}

void TLumenarMainForm::ShowConfiguration()
{
    // A null pointer means that no configuration is loaded; the four labels then show the NoValue
    // text in red and have no tip.
    const TLumenarConfiguration* c = FSession.Configuration();
    const std::pair<QLabel*, QString> labels[] = {{FConfigName, c ? c->ConfigName : QString()},
                                                  {FDetector, c ? c->DetectorName : QString()},
                                                  {FCollimator, c ? c->CollimatorName : QString()},
                                                  {FObject, c ? c->ObjectName : QString()}};
    for (const auto& [label, text] : labels) {
        PaintLabel(label, c ? text : FTexts.NoValue, c ? QColor(Qt::black) : QColor(Qt::red));
        label->setToolTip(c ? text : QString());
    }
}

// Puts the four result values back to a black 0.00 and empties both charts. Black tells these from
// real results, which ShowResult() paints blue. The axes keep their ranges.
void TLumenarMainForm::InitFields()
{
    for (QLabel* l : {FUncollidedFlux, FCollidedFlux, FUncollidedError, FCollidedError})
        PaintLabel(l, QStringLiteral("0.00"), Qt::black);
    FPeaks->clear();
    FContinuum->clear();
}

// Prepares the charts for a new run: the old curves go and the energy axes are set for the lines
// to come. The four result labels are not touched here.
void TLumenarMainForm::StartCharts(double highestLineEnergy)
{
    FPeaks->clear();
    FContinuum->clear();
    // keV with a 1 % margin; ticks at round energies from 0.
    const double top = std::max(1.0, 1010.0 * highestLineEnergy);
    // Both charts get the same energy range, so they can be compared by position. A highest line
    // of 1.25 MeV gives 1010 x 1.25 = 1262.5 keV, and an energy of 0 still gives a top of 1.
    for (QValueAxis* axis : {FLinesAxisX, FContinuumAxisX})
        SetRoundAxis(axis, top, 8);
}

// Shows one result in full: the four values, the line sticks, the continuum points and the
// vertical scales. Each call replaces what the previous one drew, so it can be repeated with newer
// results.
void TLumenarMainForm::ShowResult(const TPhysicalSpectrum& r)
{
    // Fluxes are shown with three decimals and an exponent, 0.00123456 as 1.235e-03; the achieved
    // errors below have two decimals, 3.14159 as 3.14.
    PaintLabel(FUncollidedFlux, QString::asprintf("%8.3e", r.Func), Qt::blue);
    PaintLabel(FUncollidedError, QString::asprintf("%5.2f", r.DFunc), Qt::blue);
    PaintLabel(FCollidedFlux, QString::asprintf("%8.3e", r.Fcol), Qt::blue);
    PaintLabel(FCollidedError, QString::asprintf("%5.2f", r.DFcol), Qt::blue);

    // One bar (a vertical stick from the axis) per line with a flux.
    QList<QPointF> sticks;
    double linesTop = 0;
    for (int i = 0; i < r.NPeaks(); ++i) {
        if (r.SPeaks[static_cast<std::size_t>(i)] == 0)
            continue;
        // The spectrum holds energies in MeV and the charts show keV, so 0.5 becomes 500.
        const double e = r.EPeaks[static_cast<std::size_t>(i)] * 1000;
        const double flux = r.SPeaks[static_cast<std::size_t>(i)];
        // Three points go up from the axis and back down at the same energy. A line at 500 keV
        // with flux 2 gives (500, 0), (500, 2), (500, 0), so the segment to the next stick runs
        // along the axis and does not slant between the tops.
        sticks << QPointF(e, 0) << QPointF(e, flux) << QPointF(e, 0);
        linesTop = std::max(linesTop, flux);
    }
    // The points are collected first and handed over in one call, so the chart is updated once and
    // not for each point.
    FPeaks->replace(sticks);
    QList<QPointF> points;
    double continuumTop = 0;
    for (int i = 0; i < r.NChannels(); ++i) {
        const double value = r.SContinuum[static_cast<std::size_t>(i)];
        // Empty channels are left out, so no row of markers lies along the axis.
        if (value == 0)
            continue;
        points << QPointF(r.EContinuum[static_cast<std::size_t>(i)] * 1000, value);
        continuumTop = std::max(continuumTop, value);
    }
    FContinuum->replace(points);
    for (auto [series, top] :
         {std::pair<QAbstractSeries*, double>{FPeaks, linesTop}, {FContinuum, continuumTop}}) {
        // The vertical axis is looked up among those attached to the series. The horizontal one is
        // passed over and keeps the range from StartCharts(). The 5 % margin turns a highest value
        // of 2 into 2.1, so the top point stays clear of the frame.
        const auto axes = series->attachedAxes();
        for (QAbstractAxis* axis : axes)
            if (auto* values = qobject_cast<QValueAxis*>(axis); values && axis->orientation() == Qt::Vertical)
                SetRoundAxis(values, top * 1.05, 5);
    }
}

void TLumenarMainForm::ClickCalculate()
{
    // The button's state is tested here as well, so a direct call obeys the same rule as a click.
    if (!FCalculate->isEnabled())
        return;
    // Leaving an edit bounds its text: the values the run takes are always within their limits.
    FCalculate->setFocus();
    // Moving the focus reaches only the edit that had it, so all five are committed explicitly.
    // RunTexts() must come after this loop, or the run could take text that has not been bounded.
    for (TNumericEdit* e :
         {FMinTrials, FMaxTrials, FUncollidedPrecision, FCollidedPrecision, FConversionGain})
        e->Commit();
    FSession.Calculate(RunTexts());
}

void TLumenarMainForm::ClickTerminate()
{
    // With nothing running there is nothing to stop, so the question is not asked.
    if (FSession.Idle())
        return;
    if (FSession.Messages().Confirm(FTexts.TerminateQuestion))
        FSession.Terminate();
}

void TLumenarMainForm::ClickSave()
{
    // Saves only while UpdateControls() has left the button enabled, even when this is called
    // directly.
    if (FSave->isEnabled())
        FSession.Save();
}

void TLumenarMainForm::Reset()
{
    // No question is asked at this point; the call goes straight to the session.
    FSession.Reset();
}

QDialog* TLumenarMainForm::NewWarning()
{
    // A new window is made on each call, with this form as its parent.
    return new TWarningForm(FTexts, this);
}

void TLumenarMainForm::OpenChooser()
{
    if (!FLoad->isEnabled())
        return;
    // open() returns at once, so nothing can be read from the chooser here. A loaded configuration
    // shows up through the session's signals.
    auto* chooser = new TConfigChooser(FSession, this);
    chooser->open();
}

void TLumenarMainForm::OpenBrowser()
{
    auto* browser = new TSpectraBrowser(FSession, this);
    browser->open();
}

void TLumenarMainForm::OpenParameters()
{
    // The form gets the session's own parameters by reference, so accepting it changes them
    // directly and nothing has to be copied back here.
    auto* parameters = new TParametersForm(FSession.Parameters(), FTexts, this);
    parameters->open();
}

void TLumenarMainForm::OpenAbout()
{
    auto* about = new TAboutForm(FTexts, this);
    about->open();
}

void TLumenarMainForm::FirstActivation()
{
    // The session gets the texts as they stand in the edits; unlike in ClickCalculate(), they are
    // not committed first.
    FSession.FirstActivation(RunTexts());
}

void TLumenarMainForm::CloseSession()
{
    FSession.Close();
}
