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
// The widest a grid column grows to fit its texts (pixels); longer texts are elided.
constexpr int MaxGridColumnWidth = 420;
// Sizes every column to its header and its texts (at least the designed width, at most
// MaxGridColumnWidth); a text elided in its column shows whole in its tooltip. The grid then asks
// for the width of its columns, within a 1366-pixel screen.
void FitGridColumns(QTableWidget* grid);
// Data rows shown for a number of records: records + 2 with the header, at least 20.
int RecordGridRows(std::size_t records);
// A menu text with its keyboard mnemonic on the first letter ("File" becomes "&File"); an
// ampersand of the text itself is doubled.
QString Mnemonic(const QString& text);
// Sets a value label's text and colour.
void PaintLabel(QLabel* label, const QString& text, const QColor& colour);
