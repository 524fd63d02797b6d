#pragma once
// What the main window's trees and lists show, without the window: the cell texts of the lines
// tree (sections and their lines), of the sources tree (sources and their nuclides) and of the
// manual-input list of measured lines, which rows the manual list shows, its nuclide filter and
// the check state of a section row.

#include "LEtalons.h"
#include "UEffRegTypes.h"

#include <QString>
#include <QStringList>

class TEffEntry;

namespace dovaz {

// Lines tree columns.
enum TLinesColumn {
    tcEnergy, tcColor, tcGeometry, tcMaterial, tcDetector, tcEffReg, tcDError, tcArea, tcADError, tcIntencuty,
    tcDeviation, tcChiSquare
};
// Sources tree columns.
enum TSourcesColumn { tcSource, tcSGeometry, tcDate, tcSourceSet };

// A section row's text in a column.
QString SectionCellText(const effreg::TSection& section, int column, const QString& language);
// A section row's title: "nuclide (source)", with the geometry and detector added when another
// section of the document would read the same, and its number when even those are the same.
QString SectionTitle(const effreg::TEffEngine& doc, const effreg::TSection& section);
// A line row's text; curve: the fitted entry (deviation and chi-square only with one, for a
// valid line); sigma: the settings' sigma (2 gives 1.96, 3 gives 3, else 1).
QString LineCellText(const effreg::TNuclLine& line, int column, int sigma, const TEffEntry* curve);

// The sources tree: a source row of a set, a nuclide row in the set's activity unit (in Russian for
// the language "Russian").
QString SourceCellText(const TStandartSource& source, const TSourceSet& set, int column);
QString SourceNuclideCellText(const TSourceNuclide& nuclide, TActivityUnit unit, int column,
                              const QString& language = QStringLiteral("English"));
// The attestation date as day-month-year with '-'.
QString ShortDate(double date);

// A section row's check box: 0 none of its lines valid (or no lines), 1 some, 2 all.
int SectionCheckState(const effreg::TSection& section);

// ---- the manual-input list
inline const QString Undefined = QStringLiteral("Undefined");
// The nuclide filter's items: an empty item, "Undefined" when a line came unnamed from the
// spectrum program, and every nuclide name of the lines but "Background", sorted.
QStringList ManualFilterItems(const effreg::TNuclLines& lines);
// Whether a measured line is listed under the filter text.
bool ManualLineShown(const effreg::TNuclLine& line, const QString& filter);
// The row texts: energy "#####0.###" and the nuclide name or "Undefined".
QString ManualCellText(const effreg::TNuclLine& line, int column);

} // namespace dovaz
