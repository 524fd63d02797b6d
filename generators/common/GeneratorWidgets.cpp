/*
 * Builds and fills the shared window pieces from plain Qt widgets, keeping no state between calls.
 * A record grid goes through the functions in a fixed order: MakeRecordGrid sets columns and
 * behaviour but no rows, the caller sets the row count and puts texts in with SetGridCell, and
 * FitGridColumns comes last because it measures the texts already there. The remaining functions
 * each prepare one dialog, button, menu text or label.
 */
#include "GeneratorWidgets.h"

#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>

void MakeModalWindow(QDialog* dialog, const char* name, const QString& caption)
{
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setWindowTitle(caption);
    // The dialog must be created with new, and pointers to it are dead once it has closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
}

QPushButton* MakeButton(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Inside a QDialog a push button is auto-default unless told otherwise, so Enter could press
    // it.
    b->setAutoDefault(false);
    return b;
}

QTableWidget* MakeRecordGrid(QWidget* parent, const QStringList& headers, std::initializer_list<int> widths)
{
    auto* grid = new QTableWidget(parent);
    grid->setObjectName(QStringLiteral("StringGrid1"));
    grid->setColumnCount(static_cast<int>(headers.size()));
    grid->setHorizontalHeaderLabels(headers);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(18);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    int column = 0;
    // Widths go to the columns from the left; a column without one keeps Qt's default width.
    for (int w : widths)
        grid->setColumnWidth(column++, w);
    return grid;
}

void SetGridCell(QTableWidget* grid, int row, int column, const QString& text)
{
    // The grid owns the new item and deletes the one it replaces. The row must already exist,
    // since setItem does not add rows.
    grid->setItem(row, column, new QTableWidgetItem(text));
}

void FitGridColumns(QTableWidget* grid)
{
    const QFontMetrics cells(grid->font());
    const QFontMetrics header(grid->horizontalHeader()->font());
    // Room for the cell margins and the header's sort indicator space.
    const int padding = 2 * grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 12;
    int total = 0;
    for (int c = 0; c < grid->columnCount(); ++c) {
        // Starting from the present width makes the designed width the lower limit. It also means
        // that fitting again after the texts became shorter does not narrow the column.
        int width = grid->columnWidth(c);
        if (const QTableWidgetItem* h = grid->horizontalHeaderItem(c))
            width = std::max(width, header.horizontalAdvance(h->text()) + padding);
        for (int r = 0; r < grid->rowCount(); ++r)
            if (const QTableWidgetItem* item = grid->item(r, c))
                width = std::max(width, cells.horizontalAdvance(item->text()) + padding);
        // The cap is applied last, so it wins over a wider designed width as well: 500 becomes
        // 420.
        width = std::min(width, MaxGridColumnWidth);
        grid->setColumnWidth(c, width);
        total += width;
        // Tooltips need the final width, hence a second pass. The empty string removes a tooltip
        // left by an earlier fit.
        for (int r = 0; r < grid->rowCount(); ++r)
            if (QTableWidgetItem* item = grid->item(r, c))
                item->setToolTip(cells.horizontalAdvance(item->text()) + padding > width ? item->text() : QString());
    }
    grid->setTextElideMode(Qt::ElideRight);
    // Room for the vertical scroll bar is counted even while it is hidden, so its appearance does
    // not cover the last column.
    const int frame = 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width() + 2;
    grid->setMinimumWidth(std::min(total + frame, 1366 - 80));
}

int RecordGridRows(std::size_t records)
{
    // The header counts as one of the rows, hence the minus one: 0 records give max(2, 20) - 1 =
    // 19 data rows, 30 records give 31.
    return std::max(static_cast<int>(records) + 2, 20) - 1;
}

QString Mnemonic(const QString& text)
{
    QString escaped = text;
    // Doubling comes before the mnemonic is inserted, otherwise the mnemonic's own ampersand would
    // be doubled too. "R&D" becomes "R&&D" and then "&R&&D"; a text without letters is only
    // escaped.
    escaped.replace(u'&', QStringLiteral("&&"));
    for (qsizetype i = 0; i < escaped.size(); ++i)
        if (escaped[i].isLetter())
            return escaped.left(i) + u'&' + escaped.mid(i);
    return escaped;
}

void PaintLabel(QLabel* label, const QString& text, const QColor& colour)
{
    label->setText(text);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}
