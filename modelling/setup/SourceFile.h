#pragma once
// Sources taken from a calibration-source file (.src, INI text): the sets listed in [Sets], each
// with its activity unit and attestation date in its own section, its sources in
// "<set>,structure" and each source's nuclides and activities in "<set>,<source>,Act" (the first
// line, the mass, skipped; the value's text up to the first comma is the activity).
//
// Dates: "dd.mm.yyyy" when the text holds a '.', else "yyyy-mm-dd", whatever the system's date
// order. The whole file is checked before anything is taken: a nuclide the nuclide database does
// not know or an activity or date that cannot be read refuses the file, naming what and where.

#include "SourceList.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class ESourceFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The nuclide of that name (its name, number and half-life), or nothing when unknown.
using TNuclideLookup = std::function<std::optional<TNuclide>(const QString& name)>;

// The sources of the file (named "<set>,<source>", unit and nuclides set, no line text), in file
// order. measurementDate: the measurement date of every nuclide (TDateTime days).
std::vector<std::unique_ptr<TEnergySpectrum>> ReadSourceFile(const QString& text, const TNuclideLookup& lookup,
                                                              double measurementDate);

// Takes the file's sources into the list: a source whose name the list already holds is left
// out; every other one gets its line text (lineText, which may refuse it by throwing: then none is
// stored) and is then stored (save) before it joins the list. Returns the names taken.
QStringList ImportSources(TSourceList& list, const QString& text, const TNuclideLookup& lookup, double measurementDate,
                          const std::function<void(TEnergySpectrum&)>& lineText,
                          const std::function<void(TEnergySpectrum&)>& save);
