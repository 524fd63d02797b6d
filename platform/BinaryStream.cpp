/*
 * Turns typed values into bytes and back on top of a few virtual operations that memory and file
 * streams supply. Fixed-size values pass through two templates that copy their in-memory bytes, so
 * a reader must ask for the same types in the same order as the writer. Typed reads end in
 * ReadExact, which turns a short read into an exception. Strings and byte blocks first pass
 * RequireAvailable, so a damaged length fails before memory is allocated.
 */
#include "BinaryStream.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "The stream layer writes native little-endian values; port it for big-endian hosts.");

namespace {
// The width on the stream is sizeof T, so the parameter type of each WriteXxx method fixes the
// format; changing one breaks data already written.
template <typename T> void writeValue(TStream& s, T value) { s.Write(&value, sizeof value); }
template <typename T> T readValue(TStream& s)
{
    T value{};
    s.ReadExact(&value, sizeof value);
    return value;
}
} // namespace

void TStream::ReadExact(void* buffer, std::size_t count)
{
    const std::size_t got = Read(buffer, count);
    // Read has already moved the position, so subtracting got gives the offset where the read
    // began. Wanting 4 bytes at offset 8 of a 10-byte stream gets 2, and the message names offset
    // 10 - 2 = 8.
    if (got != count)
        throw EStreamError("Unexpected end of stream: wanted " + std::to_string(count) + " bytes at offset " +
                           std::to_string(Position() - static_cast<std::int64_t>(got)) + ", found " +
                           std::to_string(got));
}

void TStream::RequireAvailable(std::int64_t count, std::size_t elementSize, const char* what) const
{
    if (count < 0)
        throw EStreamError(std::string("Negative count ") + std::to_string(count) + " of " + what + " in stream");
    const std::int64_t remaining = Remaining();
    // Dividing the remaining bytes, rather than multiplying the count, cannot overflow. With 9
    // bytes left and 2-byte elements the limit is 4, so a count of 5 is refused. Remaining is
    // negative after a seek past the end and must be tested before the unsigned cast, which would
    // make it huge. elementSize must not be zero.
    if (remaining < 0 || static_cast<std::uint64_t>(count) > static_cast<std::uint64_t>(remaining) / elementSize)
        throw EStreamError(std::string("Count ") + std::to_string(count) + " of " + what +
                           " exceeds the stream's remaining " + std::to_string(remaining) + " bytes");
}

void TStream::WriteInt32(std::int32_t v) { writeValue(*this, v); }
void TStream::WriteUInt32(std::uint32_t v) { writeValue(*this, v); }
void TStream::WriteInt64(std::int64_t v) { writeValue(*this, v); }
void TStream::WriteUInt16(std::uint16_t v) { writeValue(*this, v); }
void TStream::WriteDouble(double v) { writeValue(*this, v); }
void TStream::WriteByte(std::uint8_t v) { writeValue(*this, v); }

std::int32_t TStream::ReadInt32() { return readValue<std::int32_t>(*this); }
std::uint32_t TStream::ReadUInt32() { return readValue<std::uint32_t>(*this); }
std::int64_t TStream::ReadInt64() { return readValue<std::int64_t>(*this); }
std::uint16_t TStream::ReadUInt16() { return readValue<std::uint16_t>(*this); }
double TStream::ReadDouble() { return readValue<double>(*this); }
std::uint8_t TStream::ReadByte() { return readValue<std::uint8_t>(*this); }

void TStream::WriteString(std::u16string_view value)
{
    // The count is stored as a signed 32-bit number; a longer string would wrap to a wrong count.
    if (value.size() > static_cast<std::size_t>(INT32_MAX))
        throw EStreamError("String too long for a stream");
    WriteInt32(static_cast<std::int32_t>(value.size()));
    Write(value.data(), value.size() * sizeof(char16_t));
}

std::u16string TStream::ReadString()
{
    const std::int32_t count = ReadInt32();
    RequireAvailable(count, sizeof(char16_t), "string characters");
    std::u16string s(static_cast<std::size_t>(count), u'\0');
    ReadExact(s.data(), s.size() * sizeof(char16_t));
    return s;
}

std::vector<std::byte> TStream::ReadBytes(std::size_t count)
{
    // A count too large for int64 turns negative in the cast and is refused as such.
    RequireAvailable(static_cast<std::int64_t>(count), 1, "bytes");
    std::vector<std::byte> bytes(count);
    ReadExact(bytes.data(), count);
    return bytes;
}

// ---- TMemoryStream

std::size_t TMemoryStream::Read(void* buffer, std::size_t count)
{
    // Seek allows a position past the end, so that case is tested first; otherwise the unsigned
    // subtraction would wrap.
    const std::size_t n = FPosition >= FData.size() ? 0 : std::min(count, FData.size() - FPosition);
    if (n > 0)
        std::memcpy(buffer, FData.data() + FPosition, n);
    FPosition += n;
    return n;
}

void TMemoryStream::Write(const void* buffer, std::size_t count)
{
    if (count == 0)
        return;
    // Bytes inside the buffer are overwritten and only the part beyond the end grows it. Writing 2
    // bytes at position 6 of a 4-byte buffer resizes it to 8, leaving bytes 4 and 5 zero.
    if (FPosition + count > FData.size())
        FData.resize(FPosition + count);
    std::memcpy(FData.data() + FPosition, buffer, count);
    FPosition += count;
}

void TMemoryStream::Seek(std::int64_t position)
{
    if (position < 0)
        throw EStreamError("Seek to a negative position");
    FPosition = static_cast<std::size_t>(position);
}

void TMemoryStream::Clear()
{
    FData.clear();
    FPosition = 0;
}

void TMemoryStream::SaveToFile(const std::filesystem::path& path) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw EStreamError("Cannot create file " + path.string());
    out.write(reinterpret_cast<const char*>(FData.data()), static_cast<std::streamsize>(FData.size()));
    if (!out)
        throw EStreamError("Cannot write file " + path.string());
}

void TMemoryStream::LoadFromFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw EStreamError("Cannot open file " + path.string());
    // Reads into a local buffer first, so a failure leaves the stream's old contents and position
    // as they were.
    std::vector<std::byte> data;
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0)
        throw EStreamError("Cannot read file " + path.string());
    data.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(data.data()), size);
    if (!in)
        throw EStreamError("Cannot read file " + path.string());
    FData = std::move(data);
    FPosition = 0;
}

// ---- TFileStream

TFileStream::TFileStream(const std::filesystem::path& path, Mode mode) : FPath(path)
{
    const auto flags = mode == Mode::Read ? std::ios::in | std::ios::binary
                                          : std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc;
    FFile.open(path, flags);
    if (!FFile)
        throw EStreamError((mode == Mode::Read ? "Cannot open file " : "Cannot create file ") + path.string());
}

std::size_t TFileStream::Read(void* buffer, std::size_t count)
{
    FFile.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
    const auto got = static_cast<std::size_t>(FFile.gcount());
    // A short read sets the fail bit along with the end bit. Unless both are cleared, tellg would
    // return -1, and ReadExact and Size depend on it.
    if (FFile.eof())
        FFile.clear();
    return got;
}

void TFileStream::Write(const void* buffer, std::size_t count)
{
    FFile.write(static_cast<const char*>(buffer), static_cast<std::streamsize>(count));
    if (!FFile)
        throw EStreamError("Cannot write file " + FPath.string());
}

std::int64_t TFileStream::Position() const { return static_cast<std::int64_t>(FFile.tellg()); }

void TFileStream::Seek(std::int64_t position)
{
    FFile.seekg(position);
    FFile.seekp(position);
    if (!FFile)
        throw EStreamError("Cannot seek in file " + FPath.string());
}

// Measures by seeking to the end and then back, since RequireAvailable calls this in the middle of
// reading and the position must survive.
std::int64_t TFileStream::Size() const
{
    const auto here = FFile.tellg();
    FFile.seekg(0, std::ios::end);
    const auto end = FFile.tellg();
    FFile.seekg(here);
    return static_cast<std::int64_t>(end);
}
