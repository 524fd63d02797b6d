#pragma once
// The lines of a text spectrum file, read in one pass. The bytes are decoded once (in the encoding
// their content shows, DecodeSpectrumText) and split at CR LF, LF or CR; every line is a view into that one
// text, so no line is copied. The word and number helpers work on views without building strings: spectrum
// files hold tens of thousands of count lines.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class TTextLines
{
public:
    TTextLines() = default;
    // Splits a decoded text; a final line break ends the last line and starts no empty one.
    explicit TTextLines(QString text);
    // Lines given one by one (tests).
    explicit TTextLines(const QStringList& lines);

    qsizetype Count() const { return static_cast<qsizetype>(FLines.size()); }
    bool IsEmpty() const { return FLines.empty(); }
    // Line i (0-based); i must be a line of the text.
    QStringView operator[](qsizetype i) const
    {
        const TLine line = FLines[static_cast<std::size_t>(i)];
        return QStringView(FText).sliced(line.At, line.Length);
    }
    // Line i, or an empty view when the text has no such line.
    QStringView Value(qsizetype i) const { return i >= 0 && i < Count() ? (*this)[i] : QStringView(); }
    // `count` lines from `first` joined by `separator`.
    QString Join(qsizetype first, qsizetype count, QStringView separator) const;
    // The lines that hold the character, in order, found by one search of the whole text (marker
    // lines among thousands of count lines).
    std::vector<qsizetype> LinesHolding(char16_t c) const;

private:
    // Start and length in FText: a text spectrum file never holds 2^32 characters (the readers
    // refuse files of more than 1 GiB).
    struct TLine
    {
        std::uint32_t At, Length;
    };
    QString FText;
    std::vector<TLine> FLines;
};

// A count: a whole number from 0 to 4294967295; none for anything else.
std::optional<std::uint32_t> VendorCount(QStringView text);

// The words of a line, the runs of characters between separators (the space, or the two given),
// one after the other without copying.
class TWordCursor
{
public:
    explicit TWordCursor(QStringView line, char16_t separator = u' ', char16_t other = u' ')
        : FLine(line), FSeparator(separator), FOther(other)
    {
    }
    // The next word; false when the line has no more.
    bool Next(QStringView& word)
    {
        const qsizetype n = FLine.size();
        while (FAt < n && IsSeparator(FLine[FAt].unicode()))
            ++FAt;
        if (FAt >= n)
            return false;
        const qsizetype start = FAt;
        while (FAt < n && !IsSeparator(FLine[FAt].unicode()))
            ++FAt;
        word = FLine.sliced(start, FAt - start);
        return true;
    }

    // The next word, read as a count (VendorCount) when it is one: none in count otherwise. Words
    // of up to nine digits, the counts of spectrum files, are read as they are passed over.
    bool NextCount(QStringView& word, std::optional<std::uint32_t>& count)
    {
        const qsizetype n = FLine.size();
        const auto* const text = reinterpret_cast<const char16_t*>(FLine.utf16());
        while (FAt < n && IsSeparator(text[FAt]))
            ++FAt;
        if (FAt >= n)
            return false;
        const qsizetype start = FAt;
        std::uint32_t digits = 0;
        for (unsigned d; FAt < n && FAt - start < 9 && (d = static_cast<unsigned>(text[FAt]) - u'0') < 10;
             ++FAt)
            digits = 10 * digits + d;
        const bool plain = FAt > start && (FAt == n || IsSeparator(text[FAt]));
        while (FAt < n && !IsSeparator(text[FAt]))
            ++FAt;
        word = FLine.sliced(start, FAt - start);
        count = plain ? std::optional<std::uint32_t>(digits) : VendorCount(word);
        return true;
    }

private:
    bool IsSeparator(char16_t c) const { return c == FSeparator || c == FOther; }

    QStringView FLine;
    char16_t FSeparator, FOther;
    qsizetype FAt = 0;
};

// Word k (0-based) of the runs between spaces; empty when the line has fewer.
QStringView SpaceWord(QStringView line, int k);
// The runs of characters between space characters (only the space separates).
QStringList SpaceWords(QStringView line);
// Characters first..last (1-based, inclusive) of a line; what the line holds of them.
QStringView Columns(QStringView line, int first, int last);

// A whole number (surrounding spaces and tabs ignored); none for anything else. Plain digits are
// read directly, anything else as the platform reads a 64-bit integer.
std::optional<qint64> VendorInteger(QStringView text);

