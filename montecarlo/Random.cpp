/*
 * Seeds the Lehmer generator and moves it ahead. The state is a whole number held in a double;
 * SkipAhead works in 64-bit integers, where its products are exact, and stores the result back as
 * a double.
 */
#include "Random.h"

#include <chrono>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

namespace transport {

namespace {

constexpr std::uint64_t ModulusInt = 2147483647u;
constexpr std::uint64_t MultiplierInt = 16807u;

// a^n mod m by repeated squaring; every product stays below 2^62.
std::uint64_t PowMod(std::uint64_t a, std::uint64_t n, std::uint64_t m)
{
    std::uint64_t result = 1;
    a %= m;
    while (n > 0) {
        if (n & 1u)
            result = result * a % m;
        a = a * a % m;
        n >>= 1u;
    }
    return result;
}

} // namespace

ggubfs::ggubfs(double seed)
{
    // 0 cannot serve as a state: the recurrence would stay at 0.
    if (seed == 0.0) {
        FSeed = FreshSeed();
        return;
    }
    // Written as a negation so that NaN is rejected too.
    if (!(seed >= 1.0 && seed < Modulus) || std::floor(seed) != seed)
        throw std::invalid_argument(
            "Random generator seed must be a whole number from 1 to 2147483646, got " + std::to_string(seed));
    FSeed = seed;
}

void ggubfs::SkipAhead(std::uint64_t n)
{
    const auto state = static_cast<std::uint64_t>(FSeed);
    // n steps multiply the state by 16807^n: from seed 1, n = 2 gives 282475249.
    FSeed = static_cast<double>(PowMod(MultiplierInt, n, ModulusInt) * state % ModulusInt);
}

double ggubfs::FreshSeed()
{
    std::random_device device;
    const auto ticks =
        static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    std::uint64_t mixed = (static_cast<std::uint64_t>(device()) << 32u) ^ device() ^ ticks;
    // splitmix64 finaliser: spreads clock bits over the whole word.
    mixed += 0x9E3779B97F4A7C15ull;
    mixed = (mixed ^ (mixed >> 30u)) * 0xBF58476D1CE4E5B9ull;
    mixed = (mixed ^ (mixed >> 27u)) * 0x94D049BB133111EBull;
    mixed ^= mixed >> 31u;
    // The remainder is at most 2^31 - 3, so adding 1 avoids both 0 and the modulus.
    return static_cast<double>(1 + mixed % (ModulusInt - 1)); // 1 .. 2^31 - 2
}

} // namespace transport
