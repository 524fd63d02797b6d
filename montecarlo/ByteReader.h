#pragma once
// Little-endian reading of whole data files held in memory (internal to the transport engine).

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace transport::detail {

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::vector<std::byte>> ReadWholeFile(const std::filesystem::path& path);

template <typename T> T ReadLittleEndian(std::span<const std::byte> bytes, std::size_t offset)
{
    static_assert(std::is_trivially_copyable_v<T>);
    std::byte raw[sizeof(T)];
    std::memcpy(raw, bytes.data() + offset, sizeof(T));
    if constexpr (std::endian::native == std::endian::big)
        std::reverse(raw, raw + sizeof(T));
    T value;
    std::memcpy(&value, raw, sizeof(T));
    return value;
}

inline double ReadDouble(std::span<const std::byte> bytes, std::size_t offset)
{
    return ReadLittleEndian<double>(bytes, offset);
}

} // namespace transport::detail
