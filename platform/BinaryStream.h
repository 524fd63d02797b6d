#pragma once
// Binary streams in the suite's one stream convention: little-endian, 32-bit signed integers,
// 8-byte IEEE doubles, enumerations and booleans as one byte, strings as a 32-bit count of UTF-16
// code units followed by the units. Reads are bounded: a read past the end throws EStreamError and
// never allocates more than the bytes that remain. No Qt here: numerics and Monte Carlo code use it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A positioned byte stream, the common base of memory and file streams.
class TStream {
public:
    virtual ~TStream() = default;

    // Raw access: Read returns how many bytes it could read (0 at the end).
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    virtual void Write(const void* buffer, std::size_t count) = 0;
    virtual std::int64_t Position() const = 0;
    virtual void Seek(std::int64_t position) = 0;
    virtual std::int64_t Size() const = 0;

    std::int64_t Remaining() const { return Size() - Position(); }

    // Reads exactly count bytes or throws, leaving the position where the short read ended.
    void ReadExact(void* buffer, std::size_t count);

    void WriteInt32(std::int32_t value);
    void WriteUInt32(std::uint32_t value);
    void WriteInt64(std::int64_t value);
    void WriteUInt16(std::uint16_t value);
    void WriteDouble(double value);
    void WriteByte(std::uint8_t value);
    void WriteBool(bool value) { WriteByte(value ? 1 : 0); }
    void WriteString(std::u16string_view value);
    void WriteBytes(std::span<const std::byte> bytes) { Write(bytes.data(), bytes.size()); }

    std::int32_t ReadInt32();
    std::uint32_t ReadUInt32();
    std::int64_t ReadInt64();
    std::uint16_t ReadUInt16();
    double ReadDouble();
    std::uint8_t ReadByte();
    bool ReadBool() { return ReadByte() != 0; }
    std::u16string ReadString();
    std::vector<std::byte> ReadBytes(std::size_t count);

    // Enumerations are one byte holding the member's ordinal; a value above maxOrdinal is refused.
    template <typename E> void WriteEnum(E value) { WriteByte(static_cast<std::uint8_t>(value)); }
    template <typename E> E ReadEnum(E maxOrdinal)
    {
        const std::uint8_t v = ReadByte();
        if (v > static_cast<std::uint8_t>(maxOrdinal))
            throw EStreamError("Invalid enumeration value " + std::to_string(v) + " in stream");
        return static_cast<E>(v);
    }

    // Checks that count elements of elementSize bytes can still be read; throws otherwise.
    void RequireAvailable(std::int64_t count, std::size_t elementSize, const char* what) const;
};

// An in-memory stream over an owned byte buffer, in the manner of TMemoryStream.
class TMemoryStream final : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<std::byte> data) : FData(std::move(data)) {}
    explicit TMemoryStream(std::span<const std::byte> data) : FData(data.begin(), data.end()) {}

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    std::int64_t Position() const override { return static_cast<std::int64_t>(FPosition); }
    void Seek(std::int64_t position) override;
    std::int64_t Size() const override { return static_cast<std::int64_t>(FData.size()); }

    const std::vector<std::byte>& Data() const { return FData; }
    std::vector<std::byte>& Data() { return FData; }
    void Clear();
    void SaveToFile(const std::filesystem::path& path) const;
    void LoadFromFile(const std::filesystem::path& path);

private:
    std::vector<std::byte> FData;
    std::size_t FPosition = 0;
};

// A stream over a file, opened for reading or created for writing.
class TFileStream final : public TStream {
public:
    enum class Mode { Read, Create };
    TFileStream(const std::filesystem::path& path, Mode mode);

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    std::int64_t Position() const override;
    void Seek(std::int64_t position) override;
    std::int64_t Size() const override;

private:
    mutable std::fstream FFile;
    std::filesystem::path FPath;
};
