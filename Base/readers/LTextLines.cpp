#include "LTextLines.h"

#include <algorithm>
#include <bit>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Calls f with the position of every CR and LF of the text, in order: eight characters at a time
// where the processor compares them at once.
template <typename F> void ForEachBreak(const char16_t* text, std::size_t n, F&& f)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi16('\r'), lf = _mm_set1_epi16('\n');
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf))));
        while (mask != 0) {
            const int bit = std::countr_zero(mask);
            f(i + static_cast<std::size_t>(bit) / 2);
            mask &= ~(3u << bit); // both bytes of the character
        }
    }
#endif
    for (; i < n; ++i)
        if (text[i] == u'\r' || text[i] == u'\n')
            f(i);
}

// How often the character occurs in the text, eight characters at a time where the processor
// compares them at once.
std::size_t CountOf(const char16_t* text, std::size_t n, char16_t c)
{
    std::size_t count = 0, i = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(c));
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, wanted)));
        count += static_cast<std::size_t>(std::popcount(mask)) / 2; // two bits a character
    }
#endif
    for (; i < n; ++i)
        count += text[i] == c ? 1 : 0;
    return count;
}

} // namespace

TTextLines::TTextLines(QString text) : FText(std::move(text))
{
    const auto* const t = reinterpret_cast<const char16_t*>(FText.utf16());
    const std::size_t n = static_cast<std::size_t>(FText.size());
    // Room for as many lines as line feeds (CR LF and LF files) or, without any, carriage returns
    // (CR files): the table is made once, in its size.
    std::size_t breaks = CountOf(t, n, u'\n');
    if (breaks == 0)
        breaks = CountOf(t, n, u'\r');
    FLines.reserve(breaks + 1);
    std::size_t start = 0;
    ForEachBreak(t, n, [&](std::size_t at) {
        if (at < start)
            return; // the LF of a CR LF
        FLines.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(at - start)});
        start = at + 1;
        if (t[at] == u'\r' && start < n && t[start] == u'\n')
            ++start; // CR LF ends one line
    });
    // A final line break ends the last line and starts no empty one.
    if (start < n)
        FLines.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(n - start)});
}

TTextLines::TTextLines(const QStringList& lines)
{
    for (const QString& l : lines) {
        FLines.push_back({static_cast<std::uint32_t>(FText.size()), static_cast<std::uint32_t>(l.size())});
        FText += l;
    }
}

std::vector<qsizetype> TTextLines::LinesHolding(char16_t c) const
{
    std::vector<qsizetype> found;
    const auto byStart = [](qsizetype at, const TLine& line) { return at < static_cast<qsizetype>(line.At); };
    for (qsizetype at = FText.indexOf(QChar(c)); at >= 0;) {
        // The line whose start is the last at or before the character (lines given one by one
        // may be empty: the last of equal starts).
        const auto line = std::upper_bound(FLines.begin(), FLines.end(), at, byStart) - 1;
        const qsizetype index = line - FLines.begin();
        const qsizetype end = static_cast<qsizetype>(line->At) + line->Length;
        if (at < end) // not between lines
            found.push_back(index);
        at = FText.indexOf(QChar(c), std::max(end, at + 1));
    }
    return found;
}

QString TTextLines::Join(qsizetype first, qsizetype count, QStringView separator) const
{
    QString joined;
    for (qsizetype i = first; i < first + count && i < Count(); ++i) {
        if (i > first)
            joined += separator;
        joined += (*this)[i];
    }
    return joined;
}

QStringView SpaceWord(QStringView line, int k)
{
    TWordCursor words(line);
    QStringView w;
    for (int i = 0; words.Next(w); ++i)
        if (i == k)
            return w;
    return {};
}

QStringList SpaceWords(QStringView line)
{
    QStringList list;
    TWordCursor words(line);
    QStringView w;
    while (words.Next(w))
        list << w.toString();
    return list;
}

QStringView Columns(QStringView line, int first, int last)
{
    const qsizetype from = first - 1;
    if (from >= line.size() || last < first)
        return {};
    return line.sliced(from, std::min<qsizetype>(last - first + 1, line.size() - from));
}

std::optional<qint64> VendorInteger(QStringView text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && (text[b] == u' ' || text[b] == u'\t'))
        ++b;
    while (e > b && (text[e - 1] == u' ' || text[e - 1] == u'\t'))
        --e;
    const QStringView t = text.sliced(b, e - b);
    // Up to 18 digits cannot overflow.
    if (!t.isEmpty() && t.size() <= 18) {
        qint64 v = 0;
        qsizetype i = 0;
        for (; i < t.size(); ++i) {
            const char16_t c = t[i].unicode();
            if (c < u'0' || c > u'9')
                break;
            v = 10 * v + (c - u'0');
        }
        if (i == t.size())
            return v;
    }
    bool ok = false;
    const qint64 v = t.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<std::uint32_t> VendorCount(QStringView text)
{
    // The common form first, in one pass: blanks, up to ten digits, blanks.
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p < end && (*p == u' ' || *p == u'\t'))
        ++p;
    const char16_t* const digits = p;
    std::uint64_t v = 0;
    while (p < end && *p >= u'0' && *p <= u'9' && p - digits < 10)
        v = 10 * v + (*p++ - u'0');
    const char16_t* const last = p;
    while (p < end && (*p == u' ' || *p == u'\t'))
        ++p;
    if (p == end && last > digits)
        return v <= std::numeric_limits<std::uint32_t>::max() ? std::optional<std::uint32_t>(std::uint32_t(v))
                                                              : std::nullopt;
    // Signs, leading zeros beyond ten digits and the like.
    const std::optional<qint64> any = VendorInteger(text);
    if (!any || *any < 0 || *any > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(*any);
}
