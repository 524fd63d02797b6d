/*
 * Cuts text into words in one pass and compares names; WordCount and ExtractWord both build the
 * whole list through SplitWords, so a loop over N splits the text again on each call.
 */
#include "TextWords.h"

QStringList SplitWords(QStringView Text, QStringView Delimiters)
{
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= Text.size(); ++i) {
        // The end of the text counts as a delimiter, which closes a last word, and the size test
        // comes first so that Text[i] is never read past the end: "ab,,c" gives "ab" at i = 2 and
        // "c" at i = 5.
        const bool isDelimiter = i == Text.size() || Delimiters.contains(Text[i]);
        if (!isDelimiter && start < 0)
            start = i;
        else if (isDelimiter && start >= 0) {
            words.append(Text.mid(start, i - start).toString());
            start = -1;
        }
    }
    return words;
}

int WordCount(QStringView Text, QStringView Delimiters)
{
    return static_cast<int>(SplitWords(Text, Delimiters).size());
}

QString ExtractWord(int N, QStringView Text, QStringView Delimiters)
{
    const QStringList words = SplitWords(Text, Delimiters);
    if (N < 1 || N > words.size())
        return {};
    return words[N - 1];
}

bool SameTextLatin(const QString& A, const QString& B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i) {
        char16_t a = A[i].unicode();
        char16_t b = B[i].unicode();
        if (a >= u'a' && a <= u'z')
            a = static_cast<char16_t>(a - u'a' + u'A');
        if (b >= u'a' && b <= u'z')
            b = static_cast<char16_t>(b - u'a' + u'A');
        if (a != b)
            return false;
    }
    return true;
}

bool SameTextAnyCase(const QString& A, const QString& B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}
