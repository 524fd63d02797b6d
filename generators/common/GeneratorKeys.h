#pragma once
// Command-line keys of the generator programs. The programs are driven by key=value words (CN=12,
// VI=0, CT="Point source") as the modelling program and users write them. The program's arguments
// are its words, each whole as the system hands it over (a typed command line is split into words
// at blanks, a double-quoted stretch staying inside its word). A key ("CN=") is a word that starts
// with it (case-sensitive), so a key inside a quoted name or a folder name is never taken for one;
// the first such word wins.
//  - the value is the rest of the word; a word that is the key alone takes the next word (the
//    form "NMIN= 5"), unless that word is a key of its own;
//  - an integer value is an optional sign and decimal digits, read as far as digits go ("12abc" is
//    12); no digits read as 0;
//  - a real value is a decimal number with '.' and an optional exponent; no number reads as 0;
//  - a name is the value itself when it holds no quote (CT=Point1); a value that opens with a
//    double quote is read to its closing quote, or is the whole inside when it also ends with one
//    (DT="HPGe 3" x 3"" names HPGe 3" x 3"); an opening quote without its closing one, or an
//    empty unquoted value, leaves the key ignored. An argument that holds a quote further on
//    (DT=HPGe 3" x 3") names itself whole; in a typed line such a word takes the text between its
//    quotes. A name is cut to 299 characters.
// Values are taken as written: the programs bound them where they are used.

#include <QString>
#include <QStringList>

#include <optional>

// The longest name a quoted key gives.
constexpr int MaxKeyNameLength = 299;

// The words of a command line: split at blanks and line ends outside double quotes; the quotes
// stay in the words.
QStringList CommandLineWords(const QString& commandLine);

class TCommandLineKeys
{
public:
    // The program's arguments, the program path first: each argument is one word.
    explicit TCommandLineKeys(QStringList arguments);
    // A command line typed as one text.
    explicit TCommandLineKeys(const QString& commandLine);

    // key with its '=' ("CN="); true when a word of the command line starts with it.
    bool Has(const QString& key) const;
    // The values of a key; nothing when the key is absent (or, for a name, is ignored).
    std::optional<int> Integer(const QString& key) const;
    std::optional<double> Real(const QString& key) const;
    std::optional<QString> QuotedName(const QString& key) const;
    // A name of any length (a folder, say), read as QuotedName reads one.
    std::optional<QString> Text(const QString& key) const;
    // The value as written, for checking it (KeyRules.h); nothing when the key is absent.
    std::optional<QString> Written(const QString& key) const { return Value(key); }

private:
    std::optional<QString> Value(const QString& key) const;
    QStringList FWords;
    bool FTyped = false; // the words were split from one text
};
