/*
 * Shows the state of the session in the main window and turns clicks into session calls. A click
 * changes the session, whose StateChanged leads to UpdateState, where buttons, labels and focus
 * are derived anew from the session. During a calculation ProgressStage locks the window and
 * CalculationEnded unlocks it and plots a completed result. For the chart, PlotSpectrum works out
 * the limits and points and ApplyAxis puts the matching vertical axis in place; ClickLogY flips
 * the mode and plots again. BuildForm has to come before the connections and the first
 * UpdateState, which use its widgets unchecked.
 */
#include "WendalMainForm.h"

#include "ChartAxes.h"

#include "CommandGuard.h"
#include "GeneratorWidgets.h"
#include "WendalDialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QValueAxis>

#include <cmath>

TWendalMainForm::TWendalMainForm(TWendalSession& session, QString placementFile, QWidget* parent)
    : TGeneratorMainForm(session, std::move(placementFile), parent), FSession(session), FTexts(session.Texts())
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(FTexts.MainCaption);
    BuildForm();
    // Made once and reused for each calculation. It comes before the connections below because Qt
    // runs slots in the order they were connected: the window sets its caption and gauge first and
    // is shown after that.
    FProgress = new TWendalProgressForm(FSession, this);

    CommandGuard::Connect(&FSession, &TWendalSession::StateChanged, this, &TWendalMainForm::UpdateState);
    CommandGuard::Connect(&FSession, &TWendalSession::StatusText, this, [this](const QString& text) { statusBar()->showMessage(text); });
    // Comes once per stage, and repeating the lock does no harm. A stage signalled while nothing
    // is calculated must not lock the form, because the unlocking happens in the CalculationEnded
    // handler.
    CommandGuard::Connect(&FSession, &TWendalSession::ProgressStage, this, [this](const QString&, int) {
        if (!FSession.Calculating())
            return;
        // The status bar is not part of the lock, so messages from the session stay readable.
        centralWidget()->setEnabled(false);
        menuBar()->setEnabled(false);
        FProgress->show();
        FProgress->raise();
    });
    // Takes the lock back however the calculation ended. After one that did not complete nothing
    // is plotted here, and UpdateState decides whether the old curve goes.
    CommandGuard::Connect(&FSession, &TWendalSession::CalculationEnded, this, [this](bool completed) {
        centralWidget()->setEnabled(true);
        menuBar()->setEnabled(true);
        if (FProgress)
            FProgress->hide();
        if (completed)
            PlotSpectrum();
        raise();
    });
    CommandGuard::Connect(&FSession, &TWendalSession::QuitRequested, this, [this](int) { CloseAccepted(); });
    // No signal has come yet, so the first state is fetched directly.
    UpdateState();
}

void TWendalMainForm::BuildForm()
{
    auto* central = new QWidget(this);
    auto* columns = new QHBoxLayout(central);
    auto* left = new QVBoxLayout;

    // Makes a label without text; UpdateState fills it in.
    auto value = [](QWidget* parent, const char* name) {
        auto* l = new QLabel(parent);
        l->setObjectName(QString::fromLatin1(name));
        l->setMinimumWidth(180);
        return l;
    };
    auto* calc = new QGroupBox(FTexts.CalculationGroup, central);
    calc->setObjectName(QStringLiteral("GroupBox1"));
    auto* cg = new QGridLayout(calc);
    FSpectrumLabel = value(calc, "LabelSpectrum");
    FMatrixLabel = value(calc, "LabelMatrix");
    cg->addWidget(new QLabel(FTexts.PhysicalSpectrumLabel, calc), 0, 0);
    cg->addWidget(FSpectrumLabel, 0, 1);
    cg->addWidget(new QLabel(FTexts.ResponseMatrixLabel, calc), 1, 0);
    cg->addWidget(FMatrixLabel, 1, 1);
    // Buttons start disabled, so none can be clicked before UpdateState has asked the session what
    // is allowed.
    auto button = [](QWidget* parent, const QString& text, const char* name) {
        auto* b = MakeButton(text, name, parent);
        b->setEnabled(false);
        return b;
    };
    FSpectrumButton = button(calc, FTexts.PhysicalSpectrumButton, "Button1");
    FMatrixButton = button(calc, FTexts.ResponseMatrixButton, "Button5");
    FCalculate = button(calc, FTexts.Calculate, "Button7");
    FSave = button(calc, FTexts.Save, "Button9");
    FReset = button(calc, FTexts.Reset, "Button10");
    auto* inputs = new QHBoxLayout;
    inputs->addWidget(FSpectrumButton);
    inputs->addWidget(FMatrixButton);
    cg->addLayout(inputs, 2, 0, 1, 2);
    auto* actions = new QHBoxLayout;
    actions->addWidget(FCalculate);
    actions->addWidget(FSave);
    actions->addWidget(FReset);
    cg->addLayout(actions, 3, 0, 1, 2);
    left->addWidget(calc);

    auto* config = new QGroupBox(FTexts.ConfigurationGroup, central);
    config->setObjectName(QStringLiteral("GroupBox2"));
    auto* fg = new QGridLayout(config);
    FDetector = value(config, "LabelDetector");
    FCollimator = value(config, "LabelCollimator");
    FSample = value(config, "LabelSample");
    FAnalyzer = value(config, "LabelAnalyzer");
    const std::pair<QString, QLabel*> rows[] = {{FTexts.DetectorLabel, FDetector},
                                                {FTexts.CollimatorLabel, FCollimator},
                                                {FTexts.SampleLabel, FSample},
                                                {FTexts.AnalyzerLabel, FAnalyzer}};
    int r = 0;
    // r rises in the second addWidget, after both cells are placed, so a caption and its value
    // share a row: the detector in row 0, the analyzer in row 3.
    for (const auto& [caption, label] : rows) {
        fg->addWidget(new QLabel(caption, config), r, 0);
        // A long name wraps onto more lines, as the form has a fixed size and cannot widen for it.
        label->setWordWrap(true);
        fg->addWidget(label, r++, 1);
    }
    left->addWidget(config);
    left->addStretch();
    calc->setMinimumWidth(380);
    columns->addLayout(left, 0);

    // The chart: one point per channel (energy in MeV, content), drawn as a line.
    auto* right = new QVBoxLayout;
    FChart = new QChart;
    FChart->setTitle(FTexts.ChartTitle);
    FChart->legend()->hide();
    FSeries = new QLineSeries(FChart);
    FSeries->setName(FTexts.SeriesTitle);
    FSeries->setColor(Qt::red);
    FChart->addSeries(FSeries);
    FAxisX = new QValueAxis(FChart);
    FAxisX->setTitleText(FTexts.EnergyAxis);
    // A starting range, like that of the linear axis below; PlotSpectrum replaces both with values
    // from the result.
    SetRoundAxis(FAxisX, 1, 5);
    FLinearAxis = new QValueAxis(FChart);
    FLinearAxis->setTitleText(FTexts.CountsAxis);
    SetRoundAxis(FLinearAxis, 1, 5);
    // This axis is created but not added to the chart; ApplyAxis brings it in when the logarithmic
    // mode is plotted. Its parent is the chart, so it is freed with it even while it is not in
    // use.
    FLogAxis = new QLogValueAxis(FChart);
    FLogAxis->setTitleText(FTexts.CountsAxis);
    FLogAxis->setLabelFormat(QStringLiteral("%.0e"));
    FChart->addAxis(FAxisX, Qt::AlignBottom);
    FChart->addAxis(FLinearAxis, Qt::AlignLeft);
    // Qt attaches an axis to a series only when both already belong to the chart, so this has to
    // follow addSeries and addAxis.
    FSeries->attachAxis(FAxisX);
    FSeries->attachAxis(FLinearAxis);
    auto* view = new QChartView(FChart, central);
    view->setObjectName(QStringLiteral("Chart1"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(560, 380);
    right->addWidget(view, 1);
    auto* chartButtons = new QHBoxLayout;
    chartButtons->addStretch();
    FLogY = button(central, FTexts.LogY, "Button14");
    chartButtons->addWidget(FLogY);
    right->addLayout(chartButtons);
    columns->addLayout(right, 1);
    setCentralWidget(central);

    auto* file = menuBar()->addMenu(Mnemonic(FTexts.FileMenu));
    // The action of the menu is kept, not the menu: disabling it blocks the whole menu, and
    // OpenBrowser tests it too.
    FFileMenu = file->menuAction();
    file->addAction(Mnemonic(FTexts.DatabaseItem), this, &TWendalMainForm::OpenBrowser)->setObjectName(QStringLiteral("SpectrumTemplatesDB1"));
    file->addSeparator();
    file->addAction(Mnemonic(FTexts.ExitItem), this, &QWidget::close)->setObjectName(QStringLiteral("Exit1"));
    FAboutMenu = menuBar()->addAction(Mnemonic(FTexts.AboutItem), this, &TWendalMainForm::OpenAbout);
    FAboutMenu->setObjectName(QStringLiteral("About1"));
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->setSizeGripEnabled(false);

    CommandGuard::Connect(FSpectrumButton, &QPushButton::clicked, this, &TWendalMainForm::OpenSpectrumChooser);
    CommandGuard::Connect(FMatrixButton, &QPushButton::clicked, this, &TWendalMainForm::OpenMatrixChooser);
    CommandGuard::Connect(FCalculate, &QPushButton::clicked, this, &TWendalMainForm::ClickCalculate);
    CommandGuard::Connect(FSave, &QPushButton::clicked, this, &TWendalMainForm::ClickSave);
    CommandGuard::Connect(FReset, &QPushButton::clicked, this, &TWendalMainForm::ClickReset);
    CommandGuard::Connect(FLogY, &QPushButton::clicked, this, &TWendalMainForm::ClickLogY);
    // The minimum widths, 380 for the left column and 560 for the chart, add up to 940 and leave
    // 60 for margins and spacing. Raising either one needs a look at this size.
    setFixedSize(1000, 520);
}

// Derives everything from the session and remembers nothing between calls, so it can run at any
// time and repeatedly.
void TWendalMainForm::UpdateState()
{
    const TWendalControls c = FSession.Controls();
    FSpectrumButton->setEnabled(c.PhysicalSpectrum);
    FMatrixButton->setEnabled(c.ResponseMatrix);
    FCalculate->setEnabled(c.Calculate);
    FSave->setEnabled(c.Save);
    FReset->setEnabled(c.Reset);
    FLogY->setEnabled(c.LogY);
    FFileMenu->setEnabled(c.Menus);
    FAboutMenu->setEnabled(c.Menus);

    const auto& s = FSession.Spectrum();
    const auto& m = FSession.Matrix();
    PaintLabel(FSpectrumLabel, s ? FTexts.Loaded : FTexts.SpectrumNotLoaded, s ? QColor(Qt::blue) : QColor(Qt::red));
    PaintLabel(FMatrixLabel, m ? FTexts.LoadedFrom + m->FileName : FTexts.MatrixNotLoaded,
               m ? QColor(Qt::blue) : QColor(Qt::red));
    // Three names come from the spectrum and the fourth from the matrix, so with just a spectrum
    // loaded the analyzer still shows the text for none.
    const std::pair<QLabel*, QString> parts[] = {{FDetector, s ? s->DetectorName : QString()},
                                                 {FCollimator, s ? s->CollimatorName : QString()},
                                                 {FSample, s ? s->SampleName : QString()},
                                                 {FAnalyzer, m ? m->Analyzer.Name : QString()}};
    for (const auto& [label, text] : parts) {
        QFont font = label->font();
        // Italics mark the placeholder text. A loaded record whose name is empty looks the same as
        // one that is not loaded.
        font.setItalic(text.isEmpty());
        label->setFont(font);
        label->setText(text.isEmpty() ? FTexts.None : text);
    }
    // Removes a curve whose result is gone. A result that exists is not drawn here; that is left
    // to PlotSpectrum.
    if (!FSession.Result()) {
        FSeries->clear();
    }
    // The focus moves to the next step, with Save before Calculate when both are allowed. When
    // neither is, it stays where it was.
    if (c.Save)
        FSave->setFocus();
    else if (c.Calculate)
        FCalculate->setFocus();
}

void TWendalMainForm::PlotSpectrum()
{
    const auto& result = FSession.Result();
    if (!result || result->Spectrum.empty()) {
        FSeries->clear();
        return;
    }
    // Starting values that the first channel replaces; when all contents are 0, largest stays 0,
    // which is handled below.
    double smallest = 1e300, largest = 0;
    for (double y : result->Spectrum) {
        smallest = std::min(smallest, y);
        largest = std::max(largest, y);
    }
    // Leaves 5 % of room above the highest channel: a largest content of 200 gives 210. A spectrum
    // of zeros gets 1.0, since the axis needs a range that is not empty.
    FLinearMax = largest > 0 ? 1.05 * largest : 1.0;
    FLogMax = FLinearMax;
    // The lower end of a logarithmic axis must be above 0. With a smallest content of 3 it is 3; a
    // single empty channel is enough to switch to the fallback, which for a top of 210 is 0.00021.
    FLogMin = smallest > 0 ? smallest : FLogMax * 1e-6;
    // A logarithmic axis cannot show empty channels: they are drawn at its bottom. The old points
    // go before the axes change and the new ones come after, so that a logarithmic axis never holds
    // the linear plot's empty channels (Qt complains of each one).
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(result->Spectrum.size()));
    // Energy is read with the index of Spectrum and must be at least as long. An empty channel
    // becomes 0.00021 in the example above when the mode is logarithmic, and stays 0 when it is
    // linear.
    for (std::size_t i = 0; i < result->Spectrum.size(); ++i)
        points << QPointF(result->Energy[i], FLogarithmic ? std::max(result->Spectrum[i], FLogMin) : result->Spectrum[i]);
    FSeries->clear();
    // Energies (MeV) up to the analyzer's end, ticks at round energies from 0.
    const double top = result->Energy.back() + result->Energy.front();
    // With energies 0.25, 0.75, 1.25 and 1.75 the sum of the last and the first is 2.0, the upper
    // edge of the last channel, where the last energy alone would stop half a channel short.
    SetRoundAxis(FAxisX, top, 8);
    ApplyAxis();
    FSeries->replace(points);
}

void TWendalMainForm::ApplyAxis()
{
    // The series is drawn against one vertical axis at a time.
    QAbstractAxis* wanted = FLogarithmic ? static_cast<QAbstractAxis*>(FLogAxis) : FLinearAxis;
    // axes returns a list of its own, so removing an axis from the chart does not disturb the
    // loop.
    for (QAbstractAxis* axis : FChart->axes(Qt::Vertical)) {
        if (axis == wanted)
            continue;
        FSeries->detachAxis(axis);
        FChart->removeAxis(axis);
        // removeAxis hands the ownership to the caller. Giving the axis back to the chart as a
        // child keeps it for the next switch and has it freed with the chart.
        axis->setParent(FChart);
    }
    // On a new plot in the same mode the axis is already in the chart and must not be added twice;
    // just its range changes.
    if (!FChart->axes(Qt::Vertical).contains(wanted)) {
        FChart->addAxis(wanted, Qt::AlignLeft);
        FSeries->attachAxis(wanted);
    }
    // Set on each call, also when the axis stays, because a new result brings new limits.
    if (FLogarithmic)
        FLogAxis->setRange(FLogMin, FLogMax);
    else
        SetRoundAxis(FLinearAxis, FLinearMax, 5);
}

void TWendalMainForm::ClickLogY()
{
    if (!FLogY->isEnabled())
        return;
    if (FLogarithmic) {
        FLogarithmic = false;
        // The button names the mode that the next click gives, not the present one: Log while the
        // plot is linear, Lin while it is logarithmic.
        FLogY->setText(FTexts.Log);
    } else {
        if (!(FLogMin > 0))
            FLogMin = FLogMax * 0.00001;
        FLogarithmic = true;
        FLogY->setText(FTexts.Lin);
    }
    // Swapping the axis would not be enough: the points differ too, as empty channels are raised
    // to FLogMin in the logarithmic mode alone.
    PlotSpectrum();
}

// A disabled button sends no clicked signal of its own; the test holds a direct call of this
// method to the same condition. The other handlers that test their button work alike.
void TWendalMainForm::ClickCalculate()
{
    if (FCalculate->isEnabled())
        FSession.Calculate();
}

void TWendalMainForm::ClickSave()
{
    if (FSave->isEnabled())
        FSession.Save();
}

// The focus is set after the session's reset, so it wins over any focus that UpdateState gives
// during it.
void TWendalMainForm::Reset()
{
    FSession.Reset();
    FSpectrumButton->setFocus();
}

// Creates the window without showing it; that is up to the caller. The form is its parent.
QDialog* TWendalMainForm::NewWarning()
{
    return new TWendalWarningForm(FTexts, this);
}

// open returns at once, so the choice arrives later through the session's signals and not here. A
// new window is made for each opening, and its list is therefore read afresh.
void TWendalMainForm::OpenSpectrumChooser()
{
    if (FSpectrumButton->isEnabled())
        (new TSpectrumChooser(FSession, this))->open();
}

// Passes the text as the label shows it, which is the placeholder for none when the detector has
// no name.
void TWendalMainForm::OpenMatrixChooser()
{
    if (FMatrixButton->isEnabled())
        (new TMatrixChooser(FSession, FDetector->text(), this))->open();
}

// The entry has no button to test, so the state of the File menu that holds it stands in.
void TWendalMainForm::OpenBrowser()
{
    if (FFileMenu->isEnabled())
        (new TResultsBrowser(FSession, this))->open();
}

void TWendalMainForm::OpenAbout()
{
    (new TWendalAboutForm(FTexts, this))->open();
}

void TWendalMainForm::FirstActivation()
{
    FSession.FirstActivation();
}

// The session is closed before the progress window is finished, as that window listens to the
// session's signals.
void TWendalMainForm::CloseSession()
{
    FSession.Close();
    if (FProgress)
        FProgress->Finish();
}
