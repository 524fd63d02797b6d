#pragma once
// The texts and rules of the small dialogs without their windows: the question asked when a
// calculated nuclide is already in a section, the about box's version line and web address.

#include <QString>

namespace dovaz {

// "Nuclide %1 is already contained in the section %2 Do you want to replace or add it?" with the
// section name on a line of its own.
QString ReplaceSectionMessage(const QString& nuclide, const QString& section, bool russian = false);

// The version line of the about box from a file version "a.b.c.d" (parts split at "." or, when a
// part holds none, at ","; a missing part counts as 0): "Version: a.b.c.d", the suite's version as
// every program of the suite shows it.
QString AboutVersionText(const QString& fileVersion, bool russian = false);

// Whether a text may be opened as the maker's web address: an absolute http or https address with
// a host. Anything else (files, other schemes, programs) is never handed to the system.
bool IsWebAddress(const QString& text);

} // namespace dovaz
