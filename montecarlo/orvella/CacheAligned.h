#pragma once
// Arrays that own whole cache lines: each thread's hot arrays (tallies, attenuation memos) start on a
// line of their own and fill their last line, so that two threads never write to one line.

#include <cstddef>
#include <new>
#include <vector>

namespace orvella {

inline constexpr std::size_t CacheLine = 64; // bytes

template <typename T> struct CacheAlignedAllocator
{
    using value_type = T;

    CacheAlignedAllocator() = default;
    template <typename U> CacheAlignedAllocator(const CacheAlignedAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        const std::size_t bytes = (n * sizeof(T) + CacheLine - 1) / CacheLine * CacheLine;
        return static_cast<T*>(::operator new(bytes, std::align_val_t(CacheLine)));
    }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, std::align_val_t(CacheLine)); }

    template <typename U> bool operator==(const CacheAlignedAllocator<U>&) const noexcept { return true; }
};

template <typename T> using CacheAlignedVector = std::vector<T, CacheAlignedAllocator<T>>;

} // namespace orvella
