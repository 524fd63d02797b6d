#include "WendalDialogs.h"

#include "GeneratorWidgets.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// ---- Warning and about -----------------------------------------------------------------------

TWendalWarningForm::TWendalWarningForm(const TWendalTexts& texts, QWidget* parent) : QDialog(parent)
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

TWendalAboutForm::TWendalAboutForm(const TWendalTexts& texts, QWidget* parent) : QDialog(parent)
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

// ---- Grid windows ----------------------------------------------------------------------------

TWendalGridWindow::TWendalGridWindow(TWendalSession& session, const char* name, const QString& caption,
                                     const QStringList& headers, std::initializer_list<int> widths,
                                     const QString& action, bool enterActs, QWidget* parent)
    : QDialog(parent), FSession(session), FTexts(session.Texts()), FEnterActs(enterActs)
{
    MakeModalWindow(this, name, caption);
    auto* layout = new QVBoxLayout(this);
    FTop = new QLabel(this);
    FTop->setObjectName(QStringLiteral("Label1"));
    FTop->hide();
    layout->addWidget(FTop);
    FGrid = MakeRecordGrid(this, headers, widths);
    layout->addWidget(FGrid);
    auto* buttons = new QHBoxLayout;
    FAction = MakeButton(action, "Button1", this);
    FAction->setEnabled(false);
    QPushButton* close = MakeButton(FTexts.Close, "Button2", this);
    buttons->addStretch();
    buttons->addWidget(FAction);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(FAction, &QPushButton::clicked, this, &TWendalGridWindow::Act);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(FGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { SelectRow(row + 1); });
    if (enterActs)
        connect(FGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
            SelectRow(row + 1);
            Act();
        });
    FGrid->installEventFilter(this);
}

void TWendalGridWindow::Refresh()
{
    FGrid->clearContents();
    FRecords = Fill();
    FGrid->setRowCount(RecordGridRows(static_cast<std::size_t>(FRecords)));
    FGrid->setCurrentCell(std::min(std::max(FSelected, 1), FGrid->rowCount()) - 1, 0);
    SelectRow(FSelected < 1 ? 1 : FSelected);
}

void TWendalGridWindow::SelectRow(int row)
{
    FSelected = row;
    FAction->setEnabled(row >= 1 && row <= FRecords);
}

void TWendalGridWindow::Act()
{
    if (!FAction->isEnabled())
        return;
    if (ActOn(FSelected - 1))
        accept();
    else
        Refresh();
}

bool TWendalGridWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (FEnterActs && watched == FGrid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Act();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

TSpectrumChooser::TSpectrumChooser(TWendalSession& session, QWidget* parent)
    : TWendalGridWindow(session, "Form8", session.Texts().OrvellasCaption,
                        {session.Texts().NumberHeader, session.Texts().ConfigurationHeader, session.Texts().DetectorHeader,
                         session.Texts().CollimatorHeader, session.Texts().SampleHeader},
                        {25, 300, 150, 150, 150}, session.Texts().Load, true, parent)
{
    resize(820, 420);
    Refresh();
}

int TSpectrumChooser::Fill()
{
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
    return static_cast<int>(FRows.size());
}

bool TSpectrumChooser::ActOn(int record)
{
    return FSession.ChooseSpectrum(FRows[static_cast<std::size_t>(record)].ConfigId);
}

TMatrixChooser::TMatrixChooser(TWendalSession& session, const QString& detectorText, QWidget* parent)
    : TWendalGridWindow(session, "Form6", session.Texts().MatricesCaption,
                        {session.Texts().NumberHeader, session.Texts().AnalyzerHeader}, {25, 300},
                        session.Texts().Load, true, parent)
{
    FTop->setText(FTexts.MatricesOfDetector + detectorText);
    FTop->show();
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

bool TMatrixChooser::ActOn(int record)
{
    // A matrix whose file is gone leaves the main form as it was; the window closes all the same.
    FSession.ChooseMatrix(FRows[static_cast<std::size_t>(record)].Analyzer);
    return true;
}

TResultsBrowser::TResultsBrowser(TWendalSession& session, QWidget* parent)
    : TWendalGridWindow(session, "Form5", session.Texts().AppSpecsCaption,
                        {session.Texts().NumberHeader, session.Texts().ConfigurationHeader, session.Texts().AnalyzerHeader},
                        {25, 320, 200}, session.Texts().ClearRecord, false, parent)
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

bool TResultsBrowser::ActOn(int record)
{
    if (FSession.Messages().Confirm(FTexts.DeleteQuestion))
        FSession.DeleteResult(FRows[static_cast<std::size_t>(record)].Key);
    return false; // the browser stays open with the grid filled again
}

// ---- Progress --------------------------------------------------------------------------------

TWendalProgressForm::TWendalProgressForm(TWendalSession& session, QWidget* parent) : QDialog(parent), FSession(session)
{
    setObjectName(QStringLiteral("Form10"));
    setWindowTitle(session.Texts().ProgressCaption);
    auto* layout = new QVBoxLayout(this);
    FGauge = new QProgressBar(this);
    FGauge->setObjectName(QStringLiteral("Gauge1"));
    FGauge->setRange(0, 1);
    FGauge->setValue(0);
    layout->addWidget(FGauge);
    setMinimumWidth(360);
    connect(&session, &TWendalSession::ProgressStage, this, [this](const QString& caption, int maximum) {
        setWindowTitle(caption);
        FGauge->setRange(0, std::max(maximum, 1));
        FGauge->setValue(0);
    });
    connect(&session, &TWendalSession::ProgressChanged, this, [this](int value) { FGauge->setValue(value); });
}

void TWendalProgressForm::Finish()
{
    FFinished = true;
    close();
}

void TWendalProgressForm::reject()
{
    close();
}

void TWendalProgressForm::closeEvent(QCloseEvent* event)
{
    if (!FFinished && FSession.Calculating())
        FSession.RequestStop();
    event->accept();
}
