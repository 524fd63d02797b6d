#include "LCanberraSpectraReader.h"
#include "LReaderManager.h"
#include "VendorFiles.h"

#include "DateTimeFormat.h"
#include "LCalibrated.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <numeric>
#include <optional>
#include <stdexcept>

using vendorfiles::TBytes;

namespace {

constexpr std::size_t B = 512;  // acquisition block
constexpr std::size_t A = 2048; // spectrum block
constexpr std::size_t CalibrationAt = B + 116 + 16;
constexpr std::size_t TimesAt = B + 57 + 100;
// The start: 2^32 + 86400.25 s after 17 November 1858, in 100 ns units.
constexpr std::int64_t StartTicks = ((std::int64_t(1) << 32) + 86400) * 10000000 + 2500000;

// A calibration value as the file keeps it, a PDP-11 single: the bits of the IEEE single of four
// times the value, the high 16-bit half first.
TBytes& PutPdp(TBytes& b, std::size_t at, float v)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(4 * v);
    return b.Put<std::uint16_t>(at, static_cast<std::uint16_t>(bits >> 16))
        .Put<std::uint16_t>(at + 2, static_cast<std::uint16_t>(bits & 0xFFFF));
}

TBytes Cnf(const std::vector<std::uint32_t>& counts)
{
    TBytes b;
    // A directory-like copy of the acquisition identifier without "PHA" behind it is not the block.
    b.Put<std::uint32_t>(0x70, TCanberraSpectraReader::AcquisitionBlockId);
    b.Put<std::uint32_t>(B, TCanberraSpectraReader::AcquisitionBlockId).Chars(B + 176, "PHA");
    b.Put<std::uint16_t>(B + 34, 16).Put<std::uint16_t>(B + 36, 100);
    PutPdp(b, CalibrationAt, 1.5f);
    PutPdp(b, CalibrationAt + 4, 0.25f);
    PutPdp(b, CalibrationAt + 8, 2e-6f);
    b.Put<std::int64_t>(TimesAt - 8, StartTicks);
    b.Put<std::int64_t>(TimesAt, -3000000000LL).Put<std::int64_t>(TimesAt + 8, -2990000000LL);
    b.Put<std::uint32_t>(A, TCanberraSpectraReader::SpectrumBlockId);
    b.Put<std::uint16_t>(A + 40, 464).Put<std::uint16_t>(A + 42, static_cast<std::uint16_t>(counts.size()));
    for (std::size_t i = 0; i < counts.size(); ++i)
        b.Put<std::uint32_t>(A + 512 + 4 * i, counts[i]);
    b.Resize(A + 512 + 4 * counts.size());
    return b;
}

// The block directory as the acquisition software writes it: 48-byte entries from byte 112, the
// block's position as a byte offset from the start of the file 10 bytes into each; bytes of the
// spectrum entry that, taken for a spectrum block, would name counts over both blocks.
void Directory(TBytes& b)
{
    b.Put<std::uint32_t>(112, TCanberraSpectraReader::AcquisitionBlockId).Put<std::uint32_t>(122, B);
    b.Put<std::uint32_t>(160, TCanberraSpectraReader::SpectrumBlockId).Put<std::uint32_t>(170, A);
    b.Put<std::uint16_t>(200, 0).Put<std::uint16_t>(202, 1024);
}

// Through the reader manager, as programs open files: detection must pick this reader.
ISpectraReaderPtr Load(const QTemporaryDir& dir, const TBytes& b)
{
    auto reader = TReaderManager::GetSpectraReader(vendorfiles::WriteFile(dir, "s.cnf", b.Data()));
    if (!dynamic_cast<TCanberraSpectraReader*>(reader.get()))
        throw std::logic_error("the manager gave no Canberra reader");
    return reader;
}

TEST(CanberraSpectraReader, ReadsCountsTimesStartAndCalibration)
{
    // Counts that equal the block identifiers are counts.
    const std::vector<std::uint32_t> rows[] = {
        {5, 6, 7},
        {TCanberraSpectraReader::SpectrumBlockId, TCanberraSpectraReader::AcquisitionBlockId, 9, 10},
        std::vector<std::uint32_t>(MaxChannels / 2, 3),
    };
    for (const auto& counts : rows) {
        SCOPED_TRACE(counts.size());
        QTemporaryDir dir;
        const ISpectraReaderPtr reader = Load(dir, Cnf(counts));
        EXPECT_EQ(reader->GetSpectrumType(), stCNF);
        std::vector<std::uint32_t> buffer(MaxChannels);
        ASSERT_EQ(reader->GetData(buffer), static_cast<int>(counts.size()));
        EXPECT_TRUE(std::equal(counts.begin(), counts.end(), buffer.begin()));
        double live = 0, real = 0;
        EXPECT_TRUE(reader->GetFloat("livetime", live));
        EXPECT_TRUE(reader->GetFloat("realtime", real));
        EXPECT_DOUBLE_EQ(real, 300);
        EXPECT_DOUBLE_EQ(live, 299);
        TDateTime begin = 0;
        EXPECT_TRUE(reader->GetDateTime("MeasBegin", begin));
        // The fraction of a second is kept.
        EXPECT_NEAR(begin, (4294967296.0 + 86400.25) / 86400 - 15018, 0.001 / 86400);
        // The coefficients are over the channel index from 0; the spectrum numbers channels from 1.
        TClEnergy energy;
        reader->ReadEnergyCalibration(energy);
        EXPECT_EQ(energy.ClEnRec().LowPow, 2);
        for (double index : {0.0, 1.0, 2.0, 1000.0})
            EXPECT_NEAR(ChannelToEnergy(&energy, index + 1),
                        double(1.5f) + double(0.25f) * index + double(2e-6f) * index * index, 1e-9)
                << index;
        QString name;
        EXPECT_TRUE(reader->GetString("shifer", name));
        EXPECT_EQ(name, "s");
    }
}

// Files whose directory's spectrum entry, taken for the block, would hide both real blocks: the
// directory places them, and so does the scan of a file whose directory names no position.
TEST(CanberraSpectraReader, BlocksWhereTheDirectoryPlacesThem)
{
    const std::vector<std::uint32_t> counts(1500, 7);
    // A damaged directory (no positions, or positions where no block stands: 512-byte record
    // numbers, say) leaves the blocks to the scan.
    const struct
    {
        const char* name;
        std::uint32_t acquisitionAt, spectrumAt;
    } rows[] = {
        {"directory with positions", B, A},
        {"directory without positions", 0, 0},
        {"directory positions that hold no block", B / 512, A / 512},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TBytes b = Cnf(counts);
        Directory(b);
        b.Put<std::uint32_t>(122, r.acquisitionAt).Put<std::uint32_t>(170, r.spectrumAt);
        QTemporaryDir dir;
        const ISpectraReaderPtr reader = Load(dir, b);
        std::vector<std::uint32_t> buffer(MaxChannels);
        ASSERT_EQ(reader->GetData(buffer), 1500);
        EXPECT_TRUE(std::equal(counts.begin(), counts.end(), buffer.begin()));
        double live = 0;
        EXPECT_TRUE(reader->GetFloat("livetime", live));
        EXPECT_DOUBLE_EQ(live, 299);
    }
}

// A real file (data/spectra/README.md gives its values): its block directory places the blocks by
// byte offsets, as every real file does.
TEST(CanberraSpectraReader, ReadsARealFileWithTheValuesOfItsReadme)
{
    const ISpectraReaderPtr reader =
        TReaderManager::GetSpectraReader(QStringLiteral(SUITE_TEST_DATA_DIR "/spectra/hpge-beach-4096.cnf"));
    ASSERT_TRUE(dynamic_cast<TCanberraSpectraReader*>(reader.get()));
    std::vector<std::uint32_t> counts(MaxChannels);
    ASSERT_EQ(reader->GetData(counts), 4096);
    EXPECT_EQ(std::accumulate(counts.begin(), counts.begin() + 4096, std::uint64_t(0)), 683658u);
    double live = 0, real = 0;
    EXPECT_TRUE(reader->GetFloat("livetime", live));
    EXPECT_TRUE(reader->GetFloat("realtime", real));
    EXPECT_DOUBLE_EQ(live, 841.42);
    EXPECT_DOUBLE_EQ(real, 849.51);
    TDateTime begin = 0;
    ASSERT_TRUE(reader->GetDateTime("measbegin", begin));
    EXPECT_NEAR(begin, EncodeDate(2014, 1, 12) + EncodeTime(15, 12, 28, 125), 0.0005 / 86400);
    // E(i) over the index from 0 reaches the model as the energy of channel i + 1.
    TClEnergy energy;
    reader->ReadEnergyCalibration(energy);
    for (const double i : {0.0, 1.0, 410.0, 2031.0, 3636.0, 4095.0})
        EXPECT_NEAR(ChannelToEnergy(&energy, i + 1), -0.20971349 + 0.71899295 * i + 2.5e-10 * i * i, 0.005)
            << i;
    // The strong lines of the README lie where the calibration puts their peaks.
    for (const double line : {295.2, 583.2, 1461.0, 2614.5}) {
        const auto index = static_cast<std::ptrdiff_t>(std::lround((line + 0.20971349) / 0.71899295));
        const auto peak = std::max_element(counts.begin() + index - 3, counts.begin() + index + 4);
        const auto around = std::max_element(counts.begin() + index - 30, counts.begin() + index - 8);
        EXPECT_LE(std::abs(peak - counts.begin() - index), 2) << line;
        EXPECT_GT(*peak, 2 * *around) << line;
    }
}

TEST(CanberraSpectraReader, StartOfMeasurementFromVmsTicks)
{
    // 17 November 1858 is day -15018; a zero start is no start.
    EXPECT_FALSE(TCanberraSpectraReader::StartFromTicks(0));
    EXPECT_DOUBLE_EQ(*TCanberraSpectraReader::StartFromTicks(std::int64_t(15018) * 86400 * 10000000), 0);
    const std::int64_t t2014 = (std::int64_t(15018) + 41640) * 86400 + 3600; // 2014-01-01 01:00
    EXPECT_NEAR(*TCanberraSpectraReader::StartFromTicks(t2014 * 10000000), EncodeDate(2014, 1, 1) + 1.0 / 24,
                1e-9);
}

TEST(CanberraSpectraReader, PdpSinglesReadAsTheirValues)
{
    const struct
    {
        std::array<std::uint8_t, 4> bytes; // as stored: high half, then low half, each little-endian
        std::optional<double> value;
    } rows[] = {
        {{0x80, 0x40, 0x00, 0x00}, 1.0}, // 0.5 x 2^1
        {{0xC0, 0x40, 0x00, 0x00}, 1.5},
        {{0x80, 0xC0, 0x00, 0x00}, -1.0}, // sign bit
        {{0x80, 0x3F, 0x00, 0x00}, 0.25},
        {{0x00, 0x00, 0x00, 0x00}, 0.0},
        {{0x12, 0x00, 0x34, 0x56}, 0.0},                   // exponent 0: zero whatever the fraction
        {{0x00, 0x41, 0x01, 0x00}, 2.0 + 2.0 / (1 << 23)}, // the low half holds the last bits
        {{0x80, 0x7F, 0x00, 0x00}, std::nullopt},          // beyond any IEEE single
    };
    for (const auto& r : rows) {
        std::array<std::byte, 4> b{};
        for (std::size_t i = 0; i < 4; ++i)
            b[i] = static_cast<std::byte>(r.bytes[i]);
        const std::optional<double> v = TCanberraSpectraReader::PdpSingle(b.data());
        ASSERT_EQ(v.has_value(), r.value.has_value()) << int(r.bytes[0]) << " " << int(r.bytes[1]);
        if (v) {
            EXPECT_DOUBLE_EQ(*v, *r.value) << int(r.bytes[0]) << " " << int(r.bytes[1]);
        }
    }
}

TEST(CanberraSpectraReader, RefusesMissingBlocksAndPositionsOutsideTheFile)
{
    struct
    {
        const char* name;
        std::function<void(TBytes&)> spoil;
        const char* reason;
    } const rows[] = {
        {"no spectrum block", [](TBytes& b) { b.Put<std::uint32_t>(A, 0); }, "no spectrum block"},
        {"no acquisition block", [](TBytes& b) { b.Chars(B + 176, "XYZ"); }, "no acquisition block"},
        {"channel count beyond the file", [](TBytes& b) { b.Put<std::uint16_t>(A + 42, 60000); },
         "the counts of the spectrum block"},
        {"counts cut", [](TBytes& b) { b.Resize(b.Size() - 2); }, "the counts of the spectrum block"},
        {"times beyond the file", [](TBytes& b) { b.Put<std::uint16_t>(B + 36, 65535); },
         "the start, real and live times"},
        {"calibration beyond the file", [](TBytes& b) { b.Put<std::uint16_t>(B + 34, 65535); },
         "the calibration area"},
        {"calibration value beyond any number",
         [](TBytes& b) { b.Put<std::uint16_t>(CalibrationAt + 4, 0x7F80); }, "the energy coefficient 1"},
        {"a few bytes", [](TBytes& b) { b.Resize(3); }, "no spectrum block"},
        {"energies that do not rise (a damaged slope)",
         [](TBytes& b) {
             PutPdp(b, CalibrationAt, -5.f);
             PutPdp(b, CalibrationAt + 4, 1e-32f);
             PutPdp(b, CalibrationAt + 8, 0.f);
         },
         "its energies do not rise from channel 0 to channel 1"},
        {"a last channel beyond 100 MeV",
         [](TBytes& b) {
             PutPdp(b, CalibrationAt + 4, 1e5f);
             PutPdp(b, CalibrationAt + 8, 0.f);
         },
         "outside -100 keV ... 100 MeV"},
        {"truncated after the acquisition block its directory names",
         [](TBytes& b) {
             Directory(b);
             b.Resize(B + 1024);
         },
         "the spectrum block (identifier 0x00012005) that the block directory places at byte 2048 lies beyond "
         "the end of the file (1536 bytes)"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TBytes b = Cnf({1, 2, 3});
        r.spoil(b);
        QTemporaryDir dir;
        try {
            Load(dir, b);
            ADD_FAILURE() << "loaded";
        } catch (const ESpectraReaderError& e) {
            EXPECT_TRUE(e.Message().startsWith("Error reading spectrum file - ")) << e.what();
            EXPECT_TRUE(e.Message().contains("s.cnf")) << e.what();
            EXPECT_TRUE(e.Message().contains(r.reason)) << e.what();
        }
    }
}

} // namespace
