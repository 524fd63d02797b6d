/*
 * Checks the byte layout of the binary streams and their answer to bad input. A memory stream is
 * written, rewound and read back by matching calls in the same order, since the data carries no
 * type marks. Damaged buffers and reads past the end must give EStreamError, and a saved file must
 * read back like the memory stream it came from.
 */
#include "BinaryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

std::vector<std::uint8_t> bytesOf(const TMemoryStream& s)
{
    std::vector<std::uint8_t> out(s.Data().size());
    std::memcpy(out.data(), s.Data().data(), out.size());
    return out;
}

TEST(BinaryStream, WritesLittleEndianLayout)
{
    TMemoryStream s;
    s.WriteInt32(0x01020304);
    s.WriteDouble(1.0);
    s.WriteByte(7);
    // The last letter is there for its non-zero high byte: 0x0416 must appear as 16 04.
    s.WriteString(u"Cs\u0416");
    const std::vector<std::uint8_t> expected = {
        0x04, 0x03, 0x02, 0x01,                         // int32
        0, 0, 0, 0, 0, 0, 0xF0, 0x3F,                   // 1.0
        7,                                              // byte
        3, 0, 0, 0, 'C', 0, 's', 0, 0x16, 0x04};        // count of UTF-16 units, then the units
    EXPECT_EQ(bytesOf(s), expected);
}

TEST(BinaryStream, RoundTripsEveryKind)
{
    TMemoryStream s;
    s.WriteInt32(-5);
    s.WriteUInt32(0xFFFFFFFFu);
    s.WriteInt64(std::numeric_limits<std::int64_t>::min());
    s.WriteUInt16(65535);
    s.WriteDouble(-1.25e-300);
    s.WriteBool(true);
    s.WriteString(u"");
    s.WriteString(u"Свинец");
    // Reading and writing share one position, which stands at the end after the last write.
    s.Seek(0);
    EXPECT_EQ(s.ReadInt32(), -5);
    EXPECT_EQ(s.ReadUInt32(), 0xFFFFFFFFu);
    EXPECT_EQ(s.ReadInt64(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(s.ReadUInt16(), 65535);
    EXPECT_EQ(s.ReadDouble(), -1.25e-300);
    EXPECT_TRUE(s.ReadBool());
    EXPECT_EQ(s.ReadString(), u"");
    EXPECT_EQ(s.ReadString(), u"Свинец");
    // Zero left shows that the reads together took exactly the bytes written.
    EXPECT_EQ(s.Remaining(), 0);
}

TEST(BinaryStream, TruncatedAndHostileInputFailsCleanly)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // A count of 0x7FFFFFFF doubled to bytes would overflow a 32-bit int. In the last case 2 units
    // need 4 bytes and 3 are there.
    const Case cases[] = {
        {"short int", {1, 2, 3}},
        {"string count beyond data", {0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}},
        {"negative string count", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"odd string tail", {2, 0, 0, 0, 'a', 0, 'b'}},
    };
    for (const auto& c : cases) {
        std::vector<std::byte> data(c.bytes.size());
        std::memcpy(data.data(), c.bytes.data(), data.size());
        TMemoryStream s(std::move(data));
        // Only the three-byte case is too short for the count itself; the others hold a full count
        // and must fail on it or on the string behind it.
        if (c.bytes.size() < 4)
            EXPECT_THROW(s.ReadInt32(), EStreamError) << c.name;
        else
            EXPECT_THROW(s.ReadString(), EStreamError) << c.name;
    }
}

TEST(BinaryStream, EnumerationOrdinalsAreChecked)
{
    enum class Kind : std::uint8_t { A, B, C };
    TMemoryStream s;
    s.WriteEnum(Kind::C);
    s.WriteByte(9);
    s.Seek(0);
    // The argument is the highest value allowed, so ordinal 2 passes and 9 does not.
    EXPECT_EQ(s.ReadEnum(Kind::C), Kind::C);
    EXPECT_THROW(s.ReadEnum(Kind::C), EStreamError);
}

TEST(BinaryStream, FileStreamReadsWhatMemoryStreamSaved)
{
    const auto path = std::filesystem::temp_directory_path() / "binary_stream_test.bin";
    TMemoryStream m;
    m.WriteString(u"Co-60");
    m.WriteDouble(1173.228);
    m.SaveToFile(path);
    {
        // The scope closes the file before remove, which some platforms refuse for an open file.
        TFileStream f(path, TFileStream::Mode::Read);
        EXPECT_EQ(f.Size(), m.Size());
        EXPECT_EQ(f.ReadString(), u"Co-60");
        EXPECT_EQ(f.ReadDouble(), 1173.228);
        EXPECT_THROW(f.ReadByte(), EStreamError);
    }
    std::filesystem::remove(path);
    EXPECT_THROW(TFileStream(path, TFileStream::Mode::Read), EStreamError);
}

} // namespace
