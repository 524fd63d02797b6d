/*
 * Copies the characters of a number into a plain ASCII buffer and leaves the conversion to
 * std::from_chars; the caller's position and value are written only after the scan has succeeded.
 */
#include "DecimalText.h"

#include <charconv>
#include <limits>
#include <string>

namespace {

bool IsDigit(QChar c)
{
    // Only ASCII digits pass: QChar::isDigit would admit those of other scripts, which the cast to
    // char cannot carry.
    return c >= u'0' && c <= u'9';
}

} // namespace

bool ReadDecimal(QStringView text, qsizetype& pos, double& value)
{
    qsizetype i = pos;
    while (i < text.size() && text[i].isSpace())
        ++i;
    std::string number;
    auto digits = [&] {
        int n = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i, ++n)
            number += static_cast<char>(text[i].unicode());
        return n;
    };
    // A plus sign is skipped but not copied, because from_chars rejects a leading one.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            number += '-';
        ++i;
    }
    int mantissaDigits = digits();
    if (i < text.size() && text[i] == u'.') {
        number += '.';
        ++i;
        mantissaDigits += digits();
    }
    if (mantissaDigits == 0)
        return false;
    // An 'e' without digits is no exponent: "5e+x" restores the buffer to "5" and the position to
    // the 'e'.
    if (i + 1 < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        const qsizetype mark = i;
        const std::string mantissa = number;
        number += 'e';
        ++i;
        if (text[i] == u'+' || text[i] == u'-')
            number += static_cast<char>(text[i++].unicode());
        if (digits() == 0) {
            number = mantissa;
            i = mark;
        }
    }
    double v = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), v);
    // from_chars leaves v unchanged here, so the substitute is set by hand: "-1e400" gives the
    // negative largest double.
    if (result.ec == std::errc::result_out_of_range) {
        const bool tiny = number.find("e-") != std::string::npos;
        const double huge = std::numeric_limits<double>::max();
        v = tiny ? 0.0 : (number.front() == '-' ? -huge : huge);
    }
    value = v;
    pos = i;
    return true;
}
