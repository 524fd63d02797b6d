#include "KernmatDialogs.h"

#include "FormatSettings.h"
#include "GeneratorWidgets.h"
#include "NumberFormat.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString General(double value)
{
    return FloatToStr(value, TFormatSettings());
}

} // namespace

// ---- Warning and about -----------------------------------------------------------------------

TKernmatWarningForm::TKernmatWarningForm(const TKernmatTexts& texts, QWidget* parent) : QDialog(parent)
{
    MakeModalWindow(this, "Form7", texts.WarningCaption);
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

TKernmatAboutForm::TKernmatAboutForm(const TKernmatTexts& texts, QWidget* parent) : QDialog(parent)
{
    MakeModalWindow(this, "Form9", texts.AboutCaption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(texts.AboutTitle, this), 0, Qt::AlignHCenter);
    layout->addWidget(new QLabel(texts.AboutVersion, this), 0, Qt::AlignHCenter);
    QPushButton* ok = MakeButton(texts.Ok, "Button1", this);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ok->setFocus();
}

// ---- Choosers --------------------------------------------------------------------------------

TKernmatChooser::TKernmatChooser(TKernmatSession& session, const char* name, const QString& caption,
                                 const QStringList& headers, std::initializer_list<int> widths, QWidget* parent)
    : QDialog(parent), FSession(session), FTexts(session.Texts())
{
    MakeModalWindow(this, name, caption);
    auto* layout = new QVBoxLayout(this);
    FGrid = MakeRecordGrid(this, headers, widths);
    layout->addWidget(FGrid);
    auto* buttons = new QHBoxLayout;
    FLoad = MakeButton(FTexts.Load, "Button1", this);
    FLoad->setEnabled(false);
    QPushButton* close = MakeButton(FTexts.Close, "Button2", this);
    buttons->addStretch();
    buttons->addWidget(FLoad);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(FLoad, &QPushButton::clicked, this, &TKernmatChooser::Load);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(FGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { SelectRow(row + 1); });
    connect(FGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        SelectRow(row + 1);
        Load();
    });
    FGrid->installEventFilter(this);
}

void TKernmatChooser::Refresh()
{
    FGrid->clearContents();
    FKeys = Fill();
    FGrid->setRowCount(RecordGridRows(FKeys.size()));
    FGrid->setCurrentCell(0, 0);
    SelectRow(1);
}

bool TKernmatChooser::Loadable(int row) const
{
    return row >= 1 && row <= static_cast<int>(FKeys.size());
}

void TKernmatChooser::SelectRow(int row)
{
    FSelected = row;
    FLoad->setEnabled(Loadable(row));
}

void TKernmatChooser::Load()
{
    if (!Loadable(FSelected))
        return;
    if (LoadRecord(FKeys[static_cast<std::size_t>(FSelected - 1)]))
        accept();
}

bool TKernmatChooser::eventFilter(QObject* watched, QEvent* event)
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

TAnalyzerChooser::TAnalyzerChooser(TKernmatSession& session, QWidget* parent)
    : TKernmatChooser(session, "Form2", session.Texts().AnalyzersCaption,
                      {session.Texts().NumberHeader, session.Texts().NameHeader, session.Texts().ChannelsHeader,
                       session.Texts().KeVHeader, session.Texts().Fwhm122Header, session.Texts().Fwhm1332Header},
                      {25, 220, 70, 70, 80, 80}, parent)
{
    resize(600, 420);
    Refresh();
}

std::vector<int> TAnalyzerChooser::Fill()
{
    std::vector<int> keys;
    const auto rows = FSession.ListAnalyzers();
    FGrid->setRowCount(RecordGridRows(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& a = rows[i];
        const int row = static_cast<int>(i);
        SetGridCell(FGrid, row, 0, QString::number(i + 1));
        SetGridCell(FGrid, row, 1, a.Name);
        SetGridCell(FGrid, row, 2, QString::number(a.Channels));
        SetGridCell(FGrid, row, 3, General(a.ChannelWidth * 1000));
        SetGridCell(FGrid, row, 4, General(a.Fwhm122 * 1000));
        SetGridCell(FGrid, row, 5, General(a.Fwhm1332 * 1000));
        keys.push_back(a.Number);
    }
    return keys;
}

bool TAnalyzerChooser::LoadRecord(int key)
{
    return FSession.ChooseAnalyzer(key);
}

TDetectorChooser::TDetectorChooser(TKernmatSession& session, QWidget* parent)
    : TKernmatChooser(session, "Form4", session.Texts().DetectorsCaption,
                      {session.Texts().NumberHeader, session.Texts().NameHeader, session.Texts().TypeHeader,
                       session.Texts().ResponseHeader},
                      {25, 260, 120, 80}, parent)
{
    resize(540, 420);
    Refresh();
}

std::vector<int> TDetectorChooser::Fill()
{
    std::vector<int> keys;
    FResponse.clear();
    const auto rows = FSession.ListDetectors();
    FGrid->setRowCount(RecordGridRows(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& d = rows[i];
        const int row = static_cast<int>(i);
        SetGridCell(FGrid, row, 0, QString::number(i + 1));
        SetGridCell(FGrid, row, 1, d.Name);
        SetGridCell(FGrid, row, 2, d.Type);
        SetGridCell(FGrid, row, 3, d.Response ? FTexts.HasResponse : FTexts.NoResponse);
        keys.push_back(d.Number);
        FResponse.push_back(d.Response);
    }
    return keys;
}

bool TDetectorChooser::Loadable(int row) const
{
    // A detector without calculated response cannot be chosen.
    return TKernmatChooser::Loadable(row) && FResponse[static_cast<std::size_t>(row - 1)];
}

bool TDetectorChooser::LoadRecord(int key)
{
    return FSession.ChooseDetector(key);
}

// ---- Matrix browser --------------------------------------------------------------------------

TMatrixBrowser::TMatrixBrowser(TKernmatSession& session, QWidget* parent)
    : QDialog(parent), FSession(session), FTexts(session.Texts())
{
    MakeModalWindow(this, "Form6", FTexts.MatricesCaption);
    auto* layout = new QVBoxLayout(this);
    FGrid = MakeRecordGrid(
        this, {FTexts.NumberHeader, FTexts.DetectorHeader, FTexts.AnalyzerHeader, FTexts.MatrixHeader, FTexts.SpectrumHeader},
        {25, 200, 200, 100, 70});
    layout->addWidget(FGrid);
    auto* buttons = new QHBoxLayout;
    QPushButton* close = MakeButton(FTexts.Close, "Button1", this);
    FClear = MakeButton(FTexts.ClearRecord, "Button2", this);
    FClear->setEnabled(false);
    buttons->addStretch();
    buttons->addWidget(close);
    buttons->addWidget(FClear);
    layout->addLayout(buttons);
    resize(640, 420);

    connect(FClear, &QPushButton::clicked, this, &TMatrixBrowser::ClearRecord);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(FGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { SelectRow(row + 1); });
    Refresh();
    FGrid->setCurrentCell(0, 0);
    SelectRow(1);
}

void TMatrixBrowser::Refresh()
{
    FRows = FSession.ListMatrices();
    FGrid->clearContents();
    FGrid->setRowCount(RecordGridRows(FRows.size()));
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        const auto& r = FRows[i];
        const int row = static_cast<int>(i);
        SetGridCell(FGrid, row, 0, QString::number(i + 1));
        SetGridCell(FGrid, row, 1, r.Detector);
        SetGridCell(FGrid, row, 2, r.Analyzer);
        SetGridCell(FGrid, row, 3, r.Size);
        SetGridCell(FGrid, row, 4, r.Spectrum ? FTexts.SpectrumStored : QString());
    }
}

void TMatrixBrowser::SelectRow(int row)
{
    FSelected = row;
    UpdateClear();
}

void TMatrixBrowser::UpdateClear()
{
    const bool record = FSelected >= 1 && FSelected <= static_cast<int>(FRows.size());
    FClear->setEnabled(record && !FRows[static_cast<std::size_t>(FSelected - 1)].Spectrum);
}

void TMatrixBrowser::ClearRecord()
{
    if (!FClear->isEnabled() || !FSession.Messages().Confirm(FTexts.DeleteQuestion))
        return;
    FSession.ClearMatrix(FRows[static_cast<std::size_t>(FSelected - 1)].Number);
    Refresh();
    UpdateClear();
}

// ---- Progress --------------------------------------------------------------------------------

TKernmatProgressForm::TKernmatProgressForm(TKernmatSession& session, QWidget* parent)
    : QDialog(parent), FSession(session)
{
    const TKernmatTexts& texts = session.Texts();
    setObjectName(QStringLiteral("Form10"));
    setWindowTitle(texts.ProgressCaption);
    auto* layout = new QGridLayout(this);
    FRows = new QLabel(this);
    FRows->setObjectName(QStringLiteral("LabelRows"));
    FTime = new QLabel(this);
    FTime->setObjectName(QStringLiteral("LabelTime"));
    FGauge = new QProgressBar(this);
    FGauge->setObjectName(QStringLiteral("Gauge1"));
    FGauge->setRange(0, 1);
    FGauge->setValue(0);
    layout->addWidget(new QLabel(texts.RowsLabel, this), 0, 0);
    layout->addWidget(FRows, 0, 1);
    layout->addWidget(new QLabel(texts.TimeLabel, this), 1, 0);
    layout->addWidget(FTime, 1, 1);
    layout->addWidget(FGauge, 2, 0, 1, 2);
    setMinimumWidth(360);
    connect(&session, &TKernmatSession::CalculationStarted, this, [this, &texts](int rows) {
        setWindowTitle(texts.CalculationStatus.arg(rows).arg(rows));
        FRows->setText(texts.RowsOfNone.arg(rows));
        FTime->clear();
        FGauge->setRange(0, std::max(rows, 1));
        FGauge->setValue(0);
    });
    connect(&session, &TKernmatSession::ProgressChanged, this,
            [this, &texts](int done, int rows, const QString& remaining) {
                FRows->setText(texts.RowsOf.arg(done).arg(rows));
                FTime->setText(remaining);
                FGauge->setValue(done);
            });
}

void TKernmatProgressForm::Finish()
{
    FFinished = true;
    close();
}

void TKernmatProgressForm::reject()
{
    close();
}

void TKernmatProgressForm::closeEvent(QCloseEvent* event)
{
    if (!FFinished && FSession.Calculating())
        FSession.RequestStop();
    event->accept();
}
