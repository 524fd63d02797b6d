/*
 * Builds the small windows that open around a TLumenarSession. The two grid windows copy a list
 * from the session into FRows and show it, and a chosen record number is then an index into that
 * copy, through which the session is asked to load or delete. The Parameters window works on whole
 * hundredths and whole keV of its own and writes the caller's CalculationParameters only when the
 * values are accepted. The progress window is driven by the session's ProgressChanged signal and
 * can end the run when it is closed.
 */
#include "LumenarDialogs.h"

#include "DecimalText.h"
#include "DialogWindow.h"
#include "GeneratorFrame.h"
#include "FormatSettings.h"
#include "GeneratorWidgets.h"
#include "MessageBox.h"
#include "NumberFormat.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString General(double value)
{
    // Default-constructed settings are passed, so the form of the number does not depend on
    // settings held elsewhere in this code.
    return FloatToStr(value, TFormatSettings());
}

} // namespace

// ---- Warning ----------------------------------------------------------------------------------

TWarningForm::TWarningForm(const TLumenarTexts& texts, QWidget* parent)
    : TGeneratorWarningForm("Form6",
                            {texts.WarningCaption, texts.ResultsWillBeLost, texts.ContinueQuestion, texts.No, texts.Yes},
                            parent)
{
}

// ---- Configuration chooser -------------------------------------------------------------------

TConfigChooser::TConfigChooser(TLumenarSession& session, QWidget* parent)
    : TRecordGridWindow({.Name = "Form3",
                         .Caption = session.Texts().ChooserCaption,
                         .Headers = {session.Texts().NumberHeader, session.Texts().NameHeader,
                                     session.Texts().DetectorHeader, session.Texts().CollimatorHeader,
                                     session.Texts().ObjectHeader, session.Texts().SpectrumHeader},
                         .Widths = {25, 212, 155, 152, 142, 85},
                         .Action = session.Texts().Load,
                         .Close = session.Texts().Close},
                        parent),
      FSession(session), FTexts(session.Texts())
{
    resize(800, 440);
    // Called in this constructor's body, when FSession, FTexts and FRows exist. A virtual call
    // made while the base class is still being constructed would not reach this class's Fill().
    Refresh();
}

// Takes a fresh list from the session and returns the number of records, which can differ from the
// number of grid rows because RecordGridRows() decides those. FRows and the grid are filled in the
// same order, so record i in the grid is FRows[i].
int TConfigChooser::Fill()
{
    FRows = FSession.ListConfigurations();
    FGrid->setRowCount(RecordGridRows(FRows.size()));
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        const auto& r = FRows[i];
        const int row = static_cast<int>(i);
        // The number shown counts from 1 while records count from 0: FRows[0] is shown as 1.
        SetGridCell(FGrid, row, 0, QString::number(i + 1));
        SetGridCell(FGrid, row, 1, r.Name);
        SetGridCell(FGrid, row, 2, r.Detector);
        SetGridCell(FGrid, row, 3, r.Collimator);
        SetGridCell(FGrid, row, 4, r.Object);
        SetGridCell(FGrid, row, 5, r.Stored ? FTexts.Stored : FTexts.NotStored);
    }
    return static_cast<int>(FRows.size());
}

// The record must be an index into FRows as the last Fill() left it; it is not checked here. The
// configuration is loaded by its Id, and a load that fails leaves the window open so that another
// row can be chosen.
TRecordGridWindow::TOutcome TConfigChooser::ActOn(int record)
{
    return FSession.LoadConfiguration(FRows[static_cast<std::size_t>(record)].Id) ? TOutcome::Close : TOutcome::Stay;
}

// ---- Spectra browser -------------------------------------------------------------------------

TSpectraBrowser::TSpectraBrowser(TLumenarSession& session, QWidget* parent)
    : TRecordGridWindow({.Name = "Form2",
                         .Caption = session.Texts().BrowserCaption,
                         .Headers = {session.Texts().NumberHeader, session.Texts().ConfigurationHeader,
                                     session.Texts().SpectrumColumnHeader},
                         .Widths = {25, 382, 104},
                         .Action = session.Texts().ClearRecord,
                         .Close = session.Texts().Close,
                         .EnterActs = false},
                        parent),
      FSession(session), FTexts(session.Texts())
{
    resize(560, 440);
    // Comes after the members are constructed, since Fill() reads FSession and FTexts and assigns
    // FRows.
    Refresh();
}

// Reads the stored spectra again on each call, so the grid and FRows change together. The returned
// count is that of the records, not of the grid rows.
int TSpectraBrowser::Fill()
{
    FRows = FSession.ListPhysicalSpectra();
    FGrid->setRowCount(RecordGridRows(FRows.size()));
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        const int row = static_cast<int>(i);
        SetGridCell(FGrid, row, 0, QString::number(i + 1));
        SetGridCell(FGrid, row, 1, FRows[i].Configuration);
        // The last column stays empty for a spectrum without an instrument spectrum; those are the
        // rows Actionable() accepts.
        SetGridCell(FGrid, row, 2, FRows[i].InstrumentSpectrum ? FTexts.InstrumentSpectrumStored : QString());
    }
    return static_cast<int>(FRows.size());
}

// Refuses a record whose physical spectrum has an instrument spectrum, so that only the others can
// be cleared. The index must lie within FRows.
bool TSpectraBrowser::Actionable(int record) const
{
    return !FRows[static_cast<std::size_t>(record)].InstrumentSpectrum;
}

TRecordGridWindow::TOutcome TSpectraBrowser::ActOn(int record)
{
    // The question comes before the session is touched: a refusal deletes nothing and leaves the
    // list as it is.
    if (!FSession.Messages().Confirm(FTexts.DeleteQuestion))
        return TOutcome::Stay;
    // The row is identified by its configuration, not by its place in the table.
    FSession.DeletePhysicalSpectrum(FRows[static_cast<std::size_t>(record)].ConfigId);
    // FRows still holds the deleted record at this point. With five records and the second one
    // deleted, the old third must become number 2, so the list has to be read again before another
    // record is used.
    return TOutcome::Refill;
}

// ---- Parameters --------------------------------------------------------------------------------

TParametersForm::TParametersForm(orvella::CalculationParameters& parameters, const TLumenarTexts& texts,
                                 QWidget* parent)
    : QDialog(parent), FParameters(parameters)
{
    MakeModalWindow(this, "Form7", texts.ParametersCaption);
    // Makes a narrow column with an up and a down button. The two buttons are handed back through
    // references to the member pointers, so these are set only once the lambda has run, and the
    // connections further down rely on that.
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
    // The clamp brings a stored p outside 0 to 1 back into the range the window can step through:
    // 1.7 gives 170 and then 100, and -0.2 gives 0.
    FHundredths = std::clamp(static_cast<int>(std::trunc(FParameters.ExpTransformP * 100 + 1e-9)), 0, 100);
    // The threshold is stored in MeV, so 0.01 becomes 10 keV. Anything below 1 keV is raised to 1,
    // the lowest value StepEnergy() and LeaveEnergy() allow.
    FKeV = std::max(1, static_cast<int>(std::trunc(FParameters.EnergyThreshold * 1000 + 1e-9)));
    // The edits first show the stored values unrounded. A stored p of 0.295 is shown as such while
    // FHundredths already holds 29; stepping up then gives 0.3.
    FP->setText(General(FParameters.ExpTransformP));
    FEnergy->setText(General(FParameters.EnergyThreshold * 1000));
    // The three p controls are set by hand here because the toggled handler is connected below and
    // so misses the setChecked() above.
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
    // editingFinished comes when an edit loses the focus, so typed text is turned into a whole
    // value before the user goes on to another control.
    connect(FP, &QLineEdit::editingFinished, this, &TParametersForm::LeaveP);
    connect(FEnergy, &QLineEdit::editingFinished, this, &TParametersForm::LeaveEnergy);
    // The button goes to AcceptValues() and not straight to QDialog::accept(), which would close
    // the window without storing anything.
    connect(accept, &QPushButton::clicked, this, &TParametersForm::AcceptValues);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    AskBeforeDroppingChanges(*this, *accept, BuildEdition() == TEdition::Russian, [this] { return windowTitle(); });
    // The filter lets this window see the arrow and Enter keys before the edits handle them.
    FP->installEventFilter(this);
    FEnergy->installEventFilter(this);
}

namespace {

// The number a text starts with ('.' decimal point); 0 when it starts with none.
double LeadingNumber(const QString& text)
{
    qsizetype pos = 0;
    double value = 0;
    // A text without a number gives 0, which the two callers treat differently: LeaveP() takes it
    // as p = 0, while LeaveEnergy() refuses it because 0 is below 1 keV.
    return ReadDecimal(text, pos, value) ? value : 0.0;
}

} // namespace

void TParametersForm::ShowP()
{
    // The text is rebuilt from the whole hundredths, so 29 is shown as 0.29 and no further
    // decimals remain.
    FP->setText(General(FHundredths * 0.01));
}

void TParametersForm::ShowEnergy()
{
    FEnergy->setText(QString::number(FKeV));
}

// Turns the typed text into FHundredths and writes the edit anew. 0.456 becomes 45 and is shown as
// 0.45; 1.5 is out of range, so FHundredths keeps its value and the edit returns to it.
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
    // The upper bound also keeps the cast to int within range. 50.9 becomes 50, while 0.5 is
    // refused and the previous energy is shown again.
    if (keV >= 1 && keV <= 1e6)
        FKeV = static_cast<int>(std::trunc(keV));
    ShowEnergy();
}

void TParametersForm::StepP(int delta)
{
    // A step that would leave 0 to 100 is dropped, not clamped; with steps of one the result is
    // the same, and 100 stays 100.
    if (FHundredths + delta >= 0 && FHundredths + delta <= 100)
        FHundredths += delta;
    ShowP();
}

void TParametersForm::StepEnergy(int delta)
{
    // Stepping down stops at 1 keV, because 1 - 1 = 0 fails the test.
    if (FKeV + delta > 0)
        FKeV += delta;
    ShowEnergy();
}

// Stores the values through the reference given to the constructor; nothing else in this class
// writes there, so cancelling leaves the caller's parameters as they were. p is stored even when
// the transform is switched off.
void TParametersForm::AcceptValues()
{
    // Both texts are read once more before storing, since an edit that still has the focus may
    // hold text that has not yet reached FHundredths or FKeV.
    LeaveP();
    LeaveEnergy();
    FParameters.ExpTransform = FTransform->isChecked() ? 1 : 0;
    FParameters.ExpTransformP = FHundredths * 0.01;
    // Back from keV to MeV: 10 keV is stored as 0.01.
    FParameters.EnergyThreshold = FKeV * 0.001;
    accept();
}

// Handles key presses of the two edits only. Returning true ends the handling of the key; other
// keys and events go on to QDialog.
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
            // Moving the focus to the up button makes the edit lose it, which commits the text
            // through LeaveP() or LeaveEnergy(). The key itself is kept from the dialog, where
            // Enter could press a default button.
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- About ---------------------------------------------------------------------------------

TAboutForm::TAboutForm(const TLumenarTexts& texts, QWidget* parent)
    : TGeneratorAboutForm("Form8", texts.AboutCaption, texts.AboutTitle, texts.AboutVersion, texts.AboutOk, parent)
{
}

// ---- Progress ------------------------------------------------------------------------------

TProgressForm::TProgressForm(TLumenarSession& session, QWidget* parent)
    : TGeneratorProgressForm("Form9", session.Texts().ProgressCaption, parent), FSession(session)
{
    const TLumenarTexts& texts = session.Texts();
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
    // This form is the context object of the connection, so the connection ends with the form
    // while the session lives on.
    connect(&session, &TLumenarSession::ProgressChanged, this,
            [this](qint64 total, int percent, const QString& elapsed) {
                FTrials->setText(QString::number(total));
                FTime->setText(elapsed);
                FGauge->setValue(percent);
            });
}

// Decides whether the window may close. An idle session has nothing to stop, so no question is
// asked; otherwise a No keeps both the window and the run, and another answer terminates the run
// and lets the window close.
bool TProgressForm::CloseAllowed()
{
    if (FSession.Idle())
        return true;
    const TLumenarTexts& texts = FSession.Texts();
    const QString caption = MessageCaption(QStringLiteral("Lumenar"), TMessageKind::Attention, texts.Edition);
    if (MessageBox::Question(caption, texts.TerminateQuestion, mbYesNo) == mbNo)
        return false;
    FSession.Terminate();
    return true;
}
