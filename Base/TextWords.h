#pragma once
// Words of a text split at a set of delimiter characters, as the text readers of the data model
// cut their lines: a word is a maximal run of characters that are not delimiters, several
// delimiters in a row separate just two words, and leading or trailing delimiters give no empty
// word. Words count from 1.

#include <QString>
#include <QStringList>
#include <QStringView>

// The words of Text in order.
QStringList SplitWords(QStringView Text, QStringView Delimiters);

// Number of words in Text.
int WordCount(QStringView Text, QStringView Delimiters);

// Word N (from 1) of Text; empty when Text has fewer than N words or N < 1.
QString ExtractWord(int N, QStringView Text, QStringView Delimiters);

// Name comparisons: SameTextLatin ignores the case of the Latin letters A-Z only (other scripts
// compare exactly); SameTextAnyCase ignores case in every script.
bool SameTextLatin(const QString& A, const QString& B);
bool SameTextAnyCase(const QString& A, const QString& B);
