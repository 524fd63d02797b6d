/*
 * Converts floating-point and integer values to text and back, using the separators in
 * TFormatSettings. Finite values to be written go through FloatToDecimal, which yields a digit
 * string and a power of ten, so rounding is done once in decimal and the formatters merely lay out
 * digits. FormatFloat takes a longer route: the mask is split into sections, one section is
 * scanned into tokens, and the tokens are filled with digits. In the other direction the Try
 * functions do the parsing and leave their output untouched on failure; the throwing and
 * defaulting variants wrap them.
 */
#include "NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

constexpr int MaxPrecision = 18; // significant digits of the classic extended conversion

// Rounds digits (value 0.digits x 10^exponent) half away from zero so that `keep` digits remain.
void RoundDigits(std::string& digits, int& exponent, int keep)
{
    if (keep >= static_cast<int>(digits.size()))
        return;
    // A negative keep means the value lies below a tenth of the last place kept, so it vanishes:
    // 0.0006 at 2 decimals has exponent -3, giving keep -1. A keep of 0 must go on, since the
    // first digit can still round up: 0.006 at 2 decimals becomes 0.01.
    if (keep < 0) {
        digits.clear();
        return;
    }
    const bool up = digits[keep] >= '5';
    digits.resize(keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0 && digits[i] == '9') {
            digits[i] = '0';
            --i;
        }
        // Every kept digit was a 9, or none was kept: the carry becomes a new leading 1 and the
        // decimal point moves. 9.996 cut to three digits turns 999 into 1000 with exponent 2, that
        // is 10.
        if (i < 0) {
            digits.insert(digits.begin(), '1');
            ++exponent;
        } else {
            ++digits[i];
        }
    }
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
}

QString NonFinite(double value)
{
    // NaN is tested first because it compares false with everything and would otherwise come out
    // as INF.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// A negative exponent gets its minus in any case; alwaysSign matters for zero and positive ones.
// minDigits pads but never cuts: 5 with three digits and a sign gives +005, while 120 with one
// digit stays 120.
void AppendExponent(QString& out, int exponent, bool alwaysSign, int minDigits)
{
    if (exponent < 0)
        out += u'-';
    else if (alwaysSign)
        out += u'+';
    QString e = QString::number(std::abs(exponent));
    if (e.size() < minDigits)
        e.prepend(QString(minDigits - e.size(), u'0'));
    out += e;
}

// Positions outside the stored digits read as zero. Callers rely on this both for stripped
// trailing zeros and, with a negative index, for the zeros between the decimal point and the first
// digit of a small value.
QChar DigitAt(const std::string& digits, int index)
{
    return index >= 0 && index < static_cast<int>(digits.size()) ? QChar(digits[index]) : QChar(u'0');
}

QString FormatGeneral(double value, int precision, int expDigits, const TFormatSettings& fs)
{
    // The huge decimals argument never limits the result, so precision alone decides how many
    // digits are kept.
    const TDecimalDigits d = FloatToDecimal(value, precision, std::numeric_limits<int>::max() / 2);
    if (d.IsZero())
        return QStringLiteral("0");
    QString out;
    if (d.Negative)
        out += u'-';
    const int n = static_cast<int>(d.Digits.size());
    // Plain notation covers exponents from -3 up to precision. 0.0001 has exponent -3 and is
    // written in full, 0.00001 has -4 and becomes 1E-5; at precision 15, 1E14 is still written out
    // and 1E15 is not.
    if (d.Exponent > precision || d.Exponent < -3) {
        out += QChar(d.Digits[0]);
        if (n > 1) {
            out += fs.DecimalSeparator;
            out += QString::fromLatin1(d.Digits.data() + 1, n - 1);
        }
        out += u'E';
        // The stored form is 0.digits, the written one has a digit before the point, hence one
        // less.
        AppendExponent(out, d.Exponent - 1, false, expDigits);
        return out;
    }
    if (d.Exponent <= 0) {
        out += u'0';
        out += fs.DecimalSeparator;
        out += QString(-d.Exponent, u'0');
        out += QString::fromLatin1(d.Digits.data(), n);
        return out;
    }
    for (int i = 0; i < d.Exponent; ++i)
        out += DigitAt(d.Digits, i);
    if (n > d.Exponent) {
        out += fs.DecimalSeparator;
        out += QString::fromLatin1(d.Digits.data() + d.Exponent, n - d.Exponent);
    }
    return out;
}

// Unlike the general form this one keeps trailing zeros, so the mantissa has exactly precision
// digits: 1.5 with precision 4 and three exponent digits gives 1.500E+000. Zero has no digits and
// takes the same path, with DigitAt supplying the zeros and the exponent forced to 0.
QString FormatExponentForm(double value, int precision, int expDigits, const TFormatSettings& fs)
{
    const TDecimalDigits d = FloatToDecimal(value, precision, std::numeric_limits<int>::max() / 2);
    QString out;
    if (d.Negative)
        out += u'-';
    out += DigitAt(d.Digits, 0);
    if (precision > 1) {
        out += fs.DecimalSeparator;
        for (int i = 1; i < precision; ++i)
            out += DigitAt(d.Digits, i);
    }
    out += u'E';
    AppendExponent(out, d.IsZero() ? 0 : d.Exponent - 1, true, expDigits);
    return out;
}

void AppendGrouped(QString& out, const QString& integerDigits, QChar separator)
{
    const int n = integerDigits.size();
    for (int i = 0; i < n; ++i) {
        out += integerDigits[i];
        const int rest = n - 1 - i;
        // Counting the digits still to come groups from the right without knowing the length of
        // the first group. A null separator turns grouping off.
        if (!separator.isNull() && rest > 0 && rest % 3 == 0)
            out += separator;
    }
}

QString FormatFixed(double value, int precision, int decimals, bool grouped, const TFormatSettings& fs)
{
    const TDecimalDigits d = FloatToDecimal(value, precision, decimals);
    // More integer digits than precision can vouch for: the general form takes over and switches
    // to an exponent, so 1E20 at precision 15 is written 1E20 and not padded with zeros.
    if (d.Exponent > precision)
        return FormatGeneral(value, precision, 0, fs);
    QString out;
    // Negative stays set when a value rounds away to nothing, so -0.001 at 2 decimals needs the
    // zero test to read 0.00 and not -0.00.
    if (d.Negative && !d.IsZero())
        out += u'-';
    QString integerPart;
    for (int i = 0; i < d.Exponent; ++i)
        integerPart += DigitAt(d.Digits, i);
    if (integerPart.isEmpty())
        integerPart = QStringLiteral("0");
    AppendGrouped(out, integerPart, grouped ? fs.ThousandSeparator : QChar());
    if (decimals > 0) {
        out += fs.DecimalSeparator;
        // Counting starts at the decimal point, wherever the digits begin: 0.05 is the digit 5
        // with exponent -1, so indexes -1 and 0 give 05.
        for (int i = 0; i < decimals; ++i)
            out += DigitAt(d.Digits, d.Exponent + i);
    }
    return out;
}

// --- FormatFloat masks ---------------------------------------------------------------------

struct TMaskToken {
    enum Kind { Literal, IntDigit, Point, DecDigit, Exponent } kind;
    QString text; // literal text, or the exponent letter
    // Place of a digit placeholder, counted from 0 at the left on its own side of the point; the
    // other kinds do not use it.
    int index = 0;
};

struct TMaskSection {
    std::vector<TMaskToken> tokens;
    int intPlaces = 0;
    int decPlaces = 0;
    // Digits written even when they are zero: minInt runs from the leftmost 0 placeholder to the
    // point, minDec from the point to the rightmost 0. A # lying between them therefore acts like
    // a 0.
    int minInt = 0;
    int minDec = 0;
    bool thousands = false;
    bool scientific = false;
    bool expAlwaysSign = false;
    int expMinDigits = 0;
};

// Splits the mask into its sections at ';' outside quotes.
std::vector<QStringView> SplitSections(QStringView mask)
{
    std::vector<QStringView> sections;
    // Holds the quote character that opened the text, null outside quotes; the other kind of quote
    // inside is ordinary text. The final push after the loop means there is at least one section,
    // even for an empty mask, and FormatFloat indexes the result on that ground.
    QChar quote;
    qsizetype start = 0;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            sections.push_back(mask.mid(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(mask.mid(start));
    return sections;
}

// Turns one section into tokens plus the counts ApplySection needs. For #,##0.00 that is four
// integer places with minInt 1, two decimal places with minDec 2, and thousands set; the comma
// leaves no token, so its position does not matter. A second point, or an E without a sign after
// it, is kept as literal text.
TMaskSection ScanSection(QStringView s)
{
    TMaskSection sec;
    bool afterPoint = false;
    int firstIntZero = -1;
    auto literal = [&](QChar c) {
        if (!sec.tokens.empty() && sec.tokens.back().kind == TMaskToken::Literal)
            sec.tokens.back().text += c;
        else
            sec.tokens.push_back({TMaskToken::Literal, QString(c)});
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            while (j < s.size() && s[j] != c)
                literal(s[j++]);
            // Stops on the closing quote, which the loop then steps over. An unclosed quote takes
            // the rest of the section as literal text.
            i = j;
            continue;
        }
        if (c == u'0' || c == u'#') {
            if (afterPoint) {
                ++sec.decPlaces;
                if (c == u'0')
                    sec.minDec = sec.decPlaces;
                sec.tokens.push_back({TMaskToken::DecDigit, {}, sec.decPlaces - 1});
            } else {
                if (c == u'0' && firstIntZero < 0)
                    firstIntZero = sec.intPlaces;
                sec.tokens.push_back({TMaskToken::IntDigit, {}, sec.intPlaces});
                ++sec.intPlaces;
            }
        } else if (c == u'.' && !afterPoint) {
            afterPoint = true;
            sec.tokens.push_back({TMaskToken::Point, {}, 0});
        } else if (c == u',') {
            sec.thousands = true;
        } else if ((c == u'E' || c == u'e') && !sec.scientific && i + 1 < s.size() &&
                   (s[i + 1] == u'+' || s[i + 1] == u'-')) {
            sec.scientific = true;
            sec.expAlwaysSign = s[i + 1] == u'+';
            i += 2;
            while (i < s.size() && s[i] == u'0' && sec.expMinDigits < 4) {
                ++sec.expMinDigits;
                ++i;
            }
            while (i < s.size() && s[i] == u'#')
                ++i;
            // The scan has gone one past the exponent, and the loop's own increment would skip a
            // character.
            --i;
            sec.tokens.push_back({TMaskToken::Exponent, QString(c)});
        } else {
            literal(c);
        }
    }
    sec.minInt = firstIntZero < 0 ? 0 : sec.intPlaces - firstIntZero;
    return sec;
}

// Works out all digits first, then walks the tokens and places them. The integer digits are
// aligned to the right of their placeholders, the decimals to the left.
QString ApplySection(const TMaskSection& sec, double value, bool autoMinus, const TFormatSettings& fs)
{
    QString intDigits; // all integer digits to write
    QString decDigits; // decimal digits to write (trailing optional zeros removed)
    int exponent = 0;
    bool zero = false;
    if (sec.scientific) {
        const int intCount = std::max(sec.intPlaces, 1);
        const TDecimalDigits d =
            FloatToDecimal(value, std::min(intCount + sec.decPlaces, MaxPrecision), 1 << 20);
        zero = d.IsZero();
        for (int i = 0; i < intCount; ++i)
            intDigits += DigitAt(d.Digits, i);
        for (int i = 0; i < sec.decPlaces; ++i)
            decDigits += DigitAt(d.Digits, intCount + i);
        // The mantissa shows intCount digits before the point, so the exponent shrinks by as many:
        // 12345 with 0.00E+00 is 0.123 x 10^5 after rounding and comes out as 1.23E+04.
        exponent = zero ? 0 : d.Exponent - intCount;
    } else {
        const TDecimalDigits d = FloatToDecimal(value, MaxPrecision, sec.decPlaces);
        zero = d.IsZero();
        for (int i = 0; i < d.Exponent; ++i)
            intDigits += DigitAt(d.Digits, i);
        if (intDigits.size() < sec.minInt)
            intDigits.prepend(QString(sec.minInt - intDigits.size(), u'0'));
        for (int i = 0; i < sec.decPlaces; ++i)
            decDigits += DigitAt(d.Digits, d.Exponent + i);
    }
    // Drops trailing zeros that fall on # placeholders. If nothing remains, the Point token writes
    // no separator, so 5 with #.## gives 5.
    while (decDigits.size() > sec.minDec && decDigits.endsWith(u'0'))
        decDigits.chop(1);

    const QChar groupSep = sec.thousands && !sec.scientific ? fs.ThousandSeparator : QChar();
    const int nInt = intDigits.size();
    auto putInt = [&](QString& out, int i) {
        out += intDigits[i];
        const int rest = nInt - 1 - i;
        if (!groupSep.isNull() && rest > 0 && rest % 3 == 0)
            out += groupSep;
    };

    QString out;
    if (autoMinus && value < 0 && !zero)
        out += u'-';
    const int overflow = nInt - sec.intPlaces; // integer digits beyond the placeholders
    bool overflowWritten = overflow <= 0;
    // Digits that do not fit the placeholders go in front of the first one, after any literal
    // prefix. With mask 0.00 the value 1234.5 has three such digits: 123 is written here, the
    // placeholder adds 4. The flag makes this happen once, whichever token comes first.
    auto writeOverflow = [&]() {
        if (overflowWritten)
            return;
        for (int i = 0; i < overflow; ++i)
            putInt(out, i);
        overflowWritten = true;
    };
    for (const TMaskToken& t : sec.tokens) {
        switch (t.kind) {
        case TMaskToken::Literal:
            out += t.text;
            break;
        case TMaskToken::IntDigit: {
            writeOverflow();
            const int i = nInt - sec.intPlaces + t.index;
            // A negative index is a # with no digit to show; the padding to minInt has already
            // given each 0 placeholder one.
            if (i >= 0)
                putInt(out, i);
            break;
        }
        case TMaskToken::Point:
            writeOverflow();
            if (!decDigits.isEmpty())
                out += fs.DecimalSeparator;
            break;
        case TMaskToken::DecDigit:
            writeOverflow();
            if (t.index < decDigits.size())
                out += decDigits[t.index];
            break;
        case TMaskToken::Exponent:
            writeOverflow();
            out += t.text;
            AppendExponent(out, exponent, sec.expAlwaysSign, std::max(sec.expMinDigits, 1));
            break;
        }
    }
    // Needed when the section had no placeholder, point or exponent to trigger it.
    writeOverflow();
    return out;
}

QString ErrorText(QStringView text, const char* what)
{
    return QStringLiteral("'%1' is not a valid %2").arg(text.toString(), QLatin1String(what));
}

} // namespace

// Yields 0.Digits x 10^Exponent without trailing zeros, keeping at most precision significant
// digits and at most decimals places after the point, whichever is stricter. Zero and non-finite
// values give the default result, so callers must sort out the latter beforehand.
TDecimalDigits FloatToDecimal(double value, int precision, int decimals)
{
    TDecimalDigits d;
    precision = std::clamp(precision, 1, MaxPrecision);
    if (value == 0 || !std::isfinite(value))
        return d;
    d.Negative = value < 0;
    // "d.ddddddddddddddddde+XXX": 18 significant digits, correctly rounded from the exact value.
    char buf[64];
    const int len = std::snprintf(buf, sizeof buf, "%.*e", MaxPrecision - 1, std::fabs(value));
    const std::string text(buf, static_cast<std::size_t>(len));
    const std::size_t e = text.find('e');
    // Takes the first digit and skips the point by position, so it does not matter which character
    // the C locale uses there. 1234.5 prints as 1.2345...e+03 and becomes 12345... with exponent
    // 4.
    d.Digits = text.substr(0, 1) + text.substr(2, e - 2);
    d.Exponent = std::atoi(text.c_str() + e + 1) + 1;
    const long long byDecimals = static_cast<long long>(d.Exponent) + decimals;
    const int keep = static_cast<int>(std::min<long long>(precision, byDecimals));
    // Rounding works on the 18 printed digits. 1.005 is held as 1.00499999999999989, so at 2
    // decimals the deciding digit is a 4 and the result is 1.00.
    RoundDigits(d.Digits, d.Exponent, keep);
    while (!d.Digits.empty() && d.Digits.back() == '0')
        d.Digits.pop_back();
    if (d.Digits.empty())
        d.Exponent = 0;
    return d;
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings& settings)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    // digits depends on the format: the least number of exponent digits (0 to 4) for ffGeneral and
    // ffExponent, the number of decimals (0 to 18) for ffFixed and ffNumber. Values outside are
    // clamped, not refused.
    precision = std::clamp(precision, 1, MaxPrecision);
    switch (format) {
    case TFloatFormat::ffGeneral:
        return FormatGeneral(value, precision, std::clamp(digits, 0, 4), settings);
    case TFloatFormat::ffExponent:
        return FormatExponentForm(value, precision, std::clamp(digits, 0, 4), settings);
    case TFloatFormat::ffFixed:
        return FormatFixed(value, precision, std::clamp(digits, 0, MaxPrecision), false, settings);
    case TFloatFormat::ffNumber:
        return FormatFixed(value, precision, std::clamp(digits, 0, MaxPrecision), true, settings);
    }
    return {};
}

QString FloatToStr(double value, const TFormatSettings& settings)
{
    return FloatToStrF(value, TFloatFormat::ffGeneral, 15, 0, settings);
}

QString FormatScientific(double value, int significantDigits, const TFormatSettings& settings)
{
    return FloatToStrF(value, TFloatFormat::ffExponent, significantDigits, 3, settings);
}

QString FormatFloat(QStringView mask, double value, const TFormatSettings& settings)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    const std::vector<QStringView> sections = SplitSections(mask);
    std::size_t chosen = 0;
    // Sections are positive, negative and zero; a missing or empty second or third one falls back
    // to the first. The choice looks at the value before rounding, so 0.001 with a two-decimal
    // mask still uses the first section.
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty())
        chosen = 1;
    else if (value == 0 && sections.size() > 2 && !sections[2].isEmpty())
        chosen = 2;
    if (sections[chosen].isEmpty())
        return FloatToStr(value, settings);
    const TMaskSection sec = ScanSection(sections[chosen]);
    // From 1E18 on a value has more integer digits than the 18 FloatToDecimal delivers, so the
    // mask is given up for the general form.
    if (!sec.scientific && std::fabs(value) >= 1e18)
        return FloatToStr(value, settings);
    // A negative section writes its own sign (if any): the value is formatted as a magnitude.
    return ApplySection(sec, chosen == 1 ? -value : value, chosen == 0, settings);
}

// Checks the syntax itself and builds a plain ASCII copy with a point as separator, because
// std::from_chars knows neither the settings nor a leading plus, which is dropped here. Digits may
// be missing on one side of the separator but not on both. Thousand separators are not accepted.
bool TryStrToFloat(QStringView text, double& value, const TFormatSettings& settings)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    qsizetype end = n;
    while (end > i && text[end - 1].isSpace())
        --end;
    std::string ascii;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            ascii += '-';
        ++i;
    }
    int mantissaDigits = 0;
    while (i < end && text[i] >= u'0' && text[i] <= u'9') {
        ascii += static_cast<char>(text[i++].unicode());
        ++mantissaDigits;
    }
    if (i < end && text[i] == settings.DecimalSeparator) {
        ascii += '.';
        ++i;
        while (i < end && text[i] >= u'0' && text[i] <= u'9') {
            ascii += static_cast<char>(text[i++].unicode());
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        ascii += 'e';
        ++i;
        if (i < end && (text[i] == u'+' || text[i] == u'-'))
            ascii += static_cast<char>(text[i++].unicode());
        int expDigits = 0;
        while (i < end && text[i] >= u'0' && text[i] <= u'9') {
            ascii += static_cast<char>(text[i++].unicode());
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    // Anything left over, such as a unit or an inner space, makes the whole text invalid.
    if (i != end)
        return false;
    double parsed = 0;
    const auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), parsed);
    if (ptr != ascii.data() + ascii.size())
        return false;
    if (ec == std::errc::result_out_of_range) {
        // Too small to represent reads as zero; too large is not a number we can hold.
        const std::size_t ePos = ascii.find('e');
        if (ePos == std::string::npos || ascii.compare(ePos + 1, 1, "-") != 0)
            return false;
        parsed = 0;
    } else if (ec != std::errc()) {
        return false;
    }
    value = parsed;
    return true;
}

double StrToFloat(QStringView text, const TFormatSettings& settings)
{
    double v = 0;
    if (!TryStrToFloat(text, v, settings))
        throw EConvertError(ErrorText(text, "floating point value").toStdString());
    return v;
}

double StrToFloatDef(QStringView text, double defaultValue, const TFormatSettings& settings)
{
    double v = defaultValue;
    // The result can be ignored because a failed parse does not write to v, which then still holds
    // the default.
    TryStrToFloat(text, v, settings);
    return v;
}

// Accepts leading spaces, a sign, then decimal digits or hexadecimal ones after $ or 0x: $FF is
// 255, -0x10 is -16. Trailing spaces are refused, unlike in TryStrToFloat. Hexadecimal text is
// held to the signed range too, so sixteen Fs fail and do not read as -1.
bool TryStrToInt64(QStringView text, qint64& value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Catches empty text as well as a sign or prefix with no digits behind it.
    if (i >= n)
        return false;
    // Accumulate the magnitude as unsigned so that the most negative value fits.
    const unsigned long long limit =
        negative ? 9223372036854775808ull : static_cast<unsigned long long>(std::numeric_limits<qint64>::max());
    unsigned long long magnitude = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int v = -1;
        if (c >= u'0' && c <= u'9')
            v = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            v = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            v = c - u'A' + 10;
        if (v < 0)
            return false;
        // Tests before multiplying, so the magnitude itself cannot wrap. With 922337203685477580
        // read and an 8 to come, the bound is 922337203685477579 for a positive number, which
        // fails, and 922337203685477580 for a negative one, which passes.
        if (magnitude > (limit - static_cast<unsigned>(v)) / static_cast<unsigned>(base))
            return false;
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(v);
    }
    // Negating while still unsigned avoids signed overflow for the most negative value, whose
    // magnitude has no positive qint64.
    value = negative ? static_cast<qint64>(0 - magnitude) : static_cast<qint64>(magnitude);
    return true;
}

bool TryStrToInt(QStringView text, int& value)
{
    qint64 v = 0;
    // Parsing in 64 bits first lets a number such as 3000000000 be refused by range and not be
    // truncated.
    if (!TryStrToInt64(text, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(v);
    return true;
}

int StrToInt(QStringView text)
{
    int v = 0;
    if (!TryStrToInt(text, v))
        throw EConvertError(ErrorText(text, "integer value").toStdString());
    return v;
}

int StrToIntDef(QStringView text, int defaultValue)
{
    int v = defaultValue;
    TryStrToInt(text, v);
    return v;
}
