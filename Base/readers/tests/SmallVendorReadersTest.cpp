// The Interceptor, plain-text, ASCII-report, TriCarb and XIA readers and the readers of formats
// this system cannot read (Atomtex, Progress): files as the instruments write them, detected and
// loaded through the reader manager.

#include "LASCIISpectraReader.h"
#include "LInterceptorSpectraReader.h"
#include "LReaderManager.h"
#include "LTriCarbSpectraReader.h"
#include "LTxtSpectraReader.h"
#include "LVendorText.h"
#include "LXIASpectraReader.h"
#include "VendorFiles.h"

#include "DateTimeFormat.h"
#include "LCalibrated.h"
#include "LCalibratedNumbering.h"
#include "LSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>

using vendorfiles::TBytes;

namespace {

// Every line ends in CRLF, the last one included, so splitting the result on CRLF gives one empty
// piece at the end. The "cut short" report case counts on that piece.
QString Lines(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Rising, distinct counts make a dropped, doubled or shifted channel show up in a comparison:
// Ramp(100, 16) gives 100 to 115.
std::vector<std::uint32_t> Ramp(std::uint32_t from, std::size_t n)
{
    std::vector<std::uint32_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = from + static_cast<std::uint32_t>(i);
    return v;
}

QString Interceptor(const QString& length, const QString& start, const QString& calib, int countLines)
{
    QStringList l = {"Instrument   : identiFINDER 2", "Length       : " + length,
                     "Starttime    : " + start,       "Livetime     : 299.5",
                     "Realtime     : 300.25",         "CalibCoeff   : " + calib,
                     "Comment      : Field survey 7", "SpectrumText :"};
    for (int k = 0; k < countLines; ++k) {
        QStringList w;
        for (int i = 1; i <= 8; ++i)
            w << QString::number(8 * k + i);
        l << w.join(u',');
    }
    return Lines(l);
}

// The two energies are fixed at 10 and 330 keV while the channel count follows `counts`, so the
// slope a reader derives depends on how many counts are passed. Counts are printed right-aligned
// in columns ten characters wide, and the refusal test relies on that width when it damages one of
// them.
QString AsciiReport(const std::vector<std::uint32_t>& counts, const QString& fwhm)
{
    QStringList l = {
        "File name: u12.txt",
        "Origin and date: Lab 2 15.03.2012",
        "Sample: Uranium oxide 12      Origin: Plant 3",
        "Declared enrichment: 4.4 %   Origin: Batch 7",
        "Description: pellet",
        QStringLiteral(u"Detector: NaI 3x3     Crystal area (cmІ): 45.6"),
        "FWHM at " + fwhm + "      Crystal thickness (cm): 7.6",
        QString("Number of channels: %1      Live/real counting times(s): 3600/3700").arg(counts.size()),
        QString("Energy of channel 1 (keV): 10.0     Energy of channel %1 (keV): 330.0").arg(counts.size())};
    QString line;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        line += QString::asprintf("%10u", counts[i]);
        // A line closes after its eighth count or at the very last count, so 16 counts make two
        // full lines with no empty third, and an incomplete last line is still written.
        if (i % 8 == 7 || i + 1 == counts.size()) {
            l << line;
            line.clear();
        }
    }
    return Lines(l);
}

// The values after COUNTS repeat 0 to 49. The expected `tricarb` vector follows the same rule, so
// the two must change together.
QString TriCarb(int countLines)
{
    QStringList l = {"Sample: 12", "CTime=120.5,Min", "Protocol 3", "Counted 15-Mar-12", "COUNTS"};
    for (int i = 0; i < countLines; ++i)
        l << QString::number(i % 50);
    return Lines(l);
}

struct TFile
{
    QString Name;
    std::vector<std::byte> Bytes;
};

// The text goes to disk in the codec's default ANSI encoding, so the Cyrillic strings in the cases
// come back equal only if that encoding can hold them.
TFile Text(const QString& name, const QString& text)
{
    const QByteArray b = TTextCodec::DefaultAnsi().Encode(text);
    std::vector<std::byte> bytes(static_cast<std::size_t>(b.size()));
    std::memcpy(bytes.data(), b.constData(), bytes.size());
    return {name, bytes};
}

// A bare array of 32-bit values: count i sits at byte 4 * i, with nothing in front of it that
// tells the number of channels.
TFile Binary(const QString& name, const std::vector<std::uint32_t>& counts)
{
    TBytes b;
    for (std::size_t i = 0; i < counts.size(); ++i)
        b.Put<std::uint32_t>(4 * i, counts[i]);
    return {name, b.Data()};
}

// An empty optional means the file does not give that value: the reader must return false and
// leave the caller's variable as it was. An empty text in `strings` stands for the full path of
// the opened file, which is known only once the temporary directory exists.
struct TCase
{
    const char* name;
    std::vector<TFile> files; // the first is the one opened
    TSpType type;
    std::vector<std::uint32_t> counts;
    std::optional<double> live, real; // s
    std::optional<TDateTime> begin;
    // 1 for a straight line, 0 where the reader finds no scale in the file; the coefficients are
    // then both expected to be zero.
    int lowPow;
    std::array<double, 2> coeff; // keV, keV per channel
    std::vector<std::pair<const char*, QString>> strings;
};

TEST(SmallVendorReaders, ReadWhatInstrumentsWriteThroughTheManager)
{
    const TDateTime start = EncodeDate(2012, 3, 15) + EncodeTime(10, 22, 5, 0);
    std::vector<std::uint32_t> interceptorCounts = Ramp(1, 20);
    const std::vector<std::uint32_t> report = Ramp(100, 16);
    std::vector<std::uint32_t> tricarb(TTriCarbSpectraReader::Channels);
    for (std::size_t i = 0; i < tricarb.size(); ++i)
        tricarb[i] = static_cast<std::uint32_t>(i % 50);
    // Zero and 4294967295, the largest 32-bit value, stand in the middle, so counts read as signed
    // numbers or a zero taken for the end of the data would fail the comparison.
    const std::vector<std::uint32_t> xia = {7, 0, 4294967295u, 12, 1};
    // Some expectations are derived. Length 20 cuts the 24 listed Interceptor counts to 1 to 20,
    // and pads a single line of eight with twelve zeros. The ASCII report's slope is (330 - 10) /
    // 16 = 20 keV per channel. XIA times come from the companion's clock times: 10:15:30 to
    // 11:15:31 is 3601 s, used for both live and real time, and without an end line both are 0.
    const TCase cases[] = {
        {"Interceptor: 20 channels from three lines of eight",
         {Text("i.txt", Interceptor("20", "15.03.2012 10:22:05", "a=0 b=1 c=0.5", 3))},
         stInterceptor,
         interceptorCounts,
         299.5,
         300.25,
         start,
         1,
         {0, 0.5},
         {{"comment", "Field survey 7"}, {"name", "i"}}},
        {"Interceptor: short counts block, calibration without c=",
         {Text("j.dat", Interceptor("20", "", "0.5", 1))},
         stInterceptor,
         {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         299.5,
         300.25,
         std::nullopt,
         0,
         {0, 0},
         {}},
        {"plain text: month name, comma decimal, table of four",
         {Text("t.txt", Lines({"DEVICE=MKS", "DATE=15-Mar-2012", "TIME=10:22:05", "TLIVE=299,5",
                               "TREAL=300.25", "SPECTRTXT=4", "0 7", "1\t8", "2 9", "3 4294967295"}))},
         stTXT,
         {7, 8, 9, 4294967295u},
         299.5,
         300.25,
         start,
         0,
         {0, 0},
         {{"filename", ""}}},
        {"plain text: Russian date, more channels announced than listed, no times",
         {Text("r.txt", Lines({QStringLiteral(u"DATE=15 марта 2012"), "SPECTRTXT=4096", "0 5", "", "2 6"}))},
         stTXT,
         {5, 0},
         std::nullopt,
         std::nullopt,
         EncodeDate(2012, 3, 15),
         0,
         {0, 0},
         {}},
        {"ASCII report",
         {Text("u12.txt", AsciiReport(report, "185.7 keV: 12.5"))},
         stASCI,
         report,
         3600,
         3700,
         std::nullopt,
         1,
         {10, 20},
         {{"name", "Uranium oxide 12"},
          {"shifer", "Uranium oxide 12"},
          {"comment",
           QStringLiteral(u"Origin and date: Lab 2 15.03.2012\r\nDeclared enrichment: 4.4 %\r\n"
                          u"Description: pellet\r\nDetector: NaI 3x3\r\nCrystal area (cmІ): 45.6\r\n"
                          u"Crystal thickness (cm): 7.6")}}},
        {"TriCarb",
         {Text("c.txt", TriCarb(TTriCarbSpectraReader::Channels))},
         stTriCarb,
         tricarb,
         120.5,
         120.5,
         std::nullopt,
         0,
         {0, 0},
         {{"comment", "CTime=120.5,Min,Protocol 3,Counted 15-Mar-12"}}},
        {"XIA with its companion file",
         {Binary("x.mca", xia), Text("x.ifm", Lines({"XIA spectrum information", "Run start time: 10:15:30",
                                                     "Run end: 11:15:31"}))},
         stXIA,
         xia,
         3601,
         3601,
         std::nullopt,
         0,
         {0, 0},
         {{"name", "x"}}},
        {"XIA companion of two lines",
         {Binary("y.MCA", {1, 2}),
          Text("y.ifm", Lines({"XIA spectrum information", "Run start time: 10:15:30"}))},
         stXIA,
         {1, 2},
         0,
         0,
         std::nullopt,
         0,
         {0, 0},
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case keeps a companion file of one case from being found by the
        // next.
        QTemporaryDir dir;
        QString path;
        for (const TFile& f : c.files) {
            const QString p = vendorfiles::WriteFile(dir, f.Name, f.Bytes);
            // Only the first file's path is kept; later files are companions that the reader has
            // to find beside it by itself.
            if (path.isEmpty())
                path = p;
        }
        EXPECT_EQ(TReaderManager::DetectFile(path), c.type);
        const ISpectraReaderPtr reader = TReaderManager::GetSpectraReader(path);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->GetSpectrumType(), c.type);
        std::vector<std::uint32_t> buffer(MaxChannels + 1);
        // The returned number says how much of the oversized buffer is spectrum. It is asserted,
        // since comparing the counts makes sense only when the sizes agree.
        ASSERT_EQ(reader->GetData(buffer), static_cast<int>(c.counts.size()));
        EXPECT_TRUE(std::equal(c.counts.begin(), c.counts.end(), buffer.begin()));
        for (const auto& [key, expected] : {std::pair{"livetime", c.live}, std::pair{"realtime", c.real}}) {
            // -1 is no possible duration, so it shows whether a reader that reports a missing time
            // also left the variable alone.
            double v = -1;
            EXPECT_EQ(reader->GetFloat(key, v), expected.has_value()) << key;
            EXPECT_DOUBLE_EQ(v, expected.value_or(-1)) << key;
        }
        TDateTime t = -1;
        EXPECT_EQ(reader->GetDateTime("measbegin", t), c.begin.has_value());
        // The tolerance is in days: 1e-8 is about 0.9 ms, enough for the rounding of a date plus a
        // time of day.
        EXPECT_NEAR(t, c.begin.value_or(-1), 1e-8);
        TClEnergy energy;
        reader->ReadEnergyCalibration(energy);
        // The file's scale, over the channel index from 0, once turned back from the spectrum's
        // channel numbers.
        const TClEnRec file = ModelRecordToFile(energy.ClEnRec());
        EXPECT_EQ(file.LowPow, c.lowPow);
        EXPECT_NEAR(file.LowCoeff[0], c.coeff[0], 1e-12);
        EXPECT_NEAR(file.LowCoeff[1], c.coeff[1], 1e-12);
        for (const auto& [key, expected] : c.strings) {
            QString v;
            EXPECT_TRUE(reader->GetString(key, v)) << key;
            EXPECT_EQ(v, QString(expected).isEmpty() ? path : expected) << key;
        }
        // The spectrum model takes every one of them whole.
        const std::unique_ptr<TSpectrum> spectrum = TSpectrum::Load(reader.get(), nullptr, path);
        EXPECT_EQ(spectrum->Size(), static_cast<int>(c.counts.size()));
        // The last channel is where a count lost or added at the end would show.
        EXPECT_EQ(spectrum->GetChannel(spectrum->Size() - 1), c.counts.back());
    }
}

TEST(SmallVendorReaders, AsciiReportWidthCalibrationFromItsFwhmLine)
{
    const std::vector<std::uint32_t> counts = Ramp(1, 8);
    const TClFw untouched;
    for (const auto& [fwhm, slope] :
         {std::pair{QString("185.7 keV: 12.5"), std::optional<double>(12.5 / std::sqrt(185.7))},
          std::pair{QString("0 keV: 12.5"), std::optional<double>()}}) {
        SCOPED_TRACE(fwhm.toStdString());
        QTemporaryDir dir;
        const TFile f = Text("a.txt", AsciiReport(counts, fwhm));
        const ISpectraReaderPtr reader =
            TReaderManager::GetSpectraReader(vendorfiles::WriteFile(dir, f.Name, f.Bytes));
        TClFw width;
        reader->ReadFWHMCalibration(width);
        EXPECT_EQ(width.Power(), slope ? 1 : untouched.Power());
        EXPECT_DOUBLE_EQ(width.Coeff()[1], slope.value_or(untouched.Coeff()[1]));
        // Checked for both lines, so it also relies on a default calibration having a zero
        // constant term.
        EXPECT_DOUBLE_EQ(width.Coeff()[0], 0);
    }
}

// Each case must fail with ESpectraReaderError; an exception of another type leaves the test body
// and fails it. The message has to contain the full path and the part that tells the user where to
// look.
TEST(SmallVendorReaders, RefuseWhatTheyCannotReadNamingFileAndLine)
{
    struct TBad
    {
        const char* name;
        TFile file;
        const char* message; // a part of the error message
    };
    std::vector<std::uint32_t> report = Ramp(1, 16);
    QString brokenReport = AsciiReport(report, "185.7 keV: 12.5");
    // Count 13 becomes "1x3" with one space fewer before it, so the column keeps its ten
    // characters and the only thing wrong is the number itself.
    brokenReport.replace("        13", "       1x3");
    // The cut-short report drops its last two CRLF sections, the empty tail and the second line of
    // counts, which leaves 8 of 16. The oversized XIA file holds MaxChannels + 1 = 32769 counts.
    const TBad cases[] = {
        {"Interceptor without a length", Text("a.txt", Interceptor("many", "", "", 1)), "Length"},
        {"Interceptor start that is no date", Text("b.txt", Interceptor("8", "2012-03-15", "", 1)), "line 3"},
        {"Interceptor of too many channels", Text("c.txt", Interceptor("40000", "", "", 1)),
         "40000 channels"},
        {"plain text count that is no number", Text("d.txt", Lines({"SPECTRTXT=2", "0 5", "1 five"})),
         "line 3"},
        {"plain text time that is no time",
         Text("e.txt", Lines({"DATE=15.03.2012", "TIME=noon", "SPECTRTXT=1", "0 5"})), "line 2"},
        {"ASCII report count that is no number", Text("f.txt", brokenReport), "1x3"},
        {"ASCII report cut short", Text("g.txt", AsciiReport(report, "1 keV: 1").section("\r\n", 0, -3)),
         "counts end after 8 of 16"},
        {"ASCII report without times", Text("h.txt", Lines({"Number of channels: 1", "Energy", "Energy"})),
         "it lacks the label \"Live/real counting times(s)\""},
        {"ASCII report with one Energy label",
         Text("h.txt", Lines({"Number of channels: 1", "Live/real counting times(s): 1/1", "Energy: 5"})),
         "it lacks a second label \"Energy\" (the heading of the counts)"},
        {"TriCarb counting time that is no number", Text("i.txt", Lines({"CTime=long,Min", "COUNTS"})),
         "line 1"},
        {"TriCarb cut short", Text("j.txt", TriCarb(3999)), "3999 of 4000"},
        {"XIA without its companion", Binary("k.mca", {1}), "k.ifm"},
        {"XIA of too many counts", Binary("l.mca", std::vector<std::uint32_t>(MaxChannels + 1)),
         "32769 counts"},
        {"XIA beside an empty companion", Binary("n.mca", {1, 2}), "n.ifm is empty"},
    };
    for (const TBad& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = vendorfiles::WriteFile(dir, c.file.Name, c.file.Bytes);
        // The companion is chosen by the first letter of the file name. "l" needs one so that
        // loading gets as far as the count limit instead of stopping at a missing companion, and
        // "n" needs an empty one. A new case whose name starts with either letter gets that
        // companion too.
        if (c.file.Name.startsWith(u'l'))
            vendorfiles::WriteText(dir, "l.ifm", "info\r\n");
        if (c.file.Name.startsWith(u'n'))
            vendorfiles::WriteText(dir, "n.ifm", "");
        try {
            TReaderManager::GetSpectraReader(path);
            ADD_FAILURE() << "the file was taken";
        } catch (const ESpectraReaderError& e) {
            EXPECT_TRUE(e.Message().contains(path)) << e.what();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message))) << e.what();
        }
    }
}

// Detection and loading are separate steps here: the type is still reported, while both loading
// entry points tried on the Atomtex file must throw instead of returning a reader.
TEST(SmallVendorReaders, AtomtexAndProgressFilesAreRecognisedAndRefusedAsUnavailable)
{
    QTemporaryDir dir;
    const QString ats = vendorfiles::WriteText(dir, "m.ats", "[Spectrum]\r\nChannels=1024\r\n");
    const QString amp = vendorfiles::WriteText(dir, "m.spc", "SF9 spectrum");
    EXPECT_EQ(TReaderManager::DetectFile(ats), stATS);
    EXPECT_EQ(TReaderManager::DetectFile(amp), stAmp);
    for (const auto& load : std::initializer_list<std::function<void()>>{
             [&] { TReaderManager::GetSpectraReader(ats); }, [&] { TReaderManager::GetSpectraReader2(ats); },
             [&] { TReaderManager::GetSpectraReader(amp); }}) {
        try {
            load();
            ADD_FAILURE() << "a reader was returned";
        } catch (const ESpectraReaderError& e) {
            EXPECT_TRUE(e.Message().contains("not available on this system")) << e.what();
            EXPECT_TRUE(e.Message().contains(dir.path())) << e.what();
        }
    }
}

TEST(SmallVendorReaders, DatesAsReportsPrintThem)
{
    const TDateTime d = EncodeDate(2012, 3, 15);
    // Day first, year first and month-name first are all accepted, with names in English, German
    // and Russian, short or full. Surrounding spaces are ignored and the two-digit year 12 means
    // 2012. A day the month does not have, an unknown month name, a missing year and empty text
    // give no date.
    const std::pair<const char16_t*, std::optional<TDateTime>> cases[] = {
        {u"15.03.2012", d},
        {u"15/03/2012", d},
        {u"15-03-2012", d},
        {u"2012-03-15", d},
        {u"15-Mar-2012", d},
        {u"15 MAR 2012", d},
        {u"Mar 15 2012", d},
        {u"15 March 2012", d},
        {u"15.Mär.2012", d},
        {u"15 Mrz 2012", d},
        {u"15 марта 2012", d},
        {u"15 мар 2012", d},
        {u"15-Sept-2012", EncodeDate(2012, 9, 15)},
        {u" 15.03.12 ", d},
        {u"31.02.2012", std::nullopt},
        {u"15 Foo 2012", std::nullopt},
        {u"15.03", std::nullopt},
        {u"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(QString::fromUtf16(text).toStdString());
        // Compared without a tolerance: the parser must give exactly the value EncodeDate gives,
        // with no time of day added.
        EXPECT_EQ(ParseVendorDate(QString::fromUtf16(text)), expected);
    }
}

} // namespace
