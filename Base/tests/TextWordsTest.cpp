/*
 * Runs a table of texts through SplitWords, WordCount and ExtractWord and holds all three to the
 * same expected word list, so they cannot disagree on where words lie.
 */
#include "TextWords.h"

#include <gtest/gtest.h>

namespace {

struct WordCase
{
    const char16_t* Text;
    // A set of single characters, not one separator string: with " ()" the run " (" before "year"
    // is one break. An empty set leaves the text whole.
    const char16_t* Delimiters;
    QStringList Words;
};

TEST(TextWords, SplitsAtRunsOfDelimitersWithoutEmptyWords)
{
    const WordCase cases[] = {
        {u"Cs-137     30.17 (year) [N]", u" ()", {"Cs-137", "30.17", "year", "[N]"}},
        {u"  leading and  trailing  ", u" ", {"leading", "and", "trailing"}},
        {u"<NIVO Nuclide library Version=1.5>", u"<=>", {"NIVO Nuclide library Version", "1.5"}},
        {u"0.0125;;3.2;", u";", {"0.0125", "3.2"}},
        {u"", u" ", {}},
        {u"   ", u" ", {}},
        {u"no-delimiters", u"", {"no-delimiters"}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.Text);
        const QString delimiters = QString::fromUtf16(c.Delimiters);
        EXPECT_EQ(SplitWords(text, delimiters), c.Words) << text.toStdString();
        EXPECT_EQ(WordCount(text, delimiters), c.Words.size()) << text.toStdString();
        // Word numbers start at 1, hence the n - 1 into the list.
        for (int n = 1; n <= c.Words.size(); ++n)
            EXPECT_EQ(ExtractWord(n, text, delimiters), c.Words[n - 1]);
        // For a text without words this asks for word 1, which the loop above never reaches.
        EXPECT_TRUE(ExtractWord(static_cast<int>(c.Words.size()) + 1, text, delimiters).isEmpty());
        EXPECT_TRUE(ExtractWord(0, text, delimiters).isEmpty());
    }
}

} // namespace
