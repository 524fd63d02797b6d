/*
 * Seeds, restores and jumps a 256-bit generator and draws the rarer cases of its exponential
 * numbers. Repeated SplitMix64 calls expand a seed into the state; Jump moves that state far
 * ahead, and Streams chains jumps to hand out one generator after another. The inline fast path
 * reads ExponentialLayers, built once at start-up, and passes what it cannot accept to
 * ExponentialBeyond, which takes further outputs from the same stream.
 */
#include "RandomStream.h"

#include <chrono>
#include <cmath>
#include <random>
#include <stdexcept>

namespace transport {

namespace {

std::uint64_t SplitMix64(std::uint64_t& x)
{
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30u)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27u)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31u);
}

// The layers from the base layer's right edge r and the common area v of every layer.
ExponentialZiggurat BuildExponentialLayers()
{
    ExponentialZiggurat z{};
    constexpr double Scale = 72057594037927936.0; // 2^56
    const double v = 3.949659822581572e-3;
    double x = 7.697117470131487, previous = x;
    // q is the width of a rectangle of height exp(-r) whose area v includes the tail: about 8.697,
    // so K[0] accepts 7.697 / 8.697, about 0.885, of the base layer's draws at once.
    const double q = v / std::exp(-x);
    z.K[0] = static_cast<std::uint64_t>(x / q * Scale);
    z.K[1] = 0;
    z.W[0] = q / Scale;
    z.W[255] = x / Scale;
    z.F[0] = 1.0;
    z.F[255] = std::exp(-x);
    for (int i = 254; i >= 1; --i) {
        // A rectangle of width x and area v stacked on height exp(-x) reaches the curve at the
        // next edge inward.
        x = -std::log(v / x + std::exp(-x));
        z.K[i + 1] = static_cast<std::uint64_t>(x / previous * Scale);
        previous = x;
        z.F[i] = std::exp(-x);
        z.W[i] = x / Scale;
    }
    return z;
}

} // namespace

const ExponentialZiggurat ExponentialLayers = BuildExponentialLayers();

double RandomStream::ExponentialBeyond(std::size_t layer, std::uint64_t j)
{
    constexpr double Tail = 7.697117470131487; // r: beyond it the distribution is r + an exponential
    for (;;) {
        if (layer == 0)
            return Tail - std::log(Next());
        const double x = static_cast<double>(j) * ExponentialLayers.W[layer];
        if (ExponentialLayers.F[layer] + Next() * (ExponentialLayers.F[layer - 1] - ExponentialLayers.F[layer]) <
            std::exp(-x))
            return x;
        // A rejected point starts over with a new layer: the layers have equal areas, so staying
        // in this one would skew the distribution.
        const std::uint64_t bits = NextBits();
        layer = static_cast<std::size_t>(bits >> 56);
        j = bits & PlaceMask;
        if (j < ExponentialLayers.K[layer])
            return static_cast<double>(j) * ExponentialLayers.W[layer];
    }
}

RandomStream::RandomStream(std::uint64_t seed)
{
    FSeed = seed != 0 ? seed : FreshSeed();
    std::uint64_t x = FSeed;
    for (std::uint64_t& word : FState)
        word = SplitMix64(x);
    // splitmix64 is a bijection of successive counter values, so the four words are never all zero.
}

RandomStream RandomStream::FromState(const State& state)
{
    // Step only shifts, rotates and XORs, so an all-zero state would stay zero for ever.
    if (state == State{})
        throw std::invalid_argument("A random stream cannot start from the all-zero state");
    return RandomStream(state, 0);
}

void RandomStream::Jump()
{
    // The characteristic polynomial's 2^128-th power, as published with the generator.
    static constexpr std::uint64_t Polynomial[] = {0x180ec6d33cfd0abaull, 0xd5a61266f0c9392cull,
                                                   0xa9582618e03fc9aaull, 0x39abdc4529b1661cull};
    // Step is linear under XOR, so XORing the states met at the polynomial's set bits gives the
    // jumped state; FState is replaced only after all 256 bits.
    State jumped{};
    for (std::uint64_t word : Polynomial)
        for (int bit = 0; bit < 64; ++bit) {
            if (word & (std::uint64_t{1} << bit))
                for (std::size_t i = 0; i < jumped.size(); ++i)
                    jumped[i] ^= FState[i];
            Step();
        }
    FState = jumped;
}

std::vector<RandomStream> RandomStream::Streams(std::uint64_t seed, int count)
{
    std::vector<RandomStream> streams;
    RandomStream next(seed);
    for (int t = 0; t < count; ++t) {
        // The copy is stored before the jump, which leaves stream 0 unjumped.
        streams.push_back(next);
        next.Jump();
    }
    return streams;
}

std::uint64_t RandomStream::FreshSeed()
{
    std::random_device device;
    std::uint64_t mixed = (static_cast<std::uint64_t>(device()) << 32u) ^ device() ^
                          static_cast<std::uint64_t>(
                              std::chrono::high_resolution_clock::now().time_since_epoch().count());
    std::uint64_t seed = SplitMix64(mixed);
    // The constructor takes 0 as a request for a fresh seed, so 0 becomes 1.
    return seed != 0 ? seed : 1;
}

} // namespace transport
