/*
 * Checks TNivoSpectraReader on files with one spectrum: a text header of KEY=value lines, then
 * 32-bit counts. NativeFile turns a header and a list of counts into bytes, a reader is created
 * from them as a stream or a file, and ExpectKey compares its answers with table rows, picking the
 * getter by the type of the expected value. A getter's result tells whether the key is answered,
 * and it can be true while the caller's variable stays as it was, so variables are often preset to
 * a sentinel. Further tests cover comments, peak tables, channel limits and errors that must name
 * the file.
 */
#include "LNivoSpectraReader.h"

#include "BinaryStream.h"
#include "LMeasurementPoint.h"
#include "ReaderTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <variant>

using namespace testfiles;

namespace {

// Every key the current writer produces, in its order.
const QString CurrentHeader = QStringLiteral(
    "SHIFR=S-17\r\nNOMER=42\r\nTYPE=Soil survey\r\nCONFIGNAME=HPGe-1\r\n"
    "MEASBEGIN=05-03-21 10:20:30.5\r\nPREPBEGIN=01-03-21 08:00:00.0\r\nPREPEND=02-03-21 09:30:15.250\r\n"
    "TLIVE=3600,5\r\nTREAL=3700.25\r\nOPERATOR=Иванов\r\nGEOMETRY=Marinelli 1L\r\nDETECTOR=GC2018\r\n"
    "SETTYPE=Set A\r\nCONTTYPE=Box 5\r\nMATERIAL=Почва\r\nDISTANCE=25\r\nDETRADIUS=3.5\r\nAMPLIFICATION=1\r\n"
    "RAWMASS=1200;12\r\nPROBEMASS=800;8\r\nSAMPLEMASS=500.5;5\r\nRAWVOLUME=1100;11\r\nPROBEVOLUME=900;9\r\n"
    "SAMPLEVOLUME=250.0;2.5\r\n"
    "POINTOFMEASUREMENT={\"Name\":\"P1\",\"Position\":[{\"X\":1},{\"Y\":2},{\"Z\":3}],\"Side\":\"Top\"}\r\n"
    "FWHMCALIBRATIONFILE=fw.cal\r\nENERGYCALIBRATIONFILE=en.cal\r\nALPHA=opts\r\nCPS=12.5\r\n"
    "DOSERATE=0.12\r\nDDOSERATE=0.01\r\nNEUTRONFLUX=3.5\r\nLATITUDE=55.75\r\nLONGITUDE=37.62\r\n"
    "COMMENT=first\r\nsecond\r\nthird\r\nADD_Operator2=Smith\r\nADD_Lab=3\r\nCALC_Mode=fast\r\n"
    "CALC_Iter=4\r\nPEAKS=2\r\n1\t661.66\t1200\r\n2\t1460.8\t300\r\n");

// Keys of older files only.
const QString OlderHeader = QStringLiteral(
    "NOMER=x7\r\nDATE=05-03-01\r\nTIME=10:20:30\r\nOTDATE=01-03-01\r\nOTTIME=08:15:00\r\nR_I_D=10\r\n"
    "DISTANCE=25\r\nVOLUME=300.5\r\nWEIGHT=100 250,50\r\nDOSE=0.3\r\nTLIVE=\r\nCOMMENT=\r\n");

// A date-time answer (TDateTime itself is a double).
struct TDate
{
    // A type of its own lets std::visit in ExpectKey tell a date row from a plain number; a bare
    // TDateTime would be checked with GetFloat.
    TDateTime Value;
};
using TValue = std::variant<QString, int, double, TDate, std::monostate>;

struct TKeyCase
{
    const char* Key;
    TValue Expected; // std::monostate: not answered
};

// Time parts left out count as 0 and the last one is in milliseconds, so At(2021, 3, 1, 8) is
// 08:00:00.000 on 1 March 2021.
TDate At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return {ComposeDateTime(EncodeDate(y, mo, d), EncodeTime(h, mi, s, ms))};
}

// Asks the key with the getter of the expected value's type, starting from a sentinel.
void ExpectKey(const ISpectraReader& reader, const TKeyCase& c, const char* file)
{
    // Names the file and the key in a failure message, as the rows of several tables run through
    // the same checks.
    SCOPED_TRACE(std::string(file) + " key " + c.Key);
    const QString key = QString::fromLatin1(c.Key);
    std::visit(
        [&](const auto& expected) {
            using T = std::decay_t<decltype(expected)>;
            // The branch follows the alternative the row holds. A row whose expected value equals
            // the sentinel, such as livetime with -99.0 in the older file, means that the getter
            // returns true but does not write the variable.
            if constexpr (std::is_same_v<T, QString>) {
                QString v = "sentinel";
                EXPECT_TRUE(reader.GetString(key, v));
                EXPECT_EQ(v, expected);
            } else if constexpr (std::is_same_v<T, int>) {
                int v = -99;
                EXPECT_TRUE(reader.GetInteger(key, v));
                EXPECT_EQ(v, expected);
            } else if constexpr (std::is_same_v<T, double>) {
                double v = -99;
                EXPECT_TRUE(reader.GetFloat(key, v));
                EXPECT_DOUBLE_EQ(v, expected);
            } else if constexpr (std::is_same_v<T, TDate>) {
                TDateTime v = -99;
                EXPECT_TRUE(reader.GetDateTime(key, v));
                // TDateTime counts days, so 1e-9 is about 0.09 ms: room for rounding, yet fine
                // enough to tell one millisecond from the next.
                EXPECT_NEAR(v, expected.Value, 1e-9);
            } else {
                QString s = "sentinel";
                double d = -99;
                int i = -99;
                // None of the four getters may answer such a key. GetFloat and GetDateTime share
                // d, as TDateTime is a double, so one check of d covers both.
                EXPECT_FALSE(reader.GetString(key, s) || reader.GetFloat(key, d) ||
                             reader.GetInteger(key, i) || reader.GetDateTime(key, d));
                EXPECT_EQ(s, "sentinel");
                EXPECT_EQ(d, -99);
            }
        },
        c.Expected);
}

std::shared_ptr<TNivoSpectraReader> FromBytes(const Bytes& bytes)
{
    // The stream is gone when the function returns, so the reader must have taken what later
    // queries need while it was being created.
    TMemoryStream stream(bytes);
    return TAbstractSpectraReader::CreateFromStream<TNivoSpectraReader>(stream);
}

} // namespace

TEST(NivoSpectraReader, EveryKeyOfTheCurrentWriterInBothEncodings)
{
    // TLIVE=3600,5 is read with a decimal comma. The digits after the dot of a time count
    // milliseconds: 30.5 is 30 s and 5 ms, 15.250 is 15 s and 250 ms. A pair such as
    // RAWMASS=1200;12 answers rawmass with 1200 and drawmass with 12. AMPLIFICATION= stands in the
    // header, yet the key amplification is not answered.
    const TKeyCase cases[] = {
        {"shifer", QString("S-17")},
        {"number", 42},
        {"spetype", QString("Soil survey")},
        {"configname", QString("HPGe-1")},
        {"measbegin", At(2021, 3, 5, 10, 20, 30, 5)},
        {"prepbegin", At(2021, 3, 1, 8)},
        {"prepend", At(2021, 3, 2, 9, 30, 15, 250)},
        {"livetime", 3600.5},
        {"realtime", 3700.25},
        {"operator", QString("Иванов")},
        {"geometry", QString("Marinelli 1L")},
        {"detector", QString("GC2018")},
        {"settype", QString("Set A")},
        {"conttype", QString("Box 5")},
        {"material", QString("Почва")},
        {"distance", 25.0},
        {"detradius", 3.5},
        {"rawmass", 1200.0},
        {"drawmass", 12.0},
        {"probemass", 800.0},
        {"dprobemass", 8.0},
        {"samplemass", 500.5},
        {"dsamplemass", 5.0},
        {"rawvolume", 1100.0},
        {"drawvolume", 11.0},
        {"probevolume", 900.0},
        {"dprobevolume", 9.0},
        {"samplevolume", 250.0},
        {"dsamplevolume", 2.5},
        {"fwhmcalibrfile", QString("fw.cal")},
        {"encalibrfile", QString("en.cal")},
        {"alpha", QString("opts")},
        {"doserate", 0.12},
        {"ddoserate", 0.01},
        {"neutronflux", 3.5},
        {"latitude", 55.75},
        {"longitude", 37.62},
        {"comment", QString("first\r\nsecond\r\nthird")},
        {"tracttype", std::monostate{}},
        {"amplification", std::monostate{}},
    };
    for (const bool unicode : {false, true}) {
        const auto reader = FromBytes(NativeFile(CurrentHeader, {7, 8, 9}, unicode));
        EXPECT_EQ(reader->GetSpectrumType(), unicode ? stSPEX : stSpe);
        for (const TKeyCase& c : cases)
            ExpectKey(*reader, c, unicode ? ".spex" : ".spe");

        // The first entry shows that GetStrings appends to the caller's list and does not clear
        // it. The ADD_ and CALC_ prefixes are cut from the lines, while peak lines come back
        // whole, tabs included.
        QStringList additional{"kept"}, calc, peaks;
        reader->GetStrings("ADDITIONAL", additional);
        reader->GetStrings("customcalc", calc);
        reader->GetStrings("peaks", peaks);
        EXPECT_EQ(additional, (QStringList{"kept", "Operator2=Smith", "Lab=3"}));
        EXPECT_EQ(calc, (QStringList{"Mode=fast", "Iter=4"}));
        EXPECT_EQ(peaks, (QStringList{"1\t661.66\t1200", "2\t1460.8\t300"}));

        TMeasurementPoint point;
        reader->GetMeasurementPoint(point);
        EXPECT_EQ(point.Name(), "P1");
        EXPECT_EQ(point.Side(), "Top");
        EXPECT_EQ(point.Y(), 2);

        // Filled with a marker, so the entry after the third count shows that GetData writes no
        // further than the number it returns.
        std::vector<std::uint32_t> buffer(MaxChannels, 0xDEAD);
        EXPECT_EQ(reader->GetData(buffer), 3);
        EXPECT_EQ(buffer[2], 9u);
        EXPECT_EQ(buffer[3], 0xDEADu);
    }
}

TEST(NivoSpectraReader, OlderFilesKeys)
{
    // WEIGHT=100 250,50 gives 100, 250 and 50 for samplemass, rawmass and probemass in that order;
    // the comma separates fields here and is not a decimal sign. The two-digit year 01 means 2001.
    // VOLUME= and WEIGHT= supply no value for dsamplevolume and dsamplemass, so these stay
    // unanswered.
    const TKeyCase cases[] = {
        {"number", 0},                             // not a number: 0
        {"measbegin", At(2001, 3, 5, 10, 20, 30)}, // DATE= plus TIME=
        {"prepbegin", At(2001, 3, 1, 8, 15)},      // OTDATE= plus OTTIME=
        {"distance", 10.0},                        // R_I_D= before DISTANCE=
        {"samplevolume", 300.5},                   // VOLUME=
        {"dsamplevolume", std::monostate{}},
        {"samplemass", 100.0}, // WEIGHT= fields split at blanks and commas
        {"rawmass", 250.0},
        {"probemass", 50.0},
        {"dsamplemass", std::monostate{}},
        {"doserate", 0.3},      // DOSE=
        {"livetime", -99.0},    // empty value: answered, unchanged
        {"comment", QString()}, // empty comment
        {"prepend", std::monostate{}},
        {"spetype", std::monostate{}},
    };
    const auto reader = FromBytes(NativeFile(OlderHeader, {}, false));
    for (const TKeyCase& c : cases)
        ExpectKey(*reader, c, "older");
    // A file without a single count is valid: it loads, and GetData returns 0.
    std::vector<std::uint32_t> buffer(4);
    EXPECT_EQ(reader->GetData(buffer), 0);
}

// Keys are whole keys at the start of a line: a key that ends another key's name, or stands
// inside a value, is not found there.
TEST(NivoSpectraReader, KeysMatchOnlyAsWholeKeysAtLineStarts)
{
    // OTDATE= and OTTIME= stand before DATE= and TIME=, so a plain text search for the shorter key
    // would hit inside the longer one first.
    const QString header = QStringLiteral(
        "SETTYPE=Set A\r\nCONTTYPE=Box\r\nOTDATE=01-03-01\r\nOTTIME=08:15:00\r\nDATE=bad\r\n"
        "RAWVOLUME=1100;11\r\nX_SHIFR=wrong\r\nNOTE=see TLIVE=99\r\nCOMMENT=a\r\nTIME=12:00:00\r\n");
    const TKeyCase cases[] = {
        {"spetype", std::monostate{}},      // not "TYPE=" of "SETTYPE="
        {"samplevolume", std::monostate{}}, // not "VOLUME=" of "RAWVOLUME="
        {"livetime", std::monostate{}},     // not inside a value
        {"prepbegin", At(2001, 3, 1, 8, 15)},
    };
    QTemporaryDir dir;
    const QString path = Write(dir, "A17.spe", NativeFile(header, {1}, false));
    const auto reader = TAbstractSpectraReader::CreateFromFile<TNivoSpectraReader>(path);
    for (const TKeyCase& c : cases)
        ExpectKey(*reader, c, "whole keys");

    // "DATE=" that does not parse gives measurement start 0; without "DATE=" a file whose only
    // date is "OTDATE=" has no measurement start.
    TDateTime begin = -1;
    EXPECT_TRUE(reader->GetDateTime("measbegin", begin));
    EXPECT_EQ(begin, 0);
    const auto onlyOtDate = FromBytes(NativeFile("OTDATE=01-03-01\r\nOTTIME=08:15:00\r\n", {}, false));
    // Set back to the sentinel, because the call above left 0 in it and the next one must not
    // write at all.
    begin = -1;
    EXPECT_FALSE(onlyOtDate->GetDateTime("measbegin", begin));
    EXPECT_EQ(begin, -1);

    // Not X_SHIFR=: the sample code falls back to the file name.
    QString shifer, name, fileName;
    EXPECT_TRUE(reader->GetString("shifer", shifer));
    EXPECT_EQ(shifer, "A17");
    EXPECT_TRUE(reader->GetString("name", name));
    EXPECT_TRUE(reader->GetString("filename", fileName));
    EXPECT_EQ(name, "A17");
    EXPECT_EQ(fileName, path);
}

TEST(NivoSpectraReader, NumbersAndDatesThatDoNotParseLeaveTheValue)
{
    // The first four keys are answered with true although their values cannot be read, and the
    // variable keeps its value. SAMPLEVOLUME=250,0;2,5 fails in both fields, as a decimal comma is
    // not accepted in this pair, unlike in TLIVE=. 31 February and hour 25 are not carried over
    // into the next month or day. TREAL=1e3 does parse and gives 1000.
    const QString header =
        QStringLiteral("SAMPLEVOLUME=250,0;2,5\r\nDISTANCE=\r\nMEASBEGIN=31-02-21 10:00:00\r\n"
                       "PREPBEGIN=05-03-21 25:00:00\r\nTREAL=1e3\r\n");
    const auto reader = FromBytes(NativeFile(header, {}, true));
    for (const char* key : {"samplevolume", "dsamplevolume", "distance"}) {
        double v = -5;
        EXPECT_TRUE(reader->GetFloat(key, v)) << key;
        EXPECT_EQ(v, -5) << key;
    }
    for (const char* key : {"measbegin", "prepbegin"}) {
        TDateTime t = -5;
        EXPECT_TRUE(reader->GetDateTime(key, t)) << key;
        EXPECT_EQ(t, -5) << key;
    }
    double real = 0;
    EXPECT_TRUE(reader->GetFloat("realtime", real));
    EXPECT_EQ(real, 1000);
}

TEST(NivoSpectraReader, CommentEndsAtBlocksEmptyLinesAndTheLastLineBreak)
{
    struct TCase
    {
        QString Header;
        QString Comment;
    };
    // The comment runs on over further lines until an ADD_, CALC_ or PEAKS= line, an empty line or
    // the end of the header. Its lines are joined with CR LF even if the file has lone LF breaks.
    const TCase cases[] = {
        {"COMMENT=one\r\ntwo\r\nADD_X=1\r\n", "one\r\ntwo"},
        {"COMMENT=one\r\ntwo\r\n\r\nthree\r\n", "one\r\ntwo"},
        {"COMMENT=one\r\nCALC_A=1\r\n", "one"},
        {"COMMENT=one\r\nPEAKS=0\r\n", "one"},
        {"COMMENT=one\r\ntwo", "one"},        // a last line without a line break is not part of it
        {"COMMENT=only", "only"},             // the value itself runs to the end of the header
        {"COMMENT=lf\nline\n", "lf\r\nline"}, // lone LF line breaks read too
    };
    for (const TCase& c : cases) {
        const auto reader = FromBytes(NativeFile(c.Header, {}, false));
        QString comment = "sentinel";
        EXPECT_TRUE(reader->GetString("comment", comment)) << c.Header.toStdString();
        EXPECT_EQ(comment, c.Comment) << c.Header.toStdString();
    }
}

TEST(NivoSpectraReader, PeaksTableEndsWithTheHeader)
{
    // PEAKS=5 announces five lines but only two follow; the reader returns those two and neither
    // fails nor pads the list.
    const auto reader = FromBytes(NativeFile("PEAKS=5\r\na\r\nb\r\n", {}, false));
    QStringList peaks;
    reader->GetStrings("peaks", peaks);
    EXPECT_EQ(peaks, (QStringList{"a", "b"}));
}

TEST(NivoSpectraReader, CountsUpTo32768ChannelsAndStrayBytes)
{
    std::vector<std::uint32_t> full(MaxChannels);
    // The counts reach 32767 * 3 = 98301, more than 16 bits hold, so a reader that narrowed them
    // would be noticed.
    for (std::size_t i = 0; i < full.size(); ++i)
        full[i] = static_cast<std::uint32_t>(i * 3);
    Bytes bytes = NativeFile("SHIFR=F\r\n", full, false);
    bytes.push_back(std::byte{1}); // stray bytes after the last whole count
    bytes.push_back(std::byte{2});
    // Ten entries longer than the spectrum, so a write past the last channel would replace a 7.
    std::vector<std::uint32_t> buffer(MaxChannels + 10, 7);
    EXPECT_EQ(FromBytes(bytes)->GetData(buffer), MaxChannels);
    EXPECT_EQ(buffer[MaxChannels - 1], static_cast<std::uint32_t>((MaxChannels - 1) * 3));
    EXPECT_EQ(buffer[MaxChannels], 7u);

    // Zero bytes among the counts do not end them.
    EXPECT_EQ(FromBytes(NativeFile("", {0, 0, 5}, true))->GetData(buffer), 3);
    EXPECT_EQ(buffer[2], 5u);
}

TEST(NivoSpectraReader, MoreThan32768ChannelsAreRefusedNamingTheFile)
{
    QTemporaryDir dir;
    const QString path =
        Write(dir, "big.spe", NativeFile("SHIFR=B\r\n", std::vector<std::uint32_t>(MaxChannels + 1), false));
    try {
        // One channel over the limit is refused while the file loads, before a caller can ask for
        // counts with a buffer of MaxChannels entries.
        TAbstractSpectraReader::CreateFromFile<TNivoSpectraReader>(path);
        FAIL() << "32769 channels accepted";
    } catch (const ESpectraReaderError& e) {
        EXPECT_TRUE(e.Message().startsWith("Error reading spectrum file - " + path)) << e.what();
        EXPECT_TRUE(e.Message().contains("32769 channels")) << e.what();
    }
}

TEST(NivoSpectraReader, StreamIsReadFromItsFirstByte)
{
    TMemoryStream stream(NativeFile("SHIFR=\r\nGEOMETRY=G\r\n", {4, 5}, true));
    // Creation must go back to the start of the stream; from byte 7 on, the header would lack its
    // beginning.
    stream.Seek(7);
    const auto reader = TAbstractSpectraReader::CreateFromStream<TNivoSpectraReader>(stream);
    // The name and the sample code are preset to other text, so the empty answers below must have
    // been written by the reader.
    QString geometry, name = "x", shifer = "y";
    EXPECT_TRUE(reader->GetString("geometry", geometry));
    EXPECT_EQ(geometry, "G");
    EXPECT_TRUE(reader->GetString("name", name));
    EXPECT_TRUE(reader->GetString("shifer", shifer));
    EXPECT_EQ(name, "");
    EXPECT_EQ(shifer, ""); // empty SHIFR= falls back to the (empty) stream name

    // A single byte is refused with an exception and not taken for an empty spectrum.
    TMemoryStream oneByte(ToBytes("S"));
    EXPECT_THROW(TAbstractSpectraReader::CreateFromStream<TNivoSpectraReader>(oneByte), ESpectraReaderError);
}

TEST(NivoSpectraReader, MalformedPointOfMeasurementNamesTheFile)
{
    QTemporaryDir dir;
    const QString path =
        Write(dir, "pom.spe", NativeFile("POINTOFMEASUREMENT={\"Name\":\"P\"}\r\n", {1}, false));
    // Loading stands outside the try block because it must succeed: the malformed value is
    // reported only when the point is asked for.
    const auto reader = TAbstractSpectraReader::CreateFromFile<TNivoSpectraReader>(path);
    TMeasurementPoint point;
    try {
        reader->GetMeasurementPoint(point);
        FAIL() << "a point without position was accepted";
    } catch (const ESpectraReaderError& e) {
        EXPECT_TRUE(e.Message().contains(path)) << e.what();
        EXPECT_TRUE(e.Message().contains("POINTOFMEASUREMENT")) << e.what();
    }
}
