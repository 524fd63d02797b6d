// Spectrum files laid out as the analyzers and programs of laboratories write them, read through
// the reader manager as programs open them: the channel count, the total counts, live and real
// time, the start and the energy at three channels must all come out as the file holds them.

#include "LReaderManager.h"
#include "VendorFiles.h"

#include "DateTimeFormat.h"
#include "LCalibrated.h"
#include "LCalibratedNumbering.h"
#include "LSpectrum.h"
#include "MessageBox.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <numeric>
#include <optional>

using vendorfiles::SpeText;
using vendorfiles::TBytes;

namespace {

// Both divisions are integer ones: index 0 holds 1000, index 1 holds 500 + 7 = 507, index 2 holds
// 333 + 14 = 347. None of the 16 counts used here is zero, so a channel lost or taken twice
// changes the total.
std::vector<std::uint32_t> Counts(std::size_t n)
{
    std::vector<std::uint32_t> c(n);
    for (std::size_t i = 0; i < n; ++i)
        c[i] = static_cast<std::uint32_t>(1000 / (1 + i) + 7 * (i % 3));
    return c;
}

// Ends the last line with CR LF as well, so the final row of counts is terminated like the ones
// before it.
QString Lines(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// A Canberra file: the acquisition block (times and the energy coefficients as PDP-11 singles)
// and the spectrum block.
TBytes Cnf(const std::vector<std::uint32_t>& counts, std::array<float, 4> coeff, std::int64_t startTicks)
{
    // The calibration starts at byte 644 and the times at byte 669, an odd offset, so these fields
    // are not aligned. No block directory is written here, so the blocks have to be found without
    // one.
    constexpr std::size_t b = 512, a = 2048, cal = b + 116 + 16, times = b + 57 + 100;
    TBytes f;
    f.Put<std::uint32_t>(b, 0x00012000).Chars(b + 176, "PHA");
    f.Put<std::uint16_t>(b + 34, 16).Put<std::uint16_t>(b + 36, 100);
    for (std::size_t k = 0; k < coeff.size(); ++k) {
        // A PDP-11 single has the bits of an IEEE single four times as large, stored with the high
        // 16-bit word first. For 0.5 the bits of 2.0 are 0x40000000, written as the words 0x4000
        // and 0x0000. A zero coefficient stays all zero bits.
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(4 * coeff[k]);
        f.Put<std::uint16_t>(cal + 4 * k, static_cast<std::uint16_t>(bits >> 16))
            .Put<std::uint16_t>(cal + 4 * k + 2, static_cast<std::uint16_t>(bits));
    }
    // Durations are negative counts of 100 ns: -36500000000 is 3650 s of real time, and the live
    // time after it is 3600 s. The start before them is a positive count in the same unit.
    f.Put<std::int64_t>(times - 8, startTicks).Put<std::int64_t>(times, -36500000000LL);
    f.Put<std::int64_t>(times + 8, -36000000000LL);
    // The counts begin 512 bytes into this block as 32-bit values, while their number is a 16-bit
    // field.
    f.Put<std::uint32_t>(a, 0x00012005).Put<std::uint16_t>(a + 40, 464);
    f.Put<std::uint16_t>(a + 42, static_cast<std::uint16_t>(counts.size()));
    for (std::size_t i = 0; i < counts.size(); ++i)
        f.Put<std::uint32_t>(a + 512 + 4 * i, counts[i]);
    return f;
}

// An ORTEC ".spc" file of integer counts: header, detector description (2), calibration (3) and
// no analysis record; spectrum records from 4 on.
TBytes OrtecSpc(const std::vector<std::uint32_t>& counts)
{
    // Records are 128 bytes and numbered from 1, so record n starts at (n - 1) * 128: the detector
    // text at 128, the calibration at 256, the counts at 384.
    TBytes f(3 * 128);
    // Rounds up to whole records of 32 counts: 16 counts give (16 + 31) / 32 = 1 record.
    const auto records = static_cast<std::uint16_t>((counts.size() + 31) / 32);
    f.Put<std::int16_t>(0, 1).Put<std::int16_t>(2, 1).Put<std::uint16_t>(12, 2).Put<std::uint16_t>(34, 3);
    f.Put<std::uint16_t>(60, 4).Put<std::uint16_t>(62, records);
    f.Put<std::uint16_t>(64, static_cast<std::uint16_t>(counts.size()));
    // The start is in days from 1 January 1979. 12127.5 is noon on 15 March 2012, not the 10:22:05
    // of the other files, so its case has its own expected start.
    f.Put<double>(72, 12127.5).Put<float>(90, 3650.f).Put<float>(94, 3600.f);
    f.Chars(128, "GEM-40");
    f.Put<float>(256 + 20, -0.35f).Put<float>(256 + 24, 0.18f).Put<float>(256 + 28, 2e-8f);
    // Pads the last record to its full length: 16 counts fill 64 of its 128 bytes, and the file
    // ends at byte 512.
    f.Resize(3 * 128 + records * 128);
    for (std::size_t i = 0; i < counts.size(); ++i)
        f.Put<std::uint32_t>(384 + 4 * i, counts[i]);
    return f;
}

TBytes Chn(const std::vector<std::uint32_t>& counts)
{
    TBytes f;
    // Real and then live time in units of 20 ms: 182500 * 0.02 = 3650 s and 180000 * 0.02 = 3600
    // s. The seconds of the start stand apart from its hour and minute, at byte 6.
    f.Put<std::int16_t>(0, -1).Chars(6, "05").Put<std::int32_t>(8, 182500).Put<std::int32_t>(12, 180000);
    // The last digit of the date marks the century, so "121" is 2012. Its eight characters end at
    // byte 24, right where the time begins, with no separator.
    f.Chars(16, "15MAR121")
        .Chars(24, "1022")
        .Put<std::uint16_t>(30, static_cast<std::uint16_t>(counts.size()));
    for (std::size_t i = 0; i < counts.size(); ++i)
        f.Put<std::uint32_t>(32 + 4 * i, counts[i]);
    // The trailer has no fixed position; it follows the last count, at 32 + 4 * 16 = 96 for 16
    // channels.
    const std::size_t t = 32 + 4 * counts.size();
    f.Put<std::int16_t>(t, -102).Put<float>(t + 4, -0.35f).Put<float>(t + 8, 0.18f).Put<float>(t + 12, 2e-8f);
    f.Resize(t + 512);
    return f;
}

QString Iaea(const std::vector<std::uint32_t>& counts)
{
    // Energy points are energy first, then channel: (2.5 + 0.35) / 15.833333333 gives 0.18 keV per
    // channel. The acquisition line has real time before live time, and the collection times are a
    // day earlier, so taking the start from the wrong block shows.
    QStringList l = {"#Comment",         "Soil 12",
                     "#Collection",      "2012/03/14 08:00:00.0 2012/03/14 09:00:00.0",
                     "#Acquisition",     "2012/03/15 10:22:05.5 3650.0 3600.0",
                     "#g_Energy",        "-0.35 0",
                     "2.5 15.833333333", "#g_Resolution",
                     "#g_Spectrum",      QString::number(counts.size())};
    // Each row opens with the index of its first count, which must not be added to the total. With
    // 16 counts the fourth row holds index 15 and a single count.
    for (std::size_t i = 0; i < counts.size(); i += 5) {
        QString row = QString::number(i);
        for (std::size_t k = i; k < std::min(i + 5, counts.size()); ++k)
            row += u' ' + QString::number(counts[k]);
        l << row;
    }
    return Lines(l);
}

// One file and what the reader must give for it. The warnings are the messages recorded while the
// file is opened, before its data is read.
struct TLabFile
{
    const char* name;
    const char* file;
    std::vector<std::byte> bytes;
    TSpType type;
    std::size_t channels;
    std::uint64_t total;
    double live, real; // s
    TDateTime start;
    std::array<double, 3> energies; // keV at channel indexes 0, 8 and 15 of the file
    std::size_t warnings;
};

// Copies the encoded bytes into the result, since the QByteArray they come from ends with the
// function.
std::vector<std::byte> Text(const QString& text)
{
    const QByteArray b = TTextCodec::DefaultAnsi().Encode(text);
    return {reinterpret_cast<const std::byte*>(b.constData()),
            reinterpret_cast<const std::byte*>(b.constData()) + b.size()};
}

TEST(LabSpectrumFiles, ChannelsCountsTimesStartAndEnergiesAsTheFilesHoldThem)
{
    const std::vector<std::uint32_t> counts = Counts(16);
    const std::uint64_t total = std::accumulate(counts.begin(), counts.end(), std::uint64_t(0));
    const TDateTime start = EncodeDate(2012, 3, 15) + EncodeTime(10, 22, 5, 0);
    const auto quadratic = [](double ch) { return -0.35 + 0.18 * ch + 2e-8 * ch * ch; };
    const std::array<double, 3> energies = {quadratic(0), quadratic(8), quadratic(15)};
    // 100 ns units from 17 November 1858 to the start, and a quarter of a second.
    const std::int64_t ticks = std::llround((start + 15018) * 86400) * 10000000 + 2500000;
    // The case without a unit needs its 16384 channels: the last one lies near 2954, believable as
    // keV but far above 100 as MeV, while 16 channels would end at 2.35 and settle nothing. That
    // guess and the damaged time each cost one warning.
    const TLabFile cases[] = {
        {"IAEA-style .spe, coefficients in keV", "a.spe",
         Text(SpeText("03/15/2012 10:22:05", counts, "-3.5E-001 1.8E-001 2.0E-008 keV")), stWSP, 16, total,
         3600, 3650, start, energies, 0},
        {"IAEA-style .spe, coefficients in MeV", "b.spe",
         Text(SpeText("03/15/2012 10:22:05", counts, "-3.5E-004 1.8E-004 2.0E-011 MeV")), stWSP, 16, total,
         3600, 3650, start, energies, 0},
        {"IAEA-style .spe, no unit, keV as no MeV scale reaches 100 MeV", "c.spe",
         Text(SpeText("03/15/2012 10:22:05", std::vector<std::uint32_t>(16384, 1),
                      "-3.5E-001 1.8E-001 2.0E-008")),
         stWSP, 16384, 16384, 3600, 3650, start, energies, 1},
        {"IAEA-style .spe, damaged time: the date at midnight", "d.spe",
         Text(SpeText("03/15/2012 10:2?:05", counts, "-3.5E-001 1.8E-001 2.0E-008 keV")), stWSP, 16, total,
         3600, 3650, EncodeDate(2012, 3, 15), energies, 1},
        {"Canberra .cnf", "e.cnf", Cnf(counts, {-0.35f, 0.18f, 2e-8f, 0}, ticks).Data(), stCNF, 16, total,
         3600, 3650, start + 0.25 / 86400, energies, 0},
        {"ORTEC .spc without an analysis record", "f.spc", OrtecSpc(counts).Data(), stCHN, 16, total, 3600,
         3650, EncodeDate(1979, 1, 1) + 12127.5, energies, 0},
        {"ORTEC .chn", "g.chn", Chn(counts).Data(), stCHN, 16, total, 3600, 3650,
         EncodeDate(2012, 3, 15) + EncodeTime(10, 22, 5, 0), energies, 0},
        {".iaea",
         "h.iaea",
         Text(Iaea(counts)),
         stIAEA,
         16,
         total,
         3600,
         3650,
         start + 0.5 / 86400,
         {-0.35, -0.35 + 8 * 0.18, -0.35 + 15 * 0.18},
         0},
    };
    for (const TLabFile& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the reader, so the directory is removed only after the reader is
        // destroyed.
        QTemporaryDir dir;
        const QString path = vendorfiles::WriteFile(dir, QString::fromLatin1(c.file), c.bytes);
        ASSERT_EQ(TReaderManager::DetectFile(path), c.type);
        // Must exist before the reader is made, or the messages of opening the file would not be
        // counted.
        TMessageRecorder recorder;
        const ISpectraReaderPtr reader = TReaderManager::GetSpectraReader(path);
        ASSERT_TRUE(reader);
        EXPECT_EQ(recorder.Messages().size(), c.warnings);
        std::vector<std::uint32_t> buffer(MaxChannels);
        const int n = reader->GetData(buffer);
        EXPECT_EQ(n, static_cast<int>(c.channels));
        // A negative result of GetData is taken as 0 here, so the range stays valid and the test
        // fails on the numbers instead of reading outside the buffer.
        EXPECT_EQ(std::accumulate(buffer.begin(), buffer.begin() + std::max(n, 0), std::uint64_t(0)),
                  c.total);
        double live = 0, real = 0;
        EXPECT_TRUE(reader->GetFloat(QStringLiteral("livetime"), live));
        EXPECT_TRUE(reader->GetFloat(QStringLiteral("realtime"), real));
        EXPECT_NEAR(live, c.live, 1e-9);
        EXPECT_NEAR(real, c.real, 1e-9);
        TDateTime begin = 0;
        EXPECT_TRUE(reader->GetDateTime(QStringLiteral("measbegin"), begin));
        // The tolerance is one millisecond in days, so losing the quarter second of the .cnf or
        // the half second of the .iaea start would fail.
        EXPECT_NEAR(begin, c.start, 0.001 / 86400);
        TClEnergy energy;
        reader->ReadEnergyCalibration(energy);
        const int channels[] = {0, 8, 15};
        for (int k = 0; k < 3; ++k)
            // The file's index k is the spectrum's channel k + 1.
            EXPECT_NEAR(ChannelToEnergy(&energy, channels[k] + 1), c.energies[k], 1e-5)
                << "index " << channels[k];
    }
}

// Real files of other laboratories, opened as a program opens them (reader manager, spectrum
// model): every value their README gives, and not a word to the user.
TEST(LabSpectrumFiles, RealFilesReadAsTheirReadmeGivesThem)
{
    const struct
    {
        const char* file;
        int channels;
        std::uint64_t total;
        double live, real; // s
        TDateTime start;
        std::function<double(double)> energy; // keV over the channel index from 0
    } files[] = {
        {"hpge-beach-4096.cnf", 4096, 683658, 841.42, 849.51, EncodeDate(2014, 1, 12) + EncodeTime(15, 12, 28, 125),
         [](double i) { return -0.20971349 + 0.71899295 * i + 2.5e-10 * i * i; }},
        {"hpge-kelp-8192.spe", 8192, 2279915, 595642, 595798, EncodeDate(2013, 10, 11) + EncodeTime(10, 30, 10, 0),
         [](double i) { return 0.378444 * i; }},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        // SUITE_TEST_DATA_DIR has to be a string literal, as it is joined to the next one at
        // compile time.
        const QString path = QStringLiteral(SUITE_TEST_DATA_DIR "/spectra/") + QLatin1String(f.file);
        TMessageRecorder recorder;
        const ISpectraReaderPtr reader = TReaderManager::GetSpectraReader(path);
        ASSERT_TRUE(reader);
        const std::unique_ptr<TSpectrum> s = TSpectrum::Load(reader.get(), nullptr, path);
        EXPECT_TRUE(recorder.Messages().empty()) << recorder.Texts().join(u'\n').toStdString();
        // Stops the test on a wrong size, because the sum below steps f.channels elements into the
        // data.
        ASSERT_EQ(s->Size(), f.channels);
        EXPECT_EQ(std::accumulate(s->Data().begin(), s->Data().begin() + f.channels, std::uint64_t(0)), f.total);
        EXPECT_NEAR(s->LiveTime(), f.live, 1e-6);
        EXPECT_NEAR(s->RealTime(), f.real, 1e-6);
        EXPECT_NEAR(s->MesDateTime(), f.start, 0.001 / 86400);
        // To the digits the README gives (the quadratic term of two).
        for (const int index : {0, 1, f.channels / 2, f.channels - 1})
            EXPECT_NEAR(ChannelToEnergy(&s->EnCLbr(), index + 1), f.energy(index), 0.01) << index;
    }
}

} // namespace
