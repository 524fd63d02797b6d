#include "Rounding.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

double RoundToPowerOfTen(double x, int digit)
{
    if (!std::isfinite(x) || x == 0)
        return x;
    // 80 significant digits of the exact binary value: enough to tell a true decimal tie from a
    // value beside it for every digit the suite uses (|digit| well below 40).
    char buf[128];
    const int len = std::snprintf(buf, sizeof buf, "%.79e", std::fabs(x));
    const std::string text(buf, static_cast<std::size_t>(len));
    const std::size_t e = text.find('e');
    std::string digits = text.substr(0, 1) + text.substr(2, e - 2); // value = 0.digits x 10^exp10
    const int exp10 = std::atoi(text.c_str() + e + 1) + 1;
    const int keep = exp10 - digit; // digits left of the rounding position
    if (keep >= static_cast<int>(digits.size()))
        return x;
    bool up = false;
    if (keep >= 0) {
        const char next = digits[static_cast<std::size_t>(keep)];
        const bool restZero = digits.find_first_not_of('0', static_cast<std::size_t>(keep) + 1) == std::string::npos;
        const bool lastOdd = keep > 0 && (digits[static_cast<std::size_t>(keep) - 1] - '0') % 2 == 1;
        up = next > '5' || (next == '5' && (!restZero || lastOdd));
        digits.resize(static_cast<std::size_t>(keep));
    } else {
        digits.clear(); // below half of 10^digit
    }
    // digits now hold the integer count of 10^digit units (possibly empty); add the carry.
    if (up) {
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9')
            digits[static_cast<std::size_t>(i--)] = '0';
        if (i < 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[static_cast<std::size_t>(i)];
    }
    if (digits.empty())
        return 0.0;
    const std::string decimal = (x < 0 ? "-" : "") + digits + "e" + std::to_string(digit);
    double result = 0;
    std::from_chars(decimal.data(), decimal.data() + decimal.size(), result);
    return result;
}
