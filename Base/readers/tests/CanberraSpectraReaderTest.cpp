#include "LCanberraSpectraReader.h"
#include "LReaderManager.h"
#include "VendorFiles.h"

#include "DateTimeFormat.h"
#include "LCalibrated.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <stdexcept>

using vendorfiles::TBytes;

namespace {

constexpr std::size_t B = 512;  // acquisition block
constexpr std::size_t A = 2048; // spectrum block
constexpr std::size_t CalibrationAt = B + 114 + 16;
constexpr std::size_t TimesAt = B + 57 + 100;

// A calibration value as the file keeps it: the IEEE single with its last byte one higher.
std::uint32_t Stored(float v)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    return bits == 0 ? 0 : bits + 0x01000000u;
}

TBytes Cnf(const std::vector<std::uint32_t>& counts)
{
    TBytes b;
    // A directory-like copy of the acquisition identifier without "PHA" behind it is not the block.
    b.Put<std::uint32_t>(0x70, TCanberraSpectraReader::AcquisitionBlockId);
    b.Put<std::uint32_t>(B, TCanberraSpectraReader::AcquisitionBlockId).Chars(B + 176, "PHA");
    b.Put<std::uint16_t>(B + 34, 16).Put<std::uint16_t>(B + 36, 100);
    b.Put<std::uint32_t>(CalibrationAt, Stored(1.5f)).Put<std::uint32_t>(CalibrationAt + 4, Stored(0.25f));
    b.Put<std::int64_t>(TimesAt - 8, (std::int64_t(1) << 32) * 10000000 + std::int64_t(86400) * 10000000);
    b.Put<std::int64_t>(TimesAt, -3000000000LL).Put<std::int64_t>(TimesAt + 8, -2990000000LL);
    b.Put<std::uint32_t>(A, TCanberraSpectraReader::SpectrumBlockId);
    b.Put<std::uint16_t>(A + 40, 464).Put<std::uint16_t>(A + 42, static_cast<std::uint16_t>(counts.size()));
    for (std::size_t i = 0; i < counts.size(); ++i)
        b.Put<std::uint32_t>(A + 512 + 4 * i, counts[i]);
    b.Resize(A + 512 + 4 * counts.size());
    return b;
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
        EXPECT_NEAR(begin, 34693.2696299, 0.03 / 86400);
        TClEnergy energy;
        reader->ReadEnergyCalibration(energy);
        EXPECT_EQ(energy.ClEnRec().LowPow, 1);
        EXPECT_FLOAT_EQ(energy.ClEnRec().LowCoeff[0], 1.5f);
        EXPECT_FLOAT_EQ(energy.ClEnRec().LowCoeff[1], 0.25f);
        QString name;
        EXPECT_TRUE(reader->GetString("shifer", name));
        EXPECT_EQ(name, "s");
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
        {"a few bytes", [](TBytes& b) { b.Resize(3); }, "no spectrum block"},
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
