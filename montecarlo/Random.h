#pragma once
// The engine's uniform random-number generator: the multiplicative congruential (Lehmer) generator
// seed(k+1) = 16807 seed(k) mod (2^31 - 1), returning seed / 2^31. The state is an explicit object;
// every thread of a calculation owns one, started by skip-ahead from a common seed so that thread
// streams do not overlap and one thread reproduces the single-thread sequence.

#include <cstdint>

namespace transport {

class ggubfs
{
public:
    static constexpr double Multiplier = 16807.0;
    static constexpr double Modulus = 2147483647.0; // 2^31 - 1
    static constexpr double Divisor = 2147483648.0; // 2^31

    // A non-zero seed is used unchanged; it must be a whole number in 1..2^31-2 (std::invalid_argument
    // otherwise). A seed of exactly 0 takes a fresh seed from the clock and the system's entropy source.
    explicit ggubfs(double seed = 0.0);

    // The next number, in (0, 1).
    double Next()
    {
        const double a = FSeed * Multiplier; // exact: below 2^46
        const double b = static_cast<double>(static_cast<std::int64_t>(a / Modulus));
        FSeed = a - b * Modulus;
        return FSeed / Divisor;
    }
    double operator()() { return Next(); }

    double Seed() const { return FSeed; }

    // Advances the generator by n numbers in O(log n): the state after SkipAhead(n) equals the state
    // after n calls of Next().
    void SkipAhead(std::uint64_t n);

    // A fresh non-zero seed from a high-resolution clock mixed with std::random_device, so that two
    // generators created in the same second (or by two processes) differ.
    static double FreshSeed();

private:
    double FSeed;
};

} // namespace transport
