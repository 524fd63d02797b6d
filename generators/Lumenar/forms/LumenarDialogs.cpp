#include "LumenarDialogs.h"

#include "DecimalText.h"
#include "FormatSettings.h"
#include "GeneratorWidgets.h"
#include "MessageBox.h"
#include "NumberFormat.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString General(double value)
{
    return FloatToStr(value, TFormatSettings());
}

} // namespace

// ---- Warning ----------------------------------------------------------------------------------

TWarningForm::TWarningForm(const TLumenarTexts& texts, QWidget* parent) : QDialog(parent)
{
    MakeModalWindow(this, "Form6", texts.WarningCaption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(texts.ResultsWillBeLost, this));
    layout->addWidget(new QLabel(texts.ContinueQuestion, this));
    auto* buttons = new QHBoxLayout;
    QPushButton* no = MakeButton(texts.No, "Button1", this);
    QPushButton* yes = MakeButton(texts.Yes, "Button2", this);
    buttons->addWidget(no);
    buttons->addWidget(yes);
    layout->addLayout(buttons);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    no->setFocus();
}

// ---- Configuration chooser -------------------------------------------------------------------

TConfigChooser::TConfigChooser(TLumenarSession& session, QWidget* parent)
    : QDialog(parent), FSession(session), FTexts(session.Texts())
{
    MakeModalWindow(this, "Form3", FTexts.ChooserCaption);
    auto* layout = new QVBoxLayout(this);
    FGrid = MakeRecordGrid(this,
                           {FTexts.NumberHeader, FTexts.NameHeader, FTexts.DetectorHeader,
                            FTexts.CollimatorHeader, FTexts.ObjectHeader, FTexts.SpectrumHeader},
                           {25, 212, 155, 152, 142, 85});
    layout->addWidget(FGrid);
    auto* buttons = new QHBoxLayout;
    FLoad = MakeButton(FTexts.Load, "Button1", this);
    FLoad->setEnabled(false);
    QPushButton* close = MakeButton(FTexts.Close, "Button2", this);
    buttons->addStretch();
    buttons->addWidget(FLoad);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    resize(800, 440);

    connect(FLoad, &QPushButton::clicked, this, &TConfigChooser::Load);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(FGrid, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { SelectRow(row + 1); });
    connect(FGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        SelectRow(row + 1);
        Load();
    });
    FGrid->installEventFilter(this);
    Refresh();
    FGrid->setCurrentCell(0, 0);
    SelectRow(1);
}

void TConfigChooser::Refresh()
{
    FRows = FSession.ListConfigurations();
    FGrid->clearContents();
    FGrid->setRowCount(RecordGridRows(FRows.size()));
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        const auto& r = FRows[i];
        const int row = static_cast<int>(i);
        SetGridCell(FGrid, row, 0, QString::number(i + 1));
        SetGridCell(FGrid, row, 1, r.Name);
        SetGridCell(FGrid, row, 2, r.Detector);
        SetGridCell(FGrid, row, 3, r.Collimator);
        SetGridCell(FGrid, row, 4, r.Object);
        SetGridCell(FGrid, row, 5, r.Stored ? FTexts.Stored : FTexts.NotStored);
    }
}

void TConfigChooser::SelectRow(int row)
{
    FSelected = row;
    FLoad->setEnabled(row >= 1 && row <= static_cast<int>(FRows.size()));
}

void TConfigChooser::Load()
{
    if (FSelected < 1 || FSelected > static_cast<int>(FRows.size()))
        return;
    if (FSession.LoadConfiguration(FRows[static_cast<std::size_t>(FSelected - 1)].Id))
        accept();
}

bool TConfigChooser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FGrid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Load();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Spectra browser -------------------------------------------------------------------------

TSpectraBrowser::TSpectraBrowser(TLumenarSession& session, QWidget* parent)
    : QDialog(parent), FSession(session), FTexts(session.Texts())
{
    MakeModalWindow(this, "Form2", FTexts.BrowserCaption);
    auto* layout = new QVBoxLayout(this);
    FGrid = MakeRecordGrid(
        this, {FTexts.NumberHeader, FTexts.ConfigurationHeader, FTexts.SpectrumColumnHeader}, {25, 382, 104});
    layout->addWidget(FGrid);
    auto* buttons = new QHBoxLayout;
    FClear = MakeButton(FTexts.ClearRecord, "Button1", this);
    FClear->setEnabled(false);
    QPushButton* close = MakeButton(FTexts.Close, "Button2", this);
    buttons->addStretch();
    buttons->addWidget(FClear);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    resize(560, 440);

    connect(FClear, &QPushButton::clicked, this, &TSpectraBrowser::ClearRecord);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(FGrid, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { SelectRow(row + 1); });
    Refresh();
    FGrid->setCurrentCell(0, 0);
    SelectRow(1);
}

void TSpectraBrowser::Refresh()
{
    FRows = FSession.ListPhysicalSpectra();
    FGrid->clearContents();
    FGrid->setRowCount(RecordGridRows(FRows.size()));
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        const int row = static_cast<int>(i);
        SetGridCell(FGrid, row, 0, QString::number(i + 1));
        SetGridCell(FGrid, row, 1, FRows[i].Configuration);
        SetGridCell(FGrid, row, 2, FRows[i].InstrumentSpectrum ? FTexts.InstrumentSpectrumStored : QString());
    }
}

void TSpectraBrowser::SelectRow(int row)
{
    FSelected = row;
    UpdateClear();
}

void TSpectraBrowser::UpdateClear()
{
    const bool stored = FSelected >= 1 && FSelected <= static_cast<int>(FRows.size());
    FClear->setEnabled(stored && !FRows[static_cast<std::size_t>(FSelected - 1)].InstrumentSpectrum);
}

void TSpectraBrowser::ClearRecord()
{
    if (!FClear->isEnabled() || !FSession.Messages().Confirm(FTexts.DeleteQuestion))
        return;
    // The row is identified by its configuration, not by its place in the table.
    FSession.DeletePhysicalSpectrum(FRows[static_cast<std::size_t>(FSelected - 1)].ConfigId);
    Refresh();
    UpdateClear();
}

// ---- Parameters --------------------------------------------------------------------------------

TParametersForm::TParametersForm(orvella::CalculationParameters& parameters, const TLumenarTexts& texts,
                                 QWidget* parent)
    : QDialog(parent), FParameters(parameters)
{
    MakeModalWindow(this, "Form7", texts.ParametersCaption);
    auto upDown = [this](const char* name, QToolButton*& up, QToolButton*& down) {
        auto* box = new QWidget(this);
        box->setObjectName(QString::fromLatin1(name));
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        up = new QToolButton(box);
        up->setArrowType(Qt::UpArrow);
        up->setFixedSize(16, 11);
        down = new QToolButton(box);
        down->setArrowType(Qt::DownArrow);
        down->setFixedSize(16, 11);
        l->addWidget(up);
        l->addWidget(down);
        return box;
    };
    auto* layout = new QVBoxLayout(this);
    auto* energyRow = new QHBoxLayout;
    energyRow->addWidget(new QLabel(texts.MinimumEnergyLabel, this));
    FEnergy = new QLineEdit(this);
    FEnergy->setObjectName(QStringLiteral("Edit2"));
    energyRow->addWidget(FEnergy);
    energyRow->addWidget(upDown("UpDown2", FEnergyUp, FEnergyDown));
    layout->addLayout(energyRow);

    auto* group = new QGroupBox(texts.VarianceReductionGroup, this);
    auto* g = new QGridLayout(group);
    FTransform = new QCheckBox(texts.ExpTransformBox, group);
    FTransform->setObjectName(QStringLiteral("CheckBox1"));
    g->addWidget(FTransform, 0, 0, 1, 3);
    g->addWidget(new QLabel(texts.PParameterLabel, group), 1, 0);
    FP = new QLineEdit(group);
    FP->setObjectName(QStringLiteral("Edit1"));
    g->addWidget(FP, 1, 1);
    g->addWidget(upDown("UpDown1", FPUp, FPDown), 1, 2);
    layout->addWidget(group);

    auto* buttons = new QHBoxLayout;
    QPushButton* accept = MakeButton(texts.Accept, "Button1", this);
    QPushButton* cancel = MakeButton(texts.Cancel, "Button2", this);
    buttons->addWidget(accept);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // Whole hundredths and whole keV; a small allowance keeps 0.29 from becoming 28 hundredths.
    FTransform->setChecked(FParameters.ExpTransform != 0);
    FHundredths = std::clamp(static_cast<int>(std::trunc(FParameters.ExpTransformP * 100 + 1e-9)), 0, 100);
    FKeV = std::max(1, static_cast<int>(std::trunc(FParameters.EnergyThreshold * 1000 + 1e-9)));
    FP->setText(General(FParameters.ExpTransformP));
    FEnergy->setText(General(FParameters.EnergyThreshold * 1000));
    FP->setEnabled(FTransform->isChecked());
    FPUp->setEnabled(FTransform->isChecked());
    FPDown->setEnabled(FTransform->isChecked());

    // Only the p edit follows the box: the photon minimum energy does not depend on the transform.
    connect(FTransform, &QCheckBox::toggled, this, [this](bool on) {
        FP->setEnabled(on);
        FPUp->setEnabled(on);
        FPDown->setEnabled(on);
    });
    connect(FPUp, &QToolButton::clicked, this, [this] { StepP(1); });
    connect(FPDown, &QToolButton::clicked, this, [this] { StepP(-1); });
    connect(FEnergyUp, &QToolButton::clicked, this, [this] { StepEnergy(1); });
    connect(FEnergyDown, &QToolButton::clicked, this, [this] { StepEnergy(-1); });
    connect(FP, &QLineEdit::editingFinished, this, &TParametersForm::LeaveP);
    connect(FEnergy, &QLineEdit::editingFinished, this, &TParametersForm::LeaveEnergy);
    connect(accept, &QPushButton::clicked, this, &TParametersForm::AcceptValues);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    FP->installEventFilter(this);
    FEnergy->installEventFilter(this);
}

namespace {

// The number a text starts with ('.' decimal point); 0 when it starts with none.
double LeadingNumber(const QString& text)
{
    qsizetype pos = 0;
    double value = 0;
    return ReadDecimal(text, pos, value) ? value : 0.0;
}

} // namespace

void TParametersForm::ShowP()
{
    FP->setText(General(FHundredths * 0.01));
}

void TParametersForm::ShowEnergy()
{
    FEnergy->setText(QString::number(FKeV));
}

void TParametersForm::LeaveP()
{
    const double p = LeadingNumber(FP->text());
    if (p >= 0 && p <= 1)
        FHundredths = static_cast<int>(std::trunc(p * 100 + 1e-9));
    ShowP();
}

void TParametersForm::LeaveEnergy()
{
    const double keV = LeadingNumber(FEnergy->text());
    if (keV >= 1 && keV <= 1e6)
        FKeV = static_cast<int>(std::trunc(keV));
    ShowEnergy();
}

void TParametersForm::StepP(int delta)
{
    if (FHundredths + delta >= 0 && FHundredths + delta <= 100)
        FHundredths += delta;
    ShowP();
}

void TParametersForm::StepEnergy(int delta)
{
    if (FKeV + delta > 0)
        FKeV += delta;
    ShowEnergy();
}

void TParametersForm::AcceptValues()
{
    LeaveP();
    LeaveEnergy();
    FParameters.ExpTransform = FTransform->isChecked() ? 1 : 0;
    FParameters.ExpTransformP = FHundredths * 0.01;
    FParameters.EnergyThreshold = FKeV * 0.001;
    accept();
}

bool TParametersForm::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == FP || watched == FEnergy) && event->type() == QEvent::KeyPress) {
        const bool p = watched == FP;
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
            p ? StepP(1) : StepEnergy(1);
            return true;
        case Qt::Key_Down:
            p ? StepP(-1) : StepEnergy(-1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            (p ? FPUp : FEnergyUp)->setFocus();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- About ---------------------------------------------------------------------------------

TAboutForm::TAboutForm(const TLumenarTexts& texts, QWidget* parent) : QDialog(parent)
{
    MakeModalWindow(this, "Form8", texts.AboutCaption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(texts.AboutTitle, this), 0, Qt::AlignHCenter);
    layout->addWidget(new QLabel(texts.AboutVersion, this), 0, Qt::AlignHCenter);
    QPushButton* ok = MakeButton(texts.AboutOk, "Button1", this);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ok->setFocus();
}

// ---- Progress ------------------------------------------------------------------------------

TProgressForm::TProgressForm(TLumenarSession& session, QWidget* parent) : QDialog(parent), FSession(session)
{
    const TLumenarTexts& texts = session.Texts();
    setObjectName(QStringLiteral("Form9"));
    setWindowTitle(texts.ProgressCaption);
    auto* layout = new QGridLayout(this);
    FTrials = new QLabel(QStringLiteral("0"), this);
    FTrials->setObjectName(QStringLiteral("LabelTrials"));
    FTime = new QLabel(QStringLiteral("00:00:00"), this);
    FTime->setObjectName(QStringLiteral("LabelTime"));
    FGauge = new QProgressBar(this);
    FGauge->setObjectName(QStringLiteral("Gauge1"));
    FGauge->setRange(0, 100);
    FGauge->setValue(0);
    layout->addWidget(new QLabel(texts.TrialsLabel, this), 0, 0);
    layout->addWidget(FTrials, 0, 1);
    layout->addWidget(new QLabel(texts.TimeLabel, this), 1, 0);
    layout->addWidget(FTime, 1, 1);
    layout->addWidget(FGauge, 2, 0, 1, 2);
    setMinimumWidth(320);
    connect(&session, &TLumenarSession::ProgressChanged, this,
            [this](qint64 total, int percent, const QString& elapsed) {
                FTrials->setText(QString::number(total));
                FTime->setText(elapsed);
                FGauge->setValue(percent);
            });
}

void TProgressForm::Finish()
{
    FFinished = true;
    close();
}

void TProgressForm::reject()
{
    close();
}

void TProgressForm::closeEvent(QCloseEvent* event)
{
    if (FFinished || FSession.Idle()) {
        event->accept();
        return;
    }
    const TLumenarTexts& texts = FSession.Texts();
    const QString caption = MessageCaption(QStringLiteral("Lumenar"), TMessageKind::Attention, texts.Edition);
    if (MessageBox::Question(caption, texts.TerminateQuestion, mbYesNo) == mbNo) {
        event->ignore();
        return;
    }
    FSession.Terminate();
    event->accept();
}
