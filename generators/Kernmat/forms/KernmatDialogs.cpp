/*
 * Builds Kernmat's secondary windows on generic window classes and ties them to the session. The
 * list windows share one path: the constructor passes captions and column widths to the base, Fill
 * copies the session's records into FRows and then into the grid in the same order, and Actionable
 * and ActOn receive an index into FRows. That index holds only for the latest Fill, so the session
 * is given the record's Number instead. The progress window is driven by signals: a start resets
 * it, an advance repaints it, and closing it during a run sends a stop request back.
 */
#include "KernmatDialogs.h"

#include "CommandGuard.h"
#include "FormatSettings.h"
#include "GeneratorWidgets.h"
#include "NumberFormat.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>

#include <algorithm>

namespace {

// One format for the three scaled columns of the analyzer list, taken from default-built settings
// so that the columns cannot differ from each other.
QString General(double value)
{
    return FloatToStr(value, TFormatSettings());
}

} // namespace

// ---- Warning and about -----------------------------------------------------------------------

TKernmatWarningForm::TKernmatWarningForm(const TKernmatTexts& texts, QWidget* parent)
    : TGeneratorWarningForm("Form7",
                            {texts.WarningCaption, texts.ResultsWillBeLost, texts.ContinueQuestion, texts.No, texts.Yes},
                            parent)
{
}

TKernmatAboutForm::TKernmatAboutForm(const TKernmatTexts& texts, QWidget* parent)
    : TGeneratorAboutForm("Form9", texts.AboutCaption, texts.AboutTitle, texts.AboutVersion, texts.Ok, parent)
{
}

// ---- Choosers --------------------------------------------------------------------------------

TAnalyzerChooser::TAnalyzerChooser(TKernmatSession& session, QWidget* parent)
    : TRecordGridWindow({.Name = "Form2",
                         .Caption = session.Texts().AnalyzersCaption,
                         .Headers = {session.Texts().NumberHeader, session.Texts().NameHeader,
                                     session.Texts().ChannelsHeader, session.Texts().KeVHeader,
                                     session.Texts().Fwhm122Header, session.Texts().Fwhm1332Header},
                         .Widths = {25, 220, 70, 70, 80, 80},
                         .Action = session.Texts().Load,
                         .Close = session.Texts().Close},
                        parent),
      FSession(session)
{
    resize(600, 420);
    // Filling has to wait for this constructor body: Fill reads FSession, and a virtual call
    // reaches this class's Fill only once the base part is complete.
    Refresh();
}

// Reads the list anew and rewrites the grid from it. Grid row i must stay FRows[i], because ActOn
// uses the index without a search. The result is the number of records, which need not equal the
// row count given to the grid.
int TAnalyzerChooser::Fill()
{
    FRows = FSession.ListAnalyzers();
    FGrid->setRowCount(RecordGridRows(FRows.size()));
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        const auto& a = FRows[i];
        const int row = static_cast<int>(i);
        // The first column is the position in the list, counted from 1, not the record's key: a
        // record with key 17 in the first row shows 1.
        SetGridCell(FGrid, row, 0, QString::number(i + 1));
        SetGridCell(FGrid, row, 1, a.Name);
        SetGridCell(FGrid, row, 2, QString::number(a.Channels));
        // The stored widths are a thousandth of the unit shown, so 0.0005 appears as 0.5.
        SetGridCell(FGrid, row, 3, General(a.ChannelWidth * 1000));
        SetGridCell(FGrid, row, 4, General(a.Fwhm122 * 1000));
        SetGridCell(FGrid, row, 5, General(a.Fwhm1332 * 1000));
    }
    return static_cast<int>(FRows.size());
}

// Looks up the key of the chosen row and leaves the decision to the session. A refused choice
// keeps the list open, so another record can be taken.
TRecordGridWindow::TOutcome TAnalyzerChooser::ActOn(int record)
{
    return FSession.ChooseAnalyzer(FRows[static_cast<std::size_t>(record)].Number) ? TOutcome::Close
                                                                                   : TOutcome::Stay;
}

TDetectorChooser::TDetectorChooser(TKernmatSession& session, QWidget* parent)
    : TRecordGridWindow({.Name = "Form4",
                         .Caption = session.Texts().DetectorsCaption,
                         .Headers = {session.Texts().NumberHeader, session.Texts().NameHeader,
                                     session.Texts().TypeHeader, session.Texts().ResponseHeader},
                         .Widths = {25, 260, 120, 80},
                         .Action = session.Texts().Load,
                         .Close = session.Texts().Close},
                        parent),
      FSession(session)
{
    resize(540, 420);
    Refresh();
}

// Works as the analyzer list does, with FRows and the grid in step, and turns the response flag
// into one of two texts.
int TDetectorChooser::Fill()
{
    const TKernmatTexts& texts = FSession.Texts();
    FRows = FSession.ListDetectors();
    FGrid->setRowCount(RecordGridRows(FRows.size()));
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        const auto& d = FRows[i];
        const int row = static_cast<int>(i);
        SetGridCell(FGrid, row, 0, QString::number(i + 1));
        SetGridCell(FGrid, row, 1, d.Name);
        SetGridCell(FGrid, row, 2, d.Type);
        // Actionable tests this same flag, so the text in the row tells whether the detector can
        // be chosen.
        SetGridCell(FGrid, row, 3, d.Response ? texts.HasResponse : texts.NoResponse);
    }
    return static_cast<int>(FRows.size());
}

bool TDetectorChooser::Actionable(int record) const
{
    return FRows[static_cast<std::size_t>(record)].Response;
}

// The list closes only when the session accepts the detector; on false it stays open with its rows
// unchanged.
TRecordGridWindow::TOutcome TDetectorChooser::ActOn(int record)
{
    return FSession.ChooseDetector(FRows[static_cast<std::size_t>(record)].Number) ? TOutcome::Close
                                                                                   : TOutcome::Stay;
}

// ---- Matrix browser --------------------------------------------------------------------------

TMatrixBrowser::TMatrixBrowser(TKernmatSession& session, QWidget* parent)
    : TRecordGridWindow({.Name = "Form6",
                         .Caption = session.Texts().MatricesCaption,
                         .Headers = {session.Texts().NumberHeader, session.Texts().DetectorHeader,
                                     session.Texts().AnalyzerHeader, session.Texts().MatrixHeader,
                                     session.Texts().SpectrumHeader},
                         .Widths = {25, 200, 200, 100, 70},
                         .Action = session.Texts().ClearRecord,
                         .Close = session.Texts().Close,
                         .EnterActs = false,
                         .ActionFirst = false},
                        parent),
      FSession(session)
{
    resize(640, 420);
    Refresh();
}

// Reads the matrices again on each call, which ActOn relies on after a deletion: the row numbers
// and FRows are both rebuilt, without the deleted record.
int TMatrixBrowser::Fill()
{
    FRows = FSession.ListMatrices();
    FGrid->setRowCount(RecordGridRows(FRows.size()));
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        const auto& r = FRows[i];
        const int row = static_cast<int>(i);
        SetGridCell(FGrid, row, 0, QString::number(i + 1));
        SetGridCell(FGrid, row, 1, r.Detector);
        SetGridCell(FGrid, row, 2, r.Analyzer);
        SetGridCell(FGrid, row, 3, r.Size);
        // The cell stays blank for a matrix without a spectrum, and those are the rows Actionable
        // lets through.
        SetGridCell(FGrid, row, 4, r.Spectrum ? FSession.Texts().SpectrumStored : QString());
    }
    return static_cast<int>(FRows.size());
}

// The test is inverted compared with the detector list: here a set flag blocks the action, since
// that matrix is to be kept.
bool TMatrixBrowser::Actionable(int record) const
{
    return !FRows[static_cast<std::size_t>(record)].Spectrum;
}

TRecordGridWindow::TOutcome TMatrixBrowser::ActOn(int record)
{
    // The question comes before anything is changed, so a refusal leaves both the database and the
    // list as they were.
    if (!FSession.Messages().Confirm(FSession.Texts().DeleteQuestion))
        return TOutcome::Stay;
    FSession.ClearMatrix(FRows[static_cast<std::size_t>(record)].Number);
    // FRows still holds the deleted record, and every later index is now one too high: with three
    // records and the first deleted, the old index 1 belongs at 0. The list must be refilled
    // before another row is used.
    return TOutcome::Refill;
}

// ---- Progress --------------------------------------------------------------------------------

namespace {

// Wide enough for the whole caption beside the title bar's buttons (a window manager draws the
// caption in a bold font of about the window's size).
void FitToTitle(QWidget* window)
{
    // The bold font is set on a copy, used for measuring only; the window keeps its own font.
    QFont title = window->font();
    title.setBold(true);
    // The minimum width can only grow. A caption 250 pixels wide needs 410 and raises a minimum of
    // 360, while one of 150 needs 310 and leaves 360 in place.
    window->setMinimumWidth(
        std::max(window->minimumWidth(), QFontMetrics(title).horizontalAdvance(window->windowTitle()) + 160));
}

} // namespace

TKernmatProgressForm::TKernmatProgressForm(TKernmatSession& session, QWidget* parent)
    : TGeneratorProgressForm("Form10", session.Texts().ProgressCaption, parent), FSession(session)
{
    // The two handlers below use this reference long after the constructor has returned, so the
    // texts must outlive the window.
    const TKernmatTexts& texts = session.Texts();
    auto* layout = new QGridLayout(this);
    FRows = new QLabel(this);
    FRows->setObjectName(QStringLiteral("LabelRows"));
    FTime = new QLabel(this);
    FTime->setObjectName(QStringLiteral("LabelTime"));
    FGauge = new QProgressBar(this);
    FGauge->setObjectName(QStringLiteral("Gauge1"));
    // An empty bar until a run starts. A range of 0 to 0 would make Qt show a moving busy
    // indicator.
    FGauge->setRange(0, 1);
    FGauge->setValue(0);
    layout->addWidget(new QLabel(texts.RowsLabel, this), 0, 0);
    layout->addWidget(FRows, 0, 1);
    layout->addWidget(new QLabel(texts.TimeLabel, this), 1, 0);
    layout->addWidget(FTime, 1, 1);
    layout->addWidget(FGauge, 2, 0, 1, 2);
    setMinimumWidth(360);
    FitToTitle(this);
    CommandGuard::Connect(&session, &TKernmatSession::CalculationStarted, this, [this, &texts](int rows) {
        // The matrix is square, so one number fills both places: 512 rows give 512 x 512. Each arg
        // call replaces the lowest marker left, first %1, then %2.
        setWindowTitle(texts.CalculationStatus.arg(rows).arg(rows));
        // The caption has just changed and may be longer than the one measured in the constructor.
        FitToTitle(this);
        FRows->setText(texts.RowsOfNone.arg(rows));
        FTime->clear();
        // At least 1, because zero rows would turn the bar into the busy indicator. The range is
        // set before the value, which then clears what an earlier run left.
        FGauge->setRange(0, std::max(rows, 1));
        FGauge->setValue(0);
    });
    // The bar takes its range from the start signal, so done has to lie within 0 to rows of that
    // run; QProgressBar ignores a value outside its range. The remaining time arrives as finished
    // text.
    CommandGuard::Connect(&session, &TKernmatSession::ProgressChanged, this,
            [this, &texts](int done, int rows, const QString& remaining) {
                FRows->setText(texts.RowsOf.arg(done).arg(rows));
                FTime->setText(remaining);
                FGauge->setValue(done);
            });
}

// Closing is allowed in either case. During a calculation the stop request goes out first, and the
// answer does not depend on how the run ends.
bool TKernmatProgressForm::CloseAllowed()
{
    if (FSession.Calculating())
        FSession.RequestStop();
    return true;
}
