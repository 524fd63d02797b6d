#include "LN42Values.h"

#include "LCommon.h"
#include "LFormatNIVO.h"
#include "LReaderSupport.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <optional>

namespace n42 {

namespace {

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsXmlSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsXmlSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Calls f for each white-space separated token.
template <typename F> void ForEachToken(std::string_view text, F&& f)
{
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsXmlSpace(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !IsXmlSpace(text[i]))
            ++i;
        if (i > start)
            f(text.substr(start, i - start));
    }
}

QString Quoted(std::string_view token)
{
    // Long garbage is cut so that a message stays readable.
    constexpr std::size_t MaxShown = 40;
    QString s = QString::fromUtf8(token.data(), static_cast<qsizetype>(std::min(token.size(), MaxShown)));
    if (token.size() > MaxShown)
        s += QStringLiteral("...");
    return u'"' + s + u'"';
}

// A whole non-negative count: digits, or a decimal number rounded to the nearest whole count.
std::optional<std::uint32_t> ReadCount(std::string_view token)
{
    std::uint64_t whole = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), whole);
    if (ec == std::errc() && end == token.data() + token.size())
        return whole <= std::numeric_limits<std::uint32_t>::max()
                   ? std::optional(static_cast<std::uint32_t>(whole))
                   : std::nullopt;
    double x = 0;
    const auto [dend, dec] = std::from_chars(token.data(), token.data() + token.size(), x);
    if (dec != std::errc() || dend != token.data() + token.size() || !std::isfinite(x) || x < 0)
        return std::nullopt;
    const double rounded = std::nearbyint(x);
    if (rounded > static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::nullopt;
    return static_cast<std::uint32_t>(rounded);
}

// The count of up to eight digits at p, with p moved past them; none (p unmoved) when p holds no
// digit or nine or more. Nine characters from p must lie inside the text. The eight characters are
// looked at in one 64-bit word where the processor stores the first in its lowest byte.
std::optional<std::uint32_t> LeadingCount(const char*& p)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        // Digits become 0..9; a byte of any other character gets its high bit (a carry from it
        // reaches only the bytes after it).
        const std::uint64_t x = word ^ 0x3030303030303030ull;
        const std::uint64_t other = ((x + 0x7676767676767676ull) | x) & 0x8080808080808080ull;
        const int digits = other == 0 ? 8 : std::countr_zero(other) / 8;
        if (digits == 0 || (digits == 8 && static_cast<unsigned char>(p[8] - '0') < 10))
            return std::nullopt;
        // The digits in the highest bytes, zeros before them, then combined in pairs, fours, eights.
        std::uint64_t v = x << (8 * (8 - digits));
        v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
        v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
        v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFull;
        p += digits;
        return static_cast<std::uint32_t>(v);
    } else {
        const char* const start = p;
        std::uint32_t value = 0;
        for (unsigned d; p - start < 9 && (d = static_cast<unsigned char>(*p - '0')) < 10; ++p)
            value = 10 * value + d;
        if (p == start || p - start == 9) {
            p = start;
            return std::nullopt;
        }
        return value;
    }
}

// Reads exactly count digits into value.
bool Digits(std::string_view& s, int count, int& value)
{
    if (s.size() < static_cast<std::size_t>(count))
        return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        value = value * 10 + (s[i] - '0');
    }
    s.remove_prefix(count);
    return true;
}

bool Char(std::string_view& s, char c)
{
    if (s.empty() || s.front() != c)
        return false;
    s.remove_prefix(1);
    return true;
}

} // namespace

std::string_view LocalName(const pugi::xml_node& node)
{
    const std::string_view name = node.name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node Child(const pugi::xml_node& parent, std::string_view localName)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && LocalName(c) == localName)
            return c;
    return {};
}

pugi::xml_attribute FindAttribute(const pugi::xml_node& node, std::string_view localName)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        std::string_view name = a.name();
        if (const std::size_t colon = name.find(':'); colon != std::string_view::npos)
            name = name.substr(colon + 1);
        if (name == localName)
            return a;
    }
    return {};
}

std::string_view Text(const pugi::xml_node& node)
{
    return node.text().get();
}

void Parse(pugi::xml_document& document, std::span<const std::byte> bytes, const QString& fileName)
{
    const pugi::xml_parse_result result =
        document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
    if (!result)
        throw ReaderError(fileName, QStringLiteral("XML %1 at byte %2")
                                        .arg(QString::fromUtf8(result.description()))
                                        .arg(result.offset));
}

bool ParseDuration(std::string_view text, double& seconds)
{
    std::string_view s = Trim(text);
    if (!Char(s, 'P') || s.empty())
        return false;
    double total = 0;
    bool inTime = false;
    bool any = false;
    while (!s.empty()) {
        if (Char(s, 'T')) {
            if (inTime || s.empty())
                return false;
            inTime = true;
            continue;
        }
        double n = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n, std::chars_format::fixed);
        if (ec != std::errc() || end == s.data() + s.size() || !std::isfinite(n) || n < 0 ||
            s.front() == '-' || s.front() == '+')
            return false;
        const char unit = *end;
        const bool whole = std::string_view(s.data(), static_cast<std::size_t>(end - s.data())).find('.') ==
                           std::string_view::npos;
        s.remove_prefix(static_cast<std::size_t>(end - s.data()) + 1);
        // Only seconds may carry a fraction; years and months have no fixed length.
        if (!inTime && unit == 'D' && whole)
            total += n * 86400;
        else if (inTime && unit == 'H' && whole)
            total += n * 3600;
        else if (inTime && unit == 'M' && whole)
            total += n * 60;
        else if (inTime && unit == 'S')
            total += n;
        else
            return false;
        any = true;
    }
    if (!any)
        return false;
    seconds = total;
    return true;
}

bool ParseSeconds(std::string_view text, double& seconds)
{
    if (ParseDuration(text, seconds))
        return true;
    const std::string_view s = Trim(text);
    double n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n, std::chars_format::general);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(n) || n < 0)
        return false;
    seconds = n;
    return true;
}

void RequireSeconds(const pugi::xml_node& element, const QString& fileName, const QString& what)
{
    double seconds = 0;
    if (element && !ParseSeconds(Text(element), seconds))
        throw ReaderError(fileName,
                          QStringLiteral("the %1 \"%2\" is neither a number of seconds nor a duration")
                              .arg(what, QString::fromUtf8(Text(element).data(),
                                                           static_cast<qsizetype>(Text(element).size()))));
}

bool ParseDateTime(std::string_view text, TDateTime& value)
{
    std::string_view s = Trim(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    if (!Digits(s, 4, y) || !Char(s, '-') || !Digits(s, 2, mo) || !Char(s, '-') || !Digits(s, 2, d) ||
        !Char(s, 'T') || !Digits(s, 2, h) || !Char(s, ':') || !Digits(s, 2, mi) || !Char(s, ':') ||
        !Digits(s, 2, sec))
        return false;
    int ms = 0;
    if (Char(s, '.')) {
        // The fraction of a second, kept to milliseconds.
        int digits = 0;
        while (!s.empty() && s.front() >= '0' && s.front() <= '9') {
            if (digits < 3)
                ms = ms * 10 + (s.front() - '0');
            ++digits;
            s.remove_prefix(1);
        }
        if (digits == 0)
            return false;
        for (int i = digits; i < 3; ++i)
            ms *= 10;
    }
    // The zone: the time is taken as written (the instrument's wall clock).
    if (!s.empty() && !(s == "Z")) {
        int zh = 0, zm = 0;
        if (!(Char(s, '+') || Char(s, '-')) || !Digits(s, 2, zh) || !Char(s, ':') || !Digits(s, 2, zm) ||
            !s.empty() || zh > 14 || zm > 59)
            return false;
    }
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(y, mo, d, date) || !TryEncodeTime(h, mi, sec, ms, time))
        return false;
    value = ComposeDateTime(date, time);
    return true;
}

std::vector<std::uint32_t> ParseCounts(std::string_view text, bool countedZeroes, const QString& fileName,
                                       const QString& what)
{
    std::vector<std::uint32_t> counts;
    // Every count takes at least two characters (a digit and a separator): never more room than
    // the text can fill, nor than a spectrum may have.
    counts.reserve(std::min(text.size() / 2 + 1, static_cast<std::size_t>(MaxChannels)));
    bool zeroRun = false; // the previous token was a compressed 0: this one is its run length
    std::size_t token = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    const auto refuse = [&](const char* start) {
        return ReaderError(
            fileName, QStringLiteral("%1 value %2 (number %3) is not a count")
                          .arg(what, Quoted(std::string_view(start, static_cast<std::size_t>(p - start))))
                          .arg(token));
    };
    const auto tooMany = [&] {
        return ReaderError(fileName, QStringLiteral("%1 holds more than the %2 channels a spectrum may have")
                                         .arg(what)
                                         .arg(MaxChannels));
    };
    for (;;) {
        // The common run first: counts of up to eight digits, each followed by white space, written
        // straight into the room reserved, without a check of the text's end while ten characters
        // remain; the first other token (and the text's last ones) go the general way below.
        if (!zeroRun) {
            const std::size_t had = counts.size();
            counts.resize(std::max(had, std::min(counts.capacity(), static_cast<std::size_t>(MaxChannels))));
            std::uint32_t* out = counts.data() + had;
            std::uint32_t* const full = counts.data() + counts.size();
            while (out < full && end - p > 10) {
                if (IsXmlSpace(*p)) {
                    ++p;
                    continue;
                }
                const char* const start = p;
                const std::optional<std::uint32_t> value = LeadingCount(p);
                if (!value || !IsXmlSpace(*p) || (countedZeroes && *value == 0)) {
                    p = start;
                    break;
                }
                *out++ = *value;
                ++p; // the white space after it
            }
            token += static_cast<std::size_t>(out - (counts.data() + had));
            counts.resize(static_cast<std::size_t>(out - counts.data()));
        }
        while (p < end && IsXmlSpace(*p))
            ++p;
        if (p == end)
            break;
        ++token;
        // The common token, up to nine digits, is read as it is passed over; any other (a
        // fraction, an exponent, more digits) is read whole by ReadCount. Where nine digits and the
        // character after them lie inside the text, no character is checked against its end.
        const char* const start = p;
        std::uint32_t value = 0;
        unsigned d = 0;
        if (end - p > 9) {
            while ((d = static_cast<unsigned char>(*p - '0')) < 10 && p - start < 9) {
                value = 10 * value + d;
                ++p;
            }
        } else {
            while (p < end && (d = static_cast<unsigned char>(*p - '0')) < 10 && p - start < 9) {
                value = 10 * value + d;
                ++p;
            }
        }
        if (p == start || (p < end && !IsXmlSpace(*p))) {
            while (p < end && !IsXmlSpace(*p))
                ++p;
            const std::optional<std::uint32_t> v =
                ReadCount(std::string_view(start, static_cast<std::size_t>(p - start)));
            if (!v)
                throw refuse(start);
            value = *v;
        }
        if (zeroRun) {
            if (value > static_cast<std::size_t>(MaxChannels) - counts.size())
                throw tooMany();
            counts.insert(counts.end(), value, 0u);
            zeroRun = false;
            continue;
        }
        if (counts.size() == static_cast<std::size_t>(MaxChannels))
            throw tooMany();
        if (countedZeroes && value == 0)
            zeroRun = true;
        else
            counts.push_back(value);
    }
    if (zeroRun)
        throw ReaderError(
            fileName, QStringLiteral("%1 (CountedZeroes) ends with 0 without its number of zeros").arg(what));
    return counts;
}

std::vector<double> ParseCoefficients(std::string_view text, std::size_t maxCount, const QString& fileName,
                                      const QString& what)
{
    std::vector<double> values;
    ForEachToken(text, [&](std::string_view t) {
        if (values.size() == maxCount)
            throw ReaderError(fileName,
                              QStringLiteral("%1 holds more than %2 coefficients").arg(what).arg(maxCount));
        const QString field = QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
        double x = 0;
        if (!TryStrToFloatAnySep(field, x) || !std::isfinite(x))
            throw ReaderError(fileName, QStringLiteral("%1 value %2 is not a number").arg(what, Quoted(t)));
        values.push_back(x);
    });
    return values;
}

} // namespace n42
