#pragma once
// The exponential and the natural logarithm in line, for the samplers' inner loops: table-driven like
// the C library's own, within a few units in the last place of std::exp and std::log, without the
// call. Arguments outside the range they are written for go to std::exp and std::log.

#include <bit>
#include <cmath>
#include <cstdint>

namespace transport::quick {

struct FunctionTables
{
    static constexpr int Points = 128;
    double Power[Points];   // 2^(j/128)
    double Inverse[Points]; // 1 / (1 + (j + 0.5)/128), rounded
    double LogInverse[Points]; // -ln of the rounded Inverse[j]
};
extern const FunctionTables Tables;

// ln 2 / 128 in two parts: the first with few enough bits that its product with any k below 2^20 is
// exact.
inline constexpr double Ln2Hi = 6.93147180369123816490e-01, Ln2Lo = 1.90821492927058770002e-10;

// e^x for |x| < 700: x = (k + r 128/ln 2) ln 2 / 128 with |r| <= ln 2 / 256, e^x = 2^(k/128) e^r.
inline double Exp(double x)
{
    if (!(std::fabs(x) < 700.0))
        return std::exp(x);
    constexpr double Shift = 0x1.8p52; // rounds to an integer held in the low bits
    const double shifted = x * (FunctionTables::Points / 0.69314718055994530942) + Shift;
    // The mantissa of shifted holds 2^51 + k: its low 32 bits are k in two's complement.
    const std::int64_t k = static_cast<std::int32_t>(static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(shifted)));
    const double kd = shifted - Shift;
    const double r = (x - kd * (Ln2Hi / FunctionTables::Points)) - kd * (Ln2Lo / FunctionTables::Points);
    const double p = r + r * r * (1.0 / 2.0 + r * (1.0 / 6.0 + r * (1.0 / 24.0 + r * (1.0 / 120.0))));
    const double t = Tables.Power[static_cast<std::size_t>(k & (FunctionTables::Points - 1))];
    const std::int64_t e = (k >> 7) + 1023; // k's floor division by 128
    return (t + t * p) * std::bit_cast<double>(static_cast<std::uint64_t>(e) << 52);
}

// ln x for a normal, finite x > 0: x = 2^e m, m in [1, 2), ln m = -ln c + ln(1 + r) with c the
// rounded inverse of the middle of m's 1/128 of the octave and r = m c - 1, |r| < 1/250.
inline double Log(double x)
{
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const auto exponent = static_cast<std::int64_t>(bits >> 52) - 1023; // the sign bit makes it large
    if (exponent <= -1023 || exponent >= 1024)
        return std::log(x);
    const auto j = static_cast<std::size_t>((bits >> 45) & (FunctionTables::Points - 1));
    const double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000);
    const double r = m * Tables.Inverse[j] - 1.0;
    const double r2 = r * r;
    const double series =
        r - r2 * (1.0 / 2.0 - r * (1.0 / 3.0 - r * (1.0 / 4.0 - r * (1.0 / 5.0 - r * (1.0 / 6.0)))));
    const double e = static_cast<double>(exponent);
    return (e * Ln2Hi + Tables.LogInverse[j]) + (series + e * Ln2Lo);
}

} // namespace transport::quick
