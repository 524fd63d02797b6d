/*
 * Checks TOrtecSpectraReader on binary .chn and .spc files, which Chn and Spc build field by field
 * at fixed offsets. The main table sends such files through TReaderManager and compares counts,
 * times, start, calibration and comment. Smaller tests vary the comment parts, the channel count
 * and the start date, and also call ParseOrtecDate directly. The last test damages a good file in
 * a different way for each row and expects an error that names the file and the part that does not
 * fit.
 */
#include "LOrtecSpectraReader.h"
#include "LReaderManager.h"
#include "VendorFiles.h"

#include "LCalibrated.h"
#include "LCalibratedNumbering.h"

#include <gtest/gtest.h>

#include <cmath>

#include <functional>
#include <stdexcept>

using vendorfiles::TBytes;

namespace {

// A ".chn" file: header, counts, and (unless trailerId is 0) a 512-byte trailer.
TBytes Chn(const std::vector<std::uint32_t>& counts, std::int16_t trailerId,
           std::string_view date = "15JAN990", std::int32_t realTicks = 500, std::int32_t liveTicks = 149)
{
    // Times are stored in ticks of 20 ms: 500 real ticks are 10 s and 149 live ticks are 2.98 s.
    // The start comes from three places, the date at 16, hours and minutes at 24 and seconds at 6,
    // which gives 13:45:30 here.
    TBytes b;
    b.Put<std::int16_t>(0, -1)
        .Chars(6, "30")
        .Put<std::int32_t>(8, realTicks)
        .Put<std::int32_t>(12, liveTicks);
    b.Chars(16, date).Chars(24, "1345").Put<std::uint16_t>(30, static_cast<std::uint16_t>(counts.size()));
    for (std::size_t i = 0; i < counts.size(); ++i)
        b.Put<std::uint32_t>(32 + 4 * i, counts[i]);
    const std::size_t t = 32 + 4 * counts.size();
    b.Resize(t);
    // The id decides how much of the calibration counts: with -102 the third coefficient is used,
    // with -1 it is ignored, although it is written in both cases.
    if (trailerId != 0) {
        b.Put<std::int16_t>(t, trailerId)
            .Put<float>(t + 4, 1.5f)
            .Put<float>(t + 8, 0.25f)
            .Put<float>(t + 12, 1e-6f);
        // A length byte stands before each text. The length 4 makes HPGe of HPGe-extra, so a
        // reader that ignored it would show.
        b.Put<std::uint8_t>(t + 256, 4).Chars(t + 257, "HPGe-extra");
        b.Put<std::uint8_t>(t + 320, 5).Chars(t + 321, "Soil1");
        b.Resize(t + 512);
    }
    return b;
}

// A ".spc" file: header record, sample (2), detector (3), analysis (4), calibration (5) and
// spectrum records from 6 on.
TBytes Spc(std::int16_t filtyp, const std::vector<float>& values, std::uint8_t geLi = 1)
{
    // Records are 128 bytes long and numbered from 1, so record n starts at (n - 1) * 128: sample
    // 2 at 128, detector 3 at 256, analysis 4 at 384, calibration 5 at 512 and the spectrum at
    // 640.
    TBytes b(5 * 128);
    // Rounded up to whole records of 32 four-byte values: 40 values need (40 + 31) / 32 = 2
    // records.
    const std::uint16_t records = static_cast<std::uint16_t>((values.size() + 31) / 32);
    b.Put<std::int16_t>(0, 1).Put<std::int16_t>(2, filtyp);
    b.Put<std::uint16_t>(10, 2).Put<std::uint16_t>(12, 3).Put<std::uint16_t>(16, 4).Put<std::uint16_t>(34, 5);
    b.Put<std::uint16_t>(60, 6)
        .Put<std::uint16_t>(62, records)
        .Put<std::uint16_t>(64, static_cast<std::uint16_t>(values.size()));
    // The start is a number of days from 1 January 1979: 12784 days lead to 1 January 2014, and
    // the .5 is noon. Real time is at 90 and live time at 94.
    b.Put<double>(72, 12784.5).Put<float>(90, 100.5f).Put<float>(94, 99.25f);
    b.Chars(128, "Sand sample").Chars(256, "GEM-40");
    // With 1 here the coefficients of the calibration record are used; with 2 they come back as 0.
    b.Put<std::uint8_t>(384, geLi);
    b.Put<float>(512 + 20, 0.5f).Put<float>(512 + 24, 0.125f).Put<float>(512 + 28, 2e-7f);
    b.Resize(5 * 128 + records * 128);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (filtyp == 5 || filtyp == 7)
            b.Put<float>(640 + 4 * i, values[i]);
        else
            b.Put<std::uint32_t>(640 + 4 * i, static_cast<std::uint32_t>(values[i]));
    }
    return b;
}

// The file cut `trailerBytes` into its trailer, as converters write short trailers.
TBytes CutTrailer(TBytes b, std::size_t channels, std::size_t trailerBytes)
{
    // The cut may fall inside a field: 14 trailer bytes end within the quadratic term at 12 to 15,
    // and 10 bytes within the slope at 8 to 11. With 413 bytes both texts are still whole, as the
    // second one ends at byte 325.
    b.Resize(32 + 4 * channels + trailerBytes);
    return b;
}

struct TOrtecCase
{
    const char* name;
    const char* file;
    TBytes bytes;
    std::vector<std::uint32_t> counts;
    double live, real;
    TDateTime begin;
    int lowPow;
    std::array<double, 3> coeff;
    const char* comment;
};

TEST(OrtecSpectraReader, ReadsCountsTimesDatesAndCalibrationOfBothFormats)
{
    const TDateTime jan15_1999 = EncodeDate(1999, 1, 15) + EncodeTime(13, 45, 30, 0);
    std::vector<float> spc(40, 0.f);
    // Halves are rounded to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4 in spcCounts,
    // where rounding up would give 3 for the first.
    spc[0] = 2.5f;
    spc[1] = 3.5f;
    spc[39] = 7.f;
    std::vector<std::uint32_t> spcCounts(40, 0);
    spcCounts[0] = 2;
    spcCounts[1] = 4;
    spcCounts[39] = 7;
    std::vector<std::uint32_t> spcInt(40, 0);
    spcInt[0] = 2;
    spcInt[39] = 7;
    std::vector<float> spcIntValues(40, 0.f);
    spcIntValues[0] = 2;
    spcIntValues[39] = 7;
    const TDateTime spcBegin = EncodeDate(1979, 1, 1) + 12784.5;
    // 4294967295 is the largest 32-bit count, so reading it as signed would show. The case without
    // an analysis record sets that record's number to 0; the germanium byte lies in it, and
    // without the byte the calibration is still used.
    const TOrtecCase cases[] = {
        {"new trailer",
         "a.chn",
         Chn({5, 0, 4294967295u}, -102),
         {5, 0, 4294967295u},
         2.98,
         10,
         jan15_1999,
         2,
         {1.5, 0.25, 1e-6f},
         "Detector: HPGe\r\nSample: Soil1"},
        {"old trailer",
         "b.CHN",
         Chn({1, 2}, -1),
         {1, 2},
         2.98,
         10,
         jan15_1999,
         1,
         {1.5, 0.25, 0},
         "Detector: HPGe\r\nSample: Soil1"},
        {"short trailer: what it holds, the rest as if zero",
         "s.chn",
         CutTrailer(Chn({1, 2}, -102), 2, 413),
         {1, 2},
         2.98,
         10,
         jan15_1999,
         2,
         {1.5, 0.25, 1e-6f},
         "Detector: HPGe\r\nSample: Soil1"},
        {"short trailer ending before the quadratic term",
         "q.chn",
         CutTrailer(Chn({1, 2}, -102), 2, 14),
         {1, 2},
         2.98,
         10,
         jan15_1999,
         1,
         {1.5, 0.25, 0},
         ""},
        {"short trailer ending before the slope: no calibration",
         "n.chn",
         CutTrailer(Chn({1, 2}, -102), 2, 10),
         {1, 2},
         2.98,
         10,
         jan15_1999,
         0,
         {0, 0, 0},
         ""},
        {"real spc",
         "c.spc",
         Spc(5, spc),
         spcCounts,
         99.25,
         100.5,
         spcBegin,
         2,
         {0.5, 0.125, 2e-7f},
         "Detector :GEM-40\r\nSample :Sand sample"},
        {"real spc without an analysis record keeps its calibration",
         "e.spc",
         TBytes(Spc(5, spc)).Put<std::uint16_t>(16, 0),
         spcCounts,
         99.25,
         100.5,
         spcBegin,
         2,
         {0.5, 0.125, 2e-7f},
         "Detector :GEM-40\r\nSample :Sand sample"},
        {"integer spc, no germanium",
         "d.spc",
         Spc(1, spcIntValues, 2),
         spcInt,
         99.25,
         100.5,
         spcBegin,
         2,
         {0, 0, 0},
         "Detector :GEM-40\r\nSample :Sand sample"},
    };
    for (const TOrtecCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = vendorfiles::WriteFile(dir, c.file, c.bytes.Data());
        // Through the reader manager, as programs open files.
        const auto reader = TReaderManager::GetSpectraReader(path);
        ASSERT_TRUE(dynamic_cast<TOrtecSpectraReader*>(reader.get()));
        EXPECT_EQ(reader->GetSpectrumType(), stCHN);
        std::vector<std::uint32_t> buffer(MaxChannels, 0xDEAD);
        ASSERT_EQ(reader->GetData(buffer), static_cast<int>(c.counts.size()));
        EXPECT_TRUE(std::equal(c.counts.begin(), c.counts.end(), buffer.begin()));
        double live = -1, real = -1;
        EXPECT_TRUE(reader->GetFloat("LiveTime", live));
        EXPECT_TRUE(reader->GetFloat("realtime", real));
        EXPECT_NEAR(live, c.live, 1e-9);
        EXPECT_NEAR(real, c.real, 1e-9);
        TDateTime begin = 0;
        EXPECT_TRUE(reader->GetDateTime("measbegin", begin));
        EXPECT_NEAR(begin, c.begin, 1e-8);
        TClEnergy energy;
        reader->ReadEnergyCalibration(energy);
        // The file's coefficients, over the channel index from 0, once turned back from the
        // spectrum's channel numbers.
        const TClEnRec file = ModelRecordToFile(energy.ClEnRec());
        EXPECT_EQ(file.LowPow, c.lowPow);
        // The tolerance is relative to the expected value, so a coefficient of 0 has to match
        // exactly.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(file.LowCoeff[k], c.coeff[k], 1e-12 * std::fabs(c.coeff[k])) << k;
        QString s;
        EXPECT_TRUE(reader->GetString("comment", s));
        EXPECT_EQ(s, c.comment);
        EXPECT_TRUE(reader->GetString("name", s));
        // The files in the table have base names of one letter, so the first character is the name
        // without extension.
        EXPECT_EQ(s, QString(c.file).left(1));
        int i = 3;
        EXPECT_FALSE(reader->GetInteger("number", i));
        EXPECT_FALSE(reader->GetDateTime("prepbegin", begin));
    }
}

TEST(OrtecSpectraReader, ChnCommentPartsStandAlone)
{
    TBytes b = Chn({1}, -1);
    // With one count the trailer starts at 32 + 4 * 1 = 36. A detector length of 0 then drops the
    // text together with its label and line break.
    const std::size_t t = 36;
    b.Put<std::uint8_t>(t + 256, 0);
    QTemporaryDir dir;
    const auto reader = TAbstractSpectraReader::CreateFromFile<TOrtecSpectraReader>(
        vendorfiles::WriteFile(dir, "s.chn", b.Data()));
    QString s;
    reader->GetString("comment", s);
    EXPECT_EQ(s, "Sample: Soil1");
}

TEST(OrtecSpectraReader, ChnWithoutTrailerHasNoCalibrationAndFullChannelRangeReads)
{
    // 32768 channels fit the 16-bit count field only if it is read as unsigned; as a signed number
    // the count would be negative.
    std::vector<std::uint32_t> counts(MaxChannels);
    for (std::size_t i = 0; i < counts.size(); ++i)
        counts[i] = static_cast<std::uint32_t>(i * 3);
    QTemporaryDir dir;
    const auto reader = TAbstractSpectraReader::CreateFromFile<TOrtecSpectraReader>(
        vendorfiles::WriteFile(dir, "full.chn", Chn(counts, 0).Data()));
    std::vector<std::uint32_t> buffer(MaxChannels);
    ASSERT_EQ(reader->GetData(buffer), MaxChannels);
    EXPECT_EQ(buffer.front(), 0u);
    EXPECT_EQ(buffer.back(), counts.back());
    TClEnergy energy;
    reader->ReadEnergyCalibration(energy);
    EXPECT_EQ(energy.ClEnRec().LowPow, 0);
}

TEST(OrtecSpectraReader, StartDatesInThreeLanguagesAndCenturies)
{
    // The eighth character is the century flag, 0 for the 1900s and 1 for the 2000s, and it takes
    // precedence over the window: 85 with flag 1 is 2085, 13 with flag 0 is 1913. Month names may
    // be in small letters, and a day may start with a blank. An unknown month, a day that is not a
    // number or 31 February gives no date.
    struct
    {
        QByteArray text;
        int y, m, d; // 0: no date
    } const rows[] = {
        {"15JAN990", 1999, 1, 15}, {"15JAN091", 2009, 1, 15},
        {"15jan09 ", 2009, 1, 15}, {TTextCodec::DefaultAnsi().Encode(u"01ДЕК231"), 2023, 12, 1},
        // No century flag, or one of no meaning: the 2000s below 70, the 1900s from 70 on.
        {"13FEB13", 2013, 2, 13},  {"13FEB69x", 2069, 2, 13},
        {"13FEB70 ", 1970, 2, 13}, {"13FEB85", 1985, 2, 13},
        {"13FEB130", 1913, 2, 13}, {"13FEB851", 2085, 2, 13},
        {"07Mrz141", 2014, 3, 7},  {"07OKT141", 2014, 10, 7},
        {" 5MAY991", 2099, 5, 5},  {"15XYZ99", 0, 0, 0},
        {"31FEB991", 0, 0, 0},     {"AAJAN991", 0, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        // Rows of seven characters are padded to the eight the date field has, so their flag is a
        // blank.
        const std::optional<TDateTime> date =
            TOrtecSpectraReader::ParseOrtecDate(r.text.leftJustified(8, ' '));
        if (r.y == 0) {
            EXPECT_FALSE(date);
            continue;
        }
        ASSERT_TRUE(date);
        EXPECT_EQ(*date, EncodeDate(r.y, r.m, r.d));
    }
}

// A converter that writes a zero byte in place of the century flag: the start is of this century.
TEST(OrtecSpectraReader, ZeroByteForTheCenturyFlagReadsByTheWindow)
{
    QTemporaryDir dir;
    // The length 8 is passed because the zero byte would otherwise end the text before the flag.
    // The year 13 is below 70, hence 2013.
    const auto reader = TAbstractSpectraReader::CreateFromFile<TOrtecSpectraReader>(
        vendorfiles::WriteFile(dir, "n.chn", Chn({1}, -102, std::string_view("13Feb13\0", 8)).Data()));
    TDateTime t = 0;
    ASSERT_TRUE(reader->GetDateTime("measbegin", t));
    EXPECT_EQ(t, EncodeDate(2013, 2, 13) + EncodeTime(13, 45, 30, 0));
}

TEST(OrtecSpectraReader, UnknownMonthLeavesTheStartUnanswered)
{
    QTemporaryDir dir;
    const auto reader = TAbstractSpectraReader::CreateFromFile<TOrtecSpectraReader>(
        vendorfiles::WriteFile(dir, "m.chn", Chn({1}, -102, "15XYZ991").Data()));
    // The file itself loads; only this answer is missing, and 42 shows that the variable is left
    // alone.
    TDateTime t = 42;
    EXPECT_FALSE(reader->GetDateTime("measbegin", t));
    EXPECT_EQ(t, 42);
}

TEST(OrtecSpectraReader, RefusesFilesWhoseFieldsPointOutsideThem)
{
    struct
    {
        const char* name;
        const char* file;
        // Changes the bytes of a good file that is built anew for each row, so the damage does not
        // add up.
        std::function<void(TBytes&)> spoil;
        const char* reason;
    } const rows[] = {
        {"short header", "h.chn", [](TBytes& b) { b.Resize(20); }, "the header"},
        {"channel count beyond the file", "n.chn", [](TBytes& b) { b.Put<std::uint16_t>(30, 60000); },
         "the counts"},
        {"unknown spc kind", "k.spc", [](TBytes& b) { b.Put<std::int16_t>(0, 2); }, "not an ORTEC"},
        {"detector record beyond the end", "d.spc", [](TBytes& b) { b.Put<std::uint16_t>(12, 900); },
         "the detector record"},
        {"spectrum records beyond the end", "r.spc",
         [](TBytes& b) { b.Put<std::uint16_t>(62, 40000).Put<std::uint16_t>(64, 32); },
         "the spectrum records"},
        {"channels beyond the records", "c.spc", [](TBytes& b) { b.Put<std::uint16_t>(64, 1000); },
         "do not fit"},
        {"calibration record beyond the end", "g.spc", [](TBytes& b) { b.Put<std::uint16_t>(34, 65535); },
         "calibration record"},
        {"empty spc", "e.spc", [](TBytes& b) { b.Resize(1); }, "the file kind"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const bool chn = QString(r.file).endsWith(".chn");
        // The good .spc has 6 records, 768 bytes. Detector record 900 would start at 899 * 128 =
        // 115072, and 1000 channels exceed the 32 values of its one spectrum record. In the .chn,
        // 60000 counts would need 240000 bytes.
        TBytes b = chn ? Chn({1, 2, 3}, -102) : Spc(5, std::vector<float>(32, 1.f));
        r.spoil(b);
        QTemporaryDir dir;
        const QString path = vendorfiles::WriteFile(dir, r.file, b.Data());
        try {
            TAbstractSpectraReader::CreateFromFile<TOrtecSpectraReader>(path);
            ADD_FAILURE() << "loaded";
        } catch (const ESpectraReaderError& e) {
            EXPECT_TRUE(e.Message().startsWith("Error reading spectrum file - " + path)) << e.what();
            EXPECT_TRUE(e.Message().contains(r.reason)) << e.what();
        }
    }
}

} // namespace
