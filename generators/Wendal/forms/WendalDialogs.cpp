/*
 * Puts the small windows of the program on top of shared base windows: the constructors pass in
 * texts and layout, and the grid windows add how their list is filled and what happens to a chosen
 * record. Fill copies a list from the session into FRows and shows entry i in grid row i; ActOn
 * gets such an index back, takes the key from the same FRows and hands it to the session. The two
 * must therefore agree on the order. The outcome ActOn returns tells the base to close the window
 * or to fill it again. The progress window follows session signals and turns a close into a stop
 * request.
 */
#include "WendalDialogs.h"

#include "CommandGuard.h"
#include "GeneratorWidgets.h"

#include <QProgressBar>
#include <QTableWidget>
#include <QVBoxLayout>

// ---- Warning and about -----------------------------------------------------------------------

TWendalWarningForm::TWendalWarningForm(const TWendalTexts& texts, QWidget* parent)
    : TGeneratorWarningForm("Form7",
                            {texts.WarningCaption, texts.ResultsWillBeLost, texts.ContinueQuestion, texts.No, texts.Yes},
                            parent)
{
}

TWendalAboutForm::TWendalAboutForm(const TWendalTexts& texts, QWidget* parent)
    : TGeneratorAboutForm("Form9", texts.AboutCaption, texts.AboutTitle, texts.AboutVersion, texts.Ok, parent)
{
}

// ---- Grid windows ----------------------------------------------------------------------------

TSpectrumChooser::TSpectrumChooser(TWendalSession& session, QWidget* parent)
    : TRecordGridWindow({.Name = "Form8",
                         .Caption = session.Texts().OrvellasCaption,
                         .Headers = {session.Texts().NumberHeader, session.Texts().ConfigurationHeader,
                                     session.Texts().DetectorHeader, session.Texts().CollimatorHeader,
                                     session.Texts().SampleHeader},
                         .Widths = {25, 300, 150, 150, 150},
                         .Action = session.Texts().Load,
                         .Close = session.Texts().Close,
                         .RefillSelects = true},
                        parent),
      FSession(session)
{
    // The column widths add up to 25 + 300 + 3 · 150 = 775, so the window is a little wider than
    // its columns.
    resize(820, 420);
    // The first filling waits for the constructor body: while the base constructor runs, FSession
    // is not bound yet and a virtual call would not reach this class's Fill.
    Refresh();
}

int TSpectrumChooser::Fill()
{
    // The list is replaced as a whole, so an index from an earlier filling no longer counts.
    FRows = FSession.ListPhysicalSpectra();
    FGrid->setRowCount(RecordGridRows(FRows.size()));
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        const auto& r = FRows[i];
        const int row = static_cast<int>(i);
        SetGridCell(FGrid, row, 0, QString::number(i + 1));
        SetGridCell(FGrid, row, 1, r.Configuration);
        SetGridCell(FGrid, row, 2, r.Detector);
        SetGridCell(FGrid, row, 3, r.Collimator);
        SetGridCell(FGrid, row, 4, r.Sample);
    }
    // The number of records, not of grid rows: the grid got its row count from RecordGridRows,
    // which may differ.
    return static_cast<int>(FRows.size());
}

// The index counts from 0 (the row numbered 1 is record 0) and is not checked here, so it must be
// below what Fill returned last. When the session does not take the spectrum, the window stays
// open and the list is read again.
TRecordGridWindow::TOutcome TSpectrumChooser::ActOn(int record)
{
    return FSession.ChooseSpectrum(FRows[static_cast<std::size_t>(record)].ConfigId) ? TOutcome::Close
                                                                                     : TOutcome::Refill;
}

// detectorText is appended as it stands and serves for display alone; ListMatrices gets no
// detector from here.
TMatrixChooser::TMatrixChooser(TWendalSession& session, const QString& detectorText, QWidget* parent)
    : TRecordGridWindow({.Name = "Form6",
                         .Caption = session.Texts().MatricesCaption,
                         .Headers = {session.Texts().NumberHeader, session.Texts().AnalyzerHeader},
                         .Widths = {25, 300},
                         .Action = session.Texts().Load,
                         .Close = session.Texts().Close,
                         .RefillSelects = true},
                        parent),
      FSession(session), FTop(AddTopText(session.Texts().MatricesOfDetector + detectorText))
{
    resize(380, 420);
    Refresh();
}

int TMatrixChooser::Fill()
{
    FRows = FSession.ListMatrices();
    FGrid->setRowCount(RecordGridRows(FRows.size()));
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        SetGridCell(FGrid, static_cast<int>(i), 0, QString::number(i + 1));
        SetGridCell(FGrid, static_cast<int>(i), 1, FRows[i].Name);
    }
    return static_cast<int>(FRows.size());
}

// The key passed on is the Analyzer of the row, not the Name that the grid shows.
TRecordGridWindow::TOutcome TMatrixChooser::ActOn(int record)
{
    // A matrix whose file is gone leaves the main form as it was; the window closes all the same.
    FSession.ChooseMatrix(FRows[static_cast<std::size_t>(record)].Analyzer);
    return TOutcome::Close;
}

// The action of this window deletes a record, and EnterActs is switched off for it; the two
// choosers leave that option at its default.
TResultsBrowser::TResultsBrowser(TWendalSession& session, QWidget* parent)
    : TRecordGridWindow({.Name = "Form5",
                         .Caption = session.Texts().AppSpecsCaption,
                         .Headers = {session.Texts().NumberHeader, session.Texts().ConfigurationHeader,
                                     session.Texts().AnalyzerHeader},
                         .Widths = {25, 320, 200},
                         .Action = session.Texts().ClearRecord,
                         .Close = session.Texts().Close,
                         .EnterActs = false,
                         .RefillSelects = true},
                        parent),
      FSession(session)
{
    resize(600, 420);
    Refresh();
}

int TResultsBrowser::Fill()
{
    FRows = FSession.ListResults();
    FGrid->setRowCount(RecordGridRows(FRows.size()));
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        SetGridCell(FGrid, static_cast<int>(i), 0, QString::number(i + 1));
        SetGridCell(FGrid, static_cast<int>(i), 1, FRows[i].Configuration);
        SetGridCell(FGrid, static_cast<int>(i), 2, FRows[i].Analyzer);
    }
    return static_cast<int>(FRows.size());
}

TRecordGridWindow::TOutcome TResultsBrowser::ActOn(int record)
{
    // A refused question deletes nothing, yet the grid is read again in both cases.
    if (FSession.Messages().Confirm(FSession.Texts().DeleteQuestion))
        FSession.DeleteResult(FRows[static_cast<std::size_t>(record)].Key);
    return TOutcome::Refill; // the browser stays open with the grid filled again
}

// ---- Progress --------------------------------------------------------------------------------

TWendalProgressForm::TWendalProgressForm(TWendalSession& session, QWidget* parent)
    : TGeneratorProgressForm("Form10", session.Texts().ProgressCaption, parent), FSession(session)
{
    auto* layout = new QVBoxLayout(this);
    FGauge = new QProgressBar(this);
    FGauge->setObjectName(QStringLiteral("Gauge1"));
    // An empty gauge until the first stage arrives. The maximum is 1 because QProgressBar shows a
    // busy indicator for the range 0 to 0.
    FGauge->setRange(0, 1);
    FGauge->setValue(0);
    layout->addWidget(FGauge);
    setMinimumWidth(360);
    CommandGuard::Connect(&session, &TWendalSession::ProgressStage, this, [this](const QString& caption, int maximum) {
        setWindowTitle(caption);
        // A stage with maximum 0 gets the range 0 to 1, again to avoid the busy indicator. The
        // value is then set back, since 40 left from the last stage would still be valid in a new
        // range of 100.
        FGauge->setRange(0, std::max(maximum, 1));
        FGauge->setValue(0);
    });
    CommandGuard::Connect(&session, &TWendalSession::ProgressChanged, this, [this](int value) { FGauge->setValue(value); });
}

// A close is never refused. During a calculation it also asks the session to stop; the main form
// is unlocked by CalculationEnded, not by this close.
bool TWendalProgressForm::CloseAllowed()
{
    if (FSession.Calculating())
        FSession.RequestStop();
    return true;
}
