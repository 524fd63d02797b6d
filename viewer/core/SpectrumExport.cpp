/*
 * Turns a spectrum and its zones into text lines or Excel workbooks. Text is built as a list of
 * lines and handed to SaveTextLines, while zones first become a TZoneTable that serves the zone
 * window, the text export and the workbook alike. Both workbook exports go through TWorkbookFile,
 * which owns the libxlsxwriter workbook and its temporary file. Its Close must be the last step:
 * an export that throws before it leaves the target as it was, and the destructor clears up.
 * Failures come out as EExportError.
 */
#include "SpectrumExport.h"

#include "DateTimeFormat.h"
#include "NumberFormat.h"
#include "TextCodec.h"

#include "LSpectrum.h"
#include "LSpectrumZones.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QRandomGenerator>

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

TFormatSettings ViewerFormats()
{
    TFormatSettings f;
    f.ShortDateFormat = QStringLiteral("dd-mm-yyyy");
    f.DateSeparator = u'-';
    f.ShortTimeFormat = QStringLiteral("hh:nn:ss");
    f.LongTimeFormat = QStringLiteral("hh:nn:ss");
    f.TimeSeparator = u':';
    f.DecimalSeparator = u'.';
    f.ThousandSeparator = QChar();
    return f;
}

QStringList SpectrumTextLines(const TSpectrum& Spectrum, const TFormatSettings& Formats)
{
    QStringList lines;
    const int n = Spectrum.Size();
    // Five header lines and one line per channel.
    lines.reserve(n + 5);
    lines << QStringLiteral("DATE=") + DateToStr(Spectrum.MesDateTime(), Formats)
          << QStringLiteral("TIME=") + TimeToStr(Spectrum.MesDateTime(), Formats)
          << QStringLiteral("TLIVE=") + FloatToStr(Spectrum.LiveTime(), Formats)
          << QStringLiteral("TREAL=") + FloatToStr(Spectrum.RealTime(), Formats)
          << QStringLiteral("SPECTRTXT=") + QString::number(n);
    // The printed number runs one ahead of the index: of 1024 channels the last is printed as 1024
    // and read at 1023.
    for (int k = 1; k <= n; ++k)
        lines << QString::number(k) + u'\t' + QString::number(Spectrum.GetChannel(k - 1));
    return lines;
}

TZoneTable BuildZoneTable(const TSpectrum& Spectrum)
{
    TZoneTable table;
    table.Headings = {QStringLiteral("Number"), QStringLiteral("Begin"), QStringLiteral("End"),
                      QStringLiteral("Counts"), QStringLiteral("Count rate")};
    const TZonesList& zones = Spectrum.Zones();
    for (int i = 0; i < zones.ZonesCount(); ++i) {
        const TZone* zone = zones.GetZone(i);
        TZoneRow row;
        row.Number = i + 1;
        // The zone's channel indexes count from 0; the user meets channels numbered from 1.
        row.Begin = zone->ChBegin() + 1;
        row.End = zone->ChEnd() + 1;
        row.Counts = zone->Counts();
        // A live time of 0 would divide by zero, so the rate is then set to 0 and marked as not
        // known. Otherwise 500 counts in 20 s give 25.
        row.HasRate = Spectrum.LiveTime() > 0;
        row.CountRate = row.HasRate ? double(row.Counts) / Spectrum.LiveTime() : 0.0;
        table.Rows.push_back(row);
    }
    return table;
}

QStringList ZoneListCaptions(const TZoneTable& Table)
{
    QStringList captions = Table.Headings;
    // Works on a copy, so the table keeps its bare headings. A table without the five headings,
    // such as an empty one, passes through unchanged.
    if (captions.size() >= 5)
        captions[4] += QStringLiteral(", counts/s");
    return captions;
}

// The rate has at least two decimals and at most five, so 25 appears as 25.00. HasRate is not
// asked here: a row without a rate shows its 0 in the same form.
QString ZoneRowText(const TZoneRow& Row, const TFormatSettings& Formats)
{
    return QStringLiteral("%1\t%2\t%3\t%4\t%5")
        .arg(Row.Number)
        .arg(Row.Begin)
        .arg(Row.End)
        .arg(Row.Counts)
        .arg(FormatFloat(u"####0.00###", Row.CountRate, Formats));
}

QStringList ZoneTableLines(const TZoneTable& Table, const TFormatSettings& Formats)
{
    // An empty table still gives its heading line.
    QStringList lines{Table.Headings.join(u'\t')};
    for (const TZoneRow& row : Table.Rows)
        lines << ZoneRowText(row, Formats);
    return lines;
}

void SaveTextLines(const QString& FileName, const QStringList& Lines)
{
    const TTextCodec ansi = TTextCodec::DefaultAnsi();
    QByteArray bytes;
    for (const QString& line : Lines) {
        // The lines are encoded before the file is opened, so one unsuitable character ends the
        // export with nothing written, rather than putting a substitute into the file.
        if (!ansi.CanEncode(line))
            throw EExportError(QStringLiteral("Cannot write %1: the line \"%2\" cannot be written as ANSI text")
                                   .arg(FileName, line)
                                   .toStdString());
        bytes += ansi.Encode(line);
        // The line end is added as bytes and the file is opened without text mode, so it is the
        // same on each platform.
        bytes += "\r\n";
    }
    QSaveFile file(FileName);
    // A short write counts as a failure too. Without commit, QSaveFile discards its temporary file
    // when it is destroyed.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EExportError(QStringLiteral("Cannot write %1: %2").arg(FileName, file.errorString()).toStdString());
}

namespace {

// A workbook written into a temporary file beside the target and renamed over it when closed
// without error. The temporary file is made as any new file of the user (QFile's 0666 less the
// umask), never private as QTemporaryFile makes it, so a workbook others of the lab may read stays
// readable; a replaced file's own permissions are kept.
class TWorkbookFile
{
public:
    explicit TWorkbookFile(const QString& FileName) : FFileName(FileName)
    {
        const QFileInfo info(FileName);
        for (int attempt = 0; FTempName.isEmpty(); ++attempt) {
            // The name is the target's with a leading dot and eight hexadecimal digits, as in
            // ".run.xlsx.0a1b2c3d". It lies in the target's own folder because rename cannot move
            // a file to another file system.
            const QString name = info.absoluteDir().filePath(QStringLiteral(".%1.%2").arg(info.fileName()).arg(
                QRandomGenerator::global()->generate(), 8, 16, QChar(u'0')));
            QFile probe(name);
            // NewOnly makes creation fail if the name exists, so two exports cannot share a
            // temporary file. If the name is not taken, as in a folder that cannot be written, the
            // error is reported at once; taken names are given up after the 101st try.
            if (probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                FTempName = name;
            else if (!QFileInfo::exists(name) || attempt == 100) // taken names are tried again
                Fail(probe.errorString());
        }
        // Done on the temporary file, since the rename carries its permissions over to the target.
        if (info.exists())
            QFile::setPermissions(FTempName, QFile::permissions(FileName));
        FBook = workbook_new(QFile::encodeName(FTempName).constData());
        if (!FBook)
            Fail(QStringLiteral("the workbook cannot be created"));
    }
    ~TWorkbookFile()
    {
        // Still set only if Close was not reached. Closing is how the workbook's memory is freed,
        // but it also writes the temporary file, so the removal has to follow it.
        if (FBook) {
            workbook_close(FBook);
        }
        if (!FTempName.isEmpty())
            QFile::remove(FTempName);
    }
    lxw_workbook* Book() const { return FBook; }
    lxw_worksheet* Sheet(const char* Name)
    {
        lxw_worksheet* sheet = workbook_add_worksheet(FBook, Name);
        if (!sheet)
            Fail(QStringLiteral("the sheet %1 cannot be added").arg(QString::fromLatin1(Name)));
        return sheet;
    }
    void Check(lxw_error Error)
    {
        if (Error != LXW_NO_ERROR)
            Fail(QString::fromUtf8(lxw_strerror(Error)));
    }
    void Close()
    {
        const lxw_error error = workbook_close(FBook);
        // workbook_close frees the workbook even when it returns an error. The pointer is cleared
        // before Check can throw, or the destructor would close it a second time.
        FBook = nullptr;
        Check(error);
        // One rename that replaces the old file: never a moment without either workbook.
        if (::rename(QFile::encodeName(FTempName).constData(), QFile::encodeName(FFileName).constData()) != 0)
            Fail(QStringLiteral("the finished workbook cannot be renamed to it: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno))));
        // From here the destructor has nothing to remove. A failure above leaves the name set, so
        // the temporary file is deleted.
        FTempName.clear();
    }
    [[noreturn]] void Fail(const QString& Why) const
    {
        throw EExportError(QStringLiteral("Cannot write %1: %2").arg(FFileName, Why).toStdString());
    }

private:
    QString FFileName;
    QString FTempName;
    lxw_workbook* FBook = nullptr;
};

QByteArray Utf8(const QString& s) { return s.toUtf8(); }

} // namespace

void ExportSpectrumToExcel(const QString& FileName, const TSpectrum& Spectrum)
{
    TWorkbookFile file(FileName);
    // The chart's formulas below refer to the sheet by this name, so the two must change together.
    lxw_worksheet* sheet = file.Sheet("Spectrum");
    lxw_format* dateFormat = workbook_add_format(file.Book());
    format_set_num_format(dateFormat, "dd.mm.yyyy");
    lxw_format* timeFormat = workbook_add_format(file.Book());
    format_set_num_format(timeFormat, "hh:mm:ss");

    const double when = Spectrum.MesDateTime();
    // The whole part counts days and the fraction is the time of day: 46000.75 gives the date
    // 46000 and the time 0.75, shown as 18:00:00.
    const double days = std::floor(when);
    const int n = Spectrum.Size();
    file.Check(worksheet_write_string(sheet, 0, 0, "Measuring date:", nullptr));
    file.Check(worksheet_write_number(sheet, 0, 1, days, dateFormat));
    file.Check(worksheet_write_string(sheet, 1, 0, "Measuring time:", nullptr));
    file.Check(worksheet_write_number(sheet, 1, 1, when - days, timeFormat));
    file.Check(worksheet_write_string(sheet, 2, 0, "Real time:", nullptr));
    file.Check(worksheet_write_number(sheet, 2, 1, Spectrum.RealTime(), nullptr));
    file.Check(worksheet_write_string(sheet, 3, 0, "Live time:", nullptr));
    file.Check(worksheet_write_number(sheet, 3, 1, Spectrum.LiveTime(), nullptr));
    file.Check(worksheet_write_string(sheet, 5, 0, "Channel", nullptr));
    file.Check(worksheet_write_string(sheet, 5, 1, "Counts", nullptr));
    for (int k = 1; k <= n; ++k) {
        // The library counts rows from 0, so channel 1 goes to index 6, which is row 7 in Excel. A
        // spectrum longer than a sheet is stopped by Check.
        file.Check(worksheet_write_number(sheet, lxw_row_t(5 + k), 0, k, nullptr));
        file.Check(worksheet_write_number(sheet, lxw_row_t(5 + k), 1, Spectrum.GetChannel(k - 1), nullptr));
    }
    worksheet_set_column(sheet, 0, 0, 16, nullptr);
    worksheet_set_column(sheet, 1, 1, 12, nullptr);

    lxw_chart* chart = workbook_add_chart(file.Book(), LXW_CHART_SCATTER_STRAIGHT);
    // Excel's own row numbers, counted from 1: 1024 channels fill rows 7 to 1030. The 6 must
    // follow the table if its first row moves.
    const QByteArray x = Utf8(QStringLiteral("=Spectrum!$A$7:$A$%1").arg(n + 6));
    const QByteArray y = Utf8(QStringLiteral("=Spectrum!$B$7:$B$%1").arg(n + 6));
    lxw_chart_series* series = chart_add_series(chart, x.constData(), y.constData());
    if (!series)
        file.Fail(QStringLiteral("the chart's series cannot be added"));
    chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
    chart_axis_set_name(chart->x_axis, "Channel");
    chart_axis_set_name(chart->y_axis, "Counts");
    // Zeroed first, because the library reads the other fields as well.
    lxw_chart_options options{};
    options.x_scale = 2.0;
    options.y_scale = 1.5;
    // Row 1 and column 3 are cell D2, to the right of the two columns of numbers.
    file.Check(worksheet_insert_chart_opt(sheet, 1, 3, chart, &options));
    file.Close();
}

void ExportZonesToExcel(const QString& FileName, const TZoneTable& Table)
{
    TWorkbookFile file(FileName);
    lxw_worksheet* sheet = file.Sheet("ZoneInfo");
    for (int c = 0; c < Table.Headings.size(); ++c)
        file.Check(worksheet_write_string(sheet, 0, lxw_col_t(c), Utf8(Table.Headings.at(c)).constData(), nullptr));
    // Row 0 holds the headings, so the zone with Number 1 stands in Excel's row 2.
    lxw_row_t r = 1;
    for (const TZoneRow& row : Table.Rows) {
        file.Check(worksheet_write_number(sheet, r, 0, row.Number, nullptr));
        file.Check(worksheet_write_number(sheet, r, 1, row.Begin, nullptr));
        file.Check(worksheet_write_number(sheet, r, 2, row.End, nullptr));
        // Excel cells hold doubles, which keep whole counts exact up to 2 to the power 53.
        file.Check(worksheet_write_number(sheet, r, 3, double(row.Counts), nullptr));
        file.Check(worksheet_write_number(sheet, r, 4, row.HasRate ? row.CountRate : 0.0, nullptr));
        ++r;
    }
    worksheet_set_column(sheet, 0, 4, 12, nullptr);
    // Without this call the destructor would delete the temporary file and no workbook would
    // appear.
    file.Close();
}
