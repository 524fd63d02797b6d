// The text and Excel exports of a spectrum and of its zone table; the workbooks are read back with
// an independent reader (unzip and the XML of the sheets).
#include "SpectrumExport.h"

#include "DateTimeFormat.h"
#include "LSpectrum.h"
#include "LSpectrumZones.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Every channel gets a predictable count, (i * 37) % 1000, so a test can compute what an export
// must show. The last one adds 4000000000: 8191 * 37 = 303067 gives 67, so index 8191 holds
// 4000000067. That fits an unsigned 32-bit number but not a signed one, so an export that goes
// through int shows up there.
std::unique_ptr<TSpectrum> Spectrum8192()
{
    std::vector<std::uint32_t> counts(8192);
    for (std::size_t i = 0; i < counts.size(); ++i)
        counts[i] = std::uint32_t((i * 37) % 1000 + (i == 8191 ? 4000000000u : 0u));
    auto s = std::make_unique<TSpectrum>(counts.data(), 8192);
    // A date and a time add up to one number: whole days plus a fraction of a day. The workbook
    // test below expects these two parts in separate cells.
    s->SetMesDateTime(EncodeDate(2026, 12, 16) + EncodeTime(9, 5, 30, 0));
    s->SetLiveTime(1234.5);
    s->SetRealTime(1300.25);
    return s;
}

// Runs the external program unzip, which must be on the PATH; -p writes the entry's bare content
// to standard output. If the program or the entry is missing, the result is an empty string, and
// the callers notice it because the text they look for is not there.
QString ZipEntry(const QString& archive, const QString& entry)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, entry});
    unzip.waitForFinished(20000);
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

// -Z1 prints one entry name per line. The output ends with a line feed, so empty parts are skipped
// to keep a blank name out of the list.
QStringList ZipEntries(const QString& archive)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
    unzip.waitForFinished(20000);
    return QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The cells of a sheet's XML: reference -> value (shared strings resolved).
std::map<QString, QString> Cells(const QString& archive, const QString& sheet)
{
    // A cell refers to a shared string by its position, so the list must keep the order of the
    // file. The pattern below takes only plain items with a single text element.
    QStringList shared;
    const QString strings = ZipEntry(archive, QStringLiteral("xl/sharedStrings.xml"));
    static const QRegularExpression si(QStringLiteral("<si><t[^>]*>([^<]*)</t></si>"));
    for (auto m = si.globalMatch(strings); m.hasNext();)
        shared << m.next().captured(1);
    std::map<QString, QString> cells;
    // Captures the reference, the remaining attributes and the value, and steps over a formula if
    // there is one. A cell without a value does not match and is therefore absent from the map.
    static const QRegularExpression cell(QStringLiteral("<c r=\"([A-Z]+[0-9]+)\"([^>]*)>(?:<f>[^<]*</f>)?<v>([^<]*)</v></c>"));
    for (auto m = cell.globalMatch(ZipEntry(archive, sheet)); m.hasNext();) {
        const auto c = m.next();
        const bool isString = c.captured(2).contains(QStringLiteral("t=\"s\""));
        // For a cell marked t="s" the value is an index into the shared strings: 0 means the first
        // one. An index out of range gives an empty string.
        cells[c.captured(1)] = isString ? shared.value(c.captured(3).toInt()) : c.captured(3);
    }
    return cells;
}

} // namespace

// Five header lines and 8192 channel lines make 8197. Channel k, counted from 1, stands in lines[k
// + 4] and shows the count at index k - 1: lines[6] is channel 2 with 37.
TEST(TextExport, AnEightThousandChannelSpectrumGivesItsHeaderAndOneLinePerChannel)
{
    const auto s = Spectrum8192();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.txt"));
    SaveTextLines(file, SpectrumTextLines(*s, ViewerFormats()));
    QFile f(file);
    // Opened without the Text flag, so the carriage returns stay in the bytes and the line ends
    // themselves are checked.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    const QList<QByteArray> lines = bytes.split('\n');
    ASSERT_EQ(lines.size(), 8197 + 1); // the last CR LF ends the last line
    EXPECT_EQ(lines[0], "DATE=16-12-2026\r");
    EXPECT_EQ(lines[1], "TIME=09:05:30\r");
    EXPECT_EQ(lines[2], "TLIVE=1234.5\r");
    EXPECT_EQ(lines[3], "TREAL=1300.25\r");
    EXPECT_EQ(lines[4], "SPECTRTXT=8192\r");
    EXPECT_EQ(lines[5], "1\t0\r");
    EXPECT_EQ(lines[6], "2\t37\r");
    EXPECT_EQ(lines[8196], QByteArray("8192\t") + QByteArray::number(4000000000u + (8191 * 37) % 1000) + "\r");
}

// Two kinds of failure must end in the same exception: a folder that does not exist, and text that
// cannot be encoded over a file that is already there.
TEST(TextExport, AFileThatCannotBeWrittenIsAnErrorAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    EXPECT_THROW(SaveTextLines(dir.filePath(QStringLiteral("no/such/folder/s.txt")), {QStringLiteral("x")}),
                 EExportError);
    const QString file = dir.filePath(QStringLiteral("old.txt"));
    SaveTextLines(file, {QStringLiteral("old")});
    // A line the ANSI code page cannot hold fails before anything is written.
    EXPECT_THROW(SaveTextLines(file, {QStringLiteral("new"), QStringLiteral("\u4e2d")}), EExportError);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The line "new" could be encoded by itself, so finding "old" shows that a bad later line also
    // stops the earlier ones from reaching the file.
    EXPECT_EQ(f.readAll(), "old\r\n");
}

// The header takes rows 1 to 4 and the headings row 6, so channel k stands in row k + 6. Channel 1
// is in row 7 and channel 8192 in row 8198, which is also where the chart's ranges must end.
TEST(ExcelExport, TheSpectrumSheetHoldsTheHeaderCellsTheChannelTableAndOneChart)
{
    const auto s = Spectrum8192();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("spectrum.xlsx"));
    ExportSpectrumToExcel(file, *s);

    const QStringList entries = ZipEntries(file);
    EXPECT_TRUE(entries.contains(QStringLiteral("xl/worksheets/sheet1.xml")));
    // The pattern is anchored at both ends so that only the chart parts themselves count, not
    // entries whose names merely contain such a path.
    EXPECT_EQ(entries.filter(QRegularExpression(QStringLiteral("^xl/charts/chart[0-9]+\\.xml$"))).size(), 1);
    EXPECT_TRUE(ZipEntry(file, QStringLiteral("xl/workbook.xml")).contains(QStringLiteral("name=\"Spectrum\"")));

    const auto cells = Cells(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_EQ(cells.at("A1"), "Measuring date:");
    EXPECT_EQ(cells.at("B1"), QString::number(int(EncodeDate(2026, 12, 16))));
    EXPECT_EQ(cells.at("A2"), "Measuring time:");
    // The time is a fraction of a day: 09:05:30 is 32730 s, and 32730 / 86400 is about 0.37882. It
    // is compared with a tolerance because the sheet holds it as decimal text.
    EXPECT_NEAR(cells.at("B2").toDouble(), (9 * 3600 + 5 * 60 + 30) / 86400.0, 1e-9);
    EXPECT_EQ(cells.at("A3"), "Real time:");
    EXPECT_EQ(cells.at("B3"), "1300.25");
    EXPECT_EQ(cells.at("A4"), "Live time:");
    EXPECT_EQ(cells.at("B4"), "1234.5");
    EXPECT_EQ(cells.at("A6"), "Channel");
    EXPECT_EQ(cells.at("B6"), "Counts");
    // The first two channels, one in the middle and the last. GetChannel counts from 0, hence k -
    // 1 against the sheet's k.
    for (int k : {1, 2, 4096, 8192}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(cells.at(QStringLiteral("A%1").arg(k + 6)), QString::number(k));
        EXPECT_EQ(cells.at(QStringLiteral("B%1").arg(k + 6)), QString::number(s->GetChannel(k - 1)));
    }
    // Row 8199 would be a channel too many.
    EXPECT_EQ(cells.count(QStringLiteral("A8199")), 0u);

    const QString chart = ZipEntry(file, QStringLiteral("xl/charts/chart1.xml"));
    EXPECT_TRUE(chart.contains(QStringLiteral("<c:scatterChart>")));
    EXPECT_TRUE(chart.contains(QStringLiteral("Spectrum!$A$7:$A$8198")));
    EXPECT_TRUE(chart.contains(QStringLiteral("Spectrum!$B$7:$B$8198")));
    EXPECT_FALSE(chart.contains(QStringLiteral("<c:legend>")));
    // Nothing but the workbook: its temporary file was renamed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("spectrum.xlsx")});
}

namespace {

// Every channel holds 10 counts and both ends belong to a zone, so the sums are easy to derive:
// 100-119 is 20 channels and 200 counts, 300-309 gives 100, 500-502 gives 30.
std::unique_ptr<TSpectrum> SpectrumWithZones(double liveTime)
{
    std::vector<std::uint32_t> counts(1024, 10);
    auto s = std::make_unique<TSpectrum>(counts.data(), 1024);
    s->SetLiveTime(liveTime);
    for (auto [a, b] : {std::pair{100, 119}, {300, 309}, {500, 502}})
        s->AddZone(s->CreateZone(a, b), false);
    return s;
}

} // namespace

// Zones over the channel indexes 100-119, 300-309 and 500-502: listed as the status line and the
// text export number channels, from 1.
TEST(ZoneTable, RowsCountFromOneWithCountsAndRates)
{
    struct Row
    {
        double Live;
        QStringList Lines;
    };
    // A rate is counts divided by live time: 200 / 4 is shown as 50.00, while 200 / 3 does not end
    // and is shown with five decimals. A live time of 0 must give 0.00 instead of a division by
    // zero.
    const Row rows[] = {
        {4, {"Number\tBegin\tEnd\tCounts\tCount rate", "1\t101\t120\t200\t50.00", "2\t301\t310\t100\t25.00",
             "3\t501\t503\t30\t7.50"}},
        {3, {"Number\tBegin\tEnd\tCounts\tCount rate", "1\t101\t120\t200\t66.66667", "2\t301\t310\t100\t33.33333",
             "3\t501\t503\t30\t10.00"}},
        {0, {"Number\tBegin\tEnd\tCounts\tCount rate", "1\t101\t120\t200\t0.00", "2\t301\t310\t100\t0.00",
             "3\t501\t503\t30\t0.00"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Live);
        const auto s = SpectrumWithZones(row.Live);
        EXPECT_EQ(ZoneTableLines(BuildZoneTable(*s), ViewerFormats()), row.Lines);
    }
    // The window names the rate's unit; the files keep the bare headings above.
    EXPECT_EQ(ZoneListCaptions(BuildZoneTable(*SpectrumWithZones(4))),
              QStringList({"Number", "Begin", "End", "Counts", "Count rate, counts/s"}));
}

// The whole map is compared, so a cell too many fails as well as a missing or wrong one. The sheet
// holds the bare number, 7.5, where the text table shows 7.50.
TEST(ExcelExport, TheZoneSheetFillsOneRowPerZoneUnderTheHeadings)
{
    const auto s = SpectrumWithZones(4);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("zones.xlsx"));
    ExportZonesToExcel(file, BuildZoneTable(*s));
    EXPECT_TRUE(ZipEntry(file, QStringLiteral("xl/workbook.xml")).contains(QStringLiteral("name=\"ZoneInfo\"")));
    const auto cells = Cells(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    const std::map<QString, QString> expected = {
        {"A1", "Number"}, {"B1", "Begin"}, {"C1", "End"}, {"D1", "Counts"}, {"E1", "Count rate"},
        {"A2", "1"},      {"B2", "101"},   {"C2", "120"}, {"D2", "200"},    {"E2", "50"},
        {"A3", "2"},      {"B3", "301"},   {"C3", "310"}, {"D3", "100"},    {"E3", "25"},
        {"A4", "3"},      {"B4", "501"},   {"C4", "503"}, {"D4", "30"},     {"E4", "7.5"},
    };
    EXPECT_EQ(cells, expected);
}

TEST(ExcelExport, AWorkbookIsReadableAsAnyNewFileAndAReplacedOneKeepsItsPermissions)
{
    // The workbook was written through a private temporary file and came out 0600 while the text
    // export beside it was 0644: others of the lab could not open it.
    QTemporaryDir dir;
    const auto s = SpectrumWithZones(4);
    const QString plain = dir.filePath(QStringLiteral("plain.txt"));
    SaveTextLines(plain, {QStringLiteral("x")});
    const QString fresh = dir.filePath(QStringLiteral("fresh.xlsx"));
    ExportZonesToExcel(fresh, BuildZoneTable(*s));
    // Comparing with a text file made in the same folder lets the expected permissions follow the
    // umask of the process instead of a fixed mode.
    EXPECT_EQ(QFile::permissions(fresh), QFile::permissions(plain));

    const QString kept = dir.filePath(QStringLiteral("kept.xlsx"));
    ExportSpectrumToExcel(kept, *s);
    // Differs from the usual mode of a new file, so the second export cannot pass by simply giving
    // the default permissions again.
    const QFile::Permissions groupOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(kept, groupOnly));
    ExportSpectrumToExcel(kept, *s);
    // Qt also reports the rights of the current user in the User flags. They are masked out
    // because only the owner, group and other bits were set above.
    EXPECT_EQ(QFile::permissions(kept) & ~(QFile::ReadUser | QFile::WriteUser), groupOnly);
    // The three files are plain.txt, fresh.xlsx and kept.xlsx; hidden ones are listed too, so a
    // leftover under a dotted name would count.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3) << "no temporary file left";
}

TEST(ExcelExport, AWorkbookThatCannotBeWrittenIsAnErrorAndLeavesNothing)
{
    QTemporaryDir dir;
    const auto s = SpectrumWithZones(1);
    EXPECT_THROW(ExportSpectrumToExcel(dir.filePath(QStringLiteral("none/x.xlsx")), *s), EExportError);
    // Folders are listed as well, so the failed export must not have created "none" either. The
    // entries "." and ".." are left out because they would make any folder look non-empty.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}
