/*
 * Builds the shared dialogs and holds the behaviour their derived windows plug into. In a record
 * grid, cell changes go through SelectRow, which keeps the selected row and enables the action
 * button, while the button, Enter and double clicks end in Act. Act calls the derived ActOn and
 * closes, refills or leaves the window by its outcome. The progress window sends its ways of
 * closing through closeEvent, where the derived class may refuse.
 */
#include "GeneratorDialogs.h"

#include "CommandGuard.h"
#include "GeneratorWidgets.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

// ---- Warning and about -----------------------------------------------------------------------

TGeneratorWarningForm::TGeneratorWarningForm(const char* name, const TTexts& texts, QWidget* parent)
    : QDialog(parent)
{
    MakeModalWindow(this, name, texts.Caption);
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
    // With the focus here, the space bar answers No, so going on takes a deliberate choice.
    no->setFocus();
}

TGeneratorAboutForm::TGeneratorAboutForm(const char* name, const QString& caption, const QString& title,
                                         const QString& version, const QString& ok, QWidget* parent)
    : QDialog(parent)
{
    MakeModalWindow(this, name, caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(title, this), 0, Qt::AlignHCenter);
    layout->addWidget(new QLabel(version, this), 0, Qt::AlignHCenter);
    QPushButton* button = MakeButton(ok, "Button1", this);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    connect(button, &QPushButton::clicked, this, &QDialog::accept);
    button->setFocus();
}

// ---- Record grids ----------------------------------------------------------------------------

TRecordGridWindow::TRecordGridWindow(const TLayout& layout, QWidget* parent)
    : QDialog(parent), FEnterActs(layout.EnterActs), FRefillSelects(layout.RefillSelects)
{
    // The grid stays empty at this point: Fill is pure virtual and cannot be reached from this
    // constructor, so Refresh has to be called once the derived window is built.
    MakeModalWindow(this, layout.Name, layout.Caption);
    auto* column = new QVBoxLayout(this);
    FGrid = MakeRecordGrid(this, layout.Headers, layout.Widths);
    column->addWidget(FGrid);
    auto* buttons = new QHBoxLayout;
    FAction = MakeButton(layout.Action, layout.ActionFirst ? "Button1" : "Button2", this);
    // Disabled until SelectRow finds a listed record that allows the action.
    FAction->setEnabled(false);
    QPushButton* close = MakeButton(layout.Close, layout.ActionFirst ? "Button2" : "Button1", this);
    buttons->addStretch();
    buttons->addWidget(layout.ActionFirst ? FAction : close);
    buttons->addWidget(layout.ActionFirst ? close : FAction);
    column->addLayout(buttons);

    CommandGuard::Connect(FAction, &QPushButton::clicked, this, &TRecordGridWindow::Act);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Grid rows count from 0 and selected rows from 1. When no cell is current the signal brings
    // -1, which becomes row 0, is not listed and disables the button.
    CommandGuard::Connect(FGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { SelectRow(row + 1); });
    if (FEnterActs) {
        CommandGuard::Connect(FGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
            SelectRow(row + 1);
            Act();
        });
        // The filter is installed only for windows that act on Enter, so eventFilter need not
        // check FEnterActs itself.
        FGrid->installEventFilter(this);
    }
}

QLabel* TRecordGridWindow::AddTopText(const QString& text)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("Label1"));
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, label);
    return label;
}

void TRecordGridWindow::Refresh()
{
    // Clearing the grid clears its current cell, and with it the selected row.
    FGrid->clearContents();
    // Listed compares rows with this number and not with the grid's row count, so a grid row
    // without a record cannot be acted on.
    FRecords = Fill();
    FGrid->setRowCount(RecordGridRows(static_cast<std::size_t>(FRecords)));
    FitGridColumns(FGrid);
    // The window only grows to fit the columns; a size already larger is kept.
    resize(size().expandedTo(sizeHint()));
    // The row is passed to SelectRow again because the record count, and what Actionable says of
    // the record, may have changed with the refill.
    if (FFilled && !FRefillSelects) {
        SelectRow(FSelected);
        return;
    }
    FFilled = true;
    // The row to select is kept within the grid: 0 becomes the first row, and 5 in a grid of 3
    // rows gives min(5, 3) - 1 = 2, the last one. The direct SelectRow after it updates the button
    // even when the current cell does not change and no signal comes.
    FGrid->setCurrentCell(std::min(std::max(FSelected, 1), FGrid->rowCount()) - 1, 0);
    SelectRow(std::max(FSelected, 1));
}

bool TRecordGridWindow::Actionable(int) const
{
    return true;
}

void TRecordGridWindow::SelectRow(int row)
{
    FSelected = row;
    // Listed is tested first, so Actionable is asked only about existing records, by their 0-based
    // number.
    FAction->setEnabled(Listed(row) && Actionable(row - 1));
}

void TRecordGridWindow::Act()
{
    // Checked again because Enter and double clicks arrive here without passing the button and its
    // enabled state.
    if (!Listed(FSelected) || !Actionable(FSelected - 1))
        return;
    switch (ActOn(FSelected - 1)) {
    case TOutcome::Close:
        accept();
        break;
    case TOutcome::Refill:
        Refresh();
        break;
    case TOutcome::Stay:
        break;
    }
}

bool TRecordGridWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FGrid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            CommandGuard::Run(this, [this] { Act(); });
            // Reporting the key as handled keeps it from the grid and from the dialog, where Enter
            // could press a default button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Progress --------------------------------------------------------------------------------

TGeneratorProgressForm::TGeneratorProgressForm(const char* name, const QString& caption, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(caption);
}

void TGeneratorProgressForm::Finish()
{
    // Set before close, because closeEvent runs inside that call and would otherwise ask
    // CloseAllowed.
    FFinished = true;
    close();
}

void TGeneratorProgressForm::reject()
{
    // QDialog's own reject hides the window without a close event; going through close makes
    // Escape subject to the same question as the window's close button.
    close();
}

void TGeneratorProgressForm::closeEvent(QCloseEvent* event)
{
    // The base handler is not called, since it would call reject and so come back to close.
    if (FFinished || CloseAllowed())
        event->accept();
    else
        event->ignore();
}
