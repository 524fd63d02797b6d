#include "TextWords.h"

QStringList SplitWords(QStringView Text, QStringView Delimiters)
{
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= Text.size(); ++i) {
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
