#pragma once
// English and Russian names of the elements Z = 1 .. 100 for the Elements table. Symbols and atomic
// masses come from xraylib; names are not part of it.

#include <string_view>

inline constexpr int ElementCount = 100;

struct TElementNames {
    std::string_view En;
    std::string_view Ru; // UTF-8
};

// Names of element Z (1 .. ElementCount); throws std::out_of_range outside.
const TElementNames& ElementNames(int z);
