// The real spectrum files of data/spectra (their README gives the values) read with every value as
// the file holds it, whatever road the reading takes: the IAEA-style text in every encoding and
// line end instruments write, the Canberra file whether its block directory places its blocks or
// they must be found in the file.

#include "LCalibrated.h"
#include "LReaderManager.h"
#include "VendorFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

namespace {

QByteArray RealSpectrumFile(const char* name)
{
    QFile f(QStringLiteral(SUITE_TEST_DATA_DIR "/spectra/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::vector<std::byte> ByteVector(const QByteArray& a)
{
    const auto* first = reinterpret_cast<const std::byte*>(a.constData());
    return {first, first + a.size()};
}

// Everything a program takes from a file.
struct TWholeRead
{
    std::vector<std::uint32_t> Counts;
    double Live = 0, Real = 0;
    TDateTime Start = 0;
    std::vector<double> Energies; // of every channel
};

// The bytes written to a file of that name, read the whole way a program does.
TWholeRead ReadWhole(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = vendorfiles::WriteFile(dir, name, ByteVector(bytes));
    const ISpectraReaderPtr reader = TReaderManager::GetSpectraReader(path);
    TWholeRead r;
    r.Counts.resize(MaxChannels);
    r.Counts.resize(static_cast<std::size_t>(reader->GetData(r.Counts)));
    EXPECT_TRUE(reader->GetFloat(QStringLiteral("livetime"), r.Live));
    EXPECT_TRUE(reader->GetFloat(QStringLiteral("realtime"), r.Real));
    EXPECT_TRUE(reader->GetDateTime(QStringLiteral("measbegin"), r.Start));
    TClEnergy energy;
    reader->ReadEnergyCalibration(energy);
    for (std::size_t i = 1; i <= r.Counts.size(); ++i)
        r.Energies.push_back(ChannelToEnergy(&energy, static_cast<double>(i)));
    return r;
}

void ExpectSameRead(const TWholeRead& a, const TWholeRead& b)
{
    EXPECT_EQ(a.Counts, b.Counts);
    EXPECT_EQ(a.Live, b.Live);
    EXPECT_EQ(a.Real, b.Real);
    EXPECT_EQ(a.Start, b.Start);
    EXPECT_EQ(a.Energies, b.Energies);
}

QByteArray Utf16Of(const QByteArray& ascii, bool bigEndian)
{
    QByteArray out;
    for (const char c : ascii)
        out += bigEndian ? QByteArray(1, '\0') + c : QByteArray(1, c) + '\0';
    return out;
}

TEST(RealFileReading, TheKelpSpectrumReadsItsValuesInEveryEncodingAndLineEnd)
{
    const QByteArray original = RealSpectrumFile("hpge-kelp-8192.spe");
    ASSERT_FALSE(original.isEmpty());
    QTemporaryDir dir;
    const TWholeRead expected = ReadWhole(dir, QStringLiteral("kelp.spe"), original);
    ASSERT_EQ(expected.Counts.size(), 8192u);
    EXPECT_EQ(std::accumulate(expected.Counts.begin(), expected.Counts.end(), std::uint64_t(0)), 2279915u);
    EXPECT_EQ(expected.Live, 595642);
    EXPECT_EQ(expected.Real, 595798);
    EXPECT_NEAR(expected.Start, EncodeDate(2013, 10, 11) + EncodeTime(10, 30, 10, 0), 1e-8);
    for (const std::size_t i : {0, 1, 4000, 8191})
        EXPECT_NEAR(expected.Energies[i], 0.378444 * static_cast<double>(i), 1e-9) << i;

    const QByteArray lf = QByteArray(original).replace("\r\n", "\n");
    const QByteArray cr = QByteArray(lf).replace('\n', '\r');
    const struct
    {
        const char* Name;
        QByteArray Bytes;
    } rows[] = {
        {"UTF-16 LE with a byte-order mark", QByteArray("\xFF\xFE", 2) + Utf16Of(original, false)},
        {"UTF-16 BE with a byte-order mark", QByteArray("\xFE\xFF", 2) + Utf16Of(original, true)},
        {"UTF-16 LE without a byte-order mark", Utf16Of(original, false)},
        {"UTF-16 BE without a byte-order mark", Utf16Of(original, true)},
        {"UTF-8 with a byte-order mark", QByteArray("\xEF\xBB\xBF") + original},
        {"lines ended by LF", lf},
        {"lines ended by CR", cr},
        {"UTF-16 LE, lines ended by LF", QByteArray("\xFF\xFE", 2) + Utf16Of(lf, false)},
        {"no line break after the last line", original.chopped(2)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        ExpectSameRead(ReadWhole(dir, QStringLiteral("kelp.spe"), r.Bytes), expected);
    }
}

// 48-byte entries of the block directory from byte 112, the block's position 10 bytes into each.
constexpr int CnfDirectoryStart = 112, CnfDirectoryEntry = 48, CnfDirectoryPosition = 10;

// The beach file with the position of every entry of its directory changed.
QByteArray WithPositions(QByteArray file, const std::function<std::uint32_t(std::uint32_t)>& change)
{
    for (int e = CnfDirectoryStart; e + CnfDirectoryEntry <= file.size(); e += CnfDirectoryEntry) {
        std::uint32_t id = 0, at = 0;
        std::memcpy(&id, file.constData() + e, 4);
        if (id == 0)
            break;
        std::memcpy(&at, file.constData() + e + CnfDirectoryPosition, 4);
        at = change(at);
        std::memcpy(file.data() + e + CnfDirectoryPosition, &at, 4);
    }
    return file;
}

TEST(RealFileReading, TheBeachSpectrumReadsTheSameWhereItsDirectoryPlacesNoBlock)
{
    const QByteArray original = RealSpectrumFile("hpge-beach-4096.cnf");
    ASSERT_FALSE(original.isEmpty());
    QTemporaryDir dir;
    const TWholeRead expected = ReadWhole(dir, QStringLiteral("beach.cnf"), original);
    ASSERT_EQ(expected.Counts.size(), 4096u);
    EXPECT_EQ(std::accumulate(expected.Counts.begin(), expected.Counts.end(), std::uint64_t(0)), 683658u);

    QByteArray noDirectory = original;
    std::memset(noDirectory.data() + CnfDirectoryStart, 0, 4);
    // Four bytes before the first block: no block begins on a record any more, and the
    // directory's positions miss them all.
    const QByteArray offRecords = QByteArray(original).insert(512, QByteArray(4, '\0'));
    const struct
    {
        const char* Name;
        QByteArray Bytes;
    } rows[] = {
        {"every position 0", WithPositions(original, [](std::uint32_t) { return 0u; })},
        {"every position a record early", WithPositions(original, [](std::uint32_t at) { return at - 512; })},
        {"every position one word late", WithPositions(original, [](std::uint32_t at) { return at + 4; })},
        {"no directory", noDirectory},
        {"every block off its record", offRecords},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        ExpectSameRead(ReadWhole(dir, QStringLiteral("beach.cnf"), r.Bytes), expected);
    }
}

} // namespace
