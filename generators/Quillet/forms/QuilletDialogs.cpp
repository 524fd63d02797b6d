#include "QuilletDialogs.h"

#include "DecimalText.h"
#include "GeneratorWidgets.h"
#include "MessageBox.h"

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
#include <QVBoxLayout>

#include <cmath>

namespace {

// Whole keV of an energy in MeV; the small allowance keeps 0.07 MeV from showing 69.
QString WholeKeV(double mev)
{
    return QString::number(static_cast<long long>(std::floor(mev * 1000 + 1e-9)));
}

} // namespace

// ---- Attention ------------------------------------------------------------------------------

TAttentionForm::TAttentionForm(const TQuilletTexts& texts, QWidget* parent) : QDialog(parent)
{
    MakeModalWindow(this, "Form6", texts.AttentionCaption);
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

// ---- Detector chooser -------------------------------------------------------------------------

TDetectorChooser::TDetectorChooser(TQuilletSession& session, QWidget* parent)
    : QDialog(parent), FSession(session), FTexts(session.Texts())
{
    MakeModalWindow(this, "Form3", FTexts.ChooserCaption);
    auto* layout = new QVBoxLayout(this);
    FGrid = MakeRecordGrid(this,
                           {FTexts.NumberHeader, FTexts.NameHeader, FTexts.TypeHeader, FTexts.ResponseHeader,
                            FTexts.ResMatrixHeader, FTexts.SpectrumHeader},
                           {25, 208, 107, 106, 100, 96});
    layout->addWidget(FGrid);
    auto* buttons = new QHBoxLayout;
    FLoad = MakeButton(FTexts.Load, "Button1", this);
    FLoad->setEnabled(false);
    QPushButton* cancel = MakeButton(FTexts.Cancel, "Button2", this);
    buttons->addStretch();
    buttons->addWidget(FLoad);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    resize(690, 440);

    connect(FLoad, &QPushButton::clicked, this, &TDetectorChooser::Load);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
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

void TDetectorChooser::Refresh()
{
    FRows = FSession.ListDetectors();
    FGrid->clearContents();
    FGrid->setRowCount(RecordGridRows(FRows.size()));
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        const auto& r = FRows[i];
        const int row = static_cast<int>(i);
        SetGridCell(FGrid, row, 0, QString::number(i + 1));
        SetGridCell(FGrid, row, 1, r.Name);
        SetGridCell(FGrid, row, 2, r.Type);
        SetGridCell(FGrid, row, 3, r.Response ? FTexts.Stored : QString());
        SetGridCell(FGrid, row, 4, r.Matrix ? FTexts.Stored : QString());
        SetGridCell(FGrid, row, 5, r.Spectrum ? FTexts.Stored : QString());
    }
}

void TDetectorChooser::SelectRow(int row)
{
    FSelected = row;
    FLoad->setEnabled(row >= 1 && row <= static_cast<int>(FRows.size()));
}

void TDetectorChooser::Load()
{
    if (FSelected < 1 || FSelected > static_cast<int>(FRows.size()))
        return;
    // The row is identified by its detector number, not by its place in the table.
    if (FSession.LoadDetector(FRows[static_cast<std::size_t>(FSelected - 1)].Number))
        accept();
}

bool TDetectorChooser::eventFilter(QObject* watched, QEvent* event)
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

// ---- Response browser ---------------------------------------------------------------------------

TResponseBrowser::TResponseBrowser(TQuilletSession& session, QWidget* parent)
    : QDialog(parent), FSession(session), FTexts(session.Texts())
{
    MakeModalWindow(this, "Form4", FTexts.BrowserCaption);
    auto* layout = new QVBoxLayout(this);
    FGrid = MakeRecordGrid(this,
                           {FTexts.NumberHeader, FTexts.DetectorHeader, FTexts.PointsHeader,
                            FTexts.RangeHeader, FTexts.ResMatrixHeader, FTexts.SpectrumHeader},
                           {25, 209, 103, 124, 95, 88});
    layout->addWidget(FGrid);
    auto* buttons = new QHBoxLayout;
    FDelete = MakeButton(FTexts.DeleteResponse, "Button1", this);
    FDelete->setEnabled(false);
    QPushButton* close = MakeButton(FTexts.Close, "Button2", this);
    buttons->addStretch();
    buttons->addWidget(FDelete);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    resize(690, 440);

    connect(FDelete, &QPushButton::clicked, this, &TResponseBrowser::DeleteResponse);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(FGrid, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { SelectRow(row + 1); });
    Refresh();
    FGrid->setCurrentCell(0, 0);
    SelectRow(1);
}

void TResponseBrowser::Refresh()
{
    FRows = FSession.ListResponses();
    FGrid->clearContents();
    FGrid->setRowCount(RecordGridRows(FRows.size()));
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        const auto& r = FRows[i];
        const int row = static_cast<int>(i);
        SetGridCell(FGrid, row, 0, QString::number(i + 1));
        SetGridCell(FGrid, row, 1, r.Name);
        SetGridCell(FGrid, row, 2, QString::number(r.Points));
        SetGridCell(FGrid, row, 3, WholeKeV(r.Emin) + QStringLiteral(" - ") + WholeKeV(r.Emax));
        SetGridCell(FGrid, row, 4, r.Matrix ? FTexts.Stored : QString());
        SetGridCell(FGrid, row, 5, r.Spectrum ? FTexts.Stored : QString());
    }
}

void TResponseBrowser::SelectRow(int row)
{
    FSelected = row;
    UpdateDelete();
}

void TResponseBrowser::UpdateDelete()
{
    const bool listed = FSelected >= 1 && FSelected <= static_cast<int>(FRows.size());
    // A response a matrix or an instrument spectrum was made from is kept.
    FDelete->setEnabled(listed && !FRows[static_cast<std::size_t>(FSelected - 1)].Matrix &&
                        !FRows[static_cast<std::size_t>(FSelected - 1)].Spectrum);
}

void TResponseBrowser::DeleteResponse()
{
    if (!FDelete->isEnabled() || !FSession.Messages().Confirm(FTexts.DeleteQuestion))
        return;
    FSession.DeleteResponse(FRows[static_cast<std::size_t>(FSelected - 1)].Detector);
    Refresh();
    UpdateDelete();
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
    const QString labels[] = {texts.ContinuumEminLabel, texts.AnnihilationEminLabel, texts.XRayEmaxLabel};
    for (int i = 0; i < 3; ++i) {
        FEdits[i] = new QLineEdit(group);
        FEdits[i]->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        g->addWidget(new QLabel(labels[i], group), i, 0);
        g->addWidget(FEdits[i], i, 1);
    }
    layout->addWidget(group);
    auto* distance = new QHBoxLayout;
    FEdits[3] = new QLineEdit(this);
    FEdits[3]->setObjectName(QStringLiteral("Edit4"));
    distance->addWidget(new QLabel(texts.SourceDistanceLabel, this));
    distance->addWidget(FEdits[3]);
    layout->addLayout(distance);

    auto* buttons = new QHBoxLayout;
    FAccept = MakeButton(texts.Accept, "Button1", this);
    FAccept->setEnabled(false);
    QPushButton* cancel = MakeButton(texts.Cancel, "Button2", this);
    buttons->addStretch();
    buttons->addWidget(FAccept);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    FFilling = true;
    const response::CalculationParameters& p = session.Parameters();
    FEdits[0]->setText(QString::asprintf("%.2f", p.ContinuumEmin * 1000));
    FEdits[1]->setText(QString::asprintf("%.2f", p.AnnihilationEscapeEmin * 1000));
    FEdits[2]->setText(QString::asprintf("%.2f", p.XRayEscapeEmax * 1000));
    FEdits[3]->setText(QString::asprintf("%g", session.SourceDistance()));
    FFilling = false;

    for (QLineEdit* e : FEdits)
        connect(e, &QLineEdit::textChanged, this, [this] {
            if (!FFilling)
                FAccept->setEnabled(true);
        });
    connect(FAccept, &QPushButton::clicked, this, &TParametersForm::AcceptValues);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TParametersForm::AcceptValues()
{
    const TQuilletTexts& texts = FSession.Texts();
    const QString labels[] = {texts.ContinuumEminLabel, texts.AnnihilationEminLabel, texts.XRayEmaxLabel,
                              texts.SourceDistanceLabel};
    double values[4] = {};
    for (int i = 0; i < 4; ++i) {
        const QString text = FEdits[i]->text().trimmed();
        qsizetype pos = 0;
        const bool read = ReadDecimal(text, pos, values[i]) && pos == text.size() && std::isfinite(values[i]);
        const bool allowed = i == 3 ? values[i] > 0 : values[i] >= 0;
        if (!read || !allowed) {
            FSession.Messages().Error(texts.ParameterRejected.arg(labels[i], text));
            FEdits[i]->setFocus();
            return;
        }
    }
    response::CalculationParameters& p = FSession.Parameters();
    p.ContinuumEmin = values[0] * 0.001;
    p.AnnihilationEscapeEmin = values[1] * 0.001;
    p.XRayEscapeEmax = values[2] * 0.001;
    FSession.SetSourceDistance(values[3]);
    // The library counts the annihilation escape peaks from 1.5 MeV when asked below their 1.022 MeV.
    if (p.AnnihilationEscapeEmin < 1.022)
        FSession.Messages().Attention(texts.AnnihilationRaised.arg(values[1]).arg(1500));
    accept();
}

// ---- About ---------------------------------------------------------------------------------

TAboutForm::TAboutForm(const TQuilletTexts& texts, QWidget* parent) : QDialog(parent)
{
    MakeModalWindow(this, "Form2", texts.AboutCaption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(texts.AboutTitle, this), 0, Qt::AlignHCenter);
    layout->addWidget(new QLabel(texts.AboutVersion, this), 0, Qt::AlignHCenter);
    QPushButton* ok = MakeButton(texts.AboutOk, "Button1", this);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ok->setFocus();
}

// ---- Progress ------------------------------------------------------------------------------

TProgressForm::TProgressForm(TQuilletSession& session, QWidget* parent) : QDialog(parent), FSession(session)
{
    const TQuilletTexts& texts = session.Texts();
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(texts.ProgressCaption);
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
    layout->addWidget(FGauge, r, 0, 1, 2);
    setMinimumWidth(340);
    connect(&session, &TQuilletSession::ProgressChanged, this, [this, &texts](const TQuilletProgress& p) {
        FCurrentPoint->setText(p.CurrentPoint);
        FCalculated->setText(texts.CalculatedValue.arg(p.Done).arg(p.Points));
        FTrials->setText(QString::number(p.Trials));
        FTime->setText(p.Time);
        FGauge->setRange(0, std::max(1, p.Points));
        FGauge->setValue(p.Done);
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
    const TQuilletTexts& texts = FSession.Texts();
    const QString caption = MessageCaption(QStringLiteral("Quillet"), TMessageKind::Confirm, texts.Edition);
    if (MessageBox::Question(caption, texts.TerminateQuestion, mbYesNo) == mbNo) {
        event->ignore();
        return;
    }
    FSession.Terminate();
    event->accept();
}
