#pragma once
// Sections on the clipboard. Copied sections travel as the text of a registration file (.efr):
// under the named format "Dovazovizi sections" and as plain text, so another Dovazovizi window takes
// them whole and a text editor shows what a file of them would hold. Reading accepts either; text
// that is not a registration file without fault yields nothing, so a paste never takes half of a
// broken text.

#include "UEffRegTypes.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace dovaz {

inline const QString SectionsClipboardFormat = QStringLiteral("Dovazovizi sections");

// The registration-file text of the sections with these numbers (in document order; numbers not in
// use are passed over), with the corrections of the document taken off as a saved file has them;
// empty when no number is in use. EEfrFileError (its text in the interface language) when the text
// cannot be written.
QByteArray SectionsText(const effreg::TEffEngine& engine, const std::vector<int>& sectNos, const QString& language);

// Puts the sections on the clipboard; false (the clipboard unchanged) when no number is in use.
bool CopySectionsToClipboard(const effreg::TEffEngine& engine, const std::vector<int>& sectNos,
                             const QString& language);

// The sections a registration-file text holds, read with the document's materials database. Empty,
// with the reason in error (in the interface language), when the text holds no section or anything
// in it had to be skipped.
effreg::TSections ReadSectionsText(const effreg::TEffEngine& engine, const QByteArray& text, QString& error,
                                   const QString& language);

// The sections on the clipboard (the named format first, else plain text); empty with the reason
// in error (in the interface language) when there are none.
effreg::TSections ClipboardSections(const effreg::TEffEngine& engine, QString& error, const QString& language);

// Appends sections to the document with section numbers above every number in use, each relative
// nuclide in a group of its own above every group in use, and the document's colours for their
// nuclides. Returns the new section numbers.
std::vector<int> AppendSections(effreg::TEffEngine& engine, effreg::TSections sections);

} // namespace dovaz
