/*
 * Tests the N42 code from the bottom up. The value parsers for durations, date-times and counts
 * are called directly first, then the readers of the 2006 and 2011 editions run on XML from
 * N42Files.h or written in place, loaded from a stream, from a file or through the reader manager.
 * Output variables are mostly preset to a value no good answer gives, so a failed call is seen to
 * leave them alone. Channel indexes in the files start at 0, while calibrations are evaluated at
 * channels from 1 and spectra are selected from 1.
 */
#include "LN42SpectraReader.h"
#include "LN42Values.h"
#include "LN42v2SpectraReader.h"
#include "LReaderManager.h"

#include "BinaryStream.h"
#include "LCalibrated.h"
#include "LCalibratedNumbering.h"
#include "LSpectrum.h"
#include "MessageBox.h"
#include "N42Files.h"
#include "ReaderTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

using namespace testfiles;

namespace {

// For tests that need no file name. The stream is a local that ends with this call, so the reader
// must have taken all it needs by then.
template <typename TReader> std::shared_ptr<TReader> FromText(const QString& xml)
{
    TMemoryStream stream(Utf8(xml));
    return TAbstractSpectraReader::CreateFromStream<TReader>(stream);
}

TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return ComposeDateTime(EncodeDate(y, mo, d), EncodeTime(h, mi, s, ms));
}

// GetData fills a buffer of the largest size and returns how many channels the spectrum has;
// cutting the buffer to that number lets a test compare length and values in one step.
std::vector<std::uint32_t> Counts(const ISpectraReader& reader)
{
    std::vector<std::uint32_t> buffer(MaxChannels);
    buffer.resize(static_cast<std::size_t>(reader.GetData(buffer)));
    return buffer;
}

} // namespace

// Years and months are refused, as they have no fixed number of seconds, and so are signs and a
// fraction on hours. Blanks around the text are allowed. A unit given twice is added up: "PT5S5S"
// is 10. For a full case, "PT1H2M3.5S" is 3600 + 120 + 3.5 = 3723.5.
TEST(N42Values, Durations)
{
    const struct
    {
        const char* Text;
        double Seconds; // -1: does not parse
    } cases[] = {
        {"PT300S", 300},   {"PT1H2M3.5S", 3723.5},
        {"P1DT1S", 86401}, {" PT60.00S\n", 60},
        {"PT0.25S", 0.25}, {"P2D", 172800},
        {"P1Y", -1},       {"P1M", -1},
        {"-PT5S", -1},     {"PT", -1},
        {"P", -1},         {"PT5", -1},
        {"PT1.5H", -1},    {"300", -1},
        {"PT5S5S", 10},    {"PTS", -1},
    };
    for (const auto& c : cases) {
        // The start value equals the table's mark for failure, so the comparison below also proves
        // that a refused text leaves the output unchanged.
        double v = -1;
        const bool ok = n42::ParseDuration(c.Text, v);
        EXPECT_EQ(ok, c.Seconds >= 0) << c.Text;
        EXPECT_DOUBLE_EQ(v, c.Seconds) << c.Text;
    }
}

// Times as instruments write them: a duration or plain seconds, never anything else.
TEST(N42Values, TimesAsDurationsOrPlainSeconds)
{
    const struct
    {
        const char* Text;
        double Seconds; // -1: does not parse
    } cases[] = {
        {"PT977S", 977}, {"977", 977}, {" 841.42\n", 841.42}, {"1.5e3", 1500}, {"-5", -1},  {"abc", -1},
        {"", -1},        {"nan", -1},  {"inf", -1},           {"977 s", -1},   {"P1M", -1}, {"12,5", -1},
    };
    for (const auto& c : cases) {
        double v = -1;
        const bool ok = n42::ParseSeconds(c.Text, v);
        EXPECT_EQ(ok, c.Seconds >= 0) << c.Text;
        EXPECT_DOUBLE_EQ(v, c.Seconds) << c.Text;
    }
}

// The zone offset is checked for its form but not applied: 23:45:19-07:00 stays 23:45:19, while
// "+3" refuses the whole text. A date without a time and a day that does not exist, such as 30
// February, are refused as well.
TEST(N42Values, DateTimesKeepTheWallClockWritten)
{
    const struct
    {
        const char* Text;
        TDateTime Expected; // 0: does not parse
    } cases[] = {
        {"2003-11-22T23:45:19", At(2003, 11, 22, 23, 45, 19)},
        {"2003-11-22T23:45:19-07:00", At(2003, 11, 22, 23, 45, 19)},
        {"2011-07-12T14:30:05.25Z", At(2011, 7, 12, 14, 30, 5, 250)},
        {"2011-07-12T14:30:05.123456+03:00", At(2011, 7, 12, 14, 30, 5, 123)},
        {"2011-07-12", 0},
        {"2011-02-30T00:00:00", 0},
        {"2011-07-12T14:30:05+3", 0},
        {"12.07.2011 14:30", 0},
    };
    for (const auto& c : cases) {
        TDateTime v = 0;
        EXPECT_EQ(n42::ParseDateTime(c.Text, v), c.Expected != 0) << c.Text;
        // A tolerance of 1e-9 day is about 0.09 ms, fine enough to show that .123456 s is cut to
        // 123 ms. For refused texts it checks that the 0 is still there.
        EXPECT_NEAR(v, c.Expected, 1e-9) << c.Text;
    }
}

TEST(N42Values, CountsPlainAndCountedZeroes)
{
    EXPECT_EQ(n42::ParseCounts("0 5 7\n3", false, "f", "ChannelData"),
              (std::vector<std::uint32_t>{0, 5, 7, 3}));
    EXPECT_EQ(n42::ParseCounts("0 5 7\r\n3\n", false, "f", "ChannelData"),
              (std::vector<std::uint32_t>{0, 5, 7, 3}));
    // Counts may be written as real numbers and are rounded to the nearest whole one, so 2.6
    // becomes 3.
    EXPECT_EQ(n42::ParseCounts("1.0\t2.6 3E2", false, "f", "ChannelData"),
              (std::vector<std::uint32_t>{1, 3, 300}));
    // With counted zeroes, a 0 is followed by the length of its run: 5, then three zeros, 7, then
    // one zero, six channels from six numbers. With the flag off, as above, a 0 is an ordinary
    // count.
    EXPECT_EQ(n42::ParseCounts("5 0 3 7 0 1", true, "f", "ChannelData"),
              (std::vector<std::uint32_t>{5, 0, 0, 0, 7, 0}));
    EXPECT_EQ(n42::ParseCounts("4294967295", false, "f", "ChannelData"),
              (std::vector<std::uint32_t>{4294967295u}));
    // A single run may fill all 32768 channels; the rows below go one over, once with a longer run
    // and once with a 7 in front of a full one.
    EXPECT_EQ(n42::ParseCounts("0 32768", true, "f", "ChannelData").size(), 32768u);

    const struct
    {
        const char* Text;
        bool CountedZeroes;
        // A part of the message. The number in it counts values from 1, so the "x" in "1 x 3" is
        // number 2.
        const char* Reason;
    } bad[] = {
        {"1 x 3", false, "ChannelData value \"x\" (number 2) is not a count"},
        {"1 -2", false, "is not a count"},
        {"4294967296", false, "is not a count"},
        {"nan", false, "is not a count"},
        {"1 0", true, "ends with 0 without its number of zeros"},
        {"0 32769", true, "more than the 32768 channels"},
        {"7 0 32768", true, "more than the 32768 channels"},
    };
    for (const auto& c : bad) {
        try {
            n42::ParseCounts(c.Text, c.CountedZeroes, "f.n42", "ChannelData");
            ADD_FAILURE() << "accepted " << c.Text;
        } catch (const ESpectraReaderError& e) {
            EXPECT_TRUE(e.Message().contains("f.n42")) << e.what();
            EXPECT_TRUE(e.Message().contains(c.Reason)) << e.what();
        }
    }
}

TEST(N42SpectraReader, Edition2006TimesCountsAndNames)
{
    // The file name matters here: "name" and "shifer" both answer with it, without directory and
    // extension.
    QTemporaryDir dir;
    const QString path = Write(dir, "Survey.n42", Utf8(n42files::Edition2006()));
    const auto reader = TAbstractSpectraReader::CreateFromFile<TN42SpectraReader>(path);
    EXPECT_EQ(reader->GetSpectrumType(), stN42);
    double live = 0, real = 0;
    TDateTime start = 0;
    EXPECT_TRUE(reader->GetFloat("LiveTime", live));
    EXPECT_TRUE(reader->GetFloat("realtime", real));
    EXPECT_TRUE(reader->GetDateTime("measbegin", start));
    EXPECT_EQ(live, 3723.5);
    EXPECT_EQ(real, 3730);
    EXPECT_NEAR(start, At(2003, 11, 22, 23, 45, 19), 1e-9);
    EXPECT_EQ(Counts(*reader), (std::vector<std::uint32_t>{0, 5, 7, 3}));

    QString name, shifer, fileName;
    EXPECT_TRUE(reader->GetString("name", name));
    EXPECT_TRUE(reader->GetString("shifer", shifer));
    EXPECT_TRUE(reader->GetString("filename", fileName));
    EXPECT_EQ(name, "Survey");
    EXPECT_EQ(shifer, "Survey");
    EXPECT_EQ(fileName, path);
    int number = -3;
    EXPECT_FALSE(reader->GetInteger("number", number));
    // An odd start value shows that a key the format does not have leaves the output as it was.
    TDateTime prep = -3;
    EXPECT_FALSE(reader->GetDateTime("prepbegin", prep));
    EXPECT_EQ(prep, -3);

    // Plain seconds read as seconds; a time that is neither seconds nor a duration refuses the
    // file naming the element, never reads as 0 s.
    const auto plain = FromText<TN42SpectraReader>(n42files::Edition2006("1", "1 2", "977"));
    // The third argument of Edition2006 is the live time, so "977" has taken the place of the
    // duration.
    EXPECT_TRUE(plain->GetFloat("livetime", live));
    EXPECT_EQ(live, 977);
    for (const char* bad : {"P1M", "977 s", ""}) {
        try {
            FromText<TN42SpectraReader>(n42files::Edition2006("1", "1 2", bad));
            ADD_FAILURE() << "read " << bad;
        } catch (const ESpectraReaderError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("the LiveTime \"%1\"").arg(bad))) << e.what();
        }
    }
}

// A calibration given as points (channel index from 0, energy) is taken: a straight line through
// two, a parabola through three; points that do not read refuse the file.
TEST(N42SpectraReader, Edition2006PointCalibrations)
{
    // Swaps the Equation of the energy calibration for an ArrayXY. Both searches stop at the first
    // match, which is the energy one because it stands before the FWHM calibration. The ten counts
    // give indexes 0 to 9, so the points at index 9 lie on the last channel.
    const auto withPoints = [](const QString& points) {
        QString xml = n42files::Edition2006("1 2 3 4 5 6 7 8 9 10");
        const qsizetype from = xml.indexOf(QStringLiteral("<Equation"));
        const qsizetype to = xml.indexOf(QStringLiteral("</Equation>")) + int(std::strlen("</Equation>"));
        return xml.replace(from, to - from,
                           QStringLiteral(R"(<ArrayXY X="Channel" Y="Energy">%1</ArrayXY>)").arg(points));
    };
    const auto point = [](double x, double y) {
        return QStringLiteral("<PointXY><X>%1</X><Y>%2</Y></PointXY>").arg(x).arg(y);
    };
    const struct
    {
        const char* name;
        QString points;
        // The curve the points were taken from. For three points, 5 + 3i + 0.5i² gives 5 at 0, 25
        // at 4 and 72.5 at 9.
        std::function<double(double)> energy; // of the index
    } rows[] = {
        {"two points", point(0, 10) + point(9, 100), [](double i) { return 10 + 10 * i; }},
        {"three points", point(0, 5) + point(4, 25) + point(9, 72.5),
         [](double i) { return 5 + 3 * i + 0.5 * i * i; }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto reader = FromText<TN42SpectraReader>(withPoints(r.points));
        TClEnergy energy;
        reader->ReadEnergyCalibration(energy);
        // Index 3 is not among the given points, so the curve between them is checked too. The
        // calibration counts channels from 1, hence the i + 1 below.
        for (const double i : {0.0, 3.0, 9.0})
            EXPECT_NEAR(ChannelToEnergy(&energy, i + 1), r.energy(i), 1e-6) << i;
    }
    // As the other calibration elements, when the calibration is read.
    const auto damaged =
        FromText<TN42SpectraReader>(withPoints(point(0, 10) + "<PointXY><X>5</X><Y>ten</Y></PointXY>"));
    TClEnergy energy;
    EXPECT_THROW(damaged->ReadEnergyCalibration(energy), ESpectraReaderError);
}

// Points of several numbers each, as an Atomtex instrument writes them, tell no channel and energy:
// the spectrum opens with its counts, times and start and without an energy calibration, and the
// user is told once which element could not be read.
TEST(N42SpectraReader, Edition2006PointsOfSeveralNumbersOpenWithoutACalibration)
{
    // Takes the points as a flat list of X, Y, X, Y and so on, kept as text so that one coordinate
    // can hold several numbers. The id is a whole attribute with its leading space, or empty for
    // an element without one; the warning is expected to name the ID only when there is one.
    const auto pointsOf = [](const QStringList& xy, const QString& id) {
        QString points;
        for (qsizetype i = 0; i + 1 < xy.size(); i += 2)
            points += QStringLiteral("<PointXY><X>%1</X><Y>%2</Y></PointXY>").arg(xy[i], xy[i + 1]);
        QString xml = n42files::Edition2006("1 2 3 4 5 6 7 8 9 10");
        const qsizetype from = xml.indexOf(QStringLiteral("<Equation"));
        const qsizetype to = xml.indexOf(QStringLiteral("</Equation>")) + int(std::strlen("</Equation>"));
        xml.replace(from, to - from, QStringLiteral(R"(<ArrayXY X="Channel" Y="Energy">%1</ArrayXY>)").arg(points));
        return xml.replace(QStringLiteral(R"(<Calibration Type="Energy" EnergyUnits="keV">)"),
                           QStringLiteral(R"(<Calibration Type="Energy" EnergyUnits="keV"%1>)").arg(id));
    };
    const struct
    {
        const char* name;
        QString xml;
        const char* warning; // nullptr: a calibration read, without a word
    } rows[] = {
        {"Atomtex: every point 0 0", pointsOf({"0 0", "0 0", "0 0", "0 0"}, R"( ID="EnCal")"),
         R"((the Calibration of Type "Energy" with the ID "EnCal") gives its ArrayXY points as several numbers each )"
         R"((point 1: X "0 0", Y "0 0"))"},
        {"the second point of two numbers", pointsOf({"0", "10", "9 1", "100 2"}, ""),
         R"((the Calibration of Type "Energy") gives its ArrayXY points as several numbers each (point 2: X "9 1")"},
        {"points of one number each", pointsOf({"0", "10", "9", "100"}, ""), nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QTemporaryDir dir;
        const QString path = Write(dir, "atomtex.n42", Utf8(r.xml));
        // Set up before the file is opened, so that warnings given while the reader and the
        // spectrum are loading are recorded.
        TMessageRecorder recorder;
        const ISpectraReaderPtr reader = TReaderManager::GetSpectraReader(path);
        const std::unique_ptr<TSpectrum> spectrum = TSpectrum::Load(reader.get(), nullptr, path);
        EXPECT_EQ(spectrum->Size(), 10);
        EXPECT_EQ(spectrum->LiveTime(), 3723.5);
        EXPECT_EQ(spectrum->RealTime(), 3730);
        EXPECT_NEAR(spectrum->MesDateTime(), At(2003, 11, 22, 23, 45, 19), 1e-9);
        if (!r.warning) {
            EXPECT_TRUE(recorder.Messages().empty());
            // The good points are index 0 at 10 and index 9 at 100; channel 10 is index 9.
            EXPECT_NEAR(ChannelToEnergy(&spectrum->EnCLbr(), 10), 100, 1e-6);
            continue;
        }
        // Stops the row unless there is exactly one message, since the checks below read element
        // 0. The text must name both the file and the element.
        ASSERT_EQ(recorder.Messages().size(), 1u) << recorder.Texts().join(u'\n').toStdString();
        EXPECT_EQ(recorder.Messages()[0].Kind, TMsgKind::Warning);
        EXPECT_TRUE(recorder.Messages()[0].Text.contains(path));
        EXPECT_TRUE(recorder.Messages()[0].Text.contains(QString::fromUtf8(r.warning)))
            << recorder.Messages()[0].Text.toStdString();
        // Reads the calibration once more straight from the reader, after the message checks so
        // that it cannot affect them. Two outcomes count as no calibration: an empty object, or a
        // record whose LowCoeff[1] is 0.
        TClEnergy energy;
        reader->ReadEnergyCalibration(energy);
        EXPECT_TRUE(energy.Empty() || ModelRecordToFile(energy.ClEnRec()).LowCoeff[1] == 0);
    }
}

// Portal and multi-detector files of the 2006 edition hold their spectra deeper in each
// Measurement; every spectrum of every measurement is read, in document order, each with the times
// of the nearest element that gives them.
TEST(N42SpectraReader, Edition2006SpectraInsideSpectrumMeasurements)
{
    // Holds only a live time and counts. The start and the real time come from an enclosing
    // element, if one gives them.
    const auto spectrum = [](const char* id, const char* live, const char* counts) {
        return QStringLiteral("<Spectrum ID=\"%1\"><LiveTime>%2</LiveTime><ChannelData>%3</ChannelData>"
                              "</Spectrum>")
            .arg(id, live, counts);
    };
    // The first measurement gives its start and real time once, for A1 and A2 together. The second
    // is nested one level deeper and has no real time at any level, so B1 must not borrow the 10 s
    // of the first. No namespace is declared, and the reader must manage without one.
    const QString xml =
        "<N42InstrumentData><Measurement><SpectrumMeasurement><StartTime>2010-04-01T09:15:00</StartTime>"
        "<RealTime>PT10S</RealTime>" +
        spectrum("A1", "PT9S", "1 2") + spectrum("A2", "PT8S", "3 4 5") +
        "</SpectrumMeasurement></Measurement><Measurement><DetectorMeasurement><SpectrumMeasurement>"
        "<StartTime>2010-04-01T09:16:00</StartTime>" +
        spectrum("B1", "PT7S", "6") + "</SpectrumMeasurement></DetectorMeasurement></Measurement>"
        "</N42InstrumentData>";
    QTemporaryDir dir;
    const QString path = Write(dir, "portal.n42", Utf8(xml));
    // The manager gives the reader for one spectrum and for several.
    const ISpectraReaderPtr single = TReaderManager::GetSpectraReader(path);
    ASSERT_TRUE(single);
    // No spectrum has been selected, so the first one answers.
    EXPECT_EQ(Counts(*single), (std::vector<std::uint32_t>{1, 2}));
    const ISpectraReader2Ptr reader = TReaderManager::GetSpectraReader2(path);
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->GetSpectraCount(), 3);
    const struct
    {
        std::vector<std::uint32_t> counts;
        double live;
        // Empty when no enclosing element gives a real time: the key then answers false and the -1
        // set before the call stays.
        std::optional<double> real;
        TDateTime start;
    } rows[] = {{{1, 2}, 9, 10, At(2010, 4, 1, 9, 15, 0)},
                {{3, 4, 5}, 8, 10, At(2010, 4, 1, 9, 15, 0)},
                {{6}, 7, std::nullopt, At(2010, 4, 1, 9, 16, 0)}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        reader->SelectSpectrum(i + 1);
        EXPECT_EQ(Counts(*reader), rows[i].counts);
        double live = 0, real = -1;
        TDateTime start = 0;
        EXPECT_TRUE(reader->GetFloat("livetime", live));
        EXPECT_EQ(live, rows[i].live);
        EXPECT_EQ(reader->GetFloat("realtime", real), rows[i].real.has_value());
        EXPECT_EQ(real, rows[i].real.value_or(-1));
        EXPECT_TRUE(reader->GetDateTime("measbegin", start));
        EXPECT_NEAR(start, rows[i].start, 1e-9);
    }
    // Selection runs from 1 to the count, so 4 is the first number past the end.
    EXPECT_THROW(reader->SelectSpectrum(4), EListError);
}

TEST(N42SpectraReader, Edition2011SpectraMeasurementsAndSelection)
{
    QTemporaryDir dir;
    const QString path = Write(dir, "portal.n42", Utf8(n42files::TwoByTwo2011()));
    const auto reader = TAbstractSpectraReader::CreateFromFile<TN42v2SpectraReader>(path);
    EXPECT_EQ(reader->GetSpectrumType(), stN42v2);
    EXPECT_EQ(reader->GetSpectraCount(), 4);
    EXPECT_EQ(reader->GetTractType(), 1);

    // No selection yet: spectrum 1's counts and live time, no measurement keys.
    EXPECT_EQ(Counts(*reader), (std::vector<std::uint32_t>{1, 2, 3}));
    // The live time belongs to the spectrum and is there at once. The real time, start and name
    // belong to the measurement and answer only after a selection, so their start values must
    // survive until then.
    double live = 0, real = -1;
    TDateTime start = -1;
    QString name = "none", fileName;
    EXPECT_TRUE(reader->GetFloat("livetime", live));
    EXPECT_EQ(live, 299.8);
    EXPECT_FALSE(reader->GetFloat("realtime", real));
    EXPECT_FALSE(reader->GetDateTime("measbegin", start));
    EXPECT_FALSE(reader->GetString("name", name));
    EXPECT_EQ(name, "none");
    EXPECT_TRUE(reader->GetString("filename", fileName));
    EXPECT_EQ(fileName, path);

    struct TExpected
    {
        int Index;
        std::vector<std::uint32_t> Counts;
        double Live, Real;
        TDateTime Start;
        const char* ClassCode;
    };
    // Index 3 has the packed counts: "0 4 0 2 9" opens to six zeros and a 9. Its live time
    // PT59M59S is 3599 s and the real time PT1H is 3600 s. The start is written with +03:00 and
    // keeps its 15:00.
    const TExpected expected[] = {
        {2, {4, 5, 6, 7}, 299.7, 300.5, At(2011, 7, 12, 14, 30, 5, 250), "Foreground"},
        {3, {0, 0, 0, 0, 0, 0, 9}, 3599, 3600, At(2011, 7, 12, 15, 0, 0), "Background"},
        // Its id does not name its measurement; the measurement that holds it answers.
        {4, {8, 8}, 10, 3600, At(2011, 7, 12, 15, 0, 0), "Background"},
    };
    for (const TExpected& e : expected) {
        SCOPED_TRACE(e.Index);
        reader->SelectSpectrum(e.Index);
        EXPECT_EQ(Counts(*reader), e.Counts);
        EXPECT_TRUE(reader->GetFloat("livetime", live));
        EXPECT_TRUE(reader->GetFloat("realtime", real));
        EXPECT_TRUE(reader->GetDateTime("measbegin", start));
        QString shifer;
        EXPECT_TRUE(reader->GetString("name", name));
        EXPECT_TRUE(reader->GetString("shifer", shifer));
        EXPECT_DOUBLE_EQ(live, e.Live);
        EXPECT_DOUBLE_EQ(real, e.Real);
        EXPECT_NEAR(start, e.Start, 1e-9);
        // In this edition the name is the class code of the measurement, not the file name as in
        // the 2006 edition, and "shifer" gives the same.
        EXPECT_EQ(name, e.ClassCode);
        EXPECT_EQ(shifer, e.ClassCode);
    }
    // Numbers start at 1, so 0 is refused just like 5, the first one after the four spectra.
    EXPECT_THROW(reader->SelectSpectrum(0), EListError);
    EXPECT_THROW(reader->SelectSpectrum(5), EListError);
}

TEST(N42SpectraReader, MalformedDocumentsAreRefusedNamingFileAndReason)
{
    const QString spectrumWithBadCounts = n42files::Spectrum2011("S-1", "PT1S", "1 2 many");
    const struct
    {
        // Chooses which reader loads the text; the manager is left out, so a damaged text goes
        // straight to the reader that has to refuse it.
        bool Edition2011;
        QString Text;
        // A part of the message. "XML " stands for a text that is not well-formed, which includes
        // an empty file; the other reasons concern well-formed documents that lack an element or
        // hold bad counts. The row with 32769 counts is one over the limit.
        const char* Reason;
    } cases[] = {
        {false, "<N42InstrumentData><Measurement><Spectrum>", "XML "},
        {false, "", "XML "},
        {false, "<N42InstrumentData/>", "no Measurement element in N42InstrumentData"},
        {false, "<N42InstrumentData><Measurement/></N42InstrumentData>", "no Spectrum element"},
        {false, n42files::Edition2006("1 2 x"), "ChannelData value \"x\""},
        {false, n42files::Edition2006(QString("1 ").repeated(32769)), "more than the 32768 channels"},
        {true, "<RadInstrumentData><RadMeasurement/></RadInstrumentData>", "no Spectrum"},
        {true,
         n42files::Edition2011(
             n42files::Measurement2011("M-1", "Foreground", "", "", {spectrumWithBadCounts})),
         "ChannelData of spectrum 1 value \"many\""},
        {true, "<RadInstrumentData><RadMeasurement><Spectrum></RadMeasurement></RadInstrumentData>", "XML "},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const QString path = Write(dir, "bad.n42", Utf8(c.Text));
        try {
            if (c.Edition2011)
                TAbstractSpectraReader::CreateFromFile<TN42v2SpectraReader>(path);
            else
                TAbstractSpectraReader::CreateFromFile<TN42SpectraReader>(path);
            // Only the beginning is shown, as the row with too many counts is over 65000
            // characters long.
            ADD_FAILURE() << "accepted " << c.Text.left(80).toStdString();
        } catch (const ESpectraReaderError& e) {
            EXPECT_TRUE(e.Message().startsWith("Error reading spectrum file - " + path + ": ")) << e.what();
            EXPECT_TRUE(e.Message().contains(c.Reason)) << e.what();
        }
    }
}

TEST(N42SpectraReader, PrefixedElementsReadLikeUnprefixedOnes)
{
    // The prefix is bound to a made-up namespace, so elements have to be found by their local
    // names alone, whatever the prefix or namespace.
    const QString xml = R"(<n42:N42InstrumentData xmlns:n42="urn:x"><n42:Measurement><n42:Spectrum>
        <n42:LiveTime>PT5S</n42:LiveTime><n42:ChannelData>9 8</n42:ChannelData>
        </n42:Spectrum></n42:Measurement></n42:N42InstrumentData>)";
    const auto reader = FromText<TN42SpectraReader>(xml);
    double live = 0;
    EXPECT_TRUE(reader->GetFloat("livetime", live));
    EXPECT_EQ(live, 5);
    EXPECT_EQ(Counts(*reader), (std::vector<std::uint32_t>{9, 8}));
}
