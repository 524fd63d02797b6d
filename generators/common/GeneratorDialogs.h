#pragma once
// What the small windows of the generator programs share: a modal window of the main form that is
// freed when it closes, buttons that do not take Enter as their own, and the string grids of the
// choosers and browsers (a fixed header row, whole rows selected, at least 20 rows shown).

#include <QDialog>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTableWidget>

#include <cstddef>
#include <initializer_list>

// Names and captions the window, frees it when it closes and keeps the other windows disabled while
// it is open.
void MakeModal(QDialog* dialog, const char* name, const QString& caption);
QPushButton* DialogButton(const QString& text, const char* name, QWidget* parent);
// A grid named "StringGrid1" with the headers and the column widths (pixels).
QTableWidget* MakeGrid(QWidget* parent, const QStringList& headers, std::initializer_list<int> widths);
void SetCell(QTableWidget* grid, int row, int column, const QString& text);
// Rows below the header: the rows of data plus 2 (with the header), at least 20.
int GridRows(std::size_t dataRows);
