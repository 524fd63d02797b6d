#pragma once
// Widget pieces the small windows of the generator programs share: modal windows freed on close,
// buttons that never act as the default, the record grids of the choosers and browsers (fixed
// header, whole-row selection, the records plus two rows and at least twenty) and the coloured
// value labels of the main forms.

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <initializer_list>

class QDialog;
class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;

// A window modal for the application, named and captioned, freed when it closes.
void MakeModalWindow(QDialog* dialog, const char* name, const QString& caption);
QPushButton* MakeButton(const QString& text, const char* name, QWidget* parent);
// A grid with the column headers and widths (pixels).
QTableWidget* MakeRecordGrid(QWidget* parent, const QStringList& headers, std::initializer_list<int> widths);
void SetGridCell(QTableWidget* grid, int row, int column, const QString& text);
// Data rows shown for a number of records: records + 2 with the header, at least 20.
int RecordGridRows(std::size_t records);
// Sets a value label's text and colour.
void PaintLabel(QLabel* label, const QString& text, const QColor& colour);
