#include "LTextLines.h"

#include <algorithm>
#include <limits>

TTextLines::TTextLines(QString text) : FText(std::move(text))
{
    // The platform's vectorised character search finds the next CR and the next LF; each is
    // looked for again only once the split has passed it.
    const QStringView t(FText);
    const qsizetype n = t.size();
    const auto next = [&](char16_t c, qsizetype from) {
        const qsizetype at = t.indexOf(QChar(c), from);
        return at < 0 ? n : at;
    };
    qsizetype start = 0, cr = next(u'\r', 0), lf = next(u'\n', 0);
    while (start < n) {
        const qsizetype end = std::min(cr, lf);
        FLines.emplace_back(start, end - start);
        if (end >= n)
            break;
        start = end + 1;
        if (end == cr && start < n && t[start] == u'\n')
            ++start; // CR LF ends one line
        if (cr < start)
            cr = next(u'\r', start);
        if (lf < start)
            lf = next(u'\n', start);
    }
}

TTextLines::TTextLines(const QStringList& lines)
{
    for (const QString& l : lines) {
        FLines.emplace_back(FText.size(), l.size());
        FText += l;
    }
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
