#pragma once
// What the readers of vendor text spectra share: the lines of a file already read, errors that
// name the line, and the numbers, dates and times that instruments write into their reports.

#include "LISpectraReader.h"
#include "LTextLines.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

class TVendorFile;

// The lines of a text file in the encoding its content shows (DetectSpectrumText: UTF-8, UTF-16 in
// either byte order with or without a byte-order mark, otherwise the ANSI code page, whose
// undefined bytes are kept); lines end at CR LF, LF or CR, whatever the bytes between them. Text
// that does not decode is refused.
TTextLines VendorTextLines(const TVendorFile& file);

// "Error reading spectrum file - <fileName>: line <line + 1>: <what>" (line is 0-based).
ESpectraReaderError VendorLineError(const QString& fileName, int line, const QString& what);

// A number with '.' as decimal separator, failing that ','; none for anything else (surrounding
// spaces are ignored).
std::optional<double> VendorNumber(QStringView text);

// A date as report writers print it: day, month and year separated by '.', '/', '-' or spaces,
// the month as a number or as a (short or full) month name of the Russian, English or German
// regional settings; year first when the first field has four digits. Two-digit years lie within
// the 50 years before the current year. None when the text is no such date.
std::optional<TDateTime> ParseVendorDate(QStringView text);
// A time of day h:mm[:ss[.zzz]] with an optional AM/PM marker, as a fraction of a day.
std::optional<TDateTime> ParseVendorTime(QStringView text);

// Answers a header key whose value the file may not give: true, with value set, when it gives one;
// otherwise false with value left as it was.
template <typename T> bool AnswerKnown(const std::optional<T>& known, T& value)
{
    if (!known)
        return false;
    value = *known;
    return true;
}
