#pragma once
// The viewer's exports of a spectrum and of its zone table: text files (ANSI lines ending in
// CR LF) and Excel workbooks. Every file is written to a temporary file beside it and renamed over
// it only when complete, so a failed export leaves no half-written file and keeps an old one.

#include "FormatSettings.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>
#include <vector>

class TSpectrum;

class EExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The viewer's date, time and number formats: "dd-mm-yyyy", "hh:nn:ss", '.' decimal point.
TFormatSettings ViewerFormats();

// The text export's lines: DATE=, TIME=, TLIVE=, TREAL=, SPECTRTXT= and one "channel<TAB>counts"
// line per channel (channels numbered from 1).
QStringList SpectrumTextLines(const TSpectrum& Spectrum, const TFormatSettings& Formats);

// One row of the zone table (the zone with index Number - 1 in the spectrum's zone list).
struct TZoneRow
{
    int Number = 0;
    int Begin = 0; // first channel, numbered from 1 as the status line and the text export number them
    int End = 0;   // last channel, numbered from 1
    std::int64_t Counts = 0;
    double CountRate = 0;  // counts / live time
    bool HasRate = false;  // false while the live time is 0: the rate is the integer 0
};

struct TZoneTable
{
    QStringList Headings; // "Number", "Begin", "End", "Counts", "Count rate"
    std::vector<TZoneRow> Rows;
};

TZoneTable BuildZoneTable(const TSpectrum& Spectrum);
// The column titles of the zone window: the headings, the count rate with its unit (counts per
// second of live time). The exports keep the bare headings.
QStringList ZoneListCaptions(const TZoneTable& Table);
// A row as the zone window lists it: five texts joined by tabs, the rate as "####0.00###".
QString ZoneRowText(const TZoneRow& Row, const TFormatSettings& Formats);
QStringList ZoneTableLines(const TZoneTable& Table, const TFormatSettings& Formats);

// Writes lines as ANSI text with CR LF ends; EExportError naming the file on failure.
void SaveTextLines(const QString& FileName, const QStringList& Lines);

// Excel workbooks (.xlsx): the sheet "Spectrum" with the measurement's date, time, real and live
// time, a table of channel and counts from row 7 and an XY scatter chart of the counts; the sheet
// "ZoneInfo" with the zone table from A1. EExportError on failure.
void ExportSpectrumToExcel(const QString& FileName, const TSpectrum& Spectrum);
void ExportZonesToExcel(const QString& FileName, const TZoneTable& Table);
