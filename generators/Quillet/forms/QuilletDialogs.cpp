/*
 * Builds Quillet's secondary windows: the warning before results are lost, the detector chooser,
 * the response browser, the threshold editor, the about box and the progress window. They keep no
 * program data of their own beyond the rows last listed: they read from the session, and a user's
 * choice goes back to it as a call or a changed parameter. The two record windows share a base
 * class; Fill loads the rows, and the outcome of ActOn says whether the window closes, stays or
 * fills again. Progress arrives by signal from the session.
 */
#include "QuilletDialogs.h"

#include "DecimalText.h"
#include "DialogWindow.h"
#include "GeneratorFrame.h"
#include "GeneratorWidgets.h"
#include "MessageBox.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Whole keV of an energy in MeV; the small allowance keeps 0.07 MeV from showing 69.
QString WholeKeV(double mev)
{
    // Fractions are cut, not rounded: 0.0599 MeV shows 59. The allowance is a billionth of a keV,
    // far too small to lift such a value to the next number.
    return QString::number(static_cast<long long>(std::floor(mev * 1000 + 1e-9)));
}

} // namespace

// ---- Attention ------------------------------------------------------------------------------

TAttentionForm::TAttentionForm(const TQuilletTexts& texts, QWidget* parent)
    : TGeneratorWarningForm(
          "Form6", {texts.AttentionCaption, texts.ResultsWillBeLost, texts.ContinueQuestion, texts.No, texts.Yes},
          parent)
{
}

// ---- Detector chooser -------------------------------------------------------------------------

TDetectorChooser::TDetectorChooser(TQuilletSession& session, QWidget* parent)
    : TRecordGridWindow({.Name = "Form3",
                         .Caption = session.Texts().ChooserCaption,
                         .Headers = {session.Texts().NumberHeader, session.Texts().NameHeader,
                                     session.Texts().TypeHeader, session.Texts().ResponseHeader,
                                     session.Texts().ResMatrixHeader, session.Texts().SpectrumHeader},
                         .Widths = {25, 208, 107, 106, 100, 96},
                         .Action = session.Texts().Load,
                         .Close = session.Texts().Cancel},
                        parent),
      FSession(session)
{
    resize(690, 440);
    // The filling waits for this body because Fill reads FSession, which is set only after the
    // base constructor has run. For the same reason the captions above come from the parameter.
    Refresh();
}

int TDetectorChooser::Fill()
{
    const TQuilletTexts& texts = FSession.Texts();
    // FRows is replaced together with the table, since a record number passed to ActOn is an index
    // into it.
    FRows = FSession.ListDetectors();
    FGrid->setRowCount(RecordGridRows(FRows.size()));
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        const auto& r = FRows[i];
        const int row = static_cast<int>(i);
        // This is the place in the list, counted from 1, and may differ from the detector number
        // that loading uses.
        SetGridCell(FGrid, row, 0, QString::number(i + 1));
        SetGridCell(FGrid, row, 1, r.Name);
        SetGridCell(FGrid, row, 2, r.Type);
        SetGridCell(FGrid, row, 3, r.Response ? texts.Stored : QString());
        SetGridCell(FGrid, row, 4, r.Matrix ? texts.Stored : QString());
        SetGridCell(FGrid, row, 5, r.Spectrum ? texts.Stored : QString());
    }
    // Counts the records, not the grid's rows, whose number RecordGridRows decides; an empty list
    // gives 0.
    return static_cast<int>(FRows.size());
}

TRecordGridWindow::TOutcome TDetectorChooser::ActOn(int record)
{
    // The row is identified by its detector number, not by its place in the table.
    return FSession.LoadDetector(FRows[static_cast<std::size_t>(record)].Number) ? TOutcome::Close : TOutcome::Stay;
}

// ---- Response browser ---------------------------------------------------------------------------

TResponseBrowser::TResponseBrowser(TQuilletSession& session, QWidget* parent)
    : TRecordGridWindow({.Name = "Form4",
                         .Caption = session.Texts().BrowserCaption,
                         .Headers = {session.Texts().NumberHeader, session.Texts().DetectorHeader,
                                     session.Texts().PointsHeader, session.Texts().RangeHeader,
                                     session.Texts().ResMatrixHeader, session.Texts().SpectrumHeader},
                         .Widths = {25, 209, 103, 124, 95, 88},
                         .Action = session.Texts().DeleteResponse,
                         .Close = session.Texts().Close,
                         .EnterActs = false},
                        parent),
      FSession(session)
{
    resize(690, 440);
    Refresh();
}

int TResponseBrowser::Fill()
{
    const TQuilletTexts& texts = FSession.Texts();
    FRows = FSession.ListResponses();
    FGrid->setRowCount(RecordGridRows(FRows.size()));
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        const auto& r = FRows[i];
        const int row = static_cast<int>(i);
        SetGridCell(FGrid, row, 0, QString::number(i + 1));
        SetGridCell(FGrid, row, 1, r.Name);
        SetGridCell(FGrid, row, 2, QString::number(r.Points));
        // An Emin of 0.04 MeV and an Emax of 3 MeV show as "40 - 3000", matching the keV in the
        // column title.
        SetGridCell(FGrid, row, 3, WholeKeV(r.Emin) + QStringLiteral(" - ") + WholeKeV(r.Emax));
        SetGridCell(FGrid, row, 4, r.Matrix ? texts.Stored : QString());
        SetGridCell(FGrid, row, 5, r.Spectrum ? texts.Stored : QString());
    }
    return static_cast<int>(FRows.size());
}

bool TResponseBrowser::Actionable(int record) const
{
    // A response a matrix or an instrument spectrum was made from is kept.
    const auto& r = FRows[static_cast<std::size_t>(record)];
    // Judged by the marks of the last filling; the session refuses such a deletion itself as well.
    return !r.Matrix && !r.Spectrum;
}

TRecordGridWindow::TOutcome TResponseBrowser::ActOn(int record)
{
    if (!FSession.Messages().Confirm(FSession.Texts().DeleteQuestion))
        return TOutcome::Stay;
    // The detector number names the response. The table is filled again whatever the call returns,
    // because after a deletion the old record numbers no longer fit.
    FSession.DeleteResponse(FRows[static_cast<std::size_t>(record)].Detector);
    return TOutcome::Refill;
}

// ---- Calculation parameters ------------------------------------------------------------------

TParametersForm::TParametersForm(TQuilletSession& session, QWidget* parent)
    : QDialog(parent), FSession(session)
{
    const TQuilletTexts& texts = session.Texts();
    MakeModalWindow(this, "Form7", texts.ParametersCaption);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(texts.ThresholdsGroup, this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto* g = new QGridLayout(group);
    // The position fixes the meaning throughout the form: 0 is the continuum, 1 the annihilation
    // escape, 2 the X-ray escape. AcceptValues relies on the same order.
    const QString labels[] = {texts.ContinuumEminLabel, texts.AnnihilationEminLabel, texts.XRayEmaxLabel};
    for (int i = 0; i < 3; ++i) {
        FEdits[i] = new QLineEdit(group);
        FEdits[i]->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        g->addWidget(new QLabel(labels[i], group), i, 0);
        g->addWidget(FEdits[i], i, 1);
    }
    layout->addWidget(group);

    auto* buttons = new QHBoxLayout;
    FAccept = MakeButton(texts.Accept, "Button1", this);
    // Stays disabled until a text changes, so an untouched form can only be cancelled.
    FAccept->setEnabled(false);
    QPushButton* cancel = MakeButton(texts.Cancel, "Button2", this);
    buttons->addStretch();
    buttons->addWidget(FAccept);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    FFilling = true;
    const response::CalculationParameters& p = session.Parameters();
    // Stored in MeV, shown in keV with two decimals: 0.05 appears as 50.00. Accepting writes all
    // three fields back from their texts, so finer digits than 0.01 keV do not survive it.
    FEdits[0]->setText(QString::asprintf("%.2f", p.ContinuumEmin * 1000));
    FEdits[1]->setText(QString::asprintf("%.2f", p.AnnihilationEscapeEmin * 1000));
    FEdits[2]->setText(QString::asprintf("%.2f", p.XRayEscapeEmax * 1000));
    FFilling = false;

    // Connected after the fields are filled, so the start values do not count as changes.
    for (QLineEdit* e : FEdits)
        connect(e, &QLineEdit::textChanged, this, [this] {
            if (!FFilling)
                FAccept->setEnabled(true);
        });
    connect(FAccept, &QPushButton::clicked, this, &TParametersForm::AcceptValues);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // An enabled Accept button marks a changed text, which is why it is handed over with the
    // dialog.
    AskBeforeDroppingChanges(*this, *FAccept, BuildEdition() == TEdition::Russian, [this] { return windowTitle(); });
}

void TParametersForm::AcceptValues()
{
    const TQuilletTexts& texts = FSession.Texts();
    const QString labels[] = {texts.ContinuumEminLabel, texts.AnnihilationEminLabel, texts.XRayEmaxLabel};
    // All three texts are read before one is stored; a rejected field leaves the session's
    // parameters as they were and the window open.
    double values[3] = {};
    for (int i = 0; i < 3; ++i) {
        const QString text = FEdits[i]->text().trimmed();
        qsizetype pos = 0;
        // The whole text must be a finite number. An empty field fails, and so does "12abc", where
        // reading stops before the end. Zero is accepted, a negative number is not.
        const bool read = ReadDecimal(text, pos, values[i]) && pos == text.size() && std::isfinite(values[i]);
        if (!read || values[i] < 0) {
            // Both values go into one call of arg, so a percent sign and digit typed by the user
            // are not taken for a place to fill.
            FSession.Messages().Error(texts.ParameterRejected.arg(labels[i], text));
            FEdits[i]->setFocus();
            return;
        }
    }
    // A reference into the session: the assignments below take effect there at once, with no
    // further step to apply them.
    response::CalculationParameters& p = FSession.Parameters();
    p.ContinuumEmin = values[0] * 0.001;
    p.AnnihilationEscapeEmin = values[1] * 0.001;
    p.XRayEscapeEmax = values[2] * 0.001;
    // The library counts the annihilation escape peaks from 1.5 MeV when asked below their 1.022 MeV.
    if (p.AnnihilationEscapeEmin < 1.022)
        FSession.Messages().Attention(texts.AnnihilationRaised.arg(values[1]).arg(1500));
    // The notice does not change the value: 1000 keV is stored as 1 MeV, and the message names
    // 1000 and 1500. The window closes either way.
    accept();
}

// ---- About ---------------------------------------------------------------------------------

TAboutForm::TAboutForm(const TQuilletTexts& texts, QWidget* parent)
    : TGeneratorAboutForm("Form2", texts.AboutCaption, texts.AboutTitle, texts.AboutVersion, texts.AboutOk, parent)
{
}

// ---- Progress ------------------------------------------------------------------------------

TProgressForm::TProgressForm(TQuilletSession& session, QWidget* parent)
    : TGeneratorProgressForm("Form5", session.Texts().ProgressCaption, parent), FSession(session)
{
    const TQuilletTexts& texts = session.Texts();
    auto* layout = new QGridLayout(this);
    auto value = [this](const char* name, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QString::fromLatin1(name));
        return label;
    };
    FCurrentPoint = value("LabelCurrentPoint", QString());
    FCalculated = value("LabelCalculated", QString());
    FTrials = value("LabelTrials", QStringLiteral("0"));
    FTime = value("LabelTime", QString());
    FGauge = new QProgressBar(this);
    FGauge->setObjectName(QStringLiteral("Gauge1"));
    // The upper end is 1 and not 0, because a QProgressBar with both ends at 0 shows a moving busy
    // bar instead of an empty one.
    FGauge->setRange(0, 1);
    FGauge->setValue(0);
    const std::pair<QString, QLabel*> rows[] = {{texts.CurrentPointLabel, FCurrentPoint},
                                                {texts.CalculatedLabel, FCalculated},
                                                {texts.TrialsLabel, FTrials},
                                                {texts.TimeLabel, FTime}};
    int r = 0;
    for (const auto& [caption, label] : rows) {
        layout->addWidget(new QLabel(caption, this), r, 0);
        layout->addWidget(label, r++, 1);
    }
    // The loop leaves r one past the last caption, so the gauge lies below the rows and spans both
    // columns.
    layout->addWidget(FGauge, r, 0, 1, 2);
    setMinimumWidth(340);
    // With this form as context, the connection ends when the form is destroyed. The texts are
    // captured by reference and must live at least as long.
    connect(&session, &TQuilletSession::ProgressChanged, this, [this, &texts](const TQuilletProgress& p) {
        FCurrentPoint->setText(p.CurrentPoint);
        FCalculated->setText(texts.CalculatedValue.arg(p.Done).arg(p.Points));
        FTrials->setText(QString::number(p.Trials));
        FTime->setText(p.Time);
        // The range is set before the value, as QProgressBar ignores a value outside its range: 7
        // of 20 would be lost against the initial 0 to 1. The lower limit of 1 again avoids the
        // busy bar when there are no points.
        FGauge->setRange(0, std::max(1, p.Points));
        FGauge->setValue(p.Done);
    });
}

bool TProgressForm::CloseAllowed()
{
    // With no calculation there is nothing to lose, so the window closes without a question.
    if (FSession.Idle())
        return true;
    const TQuilletTexts& texts = FSession.Texts();
    const QString caption = MessageCaption(QStringLiteral("Quillet"), TMessageKind::Confirm, texts.Edition);
    if (MessageBox::Question(caption, texts.TerminateQuestion, mbYesNo) == mbNo)
        return false;
    // This only requests the stop: the library call in progress is still completed, so the window
    // may be gone before the session is idle.
    FSession.Terminate();
    return true;
}
