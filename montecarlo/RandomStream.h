#pragma once
// The transport's uniform random numbers: xoshiro256+ (Blackman and Vigna), period 2^256 - 1, with
// the jump function that advances a generator by 2^128 numbers. Every thread of a calculation draws
// from its own stream, stream t being the seeded generator jumped t times: the streams are 2^128
// numbers apart, far more than any calculation draws, so they never meet, and a fixed seed with a
// fixed number of streams repeats exactly. Stream 0 is the sequence of the seed itself.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace transport {

// The layers of the ziggurat of the standard exponential distribution (Marsaglia and Tsang, 256
// layers) for 56-bit integers: layer i accepts j < K[i] at once as x = j W[i]; F[i] = exp(-x_i).
struct ExponentialZiggurat
{
    std::uint64_t K[256];
    double W[256];
    double F[256];
};
extern const ExponentialZiggurat ExponentialLayers;

class RandomStream
{
public:
    using State = std::array<std::uint64_t, 4>;

    // A seed other than 0 starts the generator there (its 256-bit state expanded from the seed by
    // splitmix64); 0 takes a fresh seed from the clock and the system's entropy source.
    explicit RandomStream(std::uint64_t seed = 0);
    // A generator in a given state, which must not be all zero (std::invalid_argument).
    static RandomStream FromState(const State& state);

    // The next number, uniform in (0, 1): the top 52 bits of the output, offset by half a step so
    // that neither 0 nor 1 is drawn (with 53 bits the largest would round to 1).
    double Next()
    {
        const std::uint64_t result = FState[0] + FState[3];
        Step();
        return (static_cast<double>(result >> 12) + 0.5) * 0x1.0p-52;
    }
    double operator()() { return Next(); }
    // The next 64-bit output.
    std::uint64_t NextBits()
    {
        const std::uint64_t result = FState[0] + FState[3];
        Step();
        return result;
    }
    // A standard exponential number (mean 1), as -ln of a uniform one would be, by the ziggurat: most
    // draws cost one output, a comparison and a product, without a logarithm. The layer comes from
    // the output's top 8 bits (the generator's best), the place within it from the other 56.
    double Exponential()
    {
        const std::uint64_t bits = NextBits();
        const auto layer = static_cast<std::size_t>(bits >> 56);
        const std::uint64_t j = bits & PlaceMask;
        if (j < ExponentialLayers.K[layer])
            return static_cast<double>(j) * ExponentialLayers.W[layer];
        return ExponentialBeyond(layer, j);
    }

    // Advances the generator by 2^128 numbers.
    void Jump();
    // One step of the state, drawing nothing.
    void Step()
    {
        const std::uint64_t t = FState[1] << 17;
        FState[2] ^= FState[0];
        FState[3] ^= FState[1];
        FState[1] ^= FState[2];
        FState[0] ^= FState[3];
        FState[2] ^= t;
        FState[3] = (FState[3] << 45) | (FState[3] >> 19);
    }

    const State& Current() const { return FState; }
    std::uint64_t Seed() const { return FSeed; } // the seed it was started with (0 from FromState)
    bool operator==(const RandomStream& other) const { return FState == other.FState; }

    // The first count streams of a seed (0: one fresh seed for all): stream t is the seeded generator
    // jumped t times.
    static std::vector<RandomStream> Streams(std::uint64_t seed, int count);
    // A fresh non-zero seed from a high-resolution clock mixed with std::random_device.
    static std::uint64_t FreshSeed();

private:
    static constexpr std::uint64_t PlaceMask = (std::uint64_t{1} << 56) - 1;
    // The draws outside a layer's rectangle: its wedge, or the tail beyond the base layer.
    double ExponentialBeyond(std::size_t layer, std::uint64_t j);

    RandomStream(const State& state, std::uint64_t seed) : FState(state), FSeed(seed) {}

    State FState{};
    std::uint64_t FSeed = 0;
};

} // namespace transport
