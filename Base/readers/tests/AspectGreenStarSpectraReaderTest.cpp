/*
 * Checks the Aspect and GreenStar readers on files built byte by byte in memory. A builder lays
 * out a header and counts, the bytes go to a temporary directory, and Load opens them through the
 * reader manager, so detection by content or name is exercised along with the reader. The expected
 * values in the case table depend on the constants written by the builders; change the two
 * together.
 */
#include "LAspectSpectraReader.h"
#include "LGreenStarSpectraReader.h"
#include "LReaderManager.h"
#include "VendorFiles.h"

#include "DateTimeFormat.h"
#include "LCalibrated.h"
#include "LCalibratedNumbering.h"

#include <gtest/gtest.h>

#include <stdexcept>

using vendorfiles::TBytes;

namespace {

// The times are raw header integers whose unit depends on the device name: the cases expect 750 to
// read as 0.75 s for an MKC-A03 and as 750 s for another device.
TBytes Aspect(std::string_view device, std::uint32_t live, std::uint32_t real,
              const std::vector<std::uint32_t>& counts)
{
    TBytes b(TAspectSpectraReader::HeaderSize);
    b.Chars(0, device);
    // Day, month, then the year counted from 1900: 114 is 2014 and 115 is 2015. The start goes on
    // with hour, minute and second.
    const std::uint8_t sample[6] = {6, 5, 114, 0, 0, 0};     // 6 May 2014
    const std::uint8_t start[6] = {31, 12, 115, 23, 59, 58}; // 31 December 2015 23:59:58
    for (int i = 0; i < 6; ++i)
        b.Put<std::uint8_t>(18 + i, sample[i]).Put<std::uint8_t>(56 + i, start[i]);
    // The spaces and the decimal comma are deliberate: " 0,25 " must still read as a number,
    // expected as a sample mass of 250, while "1.5" is expected as a volume of 1500.
    b.Chars(24, " 0,25 ").Chars(40, "1.5");
    b.Put<std::uint32_t>(62, live).Put<std::uint32_t>(66, real).Put<std::uint16_t>(70, 4096);
    b.Chars(128, "0").Chars(144, "0.5").Chars(160, "-1e-7").Chars(176, "0");
    // The comment spans two neighbouring fields. The expected text has 63 letters "a" before "bc",
    // so the last byte of the first 64 does not count as text.
    b.Chars(256, std::string(64, 'a')).Chars(320, "bc");
    for (std::size_t i = 0; i < counts.size(); ++i)
        b.Put<std::uint32_t>(512 + 4 * i, counts[i]);
    return b;
}

TBytes GreenStar(bool measurementDate, const std::vector<std::uint32_t>& counts)
{
    TBytes b(TGreenStarSpectraReader::HeaderSize);
    // Each text part has its length in the byte before it: 3 and "Soi", then 1 and "l", which the
    // reader must join into "Soil".
    b.Put<std::uint8_t>(2, 3).Chars(3, "Soi").Put<std::uint8_t>(67, 1).Chars(68, "l");
    // Year, month, day, hour, minute, second, as 16-bit numbers. Without a measurement date the
    // fields at 274 are left unwritten, and the reader is expected to fall back on this sample
    // date.
    const std::int16_t sample[6] = {2014, 5, 6, 10, 20, 30};
    const std::int16_t measured[6] = {2015, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i) {
        b.Put<std::int16_t>(262 + 2 * i, sample[i]);
        if (measurementDate)
            b.Put<std::int16_t>(274 + 2 * i, measured[i]);
    }
    // 750 g: the instruments keep grams, the spectrum kilograms.
    b.Put<float>(286, 750.f).Put<float>(290, 1.25f).Put<std::int32_t>(301, 3600).Put<std::int32_t>(305, 3700);
    // The slope 0.5 comes before the offset 2.5 in the file, whereas the expected coefficients are
    // lowest order first: {2.5, 0.5, 0, 0}.
    b.Put<float>(342, 10.5f).Put<float>(356, 0.5f).Put<float>(360, 2.5f).Chars(388, "NaI 63x63");
    for (std::size_t i = 0; i < counts.size(); ++i)
        b.Put<std::uint32_t>(1024 + 4 * i, counts[i]);
    return b;
}

// A GreenStar file as the suite's earlier writer laid it out: a 1657-byte header with the detector
// name at 410 and the Double times at 521, its channel count at byte 0.
TBytes EarlierSuiteGreenStar(const std::vector<std::uint32_t>& counts)
{
    TBytes b(TGreenStarSpectraReader::EarlierSuiteHeaderSize);
    b.Put<std::int16_t>(0, static_cast<std::int16_t>(counts.size()));
    const std::int16_t measured[6] = {2015, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i)
        b.Put<std::int16_t>(274 + 2 * i, measured[i]);
    // The whole-second times differ on purpose from the Double ones below (3600 against 3600.25,
    // 3701 against 3700.5), so the test shows that the Double values win.
    b.Put<std::int32_t>(301, 3600).Put<std::int32_t>(305, 3701).Put<float>(356, 0.5f).Put<float>(360, 2.5f);
    b.Chars(410, "NaI 63x63").Put<double>(521, 3600.25).Put<double>(529, 3700.5);
    for (std::size_t i = 0; i < counts.size(); ++i)
        b.Put<std::uint32_t>(1657 + 4 * i, counts[i]);
    return b;
}

// One file and what must be read from it. Times are in seconds, and coeff is over the file's own
// channel index. Keys left out of floats and strings are simply not checked.
struct TBinaryCase
{
    const char* name;
    const char* file;
    TBytes bytes;
    TSpType type;
    std::vector<std::uint32_t> counts;
    double live, real;
    std::optional<TDateTime> begin;
    int lowPow;
    std::array<double, 4> coeff;
    std::vector<std::pair<const char*, double>> floats;
    std::vector<std::pair<const char*, QString>> strings;
};

// Through the reader manager, as programs open files: the file must be detected as the type.
ISpectraReaderPtr Load(const QString& path, TSpType type)
{
    // Failures of the set-up throw std::logic_error, not ESpectraReaderError, so a test that
    // expects a refusal cannot pass because detection went wrong.
    if (TReaderManager::DetectFile(path) != type)
        throw std::logic_error("the file is not detected as the expected type");
    auto reader = TReaderManager::GetSpectraReader(path);
    // Any type other than stSPC is taken to mean GreenStar; a third format needs its own branch
    // here.
    const bool right = type == stSPC ? dynamic_cast<TAspectSpectraReader*>(reader.get()) != nullptr
                                     : dynamic_cast<TGreenStarSpectraReader*>(reader.get()) != nullptr;
    if (!right)
        throw std::logic_error("the manager gave another reader");
    return reader;
}

TEST(AspectGreenStarSpectraReaders, ReadCountsTimesDatesAndCalibration)
{
    const std::vector<std::uint32_t> full(4096, 9);
    const TDateTime start = EncodeDate(2015, 12, 31) + EncodeTime(23, 59, 58, 0);
    // In the Cyrillic case the digits "03" are written as \x30\x33 because a hex escape takes in
    // every hex digit after it: "\xC003" would be one escape, not three characters. The bytes are
    // Windows-1251 text.
    const TBinaryCase cases[] = {
        {"Aspect MKC-A03",
         "a.spc",
         Aspect("MKC-A03", 750, 800, {1, 2, 3}),
         stSPC,
         {1, 2, 3},
         0.75,
         0.8,
         start,
         1,
         {0, 0.5, -1e-7, 0},
         {{"samplevolume", 1500}, {"samplemass", 250}},
         {{"detector", "MKC-A03"}, {"comment", QString(63, 'a') + "bc"}}},
        {"Aspect Cyrillic MKC-A03",
         "b.spc",
         Aspect("\xCC\xCA\xD1-\xC0\x30\x33", 750, 800, {}),
         stSPC,
         {},
         0.75,
         0.8,
         start,
         1,
         {0, 0.5, -1e-7, 0},
         {},
         {{"detector", QStringLiteral(u"МКС-А03")}}},
        {"Aspect other device",
         "c.spc",
         Aspect("Other", 750, 800, full),
         stSPC,
         full,
         750,
         800,
         start,
         1,
         {0, 0.5, -1e-7, 0},
         {},
         {}},
        {"GreenStar",
         "g.sps",
         GreenStar(true, {4, 5}),
         stGreen,
         {4, 5},
         3600,
         3700,
         EncodeDate(2015, 2, 3) + EncodeTime(4, 5, 6, 0),
         1,
         {2.5, 0.5, 0, 0},
         {{"distance", 10.5}, {"samplevolume", 1.25}, {"samplemass", 0.75}},
         {{"detector", "NaI 63x63"}, {"comment", "Soil"}}},
        {"GreenStar with its times as Double too",
         "i.sps",
         GreenStar(true, {4, 5}).Put<double>(448, 3600.25).Put<double>(456, 3700.5),
         stGreen,
         {4, 5},
         3600.25,
         3700.5,
         EncodeDate(2015, 2, 3) + EncodeTime(4, 5, 6, 0),
         1,
         {2.5, 0.5, 0, 0},
         {},
         {{"detector", "NaI 63x63"}}},
        {"GreenStar of the suite's earlier 1657-byte header",
         "j.sps",
         EarlierSuiteGreenStar({4, 5, 6}),
         stGreen,
         {4, 5, 6},
         3600.25,
         3700.5,
         EncodeDate(2015, 2, 3) + EncodeTime(4, 5, 6, 0),
         1,
         {2.5, 0.5, 0, 0},
         {},
         {{"detector", "NaI 63x63"}}},
        {"GreenStar sample date only",
         "h.sps",
         GreenStar(false, {}),
         stGreen,
         {},
         3600,
         3700,
         EncodeDate(2014, 5, 6) + EncodeTime(10, 20, 30, 0),
         1,
         {2.5, 0.5, 0, 0},
         {},
         {}},
    };
    for (const TBinaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const ISpectraReaderPtr reader = Load(vendorfiles::WriteFile(dir, c.file, c.bytes.Data()), c.type);
        EXPECT_EQ(reader->GetSpectrumType(), c.type);
        // Room for the largest spectrum, so GetData's result is the file's own channel count and
        // not a limit set by the buffer.
        std::vector<std::uint32_t> buffer(MaxChannels);
        ASSERT_EQ(reader->GetData(buffer), static_cast<int>(c.counts.size()));
        EXPECT_TRUE(std::equal(c.counts.begin(), c.counts.end(), buffer.begin()));
        double live = 0, real = 0;
        EXPECT_TRUE(reader->GetFloat("livetime", live));
        EXPECT_TRUE(reader->GetFloat("realtime", real));
        EXPECT_DOUBLE_EQ(live, c.live);
        EXPECT_DOUBLE_EQ(real, c.real);
        TDateTime t = -1;
        EXPECT_EQ(reader->GetDateTime("measbegin", t), c.begin.has_value());
        // The tolerance is in days: 1e-8 day is just under a millisecond, enough for the rounding
        // of a date plus a time fraction.
        EXPECT_NEAR(t, c.begin.value_or(-1), 1e-8);
        TClEnergy energy;
        reader->ReadEnergyCalibration(energy);
        // The file's coefficients, over the channel index from 0, once turned back from the
        // spectrum's channel numbers.
        const TClEnRec file = ModelRecordToFile(energy.ClEnRec());
        // For the GreenStar case the file says 2.5 + 0.5 i. With channels numbered from 1 the
        // spectrum holds 2.0 + 0.5 n, so comparing without this step would fail on the offset.
        EXPECT_EQ(file.LowPow, c.lowPow);
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(file.LowCoeff[k], c.coeff[k]) << k;
        for (const auto& [key, expected] : c.floats) {
            double v = -1;
            EXPECT_TRUE(reader->GetFloat(key, v)) << key;
            EXPECT_FLOAT_EQ(v, expected) << key;
        }
        for (const auto& [key, expected] : c.strings) {
            QString v;
            EXPECT_TRUE(reader->GetString(key, v)) << key;
            EXPECT_EQ(v, expected) << key;
        }
    }
}

TEST(AspectGreenStarSpectraReaders, AspectPreparationDateAndUnreadableNumbers)
{
    TBytes b = Aspect("X", 1, 1, {1});
    // Overwrites all three characters of "1.5", leaving a volume field with no number in it.
    b.Chars(40, "abc");
    QTemporaryDir dir;
    const ISpectraReaderPtr reader = Load(vendorfiles::WriteFile(dir, "p.spc", b.Data()), stSPC);
    TDateTime t = 0;
    EXPECT_TRUE(reader->GetDateTime("prepbegin", t));
    // Exact equality works because a date at midnight is a whole number of days.
    EXPECT_EQ(t, EncodeDate(2014, 5, 6));
    double v = 7;
    EXPECT_FALSE(reader->GetFloat("samplevolume", v));
    // A key that cannot be answered must leave the caller's value alone.
    EXPECT_EQ(v, 7);
    // Two-digit years: 99 within the fifty years before the current year.
    const std::byte d99[6] = {std::byte{1}, std::byte{2}, std::byte{99}, {}, {}, {}};
    // 1999 lies 26 years before 2025 and is accepted; seen from 2060 it is 61 years back, so 99
    // becomes 2099.
    EXPECT_EQ(*TAspectSpectraReader::DateOf(d99, false, 2025), EncodeDate(1999, 2, 1));
    EXPECT_EQ(*TAspectSpectraReader::DateOf(d99, false, 2060), EncodeDate(2099, 2, 1));
    // 31 February is no date, so the result must be empty and not roll over into March.
    const std::byte bad[6] = {std::byte{31}, std::byte{2}, std::byte{15}, {}, {}, {}};
    EXPECT_FALSE(TAspectSpectraReader::DateOf(bad, false, 2025));
}

TEST(AspectGreenStarSpectraReaders, RefuseFilesShorterThanTheirHeader)
{
    for (TSpType type : {stSPC, stGreen}) {
        SCOPED_TRACE(type);
        TBytes b = type == stSPC ? Aspect("X", 1, 1, {}) : GreenStar(true, {});
        // With no counts the file is just its header, so dropping one byte gives the longest file
        // that must still be refused.
        b.Resize(b.Size() - 1);
        QTemporaryDir dir;
        EXPECT_THROW(Load(vendorfiles::WriteFile(dir, type == stSPC ? "s.spc" : "s.sps", b.Data()), type),
                     ESpectraReaderError);
    }
}

} // namespace
