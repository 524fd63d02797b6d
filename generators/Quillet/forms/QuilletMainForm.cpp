/*
 * Main window of the generator: it gathers the run settings, previews the energy grid as bars, and
 * shows the log, result values and continuum of a calculation. Control flows from the widgets to
 * TQuilletSession, and what happens there comes back as signals that repaint the form, so the
 * handlers change no result fields themselves. One chart serves two views: DrawEnergyGrid owns it
 * while the session is idle without results, and StartChart and ShowPass own it from the start of
 * a run until Reset. FLogAxis, shared by the grid methods, says which horizontal axis the series
 * hang on. BuildForm must run before anything touches a widget.
 */
#include "QuilletMainForm.h"

#include "ChartAxes.h"

#include "GeneratorWidgets.h"
#include "NumericEdit.h"
#include "QuilletDialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <cmath>

namespace {

// The label has no text until PaintLabel gives it one. Since the window is sized while the labels
// are still empty, the minimum width is what reserves room for the numbers.
QLabel* ValueLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setMinimumWidth(72);
    return label;
}

} // namespace

// The session is held by reference and must outlive the form. The order matters: widgets are
// built, then filled with the start texts, then tied to the session, and last the present state is
// shown.
TQuilletMainForm::TQuilletMainForm(TQuilletSession& session, QString placementFile, QWidget* parent)
    : TGeneratorMainForm(session, std::move(placementFile), parent), FSession(session), FTexts(session.Texts())
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(FTexts.MainCaption);
    BuildForm();

    const TRunTexts& texts = FSession.Start().Texts;
    FEmin->SetText(texts.Emin);
    FEmax->SetText(texts.Emax);
    FPoints->SetText(texts.Points);
    FNmin->SetText(texts.Nmin);
    FNmax->SetText(texts.Nmax);
    FPeakPrecision->SetText(texts.PeakPrecision);
    FContinuumPrecision->SetText(texts.ContinuumPrecision);
    // This comes after the energies and the point count because BuildForm has already connected
    // the box to DrawEnergyGrid. A change of the check mark redraws at once and reads those edits,
    // which would still be empty if the box were set first.
    FLogarithmic->setChecked(texts.Logarithmic);
    FAllPeaks->setChecked(texts.AllPeaks);
    FAllRegions->setChecked(texts.AllRegions);
    InitFields();

    connect(&FSession, &TQuilletSession::StateChanged, this, [this] {
        ShowDetector();
        UpdateControls();
    });
    connect(&FSession, &TQuilletSession::StatusText, this,
            [this](const QString& text) { statusBar()->showMessage(text); });
    connect(&FSession, &TQuilletSession::LogListLine, this,
            [this](const QString& line) { FLogList->appendPlainText(line); });
    connect(&FSession, &TQuilletSession::CalculationStarted, this, &TQuilletMainForm::StartChart);
    connect(&FSession, &TQuilletSession::PassShown, this, &TQuilletMainForm::ShowPass);
    connect(&FSession, &TQuilletSession::ResultDisplayReset, this, &TQuilletMainForm::InitFields);
    // The integer argument of the signal is dropped. Closing goes through the window's ordinary
    // close event, as the Exit item does.
    connect(&FSession, &TQuilletSession::QuitRequested, this, [this](int) { close(); });
    // Signals sent before the connections above were made are lost, so the present detector and
    // controls are fetched here once by hand.
    ShowDetector();
    UpdateControls();
    DrawEnergyGrid();
}

// Builds the left column, the middle column, the chart and the menus, and makes the connections
// last, because FLogX exists only after BuildChart has run. No session state is read here; the
// caller fills the widgets afterwards.
void TQuilletMainForm::BuildForm()
{
    auto* central = new QWidget(this);
    auto* columns = new QHBoxLayout(central);

    // Left: detector, grid, trials, precisions and buttons.
    auto* left = new QVBoxLayout;
    auto* detector = new QGroupBox(FTexts.DetectorGroup, central);
    detector->setObjectName(QStringLiteral("GroupBox1"));
    auto* dg = new QGridLayout(detector);
    FLoad = new QPushButton(FTexts.Load, detector);
    FLoad->setObjectName(QStringLiteral("Button5"));
    FDetector = ValueLabel(QStringLiteral("LabelDetector"), detector);
    FDetector->setWordWrap(true);
    dg->addWidget(new QLabel(FTexts.DetectorLabel, detector), 0, 0);
    dg->addWidget(FDetector, 0, 1);
    dg->addWidget(FLoad, 1, 0, 1, 2);
    left->addWidget(detector);

    using namespace QuilletEdits;
    // The edits and check boxes are created without a parent. The group lambda below gives each
    // one its box, which then owns it, so a new edit has to be listed in a group as well.
    FEmin = new TNumericEdit(QStringLiteral("Edit3"), Emin);
    FEmax = new TNumericEdit(QStringLiteral("Edit5"), Emax);
    FPoints = new TNumericEdit(QStringLiteral("Edit6"), Points);
    FNmin = new TNumericEdit(QStringLiteral("Edit4"), Nmin);
    FNmax = new TNumericEdit(QStringLiteral("Edit1"), Nmax);
    FPeakPrecision = new TNumericEdit(QStringLiteral("Edit7"), Precision);
    FContinuumPrecision = new TNumericEdit(QStringLiteral("Edit2"), Precision);
    // Bounds that follow the other edit of a pair.
    FEmin->SetMaxFunction([this] { return Emax.Read(FEmax->Text()); });
    // These functions read the partner's text each time they are called, so a limit is not frozen
    // at the value the partner had when the form was built.
    FEmax->SetMinFunction([this] { return Emin.Read(FEmin->Text()); });
    FNmin->SetMaxFunction([this] { return Nmax.Read(FNmax->Text()); });
    FNmax->SetMinFunction([this] { return Nmin.Read(FNmin->Text()); });
    FLogarithmic = new QCheckBox(FTexts.Logarithmic);
    FLogarithmic->setObjectName(QStringLiteral("CheckBox1"));
    FAllPeaks = new QCheckBox(FTexts.AllPeaks);
    FAllPeaks->setObjectName(QStringLiteral("CheckBox2"));
    FAllRegions = new QCheckBox(FTexts.AllRegions);
    FAllRegions->setObjectName(QStringLiteral("CheckBox3"));

    // Lays out one titled box: a row per edit with its caption, then the check boxes across both
    // columns, all counted by the same row variable. For the grid group the three edits take rows
    // 0 to 2 and the box takes row 3. The field name joins caption and group title, as in "caption
    // (title)", so that an edit can be told from one with a like caption in another group.
    auto group = [&](const QString& title, const char* name,
                     std::initializer_list<std::pair<QString, TNumericEdit*>> edits,
                     std::initializer_list<QCheckBox*> boxes) {
        auto* box = new QGroupBox(title, central);
        box->setObjectName(QString::fromLatin1(name));
        auto* g = new QGridLayout(box);
        int row = 0;
        for (const auto& [caption, edit] : edits) {
            g->addWidget(new QLabel(caption, box), row, 0);
            edit->SetFieldName(QStringLiteral("%1 (%2)").arg(caption, title));
            edit->setParent(box);
            g->addWidget(edit, row++, 1);
        }
        for (QCheckBox* b : boxes) {
            b->setParent(box);
            g->addWidget(b, row++, 0, 1, 2);
        }
        left->addWidget(box);
    };
    group(FTexts.GridGroup, "GroupBox2",
          {{FTexts.EminLabel, FEmin}, {FTexts.EmaxLabel, FEmax}, {FTexts.PointsLabel, FPoints}},
          {FLogarithmic});
    group(FTexts.TrialsGroup, "GroupBox3", {{FTexts.NminLabel, FNmin}, {FTexts.NmaxLabel, FNmax}}, {});
    group(FTexts.PrecisionGroup, "GroupBox4",
          {{FTexts.PeaksLabel, FPeakPrecision}, {FTexts.ContinuumLabel, FContinuumPrecision}},
          {FAllPeaks, FAllRegions});

    auto* buttons = new QGridLayout;
    // The buttons start disabled, and UpdateControls enables them by the state of the session at
    // the end of the constructor.
    auto button = [&](const QString& text, const char* name, int row, int column) {
        auto* b = new QPushButton(text, central);
        b->setObjectName(QString::fromLatin1(name));
        b->setEnabled(false);
        buttons->addWidget(b, row, column);
        return b;
    };
    FCalculate = button(FTexts.Calculate, "Button2", 0, 0);
    FTerminate = button(FTexts.Terminate, "Button3", 0, 1);
    FSave = button(FTexts.Save, "Button1", 1, 0);
    FReset = button(FTexts.Reset, "Button4", 1, 1);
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
    FLogList->setLineWrapMode(QPlainTextEdit::NoWrap);
    lg->addWidget(FLogList);
    middle->addWidget(logGroup, 1);

    // The index ties these arrays together: labels, hints, object names and the two value arrays
    // in ShowPass must list the five peaks in the same order, or a number would appear beside the
    // wrong caption.
    const QString peakLabels[] = {FTexts.FepLabel, FTexts.SepLabel, FTexts.DepLabel, FTexts.AnnihilationLabel,
                                  FTexts.XepLabel};
    const QString peakHints[] = {FTexts.FepHint, FTexts.SepHint, FTexts.DepHint, FTexts.AnnihilationHint,
                                 FTexts.XepHint};
    const char* peakNames[] = {"Fep", "Sep", "Dep", "511", "Xep"};
    auto* values = new QHBoxLayout;
    auto* efficiencies = new QGroupBox(FTexts.EfficienciesGroup, central);
    efficiencies->setObjectName(QStringLiteral("GroupBox5"));
    auto* eg = new QGridLayout(efficiencies);
    for (int i = 0; i < 5; ++i) {
        auto* caption = new QLabel(peakLabels[i], efficiencies);
        caption->setToolTip(peakHints[i]);
        FEfficiency[i] =
            ValueLabel(QStringLiteral("LabelEfficiency") + QLatin1String(peakNames[i]), efficiencies);
        eg->addWidget(caption, i, 0);
        eg->addWidget(FEfficiency[i], i, 1);
    }
    // The empty row 5 takes all spare height, which keeps the five value rows together at the top
    // of the box.
    eg->setRowStretch(5, 1);
    values->addWidget(efficiencies);
    auto* achieved = new QGroupBox(FTexts.AchievedGroup, central);
    achieved->setObjectName(QStringLiteral("GroupBox6"));
    auto* ag = new QGridLayout(achieved);
    ag->addWidget(new QLabel(FTexts.AchievedPeaks, achieved), 0, 0, 1, 2);
    for (int i = 0; i < 5; ++i) {
        auto* caption = new QLabel(peakLabels[i], achieved);
        caption->setToolTip(peakHints[i]);
        FPeakPrecisionValue[i] =
            ValueLabel(QStringLiteral("LabelPrecision") + QLatin1String(peakNames[i]), achieved);
        ag->addWidget(caption, i + 1, 0);
        ag->addWidget(FPeakPrecisionValue[i], i + 1, 1);
    }
    ag->addWidget(new QLabel(FTexts.AchievedContinuum, achieved), 0, 2, 1, 2);
    // Regions are counted from 0 in the array and from 1 on screen. Row 0 holds the headings, so
    // index 0 becomes region 1 in row 1 and index 5 becomes region 6 in row 6, one row below the
    // last peak.
    for (int r = 0; r < 6; ++r) {
        FRegionPrecision[r] = ValueLabel(QStringLiteral("LabelRegion%1").arg(r + 1), achieved);
        ag->addWidget(new QLabel(FTexts.RegionLabel.arg(r + 1), achieved), r + 1, 2);
        ag->addWidget(FRegionPrecision[r], r + 1, 3);
    }
    // The precision of the whole continuum is kept but not shown.
    FWholeRange = ValueLabel(QStringLiteral("LabelWholeRange"), achieved);
    // The label is in no layout, so it would lie over the corner of the box if it were shown.
    // InitFields and ShowPass still paint it, which keeps its text current.
    FWholeRange->hide();
    values->addWidget(achieved);
    middle->addLayout(values);
    columns->addLayout(middle, 0);

    // Right: the chart.
    columns->addWidget(BuildChart(), 1);
    setCentralWidget(central);

    // Menus.
    auto* file = menuBar()->addMenu(Mnemonic(FTexts.FileMenu));
    // The action of the menu is kept, rather than the menu, so that UpdateControls can switch the
    // whole File menu together with the two plain actions of the menu bar.
    FFileMenu = file->menuAction();
    file->addAction(Mnemonic(FTexts.DatabaseItem), this, &TQuilletMainForm::OpenBrowser)->setObjectName(QStringLiteral("Open1"));
    file->addSeparator();
    file->addAction(Mnemonic(FTexts.ExitItem), this, &QWidget::close)->setObjectName(QStringLiteral("Exit1"));
    FParametersMenu = menuBar()->addAction(Mnemonic(FTexts.ParametersItem), this, &TQuilletMainForm::OpenParameters);
    FParametersMenu->setObjectName(QStringLiteral("Settings"));
    FAboutMenu = menuBar()->addAction(Mnemonic(FTexts.AboutItem), this, &TQuilletMainForm::OpenAbout);
    FAboutMenu->setObjectName(QStringLiteral("About1"));
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));

    connect(FCalculate, &QPushButton::clicked, this, &TQuilletMainForm::ClickCalculate);
    connect(FTerminate, &QPushButton::clicked, this, &TQuilletMainForm::ClickTerminate);
    connect(FSave, &QPushButton::clicked, this, &TQuilletMainForm::ClickSave);
    connect(FReset, &QPushButton::clicked, this, &TQuilletMainForm::ClickReset);
    connect(FLoad, &QPushButton::clicked, this, &TQuilletMainForm::OpenChooser);
    connect(FLogX, &QPushButton::clicked, this, &TQuilletMainForm::ClickLogX);
    // The signal carries the check state, but DrawEnergyGrid takes no argument and reads the box
    // through RunTexts.
    connect(FLogarithmic, &QCheckBox::toggled, this, &TQuilletMainForm::DrawEnergyGrid);
    // Only these three edits shape the bars. The trial and precision edits do not alter the grid
    // and need no redraw.
    for (TNumericEdit* e : {FEmin, FEmax, FPoints})
        connect(e, &TNumericEdit::Committed, this, &TQuilletMainForm::DrawEnergyGrid);
    for (TNumericEdit* e : {FEmin, FEmax, FPoints, FNmin, FNmax, FPeakPrecision, FContinuumPrecision})
        ShowRefusals(*e, *statusBar());

    // Within a 1366 x 768 screen with its title bar and a panel.
    setFixedSize(QSize(1240, 680).expandedTo(minimumSizeHint()));
}

// Creates the chart, its four series and three axes, and returns the widget that holds the view.
// Series and axes must both be in the chart before they are attached to each other, which fixes
// the order of the steps. The layout of the central widget takes over the returned box when
// BuildForm adds it.
QWidget* TQuilletMainForm::BuildChart()
{
    FChart = new QChart;
    FCalc = new QScatterSeries(this);
    FCalc->setName(QStringLiteral("Calc"));
    FCalc->setColor(Qt::red);
    FCalc->setBorderColor(Qt::red);
    FCalc->setMarkerSize(3);
    FApprox = new QLineSeries(this);
    FApprox->setName(QStringLiteral("Approx"));
    FApprox->setPen(QPen(QColor(Qt::darkGreen), 2));
    FGrid = new QLineSeries(this);
    FGrid->setName(QStringLiteral("Grid"));
    FGrid->setPen(QPen(QColor(Qt::darkBlue), 2));
    FBackScat = new QLineSeries(this);
    FBackScat->setName(QStringLiteral("BackScat"));
    FBackScat->setPen(QPen(QColor(Qt::blue), 1));
    // The chart takes ownership of each series here, in place of the form given as parent above.
    for (QAbstractSeries* s : std::initializer_list<QAbstractSeries*>{FCalc, FApprox, FGrid, FBackScat})
        FChart->addSeries(s);
    // Legend markers exist only for series already in the chart. The entry of the grid is hidden
    // because StartChart shows the legend after emptying that series.
    for (QLegendMarker* m : FChart->legend()->markers(FGrid))
        m->setVisible(false);
    FAxisY = new QValueAxis(FChart);
    FAxisY->setLabelFormat(QStringLiteral("%.2g"));
    FChart->addAxis(FAxisY, Qt::AlignLeft);
    // All series share this vertical axis for good; only the horizontal one is exchanged later.
    for (QAbstractSeries* s : FChart->series())
        s->attachAxis(FAxisY);
    FLinearX = new QValueAxis(FChart);
    FLinearX->setLabelFormat(QStringLiteral("%.0f"));
    FLogX10 = new QLogValueAxis(FChart);
    FLogX10->setBase(10);
    FLogX10->setLabelFormat(QStringLiteral("%g"));
    // On a base 10 axis, 8 minor ticks mark the whole multiples inside a decade: 20, 30 and so on
    // to 90 between 10 and 100.
    FLogX10->setMinorTickCount(8);
    for (QAbstractAxis* axis : std::initializer_list<QAbstractAxis*>{FLinearX, FLogX10}) {
        axis->setTitleText(FTexts.EnergyAxis);
        FChart->addAxis(axis, Qt::AlignBottom);
    }
    // The first call has nothing to detach. It also gives FLogAxis its starting value, which
    // matches the LinX text the switch is created with.
    AttachAxisX(true);

    auto* box = new QWidget(centralWidget());
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    FChartView = new QChartView(FChart, box);
    FChartView->setObjectName(QStringLiteral("Chart1"));
    FChartView->setRenderHint(QPainter::Antialiasing);
    FChartView->setMinimumSize(460, 400);
    layout->addWidget(FChartView);
    // The small axis switch sits on the chart's lower right corner.
    FLogX = new QPushButton(FTexts.LinX, FChartView);
    // As a child of the view outside any layout, the button floats over the chart and takes no
    // room from it, so its size and place are set by hand.
    FLogX->setObjectName(QStringLiteral("Button6"));
    FLogX->setFixedSize(48, 22);
    FLogX->move(6, 6);
    return box;
}

// Puts every series on the chosen horizontal axis and records the choice in FLogAxis. The tests of
// the attached axes make a repeated call with the same value harmless and leave the vertical axis
// alone.
void TQuilletMainForm::AttachAxisX(bool logarithmic)
{
    // Both axes stay in the chart (an axis removed from a chart may still be drawn): the series
    // hang on one of them and the other is hidden.
    QAbstractAxis* shown = logarithmic ? static_cast<QAbstractAxis*>(FLogX10) : FLinearX;
    QAbstractAxis* hidden = logarithmic ? static_cast<QAbstractAxis*>(FLinearX) : FLogX10;
    for (QAbstractSeries* s : FChart->series()) {
        if (s->attachedAxes().contains(hidden))
            s->detachAxis(hidden);
        if (!s->attachedAxes().contains(shown))
            s->attachAxis(shown);
    }
    hidden->setVisible(false);
    shown->setVisible(true);
    FLogAxis = logarithmic;
}

// Collects the texts as they stand, with no check or conversion. It mirrors the filling in the
// constructor, so a new setting has to be added in both places.
TRunTexts TQuilletMainForm::RunTexts() const
{
    TRunTexts t;
    t.Emin = FEmin->Text();
    t.Emax = FEmax->Text();
    t.Points = FPoints->Text();
    t.Nmin = FNmin->Text();
    t.Nmax = FNmax->Text();
    t.PeakPrecision = FPeakPrecision->Text();
    t.ContinuumPrecision = FContinuumPrecision->Text();
    t.Logarithmic = FLogarithmic->isChecked();
    t.AllPeaks = FAllPeaks->isChecked();
    t.AllRegions = FAllRegions->isChecked();
    return t;
}

// Redraws the preview from the present texts of the edits, which need not have been committed. It
// sets everything that StartChart changes, so the chart returns fully to the grid view after a
// run.
void TQuilletMainForm::DrawEnergyGrid()
{
    if (!FSession.Idle() || FSession.HasResults())
        return; // the chart shows the run's continuum until Reset
    for (QXYSeries* s : std::initializer_list<QXYSeries*>{FCalc, FApprox, FGrid, FBackScat})
        s->clear();
    const TRunSettings s = ReadRunSettings(RunTexts());
    // Bars of height 1 drawn as one line that runs between them below the visible range, so that
    // only the bars show.
    constexpr double below = -0.5;
    QList<QPointF> bars;
    // Each energy adds three points. Energies 100 and 200 give (100, -0.5), (100, 1), (100, -0.5),
    // (200, -0.5), (200, 1), (200, -0.5): the stretch from 100 to 200 runs at -0.5, out of sight.
    // With no points the list stays empty.
    for (int i = 0; i < s.Points; ++i) {
        const double e = GridEnergy(s.EminKeV, s.EmaxKeV, s.Points, i, s.Logarithmic);
        bars << QPointF(e, below) << QPointF(e, 1) << QPointF(e, below);
    }
    AttachAxisX(FLogAxis);
    // While the edits are being changed the lower energy may exceed the upper one, so the axis
    // limits are taken from the ordered pair.
    const double lo = std::min(s.EminKeV, s.EmaxKeV);
    const double hi = std::max(s.EminKeV, s.EmaxKeV);
    // The logarithmic range is widened to whole decades. For 30 to 3000 keV the logarithms are
    // about 1.48 and 3.48, which truncate to 1 and, after adding one, to 4, so the axis runs from
    // 10 to 10000. An upper energy of exactly 1000 also gives 10000.
    if (FLogAxis)
        FLogX10->setRange(std::pow(10.0, std::trunc(std::log10(lo))),
                          std::pow(10.0, std::trunc(std::log10(hi) + 1)));
    else
        SetRoundAxis(FLinearX, 1.01 * hi, 6);
    FGrid->replace(bars);
    SetRoundAxis(FAxisY, 1.2, 6);
    // Bars of one height: the vertical axis has neither values nor a quantity to name.
    FAxisY->setLabelsVisible(false);
    FAxisY->setTitleVisible(false);
    FChart->setTitle(FTexts.GridChartTitle);
    FChart->legend()->hide();
    FLogX->show();
    // The button names the scale a click would switch to, not the one in use.
    FLogX->setText(FLogAxis ? FTexts.LinX : FTexts.LogX);
}

// Only the flag is flipped here; DrawEnergyGrid attaches the matching axis. That method returns
// early during a run or with results on show, which would leave flag and axes at odds, but
// StartChart hides the button for that time.
void TQuilletMainForm::ClickLogX()
{
    FLogAxis = !FLogAxis;
    DrawEnergyGrid();
}

// Turns the chart from the grid view to the continuum view when a run starts. The upper energy is
// in keV and gets a margin of one percent: 2000 asks for an axis up to 2020. ShowPass later
// narrows the range to the point in hand.
void TQuilletMainForm::StartChart(double emaxKeV)
{
    FGrid->clear();
    FLogX->hide();
    // This also clears FLogAxis, so the grid drawn after Reset is on the linear axis, whatever was
    // chosen before the run.
    AttachAxisX(false);
    SetRoundAxis(FLinearX, emaxKeV * 1.01, 6);
    FAxisY->setLabelsVisible(true);
    FAxisY->setTitleVisible(true);
    FAxisY->setTitleText(FTexts.ContinuumAxis);
    FChart->legend()->show();
    FChart->setTitle(FTexts.ContinuumChartTitle);
}

// Applies the session's view of what is allowed now. ClickCalculate, ClickSave and OpenChooser
// test the enabled state of their buttons, so the flags set here decide whether those methods act
// at all.
void TQuilletMainForm::UpdateControls()
{
    const TQuilletControls c = FSession.Controls();
    FCalculate->setEnabled(c.Calculate);
    FTerminate->setEnabled(c.Terminate);
    FSave->setEnabled(c.Save);
    FReset->setEnabled(c.Reset);
    FLoad->setEnabled(c.Load);
    for (TNumericEdit* e : {FEmin, FEmax, FPoints, FNmin, FNmax, FPeakPrecision, FContinuumPrecision})
        e->setEnabled(c.Inputs);
    for (QCheckBox* b : {FLogarithmic, FAllPeaks, FAllRegions})
        b->setEnabled(c.Inputs);
    for (QAction* a : {FFileMenu, FParametersMenu, FAboutMenu})
        a->setEnabled(c.Menus);
    // The focus goes to the first allowed step in this order, and stays where it is if none
    // applies. It has to follow the enabling above, because a disabled widget does not accept the
    // focus.
    if (c.Terminate)
        FTerminate->setFocus();
    else if (c.Save)
        FSave->setFocus();
    else if (c.Calculate)
        FCalculate->setFocus();
}

void TQuilletMainForm::ShowDetector()
{
    // A null pointer means that no detector is loaded. The pointer is asked for on each call and
    // not kept.
    const TQuilletDetector* d = FSession.Detector();
    PaintLabel(FDetector, d ? d->Name : FTexts.NotLoaded, d ? QColor(Qt::blue) : QColor(Qt::red));
}

// Returns the result display to zeros in black, while ShowPass paints its values in blue. The grid
// is redrawn only when the session is idle without results; otherwise just the labels and the
// three result curves are wiped.
void TQuilletMainForm::InitFields()
{
    for (QLabel* l : FEfficiency)
        PaintLabel(l, QStringLiteral("0.00"), Qt::black);
    for (QLabel* l : FPeakPrecisionValue)
        PaintLabel(l, QStringLiteral("0.00"), Qt::black);
    for (QLabel* l : FRegionPrecision)
        PaintLabel(l, QStringLiteral("0.00"), Qt::black);
    PaintLabel(FWholeRange, QStringLiteral("0.00"), Qt::black);
    for (QXYSeries* s : std::initializer_list<QXYSeries*>{FCalc, FApprox, FBackScat})
        s->clear();
    if (FSession.Idle() && !FSession.HasResults())
        DrawEnergyGrid();
}

// Shows one pass of the calculation. Labels, curves and axis ranges are all replaced, so nothing
// of the pass before remains.
void TQuilletMainForm::ShowPass(const TPassDisplay& pass)
{
    const response::ResponsePointBlock& b = pass.Block;
    const double efficiencies[] = {b.FepEfficiency, b.SepEfficiency, b.DepEfficiency,
                                   b.AnnihilationEfficiency, b.XepTotalEfficiency};
    const double precisions[] = {b.FepPrecision, b.SepPrecision, b.DepPrecision, b.AnnihilationPrecision,
                                 b.XepTotalPrecision};
    for (int i = 0; i < 5; ++i) {
        PaintLabel(FEfficiency[i], QString::asprintf("%8.3e", efficiencies[i]).trimmed(), Qt::blue);
        // The format pads to five characters and the trimming removes the padding: 3.14159 becomes
        // " 3.14" and then "3.14".
        PaintLabel(FPeakPrecisionValue[i], QString::asprintf("%5.2f", precisions[i]).trimmed(), Qt::blue);
    }
    for (int r = 0; r < 6; ++r)
        PaintLabel(FRegionPrecision[r], QString::asprintf("%5.2f", pass.RegionPrecision[r]).trimmed(),
                   Qt::blue);
    PaintLabel(FWholeRange, QString::asprintf("%5.2f", pass.TotalPrecision).trimmed(), Qt::blue);

    // Channels 0 .. n - 2 at their energies in keV; the last channel is left out.
    const std::size_t n = pass.ChannelEnergy.size();
    QList<QPointF> calc, approx, back;
    double top = 0;
    // The bound is written as k + 1 < n because n is unsigned: n - 1 would wrap to a huge number
    // for an empty list. Four channels give k = 0, 1, 2, while none or one gives no points.
    for (std::size_t k = 0; k + 1 < n; ++k) {
        // The factor turns the channel energy into keV: 0.662 becomes 662.
        const double e = pass.ChannelEnergy[k] * 1000;
        // Each array is checked against its own length, so a short or empty fit only ends its
        // curve early. The height of the axis follows the spectrum alone, not the fits.
        if (k < pass.Spectrum.size()) {
            calc << QPointF(e, pass.Spectrum[k]);
            top = std::max(top, pass.Spectrum[k]);
        }
        if (k < pass.ContinuumFit.size())
            approx << QPointF(e, pass.ContinuumFit[k]);
        if (k < pass.BackscatterFit.size())
            back << QPointF(e, pass.BackscatterFit[k]);
    }
    FCalc->replace(calc);
    FApprox->replace(approx);
    FBackScat->replace(back);
    // The factor 1010 joins the change to keV with a margin of one percent: an energy of 0.5 asks
    // for an axis up to 505.
    SetRoundAxis(FLinearX, pass.Energy * 1010, 6);
    SetRoundAxis(FAxisY, top * 1.05, 5);
}

// A disabled button sends no click, so the test guards calls that come by another way.
void TQuilletMainForm::ClickCalculate()
{
    if (!FCalculate->isEnabled())
        return;
    // Leaving an edit bounds its text: the values the run takes are within their limits.
    FCalculate->setFocus();
    // Moving the focus can finish at most the one edit that had it, so each is committed here
    // before its text is read.
    for (TNumericEdit* e : {FEmin, FEmax, FPoints, FNmin, FNmax, FPeakPrecision, FContinuumPrecision})
        e->Commit();
    FSession.Calculate(RunTexts());
}

// The question is asked only while the session is busy, and the run goes on if the answer is no.
void TQuilletMainForm::ClickTerminate()
{
    if (FSession.Idle())
        return;
    if (FSession.Messages().Confirm(FTexts.TerminateQuestion))
        FSession.Terminate();
}

void TQuilletMainForm::ClickSave()
{
    if (FSave->isEnabled())
        FSession.Save();
}

// Nothing on the form is wiped here; the display follows when the session sends ResultDisplayReset
// and StateChanged.
void TQuilletMainForm::Reset()
{
    FSession.Reset();
}

// The window is returned unopened, with the form as its parent.
QDialog* TQuilletMainForm::NewWarning()
{
    return new TAttentionForm(FTexts, this);
}

// The call to open returns at once, so the chooser must live on the heap and outlast this method.
// Its choice comes back through the session, not as a return value.
void TQuilletMainForm::OpenChooser()
{
    if (!FLoad->isEnabled())
        return;
    auto* chooser = new TDetectorChooser(FSession, this);
    chooser->open();
}

// There is no test here as in OpenChooser: the File menu that leads to it is switched by
// UpdateControls.
void TQuilletMainForm::OpenBrowser()
{
    auto* browser = new TResponseBrowser(FSession, this);
    browser->open();
}

void TQuilletMainForm::OpenParameters()
{
    auto* parameters = new TParametersForm(FSession, this);
    parameters->open();
}

void TQuilletMainForm::OpenAbout()
{
    auto* about = new TAboutForm(FTexts, this);
    about->open();
}

// The texts are passed as they stand, without the commit that ClickCalculate makes.
void TQuilletMainForm::FirstActivation()
{
    FSession.FirstActivation(RunTexts());
}

void TQuilletMainForm::CloseSession()
{
    FSession.Close();
}
